// What the tests read from the project's own files: a file's bytes, and a block of the README.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

// The bytes of `name`, a path from the top of the source tree.
inline std::string source_file(const std::string& name)
{
    std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The block of lines indented by four spaces that follows the line ending in `after` of the
// README, or of the page `page`, without the indent, its lines ended by line feeds.
inline std::string readme_block(const std::string& after, const std::string& page = "README.md")
{
    std::istringstream readme(source_file(page));
    std::string line;
    while (std::getline(readme, line) && line.find(after) == std::string::npos) {
    }
    std::getline(readme, line);  // the blank line before the block
    std::string block;
    while (std::getline(readme, line) && line.rfind("    ", 0) == 0)
        block += line.substr(4) + "\n";
    return block;
}
