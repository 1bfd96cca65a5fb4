/*
 * Sets up a small town with its command layer and event pool for the round-end tests, and takes it
 * down again. Tests act between re_Open and re_Close, and call re_Drain before they look at
 * results, because requests take effect only as the command layer is stepped. Between
 * re_StartNoting and re_StopNoting a wrapper around the executors keeps a copy of each command
 * that runs, ready for replay.
 */
#include "tests/roundend/re_fixture.h"

#include <cstring>

#include "app/spine.h"
#include "app/spine_round.h"
#include "events/core/he_pool.h"
#include "tests/support/command_layer.h"
#include "tests/townlife/tl_fixture.h"
#include "tools/writers/proto_writer.h"
#include "world/cm_building.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"
#include "world/stat_city.h"

namespace {

std::vector<cm_Command> s_noted;
// The executors that noting replaced, by command type; null where a type had none.
cm_Executor s_inner[CM_TYPES];
bool s_noting = false;
// Only the types that re_KeepType registered itself, so re_Close removes no handlers that others
// installed.
std::vector<int> s_kept;

// Where the server stamps the identifier a command's executor takes, by type.
int idOffset(int type)
{
    switch (type) {
    case 10: case 11: case 12: case 45: case 73: case 94: return 16;
    case 15: case 16: return 24;
    case 17: case 18: return 26;
    case 21: return 53;
    case 58: case 76: return 20;
    case 61: return 31;
    default: return -1;
    }
}

int noting(cm_Command* r, cm_CmdStatus* st)
{
    // Read before the executor runs, since creating something may move the counter on. The
    // identifier is written into the noted copy only: for type 15, at offset 24.
    const int32_t id = NaechsteId;
    const int rc = s_inner[r->type](r, st);
    s_noted.push_back(*r);
    if (const int ofs = idOffset(r->type); ofs >= 0)
        cm_SetI32(&s_noted.back(), ofs, id);
    return rc;
}

void keep(HeEvent*) {}

ProtoFiles protos()
{
    ProtoFiles p = ProtoFiles::standard();
    p.setGeb(RE_G_BANK, 5, "BANK", 2);
    p.setGeb(RE_G_KAT4, 4, "KAT4");
    p.setGeb(RE_G_KAT19, 19, "KAT19");
    p.setGeb(RE_G_KAT16, 16, "KAT16");
    p.setGeb(RE_G_KAT9, 9, "KAT9");
    p.setGeb(RE_G_FRIEDHOF, 29, "FRIEDHOF").grundWert = 5;
    p.setObj(RE_O_WIRTSRAUM, 2, "WIRTSRAUM");
    p.setObj(300, 4, "DUNKLE_ECKE");
    p.setObj(301, 4, "STAMMTISCH");
    return p;
}

}  // namespace

void re_Open(TinyTown* town, uint32_t seed)
{
    cmt_Open();
    ASSERT_TRUE(tt_OpenModel(protos()));
    ASSERT_TRUE(tt_Build(town, seed));
    stat_Reset();
    tl_Install(false);
    CityTab[0].waehrung = 1;
    WaehrungsFaktor[1] = 100;
    Jetzt = GameTime{1, 8, 0, 0};
    he_Exit();
    ASSERT_EQ(he_Init(), 0);
    he_SetNextSerial(1);
    AktSpieler = town->spieler;
    main_Spine = SpineState{};
    main_RoundHooks = MainRoundHooks{};
    // Waits in the round end return at once, so the tests do not spend real time on them.
    main_RoundHooks.sleep = [](int) {};
    cmt_TakeLog();
}

void re_Close()
{
    if (s_noting)
        re_StopNoting();
    for (int t : s_kept)
        he_RegisterType(t, nullptr, nullptr);
    s_kept.clear();
    main_RoundHooks = MainRoundHooks{};
    he_Exit();
    tl_Remove();
    gm_Exit();
}

// Must not be called again before re_StopNoting: s_inner would then hold noting itself, and every
// command would call it without end.
void re_StartNoting()
{
    s_noted.clear();
    for (int t = 0; t < CM_TYPES; ++t) {
        s_inner[t] = cm_ExecTable[t];
        // Types without an executor are left alone, as noting would have nothing to call for them.
        if (s_inner[t])
            cm_SetExecutor(t, noting);
    }
    s_noting = true;
}

std::vector<cm_Command> re_StopNoting()
{
    for (int t = 0; t < CM_TYPES; ++t)
        if (s_inner[t])
            cm_SetExecutor(t, s_inner[t]);
    s_noting = false;
    return s_noted;
}

void re_Drain()
{
    // The limit keeps a send list that never empties from hanging the test. The twenty further
    // steps give commands that have left the list time to be carried out.
    for (int i = 0; i < 4000 && cm_SendListLength() > 0; ++i)
        cmt_Step();
    for (int i = 0; i < 20; ++i)
        cmt_Step();
}

// Either output may be null if the caller does not need it. If the building cannot be made, the
// result is null and the outputs are not written.
GebaeudeInst* re_Tavern(uint16_t owner, ObjektInst** table, ObjektInst** corner)
{
    GebaeudeInst* g = gm_NewGebaeude(RE_G_WIRT, owner);
    if (!g)
        return nullptr;
    gm_SetBesitzer(g, owner, owner);
    ObjektInst* room = gm_NewObjekt(g->id, RE_O_WIRTSRAUM, 1);
    ObjektInst* t = room ? gm_NewObjekt(room->id, 301, 1) : nullptr;
    ObjektInst* c = room ? gm_NewObjekt(room->id, 300, 1) : nullptr;
    for (int ofs : cm_StammtischPlatz)
        if (t)
            gm_SetI32(t, ofs, -1);
    if (table)
        *table = t;
    if (corner)
        *corner = c;
    return g;
}

std::vector<HeEvent*> re_Events(int type)
{
    std::vector<HeEvent*> out;
    // The high mark itself is included, and empty slots are skipped. The pointers lead into the
    // pool, so they are of use only while the events live.
    for (int i = 0; i <= he_HighMark(); ++i) {
        const HeEvent* e = he_Slot(i);
        if (e && e->type == type)
            out.push_back(const_cast<HeEvent*>(e));
    }
    return out;
}

void re_KeepType(int type)
{
    if (he_TypeUsable(type))
        return;
    he_RegisterType(type, keep, keep);
    s_kept.push_back(type);
}
