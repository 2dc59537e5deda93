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

// Runs read_metadata over text held in memory, under the name scene.fgd that the refusal test
// expects back in failure.file. With fail_at_end set, a complete text can still end in a read
// error, so that fault is tested apart from faults of the contents.
SourceRead read(const std::string& text, bool fail_at_end = false)
{
    return read_source(read_metadata, text, "scene.fgd", fail_at_end);
}

TEST(ReadMetadata, TakesTheFiveElements)
{
    // The paired values in base_metadata differ, 30 rows against 40 columns and 100.25 against
    // 209.75, so two fields filled the wrong way round cannot pass.
    const SourceRead got = read(base_metadata);
    ASSERT_FALSE(got.failure);
    EXPECT_EQ(got.values.title, "Valley scene");
    EXPECT_EQ(got.values.x, 100.25);
    EXPECT_EQ(got.values.y, 209.75);
    EXPECT_EQ(got.values.row, 30);
    EXPECT_EQ(got.values.col, 40);
    // The base file has 2.5 on its ABSCISSA line and 3.0 on its ORDINATE line: rez comes from the
    // first alone, and the second is one of the lines passed over.
    EXPECT_EQ(got.values.rez, 2.5);
}

// Each row adds text after base_metadata, whose own title is Valley scene. The rows on what is no
// label put another word in their line and expect Valley scene, so they show that the line was
// passed over and the earlier title stayed.
TEST(ReadMetadata, BuildsTheTitleFromTheWordsOfItsLastLine)
{
    struct Case {
        const char* name;
        std::string line;  // follows the base file, so it decides
        // Words are parted by spaces alone and joined by one space each. In the row with tabs the
        // words are "a, tab, b" and "c, tab", so both tabs stay and only the double space shrinks.
        std::string title;
    };
    // The 78 characters hold single spaces only, so joining the words gives the same text back. A
    // cut after 63 would end in the first two letters of "characters".
    const std::string long_title =
        "A title of many words that runs on well past the sixty-three characters of old";
    // The limit of 4096 bytes is judged on the title that stands at the end of the file: 5000
    // bytes followed by a line with Short give Short and no failure, while 4097 bytes on the last
    // title line are refused in the test of refusals below. A label has to match to the byte from
    // the start of its line, six spaces included.
    const Case cases[] = {
        {"spaces collapse", "8.4      TITLE:   Valley    scene  \n", "Valley scene"},
        {"commas stay in words", "8.4      TITLE: North, south\n", "North, south"},
        {"tabs stay in words", "8.4      TITLE: a\tb  c\t\n", "a\tb c\t"},
        // Once lost with the label: the value is what follows the colon, blank or no blank.
        {"a word against the colon", "8.4      TITLE:First word\n", "First word"},
        {"nothing after the label empties it", "8.4      TITLE:\n", ""},
        {"only spaces after the label", "8.4      TITLE:    \n", ""},
        // Guards the old cut of a title after 63 characters, inside a word.
        {"a long title keeps all its words", "8.4      TITLE: " + long_title + "\n", long_title},
        {"a title of 4096 bytes", "8.4      TITLE: " + std::string(4096, 't') + "\n",
         std::string(4096, 't')},
        // The limit is on the joined words, not on the line.
        {"a long line of a short title", "8.4      TITLE: a" + std::string(100000, ' ') + "b\n",
         "a b"},
        {"a later title line decides", "8.4      TITLE: " + std::string(5000, 't') +
         "\n8.4      TITLE: Short\n", "Short"},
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
        // The base text ends in a line end, so the added line starts a line of its own, as its
        // label must.
        const SourceRead got = read(base_metadata + c.line);
        ASSERT_FALSE(got.failure);
        EXPECT_EQ(got.values.title, c.title);
    }
}

