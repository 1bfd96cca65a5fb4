// The scene view's per-frame steps as the frame step calls them, and the state
// of the view that the frame step reads (current location, drag frame, hover
// records, status line). The view itself is built with the town view; until
// then the steps do nothing and the state keeps its start values.
#pragma once
#include <cstddef>
#include <cstdint>

#include "town/sv_cursor_text.h"

struct GameTime;
struct GebaeudeInst;
struct D3Cluster;
struct ObjektInst;

struct SvFrameState {
    int32_t locationChange;         // a change of location is pending
    int32_t dragFrame;              // the drag selection frame is open
    int32_t hover[2];               // the two hover records (-1 none)
    int32_t clicked;                // an object was clicked this frame
    int32_t hintUnderMouse;         // the object under the mouse carries the hint flag
};
extern SvFrameState sv_Frame;

// The persons whose characters are inside the shown building (or outdoors), in
// index order: 31 at most; inside a building the ninth and later are not drawn.
enum { SV_PRESENT_SLOTS = 32, SV_PRESENT_LISTED = 31 };
struct SvPersonsPresent {
    uint16_t persons[SV_PRESENT_SLOTS];
    int32_t count;
};
extern SvPersonsPresent sv_PersonsPresent;
// The same walk for a building identifier (-1 outdoors) into out, at most max; no
// visibility changes.
int sv_PersonsPresentIn(int32_t building, uint16_t* out, int max);
// The town universe's object clusters, null until the town is loaded: the cluster
// the scene binding builds for the model.
extern D3Cluster*& sv_TownCluster;

// The scene-view step of a frame (flags: the frame's flag word): the right-click
// sound, the event bar's confirmation, the navigation (leaving, room changes, going
// back), the info panel, the look-around and the rights at the place.
void sv_Update(uint32_t flags);
// The persons the local player has selected: a mark per person record, kept here
// (only this machine shows it), the selected person (-1 none) and the count.
enum { SV_PERSON_MARKS = 768 };
extern uint8_t sv_Selected[SV_PERSON_MARKS];
extern int32_t sv_SelectedPerson;
extern int32_t sv_SelectedCount;
void sv_ClearSelection();
// Every cart's flag word: 1 while a master working at the cart's home building
// has bit 0 of his state byte set, else 0 (each clock step).
void sv_UpdateCartFlags();
// The room object of the gate clicked this frame (null none).
extern ObjektInst* sv_ClickedGateRoom;
// The last sample the scene view played (bank-less names), for the tests.
extern const char* sv_LastSample;
// Whether the player may look around the shown place: he owns it or his rights
// there have bit 0x1000 (false outside a building or site).
bool sv_MayLookAround();
// The room prototype inside which a right click goes back to the main room.
enum { SV_SIDE_ROOM = 242 };
void sv_CollectPersonsInBuilding(GebaeudeInst* building);
void sv_SelectFightersInFrame();
void sv_SelectPersonsInFrame();
void sv_DrawDragFrame();
void sv_HandleObjects();
void sv_HandleMouse();
void sv_DrawObjectLabels();
void sv_DrawRoomObjectLabels();
void sv_DrawRoomArrows();
void sv_DrawStatusText();

// The status line: one line at the bottom of the view, up to 159 characters, shown
// 350 ticks from its last set; an empty text clears it.
enum { SV_STATUS_LINE = 160, SV_STATUS_TICKS = 350 };
struct SvStatusLine {
    char text[SV_STATUS_LINE];
    uint32_t tick;                  // when it was set
};
extern SvStatusLine sv_StatusLine;
void sv_SetStatusText(const char* text);
const char* sv_GetStatusText();
// The status line's top for the frame's flag word (higher in the combat view).
int sv_StatusTop(uint32_t flags);
// The room a gate dummy leads to: its name from the 17th character on
// ("contact_gate_" and three more); null for a name too short to hold one.
const char* sv_GateRoomName(const char* name);
// The label of a gate dummy at the shown place: the room it leads to (the place's
// first room, or inside a site its first place, of that name, ignoring case) with
// text 131; inside a site without one, the shown room's (or the building kind's)
// name with text 132. False when the gate leads nowhere.
bool sv_GateLabel(const char* gateName, char* out, size_t capacity);
// The room or place object the gate dummy leads to at the shown place, as the label
// names it; null when it leads nowhere.
ObjektInst* sv_GateRoomObject(const char* gateName);
// The objects whose names the room labels show, in drawing order: those directly
// below the shown room (or the site's place object, else the site's root) that are
// no rooms or places, then the rooms and places at any depth below it.
enum { SV_ROOM_LABELS = 256 };
int sv_RoomLabelObjects(const ObjektInst** out, int max);
// The label box of an object on screen: the 160 x 96 box centred over the object's
// screen rectangle, its top at the rectangle's top. False when the object is not on screen.
bool sv_LabelBox(struct D3SceneObject* object, int32_t box[4]);
