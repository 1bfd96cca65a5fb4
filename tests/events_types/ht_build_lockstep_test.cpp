// The build screen's order in a game of two: the owner's model runs the build request
// the screen makes for the player's house; a second model built alike is fed every
// command the owner executed. Both end with equal digests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_construction.h"
#include "tests/events_types/ht_env.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "town/lc_gebbauen.h"
#include "world/cm_building.h"
#include "world/cm_events.h"
#include "world/cm_record.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"

namespace {

class BuildLockstep : public HtEnv {
public:
    void rebuild()
    {
        he_Exit();
        gm_Exit();
        HtEnv::SetUp();
        onePlot();
        sv_HeTypesHooks.isPersonAtBuilding = [](int32_t, int32_t) { return true; };
        s_town = stadtId;
        gm_AddObjekt(spieler, PW_GELD, 200000);
        gm_Hooks.stadtPerson = [] { return s_town; };
    }
    void TearDown() override
    {
        gm_Hooks = GmHooks{};
        HtEnv::TearDown();
    }
    // The screen's request for a tab, with the prototype's group file.
    void order(int tab)
    {
        const float pos[3] = {120, 0, -40}, angles[3] = {0, 0.5f, 0};
        HeRequest r;
        lc_BuildRequest(&r, gm_SpielerAt(town.spieler), tab, PW_G_HAUS, pos, angles, "");
        groupFile(&r);
        // The suite's prototypes carry no building price: a small one.
        const int32_t price = 10;
        std::memcpy(r.data + 8, &price, 4);
        uint8_t wire[HE_REQUEST_BYTES];
        he_PackRequest(&r, wire);
        ASSERT_NE(cm_RequestCreateHE(wire), -1);
        step();
    }
    static inline int32_t s_town = -1;
};

TEST_F(BuildLockstep, OwnerAndCopyEndEqual)
{
    rebuild();
    const uint64_t start = lks_Digest();
    ht_Record(true);
    order(6);
    EXPECT_EQ(count(HE_GEBAEUDE_BAUEN), 1);
    for (int minute = 1; minute <= 120; ++minute) {
        GameTime now{3, 10, 0, 0};
        gm_AddTime(&now, 0, minute, 0);
        cmt_Run(lks_SetTime(now.tag, now.stunde, now.minute));
        step();
    }
    ht_Record(false);
    const std::vector<LksValue> owner = lks_Snapshot();
    const uint64_t ownerDigest = lks_Digest();
    EXPECT_NE(ownerDigest, start) << "the orders changed the model";
    const std::vector<HtExecuted> stream = ht_Stream();
    ASSERT_GT(stream.size(), 4u);
    int allocated = 0;
    for (const HtExecuted& x : stream)
        allocated += x.record.type == CM_ALLOC_GEB;
    EXPECT_EQ(allocated, 1) << "the house was paid and allocated";

    rebuild();
    ASSERT_EQ(lks_Digest(), start) << "the second model is built alike";
    const HtCopyRun copy = ht_FeedCopy(stream, false);
    EXPECT_EQ(copy.refused, 0);
    EXPECT_EQ(copy.sent, 0) << "a copy sent a command";
    EXPECT_EQ(lks_FindDivergence(owner, lks_Snapshot(), "owner", "copy"), "");
    EXPECT_EQ(lks_Digest(), ownerDigest);
}

}  // namespace
