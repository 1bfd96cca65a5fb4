/*
 * Writes savegames of many format versions by hand and checks how the loader fills the model from
 * each. The first test loads whole files through ls_LoadGame, with cases often paired on both
 * sides of a format change, such as 65607 and 65608 for the market rows. The second calls single
 * section readers for further layouts and checks that each stops exactly at the end of its
 * section. Both rely on the version number: SvwFile writes by it, and the readers take it from
 * ls_Version.
 */
#include <functional>

#include "tests/savegame/save_fixture.h"
#include "world/cm_queue.h"
#include "world/gm_gebaeude.h"
#include "world/gm_markt.h"

namespace {

class SaveVersions : public SaveTest {};

// One file version with its own content and checks. An empty function is skipped; without content
// the file gets the writer's defaults. The order is before, then the load, then check.
struct VersionCase {
    int32_t version;
    const char* what;
    std::function<void(SvwContent&)> content;
    // Runs after the town is built, which could otherwise overwrite the values planted here.
    std::function<void()> before;       // live state the load must keep or replace
    std::function<void()> check;
};

TEST_F(SaveVersions, EveryBranchOnAHandBuiltFile)
{
    const std::vector<VersionCase> cases = {
        {65584, "persons without family names, 14 best codes", nullptr, nullptr,
         [] {
             // Slot 700 holds the second standard person, id 501; slot 3 holds the first, id 500.
             // The family name stays empty because files carry it only from 65585 on.
             EXPECT_STREQ(SpielerTab[700].vorname, "Hans");
             EXPECT_STREQ(SpielerTab[700].name, "");
             EXPECT_EQ(+(SpielerTab[700].wert400), 4);
             EXPECT_EQ(+(SpielerTab[700].wert524), -1);
             // The file counts crests from GM_WAPPEN_ERSTES; the model holds the full number.
             EXPECT_EQ(+(SpielerTab[700].wappen), 1436);
         }},
        {65600, "a graveyard gets a fresh record",
         [](SvwContent& c) { c.gebaeude = {{2, 650}, {73, 651}}; }, nullptr,
         [] {
             // Type 73 is the graveyard, second in the list and so at index 1. A count of one
             // shows that the building of type 2 got no record.
             EXPECT_EQ(svt().friedhofAllocs, 1);
             EXPECT_EQ(gm_GetU32(&lpGebaeudeINST[1], GEB_FRIEDHOF), 1u);
         }},
        {65602, "buildings get flags word 1",
         [](SvwContent& c) { c.gebaeude = {{2, 650, 9, 5}}; }, nullptr,
         [] {
             // The content asks for flags 5, but this version does not carry them, so the loader
             // sets 1. The next case writes the same 5 with version 65603 and gets it back.
             EXPECT_EQ(+(lpGebaeudeINST[0].flagWort), 1u);
             EXPECT_EQ(+(lpGebaeudeINST[0].wert165), -1);
             // The 9 in the content is out of range and becomes 2; the 3 of the next case is kept.
             EXPECT_EQ(+(lpGebaeudeINST[0].wert65), 2) << "a value above 4 reads as 2";
             EXPECT_EQ(+(lpGebaeudeINST[0].transport), 5000);
         }},
        {65603, "flags word from the file; 768 action entries",
         [](SvwContent& c) { c.gebaeude = {{2, 650, 3, 5}}; },
         [] { svt().aktionen[1000].typ = 5; },
         [] {
             EXPECT_EQ(+(lpGebaeudeINST[0].flagWort), 5u);
             EXPECT_EQ(+(lpGebaeudeINST[0].wert65), 3);
             // Entry 1000 lies behind the 768 in the file. The 5 planted there is cleared, unlike
             // the market rows below, which keep what they held.
             EXPECT_EQ(+(svt().aktionen[1000].typ), 0);
         }},
        {65607, "62 market rows; the rows behind keep their values", nullptr,
         [] { Maerkte[1].zeile[70].ware = 444; },
         [] {
             // Row 61 is the last of the 62 in the file, while row 70 lies behind them and keeps
             // its 444. With version 65608 the last row read is 84.
             EXPECT_EQ(+(Maerkte[1].zeile[61].ware), 7);
             EXPECT_EQ(+(Maerkte[1].zeile[61].aktiv), 7);
             EXPECT_EQ(+(Maerkte[1].zeile[70].ware), 444);
         }},
        {65608, "85 market rows", nullptr, [] { Maerkte[1].zeile[70].ware = 444; },
         [] { EXPECT_EQ(+(Maerkte[1].zeile[84].ware), 7); }},
        {65608, "a read row's fields the file does not carry start as a fresh program has them", nullptr,
         [] {
             // Leftovers of an earlier game, in a row that the file does cover.
             Maerkte[2].zeile[5].zyklus = 99;
             Maerkte[2].zeile[5].zaehler16 = 12;
         },
         [] {
             // Compared with the default row rather than with fixed numbers, so the check follows
             // gm_MarktVorgabe.
             EXPECT_EQ(+(Maerkte[2].zeile[5].zyklus), +(gm_MarktVorgabe()[5].zyklus));
             EXPECT_EQ(+(Maerkte[2].zeile[5].zaehler16), +(gm_MarktVorgabe()[5].zaehler16));
             EXPECT_EQ(+(Maerkte[2].zeile[5].ware), 7) << "the carried fields are the file's";
         }},
        {65591, "256 x 256 relations in both matrices", nullptr,
         [] { SpielerBeziehung[300][0] = 55; },
         [] {
             // The last cell of a 256 x 256 matrix. The writer fills the first matrix with 3 and
             // the second with 4, so a mix-up of the two would show.
             EXPECT_EQ(+(SpielerBeziehung[255][255]), 3);
             EXPECT_EQ(+(SpielerBeziehung2[255][255]), 4);
             EXPECT_EQ(+(SpielerBeziehung[256][0]), 0) << "the load starts from cleared persons";
         }},
        {65589, "only the first matrix", nullptr, nullptr,
         [] {
             EXPECT_EQ(+(SpielerBeziehung[0][0]), 3);
             // Zero and not 4: the second matrix is not in files of this version.
             EXPECT_EQ(+(SpielerBeziehung2[0][0]), 0);
         }},
        {65600, "512 x 512 relations", nullptr, nullptr,
         [] {
             // Index 511 is the last row and column in the file; 512 in either direction must stay
             // zero.
             EXPECT_EQ(+(SpielerBeziehung[511][511]), 3);
             EXPECT_EQ(+(SpielerBeziehung2[511][0]), 4);
             EXPECT_EQ(+(SpielerBeziehung[512][0]), 0);
             EXPECT_EQ(+(SpielerBeziehung[0][512]), 0);
         }},
        {65582, "events without the further words; no wind and cannons",
         [](SvwContent& c) { c.events = {{5, 42, 3}}; }, nullptr,
         [] {
             // The content's 42 is the serial and its 3 the text length. Without the further words
             // in the file, the loader sets them to -1, not 0.
             EXPECT_TRUE(svt().eventUsed[0]);
             EXPECT_EQ(+(svt().events[0].serial), 42);
             EXPECT_EQ(+(svt().events[0].weitere[0]), -1) << "no participants: none";
             EXPECT_EQ(+(svt().events[0].textLaenge), 3);
             EXPECT_EQ(svt().loads[LS_SEC_WIND], 0);
         }},
        {65583, "events with the further words",
         [](SvwContent& c) { c.events = {{5, 42}}; }, nullptr,
         [] {
             // The eight words hold 1 to 8, so checking the first and the last shows that the
             // whole run was read in place.
             EXPECT_EQ(+(svt().events[0].weitere[0]), 1);
             EXPECT_EQ(+(svt().events[0].weitere[7]), 8);
         }},
        {65598, "old cutscene requests due one, two, three hours on",
         [](SvwContent& c) { c.cuts = {{31}, {32}, {33}}; }, nullptr,
         [] {
             // These files hold no due time, so the loader spreads the requests by their place:
             // hours 7, 8 and 9 of day 5, counted from hour 6. The master is not carried either
             // and becomes -1.
             for (int i = 0; i < 3; ++i) {
                 EXPECT_EQ(+(svt().cuts[i].id), 31 + i);
                 EXPECT_EQ(+(svt().cuts[i].faellig.tag), 5);
                 EXPECT_EQ(+(svt().cuts[i].faellig.stunde), 7 + i);
                 EXPECT_EQ(+(svt().cuts[i].master), -1);
             }
         }},
        {65600, "cutscene requests with their due time",
         [](SvwContent& c) { c.cuts = {{31}}; }, nullptr,
         [] {
             // Day 9 and master 5 come from the file here, in place of the day 5 and -1 that the
             // loader makes up for 65598.
             EXPECT_EQ(+(svt().cuts[0].faellig.tag), 9);
             EXPECT_EQ(+(svt().cuts[0].master), 5);
         }},
        {65595, "8192 send-ring records and status entries", nullptr, nullptr,
         [] {
             // Entry 8191 is the last one in the file. Those behind it, up to 32767, are in state
             // 1 with slot -1, not left over from the session before.
             EXPECT_EQ(cm_StatusEntry(8191)->state, 2);
             EXPECT_EQ(cm_StatusEntry(8192)->state, 1);
             EXPECT_EQ(int32_t(cm_StatusEntry(32767)->slot), -1);
         }},
        {65596, "32768 status entries", nullptr, nullptr,
         [] { EXPECT_EQ(cm_StatusEntry(32767)->state, 2); }},
        {65615, "section 16 ends after the weather", nullptr, nullptr,
         [] {
             EXPECT_EQ(svt().loads[LS_SEC_WIND], 0);
             EXPECT_EQ(+(svt().wetter.art), 1);
             // The last of the values tested holds its own index, which shows that the weather was
             // read through to there.
             EXPECT_EQ(+(svt().wetter.intensitaet[23]), 23);
         }},
        {65616, "wind and cannons", nullptr, nullptr,
         [] {
             EXPECT_EQ(svt().loads[LS_SEC_WIND], 1);
             EXPECT_EQ(svt().loads[LS_SEC_KANONEN], 1);
         }},
        {65623, "a character of the player",
         [](SvwContent& c) {
             // The standard persons must be filled in before the second one can be given a figure.
             c.spieler = svw_StandardPersons();
             c.spieler[1].figur = 12;
             c.characters = 1;
         },
         nullptr,
         [] {
             EXPECT_TRUE(svt().charUsed[0]);
             // The stored 12 only links person and character in the file; after the load the
             // person holds the live handle of the character.
             EXPECT_EQ(+(SpielerTab[700].hFigur), svt_CharHandle(0));
             EXPECT_EQ(svt().loads[LS_SEC_ROUTEN], 1);
         }},
        {65624, "current version, the characters' planning after the scheduler block (stepped over "
                "without its owner)",
         nullptr, nullptr, [] { EXPECT_EQ(svt().loads[LS_SEC_KI_PLAENE], 0); }},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + ": " + c.what);
        // Installed anew for each case, because the checks count loads and allocations from zero.
        svt_Install();
        ASSERT_TRUE(tt_Build(&town, 7));
        if (c.before)
            c.before();
        SvwContent content;
        if (c.content)
            c.content(content);
        SvwFile file(c.version);
        file.standard(LS_FLAG_RUNNING, 500, content);
        ASSERT_TRUE(file.save("saves/v.sav"));
        ASSERT_EQ(ls_LoadGame("saves/v.sav", 1), 1) << cmt_TakeLog();
        EXPECT_EQ(ls_Version, c.version);
        EXPECT_EQ(+(SpielerTab[3].id), 500);
        // The file names the town's person by id 500; the load turns that into the address of the
        // slot.
        EXPECT_EQ(ls_StadtPerson, &SpielerTab[3]);
        c.check();
    }
}

