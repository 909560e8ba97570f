// SPDX-License-Identifier: MIT
// A German site whose pages declare windows-1252 and a Chinese one whose pages declare
// GBK (written as their text), each against the same site in UTF-8, side by side in one
// run: each page's form worked out and its page built in 64 KiB pieces, as a run does
// for a file; then decoded back.
//   bench_text_form [--files=N] [--file_kib=K] [benchmark flags]
#include "bench/HtmlText.h"
#include "bench/RatioReporter.h"
#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "encoding/Utf8.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace mantelix::bench {
namespace {

std::size_t g_files = 400;
std::size_t g_fileSize = 50 * 1024;
constexpr std::size_t kPiece = 64 * 1024;

struct Sites {
    std::vector<std::string> utf8, windows1252, chineseUtf8, gbk;
};

// The same pages in both encodings, each declaring its own.
const Sites& sites() {
    static const Sites s = [] {
        Sites sites;
        for (std::size_t i = 0; i < g_files; ++i) {
            std::string text = GermanHtmlText(g_fileSize, static_cast<unsigned>(i + 1));
            while (!IsValidUtf8(text))
                text.pop_back(); // a character cut off at the end
            sites.utf8.push_back("<meta charset=\"utf-8\">" + text);
            sites.windows1252.push_back(Windows1252Page(text));
            const std::string chinese = ChineseHtmlText(g_fileSize, static_cast<unsigned>(i + 1));
            sites.chineseUtf8.push_back("<meta charset=\"utf-8\">" + chinese);
            sites.gbk.push_back(GbkPage(chinese));
        }
        return sites;
    }();
    return s;
}

enum class Site { Utf8, Windows1252, ChineseUtf8, Gbk };

const std::vector<std::string>& pagesOf(Site site) {
    switch (site) {
    case Site::Utf8:
        return sites().utf8;
    case Site::Windows1252:
        return sites().windows1252;
    case Site::ChineseUtf8:
        return sites().chineseUtf8;
    case Site::Gbk:
        break;
    }
    return sites().gbk;
}

void Encode(benchmark::State& state, Site site) {
    const bool legacy = site == Site::Windows1252 || site == Site::Gbk;
    const std::vector<std::string>& pages = pagesOf(site);
    const auto out = std::make_unique<char[]>(PageEncoder::TextBodyRoom(kPiece));
    std::string head;
    std::size_t written = 0, read = 0;
    for (auto _ : state) {
        written = read = 0;
        for (const std::string& page : pages) {
            PageFormScanner scanner;
            for (std::size_t at = 0; at < page.size(); at += kPiece)
                scanner.feed(std::string_view(page).substr(at, kPiece));
            const PageForm form = scanner.finish();
            if (form.prefix.textForm != legacy) {
                state.SkipWithError("the page is not in the form meant");
                return;
            }
            PageEncoder encoder;
            head.clear();
            encoder.begin(form, head);
            for (std::size_t at = 0; at < page.size(); at += kPiece) {
                char* end = encoder.bodyTo(std::string_view(page).substr(at, kPiece), out.get());
                benchmark::DoNotOptimize(out.get());
                written += static_cast<std::size_t>(end - out.get());
            }
            encoder.end("", head);
            read += page.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * read));
    state.counters["out/in"] = static_cast<double>(written) / static_cast<double>(read);
}

void Decode(benchmark::State& state, Site site) {
    std::vector<std::string> encoded;
    std::size_t read = 0;
    for (const std::string& page : pagesOf(site)) {
        encoded.push_back(EncodePage(page, ""));
        read += page.size();
    }
    const auto out = std::make_unique<char[]>(PageDecoder::FeedRoom(kPiece));
    bool ok = true;
    for (auto _ : state) {
        for (const std::string& page : encoded) {
            PageDecoder decoder(false);
            for (std::size_t at = 0; at < page.size(); at += kPiece) {
                char* o = out.get();
                ok = decoder.feedTo(std::string_view(page).substr(at, kPiece), o) && ok;
                benchmark::DoNotOptimize(out.get());
            }
            ok = decoder.finish() && ok;
        }
    }
    if (!ok)
        state.SkipWithError("a page was not decoded");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * read));
}

void registerAll(RatioReporter& reporter) {
    auto add = [](const char* name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add("Encode_Utf8Site", [](benchmark::State& s) { Encode(s, Site::Utf8); });
    add("Encode_Windows1252Site", [](benchmark::State& s) { Encode(s, Site::Windows1252); });
    add("Encode_ChineseUtf8Site", [](benchmark::State& s) { Encode(s, Site::ChineseUtf8); });
    add("Encode_GbkSite", [](benchmark::State& s) { Encode(s, Site::Gbk); });
    add("Decode_Utf8Site", [](benchmark::State& s) { Decode(s, Site::Utf8); });
    add("Decode_Windows1252Site", [](benchmark::State& s) { Decode(s, Site::Windows1252); });
    add("Decode_ChineseUtf8Site", [](benchmark::State& s) { Decode(s, Site::ChineseUtf8); });
    add("Decode_GbkSite", [](benchmark::State& s) { Decode(s, Site::Gbk); });
    reporter.addRatio("Encoding, windows-1252 site as text / UTF-8 site (time; goal at most 1.3)",
                      "Encode_Windows1252Site", "Encode_Utf8Site", true);
    reporter.addRatio("Decoding, windows-1252 site from text / UTF-8 site (time)", "Decode_Windows1252Site",
                      "Decode_Utf8Site", true);
    reporter.addRatio("Encoding, GBK site as text / UTF-8 site (time; goal at most 1.3)", "Encode_GbkSite",
                      "Encode_ChineseUtf8Site", true);
    reporter.addRatio("Decoding, GBK site from text / UTF-8 site (time)", "Decode_GbkSite", "Decode_ChineseUtf8Site",
                      true);
}

} // namespace
} // namespace mantelix::bench

int main(int argc, char** argv) {
    using namespace mantelix::bench;
    return RunBenchmarks(argc, argv,
                         {{"--files=", [](const std::string& v) { g_files = std::stoul(v); }},
                          {"--file_kib=", [](const std::string& v) { g_fileSize = std::stoul(v) << 10; }}},
                         [&](RatioReporter& reporter) {
                             registerAll(reporter);
                             sites();
                         });
}
