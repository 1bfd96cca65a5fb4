// The person chooser drawn headless through the GL device: its nine council buttons
// in their window, each showing its own graphic; saved as person_chooser.bmp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/input.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "platform/paths.h"
#include "politics/core/amt_table.h"
#include "politics/offices/office_chooser.h"
#include "politics/offices/office_townhall.h"
#include "politics/offices/office_rows.h"
#include "screens/office_chooser.h"
#include "base/texts.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_windows.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/politics/office_gui_env.h"
#include "tests/support/picture.h"
#include "tests/textout/textout_env.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_textures.h"
#include "world/gm_spieler.h"

namespace {

// Draws the office screens through the graphics engine and examines both the objects and the
// pixels. A test prepares the office table and the persons, sets a frame script and calls a
// screen, which loops until the script closes it with a right click. In the three picture tests
// frame 1 parks the mouse in the corner and frame 3 redraws, inspects the result and saves the
// back buffer. The checked flag is set at the end of that work, so a script that stopped early
// fails the test. The last test saves no picture and follows a press through to the chooser's
// callback.
constexpr int W = 640, H = 480;
// The council buttons' graphics in window order.
constexpr int32_t kGraphics[9] = {1417, 1433, 1421, 1424, 1420, 1418, 1423, 1419, 1422};

// Not derived from BoxEnv: the box parts are put in place by the tof_ calls, and BoxEnv serves
// only for its static script and mouse helpers. The engine comes from PictureEngine.
class CouncilPicture : public ::testing::Test, protected PictureEngine {
protected:
    void SetUp() override
    {
        logcap_Open();
        ASSERT_TRUE(openEngine({.title = "council picture", .width = W, .height = H}));
        ts_Init(8, 0);
        dir = logcap_FreshDir("CouncilPicture");
        path_MakeDir((dir + "gfx").c_str());
        // The graphics file and all forms must be on disk before d2_Open and vfs_init are pointed
        // at the directory.
        ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", ofg_BuildGfx()));
        ASSERT_TRUE(tof_WriteBoxForms(dir));
        ASSERT_TRUE(ofg_WriteForms(dir));
        tb_Tick.store(1);
        ASSERT_EQ(d2_Open(nullptr, W, H, dir.c_str(), "gui.gfx"), 1);
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
        d2_MouseX = d2_MouseY = 0;
        // Keeps the cursor out of the saved pictures; TearDown shows it again.
        d2_CursorHidden = 1;
        tof_Install();
        tof_OpenBoxes();
        amt_Init();
        AktSpieler = TP_HANS;
    }
    void TearDown() override
    {
        // Comes first, while the engine that holds the picture is still open.
        keepOnFailure("person_chooser_failed.bmp");
        AktSpieler = GM_NO_SPIELER;
        amt_Init();
        // From here on things are closed roughly in reverse of SetUp, with the engine last because
        // the textures and d2 were set up after it.
        tof_CloseBoxes();
        tof_Remove();
        d2_CursorHidden = 0;
        d2_Close();
        vfs_exit(0);
        ts_Exit();
        closeEngine();
    }
    std::string dir;
};

TEST_F(CouncilPicture, NineCouncilButtonsEachWithItsGraphic)
{
    // A failed ASSERT leaves only the script, not the test, so this flag tells the test whether
    // the script ran to its end.
    bool checked = false;
    BoxEnv::s_script = [&](int frame) {
        if (frame == 1)
            in_SetMousePos(W - 1, H - 1);   // away from the buttons: none is lit
        if (frame != 3)
            return;
        // Redraws the whole screen and deals with the queued quads before the back buffer is read,
        // so that the pixels belong to the present state.
        d2_RedrawAll(1);
        plyshp_ResetQueue();
        D8Surface* bb = nullptr;
        ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);
        for (int i = 0; i < 9; ++i) {
            const D2Object* button = nullptr;
            for (const D2Object* o = d2_Objects; o < d2_Objects + D2_OBJECTS; ++o)
                if (o->inUse && o->graphic == kGraphics[i])
                    button = o;
            ASSERT_NE(button, nullptr) << "council button " << i << " (graphic " << kGraphics[i] << ")";
            // The office fixture paints graphic g with red 10 x (g - 1410), green 60, blue 160.
            const uint32_t c = pic_Pixel(bb, button->x + 3, button->y + 3);
            const int r = int((c >> 16) & 255), g = int((c >> 8) & 255), b = int(c & 255);
            // Each button's red tells which graphic it shows: 1417 gives 70, 1433 gives 230.
            const int want = 10 * (kGraphics[i] - 1410);
            // Unlit buttons are drawn darker: compare red against blue.
            ASSERT_GT(b, 60) << "button " << i << " at " << button->x << "," << button->y << ": " << r << "," << g
                             << "," << b;
            // Darkening lowers red and blue in the same proportion, so scaling blue back to 160
            // recovers the painted red. At half brightness graphic 1417 would read 35 and 80, and
            // 35 * 160 / 80 is 70 again.
            EXPECT_NEAR(r * 160.0 / b, want, 14) << "button " << i << " at " << button->x << "," << button->y << ": "
                                                 << r << "," << g << "," << b;
        }
        ASSERT_TRUE(pic_Save(bb, "person_chooser.bmp"));
        // GetBackBuffer hands out a reference, which has to be given back.
        bb->Release();
        checked = true;
        BoxEnv::rightClick();
    };
    EXPECT_EQ(office_ChoosePerson(nullptr, 0, 0, nullptr), nullptr) << "closed by the right click";
    EXPECT_TRUE(checked);
}

