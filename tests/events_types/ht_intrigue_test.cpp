// Politics and intrigue on the tiny town: the strolling politicians and candidates,
// protection money and inspections, pickpockets, threats and pamphlets, extortion
// and insults, run through the real command layer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/texts.h"
#include "world/hooks/cut_command_hooks.h"
#include "world/hooks/pol_command_hooks.h"
#include "events/core/he_protection.h"
#include "events/hooks/pol_intrigue_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_hooks.h"
#include "events/types/ht_intrigue.h"
#include "events/types/ht_property.h"
#include "tests/events_types/ht_env.h"
#include "tests/events_types/ht_recorder.h"
#include "world/cm_law.h"
#include "world/ob_item_table.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_events.h"
#include "world/cm_person.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_town_hooks.h"

namespace {

// Shared fixture of the test groups below, which mostly take it over under another name. Requests
// go in through put(), time moves through clock() and runTo(), and the results are read from the
// event pool, the person table and the recorded crimes.
class Intrigue : public HtEnv {
public:
    void SetUp() override
    {
        HtEnv::SetUp();
        pol_IntrigueHooks = PolIntrigueHooks{};
        // Stands in for the crime register: it keeps type, culprit and victim for the tests and
        // reports success with 1.
        pol_TownHooks.commitStraftat = [](int type, int32_t, int32_t by, int32_t against, int32_t) {
            crimes.push_back({type, by, against});
            return 1;
        };
        crimes.clear();
        // Every text the boxes use, as "T<id>".
        s_texts.clear();
        // The list is filled completely before any pointer is taken from it. Short strings keep
        // their characters inside the string object, so a reallocation during filling would leave
        // txt_Text pointing at freed memory.
        s_texts.reserve(20000);
        for (int id = 5000; id < 18000; ++id)
            s_texts.push_back("T" + std::to_string(id));
        for (int id = 5000; id < 18000; ++id)
            txt_Text[id] = s_texts[size_t(id - 5000)].c_str();
        txt_Ready = 1;
        // The count has to reach past the highest text used, 17999; a larger count is left alone.
        if (txt_Count < 18000)
            txt_Count = 18000;
        // Workshops worth about 100,000.
        lpGebaeudePROT[town.werkstatt->prot].grundWert = 26;
        // The base value belongs to the prototype, so it changes the worth of every building that
        // shares it, not just this workshop.
        lpGebaeudePROT[town.schmiede->prot].grundWert = 26;
        // A stand-in scene model for every building (the walkers visit only those).
        for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
            if (lpGebaeudeINST[i].prot && !lpGebaeudeINST[i].hNode)
                lpGebaeudeINST[i].hNode = uint32_t(5000 + i);
    }
    // The text pointers are cleared because the next SetUp destroys the strings behind them, and
    // the hooks are reset so that they do not reach tests with other fixtures.
    void TearDown() override
    {
        for (int id = 5000; id < 18000; ++id)
            txt_Text[id] = nullptr;
        pol_IntrigueHooks = PolIntrigueHooks{};
        pol_TownHooks.commitStraftat = nullptr;
        pol_CommandHooks.beweis = nullptr;
        cut_CommandHooks = CutCommandHooks{};
        HtEnv::TearDown();
    }
    void put(HeRequest r)
    {
        uint8_t wire[HE_REQUEST_BYTES];
        he_PackRequest(&r, wire);
        ASSERT_NE(cm_RequestCreateHE(wire), -1);
        step();
    }
    // Word n occupies bytes 4n to 4n + 3 of the request data. Word 10 thus ends at byte 43, just
    // before the attempt counter the pickpocket test reads at byte 44.
    static void word(HeRequest* r, int n, int32_t v) { std::memcpy(r->data + 4 * n, &v, 4); }
    // Jumps to the time in a single command and then lets whatever it caused execute. Times in
    // between are not visited; use runTo() for those.
    void clock(int32_t day, int hour, int minute)
    {
        cmt_Run(lks_SetTime(day, hour, minute));
        step();
    }
    // The clock by minutes from now to the time given.
    void runTo(int32_t day, int hour, int minute, int stride = 1)
    {
        int m = (Jetzt.tag * 24 + Jetzt.stunde) * 60 + Jetzt.minute;
        const int end = (day * 24 + hour) * 60 + minute;
        while (m < end) {
            // The last stride is cut so that the end is hit exactly. From 10:00 to 16:59 in
            // strides of 30, the clock goes 10:30 up to 16:30 and then to 16:59. A time already
            // reached moves nothing.
            m = m + stride > end ? end : m + stride;
            clock(m / 1440, m / 60 % 24, m % 60);
        }
    }
    HeEvent* first(int type) { return he_FindFirst(1, HE_KEY_TYPE, type); }
    static int executed(int commandType)
    {
        int n = 0;
        for (const HtExecuted& x : ht_Stream())
            n += x.record.type == commandType;
        return n;
    }
    // The boxes (type 17) sent to a person since the last call, by their text's start.
    int boxesTo(int32_t id)
    {
        // Walks the whole pool and counts the boxes standing there at this moment. Nothing is
        // remembered between calls, so a box that was freed is no longer counted.
        int n = 0;
        for (int s = 0; s < HE_POOL; ++s)
            if (const HeEvent* e = he_Slot(s))
                n += e->type == HE_MESSAGEBOX && e->personId == id;
        return n;
    }
    int8_t rel(int32_t a, int32_t b)
    {
        // The table is addressed by table index, not by person id. The row is the person who holds
        // the opinion, so rel(a, b) and rel(b, a) are separate values. Both ids must name existing
        // persons.
        return SpielerBeziehung[gm_GetSpieler(a)->index][gm_GetSpieler(b)->index];
    }
    Spieler& sp(int32_t id) { return *gm_GetSpieler(id); }
    struct Crime {
        int type;
        int32_t by, against;
    };
    // Static because the crime hook captures nothing; SetUp empties it for each test.
    static std::vector<Crime> crimes;
    static std::vector<std::string> s_texts;
};
std::vector<Intrigue::Crime> Intrigue::crimes;
std::vector<std::string> Intrigue::s_texts;

// ---- PoliticianWalks -------------------------------------------------------------------

using PoliticianWalks = Intrigue;

TEST_F(PoliticianWalks, TheWeatherLimitsTheWalkersOut)
{
    struct Case {
        bool rain, snow;
        int most;
    } cases[] = {{false, false, 10}, {true, false, 6}, {true, true, 5}, {false, true, 9}};
    for (const Case& c : cases) {
        int most = 0;
        // Asks for room for one more walker until it is refused, so the count reached is the limit
        // for that weather.
        while (ht_PolitikerRoom(most, c.rain, c.snow))
            ++most;
        EXPECT_EQ(most, +c.most) << "rain " << c.rain << " snow " << c.snow;
    }
}

// Measures the chance with 400 starts for each number of walkers already out. With 3 out, 0.7 or
// about 280 starts are expected, and the margin of 0.06 accepts 256 to 304. The seeds are fixed,
// so the outcome repeats.
TEST_F(PoliticianWalks, ANewWalkerStartsWithChanceOneLessATenthPerWalker)
{
    static uint16_t found;
    found = town.meister;
    pol_IntrigueHooks.findChrInRange = [](const Spieler*, int, const uint32_t*, int, int, uint16_t* out) {
        *out = found;
        return 1;
    };
    static int32_t startAt;
    startAt = town.markt->id;
    pol_IntrigueHooks.findBuilding = [](const Spieler*, int, uint32_t, uint32_t, int, int, int32_t* out) {
        *out = startAt;
        return 1;
    };
    at(3, 12, 0);
    HeRequest r = req(HE_SIM_POLITIKER, spieler, HE_F_NETWORK, -1);
    HeEvent* e = make(r);
    // All slots are emptied, with -1 as the person and 255 as the hour mark, so that anything
    // found in one later comes from this test.
    for (int i = 0; i < HT_POL_SLOTS; ++i)
        ht_SetWalker(e, i, HtWalker{-1, -1, 0, 0, 0, 0, 255});
    ASSERT_NE(e, nullptr);
    for (int active : {0, 3, 7}) {
        rnd_Seed(1234u + uint32_t(active));
        int started = 0;
        const int trials = 400;
        for (int t = 0; t < trials; ++t) {
            // The previous trial may have marked the man as out walking and filled slot 0. Both
            // are undone, or the trials would not be independent.
            SpielerTab[town.meister].stateFlags = 0;
            ht_SetWalker(e, 0, HtWalker{-1, -1, 0, 0, 0, 0, 255});
            started += he_PolitikerStart(e, 0, active) != -1;
            // Starts send commands. Running them every 50 trials keeps the queue short without a
            // step after each trial.
            if (t % 50 == 0)
                step();
        }
        step();
        const double share = double(started) / trials;
        EXPECT_NEAR(share, 1.0 - 0.1 * active, 0.06) << active << " walkers out";
    }
    // A started walker: his flags, one visited building (his home) and the walk mark.
    SpielerTab[town.meister].stateFlags = 0;
    ht_SetWalker(e, 0, HtWalker{-1, -1, 0, 0, 0, 0, 255});
    rnd_Seed(7);
    ASSERT_NE(he_PolitikerStart(e, 0, 0), -1) << "with none out he always starts";
    const HtWalker w = ht_Walker(e, 0);
    EXPECT_EQ(+w.person, +SpielerTab[town.meister].id);
    // The home he starts from already counts as a visited building, which matters for the decision
    // to turn back.
    EXPECT_EQ(+w.visited, 1);
    EXPECT_EQ(w.flags & (HT_POL_IN_USE | HT_POL_STARTED), HT_POL_IN_USE | HT_POL_STARTED);
    EXPECT_EQ(+w.hourMark, 255);
    step();
    EXPECT_TRUE(SpielerTab[town.meister].stateFlags & HT_SF_SPAZIERGANG);
    // Before 11:00 nobody starts.
    at(3, 10, 59);
    // A fresh slot and no walkers out, the conditions under which the start above was certain,
    // leave the hour as the reason for the refusal.
    ht_SetWalker(e, 1, HtWalker{-1, -1, 0, 0, 0, 0, 255});
    EXPECT_EQ(he_PolitikerStart(e, 1, 0), -1);
    he_Free(e);
}

TEST_F(PoliticianWalks, AtTheSeventhBuildingHeTurnsHomeAndIsCutOffAt22)
{
    pol_IntrigueHooks.isAtDoor = [](const Spieler*, const GebaeudeInst*) { return true; };
    at(3, 14, 0);
    HeEvent* e = make(req(HE_SIM_POLITIKER, spieler, HE_F_NETWORK, -1));
    ASSERT_NE(e, nullptr);
    const int32_t walker = meister;
    // In rain and snow v is 5..10: at the seventh building 10 - 7 < v always.
    ht_CartHooks.rainDrops = [] { return 1; };
    ht_CartHooks.snowFlakes = [] { return 1; };
    for (uint32_t seed = 1; seed < 20; ++seed) {
        rnd_Seed(seed);
        // The third value is the number of buildings visited. 10 - 7 = 3 lies below even the
        // smallest v of 5, so the walker must turn home whatever is drawn, which the 19 seeds
        // check.
        ht_SetWalker(e, 0, HtWalker{walker, town.markt->id, 7, HT_POL_IN_USE, 3, 0, 255});
        he_PolitikerSchritt(e, 0);
        EXPECT_TRUE(ht_Walker(e, 0).flags & HT_POL_HOME) << "seed " << seed;
    }
    // In dry weather v is 2..7: at the second building he walks on.
    ht_CartHooks = HtCartHooks{};
    // Here 10 - 2 = 8 is not below v even at its largest, 7, so no seed may send him home.
    for (uint32_t seed = 1; seed < 20; ++seed) {
        rnd_Seed(seed);
        ht_SetWalker(e, 0, HtWalker{walker, town.markt->id, 2, HT_POL_IN_USE, 3, 0, 255});
        he_PolitikerSchritt(e, 0);
        EXPECT_FALSE(ht_Walker(e, 0).flags & HT_POL_HOME) << "seed " << seed;
    }
    step();
    // On his way home and not at the door: waits until 22:00, then is removed.
    pol_IntrigueHooks.isAtDoor = [](const Spieler*, const GebaeudeInst*) { return false; };
    ht_SetWalker(e, 0, HtWalker{walker, town.markt->id, 7, HT_POL_IN_USE | HT_POL_HOME, 3, 0, 255});
    at(3, 21, 59);
    // 2 says that he is still under way and 0 that he is done. At 21:59 he keeps his slot; at
    // 22:00 it is released although he never reached the door.
    EXPECT_EQ(he_PolitikerHeim(e, 0), 2);
    at(3, 22, 0);
    EXPECT_EQ(he_PolitikerHeim(e, 0), 0);
    EXPECT_EQ(ht_Walker(e, 0).person, -1);
    // A vanished walker frees his slot.
    ht_SetWalker(e, 1, HtWalker{0x7ffffff0, town.markt->id, 3, HT_POL_IN_USE, 3, 0, 255});
    // The id is set but belongs to nobody. Only this slot is released and the event goes on,
    // unlike a slot in use with person -1, which the next test covers.
    he_PolitikerSchritt(e, 1);
    EXPECT_EQ(ht_Walker(e, 1).person, -1);
    EXPECT_EQ(ht_Walker(e, 1).flags, 0);
    he_Free(e);
}

TEST_F(PoliticianWalks, AWalkerNamingNoPersonEndsTheEventLogged)
{
    at(3, 12, 0);
    put(req(HE_SIM_POLITIKER, spieler, HE_F_NETWORK, -1));
    HeEvent* e = first(HE_SIM_POLITIKER);
    ASSERT_NE(e, nullptr);
    // A slot in use without a person is damaged data, not a person who left. The event as a whole
    // ends with a log entry at its next run, without trying to repair the slot.
    ht_SetWalker(e, 4, HtWalker{-1, 5, 2, HT_POL_IN_USE, 3, 0, 255});
    clock(3, 12, 10);
    EXPECT_EQ(count(HE_SIM_POLITIKER), 0);
    EXPECT_TRUE(cmt_LogHas("a walker names no person"));
}

// There is one open office, and creating a candidate either succeeds or is refused. The event must
// equip only the person who came into being and must not wait for the other.
TEST_F(PoliticianWalks, CandidatesAt17AndARefusedCreationDropped)
{
    static int offices[3];
    static int inits;
    offices[0] = 5;
    offices[1] = 0;
    inits = 0;
    pol_IntrigueHooks.findOffenesAmt = [](int n) {
        // An EXPECT is used because a fatal ASSERT contains a bare return and cannot stand in a
        // lambda that returns a value.
        EXPECT_EQ(n, 27);
        const int o = offices[0];
        // Works as a short queue: the first call returns 5 and moves the 0 forward, so every later
        // call finds no open office.
        offices[0] = offices[1];
        return o;
    };
    // The first creation goes through, the second the command layer refuses.
    static bool firstDone;
    firstDone = false;
    pol_IntrigueHooks.createKandidat = [](int) {
        if (!firstDone) {
            firstDone = true;
            return cm_RequestCreateChr(19, -1, -1, 40, -1, 1, 0, 0);
        }
        // Changes the relation of two ids that name nobody, so the command is sent but does not go
        // through. The event has to cope with a creation that never yields a person.
        return cm_RequestChangeRelation(0x7ffffff0, 0x7ffffff1, 5, 1);
    };
    pol_IntrigueHooks.initKandidat = [](Spieler* s, int office) {
        EXPECT_EQ(office, 5);
        EXPECT_NE(s, nullptr);
        ++inits;
    };
    at(3, 10, 0);
    put(req(HE_AMT_KANDIDATEN, stadtId, HE_F_NETWORK, -1));
    HeEvent* e = first(HE_AMT_KANDIDATEN);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(int(e->runTime.tag), 3);
    EXPECT_EQ(+e->runTime.stunde, 17);
    runTo(3, 16, 59, 30);
    EXPECT_EQ(inits, 0) << "nothing before 17:00";
    // Keep the second draw: whether a second candidate comes is the owner's draw.
    runTo(3, 17, 20);
    EXPECT_EQ(inits, 1) << "the made candidate is equipped, the refused one dropped";
    // The event is looked up again after the clock has run, since a pointer from before could
    // refer to a slot that was freed or reused.
    e = first(HE_AMT_KANDIDATEN);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(+e->state, 0);
    EXPECT_EQ(+e->runTime.tag, 4) << "no open office left: tomorrow";
    EXPECT_EQ(+e->runTime.stunde, 17);
    EXPECT_EQ(he_DataWord(e, 2), -1) << "the send slots stay off the shared record";

    // Requested after 16:00 it waits for tomorrow's 17:00.
    he_Free(e);
    at(3, 17, 30);
    put(req(HE_AMT_KANDIDATEN, stadtId, HE_F_NETWORK, -1));
    e = first(HE_AMT_KANDIDATEN);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(+e->runTime.tag, 4);
    EXPECT_EQ(+e->runTime.stunde, 17);
}

// ---- ProtectionEvents ------------------------------------------------------------------

class ProtectionEvents : public Intrigue {
public:
    // The smithy's protection is demanded from the player's workshop. Word 0 is the robber and
    // word 1 the target; words 2 and 3 are filled by the event itself with the amount and the
    // answer.
    HeRequest demand(int32_t worker)
    {
        HeRequest r = req(HE_SCHUTZGELD, spieler, HE_F_NETWORK, town.werkstatt->id);
        word(&r, 0, worker);
        word(&r, 1, town.schmiede->id);
        word(&r, 4, -1);
        word(&r, 5, -1);
        return r;
    }
};

TEST_F(ProtectionEvents, AmountsAndFines)
{
    // The demand is 6.5 percent of the building's worth.
    EXPECT_EQ(ht_SchutzgeldBetrag(100000), 6500);
    EXPECT_EQ(ht_PruefungStrafe(100000, 85, false), 0) << "risk 0.15 and nothing worn";
    // Condition 79 is a risk of 0.21, so the fine is 100,000 x 0.21 x 0.07, about 1,470. The test
    // repeats the calculation in float so that both sides are cut to a whole number in the same
    // way.
    EXPECT_EQ(ht_PruefungStrafe(100000, 79, false), int32_t(100000.0f * 0.21f * 0.07f));
    EXPECT_GT(ht_PruefungStrafe(100000, 85, true), 0) << "worn equipment fines at any condition";
}

TEST_F(ProtectionEvents, AProtectedComputerOwnerRefusesWith6799)
{
    // The smithy's owner is a computer-run person; the smithy already pays protection.
    town.schmiede->besitzer = town.rivale;
    town.schmiede->flagWort |= HT_GEB_SCHUTZ;
    at(3, 10, 0);
    put(demand(meister));
    HeEvent* e = first(HE_SCHUTZGELD);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(+e->state, 1);
    EXPECT_EQ(he_DataWord(e, 3), -1);
    int answer = -1;
    // Runs minute by minute until the event is gone, for an hour at most. The answer has to be
    // picked up on the way, because the event's data disappears with it.
    for (int m = 1; m <= 60 && count(HE_SCHUTZGELD); ++m) {
        clock(3, 10 + m / 60, m % 60);
        if ((e = first(HE_SCHUTZGELD)) && e->state >= 3)
            answer = he_DataWord(e, 3);
        if (e) {
            // Checked at each minute, since protection granted for a short while would not show at
            // the end.
            EXPECT_EQ(he_HasNoProtectionMsg(town.schmiede), 1) << "no payment, no protection";
        }
    }
    EXPECT_EQ(answer, 2) << "already protected";
    EXPECT_EQ(boxesTo(spieler), 1) << "the extorter is told (text 6799)";
    EXPECT_EQ(count(HE_SCHUTZGELD), 0);
    EXPECT_FALSE(town.schmiede->flagWort & HT_GEB_SCHUTZ) << "the end clears the mark";
}

TEST_F(ProtectionEvents, AHumanPaysOnce)
{
    // The player's own joinery is the victim of another machine's robber: the box.
    HeRequest r = req(HE_SCHUTZGELD, rivale, HE_F_NETWORK, town.schmiede->id);
    word(&r, 0, meister);
    word(&r, 1, town.werkstatt->id);
    word(&r, 4, -1);
    word(&r, 5, -1);
    gm_AddObjekt(spieler, PW_GELD, 50000);
    at(3, 10, 0);
    put(r);
    runTo(3, 10, 30);
    HeEvent* e = first(HE_SCHUTZGELD);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(+e->state, 3);
    EXPECT_EQ(he_DataWord(e, 3), 2) << "waits for the human";
    EXPECT_EQ(count(HE_SCHUTZGELD_MSG), 1);
    const int32_t amount = he_DataWord(e, 2);
    ASSERT_GT(amount, 0);
    // The amount follows from the workshop's worth at the time of the demand, so the test derives
    // it from the same valuation and not from a fixed number.
    EXPECT_EQ(amount, ht_SchutzgeldBetrag(int32_t(eval_GebaeudeWert(town.werkstatt, 100))));
    // The answer "pays" as the box sends it; a second answer changes nothing.
    const int32_t before = eval_GetGeld(&sp(spieler));
    // The second round sends the same answer again, as a delayed or doubled message would. The
    // event must still exist then, but may not charge a second time.
    for (int n = 0; n < 2; ++n) {
        HeUpdateFields f;
        ASSERT_TRUE(he_CommandHooks.updateFields(he_Handle(e), &f));
        // Bytes 12 to 15 are word 3, the answer, and 1 means "pays". The other fields are taken
        // from the event unchanged, and the run time is set to now so that the next clock step
        // handles the answer.
        std::memcpy(f.data + 12, "\x01\0\0\0", 4);
        f.runTime = Jetzt;
        cm_RequestSetHEFields(3, &f);
        step();
        clock(3, 10, 31 + n);
    }
    runTo(3, 10, 40);
    // The difference covers both answers; a second charge would make it twice the amount.
    EXPECT_EQ(before - eval_GetGeld(&sp(spieler)), amount) << "paid exactly once";
    EXPECT_EQ(he_HasNoProtectionMsg(town.werkstatt), 0);
    EXPECT_TRUE(town.werkstatt->flagWort & HT_GEB_SCHUTZ);
}

TEST_F(ProtectionEvents, TheInspectionFinesARunDownWorkshop)
{
    struct Case {
        int condition;
        bool fined;
    } cases[] = {{85, false}, {79, true}};
    // A workshop worth too little would give a fine that rounds to nothing, and the second case
    // would fail for the wrong reason.
    ASSERT_GT(eval_GebaeudeWert(town.werkstatt, 100), 1000.0f);
    for (const Case& c : cases) {
        town.werkstatt->besitzer = town.rivale;
        town.werkstatt->zustand = uint8_t(c.condition);
        at(3, 10, 0);
        HeRequest r = req(HE_BETRIEBS_PRUEFUNG, spieler, HE_F_LOCAL, town.schmiede->id);
        word(&r, 0, meister);
        word(&r, 1, town.werkstatt->id);
        word(&r, 2, town.schmiede->id);
        word(&r, 3, -1);
        // The money is added before the balance is read, so it does not look like a change, and
        // the owner is able to pay.
        gm_AddObjekt(rivale, PW_GELD, 100000);
        const int32_t before = eval_GetGeld(&sp(rivale));
        put(r);
        step();
        EXPECT_TRUE(town.werkstatt->flagWort & HT_GEB_PRUEFUNG) << "the inspection mark";
        runTo(3, 10, 30);
        EXPECT_EQ(count(HE_BETRIEBS_PRUEFUNG), 0);
        EXPECT_EQ(before != eval_GetGeld(&sp(rivale)), +c.fined)
            << c.condition << " %, value " << eval_GebaeudeWert(town.werkstatt, 100) << " cond "
            << gm_GetGebaeudeZustand(town.werkstatt);
        // The building outlives the case. Mark and events are removed so that the second condition
        // starts from the same situation as the first.
        town.werkstatt->flagWort &= ~HT_GEB_PRUEFUNG;
        he_FreeAll();
    }
}

// ---- Pickpockets -----------------------------------------------------------------------

using Pickpockets = Intrigue;

TEST_F(Pickpockets, NoticingAndTheNight)
{
    int noticed = 0;
    // Goes through the draws 0 to 125 one by one and samples nothing, so the result is exact: 100
    // of 126 thefts are noticed.
    for (int d = 0; d < 126; ++d)
        noticed += ht_TheftNoticed(200, 100, d);
    EXPECT_EQ(noticed, 100);

    // Two thieves, two attempts; never two buildings of one category in a row.
    at(3, 20, 0);
    HeRequest r = req(HE_TASCHENDIEB, spieler, HE_F_LOCAL, town.werkstatt->id);
    r.extra[0] = meister;
    r.extra[1] = rivale;
    word(&r, 10, spieler);
    for (int i = 0; i < 2000; ++i)
        if (SpielerTab[i % GM_MAX_SPIELER].index != GM_NO_SPIELER)
            gm_AddObjekt(SpielerTab[i % GM_MAX_SPIELER].id, PW_GELD, 10000), i += GM_MAX_SPIELER;
    put(r);
    HeEvent* e = first(HE_TASCHENDIEB);
    ASSERT_NE(e, nullptr);
    // Byte 44 holds the attempts still open. It starts at the number of thieves, two here, and may
    // not rise above that during the night.
    EXPECT_EQ(+e->data[44], 2) << "as many attempts as thieves";
    int lastCategory[2] = {-1, -1};
    int32_t lastTarget[2] = {-1, -1};
    const int32_t before = eval_GetGeld(&sp(spieler));
    // Covers eight hours and twenty minutes from 20:00. Minute 240 gives a total of 1440, which
    // becomes day 4 at 00:00, so the night crosses midnight correctly.
    for (int m = 1; m <= 8 * 60 + 20 && count(HE_TASCHENDIEB); ++m) {
        const int total = 20 * 60 + m;
        clock(3 + total / 1440, total / 60 % 24, total % 60);
        e = first(HE_TASCHENDIEB);
        if (!e)
            break;
        EXPECT_LE(+e->data[44], 2);
        for (int t = 0; t < 2; ++t) {
            const int32_t target = he_DataWord(e, t);
            // -1 means that the thief has no target just now, and an unchanged target is still the
            // same attempt. Only a new building is compared with the category of the one before.
            if (target == -1 || target == lastTarget[t])
                continue;
            const int c = ht_Category(ht_Building(target));
            EXPECT_NE(c, lastCategory[t]) << "thief " << t << " twice at category " << c;
            lastCategory[t] = c;
            lastTarget[t] = target;
        }
    }
    EXPECT_EQ(count(HE_TASCHENDIEB), 0) << "the night ends after eight hours";
    EXPECT_GT(eval_GetGeld(&sp(spieler)), before) << "the receiver got the takings";
}

TEST_F(Pickpockets, NoTargetEndsTheNightEarly)
{
    // A town without any of the five categories.
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst& g = lpGebaeudeINST[i];
        // Setting prot to 0 makes a slot count as empty. The workshop is spared because the
        // request names it as its building.
        if (g.prot && &g != town.werkstatt)
            switch (ht_Category(&g)) {
            case 10: case 5: case 7: case 22: case 15:
                g.prot = 0;
                break;
            default:
                break;
            }
    }
    at(3, 20, 0);
    HeRequest r = req(HE_TASCHENDIEB, spieler, HE_F_LOCAL, town.werkstatt->id);
    r.extra[0] = meister;
    word(&r, 10, spieler);
    const int32_t before = eval_GetGeld(&sp(spieler));
    put(r);
    runTo(3, 20, 10);
    // Ten minutes are enough to show the early end, far from the eight hours of a full night. The
    // receiver is paid on this path too.
    EXPECT_EQ(count(HE_TASCHENDIEB), 0) << "no target: the night is over";
    EXPECT_GT(eval_GetGeld(&sp(spieler)), before) << "with the normal pay-out";
}

