// The failure of a read or a write, made once for every reader and writer of bytes.
#include "byte_stream.h"

#include <utility>

Failure failure_of(ByteFailure failed, Fault fault, const std::string& name)
{
    if (failed.whole)
        return std::move(*failed.whole);
    Failure failure = fail(fault, name);
    failure.reason = std::move(failed.reason);
    return failure;
}
