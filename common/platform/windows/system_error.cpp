// The reason of a failed call on Windows: the code that GetLastError gives, and its words.
#include "windows_private.h"

SystemError SystemError::of_last_call()
{
    SystemError error;
    error.failed_ = true;
    error.code_ = static_cast<std::uint32_t>(GetLastError());
    return error;
}

bool SystemError::missing() const
{
    return failed_ && (code_ == ERROR_FILE_NOT_FOUND || code_ == ERROR_PATH_NOT_FOUND);
}

bool SystemError::reader_gone() const
{
    return failed_ && (code_ == ERROR_NO_DATA || code_ == ERROR_BROKEN_PIPE);
}

bool SystemError::unsupported() const
{
    return failed_ && (code_ == ERROR_NOT_SUPPORTED || code_ == ERROR_CALL_NOT_IMPLEMENTED);
}

bool SystemError::exists() const
{
    return failed_ && (code_ == ERROR_FILE_EXISTS || code_ == ERROR_ALREADY_EXISTS);
}

std::string SystemError::reason() const
{
    // The common reasons in the same words as on POSIX systems, so that a batch script and its
    // reader see one text; any other in the system's own words.
    const DWORD error = static_cast<DWORD>(code_);
    switch (error) {
    case ERROR_SUCCESS: return {};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "No such file or directory";
    case ERROR_ACCESS_DENIED: return "Permission denied";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "File exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "No space left on device";
    case ERROR_FILENAME_EXCED_RANGE: return "File name too long";
    case ERROR_WRITE_PROTECT: return "Read-only file system";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "The file is in use by another program";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "Cannot allocate memory";
    default: break;
    }
    wchar_t* text = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                        FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD size = FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<wchar_t*>(&text),
                                      0, nullptr);
    std::string reason = size > 0 ? narrow(text) : "System error " + std::to_string(error);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}
