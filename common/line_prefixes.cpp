// The lines a caller takes itself, by the table of their prefixes.
#include "line_prefixes.h"

#include "prefix_table.h"

static_assert(LinePrefixes::none == PrefixTable::none, "one answer for no prefix");

LinePrefixes::LinePrefixes(const std::string_view* prefixes, std::size_t count)
    : table_(std::make_unique<const PrefixTable>(prefixes, count))
{
}

LinePrefixes::~LinePrefixes() = default;
LinePrefixes::LinePrefixes(LinePrefixes&&) noexcept = default;

std::size_t LinePrefixes::find(std::string_view head) const
{
    return table_->find(head);
}
