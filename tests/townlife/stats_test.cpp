// City statistics: the sector grid, the indicator record and its command, the town
// level, the history and the city report.
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/bytes.h"
#include "tests/support/command_layer.h"
#include "tests/townlife/tl_fixture.h"
#include "world/cm_law.h"
#include "world/eval_price.h"
#include "world/gm_records.h"
#include "world/gm_time.h"
#include "world/gm_homes.h"
#include "world/stat_city.h"

namespace {

class CityStats : public TownLife {
protected:
    // A payload of command 65 with target, level, rate and the time of the update.
    std::vector<uint8_t> payload(float target, float level, float rate, GameTime t)
    {
        CityInfo c{};
        // Every slot starts with a finite value so that the record passes the command's checks.
        // Slots 4, 7 and 8 are then overwritten, because they hold integers stored through
        // stat_SetInfoInt and not floats.
        for (int i = 0; i < 10; ++i)
            c.werte[i] = 0.25f;
        stat_SetInfoInt(&c, 4, 7);
        stat_SetInfoInt(&c, 7, 3);
        stat_SetInfoInt(&c, 8, 16);
        c.zielStufe = target;
        c.stufe = level;
        c.rate = rate;
        c.letzteStufe = t;
        std::vector<uint8_t> p(STAT_CITY_STATS_BYTES);
        stat_PutCityStats(p.data(), c);
        return p;
    }
    // Counts the sectors of the 8 by 8 grid that carry neighbour marks. The size of a crime's
    // surroundings thus shows as one number, whatever the weight of the marks.
    int neighbourCells()
    {
        int n = 0;
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y)
                n += stat_GetSektor(x, y)->nachbarMarken != 0;
        return n;
    }
};

TEST_F(CityStats, ACrimeInTheCornerMarksFourSectorsAndItsLimitationTakesThemBack)
{
    // Sector (7, 7) is the last in both directions, so its 3 by 3 surroundings are cut to x 6..7
    // and y 6..7, four sectors. Each gets the fixture's mark weight of 5, the crime's own sector
    // included, while marken counts in that sector alone.
    town.werkstatt->hNode = tl_NodeInSektor(7, 7);
    int x = -1, y = -1;
    ASSERT_EQ(stat_AddCrimeToSektor(town.werkstatt->id, 3, &x, &y), 1);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(neighbourCells(), 4);
    for (auto [sx, sy] : {std::pair{6, 6}, {6, 7}, {7, 6}, {7, 7}})
        EXPECT_EQ(stat_GetSektor(sx, sy)->nachbarMarken, 5) << sx << "," << sy;
    EXPECT_EQ(stat_GetSektor(7, 7)->marken, 5);
    EXPECT_EQ(stat_GetSektor(6, 6)->marken, 0);

    // The removal uses the same place and crime type as the marking, so the same weight leaves the
    // same four sectors and they return to exactly 0.
    ASSERT_EQ(stat_CrimeToSektor(town.werkstatt->id, 3), 1);
    EXPECT_EQ(neighbourCells(), 0);
    EXPECT_EQ(stat_GetSektor(7, 7)->marken, 0);

    // An unknown place marks nothing and leaves the outs; an interior sector nine.
    x = y = -7;
    EXPECT_EQ(stat_AddCrimeToSektor(999999, 3, &x, &y), 0);
    EXPECT_EQ(x, -7);
    // In (3, 4) nothing is cut off: x 2..4 and y 3..5 make nine sectors. The count is exact
    // because the earlier marks are gone, and both out pointers may be null.
    town.werkstatt->hNode = tl_NodeInSektor(3, 4);
    stat_AddCrimeToSektor(town.werkstatt->id, 3, nullptr, nullptr);
    EXPECT_EQ(neighbourCells(), 9);
}

