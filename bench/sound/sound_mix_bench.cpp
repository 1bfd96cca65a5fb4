// Mixing 64 looping samples for 10 s of audio; "realtime" is the multiple of real time reached
// on one core. Then 64 stereo voices at the output's rate for 60 s through the mixer and through
// SDL_MixAudioFormat, one block each in turn: the ratio and its goal are printed. The caller's cost of starting a 30 s sample: a whole decode (what a start
// cost before the decoding thread) and the start as it is.
#include "bench/support/bench_main.h"
#include "platform/sound_internal.h"
#include "platform/sound_library.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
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

// The library on the manual clock with one output at 44.1 kHz; null (the bench
// skipped) when there is none.
SlOutput* openOutput(benchmark::State& state)
{
    sl_SetPreference(SL_PREF_MANUAL_CLOCK, 1);
    sl_Startup();
    SlOutput* out = nullptr;
    if (sl_OpenOutput(&out, 2, 16, 44100) != 0) {
        state.SkipWithError("no output");
        return nullptr;
    }
    return out;
}

void BM_Mix64Looping(benchmark::State& state)
{
    SlOutput* out = openOutput(state);
    if (!out)
        return;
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

// 30 s of a stereo tone as MP3 (empty when libsndfile has no MP3 encoder).
std::vector<unsigned char> mp3()
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    const std::string path = "/tmp/sound_bench_" + std::to_string(::getpid()) + ".mp3";
    SNDFILE* sf = sf_format_check(&info) ? sf_open(path.c_str(), SFM_WRITE, &info) : nullptr;
    if (!sf)
        return {};
    std::vector<int16_t> tone(2 * 44100);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>((i / 100) % 2 ? 6000 : -6000);
    for (int s = 0; s < 30; ++s)
        sf_writef_short(sf, tone.data(), 44100);
    sf_close(sf);
    std::vector<unsigned char> b;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        b.resize(1 << 22);
        b.resize(std::fread(b.data(), 1, b.size(), f));
        std::fclose(f);
    }
    std::remove(path.c_str());
    return b;
}

// The caller's time to set a 30 s stereo sample and start it: arguments (whole decode
// as before, or the start now; WAV or MP3).
void BM_SampleStartCost(benchmark::State& state)
{
    const bool wholeDecode = state.range(0) == 0;
    const bool asMp3 = state.range(1) == 1;
    SlOutput* out = openOutput(state);
    if (!out)
        return;
    const auto w = asMp3 ? mp3() : wav(44100, 2, 44100 * 30);
    if (w.empty()) {
        state.SkipWithError("no MP3 encoder");
        sl_Shutdown();
        return;
    }
    SlSample* s = sl_AllocSample(out);
    std::vector<int16_t> block(2 * 1024);
    for (auto _ : state) {
        if (wholeDecode) {
            SlPcm pcm;
            std::string why;
            benchmark::DoNotOptimize(sl_DecodeMemory(w.data(), w.size(), &pcm, &why));
        } else {
            sl_SetSampleFile(s, w.data(), w.size(), asMp3 ? ".mp3" : ".wav");
            sl_StartSample(s);
            // As in a game, the next start comes after this one has played.
            state.PauseTiming();
            sl_SetSampleRate(s, 44100 * 8);     // played eight times as fast: the bench waits less
            for (int i = 0; i < 4000 && sl_SampleStatus(s) == SL_STATUS_PLAYING; ++i)
                sl_Mix(block.data(), 1024);
            state.ResumeTiming();
        }
    }
    state.SetLabel(std::string(asMp3 ? "MP3, " : "WAV, ") + (wholeDecode ? "whole decode (before)" : "start (now)"));
    sl_Shutdown();
}

// 64 stereo voices at 44.1 kHz for 60 s, 1024 frames a block: the mixer against
// SDL_MixAudioFormat on the same data (each voice its own volume, looping). The two sides
// alternate block by block so that both see the same load; seconds of each side.
void mixerAgainstSdl(double* mine, double* sdl)
{
    constexpr int kVoices = 64, kBlock = 1024, kRate = 44100, kSeconds = 60;
    *mine = *sdl = -1;
    sl_SetPreference(SL_PREF_MANUAL_CLOCK, 1);
    sl_Startup();
    SlOutput* out = nullptr;
    if (sl_OpenOutput(&out, 2, 16, kRate) != 0) {
        sl_Shutdown();
        return;
    }
    std::vector<std::vector<int16_t>> pcm(kVoices);
    for (int i = 0; i < kVoices; ++i) {
        const int frames = kRate / 2 + 97 * i;
        auto w = wav(kRate, 2, frames);
        pcm[i].assign(reinterpret_cast<const int16_t*>(w.data() + 44),
                      reinterpret_cast<const int16_t*>(w.data() + 44) + 2 * frames);
        SlSample* s = sl_AllocSample(out);
        sl_SetSampleFile(s, w.data(), w.size(), ".wav");
        sl_SetSampleLoopCount(s, 0);
        sl_SetSampleVolume(s, 40 + i);
        sl_SetSamplePan(s, 64);
        sl_StartSample(s);
    }
    std::vector<int16_t> a(2 * kBlock), b(2 * kBlock);
    std::vector<size_t> at(kVoices, 0);
    using Clock = std::chrono::steady_clock;
    Clock::duration tm{}, ts{};
    for (int done = 0; done < kRate * kSeconds; done += kBlock) {
        auto t0 = Clock::now();
        sl_Mix(a.data(), kBlock);
        auto t1 = Clock::now();
        std::fill(b.begin(), b.end(), 0);
        for (int v = 0; v < kVoices; ++v) {
            // Up to the end of the data, then from its start: a loop as the mixer plays it.
            const std::vector<int16_t>& p = pcm[v];
            const int vol = (40 + v) * SDL_MIX_MAXVOLUME / 127;
            size_t left = b.size(), o = 0;
            while (left > 0) {
                size_t n = std::min(left, p.size() - at[v]);
                SDL_MixAudioFormat(reinterpret_cast<Uint8*>(b.data() + o),
                                   reinterpret_cast<const Uint8*>(p.data() + at[v]), AUDIO_S16SYS,
                                   static_cast<Uint32>(n * 2), vol);
                at[v] = (at[v] + n) % p.size();
                o += n;
                left -= n;
            }
        }
        auto t2 = Clock::now();
        tm += t1 - t0;
        ts += t2 - t1;
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
    }
    sl_Shutdown();
    *mine = std::chrono::duration<double>(tm).count();
    *sdl = std::chrono::duration<double>(ts).count();
}

}  // namespace

BENCHMARK(BM_Mix64Looping)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleStartCost)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    bench_Start(argv[0]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Best of three runs of each side.
    double best_mine = 1e9, best_sdl = 1e9;
    for (int r = 0, rounds = bench_Quick() ? 1 : 3; r < rounds; ++r) {
        double m, s;
        mixerAgainstSdl(&m, &s);
        if (m < 0)
            return 1;
        best_mine = std::min(best_mine, m);
        best_sdl = std::min(best_sdl, s);
    }
    std::printf("\n64 stereo voices, 60 s: mixer %.1f ms, SDL_MixAudioFormat %.1f ms: %.2fx (goal 1.0x)\n",
                best_mine * 1e3, best_sdl * 1e3, best_mine / best_sdl);
    return bench_End(0);
}
