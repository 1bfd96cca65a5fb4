// The lobby's records and command 95: the player table, the chat ring, the start test,
// and the sender rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "tests/catalogue_b/cb_fixture.h"
#include "tests/support/command_layer.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/exec/ex_catalog.h"
#include "world/exec/ex_events.h"
#include "world/lobby.h"

namespace {

// Checks the player table, the chat ring and the rules on who may change what, by feeding lobby
// records to cm_ExLobby. The local player, id 11, goes through the request builders and cmt_Wait,
// while other machines' records are built by relayed and handed directly to run. The small helpers
// lay out the payloads: player entry, plain words, chat line. A sender becomes tied to the
// identifier of its first entry, so later records are judged against the table that earlier ones
// left.
std::vector<uint8_t> entry(int32_t id, const char* first, const char* family, int32_t ready = 0)
{
    std::vector<uint8_t> e(LOBBY_ENTRY, 0);
    by_PutI32(e.data(), id);
    by_PutI32(e.data() + 4, ready);
    // strncpy fills up with zeros but sets no terminator when the name takes the whole field, so a
    // stored name need not be a C string.
    std::strncpy(reinterpret_cast<char*>(e.data() + LOBBY_VORNAME_AT), first, LOBBY_NAME);
    std::strncpy(reinterpret_cast<char*>(e.data() + LOBBY_FAMILIE_AT), family, LOBBY_NAME);
    return e;
}

// A lobby record as it arrives from another machine (slot -1) or from the server.
cm_Command relayed(int sender, int sub, const std::vector<uint8_t>& data)
{
    cm_Command r = cmt_Record(CM_LOBBY);
    r.sender = uint8_t(sender);
    r.slot = -1;
    cm_SetI32(&r, 16, sub);
    // The sub-command is at byte 16 and its data follows at 20. Nothing limits the size here, so
    // callers must keep the data within the record.
    std::memcpy(cm_Bytes(&r, 20), data.data(), data.size());
    return r;
}

std::vector<uint8_t> words(std::initializer_list<int32_t> v)
{
    std::vector<uint8_t> b;
    for (int32_t x : v) {
        uint8_t w[4];
        by_PutI32(w, x);
        b.insert(b.end(), w, w + 4);
    }
    return b;
}

std::vector<uint8_t> chat(int32_t sender, const std::string& text)
{
    // The text starts at byte 8, after the sender and a zero word. The resize pads or cuts it to
    // its field, so a text of full length ends without a terminator.
    std::vector<uint8_t> b = words({sender, 0});
    b.insert(b.end(), text.begin(), text.end());
    b.resize(8 + LOBBY_CHAT_TEXT, 0);
    return b;
}

class Lobby : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmt_Open();
        cm_OpenEventCommands();
        lobby_Open(11, 1);
        // Opening may leave the mark set. It is cleared so that the 1 seen after the join comes
        // from the join.
        lobby_GetState()->changed = 0;
        lobby_ClearChat();
    }
    // The executor takes a mutable record, while the tests pass temporaries, hence the cast. It
    // returns 0 for accepted and 1 for refused.
    int run(const cm_Command& r) { return cm_ExLobby(const_cast<cm_Command*>(&r), nullptr); }
};

