// Splitting lines into fields.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fields.h"

namespace {

// Gathers fields until next_field gives an empty one, which marks the end of the line. The loop
// ends only because each call takes its field off the front of `line`, here a by-value view, so
// the caller's stays whole.
std::vector<std::string> all_fields(std::string_view line, std::string_view delimiters)
{
    std::vector<std::string> fields;
    for (std::string_view field = next_field(line, delimiters); !field.empty();
         field = next_field(line, delimiters))
        fields.emplace_back(field);
    return fields;
}

TEST(NextField, CountsRunsOfDelimitersAsOne)
{
    struct Case {
        const char* name;
        std::string_view line;
        std::string_view delimiters;
        std::vector<std::string> fields;
    };
    // In " 100.25,209.75 , \t3\n" the blank, comma, blank and tab before the 3 are one run, so no
    // empty field comes between. The last two rows give no fields at all.
    const Case cases[] = {
        {"words of a title", "  Valley   scene \n", space_delimiters, {"Valley", "scene"}},
        {"a tab stays inside a word", "a\tb c", space_delimiters, {"a\tb", "c"}},
        {"a comma stays inside a word", "north, part", space_delimiters, {"north,", "part"}},
        {"values by commas and blanks", " 100.25,209.75 , \t3\n", value_delimiters,
         {"100.25", "209.75", "3"}},
        {"empty line", "", space_delimiters, {}},
        {"delimiters only", " ,\t\n", value_delimiters, {}},
    };
    for (const Case& c : cases) {
        // A failed EXPECT_EQ doesn't stop the loop, so the trace tells which row it came from.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(all_fields(c.line, c.delimiters), c.fields);
    }
}

}  // namespace
