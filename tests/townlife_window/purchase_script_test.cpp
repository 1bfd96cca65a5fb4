// The purchase scripts through the locations' binding: loaded by their full path,
// started with the character and a greeting callback the script can call, ended.
#include "app/townlife_locations.h"
#include "world/hooks/he_town_hooks.h"
#include "tests/script/script_fixture.h"
#include "town/init_location_hooks.h"
#include "world/cm_hooks.h"
#include "world/save/ls_hooks.h"

namespace {

class PurchaseScripts : public ScriptTest {
protected:
    // The hooks bound by main_OpenLocations are emptied first, so none of them refers to the
    // script system once the base class closes it.
    void TearDown() override
    {
        town_LocHooks = TownLocHooks{};
        he_TownHooks = HeTownHooks{};
        cm_Hook.showBuildingDetails = nullptr;
        ls_Hooks.afterLoad = nullptr;
        ScriptTest::TearDown();
    }
};

TEST_F(PurchaseScripts, MainGetsTheCharacterAndAWorkingGreetingCallback)
{
    // The file is stored under its path from locations on, while the load below uses the full
    // path. The script records the callback's result and a 5, then sleeps without end, so it is
    // still there to be stopped.
    files["locations\\Laden\\Einkauf_Laden.esc"] =
        "void main(int who, int greet) { r = CallUserFunction(greet, who); r1 = 5; Sleep(-1); }\n";
    main_OpenLocations();
    const TownLocHooks& h = town_LocHooks;
    const int32_t id = h.loadScript("x:\\engine\\gfx\\scripts\\locations\\Laden\\Einkauf_Laden.esc");
    ASSERT_NE(id, -1);
    EXPECT_TRUE(h.scriptExists(id));
    h.runPurchaseScript(id, 0);
    frames(3);
    EXPECT_EQ(r[0], 1) << "the callback is a registered user function";
    EXPECT_EQ(r[1], 5);
    EXPECT_TRUE(h.scriptExists(id)) << "it waits";
    h.stopScript(id);
    // Stopping is followed by finish, and only after that is the script expected to be gone.
    finish();
    EXPECT_FALSE(h.scriptExists(id));
    EXPECT_EQ(h.loadScript("x:\\engine\\gfx\\scripts\\locations\\Keiner\\Einkauf_Keiner.esc"), -1);
}

}  // namespace
