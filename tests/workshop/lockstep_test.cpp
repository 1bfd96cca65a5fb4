// Owner and copy of the workshop screens' commands: an order, a slot order raised to
// two, a hire, a bonus and the staff book's wage level and work time on the owner's
// model; a second model built alike and fed every command the owner executed ends
// with the same digest.
#include <gtest/gtest.h>

#include <vector>

#include "screens/staff_books.h"
#include "screens/trade_production.h"
#include "screens/trade_storage.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "tests/workshop/ws_env.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

class WorkshopLockstep : public WsEnv {
public:
    void prepare()
    {
        setMoney(spieler, 100000);
        gm_NewObjekt(lager->id, PW_HOLZ, 20);
        for (Spieler& s : SpielerTab)
            if (s.index != GM_NO_SPIELER && s.art != 10 && s.index != AktSpieler && staff.size() < 2) {
                s.hArbeit = gm_HandleOfGebaeude(town.werkstatt);
                staff.push_back(s.index);
            }
    }
    std::vector<uint16_t> staff;
};

TEST_F(WorkshopLockstep, OwnerAndCopyEndAlike)
{
    prepare();
    const uint64_t start = lks_Digest();
    ht_Record(true);
    ASSERT_EQ(trade_WaitCommand(trade_RequestProduction(town.werkstatt, WS_NAGEL, lager)), 1);
    ASSERT_EQ(trade_OrderStorage(town.werkstatt, lager, 1), 1);
    step();
    ASSERT_EQ(trade_OrderStorage(town.werkstatt, lager, 1), 1);
    step();
    ASSERT_GE(staff_HireWorker(town.werkstatt, 0, false), 0);
    step();
    ASSERT_EQ(staff_PayBonus(town.werkstatt, 100, staff.data(), int(staff.size())), 1);
    step();
    ASSERT_GE(staff_SendWageAndTime(town.werkstatt, 130, 3), 0);
    step();
    ht_Record(false);
    EXPECT_EQ(+town.werkstatt->lohnStufe, 130);
    const HeEvent* order = trade_SlotOrder(town.werkstatt, false);
    ASSERT_TRUE(order);
    EXPECT_EQ(he_DataWord(order, 1), 2);
    const uint64_t owner = lks_Digest();
    EXPECT_NE(owner, start);
    const std::vector<HtExecuted> stream = ht_Stream();

    he_Exit();
    gm_Exit();
    staff.clear();
    buildModel();
    prepare();
    ASSERT_EQ(lks_Digest(), start) << "the second model is built alike";
    const HtCopyRun run = ht_FeedCopy(stream, true);
    EXPECT_EQ(+run.sent, 0) << "the copy sends nothing";
    EXPECT_EQ(lks_Digest(), owner);
}

}  // namespace
