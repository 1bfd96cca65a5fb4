// The real client on the demo data, a new game with the hints on: before eight the event
// bar holds no hint; at five past eight the first hint's button (the help picture 1529)
// stands in the bar at the lower right, saved as first_hint.bmp. And a house fire: a save
// this suite writes from Markttag holds a burning smithy; the client loads it and plays
// on, and the save written minutes later still holds the fire at one of its stages; its
// picture holds the flames' colour that the same save without the fire, played alike,
// lacks (house_fire_run.bmp, house_calm_run.bmp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "events/core/he_accident.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "events/types/ht_fire.h"
#include "app/options_slots.h"
#include "tests/support/client_run.h"
#include "tests/support/save_camera.h"
#include "tools/demodata/dd_scenario.h"
#include "tools/writers/proto_writer.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/main_savestate.h"
#include "world/save/ls_file.h"

namespace disaster_run {

namespace fs = std::filesystem;

// The help button's colour in the demo's interface graphics (193, 127, 119), shaded as
// the bar draws it (about 156, 97, 90).
bool helpButton(uint32_t c)
{
    const int r = crun_Red(c), g = crun_Green(c), b = crun_Blue(c);
    return r >= 140 && r <= 230 && r - g >= 45 && r - g <= 75 && g - b >= 0 && g - b <= 16;
}

struct Outcome {
    std::string dir;
    ClientRun run{-1, "", 0};
    bool read = false;
    CrunPicture before, hint;
    int beforeAt = -1;      // the game minute the first shot's line began at (-1 unknown)
};

// The game minute of the day the script's line began at, from the run's trace.
int lineBegan(const std::string& dir, const std::string& script, const std::string& line)
{
    const size_t at = script.find(line + "\n");
    if (at == std::string::npos)
        return -1;
    const long n = 1 + std::count(script.begin(), script.begin() + long(at), '\n');
    std::ifstream trace(dir + "run.txt");
    const std::string mark = "input script: line " + std::to_string(n) + " begins at ";
    for (std::string l; std::getline(trace, l);) {
        int h = 0, m = 0;
        if (l.rfind(mark, 0) == 0 && std::sscanf(l.c_str() + mark.size(), "%d:%d", &h, &m) == 2)
            return 60 * h + m;
    }
    return -1;
}

const Outcome& outcome()
{
    static const Outcome o = [] {
        Outcome r;
        r.dir = pw_TempFolder("disaster_run");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA, "[Game]\nhints=1\n"))
            return r;
        const std::string script = std::string(crun_kNewGameByProfession) +
                                   "wait time 7:50\n"
                                   "move 400 300\n"
                                   "wait frames 5\n"
                                   "shot before_hint.bmp\n"
                                   "wait time 8:05\n"
                                   "wait frames 5\n"
                                   "shot first_hint.bmp\n"
                                   "close\n";
        r.run = crun_Start(r.dir, script, 180);
        r.read = crun_ReadPicture(r.dir + "before_hint.bmp", &r.before);
        r.read = crun_ReadPicture(r.dir + "first_hint.bmp", &r.hint) && r.read;
        r.beforeAt = lineBegan(r.dir, script, "shot before_hint.bmp");
        if (const char* keep = std::getenv("OST_KEEP_PICTURES")) {
            for (const char* name : {"before_hint.bmp", "first_hint.bmp"})
                fs::copy_file(r.dir + name, std::string(keep) + "/" + name, fs::copy_options::overwrite_existing);
        }
        if (r.run.status == 0 && r.read && r.run.output.find("input script:") == std::string::npos)
            fs::remove_all(r.dir);
        return r;
    }();
    return o;
}

TEST(DisasterRun, TheFirstHintStandsInTheEventBar)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.read) << o.dir << "\nstatus " << o.run.status << ", output:\n" << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << o.run.output;
    const int w = o.hint.width, h = o.hint.height;
    const int before = o.before.count(w / 2, h / 2, w, h, helpButton);
    const int after = o.hint.count(w / 2, h / 2, w, h, helpButton);
    EXPECT_GT(after, 400) << "the hint's button at the lower right\n" << o.run.output;
    // A loaded machine may hold the frames back while the clock runs on: the first shot
    // shows the time before eight only when its line began before it.
    if (o.beforeAt >= 0 && o.beforeAt < 8 * 60) {
        EXPECT_LT(before, 100) << "no hint before eight";
        EXPECT_GT(after, before + 400) << "the hint's button came at eight";
    } else {
        std::cout << "the first shot was taken at minute " << o.beforeAt << " of the day: not before eight\n";
    }
}

