// The lobby screen over a real connection: the command layer talks TCP to the
// loopback server stand-in, which relays this client's lobby commands back; the
// server's settings and the other players' commands are sent in as the server
// would relay them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "app/menus_network.h"
#include "app/new_player.h"
#include "app/newgame_lobby.h"
#include "app/spine.h"
#include "app/spine_pending.h"
#include "platform/bytes.h"
#include "base/texts.h"
#include "base/vfs.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/netmenus/netmenus_env.h"
#include "tests/players/players_env.h"
#include "tests/support/lockstep.h"
#include "tests/support/form_writer.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "units/net/tcpstream.h"
#include "world/exec/ex_catalog.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_beruf.h"
#include "world/lobby.h"

namespace {

class LobbyScreen : public PlayersEnv {
protected:
    void SetUp() override
    {
        PlayersEnv::SetUp();
        ASSERT_TRUE(nmt_WriteLobbyForm(dir));
        // PlayersEnv::SetUp ran before the lobby form was written, so the file system is opened
        // anew to take the new file in.
        vfs_exit(0);
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
        nmt_InstallTexts();
        std::memset(&main_NewPlayer, 0, sizeof main_NewPlayer);
        std::memset(&menu_OwnHost, 0, sizeof menu_OwnHost);
        menu_OwnHost.contents = NET_CONTENTS_NEW;
        // The identity this client enters the lobby with; the tests look for the name in the list
        // and for name, crest and sex in main_NewPlayer.
        writeIni("[Network]\nName=Anna\nFamilienname=Weber\nWappen=3\nGeschlecht=1\nGlauben=0\n");

        cm_OpenEventCommands();
        lobby_Register();
        ASSERT_TRUE(lks_ServerOpen());
        // The command waits pump the stand-in (cm_Hook.waitStep); the frames pump it too.
        ASSERT_TRUE(lks_Connect());
        ownId = lobby_OwnId();
        // An id of 0 would be ambiguous, since a chat line addressed to 0 goes to everybody.
        ASSERT_NE(ownId, 0);
    }
    void TearDown() override
    {
        nt_Close();
        lks_ServerClose();
        cm_SetNoConnection();
        cm_Hook.lobbyOpen = nullptr;
        cm_Reset();
        nmt_RemoveTexts();
        PlayersEnv::TearDown();
    }

