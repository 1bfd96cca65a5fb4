// A new game's standing town events and an absent player's turn through the program's
// install.
#include <gtest/gtest.h>

#include <vector>

#include "app/spine.h"
#include "app/spine_install.h"
#include "app/spine_session.h"
#include "events/core/he_pool.h"
#include "tests/persons/persons_fixture.h"
#include "tests/wiring_persons/wiring_events_env.h"
#include "tests/support/command_layer.h"
#include "town/lc_townview.h"
#include "world/cm_person.h"
#include "world/cm_session.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/init_newgame.h"

namespace {

// Opens the town on day 1 at 08:00, so the later jump to 09:00 is still on the first day and the
// next morning falls on day 2.
class WiringSetup : public WiringEventsTest {
protected:
    void SetUp() override { openTown(GameTime{1, 8, 0, 0}); }
    void TearDown() override { closeTown(); }
    // Gathers the events of one type in the pool's search order. The search is shared state that
    // he_fn_Handlung moves on, so it is run to its end here before a caller starts another.
    std::vector<const HeEvent*> live(int type)
    {
        std::vector<const HeEvent*> out;
        for (HeEvent* e = he_FindFirst(1, HE_KEY_TYPE, type); e; e = he_fn_Handlung())
            out.push_back(e);
        return out;
    }
};

// Runs the set-up twice and expects the same number of events both times, then moves the clock on
// and checks when each event wants to run next.
TEST_F(WiringSetup, ANewGameMakesEachStandingEventOnceAndItComesRoundEveryMorning)
{
    // Taken in the order of the building table, because the services are compared with this list
    // index by index.
    std::vector<int32_t> churches;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
        if (lpGebaeudeINST[i].prot && gm_GebKategorie(lpGebaeudeINST[i].prot) == 7)
            churches.push_back(int32_t{lpGebaeudeINST[i].id});   // a packed field: copied
    ASSERT_FALSE(churches.empty()) << "the smithies stand in the church category";
    // The second round would find two events of a type if the set-up added to the old ones instead
    // of replacing or keeping them.
    for (int round = 0; round < 2; ++round) {
        init_Betriebe();
        pf_Settle();
        for (int type : {107, 109, 122}) {
            const auto found = live(type);
            ASSERT_EQ(found.size(), 1u) << "type " << type << ", set-up " << round;
            EXPECT_EQ(found[0]->personId, spieler) << "type " << type;
            EXPECT_TRUE(found[0]->flags & HE_F_NETWORK) << "owned by the machine that set up the game";
        }
        // Type 43 exists once for each church, with the building's id as its value, unlike the
        // three types above that exist once for the town.
        const auto services = live(43);
        ASSERT_EQ(services.size(), churches.size()) << "set-up " << round;
        for (size_t i = 0; i < churches.size(); ++i)
            EXPECT_EQ(services[i]->value, churches[i]);
    }

    const GameTime nine{1, 9, 0, 0};
    ASSERT_EQ(cmt_Wait(cm_RequestSetTime(&nine)), CM_SUCCESS);
    pf_Settle();
    const GameTime morning{2, 6, 0, 0};
    for (int type : {107}) {
        const auto found = live(type);
        ASSERT_FALSE(found.empty());
        // The event must already have run on day 1 and set itself to day 2; state 1 shows that it
        // has left its starting state.
        EXPECT_EQ(gm_CompareTime(&found[0]->runTime, &morning), 0) << "type " << type << " waits for 06:00";
        EXPECT_EQ(found[0]->state, 1);
    }
    // The strolling politicians wait for 11:00, when the first walkers go out.
    const auto walkers = live(122);
    ASSERT_EQ(walkers.size(), 1u);
    EXPECT_EQ(walkers[0]->runTime.stunde, 11);
    EXPECT_EQ(walkers[0]->state, 0);
    // The church service waits for tomorrow's 07:00; the immigration runs its day's states.
    const GameTime service{2, 7, 0, 0};
    for (const HeEvent* e : live(43)) {
        EXPECT_EQ(gm_CompareTime(&e->runTime, &service), 0) << "a service waits for the morning";
        EXPECT_EQ(e->state, 0);
    }
    const auto immigration = live(109);
    ASSERT_EQ(immigration.size(), 1u);
    // The state changes in the course of the day, so only a negative one, which would mean an
    // ending, is ruled out.
    EXPECT_GE(immigration[0]->state, 0) << "it does not end";
}

// Command 91 closes what is open over the town view of a running turn of the absent
// local player; anyone else's absence, or no turn, leaves the loops alone.
TEST_F(WiringSetup, AnAbsentLocalPlayersTurnClosesDownToItsTownView)
{
    const int32_t other = SpielerTab[town.rivale].id;
    // Only the first row has all three conditions together: the local player, an absence that adds
    // rounds, and a running turn. Each later row breaks one of them and expects no unwinding.
    struct Case {
        const char* what;
        int32_t person;
        int32_t rounds;
        uint8_t turn;
        int32_t unwind;
    } cases[] = {
        {"the local player leaves", spieler, 2, 1, 1},
        {"another person leaves", other, 2, 1, 0},
        {"no turn runs", spieler, 2, 0, 0},
        {"the absence ends", spieler, -255, 1, 0},
    };
    const MasterState keptMaster = main_Master;
    const uint8_t keptTurn = main_Spine.turnActive;
    for (const Case& c : cases) {
        // A fresh state for each case, so an unwind count left by the case before cannot be taken
        // for this one's.
        main_Master = MasterState{};
        // The stack is filled from index 1 and depth is the index of the top loop. With the town
        // view at 2 and a dialog at 3, closing down to the view means 3 - 2 = 1 loop to unwind.
        main_Master.loopStack[1] = master_Loop(main_Session);
        main_Master.loopStack[2] = master_Loop(lc_RunTownView);
        main_Master.loopStack[3] = master_Loop(main_SessionStart);     // a dialog over the view
        main_Master.depth = 3;
        main_Spine.turnActive = c.turn;
        ASSERT_EQ(cmt_Wait(cm_RequestAddAbwesenheit(c.person, c.rounds, 0)), CM_SUCCESS) << c.what;
        EXPECT_EQ(main_Master.unwindCount, c.unwind) << c.what;
    }
    main_Master = keptMaster;
    main_Spine.turnActive = keptTurn;
}

}  // namespace
