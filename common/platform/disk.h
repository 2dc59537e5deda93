// The disk as the documentation file's owner and the backup steps reach it: each call of the
// platform that they make, one member each, so that a test can fail or pause any of them in the
// process. SystemDisk makes the platform's own calls, as they are.
#pragma once

#include <cstddef>
#include <string>

#include "access.h"
#include "files.h"
#include "locks.h"
#include "renames.h"

class Disk {
public:
    virtual ~Disk() = default;

    // Files and names (files.h).
    virtual SystemError open_documentation(const Folder& folder, const std::string& name,
                                           File& file) = 0;
    virtual SystemError state_of(const File& file, FileState& state) = 0;
    // Looks at whatever has the name now, while state_of follows the open file through renames;
    // comparing the two with same_file tells whether the name still stands for that file.
    virtual SystemError state_of_name(const Folder& folder, const std::string& name,
                                      FileState& state) = 0;
    virtual NameKind kind_of_name(const Folder& folder, const std::string& name) = 0;
    virtual bool name_exists(const Folder& folder, const std::string& name) = 0;
    // A failure that is unsupported() means that the file has to be created under a name instead,
    // as create_like does.
    virtual SystemError create_unnamed(const Folder& folder, File& file) = 0;
    virtual SystemError create_like(const Folder& folder, const std::string& name,
                                    const File& model, File& file) = 0;
    virtual SystemError give_name(const Folder& folder, const File& file,
                                  const std::string& name) = 0;
    // A count of 0 is the end of the file and no failure, and a count below `size` is not yet the
    // end: 10 bytes read through a buffer of 4 can come as 4, 4, 2 and then 0.
    virtual ErrorOr<std::size_t, SystemError> read_some(File& file, char* buffer,
                                                        std::size_t size) = 0;
    virtual SystemError rewind_file(File& file) = 0;
    virtual SystemError sync_file(File& file) = 0;
    virtual SystemError close_file(File& file) = 0;
    virtual SystemError remove_file(const Folder& folder, const std::string& name) = 0;
    virtual SystemError sync_folder(const Folder& folder) = 0;

    // Locks, and what the file system says of them and of its times (locks.h).
    virtual ErrorOr<Lock, SystemError> lock_file(File& file) = 0;
    virtual bool locks_may_go_unseen(const Folder& folder) = 0;
    virtual FolderFacts facts_of(const Folder& folder) = 0;

    // Renames, and the refusals that can be foreseen (renames.h).
    virtual SystemError rename_noreplace(const Folder& folder, const std::string& from,
                                         const std::string& to) = 0;
    virtual SystemError foresee_rename_refusal(const Folder& folder, const File& file) = 0;
    virtual SystemError foresee_creation_refusal(const Folder& folder,
                                                 const std::string& name) = 0;
    virtual SystemError foresee_group_refusal(const Folder& folder, const File& file) = 0;

    // Access and attributes (access.h).
    virtual GivenAccess give_access_of(const File& model, File& file, OwedBits& owed) = 0;
    virtual SystemError owners_of(const File& model, const File& file, std::string& old_owner,
                                  std::string& new_owner) = 0;
    virtual SystemError give_owed_bits(File& file, const OwedBits& owed) = 0;
};

// The platform's disk.
class SystemDisk final : public Disk {
public:
    SystemError open_documentation(const Folder& folder, const std::string& name,
                                   File& file) override;
    // Within this class the plain name state_of finds the member, not the function of files.h, so
    // a definition that forwards must write ::state_of or it calls itself; the same goes for the
    // other members that share a function's name.
    SystemError state_of(const File& file, FileState& state) override;
    SystemError state_of_name(const Folder& folder, const std::string& name,
                              FileState& state) override;
    NameKind kind_of_name(const Folder& folder, const std::string& name) override;
    bool name_exists(const Folder& folder, const std::string& name) override;
    SystemError create_unnamed(const Folder& folder, File& file) override;
    SystemError create_like(const Folder& folder, const std::string& name, const File& model,
                            File& file) override;
    SystemError give_name(const Folder& folder, const File& file,
                          const std::string& name) override;
    ErrorOr<std::size_t, SystemError> read_some(File& file, char* buffer,
                                                std::size_t size) override;
    SystemError rewind_file(File& file) override;
    SystemError sync_file(File& file) override;
    // The destructor of File closes unchecked, so a failure at closing is seen only through this
    // call.
    SystemError close_file(File& file) override;
    SystemError remove_file(const Folder& folder, const std::string& name) override;
    SystemError sync_folder(const Folder& folder) override;
    // A lock held elsewhere comes back as the value HeldByAnother, not as a failure, so success
    // alone does not mean that the lock was taken.
    ErrorOr<Lock, SystemError> lock_file(File& file) override;
    bool locks_may_go_unseen(const Folder& folder) override;
    FolderFacts facts_of(const Folder& folder) override;
    SystemError rename_noreplace(const Folder& folder, const std::string& from,
                                 const std::string& to) override;
    SystemError foresee_rename_refusal(const Folder& folder, const File& file) override;
    SystemError foresee_creation_refusal(const Folder& folder, const std::string& name) override;
    SystemError foresee_group_refusal(const Folder& folder, const File& file) override;
    // On POSIX a model of mode 04755 gives the file 0755 now and, if the owner was kept, leaves
    // 04755 in `owed.mode`. `owed` is filled but never cleared, so each new file needs a fresh
    // one.
    GivenAccess give_access_of(const File& model, File& file, OwedBits& owed) override;
    SystemError owners_of(const File& model, const File& file, std::string& old_owner,
                          std::string& new_owner) override;
    // On POSIX the mode is read back after it is set, so a set-ID bit that the system silently
    // dropped comes back as a failure.
    SystemError give_owed_bits(File& file, const OwedBits& owed) override;
};
