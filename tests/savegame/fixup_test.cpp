/*
 * Checks how a load puts the game's cross references together again. The first two tests scatter
 * records over distant slots, save and load, and expect them packed to the front in slot order,
 * with links found again by id or serial instead of by old position. The last one loads files
 * whose references cannot be resolved and expects a refusal that leaves the game alone.
 */
#include "tests/savegame/save_fixture.h"
#include "world/gm_objekt.h"
#include "world/gm_gebaeude.h"

namespace {

class SaveFixup : public SaveTest {
protected:
    // Writes the record straight into a slot that must be free, since the count is raised in any
    // case. The link fields stay 0, so the tree exists just in the parent ids and has to be
    // rebuilt by the load.
    void placeObjekt(int slot, uint16_t prot, int32_t id, int32_t parent, int32_t owner)
    {
        ObjektInst& o = lpObjekteINST[slot];
        std::memset(&o, 0, sizeof o);
        o.prot = prot;
        o.id = id;
        o.parent = parent;
        o.owner = owner;
        o.menge = 1;
        AnzahlObjekte++;
    }
};

TEST_F(SaveFixup, SpreadObjectsArePackedAndTheirTreesRebuilt)
{
    gm_ClearObjekte();
    GebaeudeInst* werkstatt = town.werkstatt;
    int32_t geb = werkstatt->id;
    // The list heads would still name objects that were just cleared, so they are emptied for the
    // building and the persons.
    werkstatt->hObjekte = 0;
    for (Spieler& s : SpielerTab)
        s.hObjekte = 0;
    placeObjekt(5, 42, 9001, geb, geb);
    placeObjekt(900, 43, 9002, 9001, geb);
    placeObjekt(10000, 44, 9003, 9001, geb);
    placeObjekt(7000, 45, 9004, 123456, geb);   // its holder is gone
    ASSERT_EQ(ls_SaveGame("saves/a.sav", "x", LS_FLAG_RUNNING), 1);
    ASSERT_EQ(ls_LoadGame("saves/a.sav", 1), 1) << cmt_TakeLog();
    EXPECT_EQ(AnzahlObjekte, 4);
    // The order follows the slots, not the ids: 5, 900, 7000 and 10000 become 0 to 3, which puts
    // 9004 before 9003.
    const int32_t ids[] = {9001, 9002, 9004, 9003};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(+(lpObjekteINST[i].id), ids[i]) << "slot " << i;
    // A prototype of 0 marks the slot after the last packed object as free.
    EXPECT_EQ(+(lpObjekteINST[4].prot), 0);
    GebaeudeInst* g = gm_GetGebaeude(geb);
    ASSERT_NE(g, nullptr);
    ObjektInst* first = gm_FirstObjekt(g);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(+(first->id), 9001);
    EXPECT_EQ(gm_NextObjekt(first), nullptr);
    ObjektInst* child = gm_FirstChild(first);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(+(child->id), 9002);
    ASSERT_NE(gm_NextObjekt(child), nullptr);
    EXPECT_EQ(+(gm_NextObjekt(child)->id), 9003);
    EXPECT_EQ(gm_NextObjekt(gm_NextObjekt(child)), nullptr);
    // The orphan is in no list.
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(+(lpObjekteINST[i].hKind), 3u);
    // Handles count from 1, so 3 stands for slot 2, where the object without a holder has landed.
    EXPECT_NE(uint32_t(first->hNext), 3u);
}

TEST_F(SaveFixup, PersonReferencesBecomeRecordsAgain)
{
    Spieler& meister = SpielerTab[town.meister];
    ASSERT_NE(meister.hArbeit, 0u);
    int32_t arbeit = gm_Arbeitsplatz(&meister)->id;
    svt().eventUsed[3] = svt().eventUsed[500] = svt().eventUsed[1000] = true;
    svt().events[3].typ = 5;
    svt().events[3].serial = 10;
    svt().events[500].typ = 6;
    svt().events[500].serial = 20;
    // The text has a length and no terminator, which is why it is read back with an explicit 4.
    svt().events[500].textLaenge = 4;
    std::memcpy(svt().events[500].text, "Brot", 4);
    svt().events[1000].typ = 7;
    svt().events[1000].serial = 30;
    // Slot 500 plus 1, as 0 means no event. Slots 3, 500 and 1000 are packed to 0, 1 and 2, so
    // after the load the handle must be 2.
    meister.hEvent = 501;
    svt().notizUsed[7] = true;
    svt().notizen[7].serial = 20;
    ASSERT_EQ(ls_SaveGame("saves/a.sav", "x", LS_FLAG_RUNNING), 1);
    // Cleared after saving, so the value checked later can come from the file alone.
    meister.hEvent = 0;
    ASSERT_EQ(ls_LoadGame("saves/a.sav", 1), 1) << cmt_TakeLog();
    const int32_t serials[] = {10, 20, 30};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(svt().eventUsed[i]);
        EXPECT_EQ(+(svt().events[i].serial), serials[i]);
    }
    EXPECT_FALSE(svt().eventUsed[500]);
    EXPECT_EQ(std::string(svt().events[1].text, 4), "Brot");
    EXPECT_EQ(+(SpielerTab[town.meister].hEvent), 2u) << "the event by its serial, in its new slot";
    ASSERT_NE(gm_Arbeitsplatz(&SpielerTab[town.meister]), nullptr);
    // The workplace is compared by the building's id, which stays valid even if its handle
    // changes.
    EXPECT_EQ(+(gm_Arbeitsplatz(&SpielerTab[town.meister])->id), arbeit);
    EXPECT_TRUE(svt().notizUsed[0]);
    EXPECT_EQ(+(svt().notizen[0].serial), 20);
}

TEST_F(SaveFixup, MissingTownPersonOrObjectRingsRefuseTheFile)
{
    struct Case {
        const char* what;
        // Person 500 is the town person that the ring cases use, so those fail because of their
        // objects; 999 is in no record.
        int32_t stadtPerson;
        // The ring case has 600 inside 601 and 601 inside 600; the last case is the shortest ring,
        // 600 inside itself.
        std::vector<SvwObjekt> objekte;
        const char* log;
    } cases[] = {
        {"no town person", 999, {}, "town person 999 does not exist"},
        {"objects in a ring", 500, {{1, 600, 601, 501, 1}, {1, 601, 600, 501, 1}}, "ring"},
        {"an object its own parent", 500, {{1, 600, 600, 501, 1}}, "ring"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SvwFile file(LS_VERSION);
        SvwContent content;
        content.objekte = c.objekte;
        file.standard(LS_FLAG_RUNNING, c.stadtPerson, content);
        ASSERT_TRUE(file.save("saves/bad.sav"));
        uint64_t before = gm_Digest();
        cmt_TakeLog();
        EXPECT_EQ(ls_LoadGame("saves/bad.sav", 1), 0);
        EXPECT_TRUE(cmt_LogHas(c.log));
        EXPECT_EQ(gm_Digest(), before);
        // An absolute 0 works because this test loads nothing but refused files.
        EXPECT_EQ(svt().loads[LS_SEC_MISSIONEN], 0) << "a foreign reader ran for a refused file";
    }
}

}  // namespace
