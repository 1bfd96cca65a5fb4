// Owner and copy of the shared covert events: a spying with its spy's tour (24), a
// prisoner held over round ends until his release (61) and an ambush that waits on
// the road until its end (72). The owner's model runs them through the real command
// layer; a second model built alike is fed what the owner executed, with the round
// ends at their places. Both end equal; the copies send and draw nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_ambush.h"
#include "events/types/ht_citywatch.h"
#include "events/types/ht_kidnap.h"
#include "events/types/ht_spionage.h"
#include "tests/events_types/ht_env.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_events.h"
#include "world/cm_person.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

class CovertLockstep : public HtEnv {
public:
    void rebuild()
    {
        he_Exit();
        gm_Exit();
        HtEnv::SetUp();
        sv_HeTypesHooks.isPersonAtBuilding = [](int32_t, int32_t) { return true; };
        int32_t none = -1;
        std::memcpy(reinterpret_cast<uint8_t*>(town.schmiede) + GEB_GEFANGENER, &none, 4);
    }
    void put(HeRequest r)
    {
        uint8_t wire[HE_REQUEST_BYTES];
        he_PackRequest(&r, wire);
        ASSERT_NE(cm_RequestCreateHE(wire), -1);
        step();
    }
    static void word(HeRequest* r, int n, int32_t v) { std::memcpy(r->data + 4 * n, &v, 4); }
    int32_t prisoner() { return ht_DenPrisoner(town.schmiede); }
};

TEST_F(CovertLockstep, SpyingPrisonerAndAmbushEndEqual)
{
    rebuild();
    const uint64_t start = lks_Digest();

    // ---- The owner's machine ----
    ht_Record(true);
    HeRequest spy = req(HE_SPIONAGE, spieler, HE_F_NETWORK, spieler);
    word(&spy, HS_HOME, town.werkstatt->id);
    word(&spy, HS_SPIED, rivale);
    word(&spy, HS_COST, 100);
    put(spy);
    cmt_Run(lks_SetTime(3, 10, 1));
    step();
    cm_RequestAddAbwesenheit(rivale, 2, 0);
    step();
    HeRequest held = req(HE_SPIELER_ENTFUEHRT, spieler, HE_F_NETWORK | HE_F_ROUND_END, town.schmiede->id);
    word(&held, HKE_VICTIM, rivale);
    word(&held, HKE_DEN, town.schmiede->id);
    put(held);
    HeRequest ambush = req(HE_UEBERFALL, meister, HE_F_NETWORK, town.schmiede->id);
    std::snprintf(reinterpret_cast<char*>(ambush.data), HW_PLACE_BYTES, "sp_AUFLAUERLEGEN_NORDEN");
    for (int32_t& x : ambush.extra)
        x = -1;
    ambush.extra[0] = meister;
    put(ambush);
    ASSERT_EQ(count(HE_SPIONAGE), 1);
    ASSERT_EQ(count(HE_SPIELER_ENTFUEHRT), 1);
    ASSERT_EQ(count(HE_UEBERFALL), 1);
    // Four days: the clock by ten minutes, a round end at the end of each; the prisoner's
    // rounds run out by command as the round end's own step would count them.
    std::vector<size_t> roundEnds;
    bool hadSpy = false;
    int32_t ambushDay = 0;
    for (int day = 3; day <= 7; ++day) {
        for (int m = day == 3 ? 610 : 10; m < 24 * 60; m += 10) {
            cmt_Run(lks_SetTime(day, m / 60, m % 60));
            step();
            for (int n = 0; n < HE_POOL; ++n)
                if (const HeEvent* e = he_Slot(n); e && e->type == HE_SPIONAGE && he_DataWord(e, HS_AGENT) != -1)
                    hadSpy = true;
            if (count(HE_UEBERFALL) == 1)
                ambushDay = day;
        }
        if (SpielerTab[town.rivale].abwesend > 0) {
            cm_RequestAddAbwesenheit(rivale, -1, 0);
            step();
        }
        roundEnds.push_back(ht_Stream().size());
        he_RunRoundEndEvents();
        step();
    }
    ht_Record(false);
    EXPECT_TRUE(hadSpy) << "a spy walked his tour";
    EXPECT_EQ(ambushDay, 5) << "the robbers waited two days";
    EXPECT_EQ(count(HE_SPIONAGE), 0) << "the spying ended";
    EXPECT_EQ(count(HE_SPIELER_ENTFUEHRT), 0) << "the prisoner was released";
    EXPECT_EQ(count(HE_UEBERFALL), 0) << "the ambush ended after two days";
    EXPECT_EQ(prisoner(), -1);
    const std::vector<LksValue> owner = lks_Snapshot();
    const uint64_t ownerDigest = lks_Digest();
    EXPECT_NE(ownerDigest, start);
    const std::vector<HtExecuted> stream = ht_Stream();

    // ---- The copy's machine ----
    rebuild();
    ASSERT_EQ(lks_Digest(), start) << "the second model is built alike";
    HtCopyRun all;
    size_t from = 0;
    int heldSeen = 0;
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
            if (count(HE_SPIELER_ENTFUEHRT)) {
                ++heldSeen;
                EXPECT_EQ(prisoner(), rivale) << "each copy writes the prisoner word alike";
            }
        }
        from = to;
    }
    EXPECT_GT(heldSeen, 0);
    EXPECT_EQ(+all.refused, 0);
    EXPECT_EQ(+all.sent, 0) << "a copy sent a command";
    EXPECT_EQ(+all.draws, 0) << "a copy drew in its due steps";
    EXPECT_EQ(count(HE_SPIONAGE), 0);
    EXPECT_EQ(count(HE_SPIELER_ENTFUEHRT), 0);
    EXPECT_EQ(count(HE_UEBERFALL), 0);
    EXPECT_EQ(lks_FindDivergence(owner, lks_Snapshot(), "owner", "copy"), "");
    EXPECT_EQ(lks_Digest(), ownerDigest);
}

}  // namespace
