// The covert orders: sabotage (25), the beating (26), the jailer's bribe (57), the
// workers' feast (56), the spy's tour (24) and the base list's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/texts.h"
#include "events/core/he_lists.h"
#include "events/hooks/ai_event_hooks.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_citywatch.h"
#include "events/types/ht_covert.h"
#include "events/types/ht_fire.h"
#include "events/types/ht_hints.h"
#include "events/types/ht_spionage.h"
#include "politics/core/gs_tables.h"
#include "politics/core/pol_core_install.h"
#include "tests/events_types/ht_disaster_env.h"
#include "tests/support/command_layer.h"
#include "world/cm_law.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_town_hooks.h"
#include "world/ob_item_table.h"
#include "world/eval_price.h"
#include "world/init_city.h"

namespace {

struct Crime {
    int law;
    int32_t perpetrator, victim, place;
};
std::vector<Crime> g_covertCrimes;
std::vector<std::string> g_covertTexts;
const int kTexts[] = {4083, 4112, 4113, 4114, 4115, 5940, 5941, 5942, 5943, 5944, 5945,
                      5946, 5947, 5948, 5949, 6571, 6578, 6579, 6580};

// Every deed is recorded (no chance), through the real crime command.
int commit(int law, int32_t act, int32_t perpetrator, int32_t victim, int32_t place)
{
    g_covertCrimes.push_back({law, perpetrator, victim, place});
    Straftat s{};
    s.zeit = Jetzt;
    s.opfer = victim;
    s.taeter = perpetrator;
    s.tage = 10;
    s.typ = uint8_t(law);
    s.wert = act;
    s.ding = place;
    s.zustand = 1;
    uint8_t b[sizeof(Straftat)];
    std::memcpy(b, &s, sizeof b);
    return cm_RequestAddStraftat(b);
}

class Covert : public DisasterEnv {
protected:
    void SetUp() override
    {
        DisasterEnv::SetUp();
        pol_InstallCore();
        gs_Init();
        pol_TownHooks.commitStraftat = commit;
        g_covertCrimes.clear();
        g_covertTexts.clear();
        for (int id : kTexts)
            g_covertTexts.push_back("T" + std::to_string(id));
        for (size_t i = 0; i < g_covertTexts.size(); ++i)
            txt_Text[kTexts[i]] = g_covertTexts[i].c_str();
        taverne = gm_NewGebaeude(HTG_WIRT, town.stadt);
        ASSERT_TRUE(taverne);
        placeBuilding(town.werkstatt, 0, 0);
        placeBuilding(town.schmiede, 20000, 0);
        placeBuilding(taverne, -20000, 0);
        // The rival uses the smithy.
        town.schmiede->nutzer = town.rivale;
    }
    void TearDown() override
    {
        pol_TownHooks = PolTownHooks{};
        DisasterEnv::TearDown();
    }

public:
    static void word(HeRequest* r, int n, int32_t v) { std::memcpy(r->data + 4 * n, &v, 4); }
    HeRequest sabotage(int32_t client, int32_t target)
    {
        HeRequest r = req(HE_SABOTAGE, client, HE_F_LOCAL, -1);
        word(&r, HSB_TARGET, target);
        word(&r, HSB_COST, 300);
        return r;
    }
    HeRequest patrol()
    {
        HeRequest r = req(HE_STREIFE, stadtId, HE_F_NETWORK, -1);
        word(&r, HW_TARGET, town.werkstatt->id);
        word(&r, HW_START, town.rathaus->id);
        for (int w = 0; w < 4; ++w)
            word(&r, HW_WAYPOINTS + w, -1);
        word(&r, HW_GUARDS, meister);
        for (int g = 1; g < 4; ++g)
            word(&r, HW_GUARDS + g, -1);
        word(&r, HW_DETECTED, -1);
        return r;
    }
    bool hasBox(const char* text)
    {
        for (int n = 0; n < boxes(); ++n)
            if (boxText(n) == text)
                return true;
        return false;
    }
    static int32_t ap(uint16_t person) { return gm_GetI32(&SpielerTab[person], SP_AKTIONSPUNKTE); }
    void carry(uint16_t person, int kind)
    {
        lpObjektePROT[kind].art = OB_ITEM_KIND;
        ObjektInst* o = gm_AddObjekt(SpielerTab[person].id, kind, 1);
        ASSERT_TRUE(o);
        ob_SetItemState(o, true, 2880, -1, Jetzt);
        ASSERT_TRUE(ob_HasItem(&SpielerTab[person], kind));
    }
    // The agent of a sabotage or beating, once hired.
    Spieler* agent(int type, int word)
    {
        const HeEvent* e = first(type);
        return e ? gm_GetSpieler(he_DataWord(e, word)) : nullptr;
    }
    GebaeudeInst* taverne = nullptr;
};

// ---- Sabotage ------------------------------------------------------------------------

class SabotageEvent : public Covert {};

TEST_F(SabotageEvent, NoUserEndsBeforeTheContest)
{
    town.schmiede->nutzer = GM_NO_SPIELER;
    put(sabotage(spieler, town.schmiede->id));
    const HeEvent* e = first(HE_SABOTAGE);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->value, taverne->id) << "the agent comes from the first tavern";
    minutes(3);
    ASSERT_TRUE(agent(HE_SABOTAGE, HSB_AGENT)) << "the saboteur is hired";
    const int32_t hired = he_DataWord(first(HE_SABOTAGE), HSB_AGENT);
    minutes(20);
    EXPECT_EQ(count(HE_SABOTAGE), 0);
    EXPECT_TRUE(g_covertCrimes.empty()) << "no contest, no crime";
    EXPECT_EQ(count(HE_EVT_BRAND), 0);
    EXPECT_EQ(gm_GetSpieler(hired), nullptr) << "the agent is removed";
}

