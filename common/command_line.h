// A tool's command line, read: what it asks for, its options, its base names and its Y shift.
// Reading it touches no file.
#pragma once

#include <string>
#include <vector>

#include "failure.h"

// What the command line asks for.
enum class Request { Help, Version, Usage, Run };

struct CommandLine {
    Request request = Request::Usage;
    bool dry_run = false;       // -n: change nothing, show what the run would change
    bool show_changes = false;  // -v: show what the run changed
    bool quiet = false;         // -q: no warnings
    std::string source_base;
    std::string doc_base;
    double yshift = 0.0;  // added to both Y bounds
    Failure refusal;      // why the Y shift is refused, for the usage line to follow
    std::string unknown_option;  // an option that the tool does not know, for the same
    bool extension_missing = false;  // -e without an extension, for the same
    std::string source_ext;  // the source file's extension that -e gives, with its dot
};

// Options come first, the POSIX way: they end at the first argument that is none, so that a
// negative Y shift stays a Y shift, or at "--", after which a base name may begin with a dash.
// --help or -h (or /? on Windows) anywhere among the options, in a group of letters such as
// -nh too and beside an option that the tool does not know, asks for the help, and --version
// likewise for the version; the help comes before the version. `-e EXT`, `-eEXT`, `--extension=EXT` and
// `--extension EXT` name the source file's extension. `args` begins with the program's name.
CommandLine read_command_line(const std::vector<std::string>& args);
