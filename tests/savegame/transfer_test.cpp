#include "tests/savegame/save_fixture.h"
#include "tests/support/lockstep.h"
#include "units/net/tcpstream.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"

namespace {

// What the wrapped executors and the sleep hook record. It stands outside the fixture because
// those lambdas capture nothing.
std::vector<std::vector<uint8_t>> s_blocks;
std::vector<int32_t> s_lengths;
std::vector<int> s_pausesAfter;
// cm_RequCount just before a send. The entries of s_pausesAfter count from here, so a test that
// checks them sets it first.
int32_t s_requBase;
int s_waits;
cm_Executor s_exLoadBuf, s_exLoadBufData;

class NetTransfer : public SaveTest {
protected:
    void SetUp() override
    {
        SaveTest::SetUp();
        s_blocks.clear();
        s_lengths.clear();
        s_pausesAfter.clear();
        // Taken after the base set-up, so the wrappers pass on to whatever executors that left in
        // the table.
        s_exLoadBuf = cm_ExecTable[CM_LOAD_BUF];
        s_exLoadBufData = cm_ExecTable[CM_LOAD_BUF_DATA];
        cm_SetExecutor(CM_LOAD_BUF, [](cm_Command* r, cm_CmdStatus* st) {
            s_lengths.push_back(cm_I32(r, 16));
            return s_exLoadBuf(r, st);
        });
        // A block's 128 bytes start at offset 16 of the record, where the length command holds its
        // number.
        cm_SetExecutor(CM_LOAD_BUF_DATA, [](cm_Command* r, cm_CmdStatus* st) {
            s_blocks.emplace_back(cm_Bytes(r, 16), cm_Bytes(r, 16) + 128);
            return s_exLoadBufData(r, st);
        });
        // Stands in for the real sleep. After the length command and one block the count is base +
        // 2, which gives 1.
        ls_Hooks.sleepMs = [](int ms) {
            EXPECT_EQ(ms, 15);
            // Blocks taken so far: the requests behind command 8.
            s_pausesAfter.push_back(cm_RequCount - s_requBase - 1);
        };
    }
    // The real executors go back and the connection closes before the base class takes the model
    // down.
    void TearDown() override
    {
        cm_SetExecutor(CM_LOAD_BUF, s_exLoadBuf);
        cm_SetExecutor(CM_LOAD_BUF_DATA, s_exLoadBufData);
        cm_FreeLoadBuf();
        nt_Close();
        lks_ServerClose();
        SaveTest::TearDown();
    }
    // The bytes run from 1 to 251 and are never 0, so file content can be told from zero padding.
    // As 251 is no multiple of 128, neighbouring blocks differ as well. Written without gzip, the
    // file has exactly n bytes.
    void plainFile(const std::string& name, size_t n)
    {
        std::string bytes(n, '\0');
        for (size_t i = 0; i < n; ++i)
            bytes[i] = char(1 + i % 251);
        ASSERT_TRUE(put(name, bytes, false));
    }
    // The model as a receiver of a start file holds it: loaded, with no local player.
    uint64_t receivedDigest(const char* path)
    {
        // This replaces the live model with the file's. The callers build another town afterwards,
        // or an equal digest would prove nothing about the receipt.
        EXPECT_EQ(ls_LoadGame(path, 2), 1);
        for (Spieler& s : SpielerTab)
            if (s.index != GM_NO_SPIELER && s.art == REMOTE_PLAYER)
                s.art = PLAYER;
        return gm_Digest();
    }
};

// The length sent is (length / 128 + 1) * 128. For 1000 bytes that is 8 blocks or 1024 bytes; 1024
// bytes already fill 8 blocks and still get a ninth, 1152; an empty file goes out as one block of
// zeros.
TEST_F(NetTransfer, BlocksArePaddedToWholeBlocksPlusOne)
{
    struct Case {
        size_t length;
        int32_t sent;
    } cases[] = {{1000, 1024}, {1024, 1152}, {1, 128}, {0, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        s_blocks.clear();
        s_lengths.clear();
        plainFile("net/f.bin", c.length);
        s_requBase = cm_RequCount;
        ASSERT_EQ(ls_SendGame("net/f.bin"), 1);
        ASSERT_EQ(s_lengths, std::vector<int32_t>{c.sent});
        ASSERT_EQ(s_blocks.size(), size_t(c.sent / 128));
        int32_t length = 0, filled = 0;
        const uint8_t* buf = cm_GetLoadBuf(&length, &filled);
        ASSERT_NE(buf, nullptr);
        EXPECT_EQ(length, c.sent);
        EXPECT_EQ(filled, c.sent);
        for (int32_t i = 0; i < c.sent; ++i)
            ASSERT_EQ(buf[i], size_t(i) < c.length ? uint8_t(1 + i % 251) : 0) << "byte " << i;
        // Each case must start without the buffer of the one before.
        cm_FreeLoadBuf();
    }
}

// 5000 / 128 is 39, so 40 blocks go out. The pauses lie 16 blocks apart, starting after the first;
// the next would follow block 49, which this file does not reach.
TEST_F(NetTransfer, SenderPausesAfterBlocks1_17_33)
{
    plainFile("net/f.bin", 5000);       // 40 blocks
    s_requBase = cm_RequCount;
    ASSERT_EQ(ls_SendGame("net/f.bin"), 1);
    EXPECT_EQ(s_blocks.size(), 40u);
    EXPECT_EQ(s_pausesAfter, (std::vector<int>{1, 17, 33}));
}

TEST_F(NetTransfer, ReceiverLoadsAStartFileWithoutLocalPlayers)
{
    ASSERT_EQ(SpielerTab[town.spieler].art, REMOTE_PLAYER);
    int32_t spieler = SpielerTab[town.spieler].id;
    ASSERT_EQ(ls_SaveGame("cities/Teststadt.NET", "city", LS_FLAG_SHORT), 1);
    uint64_t expected = receivedDigest("cities/Teststadt.NET");
    ASSERT_TRUE(tt_Build(&town, 42));
    ASSERT_EQ(ls_SendGame("cities/Teststadt.NET"), 1);
    ASSERT_EQ(ls_ReceiveGame(), 1) << cmt_TakeLog();
    // The unary plus makes a copy: EXPECT_EQ binds references, which a field of a packed record
    // does not allow.
    EXPECT_EQ(+(gm_GetSpieler(spieler)->art), PLAYER);
    EXPECT_EQ(gm_Digest(), expected);
    EXPECT_EQ(cm_GetLoadBuf(nullptr, nullptr), nullptr) << "the transfer buffer stays";
}

TEST_F(NetTransfer, ANetworkFileSkipsTheScene)
{
    ASSERT_EQ(ls_SaveGame("network/Spiel.SRV", "Spiel", LS_FLAG_SHORT | LS_FLAG_NET), 1);
    ASSERT_EQ(ls_SendGame("network/Spiel.SRV"), 1);
    // Cleared after saving and sending, so only what the receipt does is counted.
    svt().loads[LS_SEC_SCENE] = svt().checks[LS_SEC_SCENE] = 0;
    ASSERT_EQ(ls_ReceiveGame(), 1) << cmt_TakeLog();
    EXPECT_EQ(svt().loads[LS_SEC_SCENE], 0);
    EXPECT_EQ(svt().checks[LS_SEC_SCENE], 0);
}

// Sending does not look at the kind of file; the receiver refuses it. The refusal must leave the
// model as it was and still free the transfer buffer.
TEST_F(NetTransfer, AFileThatIsNotShortIsRefused)
{
    ASSERT_EQ(ls_SaveGame("saves/full.sav", "x", LS_FLAG_RUNNING), 1);
    ASSERT_EQ(ls_SendGame("saves/full.sav"), 1);
    uint64_t before = gm_Digest();
    cmt_TakeLog();
    EXPECT_EQ(ls_ReceiveGame(), 0);
    EXPECT_TRUE(cmt_LogHas("not a short savegame"));
    EXPECT_EQ(gm_Digest(), before);
    EXPECT_EQ(cm_GetLoadBuf(nullptr, nullptr), nullptr);
}

// 100000 bytes make 782 blocks, and the server is gone before the first is sent. Both calls must
// return 0 and leave no buffer behind.
TEST_F(NetTransfer, ALostConnectionEndsBothWaits)
{
    plainFile("net/f.bin", 100000);
    ASSERT_TRUE(lks_ServerOpen());
    ASSERT_TRUE(lks_Connect());
    lks_ServerClose();
    // A bound for the test only: the waits must end on the lost connection first.
    s_waits = 0;
    cm_Hook.waitStep = [] {
        if (++s_waits > 200000)
            nt_Close();
    };
    EXPECT_EQ(ls_SendGame("net/f.bin"), 0);
    EXPECT_EQ(ls_ReceiveGame(), 0);
    EXPECT_TRUE(cm_IsConnectionLost());
    EXPECT_LT(s_waits, 200000) << "a wait ran on after the connection was lost";
    EXPECT_EQ(cm_GetLoadBuf(nullptr, nullptr), nullptr);
}

// A start file sent through TCP to the server stand-in and back, received by two
// models that held different games before: both hold the same state after.
TEST_F(NetTransfer, TwoModelsReceivingOverTcpAgree)
{
    ASSERT_EQ(ls_SaveGame("cities/Teststadt.NET", "city", LS_FLAG_SHORT), 1);
    uint64_t expected = receivedDigest("cities/Teststadt.NET");
    // Taken while the model still holds the state that receivedDigest loaded, so a mismatch below
    // can be traced to a field and not just to a digest.
    std::vector<LksValue> reference = lks_Snapshot();
    for (uint32_t seed : {11u, 12u}) {
        SCOPED_TRACE(seed);
        cmt_Open();
        ASSERT_TRUE(tt_Build(&town, seed));
        // The town of this seed must differ from the expected state, or the receipt would have
        // nothing to change.
        ASSERT_NE(gm_Digest(), expected);
        ASSERT_TRUE(lks_ServerOpen());
        ASSERT_TRUE(lks_Connect());
        ASSERT_EQ(ls_SendGame("cities/Teststadt.NET"), 1);
        ASSERT_EQ(ls_ReceiveGame(), 1) << cmt_TakeLog();
        EXPECT_EQ(lks_FindDivergence(reference, lks_Snapshot(), "loaded", "received"), "");
        EXPECT_EQ(gm_Digest(), expected);
        nt_Close();
        lks_ServerClose();
    }
}

// A network save loaded into a live session (the resumed game): the records on their way
// and the ones received since stay; the lists in the file were the saving session's.
TEST_F(NetTransfer, ANetworkLoadKeepsTheSessionsCommandLists)
{
    ASSERT_EQ(ls_SaveGame("network/Spiel.SAV", "Spiel", LS_FLAG_RUNNING | LS_FLAG_NET), 1);
    ASSERT_TRUE(lks_ServerOpen());
    ASSERT_TRUE(lks_Connect());
    const int32_t spieler = SpielerTab[town.spieler].id;
    const int32_t before = gm_GetSpieler(spieler)->wirtschaft;
    cm_Command delta = cmt_Delta(spieler, offsetof(Spieler, wirtschaft), 7);
    // Only queued here: it is carried out by the steps after the load. The file was saved with the
    // old value, so the 7 must show up on top of the loaded one.
    const int slot = cm_PutCommand(&delta);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(ls_LoadGame("network/Spiel.SAV", 5), 1) << cmt_TakeLog();
    // Bounded, so a lost request ends in a failed check and not in an endless loop.
    for (int i = 0; i < 2000 && cm_GetCmdState(slot) == CM_PENDING; ++i)
        lks_Step();
    EXPECT_EQ(cm_GetCmdState(slot), CM_SUCCESS) << "the request put before the load was lost";
    const int32_t after = gm_GetSpieler(spieler)->wirtschaft;     // a copy: the record is packed
    EXPECT_EQ(after, before + 7);
    EXPECT_TRUE(cm_IsNetworkGame());
}

}  // namespace
