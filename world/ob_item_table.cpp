// The item table, its look-ups, the item state of objects and the expiry of timed items.
#include "world/ob_item_table.h"

#include <cstring>

#include "world/cm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/hooks/scr_persons_hooks.h"

// kind, duration, crime, factor, effect bit, text, level
const ObItemDef ob_ItemTable[OB_ITEM_ROWS + 1] = {
    {341, 4320, -1, 2.0f, 0, 4122, 1},          {343, 4320, -1, 3.0f, 0, 4126, 2},
    {345, 4320, -1, 4.0f, 0, 4130, 3},          {346, 4320, -1, 4.0f, 0, 4132, 3},
    {347, 5760, -1, 3.0f, 0, 4134, 1},          {348, 4320, -1, 2.5f, 0, 4136, 1},
    {349, 7200, -1, 2.5f, 0, 4138, 2},          {351, 5760, -1, 2.5f, 0, 4142, 3},
    {353, 0, -1, 2.0f, 0x1, 4146, 1},           {354, 0, -1, 1.0f, 0x2, 4148, 1},
    {355, 0, -1, 1.0f, 0x4, 4150, 2},           {356, 0, -1, 1.0f, 0x8, 4152, 2},
    {357, 4320, -1, 5.0f, 0, 4154, 3},          {358, 1440, -1, 1.0f, 0, 4156, 3},
    {359, 0, -1, 2.0f, 0x10, 4158, 1},          {361, 0, 3, 6.0f, 0x20, 4162, 2},
    {360, 0, -1, 2.5f, 0x40, 4160, 1},          {362, 0, 3, 3.5f, 0x80, 4164, 2},
    {363, 4320, -1, 3.0f, 0, 4166, 3},          {364, 0, -1, 3.8f, 0x100, 4168, 3},
    {367, 1440, 17, 1.5f, 0, 4174, 2},          {365, 0, 17, 2.0f, 0x40000, 4170, 1},
    {368, 0, 17, 1.5f, 0x200, 4176, 2},         {369, 1440, 17, 1.5f, 0, 4178, 3},
    {371, 0, 18, 1.0f, 0x400, 4182, 1},         {373, 0, 18, 4.0f, 0x800, 4186, 2},
    {375, 180, 24, 1.2f, 0x1000, 4190, 3},      {376, 180, 24, 1.9f, 0x2000, 4192, 3},
    {379, 1440, 18, 1.5f, 0x4000, 4198, 2},     {380, 1400, 18, 1.5f, 0, 4200, 2},
    {381, 1440, 18, 1.5f, 0x10000, 4202, 3},    {382, 0, 18, 1.5f, 0x20000, 4204, 3},
    {553, 0, -1, 1.5f, 0x80000, 4206, 1},       {554, 2880, -1, 1.5f, 0, 4208, 1},
    {556, 2880, -1, 1.5f, 0, 4212, 2},          {558, 1440, -1, 1.5f, 0, 4216, 3},
    {555, 0, -1, 1.5f, 0x100000, 4210, 2},      {557, 0, -1, 1.5f, 0x200000, 4214, 3},
    {663, 1440, -1, 1.5f, 0, 4218, 1},          {664, 0, -1, 1.5f, 0x400000, 4220, 1},
    {665, 90, -1, 1.5f, 0, 4222, 2},            {666, 1440, -1, 1.5f, 0, 4224, 2},
    {667, 4320, -1, 1.5f, 0, 4226, 3},          {668, 1440, 28, 1.5f, 0, 4228, 3},
    {690, 0, -1, 1.5f, 0x1000000, 4230, 1},     {691, 2880, -1, 1.5f, 0, 4232, 1},
    {692, 7200, -1, 1.5f, 0, 4234, 2},          {693, 8640, -1, 1.5f, 0, 4236, 2},
    {694, 4320, -1, 1.5f, 0, 4238, 3},          {695, 4320, -1, 1.5f, 0, 4240, 3},
    {696, 0, -1, 1.5f, 0x800000, 4242, 4},      {697, 1440, -1, 1.5f, 0, 4244, 4},
    {698, 1440, 18, 1.5f, 0, 4246, 4},          {699, 0, -1, 1.5f, 0x4000000, 4248, 4},
    {700, 0, -1, 1.5f, 0x8000000, 4250, 4},     {701, 0, -1, 1.5f, 0x10000000, 4252, 5},
    {702, 1440, 17, 1.5f, 0, 4254, 5},          {703, 0, 17, 1.5f, 0x20000000, 4256, 5},
    {704, 2880, 17, 1.5f, 0, 4258, 5},          {705, 1440, 18, 1.5f, 0, 4260, 5},
    {706, 0, -1, 1.5f, 0x40000000, 4262, 6},    {707, 0, -1, 1.5f, 0x80000000u, 4264, 6},
    {708, 2880, -1, 1.5f, 0, 4266, 6},          {709, 2880, -1, 1.5f, 0, 4268, 6},
    {710, 1440, 18, 1.5f, 0, 4270, 6},          {0, 0, -1, 0.0f, 0, 0, 0},
};

