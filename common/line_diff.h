// What a run changes, shown as a unified diff of the documentation file's lines, in the form
// of diff -u with line ends aside. The new file's lines are compared one for one with the old
// file's: the pass writes exactly one line for each line it reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "byte_stream.h"
#include "line_ends.h"
#include "sha256.h"
#include "text_reader.h"

// A line as the diff holds it, whatever its length: its first bytes, how long it is, and a
// SHA-256 digest of the bytes after them, taken as its pieces come, which tells any two tails
// apart.
class LineSeen {
public:
    // How much of a line the diff shows.
    static constexpr std::size_t shown_size = 4096;

    void take(std::string_view piece)
    {
        length_ += piece.size();
        if (head_.size() < shown_size) {
            const std::size_t room = shown_size - head_.size();
            head_.append(piece.substr(0, room));
            piece.remove_prefix(std::min(room, piece.size()));
        }
        // The head is compared byte for byte: only what follows it is digested.
        if (!piece.empty())
            tail_.add(piece);
    }

    // Once the whole line is taken: its tail's digest made, for same_as.
    void seal()
    {
        if (length_ > shown_size)
            tail_digest_ = tail_.finish();
    }

    void reset() { *this = LineSeen(); }

    // Lines of up to shown_size bytes are compared byte for byte; longer ones, once sealed, by
    // their first bytes, their length and the digest of the rest.
    bool same_as(const LineSeen& other) const
    {
        return length_ == other.length_ && head_ == other.head_ &&
               (length_ <= shown_size || tail_digest_ == other.tail_digest_);
    }

    // The line as a diff shows it: whole, or its first shown_size bytes and a mark with its
    // length.
    std::string shown() const
    {
        if (length_ <= shown_size)
            return head_;
        return head_ + " [... a line of " + std::to_string(length_) + " bytes]";
    }

private:
    std::string head_;
    std::uint64_t length_ = 0;
    Sha256 tail_;
    Sha256Digest tail_digest_{};
};

// A byte sink that takes the new file as the pass writes it, split into lines by the text
// layer's splitter of written text, and reads the old file's lines from `old_lines` to compare.
// Memory stays the same whatever the length of a line.
class LineDiff : public ByteSink {
public:
    LineDiff(TextReader& old_lines, std::string name);

    ByteFailure write_all(const char* data, std::size_t size) override;

    // Compares what remains, once the pass has written the whole new file: why no diff could
    // be made, or none.
    [[nodiscard]] Failure finish();
    // The diff's hunks, once finished: empty where no line changes. The two lines that name the
    // files go before them (diff_header).
    const std::string& hunks() const { return diff_; }
    // Whether the new file's line ends differ from the old file's.
    bool line_ends_change() const { return old_lines_.turned_line_ends(); }
    // Whether the old file ended at an end-of-file mark, which the new one drops.
    bool end_mark_dropped() const { return old_lines_.met_end_mark(); }
    // Whether the old file's last line had no line end, and the new file's has one: the pass
    // wrote a new line in its place. Known once the diff is finished.
    bool last_line_gets_end() const { return last_line_gets_end_; }

private:
    void compare();
    void fail_with(const Failure& failure);
    void flush_changes();
    void close_hunk();
    bool in_hunk() const { return !hunk_.empty() || !removed_.empty(); }

    TextReader& old_lines_;
    std::string name_;
    WrittenLines new_lines_;
    LineSeen new_line_;              // the new line being written
    LineSeen old_line_;
    std::size_t line_number_ = 0;    // of the line compared last, the same in both files
    std::deque<std::string> before_; // outside a hunk: the last unchanged lines, for context
    std::deque<std::string> after_;  // in a hunk: the unchanged lines since its last change
    std::vector<std::string> hunk_;  // the lines of the hunk being made, with their marks
    std::vector<std::string> removed_;  // the old lines of the changes not yet in it
    std::vector<std::string> added_;    // and their new lines
    std::size_t hunk_start_ = 0;     // its first line
    std::size_t hunk_lines_ = 0;     // how many lines of each file it spans
    std::string diff_;
    // Why no diff can be made: the old file could not be read, or ended before the new one.
    // A write into the diff that fails for it gives this failure whole.
    Failure failure_;
    bool last_line_gets_end_ = false;
};
