#include "cli/CliMain.h"

#include "cli/ConsoleMessages.h"
#include "cli/Signals.h"
#include "encoding/EncryptionRun.h"
#include "encoding/VisitorMessage.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "project/ProjectFile.h"

#include <optional>

namespace mantelix {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitReported = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage:\n"
    "  mantelix-cli encrypt [--no-backup] [--message TEXT | --message-file FILE] FILE...\n"
    "  mantelix-cli encrypt [--no-backup] [--message TEXT | --message-file FILE] --project PROJECT.mtx\n"
    "  mantelix-cli decrypt [--no-backup] FILE...\n"
    "  mantelix-cli decrypt [--no-backup] --project PROJECT.mtx\n"
    "  mantelix-cli save PROJECT.mtx [--message TEXT | --message-file FILE] FILE...\n"
    "  mantelix-cli --help\n"
    "\n"
    "Rewrites each FILE in place: encrypt turns an HTML page into a page whose script\n"
    "writes it back in the browser; decrypt gives the original page back.\n"
    "Backups (name.~ext) are written beside the files unless --no-backup is given.\n"
    "--message sets the text for visitors without JavaScript, mark-up included and\n"
    "no line break added; --message-file takes it from a file's bytes.\n"
    "\n"
    "save writes a project file with the FILEs (as absolute paths; files in the\n"
    "project's own folder by their bare names) and the message, the default text\n"
    "unless one is given. --project runs over the files of a project instead, with\n"
    "the project's message unless one is given.\n"
    "\n"
    "Exit status: 0 all files done, 1 a file was reported, 2 a usage error or a\n"
    "project that could not be read.\n";

constexpr const char* kAppTitle = "Mantelix 1.2";

struct Command {
    std::string name;
    bool backup = true;
    std::optional<std::string> message;
    std::optional<std::string> messageFile;
    std::optional<std::string> project;
    std::vector<std::string> files;
};

bool readWholeFile(const std::string& path, std::string& content) {
    File f;
    if (!f.open(path, File::Mode::Read))
        return false;
    content.clear();
    char buffer[64 * 1024];
    for (;;) {
        std::size_t got = 0;
        if (!f.read(buffer, sizeof buffer, got))
            return false;
        if (got == 0)
            return true;
        content.append(buffer, got);
    }
}

// Parses everything after the command name; returns an error text on bad usage.
std::optional<std::string> parse(const std::vector<std::string>& args, Command& cmd) {
    const bool isSave = cmd.name == "save";
    const bool takesMessage = cmd.name == "encrypt" || isSave;
    bool optionsDone = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        if (!optionsDone && a == "--") {
            optionsDone = true;
        } else if (!optionsDone && !isSave && a == "--no-backup") {
            cmd.backup = false;
        } else if (!optionsDone && takesMessage && (a == "--message" || a == "--message-file")) {
            if (cmd.message || cmd.messageFile)
                return std::string("--message and --message-file may be given only once, and not both");
            auto v = value();
            if (!v)
                return a + " needs a value";
            (a == "--message" ? cmd.message : cmd.messageFile) = *v;
        } else if (!optionsDone && !isSave && a == "--project") {
            if (cmd.project)
                return std::string("--project may be given only once");
            auto v = value();
            if (!v)
                return a + " needs a value";
            cmd.project = *v;
        } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
            return "unknown option " + a + " for " + cmd.name;
        } else if (isSave && !cmd.project) {
            cmd.project = a;
        } else {
            cmd.files.push_back(a);
        }
    }
    if (isSave && !cmd.project)
        return std::string("save needs a PROJECT.mtx");
    if (!isSave && cmd.project && !cmd.files.empty())
        return std::string("--project takes the files from the project; give no FILE with it");
    if (cmd.files.empty() && !(cmd.project && !isSave))
        return cmd.name + " needs at least one FILE";
    return std::nullopt;
}

std::vector<std::string> absolutePaths(const std::vector<std::string>& paths) {
    std::vector<std::string> absolute;
    absolute.reserve(paths.size());
    for (const std::string& p : paths)
        absolute.push_back(MakeAbsolute(p));
    return absolute;
}

} // namespace

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    auto usageError = [&](const std::string& text) {
        std::fprintf(err, "mantelix-cli: %s\nTry 'mantelix-cli --help'.\n", text.c_str());
        return kExitUsage;
    };
    if (args.empty())
        return usageError("no command given");
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kUsage, out);
        return kExitOk;
    }
    Command cmd;
    cmd.name = args[0];
    if (cmd.name != "encrypt" && cmd.name != "decrypt" && cmd.name != "save")
        return usageError("unknown command " + cmd.name);
    if (auto problem = parse(args, cmd))
        return usageError(*problem);

    std::optional<std::string> message = cmd.message;
    if (cmd.messageFile) {
        message.emplace();
        if (!readWholeFile(*cmd.messageFile, *message))
            return usageError("cannot read the message file " + *cmd.messageFile);
    }

    ConsoleMessages messages(out, err);
    auto ioError = [&](const IoError& e) { messages.error(IoErrorText(e.code()), kAppTitle); };

    if (cmd.name == "save") {
        Project project;
        project.items = absolutePaths(cmd.files);
        project.message = message ? *message : std::string(kDefaultVisitorMessage);
        try {
            return SaveFile(MakeAbsolute(*cmd.project), project, messages) ? kExitOk : kExitReported;
        } catch (const IoError& e) {
            ioError(e);
            return kExitReported;
        }
    }

    std::vector<std::string> files;
    if (cmd.project) {
        std::optional<Project> project;
        try {
            // Absolute, so that bare names resolve against the project's folder.
            project = OpenFile(MakeAbsolute(*cmd.project), messages);
        } catch (const IoError& e) {
            ioError(e);
        }
        if (!project)
            return kExitUsage;
        files = std::move(project->items);
        if (!message)
            message = std::move(project->message);
    } else {
        files = absolutePaths(cmd.files);
    }

    RunOptions options;
    const std::string text = message ? *message : std::string(kDefaultVisitorMessage);
    options.message = text;
    options.backup = cmd.backup;
    options.cancel = RunCancelFlag();
    const int reported =
        cmd.name == "encrypt" ? EncryptFiles(files, options, messages) : DecryptFiles(files, options, messages);
    return reported > 0 ? kExitReported : kExitOk;
}

} // namespace mantelix
