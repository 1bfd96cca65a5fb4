// One screen of each civic house on the demo data set's forms and graphics over the
// civic tiny town, drawn headless through GL in the screen's first frame:
// town_hall.bmp, craft_hall.bmp, church.bmp, sermon.bmp, prison.bmp, thieves_den.bmp, town_guard.bmp.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/spine_install.h"
#include "base/display.h"
#include "base/texts.h"
#include "base/vfs.h"
#include "events/core/he_periodic.h"
#include "events/core/he_pool.h"
#include "hud/hud_hooks.h"
#include "tests/civic/civic_fixture.h"
#include "tests/townview/picture_stage.h"
#include "tools/demodata/dd_generate.h"
#include "town/lc_civic.h"
#include "town/lc_schneider.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d3/d3_textures.h"
#include "world/cm_goods.h"
#include "world/cm_queue.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

constexpr uint32_t kDraw = 0x677c7;

class CivicPicture : public TownPictureStage {
protected:
    void SetUp() override
    {
        openStage(-20);
        if (IsSkipped() || HasFatalFailure())
            return;
        cv_Build(&town, 30000);
        main_InstallAll();
        vfs_exit(0);
        ASSERT_EQ(vfs_init(OST_DEMO_DATA, VFS_MODE_UPPER), 1);
        ts_SetTextureDir("textures/");
        // The demo texts, so the screens show their words.
        txt_SetLanguage(DD_LANGUAGE);
        ASSERT_EQ(txt_OpenDefinition((std::string(OST_DEMO_DATA) + DD_TEXT_DEFINITION).c_str()), 1);
        texts_ = true;
        ASSERT_EQ(he_Init(), 0);
        ready_ = txt_Ready;
        txt_Ready = 1;
        Jetzt.stunde = 10;
        d2_ClickedObject = nullptr;
        model_ = true;
    }
    void TearDown() override
    {
        hud_Hooks.frame = saved_;
        if (texts_)
            txt_UnloadAll();
        if (model_) {
            he_Exit();
            txt_Ready = ready_;
            vfs_exit(0);
            gm_Exit();
        }
        closeStage();
    }
    // Runs the screen with a frame step that draws its first frame, keeps it under the
    // name and ends the screen; the picture, empty when no frame came.
    PicImage shoot(const char* name, const std::function<void()>& screen)
    {
        saved_ = hud_Hooks.frame;
        s_self = this;
        s_name = name;
        s_image = PicImage{};
        hud_Hooks.frame = [](const void*, uint32_t) -> int {
            if (!s_self || !s_image.rgb.empty())
                return 0;
            s_fields = 0;
            for (const D2InputIcon& ic : d2_InputIcons)
                s_fields += ic.inUse ? 1 : 0;
            s_image = s_self->frame(kDraw, s_name);
            return 0;
        };
        screen();
        hud_Hooks.frame = saved_;
        s_self = nullptr;
        return s_image;
    }
    // Parchment-coloured pixels around the screen's middle, where every form is centred.
    static int parchment(const PicImage& p)
    {
        int n = 0;
        for (int y = 200; y < 280; ++y)
            for (int x = 260; x < 380; ++x) {
                const uint32_t c = p.at(x, y);
                const int r = int(c >> 16) & 255, g = int(c >> 8) & 255, b = int(c) & 255;
                n += r > 150 && g > 120 && b > 80 && r >= g && g >= b ? 1 : 0;
            }
        return n;
    }
    void expectScreen(const PicImage& p, const char* what)
    {
        ASSERT_FALSE(p.rgb.empty()) << what << ": no frame";
        EXPECT_GT(parchment(p), 120 * 80 / 2) << what << ": the form's parchment in the middle";
    }

    CivicTown town;
    bool model_ = false, texts_ = false;
    int ready_ = 0;
    int (*saved_)(const void*, uint32_t) = nullptr;
    static CivicPicture* s_self;
    static const char* s_name;
    static PicImage s_image;
    static int s_fields;    // input fields open in the shot frame
};
CivicPicture* CivicPicture::s_self = nullptr;
const char* CivicPicture::s_name = nullptr;
PicImage CivicPicture::s_image;
int CivicPicture::s_fields = 0;

TEST_F(CivicPicture, EachHouseShowsItsScreen)
{
    if (!model_)
        return;
    Spieler* me = town.me();
    cv_SetCash(me, LC_BUERGERRECHT_PREIS + 100);
    expectScreen(shoot("town_hall.bmp", [&] { lc_Buergerrecht(town.t.rathaus); }), "citizenship");
    me->guildOffice = 30;
    expectScreen(shoot("craft_hall.bmp", [&] { lc_ShowZunftkasse(town.zunft); }), "guild treasury");
    expectScreen(shoot("church.bmp", [&] { lc_KircheSpenden(town.kirche); }), "donation");
    EXPECT_EQ(s_fields, 1) << "the gift's amount field";
    // The player's own church: its sermon record and service made before the screen.
    town.kirche->besitzer = me->index;
    cm_RequestNewInfoObjekt(town.kirche->id, -1, 0xFFFF);
    he_RequestEvent(43, me->id, town.kirche->id, HE_F_NETWORK, Jetzt);
    cv_Drain();
    ASSERT_NE(lc_SermonRecord(town.kirche), nullptr);
    expectScreen(shoot("sermon.bmp", [&] { lc_KirchePredigt(town.kirche); }), "sermon");
    expectScreen(shoot("prison.bmp", [&] { lc_ShowKerkerplan(town.kerker); }), "prisoner list");
    expectScreen(shoot("thieves_den.bmp", [&] { lc_Informationen(town.den); }), "spy reports");
    const uint16_t guard = gm_NewSpieler(0, -1, -1, 25, nullptr, 0, 0, 0);
    sv_Selected[guard] = 1;
    lc_SetGuardHouse(town.wache);
    expectScreen(shoot("town_guard.bmp", [&] { lc_StreifeTarget(town.t.markt, town.t.markt); }), "patrol order");
}

// The tailor's chat with a person: its text and the lines to tell or to leave; with no
// undiscovered criminal the chat only informs and sends nothing.
TEST_F(CivicPicture, TheTailorsChatShowsItsLines)
{
    if (!model_)
        return;
    const uint16_t other = gm_NewSpieler(0, -1, -1, 25, nullptr, 0, 0, 0);
    const int sent = cm_SendListLength();
    expectScreen(shoot("gossip.bmp", [&] { lc_PlauschMit(&SpielerTab[other]); }), "gossip");
    EXPECT_EQ(cm_SendListLength(), sent);
}

}  // namespace
