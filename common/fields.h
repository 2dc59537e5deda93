// Fields of a line: a field is a longest run of characters none of which is a delimiter.
// Runs of delimiters make no empty fields; a field that a line lacks reads as empty text.
#pragma once

#include <cstddef>
#include <string_view>

// Delimiter sets of the readers: the words of a title, where a tab stays inside a word, and
// the values of a line that holds several, which commas and blanks separate.
inline constexpr std::string_view space_delimiters = " \n";
inline constexpr std::string_view value_delimiters = ", \t\n";

// A blank, which a field of a key line may have at either end, and a run of which the keys'
// lines may hold before their colon: a space or a tab.
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A value field without the blanks at either end.
inline std::string_view trim_blanks(std::string_view field)
{
    while (!field.empty() && is_blank(field.front()))
        field.remove_prefix(1);
    while (!field.empty() && is_blank(field.back()))
        field.remove_suffix(1);
    return field;
}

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
