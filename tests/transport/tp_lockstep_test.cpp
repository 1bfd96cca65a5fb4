// Owner and copy of the transport screen's commands: a purchase at a foreign workshop,
// the sale of a cart, a repair, an escort level and a new cart on the owner's model; a
// second model built alike and fed every command the owner executed ends with the same
// digest, the sold cart gone from both.
#include <gtest/gtest.h>

#include <vector>

#include "screens/trade_carts.h"
#include "screens/trade_slots.h"
#include "screens/trade_transport.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "tests/transport/tp_env.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

class TradeScreenLockstep : public TpEnv {
public:
    void prepare()
    {
        setMoney(spieler, 100000);
        store = gm_FindInBaum(gm_FirstObjekt(town.schmiede), PW_LAGER);
        ASSERT_TRUE(store);
        gm_NewObjekt(store->id, TP_ITEM, 5);
        town.schmiede->preisFaktor = 1.2f;
        large = gm_NewObjekt(town.werkstatt->id, PW_KARREN_GROSS, 1);
        ASSERT_TRUE(large);
        large->zustand = 60;
        town.karren->zustand = 40;
    }
    ObjektInst* store = nullptr;
    ObjektInst* large = nullptr;
};

TEST_F(TradeScreenLockstep, OwnerAndCopyEndAlike)
{
    prepare();
    const uint64_t start = lks_Digest();
    const int32_t sold = town.karren->id;
    ht_Record(false);
    ht_Record(true);
    // A purchase into the pockets at the rival's smithy.
    trade_TransportOpenState(&trade_Transport, town.schmiede, TRADE_MODE_PLACE);
    trade_TransportRefreshFlags(&trade_Transport);
    drawPlace(&trade_Transport, window);
    ASSERT_TRUE(pick(TP_ITEM, 2));
    ASSERT_EQ(trade_MovePlaceToInventory(&trade_Transport), 1);
    step();
    // The small cart sold, the large one repaired, its escort raised, a new cart bought.
    ObjektInst* sale[1] = {town.karren};
    ASSERT_EQ(trade_SellCartsNow(sale, 1), 1);
    ObjektInst* repair[1] = {large};
    ASSERT_EQ(trade_OrderRepairs(town.werkstatt, repair, 1), 1);
    trade_ResetCartList();
    trade_UpdateCartList(window, town.werkstatt, false, false);
    TradeCartEntry* e = trade_CartEntry(large);
    ASSERT_TRUE(e);
    EXPECT_TRUE(trade_CartListClick(e->escortButton));
    step();
    ASSERT_EQ(trade_BuyCart(town.werkstatt, PW_KARREN_MITTEL), 1);
    step();
    ht_Record(false);
    EXPECT_EQ(gm_GetObjekt(sold), nullptr);
    const uint64_t owner = lks_Digest();
    EXPECT_NE(owner, start);
    const std::vector<HtExecuted> stream = ht_Stream();

    trade_ResetCartList();
    closeModel();
    buildModel();
    prepare();
    ASSERT_EQ(lks_Digest(), start) << "the second model is built alike";
    const HtCopyRun run = ht_FeedCopy(stream, true);
    EXPECT_EQ(+run.sent, 0) << "the copy sends nothing";
    EXPECT_EQ(+run.refused, 0);
    EXPECT_EQ(gm_GetObjekt(sold), nullptr) << "the sold cart is gone on the copy too";
    EXPECT_EQ(lks_Digest(), owner);
}

}  // namespace
