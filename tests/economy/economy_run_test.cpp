// The real client on the demo data through a new game's first working day. At 08:10
// the employed are at work (WorkdayRun); at 14:00 the computer workshops produce with
// their workers and a master's cart takes his goods to the market, where they are sold
// within the hour (AiMarketRun); by the evening a computer person has bettered himself
// (AiMethodsRun). One run of the client serves all three: saves at 08:10, 14:00, 15:00
// and 23:00, a picture at 08:10, 14:00 and 23:00.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <set>
#include <string>

#include "tests/economy/economy_save.h"
#include "tests/support/client_run.h"
#include "tools/writers/proto_writer.h"

namespace economy_run {

namespace fs = std::filesystem;

constexpr auto& red = crun_Red;
constexpr auto& green = crun_Green;
constexpr auto& blue = crun_Blue;

// The chimneys' dark smoke.
bool smoke(uint32_t c)
{
    const int r = red(c), g = green(c), b = blue(c);
    return std::abs(r - g) < 10 && std::abs(g - b) < 10 && std::abs(r - b) < 10 && r > 50 && r < 110;
}

// The town's grass and its red roofs.
bool grass(uint32_t c)
{
    return green(c) > red(c) + 8 && green(c) > blue(c) + 8;
}
bool roof(uint32_t c)
{
    return red(c) > green(c) + 40 && red(c) > blue(c) + 40;
}

bool lit(uint32_t c)
{
    return red(c) + green(c) + blue(c) > 24;
}

constexpr unsigned kSeed = 1660206;

struct Outcome {
    std::string dir;
    ClientRun run{-1, "", 0};
    EconSave morning, market, later, night, start;
    bool pictures = false;
    CrunPicture staff, smoke, carts, day;
};

bool s_played = false;   // the run took place

const Outcome& outcome()
{
    static const Outcome o = [] {
        s_played = true;
        Outcome r;
        r.dir = pw_TempFolder("economy_run");
        if (!crun_Prepare(r.dir, OST_CLIENT_TL, OST_DEMO_DATA, "[Game]\nspeed=160\n"))
            return r;
        const std::string script = std::string(crun_kNewGameByProfession) +
                                   "wait time 8:10\n"
                                   "save Morgen\n"
                                   "wait frames 5\n"
                                   "shot staff_morning.bmp\n"
                                   "wait time 14:00\n"
                                   "save Markt\n"
                                   "wait frames 5\n"
                                   "shot townview_smoke.bmp\n"
                                   "shot ai_carts.bmp\n"
                                   "wait time 15:00\n"
                                   "save Abend\n"
                                   "wait time 23:00\n"
                                   "save Nacht\n"
                                   "wait frames 5\n"
                                   "shot ai_day.bmp\n"
                                   "close\n";
        // One game of the set: its set-up's draws fixed, so the same workshops and masters.
        r.run = crun_Start(r.dir, script, 600, "OST_NEW_GAME_SEED=" + std::to_string(kSeed));
        const std::string data = crun_DataFolder(r.dir);
        r.start = econ_ReadSave(data, "gamedata/Saves/Autosave.SAV");
        r.morning = econ_ReadSave(data, "gamedata/Saves/Morgen.SAV");
        r.market = econ_ReadSave(data, "gamedata/Saves/Markt.SAV");
        r.later = econ_ReadSave(data, "gamedata/Saves/Abend.SAV");
        r.night = econ_ReadSave(data, "gamedata/Saves/Nacht.SAV");
        r.pictures = crun_ReadPicture(r.dir + "staff_morning.bmp", &r.staff);
        r.pictures = crun_ReadPicture(r.dir + "townview_smoke.bmp", &r.smoke) && r.pictures;
        r.pictures = crun_ReadPicture(r.dir + "ai_carts.bmp", &r.carts) && r.pictures;
        r.pictures = crun_ReadPicture(r.dir + "ai_day.bmp", &r.day) && r.pictures;
        if (const char* keep = std::getenv("OST_KEEP_PICTURES")) {
            for (const char* name : {"staff_morning.bmp", "townview_smoke.bmp", "ai_carts.bmp", "ai_day.bmp"})
                fs::copy_file(r.dir + name, std::string(keep) + "/" + name, fs::copy_options::overwrite_existing);
        }
        return r;
    }();
    return o;
}

// The run's folder goes once every test of the program has passed.
class KeepFailedRun : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (s_played && !::testing::UnitTest::GetInstance()->Failed())
            fs::remove_all(outcome().dir);
    }
};
const ::testing::Environment* const s_keep = ::testing::AddGlobalTestEnvironment(new KeepFailedRun);