// ---- ThreatEvents ----------------------------------------------------------------------

using ThreatEvents = Intrigue;

TEST_F(ThreatEvents, ReadersMoveTheTargetsRelation)
{
    struct Case {
        float h;
        int m, change;
    } cases[] = {{0.05f, 1, 0}, {0.25f, 1, -1}, {0.25f, 2, -2}};
    for (const Case& c : cases)
        EXPECT_EQ(ht_PamphletChange(c.h, c.m), +c.change) << c.h << " x" << c.m;
}

TEST_F(ThreatEvents, AThreatStandsFor48HoursWithItsCrime)
{
    at(3, 10, 0);
    HeRequest r = req(HE_DROHEN, spieler, HE_F_NETWORK, -1);
    word(&r, 0, spieler);
    word(&r, 1, rivale);
    // Read before the request is sent, because crime, box and the loss of 20 points take effect as
    // soon as the event is made.
    const int before = rel(rivale, spieler);
    put(r);
    HeEvent* e = first(HE_DROHEN);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(+e->state, 0);
    ASSERT_EQ(crimes.size(), 1u);
    EXPECT_EQ(+crimes[0].type, 19);
    EXPECT_EQ(boxesTo(spieler), 1) << "the threatened human is told";
    EXPECT_EQ(rel(rivale, spieler), before - 20);
    // Hourly strides suffice for the wait. Exactly 48 hours after the threat, at 10:00 on day 5,
    // the event still stands; five minutes later it is gone.
    runTo(5, 10, 0, 60);
    EXPECT_EQ(count(HE_DROHEN), 1);
    runTo(5, 10, 5);
    EXPECT_EQ(count(HE_DROHEN), 0);
}

