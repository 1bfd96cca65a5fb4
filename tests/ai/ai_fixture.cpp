/*
 * Sets up a small town for tests of the characters' planning and logs the commands that get
 * executed. aif_Build comes first, since it resets the shared planner state and ends any
 * recording; the person, method, market and cash helpers then add what a test needs.
 * aif_Record(true) puts a recorder in front of the real executors, and the logs must be read
 * before the next aif_Record call, which empties them. aif_PlayMasters instead plays a whole
 * two-machine game with the characters' clock steps switched by a predicate.
 */
#include "tests/ai/ai_fixture.h"

#include <cstdio>
#include <cstring>

#include "ai/ai_data_file_init.h"
#include "ai/ai_hooks.h"
#include "ai/aip_hooks.h"
#include "ai/ai_planning.h"
#include "ai/ai_scheduler.h"
#include "ai/am_planner.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tools/writers/proto_writer.h"
#include "units/net/tcpstream.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_markt.h"
#include "world/gm_spieler.h"
#include "world/eval_price.h"
#include "world/gm_objekt.h"
#include "world/init_city.h"
#include "world/init_stadt.h"
#include "tests/support/proto_writer.h"
#include "world/hooks/pol_persons_hooks.h"

namespace {

std::vector<int> s_executed;
std::vector<uint8_t> s_attached[CM_TYPES];
std::vector<std::vector<uint8_t>> s_all[CM_TYPES];
std::vector<cm_Command> s_commands[CM_TYPES];
// The real executors that recording stands in for, kept by type so that each command still runs
// and aif_Record(false) can put them back.
cm_Executor s_inner[CM_TYPES];

int recording(cm_Command* r, cm_CmdStatus* st)
{
    s_executed.push_back(r->type);
    int len = 0;
    const uint8_t* a = cm_AttachedData(&len);
    // Copied before the real executor runs, so the log holds the data as it arrived. Null data or
    // a length of 0 gives an empty range.
    s_attached[r->type].assign(a, a + (a && len > 0 ? len : 0));
    s_all[r->type].push_back(s_attached[r->type]);
    s_commands[r->type].push_back(*r);
    return s_inner[r->type](r, st);
}

}  // namespace

void aif_Record(bool on)
{
    // Commands still waiting are run first, so that they do not show up in the new log.
    if (on)
        aif_Settle();
    s_executed.clear();
    for (auto& v : s_all)
        v.clear();
    for (auto& v : s_commands)
        v.clear();
    for (int t = 10; t < CM_TYPES; ++t) {
        // An executor already wrapped is skipped: storing recording as its own inner executor
        // would make it call itself without end.
        if (on && cm_ExecTable[t] && cm_ExecTable[t] != recording) {
            s_inner[t] = cm_ExecTable[t];
            cm_SetExecutor(t, recording);
        } else if (!on && cm_ExecTable[t] == recording) {
            cm_SetExecutor(t, s_inner[t]);
        }
    }
}

std::vector<int>& aif_Executed()
{
    return s_executed;
}

const std::vector<std::vector<uint8_t>>& aif_AllAttached(int type)
{
    // A static empty list, so the returned reference stays valid for a type out of range.
    static const std::vector<std::vector<uint8_t>> none;
    return type >= 0 && type < CM_TYPES ? s_all[type] : none;
}

const std::vector<cm_Command>& aif_Commands(int type)
{
    static const std::vector<cm_Command> none;
    return type >= 0 && type < CM_TYPES ? s_commands[type] : none;
}

std::vector<uint8_t> aif_Attached(int type)
{
    return type >= 0 && type < CM_TYPES ? s_attached[type] : std::vector<uint8_t>{};
}

bool aif_Build(TinyTown* town)
{
    aif_Record(false);
    cmt_Open();
    if (!tt_OpenModel() || !tt_Build(town, 45))
        return false;
    // The planner's tables and hooks are globals that outlive a test, so whatever an earlier one
    // installed is taken out here.
    am_ClearMethods();
    ai_ClearPlans();
    ai_Scheduler = AiSchedulerState{};
    ai_PolHooks = AiPolHooks{};
    ai_TownHooks = AiTownHooks{};
    ai_ScreenHooks = AiScreenHooks{};
    aip_Hooks = AipHooks{};
    pol_PersonsHooks = PolPersonsHooks{};
    ai_RivalryPartner = nullptr;
    while (am_VisitedCount() > 0)
        am_PopVisited();
    return true;
}

void aif_OpenMarket()
{
    std::memset(CityTab, 0, sizeof CityTab);
    std::snprintf(CityTab[0].name, 32, "Hafen");
    CityTab[0].waehrung = PW_GELD;
    init_StadtIndex = 0;
    gm_InitMaerkte();
}

void aif_Settle()
{
    for (int i = 0; i < 32; ++i)
        cmt_Step();
}

