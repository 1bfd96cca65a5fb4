// The session loop over a written start town: rounds with scripted turn ends,
// the start money, the round limit, a loaded game's first round, the autosave
// and its backup, the server library and the bad inputs.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/options.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/spine_session.h"
#include "base/vfs.h"
#include "platform/paths.h"
#include "tests/session/session_fixture.h"
#include "tests/support/command_layer.h"
#include "world/cm_exec.h"
#include "world/cm_person.h"
#include "world/cm_record.h"
#include "world/cm_session.h"
#include "units/d3/d3_view.h"
#include "world/eval_price.h"
#include "world/gm_hooks.h"
#include "world/gm_spieler.h"
#include "world/main_savestate.h"
#include "world/save/ls_file.h"

namespace {

class SessionLoop : public SessionTest {};

// The turn callback is a plain function pointer and cannot capture, so what it sees is handed to
// the test through these variables.
int32_t s_expected = 0;
int32_t s_playerId = -1;
int s_credits = 0;
int s_difficultySeen = -1;

// Runs inside the turn because the session's end clears the model: afterwards the player's id
// could no longer be looked up. Without a current player the id is -1.
void noteExpected(int)
{
    s_difficultySeen = gm_Hooks.schwierigkeit ? gm_Hooks.schwierigkeit() : -1;
    s_expected = eval_Credits2Geld(s_credits, 0);
    s_playerId = AktSpieler < GM_MAX_SPIELER ? SpielerTab[AktSpieler].id : -1;
}

// Counts the used entries of the person table; an entry whose index is GM_NO_SPIELER is free.
int livePersons()
{
    int n = 0;
    for (const Spieler& s : SpielerTab)
        n += s.index != GM_NO_SPIELER;
    return n;
}

float s_viewAtTurn = 0.0f;

TEST_F(SessionLoop, NewGameRunsThreeRoundsAndEndsCleanly)
{
    writeStartFile();
    newPlayer();
    main_Spine.modeByte = 0x09;
    // Turns 1 and 2 end with a round end request, and turn 3 stops the session, which gives the
    // rounds 1, 2 and 3.
    s_stopAtTurn = 3;
    d3_View.width = d3_View.screenWidth = 640.0f;
    d3_View.height = d3_View.screenHeight = 480.0f;
    s_viewAtTurn = 0.0f;
    s_onTurn = [](int) { s_viewAtTurn = d3_View.width; };
    main_Session();
    // The width is read before the view is reset on the next line. During the turn it should be
    // 640 - 106 = 534, and after the session 640 again.
    const float viewAfter = d3_View.width;
    d3_View = D3View{};
    EXPECT_EQ(s_viewAtTurn, 640.0f - 106.0f) << "the turn sees the town beside the panel's strip";
    EXPECT_EQ(viewAfter, 640.0f) << "the menus get the whole screen back";
    EXPECT_EQ(s_turns, 3);
    EXPECT_EQ(s_turnRounds, (std::vector<int32_t>{1, 2, 3})) << "one turn a round, in order";
    EXPECT_TRUE(main_Spine.sessionStop);
    EXPECT_EQ(livePersons(), 0) << "the session end cleared the model";
}

// Each case runs a one-turn session and looks for exactly one payment from nobody to the player
// with the expected amount. The last case shows that the money switch outranks the difficulty:
// 750000 credits where difficulty 4 alone gives 250.
TEST_F(SessionLoop, StartMoneyFollowsTheDifficultyOrTheMoneySwitch)
{
    struct Case {
        int difficulty, moMoney, credits;
    } cases[] = {{0, 0, 1250}, {2, 0, 750}, {4, 0, 250}, {4, 1, 750000}};
    for (const Case& c : cases) {
        writeStartFile();
        newPlayer();
        main_Spine = SpineState{};
        main_Spine.modeByte = 0x09;
        opt_Settings.difficulty = uint8_t(c.difficulty);
        main_Start.moneyFlag = c.moMoney;
        s_credits = c.credits;
        s_onTurn = noteExpected;
        s_stopAtTurn = 1;
        // SetUp runs once for all cases, so the counters are cleared here. Otherwise the second
        // case would report turn 2, and old payments could count as hits.
        s_turns = s_frames = 0;
        s_payments.clear();
        main_Session();
        ASSERT_EQ(s_turns, 1) << c.credits;
        int hits = 0;
        for (const SessionPayment& p : s_payments)
            hits += p.receiver == s_playerId && p.amount == s_expected;
        EXPECT_EQ(hits, 1) << "difficulty " << c.difficulty << " money switch " << c.moMoney;
        EXPECT_EQ(s_difficultySeen, c.difficulty) << "the model reads the session's difficulty";

    }
}

TEST_F(SessionLoop, The800thPassEndsBeforeItsRound)
{
    writeStartFile();
    newPlayer();
    main_Spine.modeByte = 0x09;
    // Jumps to the end of the range from within the first turn. With no stop turn set, the round
    // end raises the number to 800, and the session finishes by its own limit, leaving sessionStop
    // false.
    s_onTurn = [](int) { main_Spine.roundNumber = 799; };
    main_Session();
    EXPECT_EQ(s_turns, 1) << "round 799 was the last";
    EXPECT_EQ(main_Spine.roundNumber, 800);
    EXPECT_FALSE(main_Spine.sessionStop);
    EXPECT_EQ(livePersons(), 0);
}

std::vector<int32_t> s_apRounds, s_newDayRounds;
cm_Executor s_ap = nullptr, s_sys = nullptr;

// Notes the round in which the command executes, then passes it on; this shows which rounds had a
// round start.
int recordAp(cm_Command* r, cm_CmdStatus* st)
{
    s_apRounds.push_back(main_Spine.roundNumber);
    return s_ap(r, st);
}

int recordSys(cm_Command* r, cm_CmdStatus* st)
{
    // Only messages with 0 in byte 16 are noted as a new day; the others pass through unrecorded.
    if (cm_U8(r, 16) == 0)
        s_newDayRounds.push_back(main_Spine.roundNumber);
    return s_sys(r, st);
}

// Loads the start file as if it were a savegame. The mode byte 0x0a masked with 0x42 gives 0x02 in
// the first turn, and the second turn must show neither bit.
TEST_F(SessionLoop, LoadedGameSkipsItsFirstRoundStartThenPlaysAsNew)
{
    writeStartFile(1);
    std::snprintf(main_SaveGamePath, sizeof main_SaveGamePath, "gamedata/cities/Testdorf.CTY");
    main_Spine.modeByte = 0x0a;
    s_stopAtTurn = 2;
    s_apRounds.clear();
    s_newDayRounds.clear();
    s_ap = cm_ExecTable[CM_ADD_AP];
    s_sys = cm_ExecTable[CM_SYS_MESSAGE];
    cm_SetExecutor(CM_ADD_AP, recordAp);
    cm_SetExecutor(CM_SYS_MESSAGE, recordSys);
    main_Session();
    // The executors go back before the first ASSERT, because a failing one leaves the test at once
    // and would keep the wrappers installed for later tests.
    cm_SetExecutor(CM_ADD_AP, s_ap);
    cm_SetExecutor(CM_SYS_MESSAGE, s_sys);
    ASSERT_EQ(s_turns, 2);
    EXPECT_EQ(s_turnModes[0] & 0x42, 0x02) << "the first turn is the loaded game's";
    EXPECT_EQ(s_turnModes[1] & 0x42, 0x00) << "then 0x02 and 0x40 are cleared";
    for (int32_t r : s_apRounds)
        EXPECT_NE(r, 1) << "no round start in the loaded round";
    EXPECT_FALSE(s_apRounds.empty()) << "the second round starts as in a new game";
    EXPECT_EQ(s_newDayRounds, (std::vector<int32_t>{2})) << "the turn start only in the second round";
    EXPECT_FALSE(std::filesystem::exists(root + "gamedata/saves/Autosave.SAV") &&
                 std::filesystem::exists(root + "gamedata/saves/autosave.bak"));
}

// The starting values here and below are the opposite of, or differ from, what the test expects,
// so a callback that never ran makes it fail.
bool s_backupAtFirst = true, s_saveAtFirst = false;
std::string s_root;

uint16_t s_thumbAtFirst = 0;
int32_t s_slotAtFirst = -1;

// Looks at the folder twice: in turn 1, when there is a save but no older one to keep, and after
// turn 2, when the first autosave must have become the backup.
TEST_F(SessionLoop, AutosaveKeepsABackupOnlyOfAnOldAutosave)
{
    writeStartFile();
    newPlayer();
    // The town's standard thumbnail: pure red.
    {
        std::vector<char> rgb(LS_THUMB_BYTES, 0);
        // Sets the first byte of each three-byte pixel. Full red with no green or blue becomes
        // 0xf800 in a 16-bit pixel with five red bits at the top.
        for (size_t i = 0; i < rgb.size(); i += 3)
            rgb[i] = char(0xff);
        VfsFile* f = vfs_Tfopen("gamedata/cities/standard.scr", "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(vfs_fwrite(rgb.data(), 1, rgb.size(), f), int(rgb.size()));
        vfs_fclose(f);
    }
    // Thumbnail and slot begin with values the autosave must replace, so finding 0xf800 and slot 0
    // proves that it set them.
    std::fill(std::begin(main_Thumbnail), std::end(main_Thumbnail), uint16_t(0));
    main_SaveSlot = 5;
    main_Spine.modeByte = 0x09;
    s_stopAtTurn = 2;
    s_root = root;
    s_onTurn = [](int turn) {
        if (turn != 1)
            return;
        // Reading the last pixel also catches a thumbnail that was filled only in part.
        s_thumbAtFirst = main_Thumbnail[MAIN_THUMB_PIXELS - 1];
        s_slotAtFirst = main_SaveSlot;
        s_saveAtFirst = std::filesystem::exists(path_Resolve((s_root + "gamedata/saves/autosave.sav").c_str()));
        s_backupAtFirst = std::filesystem::exists(path_Resolve((s_root + "gamedata/saves/autosave.bak").c_str()));
    };
    main_Session();
    ASSERT_EQ(s_turns, 2);
    EXPECT_TRUE(s_saveAtFirst) << "the first turn saved";
    EXPECT_FALSE(s_backupAtFirst) << "no backup without an old autosave";
    EXPECT_EQ(s_thumbAtFirst, 0xf800) << "the autosave carries the town's standard thumbnail";
    EXPECT_EQ(s_slotAtFirst, 0) << "the autosave is slot 0";
    const std::string save = path_Resolve((root + "gamedata/saves/autosave.sav").c_str());
    const std::string bak = path_Resolve((root + "gamedata/saves/autosave.bak").c_str());
    ASSERT_TRUE(std::filesystem::exists(bak)) << "the second turn kept the first autosave";
    EXPECT_GT(std::filesystem::file_size(bak), 0u);
}

// A relative setting is joined to the program's folder, with backslashes turned into slashes,
// while an absolute path stays as it is.
TEST_F(SessionLoop, ServerLibraryIsFoundBesideTheProgramOnly)
{
    path_SetProgramDir("/opt/ostrand");
    struct Case {
        const char* setting;
        const char* path;
    } cases[] = {
        {"", "/opt/ostrand/libserver.so"},
        {"libserver.so", "/opt/ostrand/libserver.so"},
        {"server\\libserver.so", "/opt/ostrand/server/libserver.so"},
        {"/srv/lib/libserver.so", "/srv/lib/libserver.so"},
    };
    for (const Case& c : cases) {
        std::snprintf(main_Start.serverPath, sizeof main_Start.serverPath, "%s", c.setting);
        char out[512];
        main_ServerLibraryPath(out, sizeof out);
        EXPECT_STREQ(out, c.path) << c.setting;
    }
    // The program folder is global, so it is reset for the tests that follow.
    path_SetProgramDir(nullptr);
}

// Runs a library that cannot be loaded and then one whose Init returns 0. Both must end the same
// way, with no turn played and no library left loaded.
TEST_F(SessionLoop, AMissingOrRefusingServerReturnsToTheMenu)
{
    const std::string mark = root + "exit.mark";
    setenv("OST_SESSION_EXIT_MARK", mark.c_str(), 1);
    const char* libraries[] = {"/nonexistent/libserver.so", OST_REFUSING_SERVER};
    for (const char* lib : libraries) {
        std::snprintf(main_Start.serverPath, sizeof main_Start.serverPath, "%s", lib);
        main_Spine = SpineState{};
        main_Spine.modeByte = 0x15;
        // Set beforehand so that the test shows the failure clearing it; a repeat left on would
        // ask for another session.
        main_Spine.sessionRepeat = 1;
        main_Master.flagWord = 0;
        main_Session();
        EXPECT_EQ(main_Master.flagWord, 0x66087u) << lib << ": the failure box's flag word";
        EXPECT_TRUE(main_Spine.sessionStop) << lib;
        EXPECT_FALSE(main_Spine.sessionRepeat) << lib;
        EXPECT_FALSE(main_ServerLoaded()) << lib;
        EXPECT_EQ(s_turns, 0);
    }
    // The mark file is opened for appending, so a second Exit call would leave a second line. One
    // line also shows that the missing library added nothing.
    std::ifstream in(mark);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "exit\n") << "the refusing library got Exit before it was freed";
    unsetenv("OST_SESSION_EXIT_MARK");
}

TEST_F(SessionLoop, DamagedSavegameEndsTheSession)
{
    writeStartFile(1);
    const std::string path = root + "gamedata/saves/broken.sav";
    {
        // The inner block closes the stream, so the bytes are on disk before the session opens the
        // file.
        std::ofstream out(path, std::ios::binary);
        out << "ZELME-not-a-savegame";
    }
    std::snprintf(main_SaveGamePath, sizeof main_SaveGamePath, "gamedata/saves/broken.sav");
    main_Spine.modeByte = 0x0a;
    main_Session();
    // The log is searched for the box's call, since this failure has to be reported to the player
    // before the session ends.
    EXPECT_NE(cmt_TakeLog().find("hud_MessageBox()"), std::string::npos) << "a box told of the savegame";
    EXPECT_TRUE(main_Spine.sessionStop);
    EXPECT_EQ(s_turns, 0);
    EXPECT_EQ(livePersons(), 0) << "the session end ran";
}

// Unlike a damaged savegame, a start file that cannot be read ends the whole process, so the
// session must run in a child process.
TEST_F(SessionLoop, UnreadableStartFileEndsTheProgramByTheFatalPath)
{
    writeStartFile();
    {
        std::ofstream out(root + "gamedata/cities/Testdorf.CTY", std::ios::binary | std::ios::trunc);
        out << "broken";
    }
    newPlayer();
    main_Spine.modeByte = 0x09;
    // In this style the child starts the test program anew and repeats the test up to EXPECT_EXIT,
    // so it builds its own folder and broken file.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(main_Session(), ::testing::ExitedWithCode(15), "FATAL ERROR.*town start file.*Testdorf");
}

}  // namespace
