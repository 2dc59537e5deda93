// The comparison of the new bytes with the old, in the process on a real file: where nothing
// but the comparison is wanted, its answer at the first difference ends the pass, which then
// reads no further and meets nothing further; a diff, or a file up to date, is read whole.
#include <string>

#include <gtest/gtest.h>

#include "documentation_file.h"
#include "new_bytes.h"
#include "run_on_disk.h"

namespace {

const int notes = 22000;  // about 50 bytes each: more than a megabyte

std::string notes_lines()
{
    std::string lines;
    for (int i = 0; i < notes; ++i)
        lines += "note " + std::to_string(i) + "   : a line that no key matches, kept as it is\n";
    return lines;
}

TEST(NewBytes, TheComparisonEndsThePassAtItsAnswerUnlessTheWholeFileIsWanted)
{
    // large_doc as zelmapw writes it from valley_world_file (the bounds as in valley_new_doc).
    const std::string up_to_date = crlf("file title  : large\ncolumns     : 10\nrows        : 20\n"
                                        "min. X      : 100.000000\n" +
                                        notes_lines() +
                                        "max. X      : 120.000000\nmin. Y      : 160.000000\n"
                                        "max. Y      : 200.000000\nresolution  : 2.000000\n");
    // A min. Y line before any rows line fails the pass, far past the first difference.
    const std::string fails_late =
        "columns     : 10\nmin. X      : 0\n" + notes_lines() + "min. Y      : 0\n";
    struct Case {
        const char* name;
        std::string doc;
        bool for_diff;
        Fault fault;
        bool differs;
        bool read_whole;
    };
    const Case cases[] = {
        {"a change, compared alone", large_doc(notes), false, Fault::None, true, false},
        {"a change, with its diff", large_doc(notes), true, Fault::None, true, true},
        {"a file up to date", up_to_date, false, Fault::None, false, true},
        // The failure is met by the steps' own pass, after their refusals.
        {"a pass that fails late, compared alone", fails_late, false, Fault::None, true, false},
        {"a pass that fails late, with its diff", fails_late, true, Fault::NoRowsLine, true,
         false},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.lay({{"scene.doc", c.doc}, {"scene.tfw", valley_world_file}});
        RunNames names;
        const std::string base = dir.path() + "/scene";
        ASSERT_FALSE(find_run_names(base, base, world_file_tool.source_ext, names));
        SystemDisk disk;
        DocumentationFile doc(disk, nullptr);
        ASSERT_FALSE(doc.hold(names, c.for_diff));
        GeoValues values;
        values.x = 101.0;
        values.y = 199.0;
        values.rez = 2.0;
        const Rewrite rewrite(world_file_tool.keys, values, 0.0);
        NewBytes new_bytes(names.doc, rewrite);
        Comparison compared;
        const Failure failure = new_bytes.compare(doc, compared);
        EXPECT_EQ(failure.fault, c.fault);
        EXPECT_EQ(compared.differs, c.differs);
        EXPECT_EQ(compared.read_whole, c.read_whole);
        // A pass that ends at the answer has read a few buffers of the file at most.
        if (c.read_whole) {
            EXPECT_EQ(compared.bytes_read, c.doc.size());
        } else if (!failure) {
            EXPECT_LT(compared.bytes_read, c.doc.size() / 2);
        }
        doc.close();
    }
}

}  // namespace
