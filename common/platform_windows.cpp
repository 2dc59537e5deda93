// The platform's services on Windows, through the wide-character API so that names with
// letters outside ASCII work: names travel through the program as UTF-8 and are widened here.
// Files are read and written as raw bytes; the text layer alone turns line ends.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <shellapi.h>
#include <sddl.h>

#include <algorithm>
#include <vector>

#include "platform.h"
#include "write_loop.h"

namespace {

HANDLE handle_of(const File& file) { return reinterpret_cast<HANDLE>(file.handle); }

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

// Another program, such as a virus scanner, may hold a file for a moment: an operation refused
// for a sharing violation is tried again for about half a second.
template <class Operation>
bool retry_while_shared(Operation operation)
{
    for (int attempt = 0;; ++attempt) {
        if (operation())
            return true;
        const DWORD error = GetLastError();
        const bool shared = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        if (!shared || attempt == 10)
            return false;
        Sleep(50);
    }
}

bool write_handle(HANDLE handle, const char* data, std::size_t size)
{
    const auto write_some = [handle](const char* part, std::size_t left) -> std::ptrdiff_t {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        DWORD put = 0;
        return WriteFile(handle, part, chunk, &put, nullptr) ? static_cast<std::ptrdiff_t>(put) : -1;
    };
    return write_fully(data, size, write_some, [] { return false; });
}

bool delete_now(const std::wstring& name)
{
    return retry_while_shared([&] { return DeleteFileW(name.c_str()) != 0; });
}

// A call's result as a failure: none where it succeeded.
SystemError unless(bool succeeded) { return succeeded ? SystemError() : SystemError::of_last_call(); }

// The attributes that a new documentation file takes over from the old one.
constexpr DWORD kept_attributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

}  // namespace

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

File::~File()
{
    if (is_open())
        CloseHandle(handle_of(*this));
}

Folder::~Folder()
{
    if (handle != closed)
        CloseHandle(reinterpret_cast<HANDLE>(handle));
}

Folder::Folder(Folder&& other) noexcept : handle(other.handle), prefix(std::move(other.prefix))
{
    other.handle = closed;
}

Folder& Folder::operator=(Folder&& other) noexcept
{
    if (this != &other) {
        if (handle != closed)
            CloseHandle(reinterpret_cast<HANDLE>(handle));
        handle = other.handle;
        prefix = std::move(other.prefix);
        other.handle = closed;
    }
    return *this;
}

