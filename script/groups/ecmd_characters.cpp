// Character commands: creating, walking, animating, seating and equipping the
// characters of location and cutscene scenes, their camera views and the
// callbacks of animation actions.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "characters/ch_action.h"
#include "characters/ch_anim.h"
#include "characters/ch_character.h"
#include "characters/ch_walk.h"
#include "script/evt.h"
#include "script/evt_handle.h"
#include "script/groups/ecmd_groups.h"
#include "script/groups/ecmd_shared.h"
#include "sound/d3snd_source.h"
#include "sound/sb_library.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"

using ecmd::character;
using ecmd::object;

// Script commands that act on characters: each handler takes an argument array, returns one
// integer and is bound to its script name in ecmd_RegisterCharacterCommands. A handler turns
// handles into live records, gives up when one is missing, and then changes the character at once
// or queues an action. Those that wait for the action yield through waitQueue and are called again
// until the queue is empty. Sounds and scripts started by an animation go through g_callbacks,
// which queueCallback fills and sampleCallback or scriptCallback reads.
int32_t ecmd_DummyBlockedBy(D3SceneObject* dummy, int32_t radius);

namespace {

constexpr uint32_t kByName = 320;
// Names an action callback keeps: what the 64-byte name of the action payload holds.
constexpr size_t kCallbackName = 64;

void report(const char* msg) { evt_Error(nullptr, 0, msg); }

// What an animation callback needs, per pool entry (its serial tells a reused entry).
struct Callback {
  // Copied from the action when it is queued. A callback whose action carries another serial finds
  // a record that is not its own and does nothing.
  uint32_t serial;
  char name[kCallbackName];
  // The context at the time of queueing, given to the script when it runs, because another one may
  // be current by then.
  int32_t context;
  int32_t value;
  uint8_t withValue;
};
// Runs parallel to the action pool: record i belongs to pool entry i. That gives an action room
// for a name and a value without a change to ChAction.
Callback g_callbacks[CH_POOL_SIZE];

// Finds the record by the action's distance from the first pool entry, which needs the pool to be
// one contiguous array. Null for a null action or one outside the pool.
Callback* callbackOf(ChAction* a) {
  ChAction* first = ch_PoolEntry(0);
  if (!a || !first) return nullptr;
  const ptrdiff_t i = a - first;
  if (i < 0 || i >= CH_POOL_SIZE) return nullptr;
  return &g_callbacks[i];
}

void sampleCallback(ChAction* a) {
  Callback* cb = callbackOf(a);
  // The sound is placed at the owner's body, so an owner without one plays nothing.
  if (!cb || cb->serial != a->serial || !a->owner || !a->owner->body) return;
  SbHandle h = sb_GetSampleHandle(nullptr, cb->name);
  if (h) d3snd_PlayAt(h, a->owner->body, 127, d3_Work.floor ? 3000.0f : 1000.0f);
}

// Loads the script by name at the moment the animation reaches its frame, so a missing script
// shows up then and not when the command is called; it is passed over silently.
void scriptCallback(ChAction* a) {
  Callback* cb = callbackOf(a);
  if (!cb || cb->serial != a->serial) return;
  EvtScript* sc = evt_LoadScriptFile(cb->name);
  if (!sc) return;
  // Has to be set before the run, as the script's commands may ask for the context from their
  // first line on.
  sc->context = cb->context;
  if (cb->withValue) {
    EvtArg v{};
    v.i = cb->value;
    evt_RunScriptArgs(sc, 1, &v);
  } else {
    evt_RunScript(sc);
  }
}

// Queues an animation action (46, or 49 for taking) that calls back at a frame.
ChAction* queueCallback(ChCharacter* c, int type, ChActionProc proc, const char* anim, int32_t count,
                        int32_t frame, const char* name, int32_t value, bool withValue) {
  // Keeps the upper bits of count and puts the callback frame into the low byte. A count of 266
  // (0x10A) with frame 5 gives 261 (0x105). The frame is cut to 8 bits here and in the call below,
  // so both agree.
  const int32_t first = (count & ~0xFF) | (frame & 0xFF);
  ChAction* a = ch_QueueActionCallback(c, proc, uint8_t(frame), type, {first, count});
  // Without an action there is nothing to attach a callback to; callers that go on to fill the
  // action have to test for null.
  if (!a) return nullptr;
  a->data[0] = first;
  a->data[1] = count;
  std::snprintf(a->payload.act.anim, sizeof a->payload.act.anim, "%s", anim);
  // Filled after queueing because the serial and the pool position come from the action just made.
  if (Callback* cb = callbackOf(a)) {
    cb->serial = a->serial;
    std::snprintf(cb->name, sizeof cb->name, "%s", name);
    cb->context = evt_GetContext();
    cb->value = value;
    cb->withValue = withValue;
  }
  return a;
}

// A null name is refused as well. 63 characters is the longest that fits with its terminator; a
// longer one would be cut and name another sample or script.
bool nameTooLong(const char* name) { return !name || std::strlen(name) >= kCallbackName; }

// Waiting on a character's queue: a fresh call has queued; called again the script goes
// on once the queue is empty or the character is gone.
int32_t waitQueue(EvtHandler self, int32_t handle, bool fresh, int32_t value) {
  // The first call yields without looking at the queue, so the script gives way at least once even
  // if nothing was queued.
  if (fresh) {
    evt_SetYield(self);
    return value;
  }
  // Looked up anew on each call, as the character may have been deleted while the script waited.
  // Any action in the queue keeps the script waiting, not just the one it queued itself.
  ChCharacter* c = ecmd::characterQuiet(handle);
  if (c && c->actions) evt_SetYield(self);
  return value;
}

// Null when any link from the object to its mesh is missing, so callers have to provide for that.
const char* meshName(const D3SceneObject* o) {
  return o && o->draw && o->draw->lod[0].stock ? o->draw->lod[0].stock->name : nullptr;
}

// ---- Creating ----

void placeRoom(ChCharacter* c) { c->room = ecmd::scriptContext(); }

// Arguments are the character's name and three coordinates. Returns the new handle, or 0 after a
// message when loading failed.
int32_t cmdCreateCharacter(const EvtArg* a) {
  const D3Vector p = {a[1].f(), a[2].f(), a[3].f()};
  ChCharacter* c = ch_New(a[0].s, &p);
  if (!c) return report("CreateCharacter(): Could not load character"), 0;
  placeRoom(c);
  return ecmd::characterHandle(c);
}

int32_t cmdCreateCharacterAtDummy(const EvtArg* a) {
  // The dummy is looked up before the character is made, so a wrong handle leaves no character
  // behind.
  D3SceneObject* dummy = ecmd::objectQuiet(a[1].i);
  if (!dummy) return report("CreateCharacterAtDummy(): invalid dummy"), 0;
  const D3Vector p = ecmd::worldPosition(dummy);
  const float h = ecmd::heading(dummy);
  ChCharacter* c = ch_New(a[0].s, &p);
  if (!c) return report("CreateCharacterAtDummy(): Could not load character"), 0;
  // The given name and the dummy's heading go onto the body, so a character without one gets
  // neither, though it is still created and its handle returned.
  if (c->body) {
    std::snprintf(c->body->name, sizeof c->body->name, "%s", a[2].s);
    // Of the dummy's rotation just the heading is taken over, which keeps the character upright on
    // a tilted dummy.
    const D3Vector r = {0, h, 0};
    d3_SetRotation(c->body, &r);
  }
  placeRoom(c);
  return ecmd::characterHandle(c);
}

int32_t cmdKillCharacter(const EvtArg* a) {
  if (ChCharacter* c = character(a[0].i)) ch_Delete(c);
  return 0;
}

// ---- Walking ----

int32_t walk(EvtHandler self, const EvtArg* a, bool rotate, bool verified, const char* invalid,
             const char* blocked) {
  // Comes before the checks: on a resumed call the walk is already queued, and running on would
  // queue it again.
  if (evt_Resuming(self)) return waitQueue(self, a[0].i, false, 0);
  if (a[0].i == 0 || a[1].i == 0) return report(invalid), 0;
  // A handle of no live record: nothing, without message.
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  D3SceneObject* dummy = ecmd::objectQuiet(a[1].i);
  if (!c || !dummy) return 0;
  // Tested once, before queueing. Someone who steps onto the dummy during the walk does not stop
  // it. When blocked, the script goes on at once without waiting.
  if (verified) {
    if (ecmd_DummyBlockedBy(dummy, a[2].i)) return report(blocked), 0;
  }
  if (rotate) ch_QueueWalkToObjectFacing(c, dummy);
  else ch_QueueWalkToObject(c, dummy);
  return waitQueue(self, a[0].i, true, 0);
}

// The four walk commands differ in two switches and their messages. Each passes its own address as
// self, since that is what marks which command the script is to resume.
int32_t cmdWalkToDummy(const EvtArg* a) {
  return walk(cmdWalkToDummy, a, false, false, "WalkToDummy(): invalid character or dummy", nullptr);
}
int32_t cmdWalkToDummyRotate(const EvtArg* a) {
  return walk(cmdWalkToDummyRotate, a, true, false, "WalkToDummyRotate(): invalid character or dummy", nullptr);
}
int32_t cmdWalkToDummyVerified(const EvtArg* a) {
  return walk(cmdWalkToDummyVerified, a, false, true, "WalkToDummyVerified(): invalid character or dummy",
              "WalkToDummyVerified(): dummy blocked");
}
int32_t cmdWalkToDummyRotateVerified(const EvtArg* a) {
  return walk(cmdWalkToDummyRotateVerified, a, true, true,
              "WalkToDummyRotateVerified(): invalid character or dummy",
              "WalkToDummyRotateVerified(): dummy blocked");
}

// ---- Animations ----

int32_t cmdPlayAnimation(const EvtArg* a) {
  // Skips the lookup and its message on resumed calls, so a character that vanished in the
  // meantime ends the wait quietly.
  if (evt_Resuming(cmdPlayAnimation)) return waitQueue(cmdPlayAnimation, a[0].i, false, 0);
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c) return report("PlayCharacterAni(): invalid character or dummy"), 0;
  ch_QueuePlayAnimation(c, a[1].s, a[2].i);
  return waitQueue(cmdPlayAnimation, a[0].i, true, 0);
}

