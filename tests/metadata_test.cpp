// The metadata reader.
#include <string>

#include <gtest/gtest.h>

#include "memory_io.h"
#include "zelmap/zelmap.h"

namespace {

// All five elements, among lines of other elements that the reader passes over.
const std::string base_metadata =
    "Identification_Information:\n"
    "1.1      CITATION:\n"
    "8.4      TITLE: Valley scene\n"
    "1.2.3    SUPPLEMENTAL INFORMATION: 100.25, 209.75\n"
    "Spatial_Data_Organization_Information:\n"
    "3.4.2    ROW COUNT: 30\n"
    "3.4.3    COLUMN COUNT: 40\n"
    "4.1.2.4.2.1   ABSCISSA RESOLUTION: 2.5\n"
    "4.1.2.4.2.2   ORDINATE RESOLUTION: 3.0\n";

struct Read {
    Failure failure;
    GeoValues values;
};

Read read(const std::string& text)
{
    StringSource source(text);
    TextReader infile(source, "scene.fgd");
    Read result;
    result.failure = read_metadata(infile, result.values);
    return result;
}

TEST(ReadMetadata, TakesTheFiveElements)
{
    const Read got = read(base_metadata);
    ASSERT_FALSE(got.failure);
    EXPECT_EQ(got.values.title, "Valley scene");
    EXPECT_EQ(got.values.x, 100.25);
    EXPECT_EQ(got.values.y, 209.75);
    EXPECT_EQ(got.values.row, 30);
    EXPECT_EQ(got.values.col, 40);
    EXPECT_EQ(got.values.rez, 2.5);
    EXPECT_EQ(got.values.yshift, 0.0);
}

TEST(ReadMetadata, BuildsTheTitleFromTheWordsOfItsLastLine)
{
    struct Case {
        const char* name;
        std::string line;  // follows the base file, so it decides
        std::string title;
    };
    const std::string long_title =
        "A title of many words that runs on well past the sixty-three characters of old";
    const Case cases[] = {
        {"spaces collapse", "8.4      TITLE:   Valley    scene  \n", "Valley scene"},
        {"commas stay in words", "8.4      TITLE: North, south\n", "North, south"},
        {"tabs stay in words", "8.4      TITLE: a\tb  c\t\n", "a\tb c\t"},
        {"a word against the colon goes with the label", "8.4      TITLE:First word\n", "word"},
        {"nothing after the label empties it", "8.4      TITLE:\n", ""},
        {"only spaces after the label", "8.4      TITLE:    \n", ""},
        // Guards the old cut of a title after 63 characters, inside a word.
        {"a long title keeps all its words", "8.4      TITLE: " + long_title + "\n", long_title},
        {"last line without a line end", "8.4      TITLE: End", "End"},
        {"carriage returns dropped", "8.4      TITLE: Dos\r\n", "Dos"},
        {"five spaces is no label", "8.4     TITLE: Other\n", "Valley scene"},
        {"a tab is no label", "8.4\tTITLE: Other\n", "Valley scene"},
        {"a space before the number is no label", " 8.4      TITLE: Other\n", "Valley scene"},
        {"small letters are no label", "8.4      Title: Other\n", "Valley scene"},
        {"a label far into a long line is none", std::string(100, ' ') + "8.4      TITLE: x\n",
         "Valley scene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read got = read(base_metadata + c.line);
        ASSERT_FALSE(got.failure);
        EXPECT_EQ(got.values.title, c.title);
    }
}

TEST(ReadMetadata, ReadsTheNumbersFromTheirFields)
{
    struct Case {
        const char* name;
        std::string line;  // follows the base file, so it decides
        double x, y, rez;
        std::int32_t row, col;
    };
    const Case cases[] = {
        {"comma alone", "1.2.3    SUPPLEMENTAL INFORMATION: 1.5,2.5\n", 1.5, 2.5, 2.5, 30, 40},
        {"spaces alone", "1.2.3    SUPPLEMENTAL INFORMATION: 1.5   2.5\n", 1.5, 2.5, 2.5, 30,
         40},
        {"a remark after the values", "1.2.3    SUPPLEMENTAL INFORMATION: 1.5, 2.5 UL centre\n",
         1.5, 2.5, 2.5, 30, 40},
        {"a single value", "1.2.3    SUPPLEMENTAL INFORMATION: 1.5\n", 1.5, 0.0, 2.5, 30, 40},
        {"a word before the values", "1.2.3    SUPPLEMENTAL INFORMATION: UL 1.5 2.5\n", 0.0, 1.5,
         2.5, 30, 40},
        {"a leading tab is skipped", "1.2.3    SUPPLEMENTAL INFORMATION: \t1.5 2.5\n", 1.5, 2.5,
         2.5, 30, 40},
        {"digit-group comma", "3.4.2    ROW COUNT: 1,500\n", 100.25, 209.75, 2.5, 1, 40},
        {"count with a decimal part", "3.4.3    COLUMN COUNT: 640.0\n", 100.25, 209.75, 2.5, 30,
         640},
        {"count beyond 16 bits", "3.4.3    COLUMN COUNT: 40000\n", 100.25, 209.75, 2.5, 30,
         40000},
        {"a later line without a value", "3.4.2    ROW COUNT:\n", 100.25, 209.75, 2.5, 0, 40},
        {"a value on the next line is not read", "4.1.2.4.2.1   ABSCISSA RESOLUTION:\n   7\n",
         100.25, 209.75, 0.0, 30, 40},
        {"exponent form", "4.1.2.4.2.1   ABSCISSA RESOLUTION: 2.5E+01\n", 100.25, 209.75, 25.0,
         30, 40},
        {"not a number", "4.1.2.4.2.1   ABSCISSA RESOLUTION: fine\n", 100.25, 209.75, 0.0, 30,
         40},
        {"an early count out of range, overwritten", "3.4.2    ROW COUNT: 99999999999\n"
         "3.4.2    ROW COUNT: 31\n", 100.25, 209.75, 2.5, 31, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read got = read(base_metadata + c.line);
        ASSERT_FALSE(got.failure);
        EXPECT_EQ(got.values.x, c.x);
        EXPECT_EQ(got.values.y, c.y);
        EXPECT_EQ(got.values.rez, c.rez);
        EXPECT_EQ(got.values.row, c.row);
        EXPECT_EQ(got.values.col, c.col);
    }
}

TEST(ReadMetadata, RefusesMissingElementsAndCountsOutOfRange)
{
    struct Case {
        const char* name;
        std::string text;
        Fault fault;
        std::string subject;
    };
    const Case cases[] = {
        {"empty file", "", Fault::MissingElement, "TITLE"},
        {"the first missing one in label order",
         "8.4      TITLE: t\n4.1.2.4.2.1   ABSCISSA RESOLUTION: 1\n1.2.3    SUPPLEMENTAL "
         "INFORMATION: 1 2\n",
         Fault::MissingElement, "ROW COUNT"},
        {"a misspelt label counts as missing", "8.4      TITLE: t\n1.2.3    SUPPLEMENTAL "
         "INFORMATION: 1 2\n3.4.2    ROW COUNT: 1\n3.4.3    COLUMN COUNT: 1\n"
         "4.1.2.4.2.1  ABSCISSA RESOLUTION: 1\n",
         Fault::MissingElement, "ABSCISSA RESOLUTION"},
        {"missing comes before out of range", "3.4.2    ROW COUNT: 99999999999\n",
         Fault::MissingElement, "TITLE"},
        {"row count out of range", base_metadata + "3.4.2    ROW COUNT: 2147483648\n",
         Fault::CountOutOfRange, ""},
        {"column count out of range", base_metadata + "3.4.3    COLUMN COUNT: -2147483649\n",
         Fault::CountOutOfRange, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read got = read(c.text);
        EXPECT_EQ(got.failure.fault, c.fault);
        EXPECT_EQ(got.failure.file, "scene.fgd");
        EXPECT_EQ(got.failure.subject, c.subject);
    }
    StringSource failing(base_metadata, 1000, true);
    TextReader infile(failing, "scene.fgd");
    GeoValues values;
    const Failure failure = read_metadata(infile, values);
    EXPECT_EQ(failure.fault, Fault::ReadError);
    EXPECT_EQ(failure.file, "scene.fgd");
}

}  // namespace
