// SPDX-License-Identifier: MIT
#include "cli/CliMain.h"

#include "cli/Arguments.h"
#include "cli/Check.h"
#include "cli/ConsoleMessages.h"
#include "cli/DryRun.h"
#include "cli/Filter.h"
#include "cli/Inputs.h"
#include "cli/Processors.h"
#include "cli/RunReporter.h"
#include "cli/ShownPaths.h"
#include "cli/Signals.h"
#include "cli/Texts.h"
#include "platform/SystemReason.h"
#include "encoding/SimdTargets.h"
#include "encoding/VisitorMessage.h"
#include "folders/FolderWalk.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Version.h"
#include "project/ProjectFile.h"
#include "run/EncryptionRun.h"

#include <algorithm>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>

namespace mantelix {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitReported = 1;
constexpr int kExitUsage = 2;


struct Command {
    std::string name;
    bool help = false;
    bool noBackup = false;
    bool recursive = false;
    bool skipEncoded = false;
    bool inPieces = false;
    bool deleteUnmapped = false;
    bool quiet = false;
    bool verbose = false;
    bool dryRun = false;
    bool nullSeparated = false;
    int jobs = 0;
    std::optional<std::string> jobsText;
    std::optional<std::string> ext;
    std::optional<std::string> message;
    std::optional<std::string> messageFile;
    std::optional<std::string> project;
    std::optional<std::string> outputDir;
    std::optional<std::string> backupDir;
    std::optional<std::string> filesFrom;
    std::vector<std::string> files;