// Each row states all five numbers, not just those its line sets, so it also shows that a line
// leaves the other elements as they were: ROW COUNT:31 changes row from 30 to 31, and x, y, rez
// and col keep 100.25, 209.75, 2.5 and 40.
TEST(ReadMetadata, ReadsTheNumbersFromTheirFields)
{
    struct Case {
        const char* name;
        std::string line;  // follows the base file, so it decides
        double x, y, rez;
        // Counts are 32 bits wide: the 40000 columns of one row exceed 32767, the largest signed
        // 16-bit number.
        std::int32_t row, col;
    };
    // Values are judged after the last line is read, so 99999999999 or 1,500 in an early ROW COUNT
    // causes no refusal once a later line replaces it. SUPPLEMENTAL INFORMATION may carry a remark
    // after its two numbers; a count may have only blanks after it, as the refusals below show
    // with 2 000.
    const Case cases[] = {
        {"comma alone", "1.2.3    SUPPLEMENTAL INFORMATION: 1.5,2.5\n", 1.5, 2.5, 2.5, 30, 40},
        {"spaces alone", "1.2.3    SUPPLEMENTAL INFORMATION: 1.5   2.5\n", 1.5, 2.5, 2.5, 30,
         40},
        {"a tab between", "1.2.3    SUPPLEMENTAL INFORMATION: 1.5\t2.5\n", 1.5, 2.5, 2.5, 30,
         40},
        {"a remark after the values", "1.2.3    SUPPLEMENTAL INFORMATION: 1.5, 2.5 UL centre\n",
         1.5, 2.5, 2.5, 30, 40},
        {"a remark of any length", "1.2.3    SUPPLEMENTAL INFORMATION: 1.5, 2.5 " +
         std::string(5000, 'r') + "\n", 1.5, 2.5, 2.5, 30, 40},
        {"a leading tab is a blank", "1.2.3    SUPPLEMENTAL INFORMATION: \t1.5 2.5\n", 1.5, 2.5,
         2.5, 30, 40},
        // Once read as 0: the value is what follows the colon.
        {"no blank after the colon", "3.4.2    ROW COUNT:31\n", 100.25, 209.75, 2.5, 31, 40},
        {"no blank after a resolution's colon", "4.1.2.4.2.1   ABSCISSA RESOLUTION:2.5E+01\n",
         100.25, 209.75, 25.0, 30, 40},
        {"count beyond 16 bits", "3.4.3    COLUMN COUNT: 40000\n", 100.25, 209.75, 2.5, 30,
         40000},
        {"blanks after the value", "3.4.3    COLUMN COUNT: 41 \t\r\n", 100.25, 209.75, 2.5, 30,
         41},
        {"an early count out of range, overwritten", "3.4.2    ROW COUNT: 99999999999\n"
         "3.4.2    ROW COUNT: 31\n", 100.25, 209.75, 2.5, 31, 40},
        {"an early value that is no number, overwritten", "3.4.2    ROW COUNT: 1,500\n"
         "3.4.2    ROW COUNT: 1500\n", 100.25, 209.75, 2.5, 1500, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceRead got = read(base_metadata + c.line);
        ASSERT_FALSE(got.failure);
        EXPECT_EQ(got.values.x, c.x);
        EXPECT_EQ(got.values.y, c.y);
        EXPECT_EQ(got.values.rez, c.rez);
        EXPECT_EQ(got.values.row, c.row);
        EXPECT_EQ(got.values.col, c.col);
    }
}

// Refused in this order: a missing element, a value that is not a number, one out of range.
TEST(ReadMetadata, RefusesMissingElementsAndValuesThatDescribeNoRaster)
{
    struct Case {
        const char* name;
        // The whole file here, not a line to add, because the rows on missing elements need a text
        // without the base.
        std::string text;
        Fault fault;
        // The label of the element at fault, without its number. It is empty where the fault names
        // no element, as for counts out of range, a UTF-16 file, text after the end mark and a
        // read error.
        std::string subject;
        // Only the last row sets it, on a text that is complete, so nothing but the read error can
        // be the cause of its failure.
        bool fail_at_end = false;  // a read error after the text
    };
    // Each of the rows that are no number once read as the leading number of the field, or 0.
    const Case cases[] = {
        {"empty file", "", Fault::MissingElement, "TITLE"},
        {"the first missing one in label order",
         "8.4      TITLE: t\n4.1.2.4.2.1   ABSCISSA RESOLUTION: 1\n1.2.3    SUPPLEMENTAL "
         "INFORMATION: 1 2\n",
         Fault::MissingElement, "ROW COUNT"},
        {"a misspelt label counts as missing", "8.4      TITLE: t\n1.2.3    SUPPLEMENTAL "
         "INFORMATION: 1 2\n3.4.2    ROW COUNT: 1\n3.4.3    COLUMN COUNT: 1\n"
         "4.1.2.4.2.1  ABSCISSA RESOLUTION: 1\n",
         Fault::MissingElementNearLine, "ABSCISSA RESOLUTION"},
        {"missing comes before no number", "3.4.2    ROW COUNT: x\n", Fault::MissingElement,
         "TITLE"},
        {"a single coordinate", base_metadata + "1.2.3    SUPPLEMENTAL INFORMATION: 1.5\n",
         Fault::NotTwoNumbers, "SUPPLEMENTAL INFORMATION"},
        {"a word before the coordinates",
         base_metadata + "1.2.3    SUPPLEMENTAL INFORMATION: UL 1.5 2.5\n", Fault::NotTwoNumbers,
         "SUPPLEMENTAL INFORMATION"},
        {"named coordinates",
         base_metadata + "1.2.3    SUPPLEMENTAL INFORMATION: x=100.25, y=209.75\n",
         Fault::NotTwoNumbers, "SUPPLEMENTAL INFORMATION"},
        {"a digit-group comma", base_metadata + "3.4.2    ROW COUNT: 1,500\n", Fault::CountNotANumber,
         "ROW COUNT"},
        {"a digit-group space", base_metadata + "3.4.2    ROW COUNT: 2 000\n", Fault::CountNotANumber,
         "ROW COUNT"},
        {"a count with a decimal part", base_metadata + "3.4.3    COLUMN COUNT: 640.0\n",
         Fault::CountNotANumber, "COLUMN COUNT"},
        {"a later line without a value", base_metadata + "3.4.3    COLUMN COUNT:\n",
         Fault::CountNotANumber, "COLUMN COUNT"},
        {"a value on the next line", base_metadata + "4.1.2.4.2.1   ABSCISSA RESOLUTION:\n   7\n",
         Fault::NotANumber, "ABSCISSA RESOLUTION"},
        {"a word", base_metadata + "4.1.2.4.2.1   ABSCISSA RESOLUTION: fine\n",
         Fault::NotANumber, "ABSCISSA RESOLUTION"},
        {"a field of more than 1,000 characters",
         base_metadata + "3.4.3    COLUMN COUNT: " + std::string(1000, ' ') + "40\n",
         Fault::CountNotANumber, "COLUMN COUNT"},
        {"a second value that a line's head cuts off",
         base_metadata + "1.2.3    SUPPLEMENTAL INFORMATION: 1 " + std::string(3000, '2') + "\n",
         Fault::NotTwoNumbers, "SUPPLEMENTAL INFORMATION"},
        {"no number comes before out of range",
         base_metadata + "3.4.2    ROW COUNT: 0\n4.1.2.4.2.1   ABSCISSA RESOLUTION: 1,5\n",
         Fault::NotANumber, "ABSCISSA RESOLUTION"},
        {"row count beyond 32 bits", base_metadata + "3.4.2    ROW COUNT: 2147483648\n",
         Fault::CountOutOfRange, ""},
        {"column count below the 32-bit range",
         base_metadata + "3.4.3    COLUMN COUNT: -2147483649\n", Fault::CountOutOfRange, ""},
        {"no rows", base_metadata + "3.4.2    ROW COUNT: 0\n", Fault::CountOutOfRange, ""},
        {"negative columns", base_metadata + "3.4.3    COLUMN COUNT: -40\n",
         Fault::CountOutOfRange, ""},
        {"a coordinate beyond the range of a double",
         base_metadata + "1.2.3    SUPPLEMENTAL INFORMATION: 1e999, 2\n", Fault::NotFinite,
         "SUPPLEMENTAL INFORMATION"},
        {"a cell size beyond the range of a double",
         base_metadata + "4.1.2.4.2.1   ABSCISSA RESOLUTION: 1e400\n", Fault::NotFinite,
         "ABSCISSA RESOLUTION"},
        {"a cell size of zero", base_metadata + "4.1.2.4.2.1   ABSCISSA RESOLUTION: 0\n",
         Fault::NotPositive, "ABSCISSA RESOLUTION"},
        {"a negative cell size", base_metadata + "4.1.2.4.2.1   ABSCISSA RESOLUTION: -2.5\n",
         Fault::NotPositive, "ABSCISSA RESOLUTION"},
        {"a UTF-16 file", "\xFF\xFE" + base_metadata, Fault::NotSingleByteText, ""},
        // Once held whole, however long: 257 MB of memory for a title of 100 MB.
        {"a title longer than 4096 bytes",
         base_metadata + "8.4      TITLE: " + std::string(4097, 't') + "\n", Fault::TitleTooLong,
         "TITLE"},
        {"a title too long before a count out of range, in label order",
         base_metadata + "8.4      TITLE: " + std::string(5000, 't') + "\n3.4.2    ROW COUNT: 0\n",
         Fault::TitleTooLong, "TITLE"},
        {"text after an end-of-file mark", base_metadata + "\x1a more\n",
         Fault::TextAfterEndMark, ""},
        // What stands before the mark is judged first, whatever the size of the file: once a
        // small file was refused for the text after its mark, a large one for its elements.
        {"a missing element before text after the mark", "8.4      TITLE: t\n\x1a more\n",
         Fault::MissingElement, "SUPPLEMENTAL INFORMATION"},
        {"no number before text after the mark",
         base_metadata + "3.4.2    ROW COUNT: x\n\x1a more\n", Fault::CountNotANumber, "ROW COUNT"},
        {"a read error", base_metadata, Fault::ReadError, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceRead got = read(c.text, c.fail_at_end);
        EXPECT_EQ(got.failure.fault, c.fault);
        EXPECT_EQ(got.failure.file, "scene.fgd");
        EXPECT_EQ(got.failure.subject, c.subject);
        // A reason comes with a read error alone; faults found in the contents leave it empty.
        EXPECT_EQ(got.failure.reason, c.fail_at_end ? memory_read_reason : "");
    }
}

// A UTF-8 byte-order mark is no part of the first label, and a file that ends in Ctrl-Z
// marks alone ends there.
TEST(ReadMetadata, ReadsPastAByteOrderMarkAndEndMarks)
{
    // The base text with its title line taken out below, so that the marked line is the only
    // title. Were the byte-order mark taken as part of the label, the read would fail for a
    // missing TITLE and not fall back on Valley scene.
    std::string rest = base_metadata;
    rest.erase(rest.find("8.4"), rest.find("1.2.3") - rest.find("8.4"));
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows, and the 8 of 8.4 would join it. Two end marks with nothing behind them are
    // accepted, unlike the mark with text after it among the refusals.
    const SourceRead got = read("\xEF\xBB\xBF" "8.4      TITLE: Marked\n" + rest + "\x1a\x1a");
    ASSERT_FALSE(got.failure);
    EXPECT_EQ(got.values.title, "Marked");
    EXPECT_EQ(got.values.col, 40);
}

}  // namespace
