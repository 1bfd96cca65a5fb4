// The cutscene services drawn headless through GL on the demo data set's fonts: a
// scene of three red figures loaded into a universe of its own, the cutscene sky
// above them, the rain, a decision printed into the announcement form and the
// damage labels of the three colours over the figures, each where it belongs;
// silent, nothing of it. Saved as cut_services.bmp.
#include "base/display.h"
#include "tests/townview/picture_stage.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "base/texts.h"
#include "base/vfs.h"
#include "cutscenes/cut_decisions.h"
#include "cutscenes/cut_frame.h"
#include "cutscenes/cut_queue.h"
#include "cutscenes/cut_services.h"
#include "cutscenes/kampf_labels.h"
#include "hud/hud_hooks.h"
#include "script/evt.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/form_writer.h"
#include "tests/support/scene_writer.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_scenefile.h"
#include "units/d3/d3_textures.h"
#include "units/d3_tools/d3t_weather.h"
#include "world/gm_records.h"

namespace {

namespace fs = std::filesystem;

// Used for the directly drawn frames and, through cut_WaitFlags, for the frames drawn inside
// waits, so pictures from both sources can be compared pixel by pixel.
constexpr uint32_t kFlags = MF_RENDER | MF_GUI_DRAW | MF_NO_SIDE_EFFECTS;
// The form's window in screen pixels. writeFiles puts these numbers into the form and the test
// builds its ink region from them, so the two stay in step.
constexpr int kWinX = 150, kWinY = 370, kWinW = 340, kWinH = 90;

// Entry i is the scene object standing for s_fighters[i]. The entries are filled only after the
// scene is loaded; a null entry makes figureRect report no place on the screen.
D3SceneObject* s_figures[3];
Spieler s_fighters[3];

// Stands in for kampf_LabelScreenRect, so labels find their place through the scene figures. The
// result is false for a fighter without a figure or one that d3_ObjectToScreen cannot place.
bool figureRect(const Spieler* f, int32_t r[4])
{
    // The index comes from pointer distance, so f has to point into s_fighters: &s_fighters[2]
    // gives 2 and with it s_figures[2].
    const int i = int(f - s_fighters);
    return i >= 0 && i < 3 && s_figures[i] && d3_ObjectToScreen(s_figures[i], r) != 0;
}

// A pixel rectangle with its right and bottom edges excluded. Neighbours can share an edge without
// counting a pixel twice: the window from x 150 with width 340 holds columns 150 to 489.
struct Region {
    int x0, y0, x1, y1;
    bool has(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Pixels that differ between two pictures, inside and outside the regions.
struct Changes {
    // One counter for each region, so changes() can take at most four regions.
    int inside[4] = {};
    // firstX and firstY keep the first stray pixel in row order for the failure message; -1 means
    // there was none.
    int outside = 0, firstX = -1, firstY = -1;
    long sum[4][3] = {};
};
// Compares two pictures pixel by pixel and books each difference under the first region that holds
// it, or as outside. Only the size of a bounds the loops, so b must be at least as large.
Changes changes(const PicImage& a, const PicImage& b, const Region* regions, int n)
{
    Changes c;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint32_t p = b.at(x, y);
            if (a.at(x, y) == p)
                continue;
            int k = 0;
            // Where regions overlap, the lower index takes the pixel. With n = 0 the null region
            // pointer is not touched, k equals n at once and each difference counts as outside.
            while (k < n && !regions[k].has(x, y))
                ++k;
            if (k == n) {
                // Only the step from 0 to 1 records the position; later stray pixels just raise
                // the count.
                if (++c.outside == 1) {
                    c.firstX = x;
                    c.firstY = y;
                }
                continue;
            }
            ++c.inside[k];
            c.sum[k][0] += (p >> 16) & 255;
            c.sum[k][1] += (p >> 8) & 255;
            c.sum[k][2] += p & 255;
        }
    return c;
}

// Builds the demo files on disk, opens the stage on them and puts test versions of the frame step
// and the label lookup into the global hooks. TearDown has to undo this global state, since it
// outlives the fixture.
class CutPicture : public TownPictureStage {
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs apart. The closing slash matters because file names
        // are appended to root_ directly.
        root_ = (fs::temp_directory_path() / ("cut_picture_" + std::to_string(getpid()))).string() + "/";
        fs::remove_all(root_);
        ASSERT_TRUE(writeFiles());
        openStage(-20);
        // An ASSERT inside openStage returns only from openStage, so a failure or a skip has to be
        // checked here before the stage is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(vfs_init(root_.c_str(), VFS_MODE_UPPER), 1);
        ts_SetTextureDir("textures/");
        d3io_LODMode = d3io_LOD_HIGH;
        // Texture and mesh are made in memory, not read from files. The scene file refers to the
        // mesh by the name "cutfigure", so it must exist before the scene is loaded.
        D3TextureEntry* red = frame_Texture("*cutred", 0xffd02020u, 0xff);
        const FrameBox box = {{-30, -60, -30}, {30, 60, 30}, 0};
        frame_BoxMesh("cutfigure", &box, 1, &red, 1);
        d3t_CreateBuffers();
        frame_ = hud_Hooks.frame;
        // Draws a real frame through MASTER and advances cut_Beat first, so a wait for beats gets
        // one beat from each frame it draws. The lambda captures nothing because the hook is a
        // plain function pointer.
        hud_Hooks.frame = [](const void*, uint32_t flags) {
            cut_Beat.fetch_add(1);
            return MASTER(nullptr, flags);
        };
        // Waits draw with the same flags as frame(kFlags). Otherwise a picture from shown() would
        // differ from its reference for reasons other than the decision or the labels.
        cut_WaitFlags = kFlags;
        // The decisions print literal texts: no text table is needed, only its open state.
        txt_Ready = 1;
        was_ = kampf_LabelScreenRect;
        kampf_LabelScreenRect = figureRect;
        kampf_ResetSchadensZahlen();
        // The fighters are static and would carry values over from an earlier test, so each is
        // cleared before it gets its endLeben of 100.
        for (Spieler& f : s_fighters) {
            f = Spieler{};
            f.endLeben = 100.0f;
        }
    }
    void TearDown() override
    {
        // The picture is saved first, while the device and the last frame still exist.
        keep();
        // Silence is lifted before the cleanup calls, because the services do nothing on a silent
        // machine. A test that stopped in its silent part would otherwise leave its state behind.
        cut_Silent = false;
        // cut_Running may still point at the test's local Cut if an ASSERT left the test early;
        // that object is gone by now.
        cut_Running = nullptr;
        cut_StopRain();
        cut_RemoveSky();
        cut_UnloadScene();
        // The test removes the fade itself on its normal path, so a handle is left here only when
        // it ended before that step.
        if (cut_Fade)
            d2_RemoveFade(cut_Fade);
        cut_Fade = 0;
        kampf_FreeSchadensZahlen();
        kampf_LabelScreenRect = was_;
        hud_Hooks.frame = frame_;
        cut_WaitFlags = CUT_FLAGS_OUTSIDE;
        txt_Ready = 0;
        if (open_) {
            d3_SelectUniverse(0, 1);
            d3t_ReleaseBuffers();
            vfs_exit(0);
        }
        closeStage();
        // With an error code remove_all reports a failure instead of throwing, so a leftover
        // directory cannot break the teardown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Writes the scene, the form and the sky bitmap that the test later loads by name. The result
    // is false as soon as one file cannot be written, and the remaining ones are then not tried.
    bool writeFiles()
    {
        SwScene scene;
        scene.ambient[0] = scene.ambient[1] = scene.ambient[2] = 255.0f;
        scene.fogColour = 0xe8e0c8;     // the pale ground the letters show on
        SwObject camera;
        camera.name = "MegaCam";
        camera.type = 3;
        scene.roots.push_back(camera);
        for (int i = 0; i < 3; ++i) {
            SwObject f;
            f.name = "figur_" + std::to_string(i);
            f.type = 4;
            f.meshes = {"cutfigure"};
            // The three figures stand at x -150, 0 and 150. The box mesh reaches 30 to each side,
            // which leaves a gap of 90 between neighbours, so their screen rectangles can be told
            // apart.
            f.position[0] = float(i - 1) * 150.0f;
            f.position[1] = -40.0f;
            f.position[2] = 400.0f;
            scene.roots.push_back(f);
        }
        FormwWindow w;
        w.x = kWinX;
        w.y = kWinY;
        w.w = kWinW;
        w.h = kWinH;
        w.flags = 16;
        w.font = "_FONT";
        std::vector<uint8_t> sky;
        // One plain colour for the whole sky, 64 * 64 * 3 = 12288 bytes. Blue is far above red
        // (0xd0 against 0x20), which is what the test looks for at the top of the picture.
        for (int i = 0; i < 64 * 64; ++i)
            sky.insert(sky.end(), {0x20, 0x40, 0xd0});
        BmpSpec bmp;
        bmp.width = bmp.height = 64;
        bmp.bpp = 24;
        bmp.data = bmpw_Rows(sky, 64, 64, 3, false, true);
        // The directories have to exist before the files are written into them.
        fs::create_directories(root_ + "scenes");
        fs::create_directories(root_ + "textures");
        fs::create_directories(root_ + "forms/cutscenes");
        return bmpw_WriteFile(root_ + "scenes/cut_picture.ed3", scw_Scene(scene)) &&
               bmpw_WriteFile(root_ + "forms/cutscenes/announcement.form", formw_Build(2, {w})) &&
               bmpw_WriteFile(root_ + "textures/cutsky.bmp", bmpw_Build(bmp));
    }
    // The picture of the last frame the frame step presented.
    PicImage shown()
    {
        D8Surface* bb = nullptr;
        PicImage image;
        if (d3d_Device->GetBackBuffer(0, 0, &bb) != D8_OK || !bb)
            return image;
        image = pic_Read(bb);
        // GetBackBuffer adds a reference for the caller, which has to be given back here.
        bb->Release();
        return image;
    }
    void keep()
    {
        if (!open_ || !d3d_Device)
            return;
        D8Surface* bb = nullptr;
        if (d3d_Device->GetBackBuffer(0, 0, &bb) == D8_OK && bb) {
            // A failed run gets a name of its own, so it does not overwrite the picture of a good
            // one.
            pic_Save(bb, HasFailure() ? "cut_services_failed.bmp" : "cut_services.bmp");
            bb->Release();
        }
    }
    std::string root_;
    int (*frame_)(const void*, uint32_t) = nullptr;
    bool (*was_)(const Spieler*, int32_t[4]) = nullptr;
};

// Each stage compares its picture with the one taken just before the new service was used, so a
// difference can be put down to that service. The order of the stages matters: later ones reuse
// the figures, the sky and the form.
TEST_F(CutPicture, SceneSkyRainDecisionAndLabelsInPlaceAndNothingWhenSilent)
{
    const PicImage base = frame(kFlags);
    ASSERT_FALSE(base.rgb.empty());
    Cut cut{};
    cut.id = 1;
    cut.anzahl = 1;
    cut.teilnehmer[0] = 7;
    cut_ResetDecisions(&cut);
    CutDecision& d = cut_Decisions[0];
    // Decided but not yet printed is the state in which a wait picks the decision up. The wait
    // sets printed to 1, which tells whether the text was handled.
    d.decided = 1;
    d.printed = 0;
    std::snprintf(d.text, sizeof d.text, "Ritter Kunz stimmt mit Ja");

    // Silent: every service returns and the next frame is the town's as it was.
    cut_Silent = true;
    cut_LoadScene("cut_picture.ed3");
    cut_SetSky("cutsky");
    cut_StartRain(300);
    kampf_AddSchadensZahl(&s_fighters[0], 30, KAMPF_LABEL_NEUTRAL);
    cut_Running = &cut;
    EXPECT_EQ(cut_WaitBeats(2), 0);
    const PicImage silent = frame(kFlags);
    // Without regions, one changed pixel anywhere is enough to fail.
    const Changes none = changes(base, silent, nullptr, 0);
    EXPECT_EQ(none.outside, 0) << "drawn on a silent machine, first at " << none.firstX << "," << none.firstY;
    EXPECT_EQ(d3_CurrentUniverse, 0);
    EXPECT_EQ(d.printed, 0);
    // Clears the labels, so the number added in the silent part cannot turn up in a later picture.
    kampf_ResetSchadensZahlen();
    cut_Running = nullptr;
    cut_Silent = false;

    // The scene in a universe of its own, its figures where the file puts them.
    cut_LoadScene("cut_picture.ed3");
    ASSERT_NE(d3_CurrentUniverse, 0);
    EXPECT_EQ(cut_SceneDepth, 1);
    EXPECT_EQ(evt_CurrentOwner, EVT_OWNER_SCENE) << "scripts started now are the scene's";
    ASSERT_NE(cut_Fade, 0) << "the scene fades in from black";
    // The fade is taken away at once, since it would darken the figures whose colours are checked
    // next.
    d2_RemoveFade(cut_Fade);
    cut_Fade = 0;
    for (int i = 0; i < 3; ++i) {
        // The lookup has to follow the load. From here on figureRect, and with it the label
        // placement, has objects to work with.
        s_figures[i] = d3_FindObject(nullptr, D3M_MESHES, nullptr, ("figur_" + std::to_string(i)).c_str());
        ASSERT_NE(s_figures[i], nullptr) << i;
    }
    const PicImage scene = frame(kFlags);
    int32_t r[3][4];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(figureRect(&s_fighters[i], r[i])) << i;
        // The centre of the rectangle lies on the figure's body. Its texture has red 208 and green
        // 32, a distance of 176, so a margin of 60 leaves room for lighting.
        const uint32_t c = scene.at((r[i][0] + r[i][2]) / 2, (r[i][1] + r[i][3]) / 2);
        EXPECT_GT(int((c >> 16) & 255), int((c >> 8) & 255) + 60) << "figure " << i << " red, found " << std::hex << c;
    }
    EXPECT_LT(r[0][2], r[1][0]) << "left of the middle one";
    EXPECT_LT(r[1][2], r[2][0]) << "right of it";

