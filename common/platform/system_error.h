// Why an operation of the system failed, as a value: the code that the system gave at the failed
// call, and its words.
#pragma once

#include <cstdint>
#include <string>

#include "error_or.h"

// Why an operation of the system failed: the system's code for it, taken at the failed call, so
// that nothing done after it can change the reason. None (false) after a success.
class [[nodiscard]] SystemError {
public:
    SystemError() = default;
    // The failure of the system call that has just failed.
    static SystemError of_last_call();

    explicit operator bool() const { return failed_; }
    // Whether it failed for want of a file or folder of the name.
    bool missing() const;
    // Whether it failed because the name it would create or give is taken.
    bool exists() const;
    // Whether it was a write to a pipe whose reader has gone.
    bool reader_gone() const;
    // Whether the system or the file system does not offer what was asked.
    bool unsupported() const;
    // The system's words, such as "No such file or directory"; empty where it gave none.
    std::string reason() const;

private:
    bool failed_ = false;
    std::uint32_t code_ = 0;  // errno, or the code that GetLastError gives
};
