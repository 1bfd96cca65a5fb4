// Tooltips: the candidate under the mouse, the builders' windows, closing on
// release, the drag threshold of the right button and the person card.
#include <gtest/gtest.h>

#include <cstring>

#include "base/input.h"
#include "base/texts.h"
#include "base/timebase.h"
#include "hud/hud_frame.h"
#include "hud/hud_ids.h"
#include "hud/hud_tooltip.h"
#include "platform/dinput.h"
#include "tests/hud_panel/hud_env.h"
#include "hud/lc_hud_hooks.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"

namespace {

// Drives the tooltip code through its globals: a test sets the hover graphic, the object under the
// mouse and the right-button drag, runs hud_UpdateTooltip, then reads hud_Tooltip and the texts of
// its form's windows. Other tests call a builder directly and close the returned form themselves.
// One test feeds mouse events through the input module instead, to measure the drag threshold in
// time-base events.
class Tooltips : public HudEnv {
protected:
    // One tooltip frame with the hover value and no object under the mouse.
    void hover(int32_t graphic)
    {
        // A negative graphic also clears the drag below, so hover(-1) stands for letting go of the
        // button and closes an open tooltip.
        d2_HintGraphic = graphic;
        d2_ObjectUnderMouse = -1;
        in_Mouse.rdrag = graphic >= 0;
        hud_UpdateTooltip();
    }
    // Needs an open tooltip, because it looks the window up in the current form.
    int32_t window(int n) { return d2_GetFormWindow(hud_Tooltip.form, n); }
};

TEST_F(Tooltips, ObjectPictureWithoutLinkOpensTheGoodsTooltipWithItsWorkshops)
{
    // Goods pictures start at 223, so 564 stands for good 341, the subject expected below.
    hover(564);
    ASSERT_GE(hud_Tooltip.form, 0);
    EXPECT_EQ(hud_Tooltip.kind, HUD_TIP_GOODS) << "kind 23 is a good";
    EXPECT_EQ(hud_Tooltip.subject, 341);
    EXPECT_STREQ(d2_Forms[hud_Tooltip.form].name, "ToolTip\\ToolTip_Objekte_Handelsgut");
    // Building pictures start at 1063: workshops 41 to 43 must each appear once, as graphics 1104
    // to 1106.
    for (int b : {41, 42, 43})
        EXPECT_EQ(he_CountGraphic(window(3), 1063 + b), 1) << "workshop " << b;
    EXPECT_NE(he_WindowText(window(3)).find("Tischlerei"), std::string::npos);
    EXPECT_NE(he_WindowText(window(1)).find("Brett"), std::string::npos);
    uint8_t shops[8];
    EXPECT_EQ(hud_WorkshopsOf(341, shops, 8), 3);
    EXPECT_EQ(hud_Panel.tooltip, 1) << "the shown mark keeps cursor texts away";
}

TEST_F(Tooltips, LinkKindsPickTheirRecord)
{
    // The picture itself shows building 41. The case without a link therefore falls back to
    // subject 41, while every linked case must ignore the picture.
    const int32_t pic = d2_AddShape(10, 10, 1063 + 41);
    ASSERT_GE(pic, 0);
    struct Case {
        int32_t kind, index, tip, subject;
    };
    // A building link carries the index of an instance, but the tooltip's subject is the
    // prototype, hence planIndex going in and HE_G_PLAN coming out.
    GebaeudeInst* plan = planBuilding();
    const int32_t planIndex = int32_t(plan - lpGebaeudeINST);
    // The last case links to person 700 and expects no tooltip at all: a link that finds no record
    // does not fall back to the picture's building 41.
    for (const Case& c : {Case{D2L_BUILDING, planIndex, HUD_TIP_BUILDING, HE_G_PLAN},
                          Case{D2L_BUILDING_PROT, HE_G_MARKET_10, HUD_TIP_BUILDING, HE_G_MARKET_10},
                          Case{D2L_OBJECT_PROT, HE_GOOD_341, HUD_TIP_GOODS, HE_GOOD_341},
                          Case{D2L_PERSON, int32_t(town.spieler), HUD_TIP_PERSON, int32_t(town.spieler)},
                          Case{D2L_NONE, 0, HUD_TIP_BUILDING, 41},
                          Case{D2L_PERSON, 700, HUD_TIP_NONE, -1}}) {
        SCOPED_TRACE("link kind " + std::to_string(c.kind));
        // Closes the previous case's tooltip first, since an open one is kept while the button
        // drags. It also resets the hover globals, so they are set again after it.
        hover(-1);
        d2_SetObjectLink(pic, c.kind, c.index);
        d2_HintGraphic = 1063 + 41;
        d2_ObjectUnderMouse = pic;
        in_Mouse.rdrag = 1;
        hud_UpdateTooltip();
        EXPECT_EQ(hud_Tooltip.kind, c.tip);
        EXPECT_EQ(hud_Tooltip.subject, c.subject);
    }
    hover(-1);
}

TEST_F(Tooltips, MarketPlaceHasNoLevelPriceOrValue)
{
    // The builder returns the form without a hover, so the test has to close it.
    const int32_t market = hud_BuildingTooltip(HE_G_MARKET_10);
    ASSERT_GE(market, 0);
    EXPECT_EQ(he_WindowText(d2_GetFormWindow(market, 3)), "");
    EXPECT_NE(he_WindowText(d2_GetFormWindow(market, 1)).find("Marktplatz"), std::string::npos);
    d2_CloseForm(market);
    const int32_t plan = hud_BuildingTooltip(HE_G_PLAN);
    ASSERT_GE(plan, 0);
    const std::string lines = he_WindowText(d2_GetFormWindow(plan, 3));
    EXPECT_NE(lines.find("Baupreis"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Wert"), std::string::npos) << lines;
    d2_CloseForm(plan);
}

TEST_F(Tooltips, GoodNobodyMakesShowsAnEmptyWorkshopWindow)
{
    hover(223 + HE_GOOD_NONE);
    ASSERT_GE(hud_Tooltip.form, 0);
    // The goods builder leaves the clearing code $C in the window even when no workshop line
    // follows, so the text is not empty here.
    EXPECT_EQ(he_WindowText(window(3)), "$C") << "cleared, no line left";
    const D2Window* w = d2_Win(window(3));
    int pictures = 0;
    // Nested windows are in the same object list and are not pictures, so they are left out of the
    // count.
    for (int i = 0; w && i < w->objectCount; ++i)
        pictures += d2_Objects[w->objects[i]].type != D2T_WINDOW ? 1 : 0;
    EXPECT_EQ(pictures, 0);
}

TEST_F(Tooltips, ReleaseClosesInTheNextFrame)
{
    hover(1063 + 41);
    ASSERT_GE(hud_Tooltip.form, 0);
    // Kept aside because closing sets hud_Tooltip.form to -1, and the form's own slot is checked
    // afterwards.
    const int32_t form = hud_Tooltip.form;
    hover(1063 + 41);
    EXPECT_EQ(hud_Tooltip.form, form) << "kept while held";
    EXPECT_EQ(d2_CursorFollow, 0) << "the interface's mouse stays while it is open";
    hover(-1);
    EXPECT_EQ(hud_Tooltip.form, -1);
    EXPECT_EQ(d2_Forms[form].inUse, 0);
    EXPECT_EQ(d2_CursorFollow, 1);
    EXPECT_EQ(hud_Panel.tooltip, 0);
}

// The right button held on a building picture through the input module:
// 15 time-base events show nothing, 16 open the tooltip.
TEST_F(Tooltips, HeldFifteenEventsShowsNothingSixteenDoes)
{
    // The counter is set by hand, which makes the held time exact and independent of the real
    // clock.
    tb_RawCount = 1000;
    ASSERT_EQ(in_Init(nullptr, nullptr, 0), 1);
    in_SetMouseSpeed(0);
    in_MouseLimits = {0, 0, HE_W - 1, HE_H - 1};
    const int32_t pic = d2_AddShape(100, 100, 1063 + 42);
    ASSERT_GE(pic, 0);
    // The mouse at 105,105 lies just inside this picture, whose corner is at 100,100.
    d2_Objects[pic].hoverTarget = 1;
    in_SetMousePos(105, 105);
    // The order matters: time moves first, then the input module takes it in, the interface finds
    // the object under the mouse, and the tooltip reads the result.
    auto step = [&](uint32_t t) {
        tb_RawCount = t;
        in_Update();
        in_ReadMouse();
        d2_HandleInput();
        hud_UpdateTooltip();
    };
    step(1000);
    pl_InputInjectMouseButton(1, true);
    step(1001);
    // The press is seen at count 1001, so 1016 makes 15 events held and 1017 makes 16.
    step(1016);
    EXPECT_EQ(hud_Tooltip.form, -1) << "held 15 events";
    step(1017);
    EXPECT_GE(hud_Tooltip.form, 0) << "held 16 events";
    EXPECT_EQ(hud_Tooltip.subject, 42);
    pl_InputInjectMouseButton(1, false);
    // The closing is checked after a second step past the release.
    step(1018);
    step(1019);
    EXPECT_EQ(hud_Tooltip.form, -1) << "released";
    in_Shutdown();
}

// The name hook takes no argument, so the test hands it the name through this variable.
const char* s_contact = nullptr;
int overView() { return 1; }
const char* contactName() { return s_contact; }

TEST_F(Tooltips, ContactPointWithAndWithoutHelpLabel)
{
    lc_HudHooks.mouseOver3D = overView;
    lc_HudHooks.contactName = contactName;
    // The label search runs from text 0 to the first missing text.
    text(0, "Brunnen");
    text(1, "Hier gibt es Wasser.");
    // The label is the contact's name in capitals behind _HILFE_. Brunnen therefore finds text 0
    // for the title and the text after it for the body, while Kirchturm finds nothing.
    std::snprintf(txt_Label[0], TXT_LABEL_SIZE, "_HILFE_BRUNNEN+0");
    s_contact = "Kirchturm";
    in_Mouse.rdrag = 1;
    d2_HintGraphic = -1;
    hud_UpdateTooltip();
    EXPECT_EQ(hud_Tooltip.form, -1) << "no help label, no tooltip";
    s_contact = "Brunnen";
    hud_UpdateTooltip();
    ASSERT_GE(hud_Tooltip.form, 0);
    EXPECT_EQ(hud_Tooltip.kind, HUD_TIP_CONTACT);
    EXPECT_NE(he_WindowText(window(1)).find("Brunnen"), std::string::npos);
    EXPECT_EQ(he_WindowText(window(2)), "Hier gibt es Wasser.");
    hud_UpdateTooltip();
    EXPECT_GE(hud_Tooltip.form, 0) << "kept while the right button drags";
    in_Mouse.rdrag = 0;
    hud_UpdateTooltip();
    EXPECT_EQ(hud_Tooltip.form, -1) << "closed when the drag ends";
    // The label table is global, so the entry is emptied again for the tests that follow.
    txt_Label[0][0] = 0;
    s_contact = nullptr;
}

TEST_F(Tooltips, PersonCardOfAnOfficialHasNoFamilyLines)
{
    Spieler& p = SpielerTab[town.spieler];
    text(45, "Ämter:$N");
    text(47, "Familie:$N");
    text(52, "Kinder:$N");
    text(55, "Titel %s$N");
    text(46, "Vermögen %i$N");
    // This status bit alone turns the card into an official's; the same person with status 0 gets
    // the title and family lines below.
    p.status = 0x1000;
    const int32_t card = hud_PersonCard(&p, 0);
    ASSERT_GE(card, 0);
    const std::string lines = he_WindowText(d2_GetFormWindow(card, 2));
    EXPECT_NE(lines.find("Ämter:"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Vermögen"), std::string::npos) << lines;
    for (const char* absent : {"Titel", "Familie:", "Kinder:"})
        EXPECT_EQ(lines.find(absent), std::string::npos) << absent << " in: " << lines;
    d2_CloseForm(card);
    p.status = 0;
    const int32_t plain = hud_PersonCard(&p, 0);
    const std::string all = he_WindowText(d2_GetFormWindow(plain, 2));
    for (const char* present : {"Titel", "Familie:", "Kinder:"})
        EXPECT_NE(all.find(present), std::string::npos) << present << " in: " << all;
    d2_CloseForm(plain);
}

}  // namespace
