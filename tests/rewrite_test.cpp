// The rewrite pass, on documentation files in memory.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "all_keys.h"
#include "rewrite.h"
#include "memory_io.h"

namespace {

// The worked example: rez 2.5, x 100.25, y 209.75, counts from the file; a Y shift of -0.5.
GeoValues example_values()
{
    GeoValues values;
    values.rez = 2.5;
    values.x = 100.25;
    values.y = 209.75;
    values.title = "New title";
    return values;
}

struct Outcome {
    std::string output;
    Failure failure;
};

Outcome rewrite(const std::string& doc, const GeoValues& values, double yshift = 0.0)
{
    StringSource source(doc);
    StringSink sink;
    TextReader bakfile(source, "scene.bak");
    TextWriter outfile(sink, "scene.doc");
    Outcome outcome;
    outcome.failure = rewrite_lines(bakfile, outfile, Rewrite{all_keys, values, yshift});
    if (!outcome.failure) {
        EXPECT_FALSE(outfile.flush());
    }
    outcome.output = sink.text;
    return outcome;
}

TEST(RewriteDoc, WorkedExample)
{
    const Outcome got = rewrite(
        "file title  : old\n"
        "columns     : 40\n"
        "rows        : 30\n"
        "min. X      : 1\n"
        "max. X      : 2\n"
        "min. Y      : 3\n"
        "max. Y      : 4\n"
        "resolution  : 5\n"
        "comment     : kept\n",
        example_values(), -0.5);
    ASSERT_FALSE(got.failure);
    EXPECT_EQ(got.output, crlf("file title  : New title\n"
                               "columns     : 40\n"
                               "rows        : 30\n"
                               "min. X      : 99.000000\n"
                               "max. X      : 199.000000\n"
                               "min. Y      : 135.500000\n"
                               "max. Y      : 210.500000\n"
                               "resolution  : 2.500000\n"
                               "comment     : kept\n"));
}

// Runs of lines that already end in carriage return and line feed are copied in one piece;
// every mix of line ends, read through buffers of every size, gives the same output.
TEST(RewriteDoc, GivesTheSameOutputForEveryMixOfLineEnds)
{
    const std::string lf_doc = "a : 1\ncolumns : 3\nb : 2\nmax. X\nc : 3\n\nrows : 2\nmin. Y\nlast";
    // max. X = 3 * 2 + (0 - 1) = 5; min. Y = (1 + 4) - 2 * 2 = 1.
    const std::string expected = crlf("a : 1\ncolumns : 3\nb : 2\nmax. X      : 5.000000\nc : 3\n\n"
                                      "rows : 2\nmin. Y      : 1.000000\nlast");
    std::string mixed;
    for (std::size_t i = 0; i < lf_doc.size(); ++i) {
        if (lf_doc[i] == '\n' && i % 3 == 0)
            mixed += '\r';
        mixed += lf_doc[i];
    }
    std::string cr_only = lf_doc;
    std::replace(cr_only.begin(), cr_only.end(), '\n', '\r');
    std::string runs;
    for (char c : lf_doc)
        runs += c == '\n' ? std::string("\r\r\n") : std::string(1, c);
    // Carriage returns alone, and runs of them before a line feed, are line ends too.
    const std::string variants[] = {lf_doc, crlf(lf_doc), mixed, cr_only, runs};
    for (const std::string& doc : variants) {
        for (std::size_t capacity : {1, 2, 7, 64, 4096}) {
            SCOPED_TRACE(capacity);
            StringSource source(doc, 5);
            StringSink sink;
            TextReader bakfile(source, "scene.bak", capacity);
            TextWriter outfile(sink, "scene.doc", capacity);
            GeoValues values;
            values.rez = 2.0;
            values.y = 4.0;
            ASSERT_FALSE(rewrite_lines(bakfile, outfile, Rewrite{all_keys, values, 0.0}));
            ASSERT_FALSE(outfile.flush());
            EXPECT_EQ(sink.text, expected);
        }
    }
}

TEST(RewriteDoc, MatchesKeysAtTheStartOnly)
{
    struct Case {
        const char* name;
        std::string input;
        std::string expected;  // before the carriage returns are added
    };
    const std::string long_tail(200, 'z');
    const Case cases[] = {
        {"other lines unchanged", "a : b\n\n   \nmin. value  : 0\n",
         "a : b\n\n   \nmin. value  : 0\n"},
        {"case matters", "Min. X      : 1\nMAX. Y      : 1\n", "Min. X      : 1\nMAX. Y      : 1\n"},
        // Past the first letter too, which a lookup by first letter does not tell apart.
        {"case matters past the first letter", "min. x : a note\nrows : 1\nmax. y : 1\n",
         "min. x : a note\nrows : 1\nmax. y : 1\n"},
        {"a leading space hides a key", " min. X      : 1\n", " min. X      : 1\n"},
        {"letters after the key", "max. Xtra   : 1\n", "max. X      : 39.000000\n"},
        {"the key alone", "min. X", "min. X      : -1.000000\n"},
        {"last line without a line end", "keep", "keep"},
        {"key line without a line end", "max. Y      : 1", "max. Y      : 0.000000\n"},
        {"a key twice, written twice", "min. X\nmin. X\n",
         "min. X      : -1.000000\nmin. X      : -1.000000\n"},
        {"percent signs", "note : 100% %s %d\n", "note : 100% %s %d\n"},
        // Guards the tail of a long key line that once stood on a line of its own.
        {"long key line replaced whole", "resolution  : " + long_tail + "\nnext\n",
         "resolution  : 2.000000\nnext\n"},
        {"key text far into a long line is no key", long_tail + "min. X\n",
         long_tail + "min. X\n"},
        {"NUL inside a line", std::string("a\0min. X\n", 9), std::string("a\0min. X\n", 9)},
        {"empty file", "", ""},
        // Once part of the first key, which it hid.
        {"a byte-order mark is kept and hides no key", "\xEF\xBB\xBFmin. X\n",
         "\xEF\xBB\xBFmin. X      : -1.000000\n"},
        {"a byte-order mark alone", "\xEF\xBB\xBF", "\xEF\xBB\xBF"},
    };
    // min. X = 0 - 2/2 = -1; max. X = 20 * 2 + (0 - 1) = 39; max. Y = (1 + -1) + 0 = 0.
    GeoValues values;
    values.rez = 2.0;
    values.x = 0.0;
    values.y = -1.0;
    values.col = 20;
    values.row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = rewrite(c.input, values);
        ASSERT_FALSE(got.failure);
        EXPECT_EQ(got.output, crlf(c.expected));
    }
}

