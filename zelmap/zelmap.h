// The metadata tool: its reader and its description for the frame.
#pragma once

#include "tool.h"

// Reads the whole metadata file and takes the title, the X and Y of the centre of the
// upper-left cell (the first two values of the supplemental information), the row and column
// counts and the abscissa resolution; the last line of each element decides.
SourceRead read_metadata(TextReader& infile);

extern const ToolDesc metadata_tool;
