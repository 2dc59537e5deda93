// A run on a real folder with a tool whose reader throws: an exception in a step is that
// step's failure of the file it concerns, and the documentation file is put back.
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "all_keys.h"
#include "run.h"

namespace {

namespace fs = std::filesystem;

SourceRead read_out_of_memory(TextReader&) { throw std::bad_alloc(); }
SourceRead read_and_throw(TextReader&) { throw std::runtime_error("the reader gave up"); }

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(RunUpdate, TurnsAnExceptionIntoAFailureOfTheFileItConcerns)
{
    struct Case {
        const char* name;
        SourceReader reader;
        std::string reason;
    };
    // Once an allocation that failed while the files were opened named no file at all.
    const Case cases[] = {
        {"memory runs out", read_out_of_memory, "Cannot allocate memory"},
        {"another exception", read_and_throw, "the reader gave up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pattern = (fs::temp_directory_path() / "zelmap-protocol.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        const fs::path dir = pattern;
        std::ofstream(dir / "scene.src") << "source\n";
        std::ofstream(dir / "scene.doc") << "min. X : 0\n";
        const ToolDesc tool = {"usage\n", ".src", c.reader, all_keys, "test", "help\n", ""};
        const std::string base = (dir / "scene").string();
        RunNames names;
        ASSERT_FALSE(find_run_names(base, base, tool.source_ext, names));
        RunReport report;
        run_update(names, tool, 0.0, {}, report);
        EXPECT_EQ(report.failure.fault, Fault::ReadError);
        EXPECT_EQ(report.failure.file, base + ".src");
        EXPECT_EQ(report.failure.reason, c.reason);
        EXPECT_FALSE(report.put_back);
        EXPECT_EQ(read_file(dir / "scene.doc"), "min. X : 0\n");
        EXPECT_FALSE(fs::exists(dir / "scene.bak"));
        EXPECT_FALSE(fs::exists(dir / "scene.doc.zelmap-new"));
        fs::remove_all(dir);
    }
}

}  // namespace
