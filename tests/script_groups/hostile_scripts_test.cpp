// A script that kills a character's body, or a universe deleted or cleared under its
// characters: the body is never freed under a living character, and a character whose
// universe goes ends with it, so every later character command reports its handle.
#include <string>
#include <vector>

#include "script/evt_handle.h"
#include "tests/script_groups/group_fixture.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"

namespace {

class HostileScripts : public GroupTest {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    placeCamera({0, 50, -300});
    stream("tanzen", "MANN", 4);
    bodyMesh("krug");
  }
  static int32_t handle(ChCharacter* c) { return evh_For(EVH_CHARACTER, c); }
  // Tells whether the script loaded and started. It then unloads every script, also those from
  // earlier start() calls, so nothing may be left waiting on purpose; the variables and the log
  // can still be read afterwards.
  bool runs(const std::string& body) {
    const bool ok = start("void main() { " + body + " }") != nullptr;
    evt_UnloadAllScripts();
    return ok;
  }
};

TEST_F(HostileScripts, ABodyIsNeverKilledUnderItsCharacter) {
  ChCharacter* c = make("mann_MANN", {20, 0, 20});
  ASSERT_NE(c->body, nullptr);
  D3SceneObject* const body = c->body;
  const std::string name = body->name;
  ScriptHarness::r[0] = handle(c);
  // The endless play keeps the body in use, so the frames run inside the loop would stumble over a
  // body that had been freed.
  ASSERT_NE(start("void main() { PlayAnimation(r, \"tanzen\", -1); }"), nullptr);
  // Three routes to the same object: by its name, through the character, and as a sub-object of
  // itself. The guard has to hold whichever way the handle was obtained.
  const std::vector<std::string> paths = {
      "GetObjectHandle(\"" + name + "\")",
      "GetCharacterSubObjectHandle(r, \"" + name + "\")",
      "GetSubObjectHandle(GetObjectHandle(\"" + name + "\"), \"" + name + "\")",
  };
  for (const std::string& path : paths) {
    // r1 keeps the handle taken before the kill, so the test can check below that the refused kill
    // did not end it.
    ASSERT_TRUE(runs("r1 = " + path + "; KillObject(" + path + ");")) << path;
    ASSERT_NE(ScriptHarness::r[1], 0) << path << " finds the body";
    EXPECT_TRUE(ScriptHarness::logged("ecmd_KillObject: Could not find object to kill...")) << path;
    ASSERT_TRUE(runs("ReplaceObject(" + path + ", \"krug\");")) << path;
    EXPECT_TRUE(ScriptHarness::logged("ecmd_ReplaceObject: Could not find object to replace...")) << path;
    EXPECT_EQ(c->body, body) << path;
    EXPECT_EQ(evh_Get(ScriptHarness::r[1], EVH_OBJECT), body) << path << ": the handle lives on";
    run(3);
  }
  // What the character holds may go; the hand forgets it.
  ASSERT_TRUE(runs("AttachObject(r, \"d3_RightHand\", \"krug\");"));
  ASSERT_NE(c->rightHand, nullptr);
  const std::string held = c->rightHand->name;
  ASSERT_TRUE(runs("KillObject(GetCharacterSubObjectHandle(r, \"" + held + "\"));"));
  // The slot has to be cleared together with the object, or the next frames would follow a pointer
  // to a freed record.
  EXPECT_EQ(c->rightHand, nullptr);
  run(3);
  ASSERT_TRUE(runs("r2 = CharacterIdle(r); StopCharacter(r); AttachObject(r, \"d3_RightHand\", \"krug\");"));
  EXPECT_NE(c->rightHand, nullptr);
  EXPECT_EQ(c->body, body);
}

TEST_F(HostileScripts, AUniverseGoesWithItsCharacters) {
  const std::vector<std::string> commands = {
      "KillCharacter(@)",          "PlayAnimation(@, \"tanzen\", 1)", "StopCharacter(@)",
      "KillCharacterAnimations(@)", "CharacterIdle(@)",                "SetLowPoly(@, 1)",
      "GiveObject(@, \"krug\")",     "GetCharacterSubObjectHandle(@, \"x\")", "SetCharacterTransperancy(@, 9)",
      "LookAtCharacter(@, @)",     "FindInCharacterName(@, \"a\")",   "CharacterSitting(@)",
  };
  // In the first round three characters move to universe 3, which is deleted while keep stays in
  // the current one. In the second round nobody moves and the current universe is cleared, so keep
  // goes as well.
  for (const bool current : {false, true}) {
    SCOPED_TRACE(current ? "cleared current universe" : "deleted other universe");
    ChCharacter* keep = make("mann_MANN", {-50, 0, 0});
    std::vector<int32_t> handles;
    for (int i = 0; i < 3; i++) {
      ChCharacter* c = make("mann_MANN", {float(i * 30), 0, 0});
      // Each character holds an object and has an endless animation queued, so the teardown has
      // more than a bare body to deal with.
      ASSERT_EQ(ch_AttachObject(c, CH_HAND_RIGHT, "krug"), 1);
      ASSERT_NE(ch_QueuePlayAnimation(c, "tanzen", -1), 0);
      if (!current) {
        ASSERT_EQ(ch_MoveCharacter2Universe(c, &d3_Universes[3]), 1);
      }
      handles.push_back(handle(c));
    }
    const int32_t kept = current ? 0 : handle(keep);
    if (current) d3_ClearUniverse();
    else
      ASSERT_EQ(d3_DeleteUniverse(3), 1);
    for (int32_t h : handles) EXPECT_EQ(evh_Get(h, EVH_CHARACTER), nullptr) << h;
    EXPECT_EQ(ch_Count(3, 1), 0);
    if (!current) {
      EXPECT_EQ(evh_Get(kept, EVH_CHARACTER), keep) << "another universe's character stays";
    }
    // Frames run before and after the commands, so that a leftover reference to a freed character
    // would be used.
    run(3);
    for (const std::string& command : commands)
      for (int32_t h : handles) {
        std::string call = command;
        // Replaces every @, since LookAtCharacter has two; with handle 5 it becomes
        // LookAtCharacter(5, 5). The loop ends because a number never contains an @.
        for (size_t at; (at = call.find('@')) != std::string::npos;) call.replace(at, 1, std::to_string(h));
        ScriptHarness::r[0] = 99;
        ASSERT_TRUE(runs("r = " + call + ";")) << call;
        EXPECT_EQ(ScriptHarness::r[0], 0) << call;
        // The commands word their messages differently; leaving off the first letter matches both
        // Invalid and invalid.
        EXPECT_TRUE(ScriptHarness::logged("Invalid handle: " + std::to_string(h)) || ScriptHarness::logged("nvalid"))
            << call << ": " << ScriptHarness::last();
      }
    run(3);
    // Only the first round leaves keep alive. In the second it went with the universe, and
    // deleting it again would free it twice.
    if (!current) ch_Delete(keep);
  }
}

}  // namespace
