// The folder form of both tools: every raster of one or more folders, and of their sub-folders
// with -r, updated by the same checks, lock, steps and messages as a single call, several at
// once, with a summary at the end.
#pragma once

#include "command_line.h"
#include "tool.h"

// Runs the folder form of `command` (`command.all`); returns the exit status: 0 where no raster
// failed, 1 where one did, 3 for --check where a file would change and none would fail, 2 for a
// positional argument that is no folder but reads as a number.
int run_folders(const CommandLine& command, const ToolDesc& tool);
