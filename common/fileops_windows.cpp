// File operations on Windows, through the wide-character API so that names with letters
// outside ASCII work: names travel through the program as UTF-8 and are widened here. Files
// are read and written as raw bytes; the text layer alone turns line ends.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "fileops.h"

namespace {

HANDLE handle_of(const File& file) { return reinterpret_cast<HANDLE>(file.handle_); }

std::wstring widen(std::string_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string narrow(const wchar_t* text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
    utf8.pop_back();  // the terminating null
    return utf8;
}

// Another program, such as a virus scanner, may hold a file for a moment: an operation refused
// for a sharing violation is tried again for about half a second.
template <class Operation>
bool retry_while_shared(Operation operation)
{
    for (int attempt = 0;; ++attempt) {
        if (operation())
            return true;
        const DWORD error = GetLastError();
        const bool shared = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        if (!shared || attempt == 10)
            return false;
        Sleep(50);
    }
}

bool write_handle(HANDLE handle, const char* data, std::size_t size)
{
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(handle, data, chunk, &put, nullptr) || put == 0)
            return false;
        data += put;
        size -= put;
    }
    return true;
}

bool delete_now(const std::wstring& name)
{
    return retry_while_shared([&] { return DeleteFileW(name.c_str()) != 0; });
}

// The attributes that a new documentation file takes over from the old one.
constexpr DWORD kept_attributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

}  // namespace

File::~File()
{
    if (is_open())
        CloseHandle(handle_of(*this));
}

bool open_for_reading(const std::string& path, File& file)
{
    const HANDLE handle =
        CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    file.handle_ = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

bool create_like(const std::string& path, const File& model, File& file)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle_of(model), &information))
        return false;
    // A file created read-only can still be written through the handle that created it.
    const DWORD attributes = information.dwFileAttributes & kept_attributes;
    const HANDLE handle =
        CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    file.handle_ = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

std::ptrdiff_t read_some(File& file, char* buffer, std::size_t size)
{
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handle_of(file), buffer, wanted, &got, nullptr))
        return -1;
    return static_cast<std::ptrdiff_t>(got);
}

bool write_all(File& file, const char* data, std::size_t size)
{
    return write_handle(handle_of(file), data, size);
}

bool sync_file(File& file) { return FlushFileBuffers(handle_of(file)) != 0; }

bool close_file(File& file)
{
    const HANDLE handle = handle_of(file);
    file.handle_ = File::closed;
    return CloseHandle(handle) != 0;
}

bool rename_noreplace(const std::string& from, const std::string& to)
{
    const std::wstring old_name = widen(from);
    const std::wstring new_name = widen(to);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the new name exists.
    return retry_while_shared([&] { return MoveFileExW(old_name.c_str(), new_name.c_str(), 0) != 0; });
}

bool remove_file(const std::string& path)
{
    const std::wstring name = widen(path);
    if (delete_now(name))
        return true;
    if (GetLastError() != ERROR_ACCESS_DENIED)
        return false;
    // A read-only file is deleted only once it is writable; if that fails, it stays read-only.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0)
        return false;
    if (!SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
        return false;
    if (delete_now(name))
        return true;
    SetFileAttributesW(name.c_str(), attributes);
    return false;
}

bool write_standard_output(std::string_view text)
{
    // Messages end in carriage return and line feed, as text-mode output writes them here.
    std::string lines;
    for (char c : text) {
        if (c == '\n')
            lines += '\r';
        lines += c;
    }
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    if (GetConsoleMode(out, &mode)) {
        const std::wstring wide = widen(lines);
        DWORD put = 0;
        return WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &put, nullptr) &&
               put == wide.size();
    }
    return write_handle(out, lines.data(), lines.size());
}

std::vector<std::string> command_line_arguments(int argc, char* argv[])
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}
