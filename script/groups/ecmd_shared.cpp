/*
 * Turns script handles into scene objects and characters and back, and gives the command groups
 * small helpers for positions, headings and the running script. Each lookup comes in two forms,
 * one through evh_Use and a silent one through evh_Get, with the same result rules. Nothing is
 * kept here between calls: objects come from the handle table, the script state from
 * evt_CurrentScript.
 */
#include "script/groups/ecmd_shared.h"

#include <cmath>
#include <cstring>

#include "characters/ch_character.h"
#include "script/evt.h"
#include "script/evt_handle.h"
#include "units/d3/d3_transform.h"

namespace ecmd {

D3SceneObject* object(int32_t handle) { return static_cast<D3SceneObject*>(evh_Use(handle, EVH_OBJECT)); }
D3SceneObject* objectQuiet(int32_t handle) { return static_cast<D3SceneObject*>(evh_Get(handle, EVH_OBJECT)); }
int32_t objectHandle(D3SceneObject* o) { return evh_For(EVH_OBJECT, o); }

// A character with a negative slot counts as gone: its handle may still resolve, yet the caller
// gets null.
ChCharacter* character(int32_t handle) {
  auto* c = static_cast<ChCharacter*>(evh_Use(handle, EVH_CHARACTER));
  return c && c->slot >= 0 ? c : nullptr;
}
ChCharacter* characterQuiet(int32_t handle) {
  auto* c = static_cast<ChCharacter*>(evh_Get(handle, EVH_CHARACTER));
  return c && c->slot >= 0 ? c : nullptr;
}
// Gives 0 for a character that character() would refuse anyway.
int32_t characterHandle(ChCharacter* c) { return c && c->slot >= 0 ? evh_For(EVH_CHARACTER, c) : 0; }

D3Vector worldPosition(const D3SceneObject* o) {
  const D3Vector zero = {0, 0, 0};
  D3Vector p = {0, 0, 0};
  // The object's origin put through its parents; null gives (0, 0, 0), which looks like an object
  // standing there.
  if (o) d3_LocalToWorld(o, &zero, &p);
  return p;
}

float heading(const D3SceneObject* o) {
  if (!o) return 0;
  // The axis turned by the rotations of the object and its parents, from their angles (the
  // stored matrices may be out of date).
  D3Vector z = {0, 0, 1};
  // From the object up to its root, so its own rotation is applied first and the outermost last.
  for (const D3SceneObject* a = o; a; a = a->parent) {
    D3Matrix m;
    d3_EulerToMatrix(&a->rotation, &m);
    z = {z.x * m.m[0][0] + z.y * m.m[1][0] + z.z * m.m[2][0], z.x * m.m[0][1] + z.y * m.m[1][1] + z.z * m.m[2][1],
         z.x * m.m[0][2] + z.y * m.m[1][2] + z.z * m.m[2][2]};
  }
  // An unturned axis (0, 0, 1) gives 0; one turned to (-1, 0, 0) gives atan2(1, 0), a quarter
  // turn.
  return std::atan2(-z.x, z.z);
}

int32_t scriptContext() {
  EvtScript* sc = evt_CurrentScript();
  return sc ? sc->context : -1;
}

int32_t stepMode() {
  EvtScript* sc = evt_CurrentScript();
  return sc ? sc->stepMode : 0;
}

bool contains(const char* name, const char* part) {
  // strstr finds an empty string in every name, hence the test of part[0].
  return name && part && part[0] && std::strstr(name, part) != nullptr;
}

}  // namespace ecmd
