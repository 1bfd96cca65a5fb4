// Made-up, stale and wrong-kind handles for every kind: the command's own message
// (or "Invalid handle: N"), the value 0, and nothing changed.
#include <string>
#include <vector>

#include "script/evt_handle.h"
#include "tests/script_groups/group_fixture.h"
#include "units/d3/d3_objects.h"
#include "units/d3_tools/d3t_weather.h"

namespace {

class ScriptBadHandles : public GroupTest {};

// Runs each command with each bad handle of its kind, 60 calls in all, and checks the message, the
// result and finally that the live records are untouched.
TEST_F(ScriptBadHandles, EveryKindRefusesWhatIsNotItsLiveRecord) {
  placeCamera({0, 50, -300});
  bodyMesh("prop");
  ChCharacter* keep = make("mann_MANN");
  D3SceneObject* prop = anim_Mesh("prop", "prop", {5, 6, 7});
  // The two live handles double as wrong-kind input for the other kinds.
  const int32_t liveChar = evh_For(EVH_CHARACTER, keep);
  const int32_t liveObj = evh_For(EVH_OBJECT, prop);
  // Stale handles: records that were freed.
  ChCharacter* gone = make("mann_MANN");
  // The handle has to be taken while the record is alive; after the delete only the number is left
  // to test with.
  const int32_t staleChar = evh_For(EVH_CHARACTER, gone);
  ch_Delete(gone);
  D3SceneObject* old = anim_Mesh("old", "prop", {0, 0, 0});
  const int32_t staleObj = evh_For(EVH_OBJECT, old);
  d3_RemoveObject(old);
  D3RainInfo* rain = d3t_CreateRain(10);
  const int32_t staleRain = evh_For(EVH_RAIN, rain);
  d3t_DeleteRain(rain);
  // The handles must be dead before the loop, or a refusal below would prove nothing about stale
  // ones.
  ASSERT_EQ(evh_Get(staleChar, EVH_CHARACTER), nullptr);
  ASSERT_EQ(evh_Get(staleObj, EVH_OBJECT), nullptr);
  ASSERT_EQ(evh_Get(staleRain, EVH_RAIN), nullptr);
  const int32_t madeUp = 0x7ABC1234;

  struct Case {
    std::string call;     // with @ for the handle
    std::string message;  // empty: "Invalid handle: N"
  };
  // SetCharacterToDummy gets a live object as its second argument, so the character handle is the
  // one at fault.
  const std::vector<Case> characterCases = {
      {"KillCharacter(@)", ""},
      {"PlayAnimation(@, \"x\", 1)", "PlayCharacterAni(): invalid character or dummy"},
      {"StopCharacter(@)", "StopCharacter(): Invalid character"},
      {"KillCharacterAnimations(@)", "DeleteCharacterAnimations(): Invalid character"},
      {"CharacterIdle(@)", "CharacterIdle(): Invalid character"},
      {"SetCharacterToDummy(@, " + std::to_string(liveObj) + ")", "SetCharacterToDummy(): invalid character or dummy"},
      {"SetLowPoly(@, 1)", "SetLowPoly(): invalid character or dummy"},
      {"GiveObject(@, \"prop\")", ""},
  };
  const std::vector<Case> objectCases = {
      {"KillObject(@)", "ecmd_KillObject: Could not find object to kill..."},
      {"SetPos(@, 1.0, 2.0, 3.0)", "ecmd_SetPos: Could not find object to set pos..."},
      {"MoveObject(@, 1, 2, 3, 4)", "ecmd_MoveObject: Could not find object to move..."},
      {"SetBlocked(@, 1)", "SetBlocked: Illegal object..."},
      {"RenameObject(@, \"z\")", ""},
      {"DummyBlocked(@, 10)", "DummyBlocked(): invalid dummy"},
      {"CreateCharacterAtDummy(\"mann_MANN\", @, \"x\")", "CreateCharacterAtDummy(): invalid dummy"},
  };
  const std::vector<Case> particleCases = {
      {"KillEmitter(@)", "KillEmitter: invalid handle..."},
      {"SetEmitterVelocity(@, 1, 2, 3)", "SetEmitterVelocity: invalid handle..."},
      {"SetParticlePos(@, 1, 2, 3)", "SetParticlePos: invalid handle..."},
  };
  const std::vector<Case> bankCases = {{"KillSampleBank(@)", ""}, {"GetSampleHandle(@, \"x\")", ""}};
  const std::vector<Case> soundCases = {{"StopSample(@)", ""}};
  const std::vector<Case> rainCases = {{"DeleteRain(@)", ""}};

  struct Kind {
    const char* name;
    const std::vector<Case>* cases;
    // Only characters, objects and rain have a stale entry, as those are the records freed above;
    // the other kinds get a made-up handle and one of another kind.
    std::vector<int32_t> bad;  // made-up, stale, another kind's live handle
  };
  const Kind kinds[] = {
      {"character", &characterCases, {madeUp, staleChar, liveObj}},
      {"object", &objectCases, {madeUp, staleObj, liveChar}},
      {"particles", &particleCases, {madeUp, liveObj}},
      {"bank", &bankCases, {madeUp, liveChar}},
      {"sound", &soundCases, {madeUp, liveObj}},
      {"rain", &rainCases, {madeUp, staleRain, liveChar}},
  };
  // Taken after gone was deleted. CreateCharacterAtDummy is among the commands, so a character
  // made in spite of the bad dummy would raise the count.
  const int charactersBefore = ch_Count(d3_CurrentUniverse, 1);
  for (const Kind& k : kinds)
    for (const Case& c : *k.cases)
      for (int32_t h : k.bad) {
        // Each call holds a single @, so one replacement is enough: with madeUp, KillEmitter(@)
        // becomes KillEmitter(2059145780).
        std::string call = c.call;
        call.replace(call.find('@'), 1, std::to_string(h));
        // Starting from 99 makes the 0 meaningful: it can only come from the command's result
        // being assigned.
        ScriptHarness::r[0] = 99;
        ASSERT_NE(start("void main() { r = " + call + "; }"), nullptr) << call;
        const std::string msg = c.message.empty() ? "Invalid handle: " + std::to_string(h) : c.message;
        EXPECT_TRUE(ScriptHarness::logged(msg)) << k.name << ": " << call << " should report " << msg;
        EXPECT_EQ(ScriptHarness::r[0], 0) << k.name << ": " << call;
        // Each pass loads another script, so they are dropped here instead of piling up over the
        // loop.
        evt_UnloadAllScripts();
      }
  EXPECT_EQ(ch_Count(d3_CurrentUniverse, 1), charactersBefore);
  // liveObj went to character, particle and sound commands and liveChar to object, bank and rain
  // commands. Both handles must still lead to the same records.
  EXPECT_EQ(evh_Get(liveChar, EVH_CHARACTER), keep);
  EXPECT_EQ(evh_Get(liveObj, EVH_OBJECT), prop);
  EXPECT_STREQ(prop->name, "prop");
  EXPECT_EQ(prop->position.x, 5.0f);
  EXPECT_EQ(prop->flagsC & 0x04, 0);
}

}  // namespace
