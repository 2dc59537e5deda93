// The world-file tool: its reader and its description for the frame.
#pragma once

#include "tool.h"

// Reads the cell size from line 1 of the world file, the X and Y of the centre of the
// upper-left cell from lines 5 and 6; lines 2 to 4 are read for the warnings alone (a grid that
// they rotate, cells that are not square), and what follows line 6 is never judged. The counts are left to the documentation file.
SourceRead read_world_file(TextReader& infile);

extern const ToolDesc world_file_tool;
