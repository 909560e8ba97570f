// SPDX-License-Identifier: MIT
#include "cli/CliMain.h"

#include "cli/Check.h"
#include "cli/ConsoleMessages.h"
#include "cli/Filter.h"
#include "cli/Inputs.h"
#include "cli/RunReporter.h"
#include "cli/Signals.h"
#include "encoding/EncryptionRun.h"
#include "encoding/SimdTargets.h"
#include "encoding/VisitorMessage.h"
#include "folders/FolderWalk.h"
#include "platform/FileSystem.h"
#include "platform/Version.h"
#include "project/ProjectFile.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <optional>
#include <thread>
#include <unistd.h>

namespace mantelix {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitReported = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    // The layout that manual page makers read as a synopsis.
    "Usage: mantelix-cli encrypt [OPTIONS] [--message TEXT | --message-file FILE] FILE...\n"
    "  or:  mantelix-cli encrypt [OPTIONS] [--message TEXT | --message-file FILE] --project PROJECT.mtx\n"
    "  or:  mantelix-cli decrypt [OPTIONS] FILE...\n"
    "  or:  mantelix-cli decrypt [OPTIONS] --project PROJECT.mtx\n"
    "  or:  mantelix-cli save PROJECT.mtx [-r] [--ext LIST] [--message TEXT | --message-file FILE] FILE...\n"
    "  or:  mantelix-cli check [-r] [--ext LIST] [-q] FILE...\n"
    "  or:  mantelix-cli --help | --version\n"
    "\n"
    "Rewrites each FILE in place: encrypt turns an HTML page into a page whose script\n"
    "writes it back in the browser; decrypt gives the original page back. A FILE \"-\",\n"
    "given alone, reads standard input and writes the result to standard output.\n"
    "\n"
    "Options of encrypt and decrypt:\n"
    "  --no-backup          write no backup (name.~ext) beside each file\n"
    "  -r, --recursive      a FOLDER stands for the pages under it, sorted by name\n"
    "  --ext LIST           the pages under a FOLDER: htm,html unless given, any case\n"
    "  --output-dir DIR     write the results into DIR, sources untouched, no backups;\n"
    "                       with -r the tree under each FOLDER is mirrored and its\n"
    "                       other files are copied unchanged\n"
    "  --skip-encoded       (encrypt) leave pages that already are encoded pages alone\n"
    "  --message TEXT       (encrypt, save) the text for visitors without JavaScript,\n"
    "                       mark-up included and no line break added\n"
    "  --message-file FILE  (encrypt, save) the message from a file's bytes, up to 16 MiB\n"
    "  --project FILE       run over the files of a project (.mtx, up to 256 MiB), with\n"
    "                       the project's message unless one is given\n"
    "  -j, --jobs N         pages worked on at once (default: the processors, at most 8)\n"
    "  -q, --quiet          print only problems\n"
    "  -v, --verbose        end with a summary on standard error, also when it is no\n"
    "                       terminal (on a terminal, runs over a second show progress)\n"
    "An option's value may also follow an equals sign: --message-file=FILE.\n"
    "\n"
    "save writes a project file with the FILEs (as absolute paths; files in the\n"
    "project's own folder by their bare names) and the message, the default text\n"
    "unless one is given. It only replaces a project file, never another file.\n"
    "\n"
    "check tells for each FILE whether it is an encoded page, and in which form;\n"
    "-q prints only the files that are not.\n"
    "\n"
    "Exit status: 0 all files done (check: all are encoded pages), 1 a file was\n"
    "reported (check: one is not), 2 a usage error or a project that could not be\n"
    "read; then nothing was touched.\n";

struct Command {
    std::string name;
    bool help = false;
    bool noBackup = false;
    bool recursive = false;
    bool skipEncoded = false;
    bool quiet = false;
    bool verbose = false;
    int jobs = 0;
    std::string ext;
    std::optional<std::string> message;
    std::optional<std::string> messageFile;
    std::optional<std::string> project;
    std::optional<std::string> outputDir;
    std::vector<std::string> files;

    bool isRun() const { return name == "encrypt" || name == "decrypt"; }
};

// One page at a time unless asked: a run of several at once does not yet end when
// a signal comes. Then: std::clamp(std::thread::hardware_concurrency(), 1u, 8u).
int defaultJobs() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)); }