// Shared by the commands that start a sound or script from an animation. Arguments are character,
// animation, count, frame and name, and for the Int form a value. Returns 1 when the name is
// refused, otherwise 0.
int32_t playWithCallback(EvtHandler self, const EvtArg* a, const char* invalid, ChActionProc proc,
                         bool withValue, bool viaErr) {
  if (evt_Resuming(self)) return waitQueue(self, a[0].i, false, 0);
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c) return report(invalid), 0;
  // Checked before anything is queued, so a refused name leaves the character's queue untouched.
  if (nameTooLong(a[4].s)) {
    if (viaErr) err_Message("PlayCharacterAniScript(): script name too long");
    else report("PlayCharacterAniScript(): script name too long");
    return 1;
  }
  // a[5] is read only with withValue, because the other two commands are registered with five
  // arguments and have no sixth.
  queueCallback(c, CH_ACT_PLAY, proc, a[1].s, a[2].i, a[3].i, a[4].s, withValue ? a[5].i : 0, withValue);
  return waitQueue(self, a[0].i, true, 0);
}

int32_t cmdPlayAnimationSound(const EvtArg* a) {
  return playWithCallback(cmdPlayAnimationSound, a, "PlayCharacterAniSound(): invalid character", sampleCallback,
                          false, false);
}
int32_t cmdPlayAnimationScript(const EvtArg* a) {
  return playWithCallback(cmdPlayAnimationScript, a, "PlayCharacterAniScript(): invalid character",
                          scriptCallback, false, false);
}
int32_t cmdPlayAnimationScriptInt(const EvtArg* a) {
  return playWithCallback(cmdPlayAnimationScriptInt, a, "PlayCharacterAniScriptInt(): invalid character",
                          scriptCallback, true, true);
}

