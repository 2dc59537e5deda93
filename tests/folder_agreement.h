// The agreement of the folder form with single calls: one table of folder layouts, each laid
// afresh and run once as a single call on its raster's base name and once with --all, each
// with the outcome that it expects of either (the same files, statuses and messages but where
// the folder form's own rules say otherwise: a source without a documentation file is a failure
// of the single call and a warning and a count of the folder form; a named pipe is waited for by the one and
// refused by the other). Run on any disk, each row where that disk can make its layout.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crlf.h"
#include "program_run.h"
#include "sample_files.h"

namespace agreement {

namespace fs = std::filesystem;

// A folder layout and what each form makes of it.
struct Layout {
    const char* name;
    Files files;  // laid first; a name that ends in a slash is a folder
    // What the layout needs beyond files (links, pipes), made in the folder `dir`: false where
    // the disk cannot make it.
    std::function<bool(const std::string& dir)> make;
    std::vector<std::string> made;  // the names that `make` gives
    bool as_other_user = false;  // the runs are made as another user, who owns every file
    std::string single_output;   // the single call `zelmapw s s` (S S): its standard output
    int single_status = 0;
    std::string folder_output;  // `zelmapw --all`, standard output and its summary
    int folder_status = 0;
    std::string summary;
    Files single_after;  // every file left, but pipes
    Files folder_after;  // where the forms differ; else as single_after
    bool pipe = false;   // s.tfw (or what it leads to) is a named pipe, which a writer feeds the single call
    // The message names a backup that no run holds, which a disk whose locks other machines may
    // not see words otherwise, with its age.
    bool names_a_backup = false;
};

inline const std::string W = valley_world_file;
inline const std::string O = valley_doc;
inline const std::string N = valley_new_doc();
inline const std::string refused = "Error:  could not rename s.doc to s.bak.\n";
inline const std::string in_the_way =
    "  s.bak is in the way, and no run is at work on it\n"
    "  a run that was cut off leaves the old documentation file there, and s.doc is then ";
inline const std::string updated = "1 raster: 1 updated, 0 up to date, 0 failed\n";
inline const std::string failed = "1 raster: 0 updated, 0 up to date, 1 failed\n";

inline bool made(int result) { return result == 0; }

// Gives `path` the permission bits `mode`: false where the disk does not keep them.
inline bool with_mode(const std::string& path, unsigned mode)
{
    struct stat status;
    return chmod(path.c_str(), mode) == 0 && stat(path.c_str(), &status) == 0 &&
           (status.st_mode & 07777) == mode;
}

inline std::vector<Layout> layouts()
{
    const auto symlink_to = [](std::string to, std::string name) {
        return [to, name](const std::string& dir) {
            return made(symlink(to.c_str(), (dir + "/" + name).c_str()));
        };
    };
    const auto pipe_at = [](std::string name) {
        return [name](const std::string& dir) { return made(mkfifo((dir + "/" + name).c_str(), 0644)); };
    };
    const std::string not_regular = "Error:  s.tfw is not a regular file.\n";
    // Windows refuses to open a folder as a file; POSIX systems open it, and refuse its reading.
    const std::string a_folder = testing_windows_build()
                                     ? "Error opening input file s.tfw.\n  Permission denied\n"
                                     : "Error reading input file s.tfw.\n  Is a directory\n";
    return {
        {"names in lower case", {{"s.tfw", W}, {"s.doc", O}}, {}, {}, false, "", 0, "", 0, updated,
         {{"s.tfw", W}, {"s.doc", N}}, {}},
        {"names in upper case", {{"S.TFW", W}, {"S.DOC", O}}, {}, {}, false, "", 0, "", 0, updated,
         {{"S.TFW", W}, {"S.DOC", N}}, {}},
        {"a world file in upper case beside a documentation file in lower case",
         {{"s.TFW", W}, {"s.doc", O}}, {}, {}, false, "", 0, "", 0, updated,
         {{"s.TFW", W}, {"s.doc", N}}, {}},
        // The single call takes s.tfw; s.TFW is the source of no run.
        {".tfw beside .TFW", {{"s.tfw", W}, {"s.TFW", "0\n0\n0\n0\n0\n0\n"}, {"s.doc", O}}, {},
         {}, false, "", 0, "", 0, updated, {{"s.tfw", W}, {"s.TFW", "0\n0\n0\n0\n0\n0\n"}, {"s.doc", N}},
         {}},
        {"s.doc beside s.DOC", {{"s.tfw", W}, {"s.doc", O}, {"s.DOC", O}}, {}, {}, false, "", 0, "", 0,
         "zelmapw: warning: s.DOC has no world file\n"
         "1 raster: 1 updated, 0 up to date, 0 failed, 1 documentation file without a source\n",
         {{"s.tfw", W}, {"s.doc", N}, {"s.DOC", O}}, {}},
        {"a missing documentation file", {{"s.tfw", W}}, {}, {}, false,
         refused + "  there is no documentation file s.doc\n", 1, "", 0,
         "zelmapw: warning: s.tfw has no documentation file\n"
         "0 rasters: 0 updated, 0 up to date, 0 failed, 1 source without a documentation file\n",
         {{"s.tfw", W}}, {}},
        {"a leftover backup beside the documentation file",
         {{"s.tfw", W}, {"s.doc", O}, {"s.bak", "someone's file\n"}}, {}, {}, false,
         refused + in_the_way + "complete\n" +
             "  if s.bak is that, delete it; if it is a file of your own, move it away; then run "
             "again\n",
         1,
         refused + in_the_way + "complete\n" +
             "  if s.bak is that, delete it; if it is a file of your own, move it away; then run "
             "again\n",
         1, failed, {{"s.tfw", W}, {"s.doc", O}, {"s.bak", "someone's file\n"}}, {}, false, true},
        {"a leftover backup alone", {{"s.tfw", W}, {"s.bak", O}}, {}, {}, false,
         refused + in_the_way + "missing\n" +
             "  if s.bak is that, rename it to s.doc; if it is a file of your own, move it away;\n"
             "  then run again\n",
         1,
         refused + in_the_way + "missing\n" +
             "  if s.bak is that, rename it to s.doc; if it is a file of your own, move it away;\n"
             "  then run again\n",
         1, failed, {{"s.tfw", W}, {"s.bak", O}}, {}, false, true},
        {"a leftover temporary file", {{"s.tfw", W}, {"s.doc", O}, {"s.doc.zelmap-new", "file ti"}},
         {}, {}, false, "", 0, "", 0, updated, {{"s.tfw", W}, {"s.doc", N}}, {}},
        // Read through the link, s.doc holds what data/s.doc holds.
        {"a documentation file that is a link", {{"s.tfw", W}, {"data/", ""}, {"data/s.doc", O}},
         symlink_to("data/s.doc", "s.doc"), {"s.doc"}, false, "", 0, "", 0, updated,
         {{"s.tfw", W}, {"data/", ""}, {"s.doc", N}}, {}},
        {"a documentation file with a second name", {{"s.tfw", W}, {"s.doc", O}},
         [](const std::string& dir) {
             return made(::link((dir + "/s.doc").c_str(), (dir + "/t.doc").c_str()));
         },
         {"t.doc"}, false, "", 0, "", 0,
         "zelmapw: warning: t.doc has no world file\n"
         "1 raster: 1 updated, 0 up to date, 0 failed, 1 documentation file without a source\n",
         {{"s.tfw", W}, {"s.doc", N}, {"t.doc", O}}, {}},
        {"a source that is a folder", {{"s.tfw/", ""}, {"s.doc", O}}, {}, {}, false, a_folder, 1, a_folder,
         1, failed, {{"s.tfw/", ""}, {"s.doc", O}}, {}},
        {"a source that is a link to a folder", {{"d/", ""}, {"s.doc", O}}, symlink_to("d", "s.tfw"),
         {"s.tfw"}, false, a_folder, 1, a_folder, 1, failed, {{"d/", ""}, {"s.tfw", ""}, {"s.doc", O}}, {}},
        {"a source that is a named pipe", {{"s.doc", O}}, pipe_at("s.tfw"), {"s.tfw"}, false, "", 0,
         not_regular, 1, failed, {{"s.doc", N}}, {{"s.doc", O}}, true},
        {"a source that is a link to a named pipe", {{"s.doc", O}},
         [=](const std::string& dir) { return pipe_at("pipe")(dir) && symlink_to("pipe", "s.tfw")(dir); },
         {"pipe", "s.tfw"}, false, "", 0, not_regular, 1, failed, {{"s.doc", N}}, {{"s.doc", O}}, true},
        {"an unreadable world file", {{"s.tfw", W}, {"s.doc", O}},
         [](const std::string& dir) { return with_mode(dir + "/s.tfw", 0); }, {},
         true, "Error opening input file s.tfw.\n  Permission denied\n", 1,
         "Error opening input file s.tfw.\n  Permission denied\n", 1, failed,
         {{"s.tfw", W}, {"s.doc", O}}, {}},
        {"a read-only folder", {{"s.tfw", W}, {"s.doc", O}},
         [](const std::string& dir) { return with_mode(dir, 0555); }, {}, true,
         refused + "  Permission denied\n", 1, refused + "  Permission denied\n", 1, failed, {{"s.tfw", W}, {"s.doc", O}}, {}},
    };
}

// The names that stand in the folder, and in its sub-folders, folders with a slash: what the
// disk made of a layout.
inline std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir).generic_string();
        names.insert(entry.is_directory() && !entry.is_symlink() ? name + "/" : name);
    }
    return names;
}

inline std::set<std::string> names_of(const Files& files)
{
    std::set<std::string> names;
    for (const auto& [name, bytes] : files)
        names.insert(name);
    return names;
}

// `argv` as the other user of the table (nobody), who owns every file of `dir`; false where the
// disk or the machine cannot have it so.
inline bool run_as_other_user(const ScratchDir& dir, std::vector<std::string>& argv)
{
    if (geteuid() != 0 || testing_windows_build() || testing_under_launcher())
        return false;
    if (run_program({"sh", "-c", "command -v setpriv"}, ".").status != 0)
        return false;
    struct stat status;
    if (run_program({"sh", "-c", "chown -R 65534:65534 \"$0\" 2>/dev/null", dir.path()}, ".")
                .status != 0 ||
        stat(dir.path().c_str(), &status) != 0 || status.st_uid != 65534)
        return false;
    const std::vector<std::string> as_other = {"setpriv", "--reuid=65534", "--regid=65534",
                                               "--clear-groups"};
    // A disk mounted for its own user alone (FUSE without allow_other) lets no other in at all.
    std::vector<std::string> look = as_other;
    look.insert(look.end(), {"test", "-r", dir.path() + "/s.doc"});
    if (run_program(look, ".").status != 0)
        return false;
    argv.insert(argv.begin(), as_other.begin(), as_other.end());
    return true;
}

