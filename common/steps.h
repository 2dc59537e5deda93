// What every step of a run shares: a failed system call as a failure of the file it concerns,
// an exception in a step as one, and the interrupt, which a step takes between its parts (reads
// and writes meet it themselves, file_bytes.h).
#pragma once

#include <exception>
#include <new>
#include <string>

#include "failure.h"
#include "platform.h"

// A failed operation of the platform as `fault` of `file` (and `subject`), with the system's
// reason, which the error took at the call.
inline Failure system_failure(Fault fault, const std::string& file, const SystemError& error,
                              const std::string& subject = {})
{
    Failure failure = fail(fault, file, subject);
    failure.reason = error.reason();
    return failure;
}

// An exception in a step, an allocation that failed above all, as that step's failure of
// `file`; where not even that can be held, a failure that needs no memory.
inline Failure exception_failure(Fault fault, const std::string& file, const std::string& subject,
                                 std::exception_ptr caught) noexcept
{
    try {
        Failure failure = fail(fault, file, subject);
        try {
            std::rethrow_exception(caught);
        } catch (const std::bad_alloc&) {
            failure.reason = "Cannot allocate memory";
        } catch (const std::exception& exception) {
            failure.reason = exception.what();
        } catch (...) {
        }
        return failure;
    } catch (...) {
        return Failure{Fault::OutOfMemory, {}, {}, {}, {}, {}, 0, {}};
    }
}

// Runs one step: its failure, or an exception in it as a failure of the file it concerns (and
// of `subject`, the other file of a rename), with `fault`.
template <class Step>
Failure run_step(Fault fault, const std::string& file, const std::string& subject,
                 Step step) noexcept
{
    try {
        return step();
    } catch (...) {
        return exception_failure(fault, file, subject, std::current_exception());
    }
}

template <class Step>
Failure run_step(Fault fault, const std::string& file, Step step) noexcept
{
    return run_step(fault, file, std::string(), step);
}

// Interrupted once an interrupt has come; else nothing.
inline Failure interrupted()
{
    return pending_interrupt() != 0 ? fail(Fault::Interrupted, {}) : Failure{};
}
