// CartRoutes: the point list, commands 104 and 105, goods moved at a point, and the
// savegame section with its bad-input cases.
#include <gtest/gtest.h>

#include <vector>

#include "platform/bytes.h"
#include "base/vfs.h"
#include "tests/persons/persons_fixture.h"
#include "tests/support/command_layer.h"
#include "world/cm_law.h"
#include "world/eval_price.h"
#include "world/gm_objekt.h"
#include "world/gm_route.h"
#include "world/gm_spieler.h"

namespace {

// Exercises the route list of a cart from the bare points up to the savegame. Tests build a route
// by hand, hand it over with a command, and then check the cart's own copy, the goods and money
// moved at a point, or the saved bytes. Two owners exist side by side: the test frees the route it
// built, while the cart's copy goes when it is replaced or cleared. Points come from a shared
// pool, so the count of free ones shows whether each was returned.
class CartRoutes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pf_Build(&town));
        load = gm_FindInListe(gm_ListOf(town.karren), PW_KARRENGROESSE);
        ASSERT_NE(load, nullptr);
        // The storage of a building is the one of its home description.
        gm_NewObjekt(town.werkstatt->id, PW_AMTSRAUM, 1);
        gm_NewObjekt(town.schmiede->id, PW_AMTSRAUM, 1);
    }
    // Builds a list of n points that belongs to the caller, who frees it with `rt_FreeRoute`. The
    // load amount i + 1 marks each point, so tests can tell which one they hold after removals and
    // copies. n must not exceed 8, since `rt_AddPoint` gives null for a ninth; 0 gives a null
    // list.
    RtPoint* route(int n, int32_t building)
    {
        RtPoint* first = nullptr;
        for (int i = 0; i < n; ++i) {
            // The first call passes null, which starts a new list; later calls append to it.
            RtPoint* p = rt_AddPoint(first);
            p->cart = town.karren->id;
            p->building = building;
            p->load[0][0] = PW_HOLZ;
            p->load[0][1] = i + 1;
            if (!first)
                first = p;
        }
        return first;
    }
    TinyTown town;
    ObjektInst* load = nullptr;
};

TEST_F(CartRoutes, PointListHoldsEightAndRemovesCopiesAndCounts)
{
    RtPoint* r = route(8, town.werkstatt->id);
    EXPECT_EQ(rt_CountPoints(r), 8);
    EXPECT_EQ(rt_AddPoint(r), nullptr) << "a ninth point is refused";
    RtPoint* third = rt_GetPoint(r, 2);
    EXPECT_EQ(rt_PointIndex(r, third), 2);
    RtPoint* copy = rt_CopyRoute(r);
    ASSERT_EQ(rt_CountPoints(copy), 8);
    // Amounts run from 1, so index 5 carries 6.
    EXPECT_EQ(rt_GetPoint(copy, 5)->load[0][1], 6);
    EXPECT_NE(rt_GetPoint(copy, 5), rt_GetPoint(r, 5));
    r = rt_RemovePoint(r, rt_GetPoint(r, 1));
    EXPECT_EQ(rt_CountPoints(r), 7);
    // The point with amount 2 is gone, so the former third, with amount 3, has moved to index 1.
    EXPECT_EQ(rt_GetPoint(r, 1)->load[0][1], 3);
    RtPoint* second = rt_GetPoint(r, 1);
    // Removing the head changes the list's start, so the returned pointer has to be kept.
    r = rt_RemovePoint(r, r);
    EXPECT_EQ(r, second) << "the next point becomes the first";
    EXPECT_EQ(r->previous, nullptr);
    EXPECT_EQ(rt_PointIndex(r, third), 0);
    const int free = rt_FreePoints();
    rt_FreeRoute(r);
    rt_FreeRoute(copy);
    // Two of the eight points were returned before `free` was read, leaving 6 in the list and 8 in
    // the copy.
    EXPECT_EQ(rt_FreePoints(), free + 6 + 8);
}

TEST_F(CartRoutes, CommandsSetAndClearTheRoute)
{
    RtPoint* r = route(3, town.werkstatt->id);
    ASSERT_EQ(cmt_Wait(cm_RequestSetRoute(+town.karren->id, r)), 1);
    ASSERT_EQ(rt_CountPoints(rt_RouteOf(town.karren)), 3);
    EXPECT_EQ(rt_GetPoint(rt_RouteOf(town.karren), 2)->load[0][1], 3);
    EXPECT_NE(rt_RouteOf(town.karren), r) << "the cart's route is its own";
    // A second route replaces the first and frees it.
    const int free = rt_FreePoints();
    RtPoint* one = route(1, town.schmiede->id);
    ASSERT_EQ(cmt_Wait(cm_RequestSetRoute(+town.karren->id, one)), 1);
    // Counted from before `one` was made: that point takes 1, the old route gives back 3 and the
    // cart's new copy takes 1, a gain of one.
    EXPECT_EQ(rt_FreePoints(), free - 1 + 3 - 1);
    ASSERT_EQ(cmt_Wait(cm_RequestClearRoute(+town.karren->id)), 1);
    EXPECT_EQ(rt_RouteOf(town.karren), nullptr);
    EXPECT_EQ(cmt_Wait(cm_RequestClearRoute(999999)), 2) << "no such cart";
    rt_FreeRoute(r);
    rt_FreeRoute(one);
}

