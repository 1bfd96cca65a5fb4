// The model's calls into the subsystems around it, through their hooks.
#include "tests/world/model_fixture.h"

#include <array>
#include <map>
#include <string>
#include <vector>

#include "world/hooks/ai_model_hooks.h"
#include "base/random.h"
#include "world/hooks/he_model_hooks.h"
#include "world/hooks/gv_model_hooks.h"
#include "tests/support/proto_writer.h"
#include "world/hooks/sv_model_hooks.h"

namespace {

// Checks what the model reports to its neighbours by putting small recording functions into its
// hooks. The functions capture nothing and write to one shared record, which holds the call log,
// node positions for the distance tests and the selected universe. A test installs its hooks,
// makes model calls and compares the log, whose order and exact text are part of the check. The
// record is cleared before each test, and the hook tables named in TearDown are reset after it.
struct Calls {
    std::vector<std::string> log;
    std::map<uint32_t, std::array<float, 3>> pos;
    int universe = 0;
};
Calls g_calls;

class HooksTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        g_calls = Calls{};
    }
    void TearDown() override
    {
        // Reset before the base class tears the model down, so that calls made during the teardown
        // no longer reach a test's functions.
        ai_ModelHooks = AiModelHooks{};
        sv_ModelHooks = SvModelHooks{};
        he_ModelHooks = HeModelHooks{};
        gv_ModelHooks = GvModelHooks{};
        ModelTest::TearDown();
    }
};

void add(const std::string& s)
{
    g_calls.log.push_back(s);
}

TEST_F(HooksTest, ProductionSettingsFollowTheLocalHuman)
{
    // Appends " named" if the building already has a name. The exact text expected below therefore
    // also proves that the call comes before naming.
    ai_ModelHooks.addProdSetting = [](int32_t id, GebaeudeInst* g) { add("add " + std::to_string(id) + (g->name[0] ? " named" : "")); };
    ai_ModelHooks.removeProdSetting = [](int32_t id, GebaeudeInst*) { add("remove " + std::to_string(id)); };
    int32_t mensch = sp(town.spieler).id;
    GebaeudeInst* g = gm_NewGebaeude(PW_G_HAUS, town.spieler);
    ASSERT_EQ(g_calls.log.size(), 1u);
    EXPECT_EQ(g_calls.log[0], "add " + std::to_string(mensch));     // before the name is chosen
    gm_NewGebaeude(PW_G_HAUS, town.rivale);
    EXPECT_EQ(g_calls.log.size(), 1u);
    gm_SetBesitzer(g, town.spieler, town.spieler);      // same user: nothing
    EXPECT_EQ(g_calls.log.size(), 1u);
    gm_SetBesitzer(g, town.rivale, town.rivale);
    EXPECT_EQ(g_calls.log.back(), "remove " + std::to_string(mensch));
    gm_SetBesitzer(g, town.spieler, town.spieler);
    gm_FreeGebaeude(g);
    EXPECT_EQ(g_calls.log.back(), "remove " + std::to_string(mensch));
    // The four entries are add, remove, add, remove: creation, loss to the rival, return to the
    // player, and freeing, which reports a removal too.
    EXPECT_EQ(g_calls.log.size(), 4u);
}

