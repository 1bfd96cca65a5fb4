// The execution pass: received commands in arrival order through the
// executor table, groups judged by the check table, placeholders.
#include "world/cm_exec.h"

#include <cstdio>

#include "base/error.h"
#include "base/random.h"
#include "world/cm_delta.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

struct Tables {
    cm_Executor ex[CM_TYPES];
    cm_Check check[CM_TYPES];
    constexpr Tables() : ex{}, check{}
    {
        for (int t = 0; t < CM_TYPES; ++t) {
            ex[t] = cm_ExUnregistered;
            check[t] = cm_CheckNone;
        }
        ex[CM_NOP] = cm_ExNop;
        ex[CM_GROUP_OK] = cm_ExGroupOk;
        ex[CM_GROUP_FAILED] = cm_ExGroupFailed;
        ex[CM_START_MARKER] = cm_ExNop;
        ex[CM_GAME_FLAGS] = cm_ExSetGameFlags;
        ex[CM_GROUP_BEGIN] = cm_ExNop;
        ex[CM_GROUP_END] = cm_ExNop;
        ex[CM_CONTINUATION] = cm_ExNop;
        ex[CM_LOAD_BUF] = cm_ExLoadBuf;
        ex[CM_LOAD_BUF_DATA] = cm_ExLoadBufData;
        ex[CM_APPLY_DELTA] = cm_ExApplyDelta;
        ex[CM_SET_VALUES] = cm_ExSetValues;
        ex[CM_ADD_ATTRIBUTES] = cm_ExAddAttributes;
        ex[CM_SET_FLAGS] = cm_ExSetFlags;
        ex[CM_ADD_FLOAT] = cm_ExAddFloat;
        ex[CM_SET_TIME] = cm_ExSetTime;
        ex[CM_RETURN_TO_SESSION] = cm_ExReturnToSession;
        ex[CM_SYS_MESSAGE] = cm_ExSysMessage;
        ex[CM_CHAT_TEXT] = cm_ExChatText;
        check[CM_APPLY_DELTA] = cm_CheckApplyDelta;
        check[CM_SET_FLAGS] = cm_CheckSetFlags;
    }
};

constexpr Tables kDefaults;
constexpr int kSysSync = 14;

int32_t s_placeholder[3] = {-1, -1, -1};    // person, building, object
int32_t s_senderPerson[256];
bool s_senderPersonsSet;
bool s_running;
bool s_serverRules;

bool networkRules()
{
    return s_serverRules || cm_IsNetworkGame();
}

void logf(const char* format, int a, int b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    err_Message(text);
}

cm_CmdStatus* ownStatus(const cm_Command* r)
{
    if (r->slot == -1)
        return nullptr;
    return cm_StatusEntry(r->slot);
}

void fail(cm_CmdStatus* status)
{
    cm_SetFailed(status);
}

void execute(cm_Command* r, bool malformed)
{
    if (malformed) {
        logf("cm_ExecCommand(): attachment of type %i refused (sender %i)", r->type, r->sender);
        cm_DiscardAttached(r);
    } else {
        cm_GatherAttached(r);
    }
    cm_Command local = *r;
    cm_FreeReceived(r);
    if (local.type >= CM_TYPES)
        return;
    cm_CmdStatus* status = ownStatus(&local);
    fail(status);
    if (malformed)
        return;
    cm_ExecTable[local.type](&local, status);
}

bool timeCommandBehind(cm_Command* r)
{
    for (cm_Command* n = cm_ExecNext(r); n; n = cm_ExecNext(n))
        if (n->type == CM_SET_TIME)
            return true;
    return false;
}

// A group still open when a time command stands behind it: the server relays a group
// whole, so its end will not come. The opening record and its sender's records up to
// the time command are dropped, alike on every machine.
void dropOpenGroup(cm_Command* open, const cm_Command* time)
{
    logf("cm_ExecCommand(): an open group of sender %i dropped, its end is missing", open->sender);
    const uint8_t sender = open->sender;
    static cm_Command* drop[CM_POOL];
    int n = 0;
    for (cm_Command* m = open; m && m != time && n < CM_POOL; m = cm_ExecNext(m))
        if (m == open || (m->sender == sender && m->type != CM_CONTINUATION))
            drop[n++] = m;
    for (int i = 0; i < n; ++i) {
        if (drop[i]->link != 0)
            cm_DiscardAttached(drop[i]);
        fail(ownStatus(drop[i]));
        cm_FreeReceived(drop[i]);
    }
}

