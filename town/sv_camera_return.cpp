// The camera's way back to the stored view when a location screen ends or the
// player goes back. Least form until the town camera's own module holds them.
#include <cmath>

#include "town/sv_camera.h"
#include "town/sv_frame.h"
#include "town/sv_frame_hooks.h"
#include "town/sv_location.h"
#include "hud/hud_hooks.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_types.h"
#include "units/d3/d3_view.h"
#include "units/d3_tools/d3t_motion.h"

namespace {

// The tolerance holds per axis, so a camera 0.1 off on x, y and z at once still counts as being
// there.
constexpr float kNear = 0.1f;
constexpr int32_t kFlyBackTicks = 50, kFlyBackMode = 8;

bool near(const D3Vector& a, const D3Vector& b)
{
    return std::fabs(a.x - b.x) <= kNear && std::fabs(a.y - b.y) <= kNear && std::fabs(a.z - b.z) <= kNear;
}

// Without the hook the depth is 0, as are the base and the unwinding count. Then 0 > 0 fails and
// sv_RestoreCamera takes its second branch.
int32_t depth()
{
    return hud_TurnHooks.loopDepth ? hud_TurnHooks.loopDepth() : 0;
}
int32_t base()
{
    return sv_FrameHooks.baseDepth ? sv_FrameHooks.baseDepth() : 0;
}
int32_t unwinding()
{
    return sv_FrameHooks.unwindCount ? sv_FrameHooks.unwindCount() : 0;
}

}  // namespace

bool sv_CameraAtStoredView()
{
    const D3SceneObject* cam = d3_ActiveCamera;
    // Without a camera there is nothing to bring back, so the answer is true and no flight is
    // asked for.
    if (!cam)
        return true;
    D3Vector p, r;
    sv_GetStoredView(&p, &r);
    return near(cam->position, p) && near(cam->rotation, r);
}

void sv_PutCameraAtStoredView()
{
    D3SceneObject* cam = d3_ActiveCamera;
    if (!cam)
        return;
    D3Vector p, r;
    sv_GetStoredView(&p, &r);
    d3_SetPosition(cam, &p);
    d3_SetRotation(cam, &r);
}

bool sv_StopFlightAtStoredView()
{
    if (!d3t_CameraFlight)
        return false;
    D3Vector p, r;
    sv_GetStoredView(&p, &r);
    // Compares where the flight is bound, not where the camera is now, and does so before the
    // flight is ended.
    const bool home = near(d3t_CameraTargetPosition, p) && near(d3t_CameraTargetAngles, r);
    d3t_EndCameraMotion();
    if (home)
        sv_PutCameraAtStoredView();
    return home;
}

void sv_EndClickedAnimation()
{
    sv_ClickedAnimated = nullptr;
}

void sv_FlyCameraBack()
{
    D3SceneObject* cam = d3_ActiveCamera;
    if (!cam)
        return;
    D3Vector p, r;
    sv_GetStoredView(&p, &r);
    d3t_MoveObjectTo(cam, p.x, p.y, p.z, r.x, r.y, r.z, kFlyBackTicks, kFlyBackMode);
}

void sv_RestoreCamera()
{
    const bool snapped = sv_StopFlightAtStoredView();
    const int32_t d = depth();
    // In a nested loop the camera goes back only if the recorded depth is not below the level
    // being returned to. With depth 3 and one level unwinding that level is 2: a record of 2 or
    // more starts the flight and becomes 2, a record of 1 does not.
    if (d > base() && !snapped) {
        if (sv_CameraReturnDepth >= d - unwinding()) {
            sv_FlyCameraBack();
            sv_CameraReturnDepth = d - unwinding();
            sv_EndClickedAnimation();
        }
    } else if (!snapped && !sv_CameraAtStoredView()) {
        sv_FlyCameraBack();
        sv_EndClickedAnimation();
    }
    if (sv_LocationObject)
        sv_LeaveLocation();
}
