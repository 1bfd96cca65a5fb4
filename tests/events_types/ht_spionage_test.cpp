// The spying on a person (24): its person witnesses the crimes of the person spied on
// until the spying ends; an order that spies twice on one person, or on nobody, ends.
#include <gtest/gtest.h>

#include <cstring>

#include "events/types/ht_spionage.h"
#include "tests/events_types/ht_env.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_events.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

namespace {

class EspionageEvent : public HtEnv {
public:
    HeRequest order(int32_t spied, int32_t extraDays)
    {
        HeRequest r = req(HE_SPIONAGE, spieler, HE_F_NETWORK, spieler);
        const int32_t words[][2] = {{HS_HOME, town.werkstatt->id}, {HS_SPIED, spied}, {HS_COST, 500},
                                    {HS_EXTRA_DAYS, extraDays}};
        for (const auto& w : words)
            std::memcpy(r.data + 4 * w[0], &w[1], 4);
        return r;
    }
    void put(const HeRequest& r)
    {
        uint8_t wire[HE_REQUEST_BYTES];
        he_PackRequest(&r, wire);
        ASSERT_NE(cm_RequestCreateHE(wire), -1);
        step();
    }
    void clock(int32_t day, int hour, int minute)
    {
        cmt_Run(lks_SetTime(day, hour, minute));
        step();
    }
    int witnesses(int32_t offender)
    {
        int32_t out[4];
        const int n = he_Witnesses(offender, out, 4);
        return n == 1 && out[0] == spieler ? 1 : n == 0 ? 0 : -1;
    }
};

TEST_F(EspionageEvent, TheClientWitnessesUntilTheSpyingEnds)
{
    at(2, 8, 0);
    put(order(rivale, 1));
    ASSERT_EQ(count(HE_SPIONAGE), 1);
    EXPECT_EQ(witnesses(rivale), 1) << "the client watches the person spied on";
    EXPECT_EQ(witnesses(spieler), 0);
    put(order(rivale, 0));
    clock(2, 8, 2);
    EXPECT_EQ(count(HE_SPIONAGE), 1) << "a second order on one pair ends at once";
    EXPECT_EQ(witnesses(rivale), 1);

    // Three days and the one added: it still watches at 07:59 of day 6, not after 08:00.
    clock(6, 7, 59);
    EXPECT_EQ(witnesses(rivale), 1);
    clock(6, 8, 1);
    EXPECT_EQ(witnesses(rivale), 0) << "ended";
    clock(6, 8, 3);
    EXPECT_EQ(count(HE_SPIONAGE), 0);
}

TEST_F(EspionageEvent, SpyingOnNobodyEnds)
{
    at(2, 8, 0);
    put(order(0x7FFFFFF0, 0));
    clock(2, 8, 2);
    EXPECT_EQ(count(HE_SPIONAGE), 0);
}

}  // namespace
