// The contact table, the status line, the gate names and the persons present of the scene view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/timebase.h"
#include "characters/ch_character.h"
#include "tests/d3/d3_fixture.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d3/d3_engine.h"
#include "world/gm_records.h"

namespace {

// The contact table is global and holds pointers to scene objects. It is emptied before each test
// and again ahead of the base class's teardown, so no entry points to an object that is already
// gone.
class ContactTable : public D3Test {
protected:
    void SetUp() override
    {
        D3Test::SetUp();
        sv_ClearObjectLabels();
    }
    void TearDown() override
    {
        sv_ClearObjectLabels();
        D3Test::TearDown();
    }
};

TEST_F(ContactTable, ThirtyTwoEntriesFirstTextKeptTextsCut)
{
    // Contact dummies are points below the room's group.
    D3SceneObject* room = d3test_Root(D3_GROUP, "room");
    char name[16];
    // There are 33 dummies for 32 entries, so the last registration fails for want of an entry and
    // not because its object is missing.
    for (int i = 0; i < 33; ++i) {
        std::snprintf(name, sizeof name, "contact_%02d", i);
        d3test_Child(room, D3_POINT, name);
    }
    for (int i = 0; i < 32; ++i) {
        std::snprintf(name, sizeof name, "contact_%02d", i);
        D3SceneObject* o = RegisterStatusText(name, "Lager", 7);
        ASSERT_NE(o, nullptr) << i;
        EXPECT_EQ(o->ownerState & 1, 1) << "registered: pickable";
    }
    EXPECT_EQ(RegisterStatusText("contact_32", "Lager", 7), nullptr) << "the 33rd finds no entry";
    // A full table still finds an object it already holds: the call returns that object and
    // changes neither text nor symbol.
    EXPECT_EQ(RegisterStatusText("contact_00", "Anders", 9), sv_StatusObjects[0].object) << "again: the same";
    EXPECT_STREQ(sv_StatusObjects[0].text, "Lager") << "the first text stays";
    EXPECT_EQ(sv_StatusObjects[0].symbol, 7);
    EXPECT_EQ(RegisterStatusText("contact_missing", "x", 0), nullptr);

    sv_ClearStatusObjects();
    EXPECT_EQ(sv_StatusObjects[0].object, nullptr);
    const std::string longName(80, 'n'), longText(200, 't');
    d3test_Child(room, D3_POINT, longName.substr(0, 63).c_str());
    ASSERT_NE(RegisterStatusText(longName.substr(0, 63).c_str(), longText.c_str(), 1), nullptr);
    // Of 200 characters 127 are kept, and of a 63-character name nothing is lost.
    EXPECT_EQ(std::string(sv_StatusObjects[0].text), longText.substr(0, 127));
    EXPECT_EQ(std::string(sv_StatusObjects[0].name).size(), 63u);
    // Emptied before the universe, whose objects the entries point to.
    sv_ClearObjectLabels();
    d3_ClearUniverse();
}

TEST(StatusLine, CutAtOneFiveNineLivesThreeFiftyTicksHigherInCombat)
{
    const std::string longText(200, 's');
    sv_SetStatusText(longText.c_str());
    EXPECT_EQ(std::string(sv_GetStatusText()), longText.substr(0, 159));

    // A width of 1600 gives a scale of 1600 / 800 = 2, so the top is 575 x 2 = 1150, and in combat
    // 70 x 2 = 140 less.
    d2_State.screenWidth = 1600;
    // No surface is needed here: sv_DrawStatusText also ends the text's life, and that is what the
    // calls below are for.
    d2_State.screen = nullptr;
    EXPECT_EQ(sv_StatusTop(0x67fff), 1150);
    EXPECT_EQ(sv_StatusTop(0x67fff | 0x8000), 1010) << "70 x s higher in the combat view";
    // The times count from the clock's present value, which is put back at the end because other
    // tests share it.
    const uint32_t start = tb_Tick.load();
    sv_SetStatusText("Pause");
    sv_DrawStatusText();
    EXPECT_STREQ(sv_GetStatusText(), "Pause");
    tb_Tick.store(start + 349);
    sv_DrawStatusText();
    EXPECT_STREQ(sv_GetStatusText(), "Pause") << "349 ticks on it still shows";
    // The same words set again count as a new text. It begins at start + 349, so at start + 698 it
    // is 349 ticks old and still shows, and at start + 699 it is 350 old and gone.
    sv_SetStatusText("Pause");
    tb_Tick.store(start + 349 + 349);
    sv_DrawStatusText();
    EXPECT_STREQ(sv_GetStatusText(), "Pause") << "a new set restarts its life";
    tb_Tick.store(start + 349 + 350);
    sv_DrawStatusText();
    EXPECT_STREQ(sv_GetStatusText(), "") << "gone after 350";
    tb_Tick.store(start);
}

// "contact_gate_01_" is 16 characters long, so the room's name begins at index 16. A name that
// ends there gives null, not an empty string, and one more character is enough for a room.
TEST(StatusLine, GateNamesGiveTheRoomFromTheSeventeenthCharacter)
{
    const struct {
        const char* name;
        const char* room;
    } cases[] = {{"contact_gate_01_Werkstatt", "Werkstatt"}, {"contact_gate_", nullptr},
                 {"contact_gate_01_", nullptr}, {"contact_gate_01_K", "K"}};
    for (const auto& c : cases) {
        const char* room = sv_GateRoomName(c.name);
        if (c.room) {
            ASSERT_NE(room, nullptr) << c.name;
            EXPECT_STREQ(room, c.room);
        } else {
            EXPECT_EQ(room, nullptr) << c.name << ": too short to hold a room";
        }
    }
}

}  // namespace

