// Reads and writes of open files for the text layer.
#include "file_bytes.h"

// Each method here tests for an interrupt, then calls the platform function of its own name;
// without `::` the member would hide it.
BytesRead FileSource::read_some(char* buffer, std::size_t size)
{
    if (pending_interrupt() != 0)
        return {0, {true, {}, {}}};
    const ErrorOr<std::size_t> got = ::read_some(file_, buffer, size);
    if (got.error)
        return {0, {true, got.error.reason(), {}}};
    // Counts what arrived, not what was asked for: 300 bytes read into a 4096-byte buffer add 300.
    bytes_read_ += got.value;
    return {got.value, {}};
}

ByteFailure FileSink::write_all(const char* data, std::size_t size)
{
    if (pending_interrupt() != 0)
        return {true, {}, {}};
    if (const SystemError error = ::write_all(file_, data, size))
        return {true, error.reason(), {}};
    return {};
}

ByteFailure FileSink::write_both(std::string_view first, std::string_view second)
{
    // Tested once ahead of both pieces, not between them.
    if (pending_interrupt() != 0)
        return {true, {}, {}};
    if (const SystemError error = ::write_both(file_, first, second))
        return {true, error.reason(), {}};
    return {};
}
