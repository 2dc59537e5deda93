// Access on POSIX systems: the new file given the old one's owner, group, access control
// list, extended attributes and bits, and the set-ID bits and capability owed to it.
#include "posix_private.h"

namespace {

// The access control list travels as this attribute on Linux.
constexpr std::string_view access_list_attribute = "system.posix_acl_access";
// What the system removes from a file that is written, as it clears the set-ID bits.
constexpr std::string_view capability_attribute = "security.capability";

bool is_access_list(const char* name) { return name == access_list_attribute; }

// Copies every extended attribute of `from` to `to`; those that the system will not let the
// process set are passed over, but for the access control list, which must be copied. False,
// with the reason, where it was not. `access_list` tells whether `from` has one.
bool copy_attributes(int from, int to, bool& access_list, std::string& capability)
{
    access_list = false;
    const ssize_t size = flistxattr(from, nullptr, 0);
    if (size <= 0)  // none, or a file system without them
        return size == 0 || errno == ENOTSUP || errno == ENOSYS;
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t listed = flistxattr(from, names.data(), names.size());
    if (listed < 0)
        return false;
    names.resize(static_cast<std::size_t>(listed));
    std::string value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* const name = names.c_str() + at;
        const bool required = is_access_list(name);
        access_list = access_list || required;
        const ssize_t length = fgetxattr(from, name, nullptr, 0);
        if (length < 0) {
            if (required)
                return false;
            continue;
        }
        value.resize(static_cast<std::size_t>(length));
        const ssize_t got = fgetxattr(from, name, value.data(), value.size());
        if (got > 0 && name == capability_attribute) {
            capability.assign(value.data(), static_cast<std::size_t>(got));
            continue;  // a write would take it away: given after the last one
        }
        const bool copied =
            got >= 0 && fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) == 0;
        if (!copied && required)
            return false;
    }
    return true;
}

// The access control list that a new file inherited from its folder's default list goes, where
// the old file has none of its own.
bool drop_access_list(int file)
{
    return fremovexattr(file, access_list_attribute.data()) == 0 || errno == ENODATA ||
           errno == ENOTSUP || errno == ENOSYS;
}

// Gives the open file `fd` the permission bits `mode`, with its state after in `status`:
// Access::Kept, or ModeNotKept with errno set. A file system without modes (FAT through FUSE)
// refuses to set any: where the file has those bits all the same, it loses nothing.
Access give_mode(int fd, mode_t mode, struct stat& status)
{
    if (fchmod(fd, mode) != 0) {
        const int refused = errno;
        const bool has_none = refused == ENOSYS || refused == EOPNOTSUPP || refused == EPERM;
        if (!has_none || fstat(fd, &status) != 0 || (status.st_mode & 07777) != mode) {
            errno = refused;
            return Access::ModeNotKept;
        }
        return Access::Kept;
    }
    return fstat(fd, &status) == 0 ? Access::Kept : Access::ModeNotKept;
}

// The old file's group, given to the new file `to` where it has another: a failure where it
// could not be; `new_status` is the new file's state after.
GivenAccess give_group(int to, const struct stat& old_status, struct stat& new_status)
{
    if (new_status.st_gid == old_status.st_gid)
        return {};
    const SystemError group_refused =
        unless(fchown(to, static_cast<uid_t>(-1), old_status.st_gid) == 0);
    if (fstat(to, &new_status) != 0)
        return {Access::GroupNotKept, SystemError::of_last_call()};
    if (new_status.st_gid != old_status.st_gid)
        return {Access::GroupNotKept, group_refused};
    return {};
}

// The old file's owner, given last where the process may, and the bits that stay the owner's
// to give: the sticky bit taken away again where the owner could not be kept, and the set-ID
// bits, which a write clears, owed for after the last one where it was. `mode` becomes the bits
// that the new file must have now.
GivenAccess give_owner_last(int to, const struct stat& old_status, struct stat& new_status,
                            mode_t& mode, OwedBits& owed)
{
    if (new_status.st_uid != old_status.st_uid) {
        (void)fchown(to, old_status.st_uid, static_cast<gid_t>(-1));
        if (fstat(to, &new_status) != 0)
            return {Access::ModeNotKept, SystemError::of_last_call()};
    }
    const bool owner_kept = new_status.st_uid == old_status.st_uid;
    if (!owner_kept && (old_status.st_mode & 01000) != 0) {
        mode = old_status.st_mode & 0777;
        if (const Access refused = give_mode(to, mode, new_status); refused != Access::Kept)
            return {refused, SystemError::of_last_call()};
    }
    if (owner_kept && (old_status.st_mode & 06000) != 0)
        owed.mode = old_status.st_mode & 07777;
    return {owner_kept ? Access::Kept : Access::OwnerNotKept, {}};
}

}  // namespace

GivenAccess give_access_of(const File& model, File& file, OwedBits& owed)
{
    const int from = descriptor(model);
    const int to = descriptor(file);
    struct stat old_status;
    struct stat new_status;
    if (fstat(from, &old_status) != 0 || fstat(to, &new_status) != 0)
        return {Access::ModeNotKept, SystemError::of_last_call()};
    // A new file takes the process's owner and, in a folder whose set-group-ID bit is set, the
    // folder's group. Everything but the owner is given while the process still owns the file,
    // which may be all that lets it set them (a service that runs as root without the
    // capability to act as any file's owner): the group, then the access control list, then the
    // bits, since removing a list leaves the bits as they are; the owner last.
    if (GivenAccess group = give_group(to, old_status, new_status); group.access != Access::Kept)
        return group;
    bool access_list = false;
    if (!copy_attributes(from, to, access_list, owed.capability))
        return {Access::AccessListNotKept, SystemError::of_last_call()};
    if (!access_list && !drop_access_list(to))
        return {Access::AccessListNotDropped, SystemError::of_last_call()};
    // After the list, so that the bits are not those that it made.
    mode_t mode = old_status.st_mode & 01777;
    if (const Access refused = give_mode(to, mode, new_status); refused != Access::Kept)
        return {refused, SystemError::of_last_call()};
    const GivenAccess owner = give_owner_last(to, old_status, new_status, mode, owed);
    if (owner.access != Access::Kept && owner.access != Access::OwnerNotKept)
        return owner;
    if ((new_status.st_mode & 07777) != mode) {
        errno = EPERM;  // the system dropped a bit that the process may not set
        return {Access::ModeNotKept, SystemError::of_last_call()};
    }
    return owner;
}

SystemError owners_of(const File& model, const File& file, std::string& old_owner,
                      std::string& new_owner)
{
    struct stat old_status;
    struct stat new_status;
    if (fstat(descriptor(model), &old_status) != 0 || fstat(descriptor(file), &new_status) != 0)
        return SystemError::of_last_call();
    old_owner = std::to_string(old_status.st_uid);
    new_owner = std::to_string(new_status.st_uid);
    return {};
}

SystemError give_owed_bits(File& file, const OwedBits& owed)
{
    const int to = descriptor(file);
    if (owed.mode != 0) {
        struct stat status;
        if (fchmod(to, owed.mode) != 0 || fstat(to, &status) != 0)
            return SystemError::of_last_call();
        if ((status.st_mode & 07777) != owed.mode) {
            errno = EPERM;  // the system dropped a bit that the process may not set
            return SystemError::of_last_call();
        }
    }
    if (!owed.capability.empty())  // passed over where the process may not set it
        (void)fsetxattr(to, capability_attribute.data(), owed.capability.data(),
                        owed.capability.size(), 0);
    return {};
}