void dropAll()
{
    while (cm_Command* r = cm_ExecFirst()) {
        fail(ownStatus(r));
        cm_FreeReceived(r);
    }
    cm_SetAllStates(CM_FAILURE);
    if (!cm_Hook.endFlag || !cm_Hook.endFlag()) {
        if (cm_Hook.endSession)
            cm_Hook.endSession();
    }
}

}  // namespace

cm_Executor cm_ExecTable[CM_TYPES] = {};
cm_Check cm_CheckTable[CM_TYPES] = {};

namespace {
struct TableInit {
    TableInit()
    {
        for (int t = 0; t < CM_TYPES; ++t) {
            if (!cm_ExecTable[t])
                cm_ExecTable[t] = kDefaults.ex[t];
            if (!cm_CheckTable[t])
                cm_CheckTable[t] = kDefaults.check[t];
        }
        for (int32_t& p : s_senderPerson)
            p = -1;
    }
} s_tableInit;
}  // namespace

int cm_SetExecutor(int type, cm_Executor executor)
{
    if (type < 0 || type >= CM_TYPES)
        return 0;
    cm_ExecTable[type] = executor ? executor : kDefaults.ex[type];
    return 1;
}

int cm_SetCheck(int type, cm_Check check)
{
    if (type < 0 || type >= CM_TYPES)
        return 0;
    cm_CheckTable[type] = check ? check : kDefaults.check[type];
    return 1;
}

int cm_ExUnregistered(cm_Command* record, cm_CmdStatus* status)
{
    (void)record;
    (void)status;
    return 1;
}

int cm_CheckNone(cm_Command* record)
{
    (void)record;
    return 0;
}

int cm_CheckGroup(cm_Command* open)
{
    cm_Command* closing = nullptr;
    bool failed = false;
    for (cm_Command* m = cm_ExecNext(open); m; m = cm_ExecNext(m)) {
        if (m->type == CM_GROUP_END) {
            closing = m;
            break;
        }
        if (!failed && m->type < CM_TYPES && m->type != CM_CONTINUATION &&
            cm_CheckTable[m->type](m) != 0)
            failed = true;
    }
    if (!failed) {
        open->type = CM_GROUP_OK;
        if (closing)
            closing->type = CM_GROUP_OK;
        return 1;
    }
    for (cm_Command* m = open; m; m = cm_ExecNext(m)) {
        if (m->link != 0 && m->type != CM_CONTINUATION)
            cm_DiscardAttached(m);
        m->type = CM_GROUP_FAILED;
        if (m == closing)
            break;
    }
    return 1;
}

int cm_ExecCommand()
{
    if (s_running)
        return 0;
    s_running = true;
    if (cm_IsConnectionLost())
        dropAll();
    cm_Command* open = nullptr;
    cm_Command* r = cm_ExecFirst();
    while (r) {
        cm_Command* next = cm_ExecNext(r);
        if (!open) {
            if (r->type == CM_GROUP_BEGIN) {
                open = r;
                r = next;
                continue;
            }
        } else if (r->type == CM_GROUP_END) {
            cm_CheckGroup(open);
            r = open;
            next = cm_ExecNext(r);
            open = nullptr;
        } else if (r->type == CM_SET_TIME) {
            dropOpenGroup(open, r);
            open = nullptr;
            r = cm_ExecFirst();     // what the group held back runs now, in its order
            continue;
        } else {
            r = next;
            continue;
        }
        if (r->type == CM_CONTINUATION) {
            r = next;
            continue;
        }
        int state = cm_AttachState(r);
        if (state == 0 && !timeCommandBehind(r))
            break;      // every machine waits here alike until the data is in
        if (state == 0) {
            // The server relays attached data with its command, so a time command
            // behind it means the data will not come: dropped alike everywhere.
            logf("cm_ExecCommand(): type %i from sender %i dropped, its attached data is missing",
                 r->type, r->sender);
            cm_DiscardAttached(r);
            fail(ownStatus(r));
            cm_FreeReceived(r);
            r = next;
            continue;
        }
        // This machine's own synchronisation record comes back where the server
        // released every machine: the wait that sent it ends there, before what
        // follows it (a clock tick) runs, so every machine goes on from one state.
        const bool released = r->type == CM_SYS_MESSAGE && cm_U8(r, 16) == kSysSync && r->slot != -1;
        execute(r, state < 0);
        if (released)
            break;
        r = next;
    }
    s_running = false;
    return 0;
}

