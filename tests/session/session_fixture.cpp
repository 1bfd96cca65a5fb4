/*
 * Drives whole game sessions without a player by hooking into the main loop. SetUp makes a
 * temporary game folder, resets the spine's globals and installs the callbacks: step ends turns on
 * schedule, box answers message boxes, and recordPay notes payments before passing them on. A test
 * then writes a start file, adjusts the static settings and calls main_Session, and the callbacks
 * fill the static lists it reads afterwards. Settings and lists are static because the callbacks
 * are plain functions with no fixture object, so SetUp must reset them for each test.
 */
#include "tests/session/session_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/new_player.h"
#include "app/options.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "app/spine_session.h"
#include "base/input.h"
#include "base/vfs.h"
#include "units/d2.v1/d2_input.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "platform/msgbox.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_owners.h"
#include "tests/support/worldsetup_town.h"
#include "town/lc_townview.h"
#include "world/cm_exec.h"
#include "world/cm_money.h"
#include "world/cm_record.h"
#include "world/eval_price.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"
#include "world/init_stadt.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/save/ls_file.h"

int SessionTest::s_framesPerTurn = 2;
int SessionTest::s_stopAtTurn = 0;
int SessionTest::s_turns = 0;
int SessionTest::s_frames = 0;
std::vector<int32_t> SessionTest::s_turnRounds;
std::vector<int32_t> SessionTest::s_turnMoney;
std::vector<uint8_t> SessionTest::s_turnModes;
std::vector<SessionPayment> SessionTest::s_payments;
std::vector<std::string> SessionTest::s_boxes;
void (*SessionTest::s_onTurn)(int) = nullptr;

namespace {

// The executor that was in the table before recordPay took its place; SetUp fills it and TearDown
// puts it back.
cm_Executor s_pay = nullptr;

// Notes the payment before the real executor runs, so the list holds what was asked for, whatever
// result the executor returns.
int recordPay(cm_Command* r, cm_CmdStatus* st)
{
    // The field at 20 is the payer, and -1 means nobody. Payments between persons are passed on
    // without being noted.
    if (cm_I32(r, 20) == -1)
        SessionTest::s_payments.push_back({cm_I32(r, 16), cm_I32(r, 29)});
    return s_pay(r, st);
}

// True only while the town view is the innermost running loop; a loop opened on top of it pauses
// the frame count.
bool inTurn()
{
    const MasterState& m = main_Master;
    return m.depth > 0 && m.loopStack[m.depth] == master_Loop(lc_RunTownView);
}

// Counts the turn's frames and ends the turn (or the session) on schedule.
void step(int stepNo, const char*)
{
    // The hook is called with different step numbers; counting just one of them keeps s_frames
    // from rising at the others.
    if (stepNo != 7)
        return;
    // The morning scroll is confirmed at once.
    if (main_Master.depth > 0 && main_Master.loopStack[main_Master.depth] == master_Loop(main_TurnStart))
        d2_ClickedGraphic = 2;
    // Once the round end is requested, later frames must not count, or the same turn would be
    // entered in the lists twice.
    if (!inTurn() || main_Spine.roundOver || main_Spine.roundEndRequested)
        return;
    // Frame 0 opens the turn. With s_framesPerTurn at 2, this call raises the count to 1 and
    // returns below; the next raises it to 2 and ends the turn.
    if (SessionTest::s_frames++ == 0) {
        ++SessionTest::s_turns;
        SessionTest::s_turnRounds.push_back(main_Spine.roundNumber);
        SessionTest::s_turnModes.push_back(main_Spine.modeByte);
        const Spieler* p = AktSpieler < GM_MAX_SPIELER ? &SpielerTab[AktSpieler] : nullptr;
        SessionTest::s_turnMoney.push_back(p ? eval_GetGeld(p) : -1);
        if (SessionTest::s_onTurn)
            SessionTest::s_onTurn(SessionTest::s_turns);
    }
    if (SessionTest::s_frames < SessionTest::s_framesPerTurn)
        return;
    SessionTest::s_frames = 0;
    // A stop turn of 0 means no limit, so each turn then ends with a round end request.
    if (SessionTest::s_stopAtTurn && SessionTest::s_turns >= SessionTest::s_stopAtTurn) {
        main_Spine.sessionStop = 1;
        main_FindLoop(main_Session);
    } else {
        main_Spine.roundEndRequested = 1;
    }
}

// Answers at once with the style's default, so no box waits for input; a null text is kept as an
// empty entry.
int box(const char* text, const char*, unsigned style)
{
    SessionTest::s_boxes.push_back(text ? text : "");
    return box_DefaultAnswer(style);
}

void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

}  // namespace

