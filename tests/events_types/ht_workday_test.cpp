// The town's working day: the staff routine, the market supervisor, the cart routes,
// storage growth and the staff events, checked by the commands they send.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/random.h"
#include "events/core/he_place.h"
#include "events/hooks/evt_event_hooks.h"
#include "events/hooks/sv_event_view.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_workday.h"
#include "tests/events_types/ht_env.h"
#include "tests/events_types/ht_recorder.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "world/cm_exec.h"
#include "world/cm_figure.h"
#include "world/cm_law.h"
#include "world/cm_markt.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/gm_gebaeude.h"
#include "world/gm_homes.h"
#include "world/gm_looks.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_route.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/init_city.h"
#include "world/init_stadt.h"

namespace {

// Fake figures: where each stands.
struct Place {
    // -1 means the figure is in no building; the room below uses -1 in the same way.
    int32_t building;
    int32_t room;
};
// Keyed by the handle in a person's hFigur.
std::map<uint32_t, Place> s_places;
// Starts well above 0, because 0 stands for no figure. The promotion test draws its handles from
// the same counter, so a rebuilt figure gets a new one.
uint32_t s_nextFigure = 1000;

// Reads a text field out of a command. Offsets count from the start of the record and the payload
// begins at byte 16, so at = 28 reads from payload byte 12. The length is capped at 32, so a field
// without a terminator is not overrun.
std::string text(const cm_Command& c, int at)
{
    return std::string(reinterpret_cast<const char*>(c.payload) + at - 16,
                       strnlen(reinterpret_cast<const char*>(c.payload) + at - 16, 32));
}

// Base fixture for the tests below. A test runs a handler with he_CallRun, then calls sent(),
// which returns the queued commands and executes them. Checks on the commands use the returned
// copies; checks on the town see the state after execution. Figures are faked by a map from handle
// to place, and the real figure hooks are put back in TearDown.
class Workday : public HtEnv {
protected:
    void SetUp() override
    {
        HtEnv::SetUp();
        // Must come before fakes(), or the saved hooks would be the fakes themselves.
        m_figures = ch_ModelHooks;
        fakes();
    }
    // The fake figures and the town view's answers.
    void fakes()
    {
        s_places.clear();
        // The handles restart as well, so a town built a second time gives its workers the same
        // ones. The lockstep test relies on this.
        s_nextFigure = 1000;
        // A handle without an entry is reported as being nowhere.
        ch_ModelHooks.building = [](uint32_t h) { return s_places.count(h) ? s_places[h].building : -1; };
        ch_ModelHooks.room = [](uint32_t h) { return s_places.count(h) ? s_places[h].room : -1; };
        init_Spiel.gameMode = 0;
        sv_EventView.turnFlag = 1;
    }
    void TearDown() override
    {
        ch_ModelHooks = m_figures;
        sv_EventView.turnFlag = 0;
        init_Spiel.gameMode = 0;
        HtEnv::TearDown();
    }

public:
    // Everything queued, in order; executed by the next step.
    std::vector<cm_Command> sent()
    {
        // Moves the queue into the execution list without running it. The records are copied out
        // there, because step() then executes them and the list cannot be read afterwards.
        cm_Send();
        cm_Receive();
        std::vector<cm_Command> out;
        for (cm_Command* c = cm_ExecFirst(); c; c = cm_ExecNext(c))
            out.push_back(*c);
        step();
        return out;
    }
    static int countOf(const std::vector<cm_Command>& v, int type)
    {
        int n = 0;
        for (const cm_Command& c : v)
            n += c.type == type;
        return n;
    }
    // A worker of a building with a figure standing at a place, and his home.
    Spieler* worker(GebaeudeInst* work, GebaeudeInst* home, int32_t standsIn = -1, int32_t money = 0)
    {
        const uint16_t i = gm_NewSpieler(1, -1, -1, 30, work, 3, 1, 0);
        EXPECT_NE(i, GM_NO_SPIELER);
        Spieler* s = gm_SpielerAt(i);
        // Work and home are set by handle; 0 means no home, which the tavern choice treats as
        // having no starting point.
        s->hArbeit = gm_HandleOfGebaeude(work);
        s->hWohnung = home ? gm_HandleOfGebaeude(home) : 0;
        s->hFigur = s_nextFigure++;
        // The fakes do not follow walk commands, so a figure stays where it was put. Whether a
        // worker was already sent must therefore show in his state bits, not in his place.
        s_places[s->hFigur] = {standsIn, -1};
        if (money)
            gm_AddObjekt(s->id, PW_GELD, money);
        return s;
    }
    GebaeudeInst* home(bool withRoom)
    {
        // withRoom only adds a house room that is missing; without it the building is left as it
        // was created.
        GebaeudeInst* g = gm_NewGebaeude(PW_G_HAUS, town.stadt);
        if (withRoom && !gm_GetHausraum(g))
            gm_NewObjekt(g->id, HTP_HAUSRAUM, 1);
        return g;
    }
    // Runs the clock second by second (until the condition holds); the minutes after
    // the start at which the watched value changed.
    std::vector<int> changes(int hours, const std::function<int32_t()>& watched,
                             const std::function<bool()>& until = nullptr)
    {
        // Each pass moves the clock one second, runs the due events and executes their commands
        // before looking at the value. Two changes within the same second give one entry. A
        // request made at 10:00 that takes effect at 12:00 is reported as 120.
        std::vector<int> out;
        int32_t last = watched();
        const GameTime start = Jetzt;
        for (int s = 0; s < hours * 3600 && !(until && until()); ++s) {
            ht_AddSeconds(&Jetzt, 1);
            he_RunDue();
            step();
            if (watched() != last) {
                last = watched();
                out.push_back(gm_DiffMinutes(&start, &Jetzt));
            }
        }
        return out;
    }
    HeEvent* routine()
    {
        return make(req(HE_SIM_PERSONAL, spieler, HE_F_LOCAL, -1));
    }

private:
    ChModelHooks m_figures;
};

// ---- Staff routine ----------------------------------------------------------------

using StaffRoutine = Workday;

TEST_F(StaffRoutine, WorkersAtWorkStayAndAHumansWorkersMoveInAtTheStartHour)
{
    at(4, 6, 0);    // season 0: 08:00 to 20:00
    GebaeudeInst* own = town.werkstatt;                 // the human player's joinery
    own->nutzer = town.spieler;
    // A node of 0 means no 3D object, so the joinery gets one here.
    own->hNode = 7;
    GebaeudeInst* rival = town.schmiede;
    rival->nutzer = town.rivale;
    // This worker already stands in his workplace; the next one stands nowhere and belongs to the
    // human player. The two cover both reasons for not walking.
    Spieler* there = worker(rival, home(true), rival->id);
    Spieler* mine = worker(own, home(true));
    HeEvent* e = routine();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(int32_t(e->runTime.stunde), 6);
    // Created at 06:00, the routine has its first run a quarter of an hour later.
    EXPECT_EQ(int32_t(e->runTime.minute), 15);

    at(4, 6, 15);
    he_CallRun(e);
    std::vector<cm_Command> v = sent();
    EXPECT_EQ(countOf(v, CM_CHR_GOTO_BUILDING), 0) << "a human's workers never walk, the one at work stays";
    EXPECT_EQ(countOf(v, CM_CHR_MOVE_TO_UNIVERSE), 0);
    EXPECT_EQ(e->state, 0);

    at(4, 8, 0);
    he_CallRun(e);
    v = sent();
    // At the start hour of 08:00 the human's worker is placed in the building directly: one move
    // to the entrance dummy, followed by one walk from there.
    ASSERT_EQ(countOf(v, CM_CHR_MOVE_TO_UNIVERSE), 1);
    for (const cm_Command& c : v)
        if (c.type == CM_CHR_MOVE_TO_UNIVERSE) {
            EXPECT_EQ(cm_I32(&c, 16), int32_t(mine->id));
            EXPECT_EQ(cm_I32(&c, 20), int32_t(own->id));
            EXPECT_EQ(text(c, 28), "dummy_EINGANG");
        }
    EXPECT_EQ(countOf(v, CM_CHR_WALK_TO_DUMMY), 1);
    EXPECT_TRUE(mine->stateFlags & HT_SENT_TO_WORK) << "the bit travels by command";
    EXPECT_FALSE(there->stateFlags & HT_SENT_TO_WORK);
    EXPECT_EQ(e->state, 1);
    // State 1 is the evening part, so the next run waits for the season's end hour.
    EXPECT_EQ(int32_t(e->runTime.stunde), 20);
}

TEST_F(StaffRoutine, OneWalkerARunInTheMorning)
{
    at(4, 6, 15);
    GebaeudeInst* rival = town.schmiede;
    rival->nutzer = town.rivale;
    rival->hNode = 9;
    worker(rival, home(true));
    worker(rival, home(true));
    HeEvent* e = routine();
    // The clock stays at 06:15, so the next run is due at 06:20 each time. The first two runs send
    // one worker each and the third finds nobody left. sent() has to execute the commands between
    // the runs, or the second run would pick the first worker again.
    for (int run = 0; run < 3; ++run) {
        he_CallRun(e);
        std::vector<cm_Command> v = sent();
        int walks = 0;
        for (const cm_Command& c : v)
            if (c.type == CM_CHR_GOTO_BUILDING) {
                ++walks;
                EXPECT_EQ(text(c, 61), "Go to work");
            }
        EXPECT_EQ(walks, run < 2 ? 1 : 0) << "run " << run;
        EXPECT_EQ(int32_t(e->runTime.minute), 20) << "five minutes on after a walk";
    }
}

TEST_F(StaffRoutine, EveningHomeWithoutARoomAndNoTavern)
{
    at(4, 20, 0);
    GebaeudeInst* rival = town.schmiede;
    rival->nutzer = town.rivale;
    GebaeudeInst* bare = home(false);
    // With 9000 money he could afford a tavern, but there is none, so he must be sent home like
    // the others.
    Spieler* rich = worker(rival, bare, rival->id, 9000);      // no tavern in town
    HeEvent* e = routine();
    // Skips the morning and starts in the evening part.
    e->state = 1;
    he_CallRun(e);
    std::vector<cm_Command> v = sent();
    ASSERT_EQ(countOf(v, CM_CHR_GOTO_BUILDING), 1);
    for (const cm_Command& c : v) {
        if (c.type == CM_CHR_GOTO_BUILDING) {
            EXPECT_EQ(cm_I32(&c, 20), int32_t(bare->id));
            EXPECT_EQ(cm_I32(&c, 24), -1);
            EXPECT_EQ(cm_U8(&c, 28), 1) << "room -1 goes with flag 1";
            EXPECT_EQ(text(c, 61), "Go home");
        }
        if (c.type == 25) {
            // The command carries two masks: the one at 28 holds the bit that is set afterwards,
            // the one at 32 the morning's bit. Changing both together keeps a worker from counting
            // as sent to work and sent away at once.
            EXPECT_EQ(uint32_t(cm_I32(&c, 28)), HT_SENT_AWAY);
            EXPECT_EQ(uint32_t(cm_I32(&c, 32)), HT_SENT_TO_WORK);
        }
    }
    EXPECT_TRUE(rich->stateFlags & HT_SENT_AWAY);

    // Late at night pass B still sends one, the rest are moved at once, to the door of
    // a home without a room.
    worker(rival, home(false), rival->id);
    // Two new workers stand at work for the 23:00 run. The one created before this one gets the
    // single walk, so this one is left for the direct move.
    Spieler* late = worker(rival, home(false), rival->id);
    at(4, 23, 0);
    he_CallRun(e);
    v = sent();
    int doors = 0;
    for (const cm_Command& c : v)
        if (c.type == CM_CHR_MOVE_TO_UNIVERSE) {
            EXPECT_EQ(cm_I32(&c, 16), int32_t(late->id));
            EXPECT_EQ(text(c, 28), "dummy_TUER");
            ++doors;
        }
    EXPECT_EQ(doors, 1);
    EXPECT_EQ(count(HE_SIM_PERSONAL), 0) << "freed after the move";
}

TEST_F(StaffRoutine, SeasonOneNeverMovesAtNight)
{
    // Day 4 falls in season 0 with its end at 20:00, day 5 in season 1 with its end at 21:00.
    at(5, 21, 0);   // season 1: end hour 21
    GebaeudeInst* rival = town.schmiede;
    rival->nutzer = town.rivale;
    HeEvent* e = routine();
    e->state = 1;
    for (int h : {21, 22, 23}) {
        at(5, h, 30);
        // A fresh worker each hour makes sure there is somebody who could be moved. In season 0
        // the 23:00 run above moves the remaining worker and ends; here the routine must stay
        // alive after 23:30 too.
        worker(rival, home(false), rival->id);
        he_CallRun(e);
        EXPECT_EQ(countOf(sent(), CM_CHR_MOVE_TO_UNIVERSE), 0) << h;
        EXPECT_EQ(count(HE_SIM_PERSONAL), 1);
    }
    // The change of date alone ends the event, here at 00:05.
    at(6, 0, 5);
    he_CallRun(e);
    EXPECT_EQ(count(HE_SIM_PERSONAL), 0) << "ended on the next day's first run";
}

TEST_F(StaffRoutine, PassAWalksAtMostSixtyFourHome)
{
    at(4, 20, 0);
    GebaeudeInst* own = town.werkstatt;
    own->nutzer = town.spieler;
    std::vector<Spieler*> staff;
    // Six more than the limit of 64. Those six get no walk command but still have their bits
    // changed, so a later run does not take them for workers who have not left yet.
    for (int i = 0; i < 70; ++i)
        staff.push_back(worker(own, home(true), own->id));
    HeEvent* e = routine();
    e->state = 1;
    he_CallRun(e);
    std::vector<cm_Command> v = sent();
    EXPECT_EQ(countOf(v, CM_CHR_GOTO_BUILDING), 64);
    EXPECT_EQ(countOf(v, 25), 70) << "every one gets his bits";
    for (const Spieler* s : staff)
        EXPECT_TRUE(s->stateFlags & HT_SENT_AWAY);
}

TEST_F(StaffRoutine, TavernChoiceLeavesOutCandidatesWithoutADistance)
{
    // Static so that the lambda below can use it without a capture. The keys are node numbers: the
    // home at 0, the far tavern at 100 and the near one at 50 along the x axis.
    static std::map<uint32_t, std::array<float, 3>> pos;
    pos = {{1, {0, 0, 0}}, {2, {100, 0, 0}}, {3, {50, 0, 0}}};
    const auto saved = d3_ModelHooks;
    d3_ModelHooks.worldPosition = [](uint32_t n, float out[3]) {
        if (!pos.count(n))
            return false;
        // Twelve bytes are the three floats of a position.
        std::memcpy(out, pos[n].data(), 12);
        return true;
    };
    GebaeudeInst* h = home(true);
    h->hNode = 1;
    Spieler* s = worker(town.schmiede, h);
    GebaeudeInst* far = gm_NewGebaeude(HTG_WIRT, town.rivale);
    GebaeudeInst* none = gm_NewGebaeude(HTG_WIRT, town.rivale);
    GebaeudeInst* near = gm_NewGebaeude(HTG_WIRT, town.rivale);
    far->hNode = 2;
    none->hNode = 0;        // no 3D object: no distance, left out
    near->hNode = 3;
    // The tavern without a distance stands first on purpose: if its missing distance were read as
    // 0, it would beat the 50 of the near one.
    GebaeudeInst* list[3] = {none, far, near};
    int32_t b = -1, r = -1;
    // The result is 1 when a tavern was chosen, with the building's id in b and its guest room's
    // id in r.
    ASSERT_EQ(he_PickByDistanceAndSkill(s, 3, list, &b, &r), 1);
    EXPECT_EQ(b, int32_t(near->id));
    const ObjektInst* guests = gm_FindInBaum(gm_FirstObjekt(near), HTP_GASTRAUM);
    ASSERT_NE(guests, nullptr);
    EXPECT_EQ(r, int32_t(guests->id));

    // Prepares two checks. While the flag is set the near tavern is no candidate, so its missing
    // room does not matter and the far one wins. Once the flag is cleared it is chosen again and
    // the missing room makes the whole choice fail.
    gm_DelObjekt(const_cast<ObjektInst*>(guests));
    near->flags |= 1;       // and a set flag bit leaves the near one out too
    GebaeudeInst* two[2] = {near, far};
    ASSERT_EQ(he_PickByDistanceAndSkill(s, 2, two, &b, &r), 1);
    EXPECT_EQ(b, int32_t(far->id));
    near->flags = 0;
    GebaeudeInst* one[1] = {near};
    EXPECT_EQ(he_PickByDistanceAndSkill(s, 1, one, &b, &r), 0) << "a winner without its guest room";
    // Distances are measured from the home, so without one no candidate has a distance.
    s->hWohnung = 0;
    EXPECT_EQ(he_PickByDistanceAndSkill(s, 2, two, &b, &r), 0) << "no home: no distances";
    d3_ModelHooks = saved;
}

// ---- Market supervisor ------------------------------------------------------------

class MarketSupervisor : public Workday {
protected:
    // Clears the rows of every town's market, so that the commands a test sees come from the rows
    // it sets up itself. The stall's storage area is created if the stall has none.
    void SetUp() override
    {
        Workday::SetUp();
        for (MarktRaum& m : Maerkte)
            for (MarktZeile& z : m.zeile)
                z = MarktZeile{};
        ObjektInst* stall = gm_FindInListe(gm_ListOf(town.markt), PW_STAND);
        ASSERT_NE(stall, nullptr);
        stand = gm_FindInListe(gm_ListOf(stall), PW_LAGERFLAECHE);
        if (!stand)
            stand = gm_NewObjekt(stall->id, PW_LAGERFLAECHE, 1);
        ASSERT_NE(stand, nullptr);
        // The city table is global and the neighbour test writes a name into it; TearDown puts the
        // old bytes back.
        std::memcpy(savedName, CityTab[1].name, sizeof savedName);
    }
    void TearDown() override
    {
        std::memcpy(CityTab[1].name, savedName, sizeof savedName);
        Workday::TearDown();
    }

public:
    // A goods row of a town.
    MarktZeile* row(int town, int n, int prot, float q, float r, int32_t normal = 0)
    {
        // Overwrites the row in place, so calling this again for the same row resets whatever
        // earlier runs changed. Goods number 0 marks a free row.
        MarktZeile& z = Maerkte[town].zeile[n];
        z.ware = uint16_t(prot);
        z.aktiv = 1;
        z.ziel = q;
        z.basis = r;
        z.angebot = normal;
        return &z;
    }
    // The stall's goods: stock + 1 units (the storage counts one less), so that the
    // stall that trades them is found also at stock 0.
    void stock(int prot, int32_t units)
    {
        gm_DelObjektByProt(gm_ListOf(stand), prot);
        // A negative count leaves the goods out entirely, while 0 still puts in one unit.
        if (units >= 0)
            gm_AddObjekt(stand->id, prot, units + 1);
    }
    HeEvent* supervisor()
    {
        return make(req(HE_MARKT_SUPERVISOR, spieler, HE_F_LOCAL, -1));
    }
    // Finds the change command for one town (byte 16) and one kind of goods (bytes 17 and 18). The
    // result points into v, so v must live as long as it is used.
    static const cm_Command* rowDelta(const std::vector<cm_Command>& v, int city, int prot)
    {
        for (const cm_Command& c : v)
            if (c.type == CM_ADD_MARKTRAUM && cm_U8(&c, 16) == city && cm_U16(&c, 17) == prot)
                return &c;
        return nullptr;
    }
    ObjektInst* stand = nullptr;
    char savedName[32];
};

TEST_F(MarketSupervisor, ElapsedHoursScaleTheRates)
{
    at(4, 5, 30);
    HeEvent* e = supervisor();
    ASSERT_NE(e, nullptr);
    // The first run comes on the next full hour, but elapsed time is counted from the start of the
    // hour of creation, 05:00.
    EXPECT_EQ(int32_t(e->runTime.stunde), 6);
    row(0, 0, PW_BRETT, 14.0f, 14.0f, 140);     // a staple in surplus
    stock(PW_BRETT, 200);
    struct Case {
        int hour;
        int32_t taken;
    } cases[] = {{8, 30}, {9, 10}};             // three hours since 05:00, then one
    // The rate is 10 units an hour. The run at 08:00 covers three hours and takes 30; the run at
    // 09:00 covers one and takes 10. Counting a single hour per run would give 10 both times.
    for (const Case& c : cases) {
        at(4, c.hour, 0);
        he_CallRun(e);
        std::vector<cm_Command> v = sent();
        const cm_Command* d = rowDelta(v, 0, PW_BRETT);
        ASSERT_NE(d, nullptr) << c.hour;
        EXPECT_EQ(cm_I32(d, 23), c.taken) << "taken after " << c.hour;
        bool out = false;
        // The goods must leave the stall in the same amount that the market row reports: a sale
        // from the stand to nobody.
        for (const cm_Command& s : v)
            out |= s.type == CM_SELL_OBJEKT && cm_I32(&s, 16) == -1 && cm_I32(&s, 20) == stand->id &&
                   cm_I32(&s, 31) == c.taken;
        EXPECT_TRUE(out) << c.hour;
        // The sale was executed by sent(), so the stall is filled up again to keep the next case
        // comparable.
        stock(PW_BRETT, 200);
    }
}

TEST_F(MarketSupervisor, AnEmptyRowGainsDemandAndNowAndThenGoods)
{
    at(4, 5, 0);
    HeEvent* e = supervisor();
    int adds = 0, runs = 0;
    for (int day = 4; day < 8; ++day)
        for (int h = 6; h <= 20; ++h, ++runs) {
            // Row and stock are reset before each run, so demand from earlier hours does not add
            // up and the expected value stays simple.
            row(0, 0, PW_HOLZ, 14.0f, 14.0f);
            stock(PW_HOLZ, 0);
            // Sets the last run to exactly one hour ago. Otherwise the first run of a day would
            // count the ten hours since 20:00.
            e->stepTime = GameTime{day, uint16_t(h - 1), 0, 0};
            at(day, h, 0);
            he_CallRun(e);
            std::vector<cm_Command> v = sent();
            const cm_Command* d = rowDelta(v, 0, PW_HOLZ);
            ASSERT_NE(d, nullptr);
            int k = 0;
            // k is the number of units that came into the stall from nobody in this hour; no such
            // sale means 0.
            for (const cm_Command& s : v)
                if (s.type == CM_SELL_OBJEKT && cm_I32(&s, 16) == stand->id && cm_I32(&s, 20) == -1)
                    k = cm_I32(&s, 31);
            EXPECT_TRUE(k >= 0 && k <= 3);
            adds += k > 0;
            // One hour without goods adds 0.8 demand, and each unit that arrives adds another 0.6:
            // with k = 2 the change is 0.8 + 1.2 = 2.0.
            EXPECT_NEAR(cm_F32(d, 35), 0.8f + 0.6f * float(k), 1e-4f) << "W = 1 at q = 14";
        }
    // Four days of 15 hours make 60 runs. The deliveries are drawn by chance, so the bounds are
    // wide: more than 6 and fewer than 30, around an expected 15.
    EXPECT_GT(adds, runs / 10) << "about one time in four";
    EXPECT_LT(adds, runs / 2);
}

TEST_F(MarketSupervisor, TutorialNoMinuteAndZeroBaseDemand)
{
    at(4, 5, 0);
    HeEvent* e = supervisor();
    row(0, 0, PW_HOLZ, 14.0f, 14.0f);
    stock(PW_HOLZ, 9);
    init_Spiel.gameMode = INIT_MODE_TUTORIAL;
    at(4, 6, 0);
    he_CallRun(e);
    std::vector<cm_Command> v = sent();
    EXPECT_EQ(countOf(v, CM_SELL_OBJEKT), 0) << "the tutorial's stalls keep their goods";
    ASSERT_NE(rowDelta(v, 0, PW_HOLZ), nullptr);
    // The row still reports the stock of 9, although no goods move.
    EXPECT_EQ(cm_I32(rowDelta(v, 0, PW_HOLZ), 23), 9);
    init_Spiel.gameMode = 0;

    // The clock has not moved since the last run, so the elapsed time is zero and not a single
    // command may go out.
    he_CallRun(e);      // no minute since the last run
    EXPECT_TRUE(sent().empty());

    // Goods number 0 takes the wood row out, which leaves the second row as the one under test.
    row(0, 0, 0, 0.0f, 0.0f);
    row(0, 1, PW_BRETT, 0.0f, 5.0f);    // no base demand: no re-centring, nothing divides by it
    stock(PW_BRETT, 0);
    for (int h = 7; h <= 12; ++h) {
        at(4, h, 0);
        he_CallRun(e);
        v = sent();
        const cm_Command* d = rowDelta(v, 0, PW_BRETT);
        ASSERT_NE(d, nullptr);
        EXPECT_FLOAT_EQ(cm_F32(d, 35), 0.0f) << "the demand stays at " << h;
    }
    // The base value keeps its 5. Moving it would need the target demand as a divisor, which is 0
    // in this row.
    EXPECT_FLOAT_EQ(Maerkte[0].zeile[1].basis, 5.0f);
}

TEST_F(MarketSupervisor, ANeighbourWithoutItsConsumptionStoreIsSkipped)
{
    std::strcpy(CityTab[1].name, "NACHBAR");
    GebaeudeInst* kontor = gm_NewGebaeude(71, town.stadt);
    // The 1 is also the index of the town whose row is set next.
    gm_SetI32(kontor, GEB_EXT, 1);
    row(1, 0, PW_HOLZ, 14.0f, 14.0f);
    at(4, 5, 0);
    HeEvent* e = supervisor();
    at(4, 6, 0);
    he_CallRun(e);
    // The temporary list lives until the end of this statement, which is enough for a comparison
    // with null.
    EXPECT_EQ(rowDelta(sent(), 1, PW_HOLZ), nullptr) << "no 475: the town is skipped, production too";

    // With 475 and 476 both present the town takes part from the next hour on, and the same goods
    // then give two change commands instead of none.
    ObjektInst* ein = gm_NewObjekt(kontor->id, 475, 1);
    ObjektInst* aus = gm_NewObjekt(kontor->id, 476, 1);
    gm_AddObjekt(ein->id, PW_HOLZ, 6);
    gm_AddObjekt(aus->id, PW_HOLZ, 3);
    at(4, 7, 0);
    he_CallRun(e);
    std::vector<cm_Command> v = sent();
    int deltas = 0;
    for (const cm_Command& c : v)
        deltas += c.type == CM_ADD_MARKTRAUM && cm_U8(&c, 16) == 1;
    EXPECT_EQ(deltas, 2) << "consumption and production";
}

// ---- Cart routes --------------------------------------------------------------------

class RouteDrive : public Workday {
protected:
    void SetUp() override
    {
        Workday::SetUp();
        // The hook below reads this static, so a test can take the person away from the building
        // in the middle of its run.
        s_at = true;
        sv_HeTypesHooks.isPersonAtBuilding = [](int32_t, int32_t) { return s_at; };
        cart = town.karren;
    }

public:
    void route(std::initializer_list<GebaeudeInst*> points, int waitClass)
    {
        // Builds the route as a linked list: the first rt_AddPoint starts it from null and its
        // result is kept as the head for the later points. The list is sent by command and freed
        // here once the command is done. Then the cart is set active at point 0 with nothing
        // waited, so a test can call this again for a fresh start.
        RtPoint* first = nullptr;
        for (GebaeudeInst* g : points) {
            RtPoint* p = rt_AddPoint(first);
            p->cart = cart->id;
            p->building = g->id;
            if (!first)
                first = p;
        }
        ASSERT_EQ(cmt_Wait(cm_RequestSetRoute(int32_t(cart->id), first)), 1);
        rt_FreeRoute(first);
        gm_SetU8(cart, OBJ_KARREN_AKTIV, 1);
        gm_SetU8(cart, OBJ_KARREN_WARTEN, uint8_t(waitClass));
        gm_SetI32(cart, OBJ_KARREN_PUNKT, 0);
        gm_SetU8(cart, OBJ_KARREN_GEWARTET, 0);
    }
    // The pass (1-based) at which the cart's index first moves, 0 none in n passes.
    int passOfMove(HeEvent* e, int n, int32_t* index)
    {
        for (int pass = 1; pass <= n; ++pass) {
            he_CallRun(e);
            std::vector<cm_Command> v = sent();
            bool indexSet = false;
            for (const cm_Command& c : v)
                indexSet |= c.type == 23 && cm_U16(&c, 23) == OBJ_KARREN_PUNKT;
            if (indexSet) {
                *index = gm_GetI32(cart, OBJ_KARREN_PUNKT);
                return pass;
            }
            ht_AddMinutes(&Jetzt, 15);
        }
        return 0;
    }
    static bool s_at;
    ObjektInst* cart = nullptr;
};
bool RouteDrive::s_at = true;

TEST_F(RouteDrive, WaitClassAtTheFirstPoint)
{
    struct Case {
        int cls;
        // The number of the pass that moves on. Class 4 leaves at once, class 3 at the second pass
        // and class 0 at the twelfth. The passes are 15 minutes apart, so that is 06:00, 06:15 and
        // 08:45.
        int pass;
    } cases[] = {{4, 1}, {3, 2}, {0, 12}};
    for (const Case& c : cases) {
        route({town.werkstatt, town.schmiede}, c.cls);
        at(4, 6, 0);
        HeEvent* e = make(req(HE_ROUTEN_FAHRT, spieler, HE_F_LOCAL, -1));
        ASSERT_NE(e, nullptr);
        int32_t index = -1;
        EXPECT_EQ(passOfMove(e, 20, &index), c.pass) << "class " << c.cls;
        EXPECT_EQ(index, 1);
        // The next case makes its own event, and an old one must not drive the same cart beside
        // it.
        he_Free(e);
    }
}

TEST_F(RouteDrive, OnATransportOrAwayFromThePoint)
{
    route({town.werkstatt, town.schmiede}, 4);
    at(4, 6, 0);
    HeEvent* e = make(req(HE_ROUTEN_FAHRT, spieler, HE_F_LOCAL, -1));
    // Bit 0x40 marks a cart that is on a transport. Sending it on now would start a second trip
    // for the same cart.
    cart->flags |= 0x40;
    he_CallRun(e);
    EXPECT_TRUE(sent().empty()) << "a cart on a transport is left alone";
    cart->flags &= uint8_t(~0x40);
    // The cart is free again but nobody is at the point, so the run must first bring it there and
    // must not count this as waiting.
    s_at = false;
    at(4, 6, 15);
    he_CallRun(e);
    std::vector<cm_Command> v = sent();
    // Command 28 creates an event, here the one transport counted below.
    ASSERT_EQ(countOf(v, 28), 1) << "sent to its point as a route transport";
    EXPECT_EQ(count(HE_TRANSPORT), 1);
}

TEST_F(RouteDrive, OnePointKeepsIndexZeroAndWaitsAgain)
{
    route({town.werkstatt}, 3);
    at(4, 6, 0);
    HeEvent* e = make(req(HE_ROUTEN_FAHRT, spieler, HE_F_LOCAL, -1));
    // Starts at -1 so that a 0 afterwards proves the index was read after a write.
    int32_t index = -1;
    // After the last point the index wraps round: with one point, 0 + 1 comes back to 0.
    EXPECT_EQ(passOfMove(e, 5, &index), 2);
    EXPECT_EQ(index, 0);
    // passOfMove returns before it moves the clock on, so the quarter hour after a move is added
    // here.
    ht_AddMinutes(&Jetzt, 15);
    EXPECT_EQ(passOfMove(e, 5, &index), 2) << "the wait restarts at every arrival";
}

TEST_F(RouteDrive, AnIndexPastThePointsIsLogged)
{
    route({town.werkstatt, town.schmiede}, 4);
    // Two points allow the indexes 0 and 1. An index of 5 must be caught before the list is
    // walked, with a log line and no command.
    gm_SetI32(cart, OBJ_KARREN_PUNKT, 5);
    at(4, 6, 0);
    HeEvent* e = make(req(HE_ROUTEN_FAHRT, spieler, HE_F_LOCAL, -1));
    // Empties the log, so that the check below sees this run's lines alone.
    cmt_TakeLog();
    he_CallRun(e);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(cmt_LogHas("route index 5 of 2 points"));
}

// ---- Storage --------------------------------------------------------------------------

class StorageBuild : public Workday {
public:
    // The storage's id goes into word 0 and the given words follow from word 1 on.
    HeEvent* request(int type, std::initializer_list<int32_t> words, int32_t storage)
    {
        HeRequest r = req(type, spieler, HE_F_LOCAL, town.werkstatt->id);
        int n = 0;
        std::memcpy(r.data, &storage, 4);
        for (int32_t w : words) {
            ++n;
            std::memcpy(r.data + 4 * n, &w, 4);
        }
        return make(r);
    }
};

TEST_F(StorageBuild, SlotsOneEveryQuarterFromTwoHours)
{
    at(4, 10, 0);
    // Both slot counts start at 0, so the final 2 and 1 are exactly what was built.
    gm_SetU8(lager, OBJ_LAGER_A, 0);
    gm_SetU8(lager, OBJ_LAGER_B, 0);
    ASSERT_NE(request(HE_LAGERSLOTS_BAUEN, {2, 1, 1}, int32_t(lager->id)), nullptr);
    const int before = count(HE_MESSAGEBOX);
    // Packs the two counts into one number, so a new slot of either kind shows as a change. The
    // local vector hides the fixture's at() for the rest of the test.
    std::vector<int> at = changes(3, [&] { return gm_GetU8(lager, OBJ_LAGER_A) * 16 + gm_GetU8(lager, OBJ_LAGER_B); });
    // Started at 10:00, the three slots appear at 12:00, 12:15 and 12:30. They are built one by
    // one, not together after two hours.
    EXPECT_EQ(at, (std::vector<int>{120, 135, 150}));
    EXPECT_EQ(gm_GetU8(lager, OBJ_LAGER_A), 2);
    EXPECT_EQ(gm_GetU8(lager, OBJ_LAGER_B), 1);
    EXPECT_EQ(count(HE_LAGERSLOTS_BAUEN), 0);
    EXPECT_EQ(count(HE_MESSAGEBOX), before + 1) << "told after the third";
}

TEST_F(StorageBuild, OneLevelAndItsMessageAtTwoHours)
{
    at(4, 10, 0);
    // The level of a storage is its amount field, which grows by one when the work is done.
    const int32_t level = lager->menge;
    ASSERT_NE(request(HE_LAGER_ERWEITERN, {1}, int32_t(lager->id)), nullptr);
    const int before = count(HE_MESSAGEBOX);
    std::vector<int> at = changes(3, [&] { return lager->menge; });
    EXPECT_EQ(at, (std::vector<int>{120}));
    EXPECT_EQ(int32_t(lager->menge), level + 1);
    EXPECT_EQ(count(HE_MESSAGEBOX), before + 1);
}

TEST_F(StorageBuild, DamagedTypeDataEndsLogged)
{
    at(4, 10, 0);
    struct Case {
        int type;
        std::vector<int32_t> words;
        // The cart's id stands for an object that exists but is no storage, so a check for a
        // missing object alone would not catch it.
        int32_t storage;
        const char* log;
    } cases[] = {
        {HE_LAGERSLOTS_BAUEN, {-3, 1, 1}, lager->id, "negative slot counts"},
        {HE_LAGERSLOTS_BAUEN, {1, 0, 1}, town.karren->id, "names no storage"},
        {HE_LAGER_ERWEITERN, {-2}, lager->id, "no size levels"},
        {HE_LAGER_ERWEITERN, {1}, town.karren->id, "names no storage"},
    };
    for (const Case& c : cases) {
        HeRequest r = req(c.type, spieler, HE_F_LOCAL, town.werkstatt->id);
        std::memcpy(r.data, &c.storage, 4);
        for (size_t i = 0; i < c.words.size(); ++i)
            std::memcpy(r.data + 4 * (i + 1), &c.words[i], 4);
        HeEvent* e = make(r);
        ASSERT_NE(e, nullptr);
        cmt_TakeLog();
        // Jumps past the two hours of building, so the event is due and meets the damaged data.
        // After two runs it must be gone, with the reason logged and no command sent.
        at(4, 12, 30);
        he_CallRun(e);
        he_CallRun(e);
        EXPECT_EQ(count(c.type), 0) << c.log;
        EXPECT_TRUE(cmt_LogHas(c.log)) << c.log;
        EXPECT_TRUE(sent().empty());
        // Back to 10:00, so that the next case is created at the same time as the first.
        at(4, 10, 0);
    }
}

// ---- Staff ------------------------------------------------------------------------------

class StaffHiring : public Workday {
public:
    // Counts the persons whose workplace handle names this building; free slots of the table are
    // skipped by their index.
    int32_t employees(const GebaeudeInst* g)
    {
        int n = 0;
        for (const Spieler& s : SpielerTab)
            n += s.index != GM_NO_SPIELER && s.hArbeit == gm_HandleOfGebaeude(g);
        return n;
    }
};

TEST_F(StaffHiring, ThreeWorkersHalfAnHourApart)
{
    at(4, 9, 0);
    GebaeudeInst* g = town.werkstatt;
    HeRequest r = req(HE_ARBEITER_EINSTELLEN, spieler, HE_F_LOCAL, g->id);
    r.data[1] = 1;
    const int32_t three = 3, none = -1;
    std::memcpy(r.data + 4, &three, 4);
    std::memcpy(r.data + 52, &none, 4);
    ASSERT_NE(make(r), nullptr);
    // The second function stops the clock as soon as the hiring event is gone. Three hours are
    // ample: 15 minutes and two gaps of at most 40 make 95.
    const std::vector<int> hired = changes(3, [&] { return employees(g); },
                                           [&] { return count(HE_ARBEITER_EINSTELLEN) == 0; });
    ASSERT_EQ(hired.size(), 3u);
    EXPECT_EQ(hired[0], 15);
    for (int i = 1; i < 3; ++i) {
        // A gap can exceed 30 minutes by up to 10, so the test checks a range and not fixed times.
        EXPECT_GE(hired[i] - hired[i - 1], 30);
        EXPECT_LE(hired[i] - hired[i - 1], 40);
    }
    EXPECT_EQ(count(HE_ARBEITER_EINSTELLEN), 0);
}

TEST_F(StaffHiring, TooLittleCashEndsTheHiring)
{
    GebaeudeInst* g = town.werkstatt;
    // Sets known wages above zero, so that a user without any money cannot pay either kind of
    // employee.
    lpGebaeudePROT[g->prot].arbeiterLohn[0] = 50;
    lpGebaeudePROT[g->prot].arbeiterLohn[1] = 50;
    lpGebaeudePROT[g->prot].meisterLohn[0] = 50;
    Spieler* user = gm_SpielerAt(g->nutzer);
    ASSERT_NE(user, nullptr);
    // The money that counts is that of the building's user.
    gm_DelObjektByProt(gm_ListOf(user), PW_GELD);
    for (int type : {HE_ARBEITER_EINSTELLEN, HE_MEISTER_EINSTELLEN}) {
        at(4, 9, 0);
        HeRequest r = req(type, spieler, HE_F_LOCAL, g->id);
        const int32_t one = 1;
        std::memcpy(r.data + 4, &one, 4);
        HeEvent* e = make(r);
        ASSERT_NE(e, nullptr);
        // The first hiring is due 15 minutes after the request, so at 09:20 it has come up.
        at(4, 9, 20);
        he_CallRun(e);
        he_CallRun(e);
        std::vector<cm_Command> v = sent();
        EXPECT_EQ(count(type), 0) << type;
        // Command 61 creates a person. None may be sent, and the hiring ends with a single message
        // instead of trying again later.
        EXPECT_EQ(countOf(v, 61), 0) << "nobody made";
        EXPECT_EQ(countOf(v, 28), 1) << "the message 6720 / 6721";
    }
}

TEST_F(StaffHiring, RelationMinus25KeepsMinus26QuitsOrSteals)
{
    Spieler& emp = SpielerTab[town.meister];
    GebaeudeInst* work = town.schmiede;
    emp.hArbeit = gm_HandleOfGebaeude(work);
    const Spieler* user = gm_SpielerAt(work->nutzer);
    ASSERT_NE(user, nullptr);
    ObjektInst* box = gm_FindInBaum(gm_FirstObjekt(work), PW_LAGER);
    ASSERT_NE(box, nullptr);
    struct Case {
        int type;
        int8_t relation;
        bool goods;
        // Which command shows that the employee acted; 0 means nothing may happen. The limit is
        // strict: -25 still holds and -26 does not. The last case has the relation for a theft but
        // an empty store, so there is nothing to take and no message either.
        int commands;       // the marker command of the case: 23 quits, 17 steals
    } cases[] = {
        {HE_PERSONAL_KUENDIGEN, -25, true, 0},
        {HE_PERSONAL_KUENDIGEN, -26, true, 23},
        {HE_PERSONAL_STEHLEN, -25, true, 0},
        {HE_PERSONAL_STEHLEN, -26, true, 17},
        {HE_PERSONAL_STEHLEN, -26, false, 0},
    };
    for (const Case& c : cases) {
        // An earlier case may have ended the employment, so the workplace is set again each time.
        emp.hArbeit = gm_HandleOfGebaeude(work);
        // The row belongs to the building's user and the column to the employee.
        SpielerBeziehung[user->index][emp.index] = c.relation;
        gm_FreeObjektListe(gm_ListOf(box));
        if (c.goods)
            gm_AddObjekt(box->id, PW_HOLZ, 4);
        HeRequest r = req(c.type, SpielerTab[user->index].id, HE_F_LOCAL, work->id);
        std::memcpy(r.data, &emp.id, 4);
        HeEvent* e = make(r);
        ASSERT_NE(e, nullptr);
        he_CallRun(e);
        std::vector<cm_Command> v = sent();
        EXPECT_EQ(count(c.type), 0);
        if (c.commands == 0) {
            // Quitting, stealing and the message are added up, so one zero rules out all three.
            EXPECT_EQ(countOf(v, 23) + countOf(v, 17) + countOf(v, 28), 0)
                << c.type << " at " << int(c.relation) << (c.goods ? "" : ", empty store");
        } else {
            EXPECT_EQ(countOf(v, c.commands), 1) << c.type;
            EXPECT_EQ(countOf(v, 28), 1) << "the message";
            if (c.type == HE_PERSONAL_KUENDIGEN) {
                EXPECT_EQ(gm_Arbeitsplatz(&emp), nullptr) << "the one who quit has no workplace";
            }
        }
    }
}

TEST_F(StaffHiring, DamagedTypeDataEndsLogged)
{
    struct Case {
        int type;
        int offset;
        int32_t value;
        const char* log;
    } cases[] = {
        {HE_ARBEITER_EINSTELLEN, 8, -4, "negative counts"},
        {HE_MEISTER_EINSTELLEN, 4, -1, "negative count"},
        {HE_MEISTER_EINSTELLEN, 0, 9, "no such master slot"},
    };
    for (const Case& c : cases) {
        at(4, 9, 0);
        HeRequest r = req(c.type, spieler, HE_F_LOCAL, town.werkstatt->id);
        const int32_t one = 1;
        // A valid count of 1 goes in first, so that just the field of the case is wrong. The case
        // at offset 4 replaces this count itself.
        std::memcpy(r.data + 4, &one, 4);
        // The master slot at offset 0 is a single byte, so one byte is copied there and the bytes
        // after it stay as they were. The value's low byte comes first in memory, which makes it
        // 9.
        std::memcpy(r.data + c.offset, &c.value, c.offset == 0 ? 1 : 4);
        HeEvent* e = make(r);
        ASSERT_NE(e, nullptr);
        cmt_TakeLog();
        at(4, 9, 20);
        he_CallRun(e);
        he_CallRun(e);
        EXPECT_EQ(count(c.type), 0) << c.log;
        EXPECT_TRUE(cmt_LogHas(c.log)) << c.log;
        EXPECT_EQ(countOf(sent(), 61), 0) << "nobody made";
    }
}

TEST_F(StaffHiring, ASecondPromotionIsDropped)
{
    HeRequest r = req(HE_BEFOERDERN, spieler, HE_F_NETWORK, town.schmiede->id);
    std::memcpy(r.data, &SpielerTab[town.meister].id, 4);
    ASSERT_NE(make(r), nullptr);
    // While the first promotion is alive, a second request for the same person gives null and
    // leaves one event.
    EXPECT_EQ(make(r), nullptr);
    EXPECT_EQ(count(HE_BEFOERDERN), 1);
    step();
    // The bit on the person is set by a command, so it is looked at after step().
    EXPECT_TRUE(SpielerTab[town.meister].officeFlags & HT_PROMOTING);
}

// ---- A working day on two machines -------------------------------------------------------

class WorkdayLockstep : public RouteDrive {
public:
    // The town of the day, built alike on each machine.
    void day()
    {
        town.werkstatt->nutzer = town.spieler;
        town.schmiede->nutzer = town.rivale;
        town.schmiede->hNode = 9;
        // Three workers for the rival's smithy, the first with 9000 money, and two for the human's
        // joinery, one of them with a home that has no room. These five are the ones counted as
        // sent away at the end.
        for (int i = 0; i < 3; ++i)
            worker(town.schmiede, home(true), -1, i == 0 ? 9000 : 0);
        worker(town.werkstatt, home(true));
        worker(town.werkstatt, home(false));
        for (MarktRaum& m : Maerkte)
            for (MarktZeile& z : m.zeile)
                z = MarktZeile{};
        ObjektInst* stall = gm_FindInListe(gm_ListOf(town.markt), PW_STAND);
        ObjektInst* stand = gm_NewObjekt(stall->id, PW_LAGERFLAECHE, 1);
        auto row = [](int n, int prot, int32_t normal) {
            MarktZeile& z = Maerkte[0].zeile[n];
            z.ware = uint16_t(prot);
            z.aktiv = 1;
            z.ziel = 14.0f;
            z.basis = 14.0f;
            z.angebot = normal;
        };
        row(0, PW_BRETT, 140);
        row(1, PW_HOLZ, 0);
        gm_AddObjekt(stand->id, PW_BRETT, 60);
        gm_AddObjekt(stand->id, PW_HOLZ, 4);
        route({town.werkstatt, town.schmiede}, 3);
        SpielerTab[town.meister].hArbeit = gm_HandleOfGebaeude(town.schmiede);
        // Grade 3; the promotion lowers the number by one, to 2.
        SpielerTab[town.meister].dienerArt = 3;
    }
    void rebuild()
    {
        // Events go first, then the world they refer to. HtEnv::SetUp is called directly, because
        // Workday::SetUp would save the fakes as if they were the real hooks and TearDown would
        // then restore the wrong ones. The cart pointer is fetched again, since the old one
        // belonged to the world just removed.
        he_Exit();
        gm_Exit();
        HtEnv::SetUp();
        fakes();
        s_at = true;
        sv_HeTypesHooks.isPersonAtBuilding = [](int32_t, int32_t) { return true; };
        cart = town.karren;
        day();
        at(4, 5, 0);
        step();
    }
    void put(HeRequest r)
    {
        // Creates the event through a command and not with make(), so the creation itself is part
        // of the recorded stream and reaches the copy.
        uint8_t wire[HE_REQUEST_BYTES];
        he_PackRequest(&r, wire);
        ASSERT_NE(cm_RequestCreateHE(wire), -1);
        step();
    }
};

TEST_F(WorkdayLockstep, TheCopyFedTheOwnersCommandsEndsEqual)
{
    // The digest of the fresh town serves twice: to show that the day changed something and that
    // the second town starts out equal.
    rebuild();
    const uint64_t start = lks_Digest();
    const uint8_t beruf = SpielerTab[town.meister].dienerArt;

    // ---- The machine that does the round's global work ----
    ht_Record(true);
    put(req(HE_SIM_PERSONAL, spieler, HE_F_LOCAL, -1));
    put(req(HE_MARKT_SUPERVISOR, spieler, HE_F_LOCAL, -1));
    put(req(HE_ROUTEN_FAHRT, spieler, HE_F_LOCAL, -1));
    HeRequest p = req(HE_BEFOERDERN, rivale, HE_F_NETWORK, town.schmiede->id);
    std::memcpy(p.data, &SpielerTab[town.meister].id, 4);
    put(p);
    // 1110 minutes from 05:00 lead to 23:30, past the night's moves at 23:00. The time is worked
    // out from 05:00 in each pass and set by command, so the stream carries the clock too.
    for (int minute = 1; minute <= 18 * 60 + 30; ++minute) {
        GameTime now{4, 5, 0, 0};
        gm_AddTime(&now, 0, minute, 0);
        cmt_Run(lks_SetTime(now.tag, now.stunde, now.minute));
        step();
    }
    ht_Record(false);
    EXPECT_EQ(count(HE_SIM_PERSONAL), 0) << "the routine ends after the night's moves";
    EXPECT_EQ(count(HE_BEFOERDERN), 0);
    EXPECT_EQ(SpielerTab[town.meister].dienerArt, beruf - 1) << "promoted one step";
    EXPECT_FALSE(SpielerTab[town.meister].officeFlags & HT_PROMOTING);
    // Kept as an own copy, since it has to survive the rebuild of the town.
    const std::vector<HtExecuted> stream = ht_Stream();
    auto executed = [&](int type) {
        int n = 0;
        for (const HtExecuted& x : stream)
            n += x.record.type == type;
        return n;
    };
    EXPECT_GT(executed(CM_ADD_MARKTRAUM), 20) << "the market moved every hour";
    int away = 0;
    for (const Spieler& s : SpielerTab)
        away += s.index != GM_NO_SPIELER && (s.stateFlags & HT_SENT_AWAY);
    EXPECT_EQ(away, 5) << "every worker sent home for the night";
    EXPECT_GT(executed(25), 5) << "the routine's bits";
    // Taken now because rebuild() removes this town.
    const std::vector<LksValue> owner = lks_Snapshot();
    const uint64_t ownerDigest = lks_Digest();
    EXPECT_NE(ownerDigest, start);

    // ---- Another machine, fed what the first executed ----
    rebuild();
    // If the towns differed before the first command, a difference at the end would say nothing
    // about the events.
    ASSERT_EQ(lks_Digest(), start) << "the second model is built alike";
    const HtCopyRun copy = ht_FeedCopy(stream, true);
    // The copy may apply the owner's commands but must not send its own or draw random numbers.
    // Either would let the two machines drift apart.
    EXPECT_EQ(copy.sent, 0) << "a copy sent a command";
    EXPECT_EQ(copy.draws, 0) << "a copy drew in its due steps";
    EXPECT_EQ(count(HE_BEFOERDERN), 0);
    // Compared value by value before the digests, because two unequal digests alone do not tell
    // what differs.
    EXPECT_EQ(lks_FindDivergence(owner, lks_Snapshot(), "owner", "copy"), "");
    EXPECT_EQ(lks_Digest(), ownerDigest);
}

}  // namespace

