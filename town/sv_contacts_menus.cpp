// The contact table: 32 named scene objects with hover text and cursor symbol;
// a registered object becomes pickable (pick flag 1 in its owner-state word).
#include "town/sv_contacts_menus.h"

#include <cstdio>
#include <cstring>

#include "town/sv_players_hooks.h"

#include "units/d3/d3_objects.h"
#include "units/d3/d3_types.h"

// An entry is free exactly when its object is null; name, text and symbol mean nothing then.
StatusObject sv_StatusObjects[SV_STATUS_OBJECTS];
D3SceneObject* sv_HoveredObject = nullptr;
D3SceneObject* sv_ClickedObject = nullptr;

namespace {
constexpr int32_t kPickFlag = 1;
}

D3SceneObject* RegisterStatusText(const char* name, const char* text, int32_t symbol)
{
    if (!name)
        return nullptr;
    for (StatusObject& e : sv_StatusObjects)
        if (e.object && std::strcmp(e.name, name) == 0) {
            // The flag is set again, so the object is pickable even if the bit was cleared since
            // the first registration.
            e.object->ownerState |= kPickFlag;
            return e.object;
        }
    StatusObject* free = nullptr;
    for (StatusObject& e : sv_StatusObjects)
        if (!e.object) {
            free = &e;
            break;
        }
    if (!free)
        return nullptr;
    // The scene is searched before the slot is written, so a name that is not found leaves the
    // slot free and the table unchanged.
    D3SceneObject* o = d3_FindObject(nullptr, D3M_ALL, nullptr, name);
    if (!o)
        return nullptr;
    free->object = o;
    free->symbol = symbol;
    std::snprintf(free->text, sizeof free->text, "%s", text ? text : "");
    std::snprintf(free->name, sizeof free->name, "%s", name);
    o->ownerState |= kPickFlag;
    return o;
}

void sv_ClearStatusObjects()
{
    // The flags go first, while the table still holds the pointers; the call after the loop wipes
    // them. The objects must still exist here. Other bits of the owner state are kept.
    for (StatusObject& e : sv_StatusObjects)
        if (e.object)
            e.object->ownerState &= ~kPickFlag;
    sv_ClearObjectLabels();
}

void sv_ClearObjectLabels()
{
    std::memset(sv_StatusObjects, 0, sizeof sv_StatusObjects);
    // The hovered and clicked objects are dropped as well, so neither keeps pointing at an object
    // that may be gone.
    sv_HoveredObject = sv_ClickedObject = nullptr;
}

const char* sv_StatusTextOf(const D3SceneObject* object)
{
    if (!object)
        return nullptr;
    // The result points into the table and holds only until the table is cleared. An object
    // registered without a text gives an empty string, not null.
    for (const StatusObject& e : sv_StatusObjects)
        if (e.object == object)
            return e.text;
    return nullptr;
}

void sv_InstallContactHooks()
{
    // The table is keyed by name, so the object's name is handed on and the object looked up
    // again.
    sv_PlayersHooks.registerStatusText = [](D3SceneObject* object, const char* text, int symbol) {
        if (object)
            RegisterStatusText(object->name, text, symbol);
    };
    sv_PlayersHooks.clearObjectLabels = sv_ClearObjectLabels;
    sv_PlayersHooks.clearStatusObjects = sv_ClearStatusObjects;
}
