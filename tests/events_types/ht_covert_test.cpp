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
#include "events/types/ht_ambush.h"
#include "events/types/ht_burglary.h"
#include "events/types/ht_citywatch.h"
#include "events/types/ht_kidnap.h"
#include "events/types/ht_transport.h"
#include "events/types/ht_covert.h"
#include "events/types/ht_fire.h"
#include "events/types/ht_hints.h"
#include "events/types/ht_spionage.h"
#include "politics/core/gs_tables.h"
#include "politics/core/pol_core_install.h"
#include "tests/events_types/ht_disaster_env.h"
#include "tests/support/command_layer.h"
#include "events/hooks/cut_event_hooks.h"
#include "world/hooks/cut_command_hooks.h"
#include "world/cm_building.h"
#include "world/cm_law.h"
#include "events/core/he_protection.h"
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

// Plays covert orders (sabotage, beating, bribe, feast, kidnapping, burglary, ambush, attack)
// through their event handlers and checks the formulas behind them, then the order of the base
// type list. A test fills a request's numbered data words, hands it to put, moves the clock with
// minutes, and reads what is left: events by count, message boxes by text, and crimes noted by a
// replacement hook. Hooks, person records, texts and the crime list are global, so Covert sets
// them up for each test, and loops inside a test clear events and crimes themselves. Listed events
// also need he_RunListed.
struct Crime {
    int law;
    int32_t perpetrator, victim, place;
};
// Filled by commit alone, in order of the deeds. Tests with several orders must clear it between
// them, or a check for exactly one crime would count earlier ones.
std::vector<Crime> g_covertCrimes;
// Owns the characters that txt_Text points at, so it has to outlive every lookup of a text and
// must not be resized once the pointers are taken.
std::vector<std::string> g_covertTexts;
const int kTexts[] = {4083, 4084, 4112, 4113, 4114, 4115, 5940, 5941, 5942, 5943, 5944, 5945, 5946, 5947,
                      5948, 5949, 6571, 6578, 6579, 6580, 6588, 6589, 6590, 6591, 6594, 6603, 6612, 6613,
                      6618, 6630, 6631, 6632, 6633, 6634, 6635, 6648, 6789, 6790};

// Every deed is recorded (no chance), through the real crime command.
int commit(int law, int32_t act, int32_t perpetrator, int32_t victim, int32_t place)
{
    // Noted before the command is sent, so a test sees the deed even if the command has not run
    // yet. The law is kept here at full width, while the record below narrows it to one byte.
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
    // The caller gets the command's own result. The patrol test stores it in the event as the
    // command to wait for.
    return cm_RequestAddStraftat(b);
}

