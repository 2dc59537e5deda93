// The file operations of the backup protocol: the one piece that differs between platforms.
// Every operation reports failure as false (or -1); none of them prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An open file. Closed by close_file; one still open when destroyed is closed unchecked,
// which only happens on a path that has already failed.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool is_open() const { return handle_ != closed; }

    static constexpr std::intptr_t closed = -1;
    std::intptr_t handle_ = closed;  // the platform's descriptor or handle
};

bool open_for_reading(const std::string& path, File& file);

// Creates `path`, which must not exist yet, for writing, with the permission bits of `model`
// and, where the process may set them, its owner and group. On failure nothing is left behind.
bool create_like(const std::string& path, const File& model, File& file);

// Reads up to `size` bytes: how many, 0 at the end of the file, -1 on an error.
std::ptrdiff_t read_some(File& file, char* buffer, std::size_t size);
bool write_all(File& file, const char* data, std::size_t size);
// Makes what was written durable on the disk.
bool sync_file(File& file);
bool close_file(File& file);

// Gives `from` the name `to`; fails, changing nothing, when `to` already exists.
bool rename_noreplace(const std::string& from, const std::string& to);
bool remove_file(const std::string& path);

bool write_standard_output(std::string_view text);

// The program's arguments as UTF-8, the program's name first.
std::vector<std::string> command_line_arguments(int argc, char* argv[]);
