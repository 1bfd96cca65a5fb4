// Object, camera, light and particle commands: scene objects of the current universe,
// their animations, camera moves and flights, light and fog presets, rain, the blood
// effect and particle emitters.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/random.h"
#include "characters/ch_character.h"
#include "script/evt.h"
#include "script/evt_handle.h"
#include "script/groups/ecmd_groups.h"
#include "script/groups/ecmd_shared.h"
#include "units/d3/d3_animfile.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floorlight.h"
#include "units/d3/d3_lightphase.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_particles.h"
#include "units/d3/d3_scenefile.h"
#include "units/d3/d3_transform.h"
#include "units/d3_tools/d3t_motion.h"
#include "units/d3_tools/d3t_weather.h"

using ecmd::object;

namespace {

// Pi divided by 180: a script angle of 90 becomes about 1.5708 radians.
constexpr float kDegrees = 0.017453292f;
// Type masks of the searches.
constexpr uint32_t kByName = 320, kRandomSub = 832, kMeshes = 64, kAnimated = 192, kZoom = 352;
// Size of Matches::found. A random pick chooses among the first 32 matches in walk order; later
// ones have no chance.
constexpr int kMaxPicks = 32;

// Holds the low byte of the script's value; written by SetNoTextures and read through
// ecmd_NoTextures.
uint8_t g_noTextures = 0;

// Returns nothing, so the handlers write "return report(...), 0": the comma reports first and then
// hands 0 to the script.
void report(const char* msg) { evt_Error(nullptr, 0, msg); }

// The drawn mesh instance, else the first level's.
D3MeshInstance* instanceOf(D3SceneObject* o) {
  if (!o) return nullptr;
  // An instance already chosen wins. Failing that, level 0 counts when it has a stock, so callers
  // must expect null for objects without a mesh.
  if (o->chosen) return o->chosen;
  return o->draw && o->draw->lod[0].stock ? &o->draw->lod[0] : nullptr;
}

// A slot can still hold its stream after the animation has ended; the flag keeps such a slot from
// holding up a waiting script.
bool slotPlays(const D3AnimSlot& s) { return s.stream && !(s.playFlags & D3AF_ENDED); }

// A null object or one without an instance counts as not playing, which is what lets waitSlots
// finish when the object has gone.
bool anyPlays(D3SceneObject* o) {
  D3MeshInstance* inst = instanceOf(o);
  if (!inst) return false;
  for (const D3AnimSlot& s : inst->slots)
    if (slotPlays(s)) return true;
  return false;
}

// The stream of an animation file (name + ".baf"), loaded when it is not yet; its name in
// streamName (64 bytes). Null when it cannot be loaded.
D3AnimStream* stream(const char* anim, char* streamName) {
  // A null name becomes just ".baf" and then has to fail in the lookup or the load. Text beyond
  // 159 characters is cut.
  char file[160];
  std::snprintf(file, sizeof file, "%s.baf", anim ? anim : "");
  // util_FileTitle gets a copy, so file keeps its full path for the load below whatever happens to
  // the buffer.
  char title[160];
  std::memcpy(title, file, sizeof title);
  std::snprintf(streamName, 64, "%s", util_FileTitle(title));
  // The lookup goes by the title without its path and comes before the load, so a stream already
  // in memory is used again instead of being read twice.
  if (D3AnimStream* s = d3_FindAnimStream(streamName)) return s;
  return d3_LoadAnimStream(file, streamName, 0);
}

// Tells two failures apart: found false means the animation file could not be had, while a null
// slot with found true means that d3_StartAnim gave none. found may be null.
D3AnimSlot* startLooped(D3SceneObject* o, const char* anim, int32_t mode, bool* found) {
  char name[64];
  D3AnimStream* s = stream(anim, name);
  if (found) *found = s != nullptr;
  if (!s) return nullptr;
  // The low byte of mode goes into the flags, but the test for D3AF_STOP looks at the whole value:
  // 257 has the low byte 1 and still does not add it.
  int32_t flags = (mode & 0xFF) | (mode == 1 ? D3AF_STOP : 0);
  return d3_StartAnim(instanceOf(o), name, flags, 1, 2);
}

// Waiting on an object's animation slots: a fresh call has started them; called again the
// script goes on once none plays or the object is gone.
int32_t waitSlots(EvtHandler self, int32_t handle, bool fresh) {
  // The first call yields without looking at the slots; they are checked from the next call on.
  if (fresh) {
    evt_SetYield(self);
    return 1;
  }
  // The handle is resolved again on each call instead of keeping a pointer across the wait, since
  // the object may be freed in between. Not yielding is what lets the script go on.
  if (anyPlays(ecmd::objectQuiet(handle))) evt_SetYield(self);
  return 1;
}

// Waiting on the camera-flight state.
int32_t waitFlight(EvtHandler self) {
  // Yields again for as long as d3t_CameraFlight is set. Once it is clear the handler returns
  // without a yield and the script continues.
  if (d3t_CameraFlight) evt_SetYield(self);
  return 0;
}

// ---- Objects ----

int32_t cmdCreateObject(const EvtArg* a) {
  // The script gives a position but no angles, so the object starts with zero rotation.
  const D3Vector pos = {a[0].f(), a[1].f(), a[2].f()}, rot = {0, 0, 0};
  return ecmd::objectHandle(d3_CreateObject(nullptr, &pos, &rot, a[3].s));
}

int32_t cmdCreateObjectAtDummy(const EvtArg* a) {
  // The name is the first argument and the dummy's handle the second. A bad handle ends the
  // command before anything is created.
  D3SceneObject* dummy = object(a[1].i);
  if (!dummy) return 0;
  // The position is worked out in world terms, while the rotation passed below is the dummy's own
  // field.
  const D3Vector pos = ecmd::worldPosition(dummy);
  return ecmd::objectHandle(d3_CreateObject(nullptr, &pos, &dummy->rotation, a[0].s));
}

// Places a whole loaded group at a dummy. The handle is checked before the load, so a bad one
// reads nothing from disk; position and angles are set afterwards because d3_LoadGroup is given
// none.
int32_t cmdCreateObjectGroupAtDummy(const EvtArg* a) {
  D3SceneObject* dummy = object(a[1].i);
  if (!dummy) return 0;
  D3SceneObject* g = d3_LoadGroup(a[0].s, nullptr, nullptr);
  if (!g) return 0;
  const D3Vector pos = ecmd::worldPosition(dummy);
  D3Vector angles = {0, 0, 0};
  d3_GetViewAngles(dummy, &angles);
  d3_SetPosition(g, &pos);
  d3_SetRotation(g, &angles);
  return ecmd::objectHandle(g);
}

int32_t cmdKillObject(const EvtArg* a) {
  D3SceneObject* o = ecmd::objectQuiet(a[0].i);
  // A character's body (or what holds it, or a part of it) is never freed under it.
  if (!o || ch_CarrierOf(o)) return report("ecmd_KillObject: Could not find object to kill..."), 0;
  // No handle is cleared here; that is the work of the record-freed hook set in
  // ecmd_InstallRecordHooks.
  d3_RemoveObject(o);
  return 0;
}

// Takes floats and sets the position at once, unlike MoveObject, which takes whole numbers and a
// duration.
int32_t cmdSetPos(const EvtArg* a) {
  D3SceneObject* o = ecmd::objectQuiet(a[0].i);
  if (!o) return report("ecmd_SetPos: Could not find object to set pos..."), 0;
  const D3Vector p = {a[1].f(), a[2].f(), a[3].f()};
  d3_SetPosition(o, &p);
  return 0;
}

int32_t cmdSetAngle(const EvtArg* a) {
  D3SceneObject* o = ecmd::objectQuiet(a[0].i);
  if (!o) return report("ecmd_SetAngle: Could not find object to set the angle..."), 0;
  o->rotation = {a[1].f() * kDegrees, a[2].f() * kDegrees, a[3].f() * kDegrees};
  // The rotation was written straight into the record and not through d3_SetRotation, so the
  // change has to be flagged by hand.
  o->flagsA |= D3A_DIRTY;
  return 0;
}

// Shared by MoveObject and MoveObjectRelative. The object's present rotation is passed as the
// target rotation, so the motion changes the position alone. Relative targets are fixed at the
// time of the call: an object at x 100 with an offset of 25 heads for 125.
int32_t moveTo(const EvtArg* a, bool relative, const char* msg) {
  D3SceneObject* o = ecmd::objectQuiet(a[0].i);
  if (!o) return report(msg), 0;
  D3Vector p = {float(a[1].i), float(a[2].i), float(a[3].i)};
  if (relative) p = {o->position.x + p.x, o->position.y + p.y, o->position.z + p.z};
  d3t_MoveObjectTo(o, p.x, p.y, p.z, o->rotation.x, o->rotation.y, o->rotation.z, a[4].i, 0);
  return 0;
}

// Counterpart of moveTo: the present position is the target position and only the angles change.
// Whole degrees are turned into radians before a relative turn is added, because o->rotation is in
// radians already.
int32_t rotateTo(const EvtArg* a, bool relative, const char* msg) {
  D3SceneObject* o = ecmd::objectQuiet(a[0].i);
  if (!o) return report(msg), 0;
  D3Vector r = {a[1].i * kDegrees, a[2].i * kDegrees, a[3].i * kDegrees};
  if (relative) r = {o->rotation.x + r.x, o->rotation.y + r.y, o->rotation.z + r.z};
  d3t_MoveObjectTo(o, o->position.x, o->position.y, o->position.z, r.x, r.y, r.z, a[4].i, 0);
  return 0;
}

int32_t cmdMoveObject(const EvtArg* a) {
  return moveTo(a, false, "ecmd_MoveObject: Could not find object to move...");
}
int32_t cmdRotateObject(const EvtArg* a) {
  return rotateTo(a, false, "ecmd_RotateObject: Could not find object to rotate...");
}
int32_t cmdMoveObjectRelative(const EvtArg* a) {
  return moveTo(a, true, "ecmd_MoveObjectRelative: Could not find object to move...");
}
int32_t cmdRotateObjectRelative(const EvtArg* a) {
  return rotateTo(a, true, "ecmd_RotateObjectRelative: Could not find object to rotate...");
}

// All three channels are stored before the refresh, so the lights are worked out once, with the
// complete new colour.
int32_t cmdSetAmbiente(const EvtArg* a) {
  d3fl_Ambient[0] = float(a[0].i);
  d3fl_Ambient[1] = float(a[1].i);
  d3fl_Ambient[2] = float(a[2].i);
  d3fl_Refresh(1);
  return 0;
}

int32_t cmdLightCalc(const EvtArg* a) {
  // Only the low byte is passed on, so 256 acts like 0.
  d3fl_Refresh(a[0].i & 0xFF);
  return 0;
}

int32_t cmdReplaceObject(const EvtArg* a) {
  D3SceneObject* o = ecmd::objectQuiet(a[0].i);
  // An object tied to a character is refused just like a missing one, as in KillObject, since its
  // mesh must not be swapped under the character.
  if (!o || ch_CarrierOf(o)) return report("ecmd_ReplaceObject: Could not find object to replace..."), 0;
  return d3_ReplaceMesh(o, a[1].s);
}

int32_t cmdLoadScene(const EvtArg* a) {
  // A failed load is reported but does not stop the script; the command has no result to test.
  if (!d3_LoadScene(a[0].s, nullptr, nullptr)) report("ecmd_LoadScene: Could not find scene on disk...");
  return 0;
}

// ---- Animations ----

int32_t cmdAttachAnim(const EvtArg* a) {
  // While the script waits, this handler is called again from the top. Without this test each of
  // those calls would start the animation afresh and the wait would not end.
  const bool fresh = !evt_Resuming(cmdAttachAnim);
  if (fresh) {
    D3SceneObject* o = object(a[0].i);
    if (!o) return 0;
    char name[64];
    if (!stream(a[1].s, name)) return 0;
    // A nonzero third argument starts with D3AF_STOP alone; zero adds D3AF_KEEP. When the start
    // fails the handler returns before it yields, so the script goes on at once with 0.
    if (!d3_StartAnim(instanceOf(o), name, a[2].i ? D3AF_STOP : D3AF_STOP | D3AF_KEEP, 1, 2)) return 0;
  }
  return waitSlots(cmdAttachAnim, a[0].i, fresh);
}

// Does the load and a trial start now, then stops the animation again. The result is 1 only when
// both worked, so a script can use it to test an animation on an object without waiting.
int32_t cmdPreloadAnim(const EvtArg* a) {
  D3SceneObject* o = object(a[0].i);
  if (!o) return 0;
  char name[64];
  if (!stream(a[1].s, name)) return 0;
  D3MeshInstance* inst = instanceOf(o);
  if (!d3_StartAnim(inst, name, D3AF_STOP, 1, 2)) return 0;
  d3_StopAnim(inst, name);
  return 1;
}

int32_t cmdAttachAnimLooped(const EvtArg* a) {
  // Same pattern as AttachAnim: start on the first call, just check the slots on later ones.
  const bool fresh = !evt_Resuming(cmdAttachAnimLooped);
  if (fresh) {
    D3SceneObject* o = object(a[0].i);
    if (!o) return 0;
    bool found = false;
    D3AnimSlot* slot = startLooped(o, a[1].s, a[2].i, &found);
    // A missing file is reported; a start that yields no slot returns 0 silently.
    if (!found) return report("AttachAnimLooped(): Could not find animation-file..."), 0;
    if (!slot) return 0;
  }
  return waitSlots(cmdAttachAnimLooped, a[0].i, fresh);
}

// Filled by collect and read by pick within one call, so the object pointers are not kept beyond
// the search. count must stay within kMaxPicks.
struct Matches {
  const char* part;
  D3SceneObject* found[kMaxPicks];
  int count;
};

int8_t collect(D3SceneObject* o, void* user) {
  auto* m = static_cast<Matches*>(user);
  if (ecmd::contains(o->name, m->part)) {
    m->found[m->count++] = o;
    // Ends the walk at the 32nd match; one more would be written past the end of found.
    if (m->count == kMaxPicks) return 0;
  }
  return 1;
}

// Every object of the mask whose name contains the text, in walk order.
template <typename F>
void forEachMatch(uint32_t mask, const char* part, F&& f) {
  // Null or empty text visits nothing, so a script that passes an empty name cannot change the
  // whole scene by accident.
  if (!part || !part[0]) return;
  // The walk hands its callback a single void pointer, so the search text and the address of f
  // travel together in ctx. Both live on this stack frame and serve for this walk alone.
  struct Ctx {
    const char* part;
    F* f;
  } ctx{part, &f};
  d3_ForEachObject(nullptr, nullptr, mask,
                   [](D3SceneObject* o, void* u) -> int8_t {
                     auto* c = static_cast<Ctx*>(u);
                     if (ecmd::contains(o->name, c->part)) (*c->f)(o);
                     // Goes on whatever f did. A callable that wants to stop early has to skip the
                     // remaining objects itself, as AttachAnimLoopedToAll does.
                     return 1;
                   },
                   &ctx);
}

// Starts one animation on the matching mesh objects and returns how many took it. With random set,
// each begins at its own frame so that they do not move in step.
int32_t cmdAttachAnimLoopedToAll(const EvtArg* a) {
  const char* anim = a[1].s;
  const int32_t mode = a[2].i;
  const bool random = a[3].i != 0;
  int32_t started = 0;
  bool missing = false;
  forEachMatch(kMeshes, a[0].s, [&](D3SceneObject* o) {
    // The walk cannot be broken off, so once the file proves missing the remaining objects are
    // passed over. That avoids trying the disk for each and leaves a single report after the walk.
    if (missing) return;
    bool found = false;
    D3AnimSlot* slot = startLooped(o, anim, mode, &found);
    if (!found) {
      missing = true;
      return;
    }
    if (!slot) return;
    started++;
    // One less than the frame count, so that f + 1 is still a valid frame: with 10 frames, f is 0
    // to 8 and next 1 to 9. A stream of one frame gives 0 and skips the draw, which would
    // otherwise divide by zero.
    const int32_t frames = slot->stream->frameCount - 1;
    if (random && frames > 0) {
      const int32_t f = rnd_Draw() % frames;
      slot->cur = f;
      slot->next = f + 1;
    }
  });
  if (missing) report("AttachAnimLooped(): Could not find animation-file...");
  return started;
}

int32_t cmdDetachAnimFromAll(const EvtArg* a) {
  // Stops what is playing on the matching objects, whichever animation it is, by going through the
  // slots one by one.
  forEachMatch(kAnimated, a[0].s, [](D3SceneObject* o) {
    D3MeshInstance* inst = instanceOf(o);
    if (!inst) return;
    for (D3AnimSlot& s : inst->slots)
      if (s.stream) {
        char name[64];
        // Stops by a copy of the name, so the argument stays intact even if stopping changes the
        // slot or the stream it came from.
        std::memcpy(name, s.stream->name, sizeof name);
        d3_StopAnim(inst, name);
      }
  });
  return 0;
}

// ---- Finding objects ----

int32_t cmdGetObjectHandle(const EvtArg* a) {
  // A null root searches from the top of the scene. Failure is reported by name and gives 0, the
  // value scripts have to test for.
  D3SceneObject* o = d3_FindObject(nullptr, kByName, nullptr, a[0].s);
  if (!o) {
    char msg[160];
    std::snprintf(msg, sizeof msg, "GetObjectHandle: Could not find object '%s'", a[0].s);
    report(msg);
    return 0;
  }
  return ecmd::objectHandle(o);
}

// Picks at random from the objects that collect has gathered below root, or in the whole scene
// when root is null. With 3 matches the index is drawn from 0 to 2. Empty text or no match gives 0
// without a report, unlike GetObjectHandle.
int32_t pick(D3SceneObject* root, uint32_t mask, const char* part) {
  Matches m{part, {}, 0};
  if (!part || !part[0]) return 0;
  // m is passed as the user pointer; collect fills it in walk order.
  d3_ForEachObject(nullptr, root, mask, collect, &m);
  if (m.count == 0) return 0;
  return ecmd::objectHandle(m.found[rnd_Int(m.count)]);
}

int32_t cmdGetRndObjectHandle(const EvtArg* a) { return pick(nullptr, kByName, a[0].s); }

// Searches below the given object and with a wider mask than GetRndObjectHandle uses: 832 against
// 320.
int32_t cmdGetRndSubObjectHandle(const EvtArg* a) {
  D3SceneObject* o = object(a[0].i);
  return o ? pick(o, kRandomSub, a[1].s) : 0;
}

int32_t cmdGetSubObjectHandle(const EvtArg* a) {
  D3SceneObject* root = object(a[0].i);
  // A bad root handle and a missing part end in the same report, which names the part that was
  // asked for.
  D3SceneObject* o = root ? d3_FindObject(root, kByName, nullptr, a[1].s) : nullptr;
  if (!o) {
    char msg[160];
    std::snprintf(msg, sizeof msg, "GetSubObjectHandle: Could not find object '%s'", a[1].s);
    report(msg);
    return 0;
  }
  return ecmd::objectHandle(o);
}

// ---- Lights ----

int32_t cmdSetNoTextures(const EvtArg* a) {
  g_noTextures = uint8_t(a[0].i & 0xFF);
  return 0;
}

int32_t cmdSetLightSet(const EvtArg* a) { return d3_BlendLightPreset(a[0].i, 1.0f, 1.0f, 0); }

int32_t cmdSetFogSet(const EvtArg* a) {
  // The third argument is a percentage: 25 mixes with 0.25, while 150 is held at 1 and -10 at 0.
  // Dividing by a float keeps the fraction.
  const float f = std::clamp(float(a[2].i) / 100.0f, 0.0f, 1.0f);
  return d3_MixLightPresets(a[0].i, a[1].i, f);
}

// ---- Camera ----

int32_t cmdCameraFlight(const EvtArg* a) {
  // Integer division: 1000 becomes 58 and anything below 17 becomes 0. This command does not
  // yield, so the script runs on during the flight.
  if (!d3t_StartCameraFlight(a[0].i / 17, 2, a[1].s, a[2].s))
    report("CameraFlight(): Could not find one or few dummies");
  return 0;
}

int32_t cmdZoomOnObject(const EvtArg* a) {
  // On a resumed call only the flight state matters; the target is not looked up again and the
  // move is not restarted.
  if (evt_Resuming(cmdZoomOnObject)) return waitFlight(cmdZoomOnObject);
  D3SceneObject* o = d3_FindObject(nullptr, kZoom, nullptr, a[1].s);
  if (!o || !d3t_MoveCameraToDummy(o, a[0].i / 17)) return 0;
  // The yield is set only after the move has started, so a missing object or a refused move does
  // not hold the script.
  evt_SetYield(cmdZoomOnObject);
  return 0;
}

// Common body of CameraFlightEnhanced and NewCameraFlight. self must be the calling handler
// itself, because it is the key both for the resume test and for the yield. The divisor sets the
// length: 1400 gives 82 steps with 17 and 100 with 14.
int32_t flight(EvtHandler self, const EvtArg* a, int32_t divisor, bool message) {
  if (evt_Resuming(self)) return waitFlight(self);
  evt_SetYield(self);
  const char* names[6] = {a[1].s, a[2].s, a[3].s, a[4].s, a[5].s, a[6].s};
  if (!d3t_StartCameraFlightList(a[0].i / divisor, 6, names)) {
    if (message) report("CameraFlight(): Could not find one or few dummies");
    // Takes back the yield set above; otherwise the script would wait for a flight that did not
    // start.
    evt_SetYield(nullptr);
  }
  return 0;
}

int32_t cmdCameraFlightEnhanced(const EvtArg* a) { return flight(cmdCameraFlightEnhanced, a, 17, true); }
int32_t cmdNewCameraFlight(const EvtArg* a) { return flight(cmdNewCameraFlight, a, 14, false); }

// Sends an object past up to five named objects and waits on the same d3t_CameraFlight state as
// the camera commands.
int32_t cmdObjectFlight(const EvtArg* a) {
  if (evt_Resuming(cmdObjectFlight)) return waitFlight(cmdObjectFlight);
  D3SceneObject* o = ecmd::objectQuiet(a[0].i);
  if (!o) return report("ObjectFlight(): Could not find object"), 0;
  // The objects that exist, without gaps for the missing ones.
  D3SceneObject* list[5];
  int n = 0;
  // Arguments 2 to 6 are five names, exactly the size of list. If the second is missing, the third
  // moves up into its place and n is one smaller.
  for (int i = 2; i < 7; i++)
    if (D3SceneObject* p = d3_FindObject(nullptr, kByName, nullptr, a[i].s)) list[n++] = p;
  evt_SetYield(cmdObjectFlight);
  // As in flight, the yield is withdrawn when nothing was started.
  if (!d3t_StartObjectFlight(o, a[1].i / 14, n, list)) evt_SetYield(nullptr);
  return 0;
}

// Puts the active camera at a dummy in one step, without a flight.
int32_t cmdSetCameraToDummy(const EvtArg* a) {
  D3SceneObject* d = d3t_FindObjectByName(a[0].s, 2);
  if (!d) {
    char msg[160];
    std::snprintf(msg, sizeof msg, "SetCameraToDummy(): Could not find Cameradummy '%s'!", a[0].s);
    report(msg);
    return 0;
  }
  // With no active camera the command does nothing and reports nothing. The position and angles
  // come from the dummy's extra1 and extra2, not from its position and rotation fields.
  if (D3SceneObject* cam = d3_ActiveCamera) {
    d3_SetPosition(cam, &d->extra1);
    d3_SetRotation(cam, &d->extra2);
  }
  return 0;
}

int32_t cmdStopCameraFlight(const EvtArg*) {
  d3t_EndCameraMotion();
  return 0;
}

// ---- Rain ----

int32_t cmdCreateRain(const EvtArg* a) {
  // Further rains get their own handles but leave d3t_RainEffect alone: the first one stays the
  // drawn one until it is deleted.
  D3RainInfo* rain = d3t_CreateRain(a[0].i);
  if (!rain) return 0;
  if (!d3t_RainEffect) d3t_RainEffect = rain;  // the frame draws the town's rain
  return evh_For(EVH_RAIN, rain);
}

int32_t cmdDeleteRain(const EvtArg* a) {
  auto* rain = static_cast<D3RainInfo*>(evh_Use(a[0].i, EVH_RAIN));
  if (!rain) return 0;
  // Cleared before the delete so that the frame is not left with a pointer to freed rain. Another
  // rain that still exists does not take its place by itself.
  if (d3t_RainEffect == rain) d3t_RainEffect = nullptr;
  d3t_DeleteRain(rain);
  return 1;
}

// ---- Particles ----

float draw01() { return float(rnd_Draw()) / 32767.0f; }

// Fades with height: 0 up to about 13.3, 130 at 100, and 255 from about 183.3 upwards. Clamping
// before the cast keeps the value from wrapping round in the byte.
uint8_t bloodAlpha(float height) { return uint8_t(std::clamp(height * 1.5f - 20.0f, 0.0f, 255.0f)); }

// For draws from 0 to 1, x lies between -0.1 and 0.1 and y between -0.1 and -0.3, so it starts
// downwards. z is derived from y and must come after it: both add up to -0.5, so y -0.2 gives z
// -0.3.
void bloodVelocity(D3Particle& p) {
  p.velocity.x = draw01() * 0.2f - 0.1f;
  p.velocity.y = 0.1f - (draw01() + 1.0f) * 0.2f;
  p.velocity.z = -0.5f - p.velocity.y;
}

// The running position lives in the wobble phases.
int bloodStep(D3ParticleSystem* ps, uint32_t tick) {
  const int32_t t = int32_t(tick);
  for (int i = 0; i < ps->count; i++) {
    D3Particle& p = ps->particles[i];
    // Measured from the particle's birth and not from the previous step, so the growth and the
    // fall below speed up as the particle gets older.
    const float age = float(t - p.birth);
    // One full velocity is added per call, whatever time has passed since the last one.
    p.position = {p.wobble[0] + p.velocity.x, p.wobble[1] + p.velocity.y, p.wobble[2] + p.velocity.z};
    // At age 500 the size grows by 1.0 and the y velocity drops by 0.5 in a single step.
    p.size += 2.0f * age * 0.001f;
    p.velocity.y -= age * 0.001f;
    // Below zero the particle is used again: back to height 100 with a new velocity, a fresh birth
    // and the base size. Without the new birth its age would carry on and the next fall would
    // start far too fast.
    if (p.position.y < 0.0f) {
      p.position = {0.0f, 100.0f, 0.0f};
      bloodVelocity(p);
      p.birth = t;
      p.size = ps->baseSize;
    }
    // Written back after the restart above, so the next step continues from height 100 and not
    // from the point below the floor.
    p.wobble[0] = p.position.x;
    p.wobble[1] = p.position.y;
    p.wobble[2] = p.position.z;
    // Taken from the final height, so a particle that has just restarted shows with alpha 130.
    p.colour[3] = bloodAlpha(p.position.y);
    p.flags |= D3PAR_ALIVE;
  }
  return 1;
}

int32_t cmdCreateParticle(const EvtArg* a) {
  D3SceneObject* o = object(a[0].i);
  if (!o) return 0;
  // bloodStep is handed over as the system's step function and later moves the particles; this
  // command only gives them their starting state.
  D3ParticleSystem* ps = d3par_Create(100, "blut", 196735, 1.0f, o, bloodStep);
  if (!ps) return 0;
  for (int i = 0; i < ps->count; i++) {
    D3Particle& p = ps->particles[i];
    p.wobble[0] = 0.0f;
    // Starts the particles 0.16 apart in height, so that they do not all reach the floor in the
    // same step.
    p.wobble[1] = float(i) * 0.16f;
    p.wobble[2] = 0.0f;
    p.position = {p.wobble[0], p.wobble[1], p.wobble[2]};
    bloodVelocity(p);
    // Ages in bloodStep count from this value, so it must be set before the first step.
    p.birth = p.lastUpdate;
    p.colour[3] = bloodAlpha(p.wobble[1]);
    p.flags |= D3PAR_ALIVE;
  }
  return evh_For(EVH_PARTICLES, ps);
}

// Checked lookup for the particle commands. Asking for EVH_PARTICLES keeps other kinds of handle
// out; on failure the caller's message is reported and null returned, so callers just leave.
D3ParticleSystem* particles(int32_t handle, const char* msg) {
  auto* ps = static_cast<D3ParticleSystem*>(evh_Get(handle, EVH_PARTICLES));
  if (!ps) report(msg);
  return ps;
}

int32_t cmdKillParticle(const EvtArg* a) {
  if (D3ParticleSystem* ps = particles(a[0].i, "ecmd_KillParticle: invalid handle...")) d3par_Dispose(ps);
  return 0;
}

// Disposes of the system as KillParticle does, but tells the script whether there was one.
int32_t cmdKillEmitter(const EvtArg* a) {
  if (D3ParticleSystem* ps = particles(a[0].i, "KillEmitter: invalid handle...")) {
    d3par_Dispose(ps);
    return 1;
  }
  return 0;
}

int32_t cmdRenameObject(const EvtArg* a) {
  D3SceneObject* o = object(a[0].i);
  if (!o) return 0;
  // A longer name is cut to fit the field. Later searches by name go by the new text, while the
  // handle the script holds still refers to the same object.
  std::snprintf(o->name, sizeof o->name, "%s", a[1].s);
  return 1;
}

int32_t cmdSetBlocked(const EvtArg* a) {
  D3SceneObject* o = ecmd::objectQuiet(a[0].i);
  if (!o) return report("SetBlocked: Illegal object..."), 0;
  // Replaces bit 2 and keeps the others. Only the lowest bit of the argument counts: 1 and 3 set
  // the flag, 0 and 2 clear it.
  o->flagsC = uint8_t((o->flagsC & ~0x04) | ((a[1].i & 1) << 2));
  return 1;
}

int32_t cmdSetTransient(const EvtArg* a) {
  D3SceneObject* o = ecmd::objectQuiet(a[0].i);
  if (!o) return report("SetTransient: Illegal object..."), 0;
  // Replaces the two lowest bits with a value from 0 to 3 and leaves the blocked bit alone; 5 acts
  // like 1.
  o->flagsC = uint8_t((o->flagsC & ~0x03) | (a[1].i & 0x03));
  return 1;
}

// Builds an emitter with default parameters on an object. The script then adjusts it through the
// returned handle with the SetEmitter commands, which overwrite these fields.
int32_t cmdCreateEmitter(const EvtArg* a) {
  D3SceneObject* o = object(a[1].i);
  if (!o) return 0;
  // Fields not set below keep what the empty initialiser gives them.
  D3ParticleParams p{};
  p.kind = a[0].i;
  p.spawn[0] = 10.0f;
  p.spawn[1] = 50.0f;
  p.spawn[2] = 30.0f;
  p.direction = {0.0f, 1.0f, 0.0f};
  p.burstFraction = 1.0f;
  p.baseAlpha = 255.0f;
  // The three times must rise: with these values the fade-in ends at 20, full alpha at 160 and
  // life at 180.
  p.fadeInEnd = 20;
  p.fullAlphaEnd = 160;
  p.lifeEnd = 180;
  p.colourBase[0] = p.colourBase[1] = p.colourBase[2] = 255;
  p.colourMask = 0;
  p.flags = D3PAR_FIRSTAGE;
  // The low byte comes from a[5]. Bit 16 comes from the lowest bit of a[6], and bit 17 is set in
  // any case. With 127 and 1 this gives 127 + 196608 = 196735, the number CreateParticle passes
  // directly.
  const uint32_t key = uint32_t(a[5].i & 0xFF) | (uint32_t((a[6].i & 1) | 2) << 16);
  const D3Vector at = {0, 0, 0};
  D3ParticleSystem* ps = d3par_CreateKind(o, &at, a[2].i, a[4].s, key, float(a[3].i), &p);
  return evh_For(EVH_PARTICLES, ps);
}

// The emitter setters: each checks its handle and reports with its own message.
template <const char* Msg>
D3ParticleParams* emitter(int32_t handle) {
  // The result points into the particle system itself, so it is good only as long as that system
  // exists. The setters use it at once and do not keep it.
  D3ParticleSystem* ps = particles(handle, Msg);
  return ps ? &ps->params : nullptr;
}

// A string literal cannot be a template argument, but a named constant array can. The macro makes
// one for each command and builds its text from the name, such as "SetEmitterSize: invalid
// handle...".
#define EMITTER_MSG(cmd) constexpr char k##cmd[] = #cmd ": invalid handle...";
EMITTER_MSG(SetEmitterAmplitude)
EMITTER_MSG(SetEmitterPhasespeed)
EMITTER_MSG(SetEmitterDirection)
EMITTER_MSG(SetEmitterSize)
EMITTER_MSG(SetEmitterVelocity)
EMITTER_MSG(SetEmitterAcceleration)
EMITTER_MSG(SetEmitterRndVelocity)
EMITTER_MSG(SetEmitterPlane)
EMITTER_MSG(SetEmitterTimeAndAlpha)
EMITTER_MSG(SetEmitterColor)
EMITTER_MSG(SetEmitterFlags)
EMITTER_MSG(SetEmitterInitFill)
EMITTER_MSG(SetEmitterRebirthFill)
EMITTER_MSG(SetEmitterTextureMode)
EMITTER_MSG(SetEmitterIsTrigger)
EMITTER_MSG(SetEmitterTriggerOnce)
EMITTER_MSG(SetEmitterMaxTrigger)
EMITTER_MSG(TriggerEmitter)
EMITTER_MSG(SetParticlePos)
#undef EMITTER_MSG

D3Vector scaled(const EvtArg* a, float d) { return {a[0].i / d, a[1].i / d, a[2].i / d}; }

// Looks at the lowest bit of on alone, so 2 clears the flag and 3 sets it. The other flags in the
// byte are kept.
void setBit(uint8_t& flags, uint8_t bit, int32_t on) { flags = on & 1 ? uint8_t(flags | bit) : uint8_t(flags & ~bit); }

// Script values are hundredths, so 150 becomes 1.5. The first four go to the wobble channels and
// the fifth to the alpha wobble.
int32_t cmdSetEmitterAmplitude(const EvtArg* a) {
  D3ParticleParams* p = emitter<kSetEmitterAmplitude>(a[0].i);
  if (!p) return 0;
  for (int i = 0; i < 4; i++) p->wobbleAmp[i] = a[1 + i].i / 100.0f;
  p->alphaWobbleAmp = a[5].i / 100.0f;
  return 1;
}

// Same argument layout and scale as SetEmitterAmplitude, but for the speeds.
int32_t cmdSetEmitterPhasespeed(const EvtArg* a) {
  D3ParticleParams* p = emitter<kSetEmitterPhasespeed>(a[0].i);
  if (!p) return 0;
  for (int i = 0; i < 4; i++) p->wobbleSpeed[i] = a[1 + i].i / 100.0f;
  p->alphaWobbleSpeed = a[5].i / 100.0f;
  return 1;
}

int32_t cmdSetEmitterDirection(const EvtArg* a) {
  D3ParticleParams* p = emitter<kSetEmitterDirection>(a[0].i);
  if (!p) return 0;
  // a + 1 steps over the handle. 0, 100, 0 gives the upward default of CreateEmitter; the length
  // is not normalised here, so 200 gives 2.
  p->direction = scaled(a + 1, 100.0f);
  return 1;
}

int32_t cmdSetEmitterSize(const EvtArg* a) {
  D3ParticleParams* p = emitter<kSetEmitterSize>(a[0].i);
  if (!p) return 0;
  // Whole units, not hundredths; replaces the 10, 50, 30 set at creation.
  for (int i = 0; i < 3; i++) p->spawn[i] = float(a[1 + i].i);
  return 1;
}

int32_t cmdSetEmitterVelocity(const EvtArg* a) {
  D3ParticleParams* p = emitter<kSetEmitterVelocity>(a[0].i);
  if (!p) return 0;
  p->drift = scaled(a + 1, 100.0f);
  return 1;
}

int32_t cmdSetEmitterAcceleration(const EvtArg* a) {
  D3ParticleParams* p = emitter<kSetEmitterAcceleration>(a[0].i);
  if (!p) return 0;
  // Thousandths, ten times finer than the velocities: 5 becomes 0.005.
  p->acceleration = scaled(a + 1, 1000.0f);
  return 1;
}

int32_t cmdSetEmitterRndVelocity(const EvtArg* a) {
  D3ParticleParams* p = emitter<kSetEmitterRndVelocity>(a[0].i);
  if (!p) return 0;
  p->randomVelocity = scaled(a + 1, 100.0f);
  return 1;
}

// The three bounce values are hundredths, but the limit is taken in whole units.
int32_t cmdSetEmitterPlane(const EvtArg* a) {
  D3ParticleParams* p = emitter<kSetEmitterPlane>(a[0].i);
  if (!p) return 0;
  p->bounce = scaled(a + 1, 100.0f);
  p->limit = float(a[4].i);
  return 1;
}

// Replaces the defaults 20, 160, 180 and 255. The values are stored as given, so the script has to
// keep the times in rising order.
int32_t cmdSetEmitterTimeAndAlpha(const EvtArg* a) {
  D3ParticleParams* p = emitter<kSetEmitterTimeAndAlpha>(a[0].i);
  if (!p) return 0;
  p->fadeInEnd = a[1].i;
  p->fullAlphaEnd = a[2].i;
  p->lifeEnd = a[3].i;
  p->baseAlpha = float(a[4].i);
  return 1;
}

// Each value is cut to its low byte, so 256 is stored as 0.
int32_t cmdSetEmitterColor(const EvtArg* a) {
  D3ParticleParams* p = emitter<kSetEmitterColor>(a[0].i);
  if (!p) return 0;
  p->colourBase[2] = uint8_t(a[1].i);  // stored blue, green, red
  p->colourBase[1] = uint8_t(a[2].i);
  p->colourBase[0] = uint8_t(a[3].i);
  p->colourMask = uint8_t(a[4].i);
  return 1;
}

// Sets in one call what the five single commands from SetEmitterInitFill to SetEmitterTriggerOnce
// set one at a time, so the later call wins. It also writes the burst fraction, in hundredths: 50
// gives 0.5.
int32_t cmdSetEmitterFlags(const EvtArg* a) {
  D3ParticleParams* p = emitter<kSetEmitterFlags>(a[0].i);
  if (!p) return 0;
  p->burstFraction = a[1].i / 100.0f;
  // Replaces the frame bits only; the switches sharing this byte survive and are then set one by
  // one.
  p->flags = uint8_t((p->flags & ~D3PAR_FRAMEMASK) | (a[2].i & D3PAR_FRAMEMASK));
  setBit(p->flags, D3PAR_FIRSTAGE, a[3].i);
  setBit(p->flags, D3PAR_RANDOMAGE, a[4].i);
  setBit(p->flags, D3PAR_BURST, a[5].i);
  // This switch lives in flags2, not in flags like the three before it.
  setBit(p->flags2, D3PAR_FINITE, a[6].i);
  return 1;
}

int32_t cmdSetEmitterInitFill(const EvtArg* a) {
  D3ParticleParams* p = emitter<kSetEmitterInitFill>(a[0].i);
  if (!p) return 0;
  setBit(p->flags, D3PAR_FIRSTAGE, a[1].i);
  return 1;
}

int32_t cmdSetEmitterRebirthFill(const EvtArg* a) {
  D3ParticleParams* p = emitter<kSetEmitterRebirthFill>(a[0].i);
  if (!p) return 0;
  setBit(p->flags, D3PAR_RANDOMAGE, a[1].i);
  return 1;
}

int32_t cmdSetEmitterTextureMode(const EvtArg* a) {
  D3ParticleParams* p = emitter<kSetEmitterTextureMode>(a[0].i);
  if (!p) return 0;
  // Masking on both sides keeps a large argument from spilling into the switches in the same byte.
  p->flags = uint8_t((p->flags & ~D3PAR_FRAMEMASK) | (a[1].i & D3PAR_FRAMEMASK));
  return 1;
}

int32_t cmdSetEmitterIsTrigger(const EvtArg* a) {
  D3ParticleParams* p = emitter<kSetEmitterIsTrigger>(a[0].i);
  if (!p) return 0;
  setBit(p->flags, D3PAR_BURST, a[1].i);
  return 1;
}

int32_t cmdSetEmitterTriggerOnce(const EvtArg* a) {
  D3ParticleParams* p = emitter<kSetEmitterTriggerOnce>(a[0].i);
  if (!p) return 0;
  setBit(p->flags2, D3PAR_FINITE, a[1].i);
  return 1;
}

int32_t cmdSetEmitterMaxTrigger(const EvtArg* a) {
  D3ParticleParams* p = emitter<kSetEmitterMaxTrigger>(a[0].i);
  if (!p) return 0;
  // Writes the same field as the second argument of SetEmitterFlags, so whichever command runs
  // last decides.
  p->burstFraction = float(a[1].i);
  return 1;
}

int32_t cmdTriggerEmitter(const EvtArg* a) {
  D3ParticleParams* p = emitter<kTriggerEmitter>(a[0].i);
  if (!p) return 0;
  // Only raises the bit; nothing in these commands lowers it again.
  p->flags2 |= D3PAR_BURSTOK;
  return 1;
}

int32_t cmdSetParticlePos(const EvtArg* a) {
  // Needs the system and not just its parameters, so it calls particles directly with the message
  // constant.
  D3ParticleSystem* ps = particles(a[0].i, kSetParticlePos);
  if (!ps) return 0;
  const D3Vector p = {float(a[1].i), float(a[2].i), float(a[3].i)};
  d3par_SetPosition(ps, &p);
  return 1;
}

// Selects a texture set, given by the low byte of the argument, on the matching objects. Those
// without a mesh instance are skipped and not counted in the result.
int32_t cmdSelectAllTextureSets(const EvtArg* a) {
  const int set = a[1].i & 0xFF;
  int32_t n = 0;
  forEachMatch(kAnimated, a[0].s, [&](D3SceneObject* o) {
    D3MeshInstance* inst = instanceOf(o);
    if (!inst) return;
    SelectTextureSet(o, inst, set, 1);
    n++;
  });
  return n;
}

}  // namespace

