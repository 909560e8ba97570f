// SPDX-License-Identifier: MIT
#include "encoding/PageEncoder.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "run/EncryptionRun.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace mantelix {
namespace {

using test::ListFolder;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

const std::string kCopyFailed = "Fehler beim Kopieren der verschl\xC3\xBCsselten Datei!";
const std::string kEncryptDone = "Fertig: Verschl\xC3\xBCsselung beendet.";

// Every message with its file and the system's reason, as a front end that prints
// lines gets them.
class ReasonedMessages : public MessageSink {
public:
    struct Report {
        std::string text;
        std::string file;
        int code;
        bool operator==(const Report&) const = default;
    };
    void error(std::string_view text, std::string_view) override { reports.push_back({std::string(text), "", 0}); }
    void fileError(std::string_view text, std::string_view file, int code) override {
        reports.push_back({std::string(text), std::string(file), code});
    }
    void information(std::string_view text, std::string_view) override { informations.emplace_back(text); }
    bool confirm(std::string_view, std::string_view) override { return true; }

    std::vector<Report> reports;
    std::vector<std::string> informations;
};

void PrintTo(const ReasonedMessages::Report& r, std::ostream* os) {
    *os << "{" << r.text << ", " << r.file << ", " << r.code << "}";
}

// Memory that runs out at one allocation of a run: for a worker's own buffers (the
// allocations 1..jobs, made before any worker starts) or for a page's (a page in memory
// asks twice, for its body and for the rest). Only page `small` fits in memory, the
// others are read in pieces and never ask, so which page an allocation belongs to is
// known with any number of workers.
struct MemoryRow {
    const char* name;
    int jobs;
    int small;     // the page that is encoded in memory
    int failing;   // which allocation fails
    bool pageLost; // whether that allocation is the small page's, which is then reported
};

void PrintTo(const MemoryRow& row, std::ostream* os) { *os << row.name; }

class OutOfMemory : public ::testing::TestWithParam<MemoryRow> {
protected:
    void TearDown() override { testing::ClearWriteFault(); }