TEST_F(SabotageEvent, TheBlastRequestsAFireAndRecordsTheCrime)
{
    // Client and victim alike: the draw decides; over several orders both outcomes come.
    int blasts = 0, fails = 0;
    for (int k = 0; k < 12 && (!blasts || !fails); ++k) {
        he_FreeAll();
        g_covertCrimes.clear();
        at(3, 8, k * 3);
        put(sabotage(spieler, town.schmiede->id));
        minutes(40);
        ASSERT_EQ(count(HE_SABOTAGE), 0);
        ASSERT_EQ(g_covertCrimes.size(), 1u);
        EXPECT_EQ(g_covertCrimes[0].law, 24);
        EXPECT_EQ(g_covertCrimes[0].perpetrator, spieler);
        EXPECT_EQ(g_covertCrimes[0].victim, rivale);
        EXPECT_EQ(g_covertCrimes[0].place, town.schmiede->id);
        if (hasBox("T5941")) {
            const HeEvent* fire = first(HE_EVT_BRAND);
            ASSERT_TRUE(fire) << "the blast starts a fire";
            EXPECT_EQ(he_DataWord(fire, 0), town.schmiede->id);
            ++blasts;
        } else {
            EXPECT_TRUE(hasBox("T5944"));
            EXPECT_EQ(count(HE_EVT_BRAND), 0);
            ++fails;
        }
    }
    EXPECT_GT(blasts, 0);
    EXPECT_GT(fails, 0);
}

TEST_F(SabotageEvent, AShieldedVictimCostsTheClientAnActionPoint)
{
    carry(town.rivale, HT_ITEM_SCHUTZBRIEF);
    gm_SetI32(&SpielerTab[town.spieler], SP_AKTIONSPUNKTE, 5);
    put(sabotage(spieler, town.schmiede->id));
    minutes(40);
    EXPECT_EQ(ap(town.spieler), 4);
    EXPECT_TRUE(hasBox("T4115"));
    EXPECT_FALSE(hasBox("T5941"));
    EXPECT_TRUE(g_covertCrimes.empty());
}

TEST_F(SabotageEvent, CaughtTheEvidenceGoesToThePatrolsPerson)
{
    placeFigure(town.meister, 19000, 0);
    put(patrol());
    put(sabotage(spieler, town.schmiede->id));
    minutes(12);
    ASSERT_EQ(g_covertCrimes.size(), 1u) << "caught at the target";
    minutes(4);
    int held = 0;
    for (const Beweis& b : gs_Beweis)
        held += b.owner == stadtId && b.stId != -1;
    EXPECT_EQ(held, 1) << "the patrol's person holds the evidence";
    EXPECT_EQ(count(HE_EVT_BRAND), 0) << "no blast";
}

