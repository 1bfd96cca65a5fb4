// Root motion of animation slots, carried objects and children on attachment points.
#pragma once
#include "units/d3/d3_types.h"

void d3_ApplyRootMotion(D3SceneObject* object, D3AnimSlot* slot, int fromFrame, int toFrame, int32_t mode);
void d3_TrackRootMotion(D3SceneObject* object, D3AnimSlot* slot, int32_t time, int frame, int32_t mode);
void d3_PredictRootPosition(D3SceneObject* object, D3AnimSlot* slot, int frame, int32_t time, D3Vector* out);
void d3_ResetObjectAnim(D3SceneObject* object);
void d3_PlaceAttachedChildren(D3SceneObject* object);