void expectRan(const Outcome& o, const EconSave& s, int hour, int minute)
{
    ASSERT_EQ(o.run.status, 0) << o.dir << "\n" << o.run.output;
    ASSERT_EQ(o.run.output.find("input script:"), std::string::npos) << "a wait gave up:\n" << o.run.output;
    ASSERT_TRUE(s.error.empty()) << s.error << "\n" << o.dir;
    EXPECT_GE(s.hour * 60 + +s.minute, hour * 60 + minute) << "saved at " << s.hour << ":" << s.minute;
}

void expectTheTown(const CrunPicture& p, const std::string& name)
{
    ASSERT_EQ(p.width, 800) << name;
    const int area = 694 * 560;
    EXPECT_GT(p.count(0, 40, 694, 600, grass), area / 4) << name << ": the town's ground";
    EXPECT_GT(p.count(0, 40, 694, 600, roof), 2000) << name << ": the town's roofs";
}

// ---- WorkdayRun -------------------------------------------------------------------

TEST(WorkdayRun, TheEmployedAreAtWorkByTenPastEight)
{
    const Outcome& o = outcome();
    ASSERT_NO_FATAL_FAILURE(expectRan(o, o.morning, 8, 10));
    std::set<int> places;
    std::string seen;
    for (const EconWorker& w : o.morning.workers) {
        seen += " " + std::to_string(w.id) + "@" + std::to_string(w.workplace) + (w.atWorkToday ? "+" : "-") + ":" +
                std::to_string(w.figureBuilding);
        if (w.atWorkToday && w.figure && w.figureBuilding == w.workplace)
            places.insert(w.workplace);
    }
    EXPECT_GE(places.size(), 3u) << "workplaces with a worker sent to work today (bit 0x1000) whose figure stands "
                                    "inside (worker@workplace, sent, where his figure is):" << seen;
}

TEST(WorkdayRun, NobodyWasSentToWorkBeforeTheMorning)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.start.error.empty()) << o.start.error << "\n" << o.dir;
    int sent = 0;
    for (const EconWorker& w : o.start.workers)
        sent += w.atWorkToday;
    EXPECT_EQ(sent, 0) << "the autosave of the first turn, before the staff routine's start hour";
    EXPECT_GT(o.start.events.count(58), 0u) << "the staff routine runs from the start";
}

TEST(WorkdayRun, TheMorningPictureShowsTheTown)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.pictures) << o.dir << "\n" << o.run.output;
    expectTheTown(o.staff, "staff_morning.bmp");
}

// ---- AiMarketRun ------------------------------------------------------------------

TEST(AiMarketRun, TheComputerWorkshopsProduceWithTheirWorkers)
{
    const Outcome& o = outcome();
    ASSERT_NO_FATAL_FAILURE(expectRan(o, o.market, 14, 0));
    std::set<int> producing;
    for (const EconProduction& p : o.market.productions) {
        if (p.workers.empty())
            continue;
        producing.insert(p.building);
        for (int id : p.workers) {
            const auto w = std::find_if(o.market.workers.begin(), o.market.workers.end(),
                                        [&](const EconWorker& x) { return x.id == id; });
            ASSERT_NE(w, o.market.workers.end()) << "worker " << id << " of a production is employed";
            EXPECT_EQ(w->workplace, p.building) << "worker " << id << " produces in his own workshop";
            EXPECT_EQ(w->eventType, 4);
        }
    }
    EXPECT_GE(producing.size(), 3u) << "production events with workers at 14:00 (of " << o.market.productions.size()
                                    << " production events)";
}

