// SPDX-License-Identifier: MIT
#include "cli/Arguments.h"

#include "cli/Texts.h"

namespace mantelix::cli {

Arguments::Option& Arguments::add(std::string_view names) {
    Option& option = m_options.emplace_back();
    while (!names.empty()) {
        const std::size_t comma = std::min(names.find(','), names.size());
        const std::string name(names.substr(0, comma));
        (name.rfind("--", 0) == 0 ? option.longName : option.shortName) = name;
        names.remove_prefix(std::min(names.size(), comma + 1));
    }
    return option;
}

void Arguments::flag(std::string_view names, bool& target) { add(names).flag = &target; }

void Arguments::value(std::string_view names, std::string_view takes, std::optional<std::string>& target,
                      bool emptyAllowed) {
    Option& option = add(names);
    option.takes = takes;
    option.value = &target;
    option.emptyAllowed = emptyAllowed;
}

std::optional<std::string> Arguments::set(Option& option, const std::string& spelled, const std::string& value) {
    if (option.value->has_value())
        return text::onlyOnce(spelled);
    if (value.empty() && !option.emptyAllowed)
        return text::noEmptyValue(spelled, option.takes);
    *option.value = value;
    return std::nullopt;
}

std::optional<std::string> Arguments::parse(const std::vector<std::string>& args, std::size_t from,
                                            std::vector<std::string>& positional) {
    auto missing = [](const std::string& spelled, const Option& option) {
        return text::needsValue(spelled, option.takes);
    };
    auto unknown = [&](const std::string& spelled) { return text::unknownOption(spelled, m_command); };
    std::size_t i = from;
    // The value given in the same argument, or else the next argument, whatever it is.
    auto takeValue = [&](Option& option, const std::string& spelled,
                         std::optional<std::string> given) -> std::optional<std::string> {
        if (!given) {
            if (i + 1 >= args.size())
                return missing(spelled, option);
            given = args[++i];
        }
        return set(option, spelled, *given);
    };
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg[1] == '-') {
            const std::size_t equals = arg.find('=');
            const std::string name = arg.substr(0, equals);
            Option* option = nullptr;
            for (Option& o : m_options)
                if (o.longName == name)
                    option = &o;
            if (option == nullptr)
                return unknown(name);
            if (option->flag != nullptr) {
                if (equals != std::string::npos)
                    return text::takesNoValue(name);
                *option->flag = true;
                continue;
            }
            const std::optional<std::string> given =
                equals != std::string::npos ? std::optional<std::string>(arg.substr(equals + 1)) : std::nullopt;
            if (auto problem = takeValue(*option, name, given))
                return problem;
            continue;
        }
        // One or more short options: flags, the last of which may take a value.
        for (std::size_t at = 1; at < arg.size(); ++at) {
            const std::string name = "-" + arg.substr(at, 1);
            Option* option = nullptr;
            for (Option& o : m_options)
                if (o.shortName == name)
                    option = &o;
            if (option == nullptr)
                return unknown(name);
            if (option->flag != nullptr) {
                *option->flag = true;
                continue;
            }
            const std::optional<std::string> given =
                at + 1 < arg.size() ? std::optional<std::string>(arg.substr(at + 1)) : std::nullopt;
            if (auto problem = takeValue(*option, name, given))
                return problem;
            break;
        }
    }
    return std::nullopt;
}

std::optional<int> ParseNumber(std::string_view text, int low, int high) {
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < low || n > high)
        return std::nullopt;
    return n;
}

} // namespace mantelix::cli
