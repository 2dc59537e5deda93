// The tool frame: command line, file names, the backup protocol, messages and exit status.
//
// The protocol, step by step, with what then stands under the documentation name DOC:
//   1. take_backup_name: DOC is renamed to BAK, never replacing a file. DOC: nothing, and the
//      old bytes under BAK.
//   2. write_new_file: the source is read whole and the backup rewritten into a new file under
//      the temporary name TMP, which is flushed, synced and closed. DOC: still nothing.
//   3. give_documentation_name: TMP is renamed to DOC, never replacing. DOC: the new bytes.
//   4. sync_folder: the folder is synced, so that the renames of steps 1 and 3 survive a power
//      cut; until then either may be lost, which leaves the old bytes under DOC or BAK.
//   5. delete_backup: BAK goes.
// A failure, an interrupt or an exception in steps 2 to 4 puts the documentation file back: the
// files are closed, the new file removed, BAK renamed to DOC and the folder synced. So DOC
// holds the old bytes, or nothing with the old bytes under BAK, or the complete new bytes.
#include <cmath>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "docrewrite.h"
#include "numbers.h"
#include "platform.h"

namespace {

constexpr int exit_success = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

// The name under which the new documentation file is written, behind the documentation
// file's own name: "scene.doc" is written as "scene.doc.zelmap-new".
constexpr std::string_view temporary_suffix = ".zelmap-new";

struct RunNames {
    std::string source;     // the metadata or world file
    std::string doc;        // the documentation file, once symbolic links are followed
    std::string bak;        // its name while the run goes on
    std::string temporary;  // the new file's name until it is complete
};

// Where the new documentation file stands, for the put-back to remove it.
enum class NewFile { None, UnderTemporaryName, UnderDocumentationName };

// The open files of a run, where its new file stands, and the file that an exception in the
// current step concerns.
struct RunFiles {
    File infile;
    File bakfile;
    File outfile;
    NewFile new_file = NewFile::None;
    Fault exception_fault = Fault::ReadError;
    const std::string* exception_file = nullptr;
};

// A failed operation of the platform, with the system's reason, which must be taken before
// anything else can change it.
Failure system_failure(Fault fault, const std::string& file, const std::string& subject = {})
{
    std::string reason = last_failure_reason();
    Failure failure = fail(fault, file, subject);
    failure.reason = std::move(reason);
    return failure;
}

// A byte source and sink over a file that keep the system's reason for a failure, and fail
// at once once an interrupt has come, so that a long pass ends at its next block.
class FileSource : public ByteSource {
public:
    explicit FileSource(File& file) : file_(file) {}
    std::ptrdiff_t read_some(char* buffer, std::size_t size) override
    {
        if (pending_interrupt() != 0)
            return -1;
        const std::ptrdiff_t got = ::read_some(file_, buffer, size);
        if (got < 0)
            reason = last_failure_reason();
        return got;
    }

    std::string reason;

private:
    File& file_;
};

class FileSink : public ByteSink {
public:
    explicit FileSink(File& file) : file_(file) {}
    bool write_all(const char* data, std::size_t size) override
    {
        if (pending_interrupt() != 0)
            return false;
        if (::write_all(file_, data, size))
            return true;
        reason = last_failure_reason();
        return false;
    }

