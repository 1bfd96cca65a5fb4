// The money, goods and production commands through the real executors.
#include <gtest/gtest.h>

#include <cstring>

#include "world/hooks/snd_model_hooks.h"
#include "tests/goods/goods_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "world/hooks/sv_model_hooks.h"
#include "world/cm_exec.h"
#include "world/cm_goods.h"
#include "world/cm_hooks.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"

namespace {

// Sends commands through the command layer against a freshly built town and compares stacks,
// money, market counters, results and the model digest with worked-out values. SetUp builds the
// town and keeps the store and the object ids of two persons, whose lists hold their money and
// carried goods. A test usually sets a stack to a known amount, waits for a command to finish and
// then reads the model again. TearDown resets the text and sound hooks and closes the model.
class CmdGoods : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gf_Build(&town));
        store = gf_Store(town);
        spieler = SpielerTab[town.spieler].id;
        rivale = SpielerTab[town.rivale].id;
    }
    void TearDown() override
    {
        // The hooks are globals, so a function installed by one test would still be called in the
        // next.
        sv_ModelHooks = SvModelHooks{};
        snd_ModelHooks = SndModelHooks{};
        gm_Exit();
    }
    // A store of the rival's smithy.
    ObjektInst* rivalStore() { return gm_FindInBaum(gm_FirstObjekt(town.schmiede), PW_LAGER); }
    // Replaces the stack instead of editing its amount. A stack pointer fetched before the call is
    // stale afterwards, and a reserve mark at offset 28 has to be set after it.
    void setStack(int32_t thing, int prot, int32_t menge)
    {
        gm_DelObjektByProt(gm_ListOfId(thing), prot);
        gm_NewObjekt(thing, prot, menge);
    }
    TinyTown town;
    ObjektInst* store = nullptr;
    int32_t spieler = -1, rivale = -1;
};

TEST_F(CmdGoods, StoresKeepADisplayUnit)
{
    setStack(store->id, PW_HOLZ, 5);
    // Of 5 units only 4 may leave, and a request for 5 fails whole instead of moving 4. With 6 in
    // stock the same request goes through and leaves 1.
    EXPECT_EQ(cmt_Wait(cm_RequestSellObjekt(-1, store->id, PW_HOLZ, 5, 0, 0)), CM_FAILURE);
    EXPECT_EQ(gf_Menge(store->id, PW_HOLZ), 5);
    setStack(store->id, PW_HOLZ, 6);
    EXPECT_EQ(cmt_Wait(cm_RequestSellObjekt(-1, store->id, PW_HOLZ, 5, 0, 0)), CM_SUCCESS);
    EXPECT_EQ(gf_Menge(store->id, PW_HOLZ), 1);

    // Into an empty store: the new stack gets the display unit, -4 names it.
    gm_AddObjekt(spieler, PW_STEIN, 8);
    // The person gives all 8 and keeps none, so the display unit binds stores and not persons. The
    // store ends with 8 + 1 = 9.
    int slot = cm_RequestSellObjekt(store->id, spieler, PW_STEIN, 8, 0, 0);
    ASSERT_EQ(cmt_Wait(slot), CM_SUCCESS);
    ObjektInst* made = gf_Stack(store->id, PW_STEIN);
    ASSERT_NE(made, nullptr);
    // The unary plus makes a temporary of the field, because the macro takes its arguments by
    // reference.
    EXPECT_EQ(+made->menge, 9);
    EXPECT_EQ(gf_Menge(spieler, PW_STEIN), 0);
    EXPECT_EQ(cm_GetCmdResultKind(slot), CM_RESULT_OBJECT);
    EXPECT_EQ(cm_GetCmdResult(slot), made);
    int32_t ph[3];
    cm_GetPlaceholders(ph);
    EXPECT_EQ(ph[2], +made->id);
}

