/*
 * Builds a small town with one workshop and an empty store for each test, and replaces the game's
 * hooks with functions that record calls or give preset answers. SetUp builds the model, then
 * starts the 2D layer and opens it again with a graphics file written for the test. Tests set the
 * static members bar and filterAnswer, call the screen code, let commands run with step, and then
 * read moved, comments or the events. Since the static members and hook tables outlive a test,
 * buildModel resets them and closeModel puts the hook tables it changed back to defaults.
 */
#include "tests/workshop/ws_env.h"

#include <cstring>

#include "events/hooks/sv_he_types_hooks.h"
#include "events/hooks/trade_he_types_hooks.h"
#include "events/types/ht_hooks.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_hooks.h"
#include "hud/lc_hud_hooks.h"
#include "screens/trade_hooks.h"
#include "screens/trade_slots.h"
#include "units/d2.v1/d2_input.h"
#include "tests/support/command_layer.h"
#include "tests/support/hud_panel_gfx.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "tests/support/proto_writer.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"

// The hooks are plain functions without a fixture object to reach, so what they read and record
// has to be static.
std::vector<WsBarRow> WsModel::bar;
std::vector<int32_t> WsModel::moved;
int WsModel::filterAnswer = 1;
int WsModel::comments = 0;

namespace {

// Extends the standard prototypes with the goods, recipes and buildings of these tests. The recipe
// amounts are what the tests count on: WS_NAGEL takes 3 PW_HOLZ, WS_ZANGE takes 5, and WS_BEIL
// takes 2 plus 1 PW_BRETT. Changing one shifts the limits tested there.
ProtoFiles protos()
{
    ProtoFiles p = ProtoFiles::standard();
    ObjektProt& n = p.setObj(WS_NAGEL, 23, "NAGEL", 6);
    n.arbeit = 60;
    n.zutat[0] = PW_HOLZ;
    n.zutatMenge[0] = 3;
    ObjektProt& z = p.setObj(WS_ZANGE, 4, "ZANGE", 6);
    z.arbeit = 60;
    z.zutat[0] = PW_HOLZ;
    z.zutatMenge[0] = 5;
    ObjektProt& beil = p.setObj(WS_BEIL, 4, "BEIL", 6);
    beil.arbeit = 60;
    beil.zutat[0] = PW_HOLZ;
    beil.zutatMenge[0] = 2;
    beil.zutat[1] = PW_BRETT;
    beil.zutatMenge[1] = 1;
    for (int i = 0; i < 17; ++i)
        p.setObj(WS_GOODS0 + i, 23, "WARE", 6);
    p.setGeb(WS_KONTOR, 30, "KONTOR");
    p.setGeb(WS_KAT9, 9, "KAT9");
    p.setGeb(WS_KAT5, 5, "KAT5");
    p.setGeb(WS_STRASSE, 0, "STRASSE");
    // Uses the same code that a test gives the player as beruf, so that he counts as the master of
    // his own workshop.
    p.geb[41].meisterCode[0] = uint8_t(WsModel::masterCode());
    p.geb[41].lagerA = 3;
    p.geb[41].lagerB = 2;
    p.geb[41].lagerZusatz[0] = 3;
    p.geb[41].lagerZusatz[1] = 3;
    return p;
}

// Stands in for moving a person into an event. It records the serial, or -1 for a null event, and
// also sets the person's handle, since later clicks find producers by it. A person outside the
// table is recorded but not written.
void changePlayerHE(GebaeudeInst*, ObjektInst*, int32_t person, HeEvent* e)
{
    WsModel::moved.push_back(e ? e->serial : -1);
    if (person >= 0 && person < GM_MAX_SPIELER)
        SpielerTab[person].hEvent = e ? he_Handle(e) : 0;
}

// Fills the caller's two arrays in step, writes at most max entries and returns how many it wrote.
// Rows beyond that are left out.
int barPersons(uint16_t* persons, bool* selected, int max)
{
    int n = 0;
    for (const WsBarRow& r : WsModel::bar)
        if (n < max) {
            persons[n] = r.person;
            selected[n++] = r.selected;
        }
    return n;
}

// Writes back into bar, which is how a test sees what a click selected. A person not in the bar
// changes nothing.
void selectBarPerson(uint16_t person, bool on)
{
    for (WsBarRow& r : WsModel::bar)
        if (r.person == person)
            r.selected = on;
}

int filter(int, GebaeudeInst*, int32_t, ObjektInst*)
{
    return WsModel::filterAnswer;
}

}  // namespace

void WsEnv::SetUp()
{
    // The model first: its memory table must be open before the 2D tables take from it.
    buildModel();
    D2Gui::SetUp();
    // The graphics numbered as the screens use them.
    d2_Close();
    // The file has to be on disk before the layer is opened again by its name.
    ASSERT_TRUE(d2t_WriteFile(dir + "gfx/ws.gfx", hpg_Build(640, 480)));
    ASSERT_EQ(d2_Open(nullptr, 640, 480, dir.c_str(), "ws.gfx"), 1);
}

