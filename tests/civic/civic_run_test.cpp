// The real client on the demo data: a new game, the church's gift screen and the town
// hall's sale list. A new player's 1000 in cash lie below the smallest gift the priest's
// wealth asks for: the screen offers no field, the donate button pays nothing, and the
// quick save holds the player's money and an empty box. With the money switch the
// smallest gift is paid into the box.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/client_run.h"
#include "tests/support/proto_writer.h"
#include "tools/demodata/dd_scenario.h"
#include "world/eval_price.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    std::string dir;
    ClientRun run{-1, "", 0};
    bool read = false;
    CrunPicture picture;
    std::string loadError;
    int32_t boxMoney = -1, cash = -1;
};

Outcome play(const char* tag, const std::string& steps, const char* picture, bool save, const std::string& args = "")
{
    Outcome r;
    r.dir = pw_TempFolder(tag);
    if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA))
        return r;
    const std::string script = std::string(crun_kNewGameByProfession) + "wait time 6:01\n" "wait camera\n" + steps +
                               (save ? "save Civic\n" : "") + "close\n";
    r.run = crun_Start(r.dir, script, 300, "", args);
    r.read = crun_ReadPicture(r.dir + picture, &r.picture);
    if (save && dd_LoadSave(crun_DataFolder(r.dir), "gamedata/Saves/Civic.SAV", &r.loadError)) {
        r.boxMoney = 0;
        for (int i = 0; i < GM_MAX_SPIELER; ++i)
            if (SpielerTab[i].index != GM_NO_SPIELER && (SpielerTab[i].art == 6 || SpielerTab[i].art == 7))
                r.cash = gm_GetBargeld(&SpielerTab[i]);
        for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
            GebaeudeInst* g = &lpGebaeudeINST[i];
            if (!g->prot || (g->prot != 20 && g->prot != 21))
                continue;
            if (ObjektInst* box = gm_FindInBaum(gm_FirstObjekt(g), 232))
                r.boxMoney += gm_GetGeld(gm_FirstChild(box));
        }
        dd_CloseSave();
    }
    return r;
}

// The church flown to and entered; the box's gift screen shot and its donate button
// (window 0's first object) clicked; the screen and the church left; the quick save.
const char* const kChurchSteps = "clickobj Kirche\n"
                                  "wait camera\n"
                                  "clickobj Kirche 0 -40\n"
                                  "wait frames 60\n"
                                  "wait camera\n"
                                  "clickobj ob_SPENDENKAESTCHEN\n"
                                  "wait shown Locations\\Kirche\\Spenden\n"
                                  "wait frames 5\n"
                                  "shot church_run.bmp\n"
                                  "clickform Locations\\Kirche\\Spenden 0 0\n"
                                  "wait frames 20\n"
                                  "click 400 300 right\n"
                                  "wait frames 20\n"
                                  "click 400 300 right\n"
                                  "wait frames 60\n"
                                  "wait camera\n";

const Outcome& church()
{
    static const Outcome o = play("civic_run_church", kChurchSteps, "church_run.bmp", true);
    return o;
}

// The same with the money switch: the field offers the smallest gift, which is paid.
const Outcome& richChurch()
{
    static const Outcome o = play("civic_run_gift", kChurchSteps, "church_run.bmp", true, "MO_MONEY");
    return o;
}

// The town hall (brought into view by the pointer at the left edge), flown to and
// entered; its sale list opened and shot, then closed.
const Outcome& hall()
{
    static const Outcome o = play("civic_run_hall",
                                  "move 400 300\n"
                                  "wait frames 10\n"
                                  "move 0 300\n"
                                  "wait frames 6\n"
                                  "move 400 300\n"
                                  "wait camera\n"
                                  "clickobj Rathaus\n"
                                  "wait camera\n"
                                  "move 740 300\n"
                                  "wait frames 5\n"
                                  "moveobj Rathaus 0 -40\n"
                                  "wait frames 10\n"
                                  "clickobj Rathaus 0 -40\n"
                                  "wait frames 60\n"
                                  "wait camera\n"
                                  "clickobj contact_GEB_KAUFEN\n"
                                  "wait shown locations\\Rathaus\\Rathaus_Geb_Info\n"
                                  "wait frames 5\n"
                                  "shot town_hall_run.bmp\n"
                                  "click 400 300 right\n"
                                  "wait frames 20\n",
                                  "town_hall_run.bmp", false);
    return o;
}

void expectRan(const Outcome& o)
{
    ASSERT_TRUE(o.read) << o.dir << "\n" << o.run.output;
    EXPECT_EQ(o.run.status, 0) << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << o.run.output;
    EXPECT_EQ(o.picture.width, 800);
}

TEST(CivicRun, TheChurchsGiftScreenPaysNothingBelowTheSmallestGift)
{
    const Outcome& o = church();
    expectRan(o);
    ASSERT_EQ(o.loadError, "");
    EXPECT_EQ(o.boxMoney, 0) << "no gift below the smallest one";
    EXPECT_EQ(o.cash, 1000) << "the player's money as at the start";
    if (!::testing::Test::HasFailure())
        fs::remove_all(o.dir);
}

TEST(CivicRun, TheSmallestGiftGoesIntoTheBox)
{
    const Outcome& o = richChurch();
    expectRan(o);
    ASSERT_EQ(o.loadError, "");
    EXPECT_GT(o.boxMoney, 0) << "the gift in the box";
    EXPECT_EQ(o.cash + o.boxMoney, 750000) << "paid from the player's money, nothing else spent";
    if (!::testing::Test::HasFailure())
        fs::remove_all(o.dir);
}

TEST(CivicRun, TheTownHallsSaleListOpens)
{
    const Outcome& o = hall();
    expectRan(o);
    if (!::testing::Test::HasFailure())
        fs::remove_all(o.dir);
}

}  // namespace
