// Owner and copy of the town society's shared events: a regulars' table with a member,
// a church service a computer owner books, a charge, a courtship to the wedding, a
// profession training and a study over the round ends, and the immigration. The
// owner's model runs them through the real command layer; a second model built alike
// is fed what the owner executed, with the round ends at their places. Both end equal
// and the copy sends nothing and draws nothing in its due steps. Two machines' sweeps,
// each over the persons it computes, relayed to a third model.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "events/core/he_pool.h"
#include "events/hooks/soc_event_hooks.h"
#include "events/types/ht_society.h"
#include "tests/events_types/ht_env.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_building.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// The model has no cutscene queue: a cutscene request is taken as done on both models.
int cutDone(cm_Command*, cm_CmdStatus*)
{
    return 0;
}

class SocietyLockstep : public HtEnv {
public:
    void rebuild()
    {
        he_Exit();
        gm_Exit();
        HtEnv::SetUp();
        cm_SetExecutor(CM_CREATE_CUTSCENE, cutDone);
        tavern = gm_NewGebaeude(HTG_WIRT, town.rivale);
        ASSERT_TRUE(tavern);
        table = gm_NewObjekt(tavern->id, HT_P_STAMMTISCH, 1);
        ASSERT_TRUE(table);
        for (int ofs : cm_StammtischPlatz)
            gm_SetI32(table, ofs, -1);
        gm_SetI32(table, cm_StammtischPlatz[0], meister);
        town.schmiede->besitzer = town.rivale;      // the church of the suites' prototypes
        gm_GetSpieler(rivale)->geschlecht = 0;
        gm_GetSpieler(meister)->geschlecht = 1;
        gm_AddObjekt(meister, PW_GELD, 3000);
    }
    void TearDown() override
    {
        soc_AiHooks = SocAiHooks{};
        soc_PolHooks = SocPolHooks{};
        ht_Record(false);
        HtEnv::TearDown();
    }
    void put(HeRequest r)
    {
        uint8_t wire[HE_REQUEST_BYTES];
        he_PackRequest(&r, wire);
        ASSERT_NE(cm_RequestCreateHE(wire), -1);
        step();
    }
    static void word(HeRequest* r, int n, int32_t v) { std::memcpy(r->data + 4 * n, &v, 4); }
    GebaeudeInst* tavern = nullptr;
    ObjektInst* table = nullptr;
};

TEST_F(SocietyLockstep, TheSharedSocietyEventsEndEqual)
{
    rebuild();
    const uint64_t start = lks_Digest();

    // ---- The owner's machine: its computer characters and privileges answer ----
    soc_AiHooks.choosePartner = [](const Spieler*, uint8_t* a, uint8_t* b, int32_t* p) {
        *a = 1;
        *b = 4;
        *p = -1;
        return true;
    };
    soc_PolHooks.courtingChance = [](int32_t, int32_t) { return 2; };
    ht_Record(true);
    HeRequest st = req(HE_STAMMTISCH, stadtId, HE_F_NETWORK, tavern->id);
    word(&st, 0, tavern->id);
    put(st);
    put(req(HE_GOTTESDIENST, stadtId, HE_F_NETWORK, town.schmiede->id));
    HeRequest trial = req(HE_PROZESS, rivale, HE_F_NETWORK, spieler);
    const int32_t parties[6] = {rivale, meister, spieler, stadtId, spieler, -1};
    for (int i = 0; i < 6; ++i)
        word(&trial, i, parties[i]);
    put(trial);
    HeRequest court = req(HE_WERBUNG, rivale, HE_F_NETWORK, rivale);
    word(&court, 0, rivale);
    word(&court, 1, meister);
    put(court);
    HeRequest job = req(HE_BERUFSAUSBILDUNG, meister, HE_F_NETWORK | HE_F_ROUND_END, -1);
    word(&job, 0, rivale);
    job.data[4] = 0x11;
    word(&job, 2, 30);
    put(job);
    HeRequest uni = req(HE_UNI, spieler, HE_F_NETWORK | HE_F_ROUND_END, -1);
    word(&uni, 0, rivale);
    word(&uni, 2, 20);
    uni.data[13] = 2;
    put(uni);
    put(req(HE_SIM_EINWANDERUNG, spieler, HE_F_NETWORK, -1));
    for (int type : {HE_STAMMTISCH, HE_GOTTESDIENST, HE_PROZESS, HE_WERBUNG, HE_BERUFSAUSBILDUNG, HE_UNI,
                     HE_SIM_EINWANDERUNG})
        ASSERT_EQ(count(type), 1) << type;

    // Seven days: the clock by ten minutes, a round end at the end of each day.
    std::vector<size_t> roundEnds;
    for (int day = 3; day <= 9; ++day) {
        for (int m = 10; m < 24 * 60; m += 10) {
            cmt_Run(lks_SetTime(day, m / 60, m % 60));
            step();
        }
        roundEnds.push_back(ht_Stream().size());
        he_RunRoundEndEvents();
        step();
    }
    ht_Record(false);
    EXPECT_EQ(count(HE_BERUFSAUSBILDUNG), 0) << "the training ran its rounds";
    EXPECT_EQ(count(HE_UNI), 0) << "the study ran its rounds";
    EXPECT_EQ(count(HE_WERBUNG), 0) << "the courtship reached its wedding";
    EXPECT_EQ(gm_GetSpieler(rivale)->partner, meister);
    EXPECT_EQ(gm_GetSpieler(meister)->beruf, 0x11);
    EXPECT_EQ(count(HE_STAMMTISCH), 1);
    EXPECT_EQ(count(HE_GOTTESDIENST), 1);
    EXPECT_EQ(count(HE_SIM_EINWANDERUNG), 1);
    const std::vector<LksValue> owner = lks_Snapshot();
    const uint64_t ownerDigest = lks_Digest();
    EXPECT_NE(ownerDigest, start);
    const std::vector<HtExecuted> stream = ht_Stream();

    // ---- The copy's machine: the same commands, its round ends at their places ----
    soc_AiHooks = SocAiHooks{};
    soc_PolHooks = SocPolHooks{};
    rebuild();
    ASSERT_EQ(lks_Digest(), start) << "the second model is built alike";
    HtCopyRun all;
    size_t from = 0;
    for (size_t k = 0; k <= roundEnds.size(); ++k) {
        const size_t to = k < roundEnds.size() ? roundEnds[k] : stream.size();
        const std::vector<HtExecuted> part(stream.begin() + long(from), stream.begin() + long(to));
        const HtCopyRun run = ht_FeedCopy(part, true);
        all.sent += run.sent;
        all.draws += run.draws;
        all.refused += run.refused;
        if (k < roundEnds.size()) {
            const int32_t before = cm_RequCount;
            he_RunRoundEndEvents();
            all.sent += cm_RequCount - before;
        }
        from = to;
    }
    EXPECT_EQ(+all.refused, 0);
    EXPECT_EQ(+all.sent, 0) << "a copy sent a command";
    EXPECT_EQ(+all.draws, 0) << "a copy drew in its due steps";
    EXPECT_EQ(lks_FindDivergence(owner, lks_Snapshot(), "owner", "copy"), "");
    EXPECT_EQ(lks_Digest(), ownerDigest);
}

