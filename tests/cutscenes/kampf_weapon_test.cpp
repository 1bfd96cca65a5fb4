// The weapon in a character's right hand: a box body with its hand point, the
// weapons' stock meshes, the model's prototypes for their names.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "characters/ch_character.h"
#include "cutscenes/kampf_records.h"
#include "tests/characters/char_fixture.h"
#include "tests/cutscenes/kampf_fixture.h"
#include "tests/support/tiny_town.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"

namespace {

class KampfWeaponDisplay : public CharTest {
protected:
    void SetUp() override
    {
        CharTest::SetUp();
        ASSERT_TRUE(tt_OpenModel(kampf_WeaponProtos()));
        ASSERT_TRUE(tt_Build(&town, 3));
        for (const char* m : {"ob_KURZSCHWERT", "ob_PISTOLE"})
            anim_Box(m, {-1, 0, -1}, {1, 10, 1});
        person = &SpielerTab[town.meister];
    }
    void TearDown() override
    {
        gm_Exit();
        CharTest::TearDown();
    }
    void carry(std::vector<std::pair<int, int32_t>> objects)
    {
        gm_FreeObjektListe(gm_ListOf(person));
        for (auto [prot, amount] : objects)
            ASSERT_NE(gm_NewObjekt(person->id, prot, amount), nullptr);
    }
    TinyTown town;
    Spieler* person = nullptr;
};

TEST_F(KampfWeaponDisplay, TheHandShowsTheWeaponHeFightsWith)
{
    carry({{342, 1}});
    person->hFigur = 0;
    kampf_ShowWaffe(person);                    // no character: nothing to show
    ChCharacter* c = make("mann_MANN");
    ASSERT_NE(c, nullptr);
    person->hFigur = ch_Handle(c);
    kampf_ShowWaffe(person);
    ASSERT_NE(c->rightHand, nullptr);
    EXPECT_STREQ(c->rightHand->name, "ob_KURZSCHWERT");     // the prototype's name in capitals
    const D3SceneObject* sword = c->rightHand;
    kampf_ShowWaffe(person);
    EXPECT_EQ(c->rightHand, sword);             // the same weapon stays
    carry({{350, 4}, {342, 1}});
    kampf_ShowWaffe(person);
    ASSERT_NE(c->rightHand, nullptr);
    EXPECT_STREQ(c->rightHand->name, "ob_PISTOLE");
    carry({{350, 0}, {342, 1}});                // the pistol is empty: bare hands
    kampf_ShowWaffe(person);
    EXPECT_EQ(c->rightHand, nullptr);
}

}  // namespace
