// Owner and copy of the shared property events: a building sale that finds its buyer
// and a credit that runs its term over four round ends. The owner's model runs them
// through the real command layer; a second model built alike is fed what the owner
// executed, with the round ends at their places. Both end equal, the lender's income
// counter and the copy's silence included.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "events/types/ht_common.h"
#include "events/types/ht_property.h"
#include "screens/scr_debt.h"
#include "tests/events_types/ht_env.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_building.h"
#include "world/cm_events.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/scr_persons_hooks.h"

namespace {

class PropertyLockstep : public HtEnv {
public:
    void rebuild()
    {
        he_Exit();
        gm_Exit();
        HtEnv::SetUp();
        scr_PersonsHooks.collectDebt = gm_CollectDebt;
        gm_AddObjekt(rivale, PW_GELD, 4000);
    }
    void TearDown() override
    {
        scr_PersonsHooks = ScrPersonsHooks{};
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
    int32_t income() { return gm_GetI32(town.werkstatt, GEB_RUNDE); }
};

TEST_F(PropertyLockstep, SaleAndCreditEndEqual)
{
    rebuild();
    const uint64_t start = lks_Digest();

    // ---- The owner's machine ----
    ht_Record(true);
    HeRequest sale = req(HE_GEB_VERKAUFEN, rivale, HE_F_NETWORK, -1);
    word(&sale, 0, town.schmiede->id);
    word(&sale, 1, 100);
    put(sale);
    HeRequest credit = req(HE_KREDIT, spieler, HE_F_NETWORK | HE_F_ROUND_END, town.werkstatt->id);
    word(&credit, 0, town.werkstatt->id);
    word(&credit, 1, rivale);
    word(&credit, 2, 1000);
    word(&credit, 3, 3);
    word(&credit, 5, 2);
    put(credit);
    ASSERT_EQ(count(HE_GEB_VERKAUFEN), 1);
    ASSERT_EQ(count(HE_KREDIT), 1);
    const uint16_t seller = town.schmiede->besitzer;
    const int32_t income0 = income();
    // Four days: the clock by ten minutes, a round end at the end of each day.
    std::vector<size_t> roundEnds;
    for (int day = 3; day <= 6; ++day) {
        for (int m = 10; m < 24 * 60; m += 10) {
            cmt_Run(lks_SetTime(day, m / 60, m % 60));
            step();
        }
        roundEnds.push_back(ht_Stream().size());
        he_RunRoundEndEvents();
        step();
    }
    ht_Record(false);
    EXPECT_EQ(count(HE_GEB_VERKAUFEN), 0) << "the sale found its buyer";
    EXPECT_EQ(count(HE_KREDIT), 0) << "the credit ran its term";
    EXPECT_NE(+town.schmiede->besitzer, seller) << "a new person took the smithy over";
    EXPECT_EQ(income() - income0, 4 * 20 + 1000);
    const std::vector<LksValue> owner = lks_Snapshot();
    const uint64_t ownerDigest = lks_Digest();
    EXPECT_NE(ownerDigest, start);
    const std::vector<HtExecuted> stream = ht_Stream();

    // ---- The copy's machine: the same commands, its round ends at their places ----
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
    EXPECT_EQ(all.refused, 0);
    EXPECT_EQ(all.sent, 0) << "a copy sent a command";
    EXPECT_EQ(all.draws, 0) << "a copy drew in its due steps";
    EXPECT_EQ(count(HE_GEB_VERKAUFEN), 0);
    EXPECT_EQ(count(HE_KREDIT), 0) << "the copy's credit ends with its owner's";
    EXPECT_EQ(income() - income0, 4 * 20 + 1000) << "the income counter came by command";
    EXPECT_EQ(lks_FindDivergence(owner, lks_Snapshot(), "owner", "copy"), "");
    EXPECT_EQ(lks_Digest(), ownerDigest);
}

}  // namespace