    // The sky above them, faded in.
    cut_SetSky("cutsky");
    ASSERT_NE(cut_Sky, nullptr);
    // The clock jumps 40 ticks to get past the fade-in. The first frame after the jump is thrown
    // away and the second one is judged.
    tb_Tick.fetch_add(40);
    frame(kFlags);
    const PicImage sky = frame(kFlags);
    const uint32_t top = sky.at(W / 2, 8);
    EXPECT_GT(int(top & 255), int((top >> 16) & 255) + 60) << "blue at the top, found " << std::hex << top;
    // The middle figure's centre pixel must be exactly as it was without the sky, which shows that
    // the sky is drawn behind the scene.
    EXPECT_EQ(sky.at((r[1][0] + r[1][2]) / 2, (r[1][1] + r[1][3]) / 2),
              scene.at((r[1][0] + r[1][2]) / 2, (r[1][1] + r[1][3]) / 2))
        << "the figure before the sky";

    // Rain over the whole view; gone when stopped.
    cut_StartRain(300);
    ASSERT_NE(cut_RainEffect, nullptr);
    const PicImage rain = frame(kFlags);
    // The halves meet at W / 2 and cover the picture together. Counting them apart catches rain
    // that falls on one side only.
    const Region halves[2] = {{0, 0, W / 2, H}, {W / 2, 0, W, H}};
    const Changes drops = changes(sky, rain, halves, 2);
    EXPECT_GT(drops.inside[0], 50) << "drops on the left";
    EXPECT_GT(drops.inside[1], 50) << "drops on the right";
    cut_StopRain();
    EXPECT_EQ(cut_RainEffect, nullptr);
    // Taken after the rain has stopped and before the form is loaded; it is the reference for what
    // the form adds by itself.
    const PicImage dry = frame(kFlags);

