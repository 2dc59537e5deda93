// One raster, run.
#include "raster.h"

#include "messages.h"

RasterDone run_raster(const RasterRequest& request,
                      const std::function<Failure(RunNames&)>& find, RunNames& names,
                      RunReport& report, std::string* after_update)
{
    // A documentation file that cannot be reached is the run's first refusal, as it would be
    // the first thing that the run finds.
    report.failure = find(names);
    // A refusal here skips the run but not the steps below, so the caller still gets a result to
    // print and count.
    if (!report.failure) {
        if (after_update != nullptr)
            *after_update = as_printed(out_of_memory_after_update_line(names.doc));
        run_update(names, request.tool, request.yshift, request.mode, report);
    }
    RasterDone done;
    // Read once, so that the text and the outcome below agree even if an interrupt comes between
    // them.
    done.interrupt_met = pending_interrupt() != 0;
    const bool interrupted = done.interrupt_met && !report.updated;
    if (request.showing.json) {
        // `output` stays empty here: Reporter builds the JSON line from these fields.
        ReportOutput reported = report_output(report, request.tool, request.showing, interrupted);
        done.source = names.source;
        done.message = std::move(reported.message);
        done.warnings = std::move(reported.warnings);
    } else {
        done.output = run_output(report, names, request.tool, request.showing, interrupted);
    }
    // A run without a failure keeps its result even if an interrupt came; a failure after the
    // update is Failed, not Interrupted, and so is tallied.
    done.outcome = !report.failure    ? (report.up_to_date ? Outcome::UpToDate : Outcome::Updated)
                   : interrupted ? Outcome::Interrupted
                                 : Outcome::Failed;
    done.doc = names.doc;
    done.updated = report.updated;
    return done;
}
