// io_FormatText of a text with an article, a number and a noun (the article
// moved before the number), and of a plain number text; texts per second.
#include <benchmark/benchmark.h>

#include <cstring>

#include "base/texts.h"
#include "bench/support/bench_main.h"
#include "hud/io_language.h"
#include "hud/io_text.h"

namespace {

// Two loops time io_FormatText against a small text table made by Texts, which holds one article
// entry, one noun entry and the German language setting. Both loops vary a counter, so the
// arguments change from pass to pass.
constexpr int kHaus = 1000;

struct Texts {
    Texts()
    {
        // Eight forms separated by null characters, in the same order as the noun's: index 2 pairs
        // dem with Haus, index 6 den with Häusern. Static, so that the arrays outlive the
        // constructor.
        static const char articles[] = "das\0des\0dem\0das\0die\0der\0den\0die\0";
        static const char haus[] = "Haus\0Hauses\0Haus\0Haus\0Häuser\0Häuser\0Häusern\0Häuser\0";
        txt_Text[58] = articles;
        txt_Kind[58] = TXT_KIND_OTHER;
        txt_Text[kHaus] = haus;
        txt_Kind[kHaus] = TXT_KIND_NEUTER;
        // One past the highest index used.
        txt_Count = kHaus + 1;
        txt_Ready = 1;
        io_SetLanguage("german");
    }
};

void FormatNounArticleNumber(benchmark::State& state)
{
    static Texts texts;
    char out[256];
    int32_t n = 0;
    for (auto _ : state) {
        // The first number runs from 1000 to 2023, the second from 0 to 7, so zero and one occur
        // too.
        io_FormatText(out, sizeof out, "Im Lager stehen %B%I %1S und %b%i %3s.", {1000 + (n & 1023), io_Id(kHaus),
                                                                                   n & 7, io_Id(kHaus)});
        benchmark::DoNotOptimize(out);
        ++n;
    }
    state.counters["texts/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(FormatNounArticleNumber);

void FormatNumbers(benchmark::State& state)
{
    static Texts texts;
    char out[256];
    int32_t n = 0;
    for (auto _ : state) {
        io_FormatText(out, sizeof out, "%I von %5I Stück, %f2 je Tag", {n, 123456, 2.5});
        benchmark::DoNotOptimize(out);
        ++n;
    }
    state.counters["texts/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(FormatNumbers);

}  // namespace

OST_BENCH_MAIN();
