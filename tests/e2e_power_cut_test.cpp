// Power cuts at every instant of a run, under the model of power_cut.h: each tool's file
// operations are traced with strace, on a clean run and on runs that fail after the backup name
// is taken, and every state that a cut after any operation can leave on disk is checked. The
// model is first shown to catch the protocols that lose a file, which a kill cannot see.
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "both_tools.h"
#include "power_cut.h"

namespace {

using Kind = DiskOp::Kind;

DiskOp create(const std::string& name, int file) { return {Kind::Create, name, "", file, 0}; }
DiskOp rename(const std::string& from, const std::string& to) { return {Kind::Rename, from, to, 0, 0}; }
// A name given to the file made without one, `file`.
DiskOp link_unnamed(int file, const std::string& name) { return {Kind::Link, "", name, file, 0}; }
DiskOp unlink(const std::string& name) { return {Kind::Unlink, name, "", 0, 0}; }
DiskOp write(int file, std::size_t bytes) { return {Kind::Write, "", "", file, bytes}; }
DiskOp sync_file(int file) { return {Kind::SyncFile, "", "", file, 0}; }
DiskOp sync_folder() { return {Kind::SyncFolder, "", "", 0, 0}; }

TEST(PowerCutModel, CatchesTheProtocolsThatLoseAFile)
{
    // d.doc is file 1 with the old bytes; the run's new file is file 2, written in two parts.
    const PowerCutCase run = {{"d.doc"}, {"old\n"}, "d.doc", "d.bak", "new, longer\n", 0};
    struct Case {
        const char* name;
        std::vector<DiskOp> ops;
        bool safe;
    };
    const Case cases[] = {
        {"new file under a temporary name, synced, renamed, folder synced, backup deleted",
         {rename("d.doc", "d.bak"), create("d.tmp", 2), write(2, 4), write(2, 8), sync_file(2),
          rename("d.tmp", "d.doc"), sync_folder(), unlink("d.bak")},
         true},
        {"new file made without a name, synced, linked to the documentation name, folder "
         "synced, backup deleted",
         {rename("d.doc", "d.bak"), write(2, 4), write(2, 8), sync_file(2),
          link_unnamed(2, "d.doc"), sync_folder(), unlink("d.bak")},
         true},
        // The link can reach the disk before the bytes do.
        {"new file without a name linked before its sync",
         {rename("d.doc", "d.bak"), write(2, 4), write(2, 8), link_unnamed(2, "d.doc"),
          sync_file(2), sync_folder(), unlink("d.bak")},
         false},
        // Exit 0, but the renames may not have reached the disk.
        {"no folder sync",
         {rename("d.doc", "d.bak"), create("d.tmp", 2), write(2, 4), write(2, 8), sync_file(2),
          rename("d.tmp", "d.doc"), unlink("d.bak")},
         false},
        // The old bytes may be gone while the new ones are not all there.
        {"backup deleted before the new file is synced",
         {rename("d.doc", "d.bak"), create("d.tmp", 2), write(2, 4), write(2, 8),
          rename("d.tmp", "d.doc"), sync_folder(), unlink("d.bak"), sync_file(2)},
         false},
        // The name can reach the disk before the bytes do: a short file under it.
        {"new file written under the documentation name",
         {rename("d.doc", "d.bak"), create("d.doc", 2), write(2, 4), write(2, 8), sync_file(2),
          sync_folder(), unlink("d.bak")},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exploration explored = explore_power_cuts(c.ops, run);
        EXPECT_EQ(explored.unsafe == 0, c.safe) << explored.first_unsafe;
    }
}

class PowerCutTest : public ::testing::TestWithParam<Tool> {};

// A clean run of `argv` over the files that `write_inputs` lays, traced: its calls, and what it
// left in `doc`, the new bytes; false where it did not succeed.
bool trace_clean_run(const std::vector<std::string>& argv,
                     const std::function<void(const ScratchDir&)>& write_inputs,
                     const std::string& doc, std::string& new_doc, std::vector<TracedCall>& calls)
{
    ScratchDir dir;
    write_inputs(dir);
    int status = -1;
    calls = trace_file_calls(argv, dir.path(), {}, &status);
    std::ifstream in(dir.path() + "/" + doc, std::ios::binary);
    new_doc.assign(std::istreambuf_iterator<char>(in), {});
    return status == 0;
}

TEST_P(PowerCutTest, NoCutLeavesAWrongFileUnderTheDocumentationName)
{
    if (strace_path().empty() || testing_windows_build())
        GTEST_SKIP() << "the file operations are traced with strace, of programs that run natively";
    const Tool& tool = GetParam();
    const std::string old_doc = large_doc(16000);  // about 850 KB: several writes
    // In the folder the run starts in, and in a folder below it: the folder synced must be the
    // documentation file's, which a sync of the current folder, once, would not make durable.
    for (const std::string folder : {".", "sub"}) {
        SCOPED_TRACE("in " + folder);
        const std::string prefix = folder == "." ? "" : folder + "/";
        const std::string source = prefix + tool.source;
        const std::string doc = prefix + "scene.doc";
        const Files inputs = {{tool.source, tool.source_text}, {"scene.doc", old_doc}};
        const std::vector<std::string> argv =
            tool_command(tool.name, {prefix + "scene", prefix + "scene"});
        // The files in their folder, which the run starts above where it is a sub-folder.
        const auto write_inputs = [&](const ScratchDir& dir) {
            if (folder != ".")
                dir.write({{prefix, ""}});
            dir.write({{source, tool.source_text}, {doc, old_doc}});
        };

        std::string new_doc;
        std::vector<TracedCall> clean_calls;
        ASSERT_TRUE(trace_clean_run(argv, write_inputs, doc, new_doc, clean_calls));
        struct Run {
            const char* name;
            std::vector<std::string> faults;
            int status;
        };
        const Run runs[] = {
            {"clean run", {}, 0},
            {"run whose second write fails",
             {fault_at(find_call(clean_calls, "write", doc, 2), "ENOSPC")}, 1},
            {"run whose folder sync fails", {fault_at(find_call(clean_calls, "fsync", folder), "EIO")},
             1},
        };
        for (const Run& run : runs) {
            SCOPED_TRACE(run.name);
            ScratchDir dir;
            write_inputs(dir);
            int status = -1;
            const std::vector<TracedCall> calls =
                trace_file_calls(argv, dir.path(), run.faults, &status);
            ASSERT_EQ(status, run.status);
            const std::vector<DiskOp> ops = disk_ops_of(calls, {source, doc}, folder);
            std::size_t written = 0;
            for (const DiskOp& op : ops)
                written += op.kind == Kind::Write ? op.bytes : 0;
            if (run.status == 0) {
                ASSERT_EQ(written, new_doc.size()) << "the new file is not written in order, once";
            }
            const PowerCutCase model = {{source, doc}, {tool.source_text, old_doc}, doc,
                                        prefix + "scene.bak", new_doc, status};
            const Exploration explored = explore_power_cuts(ops, model);
            EXPECT_EQ(explored.unsafe, 0u) << explored.first_unsafe;
            if (folder == ".")
                std::cout << "[ power cut ] " << tool.name << ", " << run.name << ": "
                          << explored.operations << " operations, " << explored.states
                          << " states, " << explored.unsafe << " unsafe\n";
        }
    }
}

// The folder form, one raster at a time over two: for each raster, every state that a cut after
// any operation of the whole run leaves holds its old or its complete new bytes, whatever the
// other raster's operations around it; with one raster's write failing, the other is updated.
TEST_P(PowerCutTest, NoCutOfTheFolderFormLeavesAWrongFile)
{
    if (strace_path().empty() || testing_windows_build())
        GTEST_SKIP() << "the file operations are traced with strace, of programs that run natively";
    const Tool& tool = GetParam();
    const std::string old_doc = large_doc(16000);
    const std::string ext = tool.source.substr(tool.source.find('.'));
    const std::vector<std::string> names = {tool.source, "scene.doc", "other" + ext, "other.doc"};
    const std::vector<std::string> bytes = {tool.source_text, old_doc, tool.source_text, old_doc};
    const std::vector<std::string> argv = tool_command(tool.name, {"--all", "-j", "1"});
    const auto write_inputs = [&](const ScratchDir& dir) {
        for (std::size_t i = 0; i < names.size(); ++i)
            dir.write({{names[i], bytes[i]}});
    };
    std::string new_doc;
    std::vector<TracedCall> clean_calls;
    ASSERT_TRUE(trace_clean_run(argv, write_inputs, "scene.doc", new_doc, clean_calls));
    struct Run {
        const char* name;
        std::vector<std::string> faults;
        int status;
        int scene_status;  // how each raster ended
        int other_status;
    };
    const Run runs[] = {
        {"clean run", {}, 0, 0, 0},
        {"run whose write of scene.doc fails",
         {fault_at(find_call(clean_calls, "write", "scene.doc", 2), "ENOSPC")}, 1, 1, 0},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        ScratchDir dir;
        write_inputs(dir);
        int status = -1;
        const std::vector<TracedCall> calls = trace_file_calls(argv, dir.path(), run.faults, &status);
        ASSERT_EQ(status, run.status);
        const std::vector<DiskOp> ops = disk_ops_of(calls, names);
        for (const auto& [doc, bak, raster_status] :
             {std::tuple<std::string, std::string, int>{"scene.doc", "scene.bak", run.scene_status},
              {"other.doc", "other.bak", run.other_status}}) {
            SCOPED_TRACE(doc);
            const PowerCutCase model = {names, bytes, doc, bak, new_doc, raster_status};
            const Exploration explored = explore_power_cuts(ops, model);
            EXPECT_EQ(explored.unsafe, 0u) << explored.first_unsafe;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, PowerCutTest, both_tools, tool_name);

}  // namespace
