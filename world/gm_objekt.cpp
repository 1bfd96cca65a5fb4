// Object instances, identifiers and object trees.
#include "world/gm_objekt.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/random.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/he_model_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

// Keeps the object instances in one fixed table, where a slot with prot 0 is free, and links them
// by handles into child lists that hang from buildings, persons or other objects. An identifier is
// resolved to its holder by gm_FindById, and the list of that holder is then searched, extended or
// cut. Creation appends to the parent's list and may build a cart with its figure and mesh;
// deletion frees the subtree first. Searches share one query state, so starting a new one ends the
// one before.
int32_t NaechsteId = 1;
// Number of slots with a prototype. It must be exact, because gm_FindById and the table query stop
// once they have seen this many.
int32_t AnzahlObjekte = 0;

namespace {

// The one object query.
struct ObjektFilter {
    // The start values of prot, id, owner and art mean that the criterion is not used;
    // gm_FindObjektV puts them back before it reads its keys.
    int prot = 0x7FFF;
    int32_t id = -1;
    int owner = 0xFFFF;
    int art = 0xFF;
    bool any = false;
    bool recursive = false;
    bool table = false;
    bool first = false;
    int cursor = -1;            // slot index, -1 none
    int visited = 0;
    int depth = 0;
    uint32_t stack[GM_MAX_OBJEKTE];   // pending child lists (object handles)
};

ObjektFilter g_q;

int slotOf(const ObjektInst* o)
{
    return static_cast<int>(o - lpObjekteINST);
}

// Index of the person an object's owner identifier names, or the owner index of the
// building it names; 0xFFFF when neither.
int ownerIndex(const ObjektInst* o)
{
    // Persons are tried before buildings. Free person slots are told by index, not by id.
    for (int i = 0; i < GM_MAX_SPIELER; i++) {
        const Spieler& s = SpielerTab[i];
        if (s.index != GM_NO_SPIELER && s.id == o->owner)
            return i;
    }
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        const GebaeudeInst& g = lpGebaeudeINST[i];
        if (g.prot && g.id == o->owner)
            return g.besitzer;
    }
    return 0xFFFF;
}

// All criteria that are set must hold. With none set the result is g_q.any, so a query without
// criteria and without GM_FIND_ANY finds nothing.
bool matches(const ObjektInst* o)
{
    bool m = g_q.any;
    if (g_q.prot != 0x7FFF) {
        if (o->prot != g_q.prot)
            return false;
        m = true;
    }
    if (g_q.id != -1) {
        if (o->id != g_q.id)
            return false;
        m = true;
    }
    if (g_q.owner != 0xFFFF) {
        if (ownerIndex(o) != g_q.owner)
            return false;
        m = true;
    }
    // The kind is tested last and decides alone, since every other criterion in use has already
    // held at this point.
    if (g_q.art != 0xFF)
        return gm_ObjArt(o->prot) == g_q.art;
    return m;
}

void push(uint32_t h)
{
    // Objects without children have handle 0 and add nothing; a full stack drops the list instead
    // of writing past its end.
    if (h && g_q.depth < GM_MAX_OBJEKTE)
        g_q.stack[g_q.depth++] = h;
}

// Removes the first object that pred accepts from a list, with its subtree.
template <typename Pred> int deleteFromList(GmListHead head, Pred pred)
{
    // Returns -1 for a missing or empty list, -2 when nothing matches and 0 after a deletion.
    if (!head || !head.get())
        return -1;
    ObjektInst* prev = nullptr;
    for (ObjektInst* o = head.first(); o; prev = o, o = gm_NextObjekt(o)) {
        if (!pred(o))
            continue;
        // Subtree and route go while prot is still set, because gm_FreeKarrenRoute tells a cart by
        // the kind of its prototype.
        gm_FreeObjektListe(gm_ListOf(o));
        gm_FreeKarrenRoute(o);
        // The first element has no predecessor, so the head itself must take over its successor.
        if (prev)
            prev->hNext = o->hNext;
        else
            head.set(o->hNext);
        o->hNext = 0;
        o->prot = 0;
        AnzahlObjekte--;
        return 0;
    }
    return -2;
}

