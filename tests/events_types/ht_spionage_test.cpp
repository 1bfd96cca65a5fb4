// The spying on a person (24): its person witnesses the crimes of the person spied on
// until the spying ends; the spy walks his tour and comes home; an order that spies
// twice on one person, or on nobody, ends; with eight spies out a computer client
// spies without one.
#include <gtest/gtest.h>

#include <cstring>

#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_covert.h"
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
    // The spy is at every building he walks to.
    sv_HeTypesHooks.isPersonAtBuilding = [](int32_t, int32_t) { return true; };
    at(2, 8, 0);
    put(order(rivale, 1));
    ASSERT_EQ(count(HE_SPIONAGE), 1);
    EXPECT_EQ(witnesses(rivale), 1) << "the client watches the person spied on";
    EXPECT_EQ(witnesses(spieler), 0);
    put(order(rivale, 0));
    clock(2, 8, 2);
    EXPECT_EQ(count(HE_SPIONAGE), 1) << "a second order on one pair ends at once";
    EXPECT_EQ(witnesses(rivale), 1);

    // The spy is hired and walks from building to building.
    for (int m = 3; m < 30; m += 2)
        clock(2, 8, m);
    const HeEvent* e = nullptr;
    for (int s = 0; s < HE_POOL && !e; ++s)
        if (he_Slot(s) && he_Slot(s)->type == HE_SPIONAGE)
            e = he_Slot(s);
    ASSERT_TRUE(e);
    const int32_t spy = he_DataWord(e, HS_AGENT);
    ASSERT_TRUE(gm_GetSpieler(spy)) << "a spy is out";
    const int32_t visited = he_DataWord(e, HS_CURRENT);
    EXPECT_NE(visited, -1);
    EXPECT_NE(visited, int32_t(town.werkstatt->id)) << "never his own home";

    // Three days and the one added: it still watches at 07:59 of day 6; then the spy
    // comes home at his next arrival and the client is told.
    clock(6, 7, 59);
    EXPECT_EQ(witnesses(rivale), 1);
    const int boxes = count(HE_MESSAGEBOX);
    for (int m = 0; m <= 30; m += 2)
        clock(6, 8, m);
    EXPECT_EQ(witnesses(rivale), 0) << "ended";
    EXPECT_EQ(count(HE_SPIONAGE), 0);
    EXPECT_EQ(count(HE_MESSAGEBOX), boxes + 1) << "the report";
    EXPECT_EQ(gm_GetSpieler(spy), nullptr) << "the spy is removed";
}

TEST_F(EspionageEvent, WithEightSpiesOutAComputerClientHasNone)
{
    for (int others : {7, 8}) {
        he_FreeAll();
        at(2, 8, 0);
        for (int n = 0; n < others; ++n) {
            HeRequest r = order(stadtId, 0);
            r.flags = HE_F_COPY;
            HeEvent* other = make(r);
            ASSERT_TRUE(other);
            he_SetDataWord(other, HS_AGENT, stadtId);
            other->state = 2;
            other->runTime = GameTime{40, 0, 0, 0};
        }
        ASSERT_EQ(ht_CountSpies(), others);
        HeRequest r = order(meister, 0);
        r.personId = rivale;
        put(r);
        clock(2, 8, 2);
        HeEvent* e = nullptr;
        for (int s = 0; s < HE_POOL && !e; ++s)
            if (he_Slot(s) && he_Slot(s)->type == HE_SPIONAGE && he_Slot(s)->personId == rivale)
                e = const_cast<HeEvent*>(he_Slot(s));
        ASSERT_TRUE(e);
        if (others == 7) {
            EXPECT_NE(he_DataWord(e, HS_AGENT), -1) << "the eighth spy goes out";
            continue;
        }
        EXPECT_EQ(+e->state, 4) << "no ninth spy";
        EXPECT_EQ(he_DataWord(e, HS_AGENT), -1);
        int32_t out[4];
        clock(5, 7, 59);
        ASSERT_EQ(he_Witnesses(meister, out, 4), 1) << "the rival watches without a spy";
        EXPECT_EQ(out[0], rivale);
        clock(5, 8, 1);
        clock(5, 8, 3);
        EXPECT_EQ(he_Witnesses(meister, out, 4), 0) << "ended in time";
    }
}

TEST_F(EspionageEvent, SpyingOnNobodyEnds)
{
    at(2, 8, 0);
    put(order(0x7FFFFFF0, 0));
    clock(2, 8, 2);
    EXPECT_EQ(count(HE_SPIONAGE), 0);
}

}  // namespace