TEST_F(ThreatEvents, PamphletsItemsAndTheSixth)
{
    at(3, 10, 0);
    auto pamphlet = [&](int32_t target) {
        HeRequest r = req(HE_PAMPHLET, rivale, HE_F_NETWORK, rivale);
        word(&r, 4, target);
        return r;
    };
    put(pamphlet(spieler));
    HeEvent* e = first(HE_PAMPHLET);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(+e->state, 0);
    EXPECT_EQ(he_DataWord(e, 8), GM_MAX_SPIELER);
    // Stride 1 from 767 visits 767, 0, 1 ...
    HeUpdateFields f;
    ASSERT_TRUE(he_CommandHooks.updateFields(he_Handle(e), &f));
    // Bytes 24 to 31 are words 6 and 7, the next reader's index and the stride. They are drawn
    // values, so the test replaces them with 767 and 1 to make the order known, including the wrap
    // past the end of the table.
    std::memcpy(f.data + 24, "\xff\x02\0\0\x01\0\0\0", 8);
    cm_RequestSetHEFields(0, &f);
    step();
    clock(3, 10, 2);
    e = first(HE_PAMPHLET);
    ASSERT_NE(e, nullptr);
    // One run reaches 16 persons: index 767 and then 0 to 14. The index left behind is the next
    // reader, 15, and word 8, the number still to visit, has dropped by 16.
    EXPECT_EQ(he_DataWord(e, 6), 15) << "767 and 15 more";
    EXPECT_EQ(he_DataWord(e, 8), GM_MAX_SPIELER - 16);

    // Four more fill the five; a sixth is refused.
    for (int i = 0; i < 4; ++i)
        put(pamphlet(meister));
    EXPECT_EQ(count(HE_PAMPHLET), 5);
    put(pamphlet(meister));
    // put() has already checked that the command itself is accepted. The limit is enforced by the
    // event, so it gets a run before the pamphlets are counted.
    clock(3, 10, 3);
    EXPECT_EQ(count(HE_PAMPHLET), 5) << "a sixth pamphlet is refused";
}

