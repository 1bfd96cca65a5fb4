// The morning's send-home through the program's install: a figure that stands
// elsewhere loses its actions and moves into its place's interior with the label
// "Beamed home"; one without a place only stops.
#include <gtest/gtest.h>

#include <cstring>

#include "app/spine_install.h"
#include "characters/ch_character.h"
#include "characters/ch_session_hooks.h"
#include "events/core/he_place.h"
#include "tests/characters/char_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_looks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/init_scene.h"

namespace {

enum : int { HALL_UNIVERSE = 5 };

class WiringSendHome : public CharTest {
protected:
    void SetUp() override
    {
        cmt_Open();
        CharTest::SetUp();
        ASSERT_TRUE(tt_OpenModel());
        main_InstallAll();
        if (!gm_Hooks.text)
            gm_Hooks.text = tt_Text;
        remount();
        ASSERT_TRUE(tt_Build(&town, 99));
        init_ResetUniverses();
        // The town hall's interior stands reserved as a universe of its own.
        init_GebaeudeSzene[gm_GebKategorie(town.rathaus->prot)] = HALL_UNIVERSE;
    }
    void TearDown() override
    {
        init_ResetUniverses();
        ch_DeleteAll();
        gm_Exit();
        CharTest::TearDown();
    }
    ChCharacter* figure(uint16_t person)
    {
        Spieler& s = SpielerTab[person];
        const SpielerModel* m = gm_ChooseSpielerModel(s.index);
        EXPECT_NE(m, nullptr);
        if (!m)
            return nullptr;
        bodyMesh(m->name);
        const float pos[3] = {10, 0, 10};
        const float rot[3] = {0, 0, 0};
        return ch_FromHandle(gm_CreateChrFigur(&s, 0, pos, rot, 0, nullptr));
    }
    TinyTown town;
};

TEST_F(WiringSendHome, AFigureStandingElsewhereIsBeamedIntoItsPlace)
{
    ASSERT_NE(ch_SessionHooks.standsAt, nullptr);
    ASSERT_NE(ch_SessionHooks.sendHome, nullptr);
    Spieler& s = SpielerTab[town.meister];
    s.hWohnung = gm_HandleOfGebaeude(town.rathaus);
    s.hArbeit = 0;
    ChCharacter* c = figure(town.meister);
    ASSERT_NE(c, nullptr);
    ch_QueuePlayAnimation(c, "winken", 3);
    ch_QueuePlayAnimation(c, "winken", 3);
    ASSERT_NE(c->actions, nullptr);

    // As the morning does it: the place, where the figure stands, and the send.
    int32_t place = -1, room = -1;
    ASSERT_EQ(he_FindCharacterPlace(&s, &place, &room, nullptr), 1);
    const int32_t rathaus = town.rathaus->id;   // a packed field: compared through a copy
    ASSERT_EQ(place, rathaus);
    ASSERT_EQ(ch_SessionHooks.standsAt(town.meister), -1) << "in the town";
    ch_SessionHooks.sendHome(town.meister, place);

    // The running action is told to stop; everything queued behind it goes.
    ASSERT_NE(c->actions, nullptr);
    EXPECT_EQ(c->actions->abort, 1) << "the running action ends";
    const ChAction* a = c->actions->next;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->next, nullptr) << "the earlier actions are gone";
    EXPECT_EQ(a->type, CH_ACT_MOVE2UNIVERSE);
    EXPECT_EQ(a->data[0], HALL_UNIVERSE);
    EXPECT_EQ(a->data[1], rathaus);
    const ObjektInst* hall = gm_FindInListe(gm_ListOf(town.rathaus), PW_AMTSRAUM);
    EXPECT_EQ(a->data[2], hall ? hall->id : -1) << "its main room";
    EXPECT_STREQ(a->label, "Beamed home");

    ch_SessionHooks.sendHome(town.meister, -1);
    ASSERT_NE(c->actions, nullptr);
    EXPECT_EQ(c->actions->next, nullptr) << "no place: the figure only stops";
    EXPECT_EQ(ch_SessionHooks.standsAt(town.rivale), -1) << "a person without a figure";
}

}  // namespace
