// Contact points of the scene view: the table of named scene objects with
// their hover texts and cursor symbols, and the objects hovered and clicked
// in this frame. The screens that do their own picking (the town choice, the
// family choice) set the hovered and clicked object themselves.
#pragma once
#include <cstdint>

struct D3SceneObject;

enum { SV_STATUS_OBJECTS = 32, SV_STATUS_NAME = 64, SV_STATUS_TEXT = 128 };

struct StatusObject {
    D3SceneObject* object;          // none: a free entry
    char name[SV_STATUS_NAME];
    int32_t symbol;
    char text[SV_STATUS_TEXT];
};
extern StatusObject sv_StatusObjects[SV_STATUS_OBJECTS];

// The scene object under the mouse and the one clicked in this frame (none).
extern D3SceneObject* sv_HoveredObject;
extern D3SceneObject* sv_ClickedObject;

// Registers a contact point by the scene object's name in the current
// universe: the object, or none (not found, table full). A name registered
// already keeps its first text and symbol.
D3SceneObject* RegisterStatusText(const char* name, const char* text, int32_t symbol);
// Empties the table and clears the pick flag of every registered object.
void sv_ClearStatusObjects();
// Empties the table without touching the objects (they may be gone).
void sv_ClearObjectLabels();
// The registered text of an object, null when it is not registered.
const char* sv_StatusTextOf(const D3SceneObject* object);

// Fills the player screens' hook entries that this table answers (hover
// texts and the two clears); their clicked object and widget keep their own fallbacks.
void sv_InstallContactHooks();
