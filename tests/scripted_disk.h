// A disk for in-process tests of the documentation file's owner and the backup steps: the
// system's own, but that a script fails any call of, or lets the test act on the files right
// before it, as another program would in a pause of the run; and, where asked, a disk whose
// times tell no write, as FAT through FUSE has it.
#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/disk.h"

enum class DiskCall {
    OpenDocumentation,
    StateOf,
    StateOfName,
    KindOfName,
    NameExists,
    CreateUnnamed,
    CreateLike,
    GiveName,
    ReadSome,
    Rewind,
    SyncFile,
    Close,
    Remove,
    SyncFolder,
    Lock,
    Rename,
    ForeseeRename,
    ForeseeCreation,
    ForeseeGroup,
    GiveAccess,
    OwnersOf,
    GiveOwedBits,
};

// One line of a script: at the `occurrence`th call of `call` on `name` (the name in the
// folder, for a call on an open file the name it was opened, made or last renamed under, ""
// for a new file not yet named; for a rename the name it renames), `before` is done first, and
// then the call fails with `fail_with` (an errno) where that is not 0.
struct ScriptLine {
    DiskCall call;
    std::string name;
    int occurrence = 1;
    int fail_with = 0;
    std::function<void()> before = {};
};

class ScriptedDisk final : public Disk {
public:
    explicit ScriptedDisk(std::vector<ScriptLine> script = {}) : script_(std::move(script)) {}

    // The file system's times tell no write: none are given, and the run tells a change by the
    // bytes.
    bool times_tell = true;
    // Locks held on other machines may go unseen, as on a network file system.
    bool locks_unseen = false;

    // How many calls of `call` were made on `name`.
    int calls(DiskCall call, const std::string& name) const
    {
        const auto found = counts_.find({call, name});
        return found == counts_.end() ? 0 : found->second;
    }

