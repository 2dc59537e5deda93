// Files and names: a file opened, read, written, synced and closed, its state, the new file
// made with or without a name; the folder that a run holds, the path walked to the
// documentation file, the look-ups of names in either case, and the syncs that make names
// durable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "system_error.h"

// An open file. Closed by close_file; one still open when destroyed is closed unchecked,
// which only happens on a path that has already failed.
// What stands for a file, a folder or a listing that is not open: a value that none of the
// platform's own takes. What stands there otherwise is the platform layer's alone
// (PlatformAccess, in each platform's private header).
inline constexpr std::intptr_t platform_closed = -1;
struct PlatformAccess;

class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool is_open() const { return handle_ != platform_closed; }

private:
    friend struct PlatformAccess;
    std::intptr_t handle_ = platform_closed;  // the platform's alone
};

SystemError open_for_reading(const std::string& path, File& file);

// A folder held open for a run, so that every name operation of the run is made in that folder
// wherever it is moved meanwhile, and the put-back always finds the backup. Closed when
// destroyed.
class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

private:
    friend struct PlatformAccess;
    std::intptr_t handle_ = platform_closed;  // the platform's alone
};

// Where a path leads: the folder that holds the file, open, and the file's name in it.
struct FoundName {
    Folder folder;
    std::string name;
    // The file's path as messages name it: the path given, or, where its last part is a
    // symbolic link, the path that the link's text makes of it. A relative link is taken from
    // the folder of the link.
    std::string path;
    bool refused = false;  // a link on the way is one that the rule below does not follow
    bool through_link = false;  // a link was followed: the folder is not the one walked from
};

// Walks `path` from the current folder, or the root, one part at a time, following symbolic
// links as the kernel does, and applying to every link followed, folder links too, the kernel's
// rule for protected links: in a sticky folder that anyone may write, a link is followed only if
// it belongs to the user who runs the tool or to the folder's owner. A loop of links, or a last
// part that is missing, is found as it is, so that opening it tells why. A failure, with the
// system's reason, where a folder on the way cannot be opened. On Windows a last part that is a
// symbolic link is replaced by the full path of the file it finally leads to, and the folder is
// held so that it cannot be renamed or moved while the run goes on.
SystemError find_name(const std::string& path, FoundName& found);
// The same for `name` in `folder`, which a walk holds, named in messages as `shown` followed by
// the name.
SystemError find_name_in(const Folder& folder, const std::string& shown, const std::string& name,
                         FoundName& found);

// Opens the file `name` of `folder` for reading, a symbolic link not followed, without waiting
// for anything, so that a named pipe or a device is opened at once, to be told by state_of. A
// missing file is a failure that is missing().
SystemError open_documentation(const Folder& folder, const std::string& name, File& file);

// Opens the file `name` of `folder` for reading, a symbolic link followed, without waiting for
// anything: a named pipe or a device is opened at once, to be told by state_of and refused.
SystemError open_for_reading_now(const Folder& folder, const std::string& name, File& file);

// What stands under a name, links not followed, or what an open file is; Unknown where the
// system cannot say.
enum class NameKind { Nothing, RegularFile, Folder, SymbolicLink, Other, Unknown };
[[nodiscard]] NameKind kind_of_name(const Folder& folder, const std::string& name);

// Which file a file is, and how it stands: what tells whether another program changed it.
struct FileState {
    NameKind kind = NameKind::Unknown;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;  // with the device, which file it is
    std::uint64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    std::int64_t changed_seconds = 0;  // the status change time, where the system keeps one
    std::int64_t changed_nanoseconds = 0;
    std::uint64_t owner = 0;  // the user who owns it, where the system has owners
};

// Whether two states are of the same file.
inline bool same_file(const FileState& a, const FileState& b)
{
    return a.device == b.device && a.inode == b.inode;
}

// The same contents, as far as the system tells: the size and the modification time.
inline bool same_contents(const FileState& a, const FileState& b)
{
    return a.size == b.size && a.modified_seconds == b.modified_seconds &&
           a.modified_nanoseconds == b.modified_nanoseconds;
}

// Two states of one open file, which names the same file for as long as it is open: the same
// contents and no change of its status either.
inline bool unchanged(const FileState& a, const FileState& b)
{
    return same_contents(a, b) && a.changed_seconds == b.changed_seconds &&
           a.changed_nanoseconds == b.changed_nanoseconds;
}

// The state of an open file, or of what stands under `name` in `folder`, links not followed;
// a failure where the system cannot say, one that is missing() where nothing has the name.
SystemError state_of(const File& file, FileState& state);
SystemError state_of_name(const Folder& folder, const std::string& name, FileState& state);

// Creates `name` in `folder`, which must not exist yet, for writing, open to the process alone
// until give_access_of gives it the access of the file it replaces; on Windows, with `model`'s
// hidden and system attributes. On failure nothing is left behind.
SystemError create_like(const Folder& folder, const std::string& name, const File& model,
                        File& file);

// Creates a file in `folder` that has no name yet, for writing, open to the process alone, where
// the system and the file system can make one and give it a name later (Linux's O_TMPFILE,
// with /proc to name it by): its sync then writes back only the file, never its folder. A
// failure that is unsupported() where they cannot.
SystemError create_unnamed(const Folder& folder, File& file);
// Gives a file that create_unnamed made the name `name` in `folder`, which must not exist yet.
SystemError give_name(const Folder& folder, const File& file, const std::string& name);
// The failure that the system gives for a name longer than a folder takes.
SystemError name_too_long();

// Reads up to `size` bytes: how many, 0 at the end of the file.
ErrorOr<std::size_t, SystemError> read_some(File& file, char* buffer, std::size_t size);
SystemError write_all(File& file, const char* data, std::size_t size);
// Writes `first` and then `second`, in one system call where the platform has one for both.
SystemError write_both(File& file, std::string_view first, std::string_view second);
// Moves the place of the next read back to the start of the file, for a second reading.
SystemError rewind_file(File& file);
// Makes what was written durable on the disk.
SystemError sync_file(File& file);
SystemError close_file(File& file);

SystemError remove_file(const Folder& folder, const std::string& name);
// Whether anything, a dangling link included, stands under a name, or under a path.
[[nodiscard]] bool name_exists(const Folder& folder, const std::string& name);
[[nodiscard]] bool name_exists(const std::string& path);
// Whether two paths name one file, as two cases of a name do in a folder that ignores case.
[[nodiscard]] bool names_same_file(const std::string& a, const std::string& b);
// The name under which `folder` holds the file that `name` opens: `name` itself where the
// folder minds case, and in a folder that ignores case (FAT, exFAT, Windows) the name as it was
// given to the file, SCENE.DOC for scene.doc, Ärger.DOC for ärger.doc: the listed entry that
// the folder says is the same file; `name` where the folder cannot be listed or does not say.
std::string name_as_stored(const Folder& folder, const std::string& name);
// A file in the folder of `path` whose name is the last part of `path` in another case only, as
// Scene.Doc is to scene.doc and Ärger.doc to ärger.doc, by Unicode's simple case folding; empty
// where there is none, or the folder cannot be listed.
std::string name_in_other_case(const std::string& path);

// Makes the names in `folder` durable: the renames, creations and deletions made in it so far
// survive a power cut. Where renames are written through, there is nothing left to do.
SystemError sync_folder(const Folder& folder);
// Which folder `folder` is, as a key that no other folder has.
SystemError identity_of_folder(const Folder& folder, std::string& key);
