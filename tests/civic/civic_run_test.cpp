// The real client on the demo data: a new game, the church's gift screen and the town
// hall's sale list. A new player's 1000 in cash lie below the smallest gift the priest's
// wealth asks for: the screen offers no field, the donate button pays nothing, and the
// quick save holds the player's money and an empty box. With the money switch the
// smallest gift is paid into the box. A visitor's confession; from test-written saves in
// which the player owns them, the church's sermon and the thieves' den's reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/client_run.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_camera.h"
#include "town/lc_civic.h"
#include "tools/demodata/dd_scenario.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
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

// ---- Houses the player owns, from a test-written save -----------------------------------

// Markttag of the run's data folder with the player made owner of the town's first
// building of the prototype, a master of its line (the owner's contacts are a master's),
// and his camera over it, written as the save of slot 2. A save keeps no action points:
// the loaded turn has none.
struct Owned {
    int32_t building = -1, player = -1, actionPoints = -1;
};

Owned writeOwnerSave(const std::string& data, int prot, const char* name, std::string* error)
{
    Owned o;
    if (!dd_LoadSave(data, "gamedata/Saves/Markttag.SAV", error))
        return o;
    Spieler* p = nullptr;
    for (Spieler& s : SpielerTab)
        if (!p && s.index != GM_NO_SPIELER && (s.art == REMOTE_PLAYER || s.art == RELATIVE_PLAYER))
            p = &s;
    GebaeudeInst* g = nullptr;
    for (int i = 0; !g && lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot == prot)
            g = &lpGebaeudeINST[i];
    if (!p || !g) {
        *error = "Markttag holds no player or no building of prototype " + std::to_string(prot);
    } else {
        gm_SetBesitzer(g, uint16_t(p->index), uint16_t(p->index));
        const GebaeudeProt* proto = gm_GebProt(prot);
        SpielerExtra* x = gm_GetSpielerExtra(p);
        const int line = gm_GetBerufOfGebaeude(gm_GebKategorie(prot));
        if (proto && x && line >= 1 && line <= 16)
            x->besterBeruf[line] = proto->meisterCode[0];
        else
            *error = "no master's code for prototype " + std::to_string(prot);
        sc_CameraOver(p, g, error);
        o.building = g->id;
        o.player = p->id;
        o.actionPoints = gm_GetI32(p, SP_AKTIONSPUNKTE);
    }
    dd_ReplaceSave(data, "Markttag", std::string("gamedata/Saves/") + name + ".SAV", name, error);
    return o;
}

struct OwnedOutcome {
    std::string dir, error;
    Owned owned;
    ClientRun run{-1, "", 0};
    bool read = false;
    CrunPicture picture;
    int held = -1;          // the sermon record's services-held byte in the later save
    int actionPoints = -1;  // the player's action points there
};

// The load menu's slot 2, the turn at the saved time; the building flown to and entered,
// the steps, a quick save.
OwnedOutcome playOwned(const char* tag, int prot, const char* building, const std::string& steps, const char* picture)
{
    OwnedOutcome r;
    r.dir = pw_TempFolder(tag);
    if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA, "", "Markttag"))
        return r;
    r.owned = writeOwnerSave(crun_DataFolder(r.dir), prot, "Besitz", &r.error);
    if (!r.error.empty())
        return r;
    const std::string script = std::string("wait form MENU\\MAIN_MENU\n"
                                           "wait frames 5\n"
                                           "clickform MENU\\MAIN_MENU 0 1\n"
                                           "wait form menu\\loadgame_new\n"
                                           "wait frames 10\n"
                                           "click 300 372\n"
                                           "wait time 8:01\n"
                                           "wait camera\n"
                                           "clickobj ") +
                               building + "\nwait camera\nclickobj " + building +
                               " 0 -40\nwait frames 60\nwait camera\n" + steps + "save Besessen\nclose\n";
    r.run = crun_Start(r.dir, script, 300);
    r.read = crun_ReadPicture(r.dir + picture, &r.picture);
    if (dd_LoadSave(crun_DataFolder(r.dir), "gamedata/Saves/Besessen.SAV", &r.error)) {
        if (const GebaeudeInst* g = gm_GetGebaeude(r.owned.building))
            if (const ObjektInst* record = gm_FindInBaum(gm_FirstObjekt(g), LC_SERMON_PROT))
                r.held = gm_GetU8(record, LC_SERMON_HELD);
        if (const Spieler* p = gm_GetSpieler(r.owned.player))
            r.actionPoints = gm_GetI32(p, SP_AKTIONSPUNKTE);
        dd_CloseSave();
    }
    return r;
}

