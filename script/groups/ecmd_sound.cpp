// Sound commands: sample banks, plain and positional samples, queued speech and
// waiting for a sample; scripts of a context other than the current one stay silent.
#include <cstdint>

#include "script/evt.h"
#include "script/evt_handle.h"
#include "script/groups/ecmd_groups.h"
#include "script/groups/ecmd_shared.h"
#include "sound/d3snd_source.h"
#include "sound/sb_library.h"
#include "sound/game/snd_voice.h"

namespace {

// The speaker codes of speech, as scripts see them.
int32_t g_speakers[8] = {-1, -2, -3, -4, -5, -6, -7, -8};
// Runs parallel to g_speakers: SND_W2 is -1, SND_VAR is -8. Reordering one array alone changes the
// codes scripts see.
const char* const kSpeakerNames[8] = {"SND_W2", "SND_W1", "SND_M3", "SND_M2",
                                      "SND_M1", "SND_HS", "SND_NONE", "SND_VAR"};

// Play handles are kept in the handle table by their id.
void* soundRecord(SbHandle h) { return reinterpret_cast<void*>(static_cast<uintptr_t>(h.id)); }

// The pointer is only the id in another type; nothing here follows it. An empty sample handle
// becomes 0.
int32_t soundHandle(SbHandle h) { return h ? evh_For(EVH_SOUND, soundRecord(h)) : 0; }

// The way back from soundHandle: a handle that resolves to null gives id 0, which the callers test
// as empty.
SbHandle sound(int32_t handle) {
  SbHandle h;
  h.id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(evh_Use(handle, EVH_SOUND)));
  return h;
}

SbBank* bank(int32_t handle) { return static_cast<SbBank*>(evh_Use(handle, EVH_BANK)); }

// The context rule: only scripts of the current context are heard.
bool audible() {
  EvtScript* sc = evt_CurrentScript();
  // Outside a script there is no context to compare, so that counts as silent too.
  return sc && sc->context == evt_GetContext();
}

int32_t cmdLoadSampleBank(const EvtArg* a) { return evh_For(EVH_BANK, sb_LoadSampleBank(a[0].s, 1)); }

int32_t cmdKillSampleBank(const EvtArg* a) {
  if (SbBank* b = bank(a[0].i)) sb_UnloadSampleBank(b);
  return 0;
}

int32_t cmdPlaySampleHandle(const EvtArg* a) {
  if (!audible()) return 0;
  SbBank* b = bank(a[0].i);
  // Bank handle 0 passes null to the lookup on purpose; a non-zero handle that does not resolve
  // must not slip through as the same null.
  if (a[0].i && !b) return 0;
  SbHandle h = sb_GetSampleHandle(b, a[1].s);
  // Hands back the result of sb_PlaySampleHandle itself, not an entry of the handle table as
  // PlaySample does.
  return h ? sb_PlaySampleHandle(h, 0, 0) : 0;
}

int32_t cmdPlaySample(const EvtArg* a) {
  if (!audible()) return 0;
  SbHandle h = sb_GetSampleHandle(nullptr, a[0].s);
  if (!h) return 0;
  sb_SetSampleLoopCount(h, a[1].i);
  sb_PlaySampleHandle(h, 0, 0);
  return soundHandle(h);
}

int32_t cmdPlaySample3D(const EvtArg* a) {
  if (!audible()) return 0;
  SbHandle h = sb_GetSampleHandle(nullptr, a[2].s);
  if (!h) return 0;
  // Only a count of exactly 1 plays at the object. With any other count the sample plays plainly
  // with that loop count, and a[0] and a[1] are not looked at.
  if (a[3].i == 1) {
    d3snd_PlayAt(h, ecmd::object(a[0].i), 60, float(a[1].i));
  } else {
    sb_SetSampleLoopCount(h, a[3].i);
    sb_PlaySampleHandle(h, 0, 0);
  }
  return soundHandle(h);
}

// No audible() test: a script of another context may still stop a sample it holds.
int32_t cmdStopSample(const EvtArg* a) {
  if (SbHandle h = sound(a[0].i)) sb_StopSampleHandle(h, 0);
  return 0;
}

int32_t cmdGetSampleBankHandle(const EvtArg* a) { return evh_For(EVH_BANK, sb_FindSampleBank(a[0].s)); }

int32_t cmdGetSampleHandle(const EvtArg* a) {
  SbBank* b = bank(a[0].i);
  if (a[0].i && !b) return 0;
  return soundHandle(sb_GetSampleHandle(b, a[1].s));
}

int32_t cmdSpeechQueued(const EvtArg* a) {
  if (!audible()) return 0;
  SbBank* b = bank(a[1].i);
  if (a[1].i && !b) return 0;
  return soundHandle(snd_PlayVoiceQueued(a[0].i, b, a[2].s, a[3].i, static_cast<uint32_t>(a[4].i)));
}

// Without a sound output every sample counts as playing: then nothing is waited for.
int32_t cmdWaitForSample(const EvtArg* a) {
  if (!sb_IsOpen()) return 0;
  SbHandle h;
  // The silent lookup, because this command runs again on each resume and would otherwise report a
  // bad handle every time.
  h.id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(evh_Get(a[0].i, EVH_SOUND)));
  if (!evt_Resuming(cmdWaitForSample) && a[0].i && !h) sound(a[0].i);  // reported once
  // Yields to itself: each resume looks the handle up afresh, and the wait ends once it no longer
  // resolves or the sample has stopped.
  if (h && sb_IsSamplePlaying(h)) evt_SetYield(cmdWaitForSample);
  return 0;
}

}  // namespace

int32_t ecmd_RegisterSoundCommands() {
  // After the result type comes the number of arguments, then one type for each. Both must match
  // what the command reads: SpeechQueued uses a[0] to a[4], so 5 types.
  constexpr int32_t I = EVT_INT, S = EVT_STRING, V = EVT_VOID;
  int32_t ok = 1;
  ok &= evt_ImportCommand("LoadSampleBank", cmdLoadSampleBank, I, 1, S);
  ok &= evt_ImportCommand("KillSampleBank", cmdKillSampleBank, I, 1, I);
  ok &= evt_ImportCommand("PlaySampleHandle", cmdPlaySampleHandle, I, 2, I, S);
  ok &= evt_ImportCommand("PlaySample", cmdPlaySample, I, 2, S, I);
  ok &= evt_ImportCommand("PlaySample3D", cmdPlaySample3D, I, 4, I, I, S, I);
  ok &= evt_ImportCommand("StopSample", cmdStopSample, I, 1, I);
  ok &= evt_ImportCommand("GetSampleBankHandle", cmdGetSampleBankHandle, I, 1, S);
  ok &= evt_ImportCommand("GetSampleHandle", cmdGetSampleHandle, I, 2, I, S);
  ok &= evt_ImportCommand("SpeechQueued", cmdSpeechQueued, I, 5, I, I, S, I, I);
  ok &= evt_ImportCommand("WaitForSample", cmdWaitForSample, V, 1, I);
  // The interpreter gets the address of each element, so the array has to live as long as the
  // scripts do.
  for (int i = 0; i < 8; i++) ok &= evt_ImportVariable(kSpeakerNames[i], &g_speakers[i], EVT_INT) != nullptr;
  return ok;
}