    bool isRun() const { return name == "encrypt" || name == "decrypt"; }
};

constexpr int kMaxJobs = 64;

// The processors the process may use, at most 8: more rarely pays on one disk.
int defaultJobs() { return std::min(cli::UsableProcessors(), 8); }

// Reads everything after the command name; returns the text of a usage error.
std::optional<std::string> parse(const std::vector<std::string>& args, Command& cmd) {
    const bool run = cmd.isRun();
    const bool isSave = cmd.name == "save";
    cli::Arguments options(cmd.name);
    const char* const file = cli::text::kTakesFile;
    options.flag("-h,--help", cmd.help);
    options.flag("-r,--recursive", cmd.recursive);
    options.value("--ext", cli::text::kTakesExtensions, cmd.ext);
    options.value("--files-from", file, cmd.filesFrom);
    options.flag("-0,--null", cmd.nullSeparated);
    if (run) {
        options.flag("--no-backup", cmd.noBackup);
        options.value("--project", cli::text::kTakesProject, cmd.project);
        options.value("--output-dir", cli::text::kTakesFolder, cmd.outputDir);
        options.value("--backup-dir", cli::text::kTakesFolder, cmd.backupDir);
        options.flag("--delete", cmd.deleteUnmapped);
        options.flag("-v,--verbose", cmd.verbose);
        options.flag("-n,--dry-run", cmd.dryRun);
    }
    if (run || cmd.name == "check") {
        options.value("-j,--jobs", cli::text::kTakesJobs, cmd.jobsText);
        options.flag("-q,--quiet", cmd.quiet);
    }
    if (cmd.name == "encrypt") {
        options.flag("--skip-encoded", cmd.skipEncoded);
        options.flag("--in-pieces", cmd.inPieces);
    }
    if (cmd.name == "encrypt" || isSave) {
        // An empty message is a message: visitors without JavaScript then see nothing.
        options.value("--message", cli::text::kTakesText, cmd.message, true);
        options.value("--message-file", file, cmd.messageFile);
    }
    std::vector<std::string> positional;
    if (auto problem = options.parse(args, 1, positional))
        return problem;
    if (cmd.help) {
        if (args.size() > 2)
            return cli::text::helpStandsAlone(cmd.name);
        return std::nullopt;
    }
    if (isSave && !positional.empty()) {
        cmd.project = positional.front();
        positional.erase(positional.begin());
    }
    cmd.files = std::move(positional);
    if (cmd.jobsText) {
        const std::optional<int> jobs = cli::ParseNumber(*cmd.jobsText, 1, kMaxJobs);
        if (!jobs)
            return cli::text::jobsNotANumber(*cmd.jobsText);
        cmd.jobs = *jobs;
    }
    if (cmd.message && cmd.messageFile)
        return std::string(cli::text::kMessageAndMessageFile);
    if (cmd.ext && !cmd.recursive)
        return std::string(cli::text::kExtOnlyForFolders);
    if (cmd.quiet && cmd.verbose)
        return std::string(cli::text::kQuietAndVerbose);
    if (cmd.nullSeparated && !cmd.filesFrom)
        return std::string(cli::text::kNullOnlyWithFilesFrom);
    if (isSave && !cmd.project)
        return std::string(cli::text::kSaveNeedsProject);
    const bool stdinFilter = std::find(cmd.files.begin(), cmd.files.end(), "-") != cmd.files.end();
    if (stdinFilter && (!run || cmd.files.size() > 1 || cmd.filesFrom))
        return std::string(cli::text::kStdinOnlyFile);
    if (stdinFilter && (cmd.recursive || cmd.outputDir || cmd.dryRun))
        return std::string(cli::text::kStdinGoesToStdout);
    if (cmd.backupDir && (cmd.outputDir || cmd.noBackup))
        return std::string(cli::text::kBackupDirOnlyInPlace);
    if (cmd.backupDir && stdinFilter)
        return std::string(cli::text::kStdinHasNoBackup);
    if (cmd.deleteUnmapped && !cmd.outputDir)
        return std::string(cli::text::kDeleteOnlyWithOutputDir);
    if (!isSave && cmd.project && (!cmd.files.empty() || cmd.filesFrom))
        return std::string(cli::text::kProjectTakesNoFile);
    return std::nullopt;
}

// What needs the whole list of files, once --files-from has added its own.
std::optional<std::string> checkFiles(const Command& cmd) {
    if (cmd.files.empty() && !(cmd.project && cmd.name != "save"))
        return cli::text::needsAFile(cmd.name);
    return std::nullopt;
}

bool isTerminal(std::FILE* f) { return ::isatty(::fileno(f)) == 1; }

int usageError(std::FILE* err, const std::string& text) {
    std::fputs(cli::text::usageError(text).c_str(), err);
    return kExitUsage;
}

// What every command takes from the parsed options.
struct Settings {
    cli::Folders folders = cli::Folders::Refuse;
    std::vector<std::string> masks;
    std::optional<std::string> message;
};

void showIoError(MessageSink& sink, const IoError& e) { sink.error(e.what(), kProgramTitle); }

// The FOLDERs among the arguments whose walk found no page (folders that could not
// be read are reported as such already).
std::vector<std::string> emptyFolders(const Command&, const Settings& settings, const cli::RunInputs& inputs) {
    return settings.folders == cli::Folders::Walk ? inputs.empty : std::vector<std::string>{};
}

std::string noPageIn(const std::string& folder, const Settings& settings) {
    std::string masks;
    for (const std::string& mask : settings.masks)
        masks += (masks.empty() ? "" : ", ") + mask;
    return cli::text::folderHasNoPage(folder, masks);
}

int check(const Command& cmd, const Settings& settings, const CliStreams& streams) {
    cli::RunInputs inputs;
    if (auto problem = cli::ExpandPaths(cmd.files, settings.folders, settings.masks, std::nullopt, inputs,
                                        std::nullopt, true))
        return usageError(streams.err, *problem);
    const cli::ShownPaths shown(cmd.files);
    for (const std::string& folder : inputs.unreadable)
        std::fprintf(streams.out, "%s\n", cli::text::checkFolderNotReadable(shown.shown(folder)).c_str());
    const std::vector<std::string> empty = emptyFolders(cmd, settings, inputs);
    for (const std::string& folder : empty)
        std::fprintf(streams.out, "%s\n", cli::text::checkFolderHoldsNoPage(folder).c_str());
    const int status = cli::CheckPages(inputs.pages, cmd.quiet, streams.out, shown, cmd.jobs > 0 ? cmd.jobs : defaultJobs());
    // A site about to be uploaded must not hold the sources it hides.
    for (const std::string& file : inputs.backups)
        std::fprintf(streams.out, "%s\n", cli::text::wouldPublishBackup(shown.shown(file)).c_str());
    for (const std::string& file : inputs.leftovers)
        std::fprintf(streams.out, "%s\n", cli::text::wouldPublishLeftover(shown.shown(file)).c_str());
    const bool privateFiles = !inputs.backups.empty() || !inputs.leftovers.empty();
    return inputs.unreadable.empty() && empty.empty() && !privateFiles ? status : kExitReported;
}

int save(const Command& cmd, const Settings& settings, const CliStreams& streams) {
    cli::RunInputs inputs;
    if (auto problem = cli::ExpandPaths(cmd.files, settings.folders, settings.masks, std::nullopt, inputs))
        return usageError(streams.err, *problem);
    if (!inputs.unreadable.empty())
        return usageError(streams.err,
                          cli::text::folderNotReadable(cli::ShownPaths(cmd.files).shown(inputs.unreadable.front())));
    if (const std::vector<std::string> empty = emptyFolders(cmd, settings, inputs); !empty.empty())
        return usageError(streams.err, cli::text::folderHoldsNoPage(empty.front()));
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
    std::vector<std::string> given = cmd.files;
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
        // A project that lists nothing would leave every page as it is: a script that
        // uploads after a run must hear of it.
        if (project->items.empty()) {
            std::fprintf(streams.err, "%s\n", cli::text::projectNamesNoFile(*cmd.project).c_str());
            return kExitReported;
        }
        // A project names files, not folders: a folder in it is reported by the run.
        if (auto problem =
                cli::ExpandPaths(project->items, cli::Folders::AsFiles, settings.masks, cmd.outputDir, inputs,
                                 cmd.backupDir, false, !cmd.dryRun))
            return usageError(streams.err, *problem);
        given = std::move(project->items);
    } else if (!filter) {
        if (auto problem = cli::ExpandPaths(cmd.files, settings.folders, settings.masks, cmd.outputDir, inputs,
                                            cmd.backupDir, false, !cmd.dryRun))
            return usageError(streams.err, *problem);
    }
    cli::ArgumentsChecked();
    const std::vector<std::string> empty = emptyFolders(cmd, settings, inputs);
    if (cmd.outputDir)
        given.push_back(*cmd.outputDir);

