// Unicode's simple case folding, from a table that the code holds, so that names beyond ASCII
// are told the same but for case whatever the locale: "Ärger.doc" and "ärger.DOC" fold alike.
#pragma once

#include <string>
#include <string_view>

// `text` with each code point of its UTF-8 replaced by its simple case folding; bytes that are
// no part of well-formed UTF-8 stay as they are.
std::string case_folded(std::string_view text);
