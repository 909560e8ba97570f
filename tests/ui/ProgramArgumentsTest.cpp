// SPDX-License-Identifier: MIT
#include "ui/start/ProgramArguments.h"

#include "tests/support/RecordingMessages.h"
#include "tests/support/TempDir.h"
#include "ui/start/FurtherProjects.h"

#include <QTest>

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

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
              "mantelix: unbekannte Option -x (mantelix --help zeigt, was geht)");
    EXPECT_EQ(ProgramVersionText(), "mantelix 1.2\n");
}

// Each project after the first goes to a program of its own, which is told it after
// "--" (a name may start with "-") and starts in the same folder, so a relative name
// still names the same file.
TEST(FurtherProjects, EachOneIsHandedToAProgramOfItsOwn) {
    test::TempDir dir;
    const std::string program = dir.file("window");
    test::WriteFileBytes(program, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > \"" + dir.path() +
                                      "seen.$$.tmp\" && mv \"" + dir.path() + "seen.$$.tmp\" \"" + dir.path() +
                                      "seen.$$\"\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    test::RecordingMessages messages;
    OpenFurtherProjects({"b.mtx", "-c.mtx"}, program, messages);
    EXPECT_TRUE(messages.messages.empty());

    std::set<std::string> seen;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            seen.clear();
            for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
                if (entry.path().filename().string().rfind("seen.", 0) == 0 && entry.path().extension() != ".tmp")
                    seen.insert(test::ReadFileBytes(entry.path().string()));
            return seen.size() == 2;
        },
        10000));
    const std::string cwd = std::filesystem::current_path().string() + "\n";
    EXPECT_EQ(seen, (std::set<std::string>{cwd + "--\nb.mtx\n", cwd + "--\n-c.mtx\n"}));
}

TEST(FurtherProjects, OneThatCannotBeHandedOverIsNamedInABox) {
    test::TempDir dir;
    test::RecordingMessages messages;
    OpenFurtherProjects({"b.mtx", "c.mtx"}, dir.file("missing"), messages);
    EXPECT_EQ(messages.errorTexts(),
              (std::vector<std::string>{"Konnte kein Fenster f\xC3\xBCr das Projekt b.mtx \xC3\xB6"
                                        "ffnen!",
                                        "Konnte kein Fenster f\xC3\xBCr das Projekt c.mtx \xC3\xB6"
                                        "ffnen!"}));
}

} // namespace
} // namespace mantelix