void expectOwnedRan(const OwnedOutcome& o)
{
    ASSERT_EQ(o.error, "");
    ASSERT_TRUE(o.read) << o.dir << "\n" << o.run.output;
    EXPECT_EQ(o.run.status, 0) << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << o.run.output;
    EXPECT_EQ(o.picture.width, 800);
}

// A visitor in the church: the nave's confessional opens the confession screen, which for
// a new player without crimes offers nothing to confess; closing it costs nothing.
TEST(CivicRun, AVisitorsConfessionOpensInTheNave)
{
    static const Outcome o = play("civic_run_confession",
                                  "clickobj Kirche\n"
                                  "wait camera\n"
                                  "clickobj Kirche 0 -40\n"
                                  "wait frames 60\n"
                                  "wait camera\n"
                                  "clickobj ob_KIRCHE_BEICHTSTUHLRAUM\n"
                                  "wait shown Locations\\Kirche\\Beichte\n"
                                  "wait frames 5\n"
                                  "shot confession_run.bmp\n"
                                  "click 400 300 right\n"
                                  "wait frames 20\n"
                                  "click 400 300 right\n"
                                  "wait frames 60\n"
                                  "wait camera\n",
                                  "confession_run.bmp", true);
    expectRan(o);
    ASSERT_EQ(o.loadError, "");
    EXPECT_EQ(o.cash, 1000) << "nothing paid";
    if (!::testing::Test::HasFailure())
        fs::remove_all(o.dir);
}

// The church's owner opens the sermon screen in the nave, which makes the church's sermon
// record; without an action point his start of the service is refused: nothing held.
TEST(CivicRun, TheOwnersSermonScreenAsksAnActionPointToStartTheService)
{
    const OwnedOutcome o = playOwned("civic_run_sermon", 20, "Kirche",
                                     "clickobj contact_PREDIGT\n"
                                     "wait shown Locations\\Kirche\\Predigt\n"
                                     "wait frames 5\n"
                                     "shot sermon_run.bmp\n"
                                     "clickform Locations\\Kirche\\Predigt 1 0\n"
                                     "wait frames 60\n"
                                     "click 400 300 right\n"
                                     "wait frames 20\n",
                                     "sermon_run.bmp");
    expectOwnedRan(o);
    EXPECT_EQ(o.held, 0) << "the sermon record made, no service held";
    EXPECT_EQ(o.actionPoints, 0);
    if (!::testing::Test::HasFailure())
        fs::remove_all(o.dir);
}

// The thieves' den's owner reads its reports on the parchment of its main room.
TEST(CivicRun, TheDensOwnerReadsItsReports)
{
    const OwnedOutcome o = playOwned("civic_run_den", 11, "Diebeshoehle",
                                     "clickobj ob_INFORMATIONSPERGAMENT\n"
                                     "wait shown locations\\diebeszelme\\diebeszelme_informationen\n"
                                     "wait frames 5\n"
                                     "shot den_run.bmp\n"
                                     "click 400 300 right\n"
                                     "wait frames 20\n",
                                     "den_run.bmp");
    expectOwnedRan(o);
    if (!::testing::Test::HasFailure())
        fs::remove_all(o.dir);
}

}  // namespace
