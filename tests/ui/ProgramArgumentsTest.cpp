// SPDX-License-Identifier: MIT
#include "ui/ProgramArguments.h"

#include <gtest/gtest.h>

namespace mantelix {
namespace {

using Action = ProgramArguments::Action;

TEST(ProgramArguments, ProjectsHelpVersionAndMistakes) {
    struct Case {
        std::vector<std::string> args;
        Action action;
        std::vector<std::string> projects;
    };
    const Case cases[] = {
        {{}, Action::Window, {}},
        {{"site.mtx"}, Action::Window, {"site.mtx"}},
        {{"a.mtx", "b.mtx"}, Action::Window, {"a.mtx", "b.mtx"}},
        {{"--help"}, Action::Help, {}},
        {{"-h"}, Action::Help, {}},
        {{"--version"}, Action::Version, {}},
        {{"site.mtx", "--bogus", "--version"}, Action::Version, {}},
        {{"--bogus"}, Action::Error, {}},
        {{"-x", "site.mtx"}, Action::Error, {"site.mtx"}},
        {{"--", "-x.mtx", "--help"}, Action::Window, {"-x.mtx", "--help"}},
        {{"-"}, Action::Window, {"-"}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const ProgramArguments parsed = ParseProgramArguments(c.args);
        EXPECT_EQ(parsed.action, c.action);
        if (c.action == Action::Window || c.action == Action::Error) {
            EXPECT_EQ(parsed.projects, c.projects);
        }
    }
    EXPECT_EQ(ParseProgramArguments({"-x", "--bogus"}).error,
              "mantelix: unbekannte Option \"-x\" (mantelix --help zeigt, was geht)");
    EXPECT_EQ(ProgramVersionText(), "mantelix 1.2\n");
}

} // namespace
} // namespace mantelix
