// One raster, run: the same path for the single call and for each raster that the folder form
// finds, from its names to what it prints and what became of it.
#pragma once

#include <functional>
#include <string>

#include "reporter.h"
#include "run.h"
#include "run_names.h"
#include "run_output.h"
#include "tool.h"

// How the command line asks the rasters to be run and shown.
struct RasterRequest {
    const ToolDesc& tool;
    double yshift = 0.0;
    RunMode mode;
    Showing showing;
};

// Runs one raster whose names `find` finds into `names`, its report into `report` (which the
// caller holds, as its `updated` is set the moment the documentation name has the new file),
// and, where `after_update` is given, the line that an end for want of memory prints for a file
// that was updated, made before the run's first step. A run that an interrupt stopped before it
// updated the file prints nothing of its own but a put-back that failed.
RasterDone run_raster(const RasterRequest& request,
                      const std::function<Failure(RunNames&)>& find, RunNames& names,
                      RunReport& report, std::string* after_update = nullptr);
