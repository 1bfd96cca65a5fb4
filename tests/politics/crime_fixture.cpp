/*
 * Sets up a world in which crimes, evidence, money, items, buildings and laws can be made with one
 * call each. While a test runs, the executors for created events and cutscenes are replaced by
 * catchers that copy the attached data into the running test's lists, so nothing is really
 * started. Changes sent as commands take effect only when the command layer is stepped, so a test
 * calls Drain before it looks at the results.
 */
#include "tests/politics/crime_fixture.h"

#include <cstring>

#include "politics/core/gs_crimes.h"
#include "screens/items/ob_items.h"
#include "tests/support/command_layer.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/eval_price.h"
#include "world/init_city.h"

namespace {

// Executors are plain functions without a context argument, so the catchers find the running test
// through this pointer.
CrimeTest* s_test = nullptr;
cm_Executor s_oldHe = nullptr, s_oldCut = nullptr;

// Returns 1 when the data is missing or shorter than 248 bytes, and 0 once a copy is kept; bytes
// beyond 248 are dropped.
int catchEvent(cm_Command*, cm_CmdStatus*)
{
    int n = 0;
    const uint8_t* d = cm_AttachedData(&n);
    if (!d || n < 248)
        return 1;
    std::array<uint8_t, 248> a;
    std::memcpy(a.data(), d, 248);
    s_test->events.push_back(a);
    return 0;
}

int catchCut(cm_Command*, cm_CmdStatus*)
{
    int n = 0;
    const uint8_t* d = cm_AttachedData(&n);
    if (!d || n < 276)
        return 1;
    std::array<uint8_t, 276> a;
    std::memcpy(a.data(), d, 276);
    s_test->cutscenes.push_back(a);
    return 0;
}

}  // namespace

void CrimeTest::SetUp()
{
    PolTest::SetUp();
    s_test = this;
    ob_InstallItems();
    ob_OpenItems();
    // The old executors must be read before the catchers go in, or TearDown would put the catchers
    // back.
    s_oldHe = cm_ExecTable[CM_CREATE_HE];
    s_oldCut = cm_ExecTable[CM_CREATE_CUTSCENE];
    cm_SetExecutor(CM_CREATE_HE, catchEvent);
    cm_SetExecutor(CM_CREATE_CUTSCENE, catchCut);
    gs_VerjaehrungPause = nullptr;
    // Each wait steps the command layer, so code waiting for a command's result makes progress
    // inside a single thread.
    gs_VerjaehrungWait = [] {
        cmt_Step();
        return 1;
    };
}

void CrimeTest::TearDown()
{
    cm_SetExecutor(CM_CREATE_HE, s_oldHe);
    cm_SetExecutor(CM_CREATE_CUTSCENE, s_oldCut);
    s_test = nullptr;
    PolTest::TearDown();
}

void CrimeTest::Drain()
{
    // The bound keeps a queue that refills itself from hanging the test; the step after the loop
    // runs once even if the list was already empty.
    for (int i = 0; i < 5000 && cm_SendListLength() > 0; ++i)
        cmt_Step();
    cmt_Step();
}

int CrimeTest::Crime(int law, int32_t perpetrator, int state, int days, int32_t victim)
{
    const int i = gs_FindFreeStraftat();
    EXPECT_GE(i, 0);
    Straftat s{};
    // Each crime gets a fresh id; evidence refers to this id, while the tests use the returned
    // table index.
    s.stId = ++gs_CrimeCounter;
    s.zeit = Jetzt;
    s.opfer = victim;
    s.taeter = perpetrator;
    s.tage = int16_t(days);
    s.typ = uint8_t(law);
    s.wert = 1;
    s.ding = -1;
    s.zustand = state;
    gs_Straftat[i] = s;
    return i;
}

void CrimeTest::Evidence(int32_t holder, int recordIndex)
{
    ASSERT_TRUE(gs_AddBeweis(gs_Straftat[recordIndex].stId, holder));
}

void CrimeTest::Money(const Spieler* s, int32_t amount)
{
    const int town = eval_CurrentMarket();
    ASSERT_TRUE(town >= 0 && town < INIT_STAEDTE);
    int prot = eval_Waehrung(town);
    // If the town's currency is not of art 9, the first prototype that is becomes the currency;
    // assigning prot in the same step also ends the loop.
    for (int p = 1; gm_ObjArt(prot) != 9 && p < GM_MAX_OBJPROT; ++p)
        if (gm_ObjArt(p) == 9)
            CityTab[town].waehrung = int16_t(prot = p);
    ASSERT_EQ(gm_ObjArt(prot), 9) << "no money prototype";
    ASSERT_NE(gm_AddObjekt(s->id, prot, amount), nullptr);
}

ObjektInst* CrimeTest::Item(const Spieler* s, int kind, bool active, int32_t minutes, int32_t target)
{
    // This marks the shared prototype as an item before the object is made from it, so it holds
    // for every object of that kind.
    lpObjektePROT[kind].art = OB_ITEM_KIND;
    ObjektInst* o = gm_AddObjekt(s->id, kind, 1);
    EXPECT_NE(o, nullptr) << "item " << kind;
    if (o)
        ob_SetItemState(o, active, minutes, target, Jetzt);
    return o;
}

GebaeudeInst* CrimeTest::Building(const Spieler* owner)
{
    // 0xFFFF stands for no owner.
    GebaeudeInst* g = gm_NewGebaeude(41, owner ? owner->index : uint16_t(0xFFFF));
    EXPECT_NE(g, nullptr);
    if (g)
        g->zustand = 100;
    return g;
}

void CrimeTest::Law(int index, int32_t value)
{
    // Waits until the command has been carried out, then reads the law back, so the test goes on
    // only with the value in force.
    ASSERT_EQ(cmt_Wait(gs_RequestSetGesetz(-1, index, value)), 1);
    ASSERT_EQ(gs_GetGesetz(index), value);
}
