// A bordered window with a tiled background, a text button, a text and a
// hinted button, a translucent window, a window above the hint and the
// cursor above all, drawn by
// the frame redraw through the GL device headless, read back pixel by pixel
// and saved as d2_gui_picture.bmp.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/display.h"
#include "base/timebase.h"
#include "platform/d3dx.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/d2/d2_picture_check.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/picture.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_textures.h"

namespace {


class D2GuiPicture : public ::testing::Test, protected PictureEngine {
protected:
    void SetUp() override {
        logcap_Open();
        ASSERT_TRUE(openEngine({.title = "d2 gui picture", .width = W, .height = H}));
        // The "BLACK" texture of the 3D texture table, for translucent rectangles.
        ts_Init(8, 0);
        D3TextureEntry* black = ts_CreateEntry("BLACK", 4, D8FMT_A8R8G8B8, 0, 127, 0, 0, 0);
        ASSERT_TRUE(black && black->texture);
        D8LockedRect lr;
        ASSERT_EQ(black->texture->LockRect(0, &lr, nullptr, 0), D8_OK);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) ((uint32_t*)((uint8_t*)lr.pBits + y * lr.Pitch))[x] = 0xFF000000u;
        black->texture->UnlockRect(0);
        dir = logcap_FreshDir("D2GuiPicture");
        path_MakeDir((dir + "gfx").c_str());
        ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", gg_Build()));
        tb_Tick.store(1);
        ASSERT_EQ(d2_Open(nullptr, W, H, dir.c_str(), "gui.gfx"), 1);
        ASSERT_NE(d2_State.black, nullptr);
        d2_InitCursor();
    }
    void TearDown() override {
        keepOnFailure("d2_gui_picture_failed.bmp");
        d2_FreeCursor();
        d2_Close();
        ts_Exit();
        closeEngine();
    }
    std::string dir;
};