// The seats of a council in record order.
std::vector<int> seatsOf(int council)
{
    std::vector<int> out;
    // Stops at AMT_COUNCIL_SEATS, so offices outside the councils are not looked at. A record
    // whose type has no row is skipped.
    for (int r = 0; r < AMT_COUNCIL_SEATS; ++r) {
        AmtTyp row{};
        if (amt_GetAmtTyp(amt_Aemter[r].type, &row) && row.council == council)
            out.push_back(r);
    }
    return out;
}

// The first object of the graphic, null none.
const D2Object* withGraphic(int32_t graphic, int skip = 0)
{
    // skip goes down only at an object that matches, because the && stops before it otherwise:
    // skip 1 gives the second match. Past the last match the result is null, which lets a caller
    // count objects by raising skip.
    for (const D2Object* o = d2_Objects; o < d2_Objects + D2_OBJECTS; ++o)
        if (o->inUse && o->graphic == graphic && skip-- == 0)
            return o;
    return nullptr;
}

TEST_F(CouncilPicture, CouncilFourWithOneVacantSeat)
{
    const std::vector<int> seats = seatsOf(4);
    ASSERT_EQ(seats.size(), 6u);
    // Five persons for six seats, which leaves exactly one vacant.
    const int persons[5] = {TP_HANS, TP_AGNES, TP_FRITZ, TP_KONRAD, TP_JAKOB};
    // The holders show a portrait of their own: the vacant seat alone the placeholder.
    for (int p : persons) {
        // Any graphic other than the placeholder would do; 1740 is one of the status icons that
        // the test's graphics file contains.
        SpielerTab[p].kopfIcon = 1740;
        SpielerTab[p].lebt = 100;
    }
    for (int i = 0; i < 6; ++i) {
        Amt& a = amt_Aemter[seats[size_t(i)]];
        // Seat 2 stays empty and the persons close up around it: seats 0 and 1 take persons 0 and
        // 1, seats 3 to 5 take persons 2 to 4.
        a.holder = i == 2 ? -1 : SpielerTab[persons[i < 2 ? i : i - 1]].id;
        a.state = i == 2 ? AMT_OPEN : AMT_HELD;
    }
    bool checked = false;
    BoxEnv::s_script = [&](int frame) {
        if (frame == 1)
            in_SetMousePos(W - 1, H - 1);
        if (frame != 3)
            return;
        d2_RedrawAll(1);
        plyshp_ResetQueue();
        D8Surface* bb = nullptr;
        ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);
        int frames = 0;
        // Asks for the first, second and further frames until none is found; frames is then their
        // number.
        while (withGraphic(OFFICE_ROW_FRAME, frames))
            ++frames;
        EXPECT_EQ(frames, 6) << "a frame for every seat";
        const D2Object* vacant = withGraphic(OFFICE_PLACEHOLDER_PORTRAIT);
        ASSERT_NE(vacant, nullptr) << "the vacant seat's placeholder";
        EXPECT_EQ(withGraphic(OFFICE_PLACEHOLDER_PORTRAIT, 1), nullptr) << "only one seat is vacant";
        // The fixture paints the placeholder grey 90.
        const uint32_t c = pic_Pixel(bb, vacant->x + vacant->w / 2, vacant->y + vacant->h / 2);
        // Samples the middle of the portrait and compares the green channel alone, which is enough
        // for a grey.
        EXPECT_NEAR(int((c >> 8) & 255), 90, 20) << "placeholder at " << vacant->x << "," << vacant->y;
        ASSERT_TRUE(pic_Save(bb, "council_rows.bmp"));
        bb->Release();
        checked = true;
        BoxEnv::rightClick();
    };
    office_ShowAmtsListe(4);
    EXPECT_TRUE(checked);
    // The person table is global and TearDown does not touch it, so the icons are taken back here.
    for (int p : persons)
        SpielerTab[p].kopfIcon = 0;
}

