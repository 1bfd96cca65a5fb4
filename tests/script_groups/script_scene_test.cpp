// End to end, headless: a generated scene loaded by a script that creates a character
// at a dummy, walks it to another in step mode 1, plays an animation, flies the camera
// and makes rain; the frames run until the script ends. The last frame is kept as
// script_scene.bmp.
#include <cmath>

#include "base/display.h"
#include "characters/ch_character.h"
#include "platform/d3dx.h"
#include "script/evt.h"
#include "script/evt_handle.h"
#include "tests/script_groups/group_fixture.h"
#include "tests/support/anim_stream_builder.h"
#include "tests/support/scene_writer.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_view.h"
#include "units/d3_tools/d3t_weather.h"

namespace {

// Runs one script from scene load to its last line against a real render device, then checks what
// the script left behind. The test builds meshes and animation streams in memory, writes the scene
// file, starts the script and turns the frame loop by hand. The script reports through the shared
// registers in ScriptHarness::r: handles in r0 and r1, progress marks in r3 and r2. SetUp opens
// the d3t layer after the base fixture, and TearDown closes it before the base goes.
class ScriptScene : public GroupTest {
 protected:
  bool withGl() const override { return true; }
  int width() const override { return 320; }
  int height() const override { return 240; }
  void SetUp() override {
    GroupTest::SetUp();
    d3t_Open();
  }
  void TearDown() override {
    // The rain made by the script outlives it, so it is deleted while the d3t layer is still open;
    // clearing the pointer keeps a later test from seeing a stale effect.
    if (d3t_RainEffect) d3t_DeleteRain(d3t_RainEffect);
    d3t_RainEffect = nullptr;
    d3t_Close();
    GroupTest::TearDown();
  }
  // A plain dummy gets just a name and a place on the ground plane. With camera set, the extras
  // also carry a viewpoint 80 high and the value 0.25, the same numbers the test gives MegaCam as
  // its own position and rotation.
  static SwObject dummy(const char* name, float x, float z, bool camera = false) {
    SwObject o;
    o.name = name;
    o.position[0] = x;
    o.position[2] = z;
    if (camera) {
      o.extras = true;
      o.extra1[0] = x;
      o.extra1[1] = 80.0f;
      o.extra1[2] = z;
      o.extra2[0] = 0.25f;
    }
    return o;
  }
};

TEST_F(ScriptScene, ACharacterWalksDancesAndTheCameraFliesInTheRain) {
  // The ambient colour is a global, so its three channels are copied here and written back at the
  // end of the test.
  const float saved[3] = {d3d_AmbientColor[0], d3d_AmbientColor[1], d3d_AmbientColor[2]};
  for (float& a : d3d_AmbientColor) a = 255.0f;
  D3TextureEntry* bodyTex = frame_Texture("*body", 0xffd02020u, 0xff);
  D3TextureEntry* groundTex = frame_Texture("*ground", 0xff60a060u, 0xff);
  // The body stands on y = 0 and is 60 high; the ground's top face lies at y = 0 and spans -200 to
  // 800 in x and z, so both walking dummies are above it.
  const FrameBox bodyBox = {{-10, 0, -5}, {10, 60, 5}, 0};
  D3StockMesh* body = frame_BoxMesh("mann_MANN", &bodyBox, 1, &bodyTex, 1);
  const FrameBox groundBox = {{-200, -10, -200}, {800, 0, 800}, 0};
  frame_BoxMesh("wiese", &groundBox, 1, &groundTex, 1);
  // A dance of 6 frames, and the walk: 30 frames carrying the body 2 units a frame along
  // its z axis; both for the body's vertices.
  AsbDesc dance;
  dance.name = "tanzen_MANN";
  // The streams take their vertex count from the finished mesh, so frame_BoxMesh has to run before
  // them.
  dance.vertexCount = body->vertexCount;
  dance.frames = 6;
  d3_AppendAnimStream(asb_Build(dance));
  AsbDesc walk;
  walk.name = "bewegung/gehen_MANN";
  walk.vertexCount = body->vertexCount;
  walk.frames = 30;
  // Frame f puts the root at z = 2f, so the last of the 30 frames, f = 29, stands at 58.
  walk.root = [](int f) { return D3Vector{0.0f, 0.0f, 2.0f * float(f)}; };
  D3AnimStream* walkStream = asb_Build(walk);
  walkStream->continuousRoot = 1;
  d3_AppendAnimStream(walkStream);

  SwScene scene;
  SwObject ground;
  ground.name = "wiese";
  ground.type = 4;
  ground.meshes = {"wiese"};
  SwObject cam = dummy("MegaCam", 250, -200);
  cam.type = 3;
  cam.position[1] = 80.0f;
  cam.rotation[0] = 0.25f;
  scene.roots = {cam, ground, dummy("start", 150, 100), dummy("ziel", 350, 150), dummy("camA", 200, -200, true),
                 dummy("camB", 250, -150, true)};
  // The scene has to be on disk before the remount, and both have to be done before the script
  // asks for dorf.ed3 by name.
  ASSERT_TRUE(write("dorf.ed3", scw_Scene(scene)));
  remount();
    flatGrid(d3_CurrentUniverse, 64, 10.0f);

  // The total is the sum of the groups named in the message: 16 + 62 + 41 + 10 = 129. Adding a
  // command to one of them means changing both.
  EXPECT_EQ(evt_CommandCount(), 129) << "base 16, objects 62, characters 41, sound 10";
  // r3 is set right behind the walk and r2 on the last line, so the test can tell when the walk
  // let the script go on and whether it reached its end.
  ScriptHarness::files["szene.esc"] =
      "void main() {\n"
      "  #singlestep\n"
      "  LoadScene(\"dorf.ed3\");\n"
      "  r = CreateCharacterAtDummy(\"mann_MANN\", GetObjectHandle(\"start\"), \"Hans\");\n"
      "  WalkToDummy(r, GetObjectHandle(\"ziel\"));\n"
      "  r3 = 1;\n"
      "  PlayAnimation(r, \"tanzen\", 2);\n"
      "  NewCameraFlight(700, \"camA\", \"camB\", \"\", \"\", \"\", \"\");\n"
      "  r1 = CreateRain(200);\n"
      "  r2 = 1;\n"
      "}\n";
  EvtScript* sc = evt_LoadScriptFile("szene.esc");
  ASSERT_NE(sc, nullptr);
  ASSERT_EQ(evt_RunScript(sc), 1);
  int frame = 0, walked = -1;
  // The limit of 2000 frames turns a script that hangs into a failed check below instead of an
  // endless loop.
  for (; frame < 2000 && ScriptHarness::running(sc); frame++) {
    run(1, 3);
    d3t_UpdateCamera();
    // Keeps the first frame in which r3 is set; later frames leave it alone.
    if (walked < 0 && ScriptHarness::r[3]) walked = frame;
  }
  EXPECT_FALSE(ScriptHarness::running(sc)) << "the script ends; r3 " << ScriptHarness::r[3] << ", r2 "
                                          << ScriptHarness::r[2] << ": " << ScriptHarness::last();
  EXPECT_EQ(ScriptHarness::r[2], 1);
  // From (150, 100) to (350, 150) is about 206 units, or some 103 animation frames at 2 units
  // each. A script that did not wait would set r3 almost at once, far below 50.
  EXPECT_GT(walked, 50) << "step mode 1: the script waited for the walk of 200 units";
  auto* hans = static_cast<ChCharacter*>(evh_Get(ScriptHarness::r[0], EVH_CHARACTER));
  ASSERT_NE(hans, nullptr) << ScriptHarness::last();
  // Created as "Hans" and found as "hans": the lookup does not depend on the case.
  EXPECT_EQ(ch_FindByName("hans"), hans);
  // The walk advances in steps, so the end point may miss the dummy by a little; 6 units are three
  // frames of walking.
  EXPECT_NEAR(hans->body->position.x, 350.0f, 6.0f) << "walked to the dummy";
  EXPECT_NEAR(hans->body->position.z, 150.0f, 6.0f);
  EXPECT_EQ(hans->actions, nullptr) << "the queue ran empty";
  auto* rain = static_cast<D3RainInfo*>(evh_Get(ScriptHarness::r[1], EVH_RAIN));
  ASSERT_NE(rain, nullptr);
  EXPECT_EQ(rain->capacity, 200);
  EXPECT_EQ(d3t_CameraFlight, 0) << "the flight ended before the script went on";
  ASSERT_NE(d3_ActiveCamera, nullptr);
  EXPECT_NEAR(d3_ActiveCamera->position.z, -150.0f, 1.0f) << "the camera ends at the last dummy";

  d3_Render();
  d3t_UpdateRain(rain);
  D8Surface* bb = nullptr;
  ASSERT_EQ(d3d_Device->GetBackBuffer(0, 0, &bb), D8_OK);
  EXPECT_EQ(dx_SaveSurfaceToBMP("script_scene.bmp", bb), D8_OK);
  int32_t rect[4];
  EXPECT_EQ(d3_ObjectToScreen(hans->body, rect), 1) << "the character is in view";
  // GetBackBuffer hands out a counted reference, which has to be given back.
  bb->Release();
  for (int i = 0; i < 3; i++) d3d_AmbientColor[i] = saved[i];
}

}  // namespace
