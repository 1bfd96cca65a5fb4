// The town drawn headless through GL with a walker pulling a cart and an animal
// that came out at its meadow: the body, the cart 70 units behind it and the cow
// where d3_ObjectToScreen puts them. The picture is kept as town_animals_picture.bmp.
#include <cmath>
#include <cstdio>
#include <string>

#include "base/display.h"
#include "base/random.h"
#include "base/timebase.h"
#include "characters/anm_animals.h"
#include "characters/ch_walk.h"
#include "tests/characters/char_fixture.h"
#include "tests/support/picture.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_view.h"
#include "world/gm_time.h"

namespace {

// Checks in one rendered frame that a walker, its attached cart and a spawned cow appear where
// d3_ObjectToScreen says they are. Each is a box of its own colour, so the pixel at the centre of
// an object's screen rectangle tells which of them was drawn there. The scene is built first, the
// animal step then runs until the cow has come, and the frame is rendered before the rectangles
// and the back buffer are read.
class TownPicture : public CharTest {
protected:
    bool withGl() const override { return true; }
    int width() const override { return 320; }
    int height() const override { return 240; }
};

TEST_F(TownPicture, AWalkerWithItsCartAndACowAtItsMeadow)
{
    // The ambient colour is global to the device layer, so the three values are kept here and put
    // back at the end of the test.
    const float saved[3] = {d3d_AmbientColor[0], d3d_AmbientColor[1], d3d_AmbientColor[2]};
    for (float& a : d3d_AmbientColor) a = 255.0f;
    d3_SelectUniverse(0, 1);
    flatGrid(0, 64, 10.0f);
    D3TextureEntry* floorTex = frame_Texture("*floor", 0xff808080u, 0xff);
    D3TextureEntry* bodyTex = frame_Texture("*body", 0xffd02020u, 0xff);
    D3TextureEntry* cartTex = frame_Texture("*cart", 0xff2030e0u, 0xff);
    D3TextureEntry* cowTex = frame_Texture("*cow", 0xffe0e020u, 0xff);
    // The top lies at y 0 and the sides run to 640, the 64 cells of 10 units given to flatGrid, so
    // the drawn floor covers the grid.
    const FrameBox floorBox = {{0, -10, 0}, {640, 0, 640}, 0};
    frame_BoxMesh("boden", &floorBox, 1, &floorTex, 1);
    const FrameBox bodyBox = {{-8, 0, -5}, {8, 60, 5}, 0};
    frame_BoxMesh("mann_MANN", &bodyBox, 1, &bodyTex, 1);
    const FrameBox cartBox = {{-15, 0, -20}, {15, 25, 20}, 0};
    frame_BoxMesh("karren", &cartBox, 1, &cartTex, 1);
    const FrameBox cowBox = {{-12, 0, -20}, {12, 30, 20}, 0};
    frame_BoxMesh("kuh_KUH", &cowBox, 1, &cowTex, 1);
    const char* floorLevels[] = {"boden"};
    frame_Mesh("floor", floorLevels, 1, {0, 0, 0});
    D3SceneObject* meadow = d3_SpawnObject(D3_GROUP, "dummy_COW");
    const D3Vector meadowAt = {255, 0, 230};
    d3_SetPosition(meadow, &meadowAt);
    d3_LinkObject(meadow);

    const D3Vector at = {150, 0, 200};
    ChCharacter* c = ch_New("mann_MANN", &at);
    ASSERT_NE(c, nullptr);
    d3_SetRotation3f(c->body, 0.0f, 1.5707964f, 0.0f);
    const D3Vector zero = {0, 0, 0};
    // The cart starts at the origin, so the distance measured below can only come from the
    // attachment and the move.
    D3SceneObject* cart = d3_CreateObject(nullptr, &zero, &zero, "karren");
    ASSERT_NE(ch_AttachTransport(c, cart), nullptr);
    const D3Vector moved = {190, 0, 215};
    // The move shows that the cart is carried along: one left 70 units behind the old place, at
    // (80, 200), would now be about 111 units away.
    ch_SetPosition(c, &moved);
    EXPECT_NEAR(std::hypot(cart->position.x - c->body->position.x, cart->position.z - c->body->position.z), 70.0f, 0.01f);

    const GameTime savedTime = Jetzt;
    Jetzt = GameTime{};
    Jetzt.tag = 1;
    anm_Open();
    anm_Details = 2;
    rnd_Seed(3);
    // Each try adds 400 ticks, more than the 350 that spawning waits, and the loop stops at the
    // first animal.
    for (int i = 0; i < 400 && anm_Count() == 0; i++) {
        tick_ += 400;
        tb_Tick.store(tick_);
        anm_CreateAnimals();
    }
    ASSERT_EQ(anm_Count(), 1);
    ChCharacter* cow = anm_Record(0)->character;
    ASSERT_NE(cow, nullptr);
    frames(60, 1);

    placeCamera({200, 60, 20});
    d3_Render();
    int32_t bodyRect[4], cartRect[4], cowRect[4];
    ASSERT_EQ(d3_ObjectToScreen(c->body, bodyRect), 1);
    ASSERT_EQ(d3_ObjectToScreen(cart, cartRect), 1);
    ASSERT_EQ(d3_ObjectToScreen(cow->body, cowRect), 1);
    D8Surface* bb = nullptr;
    ASSERT_EQ(d3d_Device->GetBackBuffer(0, 0, &bb), D8_OK);
    EXPECT_TRUE(pic_Save(bb, "town_animals_picture.bmp"));
    // The pixels are held in im from here on, so the reference from GetBackBuffer can be released
    // before the checks.
    const PicImage im = pic_Read(bb);
    bb->Release();
    ASSERT_EQ(im.width, width()) << "the back buffer read";
    const struct {
        const char* what;
        const int32_t* rect;
        bool (*test)(uint32_t);
        const char* colour;
    } checks[] = {{"body", bodyRect, char_Reddish, "red"}, {"cart", cartRect, char_Bluish, "blue"}, {"cow", cowRect, char_Yellowish, "yellow"}};
    for (const auto& k : checks) {
        // The rectangle holds left, top, right, bottom: {100, 80, 140, 160} gives the pixel (120,
        // 120). The bounds are asserted before im.at reads it.
        const int x = (k.rect[0] + k.rect[2]) / 2, y = (k.rect[1] + k.rect[3]) / 2;
        ASSERT_TRUE(x >= 0 && y >= 0 && x < width() && y < height()) << k.what << " off the screen";
        const uint32_t p = im.at(x, y);
        EXPECT_TRUE(k.test(p)) << k.what << " at (" << x << "," << y << "): expected " << k.colour << ", found " << std::hex << p;
    }
    EXPECT_LT((cartRect[0] + cartRect[2]) / 2, (bodyRect[0] + bodyRect[2]) / 2) << "the cart trails to the left";
    anm_Close();
    Jetzt = savedTime;
    for (int i = 0; i < 3; i++) d3d_AmbientColor[i] = saved[i];
}

}  // namespace
