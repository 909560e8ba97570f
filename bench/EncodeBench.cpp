// SPDX-License-Identifier: MIT
// Speed of the page encoder against memcpy of the same bytes, in one run.
//   bench_encode [--size_mib=N] [benchmark flags]
#include "bench/HtmlText.h"
#include "bench/RatioReporter.h"
#include "encoding/Escape.h"
#include "encoding/OnePassEncoder.h"
#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "encoding/SimdTargets.h"
#include "encoding/Utf8.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace mantelix::bench {
namespace {

std::size_t g_size = std::size_t{100} << 20;
constexpr std::size_t kPiece = 64 * 1024; // what the encoder reads from a file at a time

struct Inputs {
    std::string html, random, german;
    // A German site's pages; `german` above is the older mix of mostly English words.
    std::string site;
    // Written once before timing, so no benchmark pays for first touching its pages.
    std::vector<char> out;
};

Inputs& inputs() {
    static Inputs in = [] {
        Inputs i{HtmlLikeText(g_size), RandomBytes(g_size), HtmlLikeText(g_size, 2, true), GermanHtmlText(g_size), {}};
        i.out.assign(MaxEscapedSize(g_size) + 64, '\0');
        return i;
    }();
    return in;
}

const std::string& source(bool html) {
    return html ? inputs().html : inputs().random;
}
const unsigned char* bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

void finish(benchmark::State& state, std::size_t in, std::size_t out) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(in));
    state.counters["out/in"] = static_cast<double>(out) / static_cast<double>(in);
}

void Memcpy(benchmark::State& state) {
    const std::string& s = inputs().html;
    char* out = inputs().out.data();
    for (auto _ : state) {
        std::memcpy(out, s.data(), s.size());
        benchmark::ClobberMemory();
    }
    finish(state, s.size(), s.size());
}

// The copy EncodePage is up against: a new string of the same bytes.
void CopyToNewString(benchmark::State& state) {
    const std::string& s = inputs().html;
    for (auto _ : state) {
        std::string copy(s);
        benchmark::DoNotOptimize(copy.data());
    }
    finish(state, s.size(), s.size());
}

void EscapeBytesBench(benchmark::State& state, bool html, const AlnumTable* alnum, std::string target) {
    if (!testing::UseSimdTarget(target)) {
        state.SkipWithError("instruction set not available");
        return;
    }
    const EscapeTable table(*alnum);
    const std::string& s = source(html);
    char* out = inputs().out.data();
    std::size_t written = 0;
    for (auto _ : state) {
        written = EscapeBytes(bytes(s), s.size(), out, table);
        benchmark::ClobberMemory();
    }
    testing::UseSimdTarget("");
    finish(state, s.size(), written);
}

void EscapeBytesScalarBench(benchmark::State& state) {
    const EscapeTable table(Utf8AlnumTable());
    const std::string& s = inputs().html;
    char* out = inputs().out.data();
    std::size_t written = 0;
    for (auto _ : state) {
        written = EscapeBytesScalar(bytes(s), s.size(), out, table);
        benchmark::ClobberMemory();
    }
    finish(state, s.size(), written);
}

// What encoding a file does apart from reading and writing it: the page built piece
// by piece in one buffer that each piece reuses, as EncodeFile() does.
void EncodeInPieces(benchmark::State& state, const std::string* text, std::string target) {
    if (!testing::UseSimdTarget(target)) {
        state.SkipWithError("instruction set not available");
        return;
    }
    PageEncoder encoder;
    const std::string& s = *text;
    const PageForm form = ExaminePage(s);
    std::string out;
    // Room as the page's form needs it: one that declares nothing may be windows-1252 text.
    encoder.begin(form, out);
    const auto page = std::make_unique<char[]>(encoder.bodyRoom(kPiece));
    std::size_t written = 0;
    for (auto _ : state) {
        encoder.begin(form, out);
        written = out.size();
        out.clear();
        for (std::size_t at = 0; at < s.size(); at += kPiece) {
            char* end = encoder.bodyTo(std::string_view(s).substr(at, kPiece), page.get());
            benchmark::DoNotOptimize(page.get());
            written += static_cast<std::size_t>(end - page.get());
        }
        encoder.end("", out);
        written += out.size();
        out.clear();
    }
    testing::UseSimdTarget("");
    finish(state, s.size(), written);
}

