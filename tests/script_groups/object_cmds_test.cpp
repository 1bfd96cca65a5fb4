// The object group: placement words, random picks, camera and object flights,
// animations on props and the emitter setters.
#include <cmath>
#include <set>
#include <string>

#include "base/random.h"
#include "script/evt_handle.h"
#include "tests/script_groups/group_fixture.h"
#include "tests/support/anim_stream_builder.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_particles.h"
#include "units/d3/d3_textures.h"
#include "units/d3_tools/d3t_motion.h"

namespace {

class ScriptObjectCmds : public GroupTest {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    placeCamera({0, 50, -300});
    bodyMesh("prop");
  }
  D3SceneObject* prop(const char* name, D3Vector at = {0, 0, 0}) { return anim_Mesh(name, "prop", at); }
  int32_t handle(D3SceneObject* o) { return evh_For(EVH_OBJECT, o); }
};

// SetPos reads the bits of its arguments as floats: the integer 10 becomes about 1.4e-44, while
// 2.5 and 3.0 arrive intact. MoveObject is given integers and reaches exactly those coordinates.
TEST_F(ScriptObjectCmds, SetPosTakesTheWordsAsTheyAreWhileMoveObjectConvertsIntegers) {
  D3SceneObject* a = prop("a");
  D3SceneObject* b = prop("b");
  ScriptHarness::r[0] = handle(a);
  ScriptHarness::r[1] = handle(b);
  ASSERT_NE(start("void main() { SetPos(r, 10, 2.5, 3.0); MoveObject(r1, 10, 20, 30, 1); }"), nullptr);
  EXPECT_NE(a->position.x, 10.0f) << "an integer word is not a float";
  EXPECT_EQ(a->position.y, 2.5f);
  EXPECT_EQ(a->position.z, 3.0f);
  // SetPos acts at once, but MoveObject travels, so frames have to pass before b is checked.
  run(20);
  EXPECT_NEAR(b->position.x, 10.0f, 1e-3f);
  EXPECT_NEAR(b->position.y, 20.0f, 1e-3f);
  EXPECT_NEAR(b->position.z, 30.0f, 1e-3f);
}

TEST_F(ScriptObjectCmds, RandomPicksComeFromTheFirst32Matches) {
  std::set<D3SceneObject*> first, later;
  // tree0 to tree31 go into the first set and tree32 to tree39 into the other. This relies on the
  // search meeting objects in the order they were created.
  for (int i = 0; i < 40; i++) {
    D3SceneObject* o = prop(("tree" + std::to_string(i)).c_str());
    (i < 32 ? first : later).insert(o);
  }
  prop("bush");
  // A fixed seed makes the 300 picks the same on each run.
  rnd_Seed(7);
  std::set<D3SceneObject*> seen;
  for (int n = 0; n < 300; n++) {
    ASSERT_NE(start("void main() { r = GetRndObjectHandle(\"tree\"); }"), nullptr);
    auto* o = static_cast<D3SceneObject*>(evh_Get(ScriptHarness::r[0], EVH_OBJECT));
    ASSERT_NE(o, nullptr);
    seen.insert(o);
  }
  for (D3SceneObject* o : seen) EXPECT_TRUE(first.count(o)) << o->name << " lies beyond the first 32";
  // 300 picks over 32 objects are about nine each, so more than 20 different ones is a loose bound
  // that still catches a pick stuck on a few.
  EXPECT_GT(seen.size(), 20u) << "the picks spread over the matches";
  // A text without a match and an empty text both give 0; the empty one must not match every
  // object.
  ASSERT_NE(start("void main() { r = GetRndObjectHandle(\"oak\"); r1 = GetRndObjectHandle(\"\"); }"), nullptr);
  EXPECT_EQ(ScriptHarness::r[0], 0);
  EXPECT_EQ(ScriptHarness::r[1], 0);
}

// cam1 exists and nowhere does not: one missing name cancels the whole flight. The flight state
// then stays 0, so step mode 1 has nothing to wait for and the script reaches r = 1.
TEST_F(ScriptObjectCmds, CameraFlightWithAMissingDummyReportsAndGoesOn) {
  anim_Point("cam1", {0, 50, 0});
  ASSERT_NE(start("void main() { #singlestep CameraFlight(1000, \"cam1\", \"nowhere\"); r = 1; }"), nullptr);
  ScriptHarness::step(3);
  EXPECT_TRUE(ScriptHarness::logged("CameraFlight(): Could not find one or few dummies"));
  EXPECT_EQ(ScriptHarness::r[0], 1) << "the script goes on";
  EXPECT_EQ(d3t_CameraFlight, 0);
}