    int32_t ownId = 0;
};

// Otto joins ready and this player is not, so the click on ready is the one thing missing for the
// start. The lobby must then end by itself with 0, within five frames of the click.
TEST_F(LobbyScreen, TheLastReadyStartsTheGame)
{
    menu_OwnHost.record[38] = 2;
    // 0 stands for not clicked yet; afterwards it holds the frame of the click.
    int readyFrame = 0;
    s_frameScript = [&](int f) {
        nmt_PumpFrame();
        if (f == 1) {
            nmt_Settings(2, {ownId, 77});
            nmt_Joins(5, 77, 1, "Otto", 3);
        }
        // Otto's name shows that the settings and his join have arrived. Clicking earlier could
        // mark this player ready while the list is still incomplete.
        if (readyFrame == 0 && nmt_WindowTexts(1).find("Otto") != std::string::npos) {
            EXPECT_EQ(nmt_WindowTexts(1).find("Anna (bereit)"), std::string::npos);
            nmt_Click(nmt_LobbyObject(4, 0));
            readyFrame = f;
        }
    };
    EXPECT_EQ(newgame_PlayerSetup(), 0);
    ASSERT_GT(readyFrame, 0) << "the game started before this player was ready";
    // s_frame still holds the last frame that ran before newgame_PlayerSetup returned.
    EXPECT_LT(s_frame, readyFrame + 5) << "marking ready as the last player did not start the game";
    // main_NewPlayer was zeroed in SetUp, so these values can only have been filled in on the way
    // through the lobby.
    EXPECT_EQ(main_NewPlayer.age, 18);
    EXPECT_STREQ(main_NewPlayer.firstName, "Anna");
    EXPECT_EQ(main_NewPlayer.crest, 3);
    EXPECT_EQ(main_NewPlayer.sex, 1);
    EXPECT_EQ(iniValue("Wappen"), "3");
}

// The server starts the game once all are ready and then refuses every lobby command,
// so a list that missed the other's join can no longer learn of it: the game's start
// itself ends the lobby.
TEST_F(LobbyScreen, TheServersStartEndsTheLobbyThoughItsListMissedAJoin)
{
    // Two players are expected, but the settings sent below name only this client.
    menu_OwnHost.record[38] = 2;
    int startFrame = 0;
    bool left = false;
    s_frameScript = [&](int f) {
        nmt_PumpFrame();
        if (f == 1)
            nmt_Settings(1, {ownId});   // the list as it was before Otto joined
        if (f == 3) {
            // Id 77 is not in the list the client was given, so this join does not complete it,
            // and the click on ready alone must not start the game.
            nmt_Joins(5, 77, 1, "Otto", 3);
            nmt_Click(nmt_LobbyObject(4, 0));
        }
        // Reaching this frame shows that the lobby was still open after the click: had it ended
        // earlier, startFrame would stay 0 and the check at the end would fail.
        if (f == 12) {
            cm_Command flags = cm_Blank(CM_GAME_FLAGS);
            flags.sender = CM_SENDER_SERVER;
            flags.slot = -1;
            cm_SetU8(&flags, 16, CM_NET_RECEIVES_GAME);
            // The length is worked out last, from the finished record.
            flags.length = uint16_t(cm_WireLength(&flags));
            lks_ServerSendRecord(0, flags);
            startFrame = f;
        }
        // A way out for the failing case: if the start sent in frame 12 has not ended the lobby by
        // frame 52, leaving it makes the call return -1 and the test fails instead of running on.
        if (startFrame && f == startFrame + 40 && !left) {
            nmt_Click(nmt_LobbyObject(8, 0));   // still in the lobby: leave it
            left = true;
        }
    };
    EXPECT_EQ(newgame_PlayerSetup(), 0) << "the started game did not end the lobby";
    EXPECT_GT(startFrame, 0);
    EXPECT_FALSE(left);
}

// Three lines are sent: Otto to Ida, Otto to this client, and Ida to everybody. Only the last two
// may appear here.
TEST_F(LobbyScreen, APrivateLineIsNotShownOnAThirdClientAndLeaveEnds)
{
    menu_OwnHost.record[38] = 3;
    bool chatted = false, left = false;
    s_frameScript = [&](int f) {
        nmt_PumpFrame();
        if (f == 1) {
            nmt_Settings(3, {ownId, 77, 88});
            nmt_Joins(5, 77, 0, "Otto", 1);
            nmt_Joins(6, 88, 0, "Ida", 2);
        }
        const std::string list = nmt_WindowTexts(1);
        // The chat goes out once, when both names are listed, so that neither sender nor addressee
        // is still unknown to this client.
        if (!chatted && list.find("Otto") != std::string::npos && list.find("Ida") != std::string::npos) {
            nmt_Chats(5, 77, 88, "nur fuer Ida");
            nmt_Chats(5, 77, ownId, "nur fuer Anna");
            // Sent last on purpose: when it shows, the two private lines before it have been
            // through as well, so the absence of Ida's line means it was held back and not merely
            // late. Its tail checks that %, $ and { are replaced, so "%s$C{" reads "?s?C?".
            nmt_Chats(6, 88, 0, "an alle %s$C{");
            chatted = true;
        }
        const std::string chat = nmt_WindowTexts(5);
        if (!left && chat.find("an alle") != std::string::npos) {
            EXPECT_EQ(chat.find("nur fuer Ida"), std::string::npos) << chat;
            EXPECT_NE(chat.find("nur fuer Anna"), std::string::npos) << chat;
            EXPECT_NE(chat.find("an alle ?s?C?"), std::string::npos) << chat;
            nmt_Click(nmt_LobbyObject(8, 0));
            left = true;
        }
    };
    EXPECT_EQ(newgame_PlayerSetup(), -1);
    EXPECT_TRUE(left) << "the chat lines never arrived";
}

// Otto is ready, as in the test of the last ready, but here the request to quit comes before this
// player's own click, and the lobby must end with -1 and not with 0.
TEST_F(LobbyScreen, AClosedWindowLeavesTheLobbyAndStartsNoGame)
{
    menu_OwnHost.record[38] = 2;
    bool closed = false;
    s_frameScript = [&](int f) {
        nmt_PumpFrame();
        if (f == 1) {
            nmt_Settings(2, {ownId, 77});
            nmt_Joins(5, 77, 1, "Otto", 3);
        }
        if (!closed && nmt_WindowTexts(1).find("Otto") != std::string::npos) {
            main_QuitRequested = 1;
            closed = true;
        }
    };
    EXPECT_EQ(newgame_PlayerSetup(), -1) << "a closed window went on to start the game";
    EXPECT_TRUE(closed) << "the other player never arrived";
    // The flag is global and would end the loops of the tests that follow.
    main_QuitRequested = 0;
}

// With a saved game the identity comes from menu_SavedPlayer and not from the INI file: the list
// must show Jakob although the INI file says Anna.
TEST_F(LobbyScreen, ASavedGameCarriesThisMachinesIdentityAndLocksTheCharacter)
{
    menu_OwnHost.contents = NET_CONTENTS_SAVED;
    menu_OwnHost.record[38] = 2;
    std::memset(&menu_SavedPlayer, 0, sizeof menu_SavedPlayer);
    std::snprintf(menu_SavedPlayer.firstName, sizeof menu_SavedPlayer.firstName, "Jakob");
    std::snprintf(menu_SavedPlayer.familyName, sizeof menu_SavedPlayer.familyName, "Fugger");
    menu_SavedPlayer.profession = gm_GetBerufCode(5, 1);
    menu_SavedPlayer.sex = 0;
    menu_SavedPlayer.faith = 1;
    // A saved player's crest is a graphic number, while the lobby and main_NewPlayer count crests
    // from 0: 1440 here has to come out as 6 below.
    menu_SavedPlayer.crest = 1434 + 6;
    bool checked = false;
    s_frameScript = [&](int f) {
        nmt_PumpFrame();
        if (f == 1)
            nmt_Settings(2, {ownId, 77});
        // No join is sent in for Jakob; his name can only come from this client's own entry.
        if (checked || nmt_WindowTexts(1).find("Jakob") == std::string::npos)
            return;
        const D2Object* character = d2_Obj(nmt_LobbyObject(4, 1));
        ASSERT_NE(character, nullptr);
        EXPECT_TRUE(character->disabled) << "the character of a saved game can be changed";
        const uint8_t* e = lobby_PlayerByIndex(ownId);
        EXPECT_EQ(newgame_EntryCrest(e), 6);
        EXPECT_EQ(e[LOBBY_AT_FAITH], 1);
        checked = true;
        nmt_Click(nmt_LobbyObject(8, 0));
    };
    EXPECT_EQ(newgame_PlayerSetup(), -1);
    EXPECT_TRUE(checked);
    // The call returned -1, yet the saved identity has already been taken over into
    // main_NewPlayer.
    EXPECT_STREQ(main_NewPlayer.familyName, "Fugger");
    EXPECT_EQ(main_NewPlayer.profession, gm_GetBerufCode(5, 1));
    EXPECT_EQ(main_NewPlayer.crest, 6);
}

// The chat's arrows stand in window 6, both acting on the chat (window 5), which steps
// 53 pixels a click; the window's step count text belongs to them.
TEST_F(LobbyScreen, TheChatHasItsArrows)
{
    menu_OwnHost.record[38] = 2;
    bool checked = false;
    s_frameScript = [&](int f) {
        nmt_PumpFrame();
        if (f == 1)
            nmt_Settings(2, {ownId, 77});
        // The arrows depend on no other player, so a few frames for the form to open are enough
        // and no join is sent.
        if (checked || f < 3)
            return;
        checked = true;
        const int32_t form = formNamed("netlobby");
        const D2Window* chat = d2_Win(d2_GetFormWindow(form, 5));
        const D2Window* bar = d2_Win(d2_GetFormWindow(form, 6));
        ASSERT_TRUE(chat && bar);
        const D2Object* down = d2_Obj(bar->downButton);
        const D2Object* up = d2_Obj(bar->upButton);
        ASSERT_TRUE(down && up) << "no arrows in window 6";
        EXPECT_NE(down->number, up->number);
        // An arrow belongs to window 6 by its window pointer, but names the window it moves by
        // number in scrolls. Mixing the two up would make the bar scroll itself.
        EXPECT_EQ(down->window, bar);
        EXPECT_EQ(up->window, bar);
        EXPECT_EQ(down->scrolls, chat->number);
        EXPECT_EQ(up->scrolls, chat->number);
        // Y grows downwards, so the object in upButton is the lower one of the pair on the screen.
        EXPECT_EQ(up->y - down->y, 42) << "the second arrow 42 pixels below the first";
        EXPECT_EQ(chat->lineStep, 53);
        const D2Object* count = d2_Obj(bar->lineCountText);
        ASSERT_NE(count, nullptr) << "no step count text";
        EXPECT_EQ(count->window, bar);
        nmt_Click(nmt_LobbyObject(8, 0));
    };
    EXPECT_EQ(newgame_PlayerSetup(), -1);
    EXPECT_TRUE(checked);
}

}  // namespace