// A page whole in memory, as a run encodes it into one buffer: read once, the UTF-8
// check done by the escaping (`onePass`), or its form first and then the page. With
// `findEnd`, also where the page ends, as a run reports it.
void EncodeWhole(benchmark::State& state, const std::string* text, std::string target, bool onePass, bool findEnd) {
    if (!testing::UseSimdTarget(target)) {
        state.SkipWithError("instruction set not available");
        return;
    }
    const std::string_view s = *text;
    PageEncoder encoder;
    std::string head, tail;
    std::vector<char> page(64 * 1024 + encoder.BodyRoom(s.size()), '\0');
    std::size_t written = 0;
    bool ok = true;
    for (auto _ : state) {
        head.clear();
        tail.clear();
        char* end = nullptr;
        if (onePass) {
            OnePassEncoder pass(encoder, findEnd);
            pass.begin(s.substr(0, kFormWindow), s.size() <= kFormWindow, head);
            std::copy(head.begin(), head.end(), page.data());
            end = pass.bodyTo(s, page.data() + head.size());
            ok = pass.end("", tail) && ok;
            benchmark::DoNotOptimize(pass.pageEnd());
        } else {
            encoder.begin(ExaminePage(s), head);
            std::copy(head.begin(), head.end(), page.data());
            end = encoder.bodyTo(s, page.data() + head.size());
            ok = encoder.end("", tail) && ok;
            if (findEnd)
                benchmark::DoNotOptimize(FindPageEnd(s));
        }
        written = static_cast<std::size_t>(end - page.data()) + tail.size();
        benchmark::ClobberMemory();
    }
    testing::UseSimdTarget("");
    if (!ok)
        state.SkipWithError("not read in one pass");
    finish(state, s.size(), written);
}

// What decoding a file does apart from reading and writing it, in the pieces it reads,
// as DecodeFile() does.
// The speed counts the decoded bytes, as for encoding.
void DecodeInPieces(benchmark::State& state, const std::string* text, std::string target) {
    if (!testing::UseSimdTarget(target)) {
        state.SkipWithError("instruction set not available");
        return;
    }
    const std::string page = EncodePage(*text, "");
    const auto out = std::make_unique<char[]>(PageDecoder::FeedRoom(kPiece));
    bool ok = false;
    for (auto _ : state) {
        PageDecoder decoder(false);
        for (std::size_t at = 0; at < page.size(); at += kPiece) {
            char* o = out.get();
            decoder.feedTo(std::string_view(page).substr(at, kPiece), o);
            benchmark::DoNotOptimize(out.get());
        }
        ok = decoder.finish();
    }
    testing::UseSimdTarget("");
    if (!ok)
        state.SkipWithError("the page was not decoded");
    finish(state, text->size(), page.size());
}

void EscapeInPieces(benchmark::State& state) {
    const std::size_t piece = static_cast<std::size_t>(state.range(0));
    const EscapeTable table(Utf8AlnumTable());
    const std::string& s = inputs().html;
    std::vector<char> out(MaxEscapedSize(piece) + 64);
    std::size_t written = 0;
    for (auto _ : state) {
        written = 0;
        for (std::size_t at = 0; at < s.size(); at += piece) {
            written += EscapeBytes(bytes(s) + at, std::min(piece, s.size() - at), out.data(), table);
            benchmark::ClobberMemory();
        }
    }
    finish(state, s.size(), written);
}

// The check whether a page is UTF-8 with characters beyond ASCII, over all of it.
void Utf8Check(benchmark::State& state, const std::string* text) {
    bool result = false;
    for (auto _ : state) {
        Utf8Validator validator;
        validator.feed(*text);
        result = validator.finish() && validator.sawNonAscii();
        benchmark::DoNotOptimize(result);
    }
    state.counters["utf8"] = result ? 1 : 0;
    finish(state, text->size(), text->size());
}

void EncodeWholePage(benchmark::State& state) {
    const std::string& s = inputs().html;
    std::size_t written = 0;
    for (auto _ : state) {
        const std::string page = EncodePage(s, "");
        written = page.size();
        benchmark::DoNotOptimize(page.data());
    }
    finish(state, s.size(), written);
}

