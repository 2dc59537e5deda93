// Unicode's simple case folding of names, with bytes that are no UTF-8 kept as they are.
#include <string>

#include <gtest/gtest.h>

#include "case_folding.h"

namespace {

TEST(CaseFolding, FoldsEachLetterByUnicodesSimpleFolding)
{
    struct Case {
        const char* name;
        std::string text;
        std::string folded;
    };
    const Case cases[] = {
        {"ASCII", "SCENE.Doc", "scene.doc"},
        {"Latin-1", "\xC3\x84rger \xC3\x96L", "\xC3\xA4rger \xC3\xB6l"},       // Ärger ÖL
        {"Greek, final sigma too", "\xCE\xA3\xCF\x82\xCF\x83", "\xCF\x83\xCF\x83\xCF\x83"},  // Σςσ
        {"Cyrillic", "\xD0\x96", "\xD0\xB6"},                                    // Ж
        {"the Kelvin sign", "\xE2\x84\xAA", "k"},
        {"capital sharp s, whose simple folding is one letter", "\xE1\xBA\x9E", "\xC3\x9F"},
        // ß folds to "ss" only in the full folding, which is no simple one.
        {"sharp s stays", "\xC3\x9F", "\xC3\x9F"},
        {"a letter of four bytes", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},      // Deseret 𐐀
        {"no UTF-8: a lone byte, an overlong form, a surrogate", "A\xFF\xC0\x81\xED\xA0\x80Z",
         "a\xFF\xC0\x81\xED\xA0\x80z"},
        {"a code point cut short", "\xC3", "\xC3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(case_folded(c.text), c.folded);
    }
    // Names that differ but for case fold alike; others do not.
    EXPECT_EQ(case_folded("\xC3\x84rger.DOC"), case_folded("\xC3\xA4rger.doc"));
    EXPECT_NE(case_folded("scene.doc"), case_folded("scene.dot"));
}

}  // namespace
