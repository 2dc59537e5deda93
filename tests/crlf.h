// Line ends as the tools write them.
#pragma once

#include <string>
#include <string_view>

// The same text with every line feed preceded by a carriage return: how the tools write it.
inline std::string crlf(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}