namespace {

// A name of a folder, given whole.
std::wstring path_in(const Folder& folder, const std::string& name)
{
    return widen(folder.prefix + name);
}

}  // namespace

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
    if (is_symbolic_link(given)) {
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
    found.folder.handle = reinterpret_cast<std::intptr_t>(handle);
    found.folder.prefix = prefix;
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

SystemError open_for_reading(const std::string& path, File& file)
{
    const HANDLE handle =
        CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return SystemError::of_last_call();
    file.handle = reinterpret_cast<std::intptr_t>(handle);
    return {};
}

SystemError open_documentation(const Folder& folder, const std::string& file_name, File& file)
{
    // Shared for deletion too, so that the run can rename the file that it holds open.
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const std::wstring name = path_in(folder, file_name);
    HANDLE handle = INVALID_HANDLE_VALUE;
    const bool opened = retry_while_shared([&] {
        handle = CreateFileW(name.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    });
    if (!opened)
        return SystemError::of_last_call();
    file.handle = reinterpret_cast<std::intptr_t>(handle);
    return {};
}

namespace {

// The state of an open handle. The system keeps no status change time that a handle's plain
// information gives, so only the write time tells a change, with the size.
bool state_of_handle(HANDLE handle, FileState& state)
{
    state = FileState{};
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        state.kind = NameKind::Other;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information))
        return false;
    state.kind = information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? NameKind::Folder
                                                                          : NameKind::RegularFile;
    state.device = information.dwVolumeSerialNumber;
    state.inode = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                  information.nFileIndexLow;
    state.size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                 information.nFileSizeLow;
    const std::uint64_t written =
        (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
        information.ftLastWriteTime.dwLowDateTime;
    state.modified_seconds = static_cast<std::int64_t>(written / 10000000);
    state.modified_nanoseconds = static_cast<std::int64_t>(written % 10000000) * 100;
    return true;
}

}  // namespace

SystemError state_of(const File& file, FileState& state)
{
    return unless(state_of_handle(handle_of(file), state));
}

SystemError state_of_name(const Folder& folder, const std::string& name, FileState& state)
{
    const HANDLE handle = CreateFileW(
        path_in(folder, name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return SystemError::of_last_call();
    const SystemError error = unless(state_of_handle(handle, state));
    CloseHandle(handle);
    return error;
}

// One byte far beyond the end of any file: the lock keeps other runs out as an advisory lock
// would, while reads of the file's bytes, which a lock on them would refuse to every other
// handle, the run's own second look at the file among them, go on.
bool lock_handle(HANDLE handle)
{
    OVERLAPPED at = {};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) !=
           0;
}

ErrorOr<Lock, SystemError> lock_file(File& file)
{
    if (lock_handle(handle_of(file)))
        return Lock::Taken;
    if (GetLastError() == ERROR_LOCK_VIOLATION)
        return Lock::HeldByAnother;
    return SystemError::of_last_call();
}

// Locks on a share are the server's, and every client sees them.
bool locks_may_go_unseen(const Folder&) { return false; }

bool writes_move_times(const Folder& folder)
{
    wchar_t system[MAX_PATH + 1] = {};
    if (!GetVolumeInformationByHandleW(reinterpret_cast<HANDLE>(folder.handle), nullptr, 0,
                                       nullptr, nullptr, nullptr, system, MAX_PATH + 1))
        return false;
    const std::wstring_view name(system);
    return name == L"NTFS" || name == L"ReFS";
}

NameKind kind_of_name(const Folder& folder, const std::string& name)
{
    const DWORD attributes = GetFileAttributesW(path_in(folder, name).c_str());
    const DWORD why = GetLastError();
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND ? NameKind::Nothing
                                                                            : NameKind::Unknown;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return NameKind::SymbolicLink;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? NameKind::Folder : NameKind::RegularFile;
}

// Windows has no file without a name that can be given one: the new file is made named.
SystemError create_unnamed(const Folder&, File&)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return SystemError::of_last_call();
}

SystemError give_name(const Folder&, const File&, const std::string&)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return SystemError::of_last_call();
}

