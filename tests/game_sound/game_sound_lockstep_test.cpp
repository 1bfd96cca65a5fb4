// The game sound draws from the general generator on one machine only: one command stream
// run with and without the sound steps between its commands must leave the model alike.
#include <gtest/gtest.h>

#include "base/random.h"
#include "base/timebase.h"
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
#include "sound/game/snd_voice.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/wav_writer.h"
#include "sound/game/sv_sound_hooks.h"
#include "units/Msx/msx.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

#include <filesystem>
#include <unistd.h>

namespace {

struct Listener {
    float y = 300;
};
Listener s_listener;
GebaeudeInst* s_shown = nullptr;

const D3sndWorld kWorld = {
    [] { return 0; },
    [](D3SceneObject*) { return 0; },
    [](D3SceneObject*, D3sndVec* p) {
        *p = {0, 0, 0};
        return true;
    },
    [](const char*) -> D3SceneObject* { return nullptr; },
    [](D3SceneObject*) -> D3sndSource* { return nullptr; },
    [](D3SceneObject*, D3sndSource*) {},
    [](D3sndVec* p, D3sndVec* a) {
        *p = {0, s_listener.y, 0};
        *a = {0, 0, 1};
        return true;
    },
    [] { return true; },
    [](const D3sndVec*) { return 0.0f; },
    [](const D3sndVec*) { return 0; },
};

// Everything the sound asks: persons selected, rain, a building shown, characters about.
void installSound(const std::filesystem::path& dir)
{
    sv_SoundHooks.townViewActive = [] { return true; };
    sv_SoundHooks.building = [] { return s_shown; };
    sv_SoundHooks.selected = [](int i) { return i % 3 == 0; };
    sv_SoundHooks.rainIntensity = [] { return int32_t(Jetzt.minute * 20); };
    sv_SoundHooks.workScriptRuns = [](const GebaeudeInst*) { return true; };
    sv_SoundHooks.shopContext = [](int32_t, int* person, GebaeudeInst** building) {
        *person = AktSpieler;
        *building = s_shown;
        return s_shown != nullptr;
    };
    ch_SoundHooks.count = [](int, int) { return 12; };
    d3snd_SetWorld(&kWorld);
    snd_SetSwitches(1, 1);
    snd_SetMusicFrequency(1.0f);
    snd_AmbientActive = 1;
    sb_SetPath((dir / "sfx").string().c_str());
    msx_SetPath((dir / "msx").string().c_str());
}

// Every sound step of a frame, the comments among them; whether they drew.
bool soundFrame(int k)
{
    const uint32_t before = rnd_GetState();
    tb_Tick.fetch_add(60);
    sl_Advance(60 * 13);
    s_shown = nullptr;
    for (int i = 0; i < GM_MAX_GEBAEUDE && lpGebaeudeINST; ++i)
        if (lpGebaeudeINST[i].prot && (k / 7) % 2 == 0) {
            s_shown = &lpGebaeudeINST[i];
            break;
        }
    snd_LoadBanks(s_shown);
    if (AktSpieler < GM_MAX_SPIELER)
        snd_WorkerClick(&SpielerTab[AktSpieler]);
    snd_SelectedWorkerComment();
    snd_WorkerCommand();
    snd_GreetingComment(k);
    snd_Weather();
    snd_Ambience();
    snd_UpdateQueue();
    msx_Update();
    snd_MusicUpdate();
    sb_Update();
    return rnd_GetState() != before;
}

std::filesystem::path s_dir;

// Machine 1 plays with sound; machine 0 and the server without.
void startSound(int machine)
{
    if (machine != 1)
        return;
    sl_SetPreference(SL_PREF_MANUAL_CLOCK, 1);
    if (sfx_Startup() != 0 || sb_Init(0, 48, 2, 16, 44100) != 0 || msx_Init(2, 16, 44100) != 0 ||
        d3snd_Init(8) != 0)
        _exit(3);
    installSound(s_dir);
}

void soundBetweenSteps(int machine)
{
    static int k = 0;
    if (machine == 1)
        soundFrame(k++);
}

std::vector<int32_t> drawingTown()
{
    std::vector<int32_t> players = lks_TownSetup();
    lks_InstallDrawingDueSteps();
    return players;
}

}  // namespace

// Two machines and the server run one game; the second machine runs every sound step
// (comments, ambience, music) between its command steps. Every executor that draws
// reseeds first, so the digests agree after every time command.
TEST(GameSoundLockstep, SoundStepsBetweenCommandsLeaveTheModelAlike)
{
    s_dir = std::filesystem::temp_directory_path() / ("ost_game_sound_lockstep_" + std::to_string(getpid()));
    std::filesystem::remove_all(s_dir);
    std::filesystem::create_directories(s_dir / "msx" / "cd1");
    std::filesystem::create_directories(s_dir / "sfx");
    for (const char* t : {"cd1/Burgfraeulein.mp3", "cd1/ImFruehling.mp3", "cd1/ZurSommerzeit.mp3",
                          "cd1/AufDenStrassen.mp3", "cd1/ImHerbst.mp3", "cd1/ImmerKalt.mp3"})
        ASSERT_TRUE(wav_WriteFile((s_dir / "msx" / t).string(), 1000, 1, 700, 100));

    // The steps do draw from the general generator (here, in this process).
    drawingTown();
    startSound(1);
    int drawing = 0;
    for (int k = 0; k < 50; ++k)
        drawing += soundFrame(k) ? 1 : 0;
    EXPECT_GT(drawing, 25);
    snd_FreeBanks();
    snd_ClearQueue();
    snd_ResetMusic();
    snd_ResetAmbience();
    d3snd_Exit();
    msx_Exit();
    sb_Exit();
    sfx_Shutdown();
    sv_SoundHooks = SvSoundHooks{};
    ch_SoundHooks = ChSoundHooks{};
    d3snd_SetWorld(nullptr);

    LksGameOptions o;
    o.machines = 2;
    o.setup = drawingTown;
    o.script = [](int k, const std::vector<int32_t>& players) { return lks_MixedScript(k, players, 240); };
    o.hooks.start = startSound;
    o.hooks.local = soundBetweenSteps;
    o.clockEvery = 25;
    LksGameResult r = lks_PlayGame(o);
    EXPECT_TRUE(lks_EndedEqual(r));
    snd_SetSwitches(0, 0);
    snd_AmbientActive = 0;
    std::filesystem::remove_all(s_dir);
}
