// Folder listings on POSIX systems: the folders of a walk held and listed from their
// descriptors, their sub-folders opened from them.
#include "posix_private.h"

FolderListing::~FolderListing()
{
    // The descriptor is the listing's: closed with it.
    PlatformAccess::handle(folder) = platform_closed;
    if (state_ != platform_closed)
        closedir(reinterpret_cast<DIR*>(state_));
}

SystemError open_folder_to_walk(const std::string& path, Folder& folder)
{
    return hold_folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), folder);
}

SystemError open_sub_folder(const Folder& parent, const FolderEntry& entry, Folder& folder)
{
    return hold_folder(openat(descriptor(parent), entry.name.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW),
                           folder);
}

SystemError share_folder(const Folder& folder, Folder& shared)
{
    return hold_folder(fcntl(descriptor(folder), F_DUPFD_CLOEXEC, 0), shared);
}

SystemError open_listing(Folder folder, FolderListing& listing)
{
    // Looked at by a name in it, ".", which fails where the folder cannot be searched, as its
    // entries are looked at and opened by name; the state gives its file system too.
    struct stat status;
    if (fstatat(descriptor(folder), ".", &status, AT_SYMLINK_NOFOLLOW) != 0)
        return SystemError::of_last_call();
    DIR* const listed = fdopendir(descriptor(folder));
    if (listed == nullptr)
        return SystemError::of_last_call();
    PlatformAccess::state(listing) = reinterpret_cast<std::intptr_t>(listed);
    listing.folder = std::move(folder);
    listing.device = status.st_dev;
    listing.id = status.st_ino;
    listing.error = {};
    return {};
}

SystemError rewind_listing(FolderListing& listing)
{
    rewinddir(reinterpret_cast<DIR*>(PlatformAccess::state(listing)));
    listing.error = {};
    return {};
}

namespace {

NameKind kind_of_mode(mode_t mode)
{
    if (S_ISREG(mode))
        return NameKind::RegularFile;
    if (S_ISDIR(mode))
        return NameKind::Folder;
    if (S_ISLNK(mode))
        return NameKind::SymbolicLink;
    return NameKind::Other;
}

}  // namespace

bool next_entry(FolderListing& listing, FolderEntry& entry)
{
    DIR* const folder = reinterpret_cast<DIR*>(PlatformAccess::state(listing));
    for (;;) {
        errno = 0;
        const dirent* const found = readdir(folder);
        if (found == nullptr) {
            if (errno != 0)
                listing.error = SystemError::of_last_call();
            return false;
        }
        const std::string_view name = found->d_name;
        if (name == "." || name == "..")
            continue;
        entry.name.assign(name);
        switch (found->d_type) {
        case DT_REG: entry.kind = NameKind::RegularFile; return true;
        case DT_LNK: entry.kind = NameKind::SymbolicLink; return true;
        case DT_DIR: entry.kind = NameKind::Folder; return true;
        case DT_UNKNOWN: break;  // the file system does not say: looked at
        default: entry.kind = NameKind::Other; return true;
        }
        struct stat status;
        entry.kind = fstatat(dirfd(folder), found->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
                         ? kind_of_mode(status.st_mode)
                         : NameKind::Unknown;
        return true;
    }
}

char folder_separator() { return '/'; }
