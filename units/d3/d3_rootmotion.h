// Root motion of animation slots, carried objects and children on attachment points.
#pragma once
#include "units/d3/d3_types.h"

// Mode bit 0 moves by the root travel (turned by the object's heading), bit 1 turns by the root rotation.
void d3_ApplyRootMotion(D3SceneObject* object, D3AnimSlot* slot, int fromFrame, int toFrame, int32_t mode);
// Continuous root motion: the travel since the slot's tracked frame and time.
void d3_TrackRootMotion(D3SceneObject* object, D3AnimSlot* slot, int32_t time, int frame, int32_t mode);
void d3_PredictRootPosition(D3SceneObject* object, D3AnimSlot* slot, int frame, int32_t time, D3Vector* out);
// The slot's carried object follows its carry point over the carry window.
void d3_StepCarriedObject(D3SceneObject* owner, D3AnimSlot* slot);
// Binds the children to the attachment points of the first mesh instance's streams.
void d3_ResetObjectAnim(D3SceneObject* object);
void d3_PlaceAttachedChildren(D3SceneObject* object);
int d3_FindStreamPoint(const D3AnimStream* stream, const char* name);
