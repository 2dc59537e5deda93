// The names of a run, found once, on the disk.
#include "run_names.h"

#include "ascii_case.h"

namespace {

// The name under which the new documentation file is written, behind the documentation
// file's own name: "scene.doc" is written as "scene.doc.zelmap-new".
constexpr std::string_view temporary_suffix = ".zelmap-new";

// The documentation extension at the end of `name`, in whatever case; empty if it has none.
std::string_view doc_ext_of(std::string_view name)
{
    return extension_in_any_case(name, doc_ext);
}

// The backup's name is the documentation file's with its extension replaced, letter by letter
// in the case of the one it replaces: SCENE.DOC's backup is SCENE.BAK.
std::string backup_of(std::string_view name)
{
    const std::string_view ext = doc_ext_of(name);
    if (ext.empty())
        return std::string(name).append(bak_ext);
    std::string backup(name.substr(0, name.size() - ext.size()));
    for (std::size_t i = 0; i < ext.size(); ++i)
        backup += is_ascii_upper(ext[i]) ? ascii_upper(bak_ext[i]) : bak_ext[i];
    return backup;
}

// The temporary name, in upper case behind an extension in upper case.
std::string temporary_of(std::string_view name)
{
    const std::string_view ext = doc_ext_of(name);
    const bool upper = !ext.empty() && ext == upper_case(ext);
    return std::string(name).append(upper ? upper_case(temporary_suffix)
                                          : std::string(temporary_suffix));
}

// `base` with `ext`; where no file has that name and one has it with the extension in upper
// case, as DOS and Windows programs name files, that one.
std::string with_extension(std::string_view base, std::string_view ext)
{
    std::string name = std::string(base).append(ext);
    if (name_exists(name))
        return name;
    std::string upper = std::string(base).append(upper_case(ext));
    return upper != name && name_exists(upper) ? upper : name;
}

// Whether anything stands under the documentation name `doc`, its backup or its temporary
// name: the file, or a run at work on it, or what a run cut off left.
bool any_of_its_names(const std::string& doc)
{
    return name_exists(doc) || name_exists(backup_of(doc)) || name_exists(temporary_of(doc));
}

// The documentation file's name, its extension in the case of the names that stand: as given
// where anything stands under it, its backup or its temporary name, else in upper case where
// anything stands so (its names as given then in `passed_over`), else as given.
std::string doc_name_in_its_case(std::string_view base, std::vector<std::string>& passed_over)
{
    const std::string given = std::string(base).append(doc_ext);
    const std::string upper = std::string(base).append(upper_case(doc_ext));
    if (any_of_its_names(given) || !any_of_its_names(upper))
        return given;
    passed_over = {given, backup_of(given), temporary_of(given)};
    return upper;
}

}  // namespace

Failure find_run_names(std::string_view source_base, std::string_view doc_base,
                       std::string_view source_ext, RunNames& names)
{
    names.source = with_extension(source_base, source_ext);
    const std::string given = doc_name_in_its_case(doc_base, names.passed_over);
    FoundName found;
    const SystemError error = find_name(given, found);
    names.doc = error ? given : found.path;
    // The file keeps the name it has in its folder, whatever case the name was given in.
    if (!error) {
        const std::string stored = name_as_stored(found.folder, found.name);
        if (stored != found.name && names.doc.size() >= found.name.size()) {
            names.doc.replace(names.doc.size() - found.name.size(), found.name.size(), stored);
            found.name = stored;
        }
    }
    names.bak = backup_of(names.doc);
    names.temporary = temporary_of(names.doc);
    if (error) {
        // A folder on the way that is missing leaves nothing to rename, as a missing file does.
        if (error.missing())
            return fail(Fault::NoDocumentationFile, names.doc, names.bak);
        Failure unreachable = fail(Fault::OpenInput, names.doc);
        unreachable.reason = error.reason();
        return unreachable;
    }
    if (found.refused)
        return fail(Fault::LinkNotFollowed, names.doc);
    names.folder = std::move(found.folder);
    names.doc_name = std::move(found.name);
    names.bak_name = backup_of(names.doc_name);
    names.temporary_name = temporary_of(names.doc_name);
    return {};
}
