// Deeds tested against the law, hiding, the crime command's store and witnesses, the
// faith pass, limitation and the evidence queries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "politics/core/gs_crimes.h"
#include "politics/core/gs_queries.h"
#include "screens/items/ob_items.h"
#include "tests/politics/crime_fixture.h"
#include "tests/support/command_layer.h"
#include "world/cm_law.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/hooks/he_command_hooks.h"
#include "world/hooks/pol_town_hooks.h"
#include "world/stat_tax.h"

namespace {

using Crimes = CrimeTest;

// Returns the index of the first stored crime of this person under this law, or -1. A slot counts
// as used only with both an stId other than -1 and a zustand other than 0, so deleted records
// never match.
int findCrimeOf(int32_t perpetrator, int law)
{
    for (int i = 0; i < GS_CRIMES; ++i)
        if (gs_Straftat[i].stId != -1 && gs_Straftat[i].zustand != 0 && gs_Straftat[i].taeter == perpetrator &&
            gs_Straftat[i].typ == law)
            return i;
    return -1;
}

TEST_F(Crimes, TheLawsOperatorDecidesWhetherTheActIsACrime)
{
    // Each row sets the law's value, then tries one act. Law 14 at 16 lets act 16 pass and makes
    // 17 a crime; law 2 at 0 forbids act 1 but not act 0, while at 2 it forbids neither.
    const Spieler* p = Person(4);
    const struct {
        int law;
        int32_t lawValue, act;
        bool crime;
    } cases[] = {
        {27, 0, 1, false}, {27, 1, 1, true},                      // op 1
        {2, 2, 0, false},  {2, 2, 1, false}, {2, 0, 1, true}, {2, 0, 0, false},  // op 7
        {14, 16, 17, true}, {14, 16, 16, false},                  // op 5
    };
    for (const auto& c : cases) {
        Law(c.law, c.lawValue);
        const int32_t before = gs_CrimeCounter;
        // A slot of 0 or more means a crime command was queued and can be waited for; a negative
        // result means the act was lawful and nothing was sent, so the counter must still have its
        // old value.
        const int slot = gs_CommitStraftat(c.law, c.act, p->id, -1, -1);
        EXPECT_EQ(slot >= 0, +c.crime) << "law " << c.law << " value " << c.lawValue << " act " << c.act;
        if (slot >= 0) {
            // The record is written when the command runs, not when it is requested, so the wait
            // comes first. After it gs_CrimeCounter is the number of the newest crime and serves
            // as the search key.
            ASSERT_EQ(cmt_Wait(slot), 1);
            const int i = gs_FindStraftat(gs_CrimeCounter);
            ASSERT_GE(i, 0);
            const Straftat s = gs_Straftat[i];
            EXPECT_EQ(+s.typ, +c.law);
            EXPECT_EQ(+s.wert, +c.act);
            EXPECT_EQ(+s.taeter, int32_t(p->id));
            EXPECT_EQ(+s.zustand, 1);
        } else {
            EXPECT_EQ(gs_CrimeCounter, before);
        }
    }
    // Law 29 is one past the last law, 28. It is turned down before anything reaches the send
    // list, which the empty queue confirms.
    EXPECT_EQ(gs_CommitStraftat(29, 1, p->id, -1, -1), -1);
    EXPECT_EQ(cm_SendListLength(), 0);
}

TEST_F(Crimes, AHidingBuildingOverlooksAtMostThreeQuarters)
{
    const Spieler* p = Person(4);
    EXPECT_FLOAT_EQ(gs_GetUnentdecktChance(p), 0.0f);
    GebaeudeInst* g = Building(p);
    ASSERT_NE(g, nullptr);
    // The prototype is looked up by number and holds for every building that uses it, so the whole
    // struct is copied before the changes and written back at the end.
    GebaeudeProt* gp = const_cast<GebaeudeProt*>(gm_GebProt(g->prot));
    const GebaeudeProt saved = *gp;
    gp->kategorie = 7;
    // Part 341 is entered in the prototype's first place and also put into the building as an
    // object. The points of that place then act as a percentage: 40 gives 0.4, 75 gives 0.75, and
    // 90 is held at 0.75.
    gp->teile[0] = 341;
    gp->wertKlasse[0] = 10;
    ASSERT_NE(gm_AddObjekt(g->id, 341, 1), nullptr);
    for (int points : {40, 75, 90}) {
        gp->wertPunkte[0] = uint8_t(points);
        const float want = points == 40 ? 0.4f : 0.75f;
        EXPECT_FLOAT_EQ(gs_GetUnentdecktChance(p), want) << points;
    }
    *gp = saved;
}

TEST_F(Crimes, ACarriedAmuletOverlooksAboutHalfTheDeeds)
{
    Spieler* p = Person(4);
    Law(14, 16);
    // Commits the same unlawful deed 200 times and counts those for which a command was sent. The
    // result of the wait is ignored, so the number measures how many deeds were noticed, not how
    // many found room in the store.
    auto recorded = [&] {
        int n = 0;
        for (int i = 0; i < 200; ++i) {
            const int slot = gs_CommitStraftat(14, 17, p->id, -1, -1);
            if (slot >= 0) {
                ++n;
                cmt_Wait(slot);
            }
        }
        return n;
    };
    EXPECT_EQ(recorded(), 200);
    gs_Init();
    // 2880 minutes are two days, and the clock isn't moved in this test, so the amulet stays
    // active through all 200 deeds.
    ObjektInst* amulet = Item(p, 554, true, 2880);
    ASSERT_TRUE(ob_HasItem(p, 554));
    const int n = recorded();
    // At an even chance about 100 of 200 deeds are recorded, with a standard deviation near 7. The
    // accepted 61 to 139 lie more than five deviations to each side, so chance alone hardly ever
    // fails the test.
    EXPECT_GT(n, 60);
    EXPECT_LT(n, 140);
    ob_SetItemState(amulet, false, 0, -1, Jetzt);
    gs_Init();
    EXPECT_EQ(recorded(), 200) << "an amulet that wore off hides nothing";
}

TEST_F(Crimes, AFullStoreRefusesTheCrimeButTheCounterMovesOn)
{
    // Every slot is filled directly, and the counter is read only afterwards, so that the one step
    // checked below comes from the command alone.
    const Spieler* p = Person(4);
    for (int i = 0; i < GS_CRIMES; ++i)
        Crime(21, p->id);
    const int32_t counter = gs_CrimeCounter;
    Law(14, 16);
    // Result 2 is the command's failure. The number counter + 1 is used up all the same, so a
    // number can exist for which gs_FindStraftat finds no record.
    EXPECT_EQ(cmt_Wait(gs_CommitStraftat(14, 17, p->id, -1, -1)), 2);
    EXPECT_EQ(gs_CrimeCounter, counter + 1);
    EXPECT_EQ(gs_FindStraftat(counter + 1), -1);
}

TEST_F(Crimes, TheWitnessWalkStopsAtTheFirstPairThatCannotBeStored)
{
    const Spieler* p = Person(4);
    const Spieler* a = Person(6);
    const Spieler* b = Person(6);
    // The hook's lambda captures nothing, so the witness ids it hands out have to lie in static
    // storage. They are a, a, b: the second entry repeats a pair that the first has just stored.
    static int32_t s_spies[3];
    s_spies[0] = a->id;
    s_spies[1] = a->id;
    s_spies[2] = b->id;
    const auto old = he_CommandHooks.witnesses;
    he_CommandHooks.witnesses = [](int32_t, int32_t* out, int max) {
        // The hook fills a buffer of the caller's, so it never writes more than max entries and
        // returns the number it wrote.
        const int n = max < 3 ? max : 3;
        std::memcpy(out, s_spies, sizeof(int32_t) * n);
        return n;
    };
    Law(14, 16);
    ASSERT_EQ(cmt_Wait(gs_CommitStraftat(14, 17, p->id, -1, -1)), 1);
    he_CommandHooks.witnesses = old;
    const int32_t id = gs_CrimeCounter;
    // gs_FindBeweisSlot answers -2 when the pair of holder and crime is already stored. For a that
    // proves evidence; for b any other answer proves there is none, because the walk ended at the
    // repeated a.
    EXPECT_EQ(gs_FindBeweisSlot(a->id, id), -2) << "the first spy holds evidence";
    EXPECT_NE(gs_FindBeweisSlot(b->id, id), -2) << "the walk stopped at the duplicate";
}

TEST_F(Crimes, TheFaithPassActsWithTheFaithAndTheWorkBuilding)
{
    struct Call {
        int law;
        int32_t act, perpetrator, victim, thing;
    };
    // Static because the hook's lambda can't capture, and cleared at once because a static would
    // keep its entries if the test ran again in the same process.
    static std::vector<Call> s_calls;
    s_calls.clear();
    const auto old = pol_TownHooks.commitStraftat;
    pol_TownHooks.commitStraftat = [](int law, int32_t act, int32_t p, int32_t v, int32_t t) {
        s_calls.push_back({law, act, p, v, t});
        return -1;
    };
    Spieler* worker = Person(4);
    worker->glaube = 1;
    worker->alter = 30;
    GebaeudeInst* work = Building(nullptr);
    // hArbeit holds the building's array index plus one, so the building at index 0 is stored as
    // 1. The idle person's field is left alone, and his call carries -1 as the thing.
    worker->hArbeit = uint32_t(work - lpGebaeudeINST) + 1;
    Spieler* idle = Person(4);
    idle->glaube = 1;
    idle->alter = 40;
    // Two persons must not appear among the calls: the child has the other faith but is only 10,
    // and the faithful one is 30 but has faith 0. That leaves the worker and the idle one, in the
    // order they were created.
    Spieler* child = Person(4);
    child->glaube = 1;
    child->alter = 10;
    Spieler* faithful = Person(4);
    faithful->glaube = 0;
    faithful->alter = 30;
    Jetzt.tag = 8;
    stat_GlaubensRunde();
    pol_TownHooks.commitStraftat = old;
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(+s_calls[0].law, 2);
    EXPECT_EQ(+s_calls[0].act, 1) << "his faith, not the law's value";
    EXPECT_EQ(+s_calls[0].perpetrator, int32_t(worker->id));
    EXPECT_EQ(+s_calls[0].victim, -1);
    EXPECT_EQ(+s_calls[0].thing, int32_t(work->id));
    EXPECT_EQ(+s_calls[1].perpetrator, int32_t(idle->id));
    EXPECT_EQ(+s_calls[1].thing, -1);
    // With the real deed test the other faith is a crime under law value 0.
    Drain();
    s_calls.clear();
    stat_GlaubensRunde();
    Drain();
    // The hook is the real one again, so this pass queues commands and Drain stores the crimes.
    // The worker now has a record under law 2, the faithful one has none.
    EXPECT_GE(findCrimeOf(worker->id, 2), 0);
    EXPECT_EQ(findCrimeOf(faithful->id, 2), -1);
}

TEST_F(Crimes, TheLimitationStepAnswersItsFourCodes)
{
    const Spieler* p = Person(4);
    const Spieler* h = Person(6);
    // One crime for each answer: five days left merely counts down to 4, a state of 777 is kept
    // although its days are at 0, and a last day of 1 leads to deletion.
    const int counting = Crime(21, p->id, 1, 5);
    const int trial = Crime(21, p->id, 777, 0);
    const int due = Crime(21, p->id, 1, 1);
    Evidence(h->id, due);
    // The number is read before the step, because deletion clears the record while the checks
    // below still need the number to look for the crime and its evidence.
    const int32_t dueId = gs_Straftat[due].stId;
    EXPECT_EQ(gs_ExecVerjaehrung(99999, 0), GS_VJ_UNKNOWN);
    EXPECT_EQ(gs_ExecVerjaehrung(gs_Straftat[counting].stId, 0), GS_VJ_COUNTING);
    EXPECT_EQ(+gs_Straftat[counting].tage, 4);
    EXPECT_EQ(gs_ExecVerjaehrung(gs_Straftat[trial].stId, 0), GS_VJ_KEPT);
    EXPECT_EQ(gs_ExecVerjaehrung(dueId, 0), GS_VJ_DELETED);
    EXPECT_EQ(gs_FindStraftat(dueId), -1);
    EXPECT_EQ(+gs_Straftat[due].taeter, -1);
    EXPECT_NE(gs_FindBeweisSlot(h->id, dueId), -2) << "its evidence went with it";
    EXPECT_EQ(gs_ExecVerjaehrung(gs_Straftat[trial].stId, 1), GS_VJ_DELETED) << "forced";
    // Through the command: 0 succeeds, the others fail alike everywhere.
    EXPECT_EQ(cmt_Wait(cm_RequestVerjaehrung(gs_Straftat[counting].stId, 0)), 2);
    // With the force flag set, the crime goes although it still has days left. Deletion is the
    // only outcome the command reports as success, 1; mere counting down gave 2 just above.
    EXPECT_EQ(cmt_Wait(cm_RequestVerjaehrung(gs_Straftat[counting].stId, 1)), 1);
}

TEST_F(Crimes, ThePassDeletesByTheLawsPeriodAndKeepsLiveTrials)
{
    const Spieler* p = Person(4);
    Law(8, 1);
    // These two crimes go through the command so that their periods come from the law, whereas
    // Crime() below is given its days directly.
    ASSERT_EQ(cmt_Wait(gs_CommitStraftat(8, 1, p->id, -1, -1)), 1);
    const int32_t cannon = gs_CrimeCounter;
    ASSERT_EQ(cmt_Wait(gs_CommitStraftat(21, 1, p->id, -1, -1)), 1);
    const int32_t brawl = gs_CrimeCounter;
    // States 500 and 501 are taken as serials of trial events. The hook knows only 500, so the
    // crime with 0 days is kept through every pass, while the other goes at the first despite its
    // nine days left.
    const int live = Crime(21, p->id, 500, 0);
    const int gone = Crime(21, p->id, 501, 9);
    static int32_t s_liveSerial;
    s_liveSerial = 500;
    const auto old = he_CommandHooks.findSerial;
    he_CommandHooks.findSerial = [](int32_t serial) { return serial == s_liveSerial ? 1u : 0u; };
    gs_CheckVerjaehrung();
    Drain();
    EXPECT_EQ(gs_FindStraftat(cannon), -1) << "law 8 lapses at the first pass";
    EXPECT_EQ(+gs_Straftat[gone].stId, -1) << "its trial event vanished";
    // The pass above was the first, so these ten bring the total to eleven. The queue is drained
    // after each one because a pass only requests the deletions and countdowns.
    for (int pass = 2; pass <= 11; ++pass) {
        gs_CheckVerjaehrung();
        Drain();
    }
    EXPECT_GE(gs_FindStraftat(brawl), 0) << "law 21 stays eleven passes";
    gs_CheckVerjaehrung();
    Drain();
    EXPECT_EQ(gs_FindStraftat(brawl), -1) << "and goes at the twelfth";
    EXPECT_EQ(+gs_Straftat[live].zustand, 500) << "a live trial keeps its crime";
    he_CommandHooks.findSerial = old;
}

TEST_F(Crimes, ThePassWaitsForItsLastCommandAfterEvery32)
{
    const Spieler* p = Person(4);
    for (int i = 0; i < 70; ++i)
        Crime(21, p->id, 1, 50);
    static int s_pauses, s_waits;
    s_pauses = s_waits = 0;
    gs_VerjaehrungPause = [] { ++s_pauses; };
    // The wait has to run the command layer a step itself, since nothing else here would carry out
    // the command the pass is waiting for.
    gs_VerjaehrungWait = [] {
        ++s_waits;
        cmt_Step();
        return 1;
    };
    gs_CheckVerjaehrung();
    // 70 crimes make two full groups of 32 and a rest of 6, and the rest brings no pause of its
    // own.
    EXPECT_EQ(s_pauses, 2) << "after 32 and after 64";
    EXPECT_GT(s_waits, 0);
    Drain();
    int days = 0;
    for (const Straftat& s : gs_Straftat)
        days += s.stId != -1 ? s.tage : 0;
    // Each crime falls from 50 to 49 days, 3430 in all. A crime skipped or counted twice would
    // change the sum; free slots add 0.
    EXPECT_EQ(days, 70 * 49) << "every crime counted down once";
}

TEST_F(Crimes, EvidenceQueriesCapTheirLists)
{
    const Spieler* p = Person(4);
    const Spieler* q = Person(4);
    const Spieler* h = Person(6);
    for (int i = 0; i < 40; ++i)
        Evidence(h->id, Crime(21, p->id, i < 30 ? 1 : 900));
    Evidence(h->id, Crime(21, q->id));
    // The holder has evidence of 40 crimes by p, but counting stops at 33, one more than a list
    // can hold, so a caller can tell a full list from one that was cut short.
    EXPECT_EQ(gs_CountBeweiseGegen(p->id, h->index), 33);
    int idx[32];
    // No size is passed, so the array must have room for 32 entries; the query stops there.
    EXPECT_EQ(gs_GetBeweiseGegen(p->id, idx, h->index), 32);
    int32_t ids[32];
    EXPECT_EQ(gs_GetStraftatenMitBeweis(p->id, ids, h->index), 32);
    EXPECT_EQ(ids[0], +gs_Straftat[idx[0]].stId);
    EXPECT_EQ(gs_CountBeweiseGegen(123456, h->index), 0) << "unknown perpetrator";
    int32_t who[32], open[32], total[32];
    // The three arrays run in parallel, one entry per perpetrator. For p the total is the full 40,
    // not capped like the lists, and open counts only the 30 crimes in state 1, leaving out the
    // ten in state 900.
    ASSERT_EQ(gs_GetBeweisUebersicht(who, open, total, h->index), 2);
    EXPECT_EQ(who[0], +p->id);
    EXPECT_EQ(total[0], 40);
    EXPECT_EQ(open[0], 30);
    EXPECT_EQ(who[1], +q->id);
    // What the other human does not know of.
    const Spieler* other = Person(6);
    int count = 0;
    int32_t unseen[4];
    // The other human has no evidence, so p is the first perpetrator with crimes unknown to him,
    // and the list stops at the 4 asked for. The holder knows of every crime, which gives null and
    // a count of 0.
    EXPECT_EQ(gs_FindUnentdecktenTaeter(other, 4, unseen, &count), p);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(gs_FindUnentdecktenTaeter(h, 4, unseen, &count), nullptr);
    EXPECT_EQ(count, 0);
}

}  // namespace

