// The city watch: a patrol's laps and its return, the raid's search and its loot, a
// detection's pause; the catch by a town patrol, the surroundings patrol's fights and
// its way home.
#include <gtest/gtest.h>

#include <cstring>

#include "events/hooks/cut_event_hooks.h"
#include "events/types/ht_citywatch.h"
#include "events/types/ht_hints.h"
#include "tests/events_types/ht_disaster_env.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

namespace {

// Builds requests for the three kinds of watch duty. The patrol keeps its guards in data words,
// while the raid and the surroundings patrol carry theirs in extra.
class CityWatchEvents : public DisasterEnv {
public:
    static void word(HeRequest* r, int n, int32_t v) { std::memcpy(r->data + 4 * n, &v, 4); }
    // Unused waypoints and guard places hold -1, and -1 in HW_DETECTED means that no crime is
    // being followed. A patrol with another value there counts as busy.
    HeRequest patrol(uint8_t flags = HE_F_NETWORK)
    {
        HeRequest r = req(HE_STREIFE, spieler, flags, -1);
        word(&r, HW_TARGET, town.werkstatt->id);
        word(&r, HW_START, town.rathaus->id);
        for (int w = 0; w < 4; ++w)
            word(&r, HW_WAYPOINTS + w, -1);
        word(&r, HW_GUARDS, meister);
        for (int g = 1; g < 4; ++g)
            word(&r, HW_GUARDS + g, -1);
        word(&r, HW_DETECTED, -1);
        return r;
    }
    HeRequest raid()
    {
        HeRequest r = req(HE_RAZZIA, spieler, HE_F_NETWORK, -1);
        word(&r, HR_TARGET, town.werkstatt->id);
        word(&r, HR_START, town.rathaus->id);
        r.extra[0] = meister;
        return r;
    }
    HeRequest umland(const char* place, int32_t owner)
    {
        HeRequest r = req(HE_UMLAND_PATROL, owner, HE_F_NETWORK, town.rathaus->id);
        // The place name fills the start of the data and is cut to HW_PLACE_BYTES with its
        // terminator. The words for the home building and room are written after it.
        std::snprintf(reinterpret_cast<char*>(r.data), HW_PLACE_BYTES, "%s", place);
        word(&r, HU_HOME, town.rathaus->id);
        word(&r, HU_HOME_ROOM, -1);
        r.extra[0] = meister;
        return r;
    }
    // Compares whole texts, not parts, over the boxes that exist now. Older boxes count too, so a
    // test that repeats an action has to clear them in between.
    bool hasBox(const char* text)
    {
        for (int n = 0; n < boxes(); ++n)
            if (boxText(n) == text)
                return true;
        return false;
    }
};

TEST_F(CityWatchEvents, PatrolLapsUntilAfterSixteen)
{
    placeFigure(town.meister, 0, 0);
    at(3, 8, 0);
    put(patrol());
    GameTime back{};
    int laps = 0;
    // Runs from 8:00 to 18:00 at most. A zero day in back means the patrol has not turned home
    // yet, which works because the test starts on day 3.
    for (int m = 0; m < 10 * 60 && !back.tag; ++m) {
        minutes(1);
        const HeEvent* e = first(HE_STREIFE);
        ASSERT_TRUE(e) << "ended before its return at " << Jetzt.stunde << ":" << Jetzt.minute;
        laps = e->data[HW_LAPS_BYTE];
        if (e->state == 1)
            back = Jetzt;
    }
    ASSERT_TRUE(back.tag);
    EXPECT_EQ(+back.stunde, 16);
    // The patrol finishes its lap before turning home, so the return comes a few minutes after
    // 16:00 and not on the hour. More than 40 laps in about 480 minutes means a lap takes under 12
    // minutes.
    EXPECT_GE(int(+back.minute), 1);
    EXPECT_LE(+back.minute, 8);
    EXPECT_GT(laps, 40);
    minutes(10);
    EXPECT_EQ(count(HE_STREIFE), 0);
    EXPECT_TRUE(hasBox("T6762")) << "the watch's owner is paid";
}

TEST_F(CityWatchEvents, RaidFindsOnFortyNineOfSeventyFiveDraws)
{
    // Going through all 75 draws once gives the exact chance, 49 in 75, without depending on the
    // random generator.
    int found = 0;
    for (int d = 0; d < 75; ++d)
        found += ht_RaidFinds(1.0f, 1.0f, d);
    EXPECT_EQ(found, 49);
    EXPECT_FALSE(ht_RaidFinds(2.0f, 1.0f, 74)) << "a rich target hides more";
    EXPECT_TRUE(ht_RaidFinds(2.0f, 2.0f, 51)) << "a file on it helps";
}

TEST_F(CityWatchEvents, LootWithoutResidents)
{
    // The loot hook returns a fixed 55, so the outcome depends on the search alone and not on what
    // the building holds.
    cut_EventHooks.beute = [](int32_t, int32_t, int32_t, int32_t) { return int32_t(55); };
    placeFigure(town.meister, 0, 0);
    int foundRaids = 0, emptyRaids = 0;
    for (int k = 0; k < 12; ++k) {
        // Events of the previous raid are dropped, so the texts found below belong to this one.
        he_FreeAll();
        put(raid());
        minutes(20);
        EXPECT_EQ(count(HE_RAZZIA), 0);
        if (hasBox("T7252")) {
            EXPECT_TRUE(hasBox("T7253"));
            ++foundRaids;
        } else {
            EXPECT_TRUE(hasBox("T4427"));
            EXPECT_TRUE(hasBox("T7254"));
            ++emptyRaids;
        }
    }
    // The twelve raids must show both outcomes, or one of the two branches above would have gone
    // untested.
    EXPECT_GT(foundRaids, 0);
    EXPECT_GT(emptyRaids, 0);
}

TEST_F(CityWatchEvents, DetectionPausesThePatrol)
{
    placeBuilding(town.werkstatt, 0, 0);
    placeFigure(town.meister, 100, 0);
    put(patrol());
    minutes(3);
    HeEvent* crime = make(req(HE_MEISTER_ERINNERUNG, rivale, HE_F_LOCAL, -1));
    ASSERT_TRUE(crime);
    // The detection takes the building, the range and the crime event; the last field is filled
    // with the patrol that was found.
    HePatrolDetection d{town.werkstatt, 4000.0f, crime, nullptr};
    ASSERT_EQ(he_PatrolDetect(&d), 1);
    step();
    HeEvent* p = first(HE_STREIFE);
    ASSERT_EQ(d.patrol, p);
    EXPECT_EQ(he_DataWord(p, HW_DETECTED), crime->serial);
    // Listing the guard as walking keeps him busy, so the patrol must hold the crime's serial for
    // all twelve minutes. Only after the list is cleared may the word fall back to -1.
    walking.push_back(town.meister);
    minutes(12);
    ASSERT_TRUE(first(HE_STREIFE));
    EXPECT_EQ(he_DataWord(p, HW_DETECTED), crime->serial) << "paused while the guard is busy";
    walking.clear();
    minutes(6);
    EXPECT_EQ(he_DataWord(p, HW_DETECTED), -1) << "free again, the patrol goes on";
    EXPECT_NE(p->state, 1024);
}

class PatrolDetect : public CityWatchEvents {};

TEST_F(PatrolDetect, NeverTheCriminalsOwnNorABusyPatrol)
{
    placeBuilding(town.werkstatt, 0, 0);
    placeFigure(town.meister, 100, 0);
    HeEvent* crime = make(req(HE_MEISTER_ERINNERUNG, rivale, HE_F_LOCAL, -1));
    ASSERT_TRUE(crime);
    HeRequest own = patrol(HE_F_COPY);
    // Patrol a belongs to the criminal and b already follows serial 99, so both are passed over
    // although their guard is in range.
    own.personId = rivale;
    HeEvent* a = make(own);
    HeEvent* b = make(patrol(HE_F_COPY));
    ASSERT_TRUE(a && b);
    he_SetDataWord(b, HW_DETECTED, 99);
    HePatrolDetection d{town.werkstatt, 4000.0f, crime, nullptr};
    EXPECT_EQ(he_PatrolDetect(&d), 0);
    HeEvent* c = make(patrol(HE_F_COPY));
    // All patrols here share one guard, so moving him moves them all. At 5000 he is beyond the
    // range of 4000; at 3000 he is within it, and c is the only patrol free to take the crime.
    placeFigure(town.meister, 5000, 0);
    EXPECT_EQ(he_PatrolDetect(&d), 0) << "out of range";
    placeFigure(town.meister, 3000, 0);
    EXPECT_EQ(he_PatrolDetect(&d), 1);
    EXPECT_EQ(d.patrol, c);
    town.werkstatt->hNode = 0;
    EXPECT_EQ(he_PatrolDetect(&d), 0) << "a building without a model";
}

TEST_F(PatrolDetect, FightOnAboutHalfTheChecks)
{
    // Empty handlers let the raid stand in the event pool without doing anything, so the patrol
    // has something to find at its place.
    ASSERT_EQ(he_RegisterType(HE_UEBERFALL, [](HeEvent*) {}, [](HeEvent*) {}), 0);
    HeRequest r = req(HE_UEBERFALL, rivale, HE_F_COPY, -1);
    std::snprintf(reinterpret_cast<char*>(r.data), HW_PLACE_BYTES, "sp_AUFLAUERLEGEN_NORDEN");
    r.extra[0] = rivale;
    ASSERT_TRUE(make(r));
    // The raid belongs to rivale. The same hundred checks run once with a foreign owner and once
    // with the raiders' own, which must never lead to a fight.
    for (int32_t owner : {spieler, rivale}) {
        HeEvent* e = make(umland("sp_AUFLAUERLEGEN_NORDEN", owner));
        ASSERT_TRUE(e);
        e->startTime = Jetzt;
        int fights = 0;
        for (int k = 0; k < 100; ++k) {
            at(3, 10 + k / 60, k % 60);
            // Each pass starts from the same state with the command slots emptied to -1, so a
            // filled slot afterwards means that this very check started a fight. The clock moves a
            // minute per pass, from 10:00 to 11:39.
            e->state = 2;
            e->pendingCmd = -1;
            e->localCmd[0] = -1;
            he_CallRun(e);
            fights += e->localCmd[0] != -1;
        }
        if (owner == spieler) {
            EXPECT_GT(fights, 35);
            EXPECT_LT(fights, 65);
        } else {
            EXPECT_EQ(fights, 0) << "never against the patrol's own raiders";
        }
        // The patrol is freed so that the next owner's one is checked without it.
        he_Free(e);
    }
}

TEST_F(PatrolDetect, HomeAfterADay)
{
    placeFigure(town.meister, 0, 0);
    at(3, 9, 0);
    put(umland("sp_AUFLAUERLEGEN_OSTEN", spieler));
    // From 9:00 on day 3, 23 hours lead to 8:00 on day 4, with the patrol still on duty in state
    // 2. The next 90 minutes pass the full day at 9:00 and leave half an hour for the way home.
    minutes(23 * 60);
    ASSERT_TRUE(first(HE_UMLAND_PATROL));
    EXPECT_EQ(first(HE_UMLAND_PATROL)->state, 2);
    minutes(90);
    EXPECT_EQ(count(HE_UMLAND_PATROL), 0);
}

}  // namespace
