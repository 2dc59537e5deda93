// The reason of a failed call on POSIX systems: errno, and its words.
#include "posix_private.h"

SystemError SystemError::of_last_call()
{
    SystemError error;
    error.failed_ = true;
    error.code_ = static_cast<std::uint32_t>(errno);
    return error;
}

bool SystemError::missing() const { return failed_ && code_ == ENOENT; }

bool SystemError::exists() const { return failed_ && code_ == EEXIST; }

bool SystemError::reader_gone() const { return failed_ && code_ == EPIPE; }

// EISDIR from kernels older than O_TMPFILE, which take it for O_DIRECTORY.
bool SystemError::unsupported() const
{
    return failed_ &&
           (code_ == EOPNOTSUPP || code_ == EISDIR || code_ == EINVAL || code_ == ENOSYS);
}

std::string SystemError::reason() const
{
    // The C locale, which the program never leaves, gives the system's English words.
    return code_ == 0 ? std::string() : std::string(std::strerror(static_cast<int>(code_)));
}
