// The real client on the generated demo data, by input scripts, from the main
// menu to the first autosave of a new game: by the profession list and by the
// full creation (parents, talents, profession, model); the save's header holds
// the names typed into the player form, sex, faith, crest and profession.
// Also: Escape from the character question steps back screen by screen and
// the sixth Escape ends the program.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/vfs.h"
#include "tests/support/client_run.h"
#include "tests/support/proto_writer.h"
#include "world/gm_beruf.h"
#include "world/save/ls_file.h"

namespace {

namespace fs = std::filesystem;

// Main menu to the character question: the town, difficulty and history by
// Enter, the names typed over the form's preset ones (Konrad, Weber from
// game.INI), the second sex and faith, the third crest.
const std::string kToCharacterQuestion = std::string(crun_kToPlayerForm) +
                                         "type Adelheid\n"
                                         "key enter\n"
                                         "wait frames 5\n"
                                         "type Hohenwart\n"
                                         "key enter\n"
                                         "wait frames 5\n" +
                                         crun_kSexFaithCrest;

// After the game has begun: the morning scroll, then a closed window.
const std::string kIntoTheTurn = std::string(crun_kMorningScroll) + "wait frames 120\nclose\n";

std::string prepared(const char* name)
{
    const std::string dir = pw_TempFolder(name);
    EXPECT_TRUE(crun_Prepare(dir, OST_CLIENT_TL, OST_DEMO_DATA)) << dir;
    return dir;
}

// The autosave where GamePath puts it (any case of the folder names).
std::string autosave(const std::string& dir)
{
    std::error_code ec;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(crun_DataFolder(dir), ec))
        if (e.is_regular_file() && e.path().filename() == "Autosave.SAV")
            return e.path().string();
    return "";
}

bool readHeader(const std::string& path, SaveHeaderInfo* info)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return false;
    // File handles and the header's buffer come from the tracked heap, kept
    // for the whole process (the handle pool lives in it).
    static const bool heap = m_Init(4096) != 0;
    if (!heap)
        return false;
    // The save is written packed; "rb" unpacks it.
    VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "rb");
    if (!f)
        return false;
    const int ok = ls_LoadHeader(f, info);
    vfs_fclose(f);
    return ok == 1;
}

void expectPlayer(const std::string& dir, const ClientRun& r, int professionClass)
{
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string save = autosave(dir);
    ASSERT_FALSE(save.empty()) << "no autosave\n" << r.output;
    SaveHeaderInfo h{};
    ASSERT_TRUE(readHeader(save, &h)) << save;
    EXPECT_STREQ(h.vorname, "Adelheid") << "the typed name replaces the preset one";
    EXPECT_STREQ(h.name, "Hohenwart");
    EXPECT_EQ(h.geschlecht, 1);
    EXPECT_EQ(h.glaube, 1);
    EXPECT_EQ(h.wappen, 1436) << "the third crest";
    EXPECT_EQ(h.beruf, gm_GetBerufCode(professionClass, 1));
    EXPECT_STREQ(h.stadt, "Lindenfurt");
}

// Full screen and the window a user gets from ./play: the script's mouse reaches the
// same places in both.
TEST(MenuRunNewGame, ByTheProfessionListToTheFirstAutosave)
{
    for (const char* mode : {"FULLSCREEN", "DIRECTWINDOW"}) {
        SCOPED_TRACE(mode);
        const std::string dir = prepared("menus_run_profession");
        std::ifstream in(dir + "game.INI", std::ios::binary);
        std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const size_t at = ini.find("Bildmodus=FULLSCREEN");
        ASSERT_NE(at, std::string::npos) << ini;
        ini.replace(at, std::strlen("Bildmodus=FULLSCREEN"), std::string("Bildmodus=") + mode);
        std::ofstream(dir + "game.INI", std::ios::binary) << ini;
        const std::string script = kToCharacterQuestion + crun_kFirstProfession + kIntoTheTurn;
        const ClientRun r = crun_Start(dir, script, 90);
        expectPlayer(dir, r, 1);
        EXPECT_EQ(r.output.find("did not reach"), std::string::npos) << r.output;
        if (!::testing::Test::HasFailure())
            fs::remove_all(dir);
    }
}

// The full creation: Enter on the character question; the father from the
// fighters, the mother from the speakers (each clicked on its body, above the
// feet where its origin shows); the six steps of the free points on the plus
// buttons of negotiation and craft (rows 37 pixels apart); the confirm line;
// the first profession; Enter on the model screen.
const std::string kFullCreation = "key enter\n"
                                  "wait frames 120\n"
                                  "shot choose_parents.bmp\n"
                                  "clickobj offizier_SOLDAT 0 -40\n"
                                  "wait frames 60\n"
                                  "clickobj buergerin_FRAU 0 -40\n"
                                  "wait form menu\\choosecharacter_talent\n"
                                  "wait frames 30\n"
                                  "click 613 175\nwait frames 5\nclick 613 175\nwait frames 5\nclick 613 175\n"
                                  "wait frames 5\n"
                                  "click 613 212\nwait frames 5\nclick 613 212\nwait frames 5\nclick 613 212\n"
                                  "wait frames 10\n"
                                  "shot choose_talents.bmp\n"
                                  "click 400 413\n"
                                  "wait form MENU\\CHOOSEPROFESSION\n"
                                  "wait frames 30\n"
                                  "click 282 158\n"
                                  "wait frames 30\n"
                                  "click 397 85\n"
                                  "wait frames 90\n"
                                  "shot choose_model_path.bmp\n"
                                  "key enter\n";

