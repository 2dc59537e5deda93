// Renames on Windows that never replace, written through to the disk.
#include "windows_private.h"

// Windows tells none of these without trying.
SystemError foresee_rename_refusal(const Folder&, const File&) { return {}; }
SystemError foresee_creation_refusal(const Folder&, const std::string&) { return {}; }
SystemError foresee_group_refusal(const Folder&, const File&) { return {}; }

SystemError rename_noreplace(const Folder& folder, const std::string& from,
                             const std::string& to)
{
    const std::wstring old_name = path_in(folder, from);
    const std::wstring new_name = path_in(folder, to);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the new name exists; with
    // MOVEFILE_WRITE_THROUGH it returns only once the new name is on the disk.
    return unless(retry_while_shared([&] {
        return MoveFileExW(old_name.c_str(), new_name.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    }));
}