TEST_F(CityStats, SectorValuesAreTheAverageOfTheirBuildings)
{
    // Different base values keep the two building values apart. With equal ones, an average could
    // not be told from the value of a single building.
    lpGebaeudePROT[town.werkstatt->prot].grundWert = 1;
    lpGebaeudePROT[town.schmiede->prot].grundWert = 3;
    town.werkstatt->hNode = tl_NodeInSektor(2, 5);
    town.schmiede->hNode = tl_NodeInSektor(2, 5);
    town.markt->hNode = tl_NodeInSektor(0, 0);
    const float a = eval_GebaeudeWert(town.werkstatt, town.werkstatt->zustand);
    const float b = eval_GebaeudeWert(town.schmiede, town.schmiede->zustand);
    ASSERT_NE(a, b);
    stat_UpdateSektoren();
    EXPECT_EQ(stat_GetSektor(2, 5)->gebaeude, 2);
    // The float sum is cut to an integer before the integer division, so a sum of 7.8 gives 7 / 2
    // = 3. Rounding each building first could give another result.
    EXPECT_EQ(stat_GetSektor(2, 5)->gebaeudeWert, int32_t(a + b) / 2);
    EXPECT_EQ(stat_GetSektor(0, 0)->gebaeude, 1);
    EXPECT_EQ(stat_GetSektor(5, 5)->gebaeude, 0);
    EXPECT_EQ(stat_GetSektor(5, 5)->gebaeudeWert, 0);
}

TEST_F(CityStats, TheFirstSendSetsTheLevelToNinetyFivePercentOfItsTarget)
{
    // The people of kinds 0 and 1 who came with the town are moved to kind 2, which leaves the six
    // residents created below as the whole count.
    for (Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && (s.art == 0 || s.art == 1))
            s.art = 2;
    const GebaeudeInst* home = town.wohnsitz;
    // Odd numbers 1, 3 and 5 get the smithy as workplace and the others none, hence the share of 3
    // / 6 = 0.5 in value 1.
    for (int i = 0; i < 6; ++i)
        resident(const_cast<GebaeudeInst*>(home), i % 2 ? town.schmiede : nullptr);
    stat_SendCityStats();
    // The values are read before any step, as sending already fills them in. Target and level
    // follow only when the command has run, which the four steps allow for.
    const float v5 = stat_CurrentCityInfo().werte[5];
    ASSERT_GT(v5, 0.0f);
    for (int i = 0; i < 4; ++i)
        cmt_Step();
    const CityInfo& c = stat_CurrentCityInfo();
    EXPECT_EQ(c.zielStufe, v5);
    EXPECT_EQ(c.stufe, v5 * 0.95f);
    EXPECT_EQ(stat_InfoInt(c, 4), 6);
    EXPECT_FLOAT_EQ(c.werte[1], 0.5f) << "three of six residents work";
    EXPECT_FLOAT_EQ(c.werte[3], 0.0f) << "all are housed";
    EXPECT_EQ(c.letzteStufe.tag, Jetzt.tag);
    // The second send moves the target half-way.
    stat_SendCityStats();
    const float v5b = stat_CurrentCityInfo().werte[5];
    for (int i = 0; i < 4; ++i)
        cmt_Step();
    // From the second update on, the target covers half the distance to the new value: from 0.8
    // with a new value of 1.0 it would go to 0.9.
    EXPECT_EQ(stat_CurrentCityInfo().zielStufe, v5 + (v5b - v5) * 0.5f);
}

TEST_F(CityStats, ATownWithoutResidentsGivesFiniteValues)
{
    for (Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && (s.art == 0 || s.art == 1))
            s.art = 2;
    CityInfo c;
    stat_CalcCityInfo(&c);
    // With no residents, shares per resident would divide by zero, so the float values are tested
    // for being finite. Slots 4 and 8 are left out here because they hold integers and are read
    // through stat_InfoInt.
    for (int i : {0, 1, 2, 3, 5, 9})
        EXPECT_TRUE(std::isfinite(c.werte[i])) << "value " << i;
    EXPECT_EQ(stat_InfoInt(c, 4), 0);
    EXPECT_EQ(stat_InfoInt(c, 8), 16) << "at least twice the capacity of prototype 1";
    EXPECT_EQ(c.werte[1], 1.0f);
    EXPECT_EQ(c.werte[3], 1.0f);
    EXPECT_EQ(c.werte[5], 0.0f);
    EXPECT_EQ(c.werte[2], 0.0f);
}

