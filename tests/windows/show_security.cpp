// A helper of the end-to-end tests of the Windows build: prints a file's owner, primary group
// and access control list as Windows programs see them, in the system's string form.
//   show_security FILE
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <vector>

int wmain(int argc, wchar_t* argv[])
{
    if (argc != 2)
        return 2;
    const HANDLE file = CreateFileW(argv[1], READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    const SECURITY_INFORMATION parts =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    std::vector<char> descriptor(65536);
    DWORD needed = 0;
    if (!GetKernelObjectSecurity(file, parts, descriptor.data(),
                                 static_cast<DWORD>(descriptor.size()), &needed))
        return 1;
    wchar_t* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                              parts, &text, nullptr))
        return 1;
    std::printf("%ls\n", text);
    LocalFree(text);
    return CloseHandle(file) ? 0 : 1;
}
