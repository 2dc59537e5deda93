// The folder form of both tools: every raster of one or more folders, and of their sub-folders
// with -r, run by the same path as a single call, several at once.
#pragma once

#include "command_line.h"
#include "reporter.h"
#include "tool.h"

// Runs the folder form of `command` (`command.all`): the walk of its folders, which `reporter`
// is told of, and each raster it finds, run by a worker and handed to `reporter`. Prints
// nothing itself; after an interrupt, or a reader of standard output that left, it begins no
// other raster.
void run_folders(const CommandLine& command, const ToolDesc& tool, Reporter& reporter);