TEST_F(CouncilPicture, TheAgendaOfACouncilWithAMotionAndAnOpenOffice)
{
    // The agenda's headings, line formats and office names, put under the text numbers the screen
    // asks for. The checks below look for words from them.
    static const char* texts[][2] = {
        {"5021", "$A$Znichts"}, {"5022", "$ZAntraege auf Absetzung$A"}, {"5023", "$A$Z%1N2 gegen %1N2 (%s)"},
        {"5024", "$ZWahlen$A"}, {"5025", "$A$Z%s:"}, {"5028", "$Z$[Tagesordnung des Stadtrats$]"},
        {"596", "Ratsherr"}, {"597", "Buergermeister"}, {"598", "Richter"},
    };
    for (const auto& t : texts) {
        const int id = std::atoi(t[0]);
        // Only the pointer is stored, and the count is raised to cover the number: 5028 needs a
        // count of at least 5029.
        txt_Text[id] = t[1];
        if (txt_Count <= id)
            txt_Count = id + 1;
    }
    const std::vector<int> seats = seatsOf(1);
    // Seat 0 is used for the election and seat 2 for the motion, so three are needed.
    ASSERT_GE(seats.size(), 3u);
    amt_Aemter[seats[0]].state = AMT_OPEN;
    // An application is stored on the person as the office type, not as the record number. The
    // seat's own applicant counter is left alone here.
    SpielerTab[TP_KONRAD].appliedOffice = uint8_t(amt_Aemter[seats[0]].type);
    SpielerTab[TP_JAKOB].appliedOffice = uint8_t(amt_Aemter[seats[0]].type);
    // A reference into the table, so the motion is written into the game's own record.
    Amt& motion = amt_Aemter[seats[2]];
    motion.holder = SpielerTab[TP_HANS].id;
    motion.challenger = SpielerTab[TP_AGNES].id;
    motion.state = AMT_CHALLENGED;
    bool checked = false;
    BoxEnv::s_script = [&](int frame) {
        if (frame == 1)
            in_SetMousePos(W - 1, H - 1);
        if (frame != 3)
            return;
        d2_RedrawAll(1);
        plyshp_ResetQueue();
        D8Surface* bb = nullptr;
        ASSERT_EQ(dev->GetBackBuffer(0, 0, &bb), D8_OK);
        // The motions and the elections each in a window of their own.
        int motions = -1, elections = -1;
        // The windows are told apart by their text: the motions need both the heading and a line
        // with gegen, the elections the heading and the name of an applicant. A heading without
        // entries would not count.
        for (int w = 0; w < 96; ++w)
            if (const D2Window* win = d2_Win(w); win && win->text) {
                if (std::strstr(win->text, "Absetzung") && std::strstr(win->text, "gegen"))
                    motions = w;
                if (std::strstr(win->text, "Wahlen") && std::strstr(win->text, "Konrad"))
                    elections = w;
            }
        EXPECT_GE(motions, 0);
        EXPECT_GE(elections, 0);
        // Also fails if a single window carried both lists.
        EXPECT_NE(motions, elections);
        ASSERT_TRUE(pic_Save(bb, "agenda.bmp"));
        bb->Release();
        checked = true;
        BoxEnv::rightClick();
    };
    office_ShowAgenda(1);
    EXPECT_TRUE(checked);
    // Undoes the changes to the global tables, which would otherwise still show applicants and
    // texts to a later test.
    SpielerTab[TP_KONRAD].appliedOffice = SpielerTab[TP_JAKOB].appliedOffice = 0;
    for (const auto& t : texts)
        txt_Text[std::atoi(t[0])] = nullptr;
}

TEST_F(CouncilPicture, TheCouncilChooserCallsBackWithTheClickedCouncil)
{
    static int s_chosen = -1;
    // The initialiser of a static runs only once, so the value is set again in case the test is
    // repeated in the same process.
    s_chosen = -1;
    int step = 0;
    // Counts the calls itself and does not use the frame number it is given.
    BoxEnv::s_script = [&](int) {
        ++step;
        if (step == 2) {
            const D2Object* b = withGraphic(1418);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(withGraphic(1417), nullptr) << "council 0 is not offered";
            const D2Object* high = withGraphic(1433);
            ASSERT_NE(high, nullptr);
            // An object's number is its index in d2_Objects, hence the pointer difference.
            EXPECT_FALSE(scr_Enabled(int32_t(high - d2_Objects))) << "no high offices without the flag";
            // Graphic 1418 belongs to council 1, the number the callback is expected to receive.
            BoxEnv::pressOn(int32_t(b - d2_Objects));
        }
        if (step == 8)
            BoxEnv::rightClick();
    };
    office_ChooseRat(
        [](int council) {
            // The callback captures nothing, so it can pass the council on only through the
            // static.
            s_chosen = council;
            return 1;
        },
        0, 0);
    EXPECT_EQ(s_chosen, 1);
}

}  // namespace
