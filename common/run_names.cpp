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

// Where names are looked up: in a folder that the walk holds, or from the current folder, as
// paths.
struct Place {
    const Folder* folder = nullptr;
    bool stands(const std::string& name) const
    {
        return folder != nullptr ? name_exists(*folder, name) : name_exists(name);
    }
};

// `base` with `ext`; where no file has that name and one has it with the extension in upper
// case, as DOS and Windows programs name files, that one.
std::string with_extension(const Place& place, std::string_view base, std::string_view ext)
{
    std::string name = std::string(base).append(ext);
    if (place.stands(name))
        return name;
    std::string upper = std::string(base).append(upper_case(ext));
    return upper != name && place.stands(upper) ? upper : name;
}

// Whether anything stands under the documentation name `doc`, its backup or its temporary name:
// the file, or a run at work on it, or what a run cut off left.
// Whether anything stands under the backup or the temporary name of the documentation name `doc`.
bool its_backup_or_temporary_name(const Place& place, const std::string& doc)
{
    return place.stands(backup_of(doc)) || place.stands(temporary_of(doc));
}

bool any_of_its_names(const Place& place, const std::string& doc)
{
    return place.stands(doc) || its_backup_or_temporary_name(place, doc);
}

// The documentation file's name, its extension in the case of the names that stand: as given
// where anything stands under it, its backup or its temporary name, else in upper case where
// anything stands so (its names as given then in `passed_over`), else as given.
std::string doc_name_in_its_case(const Place& place, std::string_view base,
                                 std::vector<std::string>& passed_over)
{
    const std::string given = std::string(base).append(doc_ext);
    const std::string upper = std::string(base).append(upper_case(doc_ext));
    if (any_of_its_names(place, given) || !any_of_its_names(place, upper))
        return given;
    passed_over = {given, backup_of(given), temporary_of(given)};
    return upper;
}

// The documentation file found: its folder, held, and its name there, in the case it has there.
Failure take_documentation_file(const std::string& given, SystemError error, FoundName& found,
                                RunNames& names, bool case_known = false)
{
    names.doc = error ? given : found.path;
    // The file keeps the name it has in its folder, whatever case the name was given in, which
    // in a folder that minds case is the name given.
    if (!error && !(case_known && !found.through_link)) {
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

// Whether the listed `name` is the file that a run opens under `chosen`: the same name, or one
// in another case that the folder says `chosen` opens.
bool opens_listed(const Folder& folder, const std::string& chosen, const std::string& name)
{
    return chosen == name || (name_exists(folder, chosen) && name_as_stored(folder, chosen) == name);
}

// `name` without the extension `ext`, where it ends in `ext` in some case.
std::optional<std::string> base_before(const std::string& name, std::string_view ext)
{
    if (name.size() <= ext.size() || extension_in_any_case(name, ext).empty())
        return std::nullopt;
    return name.substr(0, name.size() - ext.size());
}

}  // namespace

bool may_be_a_leftover(std::string_view name)
{
    return !extension_in_any_case(name, bak_ext).empty() ||
           !extension_in_any_case(name, temporary_suffix).empty();
}

bool passed_over_stands(const RunNames& names, const std::string& name)
{
    return Place{names.given_folder.get()}.stands(name);
}

std::string passed_over_shown(const RunNames& names, const std::string& name)
{
    return names.given_path + name;
}

Failure find_run_names(std::string_view source_base, std::string_view doc_base,
                       std::string_view source_ext, RunNames& names)
{
    const Place here;
    names.source = with_extension(here, source_base, source_ext);
    const std::string given = doc_name_in_its_case(here, doc_base, names.passed_over);
    FoundName found;
    const SystemError error = find_name(given, found);
    return take_documentation_file(given, error, found, names);
}

Failure find_raster_names(const FoundRaster& raster, std::string_view source_ext, RunNames& names)
{
    const Place there{raster.folder.get()};
    names.given_folder = raster.folder;
    names.given_path = raster.path;
    names.leftovers_may_stand = raster.leftover_listed;
    names.source_name = raster.source_listed ? std::string(raster.base).append(source_ext)
                                             : with_extension(there, raster.base, source_ext);
    names.source = raster.path + names.source_name;
    const std::string given = raster.doc_stood
                                  ? std::string(raster.base).append(doc_ext)
                                  : doc_name_in_its_case(there, raster.base, names.passed_over);
    FoundName found;
    const SystemError error = find_name_in(*raster.folder, raster.path, given, found);
    if (!error && !found.through_link) {
        names.folder_identity = raster.folder_identity;
        names.folder_facts = raster.folder_facts;
    }
    return take_documentation_file(raster.path + given, error, found, names,
                                   raster.folder_minds_case);
}

bool minds_case(const Folder& folder, const std::string& listed)
{
    const std::string swapped = with_case_swapped(listed);
    // The listed name still standing after its other case was found to name nothing: a name
    // removed meanwhile tells nothing.
    return swapped != listed && kind_of_name(folder, swapped) == NameKind::Nothing &&
           kind_of_name(folder, listed) != NameKind::Nothing;
}

std::optional<std::string> source_base_of(const Folder& folder, const std::string& name,
                                          std::string_view source_ext)
{
    std::optional<std::string> base = base_before(name, source_ext);
    // The extension as given: the name that a run looks for first, which stands.
    if (base && extension_in_any_case(name, source_ext) == source_ext)
        return base;
    if (base && !opens_listed(folder, with_extension(Place{&folder}, *base, source_ext), name))
        return std::nullopt;
    return base;
}

bool has_documentation_names(const Folder& folder, std::string_view base, bool* as_given)
{
    const Place there{&folder};
    const std::string given = std::string(base).append(doc_ext);
    const bool given_stands = there.stands(given);
    if (as_given != nullptr)
        *as_given = given_stands;
    return given_stands || its_backup_or_temporary_name(there, given) ||
           any_of_its_names(there, std::string(base).append(upper_case(doc_ext)));
}

bool documentation_file_alone(const Folder& folder, const std::string& name,
                              std::string_view source_ext)
{
    // Only a name that a run would give: the extension as given or in upper case.
    const std::optional<std::string> base = base_before(name, doc_ext);
    const std::string_view ext = extension_in_any_case(name, doc_ext);
    if (!base || (ext != doc_ext && ext != upper_case(doc_ext)))
        return false;
    std::vector<std::string> passed_over;
    const Place there{&folder};
    // Listed with the extension as given, it stands: the name that a run takes first.
    if (ext != doc_ext &&
        !opens_listed(folder, doc_name_in_its_case(there, *base, passed_over), name))
        return true;
    return !there.stands(*base + std::string(source_ext)) &&
           !there.stands(*base + upper_case(source_ext));
}
