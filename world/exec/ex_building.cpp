// Executors of the building commands: allocation and creation with the 3D group (types
// 10, 76), removal (14, 59), plants (44), owner and home (56, 57), upgrade (58), smoke
// and home rooms (66, 67), the dark corner and the regulars' table (83, 84),
// espionage records (94) and cannons (102, 103).
#include "world/exec/ex_catalog.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "base/random.h"
#include "world/hooks/he_unit_hooks.h"
#include "world/hooks/pol_unit_hooks.h"
#include "world/hooks/sv_model_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/cm_building.h"
#include "world/cm_queue.h"
#include "world/exec/ex_things.h"
#include "world/f3_bind.h"
#include "world/gm_gebaeude.h"
#include "world/gm_homes.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_removal.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"
#include "world/rd_roads.h"
#include "world/init_scene.h"
#include "world/pfl_pflanzen.h"

namespace {

int kategorie(int prot)
{
    // An invalid prototype or an unloaded table gives -1, which matches none of the categories
    // tested in this file.
    return prot > 0 && prot < GM_MAX_GEBPROT && lpGebaeudePROT ? lpGebaeudePROT[prot].kategorie : -1;
}

// A person identifier of the payload as a table index: -1 passes none; false when
// the identifier names nobody.
bool personIndex(int32_t id, uint16_t* out)
{
    // Keeps "nobody" apart from "unknown": -1 succeeds with GM_NO_SPIELER, while an identifier
    // that matches no person fails and lets the executor refuse the command.
    if (id == -1) {
        *out = GM_NO_SPIELER;
        return true;
    }
    Spieler* s = gm_GetSpieler(id);
    if (!s)
        return false;
    *out = s->index;
    return true;
}

// The first group that loads of "gebaeude/*gb_<NAME>.ogr" and "_A", "_B", "_C"; or
// only the given suffix.
uint32_t loadGroup(int prot, char suffix, char* tried, size_t triedSize)
{
    if (!d3_ModelHooks.loadGroup)
        return 0;
    char name[40];
    gm_GebaeudeGroupName(prot, name);
    // Below the data root: the file system's '*' search does not run under a disk path.
    const std::string gfx;
    char path[320];
    // An explicit suffix is the only name tried; there is no fallback to the plain name or to
    // another letter.
    if (suffix) {
        std::snprintf(path, sizeof path, "%sgebaeude/*%s_%c.ogr", gfx.c_str(), name, suffix);
        std::snprintf(tried, triedSize, "%s", path);
        return d3_ModelHooks.loadGroup(path);
    }
    std::snprintf(path, sizeof path, "%sgebaeude/*%s.ogr", gfx.c_str(), name);
    // Only the plain path is reported in tried, even when the lettered variants fail after it, so
    // an error text names the base file.
    std::snprintf(tried, triedSize, "%s", path);
    if (uint32_t n = d3_ModelHooks.loadGroup(path))
        return n;
    for (char c : {'A', 'B', 'C'}) {
        std::snprintf(path, sizeof path, "%sgebaeude/*%s_%c.ogr", gfx.c_str(), name, c);
        if (uint32_t n = d3_ModelHooks.loadGroup(path))
            return n;
    }
    return 0;
}

// In the town universe, the previous one restored when the scope ends.
struct InUniverse {
    int previous = 0;
    bool selected = false;
    explicit InUniverse(int universe)
    {
        // A negative number or a missing hook leaves the selection alone. The flag records this,
        // so the destructor restores only what was really switched.
        if (d3_ModelHooks.selectUniverse && universe >= 0) {
            previous = d3_ModelHooks.selectUniverse(universe, 0);
            selected = true;
        }
    }
    ~InUniverse()
    {
        if (selected)
            d3_ModelHooks.selectUniverse(previous, 0);
    }
};

void removeNode(uint32_t node)
{
    if (!node)
        return;
    // The node leaves the cluster first, while it still exists, and is removed from the scene
    // afterwards.
    if (d3_ModelHooks.clusterRemove && d3_ModelHooks.hasCluster && d3_ModelHooks.hasCluster())
        d3_ModelHooks.clusterRemove(node);
    if (d3_ModelHooks.removeNode)
        d3_ModelHooks.removeNode(node);
}

ObjektInst* below(GebaeudeInst* g, int prot)
{
    return g ? gm_FindInBaum(gm_FirstObjekt(g), prot) : nullptr;
}

// A new building draws its name from the general generator, and types 10 and 76 carry
// no seed: it is seeded from the identifier the building gets, alike on every machine.
void seedFromIdentifier()
{
    // Must run after cm_TakeIdentifier and directly before gm_NewGebaeude, since the seed comes
    // from NaechsteId and any other draw in between would change the name. The unsigned product
    // simply wraps.
    rnd_Seed(uint32_t(NaechsteId) * 2654435761u);
}

bool isHuman(const Spieler* s)
{
    return s && (s->art == REMOTE_PLAYER || s->art == RELATIVE_PLAYER);
}

}  // namespace

