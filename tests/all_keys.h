// A key table with every action, in the order of neither tool, for tests of the pass: the
// table alone decides what happens to a line.
#pragma once

#include "rewrite.h"

inline constexpr DocKey all_keys[] = {
    {"file title", KeyAction::Title}, {"columns", KeyAction::Columns},
    {"rows", KeyAction::Rows},        {"min. X", KeyAction::MinX},
    {"max. X", KeyAction::MaxX},      {"min. Y", KeyAction::MinY},
    {"max. Y", KeyAction::MaxY},      {"resolution", KeyAction::Resolution},
};
