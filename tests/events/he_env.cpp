/*
 * Opens a small town with the real command layer and lets tests make events in it, either directly
 * or through command 28's executor. het_Open fixes the clock, the local player and the next
 * serial, so each test starts from the same numbers, and het_Close takes the model down again. The
 * HeEnv methods pass on to the free helpers, which other fixtures can call too. The state lives in
 * globals such as he_Runs, Jetzt and AktSpieler, so the model must be open before a request is
 * made.
 */
#include "tests/events/he_env.h"

#include <cstring>

#include "platform/bytes.h"
#include "events/core/he_accident.h"
#include "events/core/he_msgbox.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "units/net/tcpstream.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

std::vector<HeRun> he_Runs;

namespace {

void allocCount(HeEvent*) {}
// The call is noted first, since the event's fields must not be read after he_Free. States -1 and
// -2 end an event here.
void runRecord(HeEvent* e)
{
    he_Runs.push_back({e->type, e->serial, e->state});
    if (e->state == -1 || e->state == -2)
        he_Free(e);
}
void allocSelfFree(HeEvent* e) { he_Free(e); }

}  // namespace

HeRequest he_Req(int type, int32_t personId, uint8_t flags, int32_t value)
{
    return he_NewRequest(type, personId, value, flags, GameTime{});
}

void het_Open(TinyTown* town)
{
    cmt_Open();
    ASSERT_TRUE(tt_OpenModel());
    ASSERT_TRUE(tt_Build(town, 77));
    he_Exit();
    ASSERT_EQ(he_Init(), 0);
    he_RegisterType(HT_COUNT, allocCount, runRecord);
    he_RegisterType(HT_SELF_FREE, allocSelfFree, runRecord);
    he_RegisterType(HT_LIFELESS, allocCount, runRecord);
    he_RegisterType(HT_LIVING, allocCount, runRecord);
    he_SetNextSerial(1);
    Jetzt = GameTime{1, 10, 0, 0};
    AktSpieler = town->spieler;
    he_Runs.clear();
    // Throws away what the set-up logged, so a test finds its own messages only.
    cmt_TakeLog();
}

void het_Close()
{
    he_Exit();
    // The handler table is cleared by hand, so the test types do not reach into the next suite.
    for (int t : {HT_COUNT, HT_SELF_FREE, HT_LIFELESS, HT_LIVING})
        he_RegisterType(t, nullptr, nullptr);
    gm_Exit();
}

HeEvent* het_Make(int type, int32_t personId, uint8_t flags, int32_t value)
{
    HeRequest r = he_Req(type, personId, flags, value);
    return he_Create(&r);
}

void HeEnv::SetUp()
{
    het_Open(&town);
    spieler = SpielerTab[town.spieler].id;
    rivale = SpielerTab[town.rivale].id;
    meister = SpielerTab[town.meister].id;
}

void HeEnv::TearDown()
{
    het_Close();
}

HeEvent* HeEnv::make(int type, int32_t personId, uint8_t flags, int32_t value)
{
    return het_Make(type, personId, flags, value);
}

// Lays out the attached data as the packed request followed by the texts, with the serial at
// offset 16 of the record. An own command uses slot 0 and its status entry, marked failed
// beforehand so that no earlier success remains in it; another machine's has slot -1 and no
// status.
int het_Exec28(const HeRequest& r, bool own, int32_t serialSlot, const std::string& texts)
{
    std::vector<uint8_t> bytes(HE_REQUEST_BYTES);
    he_PackRequest(&r, bytes.data());
    bytes.insert(bytes.end(), texts.begin(), texts.end());
    cm_Command rec = cmt_Record(28);
    cm_SetI32(&rec, 16, serialSlot);
    rec.slot = own ? 0 : -1;
    cm_SetAttachedData(bytes.data(), int(bytes.size()));
    cm_CmdStatus* st = own ? cm_StatusEntry(0) : nullptr;
    if (st)
        cm_SetFailed(st);
    return cm_ExecTable[28](&rec, st);
}

void het_Clock(int32_t day, int hour, int minute, int second)
{
    GameTime t{day, uint16_t(hour), minute, second};
    cmt_Wait(cm_RequestSetTime(&t));
}

bool HeNet::open()
{
    // Stops at the first step that fails.
    up = lks_ServerOpen() && lks_Connect() && cm_IsNetworkGame();
    return up;
}

HeNet::~HeNet()
{
    // Runs whatever open() returned, so a half-opened connection is closed too; the client end
    // goes before the server.
    nt_Close();
    lks_ServerClose();
    cm_SetNoConnection();
    cm_Reset();
}

int HeEnv::exec28(const HeRequest& r, bool own, int32_t serialSlot, const std::string& texts)
{
    return het_Exec28(r, own, serialSlot, texts);
}

void HeEnv::clock(int32_t day, int hour, int minute, int second)
{
    het_Clock(day, hour, minute, second);
}
