// The network lobby's records and command 95: its executor, its builders and the
// readers of the chat ring.
#include "world/lobby.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "base/error.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_record.h"
#include "world/exec/ex_events.h"

namespace {

LobbyState s_state;
uint32_t s_executed;   // lobby commands executed since the program began
int32_t s_ownId, s_role;
uint8_t s_settings[LOBBY_SETTINGS];
uint8_t s_players[LOBBY_PLAYERS][LOBBY_ENTRY];
LobbyChatLine s_chat[LOBBY_CHAT_LINES];
// s_write is the next line to fill, s_count the lines filled (at most 15), s_read the reader's
// place; a reading ends where s_read meets s_write.
int s_write, s_count, s_read;
// The lobby identifier each sender acts for (0 none yet).
int32_t s_senderId[256];

int32_t entryId(const uint8_t* e)
{
    return by_GetI32(e);
}

uint8_t* findEntry(int32_t id)
{
    if (id == 0)
        return nullptr;
    for (auto& e : s_players)
        if (entryId(e) == id)
            return e;
    return nullptr;
}

uint8_t* freeEntry()
{
    for (auto& e : s_players)
        if (entryId(e) == 0)
            return e;
    return nullptr;
}

void refuse(const cm_Command* r, const char* what)
{
    char text[160];
    std::snprintf(text, sizeof text, "lobby_Execute(): sub-command %i from sender %i refused: %s",
                  int(cm_I32(r, 16)), int(r->sender), what);
    err_Message(text);
}

// Whether the sender of the record may act for the lobby identifier.
bool senderMayActFor(const cm_Command* r, int32_t id)
{
    if (cm_FromServer(r))
        return true;
    // 0 also marks a sender as unbound, so it must never be bound itself.
    if (id == 0)
        return false;
    // The first identifier binds the sender until the next lobby_Open(). If sender 5 acts for 900
    // first, its later command for 901 is refused, and so is sender 6 acting for 900. The binding
    // is made before the sub-command runs and stays even if that fails.
    int32_t& bound = s_senderId[r->sender];
    if (bound != 0)
        return bound == id;
    for (int32_t other : s_senderId)
        if (other == id)
            return false;   // another sender's player
    bound = id;
    return true;
}

// A name field of an entry, terminated inside its 16 bytes.
void nameOf(const uint8_t* entry, int at, char out[LOBBY_NAME + 1])
{
    std::memcpy(out, entry + at, LOBBY_NAME);
    out[LOBBY_NAME] = 0;
}

// Overwrites the oldest line once the ring is full. The name is copied into the line, so it
// survives the player's leaving the table.
void addChat(int32_t sender, int32_t value, const uint8_t* text)
{
    LobbyChatLine& line = s_chat[s_write];
    std::memset(&line, 0, sizeof line);
    const uint8_t* e = lobby_PlayerByIndex(sender);
    if (e) {
        char first[LOBBY_NAME + 1], family[LOBBY_NAME + 1];
        nameOf(e, LOBBY_VORNAME_AT, first);
        nameOf(e, LOBBY_FAMILIE_AT, family);
        // Two names of up to 16 characters, the blank and the closing 0 need 34 of the 36 bytes.
        std::snprintf(line.name, sizeof line.name, "%s %s", first, family);
    } else {
        std::snprintf(line.name, sizeof line.name, "???????");
    }
    line.value = value;
    line.sender = sender;
    std::memcpy(line.text, text, LOBBY_CHAT_TEXT);
    line.text[LOBBY_CHAT_TEXT - 1] = 0;
    s_write = (s_write + 1) % LOBBY_CHAT_LINES;
    if (s_count < LOBBY_CHAT_LINES)
        ++s_count;
}

// Payload: sub-command at 16, identifier at 20, value at 24, chat text at 28; lobby_Execute()
// reads the same places. Sub-command 0 carries the settings from 20, and 2 and 4 a whole entry.
int put(cm_Command* r, int sub)
{
    r->type = CM_LOBBY;
    cm_SetI32(r, 16, sub);
    return cm_PutCommand(r);
}

int entryCommand(int sub, const uint8_t* entry)
{
    if (!entry)
        return -1;
    cm_Command r = cm_Blank(CM_LOBBY);
    std::memcpy(cm_Bytes(&r, 20), entry, LOBBY_ENTRY);
    // The caller's entry may hold another identifier; the own one replaces it, as
    // senderMayActFor() checks this field.
    cm_SetI32(&r, 20, s_ownId);
    return put(&r, sub);
}

}  // namespace

// The sender bindings go together with the player table: a kept binding would refuse a sender that
// returns with a new identifier. The chat is left as it is.
void lobby_Open(int32_t ownId, int32_t role)
{
    std::memset(s_settings, 0, sizeof s_settings);
    std::memset(s_players, 0, sizeof s_players);
    std::memset(s_senderId, 0, sizeof s_senderId);
    s_state.open = 1;
    s_state.leaving = 0;
    s_ownId = ownId;
    s_role = role;
}

void lobby_Register()
{
    cm_Hook.lobbyOpen = lobby_Open;
}

const uint8_t* lobby_GetSettings()
{
    return s_settings;
}

LobbyState* lobby_GetState()
{
    return &s_state;
}

uint32_t lobby_ExecutedCount()
{
    return s_executed;
}

int32_t lobby_OwnId()
{
    return s_ownId;
}

int32_t lobby_Role()
{
    return s_role;
}

// Falling back to a free entry lets sub-commands 1, 4 and 5 create an entry for a player who has
// none. Code that must know whether the player exists uses findEntry() instead.
uint8_t* lobby_PlayerByIndex(int32_t id)
{
    if (id == 0)
        return nullptr;
    if (uint8_t* e = findEntry(id))
        return e;
    return freeEntry();
}

