// Files that several end-to-end tests run the tools on.
#pragma once

#include <string>

#include "crlf.h"

// A documentation file of `notes` lines that no key matches, between key lines near its start
// and its end: about 50 bytes a line.
inline std::string large_doc(int notes)
{
    std::string doc = "file title  : large\ncolumns     : 10\nrows        : 20\nmin. X      : 0\n";
    for (int i = 0; i < notes; ++i)
        doc += "note " + std::to_string(i) + "   : a line that no key matches, kept as it is\n";
    doc += "max. X      : 0\nmin. Y      : 0\nmax. Y      : 0\nresolution  : 0\n";
    return doc;
}

// A documentation file of 13 lines with 10 columns and 20 rows, its bounds still zero.
inline const std::string valley_doc =
    "file title  : Valley scene\n"
    "data kind   : byte\n"
    "columns     : 10\n"
    "rows        : 20\n"
    "units       : m\n"
    "min. X      : 0.0\n"
    "max. X      : 0.0\n"
    "min. Y      : 0.0\n"
    "max. Y      : 0.0\n"
    "resolution  : 0.0\n"
    "min. value  : 0\n"
    "max. value  : 255\n"
    "comment     : made by hand, 100% test data\n";

// valley_doc's world file: rez 2, x 101, y 199 (lines 1, 5 and 6).
inline const std::string valley_world_file = "2.0\n0.0\n0.0\n-2.0\n101.0\n199.0\n";

// valley_doc as zelmapw writes it from that world file, with the bounds for a Y shift of
// `min_y` - 160: min. X = 101 - 1 = 100; max. X = 10 * 2 + 100 = 120;
// min. Y = (1 + 199) - 20 * 2 + shift = 160 + shift; max. Y = 200 + shift.
inline std::string valley_new_doc(const std::string& min_y = "160.000000",
                                  const std::string& max_y = "200.000000")
{
    return crlf("file title  : Valley scene\n"
                "data kind   : byte\n"
                "columns     : 10\n"
                "rows        : 20\n"
                "units       : m\n"
                "min. X      : 100.000000\n"
                "max. X      : 120.000000\n"
                "min. Y      : " + min_y + "\n"
                "max. Y      : " + max_y + "\n"
                "resolution  : 2.000000\n"
                "min. value  : 0\n"
                "max. value  : 255\n"
                "comment     : made by hand, 100% test data\n");
}

// A metadata file with the five elements and nothing else.
inline const std::string small_metadata =
    "8.4      TITLE: t\n1.2.3    SUPPLEMENTAL INFORMATION: 1, 2\n"
    "3.4.2    ROW COUNT: 3\n3.4.3    COLUMN COUNT: 4\n4.1.2.4.2.1   ABSCISSA RESOLUTION: 5\n";

// The world file of the worked example: rez 2, x 101, y 199.
inline const std::string example_world_file = "2\n0\n0\n-2\n101\n199\n";

// What a run says where another program changed the backup after the pass had read it.
inline const std::string changed_after_read =
    "Error:  another program changed scene.bak after it was read.\n"
    "  scene.doc holds the new file, made from what scene.bak held before\n"
    "  scene.bak holds what that program wrote: compare the two, then delete scene.bak\n";
