// Shared set-up of the game sound suites: the mixer on a manual clock, the sample library
// with the test's banks, the music thread on a scratch music folder, a small model
// (prototypes of the building kinds the sound branches on), a fake 3D world and the town
// view's and characters' hooks, all driven by hand.
#pragma once

#include "base/random.h"
#include "characters/ch_sound_hooks.h"
#include "sound/d3snd_source.h"
#include "sound/d3sndw_water.h"
#include "sound/game/snd_ambience.h"
#include "sound/snd_frame.h"
#include "sound/game/snd_music.h"
#include "sound/game/snd_queue.h"
#include "sound/game/snd_voice.h"
#include "tests/sound/sound_fixture.h"
#include "tests/support/proto_writer.h"
#include "tests/support/sound_bank_writer.h"
#include "tests/support/tiny_town.h"
#include "tests/support/wav_writer.h"
#include "sound/game/sv_sound_hooks.h"
#include "units/Msx/msx.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

#include <cctype>
#include <functional>
#include <string>
#include <vector>

// Building prototypes of the kinds the sound tables name (prototype = 50 + n).
enum : int { GS_PROT_BASE = 50 };
inline int gs_Prot(int kind) { return GS_PROT_BASE + kind; }
// Room object prototypes the tables filter by.
enum : int { GS_ROOM_INN = 288, GS_ROOM_SCRIPTORIUM = 247, GS_ROOM_OTHER = 100 };

struct GsWorld {
    float cameraY = 0;
    float terrain = 0;
    bool floor = true;
    int universe = 0;
    D3sndVec market{0, 0, 0};
    D3sndSource* marketSource = nullptr;
    int charactersNear = 0;
    int charactersHere = 0;
    int32_t rain = 0;
    bool townView = true;
    GebaeudeInst* building = nullptr;
    GebaeudeInst* site = nullptr;
    ObjektInst* room = nullptr;
    bool market3d = false;
    bool selected[GM_MAX_SPIELER] = {};
    bool workScript = false;
    int shopkeeper = -1;
    GebaeudeInst* shop = nullptr;
};

inline GsWorld gs_World;

inline D3SceneObject* gs_MarketObject() { return reinterpret_cast<D3SceneObject*>(&gs_World.market); }

inline const D3sndWorld gs_D3World = {
    [] { return gs_World.universe; },
    [](D3SceneObject*) { return gs_World.universe; },
    [](D3SceneObject* o, D3sndVec* p) {
        *p = *reinterpret_cast<D3sndVec*>(o);
        return true;
    },
    [](const char*) -> D3SceneObject* { return nullptr; },
    [](D3SceneObject*) { return gs_World.marketSource; },
    [](D3SceneObject*, D3sndSource* s) { gs_World.marketSource = s; },
    [](D3sndVec* p, D3sndVec* a) {
        *p = {0, gs_World.cameraY, 0};
        *a = {0, 0, 1};
        return true;
    },
    [] { return gs_World.floor; },
    [](const D3sndVec*) { return gs_World.terrain; },
    [](const D3sndVec*) { return 0; },
};

inline void gs_InstallHooks()
{
    gs_World = GsWorld{};
    sv_SoundHooks.townViewActive = [] { return gs_World.townView; };
    sv_SoundHooks.building = [] { return gs_World.building; };
    sv_SoundHooks.site = [] { return gs_World.site; };
    sv_SoundHooks.room = [] { return gs_World.room; };
    sv_SoundHooks.marketObject = [] { return gs_World.market3d ? gs_MarketObject() : nullptr; };
    sv_SoundHooks.selected = [](int i) { return i >= 0 && i < GM_MAX_SPIELER && gs_World.selected[i]; };
    sv_SoundHooks.rainIntensity = [] { return gs_World.rain; };
    sv_SoundHooks.workScriptRuns = [](const GebaeudeInst*) { return gs_World.workScript; };
    sv_SoundHooks.shopContext = [](int32_t, int* person, GebaeudeInst** building) {
        *person = gs_World.shopkeeper;
        *building = gs_World.shop;
        return gs_World.shop != nullptr;
    };
    ch_SoundHooks.count = [](int, int) { return gs_World.charactersHere; };
    ch_SoundHooks.countNear = [](int, int, const float*, float radius) {
        return radius == 900.0f ? gs_World.charactersNear : 0;
    };
    d3snd_SetWorld(&gs_D3World);
}

inline void gs_RemoveHooks()
{
    sv_SoundHooks = SvSoundHooks{};
    ch_SoundHooks = ChSoundHooks{};
    d3snd_SetWorld(nullptr);
}

class GameSoundTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // Every test on a clock of its own, well after the times the sound modules kept
        // from the tests before it.
        static uint32_t run = 0;
        tb_Tick.store(1000 + 500000 * ++run);
        ProtoFiles protos = ProtoFiles::standard();
        for (int kind : {2, 4, 5, 7, 8, 14, 16, 18, 19, 20, 21, 22, 29, 30, 31, 32})
            protos.setGeb(gs_Prot(kind), kind, ("GS_" + std::to_string(kind)).c_str());
        protos.setObj(GS_ROOM_INN, 2, "SCHANKRAUM");
        ASSERT_TRUE(tt_OpenModel(protos));
        gm_ClearGebaeude();
        gm_ClearObjekte();
        gm_ClearSpieler();
        NaechsteId = 1;
        AktSpieler = 0;
        Jetzt = GameTime{0, 10, 0, 0};
        ASSERT_EQ(sb_Init(0, 48, 2, 16, 44100), 0);
        sb_SetPath((dir / "sfx").string().c_str());
        std::filesystem::create_directories(dir / "sfx" / "natur");
        std::filesystem::create_directories(dir / "sfx" / "sprache_german" / "ADDON");
        std::filesystem::create_directories(dir / "msx");
        ASSERT_EQ(d3snd_Init(8), 0);
        gs_InstallHooks();
        snd_SetSwitches(1, 1);
        snd_SetSpeechVolume(1.0f);
        snd_SetMusicFrequency(1.0f);
        snd_SetLanguage("german");
        snd_ClearQueue();
        snd_PauseQueue(0);
        snd_ResetMusic();
        snd_ResetAmbience();
        snd_AmbientActive = 1;
        rnd_Seed(1);
    }

    void TearDown() override
    {
        snd_ClearQueue();
        snd_FreeBanks();
        snd_StopMarketAmbience();
        snd_FreeRainBank();
        snd_ResetAmbience();
        snd_ResetMusic();
        if (musicOpen)
            msx_Exit();
        d3snd_Exit();
        sb_Exit();
        gs_RemoveHooks();
        snd_SetSwitches(0, 0);
        snd_AmbientActive = 0;
        gm_Exit();
        SoundTest::TearDown();
    }

    // A bank file under the sample folder; every entry a short sample (ms long) unless a
    // group of count members.
    void writeBank(const std::string& file, const std::vector<std::string>& names, int ms = 100)
    {
        std::vector<BankFileEntry> entries;
        for (const std::string& n : names)
            entries.push_back({n, 1, {wav_Make(8000, 1, 8 * ms, 1000)}});
        writeEntries(file, entries);
    }
    void writeEntries(const std::string& file, const std::vector<BankFileEntry>& entries)
    {
        std::string stem = file.substr(file.find_last_of("\\/") + 1);
        std::string path = (dir / "sfx").string() + "/" + file;
        for (char& c : path)
            if (c == '\\')
                c = '/';
        ASSERT_TRUE(wav_Write(path, bank_Make(stem, entries)));
    }

    // Music tracks of ms length (1000 frames a second) under the music folder.
    // Folders are made in lower case; the game finds a file's spelling whatever the case.
    void writeTrack(const std::string& name, int ms)
    {
        std::string rel = name;
        const size_t cut = rel.find_last_of('\\');
        for (size_t i = 0; cut != std::string::npos && i < cut; ++i)
            rel[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(rel[i])));
        for (char& c : rel)
            if (c == '\\')
                c = '/';
        const std::filesystem::path path = dir / "msx" / rel;
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(wav_WriteFile(path.string(), 1000, 1, ms, 2000));
    }
    void openMusic()
    {
        ASSERT_EQ(msx_Init(2, 16, 44100), 0);
        msx_SetPath((dir / "msx").string().c_str());
        musicOpen = true;
    }

    // A person at a table index with identifier and sex.
    Spieler* person(int index, int32_t id, int sex, int kind = NPC)
    {
        Spieler& p = SpielerTab[index];
        p.index = static_cast<uint16_t>(index);
        p.id = id;
        p.geschlecht = static_cast<uint8_t>(sex);
        p.art = static_cast<uint8_t>(kind);
        p.lebt = 100;
        return &p;
    }
    GebaeudeInst* building(int kind, uint16_t owner = GM_NO_SPIELER)
    {
        GebaeudeInst* g = gm_NewGebaeude(gs_Prot(kind), owner);
        EXPECT_NE(g, nullptr) << "kind " << kind;
        return g;
    }

    // ms on the sound clock and the mixer, the sample step, one music step.
    void advance(uint32_t ms)
    {
        ticks((ms + 12) / 13);
        sb_Update();
        msx_Update();
    }
    // Frames of the given length until ms have passed, each running the step.
    void run(uint32_t ms, uint32_t frame, const std::function<void()>& step)
    {
        for (uint32_t t = 0; t < ms; t += frame) {
            advance(frame);
            step();
        }
    }

    bool musicOpen = false;
};

// The first seed after start whose first general draw satisfies the test.
inline uint32_t gs_SeedWhere(uint32_t start, const std::function<bool()>& firstDraws)
{
    for (uint32_t s = start; s < start + 100000; ++s) {
        rnd_Seed(s);
        if (firstDraws()) {
            rnd_Seed(s);
            return s;
        }
    }
    return start;
}
