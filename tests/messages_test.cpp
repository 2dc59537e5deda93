// The messages' shape: the first line with the failure's names filled in, then the system's
// reason, indented. The texts themselves are asserted by the end-to-end tests of the failures.
#include <string>

#include <gtest/gtest.h>

#include "messages.h"

namespace {

TEST(MessageFor, FillsInTheNamesAndIndentsTheReason)
{
    struct Case {
        const char* name;
        Failure failure;
        std::string message;
    };
    const std::string long_field(50, '7');
    const Case cases[] = {
        {"a name and a reason", {Fault::OpenInput, "scene.tfw", "", "No such file or directory", {}, {}, 0, {}},
         "Error opening input file scene.tfw.\n  No such file or directory\n"},
        {"two names", {Fault::Rename, "scene.bak", "scene.doc", "", {}, {}, 0, {}},
         "Error:  could not rename scene.bak to scene.doc.\n"},
        // A name or a reason is written as it is, even where it looks like a field of the texts.
        {"braces in the names", {Fault::Rename, "{subject}.doc", "{file}.bak", "{file}", {}, {}, 0, {}},
         "Error:  could not rename {subject}.doc to {file}.bak.\n  {file}\n"},
        {"a reason of two lines", {Fault::ReadError, "d.doc", "", "first\nsecond", {}, {}, 0, {}},
         "Error reading input file d.doc.\n  first\n  second\n"},
        {"a refused field as it was read", {Fault::NotANumber, "a.tfw", "line 1", "", "2,05x", {}, 0, {}},
         "Error:  line 1 of a.tfw is not a number.\n  it holds: \"2,05x\"\n"},
        // A number written with a decimal comma, as some locales write them: refused still,
        // since "1,500" may be fifteen hundred, and said how the tools would read it. Two
        // commas make no such number.
        {"a decimal comma", {Fault::NotANumber, "a.tfw", "line 1", "", " 2,5 ", {}, 0, {}},
         "Error:  line 1 of a.tfw is not a number.\n  it holds: \"2,5\"\n"
         "  a decimal comma? write 2.5\n"},
        {"a shift with a decimal comma", {Fault::ShiftNotANumber, "", "-0,5", "", {}, {}, 0, {}},
         "Error:  y-shift \"-0,5\" is not a number.\n  a decimal comma? write -0.5\n"},
        {"two commas", {Fault::NotANumber, "a.tfw", "line 1", "", "1,5,0", {}, 0, {}},
         "Error:  line 1 of a.tfw is not a number.\n  it holds: \"1,5,0\"\n"},
        // A count is a whole number: digits in groups of three after commas are a thousands
        // separator, which once got the decimal comma's hint (write 1.500, then refused too); a
        // number with a point or an exponent is no count; other commas keep that hint.
        {"a count with a thousands separator",
         {Fault::CountNotANumber, "d.doc", "columns", "", " 1,500 ", {}, 0, {}},
         "Error:  columns of d.doc is not a number.\n  it holds: \"1,500\"\n"
         "  a thousands separator? write 1500\n"},
        {"a count with two separators",
         {Fault::CountNotANumber, "d.doc", "rows", "", "12,000,000", {}, 0, {}},
         "Error:  rows of d.doc is not a number.\n  it holds: \"12,000,000\"\n"
         "  a thousands separator? write 12000000\n"},
        {"a count with a point", {Fault::CountNotANumber, "d.doc", "rows", "", "1.0", {}, 0, {}},
         "Error:  rows of d.doc is not a number.\n  it holds: \"1.0\"\n"
         "  a count is a whole number\n"},
        {"a count with an exponent", {Fault::CountNotANumber, "d.doc", "rows", "", "1e3", {}, 0, {}},
         "Error:  rows of d.doc is not a number.\n  it holds: \"1e3\"\n"
         "  a count is a whole number\n"},
        {"a count with another comma", {Fault::CountNotANumber, "d.doc", "rows", "", "1,50", {}, 0, {}},
         "Error:  rows of d.doc is not a number.\n  it holds: \"1,50\"\n"
         "  a decimal comma? write 1.50\n"},
        {"a group of four after the comma",
         {Fault::CountNotANumber, "d.doc", "rows", "", "1,5000", {}, 0, {}},
         "Error:  rows of d.doc is not a number.\n  it holds: \"1,5000\"\n"
         "  a decimal comma? write 1.5000\n"},
        // A decimal field keeps the decimal comma's hint, groups of three or not.
        {"a decimal with a comma before three digits",
         {Fault::NotANumber, "a.tfw", "line 1", "", "1,500", {}, 0, {}},
         "Error:  line 1 of a.tfw is not a number.\n  it holds: \"1,500\"\n"
         "  a decimal comma? write 1.500\n"},
        // A missing documentation file, named for what it is.
        {"no documentation file", {Fault::NoDocumentationFile, "d.doc", "d.bak", "", {}, {}, 0, {}},
         "Error:  could not rename d.doc to d.bak.\n  there is no documentation file d.doc\n"},
        {"an empty field", {Fault::NotANumber, "a.tfw", "line 1", "", "", {}, 0, {}},
         "Error:  line 1 of a.tfw is not a number.\n  it holds: \"\"\n"},
        {"a long field cut", {Fault::CountOutOfRange, "d.doc", "", "", long_field, {}, 0, {}},
         "Error:  count out of range in d.doc.\n  it holds: \"" + long_field.substr(0, 40) +
             "\"...\n"},
        // Once echoed as they were, to drive the terminal or begin a line of their own.
        {"control characters", {Fault::NotANumber, "a\nb.tfw", "line 5", "", "1\x1b[2J", {}, 0, {}},
         "Error:  line 5 of a\\x0Ab.tfw is not a number.\n  it holds: \"1\\x1B[2J\"\n"},
        {"an interrupt prints nothing", {Fault::Interrupted, "", "", "", {}, {}, 0, {}}, ""},
        {"nothing failed", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(message_for(c.failure), c.message);
    }
}

// On a folder that other machines share, the in-the-way advice says what the run can know.
TEST(MessageFor, SaysWhatARunCanKnowOfABackupOnASharedFolder)
{
    Failure failure = fail(Fault::LeftoverBackupUnseenRuns, "scene.doc", "scene.bak");
    failure.detail = "3 hours";
    EXPECT_EQ(message_for(failure),
              "Error:  could not rename scene.doc to scene.bak.\n"
              "  scene.bak is in the way; no run on this machine is at work on it, and it has "
              "stood unchanged for 3 hours\n"
              "  runs on other machines that share this folder cannot be seen from here\n"
              "  a run that was cut off leaves the old documentation file there, and scene.doc "
              "is then missing\n"
              "  if no run anywhere is at work on it and scene.bak is that, rename it to "
              "scene.doc; if it is a file of your own, move it away; then run again\n");
}

// A warning is one line, with the tool's name and the warning's detail filled in.
TEST(WarningFor, FillsInTheToolAndTheDetail)
{
    const Warning owner{WarningKind::OwnerNotKept, "scene.doc", "1001", "1002"};
    EXPECT_EQ(warning_for(owner, "zelmapw"),
              "zelmapw: warning: scene.doc belonged to 1001; the new file belongs to 1002\n");
}

// The folder form's own lines name files as every message does: a control character as \xHH.
TEST(FolderLines, EscapeTheNamesTheyGive)
{
    EXPECT_EQ(interrupted_line("zelmapw", "a\nb.doc", false),
              "zelmapw: interrupted: a\\x0Ab.doc is as it was\n");
    EXPECT_EQ(interrupted_line("zelmap", "maps/\x1b[2Jc.doc", true),
              "zelmap: interrupted: maps/\\x1B[2Jc.doc was updated\n");
}

TEST(AgeInWords, CountsInTheLargestUnitThatFitsTwice)
{
    const std::pair<std::int64_t, std::string> cases[] = {
        {-3, "0 seconds"},  {1, "1 second"},      {119, "119 seconds"}, {120, "2 minutes"},
        {7199, "119 minutes"}, {7200, "2 hours"}, {172799, "47 hours"}, {172800, "2 days"},
    };
    for (const auto& [seconds, words] : cases)
        EXPECT_EQ(age_in_words(seconds), words) << seconds;
}

}  // namespace