TEST_F(CmdGoods, PaidSaleMovesMoneyAndTurnover)
{
    ObjektInst* theirs = rivalStore();
    ASSERT_NE(theirs, nullptr);
    setStack(store->id, PW_HOLZ, 11);
    int32_t before = gf_Geld(town.spieler), rivalBefore = gf_Geld(town.rivale);
    // The stores trade, but the money moves between the persons who hold them: 10 units at 7 are
    // 70. The rival's store ends at 11, the 10 bought and one display unit.
    ASSERT_EQ(cmt_Wait(cm_RequestSellObjekt(theirs->id, store->id, PW_HOLZ, 10, 0, 7)), CM_SUCCESS);
    EXPECT_EQ(gf_Geld(town.spieler), before + 70);
    EXPECT_EQ(gf_Geld(town.rivale), rivalBefore - 70);
    EXPECT_EQ(gf_Menge(store->id, PW_HOLZ), 1);
    EXPECT_EQ(gf_Menge(theirs->id, PW_HOLZ), 11);
    EXPECT_EQ(+SpielerTab[town.spieler].statistik[1], 70);   // sold, offset 412
    EXPECT_EQ(+SpielerTab[town.rivale].statistik[0], 70);    // bought, offset 408
    // A buyer without the money for it changes nothing.
    setStack(store->id, PW_HOLZ, 30);
    uint64_t d = gm_Digest();
    // 29 of the 30 units could be sold, so stock is no obstacle; the price of 20 x 1000 = 20000 is
    // what fails. The equal digest shows that no goods moved before the money was found missing.
    EXPECT_EQ(cmt_Wait(cm_RequestSellObjekt(theirs->id, store->id, PW_HOLZ, 20, 0, 1000)), CM_FAILURE);
    EXPECT_EQ(gm_Digest(), d);
}

TEST_F(CmdGoods, ReserveOfAnotherHolder)
{
    ObjektInst* theirs = rivalStore();
    ASSERT_NE(theirs, nullptr);
    store->menge = 3;   // capacity 80
    // The mark is the reserve setting of the stack and left is the stock expected afterwards. With
    // mark 2, 61 in stock less the display unit gives 60 usable; 40 of these are reserved, so 20
    // may go and 21 may not.
    struct Case {
        int32_t stock, mark, amount;
        int state;
        int32_t left;
    } cases[] = {
        {61, 2, 21, CM_FAILURE, 61},    // 40 reserved of 60 usable
        {61, 2, 20, CM_SUCCESS, 41},    // 40 and the display unit stay
        {11, 4, 1, CM_FAILURE, 11},     // reserve beyond what is there
        {11, 0, 10, CM_SUCCESS, 1},
    };
    for (const Case& c : cases) {
        setStack(store->id, PW_HOLZ, c.stock);
        gm_SetI32(gf_Stack(store->id, PW_HOLZ), 28, c.mark);
        // Clearing the rival's wood gives each case the same room at the target, so a refusal
        // comes from the seller's reserve and not from earlier deliveries.
        gm_DelObjektByProt(gm_ListOf(theirs), PW_HOLZ);
        EXPECT_EQ(cmt_Wait(cm_RequestSellObjekt(theirs->id, store->id, PW_HOLZ, c.amount, 0, 1)), c.state)
            << c.stock << " mark " << c.mark << " amount " << c.amount;
        EXPECT_EQ(gf_Menge(store->id, PW_HOLZ), c.left);
    }
    // The holder himself is not bound by his reserve.
    setStack(store->id, PW_HOLZ, 11);
    gm_SetI32(gf_Stack(store->id, PW_HOLZ), 28, 4);
    // Stock and mark equal those of the refused third case; only the target differs, being the
    // holder's own building. The display unit still limits the move to 10 of 11.
    EXPECT_EQ(cmt_Wait(cm_RequestSellObjekt(town.werkstatt->id, store->id, PW_HOLZ, 10, 0, 0)), CM_SUCCESS);
}

TEST_F(CmdGoods, CarryLimitChargesWhatMoved)
{
    setStack(store->id, GF_RING, 11);
    int32_t before = gf_Geld(town.rivale);
    // Running into the carrying limit shortens the sale, while short stock fails it. Of 10 rings
    // asked 3 fit, so 3 x 5 = 15 is charged and 11 - 3 = 8 stay in the store.
    int slot = cm_RequestSellObjekt(rivale, store->id, GF_RING, 10, 0, 5);
    ASSERT_EQ(cmt_Wait(slot), CM_SUCCESS);
    EXPECT_EQ(gf_Menge(rivale, GF_RING), 3);
    EXPECT_EQ(gf_Geld(town.rivale), before - 15);
    EXPECT_EQ(gf_Menge(store->id, GF_RING), 8);
    // Nothing more fits: the carrying limit is 0 and the sale fails.
    EXPECT_EQ(cmt_Wait(cm_RequestSellObjekt(rivale, store->id, GF_RING, 1, 0, 5)), CM_FAILURE);
    EXPECT_EQ(gf_Menge(store->id, GF_RING), 8);
}