namespace {

int s_start = 0;

// A slot needs both a valid index and an id other than -1; otherwise its objects are not walked.
bool used(const Spieler& s)
{
    return s.index != GM_NO_SPIELER && s.id != -1;
}

// An object is an item when its prototype is a row of the table and a carried item
// (kind 25): prototype files that give a row's number to a good leave that good alone.
const ObItemDef* itemOf(const ObjektInst* o)
{
    return o ? ob_FindCarriedItemDef(o->prot) : nullptr;
}

// The shared part of the step: the state is written directly, as the step runs inside
// the time command on every machine. What a worn-off item asks of this machine follows.
void expire(Spieler& s, ObjektInst& o, const ObItemDef& d)
{
    // Without a duration the item stays active only until the walk next reaches its owner. Then
    // just the flag goes: rest, target and time stay, and itemWornOff is not called.
    if (d.duration < 1) {
        if (ob_ItemActive(&o))
            gm_SetI32(&o, OBJ_ITEM_AKTIV, 0);
        return;
    }
    if (!ob_ItemActive(&o))
        return;
    // Only the minutes since the last visit are taken off, and the time moves to Jetzt so that
    // they are not taken off twice. A rest of 180 with 32 minutes gone becomes 148. As game time
    // is measured, the number of calls between two visits does not matter.
    const GameTime since = ob_ItemTime(&o);
    const int32_t rest = ob_ItemRest(&o) - gm_DiffMinutes(&since, &Jetzt);
    ob_SetItemState(&o, true, rest, ob_ItemTarget(&o), Jetzt);
    // A rest of 0 is still active; the item wears off at the first visit that brings the rest
    // below 0.
    if (rest >= 0)
        return;
    // Cleared before the hook runs, so the hook gets an inactive item whose target and negative
    // rest can still be read.
    gm_SetI32(&o, OBJ_ITEM_AKTIV, 0);
    if (scr_PersonsHooks.itemWornOff)
        scr_PersonsHooks.itemWornOff(&s, &o, &d);
}

}  // namespace

const ObItemDef* ob_FindCarriedItemDef(int kind)
{
    return gm_ObjArt(kind) == OB_ITEM_KIND ? ob_FindItemDef(kind) : nullptr;
}

// Walks the rows in order, since they are not sorted (361 stands before 360), up to the closing
// row of kind 0; kind 0 itself therefore finds nothing. The index is the row number, 2 for kind
// 345, and is left untouched when nothing is found.
const ObItemDef* ob_FindItemDefIndex(int kind, int* index)
{
    for (int i = 0; ob_ItemTable[i].kind != 0; ++i)
        if (int(ob_ItemTable[i].kind) == kind) {
            if (index)
                *index = i;
            return &ob_ItemTable[i];
        }
    return nullptr;
}

const ObItemDef* ob_FindItemDef(int kind)
{
    return ob_FindItemDefIndex(kind, nullptr);
}

int32_t ob_ItemRest(const ObjektInst* o)
{
    return gm_GetI32(o, OBJ_ITEM_REST);
}

bool ob_ItemActive(const ObjektInst* o)
{
    return gm_GetI32(o, OBJ_ITEM_AKTIV) != 0;
}

int32_t ob_ItemTarget(const ObjektInst* o)
{
    return gm_GetI32(o, OBJ_ITEM_ZIEL);
}

// Copied by bytes, so the place in the value area need not be aligned for a GameTime.
GameTime ob_ItemTime(const ObjektInst* o)
{
    GameTime t;
    std::memcpy(&t, reinterpret_cast<const uint8_t*>(o) + OBJ_ITEM_ZEIT, sizeof t);
    return t;
}

// The values belong together: rest is the minutes left as of since. Changing one without the other
// makes the next expiry step take off the wrong span.
void ob_SetItemState(ObjektInst* o, bool active, int32_t rest, int32_t target, const GameTime& since)
{
    gm_SetI32(o, OBJ_ITEM_AKTIV, active ? 1 : 0);
    gm_SetI32(o, OBJ_ITEM_REST, rest);
    gm_SetI32(o, OBJ_ITEM_ZIEL, target);
    std::memcpy(reinterpret_cast<uint8_t*>(o) + OBJ_ITEM_ZEIT, &since, sizeof since);
}

bool ob_HasItem(const Spieler* p, int kind)
{
    if (!p || !ob_FindItemDef(kind))
        return false;
    const ObjektInst* o = gm_FindObjekt(gm_FirstObjekt(p), 1, GM_FIND_PROT, kind);
    // itemOf() is asked first because it answers null for a null object, which ob_ItemActive()
    // would read from.
    return itemOf(o) && ob_ItemActive(o);
}

// Spreads the walk over several calls, following each used person's objects through hNext. The
// machines must make the same calls from the same start, or an item wears off at different times
// on them.
void ob_CheckItemExpiry()
{
    // The last window is cut at the table's end and does not wrap within a call: with 100 slots
    // the fourth call would take 96 to 99 and the fifth begin at 0.
    const int end = s_start + OB_EXPIRY_SLOTS < GM_MAX_SPIELER ? s_start + OB_EXPIRY_SLOTS : GM_MAX_SPIELER;
    for (int i = s_start; i < end; ++i) {
        Spieler& s = SpielerTab[i];
        if (!used(s))
            continue;
        // hNext is read after expire(), so an itemWornOff hook must leave this object's link
        // intact.
        for (ObjektInst* o = gm_FirstObjekt(&s); o; o = gm_ObjektOfHandle(o->hNext))
            if (const ObItemDef* d = itemOf(o))
                expire(s, *o, *d);
    }
    s_start = end % GM_MAX_SPIELER;
}

int ob_ExpiryStart()
{
    return s_start;
}

void ob_ResetExpiry()
{
    s_start = 0;
}

void ob_OpenItems()
{
    ob_ResetExpiry();
    cm_Hook.checkItemExpiry = ob_CheckItemExpiry;
    scr_PersonsHooks.hasItem = ob_HasItem;
}