// ---- 10, 14 ------------------------------------------------------------------------

int cm_ExAllocGeb(cm_Command* r, cm_CmdStatus* st)
{
    cm_TakeIdentifier(r, 16);
    uint16_t owner;
    // The owner is resolved before anything is created, so an unknown owner leaves no half-made
    // building behind. An identifier of -1 makes a building without an owner.
    if (!personIndex(cm_MapIdField(r, 22), &owner))
        return 1;
    seedFromIdentifier();
    GebaeudeInst* g = gm_NewGebaeude(cm_U16(r, 20), owner);
    if (!g)
        return 1;
    cm_NoteCreated(CM_RESULT_BUILDING, g->id);
    // One 16-bit field carries both flag bytes, the low one first: 0x0102 sets flags to 0x02 and
    // flags2 to 0x01.
    uint16_t flags = cm_U16(r, 26);
    g->flags = uint8_t(flags & 0xFF);
    g->flags2 = uint8_t(flags >> 8);
    // The 48 bytes replace the building's ext only when this field is exactly 1; otherwise ext
    // stays as gm_NewGebaeude left it.
    if (cm_I32(r, 28) == 1)
        std::memcpy(g->ext, cm_Bytes(r, 32), 48);
    return ex_Ok(st, CM_RESULT_BUILDING, g);
}

int cm_ExKillObjekt(cm_Command* r, cm_CmdStatus* st)
{
    GebaeudeInst* g = nullptr;
    Spieler* s = nullptr;
    // One identifier can name a building or a person, and what is found decides which removal
    // runs. Anything else, objects included, fails the command.
    switch (gm_FindById(&g, nullptr, &s, cm_MapIdField(r, 16))) {
    case GM_FOUND_GEBAEUDE:
        if (gm_FreeGebaeude(g) < 0)
            return 1;
        return ex_Ok(st);
    case GM_FOUND_SPIELER:
        gm_KillSpieler(s->index, 1);
        return ex_Ok(st);
    default:
        return 1;
    }
}

// ---- 44 ----------------------------------------------------------------------------

int cm_ExSetPflanze(cm_Command* r, cm_CmdStatus* st)
{
    // In a network game the next plant number comes from the record, so the machines number their
    // plants alike. It is set before the checks, so a command that then fails has also set it.
    if (cm_IsNetworkGame())
        pfl_NaechsteId = cm_I32(r, 16);
    GebaeudeInst* g = gm_GetGebaeude(cm_I32(r, 20));
    PflanzenSlot* slots = g ? pfl_Slots(gm_GetPflanzenKarte(g)) : nullptr;
    if (!slots) {
        return ex_FailWithKind(st, CM_RESULT_PLANT);
    }
    const int x = cm_U8(r, 24), y = cm_U8(r, 25), id = cm_U16(r, 26);
    const bool gefaellt = cm_U8(r, 28) != 0;
    const int32_t claim = cm_I32(r, 29);
    // Selected for the model work below; the destructor brings the previous universe back on every
    // return path.
    InUniverse in(init_InnenUniversum(g));
    // The two fields select one of three actions: a claim without felling clears the claimed plant
    // away, felling sets a felled plant with its claim, and neither plants a new one.
    if (!gefaellt && claim != -1) {
        PflanzenSlot* s = pfl_FindSlotByPos(slots, x, y);
        // Only the holder of the claim may clear the slot. If the claim differs or the slot is
        // gone, the command still succeeds but hands back no plant.
        if (s && s->claim == claim) {
            pfl_RemoveModel(s);
            init_SetPflanzenMap(s, 0);
            s->claim = -1;
            return ex_Ok(st, CM_RESULT_PLANT, s);
        }
        return ex_Ok(st, CM_RESULT_PLANT, nullptr);
    }
    if (gefaellt) {
        PflanzenSlot* s = pfl_FindSlotByPos(slots, x, y);
        // A slot that already carries a claim refuses a second felling, so the first command to
        // arrive wins.
        if (s && s->claim != -1)
            return 1;
    } else {
        const PflanzenProt* p = pfl_GetPrototype(id);
        // A known prototype must fit at the position with its own size. An unknown one skips this
        // test and is left to pfl_SetPflanze.
        if (p && !pfl_CanPlant(slots, x, y, p->groesse))
            return 1;
    }
    PflanzenSlot* s = pfl_SetPflanze(slots, x, y, id, gefaellt);
    if (!s) {
        return ex_FailWithKind(st, CM_RESULT_PLANT);
    }
    if (gefaellt)
        s->claim = claim;
    s->gebaeude = g->id;
    return ex_Ok(st, CM_RESULT_PLANT, s);
}