// ---- A house fire -----------------------------------------------------------------------

constexpr int kSmithyCategory = 18;

struct Fire {
    int32_t smithy = -1;
    int events = 0;         // type-79 events of the smithy in the later save
    int stage = -1;         // the first one's stage
    int before = -1, after = -1;    // the smithy's condition in the two saves
};

// Markttag of the run's data folder with the player's town camera over his smithy and the
// smithy alight (or not), written as the save of slot 2 in its place.
int32_t writeFireSave(const std::string& data, bool alight, std::string* error, int* condition)
{
    int32_t smithy = -1, player = -1;
    if (!dd_LoadSave(data, "gamedata/Saves/Markttag.SAV", error))
        return -1;
    // The human's smithy.
    for (int i = 0; smithy < 0 && i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        const Spieler* owner = g.prot ? gm_SpielerAt(g.besitzer) : nullptr;
        if (owner && (owner->art == REMOTE_PLAYER || owner->art == RELATIVE_PLAYER) &&
            gm_GebKategorie(g.prot) == kSmithyCategory) {
            smithy = g.id;
            player = owner->id;
            *condition = int(g.zustand);
        }
    }
    if (smithy >= 0)
        sc_CameraOver(gm_GetSpieler(player), gm_GetGebaeude(smithy), error);
    if (smithy < 0) {
        *error = "Markttag holds no player's smithy";
    } else if (alight && error->empty()) {
        HeRequest r = he_NewRequest(HE_EVT_BRAND, player, smithy, HE_F_NETWORK, Jetzt);
        auto put = [&](int n, int32_t v) { std::memcpy(r.data + 4 * n, &v, 4); };
        put(HF_BUILDING, smithy);
        put(HF_STRENGTH, 25);
        put(HF_MESSAGE, 1);
        put(HF_TOWN_FIRE, -1);
        if (!he_Create(&r))
            *error = "the fire was not created";
    }
    dd_ReplaceSave(data, "Markttag", "gamedata/Saves/Brand.SAV", "Brand", error);
    return smithy;
}

struct FireOutcome {
    std::string dir, error;
    ClientRun run{-1, "", 0};
    Fire fire;
    bool shot = false;
    CrunPicture picture;
    // The same save without the fire, played alike: the picture the flames stand out of.
    std::string calmDir, calmError;
    ClientRun calmRun{-1, "", 0};
    bool calmShot = false;
    CrunPicture calm;
};

// The load menu's slot 2, the turn at the saved time, a few game minutes of it.
std::string loadScript(const std::string& picture, bool save)
{
    return "wait form MENU\\MAIN_MENU\n"
           "wait frames 5\n"
           "clickform MENU\\MAIN_MENU 0 1\n"
           "wait form menu\\loadgame_new\n"
           "wait frames 10\n"
           "click 300 372\n"
           "wait time 8:03\n"
           "wait frames 5\n"
           "shot " + picture + "\n" +
           (save ? "save Brennt\n" : "") + "close\n";
}

// The flames' colour: the emitter's orange (255, 150, 40) over the fire texture, lit and
// blended with what lies behind (about 240, 140-210, 110-180); neither the red roofs
// (about 144, 48, 32) nor the grass comes near it.
bool flame(uint32_t c)
{
    const int r = crun_Red(c), g = crun_Green(c), b = crun_Blue(c);
    return r >= 200 && g >= 100 && r - g >= 25 && r - b >= 60 && g >= b;
}