TEST_F(Lobby, PlayerTableAndStart)
{
    EXPECT_EQ(cmt_Wait(cm_RequestLobbyJoin(entry(0, "Anna", "Kurz").data())), CM_SUCCESS);
    ASSERT_NE(lobby_OwnEntry(), nullptr);
    EXPECT_EQ(by_GetI32(lobby_OwnEntry()), 11) << "the builder writes this player's identifier";
    EXPECT_EQ(lobby_GetState()->changed, 1);
    EXPECT_EQ(cmt_Wait(cm_RequestLobbySetValue(1)), CM_SUCCESS);
    EXPECT_EQ(by_GetI32(lobby_OwnEntry() + 4), 1);

    // Others join by their own records; a value for an unlisted identifier adds it.
    EXPECT_EQ(run(relayed(2, 2, entry(12, "Bert", "Lang"))), 0);
    EXPECT_EQ(run(relayed(3, 1, words({13, 1}))), 0);
    // The lookup goes by identifier, not by place in the table: 13 finds the third player and 0
    // finds nobody.
    ASSERT_NE(lobby_PlayerByIndex(13), nullptr);
    EXPECT_EQ(by_GetI32(lobby_PlayerByIndex(13) + 4), 1);
    EXPECT_EQ(lobby_PlayerByIndex(0), nullptr);

    // Three expected, three connected, two ready: not yet.
    EXPECT_EQ(run(relayed(CM_SENDER_SERVER, 0, words({3, 11, 12, 13}))), 0);
    // Players 11 and 13 are ready and 12 is not. His own record, next, is the missing piece.
    EXPECT_EQ(lobby_CanStart(3), 0);
    EXPECT_EQ(run(relayed(2, 1, words({12, 1}))), 0);
    EXPECT_EQ(lobby_CanStart(3), 1);

    // A full table refuses a ninth.
    for (int s = 4; s < 9; ++s)
        ASSERT_EQ(run(relayed(s, 2, entry(10 + s * 2, "X", "Y"))), 0);
    // Three players and the five from the loop fill the 8 places.
    EXPECT_EQ(run(relayed(9, 2, entry(99, "Z", "Z"))), 1);

    // Leaving with flag 1 ends the lobby for everybody.
    EXPECT_EQ(cmt_Wait(cm_RequestLobbyLeave(1)), CM_SUCCESS);
    // The flag set by the leave command shows in the shared lobby state.
    EXPECT_EQ(lobby_GetState()->leaving, 1);
    EXPECT_NE(by_GetI32(lobby_PlayerByIndex(11)), 11) << "the own entry is gone";
}

TEST_F(Lobby, ChatRingShowsTheNewestFourteen)
{
    ASSERT_EQ(cmt_Wait(cm_RequestLobbyJoin(entry(0, "Anna", "Kurz").data())), CM_SUCCESS);
    EXPECT_EQ(lobby_FirstNewChatLine(), nullptr);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(cmt_Wait(cm_RequestLobbyChat(i, ("Zeile " + std::to_string(i)).c_str())), CM_SUCCESS);
    int n = 0;
    // Reading works through one shared cursor: the first call sets it to the oldest line shown and
    // each further call moves on, so a walk has to be finished before another begins.
    for (const LobbyChatLine* l = lobby_FirstNewChatLine(); l; l = lobby_NextChatLine())
        EXPECT_EQ(std::string(l->text), "Zeile " + std::to_string(n++));
    EXPECT_EQ(n, 3);
    for (int i = 3; i < 20; ++i)
        ASSERT_EQ(cmt_Wait(cm_RequestLobbyChat(i, ("Zeile " + std::to_string(i)).c_str())), CM_SUCCESS);
    std::vector<std::string> shown;
    for (const LobbyChatLine* l = lobby_FirstNewChatLine(); l; l = lobby_NextChatLine())
        shown.push_back(l->text);
    // Of 20 lines the last 14 stay visible, so the first shown is number 20 - 14 = 6.
    ASSERT_EQ(shown.size(), 14u);
    EXPECT_EQ(shown.front(), "Zeile 6");
    EXPECT_EQ(shown.back(), "Zeile 19") << "the newest last";
    const LobbyChatLine* first = lobby_FirstNewChatLine();
    // The record carries only the sender's identifier. The name is put together from his table
    // entry.
    EXPECT_STREQ(first->name, "Anna Kurz");
    EXPECT_EQ(first->sender, 11);
}

