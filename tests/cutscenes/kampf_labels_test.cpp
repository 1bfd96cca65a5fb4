// The combat damage labels over a 2D interface on a null device: the table, the
// rise and the colours' texts, a fighter off the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cutscenes/kampf_labels.h"
#include "tests/d2/gui_env.h"
#include "units/d2.v1/d2_objects.h"
#include "world/gm_records.h"

namespace {

Spieler s_fighters[3];
bool s_offScreen[3];

// The slot comes from the pointer's offset in s_fighters, so only fighters of that array have a
// rectangle. Fighter 1 stands at x 150 to 190, y 200 to 300.
bool fakeRect(const Spieler* f, int32_t r[4])
{
    const int i = int(f - s_fighters);
    if (i < 0 || i >= 3 || s_offScreen[i])
        return false;
    r[0] = 100 + 50 * i;
    r[1] = 200;
    r[2] = r[0] + 40;
    r[3] = 300;
    return true;
}

class KampfLabels : public D2Gui {
protected:
    void SetUp() override
    {
        D2Gui::SetUp();
        std::memset(s_fighters, 0, sizeof s_fighters);
        std::memset(s_offScreen, 0, sizeof s_offScreen);
        // With a full life of 80, damage of 40 reads as 50 per cent.
        for (Spieler& f : s_fighters)
            f.endLeben = 80.0f;
        kampf_ResetSchadensZahlen();
        // The rectangle hook is a global, so the old one is kept here and put back in TearDown.
        was_ = kampf_LabelScreenRect;
        kampf_LabelScreenRect = fakeRect;
    }
    void TearDown() override
    {
        kampf_FreeSchadensZahlen();
        kampf_LabelScreenRect = was_;
        D2Gui::TearDown();
    }
    static const D2Object& text(int slot) { return d2_Objects[kampf_SchadensZahlen[slot].text]; }
    bool (*was_)(const Spieler*, int32_t[4]) = nullptr;
};

// Of a full life of 8000, 79 is 0.99 per cent and leaves no label, while 80 is exactly 1. The
// loop's damages from 80 upwards all round down to 1 and fill every slot.
TEST_F(KampfLabels, ValuesArePerCentOfTheFullGrownLifeAndTheSeventeenthIsDropped)
{
    for (Spieler& f : s_fighters)
        f.endLeben = 8000.0f;
    Spieler lifeless{};
    kampf_AddSchadensZahl(&lifeless, 50, 0);            // no maximum: no per cent
    kampf_AddSchadensZahl(&s_fighters[0], 0, 0);        // below one per cent
    kampf_AddSchadensZahl(&s_fighters[0], 79, 0);
    for (const SchadensZahl& s : kampf_SchadensZahlen)
        EXPECT_EQ(s.value, 0);
    for (int i = 0; i < KAMPF_LABELS; ++i)
        kampf_AddSchadensZahl(&s_fighters[0], 80 + i, 0);
    EXPECT_EQ(kampf_SchadensZahlen[0].value, 1);
    EXPECT_EQ(kampf_SchadensZahlen[0].rise, 64.0f);
    // This would be 10 per cent, but with the table full no slot takes the fighter.
    kampf_AddSchadensZahl(&s_fighters[1], 800, 1);
    for (const SchadensZahl& s : kampf_SchadensZahlen)
        EXPECT_NE(s.fighter, &s_fighters[1]);
}

TEST_F(KampfLabels, EachColourHasItsTextAndALabelRisesUntilItGoes)
{
    kampf_AddSchadensZahl(&s_fighters[0], 40, KAMPF_LABEL_NEUTRAL);     // 50 per cent
    kampf_AddSchadensZahl(&s_fighters[1], 8, KAMPF_LABEL_ATTACKER);
    kampf_AddSchadensZahl(&s_fighters[2], 16, KAMPF_LABEL_DEFENDER);
    kampf_DrawSchadensZahlen();
    EXPECT_EQ(std::string(text(0).text), "-50");
    EXPECT_EQ(std::string(text(1).text), "\\-10]");
    EXPECT_EQ(std::string(text(2).text), "^-20_");
    EXPECT_EQ(text(0).x, 116);
    // A frame places the text with the rise it finds and lowers it afterwards: the first draws at
    // 64 and leaves 63.5.
    EXPECT_EQ(text(0).y, 200 - 48 + 64);
    EXPECT_EQ(kampf_SchadensZahlen[0].rise, 63.5f);
    // The object's index is kept now, because the slot is free once the label has gone.
    const int32_t object = kampf_SchadensZahlen[0].text;
    // Frames 2 to 127 take half a unit each, so frame 127 draws at 64 - 126 * 0.5 = 1.
    for (int frame = 2; frame < 128; ++frame)
        kampf_DrawSchadensZahlen();
    EXPECT_EQ(kampf_SchadensZahlen[0].value, 50);
    EXPECT_EQ(text(0).y, 200 - 48 + 1);
    kampf_DrawSchadensZahlen();     // the 128th frame
    EXPECT_EQ(kampf_SchadensZahlen[0].value, 0);
    EXPECT_EQ(d2_Objects[object].inUse, 0);
}

TEST_F(KampfLabels, AFighterOffTheScreenHidesHisLabelAndHoldsTheOnesBehind)
{
    kampf_AddSchadensZahl(&s_fighters[0], 40, 0);
    kampf_AddSchadensZahl(&s_fighters[1], 40, 0);
    kampf_DrawSchadensZahlen();
    s_offScreen[0] = true;
    kampf_DrawSchadensZahlen();
    EXPECT_NE(text(0).hidden, 0);
    // The frame without a rectangle costs the label none of its rise.
    EXPECT_EQ(kampf_SchadensZahlen[0].rise, 63.5f);
    EXPECT_EQ(kampf_SchadensZahlen[1].rise, 63.5f);     // waited
    s_offScreen[0] = false;
    kampf_DrawSchadensZahlen();
    EXPECT_EQ(text(0).hidden, 0);
    // Both labels go on from 63.5, so the second has lost one frame of movement and does not catch
    // up.
    EXPECT_EQ(kampf_SchadensZahlen[1].rise, 63.0f);
    // A cutscene's start frees the slots and leaves the texts to their owner.
    const int32_t first = kampf_SchadensZahlen[0].text, second = kampf_SchadensZahlen[1].text;
    kampf_ResetSchadensZahlen();
    EXPECT_EQ(kampf_SchadensZahlen[1].value, 0);
    EXPECT_EQ(d2_Objects[second].inUse, 1);
    // After the reset the test deletes both texts itself, by the indexes read before it.
    d2_DeleteObject(first);
    d2_DeleteObject(second);
}

}  // namespace
