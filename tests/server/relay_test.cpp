// The game file's upload, load and relay, and the library's thread ending in any phase.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "server/srv_thread.h"
#include "server/srv_upload.h"
#include "tests/server/srv_fixture.h"
#include "tests/support/command_layer.h"

namespace {

// Two connected players in slots 0 and 1. Slot 0 is the host: it uploads the game file and, like
// slot 1, waits to receive it.
class SrvRelay : public SrvTest {
protected:
    void SetUp() override
    {
        SrvTest::SetUp();
        srv_FreeLoadBuf();
        // The tests address the connections by the literal numbers 0 and 1, so the order of
        // acceptance is checked here.
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(GameSlot(peer[i]), i);
        // Added only after GameSlot, which assigns the flags outright and would wipe these.
        srv_Conn(0)->flags |= SRV_GAME_SOURCE | SRV_NEEDS_GAME;
        srv_Conn(1)->flags |= SRV_NEEDS_GAME;
    }
    void TearDown() override
    {
        srv_FreeLoadBuf();
        // The reader is a local variable of the test that set it and is gone by now, so the server
        // must not keep its address.
        srv_SetGameReader(nullptr);
        SrvTest::TearDown();
    }
    cm_Command Length(int32_t n)
    {
        cm_Command r = srvt_Record(CM_LOAD_BUF);
        cm_SetI32(&r, 16, n);
        return r;
    }
    cm_Command Piece(uint8_t fill)
    {
        cm_Command r = srvt_Record(CM_LOAD_BUF_DATA);
        std::memset(cm_Bytes(&r, 16), fill, 128);
        return r;
    }
    SrvPeer peer[2];
};

TEST_F(SrvRelay, LengthsAHostCannotSendAreRefusedAndChangeNothing)
{
    // A valid announcement first, so there is a buffer and a length that each bad one could
    // damage.
    cm_Command ok = Length(256);
    ASSERT_EQ(srv_Upload(0, &ok), 0);
    uint8_t* held = srv_LoadBuf;
    // Negative, not a multiple of 128 (100 and 129), beyond the limit, and 0x7fffff80, the largest
    // multiple of 128 that fits in 32 signed bits.
    const int32_t bad[] = {-128, -1, 100, 129, int32_t(SRV_LOAD_MAX) + 128, 0x7fffff80};
    for (int32_t n : bad) {
        cmt_TakeLog();
        cm_Command r = Length(n);
        // srv_Upload returns 0 for a refused length as well; the refusal shows only in the log and
        // in the unchanged state.
        ASSERT_EQ(srv_Upload(0, &r), 0);
        EXPECT_TRUE(srvt_LogHas("srv_Upload(): game file length")) << n;
        EXPECT_EQ(srv_LoadLength, 256u) << n;
        EXPECT_EQ(srv_LoadBuf, held) << n;
    }
    // A piece beyond the length is not stored.
    cm_Command a = Piece(1), b = Piece(2), c = Piece(3);
    // The first piece fills bytes 0 to 127, the second 128 to 255. Only then is the length of 256
    // reached and the source flag dropped; a third would begin at 256.
    srv_Upload(0, &a);
    EXPECT_TRUE(srv_Conn(0)->flags & SRV_GAME_SOURCE);
    srv_Upload(0, &b);
    EXPECT_FALSE(srv_Conn(0)->flags & SRV_GAME_SOURCE) << "upload complete";
    cmt_TakeLog();
    srv_Upload(0, &c);
    EXPECT_TRUE(srvt_LogHas("beyond the announced length"));
    EXPECT_EQ(srv_LoadReceived, 256u);
    EXPECT_EQ(srv_LoadBuf[255], 2);
}

TEST_F(SrvRelay, AFileOf256BytesReachesEveryPlayerHostTooAsOneLengthAndTwoPieces)
{
    cm_Command l = Length(256), a = Piece(7), b = Piece(9);
    srv_Upload(0, &l);
    srv_Upload(0, &a);
    srv_Upload(0, &b);
    int failed = 0;
    // The file goes out over several passes, until srv_RelayPass reports that it is done. The
    // limit of 10 keeps a relay that never finishes from hanging the test.
    for (int pass = 0; pass < 10 && !srv_RelayPass(&failed); ++pass)
        ASSERT_EQ(failed, 0);
    for (int s = 0; s < 2; ++s) {
        std::vector<cm_Command> got = srvt_Queued(s);
        ASSERT_EQ(got.size(), 3u) << "slot " << s;
        EXPECT_EQ(got[0].type, CM_LOAD_BUF);
        EXPECT_EQ(cm_I32(&got[0], 16), 256);
        EXPECT_EQ(got[1].type, CM_LOAD_BUF_DATA);
        // The last byte of the first piece and the first byte of the second: together they show
        // that the pieces are in order and whole at the seam.
        EXPECT_EQ(cm_U8(&got[1], 16 + 127), 7);
        EXPECT_EQ(cm_U8(&got[2], 16), 9);
        EXPECT_EQ(got[2].sender, CM_SENDER_SERVER);
        EXPECT_FALSE(srv_Conn(s)->flags & SRV_NEEDS_GAME);
    }
}

// The reader consists of plain functions, so the test hands them its values through globals.
int32_t g_version;
uint8_t g_flags;
int fakeHeader(VfsFile*, int32_t* version, uint8_t* flags)
{
    *version = g_version;
    *flags = g_flags;
    return 1;
}
// The body always succeeds, so the result depends on version and flags alone.
int fakeBody(VfsFile*, int32_t)
{
    return 1;
}

TEST_F(SrvRelay, GameFilesOfTheWrongFlagOrVersionAreRefused)
{
    srv_GameReader reader{fakeHeader, fakeBody};
    srv_SetGameReader(&reader);
    // One piece of 128 bytes completes the upload. Its content does not matter, since the fake
    // reader never looks at it.
    cm_Command l = Length(128), a = Piece(0);
    srv_Upload(0, &l);
    srv_Upload(0, &a);
    struct Case {
        int32_t version;
        uint8_t flags;
        int loaded;
    };
    // Versions 65555 to 65624 are accepted, and one step outside either end is refused. With
    // version 65600 in range, flags 0x00 and 0x04 still fail: bit 0x02 is required, while 0x04
    // beside it does no harm.
    const Case cases[] = {{65624, 0x02, 1}, {65555, 0x06, 1}, {65554, 0x02, 0}, {65625, 0x02, 0},
                          {65600, 0x00, 0}, {65600, 0x04, 0}};
    for (const Case& c : cases) {
        g_version = c.version;
        g_flags = c.flags;
        cmt_TakeLog();
        EXPECT_EQ(srv_LoadGameFromBuf(), c.loaded) << c.version << " " << int(c.flags);
        EXPECT_EQ(srvt_LogHas("refused"), c.loaded == 0) << c.version;
    }
}

TEST(SrvLibrary, ExitWithoutInitAndInTheLobbyReturns)
{
    cmt_Open();
    EXPECT_EQ(srv_Exit(), 0);
    EXPECT_FALSE(srv_ThreadStarted());
    srv_ThreadOptions o;
    o.announcePort = 9;                 // discard: nobody listens
    o.listenAddress = "127.0.0.1";
    std::string ini = std::string(::testing::TempDir()) + "/srv_library_game.ini";
    FILE* f = std::fopen(ini.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("[Config]\nPort=0\n[General]\nGamePath=/nowhere/at/all/\n", f);
    std::fclose(f);
    // Only a pointer into the local string, which therefore has to live until the default options
    // are set again at the end.
    o.iniPath = ini.c_str();
    srv_SetThreadOptions(o);
    uint8_t setup[106] = {1, 0, 1, 0, 106, 0};
    setup[38] = 2;
    ASSERT_EQ(srv_Init(setup), 1);
    EXPECT_EQ(srv_Init(setup), 0) << "one thread at a time";
    // The phase changes on the server's thread, so it is polled, for 500 times 10 ms, about 5
    // seconds.
    for (int i = 0; i < 500 && srv_Phase() != SRV_PHASE_LOBBY; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(srv_Phase(), SRV_PHASE_LOBBY);
    EXPECT_EQ(srv_Exit(), 0);
    EXPECT_FALSE(srv_ThreadStarted());
    EXPECT_EQ(srv_Phase(), SRV_PHASE_ENDED);
    srv_SetThreadOptions(srv_ThreadOptions{});
}

}  // namespace
