// The council decisions and the guild appointments of a round's end on the owner's
// machine: its office and delta commands go through the real libserver.so, and every
// machine and the server end with the same seats, applications and relations.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ai/ai_cut_hooks.h"
#include "politics/core/amt_table.h"
#include "politics/offices/amt_elections.h"
#include "politics/offices/amt_guildmasters.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/init_city.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace council_lockstep {

std::string g_folder;
std::vector<int32_t> g_players;

int seat(int type)
{
    for (int r = 0; r < AMT_SEATS; ++r)
        if (amt_Aemter[r].type == type)
            return r;
    return -1;
}

Spieler* computer(int code = 0)
{
    const uint16_t i = gm_NewSpieler(3, -1, -1, 35, nullptr, 0, 0, 0);
    if (i == GM_NO_SPIELER)
        return nullptr;
    SpielerTab[i].beruf = uint8_t(code);
    return &SpielerTab[i];
}

void holds(int type, Spieler* s)
{
    amt_Aemter[seat(type)].holder = s->id;
    amt_Aemter[seat(type)].state = AMT_HELD;
    s->officeType = uint8_t(type);
    s->highestOffice = uint8_t(type);
}

// The matters of the round: two applicants for type 1 with nobody to vote (a draw),
// one for type 4, a motion in council 3 the members carry, a motion of a dead
// challenger in council 2, a dead holder in council 5, and a guild of three smithies.
void matters()
{
    auto apply = [](int type, Spieler* s) {
        s->appliedOffice = uint8_t(type);
        amt_Aemter[seat(type)].state = AMT_OPEN;
        ++amt_Aemter[seat(type)].applicants;
    };
    apply(1, computer());
    apply(1, computer());
    apply(4, computer());
    Spieler* h = computer();
    Spieler* c = computer();
    holds(8, h);
    holds(7, c);
    holds(9, computer());
    amt_Aemter[seat(8)].state = AMT_CHALLENGED;
    amt_Aemter[seat(8)].challenger = c->id;
    Spieler* h2 = computer();
    Spieler* dead = computer();
    holds(5, h2);
    holds(6, dead);
    amt_Aemter[seat(5)].state = AMT_CHALLENGED;
    amt_Aemter[seat(5)].challenger = dead->id;
    dead->lebt = 0;
    Spieler* gone = computer();
    holds(16, gone);
    gone->lebt = 0;
    Spieler* smith = computer(13);
    Spieler* other = computer(14);
    // The smith is the richer.
    if (CityTab[0].waehrung == 0)
        CityTab[0].waehrung = PW_GELD;
    gm_NewObjekt(smith->id, eval_Waehrung(eval_CurrentMarket()), 5000);
    gm_NewGebaeude(20, smith->index);
    gm_NewGebaeude(20, smith->index);
    gm_NewGebaeude(22, other->index);
}

std::vector<int32_t> town()
{
    std::vector<int32_t> players = lks_TownSetup();
    if (players.empty() || !lks_PrepareServerFolder(g_folder, ProtoFiles::standard(), matters))
        return {};
    g_players = players;
    return players;
}

// The computer members carry every motion; nobody names an applicant.
void votes(int)
{
    ai_CutHooks.compareFavour = [](const Spieler*, const Spieler*, const Spieler*) { return 0; };
    ai_CutHooks.compareFavour2 = [](int, const Spieler*, const int32_t*) { return int32_t(-1); };
}

// What the owner's machine found after its decisions, "" when all held.
std::string outcome()
{
    std::string bad;
    auto expect = [&](bool ok, const char* what) {
        if (!ok)
            bad += std::string(what) + "; ";
    };
    expect(amt_Aemter[seat(1)].holder != -1 && amt_Aemter[seat(1)].state == AMT_HELD, "type 1 drawn");
    expect(amt_Aemter[seat(4)].holder != -1, "type 4 seated");
    expect(amt_Aemter[seat(8)].holder == -1 && amt_Aemter[seat(8)].state == AMT_OPEN, "type 8 deposed");
    expect(amt_Aemter[seat(5)].holder != -1 && amt_Aemter[seat(5)].state == AMT_HELD, "type 5 kept");
    expect(amt_Aemter[seat(16)].state == AMT_OPEN, "type 16 opened");
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.appliedOffice != 0)
            expect(false, "an application left");
    return bad;
}

// The owner's machine plans, resets and appoints the guild masters, once; then it
// notes what it finds beside the server's files.
void owner(int machine)
{
    static int steps = 0;
    if (machine != 0)
        return;
    ++steps;
    if (steps == 20) {
        amt_PlanSitzungen();
        amt_ResetAemterStatus();
        amt_CheckZunftmeister();
    }
    // The note follows the model to the machine's last step (written when it changes).
    static std::string last;
    if (steps > 20) {
        std::string found = outcome();
        const Spieler* master = gm_GetSpieler(amt_Aemter[seat(34)].holder);
        if (!master || master->beruf != 13) {
            found += "no master of office 34 (";
            for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
                const GebaeudeInst& g = lpGebaeudeINST[i];
                if (g.prot && lpGebaeudePROT[g.prot].kategorie == 7 && g.besitzer != GM_NO_SPIELER)
                    found += "prot " + std::to_string(g.prot) + " flags " + std::to_string(g.flags) + " owner code " +
                             std::to_string(SpielerTab[g.besitzer].beruf) + " wealth " +
                             std::to_string(gm_GetPersonWealth(g.besitzer)) + ", ";
            }
            found += "holder " + std::to_string(amt_Aemter[seat(34)].holder) + "); ";
        }
        FILE* f = found == last ? nullptr : std::fopen((g_folder + "owner.txt").c_str(), "w");
        last = found;
        if (f) {
            std::fputs(found.empty() ? "ok" : found.c_str(), f);
            std::fclose(f);
        }
    }
}

std::string ownerNote()
{
    char text[512] = "";
    FILE* f = std::fopen((g_folder + "owner.txt").c_str(), "r");
    if (!f)
        return "no note";
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    text[n] = 0;
    std::fclose(f);
    return text;
}

class CouncilLockstep : public ::testing::Test {
protected:
    void TearDown() override { lks_EndServerFolder(g_folder, HasFailure()); }
};

TEST_F(CouncilLockstep, PlanningResetAndGuildMastersEndAlikeThroughTheServer)
{
    LksGameOptions o;
    o.machines = 2;
    o.setup = town;
    o.hooks.start = votes;
    o.hooks.local = owner;
    o.serverHost = SRV_HOST;
    o.serverLibrary = SRV_LIB;
    o.gameMinutes = 40;
    o.timeoutSeconds = 120;
    g_folder = pw_TempFolder("lks_council");
    o.serverFolder = g_folder;
    const LksGameResult r = lks_PlayGame(o);
    EXPECT_TRUE(lks_EndedEqual(r)) << lks_ServerLog(o);
    ASSERT_FALSE(r.server.empty());
    EXPECT_EQ(ownerNote(), "ok");
}

}  // namespace council_lockstep