TEST_F(CartRoutes, UnloadingFiftyOfThirtyIntoRoomForTwentySellsTwenty)
{
    ObjektInst* store = gm_FindInBaum(gm_FirstObjekt(town.werkstatt), PW_LAGER);
    ASSERT_NE(store, nullptr);
    store->menge = 3;    // capacity 80
    ObjektInst* holz = gm_FindInListe(gm_ListOf(store), PW_HOLZ);
    ASSERT_NE(holz, nullptr);
    // A stored amount is one above the units it stands for: 61 means 60 units, and a full store of
    // 80 reads 81.
    holz->menge = 80 - 20 + 1;    // 60 units stored, room for 20
    ObjektInst* ladung = gm_AddObjekt(load->id, PW_HOLZ, 30);
    ASSERT_NE(ladung, nullptr);
    RtPoint* r = route(1, town.werkstatt->id);
    r->unload[0][0] = PW_HOLZ;
    // The smallest of three limits decides: 50 asked, 30 on the cart, room for 20. So 20 are moved
    // and 10 stay on the cart.
    r->unload[0][1] = 50;
    ASSERT_EQ(cmt_Wait(cm_RequestSetRoute(+town.karren->id, r)), 1);
    gm_SetI32(town.karren, OBJ_KARREN_PUNKT, 0);
    const int32_t geld = pf_Menge(SpielerTab[town.spieler].id, PW_GELD);
    EXPECT_EQ(rt_UnloadAtPoint(town.karren), 1);
    // Unloading reports success at once, but goods and money are compared after the commands have
    // run.
    pf_Settle();
    EXPECT_EQ(pf_Menge(+load->id, PW_HOLZ), 10);
    EXPECT_EQ(+holz->menge, 81);
    EXPECT_EQ(pf_Menge(SpielerTab[town.spieler].id, PW_GELD), geld) << "the owner's own building is free";
    rt_FreeRoute(r);
}

TEST_F(CartRoutes, LoadingAtAnotherUsersBuildingPaysThePrice)
{
    ObjektInst* store = gm_FindInBaum(gm_FirstObjekt(town.schmiede), PW_LAGER);
    ASSERT_NE(store, nullptr);
    store->menge = 3;
    gm_AddObjekt(store->id, PW_HOLZ, 11);    // 10 units
    town.schmiede->preisFaktor = 1.5f;
    // The price per unit is cut to a whole number before it is multiplied by the amount, so the
    // expected cost is 4 * price and not the cut of the whole sum.
    const int32_t price = int32_t(eval_GetPreis(PW_HOLZ, 0) * 1.5f);
    // With a price of 0 the payment check below would pass without showing anything.
    ASSERT_GT(price, 0);
    RtPoint* r = route(1, town.schmiede->id);
    r->load[0][1] = 4;
    ASSERT_EQ(cmt_Wait(cm_RequestSetRoute(+town.karren->id, r)), 1);
    gm_SetI32(town.karren, OBJ_KARREN_PUNKT, 0);
    pf_Geld(SpielerTab[town.spieler].id, 10000);
    const int32_t geld = pf_Menge(SpielerTab[town.spieler].id, PW_GELD);
    EXPECT_EQ(rt_LoadAtPoint(town.karren), 1);
    pf_Settle();
    EXPECT_EQ(pf_Menge(+load->id, PW_HOLZ), 4);
    EXPECT_EQ(geld - pf_Menge(SpielerTab[town.spieler].id, PW_GELD), 4 * price);
    // No route, or a point without a building: nothing.
    gm_SetI32(town.karren, OBJ_KARREN_PUNKT, 5);
    EXPECT_EQ(rt_LoadAtPoint(town.karren), 0);
    rt_FreeRoute(r);
}

// Writes the routes into a 64 KB memory file and cuts the buffer to the length that `vfs_fclose`
// returns; a failed close gives an empty vector.
std::vector<uint8_t> save()
{
    std::vector<uint8_t> buf(1 << 16);
    VfsFile* f = vfs_MemOpen(buf.data(), buf.size(), "wbn");
    EXPECT_EQ(rt_SaveRoutes(f), 1);
    int n = vfs_fclose(f);
    buf.resize(size_t(n > 0 ? n : 0));
    return buf;
}

