// A version 2 form written by the test and loaded from its file: a
// justified text window with a coloured word and an inline button, a
// stepped number input, a slider with a coloured bar and a paintbox with a
// line, drawn by the frame redraw through the GL device headless, read back
// where the pixels are fixed and saved as d2_form_picture.bmp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/display.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "platform/d3dx.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/d2/d2_picture_check.h"
#include "tests/support/form_writer.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/picture.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_paintbox.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_textures.h"

namespace {


class D2FormPicture : public ::testing::Test, protected PictureEngine {
protected:
    void SetUp() override {
        logcap_Open();
        ASSERT_TRUE(openEngine({.title = "d2 form picture", .width = W, .height = H}));
        ts_Init(8, 0);
        dir = logcap_FreshDir("D2FormPicture");
        path_MakeDir((dir + "gfx").c_str());
        path_MakeDir((dir + "forms").c_str());
        ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", gg_Build()));
        tb_Tick.store(1);
        ASSERT_EQ(d2_Open(nullptr, W, H, dir.c_str(), "gui.gfx"), 1);
        d2_MouseX = d2_MouseY = 400;
        d2_CursorHidden = 1;
    }
    void TearDown() override {
        keepOnFailure("d2_form_picture_failed.bmp");
        // What the other picture suites expect of the module state.
        d2_CursorHidden = 0;
        d2_PenWidth = 0;
        d2_MouseX = d2_MouseY = 0;
        d2_Close();
        vfs_exit(0);
        ts_Exit();
        closeEngine();
    }
    std::string dir;
};

bool near(uint32_t got, Rgb want) {
    int r = (int)((got >> 16) & 255), g = (int)((got >> 8) & 255), b = (int)(got & 255);
    return std::abs(r - want.r) <= 10 && std::abs(g - want.g) <= 10 && std::abs(b - want.b) <= 10;
}

TEST_F(D2FormPicture, JustifiedTextColouredWordButtonInputSliderAndPaintbox) {
    FormwWindow text;
    text.x = 10;
    text.y = 10;
    text.w = 300;
    text.h = 130;
    text.flags = D2W_TEXT;
    text.objects = {
        {D2T_SLIDER, 20, 150 - 10, "SLIDER", D2L_HORIZONTAL, 100},
        {D2T_INPUT, 20, 180 - 10, "", D2I_NUMBER | D2I_STEPPED | (40 << 8) | (12 << 16), 0},
    };
    text.h = 220;
    FormwWindow paint;
    paint.x = 200;
    paint.y = 150;
    paint.w = 80;
    paint.h = 60;
    paint.flags = D2W_PAINTBOX;
    paint.parent = 1;
    ASSERT_TRUE(d2t_WriteFile(dir + "forms/picture.form", formw_Build(2, {text, paint})));
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    int32_t form = d2_LoadForm(0, 0, "picture");
    ASSERT_GE(form, 1);
    int32_t tw = d2_GetFormWindow(form, 0);
    int32_t slider = d2_GetWinObject(form, 0, 0), input = d2_GetWinObject(form, 0, 1);
    ASSERT_TRUE(d2_Obj(slider)->type == D2T_SLIDER && d2_Obj(input)->type == D2T_INPUT);
    const char* body = "$Babc de fgh ij klmno pq rs tu vw xy ab cd ef gh ij kl mn op qr st uv wx yz "
                       "$3FFyellow$9FF end $ia[Ok]";
    std::snprintf(d2_Windows[tw].text, D2_WIN_TEXT, "%s", body);
    // Flags beyond the form's byte come through d2_SetObjectData.
    d2_SetObjectData(slider, D2L_HORIZONTAL | D2L_BAR | D2L_NOLIGHT);
    d2_SetObjectValue(slider, 0, 100, 25, 0);
    d2_SetObjectValue(input, 0, 1000, 300, 0);
    ASSERT_EQ(d2_SetForm(form, 1), 1);
    d2_PenWidth = 0;
    d2_DrawLine(5, 5, 40, 5, 255, 0, 0);
    d2_DrawLine(5, 10, 15, 20, 0, 255, 0);

    d2_RedrawAll(1);
    plyshp_ResetQueue();
    D8Surface* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);

    // Justified first line: words at left + widths + gaps, the remainder
    // on the first gaps; a glyph's ink starts a column into its place.
    const char* words[] = {"abc", "de", "fgh", "ij", "klmno", "pq", "rs", "tu", "vw", "xy", "ab", "cd",
                           "ef", "gh", "ij", "kl", "mn", "op", "qr", "st", "uv", "wx", "yz"};
    int left = 14, right = 306, x = left, n = 0, total = 0;
    while (n < 23 && x + d2_TextWidth(words[n], GG_FONT) <= right) x += 8 + d2_TextWidth(words[n++], GG_FONT);
    ASSERT_GT(n, 2);
    ASSERT_LT(n, 23) << "the first line must wrap";
    for (int i = 0; i < n; i++) total += d2_TextWidth(words[i], GG_FONT);
    int room = right - total - left, gap = room / (n - 1), rem = room % (n - 1);
    Rgb ink = normal(gg_FontColour(GG_FONT));
    int start = left;
    for (int i = 0; i < n; i++) {
        expectAt(bb, start, 14 + 5, BLACK, std::string("before ") + words[i]);
        expectAt(bb, start + 1, 14 + 5, ink, std::string("first ink of ") + words[i]);
        start += d2_TextWidth(words[i], GG_FONT) - 2 + gap + (i < rem ? 1 : 0);
    }
    // The yellow word: solid yellow glyphs, brighter than the font's own.
    int yellow = 0, rows = 0;
    int firstRow = -1;
    const PicImage im = pic_Read(bb);
    ASSERT_FALSE(im.rgb.empty()) << "the back buffer read";
    for (int yy = 14; yy < 120; yy++) {
        bool any = false;
        for (int xx = 14; xx < 306; xx++)
            if (near(im.at(xx, yy), {255, 255, 0})) {
                yellow++;
                any = true;
            }
        if (any) {
            rows++;
            if (firstRow < 0) firstRow = yy;
        }
    }
    EXPECT_GT(yellow, 20) << "the coloured word";
    EXPECT_LE(rows, 10) << "on one line";
    EXPECT_EQ((firstRow - 14) % 10, 0) << "on a line of the text";

