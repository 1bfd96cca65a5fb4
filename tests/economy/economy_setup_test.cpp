// The generated set's new games staff the town guard with men of the watch: each person
// the set-up gives a guard house as workplace, its master aside, holds one of the house's
// worker job codes, so the watch has the two men a patrol of the country needs.
// The set-up hires the second man of a guard house from its second worker slot: the
// small and middle guard houses (44, 45) hold two slots, so he is a man of the watch.
#include <gtest/gtest.h>

#include <string>

#include "tools/demodata/dd_scenario.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

constexpr int kGuardCategory = 19;

TEST(EconomySetup, TheTownGuardsMenAreMenOfTheWatch)
{
    for (const char* save : {"Markttag", "Ratstag"}) {
        SCOPED_TRACE(save);
        std::string error;
        ASSERT_TRUE(dd_LoadSave(OST_DEMO_DATA, std::string("gamedata/Saves/") + save + ".SAV", &error)) << error;
        int houses = 0;
        for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
            const GebaeudeInst& g = lpGebaeudeINST[i];
            const GebaeudeProt* p = g.prot ? gm_GebProt(g.prot) : nullptr;
            if (!p || p->kategorie != kGuardCategory)
                continue;
            ++houses;
            int men = 0;
            std::string staff;
            for (const Spieler& s : SpielerTab) {
                if (s.index == GM_NO_SPIELER || gm_Arbeitsplatz(&s) != &g || s.beruf != 0)
                    continue;   // not of this house, or its master
                staff += " " + std::to_string(s.id) + ":" + std::to_string(int(s.dienerArt));
                const bool slot = s.dienerArt != 0 &&
                                  (s.dienerArt == p->arbeiterCode[0] || s.dienerArt == p->arbeiterCode[1]);
                EXPECT_TRUE(slot) << "person " << s.id << " works at guard house " << g.id << " (prototype "
                                  << int(g.prot) << ") with job code " << int(s.dienerArt) << "; its slots hold "
                                  << int(p->arbeiterCode[0]) << " and " << int(p->arbeiterCode[1]);
                men += slot;
            }
            EXPECT_GE(men, 2) << "guard house " << g.id << ": its men (person:job)" << staff;
        }
        EXPECT_GT(houses, 0) << "the town has a guard house";
        dd_CloseSave();
    }
}

}  // namespace