TEST_F(ScriptObjectCmds, ObjectFlightSkipsMissingNamesAndWaitsForTheFlight) {
  D3SceneObject* bird = prop("bird");
  prop("p1", {100, 0, 0});
  prop("p2", {100, 0, 100});
  ScriptHarness::r[0] = handle(bird);
  // The missing name and the two empty ones add no key, so the flight gets key 0, p1 and p2.
  EvtScript* sc = start(
      "void main() { #singlestep ObjectFlight(r, 1400, \"p1\", \"gone\", \"p2\", \"\", \"\"); r1 = 1; }");
  ASSERT_NE(sc, nullptr);
  ASSERT_NE(bird->anim, nullptr) << "the flight starts through the objects that exist";
  EXPECT_EQ(bird->anim->count, 3) << "key 0 and the two found objects, no gap";
  EXPECT_EQ(ScriptHarness::r[1], 1) << "no camera flight runs: the script goes on";
  // It waits on the camera-flight state.
  d3t_EndCameraMotion();
  // Set by hand with no camera moving, which shows that the wait looks at this variable and not at
  // the bird's own flight. Setting it back to 0 is enough to release the script.
  d3t_CameraFlight = 1;
  ASSERT_NE(start("void main() { #singlestep ObjectFlight(r, 1400, \"p1\", \"\", \"\", \"\", \"\"); r3 = 1; }"),
            nullptr);
  EXPECT_EQ(ScriptHarness::r[3], 0) << "waits while the flight state is set";
  d3t_CameraFlight = 0;
  ScriptHarness::step(3);
  EXPECT_EQ(ScriptHarness::r[3], 1);
  // Without the object: the message, no wait.
  ASSERT_NE(start("void main() { #singlestep ObjectFlight(0, 1400, \"p1\", \"\", \"\", \"\", \"\"); r2 = 1; }"),
            nullptr);
  ScriptHarness::step(3);
  EXPECT_TRUE(ScriptHarness::logged("ObjectFlight(): Could not find object"));
  EXPECT_EQ(ScriptHarness::r[2], 1);
}

TEST_F(ScriptObjectCmds, AnimationsOnPropsAndDetachingByName) {
  AsbDesc d;
  d.name = "wave";
  d.vertexCount = 8;
  d.frames = 4;
  d3_AppendAnimStream(asb_Build(d));
  D3SceneObject* flag1 = prop("flag_1");
  D3SceneObject* flag2 = prop("flag_2");
  D3SceneObject* other = prop("banner");
  ScriptHarness::r[1] = handle(flag1);
  ASSERT_NE(start("void main() { r = AttachAnimLoopedToAll(\"flag\", \"wave\", 0, 0); }"),
            nullptr);
  EXPECT_EQ(ScriptHarness::r[0], 2);
  // An object counts as playing when any slot of its first level of detail holds a stream.
  auto plays = [](D3SceneObject* o) {
    for (const D3AnimSlot& s : o->draw->lod[0].slots)
      if (s.stream) return true;
    return false;
  };
  EXPECT_TRUE(plays(flag1) && plays(flag2));
  EXPECT_FALSE(plays(other));
  ASSERT_NE(start("void main() { DetachAnimFromAll(\"\"); }"), nullptr);
  EXPECT_TRUE(plays(flag1) && plays(flag2)) << "an empty text names nothing";
  // _2 stands at the end of flag_2, so a name matches by any part of it, not just by its start.
  ASSERT_NE(start("void main() { DetachAnimFromAll(\"_2\"); }"), nullptr);
  EXPECT_TRUE(plays(flag1));
  EXPECT_FALSE(plays(flag2));
  ASSERT_NE(start("void main() { AttachAnimLooped(r1, \"nosuch\", 0); }"), nullptr);
  EXPECT_TRUE(ScriptHarness::logged("AttachAnimLooped(): Could not find animation-file..."));
}

