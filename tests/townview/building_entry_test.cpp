// Entering a building: the category's opening hours, the owner and the rights
// that open it at any hour, the tutorial, shut buildings, and the closed note's texts.
#include <gtest/gtest.h>

#include <string>

#include "base/texts.h"
#include "hud/hud_keys.h"
#include "tests/support/tiny_town.h"
#include "town/lc_entry.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_stadt.h"

namespace {

// Moves the game clock and changes one building's record, then asks the entry functions whether
// the player gets in. The fixture opens the model, builds the tiny town in it, makes the player
// the acting person and gives the smithy's kind the category under test. The tests set the time
// through at(), then vary owner, game mode, flags or the prison byte one at a time and put each
// back. All of this is global state, so a value left changed would reach later checks.
class BuildingEntry : public ::testing::Test {
protected:
    TinyTown town;
    uint8_t category = 0;
    void SetUp() override
    {
        ASSERT_TRUE(tt_OpenModel());
        ASSERT_TRUE(tt_Build(&town, 5));
        AktSpieler = town.spieler;
        init_Spiel.gameMode = INIT_MODE_NEW;
        // The category sits in the prototype, which is looked up by kind, so a change holds for
        // all buildings of that kind. The old value is kept for TearDown.
        category = lpGebaeudePROT[town.schmiede->prot].kategorie;
        lpGebaeudePROT[town.schmiede->prot].kategorie = 22;     // a tavern's hours: 12 to 23
    }
    void TearDown() override
    {
        lpGebaeudePROT[town.schmiede->prot].kategorie = category;
        init_Spiel.gameMode = 0;
        gm_Exit();
    }
    // The first field stays at 3, so cases differ in hour and minute alone.
    static void at(int hour, int minute) { Jetzt = GameTime{3, uint16_t(hour), minute, 0}; }
};

TEST_F(BuildingEntry, OpeningHoursOfTheCategory)
{
    // Starting at -1 shows that 12 and 23 were written by the lookup.
    int from = -1, to = -1;
    EXPECT_EQ(lc_LookupOpeningHours(22, &from, &to), 1);
    EXPECT_EQ(from, 12);
    EXPECT_EQ(to, 23);
    EXPECT_EQ(lc_LookupOpeningHours(17, &from, &to), 0) << "unlisted: always open";
    EXPECT_EQ(lc_LookupOpeningHours(0, nullptr, nullptr), 0) << "0 ends the table";

    // The opening hour counts as open and the closing hour does not: 12:00 and 22:59 pass, 11:59
    // and 23:00 fail.
    const struct {
        int hour, minute, open;
    } cases[] = {{11, 59, 0}, {12, 0, 1}, {22, 59, 1}, {23, 0, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        at(c.hour, c.minute);
        int opens = 0, closes = 0;
        EXPECT_EQ(lc_IsGeoeffnet(town.schmiede, &opens, &closes), c.open) << c.hour << ":" << c.minute;
        EXPECT_EQ(opens, 12);
        EXPECT_EQ(closes, 23);
        EXPECT_EQ(lc_IsGeoeffnet(town.schmiede, nullptr, nullptr), c.open) << "the hours may be left out";
    }
}

TEST_F(BuildingEntry, WhoEntersAClosedBuilding)
{
    GebaeudeInst* b = town.schmiede;
    // The plain right to enter must be there and 0x200 must not, or the refusals below would not
    // be due to the hour.
    const int32_t rights = gm_GetRechte(town.spieler, b, nullptr, nullptr);
    ASSERT_TRUE(rights & 0x1) << "a guest may enter the smithy";
    ASSERT_FALSE(rights & 0x200);
    const uint16_t owner = b->besitzer;   // a packed field: compared through a copy
    ASSERT_NE(owner, town.spieler);

    at(11, 59);
    // Set beforehand, so the 0 after the refusal shows that the call cleared it.
    hud_Location.pending = 1;
    EXPECT_EQ(lc_CanEnterBuilding(b), 0) << "closed";
    EXPECT_EQ(hud_Location.pending, 0) << "the pending jump is dropped";
    at(12, 0);
    EXPECT_EQ(lc_CanEnterBuilding(b), 1);

    at(23, 0);
    // 23:00 is already closed, so nothing but the ownership can open the door here.
    b->besitzer = town.spieler;
    EXPECT_EQ(lc_CanEnterBuilding(b), 1) << "the owner at any hour";
    b->besitzer = owner;
    init_Spiel.gameMode = INIT_MODE_TUTORIAL;
    EXPECT_EQ(lc_CanEnterBuilding(b), 1) << "the tutorial opens everything";
    b->flags |= 0x4;
    EXPECT_EQ(lc_CanEnterBuilding(b), 0) << "but a shut building";
    b->flags &= uint8_t(~0x4);
    init_Spiel.gameMode = INIT_MODE_NEW;
    // Owner, flag and mode are back, and the same hour refuses again: each pass above came from
    // its one change.
    EXPECT_EQ(lc_CanEnterBuilding(b), 0);
    EXPECT_EQ(lc_CanEnterBuilding(town.werkstatt), 1) << "the player's own workshop";
}

TEST_F(BuildingEntry, APrisonerEntersThePrisonAndTheGuardOnly)
{
    GebaeudeInst* b = town.schmiede;
    // SP_GEFANGEN is a byte offset into the person's record, hence the cast to bytes.
    uint8_t* prison = reinterpret_cast<uint8_t*>(&SpielerTab[town.spieler]) + SP_GEFANGEN;
    at(3, 0);   // before every category's hours: only the prison step lets him in
    // Categories 6 and 4 appear with the prison byte set and clear: it takes both the right
    // category and the byte to get in.
    const struct {
        uint8_t category, prison;
        int enters;
    } cases[] = {{6, 1, 1}, {4, 1, 1}, {22, 1, 0}, {6, 0, 0}, {4, 0, 0}};
    for (const auto& c : cases) {
        lpGebaeudePROT[b->prot].kategorie = c.category;
        *prison = c.prison;
        EXPECT_EQ(lc_CanEnterBuilding(b), c.enters) << "category " << int(c.category) << " prison " << int(c.prison);
        if (c.enters) {
            // Tried just where he got in; elsewhere a refusal would prove nothing about the flag.
            b->flags |= 0x4;
            EXPECT_EQ(lc_CanEnterBuilding(b), 0) << "a shut building stays shut";
            b->flags &= uint8_t(~0x4);
        }
    }
    *prison = 0;
}

TEST_F(BuildingEntry, ClosedNoteNamesTheHoursEarlyOrLate)
{
    // Saving and restoring count on the five text ids lying in a row from LC_TEXT_EARLY_OWNER.
    const char* keep[5];
    for (int i = 0; i < 5; ++i)
        keep[i] = txt_Text[LC_TEXT_EARLY_OWNER + i];
    const int ready = txt_Ready;
    txt_Ready = 1;
    txt_Text[LC_TEXT_EARLY_OWNER] = "early-owner[%1G] ";
    txt_Text[LC_TEXT_LATE_OWNER] = "late-owner[%1G] ";
    txt_Text[LC_TEXT_HOURS] = "%i-%i";
    txt_Text[LC_TEXT_EARLY] = "early[%1G] ";
    txt_Text[LC_TEXT_LATE] = "late[%1G] ";
    // Hour 11 lies before 12 and gives an early text, 23 is the closing hour and gives a late one.
    // Group 1 gets the owner's wording, 3 and 5 the other.
    const struct {
        int hour, group;
        const char* starts;
    } cases[] = {{11, 1, "early-owner"}, {23, 1, "late-owner"}, {11, 3, "early["}, {23, 5, "late["}};
    for (const auto& c : cases) {
        at(c.hour, 0);
        char text[800];
        lc_ClosedNoteText(town.schmiede, c.group, 12, 23, text, sizeof text);
        const std::string s = text;
        // rfind from position 0 can match only at the start. The bracket in "early[" tells it from
        // "early-owner[".
        EXPECT_EQ(s.rfind(c.starts, 0), 0u) << s;
        EXPECT_EQ(s.substr(s.size() - 5), "12-23") << s;
    }
    for (int i = 0; i < 5; ++i)
        txt_Text[LC_TEXT_EARLY_OWNER + i] = keep[i];
    txt_Ready = ready;
}

}  // namespace
