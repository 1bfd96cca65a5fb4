// The real client on the demo data with the town society's events: a new game played to
// 10:30 and saved holds one church service (43) for every church, the immigration (109)
// and the player's accident, tavern and illness sweeps (102, 104, 112).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "tests/support/client_run.h"
#include "tools/demodata/dd_scenario.h"
#include "tools/writers/proto_writer.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"

namespace society_run {

namespace fs = std::filesystem;

struct Outcome {
    std::string dir, error, events;
    ClientRun run{-1, "", 0};
    int churches = 0, services = 0, servicesOfChurches = 0;
    int types[HE_TYPES] = {};
};

const Outcome& morning()
{
    static const Outcome o = [] {
        Outcome r;
        r.dir = pw_TempFolder("society_run");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA))
            return r;
        const std::string script = std::string(crun_kNewGameByProfession) +
                                   "wait time 10:30\n"
                                   "save Gesellschaft\n"
                                   "close\n";
        r.run = crun_Start(r.dir, script, 240);
        if (dd_LoadSave(crun_DataFolder(r.dir), "gamedata/Saves/Gesellschaft.SAV", &r.error)) {
            for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
                r.churches += lpGebaeudeINST[i].prot && gm_GebKategorie(lpGebaeudeINST[i].prot) == 7;
            for (int i = 0; i <= he_HighMark(); ++i) {
                const HeEvent* e = he_Slot(i);
                if (!e || !e->type)
                    continue;
                ++r.types[e->type];
                if (e->type == 43) {
                    ++r.services;
                    const GebaeudeInst* g = gm_GetGebaeude(e->value);
                    r.servicesOfChurches += g && g->prot && gm_GebKategorie(g->prot) == 7;
                }
                r.events += std::to_string(e->type) + " ";
            }
            dd_CloseSave();
        }
        if (r.run.status == 0 && r.error.empty() && r.run.output.find("input script:") == std::string::npos)
            fs::remove_all(r.dir);
        return r;
    }();
    return o;
}

TEST(SocietyRun, ANewGamesMorningHoldsTheServicesTheImmigrationAndTheSweeps)
{
    const Outcome& o = morning();
    ASSERT_TRUE(o.error.empty()) << o.error << "\n" << o.dir << "\nstatus " << o.run.status << ", output:\n"
                                 << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << o.run.output;
    EXPECT_GT(o.churches, 0) << "the demo town has a church";
    EXPECT_EQ(o.services, o.churches) << "one service a church\n" << o.events;
    EXPECT_EQ(o.servicesOfChurches, o.services);
    for (int type : {109, 102, 104, 112})
        EXPECT_EQ(o.types[type], 1) << "type " << type << "\n" << o.events;
}

}  // namespace society_run
