// End-to-end tests of what both tools share on the command line: the usage line for a wrong
// number of arguments, --help, -h and --version wherever they stand among the options, and
// nothing touched by any of them.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "both_tools.h"
#include "program_run.h"

namespace {

// What a user relies on of each tool's command line.
struct CommandLineOf {
    std::string usage;
    std::string source_argument;  // how the usage line and the help name the source
    std::string source_noun;      // how messages name it
};

CommandLineOf command_line_of(const Tool& tool)
{
    if (tool.name == "zelmap")
        return {"Usage:  ZELMAP [fgd_file] [doc_file] {y-shift}\n", "fgd_file", "metadata file"};
    return {"Usage:  ZELMAPW [tfw_file] [doc_file] {y-shift}\n", "tfw_file", "world file"};
}

// The Windows programs end their lines in carriage return and line feed.
std::string without_carriage_returns(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

class CommandLineTest : public ::testing::TestWithParam<Tool> {};

TEST_P(CommandLineTest, AnswersHelpVersionAndWrongArguments)
{
    const Tool& tool = GetParam();
    const CommandLineOf line = command_line_of(tool);
    const Files inputs = {{tool.source, tool.source_text}, {"scene.doc", "min. X : 0\n"}};
    enum class Answer { Usage, Help, Version };
    struct Case {
        std::vector<std::string> args;
        int status;
        Answer answer;
    };
    const Case cases[] = {
        {{}, 2, Answer::Usage},
        {{"scene"}, 2, Answer::Usage},
        {{"scene", "scene", "1", "2"}, 2, Answer::Usage},
        {{"--help"}, 0, Answer::Help},
        {{"-h"}, 0, Answer::Help},
        {{"--version"}, 0, Answer::Version},
        // Anywhere among the options, in a group of letters, beside an unknown option, the help
        // before the version: once they counted only alone, and were unknown options elsewhere.
        {{"-h", "scene", "scene"}, 0, Answer::Help},
        {{"--help", "scene", "scene", "1"}, 0, Answer::Help},
        {{"-n", "-h", "scene", "scene"}, 0, Answer::Help},
        {{"-nh"}, 0, Answer::Help},
        {{"-x", "--help"}, 0, Answer::Help},
        {{"--version", "-h"}, 0, Answer::Help},
        {{"--version", "scene", "scene", "1"}, 0, Answer::Version},
        {{"-q", "--version"}, 0, Answer::Version},
        // After "--" or a first base name, "-h" is a base name.
        {{"--", "-h"}, 2, Answer::Usage},
        {{"scene", "-h", "scene", "1"}, 2, Answer::Usage},
        // Windows's own word for the help; elsewhere a base name.
        {{"/?"}, testing_windows_build() ? 0 : 2,
         testing_windows_build() ? Answer::Help : Answer::Usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0] + " and " +
                                                           std::to_string(c.args.size() - 1));
        ScratchDir dir;
        dir.write(inputs);
        const std::vector<std::string> argv = tool_command(tool.name, c.args);
        if (c.answer == Answer::Usage) {
            expect_run(dir, argv, c.status, line.usage, inputs);
        } else if (c.answer == Answer::Version) {
            expect_run(dir, argv, c.status, tool.name + " " + ZEL_VERSION + "\n", inputs);
        } else {
            // The help begins with the usage line, names each argument and the manual.
            const RunResult help = run_program(argv, dir.path());
            EXPECT_EQ(help.status, 0);
            const std::string output = without_carriage_returns(help.output);
            EXPECT_EQ(output.rfind(line.usage, 0), 0u);
            for (const std::string& argument : {line.source_argument, std::string("doc_file"),
                                                std::string("y-shift")})
                EXPECT_NE(output.find("\n  " + argument + "  "), std::string::npos) << argument;
            // The manual page, or on Windows the manual beside the program.
            const std::string manual =
                testing_windows_build() ? tool.name + ".txt, beside the program" : "man " + tool.name;
            EXPECT_NE(output.find(manual), std::string::npos);
            EXPECT_EQ(dir.read(), inputs);
        }
    }
}

// A wrong number of arguments says what is wrong on standard error, before the usage line on
// standard output: once the usage line came alone, and nothing said what was missing.
TEST_P(CommandLineTest, SaysWhatIsWrongWithTheNumberOfArguments)
{
    const Tool& tool = GetParam();
    const CommandLineOf line = command_line_of(tool);
    const Files inputs = {{tool.source, tool.source_text}, {"scene.doc", "min. X : 0\n"}};
    const std::string to_help = "; " + tool.name + " --help shows the command line\n";
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{}, "the " + line.source_noun + "'s and the documentation file's base names are missing"},
        {{"scene"}, "the documentation file's base name is missing"},
        {{"-n", "--", "-h"}, "the documentation file's base name is missing"},
        {{"scene", "scene", "1", "2"}, "one argument too many: 2"},
        {{"scene", "scene", "1", "a\tb", "3"}, "2 arguments too many, from a\\x09b on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.args.size()) + " arguments");
        ScratchDir dir;
        dir.write(inputs);
        const Streams run = run_with_errors(tool_command(tool.name, c.args), dir);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(without_carriage_returns(run.output), line.usage);
        EXPECT_EQ(without_carriage_returns(run.errors), tool.name + ": " + c.error + to_help);
        EXPECT_EQ(dir.read(), inputs);
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, CommandLineTest, both_tools, tool_name);

}  // namespace
