// A run: the checks before anything changes, the source, and the pass with a tee to the diff of
// what it changes, handed to the backup protocol as its writer, or run alone in a dry run.
#include "run.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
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

// The new bytes compared with the old file's, read a second time through `old_file`: whether
// they differ, and, where the comparison is all that is wanted, a stop at the first difference.
// A failed read of the old file is the run's failure, made here.
class ComparingSink : public ByteSink {
public:
    ComparingSink(File& old_file, const std::string& doc, bool stop_at_difference)
        : source_(old_file), doc_(doc), stop_(stop_at_difference), buffer_(new char[size])
    {
    }

    ByteFailure write_all(const char* data, std::size_t length) override
    {
        while (length > 0 && !differs_ && !failure_) {
            if (at_ == held_ && !refill())
                break;
            const std::size_t part = std::min(length, held_ - at_);
            differs_ = std::memcmp(data, buffer_.get() + at_, part) != 0;
            at_ += part;
            data += part;
            length -= part;
        }
        if (failure_)
            return {true, {}, failure_};
        differs_ = differs_ || length > 0;  // the old file ended first
        return {differs_ && stop_, {}, {}};
    }

    // Once the pass has written every new byte: whether the old file has any more. The failure
    // of that read, or none.
    [[nodiscard]] const Failure& finish()
    {
        if (!differs_ && !failure_ && (at_ < held_ || refill()))
            differs_ = true;
        return failure_;
    }

    bool differs() const { return differs_; }
    // Whether the pass was stopped at a difference, and so is not whole.
    bool stopped() const { return differs_ && stop_; }

private:
    static constexpr std::size_t size = 64 * 1024;

    // More of the old file; false at its end or on a failure.
    bool refill()
    {
        BytesRead read = source_.read_some(buffer_.get(), size);
        if (read.failure) {
            failure_ = fail(Fault::ReadError, doc_);
            failure_.reason = std::move(read.failure.reason);
            return false;
        }
        at_ = 0;
        held_ = read.size;
        return held_ > 0;
    }

    FileSource source_;
    const std::string& doc_;
    const bool stop_;
    std::unique_ptr<char[]> buffer_;
    std::size_t at_ = 0;
    std::size_t held_ = 0;
    bool differs_ = false;
    Failure failure_;
};

// The rewrite pass as the protocol's writer: the old file's lines into the new file, and, where
// the second look at the old file is open, into the diff of its changes beside it.
class PassWriter : public NewBytesWriter {
public:
    PassWriter(const std::string& doc, const Rewrite& rewrite, File* second_look)
        : doc_(doc), rewrite_(rewrite), second_look_(second_look)
    {
    }

    Failure write_new_bytes(File& old_file, ByteSink& sink, std::uint64_t& bytes_read) override
    {
        FileSource backup(old_file);
        TextReader bakfile(backup, doc_);
        if (Failure failure = second_look_ != nullptr ? write_with_diff(bakfile, sink)
                                                      : write_lines(bakfile, sink))
            return failure;
        bytes_read = backup.bytes_read();
        return {};
    }

    // The report's part of a whole pass: its changes, and a warning where it wrote nothing.
    void report_to(RunReport& report)
    {
        if (second_look_ != nullptr) {
            report.changes = std::move(changes_);
            report.line_ends_change = line_ends_change_;
            report.end_mark_dropped = end_mark_dropped_;
            report.last_line_gets_end = last_line_gets_end_;
        }
        for (const std::vector<Warning>* noted :
             {&summary_.keys_that_go_on, &summary_.counts_that_differ})
            report.warnings.insert(report.warnings.end(), noted->begin(), noted->end());
        if (summary_.lines_written == 0)
            report.warnings.push_back({WarningKind::NothingWritten, doc_, {}, {}});
    }

private:
    Failure write_lines(TextReader& bakfile, ByteSink& sink)
    {
        TextWriter outfile(sink, doc_);
        Failure failure = rewrite_lines(bakfile, outfile, rewrite_, &summary_);
        if (!failure)
            failure = outfile.flush();
        return failure;
    }

    // The new file's bytes given to the diff against the second look at the old file as well;
    // the reader and the diff that this needs are made only for it.
    Failure write_with_diff(TextReader& bakfile, ByteSink& sink)
    {
        FileSource again(*second_look_);
        TextReader old_lines(again, doc_);
        LineDiff diff(old_lines, doc_);
        TwoSinks both(sink, diff);
        // A second look at the old file that fails is a read of it, which the diff gives whole
        // through the writer, not a write of the new file.
        Failure failure = write_lines(bakfile, both);
        if (!failure)
            failure = diff.finish();
        if (failure)
            return failure;
        changes_ = diff.hunks();
        line_ends_change_ = diff.line_ends_change();
        end_mark_dropped_ = diff.end_mark_dropped();
        last_line_gets_end_ = diff.last_line_gets_end();
        return {};
    }

    const std::string& doc_;
    const Rewrite& rewrite_;
    File* second_look_;
    PassSummary summary_;
    std::string changes_;
    bool line_ends_change_ = false;
    bool end_mark_dropped_ = false;
    bool last_line_gets_end_ = false;
};

