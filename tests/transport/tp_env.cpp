/*
 * Sets up and tears down the small trading world the transport suites run on, and reads back the
 * goods commands it executed. A test draws a place's slots with drawPlace, sets an amount with
 * pick, lets the screen code queue its commands, runs them with step and compares moves. Hooks,
 * markets, slots and the command recording are global, so one model has to be closed before the
 * next is built.
 */
#include "tests/transport/tp_env.h"

#include <cstring>
#include <ostream>

#include "events/core/he_pool.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/hooks/trade_he_types_hooks.h"
#include "events/types/ht_hooks.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_hooks.h"
#include "hud/lc_hud_hooks.h"
#include "screens/items/ob_inventory_slots.h"
#include "screens/trade_carts.h"
#include "screens/trade_hooks.h"
#include "screens/trade_slots.h"
#include "screens/trade_transport.h"
#include "screens/trade_transport_hooks.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/command_layer.h"
#include "tests/support/hud_panel_gfx.h"
#include "tests/support/proto_writer.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_markt.h"
#include "world/cm_record.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"
#include "world/ob_item_table.h"

std::vector<std::string> TpModel::statusLines;

std::ostream& operator<<(std::ostream& os, const TpMove& m)
{
    return os << "{to " << m.to << ", from " << m.from << ", goods " << m.goods << ", units " << m.units
              << ", price " << m.price << ", town " << m.town << "}";
}

namespace {

ProtoFiles protos()
{
    ProtoFiles p = ProtoFiles::standard();
    // The kind decides the slot table: 23 goes to the goods slots, 4 and 8 to the special ones,
    // which gives tests something to find in both.
    p.setObj(TP_WARE, 23, "WARE", 6);
    p.setObj(TP_SONDER, 4, "SONDER", 6);
    p.setObj(TP_ITEM, 8, "DING", 6);
    p.setObj(665, OB_ITEM_KIND, "KAUFBRIEF", 6);
    // Carts with a price.
    p.obj[PW_KARREN_KLEIN].arbeit = 4000;
    p.obj[PW_KARREN_MITTEL].arbeit = 6000;
    p.obj[PW_KARREN_GROSS].arbeit = 9000;
    return p;
}

// Overwrites one line of a town's market. Zeroing it first drops whatever gm_InitMaerkte left
// there, so the rows must be written after that call.
void row(int town, int at, int goods, float price)
{
    MarktZeile& z = Maerkte[town].zeile[at];
    std::memset(&z, 0, sizeof z);
    z.ware = uint16_t(goods);
    z.preis = price;
    z.aktiv = 1;
}

}  // namespace

void TpEnv::SetUp()
{
    // The model first: its memory table must be open before the 2D tables take from it.
    buildModel();
    D2Gui::SetUp();
    // The 2D layer is closed and opened again on a graphics file of this suite, which has to be
    // written before d2_Open reads it.
    d2_Close();
    ASSERT_TRUE(d2t_WriteFile(dir + "gfx/tp.gfx", hpg_Build(640, 480)));
    ASSERT_EQ(d2_Open(nullptr, 640, 480, dir.c_str(), "tp.gfx"), 1);
    window = d2_CreateWindow(0, 0, 640, 480, 0);
    ASSERT_GE(window, 0);
    trade_ResetSlots();
    trade_ResetCartList();
    // Recording starts last, so moves() holds nothing from the set-up.
    ht_Record(true);
}

void TpEnv::TearDown()
{
    // The model goes first: closeModel closes the inventory slots and the cart list while the 2D
    // interface is still up.
    closeModel();
    D2Gui::TearDown();
}