TEST_F(CmdGoods, CartLoadCountsInTheMarketRow)
{
    ObjektInst* load = gf_Load(town);
    setStack(store->id, PW_HOLZ, 9);
    // Copied by value, since gf_Row returns a pointer to the live row that the commands change.
    MarktZeile before = *gf_Row(PW_HOLZ);
    // The counters add units, not sales: loading 4 raises zaehler24 by 4, and unloading 3 raises
    // zaehler28 by 3.
    ASSERT_EQ(cmt_Wait(cm_RequestSellObjekt(load->id, store->id, PW_HOLZ, 4, 0, 2)), CM_SUCCESS);
    EXPECT_EQ(+gf_Row(PW_HOLZ)->zaehler24, before.zaehler24 + 4);
    ASSERT_EQ(cmt_Wait(cm_RequestSellObjekt(store->id, load->id, PW_HOLZ, 3, 0, 2)), CM_SUCCESS);
    EXPECT_EQ(+gf_Row(PW_HOLZ)->zaehler28, before.zaehler28 + 3);
    // Moves without a price do not count.
    ASSERT_EQ(cmt_Wait(cm_RequestSellObjekt(store->id, load->id, PW_HOLZ, 1, 0, 0)), CM_SUCCESS);
    EXPECT_EQ(+gf_Row(PW_HOLZ)->zaehler28, before.zaehler28 + 3);
}

TEST_F(CmdGoods, LocalSellerHearsTheSale)
{
    // Lambdas without a capture can reach only statics. These keep their values when the test is
    // repeated in one process, so they are reset here.
    static int text = -1, sounds = 0;
    text = -1;
    sounds = 0;
    sv_ModelHooks.statusTextMoney = [](int id, int32_t) { text = id; };
    snd_ModelHooks.play = [](const char* name) { sounds += std::strcmp(name, "RollenKurz_s_01") == 0; };
    static int32_t local;
    local = spieler;
    // The hook reads the variable at each call, so assigning local further down switches the local
    // player without installing it again.
    cm_Hook.localPlayerId = [] { return local; };
    setStack(store->id, PW_HOLZ, 9);
    // The refused sale must stay silent too: the count of 1 below covers both this command and the
    // next.
    ASSERT_EQ(cmt_Wait(cm_RequestSellObjekt(rivale, store->id, PW_HOLZ, 1, 0, 3)), CM_FAILURE);  // cannot carry wood
    ASSERT_EQ(cmt_Wait(cm_RequestSellObjekt(rivalStore()->id, store->id, PW_HOLZ, 2, 0, 3)), CM_SUCCESS);
    // The text number depends on the seller's building: 14 numbers for each building group,
    // counted from 1166.
    EXPECT_EQ(text, 1166 + 14 * gm_GetGebaeudeGruppe(town.werkstatt->prot));
    EXPECT_EQ(sounds, 1);
    local = rivale;   // another machine's sale: silent
    ASSERT_EQ(cmt_Wait(cm_RequestSellObjekt(rivalStore()->id, store->id, PW_HOLZ, 2, 0, 3)), CM_SUCCESS);
    EXPECT_EQ(sounds, 1);
}

