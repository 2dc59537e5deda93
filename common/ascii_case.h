// The case of ASCII letters, as DOS and Windows programs name files: the same in every locale,
// and no other byte touched.
#pragma once

#include <string>
#include <string_view>

inline bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
inline char ascii_upper(char c) { return is_ascii_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
inline char ascii_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string upper_case(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        c = ascii_upper(c);
    return upper;
}

// `name` with the case of each of its ASCII letters swapped: "Scene.DOC" as "sCENE.doc".
inline std::string with_case_swapped(std::string name)
{
    for (char& c : name)
        c = is_ascii_lower(c) ? ascii_upper(c) : ascii_lower(c);
    return name;
}

// The extension `ext` at the end of `name`, its ASCII letters in any case (".doc", ".DOC",
// ".Doc"): the last bytes of `name` as they stand; empty where `name` does not end in it.
inline std::string_view extension_in_any_case(std::string_view name, std::string_view ext)
{
    if (name.size() < ext.size())
        return {};
    const std::string_view tail = name.substr(name.size() - ext.size());
    for (std::size_t i = 0; i < ext.size(); ++i) {
        if (ascii_lower(tail[i]) != ascii_lower(ext[i]))
            return {};
    }
    return tail;
}
