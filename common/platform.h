// The platform's services that a run relies on: the file operations of the backup protocol,
// the reason the system gives for a failure, the interrupts that end a run, standard output and
// the command line. The one piece that differs between platforms: one file for POSIX systems,
// one for Windows. Every operation reports failure as false (or -1); none of them prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

bool open_for_reading(const std::string& path, File& file);

// Opens the documentation file for reading without waiting for anything, so that a named pipe
// or a device is opened at once, to be told by state_of.
enum class Opened { Yes, NoSuchFile, No };
Opened open_documentation(const std::string& path, File& file);

enum class Lock { Taken, HeldByAnother, Failed };

// An exclusive advisory lock on the open file, not waited for; it stays with the file through
// its renames and goes when the file is closed.
Lock lock_file(File& file);

// What stands under a name, links not followed, or what an open file is; Unknown where the
// system cannot say.
enum class NameKind { Nothing, RegularFile, Folder, SymbolicLink, Other, Unknown };
NameKind kind_of_name(const std::string& path);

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
};

// The state of an open file, or of what stands under `path`, links not followed; false where the
// system cannot say.
bool state_of(const File& file, FileState& state);
bool state_of_name(const std::string& path, FileState& state);

// Whether a regular file under `path` is locked by another run.
bool is_locked_by_another(const std::string& path);

// Creates `path`, which must not exist yet, for writing, with the permission bits of `model`
// and, where the process may set them, its owner and group. On failure nothing is left behind.
bool create_like(const std::string& path, const File& model, File& file);

// Gives `file` the extended attributes of `model`, its access control list among them; those
// that the system will not let the process set are passed over, except the access control list,
// whose failure fails the call so that no file gets wider access than it had.
bool copy_attributes(const File& model, File& file);

// Reads up to `size` bytes: how many, 0 at the end of the file, -1 on an error.
std::ptrdiff_t read_some(File& file, char* buffer, std::size_t size);
bool write_all(File& file, const char* data, std::size_t size);
// Makes what was written durable on the disk.
bool sync_file(File& file);
bool close_file(File& file);

// Gives `from` the name `to`; fails, changing nothing, when `to` already exists. On Windows
// the move is written through to the disk before it returns.
bool rename_noreplace(const std::string& from, const std::string& to);
bool remove_file(const std::string& path);
// Whether anything, a dangling link included, stands under `path`.
bool name_exists(const std::string& path);
// Makes the names in the folder that holds `path` durable: the renames, creations and
// deletions made in it so far survive a power cut. Where renames are written through, there
// is nothing left to do.
bool sync_folder_of(const std::string& path);
// The file that `path` finally names once symbolic links are followed: `path` itself when it
// is no link, cannot be followed, or links round in a loop, so that opening it tells why. A
// relative link is taken from the folder of the link. As the kernel's rule for protected links
// has it, a link in a sticky folder that anyone may write is followed only if it belongs to the
// user who runs the tool or to the folder's owner; `refused` says when one was not.
struct LinkTarget {
    std::string path;
    bool refused = false;
};
LinkTarget final_target(const std::string& path);

// The system's words for why the last failed operation above failed, such as "No such file or
// directory"; empty where it gave no reason.
std::string last_failure_reason();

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

bool write_standard_output(std::string_view text);
bool write_standard_error(std::string_view text);
// Whether text for standard output ends its lines in carriage return and line feed, as text
// written on Windows does.
bool messages_end_in_crlf();

// The program's arguments as UTF-8, the program's name first.
std::vector<std::string> command_line_arguments(int argc, char* argv[]);
