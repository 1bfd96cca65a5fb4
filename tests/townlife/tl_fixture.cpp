/*
 * Brings every town-life test to the same starting state and replaces engine, law, crime, office
 * and message hooks with small functions. These functions share one TlWorld: tests set its levels,
 * rates and flags through tl(), the code under test reads them through the hooks, and its effects
 * are collected in the lists for checking. SetUp opens the command layer, builds the town and
 * clears the statistics before it installs the hooks, and TearDown removes them before the game
 * state is closed. Node handles are plain cell numbers plus one, made by tl_NodeInSektor and
 * turned back into positions by worldPosition.
 */
#include "tests/townlife/tl_fixture.h"

#include <cstring>

#include "platform/bytes.h"
#include "world/hooks/he_town_hooks.h"
#include "world/hooks/pol_command_hooks.h"
#include "world/hooks/pol_town_hooks.h"
#include "tests/support/command_layer.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/cm_money.h"
#include "world/eval_price.h"
#include "world/init_city.h"
#include "world/gm_hooks.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/stat_city.h"

namespace {

TlWorld s_world;
// Model handles start far above the 4096 cell handles, so worldPosition refuses them and a loaded
// model is never taken for a place on the map.
uint32_t s_nextModel = 50000;

// Handle 0 means no node, hence the shift by one. Sector (3, 4) has the handle 36 * 64 + 28 + 1 =
// 2333, which gives cell (28, 36) and the position (285, 0, 365).
bool worldPosition(uint32_t node, float out[3])
{
    if (node == 0 || node > 64 * 64)
        return false;
    const int cx = int(node - 1) % 64, cy = int(node - 1) / 64;
    out[0] = float(cx * 10 + 5);
    out[1] = 0.0f;
    out[2] = float(cy * 10 + 5);
    return true;
}

bool cellAt(int, const float pos[3], int* x, int* y)
{
    const int cx = int(pos[0] / 10.0f), cy = int(pos[2] / 10.0f);
    // The sign is tested on the position itself, because the conversion to int cuts towards zero
    // and would turn -3 into cell 0.
    if (pos[0] < 0.0f || pos[2] < 0.0f || cx >= 64 || cy >= 64)
        return false;
    *x = cx;
    *y = cy;
    return true;
}

uint32_t loadGroup(const char* path)
{
    s_world.loaded.push_back(path);
    return ++s_nextModel;
}

}  // namespace

TlWorld& tl()
{
    return s_world;
}

uint32_t tl_NodeInSektor(int x, int y)
{
    return uint32_t((y * 8 + 4) * 64 + x * 8 + 4 + 1);
}