TEST_F(CityStats, TheLevelMovesOnlyFromSevenOClock)
{
    // 20:00 on day 1, rate 0.001 a minute.
    std::vector<uint8_t> p = payload(2.0f, 1.0f, 0.001f, GameTime{1, 20, 0, 0});
    ASSERT_EQ(stat_ExecCityStats(p.data()), 1);
    // One minute before seven neither level nor time stamp may change. If the stamp moved here,
    // the minutes since 20:00 would be lost to the update at seven.
    Jetzt = GameTime{2, 6, 59, 0};
    stat_UpdateLevel();
    EXPECT_EQ(stat_CurrentCityInfo().stufe, 1.0f);
    EXPECT_EQ(stat_CurrentCityInfo().letzteStufe.tag, 1) << "the night's minutes are kept";
    Jetzt = GameTime{2, 7, 0, 0};
    stat_UpdateLevel();
    // From 20:00 to 7:00 are 11 hours or 660 minutes, so the level rises by 0.66 to 1.66 and stays
    // below the target of 2. The stamp then moves on, so that these minutes are not counted again.
    EXPECT_FLOAT_EQ(stat_CurrentCityInfo().stufe, 1.0f + 660 * 0.001f);
    EXPECT_EQ(stat_CurrentCityInfo().letzteStufe.stunde, 7);
    // A falling level stops at a quarter of the target.
    p = payload(2.0f, 1.0f, -1.0f, Jetzt);
    stat_ExecCityStats(p.data());
    // Two hours at -1 a minute would take the level from 1 to -119. The lower limit holds it at
    // 2.0 * 0.25 = 0.5.
    Jetzt.stunde = 9;
    stat_UpdateLevel();
    EXPECT_EQ(stat_CurrentCityInfo().stufe, 0.5f);
}

TEST_F(CityStats, ThePopulationAveragesAndTheirOutOfRangeIndex)
{
    std::vector<uint8_t> p = payload(1.0f, 1.0f, 0.0f, Jetzt);
    ASSERT_EQ(stat_ExecCityStats(p.data()), 1);
    // The expected average is worked out by hand over living persons of a kind below 10, with the
    // same integer division, so fractions are dropped.
    int n = 0, sum = 0;
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art < 10 && s.lebt) {
            n++;
            sum += s.attribut[2];
        }
    ASSERT_GT(n, 0);
    EXPECT_EQ(stat_GetDurchschnitt(2), sum / n);
    // Index 5 lies just past the last attribute and -1 just before the first. Both give the fixed
    // value 126 and read no memory outside the table.
    EXPECT_EQ(stat_GetDurchschnitt(5), 126);
    EXPECT_EQ(stat_GetDurchschnitt(-1), 126);
}

TEST_F(CityStats, TheCityReportComesOnDayEightAndEveryFourthDay)
{
    for (int t = 9; t <= 15; ++t)
        tl().levels[t] = 4;     // law satisfaction 0
    // Each store puts the record in as the newest entry, index 15, so after four rounds the last
    // four entries are alike.
    for (int i = 0; i < 4; ++i) {
        CityInfo c{};
        c.werte[9] = 0.9f;
        c.werte[3] = 0.4f;          // homelessness the worst problem
        *stat_CityInfoAt() = c;
        stat_StoreHistory();
    }
    EXPECT_EQ(stat_GetHistory()[15].haupt, 0.9f);
    // Day 4 is a multiple of four but comes before the first report, and day 13 is past the start
    // but no multiple, so both conditions are tested separately.
    struct Case {
        int day;
        bool reports;
    } cases[] = {{4, false}, {8, true}, {12, true}, {13, false}};
    for (const Case& k : cases) {
        Jetzt.tag = k.day;
        // Emptied for each day, so that the box count belongs to this call alone.
        tl().boxes.clear();
        stat_CityReport();
        ASSERT_EQ(tl().boxes.size(), k.reports ? 2u : 0u) << "day " << k.day;
        if (!k.reports)
            continue;
        EXPECT_EQ(tl().boxes[0].text, 7181);
        EXPECT_EQ(tl().boxes[0].args, (std::vector<int>{7189, 7186, 7187, 7188, 7182}));
        EXPECT_EQ(tl().boxes[0].to, SpielerTab[town.spieler].id);
        EXPECT_EQ(tl().boxes[1].args, (std::vector<int>{7159, 7160})) << "0.4 lies below 0.5";
    }
}