SystemError create_like(const Folder& folder, const std::string& name, const File& model,
                        File& file)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle_of(model), &information))
        return SystemError::of_last_call();
    // Read-only comes last, from give_access_of: a read-only file refuses new streams.
    const DWORD attributes =
        information.dwFileAttributes & kept_attributes & ~FILE_ATTRIBUTE_READONLY;
    const std::wstring path = path_in(folder, name);
    const auto create = [&](DWORD access) {
        return CreateFileW(path.c_str(), access, 0, nullptr, CREATE_NEW,
                           attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    // The right to give the file an owner is asked for where the folder's list grants it.
    HANDLE handle = create(GENERIC_WRITE | WRITE_DAC | WRITE_OWNER);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        handle = create(GENERIC_WRITE | WRITE_DAC);
    if (handle == INVALID_HANDLE_VALUE)
        return SystemError::of_last_call();
    file.handle = reinterpret_cast<std::intptr_t>(handle);
    return {};
}

namespace {

// A file system that keeps no security (FAT, exFAT) or no streams answers so.
bool not_kept_here(DWORD error)
{
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_PARAMETER;
}

// The parts of a file's security descriptor that `parts` names, self-relative; empty where the
// file system keeps none, with no failure.
SystemError security_of(HANDLE handle, SECURITY_INFORMATION parts, std::string& descriptor)
{
    descriptor.assign(256, '\0');
    for (;;) {
        DWORD needed = 0;
        if (GetKernelObjectSecurity(handle, parts, descriptor.data(),
                                    static_cast<DWORD>(descriptor.size()), &needed)) {
            descriptor.resize(GetSecurityDescriptorLength(descriptor.data()));
            return {};
        }
        const DWORD error = GetLastError();
        if (error != ERROR_INSUFFICIENT_BUFFER || needed <= descriptor.size()) {
            descriptor.clear();
            return not_kept_here(error) ? SystemError() : SystemError::of_last_call();
        }
        descriptor.resize(needed);
    }
}

PSID owner_in(const std::string& descriptor)
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    auto* sd = const_cast<char*>(descriptor.data());
    return GetSecurityDescriptorOwner(sd, &owner, &defaulted) ? owner : nullptr;
}

bool same_owner(const std::string& a, const std::string& b)
{
    const PSID first = owner_in(a);
    const PSID second = owner_in(b);
    return first == nullptr || second == nullptr ? first == second : EqualSid(first, second) != 0;
}

// The access control list, and whether it is protected from its folder's and inherits
// automatically, as bytes to compare.
std::string access_list_in(const std::string& descriptor)
{
    auto* sd = const_cast<char*>(descriptor.data());
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    if (!GetSecurityDescriptorControl(sd, &control, &revision) ||
        !GetSecurityDescriptorDacl(sd, &present, &list, &defaulted))
        return {};
    const SECURITY_DESCRIPTOR_CONTROL counted =
        control & (SE_DACL_PRESENT | SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED);
    std::string bytes(reinterpret_cast<const char*>(&counted), sizeof counted);
    if (present && list != nullptr)
        bytes.append(reinterpret_cast<const char*>(list), list->AclSize);
    return bytes;
}

// The names of a file's alternate data streams (":name:$DATA"), none where the file system
// keeps none.
SystemError streams_of(HANDLE handle, std::vector<std::wstring>& streams)
{
    std::vector<char> buffer(4096);
    while (!GetFileInformationByHandleEx(handle, FileStreamInfo, buffer.data(),
                                         static_cast<DWORD>(buffer.size()))) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF || not_kept_here(error))
            return {};  // no stream at all, as a folder has, or none kept here
        if (error != ERROR_MORE_DATA || buffer.size() >= (1u << 26))
            return SystemError::of_last_call();
        buffer.resize(buffer.size() * 4);
    }
    for (std::size_t at = 0;;) {
        const auto* stream = reinterpret_cast<const FILE_STREAM_INFO*>(buffer.data() + at);
        std::wstring name(stream->StreamName, stream->StreamNameLength / sizeof(wchar_t));
        if (name != L"::$DATA")
            streams.push_back(std::move(name));
        if (stream->NextEntryOffset == 0)
            return {};
        at += stream->NextEntryOffset;
    }
}

// The path by which a file is open now, for opening its streams.
SystemError path_of(HANDLE handle, std::wstring& path)
{
    path.assign(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (length == 0)
            return SystemError::of_last_call();
        if (length < path.size()) {
            path.resize(length);
            return {};
        }
        path.resize(length + 1);
    }
}

bool copy_handle_bytes(HANDLE from, HANDLE to)
{
    std::vector<char> buffer(1u << 16);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return false;
        if (got == 0)
            return true;
        if (!write_handle(to, buffer.data(), got))
            return false;
    }
}

