// The town's working day: the staff routine, the market supervisor, the cart routes,
// storage growth and the staff events, checked by the commands they send.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/random.h"
#include "events/core/he_place.h"
#include "events/hooks/sv_event_view.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_workday.h"
#include "tests/events_types/ht_env.h"
#include "tests/support/command_layer.h"
#include "world/cm_exec.h"
#include "world/cm_figure.h"
#include "world/cm_law.h"
#include "world/cm_markt.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/gm_gebaeude.h"
#include "world/gm_homes.h"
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
    int32_t building;
    int32_t room;
};
std::map<uint32_t, Place> s_places;
uint32_t s_nextFigure = 1000;

std::string text(const cm_Command& c, int at)
{
    return std::string(reinterpret_cast<const char*>(c.payload) + at - 16,
                       strnlen(reinterpret_cast<const char*>(c.payload) + at - 16, 32));
}

class Workday : public HtEnv {
protected:
    void SetUp() override
    {
        HtEnv::SetUp();
        m_figures = ch_ModelHooks;
        s_places.clear();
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
        s->hArbeit = gm_HandleOfGebaeude(work);
        s->hWohnung = home ? gm_HandleOfGebaeude(home) : 0;
        s->hFigur = s_nextFigure++;
        s_places[s->hFigur] = {standsIn, -1};
        if (money)
            gm_AddObjekt(s->id, PW_GELD, money);
        return s;
    }
    GebaeudeInst* home(bool withRoom)
    {
        GebaeudeInst* g = gm_NewGebaeude(PW_G_HAUS, town.stadt);
        if (withRoom && !gm_GetHausraum(g))
            gm_NewObjekt(g->id, HTP_HAUSRAUM, 1);
        return g;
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
    own->hNode = 7;
    GebaeudeInst* rival = town.schmiede;
    rival->nutzer = town.rivale;
    Spieler* there = worker(rival, home(true), rival->id);
    Spieler* mine = worker(own, home(true));
    HeEvent* e = routine();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->runTime.stunde, 6);
    EXPECT_EQ(e->runTime.minute, 15);

    at(4, 6, 15);
    he_CallRun(e);
    std::vector<cm_Command> v = sent();
    EXPECT_EQ(countOf(v, CM_CHR_GOTO_BUILDING), 0) << "a human's workers never walk, the one at work stays";
    EXPECT_EQ(countOf(v, CM_CHR_MOVE_TO_UNIVERSE), 0);
    EXPECT_EQ(e->state, 0);

    at(4, 8, 0);
    he_CallRun(e);
    v = sent();
    ASSERT_EQ(countOf(v, CM_CHR_MOVE_TO_UNIVERSE), 1);
    for (const cm_Command& c : v)
        if (c.type == CM_CHR_MOVE_TO_UNIVERSE) {
            EXPECT_EQ(cm_I32(&c, 16), mine->id);
            EXPECT_EQ(cm_I32(&c, 20), own->id);
            EXPECT_EQ(text(c, 28), "dummy_EINGANG");
        }
    EXPECT_EQ(countOf(v, CM_CHR_WALK_TO_DUMMY), 1);
    EXPECT_TRUE(mine->stateFlags & HT_SENT_TO_WORK) << "the bit travels by command";
    EXPECT_FALSE(there->stateFlags & HT_SENT_TO_WORK);
    EXPECT_EQ(e->state, 1);
    EXPECT_EQ(e->runTime.stunde, 20);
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
        EXPECT_EQ(e->runTime.minute, 20) << "five minutes on after a walk";
    }
}

