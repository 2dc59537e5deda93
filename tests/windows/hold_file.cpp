// A helper of the end-to-end tests of the Windows build: holds a file open without sharing, as a
// virus scanner may, for a number of milliseconds. It creates a marker file once the file is
// held, so that a test knows when to start the tool.
//   hold_file FILE MARKER MILLISECONDS
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t* argv[])
{
    if (argc != 4)
        return 2;
    const HANDLE held =
        CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE)
        return 1;
    const HANDLE marker =
        CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(marker);
    Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10)));
    return CloseHandle(held) ? 0 : 1;
}
