// Text-mode writing: every line ends in carriage return and line feed, and bytes already in that
// form are written as they are, a long run of them without a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "byte_stream.h"
#include "failure.h"
#include "line_ends.h"
#include "text_sizes.h"

class GrowingBuffer;

class TextWriter {
public:
    TextWriter(ByteSink& sink, std::string name, std::size_t capacity = text_buffer_size,
               std::size_t first_capacity = first_buffer_size);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Writes a line of text, which holds no line feed, and a carriage return and line feed.
    // Gives the failure, with the sink's reason, once any write has failed, and writes nothing
    // more after that; none otherwise.
    [[nodiscard]] const Failure& write_line(std::string_view text);
    // The same, for a line whose text stands before `readable`, up to which bytes can be read: a
    // short one is copied as a block of a fixed size, which needs no call.
    [[nodiscard]] const Failure& write_line_before(std::string_view text, const char* readable);

    // Writes bytes that are already in the form of the output, as they are.
    [[nodiscard]] const Failure& write_verbatim(std::string_view bytes);

    // Hands everything buffered to the sink; the failure of that or of any earlier write.
    [[nodiscard]] const Failure& flush();

    const std::string& name() const { return name_; }

private:
    bool append(const char* data, std::size_t size);
    // Ends the line whose text of `size` bytes was just put in the buffer at `out`, where the
    // unused bytes begin, which have room for it and its line end.
    void end_put_line(char* out, std::size_t size)
    {
        out[size] = '\r';
        out[size + 1] = '\n';
        used_ += size + 2;
    }
    bool append_slowly(const char* data, std::size_t size);
    bool write_to_sink(const char* data, std::size_t size);
    bool taken_by_sink(ByteFailure written);

    // Where the buffer's bytes are and how many it holds, as the inline writes below take them.
    void note_buffer();

    ByteSink& sink_;
    std::string name_;
    std::unique_ptr<GrowingBuffer> buffer_;  // the layer's own buffer
    char* data_ = nullptr;                   // its bytes
    std::size_t capacity_ = 0;               // and their number
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;  // bytes taken by the sink so far
    Failure failure_;
};

// The common case inline: what is written fits in the buffer.

inline bool TextWriter::append(const char* data, std::size_t size)
{
    if (failure_ || size > capacity_ - used_)
        return append_slowly(data, size);
    std::memcpy(data_ + used_, data, size);
    used_ += size;
    return true;
}

inline const Failure& TextWriter::write_line(std::string_view text)
{
    if (failure_ || text.size() + 2 > capacity_ - used_) {
        (void)(append(text.data(), text.size()) &&
               append(crlf_line_end.data(), crlf_line_end.size()));
        return failure_;
    }
    char* const out = data_ + used_;
    std::memcpy(out, text.data(), text.size());
    end_put_line(out, text.size());
    return failure_;
}

inline const Failure& TextWriter::write_line_before(std::string_view text, const char* readable)
{
    constexpr std::size_t block = 64;
    if (text.size() <= block && readable - text.data() >= static_cast<std::ptrdiff_t>(block) &&
        capacity_ - used_ >= block + 2 && !failure_) {
        char* const out = data_ + used_;
        std::memcpy(out, text.data(), block);  // what follows the text is written over, or unused
        end_put_line(out, text.size());
        return failure_;
    }
    return write_line(text);
}
