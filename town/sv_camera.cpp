// The town camera's zoom and the stored view: the camera keeps its place over the
// ground and takes the height and pitch of the zoom.
#include "town/sv_camera.h"

#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_types.h"
#include "units/d3/d3_view.h"

namespace {

constexpr float kLowHeight = 450.0f, kHeightRange = 1150.0f;
constexpr float kFlatPitch = -0.4712389f, kSteepPitch = -1.0821041f;

float s_zoom = 0.33f;
D3Vector s_storedPosition = {0.0f, 0.0f, 0.0f};
D3Vector s_storedRotation = {0.0f, 0.0f, 0.0f};

// The terrain under a point, 0 off the floor.
float terrainHeight(const D3Vector& at)
{
    float h = 0.0f;
    int column = 0, row = 0;
    if (d3_Work.floor && d3fl_GetHeight(d3_Work.floor, &at, 0, &column, &row, &h))
        return h;
    return 0.0f;
}

}  // namespace

float sv_ZoomHeight(float zoom)
{
    return kLowHeight + kHeightRange * zoom;
}

float sv_ZoomPitch(float zoom)
{
    return kFlatPitch + (kSteepPitch - kFlatPitch) * zoom;
}

void sv_SetCameraZoom(float zoom)
{
    D3SceneObject* cam = d3_ActiveCamera;
    if (d3_CurrentUniverse != 0 || !cam)
        return;
    s_zoom = zoom;
    D3Vector p = cam->position;
    p.y = terrainHeight(p) + sv_ZoomHeight(zoom);
    d3_SetPosition(cam, &p);
    D3Vector r = cam->rotation;
    r.x = sv_ZoomPitch(zoom);
    d3_SetRotation(cam, &r);
    s_storedPosition = cam->position;
    s_storedRotation = cam->rotation;
}

float sv_GetCameraZoom()
{
    return s_zoom;
}

void sv_GetStoredView(D3Vector* position, D3Vector* rotation)
{
    if (position)
        *position = s_storedPosition;
    if (rotation)
        *rotation = s_storedRotation;
}
