// The town INI reader: defaults, neighbours, short lists, prefixes skipped by count, and
// bad values refused or defaulted with a log line.
#include "tests/world/town_fixture.h"

#include <filesystem>

#include "base/texts.h"

namespace {

class CityIni : public TownTest {
protected:
    void SetUp() override
    {
        TownTest::SetUp();
        root = pw_TempFolder("cities");
        std::filesystem::create_directories(root + "gamedata/cities");
        init_SetGfxPath(root.c_str());
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        TownTest::TearDown();
    }
    void ini(const char* name, const std::string& text)
    {
        town_WriteFile(root + "gamedata/cities/" + name + ".ini", text);
    }
    std::string root;
};

const char* kHafen = "[A - ALLGEMEIN]\n"
                     "Stadtname = Hafen\n"
                     "KartenPosition = 10, 20\n"
                     "Waehrung = ob_GELD\n"
                     "MaxPlayer = 6\n"
                     "NachbarStadt = Nord,  Sued, Fehlt, Ost, West\n"
                     "KartenOffset = 3,4\n"
                     "[A - EINWOHNER]\n"
                     "Einwohner_0 = 1400,100\n"
                     "Einwohner_1 = 1410,200\n"
                     "Einwohner_2 = 1420,400\n"
                     "[C - PRIVILEGIEN]\n"
                     "Privilegien = 5,6\n"
                     "[E - UMLAND]\n"
                     "Umland2 = gb_TISCHLER_1, 3, ob_HOLZ\n"
                     "[F - GESETZE]\n"
                     "Finanzgesetze = 1,2,3,4,5,6,7,8,9,10\n"
                     "Strafgesetze = 20,21\n"
                     "[KONTOR]\n"
                     "Import =  ob_HOLZ, xx_BRETT\n";

TEST_F(CityIni, MissingFileGivesDefaultsAndOneTown)
{
    ASSERT_EQ(init_ReadCityIni("Nirgends", 0), 1);
    const CityRecord& c = CityTab[0];
    EXPECT_STREQ(c.name, "Unknown");
    EXPECT_EQ(+c.maxPlayer, 4);
    EXPECT_EQ(+c.historieStart, 1400);
    EXPECT_EQ(+c.historieEnde, 1400);
    EXPECT_EQ(+c.waehrung, 0);   // "GOLDGULDEN" is no prototype of the set
    EXPECT_EQ(+c.einwohner[9][0], 1400);
    EXPECT_EQ(+c.einwohner[9][1], 0);
    EXPECT_EQ(init_CountCities(), 1);
}

TEST_F(CityIni, OwnTownWithNeighboursListsAndPrefixes)
{
    ini("Hafen", kHafen);
    ini("Nord", "[A - ALLGEMEIN]\nStadtname = Nord\nNachbarStadt = Hafen\nWaehrung = ob_BRETT\n");
    ini("Sued", "[A - ALLGEMEIN]\nStadtname = Sued\n");
    ASSERT_EQ(init_ReadCityIni("Hafen", 0), 1);
    const CityRecord& c = CityTab[0];
    EXPECT_STREQ(c.name, "Hafen");
    EXPECT_EQ(+c.kartenPos[0], 10);
    EXPECT_EQ(+c.kartenPos[1], 20);
    EXPECT_EQ(+c.kartenOffset[1], 4);
    EXPECT_EQ(+c.waehrung, PW_GELD);
    EXPECT_EQ(+c.maxPlayer, 6);
    // Neighbours 1-3 in order; a missing file keeps its index; the rest is ignored and
    // a neighbour's own neighbours are not read.
    EXPECT_STREQ(CityTab[1].name, "Nord");
    EXPECT_EQ(+CityTab[1].waehrung, PW_BRETT);
    EXPECT_STREQ(CityTab[2].name, "Sued");
    EXPECT_STREQ(CityTab[3].name, "Unknown");
    EXPECT_EQ(init_CountCities(), 4);
    // Inhabitants: keys 0-2 only, the rest are default points.
    EXPECT_EQ(+c.einwohner[2][1], 400);
    EXPECT_EQ(+c.einwohner[3][0], 1400);
    EXPECT_EQ(+c.einwohner[3][1], 0);
    // Two privileges set, nine left 0.
    EXPECT_EQ(+c.privilegien[0], 5);
    EXPECT_EQ(+c.privilegien[1], 6);
    EXPECT_EQ(+c.privilegien[2], 0);
    // Surrounding area 2: building, number, one goods slot.
    EXPECT_EQ(+c.umland[2].gebaeude, PW_G_TISCHLER);
    EXPECT_EQ(+c.umland[2].anzahl, 3);
    EXPECT_EQ(+c.umland[2].waren[0], PW_HOLZ);
    EXPECT_EQ(+c.umland[2].waren[1], 0);
    // Finance laws take 8 of 10; the criminal laws behind keep their own values.
    EXPECT_EQ(+c.gesetze[12 + 7], 8);
    EXPECT_EQ(+c.gesetze[20], 20);
    EXPECT_EQ(+c.gesetze[21], 21);
    EXPECT_EQ(+c.gesetze[22], 0);
    // Prefixes are skipped by count, whatever they are.
    EXPECT_EQ(+c.import[0], PW_HOLZ);
    EXPECT_EQ(+c.import[1], PW_BRETT);
    EXPECT_EQ(+c.import[2], 0);
}

TEST_F(CityIni, ParseIntList)
{
    struct Case {
        const char* text;
        int n;
        int stored;
        int32_t values[3];
    };
    const Case cases[] = {
        {"1,2,3", 2, 2, {1, 2, -7}},      // at most n
        {"  42", 3, 1, {42, -7, -7}},     // one item, the rest unchanged
        {"a, 5", 2, 2, {0, 5, -7}},       // a non-number gives 0
        {"", 2, 1, {0, -7, -7}},
    };
    for (const Case& c : cases) {
        int32_t v[3] = {-7, -7, -7};
        EXPECT_EQ(init_ParseIntList(c.text, v, c.n), +c.stored) << c.text;
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(v[i], +c.values[i]) << c.text << " " << i;
    }
}

TEST_F(CityIni, BadValuesAreRefusedOrDefaultedWithALogLine)
{
    // A town name with path characters never becomes a file name.
    ASSERT_EQ(init_ReadCityIni("Sued", 0), 1);
    CityRecord before[INIT_STAEDTE];
    std::memcpy(before, CityTab, sizeof before);
    for (const char* bad : {"../Hafen", "a/b", "x\\y", "Ha:fen", ""}) {
        cmt_TakeLog();
        EXPECT_EQ(init_ReadCityIni(bad, 0), 0) << bad;
        EXPECT_TRUE(cmt_LogHas("no plain town name")) << bad;
        EXPECT_EQ(std::memcmp(before, CityTab, sizeof before), 0) << bad;
    }
    EXPECT_EQ(init_ReadCityIni("Sued", 4), 0);

    ini("Hafen", std::string("[A - ALLGEMEIN]\nStadtname = ") + std::string(300, 'L') +
                     "\nNachbarStadt = ../../etc, Nord\nMaxPlayer = viele\nGlaube = 300\n"
                     "HistorieStart = 99999999999\n[A - EINWOHNER]\nEinwohner_0 = 1400,99999999999\n");
    ini("Nord", "[A - ALLGEMEIN]\nStadtname = ../Nord\n");
    cmt_TakeLog();
    ASSERT_EQ(init_ReadCityIni("Hafen", 0), 1);
    std::string log = cmt_TakeLog();
    EXPECT_EQ(std::strlen(CityTab[0].name), 31u);             // cut, still a plain name
    EXPECT_NE(log.find("longer than 31 characters"), std::string::npos) << log;
    EXPECT_STREQ(CityTab[1].name, "Unknown");                 // its own bad name defaulted
    EXPECT_NE(log.find("neighbour \"../../etc\" is no plain town name"), std::string::npos) << log;
    EXPECT_NE(log.find("Stadtname \"../Nord\""), std::string::npos) << log;
    EXPECT_EQ(CityTab[2].name[0], 0);                          // the refused name took no index
    EXPECT_EQ(+CityTab[0].maxPlayer, 4);
    EXPECT_NE(log.find("MaxPlayer = \"viele\""), std::string::npos) << log;
    EXPECT_EQ(+CityTab[0].glaube, 0);
    EXPECT_NE(log.find("Glaube = \"300\""), std::string::npos) << log;
    EXPECT_EQ(+CityTab[0].historieStart, 1400);
    EXPECT_EQ(+CityTab[0].einwohner[0][0], 1400);
    EXPECT_EQ(+CityTab[0].einwohner[0][1], 0);
    EXPECT_NE(log.find("Einwohner_0"), std::string::npos) << log;
}

TEST_F(CityIni, DisplayNameFromTheTextLabel)
{
    char out[32];
    std::snprintf(txt_Label[0], TXT_LABEL_SIZE, "_STADTAUSWAHL_HAFEN_INFO+0");
    txt_Text[0] = "Hafenstadt";
    init_CityInfoText("Hafen", out, sizeof out);
    EXPECT_STREQ(out, "Hafenstadt");
    init_CityInfoText("Nord", out, sizeof out);
    EXPECT_STREQ(out, "Nord");
    std::snprintf(CityTab[0].name, sizeof CityTab[0].name, "hafen");
    init_SetDisplayName();
    EXPECT_STREQ(CityTab[0].anzeige, "Hafenstadt");
    txt_Text[0] = nullptr;
    txt_Label[0][0] = 0;
}

} // namespace
