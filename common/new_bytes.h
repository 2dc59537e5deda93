// The new bytes of a run: what the rewrite pass makes of the old documentation file, compared
// with the old bytes before anything changes, shown as a diff where asked for, and written
// into the new file by the backup steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backup_steps.h"
#include "documentation_file.h"
#include "failure.h"
#include "rewrite.h"

// What the comparison of the new bytes with the old found: whether they differ (where the pass
// failed, whether those that reached the comparison before did), and whether the pass read the
// old file to its end and how much of it (a pass without a diff stops where the bytes first
// differ).
struct Comparison {
    bool differs = false;
    bool read_whole = false;
    std::uint64_t bytes_read = 0;
};

// What a whole pass noted beside the bytes: its warnings, and where a diff was made, its hunks
// (empty where no line changes) and the changes it does not show.
struct PassNotes {
    std::vector<Warning> warnings;
    std::string changes;
    bool line_ends_change = false;
    bool end_mark_dropped = false;    // the old file's end-of-file mark goes
    bool last_line_gets_end = false;  // the old file's last line, without a line end, gets one
};

// The pass of a run over its documentation file `doc`: once into the comparison, and once more,
// as the backup steps' writer, into the new file.
class NewBytes : public NewBytesWriter {
public:
    NewBytes(const std::string& doc, const Rewrite& rewrite) : doc_(doc), rewrite_(rewrite) {}

    // The pass over the held file into a comparison with the old bytes, read again through the
    // file's opening for it, and into the diff through the opening for that where it is open;
    // where the file's bytes are told by their digest, the digest of the whole file into it.
    Failure compare(DocumentationFile& file, Comparison& result);

    Failure write_new_bytes(File& old_file, ByteSink& sink, std::uint64_t& bytes_read,
                            Sha256* digest) override;

    // The notes of the last whole pass, with the diff of the comparison where it made one.
    PassNotes take_notes();

private:
    Failure write_lines(TextReader& bakfile, ByteSink& sink);
    // The new bytes into `sink` and into the diff with `old_lines`, whose notes it keeps.
    Failure write_and_diff(TextReader& bakfile, TextReader& old_lines, ByteSink& sink);
    Failure pass(ByteSource& old_bytes, ByteSink& sink, File* diffed);

    const std::string& doc_;
    const Rewrite& rewrite_;
    PassSummary summary_;
    PassNotes notes_;
};