TEST_F(HooksTest, PennantsChangeWithTheUserInTownUniverse)
{
    // Returns the universe selected before, which lets the caller restore it afterwards.
    d3_ModelHooks.selectUniverse = [](int u, int) {
        int prev = g_calls.universe;
        g_calls.universe = u;
        add("universe " + std::to_string(u));
        return prev;
    };
    sv_ModelHooks.removePennants = [](uint32_t node) { add("remove " + std::to_string(node)); };
    sv_ModelHooks.unlinkBuildingNode = [](GebaeudeInst*) { add("pennants " + std::to_string(g_calls.universe)); };
    // Starts at a value other than 0, so that both the switch to the town universe and the return
    // to 5 are visible in the log.
    g_calls.universe = 5;
    GebaeudeInst* g = town.werkstatt;
    g->hNode = 42;
    gm_SetBesitzer(g, town.rivale, town.rivale);
    // The entry "pennants 0" records the universe at the moment of the call, so the new pennants
    // are made before the switch back to 5.
    EXPECT_EQ(g_calls.log, (std::vector<std::string>{"universe 0", "remove 42", "pennants 0", "universe 5"}));
    g_calls.log.clear();
    gm_SetBesitzer(g, town.stadt, town.stadt);          // the town's own person: no pennants
    EXPECT_TRUE(g_calls.log.empty());
    gm_SetBesitzer(g, town.stadt, town.meister);        // not a player: removed only
    EXPECT_EQ(g_calls.log, (std::vector<std::string>{"universe 0", "remove 42", "universe 5"}));
}

TEST_F(HooksTest, NearestBuildingByItsGroupsPosition)
{
    d3_ModelHooks.worldPosition = [](uint32_t node, float out[3]) {
        auto it = g_calls.pos.find(node);
        if (it == g_calls.pos.end())
            return false;
        for (int i = 0; i < 3; i++)
            out[i] = it->second[i];
        return true;
    };
    // Both position hooks give the same answer, so the result does not depend on which one the
    // search asks.
    d3_ModelHooks.localPosition = d3_ModelHooks.worldPosition;
    GebaeudeInst* a = gm_NewGebaeude(PW_G_HAUS, town.stadt);
    GebaeudeInst* b = gm_NewGebaeude(PW_G_HAUS, town.stadt);
    GebaeudeInst* c = gm_NewGebaeude(PW_G_HAUS, town.stadt);
    a->hNode = 1;
    b->hNode = 2;
    c->hNode = 3;
    g_calls.pos[1] = {0, 0, 0};
    g_calls.pos[2] = {50, 0, 50};
    g_calls.pos[3] = {10, 5, 0};
    // From a, c is about 11.2 away (10, 5, 0) and b about 70.7 (50, 0, 50). The building a itself,
    // at distance 0, is not returned.
    EXPECT_EQ(gm_FindNaechstesGebaeude(a, 1), c);
    EXPECT_EQ(gm_FindNaechstesGebaeude(a, 2), nullptr);
    town.rathaus->hNode = 4;
    g_calls.pos[4] = {1, 0, 0};
    EXPECT_EQ(gm_FindNaechstesGebaeude(a, 11), nullptr);   // public buildings do not count
    b->nutzer = 0xFFFF;
    c->nutzer = 0xFFFF;
    // Now 100 away, c lies behind b at 70.7. Both are free, so b must win by distance alone.
    g_calls.pos[3] = {100, 0, 0};
    EXPECT_EQ(gm_FindNaechstesFreiesGebaeude(a, PW_G_HAUS), b);
    a->hNode = 0;
    // Node 0 has no entry in the position table, and without a position for the starting building
    // the search returns null.
    EXPECT_EQ(gm_FindNaechstesGebaeude(a, 1), nullptr);
}

TEST_F(HooksTest, DeletingAnObjectEndsItsActionFirst)
{
    he_ModelHooks.endObjektAction = [](uint32_t ev) { add("end " + std::to_string(ev)); };
    ObjektInst* k = town.karren;
    gm_SetU32(k, OBJ_EVENT, 17);
    EXPECT_EQ(gm_DelObjekt(k), 0);
    // Comparing the whole log also shows that the hook is called just once, with the number stored
    // in the object.
    EXPECT_EQ(g_calls.log, std::vector<std::string>{"end 17"});
}

