// The real client on the demo data: the player flies to his smithy, enters its room and
// clicks its contacts; each screen is shot while it shows and closed with the right
// button: run_storage.bmp, run_staff_book.bmp, run_production_new.bmp (a new game),
// run_production.bmp (Markttag).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/client_run.h"
#include "tests/support/proto_writer.h"

namespace fs = std::filesystem;

namespace {

struct Shot {
    const char* name;
    CrunPicture picture;
    bool read = false;
};

struct Outcome {
    std::string dir;
    ClientRun run{-1, "", 0};
    std::vector<Shot> shots;
};

// A contact clicked, its form awaited and shot, the screen closed (a second right
// click would leave the room). The right click flies the camera back from the
// contact, and a click during a flight is lost: the next contact waits for the form
// to go and the camera to rest.
std::string screen(const char* contact, const char* form, const char* picture)
{
    return std::string("clickobj ") + contact + "\n" + "wait shown " + form + "\nwait frames 5\n" +
           "shot " + picture + "\n" + "click 400 300 right\n" + "wait gone " + form + "\nwait camera\n";
}

// Flies to the building, enters it and waits for the room's camera: the room is
// there once its first contact shows.
std::string enter(const char* building, const char* contact)
{
    return std::string("clickobj ") + building + "\nwait camera\nclickobj " + building +
           " 0 -40\nwait onscreen " + contact + "\nwait camera\n";
}

Outcome play(const char* tag, const char* scenario, const std::string& script, std::vector<const char*> pictures,
             const std::string& env = "")
{
    Outcome r;
    r.dir = pw_TempFolder(tag);
    if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA, "", scenario))
        return r;
    r.run = crun_Start(r.dir, script + "close\n", 300, env);
    for (const char* name : pictures) {
        Shot s{name, {}, false};
        s.read = crun_ReadPicture(r.dir + name, &s.picture);
        r.shots.push_back(s);
    }
    return r;
}

// A new game by profession: the start built the player a small smithy on the craft
// plot (the town's one building made from its group, named by the group's mesh). A small
// smithy takes every grade of the line as master, his first one too, so its room offers
// him the master's production contact besides the storage and the staff book.
// One game of the set, so that a failure replays (its staff book once stayed shut);
// OST_NEW_GAME_SEED plays another.
constexpr unsigned kSeed = 20702367;

const Outcome& newGame()
{
    const char* seed = std::getenv("OST_NEW_GAME_SEED");
    static const Outcome o = play("workshop_run_new", "",
                                  std::string(crun_kNewGameByProfession) + "wait time 6:01\nwait camera\n" +
                                      enter("Werkstatt", "contact_PRODUKTION_SCHMIEDEN") +
                                      screen("contact_PRODUKTION_SCHMIEDEN", "Handel\\Handel_PRODUKTION",
                                             "run_production_new.bmp") +
                                      screen("contact_LAGER", "Handel\\Handel_Lageroptionen", "run_storage.bmp") +
                                      screen("ob_PERSONALBUCH", "Buch\\Personalbuch_1", "run_staff_book.bmp"),
                                  {"run_storage.bmp", "run_staff_book.bmp", "run_production_new.bmp"},
                                  "OST_NEW_GAME_SEED=" + (seed ? std::string(seed) : std::to_string(kSeed)));
    return o;
}

// Markttag (the load menu's slot 2): the player is master of the town's smithy.
const Outcome& master()
{
    static const Outcome o = play("workshop_run_master", "Markttag",
                                  "wait form MENU\\MAIN_MENU\nwait frames 5\nclickform MENU\\MAIN_MENU 0 1\n"
                                  "wait form menu\\loadgame_new\nwait frames 10\nclick 300 372\n"
                                  "wait time 8:01\nwait camera\n"
                                  // The smithy lies just left of the loaded view: the pointer
                                  // stays at the left edge until the scroll has brought it in.
                                  "move 400 300\nwait frames 10\nmove 0 300\nwait shows Schmiede\nmove 400 300\n"
                                  "wait camera\n" +
                                      enter("Schmiede", "contact_PRODUKTION_SCHMIEDEN") +
                                      screen("contact_PRODUKTION_SCHMIEDEN", "Handel\\Handel_PRODUKTION",
                                             "run_production.bmp"),
                                  {"run_production.bmp"});
    return o;
}

// Parchment-coloured pixels around the picture's middle, where the forms are centred.
int parchment(const CrunPicture& p)
{
    return p.count(340, 250, 460, 350, [](uint32_t c) {
        const int r = int(c >> 16) & 255, g = int(c >> 8) & 255, b = int(c) & 255;
        return r > 150 && g > 120 && b > 80 && r >= g && g >= b;
    });
}

void expectScreens(const Outcome& o)
{
    EXPECT_EQ(o.run.status, 0) << o.dir << "\n" << o.run.output;
    EXPECT_EQ(o.run.output.find("input script:"), std::string::npos) << o.run.output;
    for (const Shot& s : o.shots) {
        ASSERT_TRUE(s.read) << s.name << " not shot: " << o.dir << "\n" << o.run.output;
        EXPECT_EQ(s.picture.width, 800) << s.name;
        EXPECT_GT(parchment(s.picture), 120 * 100 / 2) << s.name << ": the form's parchment in the middle";
    }
    if (!::testing::Test::HasFailure() && !std::getenv("OST_KEEP_RUN"))
        fs::remove_all(o.dir);
}

// The contacts' clicks come 40 to 80 ticks apart: each screen's opening forgets the
// click before it, so the next contact's click is no double click.
TEST(WorkshopRun, TheNewPlayersSmithyOpensItsStorageStaffBookAndProduction)
{
    expectScreens(newGame());
}

TEST(WorkshopRun, TheMastersSmithyOpensItsProductionScreen)
{
    expectScreens(master());
}

}  // namespace