// ---- 56, 57 ------------------------------------------------------------------------

namespace {

// Whether a later record of the same group clears the building's locked bit (a
// purchase: type 25 on the flags byte with clear mask 2). Walks the execution list.
bool groupLiftsLock(const cm_Command* r, int32_t building)
{
    // The walk ends at the group's end marker or at the end of the list, so a flag change in a
    // later group does not lift the lock for this one.
    for (const cm_Command* m = cm_ExecNext(r); m && m->type != CM_GROUP_END; m = cm_ExecNext(m))
        if (m->type == CM_SET_FLAGS && cm_I32(m, 16) == building &&
            cm_I32(m, 20) == int32_t(offsetof(GebaeudeInst, flags)) && (cm_I32(m, 32) & 2))
            return true;
    return false;
}

}  // namespace

// The group judgment calls it on records of the execution list. The lock refuses an
// owner change, except in the group of a purchase, which lifts it.
int cm_CheckSetBesitzer(cm_Command* r)
{
    GebaeudeInst* g = gm_GetGebaeude(cm_I32(r, 16));
    if (!g)
        return 1;
    // 1 refuses and 0 allows. Bit 2 of flags is the lock, and an unlocked building passes without
    // the search through the group.
    return (g->flags & 2) && !groupLiftsLock(r, g->id) ? 1 : 0;
}

int cm_ExSetBesitzer(cm_Command* r, cm_CmdStatus* st)
{
    GebaeudeInst* g = gm_GetGebaeude(cm_I32(r, 16));
    uint16_t owner, user;
    // Building, owner and user are all resolved before the change, so an unknown user does not
    // leave the building with a new owner only. The lock is not tested here; cm_CheckSetBesitzer
    // judges it.
    if (!g || !personIndex(cm_I32(r, 20), &owner) || !personIndex(cm_I32(r, 24), &user))
        return 1;
    gm_SetBesitzer(g, owner, user);
    return ex_Ok(st);
}

int cm_ExSetWohnung(cm_Command* r, cm_CmdStatus* st)
{
    GebaeudeInst* g = gm_GetGebaeude(cm_I32(r, 16));
    Spieler* s = gm_GetSpieler(cm_I32(r, 20));
    if (!g || !s)
        return 1;
    // Only homes (category 1) keep a resident count, in ext[0], and only they can be full. Other
    // buildings accept anyone.
    const bool home = kategorie(g->prot) == 1;
    if (home && gm_GetBewohner(g) >= gm_HausKapazitaet(g))
        return 1;
    // Read before hWohnung is overwritten, because the old home must lose a resident. If old and
    // new home are the same, the count goes up and down again: 3, 4, 3.
    GebaeudeInst* alt = gm_GebaeudeOfHandle(s->hWohnung);
    if (home)
        g->ext[0]++;
    // The test for more than 0 keeps the count from dropping below zero when the old home's number
    // is already used up.
    if (alt && alt->prot && kategorie(alt->prot) == 1 && alt->ext[0] > 0)
        alt->ext[0]--;
    s->hWohnung = gm_HandleOfGebaeude(g);
    return ex_Ok(st);
}

// ---- 58 ----------------------------------------------------------------------------

