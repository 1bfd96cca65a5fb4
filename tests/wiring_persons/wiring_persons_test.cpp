// The person model's asks of the action events through the program's install: a
// removed or inherited person's events end, credits are found, a notice reaches a
// human as his message box and the room panel finds a room's construction event.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/spine_install.h"
#include "base/texts.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "hud/io_text.h"
#include "tests/persons/persons_fixture.h"
#include "tests/wiring_persons/wiring_events_env.h"
#include "tests/support/command_layer.h"
#include "world/cm_person.h"
#include "world/gm_favour.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_roomtree.h"
#include "world/gm_spieler.h"
#include "world/gm_wealth.h"

namespace {

// Types no module registers yet stand in with handlers that keep the event.
constexpr int kTestTypes[] = {2, 35, 65};
// Leaves the event untouched, so a changed run time or state in these tests comes from the code
// that is being asked, not from the event's own handler.
void keep(HeEvent*) {}

class WiringPersons : public WiringEventsTest {
protected:
    void SetUp() override
    {
        openTown(GameTime{3, 10, 0, 0});
        for (int t : kTestTypes)
            he_RegisterType(t, keep, keep);
        // The ids exist only once openTown has built the town, so they are read after it.
        rivale = SpielerTab[town.rivale].id;
        meister = SpielerTab[town.meister].id;
    }
    void TearDown() override
    {
        for (int t : kTestTypes)
            he_RegisterType(t, nullptr, nullptr);
        closeTown();
    }
    // An event as command 28 makes it on its own machine; words of its type data.
    HeEvent* make(int type, int32_t person, uint8_t flags, int32_t value, std::initializer_list<int32_t> words)
    {
        HeRequest r{};
        r.type = uint8_t(type);
        r.personId = person;
        r.value = value;
        r.flags = flags;
        r.dueTime = Jetzt;
        for (int32_t& x : r.extra)
            x = -1;
        HeEvent* e = he_Create(&r);
        EXPECT_NE(e, nullptr);
        if (!e)
            return nullptr;
        int n = 0;
        for (int32_t w : words)
            he_SetDataWord(e, n++, w);
        // Day 9 lies well after the fixture's day 3, so an event whose run time equals Jetzt must
        // have been brought forward.
        e->runTime = GameTime{9, 0, 0, 0};
        return e;
    }
    int32_t rivale = -1, meister = -1;
};

// Kills the rival and checks which events are brought forward to the present. An event of type 65
// ends if he is in either of its words, a credit if he is in its second; copies and events of
// others keep their run time.
TEST_F(WiringPersons, ARemovedPersonsOpenEventsAndCreditsEndOnlyHisOwn)
{
    const int32_t bank = town.werkstatt->id;
    struct Case {
        const char* what;
        int type;
        uint8_t flags;
        int32_t w0, w1;
        bool ends;
    } cases[] = {
        {"canvassing, he first", 65, HE_F_LOCAL, rivale, meister, true},
        {"canvassing, he second", 65, HE_F_LOCAL, meister, rivale, true},
        {"canvassing of others", 65, HE_F_LOCAL, meister, spieler, false},
        {"a copy of another machine's", 65, HE_F_COPY, rivale, meister, false},
        {"his credit", 35, HE_F_LOCAL, bank, rivale, true},
        {"another's credit", 35, HE_F_LOCAL, bank, meister, false},
    };
    // Handles are kept instead of pointers, so each event is looked up anew after the commands
    // have run.
    uint32_t handles[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i)
        handles[i] = he_Handle(make(cases[i].type, -1, cases[i].flags, -1, {cases[i].w0, cases[i].w1}));
    // The networked event takes the other way out: it is checked by state -1, not by its run time.
    HeEvent* shared = make(65, -1, HE_F_NETWORK, -1, {rivale, spieler});
    ASSERT_NE(shared, nullptr);
    const uint32_t sharedHandle = he_Handle(shared);

    ASSERT_EQ(cmt_Wait(cm_RequestKillSpieler(rivale, 0)), CM_SUCCESS);
    pf_Settle();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const HeEvent* e = he_Event(handles[i]);
        ASSERT_NE(e, nullptr) << cases[i].what;
        // The comparison yields whether the event is due now, and that must match the table: true
        // for the first, second and fifth case, false for the other three.
        EXPECT_EQ(gm_CompareTime(&e->runTime, &Jetzt) == 0, cases[i].ends) << cases[i].what;
    }
    const HeEvent* s = he_Event(sharedHandle);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->state, -1) << "an owned event is ended on every machine by command 29";
}

