// The platform's services that a run relies on: the file operations of the backup protocol,
// the reason the system gives for a failure, the interrupts that end a run, standard output and
// the command line. The one piece that differs between platforms: one file for POSIX systems,
// one for Windows. Every operation that can fail returns its failure, taken at the failed call;
// none of them prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error_or.h"

// Why an operation of the system failed: the system's code for it, taken at the failed call, so
// that nothing done after it can change the reason. None (false) after a success.
class [[nodiscard]] SystemError {
public:
    SystemError() = default;
    // The failure of the system call that has just failed.
    static SystemError of_last_call();

    explicit operator bool() const { return failed_; }
    // Whether it failed for want of a file or folder of the name.
    bool missing() const;
    // Whether it failed because the name it would create or give is taken.
    bool exists() const;
    // Whether it was a write to a pipe whose reader has gone.
    bool reader_gone() const;
    // Whether the system or the file system does not offer what was asked.
    bool unsupported() const;
    // The system's words, such as "No such file or directory"; empty where it gave none.
    std::string reason() const;

private:
    bool failed_ = false;
    std::uint32_t code_ = 0;  // errno, or the code that GetLastError gives
};


// An open file. Closed by close_file; one still open when destroyed is closed unchecked,
// which only happens on a path that has already failed.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool is_open() const { return handle != closed; }

    static constexpr std::intptr_t closed = -1;
    std::intptr_t handle = closed;  // the platform's descriptor or handle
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

    static constexpr std::intptr_t closed = -1;
    std::intptr_t handle = closed;  // the platform's descriptor or handle
    std::string prefix;  // on Windows, where names are given whole: the folder's part of them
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

enum class Lock { Taken, HeldByAnother };

// An exclusive advisory lock on the open file, not waited for; it stays with the file through
// its renames and goes when the file is closed.
ErrorOr<Lock, SystemError> lock_file(File& file);

// Whether runs on other machines may not see the locks taken on files of `folder`: on a
// network file system, or one in user space (FUSE), a lock may hold on this machine alone.
[[nodiscard]] bool locks_may_go_unseen(const Folder& folder);

// Whether a write to a file of `folder` moves its times finely enough to tell the write from the
// file's state alone: the local file systems that keep nanoseconds (ext4, XFS, Btrfs, tmpfs and
// the like; on Windows, NTFS and ReFS). Not FAT, whose times a write through FUSE never moves,
// nor exFAT, FUSE or network file systems, whose times move by the second at best, nor a file
// system that the run cannot tell.
[[nodiscard]] bool writes_move_times(const Folder& folder);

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

// What of `model`'s access a new file was given: all of it, or all but the owner (the process
// may not give a file away), or the first part that it could not be given, with the system's
// reason.
enum class Access {
    Kept,
    OwnerNotKept,
    GroupNotKept,
    ModeNotKept,
    AccessListNotKept,
    AccessListNotDropped,  // the list that the folder gives new files could not be removed
    StreamsNotKept,        // Windows: the alternate data streams
    AttributesNotKept,     // Windows: the read-only attribute
};

// What a write takes away from a file, as the system clears its set-ID bits: those bits, where
// the new file has the old one's owner, whose they are, and the capability (security.capability),
// noted as the access is given, for after the new file's last write.
struct OwedBits {
    std::uint32_t mode = 0;  // the whole mode with its set-ID bits, or 0 where none are owed
    std::string capability;  // the attribute's value, or empty
};

// Gives `file` exactly `model`'s owner and group (where the process may set them), permission
// bits but the set-ID ones, access control list (none where `model` has none: one inherited from
// the folder goes) and extended attributes but the capability, which go into `owed`; other
// attributes that the system will not let the process set are passed over. On Windows: its
// alternate data streams, its access control list, its owner (where the user may set it) and
// its read-only attribute, each read back. A part not kept comes with the system's reason.
// What of `model`'s access a new file was given, and where a part was not, the system's reason.
struct GivenAccess {
    Access access = Access::Kept;
    SystemError reason;
};
[[nodiscard]] GivenAccess give_access_of(const File& model, File& file, OwedBits& owed);

// The owners of `model` and of `file`, for a warning: user IDs on POSIX systems; on Windows
// account names ("DOMAIN\name"), or SIDs where no account has them.
SystemError owners_of(const File& model, const File& file, std::string& old_owner,
                      std::string& new_owner);

// Gives `file` what `owed` notes, after its last write and before its sync: a failure where the
// bits could not be given, with the system's reason; a capability that the process may not set
// is passed over, as other attributes are. Nothing to do, and no call, where nothing is owed.
SystemError give_owed_bits(File& file, const OwedBits& owed);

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

