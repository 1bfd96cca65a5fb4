// Fires and storm: a night's fire waits for the morning, a well weakens a fire, the
// storm damages only when asked to, the weather plan ends with the day, and a fire's
// flame scripts start by stage and stop with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "events/hooks/snd_event_hooks.h"
#include "events/types/ht_fire.h"
#include "tests/events_types/ht_disaster_env.h"
#include "world/gm_records.h"

namespace {

// Builds the fire and storm requests for the tests. They can go through put() as commands or
// through make() straight into the pool, where a test can inspect the new event before it runs.
class FiresAndStorm : public DisasterEnv {
public:
    // n counts 32-bit words, so word 2 starts at byte 8; the HF_ constants are such word numbers.
    static void word(HeRequest* r, int n, int32_t v) { std::memcpy(r->data + 4 * n, &v, 4); }
    HeRequest fire(GebaeudeInst* g, int32_t strength)
    {
        HeRequest r = req(HE_EVT_BRAND, spieler, HE_F_NETWORK, g->id);
        // The building's id is also the request's value; here it goes into the data as well.
        word(&r, HF_BUILDING, g->id);
        word(&r, HF_STRENGTH, strength);
        word(&r, HF_TOWN_FIRE, -1);
        return r;
    }
    HeRequest storm(int32_t origin, int damage)
    {
        HeRequest r = req(HE_EVT_WIRBELSTURM, stadtId, HE_F_NETWORK, -1);
        word(&r, HF_ORIGIN, origin);
        word(&r, HF_DAMAGE, damage);
        word(&r, HF_RADIUS, 0);
        return r;
    }
};

TEST_F(FiresAndStorm, NightFireStartsInTheMorning)
{
    struct Case {
        int hour;
        // Late evening moves the start to the next day, while 5 in the morning still belongs to
        // day 3.
        int day;
    } cases[] = {{21, 4}, {23, 4}, {5, 3}};
    for (const Case& c : cases)
        for (int serial = 1; serial <= 25; ++serial) {
            SCOPED_TRACE(c.hour * 100 + serial);
            // Before req(), which stamps the request with this time.
            at(3, c.hour, 17);
            he_SetNextSerial(serial);
            HeRequest r = req(HE_EVT_GROSS_BRAND, stadtId, HE_F_LOCAL, -1);
            word(&r, HF_ORIGIN, -1);
            word(&r, HF_RADIUS, 1000);
            HeEvent* e = make(r);
            ASSERT_TRUE(e);
            EXPECT_EQ(+e->runTime.tag, c.day);
            EXPECT_GE(+e->runTime.stunde, 8);
            EXPECT_LE(+e->runTime.stunde, 17);
            EXPECT_EQ(+e->runTime.minute, 17);
            // Keeps the 75 events of the loops from piling up in the pool.
            he_Free(e);
        }
    at(3, 14, 0);
    HeRequest r = req(HE_EVT_GROSS_BRAND, stadtId, HE_F_LOCAL, -1);
    HeEvent* e = make(r);
    ASSERT_TRUE(e);
    EXPECT_EQ(+e->runTime.stunde, 14) << "by day at once";
}

TEST_F(FiresAndStorm, WellNearbyWeakens)
{
    placeBuilding(town.werkstatt, 0, 0);
    HeEvent* e = make(fire(town.werkstatt, 25));
    ASSERT_TRUE(e);
    // The value without a well, against which the table below is read. Strength is adjusted at
    // creation, so no step is needed.
    EXPECT_EQ(he_DataWord(e, HF_STRENGTH), 25) << "no well";
    // Category 3 makes the spare building count as a well. The change is to the prototype and
    // lasts until the model is rebuilt.
    lpGebaeudePROT[g69->prot].kategorie = 3;
    struct Case {
        float distance;
        int32_t strength;
    } cases[] = {{500, 12}, {900, 22}, {1000, 25}, {4000, 37}};
    for (const Case& c : cases) {
        // Moves the same well; every round makes a new fire of 25, so the factors don't add up.
        placeBuilding(g69, c.distance, 0);
        e = make(fire(town.werkstatt, 25));
        ASSERT_TRUE(e);
        EXPECT_EQ(he_DataWord(e, HF_STRENGTH), c.strength) << c.distance;
    }
}

TEST_F(FiresAndStorm, StormDamagesOnlyWithTheSwitch)
{
    for (int damage : {0, 1}) {
        SCOPED_TRACE(damage);
        // Restored so that both rounds start from an undamaged building.
        town.schmiede->zustand = 100;
        put(storm(town.schmiede->id, damage));
        ASSERT_EQ(count(HE_EVT_WIRBELSTURM), 1);
        minutes(180);
        EXPECT_EQ(count(HE_EVT_WIRBELSTURM), 0);
        if (damage) {
            // The loss varies, so the test accepts 5 to 9 points: 100 - 9 = 91 and 100 - 5 = 95.
            EXPECT_GE(+town.schmiede->zustand, 91);
            EXPECT_LE(+town.schmiede->zustand, 95);
        } else {
            EXPECT_EQ(+town.schmiede->zustand, 100);
        }
    }
}

TEST_F(FiresAndStorm, WeatherPlanEndsWithTheDay)
{
    struct Case {
        int hour;
        std::vector<int> hours;
    } cases[] = {{16, {17, 18, 19}}, {21, {22, 23}}, {23, {}}};
    for (const Case& c : cases) {
        weatherHours.clear();
        at(3, c.hour, 5);
        put(storm(town.schmiede->id, 0));
        // One minute is enough because all the hours are reported together at the start, not one
        // by one as they come.
        minutes(1);
        EXPECT_EQ(weatherHours, c.hours) << c.hour;
        // The storm is still running and would otherwise carry over into the next case.
        he_FreeAll();
    }
}

// The 3D sounds at the burning building's node: "how node name volume range".
std::vector<std::string> g_sounds;
void sound(const char* how, uint32_t node, const char* name, int volume, float range)
{
    // The range is cut to a whole number, so it reads 2200 and not 2200.000000.
    g_sounds.push_back(std::string(how) + " " + std::to_string(node) + " " + name + " " + std::to_string(volume) + " " +
                       std::to_string(int(range)));
}

TEST_F(FiresAndStorm, FlamesByStageStoppedAtTheEnd)
{
    g_sounds.clear();
    // These hooks come on top of the voice recorder; TearDown resets the whole table, so they
    // don't reach the next test.
    snd_EventHooks.attachLoop3D = [](uint32_t n, const char* name, int v, float r) { sound("loop", n, name, v, r); };
    snd_EventHooks.playAt3D = [](uint32_t n, const char* name, int v, float r) { sound("once", n, name, v, r); };
    snd_EventHooks.detach3D = [](uint32_t n) { g_sounds.push_back("off " + std::to_string(n)); };
    placeBuilding(town.werkstatt, 0, 0);
    town.werkstatt->zustand = 100;
    // Read after placeBuilding, which gives the building its handle.
    const std::string node = std::to_string(town.werkstatt->hNode);
    put(fire(town.werkstatt, 6));
    const HeEvent* e = first(HE_EVT_BRAND);
    ASSERT_TRUE(e);
    // Copied now because the event is gone, and e with it, once the fire has burnt out.
    const int serial = e->serial;
    minutes(120);
    EXPECT_EQ(count(HE_EVT_BRAND), 0) << "burnt out";
    EXPECT_LT(+town.werkstatt->zustand, 100);
    for (int stage = 0; stage < 3; ++stage) {
        // Serial 7 would give brand_he_7_0 to brand_he_7_2. A count of exactly 1 in both lists
        // rules out a stage that starts twice as well as one left burning.
        const std::string name = "brand_he_" + std::to_string(serial) + "_" + std::to_string(stage);
        EXPECT_EQ(std::count(scripts.begin(), scripts.end(), name), 1) << name;
        EXPECT_EQ(std::count(stopped.begin(), stopped.end(), name), 1) << name;
    }
    // The flare at the first stage, the loop from the second, taken away at the end.
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"once " + node + " Stichflamme_s 107 2200",
                                                  "loop " + node + " Brand_l 107 2200", "off " + node}));
    // A building that cannot burn ends the fire without flames.
    scripts.clear();
    // Only bit 0 is set and the other flags stay. The first fire has stopped its scripts by now,
    // so clearing the list leaves no handle in use.
    town.werkstatt->flags |= 1;
    put(fire(town.werkstatt, 6));
    minutes(10);
    EXPECT_EQ(count(HE_EVT_BRAND), 0);
    EXPECT_TRUE(scripts.empty());
}

}  // namespace