// The switch is private to the unnamed namespace, so other code has to read it through here.
uint8_t ecmd_NoTextures() { return g_noTextures; }

int32_t ecmd_RegisterObjectCommands() {
  // Short names for the table below: the result type comes first, then the number of arguments,
  // then their types. The handlers read a[n] without checking, so each row must agree with the
  // indexes and the .i, .f or .s its handler uses.
  constexpr int32_t I = EVT_INT, F = EVT_FLOAT, S = EVT_STRING, V = EVT_VOID;
  // Each result is combined with &=, so one failed import leaves 0 in the end while the remaining
  // commands are still registered.
  int32_t ok = 1;
  ok &= evt_ImportCommand("CreateObject", cmdCreateObject, I, 4, F, F, F, S);
  ok &= evt_ImportCommand("CreateObjectAtDummy", cmdCreateObjectAtDummy, I, 2, S, I);
  ok &= evt_ImportCommand("CreateObjectGroupAtDummy", cmdCreateObjectGroupAtDummy, I, 2, S, I);
  ok &= evt_ImportCommand("KillObject", cmdKillObject, V, 1, I);
  ok &= evt_ImportCommand("SetPos", cmdSetPos, V, 4, I, F, F, F);
  ok &= evt_ImportCommand("SetAngle", cmdSetAngle, V, 4, I, F, F, F);
  ok &= evt_ImportCommand("MoveObject", cmdMoveObject, V, 5, I, I, I, I, I);
  ok &= evt_ImportCommand("RotateObject", cmdRotateObject, V, 5, I, I, I, I, I);
  ok &= evt_ImportCommand("MoveObjectRelative", cmdMoveObjectRelative, V, 5, I, I, I, I, I);
  ok &= evt_ImportCommand("RotateObjectRelative", cmdRotateObjectRelative, V, 5, I, I, I, I, I);
  ok &= evt_ImportCommand("SetAmbiente", cmdSetAmbiente, V, 3, I, I, I);
  ok &= evt_ImportCommand("LightCalc", cmdLightCalc, V, 1, I);
  ok &= evt_ImportCommand("ReplaceObject", cmdReplaceObject, I, 2, I, S);
  ok &= evt_ImportCommand("LoadScene", cmdLoadScene, V, 1, S);
  ok &= evt_ImportCommand("AttachAnim", cmdAttachAnim, I, 3, I, S, I);
  ok &= evt_ImportCommand("PreloadAnim", cmdPreloadAnim, I, 2, I, S);
  ok &= evt_ImportCommand("AttachAnimLooped", cmdAttachAnimLooped, I, 3, I, S, I);
  ok &= evt_ImportCommand("AttachAnimLoopedToAll", cmdAttachAnimLoopedToAll, I, 4, S, S, I, I);
  ok &= evt_ImportCommand("DetachAnimFromAll", cmdDetachAnimFromAll, V, 1, S);
  ok &= evt_ImportCommand("GetObjectHandle", cmdGetObjectHandle, I, 1, S);
  ok &= evt_ImportCommand("GetRndObjectHandle", cmdGetRndObjectHandle, I, 1, S);
  ok &= evt_ImportCommand("GetRndSubObjectHandle", cmdGetRndSubObjectHandle, I, 2, I, S);
  ok &= evt_ImportCommand("GetSubObjectHandle", cmdGetSubObjectHandle, I, 2, I, S);
  ok &= evt_ImportCommand("SetNoTextures", cmdSetNoTextures, V, 1, I);
  ok &= evt_ImportCommand("SetLightSet", cmdSetLightSet, V, 1, I);
  ok &= evt_ImportCommand("SetFogSet", cmdSetFogSet, V, 3, I, I, I);
  ok &= evt_ImportCommand("CameraFlight", cmdCameraFlight, V, 3, I, S, S);
  ok &= evt_ImportCommand("ZoomOnObject", cmdZoomOnObject, V, 2, I, S);
  ok &= evt_ImportCommand("CameraFlightEnhanced", cmdCameraFlightEnhanced, V, 7, I, S, S, S, S, S, S);
  ok &= evt_ImportCommand("NewCameraFlight", cmdNewCameraFlight, V, 7, I, S, S, S, S, S, S);
  ok &= evt_ImportCommand("ObjectFlight", cmdObjectFlight, V, 7, I, I, S, S, S, S, S);
  ok &= evt_ImportCommand("CreateRain", cmdCreateRain, I, 1, I);
  ok &= evt_ImportCommand("DeleteRain", cmdDeleteRain, I, 1, I);
  ok &= evt_ImportCommand("CreateParticle", cmdCreateParticle, V, 1, I);
  ok &= evt_ImportCommand("KillParticle", cmdKillParticle, V, 1, I);
  ok &= evt_ImportCommand("SetCameraToDummy", cmdSetCameraToDummy, V, 1, S);
  ok &= evt_ImportCommand("StopCameraFlight", cmdStopCameraFlight, V, 0);
  ok &= evt_ImportCommand("RenameObject", cmdRenameObject, I, 2, I, S);
  ok &= evt_ImportCommand("SetBlocked", cmdSetBlocked, I, 2, I, I);
  ok &= evt_ImportCommand("SetTransient", cmdSetTransient, I, 2, I, I);
  ok &= evt_ImportCommand("CreateEmitter", cmdCreateEmitter, I, 7, I, I, I, I, S, I, I);
  ok &= evt_ImportCommand("KillEmitter", cmdKillEmitter, I, 1, I);
  ok &= evt_ImportCommand("SetEmitterAmplitude", cmdSetEmitterAmplitude, I, 6, I, I, I, I, I, I);
  ok &= evt_ImportCommand("SetEmitterPhasespeed", cmdSetEmitterPhasespeed, I, 6, I, I, I, I, I, I);
  ok &= evt_ImportCommand("SetEmitterDirection", cmdSetEmitterDirection, I, 4, I, I, I, I);
  ok &= evt_ImportCommand("SetEmitterSize", cmdSetEmitterSize, I, 4, I, I, I, I);
  ok &= evt_ImportCommand("SetEmitterVelocity", cmdSetEmitterVelocity, I, 4, I, I, I, I);
  ok &= evt_ImportCommand("SetEmitterAcceleration", cmdSetEmitterAcceleration, I, 4, I, I, I, I);
  ok &= evt_ImportCommand("SetEmitterRndVelocity", cmdSetEmitterRndVelocity, I, 4, I, I, I, I);
  ok &= evt_ImportCommand("SetEmitterPlane", cmdSetEmitterPlane, I, 5, I, I, I, I, I);
  ok &= evt_ImportCommand("SetEmitterTimeAndAlpha", cmdSetEmitterTimeAndAlpha, I, 5, I, I, I, I, I);
  ok &= evt_ImportCommand("SetEmitterColor", cmdSetEmitterColor, I, 5, I, I, I, I, I);
  ok &= evt_ImportCommand("SetEmitterFlags", cmdSetEmitterFlags, I, 7, I, I, I, I, I, I, I);
  ok &= evt_ImportCommand("SetEmitterInitFill", cmdSetEmitterInitFill, I, 2, I, I);
  ok &= evt_ImportCommand("SetEmitterRebirthFill", cmdSetEmitterRebirthFill, I, 2, I, I);
  ok &= evt_ImportCommand("SetEmitterTextureMode", cmdSetEmitterTextureMode, I, 2, I, I);
  ok &= evt_ImportCommand("SetEmitterIsTrigger", cmdSetEmitterIsTrigger, I, 2, I, I);
  ok &= evt_ImportCommand("SetEmitterTriggerOnce", cmdSetEmitterTriggerOnce, I, 2, I, I);
  ok &= evt_ImportCommand("SetEmitterMaxTrigger", cmdSetEmitterMaxTrigger, I, 2, I, I);
  ok &= evt_ImportCommand("TriggerEmitter", cmdTriggerEmitter, I, 1, I);
  ok &= evt_ImportCommand("SetParticlePos", cmdSetParticlePos, I, 4, I, I, I, I);
  ok &= evt_ImportCommand("SelectAllTextureSets", cmdSelectAllTextureSets, I, 2, S, I);
  return ok;
}