// Whether a list holds the object; its predecessor goes to prev.
bool listHolds(GmListHead head, const ObjektInst* obj)
{
    for (ObjektInst* o = head.first(); o; o = gm_NextObjekt(o))
        if (o == obj)
            return true;
    return false;
}

// The list in a subtree that holds obj, or a null head.
GmListHead findHolder(GmListHead head, const ObjektInst* obj, int depth)
{
    // Stops the descent at 64 levels, so that a tree linked back into itself cannot recurse
    // without end.
    if (depth > 64)
        return {};
    // The list itself is checked before the children of its members, so a direct member is found
    // without descending.
    if (listHolds(head, obj))
        return head;
    for (ObjektInst* o = head.first(); o; o = gm_NextObjekt(o)) {
        GmListHead h = findHolder(gm_ListOf(o), obj, depth + 1);
        if (h)
            return h;
    }
    return {};
}

// Switches the 3D universe and hands back the hook's result for restoreUniverse; -1 without a hook
// means there is nothing to restore.
int withUniverse(int universe)
{
    if (d3_ModelHooks.selectUniverse)
        return d3_ModelHooks.selectUniverse(universe, 1);
    return -1;
}

void restoreUniverse(int previous)
{
    if (d3_ModelHooks.selectUniverse && previous >= 0)
        d3_ModelHooks.selectUniverse(previous, 0);
}

// Start values other than zero for single prototypes. It must run after the slot is cleared, or
// the memset would wipe them.
void setPerProtValues(ObjektInst* o)
{
    switch (o->prot) {
    case 184:
        gm_SetU8(o, 28, 6);
        break;
    case 300:
        gm_SetI32(o, 28, -1);
        gm_SetI32(o, 32, -1);
        gm_SetI32(o, 36, -1);
        // One less than the current day, so the entry never equals the day on which the object was
        // made.
        gm_SetI32(o, 40, Jetzt.tag - 1);
        break;
    case 301:
        // The four seats free, where the table's readers and writers look (cm_StammtischPlatz).
        gm_SetI32(o, 28, -1);
        gm_SetI32(o, 32, -1);
        gm_SetI32(o, 41, -1);
        gm_SetI32(o, 45, -1);
        break;
    case 350:
    case 352:
        gm_SetI32(o, 32, 15);
        break;
    case 372:
    case 374:
        gm_SetI32(o, 32, 6);
        break;
    default:
        break;
    }
}

