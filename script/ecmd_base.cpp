// Base commands: printing, random numbers, time, scripts, sleeping and game callbacks.
#include "script/ecmd_base.h"

#include <cstdint>

#include "script/evt.h"
#include "script/evt_handle.h"
#include "script/evt_host.h"
#include "script/evt_internal.h"

namespace {

// Gives scripts their basic commands and lets the program hand them callbacks as integer handles.
// Registration imports each handler by name with its argument types; the interpreter then calls it
// with evaluated arguments, and a handler that needs its own script asks evt_CurrentScript for it.
// Ticks, the tick period and random numbers come from the host's function pointers, with a fixed
// fallback where one is null. The callbacks sit in a static table and are looked up again through
// their handle at each call, so an entry must be registered before a script uses its number.
struct UserFunction {
  void (*one)(int32_t);
  void (*two)(int32_t, int32_t);
  int32_t handle;
};
constexpr int32_t kMaxUserFunctions = 64;
UserFunction g_user[kMaxUserFunctions];

uint32_t tick() {
  const EvtHost* h = evt_GetHost();
  return h->tick ? h->tick() : 0;
}

int32_t cmdDummy(const EvtArg*) { return 1; }
int32_t cmdPrint(const EvtArg*) { return 0; }

// A draw modulo n, in 0 .. |n| - 1 for either sign (as the C remainder of a draw by n);
// 0 for n 0 without a draw. The magnitude of INT_MIN does not fit: a draw is far below
// both it and INT_MAX, so the remainder is the same.
int32_t cmdRnd(const EvtArg* a) {
  int32_t n = a[0].i;
  if (n == 0) return 0;
  int32_t m = n == INT32_MIN ? INT32_MAX : (n < 0 ? -n : n);
  const EvtHost* h = evt_GetHost();
  return h->random ? h->random(m) : 0;
}

int32_t cmdGetTime(const EvtArg*) {
  const EvtHost* h = evt_GetHost();
  int32_t period = h->tickPeriodMs ? h->tickPeriodMs() : 14;
  // The product is taken in unsigned 32-bit arithmetic, so it wraps instead of overflowing; 100
  // ticks at the fallback period give 1400.
  return static_cast<int32_t>(tick() * static_cast<uint32_t>(period));
}

// Loads a script under the scripts folder with the caller's context and universe, starts
// it and gives its handle (0 when it could not be loaded or was freed by its start).
int32_t start(const char* name, int32_t n, const EvtArg* args) {
  EvtScript* caller = evt_CurrentScript();
  EvtScript* sc = evt_LoadScriptFile(name);
  if (!sc) return 0;
  if (caller) {
    sc->context = caller->context;
    sc->universeBound = caller->universeBound;
    sc->universe = caller->universe;
  }
  // The handle is read before the run, since the script may be freed by it and sc must not be
  // touched afterwards.
  int32_t handle = sc->handle;
  if (n < 0) evt_RunScript(sc);
  else evt_RunScriptArgs(sc, n, args);
  return evh_Get(handle, EVH_SCRIPT) ? handle : 0;
}

int32_t cmdRunScript(const EvtArg* a) { return start(a[0].s, -1, nullptr); }
// An argument carries both its word and its text, so the int and string forms share one body; only
// the types given at registration differ. a + 1 skips the script name.
int32_t cmdRunScriptInt(const EvtArg* a) { return start(a[0].s, 1, a + 1); }
int32_t cmdRunScriptInt2(const EvtArg* a) { return start(a[0].s, 2, a + 1); }
int32_t cmdRunScriptString(const EvtArg* a) { return start(a[0].s, 1, a + 1); }

int32_t cmdStopScript(const EvtArg* a) {
  if (auto* sc = static_cast<EvtScript*>(evh_Use(a[0].i, EVH_SCRIPT))) evt_StopScript(sc);
  return 0;
}

// The first call notes the tick and sets the yield mark. The interpreter then calls again with the
// saved arguments, and the wait is over at the first call that leaves the mark unset.
int32_t cmdSleep(const EvtArg* a) {
  EvtScript* sc = evt_CurrentScript();
  if (!sc) return 0;
  if (evt_Resuming(cmdSleep)) {
    int32_t ms = a[0].i;
    // The wait is counted in whole ticks of 14 ms: 100 gives 7 ticks, 13 gives 0 and ends at the
    // first resume, and -1 does not end by itself. The unsigned difference stays right when the
    // tick counter wraps.
    if (ms != -1 && static_cast<int32_t>(tick() - static_cast<uint32_t>(sc->sleepStart)) >= ms / 14)
      return 0;
    evt_SetYield(cmdSleep);
    return 0;
  }
  evt_SetYield(cmdSleep);
  sc->sleepStart = static_cast<int32_t>(tick());
  return 1;
}

int32_t cmdFindScript(const EvtArg* a) {
  EvtScript* sc = evt_FindScriptByName(a[0].s);
  return sc ? sc->handle : 0;
}

int32_t cmdKillLocalScripts(const EvtArg*) {
  EvtScript* self = evt_CurrentScript();
  if (!self) return 0;
  int32_t context = self->context;
  for (int32_t i = 0; i < EVT_MAX_SCRIPTS; i++) {
    EvtScript* sc = evt_ScriptSlot(i);
    // The caller itself is left out, as are slots that are not running and scripts of another
    // context.
    if (sc != self && sc->id != -1 && (sc->flags & EVT_RUNNING) && sc->context == context)
      evt_StopScript(sc);
  }
  return 0;
}

int32_t cmdCallUserFunction(const EvtArg* a) {
  auto* u = static_cast<UserFunction*>(evh_Get(a[0].i, EVH_CALLBACK));
  // A callback registered in the two-argument form has no one pointer, so calling it through this
  // command is reported as invalid too.
  if (!u || !u->one) {
    evt_Error(nullptr, 0, "CallUserFunction(): Invalid userfunction");
    return 0;
  }
  u->one(a[1].i);
  return 1;
}

int32_t cmdCallUserFunctionExtended(const EvtArg* a) {
  auto* u = static_cast<UserFunction*>(evh_Get(a[0].i, EVH_CALLBACK));
  if (!u || !u->two) {
    evt_Error(nullptr, 0, "CallUserFunctionExtended(): Invalid userfunction");
    return 0;
  }
  u->two(a[1].i, a[2].i);
  return 1;
}

int32_t addUser(void (*one)(int32_t), void (*two)(int32_t, int32_t)) {
  if (!one && !two) return 0;
  for (auto& u : g_user) {
    // An entry counts as taken only while its handle still leads back to this very entry; handle 0
    // or one that no longer resolves makes it reusable.
    if (u.handle && evh_Get(u.handle, EVH_CALLBACK) == &u) continue;
    u.one = one;
    u.two = two;
    u.handle = evh_Add(EVH_CALLBACK, &u);
    return u.handle;
  }
  return 0;
}

}  // namespace