// Versions older than any loadable file, tried on the section readers alone: each
// reads exactly the bytes its version holds.
TEST_F(SaveVersions, OldSectionLayoutsOnTheReaders)
{
    // The section name picks both the writer and the reader.
    struct Case {
        int32_t version;
        const char* section;
    };
    const Case cases[] = {
        {65555, "extras"}, {65556, "extras"}, {65557, "extras"}, {65560, "extras"}, {65580, "extras"},
        {65606, "extras"}, {65622, "extras"}, {65558, "spieler"}, {65559, "spieler"},
        {65567, "spieler"}, {65568, "spieler"}, {65569, "spieler"}, {65572, "spieler"},
        {65590, "spieler"}, {65609, "spieler"}, {65554, "characters"}, {65555, "characters"},
        {65557, "beziehungen"}, {65590, "beziehungen"}, {65594, "beziehungen"}, {65602, "beziehungen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.section);
        SvwFile file(c.version);
        std::string s = c.section;
        if (s == "extras")
            file.extras();
        else if (s == "spieler")
            file.spieler(700, svw_StandardPersons());
        else if (s == "characters")
            file.characters(1, 4);
        else
            file.beziehungen(3);
        // A reader that stops early finds a byte of its own section here, and one that runs on has
        // already swallowed the mark.
        file.u8(0xA5);              // one byte behind the section
        VfsFile* f = vfs_MemOpen(file.b.data(), file.b.size(), "rbn");
        ASSERT_NE(f, nullptr);
        // Set by hand, since no header is loaded that would set it.
        ls_Version = c.version;
        int ok = 0;
        if (s == "extras")
            ok = ls_LoadSpielerExtra(f);
        else if (s == "spieler") {
            gm_ClearSpieler();      // the driver's first step
            ok = ls_LoadSpieler(f);
        }
        else if (s == "characters")
            ok = ls_LoadCharacter(f);
        else
            ok = ls_LoadBeziehungen(f);
        EXPECT_EQ(ok, 1);
        uint8_t behind = 0;
        EXPECT_EQ(ls_ReadChecked(&behind, 1, 1, f), 1);
        EXPECT_EQ(behind, 0xA5) << "the reader read a different length than the version holds";
        vfs_fclose(f);
        if (s == "spieler") {
            EXPECT_EQ(+(SpielerTab[700].id), 501);
            // Of the versions tried on this reader, only 65590 and 65609 carry the family name.
            EXPECT_STREQ(SpielerTab[700].name, c.version >= 65585 ? "Meier" : "");
        }
        if (s == "extras") {
            EXPECT_EQ(SpielerExtraTab[15].kameraZoom, -1.0f);
        }
    }
}

}  // namespace
