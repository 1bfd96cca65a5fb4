// The notifications: who gets which text in which category, with which voice and
// jump; the word order of the graveyard texts by language; the list of the gypsy
// camp's commission; the church's sub-text by the day.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hud/io_language.h"
#include "politics/core/amt_table.h"
#include "politics/pol_session.h"
#include "screens/notify/msg_notify.h"
#include "tests/politics/pol_fixture.h"
#include "world/gm_gebaeude.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

using Notifications = PolTest;

TEST_F(Notifications, EachSenderReachesItsHumansWithItsCategoryVoiceAndJump)
{
    // Each text is its own number with a T in front, so the text of a box tells which number was
    // sent.
    for (int id : {8379, 8381, 8382, 8383, 8384, 8390, 8394, 8395, 8397, 8398, 7628, 7629, 5959, 16497, 16725})
        pol_Text(id, ("T" + std::to_string(id)).c_str());
    Spieler* a = Person(6);
    Spieler* b = Person(7);
    Spieler* npc = Person(4);
    // Persons of kinds 6 and 7 are humans and can receive messages; kind 4 is a computer
    // character, and rows addressed to him alone expect no box.
    Spieler* payer = Person(7);
    GebaeudeInst* house = gm_NewGebaeude(21, a->index);
    ASSERT_NE(house, nullptr);
    Local(a);
    struct Case {
        const char* sender;
        // A std::function, because the senders take different arguments and the lambdas capture
        // the persons created above.
        std::function<void()> send;
        std::vector<int32_t> receivers;
        const char* text;
        int category, flags;
        const char* voice;
        int32_t building;
    };
    const Case cases[] = {
        {"Crime", [&] { msg_NotifyCrime(npc->id, b->id); }, {b->id}, "T8390", 1530, 0x10, "_NACHRICHTEN_HS_46", 0},
        {"Crime to none", [&] { msg_NotifyCrime(b->id, npc->id); }, {}, "", 0, 0, "", 0},
        {"Text8379", [&] { msg_NotifyText8379(npc->id, a->id); }, {a->id}, "T8379", 1533, 0, "", 0},
        {"Pamphlet8381", [&] { msg_NotifyPamphlet8381(b->id); }, {b->id}, "T8381", 1516, 0, "", 0},
        {"Pamphlet8382", [&] { msg_NotifyPamphlet8382(npc->id); }, {}, "", 0, 0, "", 0},
        {"Pamphlet8383", [&] { msg_NotifyPamphlet8383(a->id, b->id); }, {a->id, b->id}, "T838", 1531, 0, "", 0},
        {"Tausch party", [&] { msg_NotifySesselTausch(payer->id, npc->id, a->id); }, {a->id}, "T7628", 1533, 0, "", 0},
        {"Tausch seen", [&] { msg_NotifySesselTausch(payer->id, npc->id, b->id); }, {a->id}, "T7629", 1534, 0, "", 0},
        {"Character5959", [&] { msg_NotifyCharacter5959(npc->id, b->id); }, {b->id}, "T5959", 1530, 0, "", 0},
        {"Plague", [&] { msg_NotifyPlague(a->id); }, {a->id}, "T839", 1536, 0x10, "_KATASTROPHE_PEST_HS_0", 0},
        {"PlagueEnd", [&] { msg_NotifyPlagueEnd(); }, {a->id}, "T839", 1536, 0x10, "_KATASTROPHE_PEST_HS_", 0},
        {"Cannon hit", [&] { msg_NotifyResidence16497(house->id, 2); }, {a->id}, "T16497", 1516, 0x13,
         "_NACHRICHTEN_DOMIZIL_12", house->id},
        {"Graveyard16725", [&] { msg_NotifyGraveyard16725(house->id); }, {a->id}, "T16725", 1532, 0, "", 0},
    };
    for (const Case& c : cases) {
        // Takes away whatever earlier calls left, so that only the boxes of this sender are
        // counted.
        Boxes();
        c.send();
        const std::vector<PolBox> got = Boxes();
        // An ASSERT, because the loop below uses the same index for both lists and they must be
        // equally long.
        ASSERT_EQ(got.size(), c.receivers.size()) << c.sender;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].receiver, c.receivers[i]) << c.sender;
            // rfind with position 0 tests whether the text begins with the expected part. A short
            // prefix such as T838 therefore allows several numbers where receivers get different
            // texts, and an empty voice in the table matches any voice.
            EXPECT_EQ(got[i].text.rfind(c.text, 0), 0u) << c.sender << ": " << got[i].text;
            EXPECT_EQ(got[i].category, c.category) << c.sender;
            EXPECT_EQ(got[i].flags, c.flags) << c.sender;
            EXPECT_EQ(got[i].voice.rfind(c.voice, 0), 0u) << c.sender << ": " << got[i].voice;
            // A building of 0 in the table means that the row makes no statement about the jump.
            if (c.building) {
                EXPECT_EQ(got[i].building, c.building) << c.sender;
            }
        }
    }
    // In the rows above a was the local person and got a box as a party or as an onlooker. With
    // the payer himself local, the same exchange must give nothing.
    Local(payer);
    msg_NotifySesselTausch(payer->id, npc->id, b->id);
    EXPECT_TRUE(Boxes().empty()) << "the payer's own machine tells nobody";
}