int32_t cm_MapPlayerId(cm_Command* record, int32_t identifier)
{
    (void)record;
    if (identifier >= -4 && identifier <= -2)
        return s_placeholder[-identifier - 2];
    return identifier;
}

int32_t cm_MapIdField(cm_Command* record, int offset)
{
    int32_t id = cm_MapPlayerId(record, cm_I32(record, offset));
    cm_SetI32(record, offset, id);
    return id;
}

void cm_NoteCreated(int kind, int32_t identifier)
{
    if (kind >= CM_RESULT_PERSON && kind <= CM_RESULT_OBJECT)
        s_placeholder[kind - 1] = identifier;
}

void cm_GetPlaceholders(int32_t out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = s_placeholder[i];
}

void cm_SetPlaceholders(const int32_t in[3])
{
    for (int i = 0; i < 3; ++i)
        s_placeholder[i] = in[i];
}

void cm_SetServerRules(bool on)
{
    s_serverRules = on;
}

bool cm_ServerRules()
{
    return s_serverRules;
}

uint32_t cm_TakeSeed(cm_Command* record, int offset)
{
    if (!networkRules())
        cm_SetI32(record, offset, rnd_Draw());
    uint32_t seed = static_cast<uint32_t>(cm_I32(record, offset));
    rnd_Seed(seed);
    return seed;
}

void cm_TakeIdentifier(const cm_Command* record, int offset)
{
    if (networkRules())
        NaechsteId = cm_I32(record, offset);
}

bool cm_IsOwn(const cm_Command* record)
{
    return !s_serverRules && record->slot != -1;
}

// In a network game every record, the own ones too, comes back from the server with
// its sender's connection number, so the rules below read the sender byte alike on
// every machine; only a machine without connection takes its own records as given.
static bool ownWithoutServer(const cm_Command* record)
{
    return cm_IsOwn(record) && !networkRules();
}

bool cm_FromServer(const cm_Command* record)
{
    return ownWithoutServer(record) || record->sender == CM_SENDER_SERVER;
}

bool cm_FromServerOrHost(const cm_Command* record)
{
    return ownWithoutServer(record) || record->sender == CM_SENDER_SERVER || record->sender == 0;
}

bool cm_SenderMayActFor(const cm_Command* record, int32_t personId)
{
    if (ownWithoutServer(record))
        return true;
    if (s_senderPersonsSet && s_senderPerson[record->sender] != -1)
        return s_senderPerson[record->sender] == personId;
    // Until the network start names the senders' persons: any human player. Every
    // machine knows alike who is human (its own kind 6, the others' 7). A person
    // another sender is named for is his alone.
    if (s_senderPersonsSet)
        for (int s = 0; s < 256; ++s)
            if (s != record->sender && s_senderPerson[s] == personId)
                return false;
    const Spieler* sp = gm_GetSpieler(personId);
    return sp && (sp->art == REMOTE_PLAYER || sp->art == RELATIVE_PLAYER);
}

bool cm_SenderInCutscene(const cm_Command* record, int32_t cutscene)
{
    if (ownWithoutServer(record) || record->sender == CM_SENDER_SERVER)
        return true;
    if (cutscene == -1)
        return false;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && gm_GetI32(&s, SP_CUTSCENE) == cutscene &&
            (s.art == REMOTE_PLAYER || s.art == RELATIVE_PLAYER) && cm_SenderMayActFor(record, s.id))
            return true;
    return false;
}

void cm_SetSenderPerson(int sender, int32_t personId)
{
    if (sender < 0 || sender > 255)
        return;
    s_senderPerson[sender] = personId;
    s_senderPersonsSet = true;
}

int32_t cm_SenderPerson(int sender)
{
    return s_senderPersonsSet && sender >= 0 && sender <= 255 ? s_senderPerson[sender] : -1;
}

void cm_ClearSenderPersons()
{
    for (int32_t& p : s_senderPerson)
        p = -1;
    s_senderPersonsSet = false;
}
