// Owner and copy of the shared event types: the owner's model runs a construction, a
// transport and a transport watcher with its own transport through the real command
// layer; a second model built alike is fed every command the owner executed, as the
// server relays them (foreign, command 28 making copies). Both end with equal digests;
// the copy draws nothing in its due steps and sends nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/random.h"
#include "events/types/ht_common.h"
#include "events/types/ht_construction.h"
#include "events/types/ht_transport.h"
#include "events/types/ht_watch.h"
#include "events/hooks/trade_he_types_hooks.h"
#include "tests/events_types/ht_env.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "world/cm_building.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"

namespace {

bool cartAt(int32_t cart, int32_t building)
{
    const ObjektInst* o = gm_GetObjekt(cart);
    const GebaeudeInst* g = o ? gm_FindOwnerBuilding(o) : nullptr;
    return g && g->id == building;
}

class OwnerAndCopy : public HtEnv {
public:
    // The same hooks on both machines (what the town view and screens answer).
    void hooks()
    {
        onePlot();
        sv_HeTypesHooks.isPersonAtBuilding = [](int32_t, int32_t) { return true; };
        trade_HeTypesHooks.isCartAtBuilding = cartAt;
    }
    // A second model exactly as the first was built.
    void rebuild()
    {
        he_Exit();
        gm_Exit();
        HtEnv::SetUp();
        hooks();
        secondCart = gm_NewObjekt(town.werkstatt->id, PW_KARREN_KLEIN, 1);
        ASSERT_TRUE(secondCart);
        gm_AddObjekt(he_CartHold(town.karren->id), PW_HOLZ, 10);
    }
    void put(HeRequest r)
    {
        uint8_t wire[HE_REQUEST_BYTES];
        he_PackRequest(&r, wire);
        ASSERT_NE(cm_RequestCreateHE(wire), -1);
        step();
    }
    static void word(HeRequest* r, int n, int32_t v) { std::memcpy(r->data + 4 * n, &v, 4); }
    ObjektInst* secondCart = nullptr;
};

TEST_F(OwnerAndCopy, EndWithEqualDigests)
{
    rebuild();
    const uint64_t start = lks_Digest();

    // ---- The owner's machine ----
    ht_Record(true);
    // A house built by the player (no 3D here: the site fails alike everywhere and the
    // owner removes the paid, allocated building).
    HeRequest b = req(HE_GEBAEUDE_BAUEN, spieler, HE_F_NETWORK, spieler);
    word(&b, 0, spieler);
    word(&b, 1, PW_G_HAUS);
    word(&b, 2, 10);
    groupFile(&b);
    put(b);
    // The player's second cart into the town hall.
    HeRequest t = req(HE_TRANSPORT, spieler, HE_F_NETWORK, -1);
    word(&t, 0, secondCart->id);
    word(&t, 1, town.werkstatt->id);
    word(&t, 2, town.rathaus->id);
    word(&t, 18, -1);
    put(t);
    // The rival's watcher sends the loaded cart to the residence, sells its wood there and
    // brings the cart home.
    HeRequest w = req(HE_AI_WATCH_TRANSPORT, rivale, HE_F_NETWORK, town.werkstatt->id);
    word(&w, 0, town.karren->id);
    word(&w, 1, town.wohnsitz->id);
    word(&w, 2, -1);
    for (int n = 3; n <= 8; ++n)
        word(&w, n, -1);
    word(&w, 3, town.wohnsitz->id);
    w.data[36] = uint8_t(PW_HOLZ);
    w.data[37] = uint8_t(PW_HOLZ >> 8);
    put(w);
    ASSERT_EQ(count(HE_GEBAEUDE_BAUEN), 1);
    ASSERT_EQ(count(HE_TRANSPORT), 2);
    ASSERT_EQ(count(HE_AI_WATCH_TRANSPORT), 1);
    for (int minute = 1; minute <= 240; ++minute) {
        GameTime now{3, 10, 0, 0};
        gm_AddTime(&now, 0, minute, 0);
        cmt_Run(lks_SetTime(now.tag, now.stunde, now.minute));
        step();
    }
    ht_Record(false);
    for (int type : {int(HE_GEBAEUDE_BAUEN), int(HE_TRANSPORT), int(HE_AI_WATCH_TRANSPORT)})
        EXPECT_EQ(count(type), 0) << "type " << type << " still runs on the owner";
    const int messages = count(HE_MESSAGEBOX);
    EXPECT_TRUE(cartAt(secondCart->id, town.rathaus->id));
    EXPECT_TRUE(cartAt(town.karren->id, town.werkstatt->id)) << "the watcher brought its cart home";
    EXPECT_EQ(ht_AmountIn(he_CartHold(town.karren->id), PW_HOLZ), 0) << "the wood was sold";
    const std::vector<LksValue> owner = lks_Snapshot();
    const uint64_t ownerDigest = lks_Digest();
    EXPECT_NE(ownerDigest, start);
    const std::vector<HtExecuted> stream = ht_Stream();
    ASSERT_GT(stream.size(), 20u);
    auto executed = [&](int type) {
        int n = 0;
        for (const HtExecuted& x : stream)
            n += x.record.type == type;
        return n;
    };
    EXPECT_EQ(executed(CM_ALLOC_GEB), 1) << "the house was paid and allocated";
    EXPECT_EQ(executed(CM_REMOVE_GEB), 1) << "and removed when its site failed";

    // ---- The copy's machine, fed what the owner executed ----
    rebuild();
    ASSERT_EQ(lks_Digest(), start) << "the second model is built alike";
    const HtCopyRun copy = ht_FeedCopy(stream, false);
    EXPECT_EQ(copy.refused, 0);
    EXPECT_EQ(copy.sent, 0) << "a copy sent a command";
    EXPECT_EQ(copy.draws, 0) << "a copy drew in its due steps";
    for (int type : {int(HE_GEBAEUDE_BAUEN), int(HE_TRANSPORT), int(HE_AI_WATCH_TRANSPORT)})
        EXPECT_EQ(count(type), 0) << "a copy of type " << type << " outlived its owner";
    EXPECT_EQ(count(HE_MESSAGEBOX), messages);
    EXPECT_EQ(lks_FindDivergence(owner, lks_Snapshot(), "owner", "copy"), "");
    EXPECT_EQ(lks_Digest(), ownerDigest);
}

}  // namespace