TEST_F(ThreatEvents, ATargetWithItem348EndsBeforeAnyReader)
{
    // Item 348 as a carried, active item of the target.
    lpObjektePROT[348].art = OB_ITEM_KIND;
    // Carrying the item is not enough, so it is also marked active. The check with ob_HasItem
    // makes sure that a later failure comes from the pamphlet and not from this preparation.
    ObjektInst* item = gm_AddObjekt(spieler, 348, 1);
    ASSERT_NE(item, nullptr);
    gm_SetI32(item, OBJ_ITEM_AKTIV, 1);
    ASSERT_TRUE(ob_HasItem(&sp(spieler), 348));
    at(3, 10, 0);
    HeRequest r = req(HE_PAMPHLET, rivale, HE_F_NETWORK, rivale);
    word(&r, 4, spieler);
    // The author gets 10 action points so that there is one to lose. The loss and the crime happen
    // even though the pamphlet never reaches a reader.
    gm_SetI32(&sp(rivale), SP_AKTIONSPUNKTE, 10);
    const int32_t ap = gm_GetI32(&sp(rivale), SP_AKTIONSPUNKTE);
    put(r);
    ASSERT_EQ(crimes.size(), 1u) << "the crime is recorded";
    EXPECT_EQ(+crimes[0].type, 3);
    EXPECT_EQ(gm_GetI32(&sp(rivale), SP_AKTIONSPUNKTE), ap - 1) << "the author lost his action point";
    HeEvent* e = first(HE_PAMPHLET);
    ASSERT_NE(e, nullptr);
    // State -1 marks the event as finished while it still occupies its slot; the next run frees
    // it. This gap lets the test see that the reader count is untouched.
    EXPECT_EQ(+e->state, -1);
    EXPECT_EQ(he_DataWord(e, 8), GM_MAX_SPIELER) << "no reader was reached";
    clock(3, 10, 2);
    EXPECT_EQ(count(HE_PAMPHLET), 0);
}

