// A run of zelmapw's tool in the process, on a scratch folder, through a scripted disk: what
// the owner's checks and the backup steps do, told by the run's report and the files left.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "run.h"
#include "sample_files.h"
#include "scratch_dir.h"
#include "scripted_disk.h"
#include "zelmapw/zelmapw.h"

// The valley raster of sample_files.h: its world file and its documentation file, 10 columns
// and 20 rows with the bounds still zero.
inline Files valley_raster()
{
    return {{"scene.doc", valley_doc}, {"scene.tfw", valley_world_file}};
}

// The run of zelmapw on the raster `base` of `dir`, as `mode` has it (with the names made durable by its
// shared syncs, where it gives them); with `leftovers_listed` false, as the walk of a folder
// whose listing named no backup or temporary name runs it.
inline RunReport run_on_disk(const ScratchDir& dir, Disk& disk, RunMode mode = {},
                             const std::string& base = "scene", bool leftovers_listed = true)
{
    RunReport report;
    RunNames names;
    const std::string path = dir.path() + "/" + base;
    if (Failure failure = find_run_names(path, path, world_file_tool.source_ext, names)) {
        ADD_FAILURE() << "no names for " << path;
        return report;
    }
    names.leftovers_may_stand = leftovers_listed;
    run_update(names, world_file_tool, 0.0, mode, disk, report);
    return report;
}