// The cart's figure and mesh. The draw of the figure's model is made on every machine,
// with or without a 3D engine, so that the generator stays alike.
void createCart(ObjektInst* cart, GebaeudeInst* parentGeb, ObjektInst* parentObj, Spieler* parentSp)
{
    int32_t cartId = cart->id;
    // Owner: a person.
    Spieler* person = nullptr;
    // A building gives its user (nutzer), not its owner; an object gives the person behind its own
    // owner identifier.
    if (parentGeb)
        person = gm_SpielerAt(parentGeb->nutzer);
    else if (parentObj)
        person = gm_GetSpielerOfObjekt(parentObj);
    else
        person = parentSp;
    // Must be set before the size record is made, because gm_NewObjekt copies the owner of a
    // parent object to the child.
    cart->owner = person ? person->id : -1;
    // The building the cart belongs to.
    GebaeudeInst* home = nullptr;
    {
        int32_t id = cart->parent;
        // Climbs from parent to parent until a building turns up. A person is not asked for, so a
        // cart below a person ends without a building and stores -1; the guard ends a circular
        // chain.
        for (int guard = 0; guard < GM_MAX_OBJEKTE && id != -1; guard++) {
            GebaeudeInst* g = nullptr;
            ObjektInst* o = nullptr;
            int r = gm_FindById(&g, &o, nullptr, id);
            if (r == GM_FOUND_GEBAEUDE) {
                home = g;
                break;
            }
            if (r != GM_FOUND_OBJEKT)
                break;
            id = o->parent;
        }
    }
    gm_SetI32(cart, OBJ_KARREN_GEB, home ? home->id : -1);
    gm_SetU8(cart, OBJ_KARREN_40, 0);
    gm_SetU8(cart, OBJ_KARREN_49, 2);
    // Size record.
    int size = cart->prot - 307;
    // The cart is already linked and counted, so its identifier resolves as a parent. Prototype
    // 477 is no cart, so this inner call does not come back here.
    ObjektInst* rec = gm_NewObjekt(cartId, 477, size);
    if (rec)
        gm_SetU8(rec, OBJ_GROESSE, static_cast<uint8_t>(size));

    bool oeffentlich = parentGeb && gm_IsAmtsgebaeude(parentGeb);
    int universe = 0;
    if (oeffentlich && gm_Hooks.innenUniversum) {
        int u = gm_Hooks.innenUniversum(parentGeb);
        if (u >= 0)
            universe = u;
    }
    const char* model = "pferd_PFERD";
    // Prototype 310 keeps the horse and draws nothing; 308 and 309 take exactly one draw, and this
    // must stay ahead of the hook test below.
    if (cart->prot != 310) {
        static const char* const kModels[3] = {"arbeiter_KARREN", "holzfaeller_KARREN", "handwerker_KARREN"};
        model = kModels[rnd_Int(3)];
    }
    gm_SetU32(cart, OBJ_EVENT, 0);
    if (!ch_ModelHooks.create)
        return;

    // The lookups and creations that follow run in this universe. The early return above comes
    // before the switch, so it has nothing to restore.
    int previous = withUniverse(universe);
    float pos[3] = {0, 0, 0};
    if (parentGeb) {
        uint32_t dummy = 0;
        // For an office building the search starts at node 0 instead of the building's node, which
        // may then be missing.
        if (d3_ModelHooks.findObject && (oeffentlich || parentGeb->hNode))
            dummy = d3_ModelHooks.findObject(oeffentlich ? 0 : parentGeb->hNode, "dummy_TRANSPORTER");
        bool placed = dummy && d3_ModelHooks.worldPosition && d3_ModelHooks.worldPosition(dummy, pos);
        // Without a usable dummy the cart stands at the building's own node; failing that too, pos
        // stays at the origin.
        if (!placed && parentGeb->hNode && d3_ModelHooks.worldPosition)
            d3_ModelHooks.worldPosition(parentGeb->hNode, pos);
    }
    uint32_t ch = ch_ModelHooks.create(model, pos);
    cart->hFigur = ch;
    if (ch) {
        if (ch_ModelHooks.preloadAnimation)
            ch_ModelHooks.preloadAnimation(ch, "bewegung/karren_ziehen");
        char name[32];
        std::snprintf(name, sizeof name, "sp_%i", cartId);
        if (ch_ModelHooks.node && d3_ModelHooks.bindToObjekt)
            d3_ModelHooks.bindToObjekt(ch_ModelHooks.node(ch), cartId, name);
    }
    static const char* const kMeshes[3] = {"ob_KARREN_klein", "ob_KARREN_mittel", "ob_KARREN_GROSS"};
    uint32_t mesh = d3_ModelHooks.createMesh ? d3_ModelHooks.createMesh(0, pos, kMeshes[size - 1]) : 0;
    if (mesh) {
        if (ch && ch_ModelHooks.attachTransport)
            ch_ModelHooks.attachTransport(ch, mesh);
        if (d3_ModelHooks.bindToObjekt)
            d3_ModelHooks.bindToObjekt(mesh, cartId, nullptr);
        cart->hNode = mesh;
        // Only a direct parent person or the user of a parent building lends the crest; a cart
        // made below another object gets none.
        Spieler* crestOf = parentSp ? parentSp : (parentGeb ? gm_SpielerAt(parentGeb->nutzer) : nullptr);
        if (crestOf && gm_IsPlayerKind(crestOf->art) && crestOf->wappen != 0) {
            // Crest 1 gives set 104. Crest 153 gives 256 % 256 = 0, and set 0 is not selected.
            int set = (crestOf->wappen + 103) % 256;
            if (set != 0 && d3_ModelHooks.selectTextureSet)
                d3_ModelHooks.selectTextureSet(mesh, set);
        }
    }
    if (ch) {
        // The figure shows at once only in an office building, and only there does it get a
        // building as its place.
        if (ch_ModelHooks.setVisible)
            ch_ModelHooks.setVisible(ch, oeffentlich ? 1 : 0);
        if (ch_ModelHooks.setPlace)
            ch_ModelHooks.setPlace(ch, oeffentlich ? parentGeb->id : -1, -1);
    }
    restoreUniverse(previous);
}

} // namespace

