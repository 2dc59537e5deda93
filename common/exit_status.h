// The exit statuses of both tools, of the single call and the folder form alike.
#pragma once

constexpr int exit_success = 0;
constexpr int exit_failure = 1;        // an error message was printed
constexpr int exit_usage = 2;          // wrong arguments: the usage line was printed
constexpr int exit_would_change = 3;   // --check: a file would change, and none would fail