void registerAll(RatioReporter& reporter) {
    auto add = [](const std::string& name, auto fn) {
        return benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    add("Memcpy", Memcpy);
    add("EscapeBytes_Html", [](benchmark::State& s) { EscapeBytesBench(s, true, &Utf8AlnumTable(), ""); });
    add("EscapeBytes_Random", [](benchmark::State& s) { EscapeBytesBench(s, false, &Utf8AlnumTable(), ""); });
    add("EscapeBytes_Html_Windows1252",
        [](benchmark::State& s) { EscapeBytesBench(s, true, &Windows1252AlnumTable(), ""); });
    add("EncodeInPieces_Html", [](benchmark::State& s) { EncodeInPieces(s, &inputs().html, ""); });
    add("EncodeInPieces_Random", [](benchmark::State& s) { EncodeInPieces(s, &inputs().random, ""); });
    add("EncodeInPieces_German", [](benchmark::State& s) { EncodeInPieces(s, &inputs().site, ""); });
    add("DecodeInPieces_Html", [](benchmark::State& s) { DecodeInPieces(s, &inputs().html, ""); });
    add("DecodeInPieces_German", [](benchmark::State& s) { DecodeInPieces(s, &inputs().site, ""); });
    add("DecodeInPieces_Random", [](benchmark::State& s) { DecodeInPieces(s, &inputs().random, ""); });
    add("CopyToNewString", CopyToNewString);
    add("EscapeBytesInPieces", EscapeInPieces)->Arg(8 * 1024)->Arg(64 * 1024);
    add("EncodePage_Html", EncodeWholePage);
    add("EscapeBytesScalar_Html", EscapeBytesScalarBench);
    add("Utf8Check_Html", [](benchmark::State& s) { Utf8Check(s, &inputs().html); });
    add("Utf8Check_German", [](benchmark::State& s) { Utf8Check(s, &inputs().german); });
    reporter.addRatio("EscapeBytes, HTML-like text / memcpy", "EscapeBytes_Html", "Memcpy");
    reporter.addRatio("EscapeBytes, random bytes / memcpy", "EscapeBytes_Random", "Memcpy");
    reporter.addRatio("EscapeBytes, HTML-like text, Windows-1252 / memcpy", "EscapeBytes_Html_Windows1252", "Memcpy");
    reporter.addRatio("PageEncoder in 64 KiB pieces, HTML-like text / memcpy", "EncodeInPieces_Html", "Memcpy");
    reporter.addRatio("PageEncoder in 64 KiB pieces, random bytes / memcpy", "EncodeInPieces_Random", "Memcpy");
    reporter.addRatio("PageEncoder in 64 KiB pieces, German site (UTF-8) / memcpy", "EncodeInPieces_German", "Memcpy");
    reporter.addRatio("PageDecoder in 64 KiB pieces, HTML-like text / memcpy", "DecodeInPieces_Html", "Memcpy");
    reporter.addRatio("PageDecoder in 64 KiB pieces, German site (UTF-8) / memcpy", "DecodeInPieces_German", "Memcpy");
    reporter.addRatio("PageDecoder in 64 KiB pieces, random bytes / memcpy", "DecodeInPieces_Random", "Memcpy");
    reporter.addRatio("EncodePage, HTML-like text / copy to a new string", "EncodePage_Html", "CopyToNewString");
    reporter.addRatio("EscapeBytesScalar, HTML-like text / memcpy", "EscapeBytesScalar_Html", "Memcpy");
    reporter.addRatio("UTF-8 check, HTML-like text (ASCII) / memcpy", "Utf8Check_Html", "Memcpy");
    reporter.addRatio("UTF-8 check, German HTML-like text / memcpy", "Utf8Check_German", "Memcpy");
    // Each instruction set the kernel was built for, as on a processor that stops there.
    for (const std::string& target : testing::SimdTargetNames()) {
        const std::string name = "EscapeBytes_Html_" + target;
        add(name, [target](benchmark::State& s) { EscapeBytesBench(s, true, &Utf8AlnumTable(), target); });
        reporter.addRatio("EscapeBytes on " + target + ", HTML-like text / memcpy", name, "Memcpy");
        const std::string german = "EncodeInPieces_German_" + target;
        add(german, [target](benchmark::State& s) { EncodeInPieces(s, &inputs().site, target); });
        reporter.addRatio("PageEncoder on " + target + ", German site / memcpy", german, "Memcpy");
        const std::string whole = "EncodeWhole_German_" + target;
        add(whole, [target](benchmark::State& s) { EncodeWhole(s, &inputs().site, target, true, false); });
        reporter.addRatio("Page read once, whole, on " + target + ", German site / memcpy", whole, "Memcpy");
        const std::string twice = "EncodeWholeFormFirst_German_" + target;
        add(twice, [target](benchmark::State& s) { EncodeWhole(s, &inputs().site, target, false, false); });
        reporter.addRatio("Page read twice (form first), whole, on " + target + ", German site / memcpy", twice,
                          "Memcpy");
        const std::string run = "EncodeWholeWithEnd_German_" + target;
        add(run, [target](benchmark::State& s) { EncodeWhole(s, &inputs().site, target, true, true); });
        reporter.addRatio("Page read once with where it ends, as a run, on " + target + ", German site / memcpy",
                          run, "Memcpy");
        const std::string runTwice = "EncodeWholeWithEndFormFirst_German_" + target;
        add(runTwice, [target](benchmark::State& s) { EncodeWhole(s, &inputs().site, target, false, true); });
        reporter.addRatio("Page read twice with where it ends, as a run did, on " + target + ", German site / memcpy",
                          runTwice, "Memcpy");
        const std::string decodeHtml = "DecodeInPieces_Html_" + target;
        add(decodeHtml, [target](benchmark::State& s) { DecodeInPieces(s, &inputs().html, target); });
        reporter.addRatio("PageDecoder on " + target + ", HTML-like text / memcpy", decodeHtml, "Memcpy");
        const std::string decodeGerman = "DecodeInPieces_German_" + target;
        add(decodeGerman, [target](benchmark::State& s) { DecodeInPieces(s, &inputs().site, target); });
        reporter.addRatio("PageDecoder on " + target + ", German site / memcpy", decodeGerman, "Memcpy");
    }
}

} // namespace
} // namespace mantelix::bench

int main(int argc, char** argv) {
    using namespace mantelix::bench;
    return RunBenchmarks(argc, argv, {{"--size_mib=", [](const std::string& v) { g_size = std::stoul(v) << 20; }}},
                         [&](RatioReporter& reporter) {
                             registerAll(reporter);
                             inputs();
                         });
}
