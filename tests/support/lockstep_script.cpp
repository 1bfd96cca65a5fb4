// Scripted streams for the lockstep games: the harness's own executors of the two
// creating types it needs, record builders, the town with one human per machine, a
// mixed stream per machine, and due steps that draw.
#include <cstring>

#include "base/random.h"
#include "tests/support/command_layer.h"
#include "tests/support/lockstep.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Filled by townSetup and read by lks_MixedScript, so a setup has to run before a script is made.
TinyTown s_town;

// Lets an executor fail in one statement: it marks the status and returns 1, where success returns
// 0.
int failWith(cm_CmdStatus* status)
{
    cm_SetFailed(status);
    return 1;
}

// Reads the fields at the offsets where lks_CreateChr puts them. The new person is noted and set
// as the result only after gm_NewSpieler has given a slot.
int exCreateChr(cm_Command* r, cm_CmdStatus* status)
{
    cm_TakeIdentifier(r, 16);
    cm_TakeSeed(r, 38);
    GebaeudeInst* g = nullptr;
    // -1 stands for no building and leaves g null. Any other value must lead to a building, or the
    // command fails before a person is made.
    if (cm_I32(r, 31) != -1) {
        g = gm_GetGebaeude(cm_MapIdField(r, 31));
        if (!g)
            return failWith(status);
    }
    int32_t father = cm_MapIdField(r, 21);
    int32_t mother = cm_MapIdField(r, 25);
    uint16_t i = gm_NewSpieler(cm_U8(r, 20), father, mother, cm_U16(r, 29), g, cm_U8(r, 35), cm_U8(r, 36),
                               cm_U8(r, 37));
    if (i == GM_NO_SPIELER)
        return failWith(status);
    cm_NoteCreated(CM_RESULT_PERSON, SpielerTab[i].id);
    cm_SetResult(status, CM_RESULT_PERSON, &SpielerTab[i]);
    return 0;
}

int exNewObjekt(cm_Command* r, cm_CmdStatus* status)
{
    cm_TakeIdentifier(r, 53);
    int32_t parent = cm_MapIdField(r, 16);
    int prot = cm_U16(r, 20);
    // Carts keep handles in their value area: never written from a record.
    if (prot == 0 || prot >= GM_MAX_OBJPROT || !lpObjektePROT || lpObjektePROT[prot].art == 29)
        return failWith(status);
    ObjektInst* o = gm_NewObjekt(parent, prot, 1);
    if (!o)
        return failWith(status);
    // The value area is copied from byte 22 on; lks_NewObjekt fills 31 bytes there, 22 to 52,
    // which end just before the identifier at 53.
    std::memcpy(o->wert, cm_Bytes(r, 22), sizeof o->wert);
    cm_NoteCreated(CM_RESULT_OBJECT, o->id);
    cm_SetResult(status, CM_RESULT_NONE, nullptr);
    return 0;
}

// Sets the width in byte 21 itself, so that the caller chooses it for each field.
cm_Command delta(int32_t thing, int offset, int width, int32_t value)
{
    cm_Command r = cmt_Delta(thing, offset, value);
    cm_SetU8(&r, 21, uint8_t(width));
    return r;
}

// The n-th person in use (n below the count), by table index.
Spieler* nthPerson(int n)
{
    // n is lowered only at slots in use, because the && skips it for free ones. With slots 0, 2
    // and 5 in use and n = 1, slot 0 brings n to 0 and slot 2 is returned.
    for (int i = 0; i < GM_MAX_SPIELER; ++i)
        if (SpielerTab[i].index != GM_NO_SPIELER && n-- == 0)
            return &SpielerTab[i];
    return nullptr;
}

// Each pass draws a person and then an amount from 0 to 49. The draws change the world, so
// machines whose random streams have drifted apart end up with different values in wert492.
void dueEvents()
{
    for (int k = 0; k < 3 && AnzahlSpieler > 0; ++k)
        if (Spieler* sp = nthPerson(rnd_Int(AnzahlSpieler)))
            sp->wert492 += rnd_Int(50);
}

// One draw flips some of the low four bits: a draw ending in 0xA flips bits 1 and 3 and leaves the
// rest.
void evaluateMaster(int slot)
{
    SpielerTab[slot].wert404 ^= rnd_Draw() & 0xF;
}

} // namespace

// Fills only entries that are still unregistered, so an executor set earlier is kept and a
// repeated call changes nothing.
void lks_RegisterScriptExecutors()
{
    if (cm_ExecTable[11] == cm_ExUnregistered)
        cm_SetExecutor(11, exCreateChr);
    if (cm_ExecTable[21] == cm_ExUnregistered)
        cm_SetExecutor(21, exNewObjekt);
}

