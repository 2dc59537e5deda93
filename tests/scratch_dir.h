// A scratch folder for tests that work on real files, in the process or through the programs.
#pragma once

#include <map>
#include <string>

// File names in the folder and their exact bytes.
using Files = std::map<std::string, std::string>;

// A fresh temporary folder, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    // One inside the folder `inside`, such as a file system mounted for a test.
    explicit ScratchDir(const std::string& inside);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // Removes everything in the folder.
    void clear() const;
    // Removes everything in the folder, then writes `files`.
    void lay(const Files& files) const
    {
        clear();
        write(files);
    }
    // Writes each file; a name that ends in a slash is made a folder.
    void write(const Files& files) const;
    // The regular files in the folder, or in its sub-folder `folder`; a folder in it is listed
    // as "<name>/" with no bytes.
    Files read(const std::string& folder = "") const;
    // The permission bits of a file in the folder.
    unsigned mode(const std::string& name) const;
    void set_mode(const std::string& name, unsigned mode) const;
    // The owner and group of a file in the folder, as "uid:gid".
    std::string owner(const std::string& name) const;

private:
    std::string path_;
};
