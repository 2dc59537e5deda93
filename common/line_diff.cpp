// A unified diff of the old and the new documentation file's lines, made as the new file is
// written. Hunks have three lines of context, and two changes at most six unchanged lines apart
// share one, as diff -u makes them.
#include "line_diff.h"

#include <algorithm>

namespace {

constexpr std::size_t context_lines = 3;

// A hunk's range in the form of diff -u: its first line and length, the length left out when
// it is 1, and the line before it when it is empty.
std::string range_of(std::size_t start, std::size_t length)
{
    if (length == 1)
        return std::to_string(start);
    return std::to_string(length == 0 ? start - 1 : start) + "," + std::to_string(length);
}

}  // namespace

LineDiff::LineDiff(TextReader& old_lines, std::string name)
    : old_lines_(old_lines), name_(std::move(name))
{
}

ByteFailure LineDiff::write_all(const char* data, std::size_t size)
{
    new_lines_.feed(std::string_view(data, size));
    std::string_view piece;
    bool ends_line = false;
    while (!failure_ && new_lines_.next(piece, ends_line)) {
        new_line_.take(piece);
        if (ends_line)
            compare();
    }
    if (failure_)
        return {true, {}, failure_};
    return {};
}

// The old file ended early, or could not be read: no diff can be made.
void LineDiff::fail_with(const Failure& failure)
{
    failure_ = failure ? failure : fail(Fault::ReadError, name_);
}

// The next line of each file: the same, it is context; else a change.
void LineDiff::compare()
{
    LineHead head;
    old_line_.reset();
    const LineRead read = old_lines_.read_line(head);
    if (read.status != ReadStatus::Line)
        return fail_with(read.failure);
    std::string_view piece;
    const Failure* failed = nullptr;
    while (old_lines_.next_piece(piece, nullptr, failed))
        old_line_.take(piece);
    if (failed != nullptr)
        return fail_with(*failed);
    ++line_number_;
    old_line_.seal();
    new_line_.seal();
    const bool same = old_line_.same_as(new_line_);
    const std::string old_line = old_line_.shown();
    const std::string new_text = same ? std::string() : new_line_.shown();
    new_line_.reset();
    if (same) {
        std::deque<std::string>& unchanged = in_hunk() ? after_ : before_;
        unchanged.push_back(old_line);
        if (!in_hunk() && before_.size() > context_lines)
            before_.pop_front();
        if (in_hunk() && after_.size() > 2 * context_lines)
            close_hunk();
        return;
    }
    if (!in_hunk()) {
        hunk_start_ = line_number_ - before_.size();
        hunk_lines_ = 0;
        after_.swap(before_);
    }
    // The unchanged lines since the change before, or before this one: context. Changed lines
    // that follow each other show all their old lines, then all their new ones.
    if (!after_.empty())
        flush_changes();
    for (const std::string& line : after_)
        hunk_.push_back(" " + line);
    hunk_lines_ += after_.size() + 1;
    after_.clear();
    removed_.push_back("-" + old_line);
    added_.push_back("+" + new_text);
}

void LineDiff::flush_changes()
{
    hunk_.insert(hunk_.end(), removed_.begin(), removed_.end());
    hunk_.insert(hunk_.end(), added_.begin(), added_.end());
    removed_.clear();
    added_.clear();
}

// Ends the hunk with the context after its last change; the unchanged lines after that context
// are the context before the next change, as far as it reaches.
void LineDiff::close_hunk()
{
    flush_changes();
    const std::size_t trailing = std::min(after_.size(), context_lines);
    for (std::size_t i = 0; i < trailing; ++i)
        hunk_.push_back(" " + after_[i]);
    hunk_lines_ += trailing;
    after_.erase(after_.begin(), after_.begin() + static_cast<std::ptrdiff_t>(trailing));
    while (after_.size() > context_lines)
        after_.pop_front();
    before_.swap(after_);
    after_.clear();
    diff_ += "@@ -" + range_of(hunk_start_, hunk_lines_) + " +" +
             range_of(hunk_start_, hunk_lines_) + " @@\n";
    for (const std::string& line : hunk_)
        diff_.append(line).append("\n");
    hunk_.clear();
}

Failure LineDiff::finish()
{
    // A new file that ends in a line end where the old one's last line had none.
    std::string_view held;
    const bool unended = new_lines_.finish(held);
    new_line_.take(held);
    last_line_gets_end_ = !unended && line_number_ > 0 && old_lines_.last_line_unended();
    if (unended && !failure_)
        compare();
    // The old file read to its end, where an end-of-file mark shows. A line more is no line of
    // the file that the pass read: the run's checks of the old file tell what happened.
    LineHead head;
    if (!failure_) {
        const LineRead read = old_lines_.read_line(head);
        if (read.status == ReadStatus::Error)
            fail_with(read.failure);
    }
    if (in_hunk())
        close_hunk();
    return failure_;
}
