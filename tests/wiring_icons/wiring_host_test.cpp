// The script interpreter's host as the program's install sets it: a universe-bound
// script steps in its own universe whatever is shown, and a character's location
// script steps only while its character is at the script's place and frees the
// character's script field when it ends.
#include <string>
#include <vector>

#include "characters/ch_character.h"
#include "script/evt.h"
#include "script/evt_handle.h"
#include "script/evt_host.h"
#include "tests/wiring_icons/wiring_fixture.h"
#include "units/d3/d3_engine.h"

namespace {

std::vector<int> g_seen;      // the current universe at each step

class WiringScriptHost : public WiringTown {
protected:
    void SetUp() override
    {
        WiringTown::SetUp();
        g_seen.clear();
        ASSERT_EQ(evt_Init(), 1);
        evt_ImportCommand("Here", [](const EvtArg*) -> int32_t {
            g_seen.push_back(d3_CurrentUniverse);
            return 0;
        }, EVT_VOID, 0);
        const std::string text = "void main() { while (1) Here(); }\n";
        ASSERT_TRUE(put("scripts/host.esc", text));
        remount();
    }
    void TearDown() override
    {
        evt_Close();
        d3_SelectUniverse(0, 1);
        WiringTown::TearDown();
    }
    static EvtScript* start()
    {
        EvtScript* sc = evt_LoadScriptFile("host.esc");
        EXPECT_NE(sc, nullptr);
        if (sc) {
            EXPECT_EQ(evt_RunScript(sc), 1);
        }
        return sc;
    }
};

TEST_F(WiringScriptHost, AUniverseBoundScriptStepsInItsOwnUniverse)
{
    const EvtHost* host = evt_GetHost();
    ASSERT_TRUE(host->currentUniverse && host->selectUniverse && host->ownerPlace && host->setOwnerScriptId);
    EvtScript* sc = start();
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->universe, 0) << "loaded in the town";
    sc->universeBound = 1;
    sc->context = 12;          // a location not shown
    evt_SetContext(3);
    ASSERT_EQ(d3_SelectUniverse(1, 1), 1);
    for (int i = 0; i < 4; i++)
        evt_UpdateScripts();
    ASSERT_FALSE(g_seen.empty()) << "the bound script did not run outside its context";
    EXPECT_EQ(g_seen, std::vector<int>(g_seen.size(), 0)) << "steps outside the script's universe";
    EXPECT_EQ(d3_CurrentUniverse, 1) << "the shown universe was not given back";

    // Not bound, the same script waits for its context, then steps where it is shown.
    sc->universeBound = 0;
    g_seen.clear();
    for (int i = 0; i < 4; i++)
        evt_UpdateScripts();
    EXPECT_TRUE(g_seen.empty());
    evt_SetContext(12);
    for (int i = 0; i < 4; i++)
        evt_UpdateScripts();
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen, std::vector<int>(g_seen.size(), 1));
}

TEST_F(WiringScriptHost, ALocationScriptFollowsItsCharacter)
{
    ChCharacter* c = make("mann_MANN");
    ASSERT_NE(c, nullptr);
    c->building = 7;
    c->room = 70;
    EvtScript* sc = start();
    ASSERT_NE(sc, nullptr);
    sc->context = 70;
    sc->owner = evh_For(EVH_CHARACTER, c);
    c->scriptId = sc->id;
    evt_SetContext(70);
    auto steps = [] {
        g_seen.clear();
        for (int i = 0; i < 4; i++)
            evt_UpdateScripts();
        return g_seen.size();
    };
    EXPECT_GT(steps(), 0u) << "the character stands in the script's room";
    c->room = 71;                // he walks into the next room
    EXPECT_EQ(steps(), 0u) << "the script ran without its character";
    c->room = 70;
    EXPECT_GT(steps(), 0u);

    evt_StopScript(sc);
    EXPECT_EQ(c->scriptId, -1) << "the character still holds the ended script";
}

}  // namespace