// ---- ExtortionInsult -------------------------------------------------------------------

using ExtortionInsult = Intrigue;

TEST_F(ExtortionInsult, FiveCrimesKnownThreeLost)
{
    // Reports five open crimes with the ids 100 to 104, matching the evidence rows below.
    pol_IntrigueHooks.offeneStraftaten = [](int32_t, int32_t* list, int) {
        for (int i = 0; i < 5; ++i)
            list[i] = 100 + i;
        return 5;
    };
    // The extortioner's evidence on the five crimes.
    static int32_t evidence[8][2];
    // Each row pairs the holder of the evidence with the crime's id, and -1 fills the three unused
    // rows.
    for (int i = 0; i < 8; ++i) {
        evidence[i][0] = i < 5 ? rivale : -1;
        evidence[i][1] = i < 5 ? 100 + i : -1;
    }
    // Hands out the row itself, not a copy, so evidence used up by the event changes this table
    // and can be counted afterwards. An index outside the eight rows gets a null pointer.
    pol_CommandHooks.beweis = [](int i) { return i >= 0 && i < 8 ? evidence[i] : nullptr; };
    at(3, 10, 0);
    HeRequest r = req(HE_ERPRESSUNG, rivale, HE_F_NETWORK, rivale);
    word(&r, 0, rivale);
    word(&r, 1, spieler);
    word(&r, 2, 0);
    ht_Record(true);
    put(r);
    ht_Record(false);
    int kept = 0;
    for (auto& ev : evidence)
        kept += ev[0] == rivale;
    EXPECT_EQ(kept, 2) << "three of five pieces of evidence used up";
    EXPECT_TRUE(sp(rivale).stateFlags & HT_SF_ERPRESST_ANDERE);
    EXPECT_TRUE(sp(spieler).stateFlags & HT_SF_ERPRESST);
    EXPECT_EQ(crimes.size(), 1u);
    // A second extortion of the same victim ends at once.
    put(r);
    // The second extortion is accepted as a command and ends at its next run, so the clock has to
    // move before counting. The one that remains is the first.
    clock(3, 10, 3);
    EXPECT_EQ(count(HE_ERPRESSUNG), 1);
    // After four days the marks go.
    runTo(7, 10, 10, 60);
    EXPECT_EQ(count(HE_ERPRESSUNG), 0);
    EXPECT_FALSE(sp(rivale).stateFlags & HT_SF_ERPRESST_ANDERE);
    EXPECT_FALSE(sp(spieler).stateFlags & HT_SF_ERPRESST);
}

