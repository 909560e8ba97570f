// SPDX-License-Identifier: MIT
#include "tests/cli/CliHarness.h"

#include "encoding/PageEncoder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace mantelix::test {

namespace {
std::string readStream(std::FILE* f) {
    std::rewind(f);
    std::string s;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        s.append(buffer, n);
    std::fclose(f);
    return s;
}
} // namespace

CliResult RunCliCaught(const std::vector<std::string>& args, CliStreams streams) {
    streams.out = std::tmpfile();
    streams.err = std::tmpfile();
    const int status = RunCli(args, streams);
    return {status, readStream(streams.out), readStream(streams.err)};
}

CliResult RunCliWithInput(const std::vector<std::string>& args, const std::string& input) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
        std::size_t at = 0;
        while (at < input.size()) {
            const ssize_t n = ::write(fds[1], input.data() + at, input.size() - at);
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
    });
    CliStreams streams;
    streams.in = ::fdopen(fds[0], "rb");
    const CliResult r = RunCliCaught(args, streams);
    writer.join();
    std::fclose(streams.in);
    return r;
}

std::string Encoded(std::string_view source, std::string_view message) { return EncodePage(source, message); }

std::map<std::string, std::string> Snapshot(const std::string& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        // Lexically: a link keeps its own name rather than that of where it leads.
        const std::string name = it->path().lexically_relative(dir).string();
        if (it->is_symlink())
            files[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            files[name] = ReadFileBytes(it->path().string());
        else if (it->is_directory())
            files[name + "/"] = "";
    }
    return files;
}

void CliTest::SetUp() {
    char* cwd = ::getcwd(nullptr, 0);
    m_oldCwd = cwd;
    std::free(cwd);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
}

void CliTest::TearDown() { ASSERT_EQ(::chdir(m_oldCwd.c_str()), 0); }

} // namespace mantelix::test
