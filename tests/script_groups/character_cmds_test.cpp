// The character group: camera views by name, waiting on the queue in step mode 1,
// blocked dummies and a character deleted under a waiting script.
#include <string>

#include "characters/ch_walk.h"
#include "script/evt_handle.h"
#include "tests/script_groups/group_fixture.h"
#include "units/d3/d3_engine.h"

namespace {

class ScriptCharacterCmds : public GroupTest {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    placeCamera({0, 50, -300});
    stream("tanzen", "MANN", 4);
  }
  ChCharacter* man(D3Vector at = {0, 0, 0}) { return make("mann_MANN", at); }
  static int32_t handle(ChCharacter* c) { return evh_For(EVH_CHARACTER, c); }
  static int32_t handle(D3SceneObject* o) { return evh_For(EVH_OBJECT, o); }
};

// The lower-case name must leave the camera where it was. The second script differs only in case,
// which proves that the spelling alone made the first one fail.
TEST_F(ScriptCharacterCmds, CameraViewNamesAreExact) {
  ChCharacter* c = man({100, 0, 0});
  // A script knows a character only by its handle number, which the tests pass in through the
  // shared variable r.
  ScriptHarness::r[0] = handle(c);
  const D3Vector before = d3_ActiveCamera->position;
  ASSERT_NE(start("void main() { SetCharacterCamera(r, \"closeup\"); }"), nullptr);
  EXPECT_EQ(d3_ActiveCamera->position.x, before.x);
  EXPECT_EQ(d3_ActiveCamera->position.z, before.z);
  ASSERT_NE(start("void main() { SetCharacterCamera(r, \"CLOSEUP\"); }"), nullptr);
  EXPECT_NE(d3_ActiveCamera->position.x, before.x) << "the close-up view moves the camera to the character";
}

TEST_F(ScriptCharacterCmds, AnEndlessPlayWaitsUntilTheCharacterIsStopped) {
  ChCharacter* c = man();
  ScriptHarness::r[0] = handle(c);
  // #singlestep turns on step mode 1, where PlayAnimation holds the script until the character's
  // queue is empty. A count of -1 never empties it, so r1 stays 0.
  ASSERT_NE(start("void main() { #singlestep PlayAnimation(r, \"tanzen\", -1); r1 = 1; }"), nullptr);
  run(40);
  EXPECT_EQ(ScriptHarness::r[1], 0) << "the queue never runs empty";
  ASSERT_NE(c->actions, nullptr);
  // A second script empties the queue while the first still waits; r1 turns 1 because the first
  // one then resumes.
  ASSERT_NE(start("void main() { StopCharacter(r); }"), nullptr);
  run(40);
  EXPECT_EQ(c->actions, nullptr);
  EXPECT_EQ(ScriptHarness::r[1], 1);
  // In step mode 0 the command only queues.
  ASSERT_NE(start("void main() { PlayAnimation(r, \"tanzen\", -1); r2 = 1; }"), nullptr);
  // No frames are run here: start() has already stepped the script past the command.
  EXPECT_EQ(ScriptHarness::r[2], 1);
  EXPECT_NE(c->actions, nullptr);
}

TEST_F(ScriptCharacterCmds, ADeletedCharacterEndsTheWait) {
  ChCharacter* c = man();
  ScriptHarness::r[0] = handle(c);
  ASSERT_NE(start("void main() { #singlestep PlayAnimation(r, \"tanzen\", -1); r1 = 1; }"), nullptr);
  run(5);
  EXPECT_EQ(ScriptHarness::r[1], 0);
  // Deleted directly, not by a script command, while the script still waits on it. The wait must
  // end although there is no queue left to look at.
  ch_Delete(c);
  EXPECT_EQ(evh_Get(ScriptHarness::r[0], EVH_CHARACTER), nullptr) << "the record-freed hook ends the handle";
  run(3);
  EXPECT_EQ(ScriptHarness::r[1], 1);
}

TEST_F(ScriptCharacterCmds, BlockedDummies) {
  flatGrid(d3_CurrentUniverse, 64, 10.0f);
  D3SceneObject* seat = anim_Point("seat", {100, 0, 100});
  D3SceneObject* free = anim_Point("free", {300, 0, 300});
  // The sitter is 5 off the seat on both axes, a distance of about 7.1 and so within the 10 asked
  // for. The walker at the origin is far from both dummies.
  ChCharacter* sitter = man({105, 0, 95});
  ChCharacter* walker = man({0, 0, 0});
  ScriptHarness::r[0] = handle(walker);
  ScriptHarness::r[1] = handle(seat);
  ScriptHarness::r[2] = handle(free);
  evt_SetContext(-1);
  ASSERT_NE(start("void main() { r3 = DummyBlocked(r1, 10); }"), nullptr);
  EXPECT_EQ(ScriptHarness::r[3], handle(sitter));
  ASSERT_NE(start("void main() { WalkToDummyVerified(r, r1, 10); }"), nullptr);
  EXPECT_TRUE(ScriptHarness::logged("WalkToDummyVerified(): dummy blocked"));
  EXPECT_EQ(walker->actions, nullptr) << "a blocked dummy queues nothing";
  ASSERT_NE(start("void main() { r3 = DummyBlocked(r2, 10); }"), nullptr);
  EXPECT_EQ(ScriptHarness::r[3], 0);
  // A walker counts by its target.
  ASSERT_NE(start("void main() { WalkToDummy(r, r2); r3 = DummyBlocked(r2, 10); }"), nullptr);
  // No frame has run since WalkToDummy, so the walker still stands at the origin; only its target
  // can make the dummy count as blocked.
  EXPECT_EQ(ScriptHarness::r[3], handle(walker));
  ch_ClearActions(walker);
  // Characters of another building or universe do not block.
  sitter->building = 12;
  ASSERT_NE(start("void main() { r3 = DummyBlocked(r1, 10); }"), nullptr);
  EXPECT_EQ(ScriptHarness::r[3], 0) << "another building";
  // Put back to its first value, so that the next 0 can only come from the change of universe.
  sitter->building = -1;
  ASSERT_EQ(ch_MoveCharacter2Universe(sitter, &d3_Universes[3]), 1);
  ASSERT_NE(start("void main() { r3 = DummyBlocked(r1, 10); }"), nullptr);
  EXPECT_EQ(ScriptHarness::r[3], 0) << "another universe";
}

