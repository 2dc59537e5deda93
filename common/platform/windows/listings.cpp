// Folder listings on Windows: the folders of a walk held and listed from their handles, each
// sub-folder opened checked to be the one listed.
#include "windows_private.h"

#include <winioctl.h>

#include <cstddef>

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
    return *reinterpret_cast<ListingState*>(PlatformAccess::state(listing));
}

}  // namespace

FolderListing::~FolderListing()
{
    if (state_ != platform_closed)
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
    // Names in the current folder are given as they are, as the walk shows them.
    const char last = path.back();
    const bool whole = path == "." || last == '/' || last == '\\' || last == ':';
    PlatformAccess::hold(folder, handle, path == "." ? std::string() : whole ? path : path + "/");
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
    return {};
}

// Whether `path` names a volume's root by its name, `volume` ("\\?\Volume{" or
// "\??\Volume{") followed by the volume's GUID and a backslash, and nothing after it.
bool names_a_volume_root(std::wstring_view path, std::wstring_view volume)
{
    return path.substr(0, volume.size()) == volume &&
           path.find(L'\\', volume.size()) == path.size() - 1;
}

// Whether the final path of `handle`, by its volume's name, is that volume's root.
bool is_volume_root(HANDLE handle)
{
    WCHAR path[MAX_PATH + 1];
    const DWORD length = GetFinalPathNameByHandleW(handle, path, MAX_PATH, VOLUME_NAME_GUID);
    return length != 0 && length <= MAX_PATH &&
           names_a_volume_root(std::wstring_view(path, length), L"\\\\?\\Volume{");
}

}  // namespace

SystemError open_folder_to_walk(const std::string& path, Folder& folder)
{
    return walkable_folder(path, false, folder);
}

SystemError open_sub_folder(const Folder& parent, const FolderEntry& entry, Folder& folder)
{
    const std::string path = folder_prefix(parent) + entry.name;
    // A volume mounted in a folder is entered at its root, which must be what the mount point
    // leads to as it is opened: a junction put in its place since is not followed.
    if (entry.mount_point) {
        if (SystemError error = walkable_folder(path, false, folder))
            return error;
        if (!is_volume_root(folder_handle(folder))) {
            SetLastError(ERROR_CANT_RESOLVE_FILENAME);
            return SystemError::of_last_call();
        }
        return {};
    }
    if (SystemError error = walkable_folder(path, true, folder))
        return error;
    // The folder opened must be the one listed: not one put under its name since.
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(folder_handle(folder), &information))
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
    if (!DuplicateHandle(GetCurrentProcess(), folder_handle(folder),
                         GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return SystemError::of_last_call();
    PlatformAccess::hold(shared, copy, folder_prefix(folder));
    return {};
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

// A mount point's reparse data as the system gives it: its tag, then where its target, the
// substitute name, stands in the path buffer.
struct MountPointData {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
    WCHAR path[1];
};

// Whether the folder `path`, a reparse point of the mount point tag, is a volume mounted there
// (its target "\??\Volume{...}\") rather than a junction to a folder.
bool is_volume_mount_point(const std::string& path)
{
    const HANDLE handle =
        CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    const bool read = DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), &got, nullptr) != 0;
    CloseHandle(handle);
    constexpr std::size_t head = offsetof(MountPointData, path);
    if (!read || got < head)
        return false;
    const auto* data = reinterpret_cast<const MountPointData*>(buffer.data());
    if (data->tag != IO_REPARSE_TAG_MOUNT_POINT ||
        head + data->substitute_offset + data->substitute_length > got)
        return false;
    const std::wstring_view target(data->path + data->substitute_offset / sizeof(WCHAR),
                                   data->substitute_length / sizeof(WCHAR));
    return names_a_volume_root(target, L"\\??\\Volume{");
}

// The next entries of the listing's folder into its buffer, read from the folder's handle; false
// at the end or where the reading failed, with `listing.error` set.
bool fill(FolderListing& listing)
{
    ListingState& state = state_of_listing(listing);
    const FILE_INFO_BY_HANDLE_CLASS kind =
        state.restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo;
    if (!GetFileInformationByHandleEx(folder_handle(listing.folder), kind,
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
    if (!GetFileInformationByHandle(folder_handle(folder), &information))
        return SystemError::of_last_call();
    listing.folder = std::move(folder);
    listing.device = information.dwVolumeSerialNumber;
    listing.id = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                 information.nFileIndexLow;
    PlatformAccess::state(listing) = reinterpret_cast<std::intptr_t>(new ListingState);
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
        // A folder whose reparse point is of the mount point tag is a junction, or a volume
        // mounted there, which its target tells.
        entry.mount_point = (info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                            (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                            info->EaSize == IO_REPARSE_TAG_MOUNT_POINT &&
                            is_volume_mount_point(folder_prefix(listing.folder) + entry.name);
        if (entry.mount_point)
            entry.kind = NameKind::Folder;
        return true;
    }
}

char folder_separator() { return '\\'; }
