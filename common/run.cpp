// A run: the checks before anything changes, the source, and the pass with a tee to the diff of
// what it changes, handed to the backup protocol as its writer, or run alone in a dry run.
#include "run.h"

#include <cstdint>
#include <utility>

#include "backup_protocol.h"
#include "file_bytes.h"
#include "line_diff.h"
#include "steps.h"

namespace {

// The source, opened, read and closed before anything changes. A regular file must not change
// while it is read; a pipe is read as it comes.
SourceRead read_source(const RunNames& names, const ToolDesc& tool)
{
    SourceRead read;
    File file;
    if (const SystemError error = open_for_reading(names.source, file)) {
        read.failure = system_failure(Fault::OpenInput, names.source, error);
        return read;
    }
    FileState before;
    if (const SystemError error = state_of(file, before)) {
        read.failure = system_failure(Fault::ReadError, names.source, error);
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

// The new file's bytes to two sinks: the file, and the diff of its lines. The failure is that
// of the sink that failed.
class TwoSinks : public ByteSink {
public:
    TwoSinks(ByteSink& first, ByteSink& second) : first_(first), second_(second) {}
    ByteFailure write_all(const char* data, std::size_t size) override
    {
        if (ByteFailure failed = first_.write_all(data, size))
            return failed;
        return second_.write_all(data, size);
    }

private:
    ByteSink& first_;
    ByteSink& second_;
};

// Where a dry run's new bytes go: nowhere, the diff aside.
class NoSink : public ByteSink {
public:
    ByteFailure write_all(const char*, std::size_t) override { return {}; }
};

// The rewrite pass as the protocol's writer: the old file's lines into the new file, and, where
// the second look at the old file is open, into the diff of its changes beside it.
class PassWriter : public NewBytesWriter {
public:
    PassWriter(const std::string& doc, const Rewrite& rewrite, File& second_look)
        : doc_(doc), rewrite_(rewrite), second_look_(second_look)
    {
    }

    Failure write_new_bytes(File& old_file, ByteSink& sink, std::uint64_t& bytes_read) override
    {
        FileSource backup(old_file);
        TextReader bakfile(backup, doc_);
        FileSource again(second_look_);
        TextReader old_lines(again, doc_);
        LineDiff diff(old_lines, doc_);
        TwoSinks both(sink, diff);
        TextWriter outfile(second_look_.is_open() ? static_cast<ByteSink&>(both) : sink, doc_);
        Failure failure = rewrite_lines(bakfile, outfile, rewrite_, &summary_);
        if (!failure && !outfile.flush())
            failure = outfile.failure();
        // A second look at the old file that failed is a read of it, not a write of the new
        // file.
        if (Failure reading = diff.failure())
            return reading;
        if (failure)
            return failure;
        bytes_read = backup.bytes_read();
        if (second_look_.is_open()) {
            changes_ = diff.finish();
            line_ends_change_ = diff.line_ends_change();
        }
        return {};
    }

    // The report's part of a pass that went through: its changes, and a warning where it wrote
    // nothing.
    void report_to(RunReport& report)
    {
        report.changes = std::move(changes_);
        report.line_ends_change = line_ends_change_;
        if (summary_.lines_written == 0)
            report.warnings.push_back({WarningKind::NothingWritten, doc_, {}, {}});
    }

private:
    const std::string& doc_;
    const Rewrite& rewrite_;
    File& second_look_;
    PassSummary summary_;
    std::string changes_;
    bool line_ends_change_ = false;
};

// A dry run's pass, which writes nothing: the old file, read whole, must be as it was opened.
Failure preview(const RunNames& names, DocumentationFile& doc, PassWriter& writer)
{
    NoSink nowhere;
    std::uint64_t bytes_read = 0;
    if (Failure failure = writer.write_new_bytes(doc.file, nowhere, bytes_read))
        return failure;
    FileState now;
    return check_read_whole(names, doc.file, doc.opened, bytes_read, now);
}

// The old file and its second look, once a dry run has read them; after a failed close the
// other goes unchecked, the run having failed.
Failure close_read_files(const RunNames& names, DocumentationFile& doc, File& second_look)
{
    for (File* file : {&doc.file, &second_look}) {
        if (!file->is_open())
            continue;
        if (const SystemError error = close_file(*file))
            return system_failure(Fault::ReadError, names.doc, error);
    }
    return {};
}

// A dry run on the checked documentation file: the pass into nothing, the files closed.
RunReport dry_run(const RunNames& names, DocumentationFile& doc, File& second_look,
                  PassWriter& writer, SourceRead& read)
{
    RunReport report;
    Failure failure =
        run_step(Fault::ReadError, names.doc, [&] { return preview(names, doc, writer); });
    if (!failure)
        failure = close_read_files(names, doc, second_look);
    report.failure = unless_interrupted(std::move(failure));
    if (!report.failure) {
        report.warnings = std::move(read.warnings);
        writer.report_to(report);
    }
    return report;
}

}  // namespace

RunReport run_update(const RunNames& names, const ToolDesc& tool, double yshift, RunMode mode)
{
    // Before anything changes, a refusal of the documentation file or of the source changes
    // nothing; a source that never comes is waited for with every file as it was.
    RunReport report;
    DocumentationFile doc;
    Failure failure = interrupted();
    if (!failure)
        failure = run_step(Fault::OpenInput, names.doc,
                           [&] { return check_documentation_file(names, doc); });
    SourceRead read;
    if (!failure)
        failure = run_step(Fault::ReadError, names.source, [&] {
            read = read_source(names, tool);
            return read.failure;
        });
    // A second look at the old file, for the diff, opened while it still has its name, and as
    // the first is, so that the run can still rename it.
    File second_look;
    if (!failure && (mode.dry_run || mode.show_changes)) {
        if (const SystemError error = open_documentation(names.folder, names.doc_name, second_look))
            failure = system_failure(Fault::OpenInput, names.doc, error);
    }
    if (failure) {
        report.failure = unless_interrupted(std::move(failure));
        return report;
    }
    const Rewrite rewrite{tool.keys, std::move(read.values), yshift};
    PassWriter writer(names.doc, rewrite, second_look);
    if (mode.dry_run)
        return dry_run(names, doc, second_look, writer, read);

    report.warnings = std::move(read.warnings);
    ProtocolReport done = replace_documentation_file(names, doc, writer);
    if (second_look.is_open())
        (void)close_file(second_look);  // only read
    report.failure = std::move(done.failure);
    report.put_back = std::move(done.put_back);
    report.updated = done.updated;
    if (done.updated) {
        writer.report_to(report);
        if (done.owner_changed)
            report.warnings.push_back(std::move(*done.owner_changed));
    }
    return report;
}
