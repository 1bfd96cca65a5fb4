// The town map's projection and view clamp, the picker's frames, the office filter,
// the build screen's tabs and its type-13 request, and the tech tree's prices and
// payment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "events/core/he_records.h"
#include "politics/offices/office_filter.h"
#include "tests/support/command_layer.h"
#include "tests/support/tiny_town.h"
#include "tools/writers/proto_writer.h"
#include "town/lc_gebbauen.h"
#include "town/map_townmap.h"
#include "hud/hud_hooks.h"
#include "world/eval_price.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_person_filter.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"

namespace {

TEST(TownMap, ScaleCentreAndBorderPush)
{
    // The scale a map gets: 5.33 below 1920 pixels, else 7.5.
    const struct {
        int width;
        float scale;
    } scales[] = {{1919, 5.33f}, {1920, 7.5f}};
    for (const auto& c : scales) {
        const int n = 256;
        const float centre = map_Project(float(n) / 2, n, c.scale, c.width, 30);
        EXPECT_FLOAT_EQ(centre, float(c.width) / 2 + 30) << c.width << ": the centre cell at W/2 + x0";
        // A cell whose distance d reaches W/2 is pushed the full 51 pixels outward.
        const float half = float(c.width) / 2;
        // For 1920 pixels this is cell 128 + 960 / 7.5 = 256, the map's own edge; for 1919 it is
        // about 308, past the last cell, so the projection must not limit the cell. The pushed
        // results are 1971 and 1970, and the mirrored cell gives -51.
        const float edge = float(n) / 2 + half / c.scale;
        EXPECT_NEAR(map_Project(edge, n, c.scale, c.width, 0), 2 * half + 51, 0.01) << c.width;
        EXPECT_NEAR(map_Project(float(n) - edge, n, c.scale, c.width, 0), -51, 0.01) << c.width;
    }
}

TEST(TownMap, ViewClamp)
{
    // The offset is kept between 0 and size minus view: 400 of 720 with a view of 360 becomes 360.
    // Where the map is smaller than the view that upper limit is negative and 0 wins, so 100 of
    // 400 becomes 0.
    const struct {
        int32_t offset;
        int size, view;
        int32_t clamped;
    } cases[] = {
        {-20, 2048, 512, 0},     {900, 2048, 512, 900}, {1800, 2048, 512, 1536},   // W - 512
        {100, 400, 512, 0},      {-5, 400, 512, 0},                                 // smaller than the view
        {400, 720, 360, 360},    {10, 300, 360, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(map_ClampView(c.offset, c.size, c.view), c.clamped) << c.offset << " of " << c.size;
}

TEST(TargetPicker, FrameGraphicByFlagsOrFilter)
{
    // An ambush pick that also has the building flag gets 1831, not the building's 1827, so the
    // ambush has to be asked first. MAP_PICK_FRONT alone gets the same 1823 as no flag.
    const struct {
        int flags;
        int32_t frame;
    } cases[] = {{MAP_PICK_AMBUSH | MAP_PICK_BUILDING, 1831}, {MAP_PICK_PERSON, 1835}, {MAP_PICK_BUILDING, 1827},
                 {MAP_PICK_PLOT, 1827}, {0, 1823}, {MAP_PICK_FRONT, 1823}};
    for (const auto& c : cases)
        EXPECT_EQ(map_FrameGraphic(c.flags, nullptr), c.frame) << c.flags;
    PersonFilter f{};
    f.frameGraphic = 1900;
    EXPECT_EQ(map_FrameGraphic(MAP_PICK_PERSON, &f), 1900);
}

// The stadtPerson hook tells the filter which person stands for the town. s_stadt is static
// because the hook's lambda cannot capture, and SetUp fills it before installing the hook.
class Offices : public ::testing::Test {
protected:
    TinyTown town;
    void SetUp() override
    {
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 3));
        s_stadt = town.stadt;
        gm_Hooks.stadtPerson = [] { return gm_SpielerAt(s_stadt)->id; };
    }
    void TearDown() override
    {
        gm_Hooks = GmHooks{};
        gm_Exit();
    }
    static inline uint16_t s_stadt = 0xFFFF;
};

TEST_F(Offices, BuildingFilterModesAndMask)
{
    GebaeudeInst* own = town.werkstatt;       // the player's
    GebaeudeInst* townOwned = town.markt;     // the town's
    GebaeudeInst* other = town.schmiede;
    const uint16_t me = town.spieler;
    const uint16_t owner = other->besitzer;
    ASSERT_NE(owner, me);
    PersonFilter f{};
    // Each row is a mode with the answers for the player's, the town's and another person's
    // building. Mode 4 passes only the player's own, 5 and 6 the other two, 7 leaves out the
    // town's as well, 0 and 2 pass all three.
    const struct {
        int mode;
        int own, town, other;
    } cases[] = {{0, 1, 1, 1}, {2, 1, 1, 1}, {4, 1, 0, 0}, {5, 0, 1, 1}, {6, 0, 1, 1}, {7, 0, 0, 1}};
    for (const auto& c : cases) {
        f.occupancy = c.mode;
        EXPECT_EQ(office_BuildingPassesFilter(me, &f, own), c.own) << c.mode;
        EXPECT_EQ(office_BuildingPassesFilter(me, &f, townOwned), c.town) << c.mode;
        EXPECT_EQ(office_BuildingPassesFilter(me, &f, other), c.other) << c.mode;
    }
    f.occupancy = 0;
    const int cat = lpGebaeudePROT[own->prot].kategorie;
    // The category mask is 64 bits in two words: category 35 would be bit 3 of the high word. The
    // comparisons keep the shift below 32, since C++ leaves a longer one undefined.
    f.categoryMask = cat < 32 ? 1u << cat : 0;
    f.categoryMaskHigh = cat >= 32 ? 1u << (cat - 32) : 0;
    EXPECT_EQ(office_BuildingPassesFilter(me, &f, own), 1) << "its category in the mask";
    if (lpGebaeudePROT[other->prot].kategorie != cat) {
        EXPECT_EQ(office_BuildingPassesFilter(me, &f, other), 0);
    }
    f = PersonFilter{};
    f.occupancy = 2;    // without masks and occupancy the owner list is not read
    f.options = PF_EXCLUDE_OWNERS;
    f.excluded[0] = owner;
    EXPECT_EQ(office_BuildingPassesFilter(me, &f, other), 0) << "an excluded owner";
    EXPECT_EQ(office_BuildingPassesFilter(me, &f, own), 1);
}

TEST_F(Offices, BuildScreenTabsAndTheBuildRequest)
{
    Spieler* me = gm_SpielerAt(town.spieler);
    EXPECT_EQ(lc_BuildTab(), 6) << "tab 6 the first time";
    // Each pair tries a value that keeps the tab shut and then one that opens it: office 12
    // against 15 for tab 3, beruf 51 against 52 for tab 7. The office stays 15 for the tab 3 list
    // below.
    me->officeType = 12;
    EXPECT_FALSE(lc_BuildTabEnabled(3, me));
    me->officeType = 15;
    EXPECT_TRUE(lc_BuildTabEnabled(3, me));
    for (int missing : {0, 2, 5, 10})
        EXPECT_FALSE(lc_BuildTabEnabled(missing, me)) << missing;
    me->beruf = 51;
    EXPECT_FALSE(lc_BuildTabEnabled(7, me));
    me->beruf = 52;
    EXPECT_TRUE(lc_BuildTabEnabled(7, me));
    // Tab 3 for the council's treasurer: categories 15 and 6 stay out even when buildable.
    LcBuildEntry entries[GM_MAX_GEBPROT];
    const int n = lc_BuildTabEntries(3, me, entries, GM_MAX_GEBPROT);
    for (int i = 0; i < n; ++i) {
        const int c = lpGebaeudePROT[entries[i].prot].kategorie;
        EXPECT_TRUE(entries[i].locked || (c != 15 && c != 6)) << entries[i].prot;
    }

    // The type-13 bytes: the town owns what tab 3 builds.
    const float pos[3] = {10.5f, 2, -7}, angles[3] = {0, 1.25f, 0};
    // The 80 letters make the path longer than the name field, whatever the graphics path is.
    const std::string file = init_GetGfxPath() + "gebaeude/*gb_" + std::string(80, 'X') + ".ogr";
    for (int tab : {3, 6}) {
        HeRequest r;
        lc_BuildRequest(&r, me, tab, 5, pos, angles, file.c_str());
        // The request is checked in its packed form. memcpy reads the values because the bytes
        // need not be aligned. From 88 on come the owner's id, the prototype, the position at 128,
        // the second angle at 148 and the name at 156; only the owner depends on the tab.
        uint8_t b[HE_REQUEST_BYTES];
        he_PackRequest(&r, b);
        auto i32 = [&](int off) {
            int32_t v;
            std::memcpy(&v, b + off, 4);
            return v;
        };
        auto f32 = [&](int off) {
            float v;
            std::memcpy(&v, b + off, 4);
            return v;
        };
        const int32_t meId = me->id, townId = gm_SpielerAt(town.stadt)->id;
        EXPECT_EQ(b[4], 13);
        EXPECT_EQ(i32(8), meId);
        EXPECT_EQ(i32(12), meId);
        EXPECT_EQ(b[54], 2);
        EXPECT_EQ(i32(88), tab == 3 ? townId : meId) << tab;
        EXPECT_EQ(i32(92), 5);
        EXPECT_FLOAT_EQ(f32(88 + 40), 10.5f);
        EXPECT_FLOAT_EQ(f32(88 + 60), 1.25f);
        const char* name = reinterpret_cast<const char*>(b + 88 + 68);
        EXPECT_EQ(std::strlen(name), 63u) << "a bounded copy of 63 characters";
        EXPECT_EQ(std::string(name), file.substr(0, 63));
    }
}

TEST_F(Offices, TechTreePriceAndPayment)
{
    // The prices fit a factor of a half plus a quarter per step of difficulty, cut to a whole
    // number: 333 at difficulty 1 is 249.75 and becomes 249.
    const struct {
        int32_t base;
        int difficulty;
        int32_t price;
    } cases[] = {{1000, 0, 500}, {1000, 4, 1500}, {1000, 2, 1000}, {333, 1, 249}, {0, 4, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(lc_TechTreePrice(c.base, c.difficulty), c.price) << c.base << " at " << c.difficulty;

    // The requests: a room (kind 6) is built by type 12, anything else by type 2.
    GebaeudeInst* g = town.werkstatt;
    ObjektInst* room = gm_FirstObjekt(g);
    ASSERT_TRUE(room);
    int roomProt = -1, otherProt = -1;
    // Keeps the first match of each sort and passes over rows without a name for the ordinary
    // item. Without a room prototype the room request is not checked.
    for (int p = 1; p < GM_MAX_OBJPROT && (roomProt < 0 || otherProt < 0); ++p) {
        if (lpObjektePROT[p].art == 6 && roomProt < 0)
            roomProt = p;
        else if (lpObjektePROT[p].art != 6 && lpObjektePROT[p].name[0] && otherProt < 0)
            otherProt = p;
    }
    ASSERT_GT(otherProt, 0);
    const int32_t gId = g->id, roomObjId = room->id;
    HeRequest r;
    if (roomProt > 0) {
        lc_TechTreeRequest(&r, g, room, roomProt);
        int32_t w[3];
        std::memcpy(w, r.data, 12);
        EXPECT_EQ(r.type, 12);
        EXPECT_EQ(w[0], gId);
        EXPECT_EQ(w[2], roomProt);
    }
    // The two requests lay out their data differently. A room's has the building's id first and
    // the prototype third, as 32-bit values; here the prototype is 16 bits at 0, the room object's
    // id is at 4 and the building's id travels in value.
    lc_TechTreeRequest(&r, g, room, otherProt);
    int16_t p16;
    int32_t roomId;
    std::memcpy(&p16, r.data, 2);
    std::memcpy(&roomId, r.data + 4, 4);
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(p16, otherProt);
    EXPECT_EQ(roomId, roomObjId);
    const int32_t value = r.value;
    EXPECT_EQ(value, gId);
    EXPECT_EQ(r.flags, 1);
}

// The tech tree's payment through the real command layer: an item with an action-point
// cost takes only action points, one without takes only money; too few points send nothing.
class TechTreePayment : public ::testing::Test {
protected:
    TinyTown town;
    void SetUp() override
    {
        cmt_Open();
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 3));
        AktSpieler = town.spieler;
        init_StadtIndex = 0;
        CityTab[0].waehrung = PW_GELD;
        gm_AddObjekt(me()->id, PW_GELD, 5000);
        // Each frame runs one step of the command layer, so code that sends a command and draws
        // while it waits sees it carried out. The 1 lets such a wait go on.
        hud_Hooks.frame = [](const void*, uint32_t) {
            cmt_Step();
            return 1;
        };
    }
    void TearDown() override
    {
        hud_Hooks = HudHooks{};
        gm_Exit();
    }
    Spieler* me() { return gm_SpielerAt(town.spieler); }
    int32_t cash() { return gm_SumObjektMenge(gm_FirstObjekt(me()), 0); }
    int32_t points() { return gm_GetI32(me(), SP_AKTIONSPUNKTE); }
    int32_t spent() { return gm_GetI32(gm_GetSpielerExtra(me()), SPX_AUSBAU); }
};

TEST_F(TechTreePayment, ActionPointsNeverMoney)
{
    GebaeudeInst* g = town.werkstatt;
    ObjektInst* room = gm_FirstObjekt(g);
    ASSERT_TRUE(room);
    int prot = 0;
    for (int p = 1; p < GM_MAX_OBJPROT && !prot; ++p)
        if (lpObjektePROT[p].art != 6 && lpObjektePROT[p].name[0] && !gm_FindInBaum(room, p))
            prot = p;
    ASSERT_GT(prot, 0);
    gm_SetI32(me(), SP_AKTIONSPUNKTE, 10);
    const int32_t money = cash();
    ASSERT_GT(money, 600);
    ASSERT_TRUE(gm_GetSpielerExtra(me()));
    const int32_t before = spent();
    // The rows build on each other. 10 points less 3 leave 7; 8 are then too many, so nothing is
    // sent; the last item costs no points and takes 400 in money. The price of 500 is not charged
    // in either of the first two rows.
    const struct {
        int ap;
        int32_t price;
        int32_t pointsAfter, paid;
        int sent;
    } cases[] = {{3, 500, 7, 0, 1}, {8, 500, 7, 0, 0}, {0, 400, 7, 400, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(lc_BuyTechTreeItem(g, room, prot, c.ap, c.price), c.sent) << c.ap;
        EXPECT_EQ(points(), c.pointsAfter) << c.ap;
        EXPECT_EQ(money - cash(), c.paid) << c.ap;
        EXPECT_EQ(spent() - before, c.paid) << c.ap << ": the upgrade spending counts money only";
    }
    // The cost is the prototype's byte at 64.
    const uint8_t kept = lpObjektePROT[prot].stufe;
    lpObjektePROT[prot].stufe = 4;
    EXPECT_EQ(lc_TechTreeActionPoints(prot), 4);
    lpObjektePROT[prot].stufe = kept;
    EXPECT_EQ(lc_TechTreeActionPoints(-1), 0);
}

}  // namespace

// The build screen's payer: the player's money, on tab 3 the money in the town's treasury
// store (the store's own object list).
TEST_F(TechTreePayment, BuildPayerIsTheTreasuryOnTabThree)
{
    hud_Hooks.frame = [](const void*, uint32_t) { return 0; };   // a message box ends at once
    static GebaeudeInst* s_hall = nullptr;
    s_hall = town.rathaus;
    gm_Hooks.stadtGebaeude = [](int n) { return n == 1 ? s_hall : nullptr; };
    // The 3000 go into the store object itself, one level below the town hall, so the check has to
    // find the store and read its own list.
    ObjektInst* store = gm_NewObjekt(town.rathaus->id, 277, 1);
    ASSERT_NE(store, nullptr);
    ASSERT_NE(gm_AddObjekt(store->id, PW_GELD, 3000), nullptr);
    const int32_t own = cash();
    // The exact amount is enough and one more is not. The player was given 5000, so 3001 would
    // pass on tab 3 if the player's money were counted.
    const struct {
        int tab;
        int32_t price;
        int has;
    } cases[] = {{6, own, 1}, {6, own + 1, 0}, {3, 3000, 1}, {3, 3001, 0}, {1, 0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(lc_BuildPayerHasMoney(me(), c.tab, c.price), c.has) << "tab " << c.tab << ", " << c.price;
    // This fixture's TearDown resets only hud_Hooks; without this line stadtGebaeude would keep
    // handing out a building of a model that is gone.
    gm_Hooks = GmHooks{};
}
