// The transport's hook table bound to the characters and the weather: a cart's figure
// found by the cart's number, its walking speed set through the transport, its walk
// target, position and actions read back.
#include <gtest/gtest.h>

#include <cstring>

#include "characters/ch_action.h"
#include "characters/ch_character.h"
#include "events/core/he_records.h"
#include "events/types/ht_common.h"
#include "events/types/ht_hooks.h"
#include "events/types/ht_transport.h"
#include "tests/d3/d3_fixture.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_types.h"
#include "units/d3_tools/d3t_weather.h"
#include "world/gm_records.h"

namespace {

class CartFigure : public D3Test {
protected:
    void SetUp() override
    {
        D3Test::SetUp();
        ASSERT_TRUE(ch_Open());
        figure = ch_Create();
        ASSERT_TRUE(figure);
        figure->body = d3test_Root(D3_GROUP, "sp_42");
        figure->universe = d3_Universe;
        d3_SetPosition3f(figure->body, 10, 2, -30);
        ht_CartHooks = HtCartHooks{};
        ht_BindCartHooks();
    }
    void TearDown() override
    {
        ht_CartHooks = HtCartHooks{};
        d3t_SnowEffect = nullptr;
        d3t_RainEffect = nullptr;
        ch_Close();
        D3Test::TearDown();
    }
    ChCharacter* figure = nullptr;
};

TEST_F(CartFigure, TheTransportDrivesTheCartsFigure)
{
    const HtCartHooks& h = ht_CartHooks;
    EXPECT_TRUE(h.figureExists(42));
    EXPECT_FALSE(h.figureExists(43));

    // The speed of a damaged cart in snow with 101 flakes.
    D3SnowInfo snow{};
    snow.count = 101;
    d3t_SnowEffect = &snow;
    HeEvent e;
    std::memset(&e, 0, sizeof e);
    ht_SetDataFloat(&e, TR_SPEED / 4, 1.5f);
    e.data[TR_ROAD_EVENT] = 2;
    ObjektInst cart{};
    cart.id = 42;
    he_SetCartSpeed(&e, &cart);
    EXPECT_FLOAT_EQ(figure->speedFactor, 1.5f * 0.56f);

    float at[3];
    int universe = -1;
    ASSERT_TRUE(h.figurePos(42, at, &universe));
    EXPECT_FLOAT_EQ(at[0], 10.0f);
    EXPECT_FLOAT_EQ(at[2], -30.0f);
    EXPECT_EQ(universe, d3_CurrentUniverse);

    // Idle, then walking: busy, with the walk's target.
    EXPECT_FALSE(h.figureBusy(42));
    float target[3];
    EXPECT_FALSE(h.walkTarget(42, target));
    ChAction* walk = ch_QueueAction(figure, CH_ACT_WALK, {3, 4, 0});
    ASSERT_TRUE(walk);
    walk->payload.walk.exact = D3Vector{100, 0, 200};
    walk->payload.walk.flags |= CH_WALK_EXACT;
    EXPECT_TRUE(h.figureBusy(42));
    ASSERT_TRUE(h.walkTarget(42, target));
    EXPECT_FLOAT_EQ(target[0], 100.0f);
    EXPECT_FLOAT_EQ(target[2], 200.0f);

    // No route: no route point building.
    EXPECT_EQ(h.routePointBuilding(42), -1);
}

TEST_F(CartFigure, EntriesAlreadySetAreKept)
{
    ht_CartHooks = HtCartHooks{};
    ht_CartHooks.snowFlakes = [] { return 7; };
    ht_BindCartHooks();
    EXPECT_EQ(ht_CartHooks.snowFlakes(), 7);
    ASSERT_TRUE(ht_CartHooks.rainDrops);
    EXPECT_EQ(ht_CartHooks.rainDrops(), 0);
}

}  // namespace
