// The town camera: its zoom (height above the ground and pitch follow it), edge
// scrolling, mouse panning, zooming and turning, flights to buildings and objects,
// the look-around of rooms with their arrows, and the stored view that leaving a
// location returns the camera to.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct D3SceneObject;
struct D3Vector;
struct GebaeudeInst;

// Zoom 0 (low and flat) to 1 (high and steep); only while the town universe is
// current. The camera's view becomes the stored view.
void sv_SetCameraZoom(float zoom);
float sv_GetCameraZoom();
// Height offset over the terrain and pitch for a zoom.
float sv_ZoomHeight(float zoom);
float sv_ZoomPitch(float zoom);
// The stored view (position and rotation).
void sv_GetStoredView(D3Vector* position, D3Vector* rotation);
void sv_SetStoredView(const D3Vector& position, const D3Vector& rotation);

// Once a frame of the town view: edge scroll, mouse camera, terrain height, the
// player's saved camera and the stored view. True when the edge scroll moved.
int sv_UpdateTownCamera();
// What the last camera step returned: whether the edge scroll moved the view.
int sv_LastEdgeScroll();
int sv_EdgeScroll();
int sv_MouseCamera();
void sv_KeepCameraHeight();

// Flights in front of a building (also its location building and clicked node, and
// the player's saved camera), the same place set at once, and a flight in front
// of a scene object.
void sv_FlyToBuilding(GebaeudeInst* building);
void sv_PlaceCameraAtBuilding(GebaeudeInst* building);
void sv_FlyToObject(D3SceneObject* object);

// A room's camera: its presets 0-4 are home, left, right, upper and lower views.
enum { SV_VIEW_HOME, SV_VIEW_LEFT, SV_VIEW_RIGHT, SV_VIEW_UPPER, SV_VIEW_LOWER, SV_VIEWS };
// Whether the camera has the preset (a position off the origin).
bool sv_HasViewPreset(const D3SceneObject* camera, int preset);
struct SvLookAround {
    int32_t horizontal;     // -1 left, 0 home, 1 right
    int32_t vertical;       // -1 upper, 0 home, 1 lower
    int32_t turning;        // a turn runs until the pointer leaves the edge
};
extern SvLookAround sv_LookAround;
void sv_ResetLookAround();
// Turns the room camera at the view edges.
void sv_LookAroundRoom();
// The look-around of the scene-view step (flag 0x8): with the place's rights (or
// as its owner) the room camera turns.
void sv_LookAroundStep(uint32_t flags);
// The arrows at the view edges that show where the player can look (graphic 1324).
enum { SV_ARROW_GRAPHIC = 1324 };
void sv_DrawRoomArrows();
// The arrows' frames for a look-around state and the presets the camera has: left,
// right, lower and upper arrow, -1 for none.
void sv_RoomArrowFrames(const SvLookAround& state, const bool has[SV_VIEWS], int frames[4]);

// Leaving a location: the camera flies back to the stored view; the last call of
// every location screen.
void sv_FlyCameraBack();
void sv_RestoreCamera();
// The camera at the stored view (within 0.1 in position and rotation); putting it there.
bool sv_CameraAtStoredView();
void sv_PutCameraAtStoredView();
// Stops a running camera flight; true when it was bound for the stored view (the
// camera is then put there: it snapped).
bool sv_StopFlightAtStoredView();
// The loop depth at which the camera was last sent back or moved to a clicked object.
extern int32_t sv_CameraReturnDepth;
// The scene object whose click animation runs; its end callback takes code 3 when
// the camera returns.
extern D3SceneObject* sv_ClickedAnimated;
extern void (*sv_ClickedAnimatedEnd)(D3SceneObject* object, int code);
void sv_EndClickedAnimation();

// The camera's settings: the terrain following (off in combat) and the scroll
// factor (the combat screens lower it).
extern int32_t sv_TerrainFollow;
extern float sv_ScrollFactor;
// Forgets the edge scroll's velocities, the drags and the rectangle in force.
void sv_ResetTownCamera();