// Turns a character's name into a handle for the other commands; 0 when there is none, with the
// name in the message.
int32_t cmdGetCharacterHandle(const EvtArg* a) {
  ChCharacter* c = ch_FindByName(a[0].s);
  if (!c) {
    char msg[160];
    std::snprintf(msg, sizeof msg, "GetCharacterHandle(): character '%s' not found", a[0].s);
    report(msg);
    return 0;
  }
  return ecmd::characterHandle(c);
}

// ---- Hands ----

int32_t take(EvtHandler self, const EvtArg* a, bool left, const char* noCharacter, const char* noDummy) {
  if (evt_Resuming(self)) return waitQueue(self, a[0].i, false, 0);
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c) return report(noCharacter), 1;
  D3SceneObject* dummy = ecmd::objectQuiet(a[3].i);
  if (!dummy) return report(noDummy), 1;
  if (left) ch_QueueTakeObjectLeft(c, a[1].s, dummy, a[2].i);
  else ch_QueueTakeObject(c, a[1].s, dummy, a[2].i);
  return waitQueue(self, a[0].i, true, 0);
}

int32_t cmdTakeObject(const EvtArg* a) {
  return take(cmdTakeObject, a, false, "TakeObject(): Invalid character", "TakeObject(): Invalid dummy");
}
int32_t cmdTakeObjectLeft(const EvtArg* a) {
  return take(cmdTakeObjectLeft, a, true, "TakeObjectLeft(): Invalid character", "TakeObjectLeft(): Invalid dummy");
}