TEST_F(Notifications, GraveyardTextsTakeTheirWordOrderByLanguageAndOthersTheGerman)
{
    Spieler* owner = Person(6);
    Spieler* visitor = Person(4);
    GebaeudeInst* yard = gm_NewGebaeude(21, owner->index);
    ASSERT_NE(yard, nullptr);
    std::strcpy(yard->name, "Friedhof");
    // Only the English text has the section before the graveyard's name; the other four put the
    // name first.
    const struct {
        const char* language;
        const char* text;
    } cases[] = {{"german", "%1N1|%G|%s"}, {"french", "%1N1|%G|%s"}, {"english", "%1N1|%s|%G"},
                 {"italian", "%1N1|%G|%s"}, {"spanish", "%1N1|%G|%s"}};
    for (const auto& c : cases) {
        // The language and its text are set before each call, because the sender has to arrange
        // its arguments in the order which that text expects.
        io_SetLanguage(c.language);
        pol_Text(16721, c.text);
        msg_NotifyGraveyard16721(visitor->id, yard->id, "Nordfeld");
        const std::vector<PolBox> got = Boxes();
        ASSERT_EQ(got.size(), 1u) << c.language;
        // Each argument in the place its text gives it: the graveyard's name where %G
        // stands, the section where %s stands.
        const size_t yard = got[0].text.find("Friedhof"), field = got[0].text.find("Nordfeld");
        ASSERT_NE(yard, std::string::npos) << c.language << ": " << got[0].text;
        ASSERT_NE(field, std::string::npos) << c.language << ": " << got[0].text;
        // Both sides are truth values: the section has to come first in English and must not in
        // any other language.
        EXPECT_EQ(field < yard, std::string(c.language) == "english") << c.language << ": " << got[0].text;
        EXPECT_EQ(got[0].category, 1532);
    }
}

