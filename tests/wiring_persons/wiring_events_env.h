// The persons' town with the program's install and a fresh event pool, the local
// player the town's player: what the event wiring suites start from.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "app/spine_install.h"
#include "events/core/he_pool.h"
#include "tests/persons/persons_fixture.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

class WiringEventsTest : public ::testing::Test {
protected:
    void openTown(GameTime now)
    {
        ASSERT_TRUE(pf_Build(&town));
        main_InstallAll();
        he_Exit();
        ASSERT_EQ(he_Init(), 0);
        he_SetNextSerial(1);
        Jetzt = now;
        AktSpieler = town.spieler;
        spieler = SpielerTab[town.spieler].id;
    }
    void closeTown()
    {
        he_Exit();
        gm_Exit();
    }
    TinyTown town;
    int32_t spieler = -1;
};