TEST(AiMarketRun, AMastersCartIsOnItsWayAndHisGoodsAreSold)
{
    const Outcome& o = outcome();
    ASSERT_NO_FATAL_FAILURE(expectRan(o, o.market, 14, 0));
    ASSERT_NO_FATAL_FAILURE(expectRan(o, o.later, 15, 0));
    const std::vector<int>& shops = o.market.computerWorkshops;
    int underWay = 0;
    for (const EconTrip& t : o.market.trips)
        underWay += std::find(shops.begin(), shops.end(), t.workshop) != shops.end();
    EXPECT_GE(underWay, 1) << "a computer workshop's cart on its way at 14:00 (" << o.market.trips.size()
                           << " transports)";
    // Nothing but a sale brings a master money during the day: his wages are paid at night.
    std::string seen;
    int paid = 0;
    for (const auto& [person, cash] : o.later.money) {
        const auto before = o.morning.money.find(person);
        if (before == o.morning.money.end())
            continue;
        seen += " " + std::to_string(person) + ":" + std::to_string(before->second) + "->" + std::to_string(cash);
        paid += cash > before->second;
    }
    EXPECT_GE(paid, 1) << "a master paid for goods sold at the market between 08:10 and 15:00:" << seen;
}

TEST(AiMarketRun, TheTraderHasHisStoreAndCarts)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.market.error.empty()) << o.market.error;
    EXPECT_GE(o.market.traderStores, 1) << "the trading office's storage area (278)";
    EXPECT_GE(o.market.traderCarts, 1) << "a cart at the trading office";
}

TEST(AiMarketRun, TheAfternoonPictureShowsTheTown)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.pictures) << o.dir << "\n" << o.run.output;
    expectTheTown(o.carts, "ai_carts.bmp");
}

// ---- Town life -------------------------------------------------------------------

TEST(TownLifeRun, AProducingWorkshopSmokesFromItsChimney)
{
    const Outcome& o = outcome();
    ASSERT_NO_FATAL_FAILURE(expectRan(o, o.market, 14, 0));
    ASSERT_TRUE(o.pictures) << o.dir << "\n" << o.run.output;
    ASSERT_GE(o.market.productions.size(), 1u);
    // The same view at 08:10, before the day's production, and at 14:00.
    int risen = 0;
    for (int y = 40; y < 600; ++y)
        for (int x = 0; x < 694; ++x)
            risen += smoke(o.smoke.at(x, y)) && !smoke(o.staff.at(x, y));
    EXPECT_GT(risen, 100) << "dark smoke in townview_smoke.bmp that the morning's picture has not";
}

// ---- AiMethodsRun -----------------------------------------------------------------

TEST(AiMethodsRun, AComputerPersonBettersHimselfWithinTheDay)
{
    const Outcome& o = outcome();
    ASSERT_NO_FATAL_FAILURE(expectRan(o, o.night, 23, 0));
    ASSERT_TRUE(o.start.error.empty()) << o.start.error;
    // A training (96), an apprenticeship or study (94, 95), a construction or an
    // enlargement (13, 30) running for a computer person in one of the day's saves, or
    // a computer person who became a citizen (title 2) since the first turn.
    std::string found;
    const std::pair<int, const char*> kinds[] = {{96, "a talent training"}, {94, "an apprenticeship"},
                                                 {95, "a study"},           {13, "a construction"},
                                                 {30, "an enlargement"}};
    for (const EconSave* s : {&o.morning, &o.market, &o.later, &o.night})
        for (const auto& [type, what] : kinds)
            if (s->computerEvents.count(type) && found.find(what) == std::string::npos)
                found += std::string(found.empty() ? "" : ", ") + what + " (event " + std::to_string(type) + ") at " +
                         std::to_string(s->hour) + ":" + std::to_string(s->minute);
    for (const auto& [id, title] : o.night.computerTitles) {
        const auto before = o.start.computerTitles.find(id);
        if (title >= 2 && before != o.start.computerTitles.end() && before->second < 2)
            found += std::string(found.empty() ? "" : ", ") + "person " + std::to_string(id) + " a citizen (title " +
                     std::to_string(before->second) + " -> " + std::to_string(title) + ")";
    }
    EXPECT_FALSE(found.empty()) << "no effect of the betterment methods by a computer person in the day's saves";
    std::cout << "betterment methods seen: " << found << "\n";
}

TEST(AiMethodsRun, TheNightPictureShowsTheTown)
{
    const Outcome& o = outcome();
    ASSERT_TRUE(o.pictures) << o.dir << "\n" << o.run.output;
    ASSERT_EQ(o.day.width, 800) << "ai_day.bmp";
    EXPECT_GT(o.day.count(0, 40, 694, 600, lit), 694 * 560 / 2) << "ai_day.bmp: the town drawn, not a black frame";
}

}  // namespace economy_run