TEST_F(Notifications, TheGypsyCommissionListsTwoVictimsAndNoneOrFourSendNothing)
{
    pol_Text(16827, "[27]");
    pol_Text(16828, "[28]");
    pol_Text(16829, "[29]");
    pol_Text(16830, "[30]");
    pol_Text(16831, "[31]");
    pol_Text(16832, "[32]");
    Spieler* boss = Person(6);
    // The first victim is human and the second a computer character, so with two victims only the
    // first gets a message of his own.
    const int32_t victims[4] = {Person(7)->id, Person(4)->id, Person(7)->id, Person(7)->id};
    // 4 is refused for the count itself, not for lack of data: the array does hold four ids.
    for (int count : {0, 4}) {
        msg_NotifyGypsy(boss->id, count, victims);
        EXPECT_TRUE(Boxes().empty()) << count << " victims";
    }
    msg_NotifyGypsy(boss->id, 2, victims);
    std::vector<PolBox> got = Boxes();
    ASSERT_EQ(got.size(), 2u) << "the human victim and the commissioner";
    EXPECT_EQ(got[0].receiver, victims[0]);
    EXPECT_EQ(got[0].text, "[32]");
    EXPECT_EQ(got[0].voice, "_NACHRICHTEN_ZIGEUNER_06");
    EXPECT_EQ(got[1].receiver, boss->id);
    // With two victims the commissioner's text goes through 29 and 31, with one it uses 30 in
    // their place. The distinct marks show which parts were joined and in which order.
    EXPECT_EQ(got[1].text, "[27][28][29][31]");
    EXPECT_EQ(got[1].voice, "_NACHRICHTEN_ZIGEUNER_05");
    // Only the lowest bit is checked; the other flags are left open.
    EXPECT_EQ(got[1].flags & 1, 1);
    msg_NotifyGypsy(boss->id, 1, victims);
    got = Boxes();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].text, "[27][28][30]");
}

TEST_F(Notifications, TheIndulgenceSubTextTurnsOnDay117)
{
    // The sub-text goes in at the last %s, so finding its mark in the finished message shows which
    // of the three was chosen.
    pol_Text(8374, "%1N1 %G %i %i %s");
    pol_Text(8375, "S5");
    pol_Text(8376, "S6");
    pol_Text(8377, "S7");
    Spieler* owner = Person(6);
    owner->glaube = 1;
    GebaeudeInst* church = gm_NewGebaeude(21, owner->index);
    ASSERT_NE(church, nullptr);
    // For faith 1 the sub-text changes between day 116 and day 117. For faith 0 it is S5, even on
    // day 200, well past that change.
    const struct {
        int day, faith;
        const char* sub;
    } cases[] = {{116, 1, "S6"}, {117, 1, "S7"}, {200, 0, "S5"}};
    for (const auto& c : cases) {
        Jetzt.tag = c.day;
        owner->glaube = uint8_t(c.faith);
        msg_NotifyChurch8374(Person(4)->id, church->id, 1000, 333);
        const std::vector<PolBox> got = Boxes();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NE(got[0].text.find(c.sub), std::string::npos) << "day " << c.day << ": " << got[0].text;
        EXPECT_EQ(got[0].category, 1535);
    }
}

TEST_F(Notifications, TheRoundStartListsTheOfficesAPersonMayApplyFor)
{
    pol_Text(5036, "Offen:");
    pol_Text(596, "Ratsherr");
    pol_Text(599, "Zunftrat");
    Spieler* p = Person(6);
    pol_Open(0);
    pol_Open(4);
    pol_Open(2);    // type 2: not for a person without office
    // The offices are already open, so the silence comes from the title alone; raising it to 2
    // brings the message.
    p->stand = 1;
    amt_NotifyOffeneAemter(p->id);
    EXPECT_TRUE(Boxes().empty()) << "a title below 2 hears nothing";
    p->stand = 2;
    amt_NotifyOffeneAemter(p->id);
    const std::vector<PolBox> got = Boxes();
    ASSERT_EQ(got.size(), 1u);
    // Each office is followed by $A. The two rank alike, and the one from the later seat, 4, is
    // placed before the one from seat 0.
    EXPECT_EQ(got[0].text, "Offen:Zunftrat$ARatsherr$A") << "best first: a later equal entry goes ahead";
    EXPECT_EQ(got[0].category, 1516);
    EXPECT_EQ(got[0].flags, 1);
    // After the fresh start no seat is open, and then no box is sent at all, not even one with the
    // heading alone.
    amt_Init();
    amt_NotifyOffeneAemter(p->id);
    EXPECT_TRUE(Boxes().empty()) << "nothing open";
}

}  // namespace
