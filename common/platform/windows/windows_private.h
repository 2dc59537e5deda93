// What the Windows files of the platform layer share, and no other file sees: the system's
// headers, names widened from UTF-8 and narrowed back, a file's handle, a call's result as a
// failure, whole writes, and the retry of an operation that another program's hold refused.
#pragma once

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <shellapi.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"
#include "write_loop.h"

// A folder as Windows holds it: its handle, and its part of the names in it, which the system's
// calls take whole.
struct HeldFolder {
    HANDLE handle;
    std::string prefix;
};

// What a file, a folder and a listing hold: a handle, a HeldFolder, the listing's state.
struct PlatformAccess {
    static std::intptr_t& handle(File& file) { return file.handle_; }
    static std::intptr_t handle(const File& file) { return file.handle_; }
    static const HeldFolder& held(const Folder& folder)
    {
        return *reinterpret_cast<const HeldFolder*>(folder.handle_);
    }
    // Makes the closed `folder` hold `handle`, which it then closes; the handle is closed here
    // where the hold cannot be made.
    static void hold(Folder& folder, HANDLE handle, std::string prefix)
    {
        folder = Folder();
        try {
            folder.handle_ = reinterpret_cast<std::intptr_t>(new HeldFolder{handle, std::move(prefix)});
        } catch (...) {
            CloseHandle(handle);
            throw;
        }
    }
    static std::intptr_t& state(FolderListing& listing) { return listing.state_; }
    static std::intptr_t state(const FolderListing& listing) { return listing.state_; }
};

inline HANDLE handle_of(const File& file) { return reinterpret_cast<HANDLE>(PlatformAccess::handle(file)); }
inline HANDLE folder_handle(const Folder& folder) { return PlatformAccess::held(folder).handle; }
inline const std::string& folder_prefix(const Folder& folder)
{
    return PlatformAccess::held(folder).prefix;
}

// A call's result as a failure: none where it succeeded.
inline SystemError unless(bool succeeded)
{
    return succeeded ? SystemError() : SystemError::of_last_call();
}

// Names as the wide-character API takes them, and back.
std::wstring widen(std::string_view text);
std::string narrow(const wchar_t* text);

// A name of a folder, given whole.
std::wstring path_in(const Folder& folder, const std::string& name);

// Whole writes to a handle, resumed after partial ones.
bool write_handle(HANDLE handle, const char* data, std::size_t size);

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
