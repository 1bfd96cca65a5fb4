// The game sound's frame: the queue, rain and gusts, the outdoor ambience with the market
// murmur, the workshop loop and the music scheduler over a town of 64 characters. Target:
// under 0.05 ms a frame.
#include "base/memory.h"
#include "base/timebase.h"
#include "bench/support/bench_main.h"
#include "characters/ch_sound_hooks.h"
#include "platform/sound_library.h"
#include "sound/d3snd_source.h"
#include "sound/d3sndw_water.h"
#include "sound/sb_library.h"
#include "sound/sfx_output.h"
#include "sound/game/snd_ambience.h"
#include "sound/snd_frame.h"
#include "sound/game/snd_music.h"
#include "sound/game/snd_queue.h"
#include "tests/support/sound_bank_writer.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "tests/support/wav_writer.h"
#include "sound/game/sv_sound_hooks.h"
#include "units/Msx/msx.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kCharacters = 64;
// One x, y, z position per character, filled by setUp and read by countNear.
float s_people[kCharacters][3];
// Doubles as the market's scene object: a hook hands out its address cast to D3SceneObject*, and
// kWorld casts it back to read the position.
D3sndVec s_market{0, 0, 0};
D3sndSource* s_marketSource = nullptr;
TinyTown s_town;
std::filesystem::path s_dir;

// Compares squared distances, which saves a square root for each of the 64 characters. A character
// exactly on the radius counts; the two integer arguments are ignored.
int countNear(int, int, const float* p, float radius)
{
    int n = 0;
    for (const auto& c : s_people) {
        const float dx = c[0] - p[0], dy = c[1] - p[1], dz = c[2] - p[2];
        n += dx * dx + dy * dy + dz * dz <= radius * radius;
    }
    return n;
}

// A fixed world for the 3D sound, filled by position, so the entries must stay in the order of the
// struct's members. The position callback treats the object as a D3sndVec, which holds only for
// s_market. One market source is remembered for all objects alike.
const D3sndWorld kWorld = {
    [] { return 0; },
    [](D3SceneObject*) { return 0; },
    [](D3SceneObject* o, D3sndVec* p) {
        *p = *reinterpret_cast<D3sndVec*>(o);
        return true;
    },
    [](const char*) -> D3SceneObject* { return nullptr; },
    [](D3SceneObject*) { return s_marketSource; },
    [](D3SceneObject*, D3sndSource* s) { s_marketSource = s; },
    [](D3sndVec* p, D3sndVec* a) {
        *p = {100, 400, 100};
        *a = {0, 0, 1};
        return true;
    },
    [] { return true; },
    [](const D3sndVec*) { return 20.0f; },
    [](const D3sndVec*) { return 0; },
};