// Takes the bytes by value because the memory file wants a writable buffer. With `check` set the
// section is examined by `rt_CheckRoutes`, otherwise it is loaded.
int readSection(std::vector<uint8_t> bytes, bool check = false)
{
    VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "rbn");
    int r = check ? rt_CheckRoutes(f) : rt_LoadRoutes(f);
    vfs_fclose(f);
    return r;
}

TEST_F(CartRoutes, SectionOfThreeAndTwoPointsAndItsReload)
{
    ObjektInst* zweiter = gm_NewObjekt(town.schmiede->id, PW_KARREN_MITTEL, 1);
    ASSERT_NE(zweiter, nullptr);
    RtPoint* a = route(3, town.werkstatt->id);
    RtPoint* b = route(2, town.schmiede->id);
    // `route` enters the town's first cart in each point, so the points meant for the second cart
    // have to be changed.
    for (RtPoint* p = b; p; p = p->next)
        p->cart = zweiter->id;
    ASSERT_EQ(cmt_Wait(cm_RequestSetRoute(+town.karren->id, a)), 1);
    ASSERT_EQ(cmt_Wait(cm_RequestSetRoute(+zweiter->id, b)), 1);
    std::vector<uint8_t> bytes = save();
    // A 32-bit count and 56 bytes per point: 4 + 5 * 56 = 284.
    ASSERT_EQ(bytes.size(), 4u + 5u * 56u);
    EXPECT_EQ(by_GetI32(bytes.data()), 5);
    EXPECT_EQ(by_GetI32(bytes.data() + 4), +town.karren->id);
    EXPECT_EQ(by_GetI32(bytes.data() + 4 + 3 * 56), +zweiter->id);
    // Within a record the cart is at 0, the building at 4 and the first load's amount at 12, so
    // the third point's amount is at 4 + 112 + 12 = 128.
    EXPECT_EQ(by_GetI32(bytes.data() + 4 + 2 * 56 + 12), 3) << "third point's first load amount";

    ASSERT_EQ(readSection(bytes), 1);
    ASSERT_EQ(rt_CountPoints(rt_RouteOf(town.karren)), 3);
    ASSERT_EQ(rt_CountPoints(rt_RouteOf(zweiter)), 2);
    EXPECT_EQ(rt_GetPoint(rt_RouteOf(zweiter), 1)->building, +town.schmiede->id);
    // Saving what was just loaded must give the same bytes, which also covers fields not compared
    // one by one.
    EXPECT_EQ(save(), bytes);
    rt_FreeRoute(a);
    rt_FreeRoute(b);
}

TEST_F(CartRoutes, BadSectionsAreRefusedWithoutChangeAndExtraPointsSkipped)
{
    RtPoint* a = route(3, town.werkstatt->id);
    ASSERT_EQ(cmt_Wait(cm_RequestSetRoute(+town.karren->id, a)), 1);
    std::vector<uint8_t> good = save();
    // Drops earlier log lines, so a line found in the loop comes from a refused section.
    cmt_TakeLog();
    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> longCount = good;
    // The data holds three records, so a count of 4 is one too many.
    by_PutI32(longCount.data(), 4);
    std::vector<uint8_t> hugeCount = good;
    // Multiplied by 56 this count does not fit 32 bits, so it has to be refused without relying on
    // such a product.
    by_PutI32(hugeCount.data(), 0x7fffffff);
    std::vector<uint8_t> negative = good;
    by_PutI32(negative.data(), -1);
    const Bad bad[] = {{"count beyond the file", longCount}, {"huge count", hugeCount},
                       {"negative count", negative}, {"cut count", {1, 0}}};
    for (const Bad& b : bad) {
        EXPECT_EQ(readSection(b.bytes, true), 0) << b.what;
        EXPECT_EQ(readSection(b.bytes), 0) << b.what;
        EXPECT_FALSE(cmt_TakeLog().empty()) << b.what << ": a log line";
        EXPECT_EQ(rt_CountPoints(rt_RouteOf(town.karren)), 3) << b.what << ": nothing changed";
    }
    // Ten points of one cart keep eight; points of a cart that is gone are skipped.
    std::vector<uint8_t> ten(4 + 12 * 56, 0);
    by_PutI32(ten.data(), 12);
    for (int i = 0; i < 12; ++i) {
        by_PutI32(ten.data() + 4 + 56 * i, i < 10 ? town.karren->id : 999999);
        by_PutI32(ten.data() + 4 + 56 * i + 4, town.werkstatt->id);
    }
    ASSERT_EQ(readSection(ten), 1);
    EXPECT_EQ(rt_CountPoints(rt_RouteOf(town.karren)), 8);
    rt_FreeRoute(a);
}

}  // namespace
