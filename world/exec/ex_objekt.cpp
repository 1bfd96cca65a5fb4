// Executors of single objects: moving (type 19), creating with data (21) and as a
// bookkeeping object (45), deleting from a list (43) and anywhere (74).
#include "world/exec/ex_catalog.h"

#include <cstring>

#include "world/cm_queue.h"
#include "world/exec/ex_things.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"

namespace {

// Whether the object is the thing or lies above it (moving it there would make a loop).
bool holdsThing(const ObjektInst* obj, int32_t thing)
{
    // Climbs the parent links from the destination. Meeting obj means it would end up inside
    // itself; reaching an id that is no object ends the climb with false.
    int32_t id = thing;
    for (int guard = 0; guard < GM_MAX_OBJEKTE; guard++) {
        if (id == obj->id)
            return true;
        ObjektInst* o = nullptr;
        if (gm_FindById(nullptr, &o, nullptr, id) != GM_FOUND_OBJEKT)
            return false;
        id = o->parent;
    }
    // More steps than the table has objects can only mean a loop in the parent links, so the move
    // is refused.
    return true;
}

// True means refused and already logged.
bool protRefused(const char* fn, int prot)
{
    if (ex_ProtOk(prot))
        return false;
    ex_Refuse(fn, "prototype", prot);
    return true;
}

}  // namespace

int cm_ExMoveObjekt(cm_Command* r, cm_CmdStatus* st)
{
    int32_t destination = cm_MapIdField(r, 16);
    int32_t source = cm_MapIdField(r, 20);
    int32_t object = cm_MapIdField(r, 24);
    ExThing src, dst;
    if (!ex_FindKnown("cm_ExMoveObjekt", "source", source, &src) ||
        !ex_FindKnown("cm_ExMoveObjekt", "destination", destination, &dst))
        return 1;
    ObjektInst* obj = nullptr;
    ObjektInst* before = nullptr;
    // Only the top level of the source list is searched. before trails one step behind, because
    // the links run forward only and unlinking needs the predecessor.
    for (ObjektInst* o = src.list.first(); o; before = o, o = gm_NextObjekt(o))
        if (o->id == object) {
            obj = o;
            break;
        }
    if (!obj)
        return 1;
    if (holdsThing(obj, destination)) {
        ex_Refuse("cm_ExMoveObjekt", "move into its own tree, object", object);
        return 1;
    }
    // The first object has no predecessor, so the list head moves on instead.
    if (before)
        before->hNext = obj->hNext;
    else
        src.list.set(obj->hNext);
    obj->parent = destination;
    // The destination head is read only after the unlinking. If both lists are the same, moving
    // its first object has just changed that head, and an older value would link the object to
    // itself.
    obj->hNext = dst.list.get();
    dst.list.set(gm_HandleOfObjekt(obj));
    cm_SetResult(st, CM_RESULT_NONE, nullptr);
    return 0;
}

int cm_ExNewObjekt(cm_Command* r, cm_CmdStatus* st)
{
    cm_TakeIdentifier(r, 53);
    int32_t parent = cm_MapIdField(r, 16);
    int prot = cm_U16(r, 20);
    if (protRefused("cm_ExNewObjekt", prot))
        return 1;
    ObjektInst* o = gm_NewObjekt(parent, prot, 1);
    if (!o)
        return 1;
    cm_NoteCreated(CM_RESULT_OBJECT, o->id);
    // The data area as sent, except the handles the model keeps in it.
    bool cart = gm_ObjArt(prot) == 29;
    const uint8_t* data = cm_Bytes(r, 22);
    uint8_t* area = reinterpret_cast<uint8_t*>(o);
    // Bytes 22 to 52 of the command land on bytes 28 to 58 of the object: i = 0 copies 22 to 28, i
    // = 30 copies 52 to 58. Positions that gm_ObjektTouchesStruktur reports keep what gm_NewObjekt
    // put there.
    for (int i = 0; i < 31; i++)
        if (!gm_ObjektTouchesStruktur(cart, 28 + i, 1))
            area[28 + i] = data[i];
    cm_SetResult(st, CM_RESULT_NONE, nullptr);
    return 0;
}

int cm_ExRemoveObjekt(cm_Command* r, cm_CmdStatus* st)
{
    int32_t owner = cm_I32(r, 16);
    int32_t room = cm_I32(r, 20);
    int32_t object = cm_I32(r, 24);
    ExThing t;
    if (!ex_FindKnown("cm_ExRemoveObjekt", "owner", owner, &t))
        return 1;
    GmListHead list = t.list;
    // A room counts only for a building, where it selects that room's list instead of the
    // building's own. With -1 or another kind of owner the owner's list is used.
    if (t.kind == GM_FOUND_GEBAEUDE && room != -1) {
        ObjektInst* raum = gm_FindObjekt(gm_FirstObjekt(t.geb), 2, GM_FIND_RECURSIVE, GM_FIND_ID, room);
        if (!raum)
            return 1;
        list = gm_ListOf(raum);
    }
    if (gm_DelObjektById(list, object) != 0)
        return 1;
    cm_SetResult(st, CM_RESULT_NONE, nullptr);
    return 0;
}

int cm_ExNewInfoObjekt(cm_Command* r, cm_CmdStatus* st)
{
    cm_TakeIdentifier(r, 16);
    int32_t parent = cm_MapIdField(r, 20);
    ObjektInst* o = gm_NewObjekt(parent, 437, 1);
    if (!o)
        return 1;
    cm_NoteCreated(CM_RESULT_OBJECT, o->id);
    o->zustand = 64;
    gm_SetI32(o, 28, cm_I32(r, 24));
    uint16_t second = cm_U16(r, 28);
    // Copied as two bytes, filling 32 and 33 right behind the four-byte value at 28.
    std::memcpy(reinterpret_cast<uint8_t*>(o) + 32, &second, 2);
    // The third value goes to 34 and is cleared again, as a new building leaves it.
    gm_SetU8(o, 34, cm_U8(r, 30));
    gm_SetU8(o, 34, 0);
    cm_SetResult(st, CM_RESULT_OBJECT, o);
    return 0;
}

int cm_ExDelObjekt(cm_Command* r, cm_CmdStatus* st)
{
    ObjektInst* o = gm_GetObjekt(cm_I32(r, 16));
    if (!o || gm_DelObjekt(o) != 0)
        return 1;
    cm_SetResult(st, CM_RESULT_NONE, nullptr);
    return 0;
}