Spieler& aif_Person(int art)
{
    const uint16_t i = gm_NewSpieler(art, -1, -1, 30, nullptr, 0, 0, 0);
    // A reference to the row in the table itself, so later changes by the test or the game show in
    // both. The fields below are zeroed so that a test starts from values it sets itself.
    Spieler& s = SpielerTab[i];
    std::memset(s.profil, 0, sizeof s.profil);
    gm_SetU8(&s, SP_HAUPTWUNSCH, 0);
    gm_SetI32(&s, SP_AKTIONSPUNKTE, 0);
    s.officeType = s.highestOffice = s.appliedOffice = s.guildOffice = 0;
    s.hWohnung = s.hArbeit = 0;
    s.officeFlags = 0;
    s.lebenMod = 0;
    s.abwesend = 0;
    return s;
}

AmMethod& aif_Method(int id, uint32_t flags, AmEstimateFn estimate, AmPlanFn plan, AmActFn act,
                     std::initializer_list<AifEffect> shortTerm, std::initializer_list<AifEffect> longTerm)
{
    AmMethod m{};
    m.id = uint8_t(id);
    m.flags = flags;
    m.estimate = estimate;
    m.plan = plan;
    m.act = act;
    am_RegisterMethod(&m);
    // The effects are written to the registered row, not to m. Each short-term effect goes to the
    // same place in shortTerm and applied, while the long-term ones start again at 0. The lists
    // must fit those arrays, as no bound is checked.
    AmMethod& r = am_Methods[id];
    int k = 0;
    for (const AifEffect& e : shortTerm) {
        r.shortTerm[k] = r.applied[k] = AmEffect{e.desire, e.change};
        ++k;
    }
    k = 0;
    for (const AifEffect& e : longTerm)
        r.longTerm[k++] = AmEffect{e.desire, e.change};
    return r;
}

GameTime aif_Time(int tag, int stunde, int minute)
{
    GameTime t{};
    t.tag = tag;
    t.stunde = uint16_t(stunde);
    t.minute = minute;
    return t;
}

// Sets the globals only and opens no connection. aif_NetworkOff puts back a single player in slot
// 0.
void aif_Network(int count, int slot)
{
    nt_Socket = 100000;
    cm_PlayerCount = uint8_t(count);
    cm_PlayerNumber = slot;
}

void aif_NetworkOff()
{
    nt_Socket = -1;
    cm_PlayerCount = 1;
    cm_PlayerNumber = 0;
}

bool aif_SetCash(Spieler& s, int32_t amount)
{
    // The tiny town pays in its one currency.
    init_StadtIndex = 0;
    if (CityTab[0].waehrung == 0)
        CityTab[0].waehrung = PW_GELD;
    const int w = eval_Waehrung(eval_CurrentMarket());
    if (w <= 0)
        return false;
    // An existing holding of the currency is overwritten, not added to, and a new one is made only
    // if none is found. Either way the amount is read back through the market's own query, so true
    // means the game sees exactly that sum.
    for (ObjektInst* o = gm_FirstObjekt(&s); o; o = gm_NextObjekt(o))
        if (o->prot == w) {
            o->menge = amount;
            return gm_GetStadtObjektMenge(&s, eval_CurrentMarket()) == amount;
        }
    return gm_NewObjekt(s.id, w, amount) != nullptr && gm_GetStadtObjektMenge(&s, eval_CurrentMarket()) == amount;
}

std::vector<cm_Command> aif_ClockScript(int32_t personId, int n)
{
    std::vector<cm_Command> s;
    for (int i = 0; i < n; ++i)
        s.push_back(cmt_Delta(personId, offsetof(Spieler, wert492), i));
    return s;
}

namespace {

// The hook lambdas below capture nothing, so they reach the predicate through this variable.
bool (*s_active)() = nullptr;

}  // namespace

LksGameResult aif_PlayMasters(std::vector<int32_t> (*setup)(),
                              std::vector<cm_Command> (*script)(int, const std::vector<int32_t>&), int clockEvery,
                              bool (*active)(), int timeoutSeconds)
{
    // Must be set before the game starts, and active must not be null, because the hooks call it
    // unchecked.
    s_active = active;
    LksGameOptions o;
    o.machines = 2;
    o.setup = setup;
    o.script = script;
    o.hooks.start = [](int k) {
        cm_PlayerNumber = k;
        // The predicate is asked at each call and not once at the start, so a test can turn the
        // steps on or off during the game.
        cm_Hook.aiSchedule = [] {
            if (s_active())
                ai_Schedule();
        };
        cm_Hook.aiEvaluateMaster = [](int slot) {
            if (s_active())
                ai_EvaluateMaster(&SpielerTab[slot]);
        };
    };
    o.clockEvery = clockEvery;
    o.timeoutSeconds = timeoutSeconds;
    return lks_PlayGame(o);
}
