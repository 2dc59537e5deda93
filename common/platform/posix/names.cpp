// Names on POSIX systems: the folders held, the path walked with the rule for protected links,
// the look-ups of names in either case, and the syncs that make names durable.
#include "posix_private.h"

namespace {

// Folders are held by a descriptor that can read them, which a sync takes as it is; where the
// folder may be searched but not read, by one that serves only to name files in it (O_PATH), so
// that it can still be walked through.
SystemError open_folder(int from, const char* name, Folder& folder)
{
    const int flags = O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
    const int fd = openat(from, name, O_RDONLY | flags);
#ifdef O_PATH
    if (fd < 0 && errno == EACCES)
        return hold_folder(openat(from, name, O_PATH | flags), folder);
#endif
    return hold_folder(fd, folder);
}

}  // namespace

Folder::~Folder()
{
    if (handle_ != platform_closed)
        close(descriptor(*this));
}

Folder::Folder(Folder&& other) noexcept : handle_(other.handle_)
{
    other.handle_ = platform_closed;
}

Folder& Folder::operator=(Folder&& other) noexcept
{
    if (this != &other) {
        if (handle_ != platform_closed)
            close(descriptor(*this));
        handle_ = other.handle_;
        other.handle_ = platform_closed;
    }
    return *this;
}

SystemError remove_file(const Folder& folder, const std::string& name)
{
    return unless(unlinkat(descriptor(folder), name.c_str(), 0) == 0);
}

