// Open files as the text layer's byte source and sink. Both keep the system's reason for a
// failure, taken at once, and fail at once when an interrupt has come, so that a long pass ends
// at its next block.
#pragma once

#include <string>

#include "platform.h"
#include "textio.h"

class FileSource : public ByteSource {
public:
    explicit FileSource(File& file) : file_(file) {}
    std::ptrdiff_t read_some(char* buffer, std::size_t size) override;
    std::string failure_reason() const override { return reason_; }

private:
    File& file_;
    std::string reason_;
};

class FileSink : public ByteSink {
public:
    explicit FileSink(File& file) : file_(file) {}
    bool write_all(const char* data, std::size_t size) override;
    std::string failure_reason() const override { return reason_; }

private:
    File& file_;
    std::string reason_;
};