TEST_F(SabotageEvent, APatrolSerialNamingNoneEndsLogged)
{
    put(sabotage(spieler, town.schmiede->id));
    minutes(3);
    HeEvent* e = first(HE_SABOTAGE);
    ASSERT_TRUE(e);
    e->state = 7;
    he_SetDataWord(e, HSB_PATROL, 0x7FFF0000);
    he_SetDataWord(e, HSB_CMD, commit(24, 1, spieler, rivale, town.schmiede->id));
    step();
    cmt_TakeLog();
    he_CallRun(e);
    EXPECT_TRUE(cmt_LogHas("names no event"));
    minutes(1);
    EXPECT_EQ(count(HE_SABOTAGE), 0);
}

TEST_F(SabotageEvent, Formulas)
{
    EXPECT_TRUE(ht_SabotageSucceeds(0.5f, 0.5f));
    EXPECT_FALSE(ht_SabotageSucceeds(0.49f, 0.5f));
    EXPECT_EQ(ht_BlastStrength(0, 0), 20);
    EXPECT_EQ(ht_BlastStrength(15, 3), 26);
}

// ---- Beating and bribe ---------------------------------------------------------------

class BeatingAndBribe : public Covert {
public:
    HeRequest beating(int32_t victim)
    {
        HeRequest r = req(HE_PRUEGEL, spieler, HE_F_LOCAL, -1);
        word(&r, HPR_SITE, town.markt->id);
        word(&r, HPR_VICTIM, victim);
        word(&r, HPR_COST, 200);
        return r;
    }
    HeRequest bribe(int32_t jailer, int32_t amount)
    {
        HeRequest r = req(HE_KERKER_MEISTER_BESTECHEN, jailer, HE_F_LOCAL | HE_F_LISTED, -1);
        word(&r, HKM_PRISONER, spieler);
        word(&r, HKM_JAILER, jailer);
        word(&r, HKM_BRIBE, amount);
        return r;
    }
    static int s_brawl;
};
int BeatingAndBribe::s_brawl = 0;

TEST_F(BeatingAndBribe, BothBrawlOutcomes)
{
    ai_EventHooks.calcBrawl = [](int32_t, int32_t) { return s_brawl; };
    for (int w : {1, 0}) {
        he_FreeAll();
        g_covertCrimes.clear();
        s_brawl = w;
        gm_SetI32(&SpielerTab[town.rivale], SP_AKTIONSPUNKTE, 10);
        put(beating(rivale));
        minutes(30);
        EXPECT_EQ(count(HE_PRUEGEL), 0);
        ASSERT_EQ(g_covertCrimes.size(), 1u);
        EXPECT_EQ(g_covertCrimes[0].law, 21);
        EXPECT_EQ(g_covertCrimes[0].place, town.markt->id);
        EXPECT_EQ(ap(town.rivale), w ? 8 : 10) << "the beaten victim loses two points";
        EXPECT_TRUE(hasBox(w ? "T5946" : "T5948"));
    }
}

TEST_F(BeatingAndBribe, ShieldsOfTheVictim)
{
    ai_EventHooks.calcBrawl = [](int32_t, int32_t) { return 1; };
    carry(town.rivale, HT_ITEM_SCHUTZBRIEF);
    gm_SetI32(&SpielerTab[town.spieler], SP_AKTIONSPUNKTE, 5);
    gm_SetI32(&SpielerTab[town.rivale], SP_AKTIONSPUNKTE, 10);
    put(beating(rivale));
    minutes(30);
    EXPECT_EQ(ap(town.spieler), 4) << "704 costs the client a point";
    EXPECT_EQ(ap(town.rivale), 10) << "and the victim is not beaten";
    EXPECT_TRUE(hasBox("T4114"));
    EXPECT_TRUE(g_covertCrimes.empty());

    he_FreeAll();
    ObjektInst* o = gm_FindObjekt(gm_FirstObjekt(&SpielerTab[town.rivale]), 1, GM_FIND_PROT, HT_ITEM_SCHUTZBRIEF);
    ASSERT_TRUE(o);
    ob_SetItemState(o, false, 0, -1, Jetzt);
    carry(town.rivale, HT_ITEM_KNUEPPEL);
    put(beating(rivale));
    minutes(30);
    EXPECT_TRUE(hasBox("T4083")) << "380: the thug gives up";
    EXPECT_EQ(ap(town.rivale), 10);
}

