// The scene view's per-frame steps as the frame step calls them, and the state
// of the view that the frame step reads (current location, drag frame, hover
// records, status line). The view itself is built with the town view; until
// then the steps do nothing and the state keeps its start values.
#pragma once
#include <cstdint>

struct GameTime;
struct GebaeudeInst;
struct D3Cluster;

struct SvFrameState {
    int32_t locationChange;         // a change of location is pending
    GebaeudeInst* interior;         // building whose interior is shown, null outside
    GebaeudeInst* site;             // building of the outdoor site shown, null elsewhere
    int32_t roomOrSite;             // a room or site is current (the room arrows)
    int32_t dragFrame;              // the drag selection frame is open
    int32_t hover[2];               // the two hover records (-1 none)
    int32_t clicked;                // an object was clicked this frame
    int32_t hintUnderMouse;         // the object under the mouse carries the hint flag
};
extern SvFrameState sv_Frame;
// The town universe's object clusters, null until the town is loaded.
extern D3Cluster* sv_TownCluster;

void sv_Update(uint32_t flags);
void sv_CollectPersonsInBuilding(GebaeudeInst* building);
void sv_UpdateLocationScripts(GebaeudeInst* building);
void sv_UpdatePersonList(GebaeudeInst* building);
void sv_SelectFightersInFrame();
void sv_SelectPersonsInFrame();
void sv_DrawDragFrame();
void sv_UpdateCursorText();
void sv_HandleObjects();
void sv_HandleMouse();
void sv_PersonRemark();
void sv_DrawSpeechTexts();
void sv_DrawObjectLabels();
void sv_DrawRoomObjectLabels();
void sv_DrawRoomArrows();
void sv_DrawCursorText();
void sv_DrawStatusText();

// The status line: a text of up to 255 characters; an empty text clears it.
void sv_SetStatusText(const char* text);
const char* sv_GetStatusText();