TEST_F(ScriptObjectCmds, EmitterSettersFillTheParameterBlock) {
  D3SceneObject* fire = prop("fire");
  frame_Texture("funke", 0xffffffffu, 0xff);
  ScriptHarness::r[0] = handle(fire);
  ASSERT_NE(start("void main() { r1 = CreateEmitter(1, r, 50, 4, \"funke\", 3, 1); }"), nullptr);
  auto* ps = static_cast<D3ParticleSystem*>(evh_Get(ScriptHarness::r[1], EVH_PARTICLES));
  ASSERT_NE(ps, nullptr);
  // Refers into the live record, so the checks after the second script see its changes. It must
  // not be read once KillEmitter has run.
  const D3ParticleParams& p = ps->params;
  EXPECT_EQ(p.kind, 1);
  EXPECT_EQ(p.spawn[1], 50.0f);
  EXPECT_EQ(p.lifeEnd, 180);
  EXPECT_EQ(p.flags, D3PAR_FIRSTAGE);
  EXPECT_EQ(ps->baseSize, 4.0f);
  // One call for each group of settings, with values that differ enough to show an argument
  // landing in the wrong field.
  ASSERT_NE(start("void main() {"
                  " SetEmitterAmplitude(r1, 100, 200, 300, 400, 50);"
                  " SetEmitterDirection(r1, 0, 250, -100);"
                  " SetEmitterAcceleration(r1, 0, -981, 0);"
                  " SetEmitterPlane(r1, 50, 50, 50, -20);"
                  " SetEmitterTimeAndAlpha(r1, 5, 10, 15, 128);"
                  " SetEmitterColor(r1, 255, 128, 1, 7);"
                  " SetEmitterFlags(r1, 25, 3, 0, 1, 1, 1);"
                  " TriggerEmitter(r1); }"),
            nullptr);
  // Amplitudes and directions are given in hundredths: 300 becomes 3.0, 50 becomes 0.5 and 250
  // becomes 2.5.
  EXPECT_EQ(p.wobbleAmp[2], 3.0f);
  EXPECT_EQ(p.alphaWobbleAmp, 0.5f);
  EXPECT_EQ(p.direction.y, 2.5f);
  EXPECT_EQ(p.direction.z, -1.0f);
  // Acceleration is in thousandths instead, so -981 becomes -0.981; the plane's -20 below is taken
  // unscaled.
  EXPECT_FLOAT_EQ(p.acceleration.y, -0.981f);
  EXPECT_EQ(p.limit, -20.0f);
  // The third time value replaces the 180 left by CreateEmitter.
  EXPECT_EQ(p.lifeEnd, 15);
  EXPECT_EQ(p.baseAlpha, 128.0f);
  // Colours are stored blue first, so the script's first value, 255, lands in index 2 and its
  // third, 1, in index 0.
  EXPECT_EQ(p.colourBase[2], 255);  // red
  EXPECT_EQ(p.colourBase[0], 1);    // blue
  EXPECT_EQ(p.colourMask, 7);
  // The script's 25 is a percentage.
  EXPECT_EQ(p.burstFraction, 0.25f);
  // The 3 comes from SetEmitterFlags as it is, and D3PAR_FIRSTAGE from the creation must be gone.
  EXPECT_EQ(p.flags, 3 | D3PAR_RANDOMAGE | D3PAR_BURST) << "init fill cleared, rebirth fill and trigger set";
  EXPECT_EQ(p.flags2, D3PAR_FINITE | D3PAR_BURSTOK);
  // A killed emitter: every setter reports with its own message and nothing else happens.
  ASSERT_NE(start("void main() { r2 = KillEmitter(r1); r3 = SetEmitterSize(r1, 1, 2, 3); }"), nullptr);
  EXPECT_EQ(ScriptHarness::r[2], 1);
  EXPECT_EQ(ScriptHarness::r[3], 0);
  EXPECT_TRUE(ScriptHarness::logged("SetEmitterSize: invalid handle..."));
}

TEST_F(ScriptObjectCmds, TheBloodEffectRunsUntilKilled) {
  D3SceneObject* victim = prop("victim");
  frame_Texture("blut", 0xffff0000u, 0xff);
  ScriptHarness::r[0] = handle(victim);
  ASSERT_NE(start("void main() { r1 = CreateParticle(r); }"), nullptr);
  auto* ps = static_cast<D3ParticleSystem*>(evh_Get(ScriptHarness::r[1], EVH_PARTICLES));
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(ps->count, 100);
  EXPECT_FLOAT_EQ(ps->particles[10].wobble[1], 1.6f);
  // Steps the effect by hand on a made-up clock, 57 calls from 1001 to 1393, so no frames are
  // needed. Each must return 1, as the effect has no end of its own in that time.
  for (uint32_t t = 1; t < 400; t += 7) ASSERT_EQ(ps->step(ps, 1000 + t), 1);
  // The victim stands at height 0, and no particle may sink below it.
  for (int i = 0; i < ps->count; i++) ASSERT_GE(ps->particles[i].position.y, 0.0f) << i;
  // The first kill ends the handle, so the second is the one that reports.
  ASSERT_NE(start("void main() { KillParticle(r1); KillParticle(r1); }"), nullptr);
  EXPECT_TRUE(ScriptHarness::logged("ecmd_KillParticle: invalid handle..."));
  EXPECT_EQ(evh_Get(ScriptHarness::r[1], EVH_PARTICLES), nullptr);
}

}  // namespace
