// The loading screen and the message filter screen on their forms, drawn
// headless through the GL device: the backdrop, the progress slider in the
// placed window, the fade to black before the form closes, and the filter
// toggles stored only when the screen ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/spine.h"
#include "app/spine_loading.h"
#include "app/spine_pending.h"
#include "base/display.h"
#include "base/input.h"
#include "base/memory.h"
#include "base/random.h"
#include "base/texts.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "hud/d2_gui_pending.h"
#include "platform/d3dx.h"
#include "platform/window.h"
#include "tests/support/form_writer.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/picture.h"
#include "tests/support/proto_writer.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_view.h"
#include "world/cm_queue.h"

namespace {

constexpr int W = 800, H = 600;
// The size of the bar's frame; the network form is built 40 pixels wider, so its width tells which
// form was opened.
constexpr int kBarWindowW = 620, kBarWindowH = 60;

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // An ofstream creates no folders, so the parents are made first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// Two windows: the bar's frame and, inside it, the window the slider goes to.
std::vector<uint8_t> loadingForm(int16_t width)
{
    // The order counts: the tests reach the frame as window 0 and the bar as window 1. The bar
    // starts 10 right of and 20 below the frame's corner, and the picture test expects this
    // distance to survive the move.
    FormwWindow frame;
    frame.x = 50;
    frame.y = 100;
    frame.w = width;
    frame.h = kBarWindowH;
    FormwWindow bar;
    bar.x = 60;   // screen coordinates, inside the frame
    bar.y = 120;
    bar.w = 600;
    bar.h = 20;
    bar.parent = 1;
    return formw_Build(2, {frame, bar});
}

// The index of the first slider in the form's window 1, or -1 if there is no such window or no
// slider in it.
int32_t sliderOf(int32_t form)
{
    const D2Window* w = d2_Win(d2_GetFormWindow(form, 1));
    for (int i = 0; w && i < w->objectCount; ++i)
        if (d2_Obj(w->objects[i]) && d2_Obj(w->objects[i])->type == D2T_SLIDER)
            return w->objects[i];
    return -1;
}

// Runs the real screens on a headless engine, with graphics and forms written to a folder of their
// own. The screens run their own loops, so a test acts and looks from inside them through
// main_StepHook.
class ProgramScreens : public ::testing::Test, protected PictureEngine {
protected:
    void SetUp() override
    {
        // Memory comes up first and is shut down last, after everything else has been closed.
        ASSERT_EQ(m_Init(48000), 1);
        d3_Settings = D3Settings{};   // no engine: what an earlier start left does not apply
        ASSERT_TRUE(openEngine({.title = "program screens", .width = W, .height = H}));
        ts_Init(8, 0);
        ASSERT_TRUE(pic_ReadyFades());
        dir = pw_TempFolder("program_screens");
        // The files are in place before the file system and the windows are opened on the folder.
        ASSERT_TRUE(writeFile(dir + "gfx/gui.gfx", gg_BuildSpine()));
        ASSERT_TRUE(writeFile(dir + "forms/Misc/Loading_game.form", loadingForm(kBarWindowW)));
        ASSERT_TRUE(writeFile(dir + "forms/Misc/Loading_net.form", loadingForm(kBarWindowW + 40)));
        // The first two windows keep their defaults and only fill places, so that the third is the
        // one with the size for the toggles.
        FormwWindow a, b, toggles;
        toggles.w = 200;
        toggles.h = 280;
        ASSERT_TRUE(writeFile(dir + "forms/menu/messagefilter.form", formw_Build(2, {a, b, toggles})));
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
        tb_Tick.store(1);
        ASSERT_EQ(d2_Open(nullptr, W, H, dir.c_str(), "gui.gfx"), 1);
        // The cursor is hidden and the mouse put in the corner, so neither disturbs the pixels
        // probed.
        d2_CursorHidden = 1;
        in_Mouse = InMouseState{};
        d2_MouseX = d2_MouseY = 0;
        d3_View.width = d3_View.screenWidth = float(W);
        d3_View.height = d3_View.screenHeight = float(H);
        cm_Reset();
        main_ResetFrameState();
        main_Spine = SpineState{};
        main_AppActive = 1;
        main_Render3D = 0;
        main_StepHook = nullptr;
    }
    void TearDown() override
    {
        // Has to come before the engine closes, while there is still a picture to keep.
        keepOnFailure("program_screens_failed.bmp");
        // The hook is a global pointer; left set, it would run inside the next test's loops.
        main_StepHook = nullptr;
        main_ResetFrameState();
        main_Spine = SpineState{};
        in_Key = 0;
        in_Mouse = InMouseState{};
        d2_CursorHidden = 0;
        d2_MouseX = d2_MouseY = 0;
        d2_Close();
        cm_ClearQueuesAtExit();
        vfs_exit(0);
        ts_Exit();
        d3_View = D3View{};
        closeEngine();
        m_Shutdown();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

TEST_F(ProgramScreens, LoadingScreenPicture)
{
    ASSERT_EQ(d2_CountFades(), 0) << "fades left by an earlier test";
    // The same seed is used twice: the first draw foretells which backdrop the screen will pick,
    // the second seeding lets it draw the same number. This holds only as long as the backdrop is
    // the first thing drawn from the generator.
    rnd_Seed(7);
    const bool firstBackdrop = rnd_Int(2) == 1;
    rnd_Seed(7);
    main_OpenLoadingScreen();
    const int32_t form = main_LoadingForm;
    ASSERT_GT(form, 0) << "the form Misc\\Loading_game";
    EXPECT_EQ(d2_Gui.busyScreen, 1);
    EXPECT_EQ(d2_Backdrop, firstBackdrop ? GG_SPINE_BACKDROP_A : GG_SPINE_BACKDROP_B);

    const D2Window* frame = d2_Win(d2_GetFormWindow(form, 0));
    ASSERT_NE(frame, nullptr);
    // The form file says 50 and 100, but the screen places the frame itself: y = 600 - 60 - 48 =
    // 492 and x = (800 - 620) / 2 = 90.
    EXPECT_EQ(frame->y, H - kBarWindowH - 48) << "48 pixels above the bottom";
    EXPECT_EQ(frame->x, (W - kBarWindowW) / 2) << "centred";

    const int32_t slider = sliderOf(form);
    ASSERT_GE(slider, 0) << "the slider in window 1";
    // A reference, so the later checks see the value change as progress is reported.
    const D2Object& s = d2_Objects[slider];
    EXPECT_EQ(s.sliderGraphic, GG_SPINE_SLIDER);
    EXPECT_EQ(s.sliderFlags, 66u);
    EXPECT_EQ(s.maximum, MAIN_LOADING_RANGE);
    EXPECT_EQ(s.value, 0);
    // The slider sits at 90 + 10 = 100 and 492 + 20 = 512, the form file's distances from the
    // frame.
    EXPECT_EQ(s.x, frame->x + 10) << "the bar's window moved with the frame";
    EXPECT_EQ(s.y, frame->y + 20);

    main_LoadingProgressCallback(0, 4, 4);   // 45 %
    EXPECT_EQ(s.value, 45 * MAIN_LOADING_RANGE / 100);

    d2_RedrawAll(1);
    plyshp_ResetQueue();
    D8Surface* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);
    EXPECT_TRUE(pic_Save(bb, "loading_screen.bmp"));
    // The pieces are centred under the knob, (16 - 12) / 2 = 2 down, and 6 more reach their
    // middle: 512 + 2 + 6 = 520. The track begins behind the left end, at 100 + 8 = 108.
    const int track = s.x + 8, mid = s.y + 2 + 6;   // ends 8 wide; pieces 12 high under a 16-pixel knob
    // A point, a colour, and whether that colour must or must not be found there.
    struct Probe {
        int x, y;
        GgColour colour;
        bool is;
        const char* what;
    } probes[] = {
        {5, 5, firstBackdrop ? GG_BACKDROP_A : GG_BACKDROP_B, true, "backdrop"},
        {s.x + 2, mid, GG_SLIDER_END, true, "left end of the bar"},
        // Probes in the middle of the 10-pixel pieces, away from their seams.
        {track + 105, mid, GG_SLIDER_FILL, true, "filled part"},
        {track + s.value / 10 * 10 - 5, mid, GG_SLIDER_FILL, true, "fill up to the value"},
        {track + s.value + 20, mid, GG_SLIDER_FILL, false, "beyond the value"},
        {track + MAIN_LOADING_RANGE + 2, mid, GgColour{255, 0, 255}, true, "right end of the bar (shape 5)"},
    };
    for (const Probe& p : probes) {
        // The colour is compared as it comes out of drawing, with a tolerance of 10, so slight
        // rounding does not fail the probe.
        const ::testing::AssertionResult drawn = pic_Near(bb, p.x, p.y, pic_Drawn(p.colour), 10, p.what);
        if (p.is)
            EXPECT_TRUE(drawn);
        else
            EXPECT_FALSE(drawn);
    }
    // GetBackBuffer added a reference, which has to be given back before the device closes.
    bb->Release();
    main_SetLoadingProgress(100);
    EXPECT_EQ(s.value, MAIN_LOADING_RANGE);
    // Closing fades the screen in time-base steps, so the hook adds one event in each frame to
    // move the fade along.
    main_StepHook = [](int step, const char*) {
        if (step == 3)
            tb_RawCount.fetch_add(1);
    };
    main_CloseLoadingScreen();
}

// What the hook sees while the screen closes. It lives outside the test because the hook's lambda
// captures nothing and can reach only globals.
struct CloseWatch {
    int frames = 0;
    int formOpenFrames = 0;
    uint32_t flags = 0;
    int32_t form = -1;
};
CloseWatch s_watch;

TEST_F(ProgramScreens, CloseFadesThirtyStepsBeforeTheFormCloses)
{
    // The mode byte chooses the form: 620 wide in a local game, 660 in a network game.
    struct Case {
        uint8_t mode;
        int frameWidth;
    } cases[] = {{0, kBarWindowW}, {MODE_NETWORK, kBarWindowW + 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        main_Spine.modeByte = c.mode;
        main_OpenLoadingScreen();
        ASSERT_GT(main_LoadingForm, 0);
        EXPECT_EQ(d2_Win(d2_GetFormWindow(main_LoadingForm, 0))->w, c.frameWidth) << "Loading_net in a network game";
        s_watch = CloseWatch{};
        // The form's number is noted before closing, since main_LoadingForm is -1 afterwards.
        s_watch.form = main_LoadingForm;
        // One time-base event a frame.
        main_StepHook = [](int step, const char*) {
            // The hook is called at several steps of a frame; counting only step 3 gives one count
            // for each frame.
            if (step != 3)
                return;
            tb_RawCount.fetch_add(1);
            ++s_watch.frames;
            s_watch.flags = main_Master.flagWord;
            // Counts only frames in which the form is still in use and the interface busy; a form
            // closed too early would leave this below 30.
            if (d2_Form(s_watch.form) && d2_Form(s_watch.form)->inUse && d2_Gui.busyScreen)
                ++s_watch.formOpenFrames;
        };
        main_CloseLoadingScreen();
        main_StepHook = nullptr;
        EXPECT_EQ(s_watch.frames, 30) << "30 steps at one event a frame";
        EXPECT_EQ(s_watch.formOpenFrames, 30) << "the form stays, busy, until the fade is done";
        EXPECT_EQ(s_watch.flags, 0x24086u) << "no connection: no simulation bit";
        EXPECT_EQ(main_LoadingForm, -1);
        EXPECT_FALSE(d2_Form(s_watch.form) && d2_Form(s_watch.form)->inUse) << "form closed";
        EXPECT_EQ(d2_Gui.busyScreen, 0);
        EXPECT_EQ(d2_CountFades(), 0) << "fade removed";
        // The value left after closing is compared with itself, so the check does not depend on
        // what that value is.
        const int32_t closedValue = main_LoadingValue;
        main_SetLoadingProgress(50);
        EXPECT_EQ(main_LoadingValue, closedValue) << "no progress while closed";
        main_CloseLoadingScreen();   // twice: nothing happens
        EXPECT_EQ(d2_CountFades(), 0);
    }
}

// What the hook finds in the filter screen: the frames run, the object index of each toggle, and
// the mask before the screen ends.
struct FilterWatch {
    int frames = 0;
    int32_t toggles[9];
    int32_t maskDuring = 0;
};
FilterWatch s_filter;

TEST_F(ProgramScreens, FilterMenuStoresItsTogglesWhenItEnds)
{
    // Static, because txt_Text keeps pointers to these strings; the entries are cleared again at
    // the end.
    static char texts[9][16];
    const int base = 0;   // labels are searched from text 0 up to the first gap
    for (int i = 0; i < 9; ++i) {
        std::snprintf(texts[i], sizeof texts[i], "Kategorie %d", i + 1);
        txt_Text[base + i] = texts[i];
        std::snprintf(txt_Label[base + i], TXT_LABEL_SIZE, "_MSG_CATEGORY_%d", i + 1);
    }
    if (txt_Count < base + 9)
        txt_Count = base + 9;
    // A set bit hides a category. Bit 4 is the fifth, 1545; bit 9 lies beyond the nine categories
    // in bits 0 to 8 and must survive.
    msg_FilterMask = 0x10 | 0x200;   // 1545 off, and a bit of no category
    s_filter = FilterWatch{};
    // The screen holds control until it ends, so the hook plays the player: frame 1 checks and
    // switches the toggles, frame 2 reads the mask and leaves.
    main_StepHook = [](int step, const char*) {
        if (step != 24)
            return;
        ++s_filter.frames;
        const int32_t window = d2_CurrentWindow;
        if (s_filter.frames == 1) {
            const D2Window* w = d2_Win(window);
            ASSERT_NE(w, nullptr);
            for (int i = 0; i < 9; ++i) {
                s_filter.toggles[i] = -1;
                // The toggles are found by their graphic, which is the category's number, and not
                // by their order in the window.
                for (int k = 0; k < w->objectCount; ++k)
                    if (d2_Obj(w->objects[k])->graphic == MSG_FIRST_CATEGORY + i)
                        s_filter.toggles[i] = w->objects[k];
                ASSERT_GE(s_filter.toggles[i], 0) << "toggle of " << MSG_FIRST_CATEGORY + i;
                const D2Object& o = d2_Objects[s_filter.toggles[i]];
                EXPECT_EQ(o.toggle, 1);
                EXPECT_EQ(o.x - w->x, 8);
                // The rows are 28 apart though each toggle is 30 high; the ninth starts at 10 + 28
                // * 8 = 234 and ends at 264, inside the window's 280.
                EXPECT_EQ(o.y - w->y, 10 + 28 * i);
                EXPECT_EQ(o.w, 120);
                EXPECT_EQ(o.h, 30);
                EXPECT_EQ(o.font, 85);
                EXPECT_STREQ(o.label, texts[i]);
                // A toggle shows the opposite of its mask bit, so with 0x10 set only the fifth
                // starts switched off.
                EXPECT_EQ(d2_GetObjectValue(s_filter.toggles[i]), i == 4 ? 0 : 1) << "on while shown";
            }
            // The player switches 1549 off and 1545 on again.
            d2_SetObjectValue(s_filter.toggles[8], 0, 0, 0, 0);
            d2_SetObjectValue(s_filter.toggles[4], 1, 0, 0, 0);
        } else if (s_filter.frames == 2) {
            // Read one frame after the switching, so a toggle stored at once would show here.
            s_filter.maskDuring = msg_FilterMask;
            in_Mouse.rclick = 1;   // the way out
        }
    };
    msg_FilterMenu();
    main_StepHook = nullptr;
    in_Mouse = InMouseState{};
    EXPECT_GE(s_filter.frames, 2);
    EXPECT_EQ(s_filter.maskDuring, 0x10 | 0x200) << "nothing stored while the screen runs";
    // From 0x210 to 0x300: bit 4 is cleared for 1545, bit 8 is set for 1549, and bit 9 stays.
    EXPECT_EQ(msg_FilterMask, 0x100 | 0x200) << "1549 filtered, 1545 shown, other bits kept";
    EXPECT_EQ(main_Master.depth, 0) << "the screen's loop is gone";
    int forms = 0;
    for (int f = 1; f < D2_FORMS; ++f)
        forms += d2_Forms[f].inUse ? 1 : 0;
    EXPECT_EQ(forms, 0) << "the form is closed";
    // Texts and labels are global and would be found by a later search, so both are emptied.
    for (int i = 0; i < 9; ++i) {
        txt_Text[base + i] = nullptr;
        txt_Label[base + i][0] = 0;
    }
    msg_FilterMask = 0;
}

}  // namespace
