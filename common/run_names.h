// The names of a run: the paths that messages give, and the documentation file's folder, held
// open, with the names in it that the run works with.
#pragma once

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
    // Where the documentation file's extension was taken in upper case: the paths of the
    // documentation, backup and temporary names as given, which that choice rests on being
    // empty, to be looked at again under the lock.
    std::vector<std::string> passed_over;
};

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