bool name_exists(const Folder& folder, const std::string& name)
{
    struct stat status;
    return fstatat(descriptor(folder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool name_exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

namespace {

// The names of the folder that `fd` holds that equal `name` but for the case of its letters,
// `name` itself among them if it is there; none where the folder cannot be listed.
std::vector<std::string> names_but_for_case(int fd, const std::string& name)
{
    std::vector<std::string> found;
    const int listing = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return found;
    DIR* const folder = fdopendir(listing);
    if (folder == nullptr) {
        close(listing);
        return found;
    }
    const std::string folded = case_folded(name);
    while (const dirent* entry = readdir(folder)) {
        if (case_folded(entry->d_name) == folded)
            found.emplace_back(entry->d_name);
    }
    closedir(folder);
    return found;
}

}  // namespace

std::string name_as_stored(const Folder& folder, const std::string& name)
{
    // Where the name in the other case names nothing, the folder minds case, as nearly every
    // folder here does: one look. Otherwise the folder says which listed entry is the file that
    // the name given opens: the one of the same identity.
    const int fd = descriptor(folder);
    const std::string swapped = with_case_swapped(name);
    struct stat typed;
    struct stat status;
    if (swapped == name || fstatat(fd, swapped.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        fstatat(fd, name.c_str(), &typed, AT_SYMLINK_NOFOLLOW) != 0)
        return name;
    const std::vector<std::string> listed = names_but_for_case(fd, name);
    std::vector<std::string> same;
    for (const std::string& entry : listed) {
        if (fstatat(fd, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            status.st_dev == typed.st_dev && status.st_ino == typed.st_ino)
            same.push_back(entry);
    }
    if (same.size() == 1)
        return same.front();
    // A FUSE file system numbers names, not files, and caches what it says of each name apart:
    // there a folder that ignores case lists the file under one name only, not the one given,
    // which must still open a file when looked at again, so that a file moved away meanwhile
    // is not taken for another of its name in another case.
    if (same.empty() && listed.size() == 1 && listed.front() != name &&
        fstatat(fd, name.c_str(), &typed, AT_SYMLINK_NOFOLLOW) == 0)
        return listed.front();
    return name;
}

std::string name_in_other_case(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const std::vector<std::string> listed = names_but_for_case(fd, name);
    close(fd);
    for (const std::string& other : listed) {
        if (other != name)
            return other;
    }
    return {};
}

SystemError sync_folder(const Folder& folder)
{
    // A folder held by a descriptor that can read it is synced by that descriptor; one held
    // only to name files in it (EBADF) is opened again to be synced.
    if (fsync(descriptor(folder)) == 0)
        return {};
    if (errno != EBADF)
        return SystemError::of_last_call();
    const int fd = openat(descriptor(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return SystemError::of_last_call();
    if (fsync(fd) != 0) {
        const SystemError error = SystemError::of_last_call();
        (void)close(fd);
        return error;
    }
    return unless(close(fd) == 0);
}

namespace {

// As many links as the system itself follows before it gives up on a loop.
constexpr int most_links = 40;

// Whether the kernel's rule for protected links lets the user who runs the tool follow a link
// with `link_status` in `folder`: outside a sticky folder that anyone may write, always; inside
// one, only a link of that user or of the folder's owner.
bool may_follow(const Folder& folder, const struct stat& link_status)
{
    struct stat status;
    if (fstat(descriptor(folder), &status) != 0)
        return false;
    const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
    return !shared || link_status.st_uid == geteuid() || link_status.st_uid == status.st_uid;
}

// The text of the link `name` in `folder`.
bool read_link(const Folder& folder, const std::string& name, const struct stat& status,
               std::string& text)
{
    // Some file systems give a link no size: then as long a text as a path may be.
    text.assign(status.st_size > 0 ? static_cast<std::size_t>(status.st_size) + 1 : 4097, '\0');
    const ssize_t size = readlinkat(descriptor(folder), name.c_str(), text.data(), text.size());
    if (size <= 0 || static_cast<std::size_t>(size) >= text.size())
        return false;
    text.resize(static_cast<std::size_t>(size));
    return true;
}

// The parts of `path` pushed onto `parts`, where the last part pushed is the first to walk;
// empty parts and "." are left out.
void push_parts(const std::string& path, std::vector<std::string>& parts)
{
    std::size_t end = path.size();
    while (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
        if (end > begin && path.compare(begin, end - begin, ".") != 0)
            parts.push_back(path.substr(begin, end - begin));
        if (slash == std::string::npos)
            break;
        end = slash;
    }
}

// The path that messages give a file reached through the link `text` that stood at `path`.
std::string path_through_link(const std::string& path, const std::string& text)
{
    const std::size_t slash = path.rfind('/');
    if (text.front() == '/' || slash == std::string::npos)
        return text;
    return path.substr(0, slash + 1) + text;
}

SystemError open_start(const std::string& path, Folder& folder)
{
    return open_folder(AT_FDCWD, !path.empty() && path.front() == '/' ? "/" : ".", folder);
}

// find_name from `folder`, with `path` named in messages behind `shown_folder`.
SystemError find_from(Folder folder, const std::string& shown_folder, const std::string& path,
                      FoundName& found)
{
    found.path = shown_folder + path;
    std::vector<std::string> parts;
    push_parts(path, parts);
    std::string shown = found.path;
    int links = 0;
    while (!parts.empty()) {
        std::string part = std::move(parts.back());
        parts.pop_back();
        const bool last = parts.empty();
        struct stat status;
        const bool there =
            fstatat(descriptor(folder), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        const bool link = there && S_ISLNK(status.st_mode);
        std::string text;
        if (link && ++links <= most_links && !may_follow(folder, status)) {
            found.refused = true;
        } else if (link && links <= most_links && read_link(folder, part, status, text)) {
            if (last)
                shown = path_through_link(shown, text);
            if (text.front() == '/') {
                if (SystemError error = open_start(text, folder))
                    return error;
            }
            push_parts(text, parts);
            if (parts.empty())  // the link leads to a folder, such as "/" or "."
                parts.push_back(".");
            continue;
        } else if (!last && there && !link) {
            Folder next;
            if (SystemError error = open_folder(descriptor(folder), part.c_str(), next))
                return error;
            folder = std::move(next);
            continue;
        } else if (!last) {
            // A missing folder, one that cannot be searched, or a loop of links.
            if (link)
                errno = ELOOP;
            return SystemError::of_last_call();
        }
        // The last part, what stands there (or nothing) to be opened, or a link that is not
        // followed: opening it tells why.
        found.folder = std::move(folder);
        found.name = std::move(part);
        found.through_link = links > 0;
        if (!found.refused && links <= most_links)
            found.path = shown;
        return {};
    }
    return {};  // never: the path named a part
}

}  // namespace

SystemError find_name(const std::string& path, FoundName& found)
{
    found.path = path;
    Folder folder;
    if (SystemError error = open_start(path, folder))
        return error;
    return find_from(std::move(folder), {}, path, found);
}

SystemError find_name_in(const Folder& start, const std::string& shown, const std::string& name,
                         FoundName& found)
{
    found.path = shown + name;
    // The walk's own hold on the folder, shared: no look-up of the folder again.
    Folder folder;
    if (SystemError error = share_folder(start, folder))
        return error;
    return find_from(std::move(folder), shown, name, found);
}

bool names_same_file(const std::string& a, const std::string& b)
{
    struct stat first;
    struct stat second;
    return lstat(a.c_str(), &first) == 0 && lstat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

SystemError identity_of_folder(const Folder& folder, std::string& key)
{
    struct stat status;
    if (fstat(descriptor(folder), &status) != 0)
        return SystemError::of_last_call();
    key = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    return {};
}
