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
#include "base/bytes.h"
#include "base/texts.h"
#include "base/vfs.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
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
#include "world/lobby.h"

namespace {

class LobbyScreen : public PlayersEnv {
protected:
    void SetUp() override
    {
        PlayersEnv::SetUp();
        std::vector<FormwWindow> ws(9);
        const int rects[9][4] = {{0, 0, 640, 470},  {10, 10, 300, 200}, {320, 10, 310, 100},
                                 {320, 120, 310, 90}, {320, 220, 310, 90}, {10, 220, 300, 160},
                                 {312, 220, 6, 160},  {10, 400, 620, 20}, {320, 320, 310, 60}};
        for (int i = 0; i < 9; ++i) {
            ws[i].x = int16_t(rects[i][0]);
            ws[i].y = int16_t(rects[i][1]);
            ws[i].w = int16_t(rects[i][2]);
            ws[i].h = int16_t(rects[i][3]);
            ws[i].flags = D2W_TEXT;
            ws[i].tile = "TILE";
            ws[i].parent = i == 0 ? 0 : 1;
        }
        ASSERT_TRUE(d2t_WriteFile(dir + "forms/menu/netlobby.form", formw_Build(2, ws)));
        vfs_exit(0);
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
        const struct {
            int id;
            const char* text;
        } texts[] = {{TXT_LOBBY_READY, "Bereit"}, {TXT_LOBBY_CHARACTER, "Charakter"}, {TXT_LOBBY_LEAVE, "Verlassen"},
                     {TXT_LOBBY_PRIVATE, "privat"}, {TXT_LOBBY_TITLE_MALE, "Herr"}, {TXT_LOBBY_TITLE_FEMALE, "Frau"},
                     {TXT_LOBBY_PLAYERS, "Spieler"}, {TXT_LOBBY_READY_MARK, "(bereit)"}};
        for (const auto& t : texts)
            txt_Text[t.id] = t.text;
        if (txt_Count <= TXT_LOBBY_PROF_FEMALE + 256)
            txt_Count = TXT_LOBBY_PROF_FEMALE + 256;
        std::memset(&main_NewPlayer, 0, sizeof main_NewPlayer);
        std::memset(&menu_OwnHost, 0, sizeof menu_OwnHost);
        menu_OwnHost.contents = NET_CONTENTS_NEW;
        writeIni("[Network]\nName=Anna\nFamilienname=Weber\nWappen=3\nGeschlecht=1\nGlauben=0\n");

        cm_OpenEventCommands();
        lobby_Register();
        ASSERT_TRUE(lks_ServerOpen());
        // The command waits pump the stand-in (cm_Hook.waitStep); the frames pump it too.
        ASSERT_TRUE(lks_Connect());
        ownId = lobby_OwnId();
        ASSERT_NE(ownId, 0);
    }
    void TearDown() override
    {
        nt_Close();
        lks_ServerClose();
        cm_SetNoConnection();
        cm_Hook.lobbyOpen = nullptr;
        cm_Reset();
        for (int id = TXT_LOBBY_READY; id <= TXT_LOBBY_READY_MARK; ++id)
            txt_Text[id] = nullptr;
        PlayersEnv::TearDown();
    }