// Resolves an identifier among persons, then buildings, then objects. A null output leaves that
// group out of the search, which callers use to narrow it; the other outputs are cleared first, so
// at most one is set on return.
int gm_FindById(GebaeudeInst** geb, ObjektInst** obj, Spieler** sp, int32_t id)
{
    if (geb)
        *geb = nullptr;
    if (obj)
        *obj = nullptr;
    if (sp)
        *sp = nullptr;
    if (!gm_ProtsLoaded())
        return GM_FOUND_NONE;
    if (sp)
        for (int i = 0; i < GM_MAX_SPIELER; i++)
            if (SpielerTab[i].index != GM_NO_SPIELER && SpielerTab[i].id == id) {
                *sp = &SpielerTab[i];
                return GM_FOUND_SPIELER;
            }
    if (geb)
        for (int i = 0; i < GM_MAX_GEBAEUDE; i++)
            if (lpGebaeudeINST[i].prot && lpGebaeudeINST[i].id == id) {
                *geb = &lpGebaeudeINST[i];
                return GM_FOUND_GEBAEUDE;
            }
    if (obj) {
        int seen = 0;
        // Ends after the last occupied slot: with three objects in slots 0, 4 and 9, slot 10 is
        // not looked at.
        for (int i = 0; i < GM_MAX_OBJEKTE && seen < AnzahlObjekte; i++) {
            ObjektInst& o = lpObjekteINST[i];
            if (!o.prot)
                continue;
            seen++;
            if (o.id == id) {
                *obj = &o;
                return GM_FOUND_OBJEKT;
            }
        }
    }
    return GM_FOUND_NONE;
}

// Scans the whole table without relying on AnzahlObjekte or on loaded prototypes, unlike
// gm_FindById.
ObjektInst* gm_GetObjekt(int32_t id)
{
    if (!lpObjekteINST)
        return nullptr;
    for (int i = 0; i < GM_MAX_OBJEKTE; i++)
        if (lpObjekteINST[i].prot && lpObjekteINST[i].id == id)
            return &lpObjekteINST[i];
    return nullptr;
}

ObjektInst* gm_FindFreeObjekt()
{
    if (!lpObjekteINST)
        return nullptr;
    for (int i = 0; i < GM_MAX_OBJEKTE; i++)
        if (!lpObjekteINST[i].prot)
            return &lpObjekteINST[i];
    return nullptr;
}

GmListHead gm_ListOfId(int32_t id)
{
    GebaeudeInst* g;
    ObjektInst* o;
    Spieler* s;
    switch (gm_FindById(&g, &o, &s, id)) {
    case GM_FOUND_GEBAEUDE: return gm_ListOf(g);
    case GM_FOUND_OBJEKT: return gm_ListOf(o);
    case GM_FOUND_SPIELER: return gm_ListOf(s);
    default: return {};
    }
}

