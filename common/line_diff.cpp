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
    std::string_view bytes(data, size);
    // The byte-order mark that begins the new file begins the old one too, outside its lines.
    if (!byte_order_mark_seen_ && line_number_ == 0 && partial_.empty()) {
        byte_order_mark_seen_ = true;
        if (old_lines_.starts_with_byte_order_mark() &&
            bytes.substr(0, utf8_byte_order_mark.size()) == utf8_byte_order_mark)
            bytes.remove_prefix(utf8_byte_order_mark.size());
    }
    while (!bytes.empty()) {
        const std::size_t feed = bytes.find('\n');
        if (feed == std::string_view::npos) {
            partial_.append(bytes);
            break;
        }
        partial_.append(bytes.substr(0, feed));
        if (!partial_.empty() && partial_.back() == '\r')
            partial_.pop_back();
        compare(partial_);
        partial_.clear();
        bytes.remove_prefix(feed + 1);
    }
    return {failed_, {}};
}

Failure LineDiff::failure() const
{
    if (!failed_)
        return {};
    Failure failure = old_lines_.failure();
    return failure ? failure : fail(Fault::ReadError, name_);
}

// The next line of each file: the same, it is context; else a change.
void LineDiff::compare(std::string_view new_line)
{
    LineHead head;
    std::string old_line;
    if (old_lines_.read_line(head) != ReadStatus::Line || !old_lines_.take_line(old_line)) {
        failed_ = true;  // the old file ended early or could not be read: no diff can be made
        return;
    }
    ++line_number_;
    if (old_line == new_line) {
        std::deque<std::string>& unchanged = in_hunk() ? after_ : before_;
        unchanged.push_back(std::move(old_line));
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
    added_.push_back("+" + std::string(new_line));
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

std::string LineDiff::finish()
{
    // A new file that ends in a line end where the old one's last line had none.
    last_line_gets_end_ = partial_.empty() && line_number_ > 0 && old_lines_.last_line_unended();
    if (!partial_.empty()) {
        compare(partial_);
        partial_.clear();
    }
    // The old file read to its end, where an end-of-file mark shows. A line more is no line of
    // the file that the pass read: the run's checks of the old file tell what happened.
    LineHead head;
    if (!failed_ && old_lines_.read_line(head) == ReadStatus::Error)
        failed_ = true;
    if (in_hunk())
        close_hunk();
    return diff_;
}