    SystemError open_documentation(const Folder& folder, const std::string& name,
                                   File& file) override
    {
        if (SystemError error = at(DiskCall::OpenDocumentation, name))
            return error;
        const SystemError error = system_.open_documentation(folder, name, file);
        if (!error)
            names_[&file] = name;
        return error;
    }
    SystemError state_of(const File& file, FileState& state) override
    {
        if (SystemError error = at(DiskCall::StateOf, name_of(file)))
            return error;
        return without_times(system_.state_of(file, state), state);
    }
    SystemError state_of_name(const Folder& folder, const std::string& name,
                              FileState& state) override
    {
        if (SystemError error = at(DiskCall::StateOfName, name))
            return error;
        return without_times(system_.state_of_name(folder, name, state), state);
    }
    NameKind kind_of_name(const Folder& folder, const std::string& name) override
    {
        if (at(DiskCall::KindOfName, name))
            return NameKind::Unknown;
        return system_.kind_of_name(folder, name);
    }
    bool name_exists(const Folder& folder, const std::string& name) override
    {
        (void)at(DiskCall::NameExists, name);
        return system_.name_exists(folder, name);
    }
    SystemError create_unnamed(const Folder& folder, File& file) override
    {
        if (SystemError error = at(DiskCall::CreateUnnamed, ""))
            return error;
        const SystemError error = system_.create_unnamed(folder, file);
        if (!error)
            names_[&file] = "";
        return error;
    }
    SystemError create_like(const Folder& folder, const std::string& name, const File& model,
                            File& file) override
    {
        if (SystemError error = at(DiskCall::CreateLike, name))
            return error;
        const SystemError error = system_.create_like(folder, name, model, file);
        if (!error)
            names_[&file] = name;
        return error;
    }
    SystemError give_name(const Folder& folder, const File& file,
                          const std::string& name) override
    {
        if (SystemError error = at(DiskCall::GiveName, name))
            return error;
        const SystemError error = system_.give_name(folder, file, name);
        if (!error)
            names_[&file] = name;
        return error;
    }
    ErrorOr<std::size_t, SystemError> read_some(File& file, char* buffer,
                                                std::size_t size) override
    {
        if (SystemError error = at(DiskCall::ReadSome, name_of(file)))
            return error;
        return system_.read_some(file, buffer, size);
    }
    SystemError rewind_file(File& file) override
    {
        if (SystemError error = at(DiskCall::Rewind, name_of(file)))
            return error;
        return system_.rewind_file(file);
    }
    SystemError sync_file(File& file) override
    {
        if (SystemError error = at(DiskCall::SyncFile, name_of(file)))
            return error;
        return system_.sync_file(file);
    }
    SystemError close_file(File& file) override
    {
        if (!file.is_open())
            return system_.close_file(file);
        const std::string name = name_of(file);
        names_.erase(&file);
        if (SystemError error = at(DiskCall::Close, name)) {
            (void)system_.close_file(file);  // the descriptor goes all the same, as close's does
            return error;
        }
        return system_.close_file(file);
    }
    SystemError remove_file(const Folder& folder, const std::string& name) override
    {
        if (SystemError error = at(DiskCall::Remove, name))
            return error;
        return system_.remove_file(folder, name);
    }
    SystemError sync_folder(const Folder& folder) override
    {
        if (SystemError error = at(DiskCall::SyncFolder, ""))
            return error;
        return system_.sync_folder(folder);
    }
    ErrorOr<Lock, SystemError> lock_file(File& file) override
    {
        if (SystemError error = at(DiskCall::Lock, name_of(file)))
            return error;
        return system_.lock_file(file);
    }
    bool locks_may_go_unseen(const Folder&) override { return locks_unseen; }
    FolderFacts facts_of(const Folder& folder) override
    {
        FolderFacts facts = system_.facts_of(folder);
        facts.writes_move_times = facts.writes_move_times && times_tell;
        return facts;
    }
    SystemError rename_noreplace(const Folder& folder, const std::string& from,
                                 const std::string& to) override
    {
        if (SystemError error = at(DiskCall::Rename, from))
            return error;
        const SystemError error = system_.rename_noreplace(folder, from, to);
        if (!error) {
            for (auto& [file, name] : names_) {
                if (name == from)
                    name = to;
            }
        }
        return error;
    }
    SystemError foresee_rename_refusal(const Folder& folder, const File& file) override
    {
        if (SystemError error = at(DiskCall::ForeseeRename, name_of(file)))
            return error;
        return system_.foresee_rename_refusal(folder, file);
    }
    SystemError foresee_creation_refusal(const Folder& folder, const std::string& name) override
    {
        if (SystemError error = at(DiskCall::ForeseeCreation, name))
            return error;
        return system_.foresee_creation_refusal(folder, name);
    }
    SystemError foresee_group_refusal(const Folder& folder, const File& file) override
    {
        if (SystemError error = at(DiskCall::ForeseeGroup, name_of(file)))
            return error;
        return system_.foresee_group_refusal(folder, file);
    }
    GivenAccess give_access_of(const File& model, File& file, OwedBits& owed) override
    {
        if (SystemError error = at(DiskCall::GiveAccess, name_of(file)))
            return {Access::ModeNotKept, error};
        return system_.give_access_of(model, file, owed);
    }
    SystemError owners_of(const File& model, const File& file, std::string& old_owner,
                          std::string& new_owner) override
    {
        if (SystemError error = at(DiskCall::OwnersOf, name_of(file)))
            return error;
        return system_.owners_of(model, file, old_owner, new_owner);
    }
    SystemError give_owed_bits(File& file, const OwedBits& owed) override
    {
        if (SystemError error = at(DiskCall::GiveOwedBits, name_of(file)))
            return error;
        return system_.give_owed_bits(file, owed);
    }

private:
    // The call counted, what the script does before it, and its failure where scripted.
    SystemError at(DiskCall call, const std::string& name)
    {
        const int occurrence = ++counts_[{call, name}];
        for (const ScriptLine& line : script_) {
            if (line.call != call || line.name != name || line.occurrence != occurrence)
                continue;
            if (line.before)
                line.before();
            if (line.fail_with != 0) {
                errno = line.fail_with;
                return SystemError::of_last_call();
            }
        }
        return {};
    }

    std::string name_of(const File& file) const
    {
        const auto found = names_.find(&file);
        return found == names_.end() ? std::string() : found->second;
    }

    // A state as a disk whose times tell nothing gives it.
    SystemError without_times(SystemError error, FileState& state) const
    {
        if (!error && !times_tell) {
            state.modified_seconds = state.modified_nanoseconds = 0;
            state.changed_seconds = state.changed_nanoseconds = 0;
        }
        return error;
    }

    SystemDisk system_;
    std::vector<ScriptLine> script_;
    std::map<std::pair<DiskCall, std::string>, int> counts_;
    std::map<const File*, std::string> names_;
};
