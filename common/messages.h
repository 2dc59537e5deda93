// The words of the tools: the text of every failure and of every line of advice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "failure.h"

// The message for `failure`: its first line, then each line of its advice and of the system's
// reason, indented by two spaces. Empty for a failure that prints nothing of its own (an
// interrupt).
std::string message_for(const Failure& failure);

// The line of a warning, which begins with the tool's name.
std::string warning_for(const Failure& warning, std::string_view tool);

// How long `seconds` is, in words: "40 seconds", "5 minutes", "3 hours", "12 days".
std::string age_in_words(std::int64_t seconds);

// The line that says a run changes, or changed, the line ends of the documentation file too.
std::string line_ends_note(std::string_view doc, bool dry_run);

// The part of the help that both tools share: the options and the exit statuses.
std::string options_help(std::string_view tool);
