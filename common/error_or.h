// Errors as values: a value or the error that left a call without one, and TRY, which returns
// an error to the caller and otherwise gives the value, so that a sequence of calls reads as its
// story. In the spirit of SerenityOS's ErrorOr and TRY.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// A value of T, or an error of E; nothing is made by default. E is an error type whose value
// converts to true (a SystemError, a Failure).
template <class T, class E>
class [[nodiscard]] ErrorOr {
public:
    ErrorOr(T value) : held_(std::in_place_index<0>, std::move(value)) {}
    ErrorOr(E error) : held_(std::in_place_index<1>, std::move(error)) {}

    bool is_error() const { return held_.index() == 1; }
    const T& value() const { return std::get<0>(held_); }
    T release_value() { return std::move(std::get<0>(held_)); }
    const E& error() const { return std::get<1>(held_); }
    E release_error() { return std::move(std::get<1>(held_)); }

private:
    std::variant<T, E> held_;
};

// What TRY needs of what it is given: whether it failed, its error, and its value. An error type
// alone (a Failure, a SystemError) is an outcome with no value: it failed where it is true.
template <class R>
struct TryResult {
    static bool failed(const R& outcome) { return static_cast<bool>(outcome); }
    static R error(R& outcome) { return std::move(outcome); }
    static void value(R&) {}
};

template <class T, class E>
struct TryResult<ErrorOr<T, E>> {
    static bool failed(const ErrorOr<T, E>& outcome) { return outcome.is_error(); }
    static E error(ErrorOr<T, E>& outcome) { return outcome.release_error(); }
    static T value(ErrorOr<T, E>& outcome) { return outcome.release_value(); }
};

// The value of the expression, an ErrorOr or an error type; where it failed, its error is
// returned from the function at once. (A statement expression, as GCC and Clang have them; the
// expression may hold commas, as a lambda's body may.)
#define TRY(...)                                                                    \
    ({                                                                              \
        auto try_outcome_ = (__VA_ARGS__);                                          \
        using TryOf_ = TryResult<std::decay_t<decltype(try_outcome_)>>;             \
        if (TryOf_::failed(try_outcome_))                                           \
            return TryOf_::error(try_outcome_);                                     \
        TryOf_::value(try_outcome_);                                                \
    })