// What would refuse the rename of the open file `file` in `folder`, and the creation of a file
// named `name` there, as far as the system tells without changing anything: a read-only file
// system, a folder that the process may not write, a folder whose sticky bit keeps other users'
// files from being renamed or removed, an immutable or append-only folder or file, a file that
// is a mount point, a name too long for the file system, a folder under the name; with the
// reason the rename or the creation would give. What only a change would show (a full disk, a
// failing device) is not foreseen. None on Windows.
SystemError foresee_rename_refusal(const Folder& folder, const File& file);
SystemError foresee_creation_refusal(const Folder& folder, const std::string& name);
// What would refuse the new file the group of the open file `file`: a group that the process is
// not in, where the new file would have another and the process may not give it any.
SystemError foresee_group_refusal(const Folder& folder, const File& file);

// Gives `from` the name `to`, both in `folder`; fails, changing nothing, when `to` already
// exists. On Windows the move is written through to the disk before it returns.
SystemError rename_noreplace(const Folder& folder, const std::string& from,
                             const std::string& to);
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

// From here on every signal that would end the process and can be caught (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU; on Windows, Ctrl-C
// and the console's close) only marks the run as interrupted, for the frame to see at its next
// step; a closed standard output and a file-size limit fail a write instead of ending the
// process.
void watch_interrupts();
// The interrupt that arrived since watch_interrupts, or 0.
int pending_interrupt();
// Ends the process as that interrupt would have ended it without watch_interrupts.
[[noreturn]] void end_by_interrupt(int interrupt);
// Ends the process quietly for a reader of its output that has gone: by SIGPIPE, as its default
// would have ended it (141 from a shell); on Windows, which has none, with exit status 1.
[[noreturn]] void end_for_a_reader_that_left();

// Marks the run as interrupted, as SIGPIPE would, for a reader of standard output that has gone:
// runs at once put their files back, and end_for_a_reader_that_left then ends the process.
void interrupt_for_a_reader_that_left();

SystemError write_standard_output(std::string_view text);
// Standard error's last lines, written even after an interrupt, which refuses other writes; a
// further interrupt cuts the write short.
SystemError write_standard_error_at_the_end(std::string_view text);
// Closes standard output, so that a write that the system only reports at the close is seen.
SystemError close_standard_output();
SystemError write_standard_error(std::string_view text);
// Whether text for standard output ends its lines in carriage return and line feed, as text
// written on Windows does.
[[nodiscard]] bool messages_end_in_crlf();

// The platform's own word for asking a program for its help, besides -h and --help: "/?" on
// Windows; none elsewhere.
[[nodiscard]] std::string_view platform_help_option();

// Whether the tools' manuals come as text files beside the programs, as in the Windows archive,
// rather than as manual pages.
[[nodiscard]] bool manuals_are_text_files();

// The program's arguments as UTF-8, the program's name first.
std::vector<std::string> command_line_arguments(int argc, char* argv[]);

// Opens the folder `path` for a walk, a symbolic link to one followed, as a folder given on the
// command line is taken; or the folder `name` of `parent`, a link (on Windows a junction or
// other reparse point) not followed, so that a folder replaced by one while the walk goes on is
// not walked into, nor one that is not the entry listed (on Windows, by its file ID). A failure,
// with the system's reason, where it cannot be opened or searched.
SystemError open_folder_to_walk(const std::string& path, Folder& folder);
struct FolderEntry;
SystemError open_sub_folder(const Folder& parent, const FolderEntry& entry, Folder& folder);
// A second hold of the same folder, for the runs of its files, which may outlive the walk's.
SystemError share_folder(const Folder& folder, Folder& shared);

// A folder listed one entry at a time, so that a folder of any size costs one entry's memory;
// it holds the folder itself, which its entries are opened from.
struct FolderListing {
    static constexpr std::intptr_t closed = -1;
    std::intptr_t handle = closed;  // the platform's state of the listing
    Folder folder;                  // the folder listed, which the listing holds
    std::uint64_t device = 0;       // the file system that the folder is on
    SystemError error;              // why the listing ended early, where it did
    FolderListing() = default;
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    ~FolderListing();
};

struct FolderEntry {
    std::string name;
    NameKind kind = NameKind::Unknown;  // links not followed
    bool other_file_system = false;     // a folder on which another file system is mounted
    std::uint64_t id = 0;               // which file it is, where the listing tells (Windows)
};

// Lists `folder`, which the listing then holds; a failure, with the system's reason, where it
// cannot be listed.
SystemError open_listing(Folder folder, FolderListing& listing);
// Lists the folder again from its first entry.
SystemError rewind_listing(FolderListing& listing);
// The next entry, "." and ".." passed over; false at the end, or where the listing failed, with
// `listing.error` set.
bool next_entry(FolderListing& listing, FolderEntry& entry);

// Whether standard error is a terminal, where a line can be drawn again.
[[nodiscard]] bool standard_error_is_terminal();
