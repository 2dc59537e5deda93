// The names of a run, found once, on the disk.
#include "run_names.h"

namespace {

constexpr std::string_view doc_ext = ".doc";
constexpr std::string_view bak_ext = ".bak";

// The name under which the new documentation file is written, behind the documentation
// file's own name: "scene.doc" is written as "scene.doc.zelmap-new".
constexpr std::string_view temporary_suffix = ".zelmap-new";

// The backup's name is the documentation file's with its extension replaced.
std::string backup_of(std::string_view name)
{
    if (name.size() >= doc_ext.size() && name.substr(name.size() - doc_ext.size()) == doc_ext)
        name.remove_suffix(doc_ext.size());
    return std::string(name).append(bak_ext);
}

}  // namespace

Failure find_run_names(std::string_view source_base, std::string_view doc_base,
                       std::string_view source_ext, RunNames& names)
{
    names.source.append(source_base).append(source_ext);
    const std::string given = std::string(doc_base).append(doc_ext);
    FoundName found;
    const SystemError error = find_name(given, found);
    names.doc = error ? given : found.path;
    names.bak = backup_of(names.doc);
    names.temporary = names.doc + std::string(temporary_suffix);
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
    names.temporary_name = names.doc_name + std::string(temporary_suffix);
    return {};
}