// The count is what follows the colon, blanks at either end dropped.
TEST(RewriteDoc, CountLinesSetTheCountsOfTheBoundsBelowThem)
{
    struct Case {
        const char* name;
        std::string count_line;
        std::string bound;  // max. X, which is the count itself
    };
    const Case cases[] = {
        {"plain", "columns     : 12\n", "12.000000"},
        {"no line end", "columns     : 12", "12.000000"},
        {"beyond 16 bits", "columns     : 40000\n", "40000.000000"},
        {"blanks after the value", "columns     : 12 \t\n", "12.000000"},
        // Each of these once gave no count at all, and so 0.
        {"colon against the key", "columns: 12\n", "12.000000"},
        {"colon against the value", "columns     :12\n", "12.000000"},
        {"tab before the value", "columns     :\t12\n", "12.000000"},
        {"tab before the colon", "columns\t: 12\n", "12.000000"},
        // Once no count: the colon stood past the line's head.
        {"more blanks before the colon than a head holds",
         "columns" + std::string(300000, ' ') + ": 12\n", "12.000000"},
        {"more tabs and blanks before the colon than a head holds",
         "columns" + std::string(3000, '\t') + std::string(3000, ' ') + ":12\n", "12.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoValues values;
        values.rez = 1.0;
        values.x = 0.5;  // max. X = count * 1 + (0.5 - 0.5)
        std::string input = c.count_line;
        if (input.back() != '\n')
            input += '\n';
        const Outcome got = rewrite(input + "max. X\n", values);
        ASSERT_FALSE(got.failure);
        EXPECT_EQ(got.output, crlf(input + "max. X      : " + c.bound + "\n"));
    }
}

TEST(RewriteDoc, EachBoundTakesTheNearestCountAbove)
{
    GeoValues values;
    values.rez = 1.0;
    values.x = 0.5;
    values.y = 0.5;
    const Outcome got = rewrite("columns : 3\nrows : 4\nmax. X\nmin. Y\n"
                                "columns : 7\nrows : 8\nmax. X\nmin. Y\n",
                                values);
    ASSERT_FALSE(got.failure);
    // max. X = col + 0; min. Y = (0.5 + 0.5) - row.
    EXPECT_EQ(got.output, crlf("columns : 3\nrows : 4\n"
                               "max. X      : 3.000000\nmin. Y      : -3.000000\n"
                               "columns : 7\nrows : 8\n"
                               "max. X      : 7.000000\nmin. Y      : -7.000000\n"));
}

TEST(RewriteDoc, WritesSignedZerosAndExactLargeDigits)
{
    GeoValues values;
    values.x = -0.0;
    values.y = -0.0000001;
    values.rez = 0.0;
    values.col = 1;
    values.row = 1;
    const Outcome small = rewrite("min. X\nmax. Y\n", values);
    EXPECT_EQ(small.output, crlf("min. X      : -0.000000\nmax. Y      : -0.000000\n"));

    values.x = 1e20;
    const Outcome large = rewrite("min. X\n", values);
    EXPECT_EQ(large.output, crlf("min. X      : 100000000000000000000.000000\n"));
}

TEST(RewriteDoc, RefusesWhatItCannotWriteTruly)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::string input;
        double rez;
        Fault fault;
        std::string subject;
    };
    // Each count row once gave its leading digits, or 0, or a negative count.
    const Case cases[] = {
        {"count beyond 32 bits", "rows : 2147483648\n", 1.0, Fault::CountOutOfRange, ""},
        {"no rows", "rows : 0\n", 1.0, Fault::CountOutOfRange, ""},
        {"negative columns", "columns : -3\n", 1.0, Fault::CountOutOfRange, ""},
        {"letters behind the digits", "columns     : 512abc\n", 1.0, Fault::CountNotANumber, "columns"},
        {"a digit-group comma", "rows : 1,500\n", 1.0, Fault::CountNotANumber, "rows"},
        {"no value", "columns : \n", 1.0, Fault::CountNotANumber, "columns"},
        {"no colon", "columns 12\n", 1.0, Fault::CountNotANumber, "columns"},
        {"key alone", "rows", 1.0, Fault::CountNotANumber, "rows"},
        {"a word", "rows : many\n", 1.0, Fault::CountNotANumber, "rows"},
        {"max. X before any columns line", "rows : 1\nmax. X\ncolumns : 1\n", 1.0,
         Fault::NoColumnsLine, ""},
        {"min. Y before any rows line", "columns : 1\nmin. Y\nrows : 1\n", 1.0, Fault::NoRowsLine,
         ""},
        {"infinite cell size", "min. X\n", inf, Fault::NotFinite, "min. X"},
        {"infinite resolution", "resolution\n", inf, Fault::NotFinite, "resolution"},
        {"overflowing product", "columns : 10\nmax. X\n", 1e308, Fault::NotFinite, "max. X"},
        {"infinite less infinite", "rows : 1\nmin. Y\n", inf, Fault::NotFinite, "min. Y"},
        {"infinite top", "max. Y\n", inf, Fault::NotFinite, "max. Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoValues values;
        values.rez = c.rez;
        const Outcome got = rewrite(c.input, values);
        EXPECT_EQ(got.failure.fault, c.fault);
        EXPECT_EQ(got.failure.file, "scene.doc");
        EXPECT_EQ(got.failure.subject, c.subject);
    }
}