TEST_F(D2GuiPicture, WindowButtonTextHintAndCursor) {
    // Window A: a border of 8-pixel pieces and a tiled background.
    int32_t a = d2_CreateWindow(20, 20, 160, 120, D2W_BORDER);
    ASSERT_GE(a, 0);
    d2_Windows[a].tile = GG_TILE;
    d2_AddRefcount(GG_TILE);
    int32_t text = d2_WinAddText(10, 10, "Hello", a);             // at (30, 30)
    int32_t ok = d2_WinAddTextButton(10, 90, GG_TEXTBUTTON, "Ok", a);  // at (30, 110)
    int32_t hinted = d2_WinAddShape(100, 60, GG_BUTTON, a);         // at (120, 80)
    ASSERT_TRUE(text >= 0 && ok >= 0 && hinted >= 0);
    std::snprintf(d2_Objects[hinted].hint, sizeof d2_Objects[hinted].hint, "Hint");
    d2_Objects[hinted].style = D2S_HINTBOX;
    // Window C, translucent, over a part of A's tiles.
    int32_t c = d2_CreateWindow(40, 60, 40, 30, D2W_TRANSLUCENT);
    ASSERT_GE(c, 0);
    // Window B, opaque black, above the right half of the hint.
    int32_t b = d2_CreateWindow(130, 60, 100, 60, D2W_OPAQUE);
    ASSERT_GE(b, 0);
    ASSERT_EQ(d2_HitTest(130, 90), GG_BUTTON);
    ASSERT_EQ(d2_HoveredObject, hinted);
    d2_MouseX = 200;
    d2_MouseY = 100;

    d2_RedrawAll(1);
    plyshp_ResetQueue();
    D8Surface* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);

    // Border pieces in place.
    expectAt(bb, 21, 21, normal(gg_BorderColour(0)), "top-left corner (shape 0)");
    expectAt(bb, 20 + 160 - 1, 20, normal(gg_BorderColour(1)), "top-right corner (shape 1)");
    expectAt(bb, 29, 22, normal(gg_BorderColour(5)), "top piece (shape 5)");
    expectAt(bb, 170, 27, normal(gg_BorderColour(5)), "last top piece");
    expectAt(bb, 29, 20 + 120 - 2, normal(gg_BorderColour(8)), "bottom piece (shape 8)");
    expectAt(bb, 22, 60, normal(gg_BorderColour(11)), "left piece (shape 11)");
    expectAt(bb, 20 + 160 - 3, 40, normal(gg_BorderColour(13)), "right piece (shape 13)");
    expectAt(bb, 20 + 160 - 3, 80, BLACK, "right piece under window B");
    expectAt(bb, 19, 60, BLACK, "left of the window");
    // The tile inside.
    expectAt(bb, 60, 50, normal(GG_TILE_COLOUR), "tiled background");
    expectAt(bb, 171, 131, normal(GG_TILE_COLOUR), "tiled background, last tile");

    // "Hello" at (30, 30): every glyph one blank column, then its ink; the pen
    // moves by advance + 2 and steps back by the next glyph's kerning.
    struct { const char* what; int from, to; } ink[] = {
        {"H", 31, 32}, {"e", 35, 37}, {"l", 40, 41}, {"l", 44, 45}, {"o", 48, 52}};
    Rgb yellow = normal(gg_FontColour(GG_FONT)), tile = normal(GG_TILE_COLOUR);
    int x = 30;
    for (auto g : ink) {
        for (; x < g.from; x++) expectAt(bb, x, 34, tile, std::string("gap before ") + g.what);
        for (; x <= g.to; x++) expectAt(bb, x, 34, yellow, std::string("ink of ") + g.what);
    }
    expectAt(bb, 53, 34, tile, "after the text");
    expectAt(bb, 35, 40, tile, "below the text's line");

    // The text button: ends and middle pieces, the label centred.
    expectAt(bb, 31, 112, normal({255, 0, 0}), "left end");
    expectAt(bb, 40, 112, normal({0, 255, 0}), "middle piece");
    expectAt(bb, 58, 112, normal({0, 0, 255}), "right end");
    expectAt(bb, 64, 112, tile, "right of the button");
    expectAt(bb, 42, 120, yellow, "label O");
    expectAt(bb, 45, 120, normal({0, 255, 0}), "between the label's glyphs");
    expectAt(bb, 48, 120, yellow, "label k");

    // The hint in the font after "_FONT", centred in a box of 24 + 96 at
    // (72, 64): its left glyphs over window A, the rest under window B.
    Rgb cyan = normal(gg_FontColour(GG_FONT_SMALL));
    expectAt(bb, 123, 66, cyan, "hint H over its own window");
    expectAt(bb, 128, 66, cyan, "hint i");
    expectAt(bb, 126, 66, {0, tile.g * 35 / 100, 0}, "between the hint's glyphs, over its box");
    expectAt(bb, 133, 66, BLACK, "hint n under the window above it");
    expectAt(bb, 138, 66, BLACK, "hint t under the window above it");
    expectAt(bb, 125, 85, normal(GG_BUTTON_COLOUR), "the hinted button");
    // The hint's box (alpha 0.65) lies under its glyphs, over the tiles.
    Rgb shaded = {0, tile.g * 35 / 100, 0};
    expectAt(bb, 125, 66, shaded, "hint box between its glyphs");
    expectAt(bb, 121, 66, tile, "left of the hint box");
    expectAt(bb, 125, 73, tile, "below the hint box");
    // The translucent window over the tiles drawn before it.
    expectAt(bb, 50, 70, shaded, "translucent window");
    expectAt(bb, 39, 70, tile, "left of the translucent window");

    // The cursor last, over window B.
    expectAt(bb, 205, 105, normal(GG_CURSOR_COLOUR), "cursor");
    expectAt(bb, 200 + 12, 105, BLACK, "right of the cursor");

    ASSERT_TRUE(pic_Save(bb, "d2_gui_picture.bmp"));
    FILE* f = std::fopen("d2_gui_picture.bmp", "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::ftell(f), 54 + W * H * 3);
    std::fclose(f);
    bb->Release();
}

// The 3D view leaves anisotropic, mip-mapped sampling on stage 0: the 2D layer
// still draws every glyph column (the smeared strokes lost their outer columns)
// and hands the 3D states back.
TEST_F(D2GuiPicture, GlyphsStayWholeUnderTheViewsSampling) {
    const D8StageState states[4] = {D8TSS_MagFilter, D8TSS_MinFilter, D8TSS_MipFilter, D8TSS_MaxAnisotropy};
    const uint32_t view[4] = {D8TEXF_LINEAR, D8TEXF_ANISOTROPIC, D8TEXF_LINEAR, 16};
    for (int i = 0; i < 4; i++) ASSERT_EQ(dev->SetTextureStageState(0, states[i], view[i]), D8_OK);
    int32_t a = d2_CreateWindow(20, 20, 160, 120, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(d2_WinAddText(10, 10, "Hello", a), 0);
    d2_RedrawAll(1);
    plyshp_ResetQueue();
    D8Surface* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);
    struct { const char* what; int from, to; } ink[] = {
        {"H", 31, 32}, {"e", 35, 37}, {"l", 40, 41}, {"l", 44, 45}, {"o", 48, 52}};
    Rgb yellow = normal(gg_FontColour(GG_FONT));
    int x = 30;
    for (auto g : ink) {
        for (; x < g.from; x++) expectAt(bb, x, 34, BLACK, std::string("gap before ") + g.what);
        for (; x <= g.to; x++) expectAt(bb, x, 34, yellow, std::string("ink of ") + g.what);
    }
    bb->Release();
    for (int i = 0; i < 4; i++) {
        uint32_t v = 0;
        dev->GetTextureStageState(0, states[i], &v);
        EXPECT_EQ(v, view[i]) << "stage state " << int(states[i]) << " after the 2D layer";
    }
}

} // namespace