TEST_F(CmdGoods, ProductionBySmallestLimit)
{
    setStack(store->id, PW_HOLZ, 7);     // 6 usable: 3 runs
    setStack(store->id, PW_BRETT, 39);   // room for 2 (capacity 40)
    MarktZeile holz = *gf_Row(PW_HOLZ), brett = *gf_Row(PW_BRETT);
    // The smallest limit wins: 5 runs are asked, (7 - 1) / 2 = 3 have wood, and 2 have room. The
    // display unit does not use up capacity, so 39 boards may grow to 41. Two runs take 4 wood and
    // leave 3.
    int slot = cm_RequestProduktion(store->id, PW_BRETT, 5);
    ASSERT_EQ(cmt_Wait(slot), CM_SUCCESS);
    EXPECT_EQ(gf_Menge(store->id, PW_BRETT), 41);
    EXPECT_EQ(gf_Menge(store->id, PW_HOLZ), 3);
    EXPECT_EQ(cm_GetCmdResult(slot), gf_Stack(store->id, PW_BRETT));
    EXPECT_EQ(+gf_Row(PW_BRETT)->zaehler16, brett.zaehler16 + 2);
    // This counter rises by the 2 runs, not by the 4 units of wood they used.
    EXPECT_EQ(+gf_Row(PW_HOLZ)->zaehler20, holz.zaehler20 + 2);
    // The multiplication is done in float and cut to an integer once at the end; rounding the
    // price first could give another value. The same amount is booked on the building and on the
    // holder's extra record.
    int32_t value = int32_t(eval_ObjektPreis2Credits(PW_BRETT, 100) * 2.0f);
    EXPECT_EQ(gm_GetI32(town.werkstatt, GEB_PRODUKTIONSWERT), value);
    const SpielerExtra* x = gm_GetSpielerExtra(&SpielerTab[town.spieler]);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(gm_GetI32(x, SPX_PRODUKTIONSWERT), value);

    // A new product stack of goods kind 23 for a human holder: display unit and reserve.
    gm_DelObjektByProt(gm_ListOf(store), PW_BRETT);
    setStack(store->id, PW_HOLZ, 5);
    // 5 wood less the display unit allows 2 runs, however many are asked. The new stack then holds
    // 2 boards plus its own display unit, 3 in all.
    ASSERT_EQ(cmt_Wait(cm_RequestProduktion(store->id, PW_BRETT, 9)), CM_SUCCESS);
    ObjektInst* b = gf_Stack(store->id, PW_BRETT);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(+b->menge, 3);
    EXPECT_EQ(gm_GetI32(b, 28), 4);
    EXPECT_EQ(gf_Menge(store->id, PW_HOLZ), 1);         // the display unit stays

    // Nothing to make from: failure of kind 8, nothing changed.
    uint64_t d = gm_Digest();
    // The single wood left is the display unit, so the limit is 0 runs, and that counts as a
    // failure and not as an empty success.
    slot = cm_RequestProduktion(store->id, PW_BRETT, 1);
    EXPECT_EQ(cmt_Wait(slot), CM_FAILURE);
    EXPECT_EQ(cm_GetCmdResultKind(slot), CM_RESULT_DECISION);
    EXPECT_EQ(gm_Digest(), d);
    // Only workshop stores produce.
    EXPECT_EQ(cmt_Wait(cm_RequestProduktion(town.karren->id, PW_BRETT, 1)), CM_FAILURE);
}

TEST_F(CmdGoods, Payments)
{
    int32_t a = gf_Geld(town.spieler), b = gf_Geld(town.rivale);
    // Type 15 needs cover, type 16 runs into debt.
    EXPECT_EQ(cmt_Wait(cm_RequestPayChecked(spieler, rivale, 0, b + 1)), CM_FAILURE);
    EXPECT_EQ(gf_Geld(town.rivale), b);
    EXPECT_EQ(cmt_Wait(cm_RequestPayChecked(spieler, rivale, 0, 300)), CM_SUCCESS);
    EXPECT_EQ(gf_Geld(town.spieler), a + 300);
    EXPECT_EQ(cmt_Wait(cm_RequestPay(spieler, rivale, 0, 1000)), CM_SUCCESS);
    EXPECT_EQ(gf_Geld(town.rivale), b - 1300);
    EXPECT_EQ(gf_Geld(town.spieler), a + 1300);
    // A payer without money at all gets a negative stack.
    int32_t meister = SpielerTab[town.meister].id;
    ASSERT_EQ(gf_Stack(meister, PW_GELD), nullptr);
    EXPECT_EQ(cmt_Wait(cm_RequestPay(-1, meister, 0, 40)), CM_SUCCESS);
    EXPECT_EQ(gf_Menge(meister, PW_GELD), -40);
    // Paying into nothing and from nothing.
    EXPECT_EQ(cmt_Wait(cm_RequestPayChecked(-1, spieler, 0, 5)), CM_SUCCESS);
    EXPECT_EQ(cmt_Wait(cm_RequestPayChecked(spieler, -1, 0, 5)), CM_SUCCESS);
    EXPECT_EQ(gf_Geld(town.spieler), a + 1300);
    // A checked payment inside a group fails the group when the cover is missing.
    cm_BeginBatch();
    int ok = cm_RequestPay(spieler, rivale, 0, 1);
    cm_Command open = cmt_Record(CM_GROUP_BEGIN);
    cm_PutCommand(&open);
    int bad = cm_RequestPayChecked(spieler, meister, 0, 1);
    cm_Command close = cmt_Record(CM_GROUP_END);
    cm_PutCommand(&close);
    cm_EndBatch();
    // Waiting for the later command is enough for both, as the earlier one runs before it.
    cmt_Wait(bad);
    EXPECT_EQ(cm_GetCmdState(ok), CM_SUCCESS);
    EXPECT_EQ(cm_GetCmdState(bad), CM_FAILURE);
}

