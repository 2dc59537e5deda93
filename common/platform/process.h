// The process: the interrupts that end a run, the standard streams, the command line and the
// platform's words for help and manuals.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "system_error.h"

// From here on every signal that would end the process and can be caught (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU; on Windows, Ctrl-C
// and the console's close) only marks the run as interrupted, for the frame to see at its next
// step; a closed standard output and a file-size limit fail a write instead of ending the
// process.
void watch_interrupts();
// The interrupt that arrived since watch_interrupts, or 0.
int pending_interrupt();
// Ends the process as that interrupt would have ended it without watch_interrupts.
[[noreturn]] void end_by_interrupt(int interrupt);
// Ends the process quietly for a reader of its output that has gone: by SIGPIPE, as its default
// would have ended it (141 from a shell); on Windows, which has none, with exit status 1.
[[noreturn]] void end_for_a_reader_that_left();

// Marks the run as interrupted, as SIGPIPE would, for a reader of standard output that has gone:
// runs at once put their files back, and end_for_a_reader_that_left then ends the process.
void interrupt_for_a_reader_that_left();

SystemError write_standard_output(std::string_view text);
// Standard error's last lines, written even after an interrupt, which refuses other writes; a
// further interrupt cuts the write short. The same for standard output's, a report's end.
SystemError write_standard_error_at_the_end(std::string_view text);
SystemError write_standard_output_at_the_end(std::string_view text);
// A line of a report on standard output: not begun where an interrupt has come (`begun` false,
// for the end to write it), and once begun, written whole even if one comes meanwhile, so that
// no line of the report is cut.
SystemError write_report_line(std::string_view text, bool& begun);
// Closes standard output, so that a write that the system only reports at the close is seen.
SystemError close_standard_output();
SystemError write_standard_error(std::string_view text);
// Whether text for standard output ends its lines in carriage return and line feed, as text
// written on Windows does.
[[nodiscard]] bool messages_end_in_crlf();

// The platform's own word for asking a program for its help, besides -h and --help: "/?" on
// Windows; none elsewhere.
[[nodiscard]] std::string_view platform_help_option();

// Whether the tools' manuals come as text files beside the programs, as in the Windows archive,
// rather than as manual pages.
[[nodiscard]] bool manuals_are_text_files();

// The program's arguments as UTF-8, the program's name first.
std::vector<std::string> command_line_arguments(int argc, char* argv[]);

// Whether standard error is a terminal, where a line can be drawn again.
[[nodiscard]] bool standard_error_is_terminal();
