// Fields of a line: a field is a longest run of characters none of which is a delimiter.
// Runs of delimiters make no empty fields; a field that a line lacks reads as empty text.
#pragma once

#include <cstddef>
#include <string_view>

// Delimiter sets of the readers and the pass. A tab is a delimiter in none of them.
inline constexpr std::string_view space_delimiters = " \n";
inline constexpr std::string_view comma_delimiters = ", \n";

// Returns the next field of `rest` and removes it, and the delimiters before it, from `rest`.
inline std::string_view next_field(std::string_view& rest, std::string_view delimiters)
{
    const std::size_t begin = rest.find_first_not_of(delimiters);
    if (begin == std::string_view::npos) {
        rest = {};
        return {};
    }
    std::size_t end = rest.find_first_of(delimiters, begin);
    if (end == std::string_view::npos)
        end = rest.size();
    const std::string_view field = rest.substr(begin, end - begin);
    rest.remove_prefix(end);
    return field;
}

// The field of `line` at `index`, counted from 0; empty text where the line has fewer.
inline std::string_view field_at(std::string_view line, std::string_view delimiters,
                                 std::size_t index)
{
    std::string_view field = next_field(line, delimiters);
    for (; index > 0; --index)
        field = next_field(line, delimiters);
    return field;
}