// Copies every alternate data stream of `model` to `file`, which has none yet.
SystemError copy_streams(HANDLE model, HANDLE file)
{
    std::vector<std::wstring> streams;
    if (const SystemError error = streams_of(model, streams))
        return error;
    if (streams.empty())
        return {};
    std::wstring from;
    std::wstring to;
    if (const SystemError error = path_of(model, from))
        return error;
    if (const SystemError error = path_of(file, to))
        return error;
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    for (const std::wstring& stream : streams) {
        const HANDLE source = CreateFileW((from + stream).c_str(), GENERIC_READ, sharing, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (source == INVALID_HANDLE_VALUE)
            return SystemError::of_last_call();
        const HANDLE copy = CreateFileW((to + stream).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const bool copied = copy != INVALID_HANDLE_VALUE && copy_handle_bytes(source, copy);
        const SystemError error = copied ? SystemError() : SystemError::of_last_call();
        CloseHandle(source);
        if (copy != INVALID_HANDLE_VALUE && !CloseHandle(copy) && !error)
            return SystemError::of_last_call();
        if (error)
            return error;
    }
    return {};
}

// Gives `file` `model`'s access control list, exactly as it is (what the list inherits from the
// folder included, which is the same folder's), and checks it by reading it back.
GivenAccess give_access_list(HANDLE file, const std::string& wanted)
{
    std::string had;
    if (const SystemError error = security_of(file, DACL_SECURITY_INFORMATION, had))
        return {Access::AccessListNotKept, error};
    if (access_list_in(had) == access_list_in(wanted))
        return {Access::Kept, {}};
    auto* sd = const_cast<char*>(wanted.data());
    if (!SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, sd))
        return {Access::AccessListNotKept, SystemError::of_last_call()};
    std::string given;
    if (const SystemError error = security_of(file, DACL_SECURITY_INFORMATION, given))
        return {Access::AccessListNotKept, error};
    if (access_list_in(given) != access_list_in(wanted)) {
        SetLastError(ERROR_ACCESS_DENIED);  // the system kept another list than the one given
        return {Access::AccessListNotKept, SystemError::of_last_call()};
    }
    return {Access::Kept, {}};
}

// Gives `file` `model`'s owner, and its primary group with it, where the user may; whether the
// owner is the old one's is read back, as a system may pass over an owner that it keeps no
// record of.
bool give_owner(HANDLE file, const std::string& wanted)
{
    if (owner_in(wanted) == nullptr)
        return true;  // no owner to keep
    std::string had;
    if (!security_of(file, OWNER_SECURITY_INFORMATION, had) && same_owner(had, wanted))
        return true;
    auto* sd = const_cast<char*>(wanted.data());
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION;
    if (!SetKernelObjectSecurity(file, parts, sd) &&
        !SetKernelObjectSecurity(file, OWNER_SECURITY_INFORMATION, sd))
        return false;
    std::string given;
    return !security_of(file, OWNER_SECURITY_INFORMATION, given) && same_owner(given, wanted);
}

}  // namespace

// The new file gets the old one's alternate data streams, access control list and owner (where
// the user may give it), and then its read-only attribute; the hidden and system ones it got
// from create_like.
GivenAccess give_access_of(const File& model, File& file, OwedBits&)
{
    const HANDLE from = handle_of(model);
    const HANDLE to = handle_of(file);
    if (const SystemError error = copy_streams(from, to))
        return {Access::StreamsNotKept, error};
    std::string wanted;
    const SECURITY_INFORMATION parts =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (const SystemError error = security_of(from, parts, wanted))
        return {Access::AccessListNotKept, error};
    bool owner_kept = true;
    if (!wanted.empty()) {
        const GivenAccess list = give_access_list(to, wanted);
        if (list.access != Access::Kept)
            return list;
        owner_kept = give_owner(to, wanted);
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(from, &information))
        return {Access::AttributesNotKept, SystemError::of_last_call()};
    if (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic;
        if (!GetFileInformationByHandleEx(to, FileBasicInfo, &basic, sizeof basic))
            return {Access::AttributesNotKept, SystemError::of_last_call()};
        basic.FileAttributes |= FILE_ATTRIBUTE_READONLY;
        if (!SetFileInformationByHandle(to, FileBasicInfo, &basic, sizeof basic))
            return {Access::AttributesNotKept, SystemError::of_last_call()};
    }
    return {owner_kept ? Access::Kept : Access::OwnerNotKept, {}};
}