TEST_F(CmdGoods, RemoveWareTakesOnlyTheLastUnit)
{
    setStack(store->id, PW_HOLZ, 2);
    EXPECT_EQ(cmt_Wait(cm_RequestRemoveWare(store->id, PW_HOLZ)), CM_FAILURE);
    EXPECT_EQ(gf_Menge(store->id, PW_HOLZ), 2);
    setStack(store->id, PW_HOLZ, 1);
    // This command may take the display unit that sales must leave, but only when nothing else is
    // there. The stack itself then goes, and no stack of amount 0 is left behind.
    EXPECT_EQ(cmt_Wait(cm_RequestRemoveWare(store->id, PW_HOLZ)), CM_SUCCESS);
    EXPECT_EQ(gf_Stack(store->id, PW_HOLZ), nullptr);
    EXPECT_EQ(cmt_Wait(cm_RequestRemoveWare(gf_Load(town)->id, PW_HOLZ)), CM_FAILURE);
}

TEST_F(CmdGoods, SingleObjects)
{
    // 21: a new object with its data, the model's handles kept.
    uint8_t data[31];
    for (int i = 0; i < 31; i++)
        data[i] = uint8_t(0x40 + i);
    int slot = cm_RequestNewObjekt(spieler, PW_TISCH, data);
    ASSERT_EQ(cmt_Wait(slot), CM_SUCCESS);
    ObjektInst* tisch = gf_Stack(spieler, PW_TISCH);
    ASSERT_NE(tisch, nullptr);
    EXPECT_EQ(gm_GetU8(tisch, 28), 0x40);
    EXPECT_EQ(gm_GetU32(tisch, OBJ_EVENT), 0u);
    EXPECT_EQ(gm_GetU8(tisch, 58), 0x40 + 30);
    int32_t ph[3];
    cm_GetPlaceholders(ph);
    EXPECT_EQ(ph[2], +tisch->id);

    // 19: into the store by placeholder; its parent follows. Into its own tree: refused.
    cm_Command mv = cmt_Record(CM_MOVE_OBJEKT);
    cm_SetI32(&mv, 16, store->id);
    cm_SetI32(&mv, 20, spieler);
    // -4 stands for the object created last, so no other creating command may run between the
    // table's creation and this move.
    cm_SetI32(&mv, 24, -4);
    ASSERT_EQ(cmt_Run(mv), CM_SUCCESS);
    EXPECT_EQ(gf_Stack(spieler, PW_TISCH), nullptr);
    EXPECT_EQ(gm_FirstChild(store), tisch);
    EXPECT_EQ(+tisch->parent, +store->id);
    ObjektInst* kette = gm_NewObjekt(tisch->id, GF_RING, 1);
    // The ring lies in the table, so this move would make the table its own descendant and cut
    // both off from the tree. The next request names the person as source although the table now
    // lies in the store.
    EXPECT_EQ(cmt_Wait(cm_RequestMoveObjekt(kette->id, store->id, tisch->id)), CM_FAILURE);
    EXPECT_EQ(cmt_Wait(cm_RequestMoveObjekt(store->id, spieler, tisch->id)), CM_FAILURE);

    // 45: the bookkeeping object.
    slot = cm_RequestNewInfoObjekt(town.werkstatt->id, -1, 0x07FFFFu);
    ASSERT_EQ(cmt_Wait(slot), CM_SUCCESS);
    ObjektInst* info = static_cast<ObjektInst*>(cm_GetCmdResult(slot));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(+info->prot, 437);
    EXPECT_EQ(+info->zustand, 64);
    EXPECT_EQ(gm_GetI32(info, 28), -1);
    EXPECT_EQ(gm_GetU8(info, 32), 0xFF);
    EXPECT_EQ(gm_GetU8(info, 33), 0xFF);
    EXPECT_EQ(gm_GetU8(info, 34), 0);

    // 43: from a room's list found below the building, then from the building's own.
    ObjektInst* raum = gm_FindInListe(gm_ListOf(town.werkstatt), PW_WERKSTATT);
    ASSERT_NE(raum, nullptr);
    ObjektInst* bank = gm_FindInListe(gm_ListOf(raum), PW_WERKBANK);
    ASSERT_NE(bank, nullptr);
    // The id is copied because the pointer must not be used once the object is removed.
    int32_t bankId = bank->id;
    // A list id of -1 means the building's own list, and the bench lies in the room's list. An
    // unknown list id fails as well and does not fall back to the building: the info object is
    // refused with 999999 and removed with -1.
    EXPECT_EQ(cmt_Wait(cm_RequestRemoveObjekt(town.werkstatt->id, -1, bankId)), CM_FAILURE);
    EXPECT_EQ(cmt_Wait(cm_RequestRemoveObjekt(town.werkstatt->id, raum->id, bankId)), CM_SUCCESS);
    EXPECT_EQ(gm_GetObjekt(bankId), nullptr);
    EXPECT_EQ(cmt_Wait(cm_RequestRemoveObjekt(town.werkstatt->id, 999999, info->id)), CM_FAILURE);
    EXPECT_EQ(cmt_Wait(cm_RequestRemoveObjekt(town.werkstatt->id, -1, info->id)), CM_SUCCESS);

    // 74: anywhere.
    int32_t kid = kette->id;
    EXPECT_EQ(cmt_Wait(cm_RequestDelObjekt(kid)), CM_SUCCESS);
    EXPECT_EQ(gm_GetObjekt(kid), nullptr);
    // Deleting the same id twice is a failure, so a caller can tell that nothing was there.
    EXPECT_EQ(cmt_Wait(cm_RequestDelObjekt(kid)), CM_FAILURE);
}