TEST_F(CityStats, BadPayloadsOfCommandSixtyFiveAreRefused)
{
    std::vector<uint8_t> good = payload(1.5f, 1.0f, 0.01f, Jetzt);
    ASSERT_EQ(stat_ExecCityStats(good.data()), 1);
    // This is a copy and not a reference, since it has to keep the accepted state while the live
    // record is exposed to the bad payloads.
    const CityInfo before = stat_CurrentCityInfo();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Values lie four bytes apart, so offsets 0, 8 and 36 are values 0, 2 and 9, and 20 and 24 are
    // values 5 and 6, which may not be negative. Offsets 16 and 32 are the integers 4 and 8, and
    // 40 is the first field after the ten values.
    struct Case {
        int offset;
        bool asFloat;
        float f;
        int32_t i;
    } cases[] = {{0, true, nan, 0},  {8, true, inf, 0},   {36, true, -inf, 0}, {40, true, nan, 0},
                 {20, true, -1.0f, 0}, {24, true, -0.5f, 0}, {16, false, 0, -3}, {32, false, 0, -16},
                 {48, false, 0, 0x7FFF0000}};
    for (const Case& k : cases) {
        // Each case starts from the accepted payload and spoils one field, so a refusal can only
        // come from that field.
        std::vector<uint8_t> p = good;
        if (k.asFloat)
            by_PutF32(p.data() + k.offset, k.f);
        else if (k.offset == 48)
            by_PutU16(p.data() + 48, 99);
        else
            by_PutI32(p.data() + k.offset, k.i);
        // Drops the lines of the previous case, otherwise its message would satisfy the log check
        // below.
        cmt_TakeLog();
        cm_Command r = cmt_Record(65);
        // The payload begins at byte 16 of the command record, and the command goes through the
        // normal execution path instead of a direct call.
        std::memcpy(cm_Bytes(&r, 16), p.data(), p.size());
        EXPECT_EQ(cmt_Run(r), CM_FAILURE) << "offset " << k.offset;
        EXPECT_TRUE(cmt_LogHas("stat_ExecCityStats()")) << "offset " << k.offset;
        EXPECT_EQ(std::memcmp(&stat_CurrentCityInfo(), &before, sizeof before), 0) << "offset " << k.offset;
    }
}

TEST_F(CityStats, TownSizeAndCapacities)
{
    uint16_t k[4];
    ASSERT_EQ(gm_GetHausKapazitaet(2, k), 1);
    EXPECT_EQ(k[0], 12);
    EXPECT_EQ(k[1], 75);
    ASSERT_EQ(gm_GetHausKapazitaet(13, k), 1);
    EXPECT_EQ(k[3], 110);
    ASSERT_EQ(gm_GetHausKapazitaet(80, k), 1);
    EXPECT_EQ(k[1], 0);
    // Number 80 is still accepted, while 88 and -1 return 0, so callers have to check the result
    // before they use the four capacities.
    EXPECT_EQ(gm_GetHausKapazitaet(88, k), 0);
    EXPECT_EQ(gm_GetHausKapazitaet(-1, k), 0);
    const float g = gm_GetStadtGroesse();
    EXPECT_GE(g, 0.0f);
    EXPECT_LE(g, 1.0f);
    EXPECT_EQ(gm_RandomStadtGebaeude(nullptr), -1);
}

}  // namespace