cm_Command lks_CreateChr(int kind, int32_t father, int32_t mother, int age, int32_t building, int beruf, int gender)
{
    cm_Command r = cmt_Record(11);
    cm_SetU8(&r, 20, uint8_t(kind));
    cm_SetI32(&r, 21, father);
    cm_SetI32(&r, 25, mother);
    cm_SetU16(&r, 29, uint16_t(age));
    cm_SetI32(&r, 31, building);
    cm_SetU8(&r, 35, uint8_t(beruf));
    cm_SetU8(&r, 36, 0);
    cm_SetU8(&r, 37, uint8_t(gender));
    return r;
}

// One byte value fills the whole value area, which makes the objects of different commands easy to
// tell apart.
cm_Command lks_NewObjekt(int32_t parent, int prot, uint8_t fill)
{
    cm_Command r = cmt_Record(21);
    cm_SetI32(&r, 16, parent);
    cm_SetU16(&r, 20, uint16_t(prot));
    std::memset(cm_Bytes(&r, 22), fill, 31);
    return r;
}

cm_Command lks_SetTime(int32_t tag, int stunde, int minute)
{
    cm_Command r = cmt_Record(CM_SET_TIME);
    // Starts from zero, so the fields not set here are the same in every record when the whole
    // struct is copied.
    GameTime t{};
    t.tag = tag;
    t.stunde = uint16_t(stunde);
    t.minute = minute;
    std::memcpy(cm_Bytes(&r, 16), &t, sizeof t);
    return r;
}

cm_Command lks_SysMessage(int sub, int32_t a, int32_t b)
{
    cm_Command r = cmt_Record(CM_SYS_MESSAGE);
    cm_SetU8(&r, 16, uint8_t(sub));
    cm_SetI32(&r, 17, a);
    cm_SetI32(&r, 21, b);
    return r;
}

cm_Command lks_Group(int type, const char* label)
{
    cm_Command r = cmt_Record(type);
    // strncpy pads with zeros up to the 127 bytes: "fails" is stored as five letters and 122
    // zeros.
    std::strncpy(reinterpret_cast<char*>(cm_Bytes(&r, 16)), label, 127);
    return r;
}

namespace {

// The model opened once with the set asked for (0 standard, 1 stocked), again on a change.
bool openSet(int set)
{
    static int opened = -1;
    // A failed open leaves -1 behind, so the next call tries again instead of taking the model as
    // open.
    if (opened != set)
        opened = tt_OpenModel(set ? ProtoFiles::stocked() : ProtoFiles::standard()) ? set : -1;
    return opened == set;
}

// Builds the town anew on each call and returns the identifiers of the humans, the town's own
// player first. An empty list means failure.
std::vector<int32_t> townSetup(int set)
{
    cmt_Open();
    std::vector<int32_t> players;
    if (!openSet(set) || !tt_Build(&s_town, 7))
        return players;
    players.push_back(SpielerTab[s_town.spieler].id);
    // The further humans are aged 25, 26 and so on. If one cannot be made the whole list is
    // dropped, so a caller never gets too few players.
    for (int k = 1; k < LKS_MAX_MACHINES; ++k) {
        uint16_t i = gm_NewSpieler(RELATIVE_PLAYER, -1, -1, 24 + k, nullptr, 51, 0, 2);
        if (i == GM_NO_SPIELER)
            return {};
        players.push_back(SpielerTab[i].id);
    }
    return players;
}

// The server folder gets the same prototype files as the town in this process.
std::vector<int32_t> townServerSetup(const std::string& dir, int set)
{
    std::vector<int32_t> players = townSetup(set);
    if (players.empty() || !lks_PrepareServerFolder(dir, set ? ProtoFiles::stocked() : ProtoFiles::standard()))
        return {};
    return players;
}

}  // namespace

std::vector<int32_t> lks_TownSetup() { return townSetup(0); }
std::vector<int32_t> lks_StockedTownSetup() { return townSetup(1); }

std::vector<int32_t> lks_TownServerSetup(const std::string& dir) { return townServerSetup(dir, 0); }
std::vector<int32_t> lks_StockedTownServerSetup(const std::string& dir) { return townServerSetup(dir, 1); }

