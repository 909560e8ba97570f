// SPDX-License-Identifier: MIT
#pragma once

#include "cli/CliMain.h"
#include "encoding/VisitorMessage.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mantelix::test {

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// Runs the front end with its output and errors caught in files; `streams.out` and
// `streams.err` are replaced, `streams.in` and the rest are used as given.
CliResult RunCliCaught(const std::vector<std::string>& args, CliStreams streams = {});

// The same with standard input from a pipe (not seekable), written by a thread of its own.
CliResult RunCliWithInput(const std::vector<std::string>& args, const std::string& input);

// The encoded page of `source`, as a run writes it with `message`.
std::string Encoded(std::string_view source, std::string_view message = kDefaultVisitorMessage);

// Every file under `dir` (relative name -> bytes), links as "-> target".
std::map<std::string, std::string> Snapshot(const std::string& dir);

// Runs inside the test's folder, so relative names resolve there.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CliResult run(const std::vector<std::string>& args) { return RunCliCaught(args); }

    TempDir dir;

private:
    std::string m_oldCwd;
};

} // namespace mantelix::test
