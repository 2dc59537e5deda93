// A tool's command line, read: what it asks for, its options, its base names and its Y shift.
// Reading it touches no file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "numbers.h"

// What the command line asks for.
enum class Request { Help, Version, Usage, Run };

// What is wrong with a command line: an option or a value that the tool does not take, options
// that do not go together, or arguments that are not what the command line takes.
enum class UsageError {
    None,
    UnknownOption,     // `detail`, an option the tool does not know, or one without its value
    ExtensionMissing,  // -e without an extension
    BaseNamesMissing,  // no argument, where two base names and maybe a Y shift go
    DocBaseMissing,    // one argument: the documentation file's base name is missing
    TooManyArguments,  // `detail`, the first of the arguments after the Y shift, and how many
                       // there are (`count`)
    ShiftRefused,      // a Y shift that is no number, whose refusal says why
    FolderFormOnly,  // `detail` (-r, -x, -j) without --all
    ShiftTwice,      // -y beside a Y shift as the third argument
    CheckWithDiff,   // --check beside `detail` (-n, -v)
    JobsNotANumber,  // -j with `detail`, which is no number from 1 to max_jobs
    DecimalsNotANumber,  // -d with `detail`, which is no number from 1 to max_decimals
    ShiftAsFolder,   // with --all, `detail` is no folder but reads as a number
    JsonWithOneDash,  // -json, which the tool would read as -j son
};

inline constexpr unsigned max_jobs = 4096;

// The first thing wrong with a command line, for the usage line to follow: a line of its own on
// standard error, or the refusal of the Y shift on standard output.
struct UsageProblem {
    UsageError error = UsageError::None;
    std::string detail;  // the option, value or argument that it names
    Failure refusal;     // why the Y shift is refused
    std::size_t count = 0;  // the arguments too many
};

struct CommandLine {
    Request request = Request::Usage;
    bool dry_run = false;       // -n: change nothing, show what the run would change
    bool show_changes = false;  // -v: show what the run changed
    bool quiet = false;         // -q: no warnings
    bool check = false;         // --check: change nothing, name each file that a run would change
    bool json = false;          // --json: a report for a script on standard output
    bool all = false;           // --all: every raster of the folders given
    bool recursive = false;     // -r: and of their sub-folders
    bool one_file_system = false;  // -x: each walk on the file system of the folder it starts from
    unsigned jobs = 0;          // -j: rasters at once in the folder form; 0 for one a processor
    int decimals = default_decimals;  // -d: of each bound and the resolution written
    std::string source_base;
    std::string doc_base;
    std::vector<std::string> folders;  // the folder form's; none for the current folder
    double yshift = 0.0;  // added to both Y bounds
    std::string yshift_text;  // as given, with -y or as the third argument
    bool yshift_given = false;
    UsageProblem problem;  // where the request is Usage: why
    std::string source_ext;  // the source file's extension that -e gives, with its dot
};

// Options come first, the POSIX way: they end at the first argument that is none, so that a
// negative Y shift stays a Y shift, or at "--", after which a base name may begin with a dash.
// --help or -h (or /? on Windows) anywhere among the options, in a group of letters such as
// -nh too and beside an option that the tool does not know, asks for the help, and --version
// likewise for the version; the help comes before the version. An option with a value, `-e
// EXT` (the source file's extension), `-j N` (the jobs) and `-y SHIFT` (the Y shift, which may
// begin with a dash), takes it in the same argument (`-eEXT`, `--extension=EXT`) or the next
// (`--extension EXT`). With --all the arguments are folders, without it two base names and
// maybe a Y shift. `args` begins with the program's name. The arguments are read once, in
// order: the help or the version asked for anywhere among the options comes before any problem
// of the others, and of those the first found is the one given.
CommandLine read_command_line(const std::vector<std::string>& args);

// The source file's extension that a run takes: the one that -e gives, else `tool_ext`, the
// tool's own.
inline std::string_view source_ext_of(const CommandLine& command, std::string_view tool_ext)
{
    return command.source_ext.empty() ? tool_ext : std::string_view(command.source_ext);
}
