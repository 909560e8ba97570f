// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mantelix::cli {

// The options of one command, read the way getopt_long reads them, with errors in the
// program's own words: "--opt=VALUE" always takes VALUE, even an empty one, and never
// the next argument; "--opt VALUE" and "-o VALUE" take the next one, whatever it is;
// "-oVALUE" and grouped flags ("-rq") work; "--" ends the options.
class Arguments {
public:
    explicit Arguments(std::string command) : m_command(std::move(command)) {}

    // `names` as "-r,--recursive" or "--no-backup".
    void flag(std::string_view names, bool& target);
    // `takes` says what the value is, for the errors ("eine Zahl von 1 bis 64").
    // An empty value is refused unless `emptyAllowed`.
    void value(std::string_view names, std::string_view takes, std::optional<std::string>& target,
               bool emptyAllowed = false);

    // Reads `args` from `from` on; what is no option goes to `positional`, in order.
    // Returns the text of a usage error, or nothing.
    std::optional<std::string> parse(const std::vector<std::string>& args, std::size_t from,
                                     std::vector<std::string>& positional);

private:
    struct Option {
        std::string shortName; // "-r", or empty
        std::string longName;  // "--recursive", or empty
        std::string takes;     // empty for a flag
        bool* flag = nullptr;
        std::optional<std::string>* value = nullptr;
        bool emptyAllowed = false;
    };
    Option& add(std::string_view names);
    // `spelled` is the option as the user wrote it.
    std::optional<std::string> set(Option& option, const std::string& spelled, const std::string& value);

    std::string m_command;
    std::vector<Option> m_options;
};

// "4" as 4 when it is a whole number in [low, high].
std::optional<int> ParseNumber(std::string_view text, int low, int high);

} // namespace mantelix::cli
