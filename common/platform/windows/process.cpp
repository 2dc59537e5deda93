// The process on Windows: the console's interrupts, the standard streams, the command line in
// UTF-8 and the platform's words for help and manuals.
#include "windows_private.h"

namespace {

// Set by the console's handler, which the system runs on a thread of its own, and read by the
// run between its steps; a handler can reach nothing but a variable of static storage.
volatile LONG interrupt_seen = 0;

// The status of a program that Ctrl-C ended, as the command prompt reports it.
constexpr UINT interrupted_status = 0xC000013A;

BOOL WINAPI note_interrupt(DWORD event)
{
    InterlockedExchange(&interrupt_seen, static_cast<LONG>(event) + 1);
    // The system ends the process once the handler of a close, log-off or shut-down returns:
    // this one waits, so that the run can put the documentation file back first.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(4000);
    return TRUE;
}

}  // namespace

void watch_interrupts() { SetConsoleCtrlHandler(note_interrupt, TRUE); }

int pending_interrupt() { return static_cast<int>(InterlockedCompareExchange(&interrupt_seen, 0, 0)); }

void end_by_interrupt(int) { ExitProcess(interrupted_status); }

// Messages end in carriage return and line feed, as text-mode output writes them here; the
// frame turns them so before they come here.
bool messages_end_in_crlf() { return true; }

namespace {

bool write_standard(DWORD which, std::string_view lines)
{
    const HANDLE out = GetStdHandle(which);
    DWORD mode;
    if (GetConsoleMode(out, &mode)) {
        const std::wstring wide = widen(lines);
        DWORD put = 0;
        return WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &put, nullptr) &&
               put == wide.size();
    }
    return write_handle(out, lines.data(), lines.size());
}

}  // namespace

void end_for_a_reader_that_left()
{
    ExitProcess(1);
}

SystemError write_standard_output(std::string_view lines)
{
    return unless(write_standard(STD_OUTPUT_HANDLE, lines));
}

// Every write to standard output was reported as it was made: the system keeps nothing back
// for the close to lose.
SystemError close_standard_output() { return {}; }

SystemError write_standard_error(std::string_view lines)
{
    return unless(write_standard(STD_ERROR_HANDLE, lines));
}

SystemError write_standard_error_at_the_end(std::string_view lines)
{
    return write_standard_error(lines);
}

SystemError write_standard_output_at_the_end(std::string_view lines)
{
    return write_standard_output(lines);
}

// Windows's writes do not stop for an interrupt: a line is always begun, and written whole.
SystemError write_report_line(std::string_view lines, bool& begun)
{
    begun = true;
    return write_standard_output(lines);
}

// As a Ctrl-C would mark it; the end is end_for_a_reader_that_left's, status 1.
void interrupt_for_a_reader_that_left()
{
    InterlockedCompareExchange(&interrupt_seen, static_cast<LONG>(CTRL_C_EVENT) + 1, 0);
}

std::string_view platform_help_option() { return "/?"; }

bool manuals_are_text_files() { return true; }

std::vector<std::string> command_line_arguments(int argc, char* argv[])
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

bool standard_error_is_terminal()
{
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