// Lays the row in `dir`; false where this disk cannot make it (two names that differ in case
// only on a disk that ignores case, a link or a pipe where it has none).
inline bool lay(const Layout& row, const ScratchDir& dir)
{
    // Two names of one file are not written where the disk ignores case (fusefat, given the
    // second, can spin on the next delete), nor for Windows programs, whose view of any disk
    // ignores case.
    std::set<std::string> folded;
    bool names_differ_in_case_only = false;
    for (const auto& [name, bytes] : row.files) {
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names_differ_in_case_only = names_differ_in_case_only || !folded.insert(lower).second;
    }
    if (names_differ_in_case_only && testing_windows_build())
        return false;
    if (names_differ_in_case_only) {
        dir.lay({{"probe", ""}});
        const bool ignores_case = fs::exists(dir.path() + "/PROBE");
        dir.clear();
        if (ignores_case)
            return false;
    }
    dir.lay(row.files);
    if (row.make && (testing_windows_build() || !row.make(dir.path())))
        return false;
    std::set<std::string> wanted = names_of(row.files);
    wanted.insert(row.made.begin(), row.made.end());
    return names_in(dir.path()) == wanted;
}

// Removes the pipes, which are not read back, and gives the folder its bits again.
inline void tidy(const ScratchDir& dir)
{
    chmod(dir.path().c_str(), 0755);
    for (const char* name : {"s.tfw", "pipe"}) {
        const std::string path = dir.path() + "/" + name;
        struct stat status;
        if (stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
            std::remove(path.c_str());
            if (std::string(name) == "pipe")
                std::remove((dir.path() + "/s.tfw").c_str());
        }
    }
}

inline std::string printed(const std::string& text)
{
    return testing_windows_build() ? crlf(text) : text;
}

// Every row on the disk where `dir` is made by `new_dir`, its files settled by `settle` after a
// run where the disk needs that (FUSE's names of files deleted while open); `shared_disk` for one
// whose locks other machines may not see, where the rows that name a backup are left to the
// tests of those messages.
inline void expect_agreement(const std::function<std::unique_ptr<ScratchDir>()>& new_dir,
                             const std::function<void(const ScratchDir&)>& settle = {},
                             bool shared_disk = false)
{
    for (const Layout& row : layouts()) {
        if (shared_disk && row.names_a_backup)
            continue;
        for (const bool folder_form : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (folder_form ? ", --all" : ", a single call"));
            const std::unique_ptr<ScratchDir> dir = new_dir();
            if (!lay(row, *dir)) {
                if (!folder_form)
                    std::printf("the disk cannot make %s\n", row.name);
                continue;
            }
            const std::string base = row.files.count("S.DOC") != 0 ? "S" : "s";
            std::vector<std::string> argv =
                tool_command("zelmapw", folder_form ? std::vector<std::string>{"--all"}
                                                    : std::vector<std::string>{base, base});
            if (row.as_other_user && !run_as_other_user(*dir, argv)) {
                tidy(*dir);
                continue;
            }
            // The single call waits for a writer of its pipe, which comes once it runs.
            std::unique_ptr<BackgroundProgram> writer;
            if (row.pipe && !folder_form)
                writer = std::make_unique<BackgroundProgram>(
                    std::vector<std::string>{"sh", "-c", "printf '" + W + "' > s.tfw"}, dir->path());
            // A run that waited on the pipe would never end: a limit ends it.
            if (row.pipe && folder_form && !testing_windows_build())
                argv.insert(argv.begin(), {"timeout", "-k", "1", "20"});
            const Streams run = run_with_errors(argv, *dir);
            writer.reset();
            tidy(*dir);
            if (settle)
                settle(*dir);
            EXPECT_EQ(run.status, folder_form ? row.folder_status : row.single_status);
            EXPECT_EQ(run.output, printed(folder_form ? row.folder_output : row.single_output));
            EXPECT_EQ(run.errors, folder_form ? printed(row.summary) : "");
            const Files& after = folder_form && !row.folder_after.empty() ? row.folder_after : row.single_after;
            EXPECT_EQ(dir->read(), after);
        }
    }
}

}  // namespace agreement