TEST_F(CmdGoods, MarketRows)
{
    MarktZeile z = *gf_Row(PW_HOLZ);
    z.preis = 42.5f;
    z.zaehler16 = 9;
    ASSERT_EQ(cmt_Wait(cm_RequestSetMarktRaum(&z, 0)), CM_SUCCESS);
    EXPECT_EQ(std::memcmp(gf_Row(PW_HOLZ), &z, sizeof z), 0);
    // Differences add up with what changed meanwhile.
    MarktZeile wanted = z;
    wanted.zaehler16 += 5;
    wanted.ziel += 2.0f;
    // The difference is taken when the request is made: 14 - 9 = 5. The row then rises to 109
    // before the command runs, and 109 + 5 = 114 keeps both changes. Requested after that rise,
    // the difference would be 14 - 109 = -95 and the 100 would be lost.
    int slot = cm_RequestAddMarktRaum(0, &wanted);
    gf_Row(PW_HOLZ)->zaehler16 += 100;
    ASSERT_EQ(cmt_Wait(slot), CM_SUCCESS);
    EXPECT_EQ(+gf_Row(PW_HOLZ)->zaehler16, 9 + 100 + 5);
    EXPECT_FLOAT_EQ(+gf_Row(PW_HOLZ)->ziel, z.ziel + 2.0f);
    MarktZeile none = z;
    // The goods number in the record picks the row to replace, so goods without a row are refused.
    none.ware = PW_STEIN;
    EXPECT_EQ(cmt_Wait(cm_RequestSetMarktRaum(&none, 0)), CM_FAILURE);
}

}  // namespace
