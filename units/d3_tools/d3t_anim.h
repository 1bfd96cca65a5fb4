// Animating props from the game code: a stream or key-frame animation attached
// by file name, and detaching streams from an object.
#pragma once
#include <cstdint>

#include "units/d3/d3_types.h"

// Flags: 0x02 stop at end, 0x01 loop (clears 0x02), 0x04 backward, 0x10 keep, 0x20 ease.
int d3t_AttachObjectAnim(D3SceneObject* object, const char* fileName, int32_t flags);
// Stops every stream of the first mesh instance with that name, compared ignoring case.
int d3t_DetachObjectAnim(D3SceneObject* object, const char* streamName);
int d3t_DetachAllObjectAnims(D3SceneObject* object);