TEST_F(HooksTest, GraveyardsAndHistoricalPersons)
{
    gv_ModelHooks.allocFriedhof = [](GebaeudeInst*, int) -> uint32_t { add("alloc"); return 9; };
    // Reads the handle from the building, so "free 9" proves that the value returned by the
    // allocation is still stored there when the hook runs.
    gv_ModelHooks.freeFriedhof = [](GebaeudeInst* g) { add("free " + std::to_string(gm_GetU32(g, GEB_FRIEDHOF))); };
    gv_ModelHooks.initHistorischePerson = [](int kind, Spieler* s) {
        add("hist " + std::to_string(kind));
        s->alter = 61;
    };
    GebaeudeInst* f = gm_NewGebaeude(72, town.stadt);
    EXPECT_EQ(gm_GetU32(f, GEB_FRIEDHOF), 9u);
    gm_FreeGebaeude(f);
    uint16_t h = gm_NewSpieler(21, -1, -1, 40, nullptr, 0, 0, 0);
    ASSERT_NE(h, 0xFFFF);
    // The age written by the hook survives, so nothing later in the creation overwrites it.
    EXPECT_EQ(+sp(h).alter, 61);
    EXPECT_EQ(g_calls.log, (std::vector<std::string>{"alloc", "free 9", "hist 21"}));
}

TEST_F(HooksTest, RivalFromAFreeAvatar)
{
    // Static, so the hook can return its address without a capture and the pointer stays valid
    // after the call.
    static GmAvatar avatar{};
    avatar.id = 12;
    avatar.beruf = 23;
    avatar.geschlecht = 1;
    avatar.glaube = 1;
    std::snprintf(avatar.vorname, sizeof avatar.vorname, "Greta");
    std::snprintf(avatar.name, sizeof avatar.name, "Kramer");
    std::snprintf(avatar.modell, sizeof avatar.modell, "buergerin_FRAU");
    avatar.kopfIcon = 7;
    avatar.attribut[3] = 99;
    avatar.profil[2][0] = 5.5f;
    gm_Hooks.freierAvatar = [] { return static_cast<const GmAvatar*>(&avatar); };
    // temperament, decay, start life, figure type: four draws.
    rnd_Seed(5);
    // Advances the generator by the four expected draws and keeps that state. Creation from the
    // same seed must end in the same state; one draw more or less would shift every later random
    // result.
    for (int i = 0; i < 4; i++)
        rnd_Draw();
    uint32_t after = rnd_GetState();
    rnd_Seed(5);
    uint16_t i = gm_NewSpieler(GM_KIND_AVATAR, -1, -1, 30, nullptr, 0, 0, 2);
    ASSERT_NE(i, 0xFFFF);
    EXPECT_EQ(rnd_GetState(), after);
    Spieler& s = sp(i);
    EXPECT_EQ(+s.art, AI_NPC);
    EXPECT_EQ(+s.avatar, 12);
    EXPECT_EQ(+s.beruf, 23);
    EXPECT_EQ(+s.geschlecht, 1);
    EXPECT_STREQ(s.vorname, "Greta");
    EXPECT_STREQ(s.modell, "buergerin_FRAU");
    // The avatar's icon number is an offset: 7 is stored as GM_KOPF_ICON + 7.
    EXPECT_EQ(+s.kopfIcon, GM_KOPF_ICON + 7);
    EXPECT_EQ(+s.attribut[3], 99);
    EXPECT_FLOAT_EQ(+s.profil[2][0], 5.5f);
    EXPECT_EQ(+s.wert488, 1);
    EXPECT_EQ(+s.stand, 2);
    // Without a free avatar the creation goes on as kind 3.
    gm_Hooks.freierAvatar = [] { return static_cast<const GmAvatar*>(nullptr); };
    uint16_t j = gm_NewSpieler(GM_KIND_AVATAR, -1, -1, 30, nullptr, 0, 0, 2);
    EXPECT_EQ(+sp(j).art, AI_NPC);
    // An avatar number of 0 marks a person made without one; the name then starts with "Familie"
    // instead of coming from the avatar.
    EXPECT_EQ(+sp(j).avatar, 0);
    EXPECT_EQ(std::string(sp(j).name).rfind("Familie", 0), 0u);
}

} // namespace