void SessionTest::SetUp()
{
    ASSERT_TRUE(ws_OpenModel());
    main_InstallCommandHooks();
    main_InstallHudHooks();
    he_InstallHooks();
    he_ClearApEvents();
    he_ClearNotices();
    svt_Install();
    main_ResetFrameState();
    main_Spine = SpineState{};
    main_Start = StartSettings{};
    std::snprintf(main_Start.town, sizeof main_Start.town, "Testdorf");
    opt_Settings.difficulty = 2;
    opt_Settings.hints = 0;
    root = pw_TempFolder("session");
    std::snprintf(main_Start.gfxPath, sizeof main_Start.gfxPath, "%s", root.c_str());
    init_SetGfxPath(root.c_str());
    vfs_init(root.c_str(), VFS_MODE_KEEPCASE);
    std::filesystem::create_directories(root + "gamedata/saves");
    writeFile(root + "gamedata/cities/Testdorf.ini", "[A - ALLGEMEIN]\nStadtname=Testdorf\nWaehrung=ob_GELD\n");
    init_Spiel = InitSpiel{};
    main_NewPlayer = NewPlayerRecord{};
    main_SaveGamePath[0] = 0;
    main_SessionHooks.sleepMs = [](uint32_t) {};
    // The original must be read before recordPay is installed, or recordPay would end up calling
    // itself without end.
    s_pay = cm_ExecTable[CM_PAY_CHECKED];
    cm_SetExecutor(CM_PAY_CHECKED, recordPay);
    s_framesPerTurn = 2;
    s_stopAtTurn = 0;
    s_turns = s_frames = 0;
    s_turnRounds.clear();
    s_turnMoney.clear();
    s_turnModes.clear();
    s_payments.clear();
    s_boxes.clear();
    s_onTurn = nullptr;
    main_StepHook = step;
    box_SetHook(box);
    AktSpieler = GM_NO_SPIELER;
}

// Takes the callbacks out first, so none of them fires during the clearing that follows, and
// removes the folder last, after the file layer is closed.
void SessionTest::TearDown()
{
    main_StepHook = nullptr;
    box_SetHook(nullptr);
    cm_SetExecutor(CM_PAY_CHECKED, s_pay);
    in_Key = 0;
    main_StopServer();
    main_ResetFrameState();
    main_Spine = SpineState{};
    svt_Remove();
    vfs_exit(0);
    init_SetGfxPath(nullptr);
    gm_Exit();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

// Saves the town and then clears the model, so whatever a session finds in it must have come from
// the file.
void SessionTest::writeStartFile(int humans)
{
    WsTownOptions o;
    o.menschen = humans;
    ASSERT_TRUE(ws_BuildTown(o));
    Jetzt = GameTime{0, 6, 0, 0};
    ASSERT_EQ(ls_SaveGame("gamedata/cities/Testdorf.CTY", "city", 2), 1) << cmt_TakeLog();
    gm_ClearGebaeude();
    gm_ClearObjekte();
    gm_ClearSpieler();
}

void SessionTest::newPlayer()
{
    NewPlayerRecord& n = main_NewPlayer;
    n = NewPlayerRecord{};
    n.age = 18;
    n.profession = 18;
    n.fatherProfession = 51;
    n.motherProfession = 24;
    n.crest = 1434;
    std::snprintf(n.firstName, sizeof n.firstName, "Ulrich");
    std::snprintf(n.familyName, sizeof n.familyName, "Brenner");
    n.talents[0] = 42;
}