uint8_t* lobby_OwnEntry()
{
    return lobby_PlayerByIndex(s_ownId);
}

// With 2 expected and identifiers 7 and 9 listed, both need an entry with a 1 in the i32 at offset
// 4. If 9 still has 0 there, ready is 1 and the start has to wait.
int lobby_CanStart(int expected)
{
    if (by_GetI32(s_settings) < expected)
        return 0;
    int ready = 0;
    for (int i = 0; i < LOBBY_PLAYERS; ++i) {
        int32_t id = by_GetI32(s_settings + 4 + 4 * i);
        if (id == 0)
            continue;
        const uint8_t* e = findEntry(id);
        if (!e)
            return 0;
        if (by_GetI32(e + 4) == 1)
            ++ready;
    }
    return ready == expected ? 1 : 0;
}

const LobbyChatLine* lobby_FirstNewChatLine()
{
    if (s_count == 0)
        return nullptr;
    // Until the ring fills, s_write equals s_count and reading starts at 0. A full ring makes the
    // difference negative, as s_write is at most 14: with s_write 3 it is -12 and reading starts
    // at 4. Starting at 3 would look like the end, so the oldest line is passed over.
    s_read = s_write - s_count;
    if (s_read < 0)
        s_read = (s_write + 1) % LOBBY_CHAT_LINES;
    return &s_chat[s_read];
}

const LobbyChatLine* lobby_NextChatLine()
{
    if (s_read == s_write)
        return nullptr;
    s_read = (s_read + 1) % LOBBY_CHAT_LINES;
    return s_read == s_write ? nullptr : &s_chat[s_read];
}

void lobby_ClearChat()
{
    s_write = s_count = s_read = 0;
}

int lobby_Execute(cm_Command* r, cm_CmdStatus* st)
{
    const int32_t sub = cm_I32(r, 16);
    const uint8_t* data = cm_Bytes(r, 20);
    const int32_t id = by_GetI32(data);
    if (sub == 0) {
        if (!cm_FromServer(r)) {
            refuse(r, "the game settings come only from the server");
            return 1;
        }
        std::memcpy(s_settings, data, LOBBY_SETTINGS);
    } else if (sub >= 1 && sub <= 6) {
        if (!senderMayActFor(r, id)) {
            refuse(r, "another player's entry");
            return 1;
        }
        uint8_t* e = nullptr;
        switch (sub) {
        case 1:
            if (!(e = lobby_PlayerByIndex(id)))
                return 1;
            // Only the identifier and the ready value change; the names in the entry stay.
            by_PutI32(e, id);
            by_PutI32(e + 4, by_GetI32(data + 4));
            break;
        case 2:
            if (!(e = freeEntry()))
                return 1;
            std::memcpy(e, data, LOBBY_ENTRY);
            break;
        case 3:
            if (!(e = findEntry(id)))
                return 1;
            std::memset(e, 0, LOBBY_ENTRY);
            if (by_GetI32(data + 4) == 1)
                s_state.leaving = 1;
            break;
        // 5 comes from cm_RequestLobbyClearEntry() with zeros after the identifier, so the same
        // copy empties the entry but keeps it taken.
        case 4:
        case 5:
            if (!(e = lobby_PlayerByIndex(id)))
                return 1;
            std::memcpy(e, data, LOBBY_ENTRY);
            break;
        case 6:
            addChat(id, by_GetI32(data + 4), data + 8);
            break;
        }
    } else {
        refuse(r, "unknown sub-command");
        return 1;
    }
    // Reached only by commands that took effect; refused ones and those without a usable entry
    // have returned 1, leaving the flag, the count and the result alone.
    s_state.changed = 1;
    ++s_executed;
    cm_SetResult(st, CM_RESULT_NONE, nullptr);
    return 0;
}

int cm_ExLobby(cm_Command* r, cm_CmdStatus* st)
{
    return lobby_Execute(r, st);
}

int cm_RequestLobbyReset()
{
    cm_Command r = cm_Blank(CM_LOBBY);
    return put(&r, 0);
}

int cm_RequestLobbySetValue(int32_t value)
{
    cm_Command r = cm_Blank(CM_LOBBY);
    cm_SetI32(&r, 20, s_ownId);
    cm_SetI32(&r, 24, value);
    return put(&r, 1);
}

int cm_RequestLobbyJoin(const uint8_t* entry)
{
    return entryCommand(2, entry);
}

int cm_RequestLobbyLeave(int32_t flag)
{
    cm_Command r = cm_Blank(CM_LOBBY);
    cm_SetI32(&r, 20, s_ownId);
    cm_SetI32(&r, 24, flag);
    return put(&r, 3);
}

int cm_RequestLobbyUpdate(const uint8_t* entry)
{
    return entryCommand(4, entry);
}

int cm_RequestLobbyClearEntry(int32_t id)
{
    cm_Command r = cm_Blank(CM_LOBBY);
    cm_SetI32(&r, 20, id);
    return put(&r, 5);
}

int cm_RequestLobbyChat(int32_t value, const char* text)
{
    cm_Command r = cm_Blank(CM_LOBBY);
    cm_SetI32(&r, 20, s_ownId);
    cm_SetI32(&r, 24, value);
    if (text) {
        char* out = reinterpret_cast<char*>(cm_Bytes(&r, 28));
        std::strncpy(out, text, LOBBY_CHAT_TEXT - 1);
        out[LOBBY_CHAT_TEXT - 1] = 0;
    }
    return put(&r, 6);
}
