// Interior scenes of buildings and objects, each in a universe of its own.
#include "world/init_scene.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/hooks/main_setup_hooks.h"
#include "world/f3_bind.h"
#include "world/gm_hooks.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"

// Gives building categories and object prototypes a universe each for their interior and loads the
// scene file into it. A slot is -1 when empty; otherwise its universe is either reserved or
// loaded, which only d3_ModelHooks.isReserved tells. The init_Ensure calls load at once for the
// current location and for building prototype 30, and otherwise just reserve. A later init_Load
// call fills the reserved universe and sets its waiting characters in place. init_OpenScenes has
// to run first, since zeroed slots would read as universe 0.
int8_t init_ObjektSzene[732];
int8_t init_GebaeudeSzene[INIT_GEB_SZENEN];
int32_t init_OrtGebaeude = -1;
int32_t init_OrtObjekt = -1;

namespace {

enum { UNIVERSEN = 64, SZENE_ABBLENDEN = 50 };

// Returns 1 so that the walk over the scene's nodes goes on.
int bindCallback(uint32_t node, void*)
{
    f3_BindSceneNode(node);
    return 1;
}

// A box test with its limits included: (0.5, 0, -0.5) counts as the origin, (0.6, 0, 0) does not.
bool amUrsprung(const float p[3])
{
    return std::fabs(p[0]) <= 0.5f && std::fabs(p[1]) <= 0.5f && std::fabs(p[2]) <= 0.5f;
}

// False for a null name, a missing hook or an unknown object, so calls can be chained with ||
// until one yields a place. The position in out counts only when the result is true.
bool dummyPosition(const char* name, float out[3])
{
    if (!name || !d3_ModelHooks.findObject || !d3_ModelHooks.worldPosition)
        return false;
    uint32_t n = d3_ModelHooks.findObject(0, name);
    return n && d3_ModelHooks.worldPosition(n, out);
}

// Characters of a universe loaded late: those at the origin go to an entry point, the
// others are set again at their own place.
void platziereFiguren(int u)
{
    if (!ch_ModelHooks.inUniverse || !ch_ModelHooks.position || !ch_ModelHooks.place)
        return;
    for (int i = 0;; i++) {
        uint32_t c = ch_ModelHooks.inUniverse(u, i);
        if (!c)
            break;
        float pos[3];
        // An unreadable position skips this character only; the list ends at the first 0 handle.
        if (!ch_ModelHooks.position(c, pos))
            continue;
        if (amUrsprung(pos)) {
            float to[3];
            bool transporter = ch_ModelHooks.isTransporter && ch_ModelHooks.isTransporter(c);
            const char* stand = ch_ModelHooks.randomStandDummy ? ch_ModelHooks.randomStandDummy(u) : nullptr;
            // The first dummy found wins: the transporter's own place for transporters, then a
            // random stand, the entrance and last the transporter entry. If none exists the
            // character stays at the origin.
            if ((transporter && dummyPosition("dummy_TRANSPORTER", to)) || dummyPosition(stand, to) ||
                dummyPosition("dummy_EINGANG", to) || dummyPosition("dummy_TRANSPORTER_ENTRY", to))
                ch_ModelHooks.place(c, to);
        } else {
            ch_ModelHooks.place(c, pos);
        }
    }
}

bool ladeDatei(const char* path, bool gezeigt)
{
    if (gezeigt && main_SetupHooks.loadSceneWithProgress)
        return main_SetupHooks.loadSceneWithProgress(path);
    return d3_ModelHooks.loadScene(path);
}

// Loads (or reloads a reserved) interior into its slot. The game clock stands still
// meanwhile; a game scene on screen is faded to black first and the load shows its bar.
void ladeSzene(int8_t* slot, const char* datei, int mask, const char* wer)
{
    if (!d3_ModelHooks.selectUniverse || !d3_ModelHooks.loadScene)
        return;
    const char* path = datei;
    int u = *slot;
    bool reserviert = u >= 0 && d3_ModelHooks.isReserved && d3_ModelHooks.isReserved(u);
    // A slot that is already loaded is left alone, so calling again is harmless; only an empty or
    // a reserved slot goes on.
    if (u >= 0 && !reserviert)
        return;
    // The clock is resumed only if pauseClock returned true here, and each later way out of the
    // function has to do that.
    const bool angehalten = main_SetupHooks.pauseClock && main_SetupHooks.pauseClock();
    const bool gezeigt = main_SetupHooks.gameSceneShown && main_SetupHooks.gameSceneShown();
    if (gezeigt && main_SetupHooks.fadeToBlack)
        main_SetupHooks.fadeToBlack(SZENE_ABBLENDEN);
    if (u < 0) {
        u = d3_ModelHooks.freeUniverse ? d3_ModelHooks.freeUniverse() : -1;
        if (u < 0) {
            char text[96];
            std::snprintf(text, sizeof text, "%s:Could not find a free universe...", wer);
            err_Message(text);
            if (angehalten && main_SetupHooks.resumeClock)
                main_SetupHooks.resumeClock();
            return;
        }
    }
    // The universe selected before is kept and selected again at the end, whether or not the load
    // succeeds.
    int vorher = d3_ModelHooks.selectUniverse(u, 1);
    if (ladeDatei(path, gezeigt)) {
        if (reserviert) {
            if (d3_ModelHooks.freeSuperMap)
                d3_ModelHooks.freeSuperMap(u);
            if (d3_ModelHooks.buildSuperMap)
                d3_ModelHooks.buildSuperMap(u);
        }
        // Nodes are bound only after the file is in, and before the characters are placed among
        // them.
        if (d3_ModelHooks.forEachObject)
            d3_ModelHooks.forEachObject(u, 0, mask, bindCallback, nullptr);
        if (reserviert) {
            // Characters may have entered while the universe was only reserved, so they are placed
            // now that the scene's dummies exist. The reserved mark goes last; until then
            // init_InnenUniversum still answers -1.
            platziereFiguren(u);
            if (d3_ModelHooks.clearReserved)
                d3_ModelHooks.clearReserved(u);
        }
        *slot = static_cast<int8_t>(u);
    } else if (!reserviert && d3_ModelHooks.clearUniverse) {
        // After a failed load a newly taken universe is emptied and the slot stays -1. A reserved
        // one keeps its slot and its mark, so a later call can try again.
        d3_ModelHooks.clearUniverse(u);
    }
    d3_ModelHooks.selectUniverse(vorher, 0);
    if (angehalten && main_SetupHooks.resumeClock)
        main_SetupHooks.resumeClock();
}

// Marks a free universe with the scene's name without loading a file. With no free universe it
// returns -1 and leaves the slot as it was.
int reserviere(int8_t* slot, const char* szene)
{
    int u = d3_ModelHooks.freeUniverse ? d3_ModelHooks.freeUniverse() : -1;
    if (u < 0)
        return -1;
    if (d3_ModelHooks.reserveUniverse)
        d3_ModelHooks.reserveUniverse(u, szene);
    *slot = static_cast<int8_t>(u);
    return u;
}

void gross(const char* in, char* out, size_t size)
{
    std::snprintf(out, size, "%.32s", in);
    // The cast matters: toupper is undefined for negative values, which a plain char above 127 can
    // be.
    for (char* p = out; *p; p++)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

// Categories index init_GebaeudeSzene, so 64 and above become -1. Negative ones pass through, and
// callers test for less than 0.
int kategorie(int gebProt)
{
    int k = gm_GebKategorie(gebProt);
    return k < INIT_GEB_SZENEN ? k : -1;
}

} // namespace

void init_ResetUniverses()
{
    // Filling with bytes of -1 works because the slots are int8_t; a wider type would need a loop
    // or all bits set likewise.
    std::memset(init_ObjektSzene, -1, sizeof init_ObjektSzene);
    std::memset(init_GebaeudeSzene, -1, sizeof init_GebaeudeSzene);
}

void init_FreeScenes()
{
    if (d3_ModelHooks.selectUniverse)
        d3_ModelHooks.selectUniverse(0, 0);
    if (d3_ModelHooks.freeCluster)
        d3_ModelHooks.freeCluster();
    if (d3_ModelHooks.clearUniverse)
        d3_ModelHooks.clearUniverse(0);
    auto frei = [](int8_t& slot) {
        // Slot 0 is passed over, because universe 0 was already cleared above and is no interior.
        if (slot > 0) {
            if (d3_ModelHooks.selectUniverse)
                d3_ModelHooks.selectUniverse(slot, 0);
            if (d3_ModelHooks.clearUniverse)
                d3_ModelHooks.clearUniverse(slot);
        }
        if (slot > 0)
            slot = -1;
    };
    for (int8_t& s : init_ObjektSzene)
        frei(s);
    for (int8_t& s : init_GebaeudeSzene)
        frei(s);
    if (d3_ModelHooks.freeSuperMap)
        for (int u = 0; u < UNIVERSEN; u++)
            d3_ModelHooks.freeSuperMap(u);
    if (d3_ModelHooks.selectUniverse)
        d3_ModelHooks.selectUniverse(0, 0);
}

// Categories 29 and 31 use one fixed name for all their prototypes; others use the prototype's own
// name, cut to 32 characters. An unknown prototype gives an empty text, yet the result is still 1.
int init_GetLocationName(int gebProt, char* out, size_t size)
{
    const GebaeudeProt* p = gm_GebProt(gebProt);
    int k = p ? p->kategorie : -1;
    std::snprintf(out, size, "%.32s", k == 29 ? "FRIEDHOF" : k == 31 ? "ZIGEUNERLAGER" : p ? p->name : "");
    return 1;
}

void init_LoadObjektScene(int prot)
{
    const ObjektProt* p = gm_ObjProt(prot);
    if (!p)
        return;
    char name[40], datei[64];
    gross(p->name, name, sizeof name);
    std::snprintf(datei, sizeof datei, "scenes/*ob_%s.ed3", name);
    ladeSzene(&init_ObjektSzene[prot], datei, 0x1e0, "init_LoadObjektScene");
}

void init_LoadGebaeudeScene(int gebProt)
{
    int k = kategorie(gebProt);
    if (k < 0 || !gm_GebProt(gebProt))
        return;
    char ort[40], name[40], datei[64];
    init_GetLocationName(gebProt, ort, sizeof ort);
    gross(ort, name, sizeof name);
    std::snprintf(datei, sizeof datei, "scenes/*gb_%s.ed3", name);
    ladeSzene(&init_GebaeudeSzene[k], datei, 0x160, "init_LoadGebaeudeScene");
}

// Returns the object's universe, which may be merely reserved, or -1 if the prototype is unknown,
// no universe is free or the load failed. A reserved slot comes back as it is; only
// init_LoadObjektScene fills it.
int init_EnsureObjectScene(ObjektInst* o)
{
    const ObjektProt* p = o ? gm_ObjProt(o->prot) : nullptr;
    if (!p)
        return -1;
    int8_t& slot = init_ObjektSzene[o->prot];
    if (slot >= 0)
        return slot;
    if (o->id == init_OrtObjekt)
        init_LoadObjektScene(o->prot);
    else
        reserviere(&slot, p->name);
    return slot;
}

int init_EnsureBuildingScene(GebaeudeInst* g)
{
    int k = g && g->prot ? kategorie(g->prot) : -1;
    if (k < 0)
        return -1;
    // A reference, so the value written by the load or the reservation is what the last line
    // returns.
    int8_t& slot = init_GebaeudeSzene[k];
    if (slot >= 0)
        return slot;
    if (g->id == init_OrtGebaeude || g->prot == 30) {
        init_LoadGebaeudeScene(g->prot);
    } else {
        char name[40];
        init_GetLocationName(g->prot, name, sizeof name);
        reserviere(&slot, name);
    }
    return slot;
}

// Uses the first building of category 11 in the table; entries with prot 0 are empty and skipped.
int init_EnsureGroup11Scene()
{
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; i++)
        if (lpGebaeudeINST[i].prot && gm_GebKategorie(lpGebaeudeINST[i].prot) == 11)
            return init_EnsureBuildingScene(&lpGebaeudeINST[i]);
    return -1;
}

// Unlike init_EnsureBuildingScene this neither loads nor reserves, and it hides a universe that is
// only reserved.
int init_InnenUniversum(GebaeudeInst* g)
{
    int k = g && g->prot ? kategorie(g->prot) : -1;
    if (k < 0)
        return -1;
    int u = init_GebaeudeSzene[k];
    if (u < 0 || (d3_ModelHooks.isReserved && d3_ModelHooks.isReserved(u)))
        return -1;
    return u;
}

void init_OpenScenes()
{
    // The slots are set to -1 before the hook can be asked; otherwise a zeroed slot would pass for
    // a loaded interior in universe 0.
    init_ResetUniverses();
    gm_Hooks.innenUniversum = init_InnenUniversum;
}