// Parses everything after the command name; returns an error text on bad usage.
std::optional<std::string> parse(const std::vector<std::string>& args, Command& cmd) {
    const bool run = cmd.isRun();
    const bool isSave = cmd.name == "save";
    CLI::App app;
    app.set_help_flag();
    app.allow_extras();
    // A value is only ever taken from the command line.
    auto flag = [&](const char* names, bool& target) { return app.add_flag(names, target)->disable_flag_override(); };
    auto value = [&](const char* names, auto& target) { return app.add_option(names, target); };

    flag("-h,--help", cmd.help);
    CLI::Option* ext = nullptr;
    CLI::Option* recursive = nullptr;
    if (run || isSave || cmd.name == "check") {
        recursive = flag("-r,--recursive", cmd.recursive);
        ext = value("--ext", cmd.ext);
    }
    if (run) {
        flag("--no-backup", cmd.noBackup);
        value("--project", cmd.project);
        value("--output-dir", cmd.outputDir);
        value("-j,--jobs", cmd.jobs)->check(CLI::Range(1, 64));
        flag("-v,--verbose", cmd.verbose);
    }
    if (run || cmd.name == "check")
        flag("-q,--quiet", cmd.quiet);
    if (cmd.name == "encrypt")
        flag("--skip-encoded", cmd.skipEncoded);
    if (cmd.name == "encrypt" || isSave) {
        CLI::Option* text = value("--message", cmd.message);
        text->excludes(value("--message-file", cmd.messageFile));
    }
    if (isSave)
        value("project", cmd.project);
    value("files", cmd.files);

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        return std::string(e.what());
    }
    if (cmd.help)
        return std::nullopt;
    // What CLI11 could not place; it keeps the "--" that ends the options there too.
    for (const std::string& extra : app.remaining())
        if (extra != "--")
            return "unknown option " + extra + " for " + cmd.name;
    if (ext != nullptr && ext->count() > 0 && recursive->count() == 0)
        return std::string("--ext only applies to folders, with -r");
    if (cmd.quiet && cmd.verbose)
        return std::string("--quiet and --verbose exclude each other");
    if (isSave && !cmd.project)
        return std::string("save needs a PROJECT.mtx");
    if (!isSave && cmd.project && !cmd.files.empty())
        return std::string("--project takes the files from the project; give no FILE with it");
    if (cmd.files.empty() && !(cmd.project && !isSave))
        return cmd.name + " needs at least one FILE";
    const bool stdinFilter = std::find(cmd.files.begin(), cmd.files.end(), "-") != cmd.files.end();
    if (stdinFilter && (!run || cmd.files.size() > 1))
        return std::string("\"-\" (standard input) may only be the one FILE of encrypt or decrypt");
    if (stdinFilter && (cmd.recursive || cmd.outputDir))
        return std::string("\"-\" (standard input) goes to standard output; it takes no -r or --output-dir");
    if (cmd.outputDir && cmd.outputDir->empty())
        return std::string("--output-dir needs a folder");
    return std::nullopt;
}

bool isTerminal(std::FILE* f) { return ::isatty(::fileno(f)) == 1; }

int usageError(std::FILE* err, const std::string& text) {
    std::fprintf(err, "mantelix-cli: %s\nTry 'mantelix-cli --help'.\n", text.c_str());
    return kExitUsage;
}

// What every command takes from the parsed options.
struct Settings {
    cli::Folders folders = cli::Folders::Refuse;
    std::vector<std::string> masks;
    std::optional<std::string> message;
};

void showIoError(MessageSink& sink, const IoError& e) { sink.error(IoErrorText(e.code()), kProgramTitle); }

int check(const Command& cmd, const Settings& settings, const CliStreams& streams) {
    cli::RunInputs inputs;
    if (auto problem = cli::ExpandPaths(cmd.files, settings.folders, settings.masks, std::nullopt, inputs))
        return usageError(streams.err, *problem);
    for (const std::string& folder : inputs.unreadable)
        std::fprintf(streams.out, "%s: cannot be read\n", folder.c_str());
    const int status = cli::CheckPages(inputs.pages, cmd.quiet, streams.out);
    return inputs.unreadable.empty() ? status : kExitReported;
}

int save(const Command& cmd, const Settings& settings, const CliStreams& streams) {
    cli::RunInputs inputs;
    if (auto problem = cli::ExpandPaths(cmd.files, settings.folders, settings.masks, std::nullopt, inputs))
        return usageError(streams.err, *problem);
    if (!inputs.unreadable.empty())
        return usageError(streams.err, "cannot read the folder " + inputs.unreadable.front());
    if (auto problem = cli::CheckProjectToWrite(*cmd.project, inputs.pages))
        return usageError(streams.err, *problem);
    Project project;
    project.items = std::move(inputs.pages);
    project.message = settings.message ? *settings.message : std::string(kDefaultVisitorMessage);
    ConsoleMessages console(streams.out, streams.err);
    try {
        return SaveFile(MakeAbsolute(*cmd.project), project, console) ? kExitOk : kExitReported;
    } catch (const IoError& e) {
        showIoError(console, e);
        return kExitReported;
    }
}

