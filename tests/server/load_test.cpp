// The game file read into the server's model by the savegame's own readers: written
// start files of several versions and flags, uploaded piece by piece as the host sends
// them, and files the server must refuse without touching its model.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "server/srv_clock.h"
#include "server/srv_conn.h"
#include "server/srv_exec.h"
#include "server/srv_execute.h"
#include "server/srv_thread.h"
#include "server/srv_upload.h"
#include "tests/server/srv_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/save_owners.h"
#include "tests/support/save_writer.h"
#include "tests/support/tiny_town.h"
#include "tools/writers/proto_writer.h"
#include "world/cm_exec.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gv_friedhof.h"
#include "world/init_city.h"
#include "world/save/ls_file.h"
#include "world/save/ls_hooks.h"
#include "platform/bytes.h"

namespace {

class SrvLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmt_Open();
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 77));
        ls_Hooks = LsHooks{};
        srv_SetGameReader(nullptr);
        srv_FreeLoadBuf();
        srv_ResetExecution();
    }
    void TearDown() override
    {
        srv_FreeLoadBuf();
        srv_Conn(0)->flags = 0;
        ls_Hooks = LsHooks{};
        gm_Exit();
    }
    // Uploads the bytes as the host does: whole pieces of 128, the last one padded.
    void Upload(const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> padded = bytes;
        padded.resize((bytes.size() / 128 + 1) * 128, 0);
        srv_Conn(0)->flags = SRV_USED | SRV_GAME_SOURCE;
        cm_Command l = cmt_Record(CM_LOAD_BUF);
        cm_SetI32(&l, 16, int32_t(padded.size()));
        ASSERT_EQ(srv_Upload(0, &l), 0);
        for (size_t at = 0; at < padded.size(); at += 128) {
            cm_Command p = cmt_Record(CM_LOAD_BUF_DATA);
            std::memcpy(cm_Bytes(&p, 16), padded.data() + at, 128);
            ASSERT_EQ(srv_Upload(0, &p), 0);
        }
        EXPECT_FALSE(srv_Conn(0)->flags & SRV_GAME_SOURCE) << "upload complete";
    }
    TinyTown town;
};

TEST_F(SrvLoad, AWrittenStartFileFillsTheServersModelAndCounters)
{
    SvwFile f(LS_VERSION);
    f.standard(LS_FLAG_SHORT);
    Upload(f.b);
    cmt_TakeLog();
    ASSERT_EQ(srv_LoadGameFromBuf(), 1) << cmt_TakeLog();
    // The player of kind 6 in the file is a human of another machine here.
    Spieler* player = gm_GetSpieler(501);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->art, RELATIVE_PLAYER);
    Spieler* stadt = gm_GetSpieler(500);
    ASSERT_TRUE(stadt);
    EXPECT_EQ(stadt->art, 10);
    EXPECT_TRUE(gm_GetObjekt(601));
    EXPECT_TRUE(gm_GetGebaeude(650));
    EXPECT_EQ(NaechsteId, 1000);
    EXPECT_EQ(srv_GameTime.tag, 5);
    EXPECT_EQ(srv_GameTime.stunde, 6);
    EXPECT_EQ(srv_NextEventId, 77);
    EXPECT_EQ(srv_NextCutsceneId, 9);
    EXPECT_EQ(srv_NextCrimeId, 1000123);
    EXPECT_EQ(srv_LoadFlags, LS_FLAG_SHORT);
}

// A resumed game names no sender's person (no person commands run): the saving
// machine's player still counts as a human, so his answer to the save request passes.
TEST_F(SrvLoad, TheSavingMachinesPlayerMayAnswerASaveRequest)
{
    SvwFile f(LS_VERSION);
    f.standard(LS_FLAG_SHORT);
    Upload(f.b);
    ASSERT_EQ(srv_LoadGameFromBuf(), 1) << cmt_TakeLog();
    cm_SetServerRules(true);
    for (const auto& c : {std::pair<int32_t, bool>{501, true}, {500, false}}) {
        cm_Command r = cm_Blank(CM_SYS_MESSAGE);
        r.slot = -1;
        r.sender = 0;
        cm_SetU8(&r, 16, 16);
        cm_SetI32(&r, 17, c.first);
        r.length = uint16_t(cm_WireLength(&r));
        cmt_TakeLog();
        EXPECT_EQ(srv_Execute(&r, nullptr) == 0, c.second) << "person " << c.first << ": " << cmt_TakeLog();
    }
    cm_SetServerRules(false);
}

TEST_F(SrvLoad, TheOfficesAreReadWhenTheirOwnerIsThereAndLeftUnreadWhenNot)
{
    SvwFile f(LS_VERSION);
    f.standard(LS_FLAG_SHORT);
    // Without an owner nothing reads the blob; with one it is read as written.
    Upload(f.b);
    ASSERT_EQ(srv_LoadGameFromBuf(), 1);
    svt_Install();
    svt().loads[LS_SEC_AEMTER] = 0;
    srv_FreeLoadBuf();
    Upload(f.b);
    EXPECT_EQ(srv_LoadGameFromBuf(), 1);
    EXPECT_EQ(svt().loads[LS_SEC_AEMTER], 1);
    EXPECT_EQ(svt().loads[LS_SEC_SCENE], 0) << "the scene is never read on the server";
    svt_Remove();
}

