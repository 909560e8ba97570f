// SPDX-License-Identifier: MIT
#include "fuzz/PageCodecCheck.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace mantelix {
namespace {

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void replayAll(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_EQ(CheckPageCodec(test::ReadFileBytes(file.string())), "");
    }
}

TEST(PageCodecReplay, SeedCorpus) {
    const auto files = filesIn(MANTELIX_PAGE_SEEDS);
    ASSERT_FALSE(files.empty());
    replayAll(files);
}

// Inputs that once broke the codec under the fuzzer are kept there, named crash-*,
// beside hand-made ones at its edges, named edge-*.
TEST(PageCodecReplay, KeptCrashInputs) {
    const auto files = filesIn(MANTELIX_PAGE_FIXTURES);
    ASSERT_FALSE(files.empty());
    replayAll(files);
}

} // namespace
} // namespace mantelix