TEST(RewriteDoc, ReportsReadAndWriteErrors)
{
    const GeoValues values;
    StringSource failing("a\nb\n", 1000, true);
    StringSink sink;
    TextReader bakfile(failing, "scene.bak");
    TextWriter outfile(sink, "scene.doc");
    const Failure read = rewrite_lines(bakfile, outfile, Rewrite{all_keys, values, 0.0});
    EXPECT_EQ(read.fault, Fault::ReadError);
    EXPECT_EQ(read.file, "scene.bak");
    EXPECT_EQ(read.reason, memory_read_reason);

    // Long lines go to the sink at once, and the sink refuses them: a run of lines that end in
    // carriage return and line feed, and a line that ends in a line feed alone.
    for (const std::string& tail : {std::string("\r\n"), std::string("\n")}) {
        StringSource source(std::string(2 * text_buffer_size, 'a') + tail);
        StringSink full(10);
        TextReader reader(source, "scene.bak");
        TextWriter writer(full, "scene.doc");
        const Failure write = rewrite_lines(reader, writer, Rewrite{all_keys, values, 0.0});
        EXPECT_EQ(write.fault, Fault::WriteError);
        EXPECT_EQ(write.file, "scene.doc");
        EXPECT_EQ(write.reason, memory_write_reason);
    }
}

// Text after an end-of-file mark is refused when the pass gets there, after every line before
// the mark, however far into the file they stand: once a small file was refused for the text
// after its mark before a bad count line, which a large one reported first.
TEST(RewriteDoc, JudgesTextAfterAnEndMarkWhereThePassGetsThere)
{
    struct Case {
        const char* name;
        std::string lines;  // before the mark and the text after it
        Fault fault;
        std::string file;
    };
    const Case cases[] = {
        {"a bad count line comes first", "columns : x\n", Fault::CountNotANumber, "scene.doc"},
        {"good lines before the mark", "columns : 2\nnote\n", Fault::TextAfterEndMark, "scene.bak"},
    };
    GeoValues values;
    values.rez = 1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t filler_lines : {std::size_t{0}, std::size_t{10000}}) {
            SCOPED_TRACE(filler_lines);
            std::string doc;
            for (std::size_t i = 0; i < filler_lines; ++i)
                doc += "comment     : a line before the others\r\n";
            const Outcome got = rewrite(doc + c.lines + "\x1ajunk\r\n", values);
            EXPECT_EQ(got.failure.fault, c.fault);
            EXPECT_EQ(got.failure.file, c.file);
        }
    }
}