TEST_F(StaffRoutine, EveningHomeWithoutARoomAndNoTavern)
{
    at(4, 20, 0);
    GebaeudeInst* rival = town.schmiede;
    rival->nutzer = town.rivale;
    GebaeudeInst* bare = home(false);
    Spieler* rich = worker(rival, bare, rival->id, 9000);      // no tavern in town
    HeEvent* e = routine();
    e->state = 1;
    he_CallRun(e);
    std::vector<cm_Command> v = sent();
    ASSERT_EQ(countOf(v, CM_CHR_GOTO_BUILDING), 1);
    for (const cm_Command& c : v) {
        if (c.type == CM_CHR_GOTO_BUILDING) {
            EXPECT_EQ(cm_I32(&c, 20), bare->id);
            EXPECT_EQ(cm_I32(&c, 24), -1);
            EXPECT_EQ(cm_U8(&c, 28), 1) << "room -1 goes with flag 1";
            EXPECT_EQ(text(c, 61), "Go home");
        }
        if (c.type == 25) {
            EXPECT_EQ(uint32_t(cm_I32(&c, 28)), HT_SENT_AWAY);
            EXPECT_EQ(uint32_t(cm_I32(&c, 32)), HT_SENT_TO_WORK);
        }
    }
    EXPECT_TRUE(rich->stateFlags & HT_SENT_AWAY);

    // Late at night pass B still sends one, the rest are moved at once, to the door of
    // a home without a room.
    worker(rival, home(false), rival->id);
    Spieler* late = worker(rival, home(false), rival->id);
    at(4, 23, 0);
    he_CallRun(e);
    v = sent();
    int doors = 0;
    for (const cm_Command& c : v)
        if (c.type == CM_CHR_MOVE_TO_UNIVERSE) {
            EXPECT_EQ(cm_I32(&c, 16), late->id);
            EXPECT_EQ(text(c, 28), "dummy_TUER");
            ++doors;
        }
    EXPECT_EQ(doors, 1);
    EXPECT_EQ(count(HE_SIM_PERSONAL), 0) << "freed after the move";
}

TEST_F(StaffRoutine, SeasonOneNeverMovesAtNight)
{
    at(5, 21, 0);   // season 1: end hour 21
    GebaeudeInst* rival = town.schmiede;
    rival->nutzer = town.rivale;
    HeEvent* e = routine();
    e->state = 1;
    for (int h : {21, 22, 23}) {
        at(5, h, 30);
        worker(rival, home(false), rival->id);
        he_CallRun(e);
        EXPECT_EQ(countOf(sent(), CM_CHR_MOVE_TO_UNIVERSE), 0) << h;
        EXPECT_EQ(count(HE_SIM_PERSONAL), 1);
    }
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
    static std::map<uint32_t, std::array<float, 3>> pos;
    pos = {{1, {0, 0, 0}}, {2, {100, 0, 0}}, {3, {50, 0, 0}}};
    const auto saved = d3_ModelHooks;
    d3_ModelHooks.worldPosition = [](uint32_t n, float out[3]) {
        if (!pos.count(n))
            return false;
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
    GebaeudeInst* list[3] = {none, far, near};
    int32_t b = -1, r = -1;
    ASSERT_EQ(he_PickByDistanceAndSkill(s, 3, list, &b, &r), 1);
    EXPECT_EQ(b, near->id);
    const ObjektInst* guests = gm_FindInBaum(gm_FirstObjekt(near), HTP_GASTRAUM);
    ASSERT_NE(guests, nullptr);
    EXPECT_EQ(r, guests->id);

    gm_DelObjekt(const_cast<ObjektInst*>(guests));
    near->flags |= 1;       // and a set flag bit leaves the near one out too
    GebaeudeInst* two[2] = {near, far};
    ASSERT_EQ(he_PickByDistanceAndSkill(s, 2, two, &b, &r), 1);
    EXPECT_EQ(b, far->id);
    near->flags = 0;
    GebaeudeInst* one[1] = {near};
    EXPECT_EQ(he_PickByDistanceAndSkill(s, 1, one, &b, &r), 0) << "a winner without its guest room";
    s->hWohnung = 0;
    EXPECT_EQ(he_PickByDistanceAndSkill(s, 2, two, &b, &r), 0) << "no home: no distances";
    d3_ModelHooks = saved;
}

}  // namespace