// Does by hand what take leaves to the queue function, because the action also needs a callback:
// queueCallback sets up animation and script, then hand and mesh are added.
int32_t cmdTakeObjectScript(const EvtArg* a) {
  if (evt_Resuming(cmdTakeObjectScript)) return waitQueue(cmdTakeObjectScript, a[0].i, false, 0);
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c) return report("TakeObjectScript(): Invalid character"), 1;
  D3SceneObject* dummy = ecmd::objectQuiet(a[3].i);
  if (!dummy) return report("TakeObjectScript(): Invalid dummy"), 1;
  if (nameTooLong(a[5].s)) return report("PlayCharacterAniScript(): script name too long"), 1;
  ChAction* act = queueCallback(c, CH_ACT_TAKE, scriptCallback, a[1].s, a[2].i, a[4].i, a[5].s, 0, false);
  if (act) {
    // Added after queueing, which works because the action is not run before this handler returns.
    act->data[2] = CH_HAND_RIGHT;
    // The mesh is known by the name of the dummy's first detail level. Without one the name is
    // left empty.
    std::snprintf(act->payload.act.name2, sizeof act->payload.act.name2, "%s", meshName(dummy) ? meshName(dummy) : "");
  }
  return waitQueue(cmdTakeObjectScript, a[0].i, true, 0);
}

// Puts the object into the right hand at once, without animation or waiting. Returns 1, or 0 when
// there is no such character.
int32_t cmdGiveObject(const EvtArg* a) {
  ChCharacter* c = character(a[0].i);
  if (!c) return 0;
  ch_AttachObject(c, CH_HAND_RIGHT, a[1].s);
  return 1;
}

// Returns 1 on every path, so a script cannot tell from the result whether something was dropped.
int32_t drop(EvtHandler self, const EvtArg* a, bool left, const char* noCharacter) {
  if (evt_Resuming(self)) return waitQueue(self, a[0].i, false, 1);
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c) return report(noCharacter), 1;
  // With no mesh of that name in the scene, nothing is queued and the script goes on without a
  // message.
  if (!d3_FindObject(nullptr, D3M_MESH, nullptr, a[3].s)) return 1;
  if (left) ch_QueueDropObjectLeft(c, a[1].s, a[3].s, a[2].i);
  else ch_QueueDropObject(c, a[1].s, a[3].s, a[2].i);
  return waitQueue(self, a[0].i, true, 1);
}

int32_t cmdDropObject(const EvtArg* a) { return drop(cmdDropObject, a, false, "DropObject(): Invalid character"); }
int32_t cmdDropObjectLeft(const EvtArg* a) {
  return drop(cmdDropObjectLeft, a, true, "DropObjectLeft(): Invalid character");
}

