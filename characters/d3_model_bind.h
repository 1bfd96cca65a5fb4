// The engine's side of the game model's scene hooks: node handles are the objects'
// serial numbers, valid until the object is freed; the binding word, bound thing,
// class values, flags word and removal callback of a node live beside the engine.
#pragma once
#include <cstdint>

struct D3SceneObject;

// Fills d3_ModelHooks and d3_CharacterNodeHooks with the engine (ch_Install at the
// program's start; the display's opening again after a close emptied them).
void d3mb_Install();
// Empties both again and forgets every handle.
void d3mb_Remove();
// The handle of an object (0 for none) and the object of a live handle (null otherwise).
uint32_t d3mb_Handle(D3SceneObject* object);
D3SceneObject* d3mb_Object(uint32_t node);
// The world position of a live node; false for none.
bool d3mb_WorldPosition(uint32_t node, float out[3]);