int cm_ExSetGebUpgrade(cm_Command* r, cm_CmdStatus* st)
{
    cm_TakeIdentifier(r, 20);
    GebaeudeInst* g = gm_GetGebaeude(cm_I32(r, 16));
    if (!g)
        return 1;
    const int alt = g->prot;
    const GebaeudeProt& p = lpGebaeudePROT[alt];
    // The next level is the prototype with the next number, so both the level limit and the end of
    // the table stop the upgrade.
    if (p.stufe >= p.maxStufe || alt + 1 >= GM_MAX_GEBPROT) {
        err_Message("cm_ExSetGebUpgrade(): already highest level");
        return 1;
    }
    g->prot = uint8_t(alt + 1);
    // Makes up half of the missing condition, rounded down: 60 becomes 80, while 99 stays 99
    // because 1 / 2 is 0.
    g->zustand = uint8_t(g->zustand + (100 - g->zustand) / 2);
    gm_SetLagerGroesse(g);
    gm_EnsureGebaeudeTeile(g);
    // Tests the old prototype's category, as g->prot already points to the next level.
    if (kategorie(alt) == 29 && pol_UnitHooks.upgradeFriedhof)
        pol_UnitHooks.upgradeFriedhof(g);

    // Only a building that has a model gets a new one. Without a node or a loader the upgrade is
    // purely a matter of data.
    if (g->hNode && d3_ModelHooks.loadGroup) {
        InUniverse town(0);
        char tried[320] = "";
        uint32_t node;
        if (kategorie(alt) == 33) {
            Spieler* user = gm_SpielerAt(g->nutzer);
            // For category 33 the user decides the model: geschlecht 1 loads variant A, any other
            // value or no user loads B.
            node = loadGroup(g->prot, user && user->geschlecht == 1 ? 'A' : 'B', tried, sizeof tried);
        } else {
            node = loadGroup(g->prot, 0, tried, sizeof tried);
        }
        if (!node) {
            char text[400];
            std::snprintf(text, sizeof text, "cm_ExGebUpgrade(): Could not load 3D-Object-Group '%s'...", tried);
            err_Message(text);
            // A model that fails to load does not undo the upgrade. The old node goes, the
            // building stays without one, and the command still reports success.
            removeNode(g->hNode);
            g->hNode = 0;
        } else {
            float pos[3] = {0, 0, 0}, dir[3] = {0, 0, 0};
            // The new node takes over place and direction from the old one, so this has to happen
            // before the old node is removed.
            if (d3_ModelHooks.transform)
                d3_ModelHooks.transform(g->hNode, pos, dir);
            if (d3_ModelHooks.setTransform)
                d3_ModelHooks.setTransform(node, pos, dir);
            if (sv_ModelHooks.placeObject)
                sv_ModelHooks.placeObject(node, pos, dir);
            // Smoke is stopped while the old node is still in place and started again only after
            // hNode holds the new one, so it is not left tied to a removed node.
            const bool smoke = sv_ModelHooks.smokeRuns && sv_ModelHooks.smokeRuns(g);
            if (smoke && sv_ModelHooks.stopSmoke)
                sv_ModelHooks.stopSmoke(g);
            removeNode(g->hNode);
            g->hNode = node;
            f3_NameSceneNode(node, g, F3_GEBAEUDE);
            if (smoke && sv_ModelHooks.startSmoke)
                sv_ModelHooks.startSmoke(g);
        }
    }
    // The market is rebuilt last, when prototype and stock size already have their new values.
    gm_RebuildMarkt(init_StadtIndex);
    return ex_Ok(st);
}

// ---- 59, 66, 67 ----------------------------------------------------------------------

