// The frame of both tools: a command line in, messages and an exit status out.
#pragma once

#include "tool.h"

// Runs one tool on its command line; returns the exit status: 0 on success and after the help
// or the version, 1 after an error message, 2 after the usage line.
int run_tool(int argc, char* argv[], const ToolDesc& tool);