const FireOutcome& fire()
{
    static const FireOutcome o = [] {
        FireOutcome r;
        r.dir = pw_TempFolder("disaster_run_fire");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA, "[Game]\nspeed=160\n", "Markttag"))
            return r;
        r.fire.smithy = writeFireSave(crun_DataFolder(r.dir), true, &r.error, &r.fire.before);
        if (!r.error.empty())
            return r;
        r.calmDir = pw_TempFolder("disaster_run_calm");
        int calmCondition = -1;
        const bool calm = crun_Prepare(r.calmDir, OST_CLIENT_TL, OST_DEMO_DATA, "[Game]\nspeed=160\n", "Markttag") &&
                          writeFireSave(crun_DataFolder(r.calmDir), false, &r.calmError, &calmCondition) >= 0 &&
                          r.calmError.empty();
        r.run = crun_Start(r.dir, loadScript("house_fire_run.bmp", true), 240);
        r.shot = crun_ReadPicture(r.dir + "house_fire_run.bmp", &r.picture);
        if (dd_LoadSave(crun_DataFolder(r.dir), "gamedata/Saves/Brennt.SAV", &r.error)) {
            for (int i = 0; i <= he_HighMark(); ++i) {
                const HeEvent* e = he_Slot(i);
                if (e->type != HE_EVT_BRAND || he_DataWord(e, HF_BUILDING) != r.fire.smithy)
                    continue;
                if (!r.fire.events++)
                    r.fire.stage = e->data[HF_STAGE_BYTE];
            }
            if (const GebaeudeInst* g = gm_GetGebaeude(r.fire.smithy))
                r.fire.after = int(g->zustand);
            dd_CloseSave();
        }
        if (const char* keep = std::getenv("OST_KEEP_PICTURES"))
            fs::copy_file(r.dir + "house_fire_run.bmp", std::string(keep) + "/house_fire_run.bmp",
                          fs::copy_options::overwrite_existing);
        if (r.run.status == 0 && r.shot && r.error.empty() && r.run.output.find("input script:") == std::string::npos)
            fs::remove_all(r.dir);
        if (calm) {
            r.calmRun = crun_Start(r.calmDir, loadScript("house_calm_run.bmp", false), 240);
            r.calmShot = crun_ReadPicture(r.calmDir + "house_calm_run.bmp", &r.calm);
            if (const char* keep = std::getenv("OST_KEEP_PICTURES"))
                fs::copy_file(r.calmDir + "house_calm_run.bmp", std::string(keep) + "/house_calm_run.bmp",
                              fs::copy_options::overwrite_existing);
            if (r.calmRun.status == 0 && r.calmShot && r.calmRun.output.find("input script:") == std::string::npos)
                fs::remove_all(r.calmDir);
        }
        return r;
    }();
    return o;
}

TEST(DisasterRun, ABurningHouseOfASaveBurnsOnInTheClient)
{
    const FireOutcome& o = fire();
    ASSERT_TRUE(o.error.empty()) << o.error << "\n" << o.dir << "\n" << o.run.output;
    ASSERT_EQ(o.run.status, 0) << o.dir << "\n" << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << "a wait gave up:\n" << o.run.output;
    ASSERT_TRUE(o.shot) << o.dir;
    EXPECT_EQ(o.fire.events, 1) << "the smithy's fire in the save written three minutes on";
    EXPECT_GE(o.fire.stage, 0);
    EXPECT_LE(o.fire.stage, 3) << "a stage of its flames (3: all three lit)";
    EXPECT_LE(o.fire.after, o.fire.before) << "the smithy's condition does not rise while it burns";
}

// The town view over the burning smithy holds far more of the flames' colour than the
// same view of the save without the fire, loaded and played alike.
TEST(DisasterRun, TheFlamesStandInThePictureOfTheBurningHouse)
{
    const FireOutcome& o = fire();
    ASSERT_TRUE(o.error.empty()) << o.error << "\n" << o.dir << "\n" << o.run.output;
    ASSERT_TRUE(o.shot) << o.dir << "\n" << o.run.output;
    ASSERT_TRUE(o.calmError.empty()) << o.calmError << "\n" << o.calmDir;
    ASSERT_TRUE(o.calmShot) << o.calmDir << "\nstatus " << o.calmRun.status << ", output:\n" << o.calmRun.output;
    EXPECT_EQ(o.calmRun.output.find("input script:"), std::string::npos) << "a wait gave up:\n" << o.calmRun.output;
    ASSERT_EQ(o.picture.width, 800) << "house_fire_run.bmp";
    ASSERT_EQ(o.calm.width, 800) << "house_calm_run.bmp";
    // The town view left of the panel, below the title line.
    const int burning = o.picture.count(0, 40, 694, 600, flame);
    const int calm = o.calm.count(0, 40, 694, 600, flame);
    // The chimneys' sparks have the colour too, in both pictures.
    EXPECT_GT(burning, calm + 150) << "flame-coloured pixels in house_fire_run.bmp (" << burning
                                  << ") against the save without the fire (" << calm << ")";
    std::cout << "flame-coloured pixels: " << burning << " burning, " << calm << " without the fire\n";
}

}  // namespace disaster_run
