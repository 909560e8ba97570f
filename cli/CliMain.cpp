#include "cli/CliMain.h"

#include "cli/ConsoleMessages.h"
#include "encoding/EncryptionRun.h"
#include "encoding/VisitorMessage.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

#include <optional>

namespace mantelix {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitReported = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage:\n"
    "  mantelix-cli encrypt [--no-backup] [--message TEXT | --message-file FILE] FILE...\n"
    "  mantelix-cli decrypt [--no-backup] FILE...\n"
    "  mantelix-cli --help\n"
    "\n"
    "Rewrites each FILE in place: encrypt turns an HTML page into a page whose script\n"
    "writes it back in the browser; decrypt gives the original page back.\n"
    "Backups (name.~ext) are written beside the files unless --no-backup is given.\n"
    "--message sets the text for visitors without JavaScript exactly as typed;\n"
    "--message-file takes it from a file's bytes.\n"
    "\n"
    "Exit status: 0 all files done, 1 a file was reported, 2 a usage error.\n";

struct Usage {
    std::string error;
};

struct Command {
    std::string name;
    bool backup = true;
    std::optional<std::string> message;
    std::optional<std::string> messageFile;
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
        } else if (!optionsDone && a == "--no-backup") {
            cmd.backup = false;
        } else if (!optionsDone && cmd.name == "encrypt" && (a == "--message" || a == "--message-file")) {
            if (cmd.message || cmd.messageFile)
                return std::string("--message and --message-file may be given only once, and not both");
            auto v = value();
            if (!v)
                return a + " needs a value";
            (a == "--message" ? cmd.message : cmd.messageFile) = *v;
        } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
            return "unknown option " + a + " for " + cmd.name;
        } else {
            cmd.files.push_back(a);
        }
    }
    if (cmd.files.empty())
        return cmd.name + " needs at least one FILE";
    return std::nullopt;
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
    if (cmd.name != "encrypt" && cmd.name != "decrypt")
        return usageError("unknown command " + cmd.name);
    if (auto problem = parse(args, cmd))
        return usageError(*problem);

    std::string message(kDefaultVisitorMessage);
    if (cmd.message) {
        message = *cmd.message;
    } else if (cmd.messageFile && !readWholeFile(*cmd.messageFile, message)) {
        return usageError("cannot read the message file " + *cmd.messageFile);
    }

    std::vector<std::string> files;
    files.reserve(cmd.files.size());
    for (const std::string& f : cmd.files)
        files.push_back(MakeAbsolute(f));

    ConsoleMessages messages(out, err);
    RunOptions options;
    options.message = message;
    options.backup = cmd.backup;
    const int reported =
        cmd.name == "encrypt" ? EncryptFiles(files, options, messages) : DecryptFiles(files, options, messages);
    return reported > 0 ? kExitReported : kExitOk;
}

} // namespace mantelix