    // The slider's bar: red 196 + 24t, green 220t with t = 2 x 25 / 100;
    // dark beyond the value; the track's top row over it.
    D2Object* s = d2_Obj(slider);
    int track = s->x + 8, barY = s->y + 2 + 6;
    expectAt(bb, track + 5, barY, {208, 110, 0}, "bar up to the value");
    expectAt(bb, track + 20, barY, {208, 110, 0}, "bar near the value");
    expectAt(bb, track + 40, barY, {40, 40, 40}, "dark bar beyond the value");
    expectAt(bb, track + 40, s->y + 2, normal(GG_SLIDER_TRACK), "the track piece's top row");
    expectAt(bb, s->x + 3, barY, normal(GG_SLIDER_END), "left end");
    expectAt(bb, track + 100 + 3, barY, normal({255, 0, 255}), "right end");

    // The stepped number input's frame: ends and middle pieces.
    D2Object* in = d2_Obj(input);
    EXPECT_EQ(in->w, 4 + 14 * 4 + 4) << "four digits for 1000";
    expectAt(bb, in->x + 1, in->y + 6, normal({255, 0, 0}), "input's left end");
    expectAt(bb, in->x + in->w - 2, in->y + 6, normal({0, 0, 255}), "input's right end");

    // The paintbox: the horizontal line from x 5 up to 39, the diagonal.
    int px = 200, py = 150;
    expectAt(bb, px + 5, py + 5, {255, 0, 0}, "line start");
    expectAt(bb, px + 39, py + 5, {255, 0, 0}, "line end");
    expectAt(bb, px + 40, py + 5, BLACK, "behind the line");
    expectAt(bb, px + 20, py + 6, BLACK, "below the line");
    expectAt(bb, px + 4, py + 5, BLACK, "before the line");
    expectAt(bb, px + 10, py + 15, {0, 255, 0}, "diagonal middle");
    expectAt(bb, px + 15, py + 20, {0, 255, 0}, "diagonal end");

    // The inline button exists once and stands in the window.
    int32_t button = d2_Windows[tw].values[0];
    ASSERT_GE(button, 0);
    EXPECT_EQ(d2_Objects[button].type, D2T_TEXTBUTTON);

    ASSERT_TRUE(pic_Save(bb, "d2_form_picture.bmp"));
    FILE* f = std::fopen("d2_form_picture.bmp", "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::ftell(f), 54 + W * H * 3);
    std::fclose(f);
    bb->Release();
    d2_CloseForm(form);
}

// A form drawn into its two textures: the objects of the first 256 rows
// land in the first, those below in the second, shifted up by 256.
TEST_F(D2FormPicture, FormDrawnIntoItsTwoTextures) {
    FormwWindow w;
    w.w = 256;
    w.h = 512;
    w.objects = {{1, 10, 10, "PIC", 0, 0}, {1, 40, 300, "TILE", 0, 0}};
    ASSERT_TRUE(d2t_WriteFile(dir + "forms/tex.form", formw_Build(2, {w})));
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    int32_t form = d2_LoadFormAt(0, 0, "tex");
    ASSERT_GE(form, 1);
    D2Form& f = d2_Forms[form];
    ASSERT_TRUE(f.work[0] && f.work[1] && f.work[0]->texture);
    logcap_Take();
    d2_DrawFormBackground(form);
    EXPECT_FALSE(logcap_Has("Invalid form surface")) << logcap_Take();
    EXPECT_EQ(plyshp_QueueLength, 0) << "the form's quads went into its textures";
    D8Surface* top = nullptr;
    D8Surface* bottom = nullptr;
    ASSERT_EQ(f.work[0]->texture->GetSurfaceLevel(0, &top), D8_OK);
    ASSERT_EQ(f.work[1]->texture->GetSurfaceLevel(0, &bottom), D8_OK);
    expectAt(top, 15, 15, normal({128, 128, 255}), "the picture in the first texture");
    // Where nothing is drawn the clean copy shows, as in a free corner.
    EXPECT_EQ(pic_Argb(top, 45, 305 - 256), pic_Argb(top, 250, 250)) << "nothing of the second half in the first";
    expectAt(bottom, 45, 305 - 256, normal(GG_TILE_COLOUR), "the tile 256 rows up in the second");
    EXPECT_EQ(pic_Argb(bottom, 15, 15), pic_Argb(bottom, 250, 250)) << "nothing of the first half in the second";
    top->Release();
    bottom->Release();
    // The redraw leaves the form out.
    d2_RedrawAll(1);
    plyshp_ResetQueue();
    D8Surface* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);
    expectAt(bb, 15, 15, BLACK, "not on the screen");
    bb->Release();
    d2_CloseForm(form);
}

} // namespace
