/*
 * Builds the small town in which the planning tests run and gives them short ways to fill it. The
 * prototypes are replaced first and the town is then built on them, after which the market, the
 * storage, the event types and a town hall with its treasury are set up. The helpers work on that
 * global world, so they may be called only after amw_Build has succeeded. The fixture calls it
 * before each test and afterwards puts back the hooks, the events and the recording that tests
 * change.
 */
#include "tests/ai/am_world.h"

#include <cstring>

#include "ai/am_office_hooks.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "tests/support/tiny_town.h"
#include "tools/writers/proto_writer.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/hooks/lc_setup_hooks.h"

namespace {

// Starts from the standard set and overwrites what the methods search for. Building values rise
// with the step, so an enlargement always costs more than the building it replaces.
ProtoFiles protos()
{
    ProtoFiles p = ProtoFiles::standard();
    for (int i = 0; i < 4; ++i) {
        GebaeudeProt& g = p.setGeb(AMW_RESIDENCE + i, 2, "WOHNSITZ_N", i + 1);
        g.maxStufe = 4;
        g.grundWert = 10 * (i + 1);
        g.raeume = 3;
    }
    for (int i = 0; i < 3; ++i) {
        // The index counts the step from 0: lodgings 1, 2 and 3 get the values 5, 10 and 15.
        p.setGeb(AMW_LODGING + i, 1, "UNTERKUNFT", i + 1).grundWert = 5 * (i + 1);
        p.setGeb(AMW_WELL + i, 3, "BRUNNEN", i + 1).grundWert = 2 * (i + 1);
        p.setGeb(AMW_DUNGEON + i, 6, "KERKER", i + 1).grundWert = 8 * (i + 1);
        p.setGeb(AMW_TOWN_HALL + i, 15, "RATHAUS_N", i + 1).grundWert = 20 * (i + 1);
    }
    GebaeudeProt& hall = p.setGeb(AMW_GUILD_HALL, 23, "ZUNFTHAUS", 1);
    hall.grundWert = 20;
    p.addPart(AMW_GUILD_HALL, AMW_PART, false);
    p.setGeb(AMW_BANK, 5, "GELDVERLEIHER", 1).grundWert = 10;
    p.setGeb(AMW_TAVERN, 22, "TAVERNE", 1).grundWert = 10;
    // The cached price is per unit of 32, so 3200 / 32 stores 100. AMW_PRICE should stay a
    // multiple of 32 or the division loses the rest.
    for (int prot : {20, 21, 23})
        p.setObj(prot, 2, "TALENTRAUM").preisCache = AMW_PRICE / 32;
    p.setObj(AMW_PART, 4, "TISCH").preisCache = AMW_PRICE / 32;
    p.setObj(AMW_PART2, 4, "STUHL").preisCache = AMW_PRICE / 32;
    p.setObj(AMW_TREASURY, 5, "STADTKASSE");
    p.setObj(AMW_GUILD_TREASURY, 5, "ZUNFTKASSE");
    p.setObj(AMW_TABLE, 12, "STAMMTISCH");
    // Only the price changes here; the rest of the item's standard prototype is kept.
    p.obj[AMW_ITEM].preisCache = AMW_PRICE / 32;
    // The residences: a room, then a part that needs the table.
    for (int i = 0; i < 4; ++i) {
        p.addPart(AMW_RESIDENCE + i, AMW_ROOM, false);
        p.addPart(AMW_RESIDENCE + i, AMW_PART, false);
        p.addPart(AMW_RESIDENCE + i, AMW_PART2, false);
        // Row 2 belongs to the third part added above, AMW_PART2, which therefore has to wait for
        // AMW_PART.
        p.geb[size_t(AMW_RESIDENCE + i)].bedingung[2][0] = AMW_PART;
    }
    return p;
}

}  // namespace

