// Folder listings for the walk of the folder form: folders held and listed one entry at a time,
// sub-folders opened from the folder that lists them.
#pragma once

#include <cstdint>
#include <string>

#include "files.h"

// Opens the folder `path` for a walk, a symbolic link to one followed, as a folder given on the
// command line is taken; or the folder `name` of `parent`, a link (on Windows a junction or
// other reparse point but a volume's mount point) not followed, so that a folder replaced by
// one while the walk goes on is not walked into, nor one that is not the entry listed (on
// Windows, by its file ID, or for a mount point, a volume's root). A failure, with the system's
// reason, where it cannot be opened.
SystemError open_folder_to_walk(const std::string& path, Folder& folder);
struct FolderEntry;
SystemError open_sub_folder(const Folder& parent, const FolderEntry& entry, Folder& folder);
// A second hold of the same folder, for the runs of its files, which may outlive the walk's.
SystemError share_folder(const Folder& folder, Folder& shared);

// A folder listed one entry at a time, so that a folder of any size costs one entry's memory;
// it holds the folder itself, which its entries are opened from.
struct FolderListing {
    Folder folder;             // the folder listed, which the listing holds
    std::uint64_t device = 0;  // the file system that the folder is on
    std::uint64_t id = 0;      // which folder it is on that file system
    SystemError error;         // why the listing ended early, where it did
    FolderListing() = default;
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    ~FolderListing();

private:
    friend struct PlatformAccess;
    std::intptr_t state_ = platform_closed;  // the platform's alone
};

struct FolderEntry {
    std::string name;
    NameKind kind = NameKind::Unknown;  // links not followed
    // A folder on which a volume is mounted, which the listing tells apart from a link
    // (Windows's mount points; elsewhere the system enters a mounted file system by itself).
    bool mount_point = false;
    std::uint64_t id = 0;  // which file it is, where the listing tells (Windows)
};

// Lists `folder`, which the listing then holds; a failure, with the system's reason, where it
// cannot be searched or listed.
SystemError open_listing(Folder folder, FolderListing& listing);
// Lists the folder again from its first entry.
SystemError rewind_listing(FolderListing& listing);
// The next entry, "." and ".." passed over; false at the end, or where the listing failed, with
// `listing.error` set.
bool next_entry(FolderListing& listing, FolderEntry& entry);

// What the walk puts between a folder and a name in it, as the platform writes paths.
char folder_separator();
