// Mixing 64 looping samples for 10 s of audio; "realtime" is the multiple of real time reached
// on one core.
#include "platform/sound_library.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<unsigned char> wav(int rate, int channels, int frames)
{
    std::vector<unsigned char> b;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    uint32_t data = static_cast<uint32_t>(frames * channels * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(36 + data, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(static_cast<uint32_t>(channels), 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate * channels * 2), 4);
    put(static_cast<uint32_t>(channels * 2), 2);
    put(16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(data, 4);
    for (int i = 0; i < frames * channels; ++i)
        put(static_cast<uint32_t>((i * 37) & 0x3FFF), 2);
    return b;
}

void BM_Mix64Looping(benchmark::State& state)
{
    sl_SetPreference(SL_PREF_MANUAL_CLOCK, 1);
    sl_Startup();
    SlOutput* out = nullptr;
    if (sl_OpenOutput(&out, 2, 16, 44100) != 0) {
        state.SkipWithError("no output");
        return;
    }
    // A mix of rates and channel counts, as the game's banks hold.
    for (int i = 0; i < 64; ++i) {
        int rate = i % 3 == 0 ? 22050 : 44100;
        auto w = wav(rate, 1 + i % 2, rate / 2 + 97 * i);
        SlSample* s = sl_AllocSample(out);
        sl_SetSampleFile(s, w.data(), w.size(), ".wav");
        sl_SetSampleLoopCount(s, 0);
        sl_SetSampleVolume(s, 40 + i);
        sl_SetSamplePan(s, (i * 13) % 128);
        sl_StartSample(s);
    }
    std::vector<int16_t> block(2 * 1024);
    const int total = 441000;  // 10 s
    for (auto _ : state) {
        for (int done = 0; done < total; done += 1024)
            sl_Mix(block.data(), total - done < 1024 ? total - done : 1024);
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["realtime"] =
        benchmark::Counter(10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    sl_Shutdown();
}

}  // namespace

BENCHMARK(BM_Mix64Looping)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