    std::string reason;

private:
    File& file_;
};

// The extensions are appended to whatever the arguments hold, extensions included. A
// documentation file that is a symbolic link is updated where the link leads: the backup and
// the temporary file stand beside the file itself, and the link stays as it is.
RunNames make_names(std::string_view source_base, std::string_view doc_base,
                    std::string_view source_ext)
{
    constexpr std::string_view doc_ext = ".doc";
    RunNames names;
    names.source.append(source_base).append(source_ext);
    names.doc = final_target(std::string(doc_base).append(doc_ext));
    std::string_view base = names.doc;
    if (base.size() >= doc_ext.size() && base.substr(base.size() - doc_ext.size()) == doc_ext)
        base.remove_suffix(doc_ext.size());
    names.bak.append(base).append(".bak");
    names.temporary.append(names.doc).append(temporary_suffix);
    return names;
}

Failure interrupted()
{
    return pending_interrupt() != 0 ? fail(Fault::Interrupted, {}) : Failure{};
}

// What a backup name that is taken already means, and what to do about it. A run of these
// tools gives the documentation name only a complete file, so one that stands beside a
// leftover backup is complete.
std::string leftover_advice(const RunNames& names)
{
    std::string advice =
        names.bak + " is left from an interrupted run: it holds the old documentation file\n";
    if (name_exists(names.doc))
        advice += names.doc + " is complete: delete " + names.bak + ", then run again";
    else
        advice += names.doc + " is missing: rename " + names.bak + " to " + names.doc +
                  ", then run again";
    return advice;
}

// Step 1.
Failure take_backup_name(const RunNames& names)
{
    if (rename_noreplace(names.doc, names.bak))
        return {};
    Failure failure = system_failure(Fault::Rename, names.doc, names.bak);
    if (name_exists(names.bak))
        failure.reason = leftover_advice(names);
    return failure;
}

// Step 2, first part. The old documentation file is read and reported under its own name, the
// new one is reported under the name it is written for. The temporary name may still be taken
// by an interrupted run; only the run that holds the backup name gets here, so it is that
// run's to free.
Failure open_files(const RunNames& names, RunFiles& files)
{
    if (!open_for_reading(names.source, files.infile))
        return system_failure(Fault::OpenInput, names.source);
    if (!open_for_reading(names.bak, files.bakfile))
        return system_failure(Fault::OpenInput, names.doc);
    bool created = create_like(names.temporary, files.bakfile, files.outfile);
    if (!created && name_exists(names.temporary) && remove_file(names.temporary))
        created = create_like(names.temporary, files.bakfile, files.outfile);
    if (!created)
        return system_failure(Fault::OpenOutput, names.doc);
    files.new_file = NewFile::UnderTemporaryName;
    return {};
}

Failure read_source_file(const RunNames& names, const ToolDesc& tool, RunFiles& files,
                         GeoValues& values)
{
    files.exception_fault = Fault::ReadError;
    files.exception_file = &names.source;
    FileSource source(files.infile);
    TextReader infile(source, names.source);
    if (Failure failure = tool.read_source(infile, values)) {
        if (failure.fault == Fault::ReadError)
            failure.reason = source.reason;
        return failure;
    }
    if (!close_file(files.infile))
        return system_failure(Fault::ReadError, names.source);
    return {};
}

// Step 2, second part: the new file is complete and on the disk only when every write, the
// flush, the sync and the close have succeeded.
Failure rewrite_backup(const RunNames& names, const ToolDesc& tool, RunFiles& files,
                       GeoValues& values)
{
    files.exception_fault = Fault::WriteError;
    files.exception_file = &names.doc;
    FileSource backup(files.bakfile);
    FileSink output(files.outfile);
    TextReader bakfile(backup, names.doc);
    TextWriter outfile(output, names.doc);
    if (Failure failure = rewrite_doc(bakfile, outfile, tool.keys, values)) {
        if (failure.fault == Fault::ReadError)
            failure.reason = backup.reason;
        else if (failure.fault == Fault::WriteError)
            failure.reason = output.reason;
        return failure;
    }
    if (!outfile.flush()) {
        Failure failure = fail(Fault::WriteError, names.doc);
        failure.reason = output.reason;
        return failure;
    }
    if (!sync_file(files.outfile) || !close_file(files.outfile))
        return system_failure(Fault::WriteError, names.doc);
    if (!close_file(files.bakfile))
        return system_failure(Fault::ReadError, names.doc);
    return {};
}

// Step 2 whole: an interrupt is taken between its parts as well as inside them.
Failure write_new_file(const RunNames& names, const ToolDesc& tool, RunFiles& files,
                       GeoValues& values)
{
    if (Failure failure = open_files(names, files))
        return failure;
    if (Failure failure = interrupted())
        return failure;
    if (Failure failure = read_source_file(names, tool, files, values))
        return failure;
    if (Failure failure = interrupted())
        return failure;
    return rewrite_backup(names, tool, files, values);
}

// Step 3. The last point at which an interrupt is taken: from here on the run completes.
Failure give_documentation_name(const RunNames& names, RunFiles& files)
{
    if (Failure failure = interrupted())
        return failure;
    if (!rename_noreplace(names.temporary, names.doc))
        return system_failure(Fault::WriteError, names.doc);
    files.new_file = NewFile::UnderDocumentationName;
    return {};
}

// Step 4. A name that may not survive a power cut is a new file not yet written.
Failure sync_folder(const RunNames& names)
{
    if (!sync_folder_of(names.doc))
        return system_failure(Fault::WriteError, names.doc);
    return {};
}

// Step 5. The new file is safe: a backup that cannot go is reported and left.
Failure delete_backup(const RunNames& names)
{
    if (!remove_file(names.bak))
        return system_failure(Fault::Delete, names.bak);
    return {};
}

// Steps 2 to 4.
Failure replace_doc(const RunNames& names, const ToolDesc& tool, RunFiles& files,
                    GeoValues& values)
{
    if (Failure failure = write_new_file(names, tool, files, values))
        return failure;
    if (Failure failure = give_documentation_name(names, files))
        return failure;
    return sync_folder(names);
}

// An exception in steps 2 to 4, an allocation that failed above all, is a failure of the file
// that the step was reading or writing.
Failure exception_failure(const RunFiles& files, std::exception_ptr caught)
{
    Failure failure = fail(files.exception_fault, files.exception_file ? *files.exception_file : "");
    try {
        std::rethrow_exception(caught);
    } catch (const std::bad_alloc&) {
        failure.reason = "Cannot allocate memory";
    } catch (const std::exception& exception) {
        failure.reason = exception.what();
    } catch (...) {
    }
    return failure;
}

// Undoes a failed run: close, remove the new file, put the backup back, sync the folder.
// Errors of the closes are of no account here: the run has failed already and the new file
// goes. The file operations come first, so that nothing but the message depends on memory.
Failure put_back(const RunNames& names, RunFiles& files)
{
    for (File* file : {&files.infile, &files.bakfile, &files.outfile}) {
        if (file->is_open())
            (void)close_file(*file);
    }
    // If the temporary file stays, the next run removes it; if the new documentation file
    // stays, the rename below fails and says so.
    if (files.new_file == NewFile::UnderTemporaryName)
        (void)remove_file(names.temporary);
    else if (files.new_file == NewFile::UnderDocumentationName)
        (void)remove_file(names.doc);
    if (!rename_noreplace(names.bak, names.doc))
        return system_failure(Fault::Rename, names.bak, names.doc);
    // The old file is back under its name; a failed sync only leaves it to the system when that
    // name reaches the disk, and the run reports its failure already.
    (void)sync_folder_of(names.doc);
    return {};
}

std::string first_line_of(const Failure& failure)
{
    const std::string& file = failure.file;
    switch (failure.fault) {
    case Fault::None:
    case Fault::Interrupted: break;
    case Fault::Rename: return "Error:  could not rename " + file + " to " + failure.subject + ".";
    case Fault::OpenInput: return "Error opening input file " + file + ".";
    case Fault::OpenOutput: return "Error opening output file " + file + ".";
    case Fault::Delete: return "Error:  could not delete " + file + ".";
    case Fault::ReadError: return "Error reading input file " + file + ".";
    case Fault::WriteError: return "Error writing output file " + file + ".";
    case Fault::FewerThanSixLines: return "Error:  " + file + " has fewer than six lines.";
    case Fault::CountOutOfRange: return "Error:  count out of range in " + file + ".";
    case Fault::NoColumnsLine:
        return "Error:  no columns line before the max. X line of " + file + ".";
    case Fault::NoRowsLine: return "Error:  no rows line before the min. Y line of " + file + ".";
    case Fault::NotANumber:
        return "Error:  " + failure.subject + " of " + file + " is not a number.";
    case Fault::NotFinite:
        return "Error:  " + failure.subject + " of " + file + " is not a finite number.";
    case Fault::NotPositive:
        return "Error:  " + failure.subject + " of " + file + " is not a positive number.";
    case Fault::MissingElement: return "Error:  no " + failure.subject + " in " + file + ".";
    case Fault::NotSingleByteText:
        return "Error:  " + file + " is not a text file of single bytes.";
    case Fault::TextAfterEndMark: return "Error:  " + file + " has text after an end-of-file mark.";
    case Fault::ShiftNotANumber: return "Error:  y-shift " + failure.subject + " is not a number.";
    case Fault::ShiftNotFinite:
        return "Error:  y-shift " + failure.subject + " is not a finite number.";
    }
    return {};
}

// The message's first line, then each line of the reason, indented.
std::string message_for(const Failure& failure)
{
    std::string message = first_line_of(failure);
    if (message.empty())
        return message;
    message += '\n';
    std::string_view reason = failure.reason;
    while (!reason.empty()) {
        const std::size_t end = reason.find('\n');
        message.append("  ").append(reason.substr(0, end)).append("\n");
        reason.remove_prefix(end == std::string_view::npos ? reason.size() : end + 1);
    }
    return message;
}

// The whole protocol on disk; returns the messages of what failed, empty on success or when
// an interrupt ended the run.
std::string update_doc(const RunNames& names, const ToolDesc& tool, GeoValues& values)
{
    if (interrupted())
        return {};
    // 1. A refusal changes nothing.
    if (Failure failure = take_backup_name(names))
        return message_for(failure);

    // 2 to 4, or the put-back.
    RunFiles files;
    Failure failure;
    std::exception_ptr caught;
    try {
        failure = replace_doc(names, tool, files, values);
    } catch (...) {
        caught = std::current_exception();
    }
    if (failure || caught) {
        const Failure undone = put_back(names, files);
        if (caught)
            failure = exception_failure(files, caught);
        if (interrupted())  // a read or write that the interrupt stopped is no failure of its own
            failure = fail(Fault::Interrupted, {});
        return message_for(failure) + message_for(undone);
    }

    // 5.
    if (Failure failure = delete_backup(names))
        return message_for(failure);
    return {};
}

// The Y shift, a finite number, or a refusal that touches no file.
Failure read_shift(const std::string& text, double& yshift)
{
    const std::optional<double> shift = read_decimal(text);
    if (!shift)
        return fail(Fault::ShiftNotANumber, {}, text);
    if (!std::isfinite(*shift))
        return fail(Fault::ShiftNotFinite, {}, text);
    yshift = *shift;
    return {};
}

int run(int argc, char* argv[], const ToolDesc& tool)
{
    const std::vector<std::string> args = command_line_arguments(argc, argv);
    // A message that cannot be written changes nothing more: the status tells the failure.
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
        (void)write_standard_output(std::string(tool.usage) + std::string(tool.help));
        return exit_success;
    }
    if (args.size() == 2 && args[1] == "--version") {
        (void)write_standard_output(std::string(tool.name) + " " + ZEL_VERSION + "\n");
        return exit_success;
    }
    if (args.size() != 3 && args.size() != 4) {
        (void)write_standard_output(tool.usage);
        return exit_usage;
    }
    GeoValues values;
    if (args.size() == 4) {
        if (Failure failure = read_shift(args[3], values.yshift)) {
            (void)write_standard_output(message_for(failure) + std::string(tool.usage));
            return exit_usage;
        }
    }
    const RunNames names = make_names(args[1], args[2], tool.source_ext);

    const std::string report = update_doc(names, tool, values);
    (void)write_standard_output(report);
    if (const int interrupt = pending_interrupt())
        end_by_interrupt(interrupt);
    return report.empty() ? exit_success : exit_failure;
}

}  // namespace

int run_tool(int argc, char* argv[], const ToolDesc& tool)
{
    watch_interrupts();
    try {
        return run(argc, argv, tool);
    } catch (...) {
        // Only a message or a name can fail to be allocated here: before the documentation file
        // is touched, or once it is back in place.
        (void)write_standard_output("Error:  out of memory.\n");
        return exit_failure;
    }
}
