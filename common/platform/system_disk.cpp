// The platform's disk: each member the platform's call of the same name, for both platforms.
#include "disk.h"

SystemError SystemDisk::open_documentation(const Folder& folder, const std::string& name,
                                           File& file)
{
    // The leading :: reaches the platform's free function; the bare name would find this member
    // first and call it again without end.
    return ::open_documentation(folder, name, file);
}

SystemError SystemDisk::state_of(const File& file, FileState& state)
{
    // On Windows a write time of 25,000,000 ticks of 100 ns comes out as 2 seconds and 500,000,000
    // nanoseconds.
    return ::state_of(file, state);
}

SystemError SystemDisk::state_of_name(const Folder& folder, const std::string& name,
                                      FileState& state)
{
    return ::state_of_name(folder, name, state);
}

NameKind SystemDisk::kind_of_name(const Folder& folder, const std::string& name)
{
    return ::kind_of_name(folder, name);
}

bool SystemDisk::name_exists(const Folder& folder, const std::string& name)
{
    return ::name_exists(folder, name);
}

SystemError SystemDisk::create_unnamed(const Folder& folder, File& file)
{
    // Fails on Windows with ERROR_NOT_SUPPORTED, as give_name does, so a caller needs create_like
    // there.
    return ::create_unnamed(folder, file);
}

SystemError SystemDisk::create_like(const Folder& folder, const std::string& name,
                                    const File& model, File& file)
{
    // On Windows a taken name fails the call, and a read-only model's attribute is held back until
    // give_access_of.
    return ::create_like(folder, name, model, file);
}

SystemError SystemDisk::give_name(const Folder& folder, const File& file, const std::string& name)
{
    return ::give_name(folder, file, name);
}

ErrorOr<std::size_t, SystemError> SystemDisk::read_some(File& file, char* buffer,
                                                        std::size_t size)
{
    // May give fewer bytes than asked: Windows reads at most 1 GiB a call, and 0 bytes means the
    // end of the file.
    return ::read_some(file, buffer, size);
}

SystemError SystemDisk::rewind_file(File& file) { return ::rewind_file(file); }

SystemError SystemDisk::sync_file(File& file) { return ::sync_file(file); }

// Windows marks the file closed before the handle goes, so that even after a failure the
// destructor does not close it twice.
SystemError SystemDisk::close_file(File& file) { return ::close_file(file); }

SystemError SystemDisk::remove_file(const Folder& folder, const std::string& name)
{
    return ::remove_file(folder, name);
}

SystemError SystemDisk::sync_folder(const Folder& folder) { return ::sync_folder(folder); }

ErrorOr<Lock, SystemError> SystemDisk::lock_file(File& file) { return ::lock_file(file); }

bool SystemDisk::locks_may_go_unseen(const Folder& folder)
{
    return ::locks_may_go_unseen(folder);
}

// The free function has another name, so no :: is needed here.
FolderFacts SystemDisk::facts_of(const Folder& folder) { return facts_of_folder(folder); }

SystemError SystemDisk::rename_noreplace(const Folder& folder, const std::string& from,
                                         const std::string& to)
{
    // On POSIX, EEXIST from renameat2 is returned at once; only EINVAL or ENOSYS leads on to the
    // hard link.
    return ::rename_noreplace(folder, from, to);
}

SystemError SystemDisk::foresee_rename_refusal(const Folder& folder, const File& file)
{
    return ::foresee_rename_refusal(folder, file);
}

SystemError SystemDisk::foresee_creation_refusal(const Folder& folder, const std::string& name)
{
    return ::foresee_creation_refusal(folder, name);
}

SystemError SystemDisk::foresee_group_refusal(const Folder& folder, const File& file)
{
    // On POSIX, a folder or file whose status cannot be read counts as no refusal.
    return ::foresee_group_refusal(folder, file);
}

GivenAccess SystemDisk::give_access_of(const File& model, File& file, OwedBits& owed)
{
    // On Windows `owed` stays untouched, and OwnerNotKept is returned only once streams, access
    // list and attributes are in place.
    return ::give_access_of(model, file, owed);
}

SystemError SystemDisk::owners_of(const File& model, const File& file, std::string& old_owner,
                                  std::string& new_owner)
{
    // On Windows both names are set only after both descriptors are read, so a failure leaves them
    // as they were.
    return ::owners_of(model, file, old_owner, new_owner);
}

SystemError SystemDisk::give_owed_bits(File& file, const OwedBits& owed)
{
    return ::give_owed_bits(file, owed);
}
