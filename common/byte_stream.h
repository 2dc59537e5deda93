// Bytes in and out: what the text layer reads from and writes to, so that the same code serves
// files and memory. A source or sink that meets a failure gives it whole where it can (an
// interrupt, a failed read of the file a comparison reads) and its system's reason otherwise.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "failure.h"

// Why a read or a write of bytes did not go through, in the system's words where it gave any,
// taken at the failed call; or, where the source or sink made the failure complete itself (an
// interrupt met, a read of another file to compare the bytes with), that failure whole, which
// the reader or writer then passes on as it is. None (false) after a success.
struct [[nodiscard]] ByteFailure {
    bool failed = false;
    std::string reason;
    std::optional<Failure> whole;

    explicit operator bool() const { return failed; }
};

// The failure of a read or a write of the file `name`: whole where the source or sink gave it
// so, else `fault` (a read or a write error) with its reason.
Failure failure_of(ByteFailure failed, Fault fault, const std::string& name);

// What a read gave: how many bytes, 0 at the end; or its failure.
struct [[nodiscard]] BytesRead {
    std::size_t size = 0;
    ByteFailure failure;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes, at least one.
    virtual BytesRead read_some(char* buffer, std::size_t size) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes all `size` bytes.
    virtual ByteFailure write_all(const char* data, std::size_t size) = 0;
    // Writes `first` and then `second`: a file gets both in one system call.
    virtual ByteFailure write_both(std::string_view first, std::string_view second)
    {
        ByteFailure failure = write_all(first.data(), first.size());
        if (!failure)
            failure = write_all(second.data(), second.size());
        return failure;
    }
};
