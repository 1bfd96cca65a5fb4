// The cursor text and the remarks through the program's install: the cursor-text
// setting reaches the scene view, and a click on a person's figure in the town makes
// him remark, the text going with his character.
#include <gtest/gtest.h>

#include "app/options.h"
#include "app/spine.h"
#include "base/input.h"
#include "base/timebase.h"
#include "characters/ch_character.h"
#include "characters/d3_model_bind.h"
#include "hud/hud_hooks.h"
#include "tests/townview/townview_wiring_fixture.h"
#include "town/sv_cursor_text.h"
#include "town/sv_location.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/d3_model_hooks.h"

namespace {

using CursorTextWiring = WeatherTest;

TEST_F(CursorTextWiring, TheSettingReachesTheSceneView)
{
    ASSERT_NE(hud_TurnHooks.setting, nullptr) << "the program's install";
    const uint8_t kept = opt_Settings.show_cursor_txt;
    for (uint8_t on : {0, 1}) {
        opt_Settings.show_cursor_txt = on;
        EXPECT_EQ(hud_TurnHooks.setting(HUD_SET_CURSOR_TEXT), on);
    }
    opt_Settings.show_cursor_txt = kept;
    EXPECT_EQ(sv_RemarkHooks.commentLabel, nullptr) << "no history yet: no comments";
}

TEST_F(CursorTextWiring, AClickedPersonRemarksWhereRemarksAreAllowed)
{
    ASSERT_NE(d3_ModelHooks.createGroup, nullptr);
    Spieler& m = SpielerTab[town.meister];
    ChCharacter* c = ch_Create();
    ASSERT_NE(c, nullptr);
    D3SceneObject* body = d3mb_Object(d3_ModelHooks.createGroup(0, "figure"));
    ASSERT_NE(body, nullptr);
    body->ownerWord2 = uint32_t(m.index) | 0x3000000u;
    body->ownerState |= 1;
    c->body = body;
    c->universe = d3_Universe;
    m.hFigur = ch_Handle(c);
    AktSpieler = town.spieler;
    main_Master.flagWord = 0x67fff;
    sv_ClearSpeechTexts();
    sv_ClearLocation();
    auto entry = [&]() -> const SpeechText* {
        for (const SpeechText& e : sv_SpeechTexts)
            if (e.character == c)
                return &e;
        return nullptr;
    };
    auto click = [&] {
        sv_HoverSceneObject(body);
        ASSERT_EQ(sv_Hover.person, &m);
        in_Mouse.lclick = 1;
        sv_PersonRemark();
        in_Mouse.lclick = 0;
    };

    // Inside a building of another kind: no remark.
    sv_CurBuilding = town.schmiede;
    ASSERT_NE(gm_GebKategorie(town.schmiede->prot), 15);
    click();
    EXPECT_EQ(entry(), nullptr);
    sv_CurBuilding = nullptr;
    click();
    const SpeechText* e = entry();
    ASSERT_NE(e, nullptr) << "in the town";
    EXPECT_GE(e->textId, 4600);
    EXPECT_LT(e->textId, 4680);

    // The character goes: so does its text.
    m.hFigur = 0;
    ch_Delete(c);
    EXPECT_EQ(entry(), nullptr);
    sv_ClearSpeechTexts();
}

}  // namespace
