// Names on Windows: names widened from UTF-8 and narrowed back, the folders held, the path
// given whole with a symbolic link followed to its end, and the look-ups of names.
#include "windows_private.h"

std::wstring widen(std::string_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string narrow(const wchar_t* text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
    utf8.pop_back();  // the terminating null
    return utf8;
}

namespace {

bool delete_now(const std::wstring& name)
{
    return retry_while_shared([&] { return DeleteFileW(name.c_str()) != 0; });
}

}  // namespace

namespace {

void close_held(std::intptr_t held)
{
    if (held == platform_closed)
        return;
    const auto* folder = reinterpret_cast<const HeldFolder*>(held);
    CloseHandle(folder->handle);
    delete folder;
}

}  // namespace

Folder::~Folder() { close_held(handle_); }

Folder::Folder(Folder&& other) noexcept : handle_(other.handle_)
{
    other.handle_ = platform_closed;
}

Folder& Folder::operator=(Folder&& other) noexcept
{
    if (this != &other) {
        close_held(handle_);
        handle_ = other.handle_;
        other.handle_ = platform_closed;
    }
    return *this;
}

// A name of a folder, given whole.
std::wstring path_in(const Folder& folder, const std::string& name)
{
    return widen(folder_prefix(folder) + name);
}

namespace {

// Whether `path` names a symbolic link: a reparse point of that tag. Other reparse points, such
// as files that a sync client keeps in the cloud, are files where they stand.
bool is_symbolic_link(const std::string& path)
{
    if (path.find_first_of("*?") != std::string::npos)
        return false;  // a pattern to the search below; no file has such a name
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(widen(path).c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           data.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

// The path of the file that a symbolic link finally leads to, as the system gives it, without
// its "\\?\" prefix; or the failure that opening it gives.
SystemError final_path(const std::string& link, std::string& path)
{
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE handle = CreateFileW(widen(link).c_str(), FILE_READ_ATTRIBUTES, sharing, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return SystemError::of_last_call();
    std::wstring wide(MAX_PATH, L'\0');
    DWORD length = 0;
    for (;;) {
        length = GetFinalPathNameByHandleW(handle, wide.data(), static_cast<DWORD>(wide.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length < wide.size())
            break;
        wide.resize(length + 1);
    }
    const SystemError error = length == 0 ? SystemError::of_last_call() : SystemError{};
    CloseHandle(handle);
    if (error)
        return error;
    wide.resize(length);
    if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0)
        wide.replace(0, 8, L"\\\\");
    else if (wide.rfind(L"\\\\?\\", 0) == 0)
        wide.erase(0, 4);
    path = narrow(wide.c_str());
    return {};
}

}  // namespace

// A documentation file that is a symbolic link is updated where the link finally leads, as on
// POSIX: renamed where it stands, the link would be replaced by a file of its own.
SystemError find_name(const std::string& given, FoundName& found)
{
    std::string path = given;
    found.through_link = is_symbolic_link(given);
    if (found.through_link) {
        if (const SystemError error = final_path(given, path))
            return error;
    }
    found.path = path;
    const std::size_t end = path.find_last_of("/\\:");
    const std::string prefix = end == std::string::npos ? std::string() : path.substr(0, end + 1);
    // Held without sharing deletion, so that no other program can rename, move or delete the
    // folder while the run goes on; the files in it can still be renamed.
    const HANDLE handle = CreateFileW(widen(prefix + ".").c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return SystemError::of_last_call();
    PlatformAccess::hold(found.folder, handle, prefix);
    found.name = path.substr(prefix.size());
    return {};
}

// The walk's folders are held so that none can be moved or replaced while it is in them: the
// path that they were reached by still leads to the same file.
SystemError find_name_in(const Folder&, const std::string& shown, const std::string& name,
                         FoundName& found)
{
    return find_name(shown + name, found);
}

SystemError remove_file(const Folder& folder, const std::string& file_name)
{
    const std::wstring name = path_in(folder, file_name);
    if (delete_now(name))
        return {};
    const SystemError refused = SystemError::of_last_call();
    if (GetLastError() != ERROR_ACCESS_DENIED)
        return refused;
    // A read-only file is deleted only once it is writable; if that fails, it stays read-only.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0)
        return refused;
    if (!SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
        return refused;
    if (delete_now(name))
        return {};
    const SystemError error = SystemError::of_last_call();
    SetFileAttributesW(name.c_str(), attributes);  // back to read-only; the failure stands
    return error;
}

bool name_exists(const std::string& path)
{
    return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool name_exists(const Folder& folder, const std::string& name)
{
    return name_exists(folder_prefix(folder) + name);
}

// Every rename is written through, and a folder cannot be synced without the backup privilege.
std::string name_as_stored(const Folder& folder, const std::string& name)
{
    if (name.find_first_of("*?") != std::string::npos)
        return name;  // a pattern to the search below
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(path_in(folder, name).c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return name;
    FindClose(search);
    return narrow(data.cFileName);
}

// Windows folders ignore case: a name in another case opens the file.
std::string name_in_other_case(const std::string&) { return {}; }

SystemError sync_folder(const Folder&) { return {}; }

namespace {

bool identity_of(const std::string& path, BY_HANDLE_FILE_INFORMATION& information)
{
    const HANDLE handle = CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    return known;
}

}  // namespace

bool names_same_file(const std::string& a, const std::string& b)
{
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    return identity_of(a, first) && identity_of(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

// Names are written through at once here (sync_folder does nothing): the path tells the folder.
SystemError identity_of_folder(const Folder& folder, std::string& key)
{
    key = folder_prefix(folder);
    return {};
}
