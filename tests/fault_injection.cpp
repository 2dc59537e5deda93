// Traces of the real programs, parsed from strace's output.
#include "fault_injection.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "program_run.h"

namespace {

// The calls that open, read, write, sync, close, rename, link, delete, change or query files.
const std::set<std::string> file_calls = {
    "open",      "openat",  "creat",    "read",   "pread64",    "write",   "pwrite64",
    "fsync",     "fdatasync", "close",  "rename", "renameat",   "renameat2", "link",
    "linkat",    "unlink",  "unlinkat", "fchmod", "fchmodat",   "chmod",   "fchown",
    "fchownat",  "chown",   "fstat",    "stat",   "lstat",      "newfstatat", "statx",
    "readlink",  "readlinkat", "access", "faccessat", "faccessat2", "ftruncate", "truncate",
    "flock",     "flistxattr", "fgetxattr", "fsetxattr", "fcntl",
};

// The calls that name a file by a folder's descriptor and a name in it.
const std::set<std::string> calls_in_folders = {
    "openat", "renameat", "renameat2", "linkat", "unlinkat", "newfstatat", "fchownat",
    "fchmodat", "faccessat", "faccessat2", "readlinkat", "statx",
};

// `name` in the folder `folder`, as a path from the folder the run started in: "." parts and a
// leading "./" dropped.
std::string join(const std::string& folder, const std::string& name)
{
    if (name.empty())
        return folder;
    if (name.front() == '/')
        return name;
    if (name == ".")
        return folder;
    if (folder == "." || folder.empty())
        return name;
    return folder + "/" + name;
}

// The names of a call's arguments, as paths: each quoted string, with the folder that the
// argument before it names, where the call takes one.
std::vector<std::string> names_of(const std::string& call, const std::string& args,
                                  const std::map<int, std::string>& open_files)
{
    std::vector<std::string> names;
    const bool in_folders = calls_in_folders.count(call) != 0;
    std::size_t at = 0;
    for (std::size_t open = args.find('"'); open != std::string::npos;
         open = args.find('"', at)) {
        const std::size_t close = args.find('"', open + 1);
        if (close == std::string::npos)
            break;
        const std::string name = args.substr(open + 1, close - open - 1);
        std::string folder = ".";
        if (in_folders) {
            // The argument before the name: AT_FDCWD, or a descriptor such as "3".
            const std::string before = args.substr(at, open - at);
            const std::size_t digits = before.find_first_of("0123456789");
            if (before.find("AT_FDCWD") == std::string::npos && digits != std::string::npos) {
                const auto found = open_files.find(std::atoi(before.c_str() + digits));
                if (found != open_files.end())
                    folder = found->second;
            }
        }
        names.push_back(in_folders ? join(folder, name) : name);
        at = close + 1;
    }
    return names;
}

// The descriptor that `args` begins with, or -1.
int first_descriptor(const std::string& args)
{
    if (args.empty() || args[0] < '0' || args[0] > '9')
        return -1;
    return std::atoi(args.c_str());
}

}  // namespace

std::vector<TracedCall> trace_file_calls(const std::vector<std::string>& argv,
                                         const std::string& dir,
                                         const std::vector<std::string>& faults, int* status)
{
    const ScratchDir log_dir;
    const std::string log = log_dir.path() + "/trace";
    std::vector<std::string> traced = traced_command({"-qq", "-o", log});
    for (const std::string& fault : faults) {
        traced.push_back("-e");
        traced.push_back("inject=" + fault);
    }
    traced.insert(traced.end(), argv.begin(), argv.end());
    const RunResult run = run_program(traced, dir);
    if (status != nullptr)
        *status = run.status;

    std::vector<TracedCall> calls;
    std::map<std::string, int> counts;
    std::map<int, std::string> open_files;
    // A file made without a name (O_TMPFILE) is named, in every call on it, by the name that
    // linkat gives it later through /proc: each such descriptor and the calls on it so far.
    std::map<int, std::vector<std::size_t>> unnamed;
    const std::string proc_fd = "/proc/self/fd/";
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // name(args) = result, with the result aligned by spaces after the parenthesis.
        const std::size_t paren = line.find('(');
        const std::size_t equals = line.rfind(" = ");
        const std::size_t close = line.rfind(')', equals);
        if (paren == std::string::npos || equals == std::string::npos || close < paren)
            continue;
        TracedCall call;
        call.name = line.substr(0, paren);
        call.args = line.substr(paren + 1, close - paren - 1);
        const long result = std::atol(line.c_str() + equals + 3);
        call.result = result;
        call.occurrence = ++counts[call.name];
        const int fd = first_descriptor(call.args);
        call.names = names_of(call.name, call.args, open_files);
        // A call on an open file, or one in a folder by an empty name, touches that file.
        const bool on_descriptor =
            fd >= 0 && (calls_in_folders.count(call.name) == 0 || call.names.empty() ||
                        call.args.find("\"\"") == call.args.find('"'));
        call.file = on_descriptor ? open_files[fd] : call.names.empty() ? "" : call.names.front();
        const bool makes_unnamed = call.args.find("O_TMPFILE") != std::string::npos;
        if (makes_unnamed)
            call.file = "";
        if ((call.name == "openat" || call.name == "open") && result >= 0)
            open_files[static_cast<int>(result)] = call.file;
        const int unnamed_fd = makes_unnamed ? static_cast<int>(result) : on_descriptor ? fd : -1;
        const bool on_unnamed = unnamed_fd >= 0 && (makes_unnamed || unnamed.count(fd) != 0);
        if (call.name == "linkat" && call.names.size() >= 2 &&
            call.names[0].rfind(proc_fd, 0) == 0 && result >= 0) {
            const int linked = std::atoi(call.names[0].c_str() + proc_fd.size());
            call.file = call.names[1];
            for (const std::size_t index : unnamed[linked])
                calls[index].file = call.file;
            unnamed.erase(linked);
            open_files[linked] = call.file;
        }
        if (call.name == "close") {
            open_files.erase(fd);
            unnamed.erase(fd);
        }
        if (file_calls.count(call.name) != 0) {
            if (on_unnamed && call.name != "close")
                unnamed[unnamed_fd].push_back(calls.size());
            calls.push_back(call);
        }
    }
    return calls;
}

std::string fault_at(const TracedCall& call, const std::string& error)
{
    return call.name + ":error=" + error + ":when=" + std::to_string(call.occurrence);
}

TracedCall find_call(const std::vector<TracedCall>& calls, const std::string& name,
                     const std::string& file, int nth)
{
    for (const TracedCall& call : calls) {
        if (call.name == name && call.file == file && --nth == 0)
            return call;
    }
    ADD_FAILURE() << "no " << name << " call on " << file << " in the trace";
    return {name, 1, file, {}, "", 0};
}
