// Key-frame animation of scene objects (offsets of position and Euler angles
// from the pose the object had when the animation was made), the frame-order
// rule shared with the animation slots, and the per-object animation pass.
#pragma once
#include <cstddef>

#include "units/d3/d3_types.h"

// One key, 88 bytes, as an .oam file stores it.
struct D3ObjKey {
    int32_t duration;           // ticks to the next key (after the multiplication by 3)
    D3Vector position;
    int32_t reserved0;
    D3Vector rotation;
    D3Vector positionOut;
    int32_t reserved1;
    D3Vector positionIn;
    int32_t reserved2;
    D3Vector rotationOut;
    D3Vector rotationIn;
};
static_assert(sizeof(D3ObjKey) == 88, "a key is 88 bytes");
static_assert(offsetof(D3ObjKey, rotation) == 20 && offsetof(D3ObjKey, positionOut) == 32 &&
                  offsetof(D3ObjKey, positionIn) == 48 && offsetof(D3ObjKey, rotationOut) == 64 &&
                  offsetof(D3ObjKey, rotationIn) == 76,
              "key layout of the files");

struct D3ObjAnim {
    int32_t count;
    int32_t cur;
    int32_t next;
    int32_t time;
    int32_t percent;
    D3Vector basePosition;
    D3Vector baseRotation;
    int32_t playFlags;          // low byte repeat count, mode bits D3AF_* of the animation streams
    int32_t user;
    int32_t state;              // D3OS_*
    float speed;
    float carry;
    D3ObjKey* keys;
};

// State bits of a key-frame animation.
enum : int32_t { D3OS_WRAP = 0x01, D3OS_ACTIVE = 0x02, D3OS_FIRSTKEY = 0x10, D3OS_EASED = 0x20 };

// Copies the keys (at least two); durations in 3-tick units. Null for objects
// other than cameras and meshes, and for fewer than two keys.
D3ObjAnim* d3_CreateObjAnim(D3SceneObject* object, int32_t playFlags, int32_t user, int32_t state, int count,
                            const D3ObjKey* keys);
D3ObjAnim* d3_FreeObjectAnim(D3SceneObject* object);
void d3_ObjAnimTangents(D3ObjAnim* anim);
void d3_KeyTangents(D3ObjKey* prev, D3ObjKey* key, const D3ObjKey* next);
// Durations below one tick become one; the start position from the play flags.
void d3_ObjAnimStart(D3ObjAnim* anim);
// One step of the object's key-frame animation by elapsed ticks (may free it).
void d3_StepObjAnim(D3SceneObject* object, int32_t elapsed);
// The per-object step of the frame's animation walk; bit 31 of the tick: not the current universe.
int8_t d3_AnimateObject(D3SceneObject* object, uint32_t tick);
// The frame that follows current in a range first..last of count frames (mode byte of the flags).
int d3_NextAnimFrame(int32_t playFlags, int32_t user, int32_t state, int current, int first, int last, int count);