// ---- Seating ----

int32_t sit(EvtHandler self, const EvtArg* a, bool atOnce) {
  if (evt_Resuming(self)) return waitQueue(self, a[0].i, false, 1);
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c) return report("SitDown(): Invalid character"), 1;
  // The option is set on the queued action itself, before it runs. If no action came back there is
  // nothing to mark, and the wait below still happens.
  if (ChAction* act = ch_QueueSitDown(c, a[1].s); act && atOnce) act->payload.act.options |= 0x01;
  return waitQueue(self, a[0].i, true, 1);
}

int32_t cmdSitDown(const EvtArg* a) { return sit(cmdSitDown, a, false); }
int32_t cmdSitDownAtOnce(const EvtArg* a) { return sit(cmdSitDownAtOnce, a, true); }

// Uses the queue function for seated characters, not the plain animation one, and waits like the
// others. The result is 1 on every path.
int32_t cmdGetUp(const EvtArg* a) {
  if (evt_Resuming(cmdGetUp)) return waitQueue(cmdGetUp, a[0].i, false, 1);
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c) return report("GetUp(): Invalid character"), 1;
  ch_QueueSeatedAnimation(c, a[1].s);
  return waitQueue(cmdGetUp, a[0].i, true, 1);
}

// ---- Camera views ----

int viewOf(const char* name) {
  static const char* const kViews[] = {"CLOSEUP", "LEFT_SHOULDER", "RIGHT_SHOULDER", "EGO"};
  for (int i = 0; i < 4; i++)
    if (name && std::strcmp(name, kViews[i]) == 0) return i;
  return -1;
}

int32_t cmdSetCharacterCamera(const EvtArg* a) {
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c) return report("SetCharacterCamera(): Invalid character"), 0;
  if (int v = viewOf(a[1].s); v >= 0) ch_SetCameraView(c, v);
  return 0;
}

// Like cmdSetCharacterCamera, with a[2] passed on for the movement. It does not yield, so the
// script goes on while the camera moves.
int32_t cmdMoveCharacterCamera(const EvtArg* a) {
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c) return report("MoveCharacterCamera(): Invalid character"), 0;
  if (int v = viewOf(a[1].s); v >= 0) ch_MoveCameraView(c, v, a[2].i);
  return 0;
}

// The command is registered with exactly four animation names, and they are passed on as they
// come, including empty ones.
int32_t cmdPreloadAnimation(const EvtArg* a) {
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c) return report("PreloadAnimation(): Invalid character"), 0;
  const char* names[4] = {a[1].s, a[2].s, a[3].s, a[4].s};
  ch_PreloadAnimations(c, 4, names);
  return 0;
}

int32_t cmdPreloadSitMesh(const EvtArg*) { return 0; }

// ---- State ----

int32_t cmdCharacterIdle(const EvtArg* a) {
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c) return report("CharacterIdle(): Invalid character"), 0;
  return c->actions ? 0 : 1;
}

int32_t cmdStopCharacter(const EvtArg* a) {
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c) return report("StopCharacter(): Invalid character"), 0;
  ch_ClearActions(c);
  return 0;
}

// Unlike cmdStopCharacter, the running action is not removed but marked to abort, so it can end by
// itself. Those behind it are freed at once.
int32_t cmdKillCharacterAnimations(const EvtArg* a) {
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c) return report("DeleteCharacterAnimations(): Invalid character"), 0;
  if (ChAction* first = c->actions) {
    // The loop reads first->next anew each time and relies on ch_FreeAction taking the freed
    // action out of the list; otherwise it would not end.
    first->abort = 1;
    while (first->next) ch_FreeAction(first->next);
  }
  return 0;
}

// Returns the handle of the character in the way, not just 1, so a script can go on to use it. 0
// means free, or an invalid dummy after a message.
int32_t cmdDummyBlocked(const EvtArg* a) {
  D3SceneObject* dummy = ecmd::objectQuiet(a[0].i);
  if (!dummy) return report("DummyBlocked(): invalid dummy"), 0;
  return ecmd_DummyBlockedBy(dummy, a[1].i);
}