// Two machines, each sweeping (accidents, tavern guests, illness) only the persons it
// computes: the even slots on the first, the odd ones on the second. Their commands go
// into one stream as the server relays them; a third model fed that stream ends equal.
struct Split {
    static bool even(const Spieler* s) { return s && s->index % 2 == 0; }
    static bool odd(const Spieler* s) { return s && s->index % 2 == 1; }
};

TEST_F(SocietyLockstep, TwoMachinesSweepingTheirOwnPersonsEndEqual)
{
    // Townsfolk of both machines' halves for the sweeps to meet.
    const auto townsfolk = [] {
        for (int k = 0; k < 16; ++k)
            ASSERT_NE(gm_NewSpieler(NPC, -1, -1, 20 + k, nullptr, 0, 0, k % 2), GM_NO_SPIELER);
    };
    rebuild();
    townsfolk();
    const uint64_t start = lks_Digest();
    at(3, 10, 0);
    struct Machine {
        bool (*computes)(const Spieler*);
        HeEvent* sweeps[3];
        int32_t sent;
    } machines[2] = {{Split::even, {}, 0}, {Split::odd, {}, 0}};
    // Each machine's turn start asks for its own three (local: the others skip them).
    ht_Record(true);
    const int32_t players[2] = {spieler, rivale};
    for (int m = 0; m < 2; ++m) {
        const int types[3] = {HE_SIM_UNFALL, HE_SIM_WIRTSHAUS, HE_SIM_KRANKHEITEN};
        for (int k = 0; k < 3; ++k) {
            put(req(types[k], players[m], HE_F_LOCAL, -1));
            for (int i = 0; i <= he_HighMark(); ++i)
                if (const HeEvent* e = he_Slot(i); e && e->type == types[k] && e->personId == players[m])
                    machines[m].sweeps[k] = const_cast<HeEvent*>(e);
            ASSERT_TRUE(machines[m].sweeps[k]) << types[k];
        }
    }
    int runs = 0;
    // Eight days by ten minutes: two whole cycles of every sweep.
    for (int day = 3; day <= 10; ++day)
        for (int t = 10 * 60; t < 24 * 60; t += 10) {
            cmt_Run(lks_SetTime(day, t / 60, t % 60));
            step();
            for (Machine& m : machines) {
                soc_AiHooks.canRunLocally = m.computes;
                soc_AiHooks.canRunLocallyForOwner = m.computes;
                const int32_t before = cm_RequCount;
                for (HeEvent* e : m.sweeps)
                    if (e->type && gm_CompareTime(&e->runTime, &Jetzt) <= 0) {
                        he_RunHandler(e->type)(e);
                        ++runs;
                    }
                m.sent += cm_RequCount - before;
            }
            soc_AiHooks = SocAiHooks{};
            step();
        }
    ht_Record(false);
    EXPECT_GT(runs, 6 * 64) << "every sweep went round twice";
    EXPECT_GT(+machines[0].sent, 0) << "the first machine's sweeps acted";
    EXPECT_GT(+machines[1].sent, 0) << "the second machine's sweeps acted";
    const std::vector<LksValue> together = lks_Snapshot();
    const uint64_t digest = lks_Digest();
    EXPECT_NE(digest, start) << "the sweeps changed the town";
    const std::vector<HtExecuted> stream = ht_Stream();

    rebuild();
    townsfolk();
    ASSERT_EQ(lks_Digest(), start);
    const HtCopyRun run = ht_FeedCopy(stream, true);
    EXPECT_EQ(+run.refused, 0);
    EXPECT_EQ(+run.sent, 0);
    EXPECT_EQ(lks_FindDivergence(together, lks_Snapshot(), "machines", "relayed"), "");
    EXPECT_EQ(lks_Digest(), digest);
}

}  // namespace