    const std::string text = settings.message ? *settings.message : std::string(kDefaultVisitorMessage);
    RunSummary summary;
    RunOptions options;
    options.message = text;
    options.backup = !cmd.noBackup && !cmd.outputDir;
    options.skipEncoded = cmd.skipEncoded;
    options.inPieces = cmd.inPieces;
    options.jobs = cmd.jobs > 0 ? cmd.jobs : defaultJobs();
    options.summary = &summary;
    options.cancel = RunCancelFlag();

    cli::RunReporter::Settings output;
    // With "-" standard output carries the page, so the final message stays off it.
    output.quiet = cmd.quiet || filter;
    output.verbose = cmd.verbose;
    output.terminal = isTerminal(streams.err);
    output.progressAfter = streams.progressAfter;
    output.shown = cli::ShownPaths(given);
    const cli::ShownPaths shown = output.shown;
    cli::RunReporter reporter(streams.out, streams.err, std::move(output));

    if (filter) {
        if (auto problem = cli::RunFilter(decrypt, options, streams.in, streams.out, reporter, summary))
            return usageError(streams.err, *problem);
        reporter.finish(summary);
        return summary.reported > 0 ? kExitReported : kExitOk;
    }

    // A folder that could not be read is reported like a file, with its pages missing;
    // one that holds no page too, since a run over it would do nothing.
    int ownReports = static_cast<int>(inputs.unreadable.size() + empty.size() + inputs.reports.size());
    for (const std::string& folder : inputs.unreadable)
        reporter.error(cli::text::cannotOpenFolder(shown.shown(folder)));
    for (const std::string& folder : empty)
        reporter.error(noPageIn(folder, settings));
    for (const std::string& line : inputs.reports)
        reporter.error(shown.inText(line, std::string()));
    if (!cmd.quiet)
        for (const std::string& line : inputs.notes)
            reporter.error(shown.inText(line, std::string()));
    if (cmd.verbose)
        for (const std::string& line : inputs.verboseNotes)
            reporter.error(shown.inText(line, std::string()));
    if (cmd.dryRun) {
        cli::DryRunSettings dry;
        dry.decrypt = decrypt;
        dry.skipEncoded = cmd.skipEncoded;
        dry.backup = options.backup;
        dry.quiet = cmd.quiet;
        if (cmd.backupDir)
            dry.backupDir = WithTrailingSeparator(MakeAbsolute(*cmd.backupDir));
        const int refused = cli::DryRun(inputs, dry, shown, streams.out);
        return refused + ownReports > 0 ? kExitReported : kExitOk;
    }
    // A folder that is no longer where it was named stops the run before it writes: a
    // script that goes on with that name would use another folder than this run's.
    auto movedFolders = [&] {
        const std::vector<std::string> moved = cli::FoldersMoved(inputs);
        for (const std::string& folder : moved)
            reporter.error(cli::text::folderMoved(folder));
        return static_cast<int>(moved.size());
    };
    if (!inputs.folderProblem.empty()) {
        reporter.error(cli::text::programProblem(inputs.folderProblem));
        return kExitReported;
    }
    if (const int moved = movedFolders(); moved > 0)
        return kExitReported;
    const Folder& out = inputs.opened.target;
    if (cmd.outputDir) {
        if (auto problem = cli::TakeOutputFolder(inputs.outputRoot, out)) {
            reporter.error(cli::text::programProblem(*problem));
            return kExitReported;
        }
        ownReports += cli::CopyUnchanged(inputs, out, reporter, options.cancel);
        options.targets = inputs.targets;
        options.targetRoot = inputs.outputRoot;
    }
    if (cmd.backupDir)
        options.backupDir = WithTrailingSeparator(MakeAbsolute(*cmd.backupDir));
    options.roots = inputs.roots;
    options.folders = inputs.folders;
    options.names = inputs.names;
    options.opened = &inputs.opened;
    options.progress = reporter.progress(summary);
    const int reported =
        decrypt ? DecryptFiles(inputs.pages, options, reporter) : EncryptFiles(inputs.pages, options, reporter);
    ownReports += movedFolders();
    const bool interrupted = options.cancel != nullptr && options.cancel->load();
    int deleted = 0;
    // Only after a whole, clean run: a source that could not be read, or a run that was
    // stopped, would otherwise cost the live site the files of everything not seen.
    if (cmd.deleteUnmapped && interrupted) {
        reporter.error(cli::text::kDeleteAfterStop);
    } else if (cmd.deleteUnmapped && reported + ownReports > 0) {
        reporter.error(cli::text::kDeleteAfterProblems);
    } else if (cmd.deleteUnmapped) {
        ownReports += cli::DeleteUnmapped(
            inputs, out, reporter,
            [&](const std::string& file) {
                ++deleted;
                if (cmd.verbose)
                    std::fprintf(streams.err, "%s\n", cli::text::removed(file).c_str());
            },
            options.cancel);
    }
    summary.reported += ownReports;
    reporter.finish(summary);
    if (cmd.verbose && cmd.outputDir) {
        std::fprintf(streams.err, "%s\n",
                     cli::text::notCopied(inputs.leftBackups, inputs.leftLeftovers, inputs.leftVersionControl,
                                          inputs.leftSpecial, deleted)
                         .c_str());
    }
    return reported + ownReports > 0 ? kExitReported : kExitOk;
}