int32_t cmdCharacterCount(const EvtArg*) { return ch_Count(d3_CurrentUniverse, 1); }

// Queues a turn and does not wait for it. The action takes whole degrees: the angle in radians is
// multiplied by 180/pi and cut toward zero, so 1.0 becomes 57. The character must have a body,
// which both callers check.
int32_t turnTo(ChCharacter* c, const D3Vector& target) {
  const float angle = d3_AngleToPoint(c->body, &target);
  ch_QueueAction(c, CH_ACT_TURN, {int32_t(angle * 57.295776f), 0});
  return 0;
}

int32_t cmdLookAtCharacter(const EvtArg* a) {
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  ChCharacter* t = ecmd::characterQuiet(a[1].i);
  // The target needs a body as well, because its position is read from there.
  if (!c || !t || !c->body || !t->body) return report("LookAtCharacter(): invalid dest- or targetcharacter"), 0;
  return turnTo(c, ecmd::worldPosition(t->body));
}

int32_t cmdLookAtObject(const EvtArg* a) {
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  D3SceneObject* o = ecmd::objectQuiet(a[1].i);
  if (!c || !o || !c->body) return report("LookAtObject(): invalid dest- or targetobject"), 0;
  return turnTo(c, ecmd::worldPosition(o));
}

// Moves the character at once, with no walk and no waiting. The position is set even without a
// body; the heading then has nothing to turn.
int32_t cmdSetCharacterToDummy(const EvtArg* a) {
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  D3SceneObject* dummy = ecmd::objectQuiet(a[1].i);
  if (!c || !dummy) return report("SetCharacterToDummy(): invalid character or dummy"), 0;
  const D3Vector p = ecmd::worldPosition(dummy);
  const D3Vector r = {0, ecmd::heading(dummy), 0};
  ch_SetPosition(c, &p);
  if (c->body) d3_SetRotation(c->body, &r);
  return 0;
}

// Two script names ask the same question here and differ just in their message. The flag decides,
// so a sit action that is still waiting in the queue does not count by itself.
int32_t sitting(const EvtArg* a, const char* msg) {
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c) return report(msg), 0;
  return (c->flags & CHF_SEATED) ? 1 : 0;
}

int32_t cmdCharacterSitting(const EvtArg* a) { return sitting(a, "CharacterSitting(): invalid character"); }
int32_t cmdCharacterSitsDown(const EvtArg* a) { return sitting(a, "CharacterSitsDown(): invalid character"); }

// Searches below the character's own body, so parts of the same name on other characters are not
// found.
int32_t cmdGetCharacterSubObjectHandle(const EvtArg* a) {
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c || !c->body) return report("GetCharacterSubObjectHandle(): invalid character"), 0;
  return ecmd::objectHandle(d3_FindObject(c->body, kByName, nullptr, a[1].s));
}

// There is one step sample for the whole game, not one per character; a later call replaces it.
int32_t cmdSetCharacterStepSample(const EvtArg* a) {
  std::snprintf(ch_StepSample, sizeof ch_StepSample, "%s", a[0].s);
  return 0;
}

// Any value but 0 sets the flag and 0 clears it; the other flags stay as they are.
int32_t cmdSetLowPoly(const EvtArg* a) {
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c) return report("SetLowPoly(): invalid character or dummy"), 0;
  if (a[1].i) c->flags |= CHF_LOWPOLY;
  else c->flags &= uint16_t(~CHF_LOWPOLY);
  return 0;
}

int32_t cmdAttachObject(const EvtArg* a) {
  ChCharacter* c = character(a[0].i);
  if (!c) return 0;
  // The slot number is the position in this table plus one, so "d3_RightHand" gives 2. Reordering
  // the names would attach objects to other places.
  static const char* const kSlots[] = {"d3_LeftHand", "d3_RightHand", "d3_Head"};
  for (int i = 0; i < 3; i++)
    if (std::strcmp(a[1].s, kSlots[i]) == 0) {
      ch_AttachObject(c, i + 1, a[2].s);
      return 0;
    }
  return 0;  // any other slot name: nothing
}