// Separates the two steps: after the death both events are untouched, and only the inheritance
// sets the dead player's event to -2. The second event differs in its owner alone, which shows
// that the owner decides.
TEST_F(WiringPersons, AnHeirTakingOverEndsTheDeadPlayersEvents)
{
    Spieler& erbe = pf_Person(RELATIVE_PLAYER, 30, 0);
    const int32_t erbeId = erbe.id;
    HeEvent* own = make(65, spieler, HE_F_LOCAL, -1, {meister, -1});
    HeEvent* others = make(65, meister, HE_F_LOCAL, -1, {meister, -1});
    ASSERT_TRUE(own && others);
    const uint32_t ownHandle = he_Handle(own), othersHandle = he_Handle(others);
    ASSERT_EQ(cmt_Wait(cm_RequestKillSpieler(spieler, 0)), CM_SUCCESS);
    ASSERT_EQ(he_Event(ownHandle)->state, 0) << "the death alone leaves them";
    ASSERT_EQ(cmt_Wait(cm_RequestInheritSpieler(spieler, erbeId)), CM_SUCCESS);
    EXPECT_EQ(he_Event(ownHandle)->state, -2) << "the dead player's events expire";
    EXPECT_EQ(he_Event(othersHandle)->state, 0);
}

// The pool holds three credits and one event of type 65 with a credit's words. For the player that
// gives 2 in all and 1 at the smithy; the master's credit and the foreign type must not count.
TEST_F(WiringPersons, ABorrowersCreditsAreFoundAmongTheLiveEvents)
{
    const int32_t a = town.werkstatt->id, b = town.schmiede->id;
    make(35, -1, HE_F_LOCAL, -1, {a, spieler});
    make(35, -1, HE_F_LOCAL, -1, {b, spieler});
    make(35, -1, HE_F_LOCAL, -1, {a, meister});
    make(65, -1, HE_F_LOCAL, -1, {a, spieler});
    uint32_t out[GM_CREDITS_MAX];
    EXPECT_EQ(gm_ListCredits(town.spieler, nullptr, out), 2);
    ASSERT_EQ(gm_ListCredits(town.spieler, town.schmiede, out), 1);
    const HeEvent* e = he_Event(out[0]);
    ASSERT_NE(e, nullptr);
    // Word 0 is the lender's building, so this proves that the filter picked the smithy's credit
    // and not just one of the two.
    EXPECT_EQ(he_DataWord(e, 0), b);
    EXPECT_EQ(gm_ListCredits(town.rivale, nullptr, out), 0);
}