    TempDir dir;
    TempDir temp;
};

TEST_P(OutOfMemory, CostsOnlyThePageItRanOutFor) {
    const MemoryRow& row = GetParam();
    const test::TempFolderGuard tempFolder(temp.path());
    constexpr int kPages = 20; // more than one batch of one worker
    std::vector<std::string> pages, sources;
    for (int i = 0; i < kPages; ++i) {
        pages.push_back(dir.file("p" + std::to_string(100 + i) + ".htm"));
        std::string source = "<p>Seite " + std::to_string(i) + "</p>\n";
        if (i != row.small)
            while (source.size() < 300 * 1024)
                source += "<div class=\"z\">Zeile " + std::to_string(source.size()) + " \xC3\xA4</div>\n";
        sources.push_back(source);
        WriteFileBytes(pages.back(), source);
    }
    const int lost = row.pageLost ? row.small : -1;
    testing::FailNthCall(testing::Call::Allocate, row.failing, 0);
    RunOptions options;
    options.message = "msg";
    options.jobs = row.jobs;
    RunSummary summary;
    options.summary = &summary;
    ReasonedMessages messages;
    const int reported = EncryptFiles(pages, options, messages);
    testing::ClearWriteFault();

    std::vector<ReasonedMessages::Report> expected;
    if (lost >= 0)
        expected.push_back({kCopyFailed, pages[static_cast<std::size_t>(lost)], ENOMEM});
    EXPECT_EQ(messages.reports, expected);
    EXPECT_EQ(reported, lost >= 0 ? 1 : 0);
    EXPECT_EQ(summary.done, lost >= 0 ? kPages - 1 : kPages);
    // The run went on to its end.
    EXPECT_EQ(messages.informations, std::vector<std::string>{kEncryptDone});
    std::string names;
    for (int i = 0; i < kPages; ++i) {
        SCOPED_TRACE(i);
        const auto at = static_cast<std::size_t>(i);
        const std::string name = "p" + std::to_string(100 + i);
        names += (names.empty() ? "" : " ") + name + ".htm";
        if (i == lost) {
            EXPECT_EQ(ReadFileBytes(pages[at]), sources[at]);
            EXPECT_FALSE(FileExists(dir.file(name + ".~htm")));
        } else {
            EXPECT_EQ(ReadFileBytes(pages[at]), EncodePage(sources[at], "msg"));
            EXPECT_EQ(ReadFileBytes(dir.file(name + ".~htm")), sources[at]);
            names += " " + name + ".~htm";
        }
    }
    // Nothing half written is left, beside the pages or in the temporary folder.
    EXPECT_EQ(ListFolder(dir.path()), names);
    EXPECT_EQ(ListFolder(temp.path()), "");
}

INSTANTIATE_TEST_SUITE_P(Runs, OutOfMemory,
                         ::testing::Values(MemoryRow{"FirstPageAlone", 1, 0, 2, true},
                                           MemoryRow{"MiddleOfABatchAlone", 1, 7, 2, true},
                                           MemoryRow{"RestOfAPageAlone", 1, 7, 3, true},
                                           MemoryRow{"FirstPageFourWorkers", 4, 0, 5, true},
                                           MemoryRow{"MiddleOfABatchFourWorkers", 4, 7, 5, true},
                                           MemoryRow{"RestOfAPageFourWorkers", 4, 7, 6, true},
                                           // No page lost: a worker fewer, or the only one tries again.
                                           MemoryRow{"AWorkersBuffersFourWorkers", 4, 7, 4, false},
                                           MemoryRow{"TheOnlyWorkersBuffers", 1, 7, 1, false}),
                         [](const ::testing::TestParamInfo<MemoryRow>& info) { return std::string(info.param.name); });

// Memory that runs out just after a page got its new name, as its folder is noted for
// the batch's flush: the page is done, and its folder is flushed there and then, since
// the batch's flush no longer comes for it.
TEST(OutOfMemoryAfterARename, ThePageIsDoneAndItsFolderFlushed) {
    TempDir dir, temp;
    const test::TempFolderGuard tempFolder(temp.path());
    const std::string page = dir.file("p.htm");
    WriteFileBytes(page, "<p>x");
    RunOptions options;
    options.message = "msg";
    options.backup = false;
    options.jobs = 1;
    bool flushed = false;
    testing::FailNthCall(testing::Call::Placed, 1, 0);
    testing::OnNthCall(testing::Call::FolderSync, 1, [&] { flushed = true; });
    ReasonedMessages messages;
    EXPECT_EQ(EncryptFiles({page}, options, messages), 0);
    testing::ClearWriteFault();
    EXPECT_EQ(ReadFileBytes(page), EncodePage("<p>x", "msg"));
    EXPECT_TRUE(flushed) << "the page's new name was never flushed";
    EXPECT_EQ(messages.reports, std::vector<ReasonedMessages::Report>{});
    EXPECT_EQ(ListFolder(dir.path()), "p.htm");
}

// A message that finds no memory for itself (the line a front end builds for it) is
// memory running out outside any page: the run passes it on, after its workers have
// finished what they held, one worker or many, and leaves every page old or new.
TEST(OutOfMemoryForAMessage, EndsTheRunWithEveryPageWhole) {
    struct NoRoomForReports : MessageSink {
        void error(std::string_view, std::string_view) override {}
        void fileError(std::string_view, std::string_view, int) override { throw std::bad_alloc(); }
        void information(std::string_view, std::string_view) override {}
        bool confirm(std::string_view, std::string_view) override { return true; }
    };
    for (const int jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        TempDir dir, temp;
        const test::TempFolderGuard tempFolder(temp.path());
        std::vector<std::string> pages;
        for (int i = 0; i < 40; ++i) {
            pages.push_back(dir.file("p" + std::to_string(100 + i) + ".htm"));
            if (i != 5)
                WriteFileBytes(pages.back(), "<p>" + std::to_string(i));
        }
        RunOptions options;
        options.message = "msg";
        options.backup = false;
        options.jobs = jobs;
        NoRoomForReports messages;
        EXPECT_THROW(EncryptFiles(pages, options, messages), std::bad_alloc);
        for (int i = 0; i < 40; ++i) {
            if (i == 5)
                continue;
            const std::string now = ReadFileBytes(pages[static_cast<std::size_t>(i)]);
            const std::string old = "<p>" + std::to_string(i);
            EXPECT_TRUE(now == old || now == EncodePage(old, "msg")) << i;
        }
        EXPECT_EQ(ListFolder(dir.path()).find(".~mantelix"), std::string::npos);
        EXPECT_EQ(ListFolder(temp.path()), "");
    }
}

} // namespace
} // namespace mantelix
