// Timed moves and turns of objects, camera moves to dummies, camera and
// object flights (key-frame animations built on the spot), the camera's frame
// step, and finding an object of the current universe by name.
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"

// A camera move or flight runs; while set, further camera motions are refused.
extern int32_t d3t_CameraFlight;
// The active camera's animation of the running move or flight (null: none).
extern D3ObjAnim* d3t_FlightRecord;
// Position and angles of the latest move of the active camera.
extern D3Vector d3t_CameraTargetPosition;
extern D3Vector d3t_CameraTargetAngles;

// Flag 8: turn the shorter way. Durations in 3-tick units. 0: the active camera during a flight.
int d3t_MoveObjectTo(D3SceneObject* object, float x, float y, float z, float angleX, float angleY, float angleZ,
                     int32_t duration, int32_t flags);
int d3t_MoveObject(D3SceneObject* object, const D3Vector* position, const D3Vector* angles, int32_t duration,
                   int32_t flags);
int d3t_MoveCameraToDummy(D3SceneObject* dummy, int32_t duration);
// count names (const char*) follow; empty ones are skipped, at most 12 taken.
int d3t_StartCameraFlight(int32_t totalDuration, int count, ...);
int d3t_StartCameraFlightList(int32_t totalDuration, int count, const char* const* names);
// 1 to 63 objects; the flying object turns to angles 0 on the way.
int d3t_StartObjectFlight(D3SceneObject* object, int32_t totalDuration, int count, D3SceneObject* const* objects);
// Ends a camera move or flight now: frees the camera's animation, clears the state.
void d3t_EndCameraMotion();
// Once per frame: frees an ended camera motion; steps the sun rays.
void d3t_UpdateCamera();
// Flag 0x02: also hidden objects and groups.
D3SceneObject* d3t_FindObjectByName(const char* name, int32_t flags);