namespace {

// An owner by its account's name, "DOMAIN\\name", or by its SID where no account has it.
std::string name_of_owner(const std::string& descriptor)
{
    const PSID owner = owner_in(descriptor);
    if (owner == nullptr)
        return "nobody";
    wchar_t name[256];
    wchar_t domain[256];
    DWORD name_size = 256;
    DWORD domain_size = 256;
    SID_NAME_USE use;
    if (LookupAccountSidW(nullptr, owner, name, &name_size, domain, &domain_size, &use)) {
        const std::string account = narrow(name);
        return domain_size > 0 && domain[0] != L'\0' ? narrow(domain) + "\\" + account : account;
    }
    wchar_t* sid = nullptr;
    if (!ConvertSidToStringSidW(owner, &sid))
        return "an unknown account";
    std::string text = narrow(sid);
    LocalFree(sid);
    return text;
}

}  // namespace

SystemError owners_of(const File& model, const File& file, std::string& old_owner,
                      std::string& new_owner)
{
    std::string had;
    std::string has;
    if (const SystemError error = security_of(handle_of(model), OWNER_SECURITY_INFORMATION, had))
        return error;
    if (const SystemError error = security_of(handle_of(file), OWNER_SECURITY_INFORMATION, has))
        return error;
    old_owner = name_of_owner(had);
    new_owner = name_of_owner(has);
    return {};
}

SystemError give_owed_bits(File&, const OwedBits&) { return {}; }

ErrorOr<std::size_t, SystemError> read_some(File& file, char* buffer, std::size_t size)
{
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handle_of(file), buffer, wanted, &got, nullptr))
        return SystemError::of_last_call();
    return static_cast<std::size_t>(got);
}

SystemError write_all(File& file, const char* data, std::size_t size)
{
    return unless(write_handle(handle_of(file), data, size));
}

// Windows writes gathered pieces only to files opened unbuffered: one write after the other.
SystemError write_both(File& file, std::string_view first, std::string_view second)
{
    return unless(write_handle(handle_of(file), first.data(), first.size()) &&
                  write_handle(handle_of(file), second.data(), second.size()));
}

SystemError rewind_file(File& file)
{
    LARGE_INTEGER start = {};
    return unless(SetFilePointerEx(handle_of(file), start, nullptr, FILE_BEGIN) != 0);
}

SystemError sync_file(File& file) { return unless(FlushFileBuffers(handle_of(file)) != 0); }

SystemError close_file(File& file)
{
    const HANDLE handle = handle_of(file);
    file.handle = File::closed;
    return unless(CloseHandle(handle) != 0);
}

// Windows tells none of these without trying.
SystemError foresee_rename_refusal(const Folder&, const File&) { return {}; }
SystemError foresee_creation_refusal(const Folder&, const std::string&) { return {}; }
SystemError foresee_group_refusal(const Folder&, const File&) { return {}; }