void WsModel::buildModel()
{
    // The command layer is opened first, then the prototypes are loaded, and only then is the town
    // built from them.
    cmt_Open();
    ASSERT_TRUE(tt_OpenModel(protos()));
    ASSERT_TRUE(tt_Build(&town, 77));
    // Every hook table is set to its defaults before single entries are filled in, so nothing from
    // an earlier test stays behind.
    sv_HeTypesHooks = SvHeTypesHooks{};
    sv_HeTypesHooks.changePlayerHE = changePlayerHE;
    trade_HeTypesHooks = TradeHeTypesHooks{};
    ht_Hooks = HtHooks{};
    lc_HudHooks = LcHudHooks{};
    hud_Hooks = HudHooks{};
    ft_HudHooks = FtHudHooks{};
    ft_HudHooks.filterAction = filter;
    trade_TownHooks = TradeTownHooks{};
    trade_TownHooks.barPersons = barPersons;
    trade_TownHooks.selectBarPerson = selectBarPerson;
    trade_TownHooks.workerComment = [] { ++WsModel::comments; };
    CityTab[0].waehrung = PW_GELD;
    init_StadtIndex = 0;
    // Closes the event pool before opening it, which leaves it empty. Serials then start again at
    // 1 in every test.
    he_Exit();
    ASSERT_EQ(he_Init(), 0);
    he_SetNextSerial(1);
    Jetzt = GameTime{3, 10, 0, 0};
    AktSpieler = town.spieler;
    spieler = SpielerTab[town.spieler].id;
    lager = gm_FindInBaum(gm_FirstObjekt(town.werkstatt), PW_LAGER);
    ASSERT_TRUE(lager);
    // An empty store with every slot built; wood has a market row in the own town.
    while (ObjektInst* o = gm_FirstChild(lager))
        gm_DelObjekt(o);
    // These counts give the full layout of 4 + 4 places for goods and 4 + 4 for special goods, so
    // a test sees no missing places unless it lowers them itself.
    gm_SetU8(lager, OBJ_LAGER_A, 7);
    gm_SetU8(lager, OBJ_LAGER_B, 6);
    gm_InitMaerkte();
    // Adds a row with price 10 only when the town's market has none for PW_HOLZ, so the price
    // tests have something to multiply.
    if (!gm_GetMarktRaum(0, PW_HOLZ)) {
        MarktZeile& z = Maerkte[0].zeile[80];
        std::memset(&z, 0, sizeof z);
        z.ware = uint16_t(PW_HOLZ);
        z.preis = 10.0f;
    }
    bar.clear();
    moved.clear();
    filterAnswer = 1;
    comments = 0;
    d2_ClickedObject = nullptr;
    // The slots are emptied after the store has been rebuilt, and the log after everything else,
    // so a test starts with neither old slots nor commands from the setup.
    trade_ResetSlots();
    cmt_TakeLog();
}

void WsEnv::TearDown()
{
    closeModel();
    D2Gui::TearDown();
}

void WsModel::closeModel()
{
    he_Exit();
    // Takes the hook functions of this environment out again, so that code running later can't
    // call into them.
    sv_HeTypesHooks = SvHeTypesHooks{};
    ft_HudHooks = FtHudHooks{};
    trade_TownHooks = TradeTownHooks{};
    d2_ClickedObject = nullptr;
    gm_Exit();
}

// Looks the code up through the building's beruf. It is already needed while the prototypes are
// put together, before the model is open, so it must not depend on the town.
int WsModel::masterCode()
{
    return gm_GetBerufCode(gm_GetBerufOfGebaeude(18), 1);
}

// Runs eight rounds of the command layer, so a command sent just before has been carried out when
// the test goes on.
void WsModel::step()
{
    for (int i = 0; i < 8; ++i)
        cmt_Step();
}

// Counts events that match both key pairs, the type and the workshop's id as value. Events of
// other buildings are left out, so a 0 speaks only for this workshop.
int WsModel::count(int type)
{
    int n = 0;
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, type, HE_KEY_VALUE, town.werkstatt->id};
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s))
        ++n;
    return n;
}

// Uses the same two keys as count and returns the first match, or null if there is none.
HeEvent* WsModel::first(int type)
{
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, type, HE_KEY_VALUE, town.werkstatt->id};
    return he_FindFirstIn(&s, 2, pairs);
}

// Returns the workshop's catalogue object and creates it on first use. Repeated calls give the
// same one, so a test can fetch it anew each time instead of keeping a pointer.
ObjektInst* WsModel::catalogue()
{
    for (ObjektInst* o = gm_FirstObjekt(town.werkstatt); o; o = gm_ObjektOfHandle(o->hNext))
        if (o->prot == PW_TEILE)
            return o;
    return gm_NewObjekt(town.werkstatt->id, PW_TEILE, 1);
}

// Puts a new entry into the catalogue without looking for an older one of the same product. To
// change an amount, alter the existing entry, as the row test does.
void WsModel::offer(int product, int32_t amount)
{
    ObjektInst* c = catalogue();
    ASSERT_TRUE(c);
    gm_NewObjekt(c->id, product, amount);
}

// Takes a person id and sets the exact amount, not a difference. An existing money object is
// overwritten, and only a person without one gets a new object.
void WsModel::setMoney(int32_t person, int32_t amount)
{
    ObjektInst* m = gm_FindInListe(gm_ListOfId(person), PW_GELD);
    if (m)
        m->menge = amount;
    else
        gm_AddObjekt(person, PW_GELD, amount);
}