int cm_ExRemoveGeb(cm_Command* r, cm_CmdStatus* st)
{
    GebaeudeInst* g = gm_GetGebaeude(cm_I32(r, 16));
    if (!g)
        return 1;
    // If the view is inside this very building, it is left first, before anything belonging to the
    // building disappears.
    if (sv_ModelHooks.locationBuilding && sv_ModelHooks.locationBuilding() == g->id && sv_ModelHooks.leaveLocation)
        sv_ModelHooks.leaveLocation();
    for (int i = 0; i < GM_MAX_OBJEKTE; i++) {
        ObjektInst* o = &lpObjekteINST[i];
        // Objects of kind 29 can be kept outside the building's own lists, so the whole object
        // table is searched for those that name this building.
        if (o->prot && gm_ObjArt(o->prot) == 29 && gm_GetI32(o, OBJ_KARREN_GEB) == g->id)
            gm_DelObjekt(o);
    }
    // The handle is taken while the record still exists. Clearing it from the workers keeps them
    // from pointing at a free record, or at a building that later takes its place.
    const uint32_t h = gm_HandleOfGebaeude(g);
    for (Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.hArbeit == h)
            s.hArbeit = 0;
    if (g->hNode) {
        InUniverse town(0);
        removeNode(g->hNode);
        g->hNode = 0;
    }
    if (sv_ModelHooks.smokeRuns && sv_ModelHooks.smokeRuns(g) && sv_ModelHooks.stopSmoke)
        sv_ModelHooks.stopSmoke(g);
    // Freed last, because the steps above still read its identifier, handle and node.
    gm_FreeGebaeude(g);
    return ex_Ok(st);
}

int cm_ExStartSmoke(cm_Command* r, cm_CmdStatus* st)
{
    GebaeudeInst* g = gm_GetGebaeude(cm_I32(r, 16));
    // Doing nothing counts as success too: a building without a node, one for which
    // gm_IsAmtsgebaeude holds, or a missing hook does not fail the command.
    if (g && g->hNode && !gm_IsAmtsgebaeude(g) && sv_ModelHooks.startSmoke)
        sv_ModelHooks.startSmoke(g);
    return ex_Ok(st);
}

int cm_ExRefreshWohnsitz(cm_Command* r, cm_CmdStatus* st)
{
    // The rooms of a home are made again when it is shown; nothing shared changes.
    (void)r;
    return ex_Ok(st);
}

// ---- 76 ----------------------------------------------------------------------------

int cm_ExCreateGeb(cm_Command* r, cm_CmdStatus* st)
{
    Spieler* owner = gm_GetSpieler(cm_I32(r, 16));
    // Here an owner is required; the -1 for nobody that type 10 accepts through personIndex has no
    // special treatment. The check comes before the identifier is taken.
    if (!owner)
        return 1;
    cm_TakeIdentifier(r, 20);
    seedFromIdentifier();
    GebaeudeInst* g = gm_NewGebaeude(cm_U8(r, 24), owner->index);
    if (!g)
        return 1;
    cm_NoteCreated(CM_RESULT_BUILDING, g->id);
    float pos[3], dir[3];
    for (int i = 0; i < 3; i++) {
        // Position and direction are three floats each, at 25, 29, 33 and at 41, 45, 49; the four
        // bytes from 37 on are not read.
        pos[i] = cm_F32(r, 25 + 4 * i);
        dir[i] = cm_F32(r, 41 + 4 * i);
    }
    if (d3_ModelHooks.loadGroup) {
        InUniverse town(0);
        char tried[320];
        // If no model loads, the building still exists without a node, and the command succeeds
        // with it as the result.
        if (uint32_t node = loadGroup(g->prot, 0, tried, sizeof tried)) {
            if (d3_ModelHooks.setTransform)
                d3_ModelHooks.setTransform(node, pos, dir);
            if (sv_ModelHooks.placeObject)
                sv_ModelHooks.placeObject(node, pos, dir);
            g->hNode = node;
            f3_NameSceneNode(node, g, F3_GEBAEUDE);
        }
        // A failure here is only reported; the building is kept.
        if (sv_ModelHooks.clearBuildingPlace && !sv_ModelHooks.clearBuildingPlace(g, pos))
            err_Message("cm_ExCreateGeb(): could not lc_GetGebaeudeBauplatz()...");
        if (g->hNode && isHuman(gm_SpielerAt(g->nutzer)) && sv_ModelHooks.unlinkBuildingNode)
            sv_ModelHooks.unlinkBuildingNode(g);
        // Needs the node already placed, as the road is built from it. It also runs while the town
        // universe is still selected.
        if (g->hNode)
            rd_BuildRoad(g->hNode, g->prot);
    }
    return ex_Ok(st, CM_RESULT_BUILDING, g);
}

// ---- 83 ----------------------------------------------------------------------------

