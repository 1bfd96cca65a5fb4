// Event icons through the program's install: an event over a building of the town
// gets a turning icon above the building's node, seen in the frame, and loses it with
// the event; two icons over one building stand on a circle around it.
#include <cmath>
#include <cstring>

#include "app/options.h"
#include "characters/d3_model_bind.h"
#include "events/core/he_gfx.h"
#include "events/core/he_pool.h"
#include "events/hooks/d3_event_hooks.h"
#include "tests/wiring_icons/wiring_fixture.h"
#include "units/d3/d3_objects.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// A building offered for sale: the icon's event type; its own handlers land later, so
// the suite's keep the event as it is.
constexpr int kSale = 27;

class WiringIcons : public WiringTown {
protected:
    void SetUp() override
    {
        WiringTown::SetUp();
        ASSERT_EQ(he_Init(), 0);
        showSaved = opt_Settings.show_geb_info;
        opt_Settings.show_geb_info = 1;     // the option [Game] show_geb_info on
        he_RegisterType(kSale, [](HeEvent*) {}, [](HeEvent*) {});
        box("he_muenze", {-8, -8, -2}, {8, 8, 2}, 0xff2040f0u);
        house = building(town.schmiede, 0, 0, 60, 0xffd02020u);
        placeCamera({0, 50, -300});
    }
    void TearDown() override
    {
        he_Exit();
        he_RegisterType(kSale, nullptr, nullptr);
        opt_Settings.show_geb_info = showSaved;
        WiringTown::TearDown();
    }
    HeEvent* sale(const GebaeudeInst* g)
    {
        HeRequest r;
        std::memset(&r, 0, sizeof r);
        r.type = kSale;
        r.personId = SpielerTab[town.spieler].id;
        r.value = -1;
        r.dueTime = Jetzt;
        r.dueTime.tag += 30;        // not due while the suite looks
        for (int i = 0; i < HE_EXTRA; i++)
            r.extra[i] = -1;        // no participants (the record is packed: no references)
        const int32_t id = g->id;
        std::memcpy(r.data, &id, 4);
        HeEvent* e = he_Create(&r);
        EXPECT_NE(e, nullptr);
        return e;
    }
    static uint32_t iconOf(const HeEvent* e)
    {
        const HeGfxInfo* s = e ? he_GfxSlot(e->gfxInfo) : nullptr;
        return s ? s->node : 0;
    }
    static void at(uint32_t node, float out[3])
    {
        out[0] = out[1] = out[2] = NAN;
        d3_EventHooks.worldPosition(node, out);
    }
    D3SceneObject* house = nullptr;
    uint8_t showSaved = 0;
};

TEST_F(WiringIcons, AnIconTurnsAboveTheBuildingInTheFrameAndGoesWithItsEvent)
{
    HeEvent* e = sale(town.schmiede);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->type, kSale);
    const uint32_t building = town.schmiede->hNode;     // a copy: the record is packed
    ASSERT_NE(building, 0u);
    ASSERT_TRUE(d3_EventHooks.isLive(building, 0x40)) << "the building's node is not live";
    he_RunDue();
    const uint32_t node = iconOf(e);
    ASSERT_NE(node, 0u) << "no icon over the building";
    EXPECT_EQ(he_GfxSlot(e->gfxInfo)->parent, building);
    D3SceneObject* icon = d3mb_Object(node);
    ASSERT_NE(icon, nullptr);
    EXPECT_STREQ(icon->name, "he_muenze");
    float p[3];
    at(node, p);
    // Over the building's centre, its lower half on the roof (60 high, the icon 16).
    EXPECT_NEAR(p[0], 0.0f, 0.01f);
    EXPECT_NEAR(p[1], 68.0f, 0.01f);
    EXPECT_NEAR(p[2], 0.0f, 0.01f);
    EXPECT_EQ(icon->ownerKind, 5);
    EXPECT_EQ(icon->flagsA & 0x80, 0);
    EXPECT_EQ(icon->flagsC & 0x03, 0x03);
    ASSERT_NE(icon->anim, nullptr) << "the icon does not turn";
    const float before = icon->rotation.y;
    frames(20, 40);
    EXPECT_NE(icon->rotation.y, before) << "the icon stands still";
    at(node, p);
    EXPECT_NEAR(p[1], 68.0f, 0.01f) << "turning moved the icon";

    ASSERT_TRUE(picture("wiring_icons.bmp"));
    int ix, iy, hx, hy;
    ASSERT_TRUE(centre(icon, &ix, &iy));
    ASSERT_TRUE(centre(house->child, &hx, &hy));
    EXPECT_LT(iy, hy) << "the icon is drawn below the building's middle";
    EXPECT_TRUE(wt_Leads(pixel(ix, iy), 2, 30)) << "icon at (" << ix << "," << iy << "): expected blue, found "
                                                << std::hex << pixel(ix, iy);
    EXPECT_TRUE(wt_Leads(pixel(hx, hy), 0, 60)) << "building at (" << hx << "," << hy << "): expected red, found "
                                                << std::hex << pixel(hx, hy);
    endPicture();

    // The option off takes the icon away at the next clock step, on brings it back.
    opt_Settings.show_geb_info = 0;
    he_RunDue();
    EXPECT_EQ(d3mb_Object(node), nullptr) << "the icon stayed with the option off";
    opt_Settings.show_geb_info = 1;
    he_RunDue();
    const uint32_t again = iconOf(e);
    ASSERT_NE(again, 0u) << "the running event's icon did not come back";

    // The event ends: the next clock step takes the icon away.
    he_Free(e);
    he_RunDue();
    EXPECT_EQ(d3mb_Object(again), nullptr) << "the icon outlived its event";
    EXPECT_EQ(d3_FindObject(nullptr, D3M_ALL, nullptr, "he_muenze"), nullptr);
    for (int i = 0; i < HE_GFX_SLOTS; i++)
        EXPECT_EQ(he_GfxSlot(i)->event, nullptr) << "slot " << i;
}

TEST_F(WiringIcons, TwoIconsStandOppositeAndTheLastMovesToTheMiddle)
{
    HeEvent* a = sale(town.schmiede);
    HeEvent* b = sale(town.schmiede);
    ASSERT_TRUE(a && b);
    he_RunDue();
    const uint32_t na = iconOf(a), nb = iconOf(b);
    ASSERT_TRUE(na && nb && na != nb);
    float pa[3], pb[3];
    at(na, pa);
    at(nb, pb);
    // On a circle of 100 around the building, on opposite sides.
    EXPECT_NEAR(std::hypot(pa[0], pa[2]), 100.0f, 0.01f);
    EXPECT_NEAR(pa[0] + pb[0], 0.0f, 0.01f);
    EXPECT_NEAR(pa[2] + pb[2], 0.0f, 0.01f);
    EXPECT_NEAR(pa[1], 68.0f, 0.01f);
    EXPECT_NEAR(pb[1], 68.0f, 0.01f);

    he_Free(a);
    he_RunDue();
    EXPECT_EQ(d3mb_Object(na), nullptr);
    at(nb, pb);
    EXPECT_NEAR(pb[0], 0.0f, 0.01f) << "the icon left alone stays off the middle";
    EXPECT_NEAR(pb[2], 0.0f, 0.01f);
}

}  // namespace
