// The words of the tools: the text of every failure and of every line of advice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "command_line.h"
#include "failure.h"

// How a text gives the names and values it repeats: with each control character written as
// \xHH, as the tools print them, or as they are, for a report that escapes them its own way.
enum class Names { Escaped, AsTheyAre };

// The message of a run that ran out of memory, which the frame prints without allocating.
inline constexpr std::string_view out_of_memory_line = "Error:  out of memory.";

// The message of a run that ran out of memory once it had updated the documentation file `doc`,
// made before the run's first step, so that printing it needs no memory.
std::string out_of_memory_after_update_line(std::string_view doc);

// The message for `failure`: its first line, then each line of its advice and of the system's
// reason, indented by two spaces. Empty for a failure that prints nothing of its own (an
// interrupt).
std::string message_for(const Failure& failure, Names names = Names::Escaped);

// The line of a warning, which begins with the tool's name.
std::string warning_for(const Warning& warning, std::string_view tool,
                        Names names = Names::Escaped);

// The line of advice, under the message of a file that the run could not find, that the
// arguments are base names: did the user mean `base`?
std::string base_name_hint(std::string_view base, Names names = Names::Escaped);
// The line of advice under a missing source, where `there`, a source of another kind, stands
// beside it: give its extension `ext` with -e, as in `tool -e ext source doc`.
std::string other_extension_advice(std::string_view tool, std::string_view there,
                                   std::string_view ext, std::string_view source,
                                   std::string_view doc, Names names = Names::Escaped);
// The line of advice under a file that the run could not find, where `there` has its name in
// another case: give `base`, the base name as it stands, or, where `base` is empty, rename
// `there` to `wanted`.
std::string other_case_advice(std::string_view there, std::string_view base,
                              std::string_view wanted, Names names = Names::Escaped);
// The same where the documentation file was named first: did the user mean `tool source doc`?
std::string swapped_arguments_hint(std::string_view tool, std::string_view source,
                                   std::string_view doc, Names names = Names::Escaped);

// The line, on standard error before the usage line, that names an option the tool does not
// know.
std::string unknown_option_line(std::string_view tool, std::string_view option);
// The same for -e without an extension after it.
std::string missing_extension_line(std::string_view tool);
// What --check prints for a documentation file that a run would change: its name, escaped as
// every message escapes names.
std::string check_line(std::string_view doc);
// The line, on standard error before the usage line, of what is wrong with the command line:
// an option that the tool does not know, options that do not go together, a value that an
// option does not take, base names missing or arguments too many (the tool's source named as
// `source_noun`); none for a Y shift that is refused, which its own message on standard output
// names.
std::string usage_error_line(std::string_view tool, std::string_view source_noun,
                             const UsageProblem& problem);

// The same for the folder form, with the number of documentation files that were updated.
std::string folder_write_error_line(std::string_view tool, std::string_view reason,
                                    std::uint64_t updated);

// The line that names a raster in progress that an interrupt met, the documentation file `doc`,
// with what became of it.
std::string interrupted_line(std::string_view tool, std::string_view doc, bool updated);

// The line of a folder run that could start only `started` of the `wanted` rasters at once, for
// the system's `reason`.
std::string jobs_not_started_line(std::string_view tool, unsigned started, unsigned wanted,
                                  std::string_view reason);

// The line, on standard error, of a write to standard output that was lost, with the system's
// `reason` and, where the run had a documentation file `doc`, whether it was updated.
std::string write_error_line(std::string_view tool, std::string_view reason, std::string_view doc,
                             bool updated);

// How long `seconds` is, in words: "40 seconds", "5 minutes", "3 hours", "12 days".
std::string age_in_words(std::int64_t seconds);

// The two lines that begin the diff of the documentation file `doc`, its name escaped as every
// message escapes names.
std::string diff_header(std::string_view doc);

// The line that says the documentation file holds what the run would write, byte for byte.
std::string up_to_date_note(std::string_view doc);

// The line that says a run changes, or changed, the line ends of the documentation file too.
std::string line_ends_note(std::string_view doc, bool dry_run);
// The line that says a run drops, or dropped, the end-of-file mark of the documentation file.
std::string end_mark_note(std::string_view doc, bool dry_run);
// The line that says a run ends, or ended, the last line of the documentation file, which had no
// line end.
std::string last_line_note(std::string_view doc, bool dry_run);

// The part of the help that both tools share: the options, the exit statuses and where the
// manual is: a manual page, or with `manual_as_text` a text file beside the program.
std::string options_help(std::string_view tool, std::string_view source_ext, bool manual_as_text);
