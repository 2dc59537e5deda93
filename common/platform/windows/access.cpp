// Access on Windows: the new file given the old one's alternate data streams, access control
// list, owner and read-only attribute, each read back.
#include "windows_private.h"

namespace {

// A file system that keeps no security (FAT, exFAT) or no streams answers so.
bool not_kept_here(DWORD error)
{
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_PARAMETER;
}

// The parts of a file's security descriptor that `parts` names, self-relative; empty where the
// file system keeps none, with no failure.
SystemError security_of(HANDLE handle, SECURITY_INFORMATION parts, std::string& descriptor)
{
    descriptor.assign(256, '\0');
    for (;;) {
        DWORD needed = 0;
        if (GetKernelObjectSecurity(handle, parts, descriptor.data(),
                                    static_cast<DWORD>(descriptor.size()), &needed)) {
            descriptor.resize(GetSecurityDescriptorLength(descriptor.data()));
            return {};
        }
        const DWORD error = GetLastError();
        if (error != ERROR_INSUFFICIENT_BUFFER || needed <= descriptor.size()) {
            descriptor.clear();
            return not_kept_here(error) ? SystemError() : SystemError::of_last_call();
        }
        descriptor.resize(needed);
    }
}

PSID owner_in(const std::string& descriptor)
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    auto* sd = const_cast<char*>(descriptor.data());
    return GetSecurityDescriptorOwner(sd, &owner, &defaulted) ? owner : nullptr;
}

bool same_owner(const std::string& a, const std::string& b)
{
    const PSID first = owner_in(a);
    const PSID second = owner_in(b);
    return first == nullptr || second == nullptr ? first == second : EqualSid(first, second) != 0;
}

// The access control list, and whether it is protected from its folder's and inherits
// automatically, as bytes to compare.
std::string access_list_in(const std::string& descriptor)
{
    auto* sd = const_cast<char*>(descriptor.data());
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    if (!GetSecurityDescriptorControl(sd, &control, &revision) ||
        !GetSecurityDescriptorDacl(sd, &present, &list, &defaulted))
        return {};
    const SECURITY_DESCRIPTOR_CONTROL counted =
        control & (SE_DACL_PRESENT | SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED);
    std::string bytes(reinterpret_cast<const char*>(&counted), sizeof counted);
    if (present && list != nullptr)
        bytes.append(reinterpret_cast<const char*>(list), list->AclSize);
    return bytes;
}

// The names of a file's alternate data streams (":name:$DATA"), none where the file system
// keeps none.
SystemError streams_of(HANDLE handle, std::vector<std::wstring>& streams)
{
    std::vector<char> buffer(4096);
    while (!GetFileInformationByHandleEx(handle, FileStreamInfo, buffer.data(),
                                         static_cast<DWORD>(buffer.size()))) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF || not_kept_here(error))
            return {};  // no stream at all, as a folder has, or none kept here
        if (error != ERROR_MORE_DATA || buffer.size() >= (1u << 26))
            return SystemError::of_last_call();
        buffer.resize(buffer.size() * 4);
    }
    for (std::size_t at = 0;;) {
        const auto* stream = reinterpret_cast<const FILE_STREAM_INFO*>(buffer.data() + at);
        std::wstring name(stream->StreamName, stream->StreamNameLength / sizeof(wchar_t));
        if (name != L"::$DATA")
            streams.push_back(std::move(name));
        if (stream->NextEntryOffset == 0)
            return {};
        at += stream->NextEntryOffset;
    }
}

// The path by which a file is open now, for opening its streams.
SystemError path_of(HANDLE handle, std::wstring& path)
{
    path.assign(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (length == 0)
            return SystemError::of_last_call();
        if (length < path.size()) {
            path.resize(length);
            return {};
        }
        path.resize(length + 1);
    }
}

bool copy_handle_bytes(HANDLE from, HANDLE to)
{
    std::vector<char> buffer(1u << 16);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return false;
        if (got == 0)
            return true;
        if (!write_handle(to, buffer.data(), got))
            return false;
    }
}

