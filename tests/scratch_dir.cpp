// A scratch folder for tests.
#include "scratch_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

// Makes a uniquely named folder on the real file system, fills it from a map of names to bytes and
// reads it back in the same form, so that a test can compare a whole folder in one step. The
// constructors set path_, and the other methods build their paths from it. A folder that cannot be
// made throws, while writing, reading and the mode and owner calls record a test failure.
ScratchDir::ScratchDir()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelmap-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
}

ScratchDir::ScratchDir(const std::string& inside)
{
    std::string pattern = inside + "/zelmap-test-XXXXXX";
    // mkdtemp overwrites the six X's in place, so the pattern must be writable and holds the real
    // name afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch folder in " + inside);
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code error;
    // With an error code a failed removal does not throw; an exception leaving a destructor would
    // end the program.
    std::filesystem::remove_all(path_, error);
    if (error)
        ADD_FAILURE() << "could not remove " << path_ << ": " << error.message();
}

void ScratchDir::clear() const
{
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        std::filesystem::remove_all(entry.path());
}

void ScratchDir::write(const Files& files) const
{
    // The map's order puts "sub/" before "sub/a.doc", so a folder is made before the files in it.
    for (const auto& [name, bytes] : files) {
        if (!name.empty() && name.back() == '/') {  // a folder, as read() names one
            ASSERT_EQ(mkdir((path_ + "/" + name).c_str(), 0755), 0) << name;
            continue;
        }
        std::ofstream out(path_ + "/" + name, std::ios::binary);
        out << bytes;
        ASSERT_TRUE(out.good()) << name;
    }
}

Files ScratchDir::read(const std::string& sub) const
{
    Files files;
    const std::string path = sub.empty() ? path_ : path_ + "/" + sub;
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) {
        ADD_FAILURE() << "cannot list " << path;
        return files;
    }
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat status;
        // lstat does not follow links: a link to a folder is not listed as one.
        if (lstat((path + "/" + name).c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            files[name + "/"] = "";
            continue;
        }
        std::ifstream in(path + "/" + name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[name] = bytes.str();
    }
    closedir(folder);
    return files;
}

unsigned ScratchDir::mode(const std::string& name) const
{
    struct stat status;
    if (stat((path_ + "/" + name).c_str(), &status) != 0) {
        ADD_FAILURE() << "no file " << name;
        return 0;
    }
    // Drops the file type and keeps the set-id and sticky bits: 0100644 gives 0644.
    return status.st_mode & 07777;
}

void ScratchDir::set_mode(const std::string& name, unsigned mode) const
{
    ASSERT_EQ(chmod((path_ + "/" + name).c_str(), mode), 0) << name;
}

std::string ScratchDir::owner(const std::string& name) const
{
    struct stat status;
    if (stat((path_ + "/" + name).c_str(), &status) != 0) {
        ADD_FAILURE() << "no file " << name;
        return {};
    }
    return std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid);
}