// 63 characters is the longest name accepted. With 64 the command reports and queues nothing,
// which the empty action list shows before the shorter name is tried.
TEST_F(ScriptCharacterCmds, CallbackNamesMustFitTheActionPayload) {
  ChCharacter* c = man();
  ScriptHarness::r[0] = handle(c);
  const std::string fits(63, 's'), tooLong(64, 's');
  ASSERT_NE(start("void main() { PlayAnimationScript(r, \"tanzen\", 1, 2, \"" + tooLong + "\"); }"), nullptr);
  EXPECT_TRUE(ScriptHarness::logged("PlayCharacterAniScript(): script name too long"));
  EXPECT_EQ(c->actions, nullptr);
  ASSERT_NE(start("void main() { PlayAnimationScript(r, \"tanzen\", 1, 2, \"" + fits + "\"); }"), nullptr);
  ASSERT_NE(c->actions, nullptr) << ScriptHarness::last();
  EXPECT_EQ(c->actions->type, CH_ACT_PLAY);
  // The script passes count 1 and frame 2. Count 1 has nothing above its low byte, so replacing
  // that byte with the frame leaves 2, while data[1] keeps the plain count.
  EXPECT_EQ(c->actions->data[0], 2) << "the count with its low byte replaced by the frame byte";
  EXPECT_EQ(c->actions->data[1], 1);
  EXPECT_NE(c->actions->frameCallback, nullptr);
}

TEST_F(ScriptCharacterCmds, AScriptCallbackStartsInTheQueuedContext) {
  ChCharacter* c = man();
  ScriptHarness::r[0] = handle(c);
  ScriptHarness::files["cb.esc"] = "void main(int v) { r2 = v; }\n";
  evt_SetContext(7);
  ASSERT_NE(start("void main() { PlayAnimationScriptInt(r, \"tanzen\", 1, 0, \"cb.esc\", 42); }", 7), nullptr);
  ASSERT_NE(c->actions, nullptr) << ScriptHarness::last();
  // Called by hand, so the test does not depend on the animation reaching a frame. The script
  // updates that follow run cb.esc, which copies its argument 42 into r2.
  c->actions->frameCallback(c->actions);
  ScriptHarness::step(5);
  EXPECT_EQ(ScriptHarness::r[2], 42);
}

TEST_F(ScriptCharacterCmds, AttachObjectTakesOnlyTheThreeSlotNames) {
  ChCharacter* c = man();
  bodyMesh("krug");
  ScriptHarness::r[0] = handle(c);
  // The unknown name goes first, while all three slots are empty, so an object attached to the
  // wrong place would show.
  ASSERT_NE(start("void main() { AttachObject(r, \"d3_Foot\", \"krug\"); }"), nullptr);
  EXPECT_EQ(c->rightHand, nullptr);
  EXPECT_EQ(c->leftHand, nullptr);
  EXPECT_EQ(c->head, nullptr);
  ASSERT_NE(start("void main() { AttachObject(r, \"d3_RightHand\", \"krug\"); }"), nullptr);
  EXPECT_NE(c->rightHand, nullptr);
}

TEST_F(ScriptCharacterCmds, CreatingAtADummyNamesAndTurnsTheCharacter) {
  D3SceneObject* door = anim_Point("door", {40, 0, 60});
  door->rotation = {0, 0.7f, 0};
  door->flagsA |= D3A_DIRTY;
  ScriptHarness::r[0] = handle(door);
  // The script creates this character without make(), so its mesh has to be registered here.
  bodyMesh("mann_MANN");
  ASSERT_NE(start("void main() { r1 = CreateCharacterAtDummy(\"mann_MANN\", r, \"Hans\"); r2 = GetCharacterHandle(\"hans\"); r3 = CharacterCount(); }", 4),
            nullptr);
  auto* c = static_cast<ChCharacter*>(evh_Get(ScriptHarness::r[1], EVH_CHARACTER));
  ASSERT_NE(c, nullptr) << ScriptHarness::last();
  // Created as Hans and looked up as hans: unlike the camera view names, character names match
  // without regard to case.
  EXPECT_EQ(ScriptHarness::r[2], ScriptHarness::r[1]) << "one handle per character";
  EXPECT_EQ(ScriptHarness::r[3], 1);
  EXPECT_EQ(c->room, 4) << "the script's context";
  EXPECT_NEAR(c->body->position.x, 40.0f, 1e-3f);
  EXPECT_NEAR(c->body->position.z, 60.0f, 1e-3f);
  EXPECT_NEAR(c->body->rotation.y, 0.7f, 1e-4f) << "faces the dummy's way";
}

}  // namespace
