// End-to-end tests of the report that --json writes: read back with a JSON reader, one object a
// line, names of every kind among them, and nothing else on either stream.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crlf.h"
#include "json_reader.h"
#include "program_run.h"
#include "sample_files.h"

namespace {

std::vector<std::string> zelmapw(const std::vector<std::string>& args)
{
    return tool_command("zelmapw", args);
}

// Each line of `output` read as JSON: a test fails where one is not an object.
std::vector<JsonValue> objects_of(const std::string& output)
{
    std::vector<JsonValue> objects;
    std::size_t at = 0;
    while (at < output.size()) {
        std::size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();  // Windows's line end
        at = end + 1;
        const std::optional<JsonValue> value = JsonReader(line).read();
        if (!value || value->kind != JsonValue::Kind::Object) {
            ADD_FAILURE() << "not a JSON object: " << line;
            continue;
        }
        objects.push_back(*value);
    }
    return objects;
}

// A raster's object as the report gives it, read back: its keys in their order and their texts.
std::string described(const JsonValue& object)
{
    std::string text;
    for (const auto& [key, value] : object.members) {
        text += key + "=";
        switch (value.kind) {
        case JsonValue::Kind::String: text += value.text; break;
        case JsonValue::Kind::Boolean: text += value.boolean ? "true" : "false"; break;
        case JsonValue::Kind::Array:
            for (const JsonValue& item : value.items)
                text += "[" + item.text + "]";
            break;
        default: text += "?";
        }
        text += ";";
    }
    return text;
}

const std::string old_doc = valley_doc;
const std::string world = valley_world_file;

// A folder run over rasters whose names hold a blank, a leading dash and, where the system
// allows them, a quote, a backslash, a line feed and a byte that is no UTF-8; one that fails, one
// whose world file rotates the grid, a source and a documentation file alone, and a folder
// that is not there. Every object comes once, in any order, the summary last; standard error
// is empty.
TEST(Report, AFolderRunReportsEveryRasterAndFileAsJson)
{
    std::vector<std::string> bases = {"a b", "-dash"};
    if (!testing_windows_build()) {
        bases.push_back("q\"t");
        bases.push_back("back\\slash");
        bases.push_back("line\nfeed");
        bases.push_back("byte\xff");
    }
    Files files = {{"maps/", ""},
                   {"maps/bad.tfw", "2\n0\n0\n-2\n101\n"},
                   {"maps/bad.doc", old_doc},
                   {"maps/turned.tfw", "2\n0.5\n0\n-2\n101\n199\n"},
                   {"maps/turned.doc", old_doc},
                   {"maps/lonely.tfw", world},
                   {"maps/orphan.doc", old_doc}};
    for (const std::string& base : bases) {
        files["maps/" + base + ".tfw"] = world;
        files["maps/" + base + ".doc"] = old_doc;
    }
    ScratchDir dir;
    dir.write(files);
    const Streams run = run_with_errors(zelmapw({"--json", "--all", "maps", "gone"}), dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "");
    std::vector<JsonValue> objects = objects_of(run.output);
    ASSERT_FALSE(objects.empty());
    const JsonValue summary = objects.back();
    objects.pop_back();
    const std::string separator = testing_windows_build() ? "\\" : "/";
    const std::string maps = "maps" + separator;
    std::multiset<std::string> expected = {
        "source=" + maps + "lonely.tfw;result=no documentation file;",
        "doc=" + maps + "orphan.doc;result=no source;",
        "folder=gone;result=not listed;message=Error opening folder gone.\n  No such file or "
        "directory;",
        "doc=" + maps + "bad.doc;source=" + maps + "bad.tfw;result=failed;message=Error:  " +
            maps + "bad.tfw has fewer than six lines.;",
        "doc=" + maps + "turned.doc;source=" + maps + "turned.tfw;result=updated;warnings=[zelmapw: "
            "warning: lines 2 and 3 of " + maps + "turned.tfw rotate the grid; the bounds written "
            "are those of an unrotated grid of square cells of line 1's size];",
    };
    for (const std::string& base : bases) {
        // A byte that is no UTF-8 comes as U+FFFD, and the name exactly in hex beside it:
        // "maps/byte" then ff, ".doc".
        const bool odd = base == "byte\xff";
        const std::string shown = odd ? "byte\xEF\xBF\xBD" : base;
        const std::string hex_of = [&](const std::string& ext) {
            std::string hex;
            for (const unsigned char c : "maps/" + base + ext) {
                constexpr char digits[] = "0123456789abcdef";
                hex += digits[c >> 4];
                hex += digits[c & 0xF];
            }
            return hex;
        }(".doc");
        std::string object = "doc=" + maps + shown + ".doc;";
        if (odd)
            object += "doc_hex=" + hex_of + ";";
        object += "source=" + maps + shown + ".tfw;";
        if (odd) {
            std::string hex = hex_of;
            hex.replace(hex.size() - 6, 6, "746677");  // "tfw" for "doc"
            object += "source_hex=" + hex + ";";
        }
        expected.insert(object + "result=updated;");
    }
    std::multiset<std::string> got;
    for (const JsonValue& object : objects)
        got.insert(described(object));
    EXPECT_EQ(got, expected);
    // Every key, always, in its order.
    ASSERT_EQ(summary.keys(), std::vector<std::string>{"summary"});
    const JsonValue& counts = *summary.find("summary");
    EXPECT_EQ(counts.keys(),
              (std::vector<std::string>{"rasters", "updated", "up to date", "failed",
                                        "sources without a documentation file",
                                        "documentation files without a source",
                                        "folders not listed", "interrupted"}));
    const double rasters = static_cast<double>(bases.size()) + 2;  // and bad and turned
    EXPECT_EQ(counts.find("rasters")->number, rasters);
    EXPECT_EQ(counts.find("updated")->number, rasters - 1);
    EXPECT_EQ(counts.find("up to date")->number, 0);
    EXPECT_EQ(counts.find("failed")->number, 1);
    EXPECT_EQ(counts.find("sources without a documentation file")->number, 1);
    EXPECT_EQ(counts.find("documentation files without a source")->number, 1);
    EXPECT_EQ(counts.find("folders not listed")->number, 1);
    EXPECT_FALSE(counts.find("interrupted")->boolean);
}

// The single call takes it too: one object, no summary, the hint in the message; -q drops the
// warnings, --check says "would be updated" with its status; -json is told what to write.
TEST(Report, TheSingleCallReportsItsRasterAsJson)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Files files;
        int status;
        std::string object;
    };
    const Files valley = {{"scene.tfw", world}, {"scene.doc", old_doc}};
    const Files turned = {{"scene.tfw", "2\n0.5\n0\n-2\n101\n199\n"}, {"scene.doc", old_doc}};
    const Case cases[] = {
        {"updated", {"--json", "scene", "scene"}, valley, 0,
         "doc=scene.doc;source=scene.tfw;result=updated;"},
        {"checked", {"--json", "--check", "scene", "scene"}, valley, 3,
         "doc=scene.doc;source=scene.tfw;result=would be updated;"},
        {"with a warning", {"--json", "scene", "scene"}, turned, 0,
         "doc=scene.doc;source=scene.tfw;result=updated;warnings=[zelmapw: warning: lines 2 and 3 "
         "of scene.tfw rotate the grid; the bounds written are those of an unrotated grid of "
         "square cells of line 1's size];"},
        {"its warning silenced", {"--json", "-q", "scene", "scene"}, turned, 0,
         "doc=scene.doc;source=scene.tfw;result=updated;"},
        {"failed, with the hint", {"--json", "scene.tfw", "scene"}, valley, 1,
         "doc=scene.doc;source=scene.tfw.tfw;result=failed;message=Error opening input file "
         "scene.tfw.tfw.\n  No such file or directory\n  the arguments are base names, to which "
         "the tool adds the extensions: did you mean scene?;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write(c.files);
        const Streams run = run_with_errors(zelmapw(c.args), dir);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.errors, "");
        const std::vector<JsonValue> objects = objects_of(run.output);
        ASSERT_EQ(objects.size(), 1u) << run.output;
        EXPECT_EQ(described(objects[0]), c.object);
    }
    ScratchDir dir;
    dir.write(valley);
    const Streams run = run_with_errors(zelmapw({"-json", "scene", "scene"}), dir);
    EXPECT_EQ(run.status, 2);
    const std::string line =
        "zelmapw: unknown option -json; for a JSON report write --json\n";
    EXPECT_EQ(run.errors, testing_windows_build() ? crlf(line) : line);
    EXPECT_EQ(dir.read(), valley);
}

}  // namespace