// Copies every alternate data stream of `model` to `file`, which has none yet.
SystemError copy_streams(HANDLE model, HANDLE file)
{
    std::vector<std::wstring> streams;
    if (const SystemError error = streams_of(model, streams))
        return error;
    if (streams.empty())
        return {};
    std::wstring from;
    std::wstring to;
    if (const SystemError error = path_of(model, from))
        return error;
    if (const SystemError error = path_of(file, to))
        return error;
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    for (const std::wstring& stream : streams) {
        const HANDLE source = CreateFileW((from + stream).c_str(), GENERIC_READ, sharing, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (source == INVALID_HANDLE_VALUE)
            return SystemError::of_last_call();
        const HANDLE copy = CreateFileW((to + stream).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const bool copied = copy != INVALID_HANDLE_VALUE && copy_handle_bytes(source, copy);
        const SystemError error = copied ? SystemError() : SystemError::of_last_call();
        CloseHandle(source);
        if (copy != INVALID_HANDLE_VALUE && !CloseHandle(copy) && !error)
            return SystemError::of_last_call();
        if (error)
            return error;
    }
    return {};
}

// Gives `file` `model`'s access control list, exactly as it is (what the list inherits from the
// folder included, which is the same folder's), and checks it by reading it back.
GivenAccess give_access_list(HANDLE file, const std::string& wanted)
{
    std::string had;
    if (const SystemError error = security_of(file, DACL_SECURITY_INFORMATION, had))
        return {Access::AccessListNotKept, error};
    if (access_list_in(had) == access_list_in(wanted))
        return {Access::Kept, {}};
    auto* sd = const_cast<char*>(wanted.data());
    if (!SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, sd))
        return {Access::AccessListNotKept, SystemError::of_last_call()};
    std::string given;
    if (const SystemError error = security_of(file, DACL_SECURITY_INFORMATION, given))
        return {Access::AccessListNotKept, error};
    if (access_list_in(given) != access_list_in(wanted)) {
        SetLastError(ERROR_ACCESS_DENIED);  // the system kept another list than the one given
        return {Access::AccessListNotKept, SystemError::of_last_call()};
    }
    return {Access::Kept, {}};
}

// Gives `file` `model`'s owner, and its primary group with it, where the user may; whether the
// owner is the old one's is read back, as a system may pass over an owner that it keeps no
// record of.
bool give_owner(HANDLE file, const std::string& wanted)
{
    if (owner_in(wanted) == nullptr)
        return true;  // no owner to keep
    std::string had;
    if (!security_of(file, OWNER_SECURITY_INFORMATION, had) && same_owner(had, wanted))
        return true;
    auto* sd = const_cast<char*>(wanted.data());
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION;
    if (!SetKernelObjectSecurity(file, parts, sd) &&
        !SetKernelObjectSecurity(file, OWNER_SECURITY_INFORMATION, sd))
        return false;
    std::string given;
    return !security_of(file, OWNER_SECURITY_INFORMATION, given) && same_owner(given, wanted);
}

}  // namespace

// The new file gets the old one's alternate data streams, access control list and owner (where
// the user may give it), and then its read-only attribute; the hidden and system ones it got
// from create_like.
GivenAccess give_access_of(const File& model, File& file, OwedBits&)
{
    const HANDLE from = handle_of(model);
    const HANDLE to = handle_of(file);
    if (const SystemError error = copy_streams(from, to))
        return {Access::StreamsNotKept, error};
    std::string wanted;
    const SECURITY_INFORMATION parts =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (const SystemError error = security_of(from, parts, wanted))
        return {Access::AccessListNotKept, error};
    bool owner_kept = true;
    if (!wanted.empty()) {
        const GivenAccess list = give_access_list(to, wanted);
        if (list.access != Access::Kept)
            return list;
        owner_kept = give_owner(to, wanted);
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(from, &information))
        return {Access::AttributesNotKept, SystemError::of_last_call()};
    if (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic;
        if (!GetFileInformationByHandleEx(to, FileBasicInfo, &basic, sizeof basic))
            return {Access::AttributesNotKept, SystemError::of_last_call()};
        basic.FileAttributes |= FILE_ATTRIBUTE_READONLY;
        if (!SetFileInformationByHandle(to, FileBasicInfo, &basic, sizeof basic))
            return {Access::AttributesNotKept, SystemError::of_last_call()};
    }
    return {owner_kept ? Access::Kept : Access::OwnerNotKept, {}};
}

namespace {

// An owner by its account's name, "DOMAIN\\name", or by its SID where no account has it.
std::string name_of_owner(const std::string& descriptor)
{
    const PSID owner = owner_in(descriptor);
    if (owner == nullptr)
        return "nobody";
    wchar_t name[256];
    wchar_t domain[256];
    DWORD name_size = 256;
    DWORD domain_size = 256;
    SID_NAME_USE use;
    if (LookupAccountSidW(nullptr, owner, name, &name_size, domain, &domain_size, &use)) {
        const std::string account = narrow(name);
        return domain_size > 0 && domain[0] != L'\0' ? narrow(domain) + "\\" + account : account;
    }
    wchar_t* sid = nullptr;
    if (!ConvertSidToStringSidW(owner, &sid))
        return "an unknown account";
    std::string text = narrow(sid);
    LocalFree(sid);
    return text;
}

}  // namespace

SystemError owners_of(const File& model, const File& file, std::string& old_owner,
                      std::string& new_owner)
{
    std::string had;
    std::string has;
    if (const SystemError error = security_of(handle_of(model), OWNER_SECURITY_INFORMATION, had))
        return error;
    if (const SystemError error = security_of(handle_of(file), OWNER_SECURITY_INFORMATION, has))
        return error;
    old_owner = name_of_owner(had);
    new_owner = name_of_owner(has);
    return {};
}

SystemError give_owed_bits(File&, const OwedBits&) { return {}; }