TEST_F(Lobby, NamesAndTextsEndInsideTheirFields)
{
    // Unterminated names (16 letters each) and a 64-byte text.
    std::vector<uint8_t> e = entry(12, "", "");
    std::memset(e.data() + LOBBY_VORNAME_AT, 'A', LOBBY_NAME);
    std::memset(e.data() + LOBBY_FAMILIE_AT, 'B', LOBBY_NAME);
    ASSERT_EQ(run(relayed(2, 2, e)), 0);
    ASSERT_EQ(run(relayed(2, 6, chat(12, std::string(LOBBY_CHAT_TEXT, 'x')))), 0);
    const LobbyChatLine* l = lobby_FirstNewChatLine();
    ASSERT_NE(l, nullptr);
    // 16 letters, a space and 16 letters give 33 characters, which still have to fit the line's
    // name field with a terminator.
    EXPECT_EQ(std::string(l->name), std::string(16, 'A') + " " + std::string(16, 'B'));
    EXPECT_LT(std::strlen(l->name), size_t(LOBBY_CHAT_NAME));
    // The last byte of the field is kept for the terminator, so one letter of the full-length text
    // is dropped.
    EXPECT_EQ(std::strlen(l->text), size_t(LOBBY_CHAT_TEXT - 1));

    // A sender without entry and a full table shows as "???????".
    for (int s = 3; s < 10; ++s)
        ASSERT_EQ(run(relayed(s, 2, entry(20 + s, "X", "Y"))), 0);
    // Identifier 77 is unknown, and the seven entries of the loop plus the first one fill the
    // table. The line is accepted all the same.
    ASSERT_EQ(run(relayed(20, 6, chat(77, "wer?"))), 0);
    const LobbyChatLine* last = nullptr;
    for (const LobbyChatLine* x = lobby_FirstNewChatLine(); x; x = lobby_NextChatLine())
        last = x;
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->name, "???????");
}

TEST_F(Lobby, OthersEntriesAndForgedSettingsAreRefused)
{
    ASSERT_EQ(run(relayed(2, 2, entry(12, "Bert", "Lang"))), 0);
    ASSERT_EQ(run(relayed(3, 2, entry(13, "Carl", "Kahl"))), 0);
    // A copy of the bytes, since the lookup returns a pointer into the live table and would show
    // the altered entry.
    const std::vector<uint8_t> before(lobby_PlayerByIndex(12), lobby_PlayerByIndex(12) + LOBBY_ENTRY);
    struct Row {
        const char* name;
        cm_Command record;
    } rows[] = {
        {"settings from a player", relayed(3, 0, words({8, 13, 0, 0}))},
        {"another's ready value", relayed(3, 1, words({12, 1}))},
        {"another's entry updated", relayed(3, 4, entry(12, "Evil", "Twin", 1))},
        {"another's entry replaced", relayed(3, 5, entry(12, "", ""))},
        {"another removed", relayed(3, 3, words({12, 1}))},
        {"a chat line in another's name", relayed(3, 6, chat(12, "ich bins"))},
        {"a second identifier for one sender", relayed(2, 2, entry(14, "Bert", "Zwei"))},
        {"unknown sub-command", relayed(2, 7, words({12}))},
    };
    for (const Row& row : rows) {
        cmt_TakeLog();
        EXPECT_EQ(run(row.record), 1) << row.name;
        EXPECT_TRUE(cmt_LogHas("lobby_Execute(): sub-command")) << row.name;
    }
    // The whole entry is compared, so a refused record that changed a single byte first would be
    // noticed.
    EXPECT_EQ(std::vector<uint8_t>(lobby_PlayerByIndex(12), lobby_PlayerByIndex(12) + LOBBY_ENTRY), before);
    EXPECT_EQ(by_GetI32(lobby_GetSettings()), 0);
    EXPECT_EQ(lobby_GetState()->leaving, 0);
    EXPECT_EQ(lobby_FirstNewChatLine(), nullptr);
    // The player himself may.
    EXPECT_EQ(run(relayed(2, 4, entry(12, "Bert", "Neu", 1))), 0);
}

}  // namespace