namespace {

// The decoded payload of type 83. cm_CheckDunkleEcke and cm_ExDunkleEcke both read it through
// readEcke, so they judge the same fields; g and obj can be null and must be tested before use.
struct Ecke {
    uint32_t code;
    Spieler* person;
    GebaeudeInst* g;
    ObjektInst* obj;
    int32_t offer;
};

Ecke readEcke(cm_Command* r)
{
    Ecke e;
    e.code = uint32_t(cm_I32(r, 16));
    e.person = gm_GetSpieler(cm_I32(r, 20));
    e.g = gm_GetGebaeude(cm_I32(r, 24));
    e.obj = below(e.g, GM_PROT_DUNKLE_ECKE);
    e.offer = cm_I32(r, 28);
    return e;
}

int offerSlot(const Ecke& e)
{
    // Returns the offset of the slot holding the offer, with 0 for not found. The caller must have
    // checked that obj exists.
    for (int i = 0; i < 3; i++)
        if (gm_GetI32(e.obj, cm_DunkleEckeAngebot[i]) == e.offer)
            return cm_DunkleEckeAngebot[i];
    return 0;
}

bool clearable(const Ecke& e)
{
    // At least two days must lie between the stored day and today: a stored day 10 allows a clear
    // from day 12. The subtraction is done in 64 bits so that extreme day values do not overflow.
    return e.g && e.obj && int64_t(Jetzt.tag) - gm_GetI32(e.obj, CM_DUNKLE_ECKE_TAG) >= 2;
}

}  // namespace

int cm_CheckDunkleEcke(cm_Command* r)
{
    Ecke e = readEcke(r);
    if (e.code == CM_CODE_CLER)
        return clearable(e) ? 0 : 1;
    if (e.code == CM_CODE_BUY)
        return e.g && e.obj && offerSlot(e) ? 0 : 1;
    return 1;
}

int cm_ExDunkleEcke(cm_Command* r, cm_CmdStatus* st)
{
    Ecke e = readEcke(r);
    if (e.code == CM_CODE_CLER) {
        if (!clearable(e))
            return 1;
        for (int ofs : cm_DunkleEckeAngebot)
            gm_SetI32(e.obj, ofs, -1);
        // Storing yesterday instead of today shortens the next wait: a clear on day 12 stores 11,
        // so the next is possible on day 13.
        gm_SetI32(e.obj, CM_DUNKLE_ECKE_TAG, Jetzt.tag - 1);
        return ex_Ok(st);
    }
    if (e.code == CM_CODE_BUY) {
        int slot = e.person && e.g && e.obj ? offerSlot(e) : 0;
        if (!slot)
            return 1;
        // A bought offer is replaced by -1, so offerSlot no longer finds it and a second purchase
        // of the same offer is refused.
        gm_SetI32(e.obj, slot, -1);
        // The notice to the building's user (text 8380) belongs to the notification screens.
        return ex_Ok(st);
    }
    return ex_Ok(st);
}

// ---- 84 ----------------------------------------------------------------------------

namespace {

// The person stays a plain identifier here, unlike in Ecke, because the seats store identifiers
// and are compared directly.
struct Tisch {
    uint32_t code;
    int32_t person;
    GebaeudeInst* g;
    ObjektInst* obj;
};

Tisch readTisch(cm_Command* r)
{
    Tisch t;
    t.code = uint32_t(cm_I32(r, 16));
    t.person = cm_I32(r, 20);
    t.g = gm_GetGebaeude(cm_I32(r, 24));
    t.obj = below(t.g, GM_PROT_STAMMTISCH);
    return t;
}

int seatOf(const Tisch& t, int32_t person)
{
    // Searching for -1 finds the first free seat, which is how a join picks its place.
    for (int ofs : cm_StammtischPlatz)
        if (gm_GetI32(t.obj, ofs) == person)
            return ofs;
    return 0;
}

// The seat the command changes (0 none) when its conditions hold.
bool tischOk(const Tisch& t, int* seat)
{
    *seat = 0;
    if (!t.g || !t.obj)
        return false;
    switch (t.code) {
    case CM_CODE_JOIN:
        // -1 marks a free seat and so cannot join, and someone already seated does not get a
        // second place. With all seats taken the search below gives 0 and the join fails.
        if (t.person == -1 || seatOf(t, t.person))
            return false;
        *seat = seatOf(t, -1);
        return *seat != 0;
    case CM_CODE_LEAV:
        *seat = t.person == -1 ? 0 : seatOf(t, t.person);
        return *seat != 0;
    case CM_CODE_CLER: {
        Spieler* user = gm_SpielerAt(t.g->nutzer);
        // A clear is allowed only when nobody really runs the building: no user, one of kind
        // GM_KIND_STADT or GM_KIND_TOT, or one whose lebt is 0. The seat stays 0, as this code
        // concerns the whole table.
        return !(user && user->art != GM_KIND_STADT && user->lebt != 0 && user->art != GM_KIND_TOT);
    }
    default:
        return false;
    }
}

}  // namespace