    // A decision printed into the announcement form's window by a wait.
    cut.form = d2_LoadForm(0, 0, "cutscenes\\announcement");
    ASSERT_GT(cut.form, 0);
    // The form is open but cut_Running is still null, so no decision is printed yet. The next
    // difference is therefore the text alone.
    const PicImage empty = frame(kFlags);
    cut_Running = &cut;
    // The wait prints the running cutscene's open decisions as part of its work; the test calls no
    // print function itself.
    EXPECT_EQ(cut_WaitBeats(1), 0);
    EXPECT_EQ(d.printed, 1);
    const PicImage printed = shown();
    const Region window = {kWinX, kWinY, kWinX + kWinW, kWinY + kWinH};
    const Changes text = changes(empty, printed, &window, 1);
    EXPECT_GT(text.inside[0], 40) << "the decision's letters";
    EXPECT_EQ(text.outside, 0) << "ink outside the window, first at " << text.firstX << "," << text.firstY;
    cut_Running = nullptr;
    EXPECT_EQ(changes(dry, empty, &window, 1).outside, 0) << "the form alone draws nothing outside";

    // The labels of the three colours, each over its figure.
    const PicImage before = frame(kFlags);
    // The index picks the figure, the label colour and the amount together: 10, 20 and 30. All
    // three have two digits, so the extra ink checked below comes from the marks and not from a
    // longer number.
    for (int i = 0; i < 3; ++i)
        kampf_AddSchadensZahl(&s_fighters[i], 10 + 10 * i, i);
    EXPECT_EQ(cut_WaitBeats(1), 0);
    const PicImage labels = shown();
    Region over[3];
    // A label is expected 16 pixels in from the top left corner of its figure, in a field of 48 by
    // 24. A figure starting at x 100 gives columns 116 to 163.
    for (int i = 0; i < 3; ++i)
        over[i] = {r[i][0] + 16, r[i][1] + 16, r[i][0] + 16 + 48, r[i][1] + 16 + 24};
    const Changes ink = changes(before, labels, over, 3);
    EXPECT_EQ(ink.outside, 0) << "label ink away from the figures, first at " << ink.firstX << "," << ink.firstY;
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(ink.inside[i], 5) << "label " << i << " over figure " << i;
    // The sides' labels carry their colour marks around the number (the demo font
    // draws the mark characters as small boxes), the neutral one none.
    EXPECT_GT(ink.inside[1], ink.inside[0] + 10) << "the attacker's marks";
    EXPECT_GT(ink.inside[2], ink.inside[0] + 10) << "the defender's marks";
    d2_CloseForm(cut.form);

    // Unloaded, the universe is empty and new scripts are nobody's again.
    const int universe = d3_CurrentUniverse;
    cut_RemoveSky();
    EXPECT_EQ(d3_Work.sky, nullptr);
    cut_UnloadScene();
    EXPECT_EQ(cut_SceneDepth, 0);
    EXPECT_EQ(evt_CurrentOwner, 0);
    EXPECT_EQ(d3_Universes[universe].loaded, 0);
    EXPECT_EQ(d3_FindObject(nullptr, D3M_MESHES, nullptr, "figur_1"), nullptr);
}

}  // namespace
