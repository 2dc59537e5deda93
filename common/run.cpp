// A run, in the order of its story: hold, read the source, compare, preview, replace.
#include "run.h"

#include <optional>
#include <utility>

#include "documentation_file.h"
#include "error_or.h"
#include "file_bytes.h"
#include "new_bytes.h"
#include "steps.h"

namespace {

// The source opened: by its path, or, where the walk of a folder found it, in that folder at
// once, whatever it is.
SystemError open_source(const RunNames& names, File& file)
{
    if (names.given_folder)
        return open_for_reading_now(*names.given_folder, names.source_name, file);
    return open_for_reading(names.source, file);
}

// The source, opened, read and closed before anything changes. A regular file must not change
// while it is read; a pipe is read as it comes, but for one that the walk of a folder found,
// which is refused, as is a device, so that no run of the walk waits for a writer.
SourceRead read_source_file(const RunNames& names, const ToolDesc& tool)
{
    SourceRead read;
    File file;
    if (const SystemError error = open_source(names, file)) {
        read.failure = system_failure(Fault::OpenInput, names.source, error);
        return read;
    }
    FileState before;
    if (const SystemError error = state_of(file, before)) {
        read.failure = system_failure(Fault::ReadError, names.source, error);
        return read;
    }
    if (names.given_folder && before.kind == NameKind::Other) {
        read.failure = fail(Fault::NotRegularFile, names.source);
        return read;
    }
    FileSource source(file);
    TextReader infile(source, names.source);
    read = tool.read_source(infile);
    if (read.failure)
        return read;
    FileState after;
    if (before.kind == NameKind::RegularFile) {
        if (const SystemError error = state_of(file, after)) {
            read.failure = system_failure(Fault::ReadError, names.source, error);
            return read;
        }
        if (!unchanged(before, after)) {
            read.failure = fail(Fault::SourceChanged, names.source);
            return read;
        }
    }
    if (const SystemError error = close_file(file))
        read.failure = system_failure(Fault::ReadError, names.source, error);
    return read;
}

// The source read as a step: its values and warnings into `read`.
Failure read_source(const RunNames& names, const ToolDesc& tool, SourceRead& read)
{
    return run_step(Fault::ReadError, names.source, [&] {
        read = read_source_file(names, tool);
        return read.failure;
    });
}

// What the run reports of its pass, after the source's warnings.
void report_notes(PassNotes notes, RunReport& report)
{
    report.warnings.insert(report.warnings.end(), notes.warnings.begin(), notes.warnings.end());
    report.changes = std::move(notes.changes);
    report.line_ends_change = notes.line_ends_change;
    report.end_mark_dropped = notes.end_mark_dropped;
    report.last_line_gets_end = notes.last_line_gets_end;
}

// The new bytes compared with the old, and the old file still as it was opened. A pass that
// fails past the first difference is met by the run only in step 2, after the steps' own
// refusals: a dry run, which goes on past that difference to show the rest, foresees those
// first.
Failure compare_new_bytes(const RunNames& names, DocumentationFile& doc, NewBytes& new_bytes,
                          bool dry_run, Comparison& compared)
{
    if (Failure failure = new_bytes.compare(doc, compared)) {
        if (dry_run && compared.differs) {
            if (Failure refusal = doc.foresee_refusal(names))
                return refusal;
        }
        return failure;
    }
    return doc.confirm(names, compared.read_whole, compared.bytes_read);
}

// What the checks before any change leave the steps after them: the documentation file held,
// and, once the source is read, the rewrite, the new bytes that it makes and their comparison
// with the old.
struct Checked {
    Checked(Disk& disk, FolderSyncs* shared_syncs) : doc(disk, shared_syncs) {}
    DocumentationFile doc;
    std::optional<Rewrite> rewrite;
    std::optional<NewBytes> new_bytes;
    Comparison compared;
};

// Hold, read, compare and preview: until the backup steps begin, a refusal of the documentation
// file or of the source changes nothing. The source's warnings go into `report` however the
// checks end.
Failure check_before_any_change(const RunNames& names, const ToolDesc& tool, double yshift,
                                RunMode mode, Checked& checked, RunReport& report)
{
    // Hold: the documentation file checked and locked, and opened again for the comparison
    // and, where the run shows its changes, for the diff.
    TRY(interrupted());
    TRY(checked.doc.hold(names, mode.dry_run || mode.show_changes));
    // Read the source, whole; one that never comes is waited for with every file as it was.
    SourceRead read;
    Failure unread = read_source(names, tool, read);
    report.warnings = std::move(read.warnings);
    TRY(std::move(unread));
    // Compare the new bytes with the old.
    checked.rewrite.emplace(tool.keys, std::move(read.values), yshift, mode.decimals);
    checked.new_bytes.emplace(names.doc, *checked.rewrite);
    TRY(compare_new_bytes(names, checked.doc, *checked.new_bytes, mode.dry_run, checked.compared));
    // Preview: what would refuse the run, where it would change the file.
    if (mode.dry_run && checked.compared.differs)
        TRY(checked.doc.foresee_refusal(names));
    return {};
}

// The end of a run that changes nothing: a failure, a dry run, or a file that is up to date.
void end_unchanged(const RunNames& names, Checked& checked, Failure failure, bool dry_run,
                   RunReport& report)
{
    if (!failure)
        failure = checked.doc.leave(names, !dry_run);
    report.failure = std::move(failure);
    if (!report.failure) {
        report_notes(checked.new_bytes->take_notes(), report);
        report.up_to_date = !checked.compared.differs;
    }
}

// The backup steps, with the pass as their writer.
void replace(const RunNames& names, DocumentationFile& doc, NewBytes& new_bytes,
             RunReport& report)
{
    ProtocolReport done = replace_documentation_file(names, doc, new_bytes);
    report.updated = done.updated;
    report.failure = std::move(done.failure);
    report.put_back = std::move(done.put_back);
    if (done.updated) {
        report_notes(new_bytes.take_notes(), report);
        if (done.owner_changed)
            report.warnings.push_back(std::move(*done.owner_changed));
    }
}

}  // namespace

void run_update(const RunNames& names, const ToolDesc& tool, double yshift, RunMode mode,
                RunReport& report)
{
    SystemDisk disk;
    run_update(names, tool, yshift, mode, disk, report);
}

void run_update(const RunNames& names, const ToolDesc& tool, double yshift, RunMode mode,
                Disk& disk, RunReport& report)
{
    // The disk, and the way the run's names are made durable, are given once, to the
    // documentation file's owner.
    Checked checked(disk, mode.syncs);
    Failure failure = check_before_any_change(names, tool, yshift, mode, checked, report);
    // A dry run ends here, and so does a run whose new file would be the old one byte for byte.
    if (failure || mode.dry_run || !checked.compared.differs)
        return end_unchanged(names, checked, std::move(failure), mode.dry_run, report);
    // Replace.
    replace(names, checked.doc, *checked.new_bytes, report);
}
