// Fault injection into the real programs with strace: a traced run lists the system calls that
// touch files, each with the file it touches, so that a fault can be aimed at one of them.
#pragma once

#include <string>
#include <vector>

// One system call of a traced run.
struct TracedCall {
    std::string name;  // such as "openat" or "read"
    int occurrence = 0;  // 1 for the first call of that name, 2 for the second, ...
    std::string file;  // the file it touches, by the name it was opened under; "" if none
    // The names it gives, each as a path from the folder the run started in, however the call
    // named it: a name in a folder that the run holds open is given with that folder's path.
    std::vector<std::string> names;
    std::string args;  // the arguments as strace shows them
    long result = 0;   // what it returned: -1 for a failure
};

// Runs `argv` in `dir` under strace, with each of `faults` injected (strace's inject=
// expressions), and returns the calls that touch files, in their order, and in `status`, if
// given, how the run ended.
std::vector<TracedCall> trace_file_calls(const std::vector<std::string>& argv,
                                         const std::string& dir,
                                         const std::vector<std::string>& faults = {},
                                         int* status = nullptr);

// An strace inject= expression that makes `call` fail with `error`, such as "EIO".
std::string fault_at(const TracedCall& call, const std::string& error);

// The first call named `name` that touches `file` in `calls`; fails the test if none does.
TracedCall find_call(const std::vector<TracedCall>& calls, const std::string& name,
                     const std::string& file, int nth = 1);
