// The server thread from Init to Exit in this process: the lobby's announcements, the
// game start with status and player-number records, the host's upload, the relay of the
// game file to every player and the status 4 once every player has sent a command.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "server/srv_lobby.h"
#include "server/srv_thread.h"
#include "tests/server/srv_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/free_port.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_writer.h"
#include "world/cm_queue.h"
#include "world/save/ls_file.h"

namespace {

namespace fs = std::filesystem;

int bindUdp(int* port)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        return -1;
    *port = ntohs(a.sin_port);
    return fd;
}

// The next announcement whose player count is `connected` (earlier ones are passed).
bool announcement(int fd, int connected, srv_SetupRecord* out)
{
    for (int i = 0; i < 50; ++i) {
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, 5000) != 1)
            return false;
        uint8_t b[256];
        ssize_t n = recv(fd, b, sizeof b, 0);
        if (n != SRV_SETUP_SIZE)
            return false;
        srv_UnpackSetup(b, out);
        if (out->connected == connected)
            return true;
    }
    return false;
}

// The next record of the type, passing others (lobby records and the like).
bool receiveType(SrvPeer& peer, int type, cm_Command* out)
{
    for (int i = 0; i < 20000; ++i) {
        if (!peer.Receive(out))
            return false;
        if (out->type == type)
            return true;
    }
    return false;
}

TEST(SrvLibrary, AnnouncesTheLobbyThenStartsAndPassesTheGameOnToEveryPlayer)
{
    cmt_Open();
    std::string folder = pw_TempFolder("srv_thread");
    fs::create_directories(folder + "data");
    ASSERT_TRUE(ProtoFiles::standard().write(folder + "data/"));
    int udpPort = 0;
    int udp = bindUdp(&udpPort);
    ASSERT_GE(udp, 0);
    int port = tp_FreeLoopbackPort(SOCK_STREAM);
    ASSERT_GT(port, 0);
    std::string ini = folder + "game.ini";
    std::ofstream(ini) << "[Config]\nPort=" << port << "\n[General]\nGamePath=" << folder
                       << "\n[Network]\nBroadcast=127.0.0.1\n";
    srv_ThreadOptions o;
    o.announcePort = udpPort;
    o.startPauseMs = 0;
    o.listenAddress = "127.0.0.1";
    o.iniPath = ini.c_str();
    srv_SetThreadOptions(o);
    uint8_t setup[SRV_SETUP_SIZE] = {1, 0, 1, 0, 106, 0};
    setup[38] = 2;
    setup[39] = 5;      // rewritten by the server
    ASSERT_EQ(srv_Init(setup), 1);
    // Whatever fails below, the thread ends and the settings it took are put back.
    struct Ended {
        ~Ended()
        {
            srv_Exit();
            srv_SetThreadOptions(srv_ThreadOptions{});
            srv_SetBroadcastAddress(nullptr);
        }
    } ended;

    srv_SetupRecord seen{};
    ASSERT_TRUE(announcement(udp, 0, &seen)) << "the first pass announces an empty lobby";
    EXPECT_EQ(seen.mode, SRV_SETUP_NEW);
    EXPECT_EQ(seen.expected, 2);

    SrvPeer peer[2];
    for (int k = 0; k < 2; ++k) {
        SrvPeer& p = peer[k];
        p.pumps = false;
        ASSERT_TRUE(p.Connect(port));
        cm_Command hs = srvt_Record(CM_START_MARKER);
        cm_SetI32(&hs, 16, CM_START_MARKER_VALUE);
        ASSERT_TRUE(p.Send(hs));
        cm_Command answer;
        ASSERT_TRUE(receiveType(p, CM_START_MARKER, &answer));
        EXPECT_EQ(cm_I32(&answer, 24), k == 0 ? 1 : 2) << "role of player " << k;
        int32_t id = cm_I32(&answer, 20);
        cm_Command join = srvt_Lobby(LB_JOIN);
        cm_SetI32(&join, 20, id);
        ASSERT_TRUE(p.Send(join));
        cm_Command ready = srvt_Lobby(LB_READY);
        cm_SetI32(&ready, 20, id);
        cm_SetI32(&ready, 24, 1);
        ASSERT_TRUE(p.Send(ready));
    }
    ASSERT_TRUE(announcement(udp, 2, &seen)) << "the complete lobby is announced at once";

    // Status and player number, the host's game source first.
    for (int k = 0; k < 2; ++k) {
        cm_Command status, number;
        ASSERT_TRUE(receiveType(peer[k], CM_GAME_FLAGS, &status)) << k;
        EXPECT_EQ(cm_U8(&status, 16), k == 0 ? SRV_STATUS_GAME_SOURCE : SRV_STATUS_PLAYER) << k;
        ASSERT_TRUE(receiveType(peer[k], CM_SYS_MESSAGE, &number)) << k;
        EXPECT_EQ(cm_U8(&number, 16), 7);
        EXPECT_EQ(cm_I32(&number, 17), k);
    }

    // The host's upload: a written start file in pieces of 128.
    SvwFile file(LS_VERSION);
    file.standard(LS_FLAG_SHORT);
    srvt_RealOffices(&file);
    std::vector<uint8_t> bytes = file.b;
    bytes.resize((bytes.size() / 128 + 1) * 128, 0);
    cm_Command length = srvt_Record(CM_LOAD_BUF);
    cm_SetI32(&length, 16, int32_t(bytes.size()));
    ASSERT_TRUE(peer[0].Send(length));
    for (size_t at = 0; at < bytes.size(); at += 128) {
        cm_Command piece = srvt_Record(CM_LOAD_BUF_DATA);
        std::memcpy(cm_Bytes(&piece, 16), bytes.data() + at, 128);
        ASSERT_TRUE(peer[0].Send(piece));
    }
    // Every player, the host too, receives the same bytes back.
    for (int k = 0; k < 2; ++k) {
        cm_Command r;
        ASSERT_TRUE(receiveType(peer[k], CM_LOAD_BUF, &r)) << k;
        EXPECT_EQ(cm_I32(&r, 16), int32_t(bytes.size()));
        std::vector<uint8_t> got;
        while (got.size() < bytes.size()) {
            ASSERT_TRUE(peer[k].Receive(&r)) << k << " after " << got.size();
            ASSERT_EQ(r.type, CM_LOAD_BUF_DATA);
            got.insert(got.end(), cm_Bytes(&r, 16), cm_Bytes(&r, 16) + 128);
        }
        EXPECT_TRUE(got == bytes) << "player " << k << " got other bytes";
    }
    // The status 4 follows once both have sent their first command.
    for (int k = 0; k < 2; ++k)
        ASSERT_TRUE(peer[k].Send(srvt_Record(CM_NOP)));
    for (int k = 0; k < 2; ++k) {
        cm_Command r;
        ASSERT_TRUE(receiveType(peer[k], CM_GAME_FLAGS, &r)) << k;
        EXPECT_EQ(cm_U8(&r, 16), SRV_STATUS_GAME_READY);
    }
    EXPECT_EQ(srv_Phase(), SRV_PHASE_GAME);
    EXPECT_EQ(srv_Exit(), 0);
    EXPECT_EQ(srv_Phase(), SRV_PHASE_ENDED);
    EXPECT_TRUE(peer[0].ClosedByServer()) << "the stop closes the connections";
    close(udp);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