std::string slashed(std::string s)
{
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

// Once per program: the benchmark runs its function several times.
bool setUp()
{
    // The process id in the name keeps two runs at the same time from writing into each other's
    // files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("ost_sound_game_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "sfx" / "natur");
    std::filesystem::create_directories(dir / "msx" / "cd1");
    std::filesystem::create_directories(dir / "msx" / "athmos");
    m_Init(48000);
    if (!tt_OpenModel(ProtoFiles::stocked()) || !tt_Build(&s_town, 3))
        return false;
    sl_SetPreference(SL_PREF_MANUAL_CLOCK, 1);
    sfx_Startup();
    sb_Init(0, 48, 2, 16, 44100);
    msx_Init(2, 16, 44100);
    d3snd_Init(64);
    sb_SetPath((dir / "sfx").string().c_str());
    msx_SetPath((dir / "msx").string().c_str());
    std::vector<BankFileEntry> rain, world;
    for (const char* n : {"LeichtNah_l_01", "LeichtFern_l_01", "MittelNah_l_01", "MittelFern_l_01", "StarkNah_l_01",
                          "StarkFern_l_01", "Tropfen_s"})
        rain.push_back({n, 1, {wav_Make(8000, 1, 4000, 1000)}});
    for (const char* n : {"Voegel_s", "Grillen_l", "Gackern_s", "Wiehern_s", "Schnauben_s", "Bellt_s",
                          "Boehe_Leicht_s", "Boehe_Mittel_s", "Boehe_Stark_s", "Athmo_Marktplatz_Mono_4Bit",
                          "Klick_s"})
        world.push_back({n, 1, {wav_Make(8000, 1, 4000, 1000)}});
    // The banks and music files have to be on disk before the two load calls below read them.
    wav_Write(slashed((dir / "sfx").string() + "/natur/regen.sbf"), bank_Make("regen", rain));
    wav_Write((dir / "sfx" / "welt.sbf").string(), bank_Make("welt", world));
    for (const char* t : {"cd1/Burgfraeulein.mp3", "cd1/ImFruehling.mp3", "athmos/Athmo_Handwerk.mp3"})
        wav_WriteFile((dir / "msx" / t).string(), 1000, 1, 600000, 100);
    snd_LoadRainBank();
    sb_LoadSampleBank("welt.sbf", 0);

    // Spreads the characters over a 3000 by 3000 field in a fixed pattern, so each run counts the
    // same neighbours. Character 22, for example, has x = 22 * 137 = 3014, which wraps to 14, and
    // z = 1562.
    for (int i = 0; i < kCharacters; ++i) {
        s_people[i][0] = float((i * 137) % 3000);
        s_people[i][1] = 0;
        s_people[i][2] = float((i * 71) % 3000);
    }
    // The hooks answer with constants, so the town view, the workshop, the market and the rain
    // stay active in every frame and no branch of the frame drops out by chance.
    sv_SoundHooks.townViewActive = [] { return true; };
    sv_SoundHooks.building = [] { return s_town.werkstatt; };
    sv_SoundHooks.marketObject = [] { return reinterpret_cast<D3SceneObject*>(&s_market); };
    sv_SoundHooks.rainIntensity = [] { return int32_t(300); };
    sv_SoundHooks.workScriptRuns = [](const GebaeudeInst*) { return true; };
    ch_SoundHooks.count = [](int, int) { return kCharacters; };
    ch_SoundHooks.countNear = countNear;
    d3snd_SetWorld(&kWorld);
    snd_SetSwitches(1, 1);
    snd_SetMusicFrequency(1.0f);
    snd_AmbientActive = 1;
    snd_MarketAmbience();
    // Kept for tearDown, which removes the whole directory.
    s_dir = dir;
    return true;
}

void BM_SoundFrame(benchmark::State& state)
{
    static const bool ready = setUp();
    if (!ready) {
        state.SkipWithError("no model");
        return;
    }
    uint32_t frame = 0;
    for (auto _ : state) {
        // Moves the time base on by one tick per frame, so the timed work in the calls below sees
        // time pass.
        tb_Tick.fetch_add(1);
        // frame is raised before the test, so sounds are queued in frames 100, 200 and so on, and
        // the queue has work now and then without growing in each frame.
        if (++frame % 100 == 0)
            snd_AddToQueue(sb_GetSampleHandle(nullptr, "Klick_s"), 500);
        snd_UpdateQueue();
        snd_Weather();
        snd_Ambience();
        snd_MusicUpdate();
    }
    state.SetLabel("target < 50 us a frame");
}
BENCHMARK(BM_SoundFrame)->Unit(benchmark::kMicrosecond);

// Undoes setUp from the top down: first the game's sounds, then the hooks, then the 3D, music,
// sample and output layers in the reverse order of their start. The files go last, when the layers
// that read them are closed.
void tearDown()
{
    snd_ClearQueue();
    snd_StopMarketAmbience();
    snd_FreeRainBank();
    snd_ResetAmbience();
    snd_ResetMusic();
    sv_SoundHooks = SvSoundHooks{};
    ch_SoundHooks = ChSoundHooks{};
    d3snd_Exit();
    d3snd_SetWorld(nullptr);
    msx_Exit();
    sb_Exit();
    sfx_Shutdown();
    if (!s_dir.empty())
        std::filesystem::remove_all(s_dir);
}

}  // namespace

// Written out instead of using the usual macro because tearDown must run once after all benchmark
// calls, not at the end of BM_SoundFrame, which is entered several times on one setup.
int main(int argc, char** argv)
{
    bench_Start(argv[0]);
    benchmark::Initialize(&argc, argv);
    // Leaves before any benchmark has run, so setUp has made nothing that would need tearDown.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tearDown();
    return bench_End(0);
}