// Each of the six rounds uses other texts and another seed. The test does not prescribe how often
// he duels; it checks that either outcome follows its own rules and leaves neither event nor mark
// behind.
TEST_F(ExtortionInsult, AComputerInsultedDuelsAbout0700OrBacksDown)
{
    static int cuts;
    static uint8_t lastCut[276];
    cuts = 0;
    // Keeps the last cutscene request byte for byte, so the duel's time can be read out of it
    // below.
    cut_CommandHooks.add = [](const uint8_t* request) {
        ++cuts;
        std::memcpy(lastCut, request, sizeof lastCut);
        return uint32_t(cuts);
    };
    static int32_t nextCut;
    nextCut = 1;
    cut_CommandHooks.nextId = [] { return nextCut; };
    cut_CommandHooks.setNextId = [](int32_t id) { nextCut = id; };
    int duels = 0, backed = 0;
    for (int n = 0; n < 6; ++n) {
        at(3, 10, 0);
        HeRequest r = req(HE_BELEIDIGUNG, spieler, HE_F_NETWORK, spieler);
        word(&r, 0, spieler);
        word(&r, 1, rivale);
        const uint16_t a = uint16_t(7533 + n), b = uint16_t(7542 + n);
        std::memcpy(r.data + 8, &a, 2);
        std::memcpy(r.data + 10, &b, 2);
        rnd_Seed(uint32_t(n * 7919 + 1));
        put(r);
        HeEvent* e = first(HE_BELEIDIGUNG);
        ASSERT_NE(e, nullptr);
        // State 2 means that he accepts. The event then sleeps until 06:30 the next morning, when
        // it asks for the duel.
        if (e->state == 2) {
            ++duels;
            EXPECT_EQ(+e->runTime.tag, 4);
            EXPECT_EQ(+e->runTime.stunde, 6);
            EXPECT_EQ(+e->runTime.minute, 30);
            EXPECT_TRUE(sp(rivale).stateFlags & HT_SF_BELEIDIGUNG);
            const int before = cuts;
            // Hourly strides from 10:00 arrive at 06:00, and the last one is cut to 06:31. The
            // event therefore runs one minute after it was due, and the duel follows at 06:31 + 30
            // minutes = 07:01.
            runTo(4, 6, 31, 60);
            ASSERT_EQ(cuts, before + 1) << "the duel is asked for";
            EXPECT_EQ(lastCut[8], 4) << "the duel cutscene";
            int32_t due[2];
            // The day is four bytes at 24, the hour two bytes at 28 and the minute four bytes at
            // 30. The minute is not aligned, so the values are copied and not read through a cast
            // pointer.
            std::memcpy(due, lastCut + 24, 4);
            uint16_t hour;
            std::memcpy(&hour, lastCut + 28, 2);
            std::memcpy(&due[1], lastCut + 30, 4);
            EXPECT_EQ(due[0], 4);
            EXPECT_EQ(hour * 60 + due[1], 7 * 60 + 1) << "half an hour after the run at 06:31";
        } else {
            ++backed;
        }
        // The added minutes may pass 59, because runTo() counts in total minutes and carries into
        // the next hour.
        runTo(Jetzt.tag, Jetzt.stunde, Jetzt.minute + 5);
        EXPECT_EQ(count(HE_BELEIDIGUNG), 0);
        EXPECT_FALSE(sp(rivale).stateFlags & HT_SF_BELEIDIGUNG);
        // Clears the pool and the crimes so that the next round does not find leftovers of this
        // one.
        he_FreeAll();
        crimes.clear();
    }
    EXPECT_EQ(duels + backed, 6);
}

