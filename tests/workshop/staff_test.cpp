// The staff books' operations: slots and pages, the bonus, promotion and hiring.
#include <gtest/gtest.h>

#include <vector>

#include "events/core/he_pool.h"
#include "events/types/ht_watch.h"
#include "screens/staff_books.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/workshop/ws_env.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"

namespace {

using StaffBooks = WsEnv;

// Takes a person id, not an index into SpielerTab. Callers that hold an index go through
// SpielerTab[index].id first.
int32_t money(int32_t person)
{
    return eval_GetGeld(gm_GetSpieler(person));
}

// Free persons of the tiny town made staff of the joinery.
std::vector<uint16_t> staffOf(GebaeudeInst* work, int n)
{
    // Skips unused entries, persons with art 10 and the current player, and points the rest at the
    // building until n are found. The list holds table indices and can be shorter than n, so the
    // tests assert its size before they use it.
    std::vector<uint16_t> out;
    for (Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art != 10 && s.index != AktSpieler && int(out.size()) < n) {
            s.hArbeit = gm_HandleOfGebaeude(work);
            out.push_back(s.index);
        }
    return out;
}

TEST(StaffSlots, CapacityFillsPagesFourSlotsEach)
{
    int used[5] = {};
    for (int i = 0; i < 12; ++i) {
        int page = 0;
        int32_t x = 0, y = 0;
        // Every run of four slots fills one page, two across and two down, starting on page 2.
        // Slot 7 is the last on page 3: column 1 and row 1 give x = 240 and y = 167.
        staff_SlotPlace(i, 200, 150, &page, &x, &y);
        // The page is used as an index into used, which has entries 0 to 4, so these two must stop
        // the test before the increment.
        ASSERT_GE(page, 2);
        ASSERT_LE(page, 4);
        ++used[page];
        EXPECT_EQ(x, (i % 2) * 200 + 40);
        EXPECT_EQ(y, ((i / 2) % 2) * 150 + 17);
    }
    EXPECT_EQ(used[2] + used[3] + used[4], 12);
    EXPECT_EQ(used[4], 4);
    // Five slots leave page 4 empty.
    int last = 0;
    // Slots 0 to 3 fill page 2 and slot 4 is the first on page 3, so the last page seen is 3.
    for (int i = 0; i < 5; ++i) {
        int page = 0;
        int32_t x = 0, y = 0;
        staff_SlotPlace(i, 200, 150, &page, &x, &y);
        last = page;
    }
    EXPECT_EQ(last, 3);
}

// The cart list on page 4 starts below that page's slots and stays on the page.
TEST(StaffSlots, TheCartListStandsBelowTheFourthPagesSlots)
{
    // Up to capacity 8 the fourth page has no slots and the list starts at 56. Slots 9 and 10 take
    // its first row, slots 11 and 12 its second, and each row moves the list down.
    const struct {
        int capacity;
        int32_t top;
    } cases[] = {{5, 56}, {8, 56}, {9, 247}, {10, 247}, {11, 308}, {12, 308}};
    for (const auto& c : cases) {
        const int32_t top = staff_CartListTop(c.capacity, 230, 40, 3);
        EXPECT_EQ(top, c.top) << c.capacity;
        // The tightest case is 308 + 24 + 3 * 40 = 452, still within 460.
        EXPECT_LE(top + 24 + 3 * 40, 460) << c.capacity;
    }
}

// The expected value comes from the prototype's two bytes, so the test holds for whatever the
// standard prototypes contain. A sum above 12 is cut, as the pages have only 12 slots.
TEST_F(StaffBooks, CapacityIsTheTwoBytesAtMostTwelve)
{
    const GebaeudeProt* p = gm_GebProt(town.werkstatt->prot);
    ASSERT_TRUE(p);
    const int sum = p->arbeiterPlaetze[0] + p->arbeiterPlaetze[1];
    EXPECT_EQ(staff_Capacity(town.werkstatt), sum > 12 ? 12 : sum);
}

TEST_F(StaffBooks, ABonusIsSharedAmongEveryoneWorkingThere)
{
    // Three work there: two of the staff in slots and the owner, who runs it himself.
    const std::vector<uint16_t> staff = staffOf(town.werkstatt, 2);
    ASSERT_EQ(staff.size(), 2u);
    // Counts the owner as working there although he is not in the list handed to the payment. He
    // makes the divisor 3 instead of 2.
    SpielerTab[town.spieler].hArbeit = gm_HandleOfGebaeude(town.werkstatt);
    ObjektInst* cash = gm_FindInListe(gm_ListOfId(spieler), PW_GELD);
    if (cash)
        cash->menge = 1000;
    else
        gm_AddObjekt(spieler, PW_GELD, 1000);
    // Wages and relations may start at any value, so the test notes them first and compares
    // differences.
    std::vector<int32_t> before, relation;
    for (uint16_t s : staff) {
        before.push_back(money(SpielerTab[s].id));
        relation.push_back(gm_GetRelation(AktSpieler, s));
    }
    ASSERT_EQ(staff_PayBonus(town.werkstatt, 100, staff.data(), int(staff.size())), 1);
    step();
    for (size_t i = 0; i < staff.size(); ++i) {
        // 100 / 3 is 33 in whole numbers. The owner's money still drops by the full 100, to 900:
        // neither his own share nor the remainder comes back to him.
        EXPECT_EQ(money(SpielerTab[staff[i]].id) - before[i], 33) << i;
        EXPECT_EQ(gm_GetRelation(AktSpieler, staff[i]) - relation[i], 11) << i;
    }
    EXPECT_EQ(money(spieler), 900);
    // Too little money: nothing is paid.
    gm_FindInListe(gm_ListOfId(spieler), PW_GELD)->menge = 50;
    EXPECT_EQ(staff_PayBonus(town.werkstatt, 100, staff.data(), int(staff.size())), 0);
    step();
    EXPECT_EQ(money(spieler), 50);
}

TEST_F(StaffBooks, PromotionWantsFourDaysAtThisBuilding)
{
    const std::vector<uint16_t> staff = staffOf(town.werkstatt, 1);
    ASSERT_EQ(staff.size(), 1u);
    Spieler& w = SpielerTab[staff[0]];
    // Three days are one too few and four are just enough. The refusal is a text number, with 0
    // for none, and the promotion itself returns -1 when refused.
    w.arbeitsTag = 3;
    EXPECT_EQ(staff_PromoteRefusal(town.werkstatt, &w), STAFF_TEXT_TOO_NEW);
    EXPECT_EQ(staff_Promote(town.werkstatt, &w), -1);
    w.arbeitsTag = 4;
    EXPECT_EQ(staff_PromoteRefusal(town.werkstatt, &w), 0);
    // The days count only at the building where the person works. At the smithy the same worker is
    // refused with a different text.
    EXPECT_EQ(staff_PromoteRefusal(town.schmiede, &w), STAFF_TEXT_OTHER_WORK);
    EXPECT_GE(staff_Promote(town.werkstatt, &w), 0);
}

// The master's slot follows the person who runs the building: he is shown while he
// lives, and never when he is the current player himself.
TEST_F(StaffBooks, TheMasterSlotShowsTheLivingMasterButNotThePlayer)
{
    // The town may come without a master for this workshop. Then one worker is turned into one,
    // and the assert below checks that the lookup really finds him.
    Spieler* m = gm_FindPersonByThing(town.werkstatt);
    if (!m) {
        const std::vector<uint16_t> staff = staffOf(town.werkstatt, 1);
        ASSERT_EQ(staff.size(), 1u);
        m = &SpielerTab[staff[0]];
        m->beruf = 51;
        m->art = 1;
    }
    ASSERT_EQ(gm_FindPersonByThing(town.werkstatt), m);
    // If the master were the current player, the slot would be empty from the start and the first
    // expectation could not hold.
    ASSERT_NE(m->index, AktSpieler);
    EXPECT_EQ(staff_SlotMaster(town.werkstatt), m);
    const uint16_t player = AktSpieler;
    AktSpieler = m->index;
    EXPECT_EQ(staff_SlotMaster(town.werkstatt), nullptr) << "the player's own workshop";
    // The player is put back first, so that the next result depends on the master's death alone.
    AktSpieler = player;
    m->lebt = 0;
    EXPECT_EQ(staff_SlotMaster(town.werkstatt), nullptr) << "a dead master leaves the slot empty";
    EXPECT_EQ(staff_SlotMaster(nullptr), nullptr);
}

// The cart page's place: where the cart stands, or where its transport takes it.
TEST_F(StaffBooks, ACartIsWhereItStandsOrWhereItsTransportTakesIt)
{
    ObjektInst* k = gm_NewObjekt(town.werkstatt->id, PW_KARREN_KLEIN, 1);
    ASSERT_TRUE(k);
    // Starts as true so that the call has to write false itself. A flag left untouched would fail
    // the test.
    bool travelling = true;
    gm_SetI32(k, OBJ_KARREN_ORT, town.schmiede->id);
    EXPECT_EQ(staff_CartPlace(k, &travelling), town.schmiede);
    EXPECT_FALSE(travelling);
    HeRequest r{};
    r.type = HE_TRANSPORT;
    r.personId = spieler;
    r.value = -1;
    r.dueTime = Jetzt;
    // The transport's data are three 32-bit ids at byte offsets 0, 4 and 8: the cart, where it
    // starts and where it goes.
    gm_SetI32(r.data, 0, k->id);
    gm_SetI32(r.data, 4, town.schmiede->id);
    gm_SetI32(r.data, 8, town.werkstatt->id);
    ASSERT_TRUE(he_Create(&r));
    // The cart's own place still says the smithy. The running transport takes precedence and its
    // destination is returned.
    EXPECT_EQ(staff_CartPlace(k, &travelling), town.werkstatt);
    EXPECT_TRUE(travelling);
    EXPECT_EQ(staff_CartPlace(nullptr, &travelling), nullptr);
}

// A cart standing in the road building shows the town hall as its place, while there is one.
TEST_F(StaffBooks, ACartOnTheRoadShowsTheTownHall)
{
    ObjektInst* k = gm_NewObjekt(town.werkstatt->id, PW_KARREN_KLEIN, 1);
    GebaeudeInst* road = gm_NewGebaeude(WS_STRASSE, town.stadt);
    ASSERT_TRUE(k && road);
    gm_SetI32(k, OBJ_KARREN_ORT, road->id);
    // Whether the built town has a hall is left open, so both outcomes are covered. The null
    // second argument shows that callers need not ask for the travelling flag.
    if (GebaeudeInst* hall = gm_GetCityBuilding(1))
        EXPECT_EQ(staff_CartPlace(k, nullptr), hall);
    else
        EXPECT_EQ(staff_CartPlace(k, nullptr), road) << "without a town hall the road itself";
    GebaeudeInst* hall = gm_NewGebaeude(46, town.stadt);   // the town hall (category 15)
    ASSERT_TRUE(hall);
    // Compares with the lookup and not with the new hall, because the town may have had one
    // before, and then either could be the one found.
    EXPECT_EQ(staff_CartPlace(k, nullptr), gm_GetCityBuilding(1));
    EXPECT_NE(staff_CartPlace(k, nullptr), road);
}

TEST_F(StaffBooks, ASecondHireJoinsTheRunningHiring)
{
    ASSERT_GE(staff_HireWorker(town.werkstatt, 0, false), 0);
    // The first hiring must have taken effect, otherwise the second call would find nothing to
    // join.
    step();
    ASSERT_EQ(count(STAFF_HIRE), 1);
    ASSERT_GE(staff_HireWorker(town.werkstatt, 3, false), 0);
    step();
    EXPECT_EQ(count(STAFF_HIRE), 1);
    HeEvent* e = first(STAFF_HIRE);
    ASSERT_TRUE(e);
    // Word 1 + slot marks a wanted slot: slot 0 sets word 1 and slot 3 sets word 4. Word 2, for
    // slot 1, stays 0 because nobody asked for it.
    EXPECT_EQ(he_DataWord(e, 1), 1);
    EXPECT_EQ(he_DataWord(e, 4), 1) << "the second slot marked on every machine";
    EXPECT_EQ(he_DataWord(e, 2), 0);
}

}  // namespace

namespace {

// The wage level and work time go out as one command, each clamped to its range.
TEST_F(StaffBooks, TheWageLevelAndWorkTimeAreSentClamped)
{
    GebaeudeInst* b = town.werkstatt;
    // Wages are held between 50 and 150 and work time between 0 and 4. The second and third rows
    // each leave both ranges, at opposite ends, so that one value's limit can't be mistaken for
    // the other's.
    const struct {
        int32_t wage, time, wantWage, wantTime;
    } cases[] = {{120, 3, 120, 3}, {200, -1, 150, 0}, {10, 9, 50, 4}};
    for (const auto& c : cases) {
        ASSERT_GE(staff_SendWageAndTime(b, c.wage, c.time), 0);
        // The building's fields are compared only after the command has run, as the call itself
        // just reports whether it was sent.
        step();
        EXPECT_EQ(+b->lohnStufe, c.wantWage) << c.wage;
        EXPECT_EQ(+b->wert65, c.wantTime) << c.time;
    }
    EXPECT_TRUE(staff_HasWorkTime(b));
}

}  // namespace