// Creates an object at the end of its parent's list. Null comes back for a bad prototype number,
// an unknown parent or a full table, and in these cases nothing has been changed.
ObjektInst* gm_NewObjekt(int32_t parent, int prot, int32_t menge)
{
    if (!gm_ProtsLoaded() || parent == -1 || prot <= 0 || prot >= GM_MAX_OBJPROT)
        return nullptr;
    GebaeudeInst* g;
    ObjektInst* po;
    Spieler* ps;
    int r = gm_FindById(&g, &po, &ps, parent);
    GmListHead head;
    // Below a building or person the owner is that parent's identifier; below an object it is
    // inherited, so a whole subtree carries the same owner at creation.
    int32_t owner;
    switch (r) {
    case GM_FOUND_GEBAEUDE: head = gm_ListOf(g); owner = g->id; break;
    case GM_FOUND_OBJEKT: head = gm_ListOf(po); owner = po->owner; break;
    case GM_FOUND_SPIELER: head = gm_ListOf(ps); owner = ps->id; break;
    default: return nullptr;
    }
    // The slot counts as free until prot is set, so no other object may be created between here
    // and that assignment.
    ObjektInst* o = gm_FindFreeObjekt();
    if (!o)
        return nullptr;
    std::memset(o, 0, sizeof *o);
    ObjektInst* last = head.first();
    while (last && last->hNext)
        last = gm_NextObjekt(last);
    if (last)
        last->hNext = gm_HandleOfObjekt(o);
    else
        head.set(gm_HandleOfObjekt(o));
    o->prot = static_cast<uint16_t>(prot);
    o->id = NaechsteId++;
    o->owner = owner;
    o->parent = parent;
    o->menge = menge;
    o->zustand = 100;
    // Has to come before createCart: that looks the cart up through gm_FindById, which would stop
    // short of the last occupied slot if the count were one too low.
    AnzahlObjekte++;
    setPerProtValues(o);
    int art = gm_ObjArt(prot);
    if (prot >= 308 && prot <= 310)
        createCart(o, r == GM_FOUND_GEBAEUDE ? g : nullptr, r == GM_FOUND_OBJEKT ? po : nullptr,
                   r == GM_FOUND_SPIELER ? ps : nullptr);
    // Runs after setPerProtValues, so for these kinds the zero replaces any value set at offset
    // 28.
    if (art == 23 || art == 32 || art == 37)
        gm_SetI32(o, 28, 0);
    return o;
}

ObjektInst* gm_FindInListe(GmListHead head, int prot)
{
    for (ObjektInst* o = head.first(); o; o = gm_NextObjekt(o))
        if (o->prot == prot)
            return o;
    return nullptr;
}

// Looks through the whole sibling list before descending, then takes the subtrees one after
// another. A deep hit below the first sibling thus comes before a shallower one below the second.
ObjektInst* gm_FindInBaum(ObjektInst* first, int prot)
{
    for (ObjektInst* o = first; o; o = gm_NextObjekt(o)) {
        if (o->prot == prot)
            return o;
    }
    for (ObjektInst* o = first; o; o = gm_NextObjekt(o)) {
        if (ObjektInst* f = gm_FindInBaum(gm_FirstChild(o), prot))
            return f;
    }
    return nullptr;
}

ObjektInst* gm_AddObjekt(int32_t parent, int prot, int32_t menge)
{
    if (prot == 0)
        return nullptr;
    GmListHead head = gm_ListOfId(parent);
    if (!head)
        return nullptr;
    // Stacks on an object of the same prototype directly below the parent: 5 there and 3 added
    // give one object with 8. Deeper levels are not searched.
    if (ObjektInst* o = gm_FindInListe(head, prot)) {
        o->menge += menge;
        return o;
    }
    return gm_NewObjekt(parent, prot, menge);
}

int gm_TakeObjekt(int32_t parent, int prot, int32_t menge)
{
    GmListHead head = gm_ListOfId(parent);
    if (!head)
        return 0;
    ObjektInst* o = gm_FindInListe(head, prot);
    // All or nothing: with 5 in stock a request for 8 returns 0 and leaves the 5 untouched.
    if (!o || o->menge < menge)
        return 0;
    o->menge -= menge;
    // An emptied object is deleted. Search and deletion both take the first match in the same
    // list, so they hit the same object.
    if (o->menge <= 0)
        gm_DelObjektByProt(head, prot);
    return 1;
}

