/*
 * Passes records freed by the engine, the characters and sound to evh_RemoveRecord, and registers
 * the three command groups once those hooks are set.
 */
#include "script/groups/ecmd_groups.h"

#include "characters/ch_notice_hooks.h"
#include "script/evt_handle.h"
#include "sound/snd_notice_hooks.h"
#include "units/d3/d3_notice_hooks.h"

void ecmd_InstallRecordHooks() {
  d3_NoticeHooks.recordFreed = [](void* record) { evh_RemoveRecord(record); };
  ch_NoticeHooks.recordFreed = [](ChCharacter* c) { evh_RemoveRecord(c); };
  snd_NoticeHooks.recordFreed = [](void* record) { evh_RemoveRecord(record); };
}

int32_t ecmd_RegisterGameCommands() {
  ecmd_InstallRecordHooks();
  int32_t ok = ecmd_RegisterObjectCommands();
  // &= still runs the later groups after one has failed.
  ok &= ecmd_RegisterCharacterCommands();
  ok &= ecmd_RegisterSoundCommands();
  return ok;
}
