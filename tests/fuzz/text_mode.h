// The lines of a file as text mode gives them, by a plain reading of the rules: the oracle
// that the fuzz targets hold the readers and the pass against.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> text_lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : bytes) {
        if (c == '\x1a')
            break;
        if (c == '\r')
            continue;
        line += c;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}
