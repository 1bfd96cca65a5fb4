// A character at rest in an interior drawn headless through GL: its body and the
// object in its right hand where d3_ObjectToScreen puts them, nothing of a hidden
// second character. The picture is kept as character_picture.bmp.
#include <cstdlib>
#include <string>

#include "base/display.h"
#include "tests/characters/char_fixture.h"
#include "tests/support/picture.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_view.h"

namespace {

// Asks the fixture for a GL device, because the test reads real pixels back. The size given here
// also bounds the pixel scan and is compared with the picture read.
class CharacterPicture : public CharTest {
protected:
    bool withGl() const override { return true; }
    int width() const override { return 320; }
    int height() const override { return 240; }
};

TEST_F(CharacterPicture, ABodyAtRestWithAnObjectInItsHandAndNothingOfAHiddenOne)
{
    // The ambient colour is global to the engine, so the old values are kept and written back at
    // the end.
    const float saved[3] = {d3d_AmbientColor[0], d3d_AmbientColor[1], d3d_AmbientColor[2]};
    for (float& a : d3d_AmbientColor) a = 255.0f;
    d3_SelectUniverse(1, 1);
    D3TextureEntry* floorTex = frame_Texture("*floor", 0xff808080u, 0xff);
    // Each colour fits one family with room to spare: the body's red 208 beats 32 + 60, the jug's
    // red and green 224 beat 32 + 60, the ghost's blue 224 beats 48 + 60. The grey floor fits
    // none.
    D3TextureEntry* bodyTex = frame_Texture("*body", 0xffd02020u, 0xff);
    D3TextureEntry* jugTex = frame_Texture("*jug", 0xffe0e020u, 0xff);
    D3TextureEntry* ghostTex = frame_Texture("*ghost", 0xff2030e0u, 0xff);
    const FrameBox floorBox = {{-300, -10, -300}, {300, 0, 300}, 0};
    frame_BoxMesh("boden", &floorBox, 1, &floorTex, 1);
    const FrameBox bodyBox = {{-10, 0, -5}, {10, 60, 5}, 0};
    D3StockMesh* body = frame_BoxMesh("mann_MANN", &bodyBox, 1, &bodyTex, 1);
    // The point lies outside the body, which ends at x = 10. A jug of half width 5 centred there
    // spans 13 to 23, so neither covers the other's centre.
    std::snprintf(body->points[0].name, sizeof body->points[0].name, "%s", "d3_RightHand");
    body->points[0].position = {18, 35, -6};
    body->pointCount = 1;
    frame_BoxMesh("geist_GEIST", &bodyBox, 1, &ghostTex, 1);
    const FrameBox jugBox = {{-5, -5, -5}, {5, 5, 5}, 0};
    frame_BoxMesh("krug", &jugBox, 1, &jugTex, 1);
    const char* floorLevels[] = {"boden"};
    frame_Mesh("floor", floorLevels, 1, {0, 0, 0});

    placeCamera({0, 40, -160});
    // The ghost would span x 30 to 50, clear of the body at -30 to -10 and the jug beside it. If
    // it were drawn, nothing in front would hide it.
    const D3Vector at = {-20, 0, 0}, ghostAt = {40, 0, 0};
    ChCharacter* c = ch_New("mann_MANN", &at);
    ChCharacter* ghost = ch_New("geist_GEIST", &ghostAt);
    ASSERT_TRUE(c && ghost);
    ASSERT_EQ(ch_AttachObject(c, CH_HAND_RIGHT, "krug"), 1);
    ASSERT_NE(c->rightHand, nullptr);
    ch_SetVisible(ghost, 0);
    ch_Update();
    EXPECT_EQ(c->current, nullptr) << "no idle stream: the body stays at rest";

    d3_Render();
    int32_t bodyRect[4], jugRect[4], ghostRect[4];
    ASSERT_EQ(d3_ObjectToScreen(c->body, bodyRect), 1);
    ASSERT_EQ(d3_ObjectToScreen(c->rightHand, jugRect), 1);
    EXPECT_EQ(d3_ObjectToScreen(ghost->body, ghostRect), 0) << "a hidden body has no place on the screen";

    // GetBackBuffer hands out a reference, which is released once the picture is saved and read.
    D8Surface* bb = nullptr;
    ASSERT_EQ(d3d_Device->GetBackBuffer(0, 0, &bb), D8_OK);
    EXPECT_TRUE(pic_Save(bb, "character_picture.bmp"));
    const PicImage im = pic_Read(bb);
    bb->Release();
    ASSERT_EQ(im.width, width()) << "the back buffer read";
    // The rectangles hold left, top, right, bottom. The centre is sampled because edge pixels
    // could show the floor or background.
    const int bx = (bodyRect[0] + bodyRect[2]) / 2, by = (bodyRect[1] + bodyRect[3]) / 2;
    const int jx = (jugRect[0] + jugRect[2]) / 2, jy = (jugRect[1] + jugRect[3]) / 2;
    const uint32_t bodyPixel = im.at(bx, by), jugPixel = im.at(jx, jy);
    EXPECT_TRUE(char_Reddish(bodyPixel)) << "body at (" << bx << "," << by << "): expected red, found " << std::hex << bodyPixel;
    EXPECT_TRUE(char_Yellowish(jugPixel)) << "object at (" << jx << "," << jy << "): expected yellow, found " << std::hex
                                     << jugPixel;
    EXPECT_GT(jx, bx) << "the right hand lies to the body's right";
    // The whole picture is scanned, since a hidden body has no rectangle to look in. The count
    // rises only on a bluish pixel, and the first one found is kept for the failure message.
    int blue = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < height(); y++)
        for (int x = 0; x < width(); x++)
            if (char_Bluish(im.at(x, y)) && blue++ == 0) {
                firstX = x;
                firstY = y;
            }
    EXPECT_EQ(blue, 0) << "the hidden character shows at (" << firstX << "," << firstY << ")";
    for (int i = 0; i < 3; i++) d3d_AmbientColor[i] = saved[i];
}

}  // namespace
