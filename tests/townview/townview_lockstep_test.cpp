// Orders of the town view on two machines: the owner's model gives a walk order, a room
// order through a gate and a patrol order through the real clicks and the command layer;
// a second model built alike is fed every command the owner executed. Both end with
// equal digests: the orders change shared state only through their commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/input.h"
#include "characters/ch_character.h"
#include "characters/d3_model_bind.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "town/sv_mouse.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_supermap.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/cm_figure.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/d3_model_hooks.h"

#include "tests/townview/townview_wiring_fixture.h"

namespace {

struct Executed {
    cm_Command record;
    std::vector<uint8_t> attached;
};
std::vector<Executed> s_stream;
cm_Executor s_real[CM_TYPES];

int recording(cm_Command* r, cm_CmdStatus* st)
{
    Executed x{*r, {}};
    int n = 0;
    const uint8_t* a = cm_AttachedData(&n);
    if (a && n > 0)
        x.attached.assign(a, a + n);
    const int rc = s_real[r->type](r, st);
    if (rc == 0 && r->type != CM_CONTINUATION)
        s_stream.push_back(x);
    return rc;
}

void record(bool on)
{
    for (int t = 0; t < CM_TYPES; ++t) {
        if (on) {
            s_real[t] = cm_ExecTable[t];
            if (s_real[t])
                cm_SetExecutor(t, recording);
        } else if (s_real[t]) {
            cm_SetExecutor(t, s_real[t]);
        }
    }
}

class TownViewLockstep : public WeatherTest {
protected:
    void SetUp() override
    {
        WeatherTest::SetUp();
        build();
    }
    void TearDown() override
    {
        record(false);
        finish();
        WeatherTest::TearDown();
    }
    // The same on both machines: the player's workshop with two of his men in it, each
    // with a figure, and the patrol's event types.
    void build()
    {
        ASSERT_EQ(he_Init(), 0);
        he_SetNextSerial(1);   // the pool keeps the serial of a model before
        he_RegisterType(67, [](HeEvent*) {}, [](HeEvent*) {});
        AktSpieler = town.spieler;
        town.werkstatt->nutzer = town.spieler;
        men.clear();
        for (const Spieler& s : SpielerTab)
            if (s.index != GM_NO_SPIELER && s.index != town.spieler && men.size() < 2)
                men.push_back(s.index);
        ASSERT_EQ(men.size(), 2u);
        for (uint16_t n : men) {
            Spieler& s = SpielerTab[n];
            s.hArbeit = gm_HandleOfGebaeude(town.werkstatt);
            ChCharacter* c = ch_Create();
            ASSERT_NE(c, nullptr);
            char name[24];
            std::snprintf(name, sizeof name, "sp_%d", int(s.id));   // the executors find it so
            c->body = d3mb_Object(d3_ModelHooks.createGroup(0, name));
            c->universe = d3_Universe;
            c->building = town.werkstatt->id;
            s.hFigur = ch_Handle(c);
        }
    }
    void finish()
    {
        for (uint16_t n : men) {
            if (ChCharacter* c = ch_FromHandle(SpielerTab[n].hFigur))
                ch_Delete(c);
            SpielerTab[n].hFigur = 0;
        }
        sv_ClearSelection();
        sv_ClearLocation();
        sv_Clicked = {nullptr, nullptr, -1, nullptr};
        in_Mouse = {};
        he_Exit();
        he_RegisterType(67, nullptr, nullptr);
    }
    void select(uint16_t n)
    {
        sv_ClearSelection();
        sv_Selected[n] = 1;
        sv_SelectedPerson = n;
        sv_SelectedCount = 1;
    }
    std::vector<uint16_t> men;
};

TEST_F(TownViewLockstep, WalkRoomAndPatrolOrdersGiveEqualDigests)
{
    const uint64_t start = lks_Digest();
    s_stream.clear();
    record(true);
    // ---- The owner's machine: the clicks inside his workshop ----
    sv_CurBuilding = town.werkstatt;
    sv_CollectPersonsInBuilding(town.werkstatt);
    ASSERT_EQ(sv_PersonsPresent.count, 2);
    int32_t r[4];
    sv_ViewportRect(r);
    d2_ObjectUnderMouse = d2_WindowUnderMouse = -1;
    in_Mouse.x = int16_t((r[0] + r[2]) / 2);
    in_Mouse.y = int16_t((r[1] + r[3]) / 2);
    // A walk order: the camera looks straight down on a floor grid of 8 x 8 cells of 50.
    constexpr int N = 8;
    std::vector<int32_t> entries(N * N * D3SM_WORDS, 1);
    std::vector<uint8_t> heights(N * N, 0);
    D3SuperMap grid{-200.0f, 0.0f, -200.0f, 50.0f, 1.0f, 50.0f, N, entries.data(), heights.data(), 0};
    D3SuperMap* kept = d3_Universe->superMap;
    d3_Universe->superMap = &grid;
    D3SceneObject* cam = d3_ActiveCamera;
    ASSERT_NE(cam, nullptr);
    const D3Vector above{0.0f, 400.0f, 0.0f}, down{-1.5707964f, 0.0f, 0.0f};
    d3_SetPosition(cam, &above);
    d3_SetRotation(cam, &down);
    select(men[0]);
    in_Mouse.lclick = 1;
    const int32_t before = cm_RequCount;
    sv_HandleMouse();
    const int32_t walkOrders = cm_RequCount - before;
    cmt_Step();
    d3_Universe->superMap = kept;
    // A room order: the gate to the main room.
    select(men[1]);
    sv_Clicked.gateRoom = gm_GetHauptraum(town.werkstatt);
    ASSERT_NE(sv_Clicked.gateRoom, nullptr);
    d3_Universe->superMap = &grid;
    const int32_t beforeRoom = cm_RequCount;
    sv_HandleMouse();
    const int32_t roomOrders = cm_RequCount - beforeRoom;
    d3_Universe->superMap = kept;
    cmt_Step();
    // A patrol: both men of the workshop, on patrol from it, sent to the town hall.
    HeRequest p;
    std::memset(&p, 0, sizeof p);
    p.type = 67;
    p.personId = SpielerTab[town.spieler].id;
    p.value = -1;
    p.dueTime = Jetzt;
    p.dueTime.tag += 30;
    for (int i = 0; i < HE_EXTRA; i++)
        p.extra[i] = i < 2 ? SpielerTab[men[size_t(i)]].id : -1;
    HeEvent* patrol = he_Create(&p);
    ASSERT_NE(patrol, nullptr);
    for (uint16_t n : men) {
        SpielerTab[n].hEvent = he_Handle(patrol);
        sv_Selected[n] = 1;
    }
    sv_Clicked.building = town.rathaus;
    sv_SendSelectedToBuilding();
    cmt_Step();
    record(false);
    in_Mouse = {};

    auto executed = [&](int type) {
        int n = 0;
        for (const Executed& x : s_stream)
            n += x.record.type == type;
        return n;
    };
    EXPECT_GT(walkOrders, 0) << "the walk order went out";
    EXPECT_EQ(executed(CM_CHR_WALK), 1);
    EXPECT_EQ(roomOrders, 2) << "stopped and sent into the room (its executor needs the room's scene)";
    EXPECT_EQ(executed(CM_CREATE_HE), 1) << "the new patrol";
    const std::vector<LksValue> owner = lks_Snapshot();
    const uint64_t ownerDigest = lks_Digest();
    EXPECT_NE(ownerDigest, start) << "the patrol is shared state";
    const std::vector<Executed> stream = s_stream;

    // ---- The copy: built alike (its own patrol event first), fed what the owner executed ----
    finish();
    WeatherTest::TearDown();
    WeatherTest::SetUp();
    build();
    HeEvent* copyPatrol = he_Create(&p);
    ASSERT_NE(copyPatrol, nullptr);
    for (uint16_t n : men)
        SpielerTab[n].hEvent = he_Handle(copyPatrol);
    int sent = 0;
    for (Executed x : stream) {
        // As the server relays it: another machine's event becomes a copy here.
        if (x.record.type == CM_CREATE_HE && x.attached.size() > 54 && (x.attached[54] & HE_F_NETWORK))
            x.attached[54] = uint8_t((x.attached[54] & ~HE_F_NETWORK) | HE_F_COPY);
        cm_SetAttachedData(x.attached.empty() ? nullptr : x.attached.data(), int(x.attached.size()));
        cm_Command ex = x.record;
        ex.slot = -1;
        const int32_t requests = cm_RequCount;
        EXPECT_EQ(cm_ExecTable[ex.type](&ex, nullptr), 0) << "type " << int(ex.type);
        sent += cm_RequCount - requests;
    }
    EXPECT_EQ(sent, 0) << "the copy sent a command";
    EXPECT_EQ(lks_FindDivergence(owner, lks_Snapshot(), "owner", "copy"), "");
    EXPECT_EQ(lks_Digest(), ownerDigest);
}

}  // namespace