// Each bound and the resolution in the decimals asked for; a bound that they write more than a
// tenth of a cell from its value, or a resolution more than 1% from its own, is noted, with the
// value in the fewest decimals that hold every value of the file. Once six decimals wrote a
// 1e-7-degree cell as 0.000000, and its bounds equal, without a word.
TEST(RewriteDoc, NotesTheValuesThatItsDecimalsCannotHold)
{
    struct Noted {
        std::string key;
        std::string line;
        std::string written;
        std::string value;
    };
    struct Case {
        const char* name;
        double rez;
        double x;
        int decimals;
        std::string written;  // min. X, max. X and resolution, as written
        std::vector<Noted> noted;
        std::string decimals_named;  // empty where none up to 17 holds every value
    };
    const Case cases[] = {
        // min. X = 139.6917 - 0.5e-7 = 139.69169995, max. X = 139.69170005: at 7 decimals
        // 5e-8 off, more than 1e-8, a tenth of the cell; at 8, exact.
        {"a 1e-7-degree cell at six", 1e-7, 139.6917, 6,
         "min. X      : 139.691700\nmax. X      : 139.691700\nresolution  : 0.000000\n",
         {{"min. X", "3", "139.691700", "139.69169995"},
          {"max. X", "4", "139.691700", "139.69170005"},
          {"resolution", "5", "0.000000", "0.00000010"}},
         "8"},
        {"the same at eight", 1e-7, 139.6917, 8,
         "min. X      : 139.69169995\nmax. X      : 139.69170005\nresolution  : 0.00000010\n",
         {}, ""},
        // A 1/1200-degree cell, 0.000833...: 0.000833 is 3.3e-7 off, under 1% (8.3e-6);
        // min. X = 10.0004166... - 0.0004166... = 10.000000, max. X = 10.000833: within 5e-7.
        {"a 1/1200-degree cell at six", 1.0 / 1200, 10.0 + 1.0 / 2400, 6,
         "min. X      : 10.000000\nmax. X      : 10.000833\nresolution  : 0.000833\n", {}, ""},
        // Cells of 0.25 at one decimal, ties to even: the resolution 0.2 is 20% off; min. X,
        // 100.125 - 0.125 = 100.0, is exact; max. X, 100.25 written 100.2, is 0.05 off, more
        // than 0.025. Two decimals hold all three.
        {"a quarter at one decimal", 0.25, 100.125, 1,
         "min. X      : 100.0\nmax. X      : 100.2\nresolution  : 0.2\n",
         {{"max. X", "4", "100.2", "100.25"}, {"resolution", "5", "0.2", "0.25"}}, "2"},
        // A bound of -4e-31 beside cells of 1e-30: 17 decimals write it 0, 4e-31 off.
        {"no number of decimals", 1e-30, 1e-31, 6,
         "min. X      : -0.000000\nmax. X      : 0.000000\nresolution  : 0.000000\n",
         {{"min. X", "3", "-0.000000", "-0.00000000000000000"},
          {"max. X", "4", "0.000000", "0.00000000000000000"},
          {"resolution", "5", "0.000000", "0.00000000000000000"}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoValues values;
        values.rez = c.rez;
        values.x = c.x;
        StringSource source("columns : 1\nrows : 1\nmin. X : 0\nmax. X : 0\nresolution : 0\n");
        StringSink sink;
        TextReader bakfile(source, "scene.bak");
        TextWriter outfile(sink, "scene.doc");
        PassSummary summary;
        ASSERT_FALSE(rewrite_lines(bakfile, outfile, Rewrite{all_keys, values, 0.0, c.decimals},
                                   &summary));
        ASSERT_FALSE(outfile.flush());
        EXPECT_EQ(sink.text, crlf("columns : 1\nrows : 1\n" + c.written));
        ASSERT_EQ(summary.decimals_lost.size(), c.noted.size());
        for (std::size_t i = 0; i < c.noted.size(); ++i) {
            const Warning& warning = summary.decimals_lost[i];
            EXPECT_EQ(warning.kind, WarningKind::DecimalsLost);
            EXPECT_EQ(warning.file, "scene.bak");
            EXPECT_EQ(warning.subject, c.noted[i].key);
            EXPECT_EQ(warning.detail, c.noted[i].line);
            EXPECT_EQ(warning.held, c.noted[i].written);
            EXPECT_EQ(warning.value, c.noted[i].value);
            EXPECT_EQ(warning.decimals, c.decimals_named);
        }
    }
}

}  // namespace
