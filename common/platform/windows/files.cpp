// Files on Windows: opening, reading, writing, flushing and closing them, their state, and the
// new file made like the old one.
#include "windows_private.h"

bool write_handle(HANDLE handle, const char* data, std::size_t size)
{
    const auto write_some = [handle](const char* part, std::size_t left) -> std::ptrdiff_t {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        DWORD put = 0;
        return WriteFile(handle, part, chunk, &put, nullptr) ? static_cast<std::ptrdiff_t>(put) : -1;
    };
    return write_fully(data, size, write_some, [] { return false; });
}

namespace {

// The attributes that a new documentation file takes over from the old one.
constexpr DWORD kept_attributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

}  // namespace

File::~File()
{
    if (is_open())
        CloseHandle(handle_of(*this));
}

SystemError open_for_reading(const std::string& path, File& file)
{
    const HANDLE handle =
        CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return SystemError::of_last_call();
    PlatformAccess::handle(file) = reinterpret_cast<std::intptr_t>(handle);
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
    PlatformAccess::handle(file) = reinterpret_cast<std::intptr_t>(handle);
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

SystemError name_too_long()
{
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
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
    PlatformAccess::handle(file) = reinterpret_cast<std::intptr_t>(handle);
    return {};
}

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
    PlatformAccess::handle(file) = platform_closed;
    return unless(CloseHandle(handle) != 0);
}

SystemError open_for_reading_now(const Folder& folder, const std::string& name, File& file)
{
    return open_for_reading(folder_prefix(folder) + name, file);
}
