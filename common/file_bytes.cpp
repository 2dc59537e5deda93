// Reads and writes of open files for the text layer.
#include "file_bytes.h"

std::ptrdiff_t FileSource::read_some(char* buffer, std::size_t size)
{
    if (pending_interrupt() != 0)
        return -1;
    const std::ptrdiff_t got = ::read_some(file_, buffer, size);
    if (got < 0)
        reason_ = last_failure_reason();
    else
        bytes_read_ += static_cast<std::uint64_t>(got);
    return got;
}

bool FileSink::write_all(const char* data, std::size_t size)
{
    if (pending_interrupt() != 0)
        return false;
    if (::write_all(file_, data, size))
        return true;
    reason_ = last_failure_reason();
    return false;
}