// What the new bytes would be, against the old ones: the pass, before anything changes, into a
// sink that compares them with the old file and, where it is open, into the diff. A pass that
// ran whole must have read the old file whole, as it was opened; the protocol reads it again
// from its start.
Failure compare_pass(const RunNames& names, DocumentationFile& doc, PassWriter& writer,
                     ComparingSink& comparing)
{
    std::uint64_t bytes_read = 0;
    Failure failure = writer.write_new_bytes(doc.file, comparing, bytes_read);
    if (comparing.stopped())
        return {};
    if (failure)
        return failure;
    if (const Failure& reading = comparing.finish())
        return reading;
    FileState now;
    return check_read_whole(names, doc.file, doc.opened, bytes_read, now);
}

// The old file opened once more: the one the run holds, which another program may have put
// another file in place of, under its name, since the run opened it.
Failure open_again(const RunNames& names, const DocumentationFile& doc, File& file)
{
    if (const SystemError error = open_documentation(names.folder, names.doc_name, file))
        return system_failure(Fault::OpenInput, names.doc, error);
    FileState state;
    if (const SystemError error = state_of(file, state))
        return system_failure(Fault::OpenInput, names.doc, error);
    if (!same_file(state, doc.opened))
        return fail(Fault::ReplacedUnseen, names.doc);
    return {};
}

// The file that the run read is as it was opened, and still the one under its name: a program
// that saved another file there meanwhile, as editors save, has changed it.
Failure still_as_opened(const RunNames& names, const DocumentationFile& doc)
{
    FileState now;
    if (const SystemError error = state_of(doc.file, now))
        return system_failure(Fault::ReadError, names.doc, error);
    if (!unchanged(now, doc.opened))
        return fail(Fault::ChangedWhileRead, names.doc);
    FileState named;
    const SystemError error = state_of_name(names.folder, names.doc_name, named);
    if (error && error.missing())
        return fail(Fault::NoDocumentationFile, names.doc, names.bak);
    if (error)
        return system_failure(Fault::ReadError, names.doc, error);
    if (!same_file(named, doc.opened))
        return fail(Fault::ReplacedUnseen, names.doc);
    return {};
}

// Files only read, closed and checked; after a failed close the others go unchecked, the run
// having failed.
Failure close_read_files(const RunNames& names, std::initializer_list<File*> files)
{
    for (File* file : files) {
        if (!file->is_open())
            continue;
        if (const SystemError error = close_file(*file))
            return system_failure(Fault::ReadError, names.doc, error);
    }
    return {};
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
    // The old file opened again, to compare the new bytes with, and once more for the diff, as
    // the first is, so that the run can still rename it, and while it is locked under its name.
    const bool show = mode.dry_run || mode.show_changes;
    File again;
    File second_look;
    for (File* file : {&again, &second_look}) {
        if (!failure && (file == &again || show))
            failure = open_again(names, doc, *file);
    }
    SourceRead read;
    if (!failure)
        failure = run_step(Fault::ReadError, names.source, [&] {
            read = read_source(names, tool);
            return read.failure;
        });
    const Rewrite rewrite{tool.keys, std::move(read.values), yshift};
    PassWriter check(names.doc, rewrite, show ? &second_look : nullptr);
    ComparingSink comparing(again, names.doc, !show);
    if (!failure)
        failure = run_step(Fault::ReadError, names.doc,
                           [&] { return compare_pass(names, doc, check, comparing); });
    if (!failure)
        failure = close_read_files(names, {&again, &second_look});
    if (!failure)
        failure = still_as_opened(names, doc);
    // What the run would be refused, where it would change the file.
    if (!failure && mode.dry_run && comparing.differs())
        failure = foresee_refusal(names, doc);
    // A dry run ends here, and so does a run whose new file would be the old one byte for byte:
    // that file is left as it is.
    if (failure || mode.dry_run || !comparing.differs()) {
        if (!failure && !mode.dry_run)
            remove_leftover_second_name(names, doc);
        if (!failure)
            failure = close_read_files(names, {&doc.file});
        report.failure = unless_interrupted(std::move(failure));
        if (!report.failure) {
            report.warnings = std::move(read.warnings);
            check.report_to(report);
            report.up_to_date = !comparing.differs();
        }
        return report;
    }

    report.warnings = std::move(read.warnings);
    if (const SystemError error = rewind_file(doc.file)) {
        report.failure = unless_interrupted(system_failure(Fault::ReadError, names.doc, error));
        return report;
    }
    PassWriter writer(names.doc, rewrite, nullptr);
    ProtocolReport done = replace_documentation_file(names, doc, writer);
    report.failure = std::move(done.failure);
    report.put_back = std::move(done.put_back);
    report.updated = done.updated;
    if (done.updated) {
        if (show)
            check.report_to(report);
        else
            writer.report_to(report);
        if (done.owner_changed)
            report.warnings.push_back(std::move(*done.owner_changed));
    }
    return report;
}
