// Text-mode writing into a byte sink.
#include "text_writer.h"

#include "text_buffer.h"

TextWriter::TextWriter(ByteSink& sink, std::string name, std::size_t capacity,
                       std::size_t first_capacity)
    : sink_(sink), name_(std::move(name)),
      buffer_(std::make_unique<GrowingBuffer>(first_capacity, capacity))
{
    note_buffer();
}

TextWriter::~TextWriter() = default;

void TextWriter::note_buffer()
{
    data_ = buffer_->data();
    capacity_ = buffer_->size();
}

// Every write to the sink; a failure stays, with the sink's reason taken at once.
bool TextWriter::taken_by_sink(ByteFailure written)
{
    if (!written)
        return true;
    failure_ = failure_of(std::move(written), Fault::WriteError, name_);
    return false;
}

bool TextWriter::write_to_sink(const char* data, std::size_t size)
{
    if (!taken_by_sink(sink_.write_all(data, size)))
        return false;
    written_ += size;
    return true;
}

const Failure& TextWriter::write_verbatim(std::string_view bytes)
{
    if (bytes.size() < text_buffer_size / 2) {
        (void)append(bytes.data(), bytes.size());
        return failure_;
    }
    // A long run goes to the sink from where it stands, without a copy into the buffer, in one
    // write with what the buffer holds: the lines changed before it. The write ends where the
    // file reaches a multiple of write_alignment, which a disk's file system takes in whole
    // pieces; what the run has beyond that, less than one, waits in the buffer, where it fits
    // in the buffer as it is (a buffer that has not grown stays so).
    if (failure_)
        return failure_;
    const std::string_view held(data_, used_);
    std::size_t beyond = (written_ + used_ + bytes.size()) % write_alignment;
    if (beyond > capacity_)
        beyond = 0;
    const std::string_view now = bytes.substr(0, bytes.size() - beyond);
    used_ = 0;
    if (!taken_by_sink(sink_.write_both(held, now)))
        return failure_;
    written_ += held.size() + now.size();
    (void)append(bytes.data() + now.size(), beyond);
    return failure_;
}

// What does not fit in the buffer: the buffer grows, or is filled to its end and goes to the
// sink whole, as often as the bytes fill it, so that no write is of a remainder.
bool TextWriter::append_slowly(const char* data, std::size_t size)
{
    if (failure_)
        return false;
    if (size > capacity_ - used_ && !buffer_->is_full_size()) {  // a large file
        buffer_->grow(0, used_);
        note_buffer();
    }
    while (size > capacity_ - used_) {
        const std::size_t room = capacity_ - used_;
        std::memcpy(data_ + used_, data, room);
        used_ += room;
        data += room;
        size -= room;
        if (flush())
            return false;
    }
    std::memcpy(data_ + used_, data, size);
    used_ += size;
    return true;
}

const Failure& TextWriter::flush()
{
    if (!failure_ && used_ > 0)
        (void)write_to_sink(data_, used_);
    used_ = 0;
    return failure_;
}
