// The one loop that writes a whole buffer through a call that may write only part of it, as
// writes to network and user-space file systems do, or that a signal may break off.
#pragma once

#include <cstddef>

// Writes all `size` bytes of `data` through `write_some(data, size)`, which writes some of them
// and returns how many, or -1 on a failure; `again()` then tells whether to try once more.
// False on a failure not tried again, or a call that writes nothing.
template <class WriteSome, class Again>
bool write_fully(const char* data, std::size_t size, WriteSome write_some, Again again)
{
    while (size > 0) {
        const auto put = write_some(data, size);
        if (put < 0) {
            if (again())
                continue;
            return false;
        }
        if (put == 0)
            return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}