bool amw_Build(TinyTown* town, int32_t townCash)
{
    // The order matters: the base town comes first, then the model with the new prototypes, then
    // the town is built on that model. The first failure ends the chain.
    if (!aif_Build(town) || !tt_OpenModel(protos()) || !tt_Build(town, 45))
        return false;
    aif_OpenMarket();
    gm_OpenStorage();
    town->wohnsitz->prot = AMW_RESIDENCE;   // prototype 2 is a lodging here
    am_OfficeHooks = AmOfficeHooks{};
    he_FreeAll();
    // The handlers do nothing, so tests can create events of these types and look at them without
    // any consequences.
    for (int type : {13, 27, 28, 30, 31, 35, 36, 94, 95, 96, 105})
        he_RegisterType(type, [](HeEvent*) {}, [](HeEvent*) {});
    GebaeudeInst* hall = amw_Building(AMW_TOWN_HALL, town->stadt);
    ObjektInst* t = hall ? gm_NewObjekt(hall->id, AMW_TREASURY, 1) : nullptr;
    if (!t)
        return false;
    // A sum of 0 or less leaves the treasury without a money object.
    amw_Money(t, townCash);
    return true;
}

// The owner is also entered as the user. Returns null, with nothing set, when no building could be
// created.
GebaeudeInst* amw_Building(int prot, uint16_t owner)
{
    GebaeudeInst* g = gm_NewGebaeude(prot, owner);
    if (g) {
        g->nutzer = owner;
        g->zustand = 100;
        g->flags = 0;
    }
    return g;
}

void amw_Money(ObjektInst* holder, int32_t amount)
{
    if (amount > 0)
        gm_NewObjekt(holder->id, PW_GELD, amount);
}

Spieler& amw_Person(int art, int32_t cash)
{
    Spieler& s = aif_Person(art);
    // Clears what aif_Person may have set, so attributes and family cannot influence a plan. Links
    // use -1 for nobody, not 0.
    std::memset(s.attribut, 0, sizeof s.attribut);
    s.partner = -1;
    for (int32_t& k : s.kinder)
        k = -1;
    s.stateFlags = 0;
    // Title 2 by default; a test of the step from title 1 must lower it itself.
    s.stand = 2;
    if (cash > 0)
        aif_SetCash(s, cash);
    return s;
}

GebaeudeInst* amw_TownHall()
{
    return gm_GetCityBuilding(1);
}

ObjektInst* amw_Treasury()
{
    return gm_GetKontorLager(1);
}

int32_t amw_CashOf(const Spieler& s)
{
    return gm_GetStadtObjektMenge(&s, eval_CurrentMarket());
}

// A missing treasury counts as empty.
int32_t amw_TreasuryCash(const ObjektInst* t)
{
    return t ? gm_GetGeld(gm_FirstChild(t)) : 0;
}

void amw_Event(int type, const Spieler* person, int32_t value, int32_t word0, int32_t word1)
{
    HeRequest r{};
    r.type = uint8_t(type);
    r.personId = person ? person->id : -1;
    r.value = value;
    r.dueTime = Jetzt;
    // With the fixture's day 5 the event falls due on day 10.
    r.dueTime.tag += 5;
    gm_SetI32(r.data, 0, word0);
    gm_SetI32(r.data, 4, word1);
    he_Create(&r);
}

namespace {

// Gives the same non-empty name for any building kind; which kind was asked for does not matter to
// onePlot.
bool kindName(int, char out[64])
{
    out[0] = 'k';
    out[1] = 0;
    return true;
}

int onePlot(const char*, uint32_t* out, int max)
{
    if (max > 0)
        out[0] = 77;
    return 1;
}

}  // namespace

void amw_Plots(bool on)
{
    lc_SetupHooks.gebaeudeKindName = on ? kindName : nullptr;
    lc_SetupHooks.collectFreeBauplaetze = on ? onePlot : nullptr;
}

AmParamBlock amw_Block(uint8_t kind, int32_t a, int32_t b, int32_t c, int32_t d, float share)
{
    AmParamBlock k{};
    k.kind = kind;
    k.a = a;
    k.b = b;
    k.c = c;
    k.d = d;
    k.share = share;
    return k;
}

void AmWorld::SetUp()
{
    ASSERT_TRUE(amw_Build(&town));
    // Day 5 at 14 hours lies past both time gates, day 4 and noon, so tests of those gates turn
    // the clock back themselves.
    Jetzt = aif_Time(5, 14, 0);
}

void AmWorld::TearDown()
{
    // These are globals and would otherwise carry over into the next test.
    aif_Record(false);
    am_OfficeHooks = AmOfficeHooks{};
    amw_Plots(false);
    he_FreeAll();
}