TEST_F(ExtortionInsult, AHumanInsultedWhoDoesNotAnswerBacksDown)
{
    at(3, 10, 0);
    HeRequest r = req(HE_BELEIDIGUNG, rivale, HE_F_NETWORK, rivale);
    word(&r, 0, rivale);
    word(&r, 1, spieler);
    const uint16_t a = 7533, b = 7550;
    std::memcpy(r.data + 8, &a, 2);
    std::memcpy(r.data + 10, &b, 2);
    put(r);
    HeEvent* e = first(HE_BELEIDIGUNG);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(+e->state, 1);
    EXPECT_EQ(count(HE_BELEIDIGUNG_MSG), 1) << "the insulted human's box";
    EXPECT_TRUE(sp(spieler).stateFlags & HT_SF_BELEIDIGUNG);
    // Without a bar the box cannot show and is dropped; the insult waits till 06:30.
    he_RunListed();
    EXPECT_EQ(count(HE_BELEIDIGUNG_MSG), 0);
    EXPECT_EQ(count(HE_BELEIDIGUNG), 1);
    // A box shown and never answered: after two hours the insulted backs down.
    HeEvent* insult = first(HE_BELEIDIGUNG);
    HeRequest box = req(HE_BELEIDIGUNG_MSG, spieler, HE_F_LOCAL, spieler);
    // Word 0 holds the serial of the insult, through which the box finds the event it answers for.
    word(&box, 0, insult->serial);
    HeEvent* m = make(box);
    ASSERT_NE(m, nullptr);
    // State 1 stands for a box already on screen, and the run time is its deadline, 120 minutes
    // from now.
    m->state = 1;
    m->runTime = Jetzt;
    ht_AddMinutes(&m->runTime, 120);
    he_CallRun(m);
    EXPECT_EQ(count(HE_BELEIDIGUNG_MSG), 1) << "within two hours it waits";
    // The time is moved directly and not through clock(), so no other event runs. Only the box,
    // now one minute past its deadline, acts when it is called.
    ht_AddMinutes(&Jetzt, 121);
    const int8_t before = rel(rivale, spieler);
    he_CallRun(m);
    step();
    EXPECT_EQ(count(HE_BELEIDIGUNG_MSG), 0);
    EXPECT_EQ(rel(rivale, spieler), before - 20) << "the insulter's relation drops";
    // Backing down reaches the insult as a command, so the insult needs one more run before it is
    // gone.
    clock(Jetzt.tag, Jetzt.stunde, Jetzt.minute + 3);
    EXPECT_EQ(count(HE_BELEIDIGUNG), 0) << "the insult ends";
}

// 7532 and 7551 lie just outside either end of the accepted range. The request passes the command
// layer, so the event itself has to notice the damage before it records a crime.
TEST_F(ExtortionInsult, InsultTextsOutsideTheirRangeEndLogged)
{
    at(3, 10, 0);
    HeRequest r = req(HE_BELEIDIGUNG, spieler, HE_F_NETWORK, spieler);
    word(&r, 0, spieler);
    word(&r, 1, rivale);
    const uint16_t a = 7532, b = 7551;
    std::memcpy(r.data + 8, &a, 2);
    std::memcpy(r.data + 10, &b, 2);
    put(r);
    EXPECT_TRUE(crimes.empty()) << "no crime for damaged data";
    clock(3, 10, 3);
    EXPECT_EQ(count(HE_BELEIDIGUNG), 0);
    EXPECT_TRUE(cmt_LogHas("insult texts outside 7533-7550"));
}

}  // namespace
