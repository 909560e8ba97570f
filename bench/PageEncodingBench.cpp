// SPDX-License-Identifier: MIT
#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "encoding/Utf8.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace mantelix {
namespace {

constexpr std::size_t kSize = 4 << 20;
constexpr std::size_t kChunk = 64 * 1024;

std::string repeated(std::string_view unit) {
    std::string s;
    while (s.size() < kSize)
        s += unit;
    return s;
}

const std::string& source(int kind) {
    static const std::string ascii =
        repeated("<p class=\"x\">Plain ASCII text with some mark-up, 100% ordinary.</p>\n");
    static const std::string german = repeated("<p>Gr\xC3\xBC\xC3\x9F"
                                               "e aus K\xC3\xB6ln \xE2\x80\x93 "
                                               "\xE2\x80\x9EPreise\xE2\x80\x9C in \xE2\x82\xAC, sonst ASCII.</p>\n");
    static const std::string bytes = [] {
        std::mt19937_64 rng(1);
        std::string s(kSize, '\0');
        for (char& c : s)
            c = static_cast<char>(rng());
        return s;
    }();
    return kind == 0 ? ascii : kind == 1 ? german : bytes;
}

void label(benchmark::State& state) {
    static const char* kNames[] = {"ascii", "utf8-german", "random-bytes"};
    state.SetLabel(kNames[state.range(0)]);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

// Both passes of a file run, in its chunks: the form, then the page.
void BM_EncodeInChunks(benchmark::State& state) {
    const std::string& src = source(static_cast<int>(state.range(0)));
    PageEncoder encoder;
    std::string out;
    for (auto _ : state) {
        PageFormScanner scanner;
        for (std::size_t at = 0; at < src.size(); at += kChunk)
            scanner.feed(std::string_view(src).substr(at, kChunk));
        const PageForm form = scanner.finish();
        out.clear();
        encoder.begin(form, out);
        for (std::size_t at = 0; at < src.size(); at += kChunk) {
            encoder.body(std::string_view(src).substr(at, kChunk), out);
            benchmark::DoNotOptimize(out.data());
            out.clear();
        }
        encoder.end("m", out);
    }
    label(state);
}
BENCHMARK(BM_EncodeInChunks)->DenseRange(0, 2);

void BM_Utf8Validator(benchmark::State& state) {
    const std::string& src = source(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Utf8Validator v;
        v.feed(src);
        benchmark::DoNotOptimize(v.finish());
    }
    label(state);
}
BENCHMARK(BM_Utf8Validator)->DenseRange(0, 1);

void BM_Decode(benchmark::State& state) {
    const std::string page = EncodePage(source(static_cast<int>(state.range(0))), "m");
    std::string out;
    for (auto _ : state) {
        PageDecoder decoder(false);
        out.clear();
        decoder.feed(page, out);
        benchmark::DoNotOptimize(decoder.finish());
    }
    label(state);
}
BENCHMARK(BM_Decode)->DenseRange(0, 2);

} // namespace
} // namespace mantelix

BENCHMARK_MAIN();
