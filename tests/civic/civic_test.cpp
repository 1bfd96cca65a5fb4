// The civic houses' sums and orders: citizenship, the guilds' fees and gifts, the
// church's prices and groups, the prison's list and bribe, the den's prisoner and
// the guard's orders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "events/core/he_pool.h"
#include "tests/civic/civic_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "town/lc_civic.h"
#include "town/lc_schneider.h"
#include "town/lc_screen_hooks.h"
#include "town/sv_frame.h"
#include "town/sv_person_bar.h"
#include "world/cm_goods.h"
#include "world/cm_money.h"
#include "world/cm_exec.h"
#include "world/cm_law.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_person_filter.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Reads a 32-bit value at a byte offset, not a word index, so the second word is at 4. Copying the
// bytes avoids any alignment demand on the data.
int32_t word(const HeRequest& r, int offset)
{
    int32_t v;
    std::memcpy(&v, r.data + offset, 4);
    return v;
}

// n fresh persons, ticked in the table.
void tickNew(int n, uint16_t* out = nullptr)
{
    // The table index, not the person's id, goes into out, which needs room for n entries. Callers
    // reach the id through SpielerTab.
    for (int i = 0; i < n; ++i) {
        const uint16_t p = gm_NewSpieler(0, -1, -1, 25, nullptr, 0, 0, 0);
        sv_Selected[p] = 1;
        if (out)
            out[i] = p;
    }
}

// A live event of the type (registered with empty handlers) for the person.
HeEvent* liveEvent(int type, int32_t person)
{
    he_RegisterType(type, [](HeEvent*) {}, [](HeEvent*) {});
    HeRequest r{};
    r.type = uint8_t(type);
    r.personId = person;
    // The braces have zeroed the request; value and the extra slots get -1, which is also what the
    // kidnap and patrol requests below are expected to leave in unused slots.
    r.value = -1;
    for (int32_t& e : r.extra)
        e = -1;
    return he_Create(&r);
}

}  // namespace

// ---- Town hall ----

TEST(TownHall, SixteenThousandBuysCitizenshipAndTheFlagGoes)
{
    CivicTown c;
    // The cash equals the price exactly, the lowest sum that buys; the next test starts one coin
    // lower and is refused.
    cv_Build(&c, LC_BUERGERRECHT_PREIS);
    Spieler* me = c.me();
    // The bit is set by hand, so that its absence at the end shows that the order really ran.
    me->stateFlags |= 0x4000;
    me->stand = 1;
    ASSERT_GE(lc_SendBuergerrecht(me, c.t.rathaus, 1, 0), 0);
    cv_Drain();
    EXPECT_EQ(eval_GetGeld(me), 0);
    EXPECT_EQ(gm_GetGeld(gm_FirstChild(c.treasury)), LC_BUERGERRECHT_PREIS);
    EXPECT_EQ(me->stateFlags & 0x4000, 0u);
}

TEST(TownHall, ShortMoneyOrMoneyGoneByExecutionChangesNothing)
{
    CivicTown c;
    cv_Build(&c, LC_BUERGERRECHT_PREIS - 1);
    Spieler* me = c.me();
    me->stateFlags |= 0x4000;
    // With too little money the refusal comes at sending: the result is -1 and no command waits in
    // the list.
    EXPECT_EQ(lc_SendBuergerrecht(me, c.t.rathaus, 1, 0), -1);
    EXPECT_EQ(cm_SendListLength(), 0);

    // Enough when sent, gone before the group runs: no payment, the right to buy stays.
    cv_SetCash(me, LC_BUERGERRECHT_PREIS);
    // The cash suffices at this moment, so the order is queued. It runs only in cv_Drain, after
    // the cash has dropped to 100, so the group has to check the money again when it executes.
    ASSERT_GE(lc_SendBuergerrecht(me, c.t.rathaus, 1, 0), 0);
    cv_SetCash(me, 100);
    cv_Drain();
    EXPECT_EQ(eval_GetGeld(me), 100);
    EXPECT_EQ(gm_GetGeld(gm_FirstChild(c.treasury)), 0);
    EXPECT_NE(me->stateFlags & 0x4000, 0u);
}