namespace {

class PersonsPresent : public D3Test {};

// Of the 35 persons inside, 0 to 7 are listed and visible, 8 to 30 listed but hidden, and 31 to 34
// neither listed nor hidden.
TEST_F(PersonsPresent, NinthHiddenThirtySecondUnlisted)
{
    constexpr int kInside = 35, kOutside = 2;
    std::vector<ChCharacter*> made;
    for (int i = 0; i < kInside + kOutside; ++i) {
        ChCharacter* c = ch_Create();
        ASSERT_NE(c, nullptr);
        c->body = d3test_Root(D3_GROUP, "body");
        c->universe = d3_Universe;
        // The building's number puts a character inside; -1 stands for the town outdoors.
        c->building = i < kInside ? 4711 : -1;
        SpielerTab[i].index = uint16_t(i);
        // The person's record leads to the character through this handle, and the character
        // carries the building and the hidden flag.
        SpielerTab[i].hFigur = ch_Handle(c);
        made.push_back(c);
    }
    GebaeudeInst b{};
    b.id = 4711;
    sv_CollectPersonsInBuilding(&b);
    ASSERT_EQ(sv_PersonsPresent.count, 31) << "the 32nd and later are not listed";
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(sv_PersonsPresent.persons[i], i);
    for (int i = 0; i < kInside; ++i)
        EXPECT_EQ((made[size_t(i)]->flags & CHF_HIDDEN) != 0, i >= 8 && i < 31) << "person " << i;

    // Without a building the list is built anew from the persons outdoors, here 35 and 36.
    sv_CollectPersonsInBuilding(nullptr);
    ASSERT_EQ(sv_PersonsPresent.count, kOutside) << "outdoors: the persons in the town";
    EXPECT_EQ(sv_PersonsPresent.persons[0], kInside);
    EXPECT_EQ(made[kInside]->flags & CHF_HIDDEN, 0) << "outdoors nobody is hidden";
    uint16_t some[4];
    // The result stops at the room given: 4, though 35 are inside.
    EXPECT_EQ(sv_PersonsPresentIn(4711, some, 4), 4);
    EXPECT_EQ(sv_PersonsPresentIn(999, some, 4), 0);

    for (int i = 0; i < kInside + kOutside; ++i) {
        // The record lets go of its character before that is deleted, so no handle to it stays in
        // the table.
        SpielerTab[i].index = GM_NO_SPIELER;
        SpielerTab[i].hFigur = 0;
        ch_Delete(made[size_t(i)]);
    }
    d3_ClearUniverse();
}

}  // namespace
