// Byte sources and sinks in memory, for tests of the text layer, the readers and the pass, and
// a source reader run on a file in memory.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "crlf.h"
#include "text_reader.h"
#include "text_writer.h"
#include "tool.h"

// The reasons that the sources and sinks in memory give for their failures, as a system would.
inline constexpr const char* memory_read_reason = "Input/output error";
inline constexpr const char* memory_write_reason = "No space left on device";

// Gives `text` in pieces of at most `chunk` bytes, then, if `fail_at_end`, a read error.
class StringSource : public ByteSource {
public:
    explicit StringSource(std::string text, std::size_t chunk = 1 << 20, bool fail_at_end = false)
        : text_(std::move(text)), chunk_(chunk), fail_at_end_(fail_at_end)
    {
    }
    BytesRead read_some(char* buffer, std::size_t size) override
    {
        // A read of nothing gives 0, which a reader would take for the end of the file: a
        // reader never asks for it.
        if (size == 0)
            std::abort();
        const std::size_t n = std::min({size, chunk_, text_.size() - offset_});
        if (n == 0 && fail_at_end_)
            return {0, {true, memory_read_reason, {}}};
        text_.copy(buffer, n, offset_);
        offset_ += n;
        return {n, {}};
    }

private:
    std::string text_;
    std::size_t chunk_;
    bool fail_at_end_;
    std::size_t offset_ = 0;
};

// Collects what is written; refuses every write once `limit` bytes would be exceeded.
class StringSink : public ByteSink {
public:
    explicit StringSink(std::size_t limit = std::string::npos) : limit_(limit) {}
    ByteFailure write_all(const char* data, std::size_t size) override
    {
        if (size > limit_ - std::min(limit_, text.size()))
            return {true, memory_write_reason, {}};
        text.append(data, size);
        writes.push_back(size);
        return {};
    }
    // Both pieces in one write, as a file takes them.
    ByteFailure write_both(std::string_view first, std::string_view second) override
    {
        const std::string both = std::string(first) + std::string(second);
        return write_all(both.data(), both.size());
    }
    std::string text;
    std::vector<std::size_t> writes;  // the size of each write

private:
    std::size_t limit_;
};

// What a source reader makes of `text` as the file `name`, with a read error after the text if
// `fail_at_end`.
inline SourceRead read_source(SourceReader reader, const std::string& text, const std::string& name,
                              bool fail_at_end = false)
{
    StringSource source(text, 1 << 20, fail_at_end);
    TextReader infile(source, name);
    return reader(infile);
}
