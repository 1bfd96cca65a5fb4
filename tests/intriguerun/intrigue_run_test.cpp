// The player's citizenship in a save the suite writes from the demo data's Markttag: a
// title event (105, title 2) waiting for him. Loaded into Ostrand_TL, his turn puts the
// box into the event bar; a click on its button shows the framed box with its texts,
// saved as title_run.bmp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "events/core/he_accident.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "ai/amt_contacts.h"
#include "world/gm_proto.h"
#include "tests/support/client_run.h"
#include "tools/demodata/dd_scenario.h"
#include "tools/writers/proto_writer.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace fs = std::filesystem;

namespace {

// Markttag with the citizenship for the human player, written as the save of slot 2.
int32_t writeTitleSave(const std::string& data, std::string* error)
{
    if (!dd_LoadSave(data, "gamedata/Saves/Markttag.SAV", error))
        return -1;
    int32_t player = -1;
    for (int i = 0; player < 0 && i < GM_MAX_SPIELER; ++i)
        if (SpielerTab[i].index != GM_NO_SPIELER && SpielerTab[i].art == REMOTE_PLAYER)
            player = SpielerTab[i].id;
    if (player < 0) {
        *error = "Markttag holds no human player";
    } else {
        // The player's other bar entries leave, so that the title's button is the bar's first.
        for (int i = 0; i <= he_HighMark(); ++i) {
            const HeEvent* e = he_Slot(i);
            if (e && e->type && e->personId == player && (e->flags & HE_F_LISTED))
                he_Free(he_Event(he_Handle(e)));
        }
        HeRequest r = he_NewRequest(105, player, -1, HE_F_LOCAL | HE_F_LISTED, Jetzt);
        r.data[0] = 2;
        std::memcpy(r.data + 4, &player, 4);
        if (!he_Create(&r))
            *error = "the title event was not created";
    }
    dd_ReplaceSave(data, "Markttag", "gamedata/Saves/Titel.SAV", "Titel", error);
    return player;
}

// The load menu's slot 2; in the turn the bar's title button (icon 1533) opens the box.
const char* kScript = "wait form MENU\\MAIN_MENU\n"
                      "wait frames 5\n"
                      "clickform MENU\\MAIN_MENU 0 1\n"
                      "wait form menu\\loadgame_new\n"
                      "wait frames 10\n"
                      "click 300 372\n"
                      "wait form SPECIAL\\TITEL\n"
                      "wait frames 10\n"
                      "clickgfx 1533\n"
                      "wait shown SPECIAL\\TITEL\n"
                      "wait frames 10\n"
                      "shot title_run.bmp\n"
                      "close\n";

struct Outcome {
    std::string dir, error;
    ClientRun run{-1, "", 0};
    bool shot = false;
    CrunPicture picture;
};

const Outcome& outcome()
{
    static const Outcome o = [] {
        Outcome r;
        r.dir = pw_TempFolder("intrigue_run");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA, "[Game]\nspeed=40\n", "Markttag")) {
            r.error = "the run folder was not prepared";
            return r;
        }
        if (writeTitleSave(crun_DataFolder(r.dir), &r.error) < 0 || !r.error.empty())
            return r;
        r.run = crun_Start(r.dir, kScript, 240);
        r.shot = crun_ReadPicture(r.dir + "title_run.bmp", &r.picture);
        if (const char* keep = std::getenv("OST_KEEP_PICTURES"))
            fs::copy_file(r.dir + "title_run.bmp", std::string(keep) + "/title_run.bmp",
                          fs::copy_options::overwrite_existing);
        if (r.run.status == 0 && r.shot && r.run.output.find("input script:") == std::string::npos)
            fs::remove_all(r.dir);
        return r;
    }();
    return o;
}

TEST(IntrigueRun, TheCitizenshipBoxShowsInThePlayersTurn)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.error.empty()) << o.error << "\n" << o.dir << "\n" << o.run.output;
    ASSERT_EQ(o.run.status, 0) << o.dir << "\n" << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << "a wait gave up:\n" << o.run.output;
    ASSERT_TRUE(o.shot) << o.dir;
    // The framed box in the middle of the screen: its parchment covers the centre, and
    // its texts differ from the parchment there.
    const int cx = o.picture.width / 2, cy = o.picture.height / 2;
    const uint32_t paper = o.picture.at(cx, cy - o.picture.height / 8);
    const int same = o.picture.count(cx - 100, cy - 100, cx + 100, cy + 100, [&](uint32_t c) { return c == paper; });
    const int other = 200 * 200 - same;
    EXPECT_GT(same, 200 * 200 / 3) << "the box covers the middle of the screen";
    EXPECT_GT(other, 100) << "its texts stand on it";
    // The closing line in the box's lower window (the demo form's window 2 on the
    // 800 x 600 screen).
    if (o.picture.width == 800 && o.picture.height == 600) {
        const int line = o.picture.count(216, 452, 584, 492, [&](uint32_t c) { return c != paper; });
        EXPECT_GT(line, 40) << "the confirmation line under the texts";
    }
}

// The demo town gives the strolling politicians their persons (both filter words
// find someone for the player) and taverns with owners to walk to.
TEST(IntrigueRun, TheDemoTownHasWalkersAndTaverns)
{
    std::string error;
    ASSERT_TRUE(dd_LoadSave(OST_DEMO_DATA, "gamedata/Saves/Markttag.SAV", &error)) << error;
    const Spieler* player = nullptr;
    for (const Spieler& s : SpielerTab)
        if (!player && s.index != GM_NO_SPIELER && s.art == REMOTE_PLAYER)
            player = &s;
    ASSERT_NE(player, nullptr);
    for (uint32_t filter : {0x20A0u, 0x402C20u}) {
        uint16_t found = GM_NO_SPIELER;
        EXPECT_EQ(amt_FindChrInRange(player, 1, &filter, 0, 100, &found), 1) << std::hex << filter;
    }
    int taverns = 0;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
        taverns += lpGebaeudeINST[i].prot && gm_GebKategorie(lpGebaeudeINST[i].prot) == 22 &&
                   lpGebaeudeINST[i].besitzer != GM_NO_SPIELER;
    EXPECT_GT(taverns, 0);
    int walkers = 0;
    for (int i = 0; i <= he_HighMark(); ++i)
        if (const HeEvent* e = he_Slot(i))
            walkers += e->type == 122;
    EXPECT_EQ(walkers, 1) << "the new game asked for the politicians";
    dd_CloseSave();
}

}  // namespace
