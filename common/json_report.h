// A report that a script reads, for --json: one JSON object a line for each raster as it
// finishes, each folder that the walk could not list or walk, each file that it passed over,
// and the summary of a folder run. Texts are UTF-8: a byte that is not becomes U+FFFD, and a
// name that holds one is also given exactly, as hex, beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A raster, or a file passed over: its documentation file and source, where it has them (an
// empty name is left out), what became of it, whether it has the new file (for one that an
// interrupt met), its message where it failed and its warnings; texts as the run prints them,
// names as they are, without the line end.
struct JsonRaster {
    std::string_view doc;
    std::string_view source;
    std::string_view result;
    std::optional<bool> updated;
    std::string_view message;
    const std::vector<std::string>* warnings = nullptr;
};
std::string json_raster_line(const JsonRaster& raster);

// A folder that the walk could not list, or did not walk, with its message or its warning.
std::string json_folder_line(std::string_view folder, std::string_view result,
                             std::string_view message, std::string_view warning);

// The counts of a folder run: every key always there, "would be updated" for "updated" where
// the run changes nothing (`would`).
struct JsonSummary {
    std::uint64_t rasters = 0;
    std::uint64_t updated = 0;
    std::uint64_t up_to_date = 0;
    std::uint64_t failed = 0;
    std::uint64_t sources_alone = 0;
    std::uint64_t docs_alone = 0;
    std::uint64_t folders_failed = 0;
    bool would = false;
    bool interrupted = false;
};
std::string json_summary_line(const JsonSummary& summary);

// `text` as a JSON string, quotes included.
void append_json_string(std::string_view text, std::string& out);