// A list of files a user could mean; anything larger is refused before it is used.
constexpr std::uint64_t kFileListLimit = 256u << 20;

std::optional<std::string> readListFile(const std::string& path, std::string& bytes) {
    File f;
    const std::string cannot = cli::text::cannotReadList(path);
    if (IoResult r = f.open(path, File::Mode::Read); !r)
        return cannot + " (" + SystemReason(r.code) + ")";
    std::uint64_t size = 0;
    if (IoResult r = f.size(size); !r)
        return cannot + " (" + SystemReason(r.code) + ")";
    if (size > kFileListLimit)
        return cli::text::listTooLarge(path);
    bytes.assign(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t got = 0;
    if (IoResult r = f.read(bytes.data(), bytes.size(), got); !r)
        return cannot + " (" + SystemReason(r.code) + ")";
    bytes.resize(got);
    return std::nullopt;
}

// Adds the names that `cmd.filesFrom` lists to `cmd.files`; the text of a usage error,
// or nothing.
std::optional<std::string> readFileList(Command& cmd, const CliStreams& streams) {
    const std::string& list = *cmd.filesFrom;
    std::string bytes;
    if (list == "-") {
        char buffer[64 * 1024];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, streams.in)) > 0) {
            bytes.append(buffer, got);
            if (bytes.size() > kFileListLimit)
                return std::string(cli::text::kStdinListTooLarge);
        }
        if (std::ferror(streams.in))
            return std::string(cli::text::kCannotReadStdinList);
    } else if (auto problem = readListFile(list, bytes)) {
        return problem;
    }
    const char separator = cmd.nullSeparated ? '\0' : '\n';
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = std::min(bytes.find(separator, start), bytes.size());
        // An empty line names no file.
        if (end > start)
            cmd.files.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return std::nullopt;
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
        return usageError(err, cli::text::noCommand());
    const bool help = args[0] == "--help" || args[0] == "-h" || args[0] == "help";
    if ((help || args[0] == "--version") && args.size() > 1)
        return usageError(err, cli::text::takesNoMoreArguments(args[0], args[1]));
    if (help) {
        std::fputs(cli::text::kUsage, out);
        return kExitOk;
    }
    if (args[0] == "--version") {
        std::fprintf(out, "%s\n", cli::text::version(std::string(kVersion)).c_str());
        std::fprintf(out, "%s\n", cli::text::simdInUse(SimdInUse()).c_str());
        if (const std::string problem = SimdCapProblem(); !problem.empty())
            std::fprintf(err, "%s\n", cli::text::programProblem(problem).c_str());
        return kExitOk;
    }
    Command cmd;
    cmd.name = args[0];
    if (cmd.name != "encrypt" && cmd.name != "decrypt" && cmd.name != "save" && cmd.name != "check")
        return usageError(err, cli::text::unknownCommand(cmd.name));
    if (auto problem = parse(args, cmd))
        return usageError(err, *problem);
    if (cmd.help) {
        std::fputs(cli::text::kUsage, out);
        return kExitOk;
    }
    if (cmd.filesFrom) {
        if (auto problem = readFileList(cmd, streams))
            return usageError(err, *problem);
        // A list that names nothing leaves nothing to do, which a script must hear of.
        if (cmd.files.empty()) {
            std::fprintf(err, "%s\n", cli::text::listNamesNoFile(*cmd.filesFrom).c_str());
            return kExitReported;
        }
    }
    if (auto problem = checkFiles(cmd))
        return usageError(err, *problem);

    Settings settings;
    settings.folders = cmd.recursive ? cli::Folders::Walk : cli::Folders::Refuse;
    settings.masks = SplitMasks(cli::kPageMasks);
    if (cmd.ext)
        if (auto problem = cli::ParseExtensions(*cmd.ext, settings.masks))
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