TEST(TownHall, ApplyIsOpenToAtMostThreeOthersAndOneApplicationAPerson)
{
    CivicTown c;
    cv_Build(&c);
    Spieler* me = c.me();
    uint16_t who[4];
    tickNew(4, who);
    for (int i = 0; i < 4; ++i)
        SpielerTab[who[i]].appliedOffice = 5;
    uint16_t got[LC_MAX_APPLICANTS];
    EXPECT_EQ(lc_Applicants(5, got), 4);
    // The number passed counts the other applicants. Three leave room for this person as the
    // fourth, four do not.
    EXPECT_FALSE(lc_CanApply(4, me));
    EXPECT_TRUE(lc_CanApply(3, me));
    // An application to a different office blocks him as well, even where nobody else has applied.
    me->appliedOffice = 7;
    EXPECT_FALSE(lc_CanApply(0, me));
}

TEST(TownHall, SaleListTakesTheSaleEventAndSkipsABuildingWithoutOne)
{
    CivicTown c;
    cv_Build(&c);
    // Events are kept in a global pool; emptying it leaves the two made below as the only sale
    // events.
    he_FreeAll();
    // Two mismatches are set up around one good pair: the den carries the sale bit but gets no
    // event, and the second event names a building that does not exist. Just the smithy has both
    // halves, so one line is expected.
    c.t.schmiede->flagWort |= 0x2;
    c.den->flagWort |= 0x2;
    HeEvent* e = liveEvent(27, -1);
    ASSERT_NE(e, nullptr);
    he_SetDataWord(e, 0, c.t.schmiede->id);
    he_SetDataWord(e, 1, 9000);
    HeEvent* orphan = liveEvent(27, -1);
    ASSERT_NE(orphan, nullptr);
    he_SetDataWord(orphan, 0, 999999);
    // Messages logged during the build are dropped here, so the checks below see what lc_SaleLines
    // wrote.
    cmt_TakeLog();
    LcSaleLine lines[8];
    ASSERT_EQ(lc_SaleLines(lines, 8), 1);
    EXPECT_EQ(lines[0].building, c.t.schmiede);
    EXPECT_EQ(he_DataWord(lines[0].sale, 1), 9000);
    const std::string log = cmt_TakeLog();
    EXPECT_NE(log.find("without a sale event"), std::string::npos) << log;
    EXPECT_NE(log.find("missing building 999999"), std::string::npos) << log;
    EXPECT_EQ(cm_SendListLength(), 0);
    he_FreeAll();
}

// ---- Craft hall ----

TEST(CraftHall, FeeMemberAndDonationRange)
{
    // One percent of 50000 is the 500 expected below, but one percent of 10000 would be 100 and
    // not 160, so the small sum does not follow that rate.
    EXPECT_EQ(lc_ZunftFee(10000), 160);
    EXPECT_EQ(lc_ZunftFee(50000), 500);
    // With 1000 in hand and a minimum of 1600 the range closes to 1600 on both ends instead of
    // turning upside down. With ten million the maximum is 321600, far below the money in hand.
    const LcAmountRange poor = pnl_ClampAmount(1000, 1600, 32);
    EXPECT_EQ(poor.minimum, 1600);
    EXPECT_EQ(poor.maximum, 1600);
    EXPECT_EQ(pnl_ClampAmount(10000000, 1600, 32).maximum, 1600 + 320000);

    CivicTown c;
    cv_Build(&c, 1000);
    Spieler* me = c.me();
    EXPECT_FALSE(lc_IsZunftMember(me, c.zunft));
    me->guildOffice = 30;
    EXPECT_TRUE(lc_IsZunftMember(me, c.zunft));
    me->guildOffice = 31;
    EXPECT_FALSE(lc_IsZunftMember(me, c.zunft));
    // The smallest gift of a member with 1000 is refused by the checked payment.
    const int slot = cm_RequestPayChecked(c.guildStore->id, me->id, 0, poor.initial);
    // The range can offer 1600 to somebody who has 1000, so it is the payment command that must
    // fail and leave the store empty.
    EXPECT_EQ(cmt_Wait(slot), CM_FAILURE);
    EXPECT_EQ(gm_GetGeld(gm_FirstChild(c.guildStore)), 0);
}

