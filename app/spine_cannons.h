// The cannon balls' flight, scene objects, the buildings' boxes and the impact's
// smoke, explosion and sound in the town universe.
#pragma once
#include <cstdint>

struct D3SceneObject;

void main_InstallCannonHooks();
// The ball object of a record's slot (none while it does not fly).
D3SceneObject* main_CannonBall(int record, int slot);
