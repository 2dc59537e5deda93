// Open files as the text layer's byte source and sink. Both give the system's reason for a
// failure with it, and, once an interrupt has come, the interrupt whole, at once, so that a long
// pass ends at its next block; so too where a read or a write fails as the interrupt comes.
#pragma once

#include <cstdint>
#include <string>

#include "platform.h"
#include "sha256.h"
#include "byte_stream.h"

// A file's bytes as they are read, into `digest` too where one is given.
class FileSource : public ByteSource {
public:
    explicit FileSource(File& file, Sha256* digest = nullptr) : file_(file), digest_(digest) {}
    BytesRead read_some(char* buffer, std::size_t size) override;
    // How many bytes were read so far.
    std::uint64_t bytes_read() const { return bytes_read_; }

private:
    File& file_;
    Sha256* digest_;
    std::uint64_t bytes_read_ = 0;
};

class FileSink : public ByteSink {
public:
    explicit FileSink(File& file) : file_(file) {}
    ByteFailure write_all(const char* data, std::size_t size) override;
    ByteFailure write_both(std::string_view first, std::string_view second) override;

private:
    File& file_;
};