namespace {

TEST_F(Crimes, PeersRecordsOfUnknownLawsOrPersonsAreRefusedWithALogLine)
{
    const Spieler* p = Person(4);
    const Spieler* h = Person(6);
    // 29 is the first number past the laws and 255 the highest a byte can hold. The record is
    // filled by offset, so the law check made by gs_CommitStraftat is never reached and the
    // executor has to refuse by itself.
    for (int law : {29, 255}) {
        cm_Command r = cmt_Record(CM_ADD_STRAFTAT);
        cm_SetI32(&r, 38, p->id);
        cm_SetI32(&r, 34, -1);
        cm_SetI32(&r, 49, -1);
        cm_SetU8(&r, 44, uint8_t(law));
        cm_SetI32(&r, 53, 1);
        // The log is taken before each run so that the line found afterwards belongs to this
        // record and not to the one before.
        cmt_TakeLog();
        EXPECT_EQ(cmt_Run(r), 2) << law;
        EXPECT_TRUE(cmt_LogHas("cm_ExAddStraftat")) << law;
        // A refused law leaves the counter where it was, unlike a full store, where the number is
        // used up.
        EXPECT_EQ(gs_CrimeCounter, 0);
        EXPECT_EQ(gs_CountStraftaten(p->id), 0);
    }
    const int c = Crime(21, p->id);
    Evidence(h->id, c);
    // Each pair has one known and one unknown person, so both places are checked on their own. The
    // crime keeps state 1 and never takes on the 900 the records carry.
    for (const auto& ids : {std::pair<int32_t, int32_t>{h->id, 424242}, {424242, p->id}}) {
        cm_Command r = cmt_Record(CM_SET_PROZESS);
        cm_SetI32(&r, 16, ids.first);
        cm_SetI32(&r, 20, ids.second);
        cm_SetI32(&r, 24, 900);
        cm_SetI32(&r, 28, 1);
        cmt_TakeLog();
        EXPECT_EQ(cmt_Run(r), 2);
        EXPECT_TRUE(cmt_LogHas("cm_ExSetProzess"));
    }
    EXPECT_EQ(+gs_Straftat[c].zustand, 1);
}

}  // namespace