TEST_F(BeatingAndBribe, ComputerJailer)
{
    // Favour 100, 16000 for one round: accepted below a draw of 0.85.
    EXPECT_TRUE(ht_JailerAccepts(0.84f, 100.0f, 16000, 1));
    EXPECT_FALSE(ht_JailerAccepts(0.85f, 100.0f, 16000, 1));
    EXPECT_TRUE(ht_JailerAccepts(0.34f, 100.0f, 16000, 2));
    EXPECT_FALSE(ht_JailerAccepts(0.35f, 100.0f, 16000, 2)) << "two rounds cost twice";
    EXPECT_FALSE(ht_JailerAccepts(0.0f, 100.0f, 1 << 30, 0)) << "no rounds left: refused, no division";

    // No rounds left in the game: text 6580 after the jailer's wait.
    SpielerTab[town.spieler].abwesend = 0;
    put(bribe(rivale, 16000));
    ASSERT_EQ(count(HE_KERKER_MEISTER_BESTECHEN), 1);
    // A listed event runs every frame.
    he_RunListed();
    EXPECT_EQ(count(HE_KERKER_MEISTER_BESTECHEN), 1) << "the jailer thinks it over";
    minutes(75);
    he_RunListed();
    step();
    EXPECT_EQ(count(HE_KERKER_MEISTER_BESTECHEN), 0);
    EXPECT_TRUE(hasBox("T6580"));
    EXPECT_FALSE(hasBox("T6579"));
}

// ---- Feast ---------------------------------------------------------------------------

class WorkersFeast : public Covert {
public:
    int32_t relation() { return SpielerBeziehung[town.spieler][town.meister]; }
};

TEST_F(WorkersFeast, TwentyForEveryThousand)
{
    EXPECT_EQ(ht_FeastChange(999, 1000), 0);
    EXPECT_EQ(ht_FeastChange(2500, 1000), 40);
    EXPECT_EQ(ht_FeastChange(2500, 0), 0);
    ASSERT_EQ(gm_Arbeitsplatz(&SpielerTab[town.meister]), town.schmiede);
    for (int32_t spent : {999, 2500}) {
        he_FreeAll();
        const int32_t before = relation();
        HeRequest r = req(HE_GELAGE, spieler, HE_F_LOCAL, town.schmiede->id);
        word(&r, HGL_SPENT, eval_Credits2Geld(spent, init_StadtIndex));
        put(r);
        minutes(239);
        EXPECT_EQ(count(HE_GELAGE), 1) << "four hours";
        minutes(2);
        EXPECT_EQ(count(HE_GELAGE), 0);
        EXPECT_EQ(relation() - before, spent < 1000 ? 0 : 40);
        EXPECT_TRUE(hasBox("T6571")) << "the message comes either way";
    }
}

// ---- The base list -------------------------------------------------------------------

TEST(BaseRegistration, TheTypesInOrderAndTheirDisplays)
{
    const int order[] = {2,  6,  7,  15, 16, 17, 18, 19, 20, 21,  22,  23,  25,  24,  26,  27,  28,  30,  32,
                         33, 31, 35, 36, 37, 38, 39, 40, 49, 50,  51,  52,  56,  57,  58,  59,  60,  61,  62,
                         63, 64, 72, 73, 78, 79, 80, 108, 110, 113, 114, 115, 117, 124, 131, 132, 133, 166};
    std::vector<int> built;
    for (int t : order)
        built.push_back(t);
    // The list holds the Part's types that are built, in its order, without 29.
    int at = 0;
    for (int n = 0; n < ht_BaseTypeCount(); ++n) {
        const int t = ht_BaseType(n);
        EXPECT_NE(t, 29);
        while (at < int(built.size()) && built[size_t(at)] != t)
            ++at;
        ASSERT_LT(at, int(built.size())) << "type " << t << " out of order";
    }
    for (int t : {17, 23, 24, 25, 26, 56, 57})
        EXPECT_TRUE(std::find(built.begin(), built.end(), t) != built.end());
}

}  // namespace