int32_t cmdSetCharacterTransperancy(const EvtArg* a) {
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c || !c->body) return report("PlayCharacterAni(): invalid character or dummy"), 0;
  // Only the low byte counts: 255 stays 255, while 256 becomes 0.
  const uint32_t alpha = uint32_t(a[1].i & 0xFF);
  d3_SetInstanceAlpha(c->body, ch_DrawnInstance(c), alpha);
  // Whatever carries the character gets the same alpha, so that the two do not differ in
  // visibility.
  if (c->transport && c->transport->object) {
    D3SceneObject* t = c->transport->object;
    d3_SetInstanceAlpha(t, t->chosen, alpha);
  }
  return 0;
}

// Finds a[1] anywhere in the body's name, with upper and lower case distinct. An empty search text
// is found in any name, as strstr defines it.
int32_t cmdFindInCharacterName(const EvtArg* a) {
  ChCharacter* c = ecmd::characterQuiet(a[0].i);
  if (!c || !c->body) return report("FindInCharacterName(): invalid character"), 0;
  return a[1].s && std::strstr(c->body->name, a[1].s) ? 1 : 0;
}

}  // namespace

// The first character (in slot order) of the current universe and the current
// context's building that stands within the radius of the dummy or walks toward a
// target within it; 0 when none.
int32_t ecmd_DummyBlockedBy(D3SceneObject* dummy, int32_t radius) {
  const D3Vector p = ecmd::worldPosition(dummy);
  const float r = float(radius);
  auto near = [&](const D3Vector& q) {
    // Each axis is tested by itself, so the area is a cube and not a sphere. With a radius of 100,
    // an offset of 90 on all three axes is still near, though the distance is about 156. A point
    // exactly on the edge counts as inside.
    return std::fabs(q.x - p.x) <= r && std::fabs(q.y - p.y) <= r && std::fabs(q.z - p.z) <= r;
  };
  // Read once before the loop, as it stays the same for all characters.
  const int32_t context = evt_GetContext();
  for (int i = 0; i < CH_MAX_CHARACTERS; i++) {
    ChCharacter* c = ch_Get(i);
    if (!c || !c->body || c->universe != d3_Universe || c->building != context) continue;
    bool blocks = near(ecmd::worldPosition(c->body));
    // Only the action at the head of the queue is looked at; a walk queued behind another does not
    // block yet. The exact target is read only when its flag is set.
    if (!blocks && c->actions && c->actions->type == CH_ACT_WALK &&
        (c->actions->payload.walk.flags & CH_WALK_EXACT))
      blocks = near(c->actions->payload.walk.exact);
    if (blocks) return ecmd::characterHandle(c);
  }
  return 0;
}

