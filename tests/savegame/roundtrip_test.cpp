#include <set>

#include "tests/savegame/save_fixture.h"
#include "tests/support/lockstep.h"
#include "world/cm_queue.h"
#include "world/gm_objekt.h"

namespace {

class SaveRoundTrip : public SaveTest {};

// The fields of values that differ between a model and what a load of its savegame
// holds: those the file does not carry, by the file's tables.
std::set<std::string> differingFields(const std::vector<LksValue>& a, const std::vector<LksValue>& b)
{
    std::set<std::string> out;
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i].table != b[i].table || a[i].field != b[i].field || a[i].record != b[i].record) {
            out.insert("layout " + a[i].table + "." + a[i].field);
            break;
        } else if (a[i].value != b[i].value) {
            out.insert(a[i].table + "." + a[i].field);
        }
    if (a.size() != b.size())
        out.insert("length");
    return out;
}

TEST_F(SaveRoundTrip, SavingTwiceAndAfterALoadGivesTheSameFile)
{
    svt().blob[LS_SEC_MISSIONEN] = {1, 2, 3};
    ASSERT_EQ(ls_SaveGame("saves/a.sav", "eins", LS_FLAG_RUNNING), 1);
    ASSERT_EQ(ls_SaveGame("saves/b.sav", "eins", LS_FLAG_RUNNING), 1);
    std::string a = inflated("saves/a.sav");
    ASSERT_GT(a.size(), size_t(LS_HEADER_BYTES + 75));
    EXPECT_TRUE(a == inflated("saves/b.sav"));

    svt().blob[LS_SEC_MISSIONEN].clear();
    ASSERT_EQ(ls_LoadGame("saves/a.sav", 1), 1) << cmt_TakeLog();
    EXPECT_EQ(svt().blob[LS_SEC_MISSIONEN], (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_STREQ(ls_SaveName, "eins");
    uint64_t loaded = gm_Digest();
    ASSERT_EQ(ls_SaveGame("saves/c.sav", "eins", LS_FLAG_RUNNING), 1);
    EXPECT_TRUE(a == inflated("saves/c.sav")) << "save, load, save changed the file";
    ASSERT_EQ(ls_LoadGame("saves/c.sav", 1), 1);
    EXPECT_EQ(gm_Digest(), loaded);
}

TEST_F(SaveRoundTrip, ALoadKeepsEverySharedValueTheFileCarries)
{
    gm_RichterKatholisch = &SpielerTab[town.meister];
    ls_Art11[2] = &SpielerTab[town.rivale];
    std::vector<LksValue> before = lks_Snapshot();
    uint64_t digest = gm_Digest();
    ASSERT_EQ(ls_SaveGame("saves/a.sav", "x", LS_FLAG_RUNNING), 1);
    tt_Build(&town, 99);        // another town in between
    ASSERT_NE(gm_Digest(), digest);
    ASSERT_EQ(ls_LoadGame("saves/a.sav", 1), 1) << cmt_TakeLog();
    // Not in the file: the transport value and the word at 149 come back as the
    // loader sets them, the person bytes the file leaves out as zero, the market
    // rows' round counters and suppliers keep what the table held. The object lists
    // are rebuilt from the parent identifiers in slot order: a storage whose parent
    // is its building while it lies in the main room's list moves up to the
    // building's list.
    std::set<std::string> allowed = {"gebaeude.transport", "gebaeude.wert149", "spieler.frei3",
                                     "spieler.aktionspunkte", "spieler.cutscene", "spieler.vermoegen",
                                     "spieler.vermoegenTrend", "spieler.andere332", "gebaeude.ext117",
                                     "gebaeude.ext105", "spieler.frei14", "spieler.frei42", "spieler.frei82",
                                     "spieler.frei89", "spieler.frei133", "spieler.frei362",
                                     "spieler.frei385", "spieler.szene392", "spieler.frei393",
                                     "spieler.frei434", "spieler.ownerFlags", "spieler.frei537",
                                     "spieler.andere482", "objekte.hKind", "objekte.hNext",
                                     "gebaeude.hObjekte", "stadt.maerkte"};
    std::vector<LksValue> after = lks_Snapshot();
    for (const std::string& f : differingFields(before, after))
        EXPECT_TRUE(allowed.count(f)) << "lost by the round trip: " << f;
    EXPECT_EQ(gm_RichterKatholisch, &SpielerTab[town.meister]);
    EXPECT_EQ(ls_Art11[2], &SpielerTab[town.rivale]);
    EXPECT_EQ(ls_StadtPerson, &SpielerTab[town.stadt]);
}

// The file leaves out the bound cutscene: after a load every person is bound to none
// (-1, as at creation), not to cutscene 0, so a later binding check refuses nothing.
TEST_F(SaveRoundTrip, BoundCutscenesAreNoneAfterALoad)
{
    gm_SetI32(&SpielerTab[town.spieler], SP_CUTSCENE, 5);
    ASSERT_EQ(ls_SaveGame("saves/a.sav", "x", LS_FLAG_RUNNING), 1);
    ASSERT_EQ(ls_LoadGame("saves/a.sav", 1), 1) << cmt_TakeLog();
    int persons = 0;
    for (const Spieler& sp : SpielerTab)
        if (sp.index != GM_NO_SPIELER) {
            ++persons;
            EXPECT_EQ(gm_GetI32(&sp, SP_CUTSCENE), -1) << "person " << sp.id;
        }
    EXPECT_GT(persons, 2);
}

TEST_F(SaveRoundTrip, AShortFileLoadsByTheShortPath)
{
    ASSERT_EQ(ls_SaveGame("cities/Teststadt.CTY", "city", LS_FLAG_SHORT), 1);
    std::string shortFile = inflated("cities/Teststadt.CTY");
    ASSERT_EQ(ls_SaveGame("saves/full.sav", "city", LS_FLAG_RUNNING), 1);
    // Header, globals and sections 1 to 7 only: far below the command layer alone.
    EXPECT_LT(shortFile.size(), size_t(CM_POOL) * 153);
    EXPECT_GT(inflated("saves/full.sav").size(), size_t(CM_RING) * 163);

    int32_t spielerId = SpielerTab[town.spieler].id;
    tt_Build(&town, 5);
    ASSERT_EQ(ls_LoadGame("cities/Teststadt.CTY", 2), 1) << cmt_TakeLog();
    EXPECT_EQ(svt().loads[LS_SEC_SCENE], 1);
    EXPECT_EQ(svt().loads[LS_SEC_GESETZE], 0);
    EXPECT_EQ(svt().loads[LS_SEC_MISSIONEN], 0);
    EXPECT_NE(gm_GetSpieler(spielerId), nullptr);
    EXPECT_EQ(gm_RichterKatholisch, nullptr);
}

TEST_F(SaveRoundTrip, CommandLayerAndResultReferencesComeBack)
{
    // A few records through the loop-back: status entries with results.
    int slot = cmt_Run(cmt_Delta(SpielerTab[town.spieler].id, 304, 7));
    ASSERT_NE(slot, -1);
    cm_CmdStatus* st = cm_StatusEntry(300);
    cm_SetResult(st, CM_RESULT_BUILDING, town.werkstatt);
    cm_SetResult(cm_StatusEntry(301), CM_RESULT_EVENT, &town);  // an address of no savable kind
    int32_t requests = cm_RequCount;
    ASSERT_EQ(ls_SaveGame("saves/a.sav", "x", LS_FLAG_RUNNING), 1);
    GebaeudeInst* werkstatt = town.werkstatt;
    cm_SetResult(st, CM_RESULT_NONE, nullptr);
    cm_RequCount = 0;
    ASSERT_EQ(ls_LoadGame("saves/a.sav", 1), 1) << cmt_TakeLog();
    EXPECT_EQ(cm_RequCount, requests);
    EXPECT_EQ(cm_GetCmdResultKind(300), CM_RESULT_BUILDING);
    EXPECT_EQ(cm_GetCmdResult(300), werkstatt);
    EXPECT_EQ(int32_t(cm_StatusEntry(301)->result), 0) << "an address travelled in the savegame";
    EXPECT_EQ(cm_GetCmdResult(301), nullptr);
    // The queues work on after the load.
    EXPECT_EQ(cmt_Run(cmt_Delta(SpielerTab[town.spieler].id, 304, 9)), CM_SUCCESS);
}

TEST_F(SaveRoundTrip, TheDigestCoversWhatOnlyTheSavegameKeeps)
{
    uint64_t plain = gm_Digest();
    gm_RichterEvangelisch = &SpielerTab[town.rivale];
    uint64_t judged = gm_Digest();
    EXPECT_NE(judged, plain);
    ls_BauplatzAnzahl = 1;
    std::snprintf(ls_Bauplatz[0].name, sizeof ls_Bauplatz[0].name, "Platz");
    EXPECT_NE(gm_Digest(), judged);
    ASSERT_EQ(ls_SaveGame("saves/a.sav", "x", LS_FLAG_RUNNING), 1);
    ls_BauplatzAnzahl = 0;
    gm_RichterEvangelisch = nullptr;
    ASSERT_EQ(ls_LoadGame("saves/a.sav", 1), 1);
    EXPECT_EQ(ls_BauplatzAnzahl, 1);
    EXPECT_STREQ(ls_Bauplatz[0].name, "Platz");
    EXPECT_EQ(gm_RichterEvangelisch, &SpielerTab[town.rivale]);
    // The loaded model differs from the saved one only where the file carries nothing;
    // a second round leaves it as it is.
    uint64_t loaded = gm_Digest();
    ASSERT_EQ(ls_SaveGame("saves/b.sav", "x", LS_FLAG_RUNNING), 1);
    ASSERT_EQ(ls_LoadGame("saves/b.sav", 1), 1);
    EXPECT_EQ(gm_Digest(), loaded);
}

}  // namespace
