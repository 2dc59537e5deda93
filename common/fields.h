// Fields of a line: a field is a longest run of characters none of which is a delimiter.
// Runs of delimiters make no empty fields; a field that a line lacks reads as empty text.
#pragma once

#include <cstddef>
#include <string_view>

// Delimiter sets of the readers: the words of a title, where a tab stays inside a word, and
// the values of a line that holds several, which commas and blanks separate.
inline constexpr std::string_view space_delimiters = " \n";
inline constexpr std::string_view value_delimiters = ", \t\n";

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
