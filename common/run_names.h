// The names of a run: the paths that messages give, and the documentation file's folder, held
// open, with the names in it that the run works with.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "platform.h"

// The documentation file's extension, which the run appends to its base name.
inline constexpr std::string_view doc_ext = ".doc";
// The extension of its backup, the old file's name while a run goes on.
inline constexpr std::string_view bak_ext = ".bak";

struct RunNames {
    std::string source;     // the metadata or world file
    std::string doc;        // the documentation file, once symbolic links are followed
    std::string bak;        // its name while the run goes on
    std::string temporary;  // the new file's name until it is complete
    Folder folder;          // the documentation file's folder
    std::string doc_name;   // the three names in it
    std::string bak_name;
    std::string temporary_name;
    // Where the documentation file's extension was taken in upper case: the documentation,
    // backup and temporary names as given, which that choice rests on being empty, to be looked
    // at again under the lock; paths, or names in `given_folder`.
    std::vector<std::string> passed_over;
    // Where the walk of a folder found the raster: that folder, held, in which the source and
    // the names passed over are looked up, and its path as messages give it ("maps/", or
    // nothing for the current folder); none for a single call, whose names are paths. A
    // source found so is opened at once and never waited for: one that is no regular file is
    // refused.
    std::shared_ptr<const Folder> given_folder;
    std::string given_path;
    std::string source_name;  // in `given_folder`
    // Whether anything may stand under the backup or the temporary name before the run makes
    // it: false where the walk's listing of the folder named neither kind of name at all, which
    // the run then does not look up again. What comes under the backup name after that listing
    // is met by the rename, which never replaces it, and named then; the temporary name is one
    // that a run which makes its new file without a name never takes.
    bool leftovers_may_stand = true;
    // The documentation file's folder as the walk found it, where that is the folder walked:
    // its identity for the shared syncs, and what its file system says; else asked by the run.
    std::string folder_identity;
    std::optional<FolderFacts> folder_facts;
};

// Whether `name`, listed in a folder, may be what a run left or is at work with: a backup or a
// temporary name, in any case.
bool may_be_a_leftover(std::string_view name);

// Whether anything stands under the name `name` that the run passed over, and the name as
// messages give it.
bool passed_over_stands(const RunNames& names, const std::string& name);
std::string passed_over_shown(const RunNames& names, const std::string& name);

// The names of a run on the base names of its command line. The extensions are appended to
// whatever the arguments hold, extensions included; where no file has the name so made and one
// has it with the extension in upper case (SCENE.DOC, SCENE.TFW), that one is used, and its
// backup and temporary names are in upper case too (SCENE.BAK). A backup or temporary name
// that stands in either case (a run at work on that file, or what a run cut off left) takes
// the documentation file's name into that case, the one as given first. In a folder that ignores case,
// the documentation file keeps the name it has there, whatever case the name was given in. The
// path to the documentation file is walked on the disk, and its folder opened, once: a
// documentation file that is a symbolic link is updated where the link leads, with the backup
// and the temporary file beside the file itself, and the link stays as it is. A link that the
// system's rule for protected links would not follow is not followed. A failure where the
// documentation file cannot be reached: a folder on the way cannot be opened, or a link on the
// way is not followed; the paths of `names` are set all the same, for the messages.
Failure find_run_names(std::string_view source_base, std::string_view doc_base,
                       std::string_view source_ext, RunNames& names);

// A raster as the walk of a folder finds it: the folder, held, its path as messages give it,
// and the base name in it.
struct FoundRaster {
    std::shared_ptr<const Folder> folder;
    std::string path;
    std::string base;
    // The folder minds case, as the walk found once for all its rasters: the documentation
    // file found in it, through no link, has the name it is given, with no look at the name in
    // another case.
    bool folder_minds_case = false;
    // A name with the backup extension or the temporary name's ending, in any case, stood in
    // the folder when the walk listed it, before any of its rasters' runs began.
    bool leftover_listed = true;
    // What the walk's own looks told, which the run does not ask again: the source listed
    // under its name with the extension as given, the documentation name as given standing at
    // the walk's look for it, and the folder's identity and file system, looked at once a
    // folder (an empty identity, or no facts, where those looks failed).
    bool source_listed = false;
    bool doc_stood = false;
    std::string folder_identity;
    std::optional<FolderFacts> folder_facts;
};

// Whether `folder` minds case, as nearly every folder here does: the name `listed`, which it
// lists, with the case of its ASCII letters swapped, names nothing there, and `listed` still
// stands. False where it does not tell: a name without such a letter, one that stands in
// either case, or one that is gone.
bool minds_case(const Folder& folder, const std::string& listed);

// The names of a raster that the walk found, by the rules of find_run_names for its base name
// with its folder's path, looked up in the folder held.
Failure find_raster_names(const FoundRaster& raster, std::string_view source_ext, RunNames& names);

// What the walk asks of a name that it has listed in `folder`, by the same rules:
// the base name whose run takes the file as its source, in whatever case the name is listed
// (a name in another case than a run would give is judged by which file the folder says that
// name opens); none where the name is no such source.
std::optional<std::string> source_base_of(const Folder& folder, const std::string& name,
                                          std::string_view source_ext);
// Whether a run on `base` has a documentation file to take, or what a run cut off left in its
// place: anything under its name, its backup or its temporary name, in either case; and, where
// `as_given` is given, whether something stands under the documentation name as given.
bool has_documentation_names(const Folder& folder, std::string_view base,
                             bool* as_given = nullptr);
// Whether `name`, listed, is a documentation file that no run takes: no source beside it, or a
// second one of its base name in upper case beside the one that the run takes.
bool documentation_file_alone(const Folder& folder, const std::string& name,
                              std::string_view source_ext);
