// The tool frame: command line, file names, the backup protocol, messages and exit status.
// Nothing here is lost on failure: once the documentation file has its backup name, every
// failure puts it back under its own name before the message is printed.
#include <string>
#include <vector>

#include "docrewrite.h"
#include "fileops.h"
#include "numbers.h"

namespace {

constexpr int exit_success = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

struct RunNames {
    std::string source;  // the metadata or world file
    std::string doc;
    std::string bak;
};

// The open files of a run, and whether the new documentation file was created.
struct RunFiles {
    File infile;
    File bakfile;
    File outfile;
    bool created = false;
};

class FileSource : public ByteSource {
public:
    explicit FileSource(File& file) : file_(file) {}
    std::ptrdiff_t read_some(char* buffer, std::size_t size) override
    {
        return ::read_some(file_, buffer, size);
    }

private:
    File& file_;
};

class FileSink : public ByteSink {
public:
    explicit FileSink(File& file) : file_(file) {}
    bool write_all(const char* data, std::size_t size) override
    {
        return ::write_all(file_, data, size);
    }

private:
    File& file_;
};

// The extensions are appended to whatever the arguments hold, extensions included.
RunNames make_names(std::string_view source_base, std::string_view doc_base,
                    std::string_view source_ext)
{
    RunNames names;
    names.source.append(source_base).append(source_ext);
    names.doc.append(doc_base).append(".doc");
    names.bak.append(doc_base).append(".bak");
    return names;
}

Failure open_files(const RunNames& names, RunFiles& files)
{
    if (!open_for_reading(names.source, files.infile))
        return fail(Fault::OpenInput, names.source);
    if (!open_for_reading(names.bak, files.bakfile))
        return fail(Fault::OpenInput, names.bak);
    if (!create_like(names.doc, files.bakfile, files.outfile))
        return fail(Fault::OpenOutput, names.doc);
    files.created = true;
    return {};
}

Failure read_source_file(const RunNames& names, const ToolDesc& tool, RunFiles& files,
                         GeoValues& values)
{
    FileSource source(files.infile);
    TextReader infile(source, names.source);
    if (Failure failure = tool.read_source(infile, values))
        return failure;
    if (!close_file(files.infile))
        return fail(Fault::ReadError, names.source);
    return {};
}

// The new file is complete and on the disk only when every write, the flush, the sync and the
// close have succeeded.
Failure rewrite_files(const RunNames& names, const ToolDesc& tool, RunFiles& files,
                      GeoValues& values)
{
    FileSource backup(files.bakfile);
    FileSink output(files.outfile);
    TextReader bakfile(backup, names.bak);
    TextWriter outfile(output, names.doc);
    if (Failure failure = rewrite_doc(bakfile, outfile, tool.keys, values))
        return failure;
    if (!outfile.flush() || !sync_file(files.outfile) || !close_file(files.outfile))
        return fail(Fault::WriteError, names.doc);
    if (!close_file(files.bakfile))
        return fail(Fault::ReadError, names.bak);
    return {};
}

// Steps 2 to 4 of the protocol, between giving the documentation file its backup name and
// deleting the backup.
Failure replace_doc(const RunNames& names, const ToolDesc& tool, RunFiles& files,
                    GeoValues& values)
{
    if (Failure failure = open_files(names, files))
        return failure;
    if (Failure failure = read_source_file(names, tool, files, values))
        return failure;
    return rewrite_files(names, tool, files, values);
}

// Undoes a failed run: close, remove the new file, put the backup back. Errors of the closes
// are of no account here: the run has failed already and the new file goes.
Failure put_back(const RunNames& names, RunFiles& files)
{
    for (File* file : {&files.infile, &files.bakfile, &files.outfile}) {
        if (file->is_open())
            close_file(*file);
    }
    if (files.created)
        remove_file(names.doc);  // if this fails, the rename below fails and says so
    if (!rename_noreplace(names.bak, names.doc))
        return fail(Fault::Rename, names.bak, names.doc);
    return {};
}

std::string message_for(const Failure& failure)
{
    const std::string& file = failure.file;
    switch (failure.fault) {
    case Fault::None: break;
    case Fault::Rename: return "Error:  could not rename " + file + " to " + failure.subject + ".\n";
    case Fault::OpenInput: return "Error opening input file " + file + ".\n";
    case Fault::OpenOutput: return "Error opening output file " + file + ".\n";
    case Fault::Delete: return "Error:  could not delete " + file + ".\n";
    case Fault::ReadError: return "Error reading input file " + file + ".\n";
    case Fault::WriteError: return "Error writing output file " + file + ".\n";
    case Fault::FewerThanSixLines: return "Error:  " + file + " has fewer than six lines.\n";
    case Fault::CountOutOfRange: return "Error:  count out of range in " + file + ".\n";
    case Fault::NoColumnsLine:
        return "Error:  no columns line before the max. X line of " + file + ".\n";
    case Fault::NoRowsLine: return "Error:  no rows line before the min. Y line of " + file + ".\n";
    case Fault::NotFinite:
        return "Error:  " + failure.subject + " of " + file + " is not a finite number.\n";
    case Fault::MissingElement: return "Error:  no " + failure.subject + " in " + file + ".\n";
    }
    return {};
}

// The whole protocol on disk; returns the messages of what failed, empty on success.
std::string update_doc(const RunNames& names, const ToolDesc& tool, GeoValues& values)
{
    // 1. The documentation file takes its backup name; a refusal changes nothing.
    if (!rename_noreplace(names.doc, names.bak))
        return message_for(fail(Fault::Rename, names.doc, names.bak));

    // 2. Open the source, the backup and a new documentation file; 3. read the source whole;
    // 4. rewrite, then flush, sync and close the new file. A failure in any of them puts the
    // documentation file back under its own name with its old bytes.
    RunFiles files;
    if (Failure failure = replace_doc(names, tool, files, values)) {
        std::string report = message_for(failure);
        if (Failure undone = put_back(names, files))
            report += message_for(undone);
        return report;
    }

    // 5. Only now that the new file is safe is the backup deleted.
    if (!remove_file(names.bak))
        return message_for(fail(Fault::Delete, names.bak));
    return {};
}

}  // namespace

int run_tool(int argc, char* argv[], const ToolDesc& tool)
{
    const std::vector<std::string> args = command_line_arguments(argc, argv);
    // A message that cannot be written changes nothing more: the status tells the failure.
    if (args.size() != 3 && args.size() != 4) {
        (void)write_standard_output(tool.usage);
        return exit_usage;
    }
    const RunNames names = make_names(args[1], args[2], tool.source_ext);
    GeoValues values;
    values.yshift = args.size() == 4 ? read_decimal(args[3]) : 0.0;

    const std::string report = update_doc(names, tool, values);
    if (report.empty())
        return exit_success;
    (void)write_standard_output(report);
    return exit_failure;
}