void TpModel::buildModel()
{
    cmt_Open();
    ASSERT_TRUE(tt_OpenModel(protos()));
    ASSERT_TRUE(tt_Build(&town, 81));
    // Fresh hook tables keep handlers of an earlier test out; handlers wanted here are set after
    // their table's reset.
    sv_HeTypesHooks = SvHeTypesHooks{};
    trade_HeTypesHooks = TradeHeTypesHooks{};
    ht_Hooks = HtHooks{};
    ht_CartHooks = HtCartHooks{};
    lc_HudHooks = LcHudHooks{};
    lc_HudHooks.statusText = [](const char* t) { TpModel::statusLines.emplace_back(t); };
    hud_Hooks = HudHooks{};
    ft_HudHooks = FtHudHooks{};
    trade_TownHooks = TradeTownHooks{};
    trade_TransportHooks = TradeTransportHooks{};
    trade_InstallTransport();
    // A constant draw keeps every price that depends on it repeatable.
    trade_HaggleDraw = [] { return 0.9f; };
    CityTab[0].waehrung = PW_GELD;
    CityTab[TP_PARTNER].waehrung = PW_GELD;
    init_StadtIndex = 0;
    // Starting from an empty pool with serial 1 makes two models built in turn number their events
    // alike, which the lockstep digest comparison relies on.
    he_Exit();
    ASSERT_EQ(he_Init(), 0);
    he_SetNextSerial(1);
    Jetzt = GameTime{3, 10, 0, 0};
    AktSpieler = town.spieler;
    // town.spieler is an index into SpielerTab; spieler is that person's object id, the one
    // containers and commands use.
    spieler = SpielerTab[town.spieler].id;
    setMoney(spieler, 100000);
    lager = gm_FindInBaum(gm_FirstObjekt(town.werkstatt), PW_LAGER);
    ASSERT_TRUE(lager);
    // The first child is fetched anew each round because deleting changes the list. The store ends
    // empty, so tests count only what they put in.
    while (ObjektInst* o = gm_FirstChild(lager))
        gm_DelObjekt(o);
    gm_SetU8(lager, OBJ_LAGER_A, 7);
    gm_SetU8(lager, OBJ_LAGER_B, 6);
    gm_InitMaerkte();
    // The two towns price the same goods differently (100 against 50, 200 against 80), so taking
    // the wrong town's market shows up in the price.
    row(0, 81, TP_WARE, 100.0f);
    row(0, 82, TP_SONDER, 200.0f);
    row(TP_PARTNER, 81, TP_WARE, 50.0f);
    row(TP_PARTNER, 82, TP_SONDER, 80.0f);
    row(0, 83, TP_ITEM, 40.0f);
    kontor = gm_NewGebaeude(TP_KONTOR, town.stadt);
    ASSERT_TRUE(kontor);
    gm_SetI32(kontor, GEB_EXT, TP_PARTNER);
    einkauf = gm_NewObjekt(kontor->id, 476, 1);
    ASSERT_TRUE(einkauf);
    gm_SetU8(einkauf, OBJ_LAGER_A, 7);
    d2_ClickedObject = nullptr;
    trade_Transport = TransportState{};
    // Cleared at the very end so that output of the build itself doesn't reach a test.
    statusLines.clear();
    cmt_TakeLog();
}

// Hook tables that are not reset here are reset by the next buildModel.
void TpModel::closeModel()
{
    ht_Record(false);
    ob_CloseInventorySlots();
    trade_ResetCartList();
    trade_Transport = TransportState{};
    he_Exit();
    sv_HeTypesHooks = SvHeTypesHooks{};
    ft_HudHooks = FtHudHooks{};
    lc_HudHooks = LcHudHooks{};
    hud_Hooks = HudHooks{};
    trade_HeTypesHooks = TradeHeTypesHooks{};
    d2_ClickedObject = nullptr;
    gm_Exit();
}

void TpModel::step()
{
    // A fixed eight rounds; a command that needs more is still queued on return.
    for (int i = 0; i < 8; ++i)
        cmt_Step();
}

void TpModel::setMoney(int32_t person, int32_t amount)
{
    // Sets the balance and does not add to it: an existing pile is overwritten, and a new one is
    // made only if the person has none.
    ObjektInst* m = gm_FindInListe(gm_ListOfId(person), PW_GELD);
    if (m)
        m->menge = amount;
    else
        gm_AddObjekt(person, PW_GELD, amount);
}

std::vector<TpMove> TpModel::moves()
{
    std::vector<TpMove> out;
    // Fields are read by byte offset and must match the command's layout. The town is a single
    // byte at 30, ahead of units at 31 and price at 35, although TpMove lists it last.
    for (const HtExecuted& x : ht_Stream())
        if (x.record.type == CM_SELL_OBJEKT)
            out.push_back(TpMove{cm_I32(&x.record, 16), cm_I32(&x.record, 20), int(cm_U16(&x.record, 24)),
                                 cm_I32(&x.record, 31), cm_I32(&x.record, 35), int(cm_U8(&x.record, 30))});
    return out;
}

void TpModel::drawPlace(TransportState* s, int32_t window)
{
    // As the screen chooses: kind 17 the market variant, else the storage variant.
    if (s->place && gm_ObjArt(s->place->prot) == 17) {
        // Updating fills the slots and drawing follows; pick needs both, since it skips slots
        // without an icon.
        trade_UpdateMarketSlots(s->building, s->place);
        trade_DrawMarketSlots(0, window, true, s->building, s->place);
    } else {
        trade_UpdateGoodsSlots(s->building, s->place);
        trade_DrawGoodsSlots(0, window, true, s->building);
    }
}

// Only sets the value on the slot's icon; no goods move until a trade call turns the picks into
// commands. With 9 in stock and 3 picked, the icon gets 9 as its limit and 3 as its value. Returns
// false when no drawn slot holds the goods.
bool TpModel::pick(int goods, int32_t amount)
{
    for (GoodsSlot* table : {trade_Slots.goods, trade_Slots.special}) {
        const int n = table == trade_Slots.goods ? TRADE_GOODS_SLOTS : TRADE_SPECIAL_SLOTS;
        for (int i = 0; i < n; ++i)
            if (table[i].goods == goods && table[i].icon >= 0) {
                d2_SetObjectValue(table[i].icon, 0, table[i].amount, amount, 0);
                return true;
            }
    }
    return false;
}