// Depends only on k, n, the players and the town, so the same call gives the same stream. players
// must not be empty, since its size is used as a divisor.
std::vector<cm_Command> lks_MixedScript(int k, const std::vector<int32_t>& players, int n)
{
    std::vector<cm_Command> s;
    int32_t rival = SpielerTab[s_town.rivale].id;
    int32_t master = SpielerTab[s_town.meister].id;
    int32_t workshop = s_town.werkstatt ? s_town.werkstatt->id : -1;
    int32_t mine = players[size_t(k) % players.size()];
    // Counts commands, not passes. A group adds four at once, so the stream can end up to three
    // above n.
    for (int i = 0; s.size() < size_t(n); ++i) {
        int32_t someone = players[size_t(i + k) % players.size()];
        // Adding k shifts the cycle: at i = 0 machine 0 takes case 0 and machine 1 takes case 1,
        // so their streams differ from the first command.
        switch ((i + k) % 12) {
        case 0:
            s.push_back(delta(someone, offsetof(Spieler, wirtschaft), 4, k + i));
            break;
        case 1: {
            // The value runs from 50 to 99. The record is built as a delta and only its type is
            // changed, as the fields are laid out alike.
            cm_Command v = delta(workshop, offsetof(GebaeudeInst, lohnStufe), 4, 50 + (i + k) % 50);
            v.type = CM_SET_VALUES;
            s.push_back(v);
            break;
        }
        case 2: {
            cm_Command f = cmt_Record(CM_SET_FLAGS);
            cm_SetI32(&f, 16, rival);
            cm_SetI32(&f, 20, offsetof(Spieler, officeFlags));
            cm_SetI32(&f, 24, 4);
            // Modulo 23 keeps the shifts to bits 0 to 22. Machine 1 at i = 1 sends 1 << 2 = 4 here
            // and 1 << 4 = 16 below.
            cm_SetI32(&f, 28, 1 << ((i + k) % 23));
            cm_SetI32(&f, 32, 1 << ((i + 3 * k) % 23));
            s.push_back(f);
            break;
        }
        case 3: {
            cm_Command f = cmt_Record(CM_ADD_FLOAT);
            cm_SetI32(&f, 16, master);
            cm_SetI32(&f, 20, offsetof(Spieler, wert124));
            // Gives -0.5 to 1.0 in steps of 0.25, which floats hold exactly.
            cm_SetF32(&f, 24, 0.25f * float(i % 7) - 0.5f);
            s.push_back(f);
            break;
        }
        // i + k is 4 modulo 12 here, so i is odd exactly when k is. Machine 1 arrives at i = 3,
        // 15, 27 and creates founders, machine 0 at i = 4, 16, 28 and creates children.
        case 4:
            // A founder, or a child of the master and this machine's player.
            if (i % 2)
                s.push_back(lks_CreateChr(AI_NPC, -1, -1, 20 + k, -1, 4 + i % 3, 2));
            else
                s.push_back(lks_CreateChr(USED_PLAYER, master, mine, 0, -1, 0, 2));
            break;
        case 5:
            s.push_back(delta(-2, offsetof(Spieler, wert492), 4, 1 + k));
            break;
        case 6:
            // Machine 2 at i = 4 puts a PW_TISCH into the workshop with the fill byte 2 * 16 + 4 =
            // 36.
            s.push_back(lks_NewObjekt(i % 3 ? workshop : mine, i % 2 ? PW_HOLZ : PW_TISCH, uint8_t(k * 16 + i)));
            break;
        case 7:
            s.push_back(delta(-4, offsetof(ObjektInst, menge), 4, 5 + k));
            break;
        case 8:
            // Changing a person's identifier makes the whole group fail.
            s.push_back(lks_Group(CM_GROUP_BEGIN, "fails"));
            s.push_back(delta(someone, offsetof(Spieler, wirtschaft), 4, 1000));
            s.push_back(delta(someone, offsetof(Spieler, id), 4, 1));
            s.push_back(lks_Group(CM_GROUP_END, "fails"));
            break;
        case 9:
            s.push_back(lks_Group(CM_GROUP_BEGIN, "passes"));
            s.push_back(delta(someone, offsetof(Spieler, statistik), 4, 3));
            s.push_back(delta(workshop, offsetof(GebaeudeInst, transport), 4, 2));
            s.push_back(lks_Group(CM_GROUP_END, "passes"));
            break;
        // Machine 0 at i = 10 sends day 4, hour 5 and minute 70 % 60 = 10. The hour moves on every
        // 2 passes, the day every 48.
        case 10:
            // Times of several machines interleave; one not later changes nothing.
            s.push_back(lks_SetTime(4 + i / 48, (i / 2) % 24, (i * 7 + k) % 60));
            break;
        default:
            s.push_back(lks_SysMessage(18, (i + k) % 5));
            break;
        }
    }
    return s;
}

std::vector<cm_Command> lks_ServerScript(int k, const std::vector<int32_t>& players, int n)
{
    std::vector<cm_Command> out;
    bool open = false;      // never cut inside a group
    // Asks for half as many again, 15 for n = 10, to make up for the records dropped below.
    for (const cm_Command& r : lks_MixedScript(k, players, n + n / 2)) {
        if (int(out.size()) >= n && !open)
            break;
        // Dropping these cannot break a group, because lks_MixedScript puts only deltas between a
        // begin and its end.
        if (r.type == CM_SET_TIME || (r.type == CM_SYS_MESSAGE && cm_U8(&r, 16) == 18))
            continue;
        open = r.type == CM_GROUP_BEGIN || (open && r.type != CM_GROUP_END);
        out.push_back(r);
    }
    return out;
}

// Replaces both hooks, and they stay in place until something sets them again.
void lks_InstallDrawingDueSteps()
{
    cm_Hook.runDueEvents = dueEvents;
    cm_Hook.aiEvaluateMaster = evaluateMaster;
}
