// What the command groups share: handles of scene objects and characters, world
// positions and headings of dummies, the calling script's context.
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"

struct ChCharacter;

namespace ecmd {

// The live scene object of a handle (0 and stale handles: null; a made-up or wrong-kind
// non-zero handle is reported as "Invalid handle: N").
D3SceneObject* object(int32_t handle);
// The same, silent.
D3SceneObject* objectQuiet(int32_t handle);
int32_t objectHandle(D3SceneObject* o);
ChCharacter* character(int32_t handle);
ChCharacter* characterQuiet(int32_t handle);
int32_t characterHandle(ChCharacter* c);

D3Vector worldPosition(const D3SceneObject* o);
// The signed angle (radians) from (0, 0, 1) to the object's own z axis in world space,
// about y: the y rotation that faces an object the same way.
float heading(const D3SceneObject* o);

// The calling script's context (-1 without a script).
int32_t scriptContext();
int32_t stepMode();

// Whether name contains part (an empty part matches nothing).
bool contains(const char* name, const char* part);

}  // namespace ecmd