// Unlike gm_TakeObjekt this may go below zero: 5 less 8 stays in the list as -3, and a missing
// object is created to carry the negative amount.
int gm_SubObjekt(int32_t parent, int prot, int32_t menge)
{
    GmListHead head = gm_ListOfId(parent);
    if (!head)
        return 0;
    ObjektInst* o = gm_FindInListe(head, prot);
    if (!o) {
        o = gm_NewObjekt(parent, prot, 1);
        if (!o)
            return 0;
        o->menge = 0;
    }
    int32_t before = o->menge;
    o->menge -= menge;
    // Only an exact match removes the object: 5 less 5 deletes it, while a negative remainder is
    // kept.
    if (before == menge)
        gm_DelObjektByProt(head, prot);
    return 1;
}

int gm_DelObjektByProt(GmListHead head, int prot)
{
    return deleteFromList(head, [prot](const ObjektInst* o) { return o->prot == prot; });
}

int gm_DelObjektById(GmListHead head, int32_t id)
{
    return deleteFromList(head, [id](const ObjektInst* o) { return o->id == id; });
}

// Frees a whole list with all subtrees and returns -1 if it was empty already. The head moves on
// before an element is freed, so it never stays on a freed slot.
int gm_FreeObjektListe(GmListHead head)
{
    if (!head)
        return 0;
    if (!head.get())
        return -1;
    while (ObjektInst* o = head.first()) {
        head.set(o->hNext);
        o->hNext = 0;
        if (!o->prot)
            continue;   // already freed: a list that ran back into itself
        gm_FreeObjektListe(gm_ListOf(o));
        gm_FreeKarrenRoute(o);
        o->prot = 0;
        AnzahlObjekte--;
    }
    return 0;
}

void gm_FreeKarrenRoute(ObjektInst* obj)
{
    if (!obj || gm_ObjArt(obj->prot) != 29)
        return;
    if (gm_GetU32(obj, OBJ_KARREN_ROUTE) && gm_Hooks.freeRoute)
        gm_Hooks.freeRoute(obj);
    // Clearing the field makes a second call harmless, as the hook runs only for a route that is
    // not zero.
    gm_SetU32(obj, OBJ_KARREN_ROUTE, 0);
}

GebaeudeInst* gm_FindOwnerBuilding(const ObjektInst* obj)
{
    if (!obj)
        return nullptr;
    int32_t id = obj->parent;
    // At most GM_MAX_OBJEKTE steps, so a circular parent chain ends with null. A chain that
    // reaches a person or an unknown identifier ends with null as well.
    for (int guard = 0; guard < GM_MAX_OBJEKTE; guard++) {
        GebaeudeInst* g;
        ObjektInst* o;
        int r = gm_FindById(&g, &o, nullptr, id);
        if (r == GM_FOUND_GEBAEUDE)
            return g;
        if (r != GM_FOUND_OBJEKT)
            return nullptr;
        id = o->parent;
    }
    return nullptr;
}

int gm_DelObjekt(ObjektInst* obj)
{
    if (!obj || !obj->prot || !lpObjekteINST)
        return -1;
    // Find the list that really holds the object before anything changes: its parent's
    // list, else (storage whose parent names the building) somewhere in the tree of the
    // building or person at its root.
    GmListHead holder = gm_ListOfId(obj->parent);
    if (!holder || !listHolds(holder, obj)) {
        GmListHead root = gm_ListOfId(obj->owner);
        holder = root ? findHolder(root, obj, 0) : GmListHead{};
        if (!holder) {
            if (GebaeudeInst* g = gm_FindOwnerBuilding(obj))
                holder = findHolder(gm_ListOf(g), obj, 0);
        }
    }
    // Up to here nothing has been touched, so a failure with -2 leaves action, figure and lists as
    // they were.
    if (!holder)
        return -2;
    uint32_t ev = gm_GetU32(obj, OBJ_EVENT);
    if (ev && he_ModelHooks.endObjektAction)
        he_ModelHooks.endObjektAction(ev);
    if (obj->hFigur) {
        if (ch_ModelHooks.destroy) {
            int previous = -1;
            // The figure is destroyed in its own universe, and the one selected before is put back
            // afterwards.
            if (ch_ModelHooks.universe)
                previous = withUniverse(ch_ModelHooks.universe(obj->hFigur));
            ch_ModelHooks.destroy(obj->hFigur);
            restoreUniverse(previous);
        }
        obj->hFigur = 0;
    }
    // Deletes by identifier, not by prototype, because the list may hold several objects of the
    // same prototype.
    return gm_DelObjektById(holder, obj->id);
}