int32_t ecmd_RegisterBaseCommands() {
  // Each import is tried even when an earlier one failed; a single 0 makes the result 0.
  int32_t ok = 1;
  ok &= evt_ImportCommand("ecmd_Dummy", cmdDummy, EVT_VOID, 0);
  ok &= evt_ImportCommand("Print", cmdPrint, EVT_VOID, 1, EVT_STRING);
  ok &= evt_ImportCommand("PrintInt", cmdPrint, EVT_VOID, 1, EVT_INT);
  ok &= evt_ImportCommand("PrintFloat", cmdPrint, EVT_VOID, 1, EVT_FLOAT);
  ok &= evt_ImportCommand("rnd", cmdRnd, EVT_INT, 1, EVT_INT);
  ok &= evt_ImportCommand("GetTime", cmdGetTime, EVT_INT, 0);
  ok &= evt_ImportCommand("RunScript", cmdRunScript, EVT_INT, 1, EVT_STRING);
  ok &= evt_ImportCommand("RunScriptInt", cmdRunScriptInt, EVT_INT, 2, EVT_STRING, EVT_INT);
  ok &= evt_ImportCommand("RunScriptInt2", cmdRunScriptInt2, EVT_INT, 3, EVT_STRING, EVT_INT,
                          EVT_INT);
  ok &= evt_ImportCommand("RunScriptString", cmdRunScriptString, EVT_INT, 2, EVT_STRING,
                          EVT_STRING);
  ok &= evt_ImportCommand("StopScript", cmdStopScript, EVT_VOID, 1, EVT_INT);
  ok &= evt_ImportCommand("Sleep", cmdSleep, EVT_VOID, 1, EVT_INT);
  // evt_CallCommand drops the yield of other handlers unless the script's step mode is 1, so
  // without this line Sleep would not wait in the other modes.
  evt_SetSleepHandler(cmdSleep);
  ok &= evt_ImportCommand("FindScript", cmdFindScript, EVT_INT, 1, EVT_STRING);
  ok &= evt_ImportCommand("KillLocalScripts", cmdKillLocalScripts, EVT_INT, 0);
  ok &= evt_ImportCommand("CallUserFunction", cmdCallUserFunction, EVT_INT, 2, EVT_INT, EVT_INT);
  ok &= evt_ImportCommand("CallUserFunctionExtended", cmdCallUserFunctionExtended, EVT_INT, 3,
                          EVT_INT, EVT_INT, EVT_INT);
  return ok;
}

int32_t ecmd_RegisterUserFunction(void (*fn)(int32_t)) { return addUser(fn, nullptr); }
int32_t ecmd_RegisterUserFunction2(void (*fn)(int32_t, int32_t)) { return addUser(nullptr, fn); }

void ecmd_UnregisterUserFunction(int32_t callback) {
  auto* u = static_cast<UserFunction*>(evh_Get(callback, EVH_CALLBACK));
  if (!u) return;
  // The handle is removed first, then the entry is emptied; its zero handle lets addUser take it
  // again.
  evh_Remove(callback);
  *u = UserFunction{};
}
