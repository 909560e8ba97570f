// SPDX-License-Identifier: MIT
// Finding where a page ends, as a run does for every page before it writes one: a page
// of tables and forms (a cell, a link, a check box and a list in every row), and a page
// of running text with the usual mark-up.
//   bench_page_end [benchmark flags]
#include "bench/HtmlText.h"
#include "encoding/PageEnd.h"

#include <benchmark/benchmark.h>

#include <string>

namespace mantelix::bench {
namespace {

constexpr std::size_t kSize = 4 << 20;
constexpr std::size_t kPiece = 64 * 1024;

std::string tagHeavyPage() {
    std::string s = "<!DOCTYPE html>\n<html><head><title>Bestellungen</title></head><body>\n"
                    "<form action=\"/b\"><table class=\"liste\"><thead><tr><th>Nr.</th><th>Artikel</th>"
                    "<th>Menge</th><th>Versand</th></tr></thead>\n<tbody>\n";
    for (unsigned row = 0; s.size() < kSize; ++row) {
        const std::string n = std::to_string(row);
        s += "<tr class=\"z" + std::to_string(row % 2) + "\"><td>" + n + "</td><td><a href=\"/artikel/" + n +
             "\" title=\"Artikel " + n + "\">Artikel " + n + "</a></td><td><input type=\"number\" name=\"m" + n +
             "\" value=\"1\"></td><td><select name=\"v" + n +
             "\"><option value=\"post\">Post<option value=\"bote\" selected>Bote<optgroup label=\"Abholung\">"
             "<option>Laden</option></optgroup></select></td></tr>\n";
    }
    return s + "</tbody></table></form></body></html>\n";
}

const std::string& page(int kind) {
    static const std::string tags = tagHeavyPage();
    static const std::string text = HtmlLikeText(kSize, 7);
    return kind == 0 ? tags : text;
}

void BM_FindPageEnd(benchmark::State& state) {
    const std::string& src = page(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        PageEndScanner scanner;
        for (std::size_t at = 0; at < src.size(); at += kPiece)
            scanner.feed(std::string_view(src).substr(at, kPiece));
        const PageEnd end = scanner.finish();
        benchmark::DoNotOptimize(end);
        if (state.range(0) == 0 && end.inside != PageEnd::Inside::Nothing) {
            state.SkipWithError("the page does not end in the open");
            return;
        }
    }
    state.SetLabel(state.range(0) == 0 ? "tables-and-forms" : "running-text");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_FindPageEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace mantelix::bench

BENCHMARK_MAIN();