TEST(CraftHall, LevelThreeTextsByGuild)
{
    // Guilds 31 and 33 share their texts, and 29 gets 0 for both, the result for a number without
    // texts.
    const struct {
        int guild, title, question;
    } rows[] = {{30, 5756, 5759}, {31, 5738, 5741}, {32, 5748, 5751}, {33, 5738, 5741}, {29, 0, 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(lc_ZunftLevel3Title(r.guild), r.title) << r.guild;
        EXPECT_EQ(lc_ZunftLevel3Question(r.guild), r.question) << r.guild;
    }
}

// ---- Church ----

TEST(Church, GiftBaseAndIndulgencePrices)
{
    // The basis adds its two sums, as 30000 and 70000 give 100000, yet 1 and 0 give 2. From so
    // small a basis the smallest gift comes out as 0.
    const int32_t W = lc_SpendenBasis(1, 0);
    EXPECT_EQ(W, 2);
    EXPECT_EQ(lc_MinGift(W), 0);
    EXPECT_EQ(lc_SpendenBasis(30000, 70000), 100000);
    // Owner factor 1.5: 1.5 x 100 x (400000 x 0.005) = 300000, / 10 = 30000.
    EXPECT_EQ(lc_AblassPreis(100.0f, 400000, true, 0.0f, false), 30000);
    // Favour 50 %: factor 1.5 too; favour 100 %: 1.0.
    EXPECT_EQ(lc_AblassPreis(100.0f, 400000, false, 100.0f, false), 20000);
    // The formula gives 1.5 x 1 x 5 / 10 = 0.75 here, so the result is the lower bound, 3200. The
    // next call would reach 75 million and is held at 320000.
    EXPECT_EQ(lc_AblassPreis(1.0f, 1000, true, 0.0f, false), 3200);
    EXPECT_EQ(lc_AblassPreis(1000.0f, 100000000, true, 0.0f, false), 320000);
    // The last argument halves the price after the upper bound has been applied: 320000 becomes
    // 160000. Halving before the bound would still give 320000.
    EXPECT_EQ(lc_AblassPreis(1000.0f, 100000000, true, 0.0f, true), 160000);
    // A first argument of zero costs nothing; the lower bound of 3200 must not turn it into a
    // charge.
    EXPECT_EQ(lc_AblassPreis(0.0f, 100000000, true, 0.0f, false), 0);
    EXPECT_EQ(lc_AblassShare(10000), 2500);
}

TEST(Church, FaithNamesChangeOnDay117)
{
    // Day 117 is the first with the new names. Both faiths move up by two text numbers, so 6522
    // becomes 6524 and 6523 becomes 6525.
    EXPECT_EQ(lc_FaithText(0, 116), 6522);
    EXPECT_EQ(lc_FaithText(1, 116), 6523);
    EXPECT_EQ(lc_FaithText(0, 117), 6524);
    EXPECT_EQ(lc_FaithText(1, 117), 6525);
}

TEST(Church, IndulgenceAndFaithChangeAreRefusedWholeWithoutMoney)
{
    CivicTown c;
    cv_Build(&c, 5000);
    Spieler* me = c.me();
    Spieler* priest = &SpielerTab[c.priest];
    const int32_t before = me->wirtschaft;
    const int32_t priestCash = eval_GetGeld(priest);
    // The price is twice the cash of 5000. The refusal must cover the whole group: neither the
    // payer's wirtschaft nor either person's money may move.
    lc_SendAblass(me, priest, 10000, 2);
    cv_Drain();
    EXPECT_EQ(me->wirtschaft, before);
    EXPECT_EQ(eval_GetGeld(me), 5000);
    EXPECT_EQ(eval_GetGeld(priest), priestCash);

    lc_SendAblass(me, priest, 4000, 2);
    cv_Drain();
    EXPECT_EQ(me->wirtschaft, before + 4000);
    EXPECT_EQ(eval_GetGeld(me), 1000);
    // The payer loses the full 4000 and his wirtschaft rises by 4000, but the priest receives just
    // the share that lc_AblassShare works out.
    EXPECT_EQ(eval_GetGeld(priest), priestCash + lc_AblassShare(4000));

    const uint8_t faith = me->glaube;
    // After the indulgence 1000 is left, so a price of 2000 must leave the faith as it is. The
    // second try at 500 goes through; 1 - faith switches between the two values 0 and 1.
    lc_SendTaufe(me, priest, 2000, 1 - faith, false);
    cv_Drain();
    EXPECT_EQ(me->glaube, faith);
    lc_SendTaufe(me, priest, 500, 1 - faith, false);
    cv_Drain();
    EXPECT_EQ(me->glaube, 1 - faith);
    EXPECT_EQ(eval_GetGeld(me), 500);
}

TEST(Church, DonationPaysTheBoxOrNothing)
{
    CivicTown c;
    cv_Build(&c, 3000);
    Spieler* me = c.me();
    Spieler* priest = &SpielerTab[c.priest];
    // The offer exceeds the cash of 3000 and is drained by itself, so the empty box belongs to
    // this order alone. The gift of 2000 then moves in full, leaving 1000.
    lc_SendSpende(me, priest, c.box, 4000, 10000);
    cv_Drain();
    EXPECT_EQ(gm_GetGeld(gm_FirstChild(c.box)), 0);
    lc_SendSpende(me, priest, c.box, 2000, 10000);
    cv_Drain();
    EXPECT_EQ(gm_GetGeld(gm_FirstChild(c.box)), 2000);
    EXPECT_EQ(eval_GetGeld(me), 1000);
}

TEST(Church, IndulgenceTellsAnotherPriestHisShare)
{
    CivicTown c;
    cv_Build(&c, 20000);
    static int32_t s_note[4];
    // No person has the id -2, so finding it unchanged shows that the hook was not called. The
    // array is static because the lambda captures nothing.
    s_note[0] = -2;
    lc_ScreenHooks.notifyChurch8374 = [](int32_t payer, int32_t church, int32_t price, int32_t share) {
        s_note[0] = payer, s_note[1] = church, s_note[2] = price, s_note[3] = share;
    };
    Spieler* me = c.me();
    lc_SendAblass(me, nullptr, 4000, 1, c.kirche->id);
    EXPECT_EQ(s_note[0], -2) << "no priest: no note";
    lc_SendAblass(me, &SpielerTab[c.priest], 10000, 1, c.kirche->id);
    cv_Drain();
    // The hook table is global and outlives the test; a hook left in place would be called by
    // later indulgences.
    lc_ScreenHooks.notifyChurch8374 = nullptr;
    EXPECT_EQ(s_note[0], me->id);
    EXPECT_EQ(s_note[1], c.kirche->id);
    EXPECT_EQ(s_note[2], 10000);
    EXPECT_EQ(s_note[3], 2500);
}

// Follows one record through its states: 3 without a record, 0 when new, 1 once a service is held,
// 2 when a living target and topics are set as well.
TEST(Church, SermonRecordStatesFollowItsDeltas)
{
    CivicTown c;
    cv_Build(&c);
    EXPECT_EQ(lc_SermonState(nullptr, nullptr), 3) << "no record: the screen closes";
    ASSERT_EQ(lc_SermonRecord(c.kirche), nullptr);
    // The record is made by a command, so it can be looked up only after the drain.
    cm_RequestNewInfoObjekt(c.kirche->id, -1, 0xFFFF);
    cv_Drain();
    ObjektInst* r = lc_SermonRecord(c.kirche);
    ASSERT_NE(r, nullptr);
    int32_t target = 0;
    EXPECT_EQ(lc_SermonState(r, &target), 0) << "a new record: no service";
    EXPECT_EQ(target, -1);
    // The unary plus turns the byte into an int, so a failing check prints a number and not a
    // character. 255 stands for no topic.
    EXPECT_EQ(+gm_GetU8(r, LC_SERMON_TOPIC_A), 255);
    EXPECT_EQ(+gm_GetU8(r, LC_SERMON_TOPIC_B), 255);
    EXPECT_EQ(gm_GetI32(r, LC_SERMON_TARGET), -1);

    lc_SendServiceHeld(r);
    cv_Drain();
    EXPECT_EQ(lc_SermonState(r, &target), 1);
    const uint16_t p = gm_NewSpieler(0, -1, -1, 25, nullptr, 0, 0, 0);
    const int32_t id = SpielerTab[p].id;
    lc_SendSermonTopics(r, id, 3, 7);
    cv_Drain();
    EXPECT_EQ(lc_SermonState(r, &target), 2);
    EXPECT_EQ(target, id);
    EXPECT_EQ(+gm_GetU8(r, LC_SERMON_TOPIC_A), 3);
    EXPECT_EQ(+gm_GetU8(r, LC_SERMON_TOPIC_B), 7);
    // Written straight into the record, with an id that nobody has. The topics are still set, but
    // the state falls back to 1.
    gm_SetI32(r, LC_SERMON_TARGET, 424242);
    EXPECT_EQ(lc_SermonState(r, &target), 1) << "a target who is gone";
    // Cancelling sends -1 and 255 twice, the values of a new record. The state returns to 1 and
    // not to 0, because the service was held all the same.
    lc_SendSermonTopics(r, -1, 255, 255);
    cv_Drain();
    EXPECT_EQ(lc_SermonState(r, &target), 1) << "cancelled";
    EXPECT_EQ(gm_GetI32(r, LC_SERMON_TARGET), -1);
}

// ---- Prison ----

TEST(Prison, ADensPrisonerIsNotListedAndASecondBribeIsSeen)
{
    CivicTown c;
    cv_Build(&c);
    uint16_t p[2];
    tickNew(2, p);
    SpielerTab[p[0]].abwesend = 2;
    SpielerTab[p[1]].abwesend = 3;
    const int32_t held = SpielerTab[p[1]].id;
    // The second person's id goes into the den's prisoner field, so he sits in the den and not in
    // the prison. The list must therefore hold the first person alone.
    std::memcpy(c.den->ext, &held, 4);
    uint16_t list[8];
    ASSERT_EQ(lc_Prisoners(list, 8), 1);
    EXPECT_EQ(list[0], p[0]);

    he_FreeAll();
    EXPECT_FALSE(lc_BribeRunning(c.me()));
    HeEvent* e = liveEvent(57, SpielerTab[p[0]].id);
    ASSERT_NE(e, nullptr);
    // The event's own person is the prisoner; the one who bribes is in data word 0.
    // lc_BribeRunning has to match the player there.
    he_SetDataWord(e, 0, c.me()->id);
    EXPECT_TRUE(lc_BribeRunning(c.me()));
    he_FreeAll();
}

// ---- Thieves' den ----

TEST(ThievesDen, RansomRatesAndBoundsAndEscapeChance)
{
    EXPECT_FLOAT_EQ(lc_RansomRate(5), 0.1f);
    EXPECT_FLOAT_EQ(lc_RansomRate(3), 0.06f);
    EXPECT_FLOAT_EQ(lc_RansomRate(2), 0.04f);
    EXPECT_FLOAT_EQ(lc_RansomRate(1), 0.02f);
    // Wealth 2,000,000 is above every first draw: the second draw decides.
    EXPECT_EQ(lc_Ransom(2000000, 3, 0.0f, 0.0f), 72000);
    // At the rate of 0.06 the two results stand for 1200000 and 2000000 of wealth: 72000 / 0.06
    // and 120000 / 0.06. The draws thus move the sum between these ends.
    EXPECT_EQ(lc_Ransom(2000000, 3, 1.0f, 1.0f), 120000);
    // A poorer prisoner keeps his own wealth.
    EXPECT_EQ(lc_Ransom(100000, 4, 0.5f, 0.0f), 10000);

    CivicTown c;
    cv_Build(&c);
    Spieler* me = c.me();
    for (int a : {2, 3, 4})
        me->attribut[a] = 252;
    EXPECT_NEAR(lc_EscapeChance(me), 0.75f, 1e-5f);
}

TEST(ThievesDen, ReleaseRemovesExactlyTheRoundsAndClearsTheField)
{
    CivicTown c;
    cv_Build(&c);
    uint16_t p[1];
    tickNew(1, p);
    Spieler* victim = &SpielerTab[p[0]];
    // Three rounds are set and the release has to take off just as many, so the count ends at 0.
    // The den's field must return to -1, or the cell would still count as taken.
    victim->abwesend = 3;
    const int32_t id = victim->id;
    std::memcpy(c.den->ext, &id, 4);
    lc_SendFreilassen(c.den, victim);
    cv_Drain();
    EXPECT_EQ(victim->abwesend, 0);
    EXPECT_EQ(lc_DenPrisoner(c.den), -1);
}

TEST(ThievesDen, SpyLoadLeavesOutTheTargetsOwnReport)
{
    CivicTown c;
    cv_Build(&c);
    // A report is an object 202 inside the den, with the id of the building it is about in the
    // first four bytes of wert.
    auto report = [&](const GebaeudeInst* about) {
        ObjektInst* o = gm_NewObjekt(c.den->id, 202, 1);
        const int32_t id = about->id;
        std::memcpy(o->wert, &id, 4);
    };
    he_FreeAll();
    report(c.t.schmiede);
    report(c.t.markt);
    // Two reports lie in the den. Asked for the smithy, its own is left out and 1 remains; neither
    // is about the church, so there both count.
    EXPECT_EQ(lc_SpyLoad(c.den, c.t.schmiede, c.me()->id), 1);
    EXPECT_EQ(lc_SpyLoad(c.den, c.kirche, c.me()->id), 2);
}

TEST(ThievesDen, KidnappingTakesTheTickedPersons)
{
    CivicTown c;
    cv_Build(&c);
    // These ids need not belong to anybody, since the request is only filled in and never sent.
    // The different numbers would show up swapped arguments.
    const int32_t persons[2] = {11, 12};
    HeRequest r;
    lc_KidnapRequest(&r, c.me(), persons, 2, 77, 88, c.den->id);
    EXPECT_EQ(r.type, 60);
    EXPECT_EQ(r.personId, int32_t(c.me()->id));
    EXPECT_EQ(r.flags, 1);
    EXPECT_EQ(r.extra[0], 11);
    EXPECT_EQ(r.extra[2], -1);
    EXPECT_EQ(word(r, 0), 77);
    EXPECT_EQ(word(r, 4), 88);
    EXPECT_EQ(word(r, 8), int32_t(c.den->id));
    // Nobody ticked: nothing is sent.
    EXPECT_EQ(lc_SendEntfuehrung(c.me(), 77, 88, c.den), -1);
    EXPECT_EQ(cm_SendListLength(), 0);
}

// ---- Town guard ----

TEST(TownGuard, PatrolRaidAndInspectionTakeTheirShareOfTheTicked)
{
    CivicTown c;
    cv_Build(&c);
    uint16_t p[8];
    tickNew(5, p);
    HeRequest r;
    // Five are ticked and a patrol takes the first four. Their ids go into the data from byte 24
    // on, at 24, 28, 32 and 36, while the extra slots stay at -1.
    ASSERT_EQ(lc_PatrolRequest(&r, c.me(), 5, 6), 4);
    EXPECT_EQ(r.type, 67);
    EXPECT_EQ(r.flags, 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(word(r, 24 + 4 * i), int32_t(SpielerTab[p[i]].id));
    for (int32_t e : r.extra)
        EXPECT_EQ(e, -1);
    EXPECT_EQ(word(r, 0), 5);
    EXPECT_EQ(word(r, 4), 6);

    tickNew(3, p + 5);
    int ticked = 0;
    // A raid uses the extra slots instead: six of the eight ticked fill slots 0 to 5, and slot 6
    // stays -1. The count through the pointer is of everyone ticked, not of those taken.
    ASSERT_EQ(lc_RaidRequest(&r, c.me(), 5, 6, &ticked), 6);
    EXPECT_EQ(ticked, 8);
    EXPECT_EQ(r.extra[5], int32_t(SpielerTab[p[5]].id));
    EXPECT_EQ(r.extra[6], -1);

    for (int i = 0; i < 3; ++i) {
        // The inspection reads the person bar's rows and not the table ticks: eight persons are
        // still ticked there, yet 3 is reported. It takes one person, the first selected row, here
        // p[2].
        sv_PlayerBar.rows[i].person = p[i + 2];
        sv_PlayerBar.rows[i].selected = 1;
    }
    ASSERT_EQ(lc_InspectionRequest(&r, c.me(), 5, 6, 7, &ticked), 1);
    EXPECT_EQ(ticked, 3);
    EXPECT_EQ(r.type, 100);
    EXPECT_EQ(word(r, 0), int32_t(SpielerTab[p[2]].id));
    EXPECT_EQ(word(r, 12), 7);
}

TEST(TownGuard, OnlyTheFirstChestIsAContact)
{
    CivicTown c;
    cv_Build(&c);
    EXPECT_EQ(lc_ZollkasseDummy(c.wache), nullptr);
    gm_NewObjekt(c.wache->id, 328, 1);
    EXPECT_STREQ(lc_ZollkasseDummy(c.wache), "ob_ZOLLKASSE_MIT_GEHEIMFACH");
    // Both chests now stand in the house, and still one name comes back: that of 327, although 328
    // was there first.
    gm_NewObjekt(c.wache->id, 327, 1);
    EXPECT_STREQ(lc_ZollkasseDummy(c.wache), "ob_ZOLLKASSE");
}

TEST(ThievesDen, TheCellMakesAFigureOnlyForAComputerPrisonerWithoutOne)
{
    CivicTown c;
    cv_Build(&c);
    EXPECT_EQ(lc_CellFigurePerson(c.den), nullptr) << "an empty cell";
    const uint16_t p = gm_NewSpieler(0, -1, -1, 25, nullptr, 0, 0, 0);
    Spieler* s = &SpielerTab[p];
    const int32_t id = s->id;
    std::memcpy(c.den->ext, &id, 4);
    EXPECT_EQ(lc_CellFigurePerson(c.den), s);
    s->hFigur = 9;
    EXPECT_EQ(lc_CellFigurePerson(c.den), nullptr) << "he has a figure";
    // The figure is removed again, so that in the loop below the person's kind alone can be the
    // reason for the null result.
    s->hFigur = 0;
    for (const uint8_t kind : {6, 7}) {
        s->art = kind;
        EXPECT_EQ(lc_CellFigurePerson(c.den), nullptr) << "a human player, kind " << int(kind);
    }
}

TEST(ThievesDen, APrisonerFieldOfAFreeSlotIsSkipped)
{
    CivicTown c;
    cv_Build(&c);
    // The field is neither empty nor valid: it names an id without a person. The ransom screen has
    // to log this and return without sending, and the prisoner list must stay empty.
    const int32_t nobody = 424242;
    std::memcpy(c.den->ext, &nobody, 4);
    cmt_TakeLog();
    lc_Loesegeld(c.den);
    EXPECT_TRUE(cmt_LogHas("is no person"));
    EXPECT_EQ(cm_SendListLength(), 0);
    uint16_t list[8];
    EXPECT_EQ(lc_Prisoners(list, 8), 0);
}



// ---- Tailor ----

namespace {

std::vector<cm_Command> s_sent;
cm_Executor s_exec[CM_TYPES];

// Stands in for the executors to record the commands. The copy is taken before the real executor
// runs, since that gets a pointer through which it could change the command. Passing it on keeps
// the model changing as usual.
int noteCommand(cm_Command* r, cm_CmdStatus* st)
{
    s_sent.push_back(*r);
    return s_exec[r->type](r, st);
}

}  // namespace

TEST(TailorGossip, TheWorkshopsGossipValueBoundsTheCrimesTold)
{
    CivicTown c;
    cv_Build(&c);
    GebaeudeInst* b = c.t.schmiede;
    // A reference into the shared prototype table: the changes below affect every building of this
    // prototype until the saved copy is put back.
    GebaeudeProt& p = lpGebaeudePROT[b->prot];
    // A part of value class 36 worth 3, present in the building's tree.
    int part = -1;
    // A free part slot holds 0xFFFF or has nothing in its lower 15 bits, so no part in use is
    // overwritten.
    for (int i = 0; i < 64 && part < 0; ++i)
        if (p.teile[i] == 0xFFFF || (p.teile[i] & 0x7FFF) == 0)
            part = i;
    ASSERT_GE(part, 0);
    const GebaeudeProt saved = p;
    b->zustand = 100;
    struct Case {
        // The number told is the smaller of the crimes found and the value plus one. A value of 1
        // with 4 found gives 2, a value of 3 with 2 found gives 2, and nothing found gives 0.
        int value, found, told;
    } cases[] = {{0, 4, 1}, {0, 0, 0}, {3, 4, 4}, {3, 2, 2}, {1, 4, 2}};
    for (const Case& k : cases) {
        p.teile[part] = uint16_t(PW_HOLZ);
        p.wertKlasse[part] = 36;
        p.wertPunkte[part] = uint8_t(k.value);
        // The part counts only if its object is in the building; later rounds find the one added
        // in the first.
        if (!gm_FindInBaum(gm_FirstObjekt(b), PW_HOLZ))
            gm_NewObjekt(b->id, PW_HOLZ, 1);
        EXPECT_EQ(lc_GossipCrimes(b, k.found), k.told) << "value " << k.value << ", " << k.found << " found";
    }
    p = saved;
    EXPECT_EQ(lc_GossipCrimes(nullptr, 4), 1) << "without a building the value counts as 0";
}

TEST(TailorGossip, AChatTellsTheCrimesAndCostsBothAnActionPointAComputerPersonToo)
{
    CivicTown c;
    cv_Build(&c);
    Spieler* me = c.me();
    const uint16_t other = gm_NewSpieler(0, -1, -1, 25, nullptr, 0, 0, 0);
    Spieler* person = &SpielerTab[other];
    person->art = 3;
    for (Spieler* s : {me, person})
        gm_SetI32(s, SP_AKTIONSPUNKTE, 5);
    for (int t = 0; t < CM_TYPES; ++t) {
        // The real executor must be saved before the slot is overwritten, because noteCommand
        // calls it from s_exec. All are put back after the drain, as the table is global.
        s_exec[t] = cm_ExecTable[t];
        cm_SetExecutor(t, noteCommand);
    }
    s_sent.clear();
    // Four crimes are given but the count passed is 2, so 903 and 904 must not appear among the
    // evidence.
    const int32_t crimes[4] = {901, 902, 903, 904};
    lc_SendGossip(me, person, crimes, 2);
    cv_Drain();
    for (int t = 0; t < CM_TYPES; ++t)
        cm_SetExecutor(t, s_exec[t]);
    EXPECT_EQ(gm_GetI32(me, SP_AKTIONSPUNKTE), 4);
    EXPECT_EQ(gm_GetI32(person, SP_AKTIONSPUNKTE), 4) << "a computer person pays his point too";
    EXPECT_NE(me->officeFlags & LC_GOSSIP_HEARD, 0u);
    std::vector<int32_t> told;
    // In an evidence command the crime is at byte 16 and the person who receives it at byte 20.
    // Filtering by the player's id shows that he is the one who learns of the crimes, in the order
    // given.
    for (const cm_Command& r : s_sent)
        if (r.type == CM_ADD_BEWEIS && cm_I32(&r, 20) == me->id)
            told.push_back(cm_I32(&r, 16));
    EXPECT_EQ(told, (std::vector<int32_t>{901, 902})) << "two crimes told, as evidence of the player";
}