SystemError rename_noreplace(const Folder& folder, const std::string& from,
                             const std::string& to)
{
    const std::wstring old_name = path_in(folder, from);
    const std::wstring new_name = path_in(folder, to);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the new name exists; with
    // MOVEFILE_WRITE_THROUGH it returns only once the new name is on the disk.
    return unless(retry_while_shared([&] {
        return MoveFileExW(old_name.c_str(), new_name.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    }));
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
    return name_exists(folder.prefix + name);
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

// Set by the console's handler, which the system runs on a thread of its own, and read by the
// run between its steps; a handler can reach nothing but a variable of static storage.
volatile LONG interrupt_seen = 0;

// The status of a program that Ctrl-C ended, as the command prompt reports it.
constexpr UINT interrupted_status = 0xC000013A;

BOOL WINAPI note_interrupt(DWORD event)
{
    InterlockedExchange(&interrupt_seen, static_cast<LONG>(event) + 1);
    // The system ends the process once the handler of a close, log-off or shut-down returns:
    // this one waits, so that the run can put the documentation file back first.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(4000);
    return TRUE;
}

}  // namespace

void watch_interrupts() { SetConsoleCtrlHandler(note_interrupt, TRUE); }

int pending_interrupt() { return static_cast<int>(InterlockedCompareExchange(&interrupt_seen, 0, 0)); }

void end_by_interrupt(int) { ExitProcess(interrupted_status); }

// Messages end in carriage return and line feed, as text-mode output writes them here; the
// frame turns them so before they come here.
bool messages_end_in_crlf() { return true; }

namespace {

bool write_standard(DWORD which, std::string_view lines)
{
    const HANDLE out = GetStdHandle(which);
    DWORD mode;
    if (GetConsoleMode(out, &mode)) {
        const std::wstring wide = widen(lines);
        DWORD put = 0;
        return WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &put, nullptr) &&
               put == wide.size();
    }
    return write_handle(out, lines.data(), lines.size());
}

}  // namespace

void end_for_a_reader_that_left()
{
    ExitProcess(1);
}

SystemError write_standard_output(std::string_view lines)
{
    return unless(write_standard(STD_OUTPUT_HANDLE, lines));
}

// Every write to standard output was reported as it was made: the system keeps nothing back
// for the close to lose.
SystemError close_standard_output() { return {}; }

SystemError write_standard_error(std::string_view lines)
{
    return unless(write_standard(STD_ERROR_HANDLE, lines));
}

SystemError write_standard_error_at_the_end(std::string_view lines)
{
    return write_standard_error(lines);
}

// As a Ctrl-C would mark it; the end is end_for_a_reader_that_left's, status 1.
void interrupt_for_a_reader_that_left()
{
    InterlockedCompareExchange(&interrupt_seen, static_cast<LONG>(CTRL_C_EVENT) + 1, 0);
}

std::string_view platform_help_option() { return "/?"; }

bool manuals_are_text_files() { return true; }

std::vector<std::string> command_line_arguments(int argc, char* argv[])
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

namespace {

// What a listing keeps between its entries: a buffer of the folder's entries as the system
// gives them from the folder's handle, and where the next one begins.
struct ListingState {
    static constexpr std::size_t size = 16 * 1024;
    alignas(8) unsigned char buffer[size];
    std::size_t next = 0;   // offset of the next entry in the buffer
    bool filled = false;    // the buffer holds entries not yet given
    bool restart = true;    // the next fill begins at the folder's first entry
};

ListingState& state_of_listing(const FolderListing& listing)
{
    return *reinterpret_cast<ListingState*>(listing.handle);
}

}  // namespace

FolderListing::~FolderListing()
{
    if (handle != closed)
        delete &state_of_listing(*this);
}

namespace {

// A folder held for a walk, without sharing deletion, so that no other program can rename,
// move or delete it, or put a junction in its place, while the walk is in it. A reparse point
// (a junction, a folder link) is opened as itself, where `as_itself`, and refused.
SystemError walkable_folder(const std::string& path, bool as_itself, Folder& folder)
{
    // An empty path names no folder, as on POSIX systems; a pattern would be the root's.
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return SystemError::of_last_call();
    }
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (as_itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE handle = CreateFileW(widen(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return SystemError::of_last_call();
    folder = Folder();
    folder.handle = reinterpret_cast<std::intptr_t>(handle);
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information))
        return SystemError::of_last_call();
    if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_DIRECTORY);
        return SystemError::of_last_call();
    }
    if (as_itself && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        return SystemError::of_last_call();
    }
    // Names in the current folder are given as they are, as the walk shows them.
    const char last = path.back();
    if (path == ".")
        folder.prefix.clear();
    else
        folder.prefix = last == '/' || last == '\\' || last == ':' ? path : path + "/";
    return {};
}

}  // namespace