void tl_Install(bool withModels)
{
    // The world outlives the single test, so everything a test may have changed is set back here.
    s_world.boxes.clear();
    s_world.loaded.clear();
    s_world.removed.clear();
    s_world.shown.clear();
    for (int& l : s_world.levels)
        l = 2;
    s_world.markWeight = 5;
    s_world.officeIncome = 0;
    s_world.officeBonus = 0;
    s_world.guild = false;
    std::memset(s_world.crimes, 0, sizeof s_world.crimes);
    s_world.crimeCounter = 1000;
    // An identifier of -1 in the first four bytes marks a free crime record. Zeroed records alone
    // would look occupied to findFreeStraftat.
    for (auto& c : s_world.crimes)
        std::memset(c, 0xFF, 4);

    // Starts from empty hooks, so that without models the load, remove and show hooks are really
    // unset and not left from an earlier call.
    d3_ModelHooks = D3ModelHooks{};
    d3_ModelHooks.worldPosition = worldPosition;
    d3_ModelHooks.cellAt = cellAt;
    d3_ModelHooks.superMapSize = [](int) { return 64; };
    d3_ModelHooks.cellToWorld = [](int, int x, int y, float out[3]) {
        out[0] = float(x * 10 + 5);
        out[1] = 0.0f;
        out[2] = float(y * 10 + 5);
        return true;
    };
    if (withModels) {
        d3_ModelHooks.loadGroup = loadGroup;
        d3_ModelHooks.removeNode = [](uint32_t n) { s_world.removed.push_back(n); };
        d3_ModelHooks.showTree = [](uint32_t n, int on) { s_world.shown.push_back({n, on}); };
    }
    gm_Hooks.gesetzStufe = [](int t) { return t >= 0 && t < 29 ? s_world.levels[t] : 2; };
    pol_CommandHooks.crimeMarkWeight = [](int) { return s_world.markWeight; };
    // Hands out the record itself, so what the code writes there stays in the shared table until
    // the next installation.
    pol_CommandHooks.straftat = [](int i) { return i >= 0 && i < 512 ? s_world.crimes[i] : nullptr; };
    pol_CommandHooks.findFreeStraftat = [] {
        for (int i = 0; i < 512; ++i)
            if (by_GetI32(s_world.crimes[i]) == -1)
                return i;
        return -1;
    };
    pol_CommandHooks.crimeCounter = [] { return s_world.crimeCounter; };
    pol_CommandHooks.setCrimeCounter = [](int32_t id) { s_world.crimeCounter = id; };
    pol_TownHooks.amtTyp = [](int type, PolAmtTyp* out) {
        if (type < 0 || type > 39)
            return false;
        *out = PolAmtTyp{s_world.officeIncome, s_world.officeBonus};
        return true;
    };
    pol_TownHooks.hasZunfthaus = [](int) { return s_world.guild; };
    he_TownHooks.messageBox = [](int32_t to, int text, const int* args, int n, int) {
        // The arguments are copied, since the caller's array need not exist any longer when the
        // test looks at the box.
        s_world.boxes.push_back({to, text, std::vector<int>(args, args + n)});
    };
}

void tl_Remove()
{
    d3_ModelHooks = D3ModelHooks{};
    gm_Hooks.gesetzStufe = nullptr;
    // tl_Install does not set this hook, but a test may, and it must not reach the next one.
    gm_Hooks.schwierigkeit = nullptr;
    pol_CommandHooks.crimeMarkWeight = nullptr;
    pol_CommandHooks.straftat = nullptr;
    pol_CommandHooks.findFreeStraftat = nullptr;
    pol_CommandHooks.crimeCounter = nullptr;
    pol_CommandHooks.setCrimeCounter = nullptr;
    pol_TownHooks = PolTownHooks{};
    he_TownHooks = HeTownHooks{};
}

void TownLife::SetUp()
{
    cmt_Open();
    ASSERT_TRUE(tt_OpenModel());
    ASSERT_TRUE(tt_Build(&town, 4242));
    stat_Reset();
    tl_Install(true);
    // The town's money: prototype 1, 100 to a credit.
    CityTab[0].waehrung = 1;
    WaehrungsFaktor[1] = 100;
    Jetzt = GameTime{1, 8, 0, 0};
    cmt_TakeLog();
}

void TownLife::TearDown()
{
    tl_Remove();
    gm_Exit();
}

uint16_t TownLife::resident(GebaeudeInst* home, GebaeudeInst* work)
{
    const uint16_t i = gm_NewSpieler(0, -1, -1, 30, nullptr, 0, 0, 0);
    if (i == GM_NO_SPIELER)
        return i;
    SpielerTab[i].hWohnung = gm_HandleOfGebaeude(home);
    SpielerTab[i].hArbeit = gm_HandleOfGebaeude(work);
    return i;
}

void TownLife::give(int32_t person, int32_t amount)
{
    // The command takes the receiver first and the payer second, with -1 for nobody. A negative
    // amount swaps the two and changes the sign: -300 becomes a payment of 300 from the person.
    if (amount >= 0)
        cmt_Wait(cm_RequestPay(person, -1, 0, amount));
    else
        cmt_Wait(cm_RequestPay(-1, person, 0, -amount));
}
