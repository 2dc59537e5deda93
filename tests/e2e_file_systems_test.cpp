// The tools on the file systems that rasters travel on, each mounted through FUSE into a scratch
// folder from an image that the test makes: FAT and exFAT, which ignore case and have no modes,
// NTFS, and a local folder through sshfs from an ssh server that the test starts on 127.0.0.1.
// On each, the bundled example, files named as DOS and Windows programs name them, which keep
// their names, and another program's write during the pass, which the bytes tell. Where a file system cannot be mounted here (no /dev/fuse, no root, a program
// missing), its test is skipped with the reason.
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "both_tools.h"
#include "folder_agreement.h"
#include "program_run.h"
#include "readme.h"
#include "sample_files.h"

namespace {

struct FileSystem {
    const char* name;
    const char* programs;  // what mounting it needs, each on the PATH
    bool ignores_case;
};

void PrintTo(const FileSystem& fs, std::ostream* out) { *out << fs.name; }

std::string in_quotes(const std::string& path) { return "'" + path + "'"; }

bool run_quietly(const std::string& command)
{
    return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

// A port on 127.0.0.1 that no one listens on now.
int free_port()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

// A file system mounted on `mount_point` for the life of the object, from files it keeps in
// `work`; `reason` says why it is not, where it could not be.
class Mounted {
public:
    Mounted(const std::string& kind, const std::string& work, const std::string& mount_point)
        : work_(work), mount_point_(mount_point)
    {
        const std::string image = in_quotes(work + "/image");
        const std::string at = in_quotes(mount_point);
        std::string command;
        if (kind == "fat") {
            command = "truncate -s 32M " + image + " && mkfs.vfat " + image +
                      " && fusefat -o rw+ " + image + " " + at;
        } else if (kind == "exfat") {
            // exFAT's FUSE program wants a block device.
            command = "truncate -s 32M " + image + " && mkfs.exfat " + image +
                      " && loop=$(losetup -f --show " + image + ") && echo \"$loop\" > " +
                      in_quotes(work + "/loop") + " && mount.exfat-fuse \"$loop\" " + at;
        } else if (kind == "ntfs") {
            command = "truncate -s 32M " + image + " && mkntfs -F -q " + image + " && ntfs-3g " +
                      image + " " + at;
        } else {
            command = ssh_mount_command();
        }
        mounted_ = !command.empty() && run_quietly(command) && is_mount_point();
        if (!mounted_ && reason_.empty())
            reason_ = "the " + kind + " file system could not be mounted here";
    }

    ~Mounted()
    {
        if (mounted_ && !run_quietly("fusermount -u " + in_quotes(mount_point_)))
            ADD_FAILURE() << "could not unmount " << mount_point_;
        (void)run_quietly("test -s " + in_quotes(work_ + "/loop") + " && losetup -d $(cat " +
                          in_quotes(work_ + "/loop") + ")");
        // The ssh server removes its pid file as it ends, after the signal: waited for (10 s
        // at most), so that the work folder is not removed while it still writes there.
        const std::string pid_file = in_quotes(work_ + "/sshd.pid");
        (void)run_quietly("test -s " + pid_file + " && kill $(cat " + pid_file +
                          ") && for wait in $(seq 1000); do test -e " + pid_file +
                          " || break; sleep 0.01; done");
    }

    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }

private:
    bool is_mount_point() const { return run_quietly("mountpoint -q " + in_quotes(mount_point_)); }

    // An ssh server on a free port of 127.0.0.1, with keys of its own, and sshfs of a folder
    // of `work` through it.
    std::string ssh_mount_command()
    {
        const int port = free_port();
        if (port == 0) {
            reason_ = "no free port on 127.0.0.1";
            return {};
        }
        const std::string w = work_;
        std::ofstream(w + "/sshd_config")
            << "ListenAddress 127.0.0.1\nPort " << port << "\nHostKey " << w << "/host_key\n"
            << "AuthorizedKeysFile " << w << "/user_key.pub\nPasswordAuthentication no\n"
            << "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\nUsePAM no\n"
            << "StrictModes no\nPidFile " << w << "/sshd.pid\nSubsystem sftp internal-sftp\n";
        const std::string sshd = "$(command -v sshd || echo /usr/sbin/sshd)";
        const std::string keygen = " && ssh-keygen -q -t ed25519 -N '' -f ";
        return "mkdir -p /run/sshd " + in_quotes(w + "/remote") + keygen +
               in_quotes(w + "/host_key") + keygen +
               in_quotes(w + "/user_key") + " && " + sshd + " -f " + in_quotes(w + "/sshd_config") +
               " && for try in 1 2 3 4 5 6 7 8 9 10; do sshfs -o port=" + std::to_string(port) +
               ",IdentityFile=" + w + "/user_key,StrictHostKeyChecking=no," +
               "UserKnownHostsFile=/dev/null,BatchMode=yes,LogLevel=ERROR " +
               "\"$(id -un)\"@127.0.0.1:" + in_quotes(w + "/remote") + " " +
               in_quotes(mount_point_) + " && break; sleep 0.2; done && mountpoint -q " +
               in_quotes(mount_point_);
    }

    std::string work_;
    std::string mount_point_;
    bool mounted_ = false;
    std::string reason_;
};

// Why a file system cannot be mounted here, or nothing where it can be tried.
std::string cannot_mount(const FileSystem& fs)
{
    if (testing_under_launcher())
        return "the file systems are mounted for the programs that run natively";
    if (geteuid() != 0)
        return "mounting needs root";
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        return "there is no /dev/fuse";
    const std::string programs = fs.programs;
    for (std::size_t at = 0; at < programs.size();) {
        const std::size_t space = std::min(programs.find(' ', at), programs.size());
        const std::string program = programs.substr(at, space - at);
        if (!run_quietly("command -v " + program + " || test -x /usr/sbin/" + program))
            return program + " is not installed";
        at = space + 1;
    }
    return {};
}

std::string file_system_name(const ::testing::TestParamInfo<FileSystem>& param)
{
    return param.param.name;
}

// Gives the file the time of an old file, 2020-01-01: FAT through FUSE gives a file the time
// of its rename, which a file written the moment before would not show in FAT's two seconds.
void make_old(const std::string& path)
{
    const timespec old_time = {1577836800, 0};
    const timespec times[] = {old_time, old_time};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Whether the folder holds a name that the FUSE library gives a file deleted while open.
bool holds_hidden_file(const ScratchDir& dir)
{
    for (const auto& [name, bytes] : dir.read()) {
        if (name.rfind(".fuse_hidden", 0) == 0)
            return true;
    }
    return false;
}

// A run deletes the backup while it still holds it open, and the FUSE library keeps a file
// deleted while open under a hidden name until the kernel tells it that the file is closed:
// after the run has ended, in the kernel's own time. Runs the program as expect_run does, and
// compares the folder once those names are gone (10 s at most), as the run left it.
void expect_run_settled(const ScratchDir& dir, const std::vector<std::string>& argv, int status,
                        const std::string& output, const Files& files)
{
    const RunResult result = run_program(argv, dir.path());
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.output, output);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (holds_hidden_file(dir) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    expect_files(dir, files);
}

// Each test on its file system, mounted on a scratch folder from files in another, and skipped
// where it cannot be.
class OnFileSystem : public ::testing::TestWithParam<FileSystem> {
protected:
    void SetUp() override
    {
        if (const std::string reason = cannot_mount(GetParam()); !reason.empty())
            GTEST_SKIP() << reason;
        mounted_ = std::make_unique<Mounted>(GetParam().name, work_.path(), mount_point_.path());
        if (!mounted_->mounted())
            GTEST_SKIP() << mounted_->reason();
    }
    // Unmounted before the scratch folders go.
    void TearDown() override { mounted_.reset(); }

    const std::string& mount_point() const { return mount_point_.path(); }

private:
    ScratchDir work_;
    ScratchDir mount_point_;
    std::unique_ptr<Mounted> mounted_;
};

// The README's worked example, run for real with -v: its diff exactly as the README shows it,
// and the five lines that it changes changed.
TEST_P(OnFileSystem, RunsTheBundledExample)
{
    const std::string doc = source_file("examples/scene.doc");
    const Files given = {{"scene.tfw", source_file("examples/scene.tfw")}, {"scene.doc", doc}};
    // The README's diff: rez 2, x 101, y 199, 10 columns, 20 rows, a Y shift of 500.
    std::string updated = doc;
    using Change = std::pair<std::string, std::string>;
    for (const auto& [old_line, new_line] : {
             Change{"min. X      : 0.0000000", "min. X      : 100.000000"},
             Change{"max. X      : 0.0000000", "max. X      : 120.000000"},
             Change{"min. Y      : 0.0000000", "min. Y      : 660.000000"},
             Change{"max. Y      : 0.0000000", "max. Y      : 700.000000"},
             Change{"resolution  : 0.0000000", "resolution  : 2.000000"},
         }) {
        const std::size_t at = updated.find(old_line);
        ASSERT_NE(at, std::string::npos) << old_line;
        updated.replace(at, old_line.size(), new_line);
    }
    {
        ScratchDir dir(mount_point());
        dir.write(given);
        make_old(dir.path() + "/scene.doc");
        expect_run_settled(dir, tool_command("zelmapw", {"-v", "scene", "scene", "500"}), 0,
                           readme_block("(exactly as it prints it, which a test checks):"),
                           {{"scene.tfw", given.at("scene.tfw")}, {"scene.doc", updated}});
        // Run again, the file is up to date and left as it is.
        expect_run_settled(dir, tool_command("zelmapw", {"scene", "scene", "500"}), 0, "",
                           {{"scene.tfw", given.at("scene.tfw")}, {"scene.doc", updated}});
    }
}

// SCENE.DOC and SCENE.TFW, as DOS and Windows programs name them, updated under the names they
// have: typed in lower case where the file system ignores case, else as they stand.
TEST_P(OnFileSystem, KeepsNamesInUpperCase)
{
    const FileSystem& fs = GetParam();
    // rez 2, x 101, y 199, 1 column, 1 row: min. X = 100, max. X = 2 + 100 = 102,
    // min. Y = (1 + 199) - 2 = 198, max. Y = 200; each bound line written with its key padded.
    const std::string world = "2\n0\n0\n-2\n101\n199\n";
    const Files given = {
        {"SCENE.TFW", world},
        {"SCENE.DOC", "columns : 1\nrows : 1\nmin. X : 0\nmax. X : 0\nmin. Y : 0\nmax. Y : 0\n"}};
    const Files done = {{"SCENE.TFW", world},
                        {"SCENE.DOC", "columns : 1\r\nrows : 1\r\nmin. X      : 100.000000\r\n"
                                      "max. X      : 102.000000\r\nmin. Y      : 198.000000\r\n"
                                      "max. Y      : 200.000000\r\n"}};
    const std::string base = fs.ignores_case ? "scene" : "SCENE";
    ScratchDir dir(mount_point());
    dir.write(given);
    make_old(dir.path() + "/SCENE.DOC");
    expect_run_settled(dir, tool_command("zelmapw", {base, base}), 0, "", done);
    // The backup name as the file system sees it: a folder in another case is in its way.
    dir.lay(given);
    dir.write({{"Scene.Bak/", ""}});
    Files left = given;
    left["Scene.Bak/"] = "";
    if (fs.ignores_case)
        expect_run_settled(dir, tool_command("zelmapw", {base, base}), 1,
                           "Error:  could not rename SCENE.DOC to SCENE.BAK.\n"
                           "  SCENE.BAK is a folder: move it away, then run again\n",
                           left);
}

// Seven bytes of the old file overwritten in place while the run is in its pass, its times put
// back: on FAT the times never move on a write, on exFAT and through sshfs only by the second,
// so the bytes tell the change, read again after the pass. The run fails and puts the old file
// back with the other program's bytes, as a disk whose times tell has it, whether or not the
// pass had read past them. Once such a run exited 0 and deleted the backup that held the write,
// and then, where the pass had read past the write, left the user the new file beside it.
TEST_P(OnFileSystem, AWriteDuringThePassIsToldByTheBytes)
{
    const std::string old_doc = large_doc(80000);  // about 4 MB
    const Files given = {{"scene.tfw", example_world_file}, {"scene.doc", old_doc}};
    // In the first note, near the start, which a pass stopped at any point may have read past.
    const std::size_t at = old_doc.find("kept as it is");
    const std::string changed = old_doc.substr(0, at) + "XXXXXXX" + old_doc.substr(at + 7);
    ScratchDir dir(mount_point());
    const StartedProgram run =
        stop_in_its_pass(tool_command("zelmapw", {"scene", "scene"}), dir, "scene.bak",
                         "scene.doc.zelmap-new", [&] { dir.lay(given); });
    ASSERT_GT(run.pid, 0);
    const std::string bak = dir.path() + "/scene.bak";
    struct stat before;
    const int fd = open(bak.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fstat(fd, &before), 0);
    ASSERT_EQ(pwrite(fd, "XXXXXXX", 7, static_cast<off_t>(at)), 7);
    const timespec times[] = {before.st_atim, before.st_mtim};
    EXPECT_EQ(futimens(fd, times), 0);
    close(fd);
    ASSERT_EQ(kill(run.pid, SIGCONT), 0);
    const RunResult result = finish(run);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "Error:  another program changed scene.doc while it was read.\n"
                             "  scene.doc holds what that program left: run again\n");
    EXPECT_TRUE(holds_files(dir, {{"scene.tfw", example_world_file}, {"scene.doc", changed}}));
}

// The folder form takes exactly the rasters that single calls on their base names take: world
// files named in upper case too, which a folder that ignores case finds under the name in
// lower case, and a documentation file in upper case. FUSE numbers names, not files, so the
// two names of one file there are told apart by the folder's listing, not by their numbers.
TEST_P(OnFileSystem, TheFolderFormTakesTheRastersThatSingleCallsTake)
{
    const Files given = {{"UPPER.TFW", valley_world_file}, {"UPPER.doc", valley_doc},
                         {"q' up.TFW", valley_world_file}, {"q' up.doc", valley_doc},
                         {"low.tfw", valley_world_file},   {"low.doc", valley_doc}};
    Files updated = given;
    for (const char* doc : {"UPPER.doc", "q' up.doc", "low.doc"})
        updated[doc] = valley_new_doc();
    ScratchDir dir(mount_point());
    dir.write(given);
    for (const char* doc : {"UPPER.doc", "q' up.doc", "low.doc"})
        make_old(dir.path() + "/" + doc);
    // --check names each file that a run would change, in the order the runs end.
    const Streams check = run_with_errors(tool_command("zelmapw", {"--all", "--check", "-j1"}), dir);
    EXPECT_EQ(check.status, 3);
    EXPECT_EQ(check.errors, "3 rasters: 3 would be updated, 0 up to date, 0 failed\n");
    for (const char* doc : {"UPPER.doc\n", "q' up.doc\n", "low.doc\n"})
        EXPECT_NE(check.output.find(doc), std::string::npos) << check.output;
    EXPECT_EQ(check.output.size(), std::string("UPPER.doc\nq' up.doc\nlow.doc\n").size());
    const Streams run = run_with_errors(tool_command("zelmapw", {"--all"}), dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "3 rasters: 3 updated, 0 up to date, 0 failed\n");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (holds_hidden_file(dir) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    expect_files(dir, updated);
}

// The folder form takes what single calls on the rasters' base names take, each layout where the
// disk can make it.
TEST_P(OnFileSystem, TheFolderFormAgreesWithSingleCalls)
{
    agreement::expect_agreement([&] { return std::make_unique<ScratchDir>(mount_point()); },
                                [](const ScratchDir& dir) {
                                    const auto give_up =
                                        std::chrono::steady_clock::now() + std::chrono::seconds(10);
                                    while (holds_hidden_file(dir) &&
                                           std::chrono::steady_clock::now() < give_up)
                                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                },
                                true);
}

INSTANTIATE_TEST_SUITE_P(FuseMounts, OnFileSystem,
                         ::testing::Values(
                             FileSystem{"fat", "fusefat mkfs.vfat", true},
                             FileSystem{"exfat", "mount.exfat-fuse mkfs.exfat losetup", true},
                             FileSystem{"ntfs", "ntfs-3g mkntfs", false},
                             FileSystem{"sshfs", "sshfs sshd ssh-keygen", false}),
                         file_system_name);

}  // namespace
