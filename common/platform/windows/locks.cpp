// Locks on Windows, and what the file system says of its times.
#include "windows_private.h"

// One byte far beyond the end of any file: the lock keeps other runs out as an advisory lock
// would, while reads of the file's bytes, which a lock on them would refuse to every other
// handle, the run's own second look at the file among them, go on.
bool lock_handle(HANDLE handle)
{
    OVERLAPPED at = {};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) !=
           0;
}

ErrorOr<Lock, SystemError> lock_file(File& file)
{
    if (lock_handle(handle_of(file)))
        return Lock::Taken;
    if (GetLastError() == ERROR_LOCK_VIOLATION)
        return Lock::HeldByAnother;
    return SystemError::of_last_call();
}

// Locks on a share are the server's, and every client sees them.
bool locks_may_go_unseen(const Folder&) { return false; }

FolderFacts facts_of_folder(const Folder& folder)
{
    FolderFacts facts;
    wchar_t system[MAX_PATH + 1] = {};
    DWORD longest = 0;
    if (!GetVolumeInformationByHandleW(folder_handle(folder), nullptr, 0, nullptr, &longest,
                                       nullptr, system, MAX_PATH + 1))
        return facts;
    const std::wstring_view name(system);
    facts.writes_move_times = name == L"NTFS" || name == L"ReFS";
    facts.longest_name = longest;
    return facts;
}
