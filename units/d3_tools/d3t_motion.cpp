// Timed moves, camera moves and flights, built as key-frame animations.
#include "units/d3_tools/d3t_motion.h"

#include <cstdarg>

#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_transform.h"
#include "units/d3_tools/d3t_weather.h"

// Turns moves and flights into key-frame animations whose keys hold offsets from the pose the
// object has at the start, so neither pose may change between building the keys and creating the
// animation. A camera motion records its animation in d3t_FlightRecord and sets d3t_CameraFlight,
// which makes later camera starts return 0. d3t_UpdateCamera, run each frame, compares the record
// with the camera's current animation and clears both once the motion has ended or been replaced.
int32_t d3t_CameraFlight = 0;
D3ObjAnim* d3t_FlightRecord = nullptr;
D3Vector d3t_CameraTargetPosition;
D3Vector d3t_CameraTargetAngles;

namespace {

constexpr int kKeys = 64;
constexpr int kFlightNames = 12;
constexpr int32_t kMovePlay = D3AF_EASE | D3AF_STOP;
constexpr int32_t kFlightPlay = D3AF_EASE | D3AF_KEEP | D3AF_STOP;

inline D3Vector sub(const D3Vector& a, const D3Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

D3ObjKey key(int32_t duration, const D3Vector& position, const D3Vector& rotation)
{
    D3ObjKey k{};
    k.duration = duration;
    k.position = position;
    k.rotation = rotation;
    return k;
}

}  // namespace

int d3t_MoveObject(D3SceneObject* o, const D3Vector* position, const D3Vector* angles, int32_t duration, int32_t flags)
{
    if (!o || !position || !angles) return 0;
    const bool camera = o == d3_ActiveCamera;
    if (camera && d3t_CameraFlight) return 0;
    D3Vector target = *angles;
    // The start angles are rewritten along with the target, so the difference taken for key 1 is
    // between two matching values and turns the shorter way.
    if (flags & 8) {
        D3Vector present, reduced;
        d3_AngleWrapNearest(&o->rotation, &target, &present, &reduced);
        target = reduced;
        d3_SetRotation(o, &present);
    }
    if (camera) {
        d3t_CameraTargetPosition = *position;
        d3t_CameraTargetAngles = target;
    }
    // Key 0 is the start pose with zero offset. A move from x 10 to x 25 puts 15 into key 1, not
    // 25.
    const D3ObjKey keys[2] = {key(duration, {0, 0, 0}, {0, 0, 0}),
                              key(duration, sub(*position, o->position), sub(target, o->rotation))};
    D3ObjAnim* a = d3_CreateObjAnim(o, kMovePlay, 0, D3OS_ACTIVE, 2, keys);
    // Without an animation the flight flag stays clear; otherwise it would have no record by which
    // d3t_UpdateCamera could end it.
    if (camera && a) {
        d3t_CameraFlight = 1;
        d3t_FlightRecord = a;
        a->playFlags |= D3AF_KEEP;
    }
    return 1;
}

int d3t_MoveObjectTo(D3SceneObject* o, float x, float y, float z, float angleX, float angleY, float angleZ,
                     int32_t duration, int32_t flags)
{
    const D3Vector p = {x, y, z}, a = {angleX, angleY, angleZ};
    return d3t_MoveObject(o, &p, &a, duration, flags);
}

int d3t_MoveCameraToDummy(D3SceneObject* dummy, int32_t duration)
{
    if (!dummy || !d3_ActiveCamera) return 0;
    return d3t_MoveObject(d3_ActiveCamera, &dummy->extra1, &dummy->extra2, duration, 8);
}

int d3t_StartCameraFlightList(int32_t total, int count, const char* const* names)
{
    D3SceneObject* cam = d3_ActiveCamera;
    if (d3t_CameraFlight || !cam || count < 1 || !names) return 0;
    D3SceneObject* found[kFlightNames];
    int n = 0;
    for (int i = 0; i < count && n < kFlightNames; i++) {
        if (!names[i] || !names[i][0]) continue;
        // One unknown name refuses the whole flight, before anything has been created or marked as
        // running.
        D3SceneObject* o = d3_FindObject(nullptr, D3M_POINT | D3M_MESH | D3M_GROUP, nullptr, names[i]);
        if (!o) return 0;
        found[n++] = o;
    }
    // No object, no key duration: refused.
    if (n == 0) return 0;
    // Divided by the objects found, not by count, so skipped names cost no time. The division
    // drops the remainder: 100 over 3 objects gives 33 per key.
    const int32_t step = total / n;
    D3ObjKey keys[kFlightNames + 1];
    keys[0] = key(step, {0, 0, 0}, {0, 0, 0});
    for (int i = 0; i < n; i++) {
        const D3SceneObject* o = found[i];
        // Offsets are measured from the camera's start pose, not from the key before. An object
        // without extras therefore leads back to the start pose.
        if (o->flagsA & D3A_EXTRAS)
            keys[i + 1] = key(step, sub(o->extra1, cam->position), sub(o->extra2, cam->rotation));
        else
            keys[i + 1] = key(step, {0, 0, 0}, {0, 0, 0});
    }
    D3ObjAnim* a = d3_CreateObjAnim(cam, kFlightPlay, 0, D3OS_ACTIVE, n + 1, keys);
    if (!a) return 0;
    d3t_FlightRecord = a;
    d3t_CameraFlight = 1;
    return 1;
}

int d3t_StartCameraFlight(int32_t total, int count, ...)
{
    const char* names[kFlightNames];
    int n = 0;
    va_list list;
    va_start(list, count);
    // Reads exactly count pointers, so the caller must pass that many. Empty names take up places
    // here: of 13 names with the first empty, 11 reach the search.
    for (int i = 0; i < count; i++) {
        const char* name = va_arg(list, const char*);
        if (n < kFlightNames) names[n++] = name;
    }
    va_end(list);
    return d3t_StartCameraFlightList(total, n, names);
}

int d3t_StartObjectFlight(D3SceneObject* o, int32_t total, int count, D3SceneObject* const* objects)
{
    // The local key array holds 64 keys: at most 63 objects after key 0.
    if (!o || !objects || count < 1 || count > kKeys - 1) return 0;
    const int32_t step = total / count;
    D3ObjKey keys[kKeys];
    keys[0] = key(step, {0, 0, 0}, {0, 0, 0});
    // Added to the present rotation this gives 0: a heading of 1.5 gets the offset -1.5.
    const D3Vector turn = {-o->rotation.x, -o->rotation.y, -o->rotation.z};
    for (int i = 0; i < count; i++) {
        if (!objects[i]) return 0;
        D3Vector w;
        // Targets are converted to world coordinates and then compared with the flying object's
        // own position, which is therefore taken as a world position too.
        d3_ParentToWorld(objects[i], &objects[i]->position, &w);
        keys[i + 1] = key(step, sub(w, o->position), turn);
    }
    d3_CreateObjAnim(o, kFlightPlay, 0, D3OS_ACTIVE, count + 1, keys);
    return 1;
}

void d3t_EndCameraMotion()
{
    // Frees the animation only if it is still the recorded one; another animation put on the
    // camera meanwhile survives, while the state is cleared in either case.
    if (d3_ActiveCamera && d3t_FlightRecord && d3_ActiveCamera->anim == d3t_FlightRecord)
        d3_FreeObjectAnim(d3_ActiveCamera);
    d3t_FlightRecord = nullptr;
    d3t_CameraFlight = 0;
}

void d3t_UpdateCamera()
{
    if (d3t_FlightRecord) {
        // A record freed or replaced elsewhere is forgotten, never read.
        if (!d3_ActiveCamera || d3_ActiveCamera->anim != d3t_FlightRecord) {
            d3t_FlightRecord = nullptr;
            d3t_CameraFlight = 0;
        } else {
            d3t_CameraFlight = 1;
            if (d3t_FlightRecord->playFlags & D3AF_ENDED) d3t_EndCameraMotion();
        }
    }
    // Rays of another universe are not stepped, but their fade runs on, because it is measured
    // from a stored start tick.
    if (d3t_SunRays && d3t_SunRays->universe == d3_Universe) d3t_StepSunRays(d3t_SunRays);
}

D3SceneObject* d3t_FindObjectByName(const char* name, int32_t flags)
{
    if (!name) return nullptr;
    uint32_t mask = D3M_POINT | D3M_MESH;
    if (flags & 0x02) mask |= D3M_HIDDEN | D3M_GROUP;
    return d3_FindObjectRef(nullptr, mask, nullptr, name);
}
