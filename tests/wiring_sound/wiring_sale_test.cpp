// A sale of the local player through the real executor starts the sale's sample in the
// mixer once the program's install has run; another machine's sale stays silent there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/spine_install.h"
#include "sound/sb_library.h"
#include "tests/goods/goods_fixture.h"
#include "platform/sound_library.h"
#include "sound/sfx_output.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/support/sound_bank_writer.h"
#include "tests/support/wav_writer.h"
#include "world/cm_markt.h"
#include "world/cm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/hooks/snd_model_hooks.h"
#include "world/hooks/sv_model_hooks.h"
#include "tests/layers/hook_reset.h"

namespace {

int32_t s_local = -1;

// The command layer owns the memory pools here, so the mixer starts on them.
struct WiringSale : ::testing::Test {
    const HookReset hooks_;
    void SetUp() override
    {
        ASSERT_TRUE(gf_Build(&town));
        dir = std::filesystem::temp_directory_path() / ("ost_wiring_sale_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        sl_SetPreference(SL_PREF_MANUAL_CLOCK, 1);
        ASSERT_EQ(sfx_Startup(), 0);
        ASSERT_EQ(sb_Init(0, 48, 2, 16, 44100), 0);
        sb_SetPath(dir.string().c_str());
        ASSERT_TRUE(wav_Write((dir / "system.sbf").string(),
                              bank_Make("system.sbf", {{"RollenKurz_s_01", 1, {wav_Make(8000, 1, 8000, 1000)}}})));
        ASSERT_NE(sb_LoadSampleBank("system.sbf", 0), nullptr);
        main_InstallAll();
        // Which machine is local is the session's business; the sound is what is wired here.
        cm_Hook.localPlayerId = [] { return s_local; };
    }
    void TearDown() override
    {
        sv_ModelHooks = SvModelHooks{};
        snd_ModelHooks = SndModelHooks{};
        cm_Hook.localPlayerId = nullptr;
        sb_Exit();
        sfx_Shutdown();
        gm_Exit();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    TinyTown town;
};

}  // namespace

TEST_F(WiringSale, TheLocalSellersSaleSoundsOnce)
{
    ObjektInst* store = gf_Store(town);
    ObjektInst* rival = gm_FindInBaum(gm_FirstObjekt(town.schmiede), PW_LAGER);
    ASSERT_NE(store, nullptr);
    ASSERT_NE(rival, nullptr);
    gm_NewObjekt(store->id, PW_HOLZ, 9);
    const int idle = sb_CountBusyHandles();
    struct Case {
        int32_t local;
        int sounds;
    } cases[] = {{SpielerTab[town.rivale].id, 0}, {SpielerTab[town.spieler].id, 1}};
    for (const Case& c : cases) {
        s_local = c.local;
        ASSERT_EQ(cmt_Wait(cm_RequestSellObjekt(rival->id, store->id, PW_HOLZ, 2, 0, 3)), CM_SUCCESS);
        EXPECT_EQ(sb_CountBusyHandles(), idle + c.sounds) << "local player " << c.local;
    }
}