    // A lobby record as the server relays it: sender 255 for its own, else the
    // server's number of another client.
    static void serverSends(int sender, int sub, const uint8_t* data, int n)
    {
        cm_Command r = cm_Blank(CM_LOBBY);
        r.sender = uint8_t(sender);
        r.slot = -1;
        cm_SetI32(&r, 16, sub);
        std::memcpy(cm_Bytes(&r, 20), data, size_t(n));
        r.length = uint16_t(cm_WireLength(&r));
        lks_ServerSendRecord(0, r);
    }
    static void settings(int connected, std::initializer_list<int32_t> ids)
    {
        uint8_t s[LOBBY_SETTINGS] = {};
        by_PutI32(s, connected);
        int i = 0;
        for (int32_t id : ids)
            by_PutI32(s + 4 + 4 * i++, id);
        serverSends(CM_SENDER_SERVER, 0, s, sizeof s);
    }
    static void joins(int sender, int32_t id, int ready, const char* first, int crest)
    {
        uint8_t e[LOBBY_ENTRY] = {};
        by_PutI32(e, id);
        by_PutI32(e + LOBBY_AT_READY, ready);
        by_PutI32(e + LOBBY_AT_CREST, crest);
        std::memcpy(e + LOBBY_VORNAME_AT, first, std::strlen(first));
        serverSends(sender, 2, e, sizeof e);
    }
    static void chats(int sender, int32_t from, int32_t to, const char* text)
    {
        uint8_t d[8 + LOBBY_CHAT_TEXT] = {};
        by_PutI32(d, from);
        by_PutI32(d + 4, to);
        std::memcpy(d + 8, text, std::strlen(text));
        serverSends(sender, 6, d, sizeof d);
    }
    static void clickObject(int32_t object)
    {
        const D2Object* o = d2_Obj(object);
        ASSERT_NE(o, nullptr);
        clickAt(o->x + o->w / 2, o->y + o->h / 2);
    }
    // The texts of a lobby window's objects.
    static std::string windowTexts(int n)
    {
        std::string out;
        const D2Window* w = d2_Win(d2_GetFormWindow(formNamed("netlobby"), n));
        for (int32_t i = 0; w && i < w->objectCount; ++i)
            if (const D2Object* o = d2_Obj(w->objects[i]); o && o->inUse && o->text)
                out += std::string(o->text) + "\n";
        return out;
    }
    static int32_t button(int window, int n)
    {
        return d2_GetWinObject(formNamed("netlobby"), window, n);
    }

    // A frame of the screen: the stand-in passes on what came, and a frame takes at
    // least a millisecond, so the frame bound also bounds the wait for the socket.
    static void pumpFrame()
    {
        for (int i = 0; i < 4; ++i)
            lks_ServerPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    int32_t ownId = 0;
};

TEST_F(LobbyScreen, TheLastReadyStartsTheGame)
{
    menu_OwnHost.record[38] = 2;
    int readyFrame = 0;
    s_frameScript = [&](int f) {
        pumpFrame();
        if (f == 1) {
            settings(2, {ownId, 77});
            joins(5, 77, 1, "Otto", 3);
        }
        if (readyFrame == 0 && windowTexts(1).find("Otto") != std::string::npos) {
            EXPECT_EQ(windowTexts(1).find("Anna (bereit)"), std::string::npos);
            clickObject(button(4, 0));
            readyFrame = f;
        }
    };
    EXPECT_EQ(newgame_PlayerSetup(), 0);
    ASSERT_GT(readyFrame, 0) << "the game started before this player was ready";
    EXPECT_LT(s_frame, readyFrame + 5) << "marking ready as the last player did not start the game";
    EXPECT_EQ(main_NewPlayer.age, 18);
    EXPECT_STREQ(main_NewPlayer.firstName, "Anna");
    EXPECT_EQ(main_NewPlayer.crest, 3);
    EXPECT_EQ(main_NewPlayer.sex, 1);
    EXPECT_EQ(iniValue("Wappen"), "3");
}

TEST_F(LobbyScreen, APrivateLineIsNotShownOnAThirdClientAndLeaveEnds)
{
    menu_OwnHost.record[38] = 3;
    bool chatted = false, left = false;
    s_frameScript = [&](int f) {
        pumpFrame();
        if (f == 1) {
            settings(3, {ownId, 77, 88});
            joins(5, 77, 0, "Otto", 1);
            joins(6, 88, 0, "Ida", 2);
        }
        const std::string list = windowTexts(1);
        if (!chatted && list.find("Otto") != std::string::npos && list.find("Ida") != std::string::npos) {
            chats(5, 77, 88, "nur fuer Ida");
            chats(5, 77, ownId, "nur fuer Anna");
            chats(6, 88, 0, "an alle %s$C{");
            chatted = true;
        }
        const std::string chat = windowTexts(5);
        if (!left && chat.find("an alle") != std::string::npos) {
            EXPECT_EQ(chat.find("nur fuer Ida"), std::string::npos) << chat;
            EXPECT_NE(chat.find("nur fuer Anna"), std::string::npos) << chat;
            EXPECT_NE(chat.find("an alle ?s?C?"), std::string::npos) << chat;
            clickObject(button(8, 0));
            left = true;
        }
    };
    EXPECT_EQ(newgame_PlayerSetup(), -1);
    EXPECT_TRUE(left) << "the chat lines never arrived";
}

}  // namespace