void gm_ClearObjekte()
{
    if (!lpObjekteINST)
        return;
    for (int i = 0; i < GM_MAX_OBJEKTE; i++) {
        ObjektInst& o = lpObjekteINST[i];
        if (!o.prot)
            continue;
        GmListHead head = gm_ListOfId(o.parent);
        if (head && gm_DelObjektByProt(head, o.prot) == 0)
            continue;
        gm_FreeKarrenRoute(&o);
        o.prot = 0;
        AnzahlObjekte--;
    }
    // Empties whatever the loop has left, so the count can be set to zero outright. The query is
    // ended too, as its cursor and stack refer to slots of the old contents. NaechsteId runs on,
    // so old identifiers are not given out again.
    std::memset(lpObjekteINST, 0, sizeof(ObjektInst) * GM_MAX_OBJEKTE);
    AnzahlObjekte = 0;
    g_q.cursor = -1;
    g_q.depth = 0;
}

// Starts the query from packed keys. Here count is the number of keys, not of integers:
// GM_FIND_RECURSIVE, GM_FIND_PROT, 308 is a count of 2. The owner key takes a person index, not an
// identifier.
ObjektInst* gm_FindObjektV(ObjektInst* first, int count, const int32_t* e)
{
    g_q.prot = 0x7FFF;
    g_q.id = -1;
    g_q.owner = 0xFFFF;
    g_q.art = 0xFF;
    g_q.any = g_q.recursive = g_q.table = false;
    g_q.first = true;
    g_q.cursor = -1;
    g_q.visited = 0;
    g_q.depth = 0;
    int k = 0;
    for (int i = 0; i < count; i++) {
        switch (e[k++]) {
        case GM_FIND_PROT: g_q.prot = e[k++] & 0xFFFF; break;
        case GM_FIND_ID: g_q.id = e[k++]; break;
        case GM_FIND_OWNER: g_q.owner = e[k++] & 0xFFFF; break;
        case GM_FIND_ART: g_q.art = e[k++] & 0xFF; break;
        case GM_FIND_ANY: g_q.any = true; break;
        case GM_FIND_RECURSIVE: g_q.recursive = true; break;
        case GM_FIND_TABLE: g_q.table = true; break;
        default: break;
        }
    }
    if (!lpObjekteINST)
        return nullptr;
    // The table walk already reaches every object, so the two modes exclude each other. The cursor
    // is still -1, and gm_FindNextObjekt then returns null as well.
    if (g_q.table && g_q.recursive)
        return nullptr;
    if (g_q.table)
        g_q.cursor = 0;
    else if (first)
        g_q.cursor = slotOf(first);
    else
        return nullptr;
    return gm_FindNextObjekt();
}

ObjektInst* gm_FindObjekt(ObjektInst* first, int count, ...)
{
    int32_t e[32];
    int n = 0;
    va_list ap;
    va_start(ap, count);
    int keys = 0;
    // A round stores up to two integers, so stopping at 30 keeps within the array. Keys beyond
    // that are dropped, and only the number actually read is passed on.
    for (; keys < count && n < 30; keys++) {
        int32_t key = va_arg(ap, int32_t);
        e[n++] = key;
        // These four keys carry a value; the list must agree with the switch in gm_FindObjektV, or
        // the following keys would be read out of step.
        if (key == GM_FIND_PROT || key == GM_FIND_ID || key == GM_FIND_OWNER || key == GM_FIND_ART)
            e[n++] = va_arg(ap, int32_t);
    }
    va_end(ap);
    return gm_FindObjektV(first, keys, e);
}