class Covert : public DisasterEnv {
protected:
    void SetUp() override
    {
        DisasterEnv::SetUp();
        pol_InstallCore();
        gs_Init();
        // Set after pol_InstallCore, so that nothing installed there can take the recorder's
        // place.
        pol_TownHooks.commitStraftat = commit;
        g_covertCrimes.clear();
        g_covertTexts.clear();
        // Each text becomes its own number, for example "T5941", so a box can be recognised
        // without the real wording. The strings are all built before the next loop takes pointers:
        // a push_back that grows the vector moves the strings, and pointers taken earlier would
        // dangle.
        for (int id : kTexts)
            g_covertTexts.push_back("T" + std::to_string(id));
        for (size_t i = 0; i < g_covertTexts.size(); ++i)
            txt_Text[kTexts[i]] = g_covertTexts[i].c_str();
        taverne = gm_NewGebaeude(HTG_WIRT, town.stadt);
        ASSERT_TRUE(taverne);
        // The three buildings stand on one line, the workshop in the middle and the others 20000
        // to either side. The patrol test relies on the smithy's place when it puts a guard near
        // it.
        placeBuilding(town.werkstatt, 0, 0);
        placeBuilding(town.schmiede, 20000, 0);
        placeBuilding(taverne, -20000, 0);
        // The rival uses the smithy.
        town.schmiede->nutzer = town.rivale;
    }
    void TearDown() override
    {
        // Puts the default hooks back, so that a later test in the same program does not record
        // into this list.
        pol_TownHooks = PolTownHooks{};
        DisasterEnv::TearDown();
    }

public:
    // Writes word n at byte 4 * n, so word 3 fills bytes 12 to 15. The copy avoids an unaligned
    // write into the byte array. The caller must keep n inside the request's data.
    static void word(HeRequest* r, int n, int32_t v) { std::memcpy(r->data + 4 * n, &v, 4); }
    // The value is left at -1 on purpose: the event is expected to choose the tavern itself, and
    // the first sabotage test checks that it did.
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
        // Unused waypoints and guard places are written as -1, since a word left at 0 is not the
        // same as an empty one. Only the first guard is filled, and the city is the client, so it
        // is the city that later holds the evidence.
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
    // A box whose text begins so (a text followed by a list).
    bool hasBoxStarting(const char* text)
    {
        // rfind with start position 0 can match only at the very beginning, which makes it a
        // prefix test that does not search the rest of the text.
        for (int n = 0; n < boxes(); ++n)
            if (boxText(n).rfind(text, 0) == 0)
                return true;
        return false;
    }
    static int32_t ap(uint16_t person) { return gm_GetI32(&SpielerTab[person], SP_AKTIONSPUNKTE); }
    void carry(uint16_t person, int kind)
    {
        // The prototype must be an item kind before its object is given a state. The closing check
        // on ob_HasItem makes a useless shield show up here instead of as a puzzling result later.
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        lpObjektePROT[kind].art = OB_ITEM_KIND;
        ObjektInst* o = gm_AddObjekt(SpielerTab[person].id, kind, 1);
        ASSERT_TRUE(o);
        ob_SetItemState(o, true, 2880, -1, Jetzt);
        ASSERT_TRUE(ob_HasItem(&SpielerTab[person], kind));
    }
    // The agent of a sabotage or beating, once hired.
    Spieler* agent(int type, int word)
    {
        // The word argument is the index of the data word holding the agent's id, which differs by
        // event type. Without a running event of that type the result is null.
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
    EXPECT_EQ(+e->value, +taverne->id) << "the agent comes from the first tavern";
    minutes(3);
    ASSERT_TRUE(agent(HE_SABOTAGE, HSB_AGENT)) << "the saboteur is hired";
    // The id is copied now because the event is gone at the end of the test, and the last check
    // still has to ask whether this person exists.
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
    // Runs until both outcomes were seen, at most 12 orders. Each starts three minutes after the
    // last, from 8:00 to 8:33 at the latest, so they do not all begin at the same clock time.
    for (int k = 0; k < 12 && (!blasts || !fails); ++k) {
        // A fire left by an earlier blast would make the check for no fire fail in a later,
        // unsuccessful order.
        he_FreeAll();
        g_covertCrimes.clear();
        at(3, 8, k * 3);
        put(sabotage(spieler, town.schmiede->id));
        minutes(40);
        ASSERT_EQ(count(HE_SABOTAGE), 0);
        ASSERT_EQ(g_covertCrimes.size(), 1u);
        EXPECT_EQ(+g_covertCrimes[0].law, 24);
        // The crime names the client who ordered the deed, not the hired agent, and it is recorded
        // whether or not the blast succeeds.
        EXPECT_EQ(+g_covertCrimes[0].perpetrator, spieler);
        EXPECT_EQ(+g_covertCrimes[0].victim, rivale);
        EXPECT_EQ(+g_covertCrimes[0].place, +town.schmiede->id);
        if (hasBox("T5941")) {
            const HeEvent* fire = first(HE_EVT_BRAND);
            ASSERT_TRUE(fire) << "the blast starts a fire";
            EXPECT_EQ(he_DataWord(fire, 0), +town.schmiede->id);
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
    // The rival is shielded because he is the smithy's user, set in SetUp, and so counts as the
    // victim of an attack on that building. The client's points go from 5 to 4, and the order ends
    // with neither blast nor crime.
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
    // The guard stands 1000 short of the smithy at 20000, close to where the saboteur must go. The
    // patrol is created first, so it is already there when the sabotage starts.
    placeFigure(town.meister, 19000, 0);
    put(patrol());
    put(sabotage(spieler, town.schmiede->id));
    minutes(12);
    ASSERT_EQ(g_covertCrimes.size(), 1u) << "caught at the target";
    minutes(4);
    int held = 0;
    // Counts only filled entries: an stId of -1 marks a free one. The owner is the city, which is
    // the patrol's client, and not the guard who was placed.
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
    // Puts the event straight into the state under test with a serial that belongs to no event.
    // The real commit supplies a valid command result, so the patrol serial is the only thing
    // wrong.
    e->state = 7;
    he_SetDataWord(e, HSB_PATROL, 0x7FFF0000);
    he_SetDataWord(e, HSB_CMD, commit(24, 1, spieler, rivale, town.schmiede->id));
    step();
    // Empties the log after the crime command has run, so the message found next can come only
    // from this one handler call.
    cmt_TakeLog();
    he_CallRun(e);
    EXPECT_TRUE(cmt_LogHas("names no event"));
    minutes(1);
    EXPECT_EQ(count(HE_SABOTAGE), 0);
}

TEST_F(SabotageEvent, Formulas)
{
    // Equal values count as success, so the limit itself belongs to the successful side. Blast
    // strength starts at 20 even when both inputs are 0.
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
    // The jailer is the client here and the prisoner appears only as a data word. The listed flag
    // means the event is run through he_RunListed, which is why the test calls that itself.
    HeRequest bribe(int32_t jailer, int32_t amount)
    {
        HeRequest r = req(HE_KERKER_MEISTER_BESTECHEN, jailer, HE_F_LOCAL | HE_F_LISTED, -1);
        word(&r, HKM_PRISONER, spieler);
        word(&r, HKM_JAILER, jailer);
        word(&r, HKM_BRIBE, amount);
        return r;
    }
    // The brawl hook is a lambda without captures, so it cannot see the loop variable of the test.
    // This static carries the wanted outcome to it.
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
        EXPECT_EQ(+g_covertCrimes[0].law, 21);
        EXPECT_EQ(int32_t(g_covertCrimes[0].place), +town.markt->id);
        // Outcome 1 takes the rival from 10 to 8, outcome 0 leaves him at 10. The points are reset
        // at the top of each pass so the second does not start from the first one's loss.
        EXPECT_EQ(ap(town.rivale), w ? 8 : 10) << "the beaten victim loses two points";
        EXPECT_TRUE(hasBox(w ? "T5946" : "T5948"));
    }
}

TEST_F(BeatingAndBribe, ShieldsOfTheVictim)
{
    // The brawl is fixed to the outcome that beats the victim, so points still at 10 can only be
    // the work of the shield.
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
    // Switches the letter off before the second item is tried. Were it still active, it could stop
    // the order first and hide what the other item does.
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
    // With the same sum over two rounds the limit drops from 0.85 to 0.35: 16000 for one round
    // against 8000 for each of two. The pairs 0.84 and 0.85, 0.34 and 0.35 show that the limit
    // itself is refused.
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
    // Moves the clock past the jailer's wait. The listed event then acts in he_RunListed, and step
    // carries out the commands it sent.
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
    // The table is read by row and column, client first and worker second, so this is one
    // direction only and swapping the indexes reads another entry.
    int32_t relation() { return SpielerBeziehung[town.spieler][town.meister]; }
};

TEST_F(WorkersFeast, TwentyForEveryThousand)
{
    // Only whole thousands count: 2500 holds two, giving 2 * 20 = 40, and 999 holds none. A unit
    // of 0 gives no change instead of a division by zero.
    EXPECT_EQ(ht_FeastChange(999, 1000), 0);
    EXPECT_EQ(ht_FeastChange(2500, 1000), 40);
    EXPECT_EQ(ht_FeastChange(2500, 0), 0);
    // The feast is held for the smithy, so the relation checked below can change only if this
    // person really works there.
    ASSERT_EQ(gm_Arbeitsplatz(&SpielerTab[town.meister]), +town.schmiede);
    for (int32_t spent : {999, 2500}) {
        he_FreeAll();
        const int32_t before = relation();
        HeRequest r = req(HE_GELAGE, spieler, HE_F_LOCAL, town.schmiede->id);
        word(&r, HGL_SPENT, eval_Credits2Geld(spent, init_StadtIndex));
        put(r);
        // 239 minutes is one short of the four hours and 241 is one past them, so the pair pins
        // the length from both sides.
        minutes(239);
        EXPECT_EQ(count(HE_GELAGE), 1) << "four hours";
        minutes(2);
        EXPECT_EQ(count(HE_GELAGE), 0);
        EXPECT_EQ(relation() - before, spent < 1000 ? 0 : 40);
        EXPECT_TRUE(hasBox("T6571")) << "the message comes either way";
    }
}


// ---- Kidnapping ----------------------------------------------------------------------

class KidnapEvents : public Covert {
public:
    HeRequest raid(int32_t victim, int32_t target, int32_t den)
    {
        HeRequest r = req(HE_ENTFUEHREN, spieler, HE_F_LOCAL, den);
        word(&r, HK_VICTIM, victim);
        word(&r, HK_TARGET, target);
        word(&r, HK_DEN, den);
        // The gang is listed in extra, with -1 for an empty place. A place left at 0 would not be
        // marked empty.
        for (int32_t& x : r.extra)
            x = -1;
        r.extra[0] = meister;
        return r;
    }
    GebaeudeInst* den()
    {
        GebaeudeInst* g = town.schmiede;
        int32_t none = -1;
        // Marks the cell as empty with -1, the value that ht_DenPrisoner is expected to return
        // when nobody is held.
        std::memcpy(reinterpret_cast<uint8_t*>(g) + GEB_GEFANGENER, &none, 4);
        return g;
    }
    void strong(uint16_t person, int a3)
    {
        SpielerTab[person].attribut[3] = uint8_t(a3);
    }
};

TEST_F(KidnapEvents, Formulas)
{
    // The chance is not cut off at 1: 1.2 and 11 come back as they are. A second argument of 0
    // yields 0 and no division.
    EXPECT_FLOAT_EQ(ht_KidnapChance(200, 2, 0, 100), 1.2f);
    EXPECT_FLOAT_EQ(ht_KidnapChance(10, 1, 0, 0), 11.0f) << "a victim's attribute 0 counts as 1";
    EXPECT_EQ(ht_KidnapChance(10, 0, 0, 5), 0.0f);
    EXPECT_EQ(ht_RansomDemand(2000000, 5), 160400);
    EXPECT_EQ(ht_RansomDemand(100000, 1), 2000);
    int paid = 0;
    for (int d = 0; d < 100; ++d)
        paid += ht_RansomPaid(d);
    EXPECT_EQ(paid, 79) << "79 of 100 ransoms are paid";
}

TEST_F(KidnapEvents, ShieldedVictimAndAGangMemberWithoutFigure)
{
    GebaeudeInst* g = den();
    // Strength 250 against 1 favours the raid heavily, so its failure points to the victim's item
    // and not to a weak gang.
    strong(town.meister, 250);
    strong(town.rivale, 1);
    // The member has no figure: he counts as arrived at once.
    SpielerTab[town.meister].hFigur = 0;
    carry(town.rivale, 380);
    put(raid(rivale, town.werkstatt->id, g->id));
    minutes(35);
    EXPECT_EQ(count(HE_ENTFUEHREN), 0);
    EXPECT_TRUE(hasBox("T4084")) << "380 protects";
    EXPECT_EQ(ht_DenPrisoner(g), -1);
    EXPECT_EQ(count(HE_SPIELER_ENTFUEHRT), 0);
}

TEST_F(KidnapEvents, TakenHeldFiveRoundsAndReleased)
{
    GebaeudeInst* g = den();
    strong(town.meister, 250);
    strong(town.rivale, 1);
    SpielerTab[town.meister].hFigur = 0;
    put(raid(rivale, town.werkstatt->id, g->id));
    minutes(35);
    ASSERT_EQ(ht_DenPrisoner(g), rivale) << "the victim is in the cell";
    EXPECT_EQ(+SpielerTab[town.rivale].abwesend, 5);
    ASSERT_EQ(count(HE_SPIELER_ENTFUEHRT), 1);
    EXPECT_TRUE(hasBox("T6588"));
    // A second raid by the den ends at once.
    put(raid(meister, town.werkstatt->id, g->id));
    minutes(1);
    EXPECT_EQ(count(HE_ENTFUEHREN), 0);
    // The rounds are counted down by hand, because he_RunRoundEndEvents runs the events only. The
    // handler sees 5, 4, 3, 2 and 1 rounds left and holds on each time; the sixth call, after the
    // loop, sees 0 and releases.
    for (int round = 0; round < 5; ++round) {
        he_RunRoundEndEvents();
        step();
        EXPECT_EQ(count(HE_SPIELER_ENTFUEHRT), 1) << "held in round " << round;
        --SpielerTab[town.rivale].abwesend;
    }
    he_RunRoundEndEvents();
    step();
    EXPECT_EQ(count(HE_SPIELER_ENTFUEHRT), 0) << "released at the round end after the fifth";
    EXPECT_EQ(ht_DenPrisoner(g), -1);
}

TEST_F(KidnapEvents, PaidRansomFreesAtOnce)
{
    GebaeudeInst* g = den();
    std::memcpy(reinterpret_cast<uint8_t*>(g) + GEB_GEFANGENER, &rivale, 4);
    SpielerTab[town.rivale].abwesend = 4;
    int paid = 0, refused = 0;
    for (int k = 0; k < 12 && (!paid || !refused); ++k) {
        he_FreeAll();
        // Prisoner and absence are set again in every pass, since a paid ransom clears both. An
        // absence of 0 afterwards is therefore the sign that this pass was paid.
        std::memcpy(reinterpret_cast<uint8_t*>(g) + GEB_GEFANGENER, &rivale, 4);
        SpielerTab[town.rivale].abwesend = 4;
        HeRequest r = req(HE_LOESEGELD, rivale, HE_F_LOCAL | HE_F_LISTED, g->id);
        word(&r, HL_VICTIM, rivale);
        word(&r, HL_KIDNAPPER, spieler);
        word(&r, HL_RANSOM, 500);
        at(3, 8, k);
        put(r);
        minutes(70);
        he_RunListed();
        step();
        he_RunListed();
        step();
        EXPECT_EQ(count(HE_LOESEGELD), 0);
        if (SpielerTab[town.rivale].abwesend == 0) {
            EXPECT_EQ(ht_DenPrisoner(g), -1) << "paid: free at once";
            EXPECT_TRUE(hasBox("T6612"));
            ++paid;
        } else {
            EXPECT_TRUE(hasBox("T6613"));
            ++refused;
        }
    }
    // Only a payment is required to occur. A refusal is checked when one comes up, but 12 draws
    // need not contain one.
    EXPECT_GT(paid, 0);
}

// ---- Burglary ------------------------------------------------------------------------

class BurglaryEvents : public Covert {};

TEST_F(BurglaryEvents, Formulas)
{
    EXPECT_FLOAT_EQ(ht_BurglaryChance(-1, 0), 0.001f) << "no record: only an unguarded target, rarely";
    EXPECT_LT(ht_BurglaryChance(-1, 1), 0.0f);
    EXPECT_FLOAT_EQ(ht_BurglaryChance(80, 100), 0.8f - 0.35f);
    // 2880 minutes are 2 * 24 * 60, the upper limit. The call with zeros reaches the same limit
    // because both are raised to 1 before use.
    EXPECT_EQ(ht_WatchMinutes(10, 1, 1), 2880) << "at most two days";
    EXPECT_EQ(ht_WatchMinutes(1, 252, 2), 60);
    EXPECT_EQ(ht_WatchMinutes(0, 0, 1), 2880) << "size and attribute held at 1";
}

TEST_F(BurglaryEvents, AWatchRecordIsUsedUpByTheBreakIn)
{
    // A watch on the target, then a break-in with the record it left.
    HeRequest w = req(HE_GEB_SPIONAGE, spieler, HE_F_LOCAL, town.werkstatt->id);
    word(&w, HB_TARGET, town.schmiede->id);
    word(&w, HB_HOME, town.werkstatt->id);
    for (int32_t& x : w.extra)
        x = -1;
    w.extra[0] = meister;
    put(w);
    // Covers the longest possible watch of 2880 minutes plus 12 for the steps around it, so the
    // event must be over whatever length was worked out.
    minutes(12 + 2880);
    EXPECT_EQ(count(HE_GEB_SPIONAGE), 0);
    ObjektInst* record = ht_SpyRecord(town.werkstatt, town.schmiede->id);
    ASSERT_TRUE(record) << "the watch leaves its record";
    EXPECT_GE(+gm_GetU8(record, 41), 2);

    // The break-in reuses the watch's target, home and thief. Target and home have to match,
    // because the record is looked up by exactly these two.
    HeRequest b = w;
    b.type = HE_EINBRUCH;
    put(b);
    minutes(25);
    EXPECT_EQ(count(HE_EINBRUCH), 0);
    ASSERT_EQ(g_covertCrimes.size(), 1u) << "the crime is recorded either way";
    EXPECT_EQ(+g_covertCrimes[0].law, 23);
    EXPECT_EQ(ht_SpyRecord(town.werkstatt, town.schmiede->id), nullptr) << "the record is used up";
    EXPECT_TRUE(hasBoxStarting("T6630") || hasBox("T6631"));
}

TEST_F(BurglaryEvents, ThiefListWithRepeatsEndsLogged)
{
    HeRequest b = req(HE_EINBRUCH, spieler, HE_F_LOCAL, town.werkstatt->id);
    word(&b, HB_TARGET, town.schmiede->id);
    word(&b, HB_HOME, town.werkstatt->id);
    for (int32_t& x : b.extra)
        x = -1;
    // The two equal entries have empty places between them, so a check of neighbours alone would
    // miss the repeat. The event must stop before any crime is recorded.
    b.extra[0] = b.extra[3] = meister;
    cmt_TakeLog();
    put(b);
    minutes(2);
    EXPECT_EQ(count(HE_EINBRUCH), 0);
    EXPECT_TRUE(cmt_LogHas("listed twice"));
    EXPECT_TRUE(g_covertCrimes.empty());
}

TEST_F(BurglaryEvents, AProtectedTargetIsNeverRobbed)
{
    // Handlers that do nothing keep the protection event exactly as the test sets it. Its value is
    // the smithy's id, which ties it to the target.
    ASSERT_EQ(he_RegisterType(HE_SCHUTZGELD, [](HeEvent*) {}, [](HeEvent*) {}), 0);
    HeEvent* guard = make(req(HE_SCHUTZGELD, rivale, HE_F_LOCAL, town.schmiede->id));
    ASSERT_TRUE(guard);
    guard->state = 1;
    // Day 90 lies far beyond the five break-ins of 25 minutes each, so the guard event does not
    // come due while they run.
    guard->runTime = GameTime{90, 0, 0, 0};
    // A record that knows everything of an unguarded target: robbed but for the protection.
    uint8_t block[28] = {};
    // The record is laid out by hand: the time in bytes 0 to 13, the target's id in 14 to 17 and
    // the knowledge in byte 27. The rest stays 0.
    std::memcpy(block, &Jetzt, 14);
    gm_SetI32(block, 14, town.schmiede->id);
    block[27] = 100;
    cm_RequestSetSpionage(town.werkstatt->id, block);
    step();
    // One failed break-in could be bad luck. Five failures in a row with full knowledge of the
    // target make the protection the likely cause.
    for (int k = 0; k < 5; ++k) {
        g_covertCrimes.clear();
        HeRequest b = req(HE_EINBRUCH, spieler, HE_F_LOCAL, town.werkstatt->id);
        word(&b, HB_TARGET, town.schmiede->id);
        word(&b, HB_HOME, town.werkstatt->id);
        for (int32_t& x : b.extra)
            x = -1;
        b.extra[0] = meister;
        put(b);
        minutes(25);
        EXPECT_EQ(g_covertCrimes.size(), 1u) << "the crime is recorded all the same";
        EXPECT_FALSE(hasBoxStarting("T6630")) << "never robbed";
        EXPECT_TRUE(hasBox("T6631"));
    }
}

// ---- Ambush and attack ---------------------------------------------------------------

class AmbushAttack : public Covert {};

TEST_F(AmbushAttack, FarAndNearCarts)
{
    // Mean attribute 42..83: t = 1.
    for (int mean : {42, 83}) {
        // For a far cart both ends are shut out: 200 and 750 are refused, 201 and 749 taken. Means
        // 42 and 83 must behave alike, as the two ends of the range that shares one t.
        EXPECT_FALSE(ht_AmbushTakes(mean, 200, false));
        EXPECT_TRUE(ht_AmbushTakes(mean, 201, false));
        EXPECT_TRUE(ht_AmbushTakes(mean, 749, false));
        EXPECT_FALSE(ht_AmbushTakes(mean, 750, false));
        EXPECT_TRUE(ht_AmbushTakes(mean, 5, true)) << "a near cart always";
        EXPECT_TRUE(ht_AmbushTakes(mean, 5000, true));
    }
    EXPECT_FALSE(ht_AmbushTakes(252, 5000, false)) << "t = 6: near carts only";
    int without = 0, with = 0;
    // Going through all draws from 0 to 99 turns the yes or no answer into an exact percentage,
    // with no randomness in the test.
    for (int d = 0; d < 100; ++d) {
        without += ht_AmbushStrikes(d, false);
        with += ht_AmbushStrikes(d, true);
    }
    EXPECT_EQ(without, 19);
    EXPECT_EQ(with, 69);
}

TEST_F(AmbushAttack, NoDefendersTakesTheLootAtOnce)
{
    cut_EventHooks.beute = [](int32_t, int32_t, int32_t, int32_t) { return int32_t(77); };
    // Nobody works at the target; draws until the attack goes on.
    HeRequest a = req(HE_ANGRIFF, spieler, HE_F_LOCAL, town.werkstatt->id);
    word(&a, HA_TARGET, g69->id);
    word(&a, HA_HOME, town.werkstatt->id);
    for (int32_t& x : a.extra)
        x = -1;
    a.extra[0] = meister;
    bool looted = false;
    // An attack that is called off also ends within the 15 minutes, so the event count alone does
    // not show success. The loop tries up to ten start times and stops at the first box that
    // reports loot.
    for (int k = 0; k < 10 && !looted; ++k) {
        he_FreeAll();
        at(3, 8, k);
        put(a);
        minutes(15);
        EXPECT_EQ(count(HE_ANGRIFF), 0);
        looted = hasBox("T7253");
    }
    EXPECT_TRUE(looted);
}

// ---- The base list -------------------------------------------------------------------

TEST(BaseRegistration, TheTypesInOrderAndTheirDisplays)
{
    // The order is deliberately not sorted: 25 comes before 24, and 32 and 33 before 31. A new
    // type has to be entered at its place in the list, and the count of 56 below changes with it.
    const int order[] = {2,  6,  7,  15, 16, 17, 18, 19, 20, 21,  22,  23,  25,  24,  26,  27,  28,  30,  32,
                         33, 31, 35, 36, 37, 38, 39, 40, 49, 50,  51,  52,  56,  57,  58,  59,  60,  61,  62,
                         63, 64, 72, 73, 78, 79, 80, 108, 110, 113, 114, 115, 117, 124, 131, 132, 133, 166};
    ASSERT_EQ(ht_BaseTypeCount(), 56);
    for (int n = 0; n < 56; ++n)
        EXPECT_EQ(ht_BaseType(n), order[n]) << "row " << n + 1;
    // The display entries of the base types keep the list's order.
    const int shown[] = {20, 21, 22, 40, 60, 63, 64, 72, 73, 108, 117};
    std::vector<int> seen;
    // Picks the base types out of the whole display table in table order and skips the others. A
    // missing, repeated or misplaced entry makes the two lists differ.
    for (int n = 0; n < ht_DisplayEntryCount(); ++n)
        for (int t : shown)
            if (ht_DisplayEntryType(n) == t)
                seen.push_back(t);
    EXPECT_EQ(seen, std::vector<int>(std::begin(shown), std::end(shown)));
}

TEST_F(Covert, AFullDisplayTableKeepsTheListsResult)
{
    // A full table refuses every entry; the types register all the same.
    sv_HeTypesHooks.registerHeDisplay = [](int, const char*, int, int, int) { return 0; };
    EXPECT_EQ(he_RegisterDisplays(), 0);
    EXPECT_EQ(he_RegisterBaseHandlers(), 0);
    // Shuts the event system down and starts it again with the refusing hook still in place, so
    // the full start-up is tested and not just the two register calls above.
    he_Exit();
    EXPECT_EQ(he_Init(), 0);
    for (int t : {23, 24, 25, 26, 56, 57, 60, 61, 62, 63, 64, 72, 73, 117, 17})
        EXPECT_TRUE(he_TypeUsable(t)) << t;
    EXPECT_FALSE(he_RunHandler(29)) << "type 29 stays free";
}

}  // namespace
