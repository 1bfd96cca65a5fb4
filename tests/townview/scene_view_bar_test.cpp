// The scene-view step while an event-bar entry is selected: a right click or Enter
// confirms it, and nothing else of the step runs.
#include <gtest/gtest.h>

#include "base/input.h"
#include "events/core/he_bar.h"
#include "events/he_frame.h"
#include "events/hooks/sv_event_view.h"
#include "tests/events/he_gui_env.h"
#include "town/sv_frame.h"
#include "town/sv_frame_hooks.h"
#include "town/sv_location.h"
#include "world/gm_spieler.h"

namespace {

class SceneViewBar : public HeGui {
protected:
    static inline int ticks = 0;
    void TearDown() override
    {
        sv_FrameHooks = SvFrameHooks{};
        sv_ClearLocation();
        in_ResetMouse();
        in_Key = 0;
        HeGui::TearDown();
    }
};

TEST_F(SceneViewBar, ASelectedEntryTakesTheConfirmationAndNothingElseRuns)
{
    AktSpieler = town.spieler;
    HeEvent* e = box();
    ASSERT_NE(e, nullptr);
    he_RunListed();
    const int entry = he_BarIndexOf(e);
    ASSERT_GE(entry, 0);
    const uint8_t type = e->type;
    ticks = 0;
    sv_FrameHooks.tutorialTick = [] { ++ticks; };
    const struct {
        uint8_t type;
        bool enter;
        int closes, ticks;
        bool stays;
    } cases[] = {
        {17, false, 1, 0, true}, {38, true, 1, 0, true}, {105, false, 1, 0, true},
        {135, true, 0, 1, true},        // one tutorial step
        {50, false, 0, 0, false},       // any other: deselected
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << (c.enter ? " Enter" : " right click"));
        he_BarSelect(entry);
        ASSERT_EQ(he_BarState().selected, entry);
        e->type = c.type;
        ticks = 0;
        sv_EventView.closeRequest = 0;
        // What the rest of the step would do: leave (the leave mark), compute the rights.
        sv_ClearLocation();
        sv_CurBuilding = town.werkstatt;
        sv_LocationBuilding = town.werkstatt;
        sv_LeavePending = 1;
        in_ResetMouse();
        in_Key = 0;
        if (c.enter)
            in_Key = 28;
        else
            in_Mouse.rclick = 1;
        sv_Update(0x67fff);
        e->type = type;
        EXPECT_EQ(sv_EventView.closeRequest, c.closes);
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(he_BarState().selected == entry, c.stays);
        EXPECT_EQ(in_Mouse.rclick, 0u) << "the right button is taken";
        EXPECT_EQ(in_Key, 0u) << "Enter is taken";
        EXPECT_EQ(sv_LocationBuilding, town.werkstatt) << "no leaving";
        EXPECT_EQ(sv_LocationRights, 0) << "no rights step";
    }
    // Selected and neither clicked nor Enter: still nothing else.
    he_BarSelect(entry);
    in_ResetMouse();
    in_Key = 57;
    sv_Update(0x67fff);
    EXPECT_EQ(he_BarState().selected, entry);
    EXPECT_EQ(in_Key, 57u);
    EXPECT_EQ(sv_LocationRights, 0);
    // Without a selection the step goes on: the leave mark takes the right click.
    he_BarSelect(-1);
    in_Mouse.rclick = 1;
    sv_Update(0x67fff);
    EXPECT_EQ(sv_LocationBuilding, nullptr);
    EXPECT_NE(sv_LocationRights, 0) << "the player's own workshop";
    e->type = type;
}

}  // namespace
