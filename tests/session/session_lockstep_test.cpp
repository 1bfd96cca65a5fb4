// The commands the round start and the turn start executed, fed to a fresh
// model loaded from the same state, end with the session's digest: the steps
// changed no shared state outside commands.
#include <cstring>
#include <vector>

#include "app/spine.h"
#include "app/spine_session.h"
#include "tests/session/session_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/save_owners.h"
#include "tests/support/worldsetup_town.h"
#include "world/cm_exec.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/save/ls_file.h"

namespace {

class SessionLockstep : public SessionTest {};

// One executed command with its own copy of the attached bytes, so it can be sent again after the
// model has been reloaded.
struct Executed {
    cm_Command record;
    std::vector<uint8_t> attached;
};
std::vector<Executed> s_stream;
// The executors replaced by recordAny, indexed by type; an entry stays null where the type has
// none.
cm_Executor s_orig[CM_TYPES];

// One wrapper serves every type and finds the real executor by the record's type. Record and
// attachment are copied before the call, because the executor gets a writable pointer and could
// change the record.
int recordAny(cm_Command* r, cm_CmdStatus* st)
{
    Executed e{*r, {}};
    int n = 0;
    if (const uint8_t* a = cm_AttachedData(&n))
        if (n > 0)
            e.attached.assign(a, a + n);
    s_stream.push_back(e);
    return s_orig[r->type](r, st);
}

// Calls must come as a pair, on and then off. A second "on" would save recordAny as the original,
// and the next command would recurse without end.
void recordAll(bool on)
{
    for (int t = 0; t < CM_TYPES; ++t) {
        if (on) {
            s_orig[t] = cm_ExecTable[t];
            if (s_orig[t])
                cm_SetExecutor(t, recordAny);
        } else if (s_orig[t]) {
            cm_SetExecutor(t, s_orig[t]);
        }
    }
}

// Puts the stream in order, each with its attachment, stepping until none is pending.
void replay()
{
    std::vector<int> slots;
    for (const Executed& e : s_stream) {
        if (!e.attached.empty()) {
            // The attachment goes in before its record, so that the command put next can pick it
            // up.
            ASSERT_EQ(cm_AttachData(int(e.attached.size()), e.attached.data()), 1);
        }
        cm_Command r = e.record;
        int slot = cm_PutCommand(&r);
        // A result of -1 means the record was not taken; stepping lets queued commands run before
        // the next try, up to 100 times.
        for (int tries = 0; slot == -1 && tries < 100; ++tries) {
            cmt_Step();
            slot = cm_PutCommand(&r);
        }
        slots.push_back(slot);
        cmt_Step();
    }
    // Some commands can still be pending after their own step, so stepping goes on until none is,
    // at most 1000 times.
    for (int round = 0; round < 1000; ++round) {
        bool pending = false;
        for (int s : slots)
            pending = pending || (s >= 0 && cm_GetCmdState(s) == CM_PENDING);
        if (!pending)
            break;
        cmt_Step();
    }
}

void clearModel()
{
    gm_ClearGebaeude();
    gm_ClearObjekte();
    gm_ClearSpieler();
}

TEST_F(SessionLockstep, RoundAndTurnStartChangeTheModelOnlyByCommands)
{
    WsTownOptions o;
    o.menschen = 1;
    ASSERT_TRUE(ws_BuildTown(o));
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == 6)
            AktSpieler = s.index;
    ASSERT_NE(AktSpieler, GM_NO_SPIELER);
    // Computer-run owners with money, workshops in bad repair and penalties.
    int owned = 0;
    // Makes up to six owners. The third, for example, has owned at 2: it is paid 4000 and its
    // building's condition is set to 20.
    for (int i = 0; i < GM_MAX_GEBAEUDE && owned < 6; ++i) {
        GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prot || gm_GetGebaeudeGruppe(g.prot) != 1)
            continue;
        const int slot = cm_RequestCreateChr(3, -1, -1, 30 + owned, -1, 0, 0, owned & 1);
        ASSERT_EQ(cmt_Wait(slot), 1);
        Spieler* p = static_cast<Spieler*>(cm_GetCmdResult(slot));
        ASSERT_NE(p, nullptr);
        cmt_Wait(cm_RequestPayChecked(p->id, -1, 0, 2000 + 1000 * owned));
        // These fields are written directly, outside commands. That is allowed here because the
        // save comes later, so both runs load the same values.
        g.besitzer = p->index;
        g.zustand = uint8_t(10 * owned);
        gm_SetU32(p, offsetof(Spieler, officeFlags), 0x100800);
        ++owned;
    }
    ASSERT_GT(owned, 1);
    main_Spine.modeByte = 0x09;
    main_Spine.roundNumber = 2;
    ASSERT_EQ(ls_SaveGame("Gamedata\\Saves\\lockstep.SAV", "lockstep", 1), 1) << cmt_TakeLog();
    // The current player and the time are set again after each load, which gives both runs the
    // same starting point.
    const int16_t current = int16_t(AktSpieler);
    const GameTime start = Jetzt;
    // Both runs start from the loaded file.
    clearModel();
    ASSERT_EQ(ls_LoadGame("Gamedata\\Saves\\lockstep.SAV", 1), 1) << cmt_TakeLog();
    AktSpieler = uint16_t(current);
    Jetzt = start;

    s_stream.clear();
    // Recording begins only after the load, so the stream holds just what the round and turn start
    // cause.
    recordAll(true);
    main_RundenBeginn();
    main_TurnStart();
    // Commands still queued must execute while the recorder is installed, or they would be lacking
    // from the replay.
    for (int i = 0; i < 8; ++i)
        cmt_Step();
    recordAll(false);
    const std::vector<LksValue> here = lks_Snapshot();
    const uint64_t digest = lks_Digest();
    // Guards against an empty proof: with hardly any commands recorded, two equal models would
    // show little.
    ASSERT_GT(s_stream.size(), 10u) << "the steps sent their changes";

    clearModel();
    ASSERT_EQ(ls_LoadGame("Gamedata\\Saves\\lockstep.SAV", 1), 1) << cmt_TakeLog();
    AktSpieler = uint16_t(current);
    Jetzt = start;
    replay();
    const std::vector<LksValue> there = lks_Snapshot();
    // The snapshot comparison can say where the runs part; the digest then compares the two states
    // as a whole.
    EXPECT_EQ(lks_FindDivergence(here, there, "session", "replay"), "");
    EXPECT_EQ(digest, lks_Digest());
}

}  // namespace
