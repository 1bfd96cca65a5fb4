// The scene view's current place and the rights there.
#include "town/sv_location.h"

#include "hud/lc_hud_hooks.h"
#include "sound/game/sv_sound_hooks.h"
#include "town/sv_contacts_menus.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/sv_model_hooks.h"

// Keeps the place shown by the scene view and works out what the current player may do there. The
// rights are cached: sv_UpdateLocationRights asks gm_GetRechte again when the place or room
// differs from the last pair it saw, or after sv_MarkRightsDirty. Leaving drops the clicked
// building and object but keeps the shown place; clearing resets both together with the cache. The
// installed hooks read the globals at call time, so their readers follow a change at once.
GebaeudeInst* sv_CurBuilding = nullptr;
GebaeudeInst* sv_CurSite = nullptr;
ObjektInst* sv_CurRoom = nullptr;
uint16_t sv_LocationRights = 0;
GebaeudeInst* sv_LocationBuilding = nullptr;
ObjektInst* sv_LocationObject = nullptr;
uint8_t sv_LeavePending = 0;

namespace {

GebaeudeInst* s_lastPlace = nullptr;
ObjektInst* s_lastRoom = nullptr;
bool s_rightsDirty = false;

constexpr int kCart = 29;
constexpr uint8_t kCartLeaveMark = 0x2;
constexpr int kCartYard = 68;

// Follows hNext through the siblings and recurses through hKind into the children. The depth limit
// bounds the nesting: levels 0 to 15 are visited, anything deeper keeps its mark.
void releaseCarts(uint32_t handle, int depth)
{
    for (ObjektInst* o = gm_ObjektOfHandle(handle); o && depth < 16; o = gm_ObjektOfHandle(o->hNext)) {
        if (gm_ObjArt(o->prot) == kCart)
            o->flags &= uint8_t(~kCartLeaveMark);
        releaseCarts(o->hKind, depth + 1);
    }
}

GebaeudeInst* firstOfPrototype(int prot)
{
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot == prot)
            return &lpGebaeudeINST[i];
    return nullptr;
}

int32_t idOf(const GebaeudeInst* b)
{
    return b ? b->id : -1;
}

}  // namespace

void sv_UpdateLocationRights()
{
    GebaeudeInst* place = sv_CurBuilding ? sv_CurBuilding : sv_CurSite;
    if (place == s_lastPlace && sv_CurRoom == s_lastRoom && !s_rightsDirty)
        return;
    // Stays 0, meaning no rights, when no place is shown or the player slot is out of range or
    // free.
    int32_t rights = 0;
    if (place && AktSpieler < GM_MAX_SPIELER && SpielerTab[AktSpieler].index != GM_NO_SPIELER)
        rights = gm_GetRechte(SpielerTab[AktSpieler].index, place, sv_CurRoom, nullptr);
    sv_LocationRights = uint16_t(rights);
    sv_ClearStatusObjects();
    s_lastPlace = place;
    s_lastRoom = sv_CurRoom;
    s_rightsDirty = false;
}

void sv_MarkRightsDirty()
{
    s_rightsDirty = true;
}

void sv_LeaveLocation()
{
    sv_LocationBuilding = nullptr;
    sv_LocationObject = nullptr;
    sv_ClickedObject = nullptr;
    GebaeudeInst* b = sv_CurSite;
    // The prototype 68 building stands in only when neither a building nor a site is shown.
    if (!b && !sv_CurBuilding)
        b = firstOfPrototype(kCartYard);
    if (!b)
        return;
    sv_LeavePending = 0;
    releaseCarts(b->hObjekte, 0);
}

void sv_ClearLocation()
{
    sv_CurBuilding = sv_CurSite = sv_LocationBuilding = nullptr;
    sv_CurRoom = sv_LocationObject = nullptr;
    sv_LocationRights = 0;
    sv_LeavePending = 0;
    // Matches the empty place, so the next update returns early and the rights stay 0 until a
    // place is set.
    s_lastPlace = nullptr;
    s_lastRoom = nullptr;
    s_rightsDirty = false;
}

void sv_InstallLocationHooks()
{
    lc_HudHooks.interior = [] { return sv_CurBuilding; };
    lc_HudHooks.currentRoom = [] { return sv_CurRoom; };
    sv_SoundHooks.building = [] { return sv_CurBuilding; };
    sv_SoundHooks.site = [] { return sv_CurSite; };
    sv_SoundHooks.room = [] { return sv_CurRoom; };
    sv_ModelHooks.locationBuilding = [] { return idOf(sv_LocationBuilding); };
    sv_ModelHooks.shownRoom = [] { return sv_CurRoom ? sv_CurRoom->id : int32_t(-1); };
    sv_ModelHooks.leaveLocation = sv_LeaveLocation;
}
