// The process on POSIX systems: the signals that interrupt a run, the standard streams, the
// command line and the platform's words for help and manuals.
#include "posix_private.h"

namespace {

// Set by the signal handler, read by the run between its steps. A handler can reach nothing
// but a variable of static storage, so this is the one such variable of the program.
volatile std::sig_atomic_t interrupt_seen = 0;

void note_interrupt(int signal_number) { interrupt_seen = signal_number; }

constexpr int watched_signals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,
                                   SIGUSR2,   SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

}  // namespace

bool write_descriptor(int fd, const char* data, std::size_t size)
{
    const auto write_some = [fd](const char* part, std::size_t left) -> ssize_t {
        if (interrupt_seen != 0) {
            errno = EINTR;
            return -1;
        }
        return write(fd, part, left);
    };
    return write_fully(data, size, write_some, [] { return errno == EINTR && interrupt_seen == 0; });
}

void watch_interrupts()
{
    struct sigaction action = {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    for (int signal_number : watched_signals) {
        // A signal that the caller set to be ignored (nohup, a background job) stays ignored:
        // looked at first, so that one that comes meanwhile is never taken for an interrupt.
        struct sigaction before;
        if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            (void)sigaction(signal_number, &action, nullptr);
    }
    (void)signal(SIGPIPE, SIG_IGN);
    (void)signal(SIGXFSZ, SIG_IGN);  // a file too large for its limit is a write that fails
}

int pending_interrupt() { return interrupt_seen; }

void end_by_interrupt(int interrupt)
{
    (void)signal(interrupt, SIG_DFL);
    (void)raise(interrupt);
    _exit(128 + interrupt);  // only if the signal did not end the process
}

void end_for_a_reader_that_left()
{
    end_by_interrupt(SIGPIPE);
}

SystemError write_standard_output(std::string_view text)
{
    return unless(write_descriptor(STDOUT_FILENO, text.data(), text.size()));
}

SystemError close_standard_output()
{
    // Nothing was ever open there: nothing was lost.
    return unless(close(STDOUT_FILENO) == 0 || errno == EBADF);
}

SystemError write_standard_error(std::string_view text)
{
    return unless(write_descriptor(STDERR_FILENO, text.data(), text.size()));
}

namespace {

SystemError write_at_the_end(int fd, std::string_view text)
{
    const auto write_some = [fd](const char* part, std::size_t left) -> ssize_t {
        return write(fd, part, left);
    };
    return unless(write_fully(text.data(), text.size(), write_some, [] { return false; }));
}

}  // namespace

SystemError write_standard_error_at_the_end(std::string_view text)
{
    return write_at_the_end(STDERR_FILENO, text);
}

SystemError write_standard_output_at_the_end(std::string_view text)
{
    return write_at_the_end(STDOUT_FILENO, text);
}

SystemError write_report_line(std::string_view text, bool& begun)
{
    begun = false;
    const auto write_some = [&begun](const char* part, std::size_t left) -> ssize_t {
        if (!begun && interrupt_seen != 0) {
            errno = EINTR;
            return -1;
        }
        const ssize_t put = write(STDOUT_FILENO, part, left);
        begun = begun || put > 0;
        return put;
    };
    return unless(write_fully(text.data(), text.size(), write_some,
                              [&begun] { return errno == EINTR && (begun || interrupt_seen == 0); }));
}

void interrupt_for_a_reader_that_left()
{
    if (interrupt_seen == 0)
        interrupt_seen = SIGPIPE;
}

bool messages_end_in_crlf() { return false; }

std::string_view platform_help_option() { return {}; }

bool manuals_are_text_files() { return false; }

std::vector<std::string> command_line_arguments(int argc, char* argv[])
{
    return std::vector<std::string>(argv, argv + argc);
}

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }
