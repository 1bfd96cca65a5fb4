// The office rows, the council layouts and the choosers' loops on the text-output
// fixture, with a graphics file grown to the rows' numbers and the choosers' forms.
#include <gtest/gtest.h>

#include <cstring>

#include "base/timebase.h"
#include "base/vfs.h"
#include "hud/hud_hooks.h"
#include "platform/paths.h"
#include "politics/core/amt_table.h"
#include "politics/offices/office_chooser.h"
#include "politics/offices/office_filter.h"
#include "politics/offices/office_rows.h"
#include "screens/office_chooser.h"
#include "tests/politics/office_gui_env.h"
#include "tests/textout/textout_env.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_person_filter.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Runs the office rows and chooser loops on real d2 objects, with the graphics and forms of
// ofg_BuildGfx and ofg_WriteForms in place of the box fixture's own. SetUp brings the global
// person and office tables to a known state with one local human, and TearDown resets the offices
// and the current person. Tests of the drawing functions fill ChooserRow arrays with Row and read
// back the objects made in window_. Tests of the choosers set BoxEnv::s_script, which is called on
// the frames of the running loop and has to end it by a press or a right click.
class OfficeGui : public BoxEnv {
protected:
    void SetUp() override
    {
        BoxEnv::SetUp();
        // The base has already opened d2 with a smaller graphics file, so it is closed and opened
        // again on the grown one.
        d2_Close();
        ASSERT_TRUE(d2t_WriteFile(dir + "gfx/gui.gfx", ofg_BuildGfx()));
        ASSERT_EQ(d2_Open(nullptr, 640, 480, dir.c_str(), "gui.gfx"), 1);
        d2_FocusIcon = -1;
        ASSERT_TRUE(ofg_WriteForms(dir));
        // Closed and opened again over the same directory once the new forms are on disk.
        vfs_exit(0);
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
        amt_Init();
        // Nobody is written as -1 in the links between persons. With all of them cleared, no
        // family tie from another test can influence a filter.
        for (int i = 0; i < TP_MAX; ++i)
            for (int32_t& k : SpielerTab[i].kinder)
                k = -1;
        for (int i = 0; i < TP_MAX; ++i)
            SpielerTab[i].partner = SpielerTab[i].vater = SpielerTab[i].mutter = -1, SpielerTab[i].lebt = 100,
            SpielerTab[i].gegenueber = -1, SpielerTab[i].nummer = uint16_t(i + 1);
        SpielerTab[TP_HANS].art = 6;    // this machine's human
        AktSpieler = TP_HANS;
        // The window lies at (0, 0), so a row's position inside it equals the position on the
        // screen that scr_ObjectBox reports.
        window_ = d2_CreateWindow(0, 0, 620, 460, D2W_TEXT);
    }
    void TearDown() override
    {
        AktSpieler = GM_NO_SPIELER;
        amt_Init();
        BoxEnv::TearDown();
    }
    // A row not drawn yet: -1 marks the three objects as missing, so a test can tell which of them
    // the drawing created.
    static ChooserRow Row(Spieler* s, int type = 1)
    {
        ChooserRow r{};
        r.person = s;
        r.button = r.slider = r.portrait = -1;
        r.extra = type;
        return r;
    }
    int32_t window_ = -1;
};

TEST(OfficeRows, CouncilLayouts)
{
    const struct {
        int council, rows;
        int32_t x[6], y[6];
    } cases[] = {
        {1, 4, {202, 202, 101, 303}, {0, 128, 256, 256}},
        {3, 4, {202, 202, 101, 303}, {0, 128, 256, 256}},
        {4, 6, {202, 101, 303, 0, 202, 404}, {0, 128, 128, 256, 256, 256}},
        {6, 6, {202, 101, 303, 0, 202, 404}, {0, 128, 128, 256, 256, 256}},
        {8, 5, {303, 101, 202, 303, 101}, {0, 0, 128, 256, 256}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < c.rows; ++i) {
            // Starting from -1 shows a position that was reported as found but never written.
            int32_t x = -1, y = -1;
            ASSERT_TRUE(office_OfficeRowPos(c.council, i, &x, &y)) << c.council << " row " << i;
            EXPECT_EQ(x, c.x[i]) << "council " << c.council << " row " << i;
            EXPECT_EQ(y, c.y[i]) << "council " << c.council << " row " << i;
        }
        // Seats count from 0, so the number of seats is the first index that must fail.
        int32_t x, y;
        EXPECT_FALSE(office_OfficeRowPos(c.council, c.rows, &x, &y)) << "past the seats of " << c.council;
    }
    int32_t x, y;
    for (int council : {0, 7, 9})
        EXPECT_FALSE(office_OfficeRowPos(council, 0, &x, &y)) << council;
}

TEST(OfficeRows, PersonGrids)
{
    // Per grid size: the rows' (x, y).
    const std::vector<std::vector<std::pair<int, int>>> grids = {
        {{202, 128}},
        {{101, 128}, {303, 128}},
        {{0, 128}, {202, 128}, {404, 128}},
        {{101, 64}, {303, 64}, {101, 192}, {303, 192}},
        {{0, 64}, {202, 64}, {404, 64}, {101, 192}, {303, 192}},
        {{0, 64}, {202, 64}, {404, 64}, {0, 192}, {202, 192}, {404, 192}},
        {{0, 0}, {202, 0}, {404, 0}, {101, 128}, {303, 128}, {101, 256}, {303, 256}},
        {{0, 0}, {202, 0}, {404, 0}, {101, 128}, {303, 128}, {0, 256}, {202, 256}, {404, 256}},
    };
    // The table starts with the grid for one person, hence n - 1. Up to three persons share a
    // line: one line stands at 128, two at 64 and 192, three at 0, 128 and 256.
    for (size_t n = 1; n <= grids.size(); ++n)
        for (size_t i = 0; i < n; ++i) {
            int32_t x = -1, y = -1;
            ASSERT_TRUE(office_PersonRowPos(int(n), int(i), &x, &y));
            EXPECT_EQ(x, grids[n - 1][i].first) << n << " rows, row " << i;
            EXPECT_EQ(y, grids[n - 1][i].second) << n << " rows, row " << i;
        }
    int32_t x, y;
    // The refused edges: no persons, one more than the eight of the largest grid, and the index
    // just past a grid of three.
    EXPECT_FALSE(office_PersonRowPos(0, 0, &x, &y));
    EXPECT_FALSE(office_PersonRowPos(9, 0, &x, &y));
    EXPECT_FALSE(office_PersonRowPos(3, 3, &x, &y));
}

TEST_F(OfficeGui, VacantSeatFailingHolderOwnRowAndRemoteHuman)
{
    Spieler& remote = SpielerTab[TP_AGNES];
    remote.art = 7;
    Spieler& fritz = SpielerTab[TP_FRITZ];
    fritz.art = 2;
    fritz.geschlecht = 0;
    Spieler& konrad = SpielerTab[TP_KONRAD];
    konrad.art = 2;
    konrad.geschlecht = 1;   // fails "must not be female"... of sex byte 1
    // One row for each case in council 1: vacant seat, this machine's human, another machine's
    // human, and a holder whom the filter rejects.
    ChooserRow rows[4] = {Row(nullptr), Row(&SpielerTab[TP_HANS]), Row(&remote), Row(&konrad)};
    PersonFilter f{};
    f.personFlags = PF_NOT_FEMALE;
    office_DrawOfficeRows(0, 1, &f, 4, rows, TP_HANS, window_);
    for (int i = 0; i < 4; ++i)
        ASSERT_GE(rows[i].button, 0) << i;
    const D2Object* portrait = d2_Obj(rows[0].portrait);
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(portrait->graphic, OFFICE_PLACEHOLDER_PORTRAIT) << "a vacant seat shows the placeholder";
    EXPECT_FALSE(scr_Enabled(rows[0].button)) << "and cannot be picked";
    EXPECT_EQ(rows[0].value, 0);
    EXPECT_FALSE(scr_Enabled(rows[1].button)) << "the viewer himself fails the filter";
    EXPECT_EQ(rows[1].slider, -1) << "the local human's own row has no slider";
    ASSERT_GE(rows[2].slider, 0);
    EXPECT_TRUE(d2_Obj(rows[2].slider)->grey) << "another machine's human: greyed";
    EXPECT_EQ(d2_Obj(rows[2].slider)->value, 0) << "at 0";
    // The slider is known to be grey from the check above, so this comes down to it not being
    // enabled.
    EXPECT_FALSE(d2_Obj(rows[2].slider)->grey && scr_Enabled(rows[2].slider)) << "never enabled";
    EXPECT_FALSE(scr_Enabled(rows[3].button)) << "a holder who fails the filter is drawn but not pickable";
    // Only the last row is replaced, by a person whose sex byte of 0 passes the same filter.
    rows[3] = Row(&fritz);
    office_DrawOfficeRows(0, 1, &f, 4, rows, TP_HANS, window_);
    EXPECT_TRUE(scr_Enabled(rows[3].button)) << "a passing holder";
    // The link holds the index in SpielerTab, not the person's id.
    EXPECT_EQ(d2_Obj(rows[3].button)->linkIndex, TP_FRITZ) << "the frame carries him";
    int32_t x, y, w, h;
    ASSERT_TRUE(scr_ObjectBox(rows[3].button, &x, &y, &w, &h));
    // Row 3 of council 1 stands at (303, 256), as in the layout table. The button is centred
    // across the cell and sits 35 below its top, at 291.
    EXPECT_EQ(x, 303 + (OFFICE_ROW_CELL - w) / 2) << "centred in its cell";
    EXPECT_EQ(y, 256 + 35);
}

TEST_F(OfficeGui, HumanPlayersCouncilHasOneRowInTheMiddle)
{
    // Kind 1 keeps the others out of the rows, which leaves one person and so the grid of one at
    // (202, 128).
    for (int i = 0; i < TP_MAX; ++i)
        if (i != TP_HANS)
            SpielerTab[i].art = 1;
    ChooserRow rows[8];
    ASSERT_EQ(office_HolderRows(0, rows), 1);
    EXPECT_EQ(rows[0].person, &SpielerTab[TP_HANS]);
    office_DrawPersonRows(0, 0, nullptr, 1, rows, TP_HANS, window_);
    EXPECT_EQ(rows[0].x, 202);
    EXPECT_EQ(rows[0].y, 128);
    EXPECT_EQ(office_HolderRows(9, rows), 0);
    EXPECT_EQ(office_ChooseOfficeHolder(9, nullptr, 0, 0, nullptr), nullptr) << "another council ends at once";
}

TEST_F(OfficeGui, GuildButtonTurnsOnTheFrameAfterAMasterIsAppointed)
{
    int32_t guild = -1;
    std::vector<bool> enabled;
    BoxEnv::s_script = [&](int frame) {
        // The button exists only once the chooser has built its window, so it is looked up from
        // inside the loop, by its graphic, and remembered.
        if (guild < 0) {
            for (const D2Object* o = d2_Objects; o < d2_Objects + D2_OBJECTS; ++o)
                if (o->inUse && o->graphic == 1422)
                    guild = o->number;
        }
        // Recorded before the appointment below, so the entry for frame 3 still shows the button
        // as it was without a master.
        enabled.push_back(scr_Enabled(guild));
        // The first record after the council seats; a holder there is enough for the button to
        // turn on.
        if (frame == 3)
            amt_Aemter[AMT_COUNCIL_SEATS].holder = SpielerTab[TP_FRITZ].id;
        // The chooser loops until it is closed; this click lets the call return.
        if (frame == 6)
            BoxEnv::rightClick();
    };
    ASSERT_FALSE(amt_HasZunftmeister());
    office_ChoosePerson(nullptr, 0, 0, nullptr);
    ASSERT_GE(guild, 0) << "the guild masters' button";
    ASSERT_GE(enabled.size(), 5u);
    EXPECT_FALSE(enabled[1]);
    EXPECT_FALSE(enabled[2]) << "appointed during frame 3, after the check";
    EXPECT_TRUE(enabled[4]) << "on in the frame after";
}

TEST_F(OfficeGui, CouncilChooserPicksAHolderThatPasses)
{
    Amt seats[6];
    const int n = amt_GetAemterOfLevel(1, 6, seats);
    ASSERT_GE(n, 2);
    SpielerTab[TP_FRITZ].art = 2;
    // seats is an array of this test's own, so the holder has to be written into the table,
    // through the record number.
    amt_Aemter[seats[0].number].holder = SpielerTab[TP_FRITZ].id;
    ChooserRow rows[8];
    ASSERT_EQ(office_HolderRows(1, rows), n);
    EXPECT_EQ(rows[0].person, &SpielerTab[TP_FRITZ]);
    EXPECT_EQ(rows[1].person, nullptr) << "a vacant seat";
    Spieler* picked = nullptr;
    BoxEnv::s_script = [&](int frame) {
        // Both the link and the graphic are compared, so that the press lands on his row frame and
        // not on another object linked to him.
        if (frame == 2)
            for (const D2Object* o = d2_Objects; o < d2_Objects + D2_OBJECTS; ++o)
                if (o->inUse && o->linkKind == D2L_PERSON && o->linkIndex == TP_FRITZ && o->graphic == OFFICE_ROW_FRAME)
                    BoxEnv::pressOn(o->number);
    };
    picked = office_ChooseOfficeHolder(1, nullptr, 0, 0, nullptr);
    EXPECT_EQ(picked, &SpielerTab[TP_FRITZ]);
}

TEST_F(OfficeGui, ListWithoutPersonsHasNoRowsAndNoSelectableCategory)
{
    for (int i = 0; i < TP_MAX; ++i)
        if (i != TP_HANS)
            SpielerTab[i].art = 1;
    // The -1 remains if the script never reaches frame 2, which the check for 0 rows would then
    // catch.
    int frames = 0, rowsShown = -1;
    std::vector<bool> tabs;
    BoxEnv::s_script = [&](int frame) {
        frames = frame;
        if (frame == 2) {
            rowsShown = 0;
            for (const D2Object* o = d2_Objects; o < d2_Objects + D2_OBJECTS; ++o)
                rowsShown += o->inUse && o->graphic == OFFICE_ROW_FRAME;
            for (const ChooserTab& t : office_ChooserTabs)
                tabs.push_back(scr_Enabled(t.button));
            // Presses a category that has nobody in it. The loop must survive this until frame 4,
            // where the right click closes it.
            BoxEnv::pressOn(office_ChooserTabs[1].button);
        }
        if (frame == 4)
            BoxEnv::rightClick();
    };
    EXPECT_EQ(office_ChoosePersonList(nullptr, 0, 2, nullptr), nullptr);
    EXPECT_EQ(rowsShown, 0);
    ASSERT_EQ(tabs.size(), size_t(CHOOSER_TABS));
    for (int i = 0; i < CHOOSER_TABS; ++i)
        EXPECT_FALSE(tabs[i]) << "category " << i;
    EXPECT_GE(frames, 4) << "a click on an empty category ends nothing";
}

TEST_F(OfficeGui, PersonsOfABuildingPickThePassingOne)
{
    SpielerTab[TP_FRITZ].art = 2;
    SpielerTab[TP_KONRAD].art = 2;
    SpielerTab[TP_KONRAD].geschlecht = 1;
    GebaeudeInst g{};
    g.prot = 1;
    // Owner and user are given as indexes into SpielerTab, unlike the holder of an office, which
    // is a person's id.
    g.besitzer = TP_KONRAD;
    g.nutzer = TP_FRITZ;
    PersonFilter f{};
    f.personFlags = PF_NOT_FEMALE;
    f.showAll = 1;
    std::vector<int32_t> buttons;
    BoxEnv::s_script = [&](int frame) {
        if (frame != 2)
            return;
        for (const D2Object* o = d2_Objects; o < d2_Objects + D2_OBJECTS; ++o)
            if (o->inUse && o->graphic == 1499)
                buttons.push_back(o->number);
        // The owner's button is shown but disabled by the filter, so only the user's gets pressed,
        // and his person is what the chooser returns.
        for (int32_t b : buttons)
            if (scr_Enabled(b))
                BoxEnv::pressOn(b);
    };
    void* picked = office_ChoosePersonOfGebaeude(&g, &f, "Wen?", nullptr);
    EXPECT_EQ(buttons.size(), 2u) << "with showAll the failing owner is shown too";
    EXPECT_EQ(picked, &SpielerTab[TP_FRITZ]);
}

}  // namespace