// Text 7250 names the user and the building: both reach the formatter resolved.
TEST_F(WiringPersons, ANoticeReachesAHumanPlayerAsHisMessageBox)
{
    const char* keptText = txt_Text[7250];
    const int keptReady = txt_Ready;
    txt_Text[7250] = "%1N7 verliert %1G.";
    txt_Ready = 1;
    GebaeudeInst* w = town.schmiede;
    const Spieler* nutzer = gm_SpielerAt(w->nutzer);
    ASSERT_NE(nutzer, nullptr);
    // The same text is formatted once with the real user and building and once with an unknown
    // person and no building. The two must differ, or a match with the box would not prove that
    // the names were resolved.
    char expected[HE_BOX_TEXT_MAX], unresolved[HE_BOX_TEXT_MAX];
    ASSERT_GE(io_FormatText(expected, sizeof expected, 7250, {io_Person(nutzer->index), w}), 0);
    ASSERT_GE(io_FormatText(unresolved, sizeof unresolved, 7250, {io_Person(0xFFFF), 0}), 0);
    ASSERT_STRNE(expected, unresolved);

    // From 10 a loss of 30 would pass below zero, and this is what brings the notice.
    w->zustand = 10;
    gm_ChangeGebaeudeZustand(w, -30);
    pf_Settle();
    // Starts the pool search that he_fn_Handlung continues at the end of the test; another
    // he_FindFirst in between would change what that last call answers.
    HeEvent* box = he_FindFirst(1, HE_KEY_TYPE, HE_MESSAGEBOX);
    txt_Text[7250] = keptText;
    txt_Ready = keptReady;
    ASSERT_NE(box, nullptr) << "the human player's box";
    EXPECT_EQ(box->personId, spieler);
    EXPECT_EQ(he_DataWord(box, 0), 1534) << "the picture is the box's icon";
    ASSERT_NE(box->text, nullptr);
    EXPECT_STREQ(box->text, expected);
    ASSERT_TRUE(box->data[HE_BOX_FLAGS_BYTE] & HE_BOX_VOICE);
    // The voice label follows directly after the text's terminating zero. The flag is asserted
    // first, because without it there need not be a second string to read.
    EXPECT_STREQ(box->text + std::strlen(box->text) + 1, "_NACHRICHTEN_HS_67") << "the extra label is the voice";
    EXPECT_EQ(he_fn_Handlung(), nullptr) << "one box: the other persons are no humans";
}

// Lays out the room tree once, then puts a single construction event into the pool for each case.
// Only an event that matches in building, room and part may show the entry as under construction.
TEST_F(WiringPersons, TheRoomPanelFindsTheRoomsConstructionEvent)
{
    GebaeudeInst* bauhof = gm_NewGebaeude(PF_G_BAUHOF, town.spieler);
    ASSERT_NE(bauhof, nullptr);
    ObjektInst* haupt = gm_FindInListe(gm_ListOf(bauhof), PW_AMTSRAUM);
    ASSERT_NE(haupt, nullptr);
    ASSERT_EQ(gm_LayoutRoomTree(bauhof, haupt, 600, 400), 0);
    // Gives the first tree entry for a prototype, or -1; it relies on the layout made just above.
    auto index = [](int prot) {
        for (int i = 0; i < gm_RoomTree().anzahl; ++i)
            if (gm_RoomTree().e[i].raum == prot)
                return i;
        return -1;
    };
    const int entry = index(PF_RAUM0 + 2);
    ASSERT_GE(entry, 0);
    // The first case matches in full and the others each change one value, such as a room id 1000
    // too high, so a lookup that ignores that value fails in its own row.
    struct Case {
        const char* what;
        int32_t building, room, prot;
        uint8_t state;
    } cases[] = {
        {"the room's part under way", bauhof->id, haupt->id, PF_RAUM0 + 2, GM_RAUM_IM_BAU},
        {"another room of the building", bauhof->id, haupt->id + 1000, PF_RAUM0 + 2, GM_RAUM_BAUBAR},
        {"another part", bauhof->id, haupt->id, PF_RAUM0 + 1, GM_RAUM_BAUBAR},
        {"another building", town.werkstatt->id, haupt->id, PF_RAUM0 + 2, GM_RAUM_BAUBAR},
    };
    for (const Case& c : cases) {
        // Clears the previous case's event, which could otherwise still match and hide a wrong
        // answer.
        he_FreeAll();
        // The part's prototype is the type's first 16 bits, the room its second word.
        HeEvent* e = make(2, spieler, HE_F_LOCAL, c.building, {c.prot, c.room});
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(gm_RoomTreeState(bauhof, haupt, entry, nullptr), c.state) << c.what;
        EXPECT_EQ(gm_RoomTreeEvent(bauhof, haupt, entry) != 0, c.state == GM_RAUM_IM_BAU) << c.what;
    }
}

}  // namespace
