// The lines a caller takes itself, told by how they begin: the first of its prefixes, in their
// order, that begins a line's head. The others are copied. How the table finds them is the
// text layer's own (prefix_table.h).
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

class PrefixTable;

class LinePrefixes {
public:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    // Each prefix is at least one byte, shorter than a line head, holds no carriage return or
    // line feed, and lives as long as this.
    LinePrefixes(const std::string_view* prefixes, std::size_t count);
    ~LinePrefixes();
    LinePrefixes(LinePrefixes&&) noexcept;

    // The index of the first prefix that begins `head`, or none.
    std::size_t find(std::string_view head) const;

private:
    // The reader's copy of whole lines consults the table itself.
    friend class TextReader;
    const PrefixTable& table() const { return *table_; }

    std::unique_ptr<const PrefixTable> table_;
};