int encryptOrDecrypt(const Command& cmd, Settings settings, const CliStreams& streams) {
    const bool decrypt = cmd.name == "decrypt";
    const bool filter = cmd.files == std::vector<std::string>{"-"};
    cli::RunInputs inputs;
    if (cmd.project) {
        if (auto problem = cli::CheckProjectToRead(*cmd.project))
            return usageError(streams.err, *problem);
        ConsoleMessages console(streams.out, streams.err);
        std::optional<Project> project;
        try {
            // Absolute, so that bare names resolve against the project's folder.
            project = OpenFile(MakeAbsolute(*cmd.project), console);
        } catch (const IoError& e) {
            showIoError(console, e);
        }
        if (!project)
            return kExitUsage;
        if (!settings.message)
            settings.message = std::move(project->message);
        // A project names files, not folders: a folder in it is reported by the run.
        if (auto problem =
                cli::ExpandPaths(project->items, cli::Folders::AsFiles, settings.masks, cmd.outputDir, inputs))
            return usageError(streams.err, *problem);
    } else if (!filter) {
        if (auto problem = cli::ExpandPaths(cmd.files, settings.folders, settings.masks, cmd.outputDir, inputs))
            return usageError(streams.err, *problem);
    }

    const std::string text = settings.message ? *settings.message : std::string(kDefaultVisitorMessage);
    RunSummary summary;
    RunOptions options;
    options.message = text;
    options.backup = !cmd.noBackup && !cmd.outputDir;
    options.skipEncoded = cmd.skipEncoded;
    options.jobs = cmd.jobs > 0 ? cmd.jobs : defaultJobs();
    options.summary = &summary;
    options.cancel = RunCancelFlag();

    cli::RunReporter::Settings output;
    // With "-" standard output carries the page, so the final message stays off it.
    output.quiet = cmd.quiet || filter;
    output.verbose = cmd.verbose;
    output.terminal = isTerminal(streams.err);
    output.progressAfter = streams.progressAfter;
    cli::RunReporter reporter(streams.out, streams.err, output);

    if (filter) {
        if (auto problem = cli::RunFilter(decrypt, options, streams.in, streams.out, reporter, summary))
            return usageError(streams.err, *problem);
        reporter.finish(summary);
        return summary.reported > 0 ? kExitReported : kExitOk;
    }

    // A folder that could not be read is reported like a file, with its pages missing.
    int ownReports = static_cast<int>(inputs.unreadable.size());
    for (const std::string& folder : inputs.unreadable)
        reporter.error("Konnte den Ordner " + folder + " nicht \303\266ffnen!");
    if (cmd.outputDir) {
        if (auto problem = cli::MakeFolders(inputs)) {
            reporter.error("mantelix-cli: " + *problem);
            return kExitReported;
        }
        ownReports += cli::CopyUnchanged(inputs.copies, reporter, options.cancel);
        options.targets = std::move(inputs.targets);
    }
    options.progress = reporter.progress(summary);
    const int reported =
        decrypt ? DecryptFiles(inputs.pages, options, reporter) : EncryptFiles(inputs.pages, options, reporter);
    summary.reported += ownReports;
    reporter.finish(summary);
    return reported + ownReports > 0 ? kExitReported : kExitOk;
}

} // namespace

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    CliStreams streams;
    streams.out = out;
    streams.err = err;
    return RunCli(args, streams);
}

int RunCli(const std::vector<std::string>& args, const CliStreams& streams) {
    std::FILE* const out = streams.out;
    std::FILE* const err = streams.err;
    if (args.empty())
        return usageError(err, "no command given");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kUsage, out);
        return kExitOk;
    }
    if (args[0] == "--version") {
        std::fprintf(out, "mantelix-cli %s\n", std::string(kVersion).c_str());
        std::fprintf(out, "SIMD: %s\n", SimdInUse().c_str());
        if (const std::string problem = SimdCapProblem(); !problem.empty())
            std::fprintf(err, "mantelix-cli: %s\n", problem.c_str());
        return kExitOk;
    }
    Command cmd;
    cmd.name = args[0];
    if (cmd.name != "encrypt" && cmd.name != "decrypt" && cmd.name != "save" && cmd.name != "check")
        return usageError(err, "unknown command " + cmd.name);
    if (auto problem = parse(args, cmd))
        return usageError(err, *problem);
    if (cmd.help) {
        std::fputs(kUsage, out);
        return kExitOk;
    }

    Settings settings;
    settings.folders = cmd.recursive ? cli::Folders::Walk : cli::Folders::Refuse;
    settings.masks = SplitMasks(cli::kPageMasks);
    if (!cmd.ext.empty())
        if (auto problem = cli::ParseExtensions(cmd.ext, settings.masks))
            return usageError(err, *problem);
    settings.message = cmd.message;
    if (cmd.messageFile) {
        settings.message.emplace();
        if (auto problem = cli::ReadMessageFile(*cmd.messageFile, *settings.message))
            return usageError(err, *problem);
    }

    if (cmd.name == "check")
        return check(cmd, settings, streams);
    if (cmd.name == "save")
        return save(cmd, settings, streams);
    return encryptOrDecrypt(cmd, std::move(settings), streams);
}

} // namespace mantelix