// Binds script names to handlers. After the name and handler come the result type, the argument
// count and that many argument types. Handlers index their arguments without checking, so a
// changed signature here has to be matched there. Returns 1 only if each registration succeeded.
int32_t ecmd_RegisterCharacterCommands() {
  constexpr int32_t I = EVT_INT, F = EVT_FLOAT, S = EVT_STRING, V = EVT_VOID;
  int32_t ok = 1;
  // S, F, F, F matches the handler, which reads a[0] as text and a[1] to a[3] as floats.
  ok &= evt_ImportCommand("CreateCharacter", cmdCreateCharacter, I, 4, S, F, F, F);
  ok &= evt_ImportCommand("CreateCharacterAtDummy", cmdCreateCharacterAtDummy, I, 3, S, I, S);
  ok &= evt_ImportCommand("KillCharacter", cmdKillCharacter, V, 1, I);
  ok &= evt_ImportCommand("WalkToDummy", cmdWalkToDummy, V, 2, I, I);
  ok &= evt_ImportCommand("WalkToDummyRotate", cmdWalkToDummyRotate, V, 2, I, I);
  ok &= evt_ImportCommand("WalkToDummyVerified", cmdWalkToDummyVerified, V, 3, I, I, I);
  ok &= evt_ImportCommand("WalkToDummyRotateVerified", cmdWalkToDummyRotateVerified, V, 3, I, I, I);
  ok &= evt_ImportCommand("PlayAnimation", cmdPlayAnimation, V, 3, I, S, I);
  ok &= evt_ImportCommand("PlayAnimationSound", cmdPlayAnimationSound, V, 5, I, S, I, I, S);
  ok &= evt_ImportCommand("PlayAnimationScript", cmdPlayAnimationScript, V, 5, I, S, I, I, S);
  // The sixth type belongs to the value that is passed on to the callback script.
  ok &= evt_ImportCommand("PlayAnimationScriptInt", cmdPlayAnimationScriptInt, V, 6, I, S, I, I, S, I);
  ok &= evt_ImportCommand("GetCharacterHandle", cmdGetCharacterHandle, I, 1, S);
  ok &= evt_ImportCommand("TakeObject", cmdTakeObject, I, 4, I, S, I, I);
  ok &= evt_ImportCommand("TakeObjectLeft", cmdTakeObjectLeft, I, 4, I, S, I, I);
  ok &= evt_ImportCommand("TakeObjectScript", cmdTakeObjectScript, I, 6, I, S, I, I, I, S);
  ok &= evt_ImportCommand("GiveObject", cmdGiveObject, I, 2, I, S);
  ok &= evt_ImportCommand("DropObject", cmdDropObject, I, 4, I, S, I, S);
  ok &= evt_ImportCommand("DropObjectLeft", cmdDropObjectLeft, I, 4, I, S, I, S);
  ok &= evt_ImportCommand("SitDown", cmdSitDown, I, 2, I, S);
  ok &= evt_ImportCommand("SitDownAtOnce", cmdSitDownAtOnce, I, 2, I, S);
  ok &= evt_ImportCommand("GetUp", cmdGetUp, I, 2, I, S);
  ok &= evt_ImportCommand("SetCharacterCamera", cmdSetCharacterCamera, V, 2, I, S);
  ok &= evt_ImportCommand("MoveCharacterCamera", cmdMoveCharacterCamera, V, 3, I, S, I);
  ok &= evt_ImportCommand("PreloadAnimation", cmdPreloadAnimation, V, 5, I, S, S, S, S);
  ok &= evt_ImportCommand("PreloadSitMesh", cmdPreloadSitMesh, V, 1, I);
  ok &= evt_ImportCommand("CharacterIdle", cmdCharacterIdle, I, 1, I);
  ok &= evt_ImportCommand("StopCharacter", cmdStopCharacter, V, 1, I);
  ok &= evt_ImportCommand("KillCharacterAnimations", cmdKillCharacterAnimations, V, 1, I);
  ok &= evt_ImportCommand("DummyBlocked", cmdDummyBlocked, I, 2, I, I);
  ok &= evt_ImportCommand("CharacterCount", cmdCharacterCount, I, 0);
  ok &= evt_ImportCommand("LookAtCharacter", cmdLookAtCharacter, V, 2, I, I);
  ok &= evt_ImportCommand("LookAtObject", cmdLookAtObject, V, 2, I, I);
  ok &= evt_ImportCommand("SetCharacterToDummy", cmdSetCharacterToDummy, V, 2, I, I);
  ok &= evt_ImportCommand("CharacterSitting", cmdCharacterSitting, V, 1, I);
  ok &= evt_ImportCommand("GetCharacterSubObjectHandle", cmdGetCharacterSubObjectHandle, V, 2, I, S);
  ok &= evt_ImportCommand("SetCharacterStepSample", cmdSetCharacterStepSample, V, 1, S);
  ok &= evt_ImportCommand("SetLowPoly", cmdSetLowPoly, V, 2, I, I);
  ok &= evt_ImportCommand("AttachObject", cmdAttachObject, V, 3, I, S, S);
  ok &= evt_ImportCommand("SetCharacterTransperancy", cmdSetCharacterTransperancy, V, 2, I, I);
  ok &= evt_ImportCommand("CharacterSitsDown", cmdCharacterSitsDown, V, 1, I);
  ok &= evt_ImportCommand("FindInCharacterName", cmdFindInCharacterName, I, 2, I, S);
  return ok;
}
