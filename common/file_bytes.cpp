// Reads and writes of open files for the text layer.
#include "file_bytes.h"

namespace {

// An interrupt, met by a read or a write: before the call, or as the reason it failed.
ByteFailure interrupt_met() { return {true, {}, fail(Fault::Interrupted, {})}; }

// A read or a write that failed: the interrupt where one has come meanwhile, else the system's
// reason.
ByteFailure failed_call(const SystemError& error)
{
    return pending_interrupt() != 0 ? interrupt_met() : ByteFailure{true, error.reason(), {}};
}

}  // namespace

BytesRead FileSource::read_some(char* buffer, std::size_t size)
{
    if (pending_interrupt() != 0)
        return {0, interrupt_met()};
    const ErrorOr<std::size_t, SystemError> got = ::read_some(file_, buffer, size);
    if (got.is_error())
        return {0, failed_call(got.error())};
    bytes_read_ += got.value();
    if (digest_ != nullptr)
        digest_->add(std::string_view(buffer, got.value()));
    return {got.value(), {}};
}

ByteFailure FileSink::write_all(const char* data, std::size_t size)
{
    if (pending_interrupt() != 0)
        return interrupt_met();
    if (const SystemError error = ::write_all(file_, data, size))
        return failed_call(error);
    return {};
}

ByteFailure FileSink::write_both(std::string_view first, std::string_view second)
{
    if (pending_interrupt() != 0)
        return interrupt_met();
    if (const SystemError error = ::write_both(file_, first, second))
        return failed_call(error);
    return {};
}
