// What a tool is to the run and the frame: its source reader, its key table and its texts. A
// tool describes itself in a ToolDesc and hands its command line to run_tool (frame.h).
#pragma once

#include <string_view>
#include <vector>

#include "failure.h"
#include "rewrite.h"
#include "text_reader.h"

// What a source reader gives: the values it read, or the failure that stopped it, and what it
// found that makes the bounds written describe another raster than the source.
struct SourceRead {
    GeoValues values;
    Failure failure;
    std::vector<Warning> warnings;
};

// Reads the tool's source file, as far as the tool needs it.
using SourceReader = SourceRead (*)(TextReader& infile);

struct ToolDesc {
    std::string_view usage;       // printed when the number of arguments is wrong
    std::string_view source_ext;  // ".fgd" or ".tfw"
    SourceReader read_source;
    KeyTable keys;
    std::string_view name;        // the program's name, for --version
    std::string_view help;        // what --help prints after the usage line
    // The extensions of sources of other kinds that the tool reads as well with -e, separated
    // by spaces: named in a hint where the source is missing and such a file is there.
    std::string_view other_source_exts;
    // What its source is called in messages: "world file", "metadata file".
    std::string_view source_noun = "source";
};