// ---- The promoted figure ----------------------------------------------------------------

namespace promotion {

// Fake figures of the promotion picture: the model each was made of, where it stands.
struct Figure {
    // The model name is kept to tell the grades apart, as the old and the new figure must differ
    // in it.
    std::string model;
    std::array<float, 3> at{};
    int32_t building = -1;
    // A destroyed figure stays in the map with this cleared, so the test can still read where it
    // stood.
    bool alive = true;
};
std::map<uint32_t, Figure> s_figures;
std::vector<std::array<int32_t, 5>> s_effects;
std::string s_effectFile;

uint32_t create(const char* model, const float pos[3])
{
    // Hands out a new handle for each figure, so the rebuilt one cannot be mistaken for the old
    // one. It starts in no building and has to be put inside by setInside.
    const uint32_t h = s_nextFigure++;
    s_figures[h] = Figure{model, {pos[0], pos[1], pos[2]}, -1, true};
    return h;
}

}  // namespace promotion

TEST_F(StaffHiring, APromotedFigureIsRebuiltInItsNewModelWhereItStood)
{
    using namespace promotion;
    // These are globals outside the fixture, so SetUp does not empty them.
    s_figures.clear();
    s_effects.clear();
    // The figure hooks are restored by TearDown, but the script hooks are changed in this test
    // alone and are put back further down, before the checks.
    const EvtEventHooks scripts = evt_EventHooks;
    evt_EventHooks.load = [](const char* file, const char*) {
        s_effectFile = file;
        return int32_t(1);
    };
    evt_EventHooks.run = [](int32_t, const int32_t* args, int count) {
        // Records up to five arguments; a shorter call leaves zeros in the rest.
        std::array<int32_t, 5> a{};
        for (int i = 0; i < count && i < 5; ++i)
            a[size_t(i)] = args[i];
        s_effects.push_back(a);
        return 1;
    };
    ch_ModelHooks.create = create;
    ch_ModelHooks.destroy = [](uint32_t h) { s_figures[h].alive = false; };
    ch_ModelHooks.position = [](uint32_t h, float out[3]) {
        if (!s_figures.count(h))
            return false;
        for (int i = 0; i < 3; ++i)
            out[i] = s_figures[h].at[size_t(i)];
        return true;
    };
    // Replaces the answer from the fixture's map of places, because this test keeps its figures in
    // a map of its own.
    ch_ModelHooks.building = [](uint32_t h) { return s_figures.count(h) ? s_figures[h].building : -1; };
    ch_ModelHooks.setInside = [](uint32_t h, int32_t b, int32_t) { s_figures[h].building = b; };

    Spieler& m = SpielerTab[town.meister];
    m.hArbeit = gm_HandleOfGebaeude(town.schmiede);
    m.beruf = 0;
    m.modell[0] = 0;
    m.dienerArt = 3;
    const float at[3] = {240.0f, 0.0f, 96.0f};
    // Makes the first figure through the same hook that the promotion will use, which fills in
    // hFigur and records the model of grade 3.
    ASSERT_NE(gm_CreateChrFigur(&m, 0, at, nullptr, 0, nullptr), 0u);
    const uint32_t before = m.hFigur;
    // The fake creation leaves the figure outside, so it is put into the smithy by hand.
    s_figures[before].building = town.schmiede->id;
    const std::string oldModel = s_figures[before].model;

    HeRequest r = req(HE_BEFOERDERN, rivale, HE_F_NETWORK, town.schmiede->id);
    std::memcpy(r.data, &m.id, 4);
    ASSERT_NE(make(r), nullptr);
    // Plays up to ten minutes, one second at a time, and stops once the promotion is over. The
    // limit keeps a promotion that does not finish from looping for ever.
    for (int i = 0; i < 600 && count(HE_BEFOERDERN) > 0; ++i) {
        ht_AddSeconds(&Jetzt, 1);
        he_RunDue();
        step();
    }
    evt_EventHooks = scripts;
    ASSERT_EQ(count(HE_BEFOERDERN), 0) << "the promotion ends";
    // The plus turns the byte into an int, so that a failure prints a number and not a character.
    EXPECT_EQ(+m.dienerArt, 2) << "promoted one step";
    ASSERT_NE(m.hFigur, before) << "the figure is rebuilt";
    const Figure old = s_figures[before], now = s_figures[m.hFigur];
    EXPECT_FALSE(old.alive) << "the old figure is gone";
    EXPECT_NE(now.model, oldModel) << "in the model of the new grade";
    EXPECT_EQ(now.at, old.at) << "where it stood";
    // The new figure began at -1, so this value shows that the promotion put it inside.
    EXPECT_EQ(now.building, int32_t(town.schmiede->id)) << "inside the workshop";
    EXPECT_EQ(s_effectFile, "Effekte/befoerdern.esc");
    ASSERT_EQ(s_effects.size(), 1u);
    // The first three arguments are the figure's position as whole numbers: 240, 0 and 96.
    EXPECT_EQ(s_effects[0], (std::array<int32_t, 5>{240, 0, 96, 40, 180})) << "the effect at the figure";
}
