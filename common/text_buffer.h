// The byte buffer of the text layer's reader and writer, private to the layer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "line_ends.h"

// A byte buffer that starts at the first size and grows, once, to the full size. A line feed
// stands before its first byte, so that the byte before a line can be read wherever the line
// is, and is no carriage return.
class GrowingBuffer {
public:
    GrowingBuffer(std::size_t first_size, std::size_t full_size);

    char* data() const { return bytes_.get() + 1; }
    std::size_t size() const { return size_; }
    bool is_full_size() const { return size_ == full_size_; }
    // Grows to the full size, keeping `keep` bytes that stand at `from` at the front.
    void grow(std::size_t from, std::size_t keep);

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
    std::size_t full_size_;
};

inline GrowingBuffer::GrowingBuffer(std::size_t first_size, std::size_t full_size)
    : size_(std::max<std::size_t>(1, std::min(first_size, full_size))),
      full_size_(std::max(size_, full_size))
{
    bytes_.reset(new char[1 + size_]);
    bytes_[0] = line_feed;
}

inline void GrowingBuffer::grow(std::size_t from, std::size_t keep)
{
    std::unique_ptr<char[]> larger(new char[1 + full_size_]);
    larger[0] = line_feed;
    std::memcpy(larger.get() + 1, data() + from, keep);
    bytes_ = std::move(larger);
    size_ = full_size_;
}
