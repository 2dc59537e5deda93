// The new bytes: the rewrite pass into the comparison with the old file and its diff, or into
// the new file.
#include "new_bytes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "error_or.h"
#include "file_bytes.h"
#include "line_diff.h"
#include "steps.h"

namespace {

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
// they differ, and, where the comparison is all that is wanted, whether it has its answer,
// the first difference, and wants no more. A failed read of the old file is the run's failure,
// made here.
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
        return {};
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
    // Whether the comparison has its answer and takes no more bytes into account.
    bool answered() const { return stop_ && differs_; }

private:
    static constexpr std::size_t size = 64 * 1024;

    // More of the old file; false at its end or on a failure.
    bool refill()
    {
        BytesRead read = source_.read_some(buffer_.get(), size);
        if (read.failure) {
            failure_ = failure_of(std::move(read.failure), Fault::ReadError, doc_);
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

// The old file as a pass that feeds a comparison reads it: it ends where the comparison has its
// answer, so that the pass ends there, with nothing more read from the disk. The bytes that the
// pass still holds go on to the comparison, which no longer looks at them.
class ReadUntilAnswered : public ByteSource {
public:
    ReadUntilAnswered(ByteSource& source, const ComparingSink& comparison)
        : source_(source), comparison_(comparison)
    {
    }
    BytesRead read_some(char* buffer, std::size_t size) override
    {
        if (comparison_.answered())
            return {};
        return source_.read_some(buffer, size);
    }

private:
    ByteSource& source_;
    const ComparingSink& comparison_;
};

}  // namespace

Failure NewBytes::write_lines(TextReader& bakfile, ByteSink& sink)
{
    TextWriter outfile(sink, doc_);
    TRY(rewrite_lines(bakfile, outfile, rewrite_, &summary_));
    return outfile.flush();
}

Failure NewBytes::write_and_diff(TextReader& bakfile, TextReader& old_lines, ByteSink& sink)
{
    LineDiff diff(old_lines, doc_);
    TwoSinks both(sink, diff);
    TRY(write_lines(bakfile, both));
    TRY(diff.finish());
    notes_.changes = diff.hunks();
    notes_.line_ends_change = diff.line_ends_change();
    notes_.end_mark_dropped = diff.end_mark_dropped();
    notes_.last_line_gets_end = diff.last_line_gets_end();
    return {};
}

Failure NewBytes::pass(ByteSource& old_bytes, ByteSink& sink, File* diffed)
{
    summary_ = PassSummary();
    TextReader bakfile(old_bytes, doc_);
    if (diffed == nullptr)
        return write_lines(bakfile, sink);
    // The diff's reader of the old file, and the diff, are made only where it is wanted. A
    // second look at the old file that fails is a read of it, which the diff gives whole
    // through the writer, not a write of the new file.
    FileSource again(*diffed);
    TextReader old_lines(again, doc_);
    return write_and_diff(bakfile, old_lines, sink);
}

Failure NewBytes::compare(DocumentationFile& file, Comparison& result)
{
    return run_step(Fault::ReadError, doc_, [&] {
        // A pass that makes no diff stops where the bytes first differ, but where the file's
        // bytes are to be told by their digest, which it takes of the whole file.
        ComparingSink comparing(file.compared(), doc_, file.may_stop_at_first_difference());
        Sha256 digest;
        Sha256* const witness = file.witness(digest);
        FileSource old_bytes(file.held(), witness);
        ReadUntilAnswered until_answered(old_bytes, comparing);
        Failure failure = pass(until_answered, comparing, file.diffed());
        result.bytes_read = old_bytes.bytes_read();
        // Where the comparison has its answer, the pass ended there: what it met after, with
        // the old file cut short, is nothing of the run's. Where the pass fails, whether the
        // bytes that reached the comparison before differed: the bytes reach it as they reach
        // a run's, which stops there.
        result.differs = comparing.differs();
        if (comparing.answered())
            return Failure{};
        if (!failure)
            failure = comparing.finish();
        result.differs = comparing.differs();
        result.read_whole = !failure;
        if (result.read_whole && witness != nullptr)
            file.keep_compared_digest(digest.finish());
        return failure;
    });
}

Failure NewBytes::write_new_bytes(File& old_file, ByteSink& sink, std::uint64_t& bytes_read,
                                 Sha256* digest)
{
    FileSource old_bytes(old_file, digest);
    Failure failure = pass(old_bytes, sink, nullptr);
    bytes_read = old_bytes.bytes_read();
    return failure;
}

PassNotes NewBytes::take_notes()
{
    for (const std::vector<Warning>* noted :
         {&summary_.keys_that_go_on, &summary_.counts_that_differ, &summary_.decimals_lost})
        notes_.warnings.insert(notes_.warnings.end(), noted->begin(), noted->end());
    if (summary_.lines_written == 0)
        notes_.warnings.push_back({WarningKind::NothingWritten, doc_, {}, {}});
    return std::move(notes_);
}