int cm_CheckStammtisch(cm_Command* r)
{
    int seat;
    return tischOk(readTisch(r), &seat) ? 0 : 1;
}

int cm_ExStammtisch(cm_Command* r, cm_CmdStatus* st)
{
    Tisch t = readTisch(r);
    int seat;
    if (!tischOk(t, &seat))
        return 1;
    // Called before the seats change, so the hook still finds the old seating, and only when a
    // status was passed.
    if (st && he_UnitHooks.stammtischMember)
        he_UnitHooks.stammtischMember(t.code, t.g->id, t.obj->id, t.person);
    if (t.code == CM_CODE_JOIN)
        gm_SetI32(t.obj, seat, t.person);
    else if (t.code == CM_CODE_LEAV)
        gm_SetI32(t.obj, seat, -1);
    else
        // A clear (the tavern without an owner) frees every seat.
        for (int ofs : cm_StammtischPlatz)
            gm_SetI32(t.obj, ofs, -1);
    return ex_Ok(st);
}

// ---- 94 ----------------------------------------------------------------------------

int cm_ExSetSpionage(cm_Command* r, cm_CmdStatus* st)
{
    cm_TakeIdentifier(r, 16);
    const uint8_t* block = cm_Bytes(r, 24);
    // The block starts at 24, so the target's identifier lies at 38 in the record. Both the target
    // and the spying building must exist.
    const int32_t target = by_GetI32(block + 14);
    GebaeudeInst* spy = gm_GetGebaeude(cm_I32(r, 20));
    if (!gm_GetGebaeude(target) || !spy)
        return 1;
    ObjektInst* o = nullptr;
    // There is one record per target in the spying building's own list. The loop stops at the
    // first match, and a new object is made only when none is found, so repeated commands update
    // the same record.
    for (ObjektInst* k = gm_FirstObjekt(spy); k && !o; k = gm_NextObjekt(k))
        if (k->prot == GM_PROT_SPIONAGE && gm_GetI32(k, 28) == target)
            o = k;
    if (!o) {
        o = gm_NewObjekt(spy->id, GM_PROT_SPIONAGE, 1);
        if (!o)
            return 1;
        cm_NoteCreated(CM_RESULT_OBJECT, o->id);
    }
    std::memcpy(reinterpret_cast<uint8_t*>(o) + 45, block, 14);
    gm_SetI32(o, 28, target);
    gm_SetI32(o, 32, by_GetI32(block + 22));
    gm_SetU8(o, 40, block[26]);
    // Progress adds up over the commands and is capped as an int before being stored in a byte: 80
    // plus 30 gives 110 and is stored as 100.
    int progress = gm_GetU8(o, 41) + block[27];
    gm_SetU8(o, 41, uint8_t(progress > 100 ? 100 : progress));
    return ex_Ok(st);
}

// ---- 102, 103 ----------------------------------------------------------------------

int cm_ExKanone(cm_Command* r, cm_CmdStatus* st)
{
    const uint32_t code = uint32_t(cm_I32(r, 16));
    const int32_t building = cm_I32(r, 20);
    bool done = false;
    if (code == CM_CODE_ATCN)
        done = pol_UnitHooks.addKanone && pol_UnitHooks.addKanone(building);
    else if (code == CM_CODE_DTCN)
        done = pol_UnitHooks.removeKanone && pol_UnitHooks.removeKanone(building);
    // An unknown code leaves done false, so it fails just like a missing hook or a refusal by the
    // hook.
    return done ? ex_Ok(st) : 1;
}

int cm_ExKanoneSchuss(cm_Command* r, cm_CmdStatus* st)
{
    return pol_UnitHooks.execSchuss && pol_UnitHooks.execSchuss(cm_Bytes(r, 16), cm_IsOwn(r)) ? ex_Ok(st) : 1;
}
