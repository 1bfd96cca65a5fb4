// The real client on the demo data: a new game, the church's gift screen and the town
// hall's sale list. A new player's 1000 in cash lie below the smallest gift the priest's
// wealth asks for: the screen offers no field, the donate button pays nothing, and the
// quick save holds the player's money and an empty box.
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
    CrunPicture church, hall;
    std::string loadError;
    int32_t boxMoney = -1, cash = -1;
};

const Outcome& outcome()
{
    static const Outcome o = [] {
        Outcome r;
        r.dir = pw_TempFolder("civic_run");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA))
            return r;
        // The church is flown to and entered; the box's gift screen is shot and its donate
        // button (window 0's first object) clicked; the screen and the church are left,
        // the town hall entered and its sale list opened.
        const std::string script = std::string(crun_kNewGameByProfession) +
                                   "wait time 6:01\n"
                                   "wait camera\n"
                                   "clickobj Kirche\n"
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
                                   "wait camera\n"
                                   "clickobj Rathaus\n"
                                   "wait frames 10\n"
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
                                   "wait frames 20\n"
                                   "save Civic\n"
                                   "close\n";
        r.run = crun_Start(r.dir, script, 300);
        r.read = crun_ReadPicture(r.dir + "church_run.bmp", &r.church);
        r.read = crun_ReadPicture(r.dir + "town_hall_run.bmp", &r.hall) && r.read;
        if (dd_LoadSave(crun_DataFolder(r.dir), "gamedata/Saves/Civic.SAV", &r.loadError)) {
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
        }
        return r;
    }();
    return o;
}

TEST(CivicRun, TheGiftScreenAndTheSaleListShow)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.read) << o.dir << "\n" << o.run.output;
    EXPECT_EQ(o.run.status, 0) << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << o.run.output;
    EXPECT_EQ(o.church.width, 800);
    EXPECT_EQ(o.hall.width, 800);
    ASSERT_EQ(o.loadError, "");
    EXPECT_EQ(o.boxMoney, 0) << "no gift below the smallest one";
    EXPECT_EQ(o.cash, 1000) << "the player's money as at the start";
    if (!::testing::Test::HasFailure())
        fs::remove_all(o.dir);
}

}  // namespace