SystemError open_folder_to_walk(const std::string& path, Folder& folder)
{
    return walkable_folder(path, false, folder);
}

SystemError open_sub_folder(const Folder& parent, const FolderEntry& entry, Folder& folder)
{
    if (SystemError error = walkable_folder(parent.prefix + entry.name, true, folder))
        return error;
    // The folder opened must be the one listed: not one put under its name since.
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(folder.handle), &information))
        return SystemError::of_last_call();
    const std::uint64_t id =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    if (entry.id != 0 && id != entry.id) {
        SetLastError(ERROR_FILE_INVALID);
        return SystemError::of_last_call();
    }
    return {};
}

SystemError share_folder(const Folder& folder, Folder& shared)
{
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(folder.handle),
                         GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return SystemError::of_last_call();
    shared = Folder();
    shared.handle = reinterpret_cast<std::intptr_t>(copy);
    shared.prefix = folder.prefix;
    return {};
}

SystemError open_for_reading_now(const Folder& folder, const std::string& name, File& file)
{
    return open_for_reading(folder.prefix + name, file);
}

namespace {

// A reparse point is a link or a junction (or a file that a sync client keeps), never followed
// into as a folder; a file is a file where it stands. A reparse point's tag is in `ea_size`.
NameKind kind_of_listed(DWORD attributes, DWORD ea_size)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return attributes & FILE_ATTRIBUTE_REPARSE_POINT ? NameKind::SymbolicLink
                                                         : NameKind::Folder;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && ea_size == IO_REPARSE_TAG_SYMLINK)
        return NameKind::SymbolicLink;
    return NameKind::RegularFile;
}

// The next entries of the listing's folder into its buffer, read from the folder's handle; false
// at the end or where the reading failed, with `listing.error` set.
bool fill(FolderListing& listing)
{
    ListingState& state = state_of_listing(listing);
    const FILE_INFO_BY_HANDLE_CLASS kind =
        state.restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo;
    if (!GetFileInformationByHandleEx(reinterpret_cast<HANDLE>(listing.folder.handle), kind,
                                      state.buffer, ListingState::size)) {
        if (GetLastError() != ERROR_NO_MORE_FILES)
            listing.error = SystemError::of_last_call();
        return false;
    }
    state.restart = false;
    state.next = 0;
    state.filled = true;
    return true;
}

}  // namespace

SystemError open_listing(Folder folder, FolderListing& listing)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(folder.handle), &information))
        return SystemError::of_last_call();
    listing.folder = std::move(folder);
    listing.device = information.dwVolumeSerialNumber;
    listing.handle = reinterpret_cast<std::intptr_t>(new ListingState);
    return rewind_listing(listing);
}

SystemError rewind_listing(FolderListing& listing)
{
    ListingState& state = state_of_listing(listing);
    state.restart = true;
    state.filled = false;
    listing.error = {};
    return {};
}

bool next_entry(FolderListing& listing, FolderEntry& entry)
{
    ListingState& state = state_of_listing(listing);
    for (;;) {
        if (!state.filled && !fill(listing))
            return false;
        const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(state.buffer + state.next);
        if (info->NextEntryOffset == 0)
            state.filled = false;
        else
            state.next += info->NextEntryOffset;
        const std::wstring name(info->FileName, info->FileNameLength / sizeof(WCHAR));
        if (name == L"." || name == L"..")
            continue;
        entry.name = narrow(name.c_str());
        // A name that cannot be told in UTF-8 comes out empty: it is reported, not skipped.
        if (entry.name.empty())
            entry.name = "?";
        entry.kind = kind_of_listed(info->FileAttributes, info->EaSize);
        entry.id = static_cast<std::uint64_t>(info->FileId.QuadPart);
        entry.other_file_system = false;  // a volume mounted in a folder is a reparse point
        return true;
    }
}

bool standard_error_is_terminal()
{
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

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
    key = folder.prefix;
    return {};
}