TEST(MenuRunNewGame, ByTheFullCreationToTheFirstAutosave)
{
    const std::string dir = prepared("menus_run_full");
    const std::string script = kToCharacterQuestion + kFullCreation + kIntoTheTurn;
    const ClientRun r = crun_Start(dir, script, 120);
    EXPECT_EQ(r.output.find("is not on the screen"), std::string::npos) << "both parents were shown\n" << r.output;
    for (const char* shot : {"choose_parents.bmp", "choose_talents.bmp", "choose_model_path.bmp"})
        EXPECT_TRUE(fs::exists(dir + shot)) << shot << "\n" << r.output;
    // The talents' bars at x 210, y 28 + 37 i of window 1 (170, 140 on the
    // screen once centred): 63 points each but stealth, which nobody gave;
    // the pool, at y 236, is spent.
    CrunPicture talents;
    if (crun_ReadPicture(dir + "choose_talents.bmp", &talents)) {
        auto bar = [&](int y) {
            const uint32_t c = talents.at(170 + 210 + 20, 140 + y + 4);
            return (c >> 16 & 0xff) > 120 && (c >> 8 & 0xff) < 90;
        };
        const bool expected[5] = {true, true, false, true, true};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(bar(28 + 37 * i), expected[i]) << "talent " << i;
        EXPECT_FALSE(bar(236)) << "no free points are left";
    } else {
        ADD_FAILURE() << "choose_talents.bmp unreadable";
    }
    // The model screen: the scene with the figure, and its three choices (previous at
    // 330, 370 and next at 480, 370, 32 x 32; confirm at 400, 415, 48 x 24), each a
    // button with its sign on it.
    CrunPicture model;
    if (crun_ReadPicture(dir + "choose_model_path.bmp", &model)) {
        auto sum = [](uint32_t c) { return int(c >> 16 & 0xff) + int(c >> 8 & 0xff) + int(c & 0xff); };
        const int lit = model.count(0, 0, 800, 600, [&](uint32_t c) { return sum(c) > 90; });
        EXPECT_GT(lit, 800 * 600 / 2) << "the model screen is dark";
        struct Choice { const char* name; int x, y, w, h; } choices[] = {
            {"previous", 330, 370, 32, 32}, {"next", 480, 370, 32, 32}, {"confirm", 400, 415, 48, 24}};
        for (const Choice& c : choices) {
            const int button = model.count(c.x, c.y, c.x + c.w, c.y + c.h, [](uint32_t p) {
                return (p >> 16 & 0xff) > 140 && (p >> 8 & 0xff) > 110 && (p & 0xff) < 100;
            });
            const int sign = model.count(c.x, c.y, c.x + c.w, c.y + c.h, [&](uint32_t p) { return sum(p) < 120; });
            EXPECT_GT(button, c.w * c.h / 2) << c.name << " shows no button";
            EXPECT_GT(sign, 8) << c.name << " carries no sign";
        }
    } else {
        ADD_FAILURE() << "choose_model_path.bmp unreadable";
    }
    expectPlayer(dir, r, 1);
    if (!::testing::Test::HasFailure())
        fs::remove_all(dir);
}

TEST(MenuRunNewGame, EscapesFromTheCharacterQuestionStepBackToTheEnd)
{
    // Question, player form, history, town choice: each Escape one screen
    // back; the fifth, in the main menu, ends the program.
    const std::string dir = prepared("menus_run_escapes");
    const std::string script = kToCharacterQuestion +
                               "key esc\n"
                               "wait shown MENU\\CHOOSEPLAYER\n"
                               "wait frames 10\n"
                               "key esc\n"
                               "wait shown MENU\\CHOOSEHISTORY\n"
                               "wait frames 10\n"
                               "key esc\n"
                               "wait shown MENU\\CHOOSECITY\n"
                               "wait frames 10\n"
                               "key esc\n"
                               "wait shown MENU\\MAIN_MENU\n"
                               "wait frames 10\n"
                               "shot menu_again.bmp\n"
                               "key esc\n"
                               "wait frames 100\n"
                               "shot alive.bmp\n"
                               "close\n";
    const ClientRun r = crun_Start(dir, script, 90);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("did not open"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(dir + "menu_again.bmp")) << "the main menu came back\n" << r.output;
    EXPECT_FALSE(fs::exists(dir + "alive.bmp")) << "the last Escape ended the program\n" << r.output;
    EXPECT_TRUE(autosave(dir).empty()) << "no game was started";
    if (!::testing::Test::HasFailure())
        fs::remove_all(dir);
}

}  // namespace