ObjektInst* gm_FindNextObjekt()
{
    if (g_q.cursor < 0 || !lpObjekteINST)
        return nullptr;
    if (g_q.first) {
        g_q.first = false;
        // The starting object is entered without a step from a predecessor, so its children have
        // to be noted here, once.
        if (g_q.recursive)
            push(lpObjekteINST[g_q.cursor].hKind);
    }
    if (g_q.table) {
        // The visited count ends the walk after the last object in use, without running through
        // the free slots behind it.
        while (g_q.cursor >= 0 && g_q.visited < AnzahlObjekte) {
            while (g_q.cursor < GM_MAX_OBJEKTE && !lpObjekteINST[g_q.cursor].prot)
                g_q.cursor++;
            if (g_q.cursor >= GM_MAX_OBJEKTE) {
                g_q.cursor = -1;
                break;
            }
            ObjektInst* o = &lpObjekteINST[g_q.cursor];
            // Moves on before the match is returned, so the next call resumes behind it; -1 marks
            // the end of the table.
            g_q.cursor = g_q.cursor + 1 < GM_MAX_OBJEKTE ? g_q.cursor + 1 : -1;
            g_q.visited++;
            if (matches(o))
                return o;
        }
        return nullptr;
    }
    // Siblings come first, then the child list noted last. For A and B with one child each, a and
    // b, the order is A, B, b, a.
    while (g_q.cursor >= 0) {
        ObjektInst* o = &lpObjekteINST[g_q.cursor];
        ObjektInst* m = matches(o) ? o : nullptr;
        ObjektInst* next = gm_NextObjekt(o);
        if (next) {
            g_q.cursor = slotOf(next);
            if (g_q.recursive)
                push(next->hKind);
        } else if (g_q.recursive && g_q.depth > 0) {
            // Takes a noted child list once the current one is used up, and notes the children of
            // its first element; those of later elements are noted when stepping to them.
            ObjektInst* top = gm_ObjektOfHandle(g_q.stack[--g_q.depth]);
            g_q.cursor = top ? slotOf(top) : -1;
            if (top)
                push(top->hKind);
        } else {
            g_q.cursor = -1;
        }
        if (m)
            return m;
    }
    return nullptr;
}

Spieler* gm_GetObjektBesitzer(const ObjektInst* obj)
{
    if (!obj)
        return nullptr;
    // The owner may name a person or a building; for a building the result is its owner
    // (besitzer), whereas gm_GetSpielerOfObjekt gives its user (nutzer).
    if (Spieler* s = gm_GetSpieler(obj->owner))
        return s;
    if (GebaeudeInst* g = gm_GetGebaeude(obj->owner))
        return gm_SpielerAt(g->besitzer);
    return nullptr;
}

Spieler* gm_GetSpielerOfObjekt(const ObjektInst* obj)
{
    if (!obj)
        return nullptr;
    if (Spieler* s = gm_GetSpieler(obj->owner))
        return s;
    if (GebaeudeInst* g = gm_GetGebaeude(obj->owner))
        return gm_SpielerAt(g->nutzer);
    return nullptr;
}

// Finds the carts whose home, stored by createCart, is this building, in slot order and at most
// three. With out null it only counts; otherwise out needs room for three, and entries past the
// returned count stay unwritten.
int gm_GetGebaeudeAnhang(const GebaeudeInst* geb, ObjektInst** out)
{
    if (!geb || !lpObjekteINST || !gm_ProtsLoaded())
        return 0;
    int n = 0;
    for (int i = 0; i < GM_MAX_OBJEKTE && n < 3; i++) {
        ObjektInst& o = lpObjekteINST[i];
        if (o.prot && gm_ObjArt(o.prot) == 29 && gm_GetI32(&o, OBJ_KARREN_GEB) == geb->id) {
            if (out)
                out[n] = &o;
            n++;
        }
    }
    return n;
}