TEST_F(SrvLoad, FilesOfTheWrongFlagOrVersionAreRefusedAndTheModelStaysAsItWas)
{
    struct Case {
        int32_t version;
        uint8_t flags;
        int loaded;
        const char* log;
    };
    const Case cases[] = {
        {LS_VERSION, LS_FLAG_SHORT | LS_FLAG_NET, 1, nullptr},
        {65600, LS_FLAG_SHORT, 1, nullptr},         // before the offices entered the short part
        {LS_VERSION, 0, 0, "refused"},              // not sent for a network game
        {LS_VERSION, LS_FLAG_NET, 0, "refused"},
        {LS_VERSION + 1, LS_FLAG_SHORT, 0, "refused"},
        {65560, LS_FLAG_SHORT, 0, "header cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " flags " << int(c.flags));
        ASSERT_TRUE(tt_Build(&town, 77));
        uint64_t before = gm_Digest();
        SvwFile f(c.version);
        f.standard(c.flags);
        srv_FreeLoadBuf();
        Upload(f.b);
        cmt_TakeLog();
        EXPECT_EQ(srv_LoadGameFromBuf(), c.loaded);
        std::string log = cmt_TakeLog();
        if (c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
            EXPECT_EQ(gm_Digest(), before) << "a refused header changes nothing";
        }
    }
}

TEST_F(SrvLoad, TheServersInstallReadsAGraveyardWithItsDead)
{
    ProtoFiles protos = ProtoFiles::standard();
    protos.setGeb(73, 29, "FRIEDHOF", 2);
    ASSERT_TRUE(tt_OpenModel(protos));
    ASSERT_TRUE(tt_Build(&town, 77));
    srv_Install();
    // The record of a new graveyard (three old graves) as the client saves it.
    GebaeudeInst* g = gm_NewGebaeude(73, town.stadt);
    ASSERT_NE(gv_Get(g), nullptr);
    std::vector<uint8_t> record(GV_SAVE_MAX);
    record.resize(size_t(gv_Serialise(g, record.data(), GV_SAVE_MAX)));
    by_PutI32(record.data(), 651);
    // The hand-built file holds an empty stand-in there: its four bytes give way.
    SvwContent content;
    content.gebaeude = {{2, 650}, {73, 651}};
    SvwFile f(LS_VERSION);
    f.standard(LS_FLAG_SHORT, 500, content);
    srvt_RealOffices(&f);
    size_t at = 0;
    for (auto& m : f.marks)
        if (m.first == "gebaeude")
            at = m.second + 4 + 2 * 88 + 48 + 16;   // count, the house, its area and words, the graveyard
    ASSERT_GT(at, 0u);
    f.b.erase(f.b.begin() + long(at), f.b.begin() + long(at) + 4);
    f.b.insert(f.b.begin() + long(at), record.begin(), record.end());
    Upload(f.b);
    cmt_TakeLog();
    ASSERT_EQ(srv_LoadGameFromBuf(), 1) << cmt_TakeLog();
    GebaeudeInst* loaded = gm_GetGebaeude(651);
    ASSERT_NE(loaded, nullptr);
    std::vector<uint8_t> back(GV_SAVE_MAX);
    back.resize(size_t(gv_Serialise(loaded, back.data(), GV_SAVE_MAX)));
    EXPECT_EQ(back, record);
    ls_Hooks = LsHooks{};
}

TEST_F(SrvLoad, ACutOrEmptyFileIsRefusedWithALogLine)
{
    SvwFile f(LS_VERSION);
    f.standard(LS_FLAG_SHORT);
    size_t persons = 0;
    for (auto& m : f.marks)
        if (m.first == "spieler")
            persons = m.second;
    ASSERT_GT(persons, 0u);
    std::vector<uint8_t> cut(f.b.begin(), f.b.begin() + long(persons) + 40);
    Upload(cut);
    cmt_TakeLog();
    EXPECT_EQ(srv_LoadGameFromBuf(), 0);
    EXPECT_TRUE(cmt_LogHas("srv_LoadGameFromBuf(): the game file cannot be read"));

    // An empty file completes the upload at once and is refused by the load, so it
    // is never passed on.
    srv_FreeLoadBuf();
    srv_Conn(0)->flags = SRV_USED | SRV_GAME_SOURCE;
    cm_Command l = cmt_Record(CM_LOAD_BUF);
    cm_SetI32(&l, 16, 0);
    ASSERT_EQ(srv_Upload(0, &l), 0);
    EXPECT_FALSE(srv_Conn(0)->flags & SRV_GAME_SOURCE);
    cmt_TakeLog();
    EXPECT_EQ(srv_LoadGameFromBuf(), 0);
    EXPECT_TRUE(cmt_LogHas("srv_LoadGameFromBuf(): an empty game file"));
}

class HostileNumbers : public SrvLoad {};

// A host's upload with numbers that would overflow in the server's model or at its
// relay: refused with a log line (the server then ends the game, it never runs on it).
TEST_F(HostileNumbers, AnUploadWithACrestHeadIconOrDayOutOfRangeIsRefused)
{
    struct Case {
        const char* what;
        int32_t wappen, kopfIcon, day;
        const char* log;
    };
    const Case cases[] = {
        {"crest INT_MAX", INT32_MAX, 0, 5, "crest"},
        {"head icon INT_MAX", 2, INT32_MAX, 5, "head icon"},
        {"day INT_MAX", 2, 0, INT32_MAX, "day"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SvwContent content;
        content.spieler = svw_StandardPersons();
        content.spieler[1].wappen = c.wappen;
        content.spieler[1].kopfIcon = c.kopfIcon;
        SvwFile f(LS_VERSION);
        f.standard(LS_FLAG_SHORT, 500, content);
        by_PutI32(f.b.data() + 47, c.day);
        srv_FreeLoadBuf();
        Upload(f.b);
        cmt_TakeLog();
        EXPECT_EQ(srv_LoadGameFromBuf(), 0);
        EXPECT_TRUE(cmt_LogHas(c.log)) << cmt_TakeLog();
    }
}

}  // namespace
