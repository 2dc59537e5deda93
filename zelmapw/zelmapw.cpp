// zelmapw: brings the bounds and the resolution of a documentation file up to date from the
// raster's world file. The counts come from the documentation file's own "columns" and "rows"
// lines, as the rewrite pass meets them.
#include "zelmapw.h"

#include "numbers.h"

namespace {

constexpr DocKey world_file_keys[] = {
    {"columns", KeyAction::Columns},
    {"rows", KeyAction::Rows},
    {"min. X", KeyAction::MinX},
    {"max. X", KeyAction::MaxX},
    {"min. Y", KeyAction::MinY},
    {"max. Y", KeyAction::MaxY},
    {"resolution", KeyAction::Resolution},
};

}  // namespace

Failure read_world_file(TextReader& infile, GeoValues& values)
{
    for (int number = 1; number <= 6; ++number) {
        std::string_view line;
        switch (infile.read_line(line)) {
        case ReadStatus::Line: break;
        case ReadStatus::End: return fail(Fault::FewerThanSixLines, infile.name());
        case ReadStatus::Error: return fail(Fault::ReadError, infile.name());
        }
        if (number == 1)
            values.rez = read_decimal(line);
        else if (number == 5)
            values.x = read_decimal(line);
        else if (number == 6)
            values.y = read_decimal(line);
    }
    return {};
}

const ToolDesc world_file_tool = {
    "Usage:  ZELMAPW [tfw_file] [doc_file] {y-shift}\n",
    ".tfw",
    read_world_file,
    world_file_keys,
};

int main(int argc, char* argv[]) { return run_tool(argc, argv, world_file_tool); }
