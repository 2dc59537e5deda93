// Splitting lines into fields.
#include <gtest/gtest.h>

#include "fields.h"

namespace {

TEST(FieldAt, CountsRunsOfDelimitersAsOne)
{
    struct Case {
        const char* name;
        std::string_view line;
        std::string_view delimiters;
        std::size_t index;
        std::string_view expected;
    };
    const Case cases[] = {
        {"third field of a count line", "columns     : 40\n", space_delimiters, 2, "40"},
        {"leading delimiters make no field", "  a  b", space_delimiters, 0, "a"},
        {"missing field is empty", "columns :\n", space_delimiters, 2, ""},
        {"tab is no delimiter", "columns :\t40\n", space_delimiters, 1, ":\t40"},
        {"comma separates", "1,500", comma_delimiters, 1, "500"},
        {"comma and space together", "a, ,b", comma_delimiters, 1, "b"},
        {"empty line", "", space_delimiters, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(field_at(c.line, c.delimiters, c.index), c.expected);
    }
}

}  // namespace
