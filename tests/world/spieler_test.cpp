// Persons: creation, heredity, relations, crests, dates and the person table.
#include "tests/world/model_fixture.h"

#include <algorithm>
#include <cstring>

#include "base/random.h"
#include "tests/support/proto_writer.h"

namespace {

class SpielerTest : public ModelTest {
protected:
    // Shortens gm_NewSpieler for tests that care about a few values only. Parents are given as
    // identifiers, with -1 for none, while the result is an index into the person table, or 0xFFFF
    // when no person could be made.
    uint16_t neu(int art, int32_t vater = -1, int32_t mutter = -1, int alter = 30, int geschlecht = 0,
                 int beruf = 0)
    {
        return gm_NewSpieler(art, vater, mutter, alter, nullptr, beruf, 0, geschlecht);
    }
};

TEST_F(SpielerTest, FounderValuesAndTheRunningNumbers)
{
    Spieler& s = sp(town.meister);
    EXPECT_EQ(+s.art, MEISTER_NPC);
    EXPECT_EQ(+s.lebt, 100);
    EXPECT_EQ(+s.vater, -1);
    EXPECT_EQ(+s.partner, -1);
    // The last of the five child slots; -1 marks a slot as empty.
    EXPECT_EQ(+s.kinder[4], -1);
    EXPECT_EQ(+s.wappen, GM_WAPPEN_ERSTES);
    EXPECT_EQ(+s.generation, 1);
    EXPECT_EQ(+s.kopfIcon, GM_KOPF_ICON);
    EXPECT_EQ(gm_GetI32(&s, SP_CUTSCENE), -1);
    EXPECT_EQ(+s.wert400, 4);
    EXPECT_FLOAT_EQ(+s.wert484, 1.0f);
    EXPECT_EQ(+s.gegenueber, -1);
    EXPECT_EQ(+s.wert536, 1);
    EXPECT_GE(+s.temperament, 0.25f);
    EXPECT_LE(+s.temperament, 0.75f);
    EXPECT_GE(+s.startLeben, 230.0f);
    EXPECT_LT(+s.startLeben, 430.0f);
    EXPECT_EQ(+s.stand, 3);      // rank of code 17, grade 2 of its line
    EXPECT_EQ(std::string(+s.name).rfind("Familie", 0), 0u);
    EXPECT_TRUE(+s.profil[0][2] >= 900 && +s.profil[0][2] <= 909);
    // The second value of this row is derived from the drawn first one, a thousandth of it, and is
    // not drawn itself.
    EXPECT_FLOAT_EQ(+s.profil[3][1], +s.profil[3][0] * 0.001f);
    EXPECT_TRUE(+s.profil[13][0] >= 16.0f && +s.profil[13][0] <= 24.0f);
    // Workplace from a building of category 4-22.
    EXPECT_EQ(gm_Arbeitsplatz(&s), town.schmiede);
    // Computer-run kinds below 10 are numbered, the town person is not.
    EXPECT_EQ(sp(town.stadt).nummer, 0x7FFF);
    // The town person was made without taking a number, so the master is the first to be counted
    // and gets 0.
    EXPECT_EQ(+s.nummer, 0);
    // Person count and lookups.
    EXPECT_EQ(AnzahlSpieler, 4);
    EXPECT_EQ(gm_GetSpieler(+s.id), &s);
    // A building's identifier must not be taken for a person's, so the lookup answers null.
    EXPECT_EQ(gm_GetSpieler(+town.schmiede->id), nullptr);
    EXPECT_EQ(gm_GetAlter(town.meister), 35);
}

TEST_F(SpielerTest, PlayersGetExtraRecordsAndFreeCrests)
{
    Spieler& mensch = sp(town.spieler);
    Spieler& rivale = sp(town.rivale);
    // Players are numbered from 0x8000 up. The part below the top bit is the index of the extra
    // record, so 0x8001 leads to SpielerExtraTab[1].
    EXPECT_EQ(+mensch.nummer, 0x8000);
    EXPECT_EQ(+rivale.nummer, 0x8001);
    EXPECT_EQ(+mensch.wappen, GM_WAPPEN_ERSTES);     // kind 6 keeps the common crest
    EXPECT_EQ(+rivale.wappen, GM_WAPPEN_ERSTES + 1);
    SpielerExtra* x = gm_GetSpielerExtra(&rivale);
    ASSERT_EQ(x, &SpielerExtraTab[1]);
    EXPECT_EQ(+x->nummer, 0x8001);
    EXPECT_FLOAT_EQ(+x->kameraZoom, -1.0f);
    // A person run by the computer has no extra record, and the answer is null.
    EXPECT_EQ(gm_GetSpielerExtra(&sp(town.meister)), nullptr);
    EXPECT_EQ(sp(neu(RELATIVE_PLAYER)).wappen, GM_WAPPEN_ERSTES + 2);

    // Up to 16 players; the 17th is refused and leaves no person behind.
    while (AnzahlMenschen < GM_MAX_EXTRA)
        ASSERT_NE(neu(PLAYER), 0xFFFF);
    // Taken after the last accepted player. The mother made next adds one, and the refused player
    // must add none.
    int count = AnzahlSpieler;
    uint16_t mutter = neu(DUMMY_NPC, -1, -1, 40, 1);
    Spieler& mu = sp(mutter);
    count++;
    // The refusal must come without traces: the mother's first child slot stays empty although she
    // was named as a parent.
    EXPECT_EQ(neu(PLAYER, -1, +mu.id), 0xFFFF);
    EXPECT_EQ(AnzahlSpieler, count);
    EXPECT_EQ(+mu.kinder[0], -1);
    // An index of 0xFFFF marks a free row. Counting the other rows shows that the table itself
    // agrees with AnzahlSpieler.
    EXPECT_EQ(std::count_if(SpielerTab, SpielerTab + GM_MAX_SPIELER,
                            [](const Spieler& s) { return s.index != 0xFFFF; }),
              count);
    // Every crest held: the common one.
    EXPECT_EQ(sp(town.rivale).wappen, 1435);
}

TEST_F(SpielerTest, HeredityFromAPlayerMother)
{
    Spieler& mutter = sp(town.rivale);          // kind 5, dominant
    // v is the father's table index and vater.id his identifier. The relation matrices go by index
    // and the parent and child fields by identifier, so the two must not be mixed up.
    uint16_t v = neu(NPC, -1, -1, 40, 0, 17);
    Spieler& vater = sp(v);
    std::memcpy(vater.attribut, "\x50\x10\x10\x10\x10", 5);   // highest: 0
    std::memcpy(mutter.attribut, "\x64\x20\x20\x20\x20", 5);  // highest: 0 too
    // The parents differ in faith, so the child's value shows whom it was taken from.
    mutter.glaube = 1;
    vater.glaube = 0;
    // A gender of 2 asks for a drawn one.
    uint16_t k = neu(USED_PLAYER, vater.id, mutter.id, 0, 2);
    ASSERT_NE(k, 0xFFFF);
    Spieler& kind = sp(k);
    // The mother is the player, so name, number, crest and faith come from her and not from the
    // father.
    EXPECT_STREQ(kind.name, mutter.name);
    EXPECT_EQ(+kind.nummer, +mutter.nummer);
    EXPECT_EQ(+kind.wappen, +mutter.wappen);
    EXPECT_EQ(+kind.glaube, 1);
    EXPECT_EQ(+kind.generation, +mutter.generation + 1);
    EXPECT_EQ(+kind.stand, 1);
    EXPECT_EQ(+kind.attribut[0], 0x64 / 2);      // same highest attribute: the mother's half
    EXPECT_LE(+kind.attribut[1], 0x20 / 2);
    // The other attributes are mixed from both parents and halved: between 0x10 / 2 = 8 from the
    // father and 0x20 / 2 = 16 from the mother.
    EXPECT_GE(+kind.attribut[1], 0x10 / 2);
    EXPECT_EQ(+kind.vater, +vater.id);
    EXPECT_EQ(+kind.mutter, +mutter.id);
    EXPECT_EQ(+vater.kinder[0], +kind.id);
    EXPECT_EQ(+mutter.kinder[0], +kind.id);
    // Relations: parents close both ways, everybody else -32..31, second matrix cleared.
    for (uint16_t p : {v, town.rivale}) {
        // Each direction has its own entry in the matrix, so both have to be set.
        EXPECT_GE(SpielerBeziehung[k][p], 96);
        EXPECT_GE(SpielerBeziehung[p][k], 96);
    }
    for (int j = 0; j < GM_MAX_SPIELER; j++) {
        if (j == v || j == town.rivale)
            continue;
        // The loop runs over all rows, including the free ones and the child's own. No old value
        // may remain for a person who takes such a row later.
        ASSERT_TRUE(SpielerBeziehung[k][j] >= -32 && SpielerBeziehung[k][j] < 32);
        ASSERT_EQ(SpielerBeziehung2[k][j], 0);
        ASSERT_EQ(SpielerBeziehung2[j][k], 0);
    }
    int n = 0;
    // The count of living children goes out through n; the result tells whether one of them is old
    // enough. A newborn counts but does not make it true, a child of 12 does, and a dead one no
    // longer counts.
    EXPECT_FALSE(gm_CountKinder(&mutter, &n));
    EXPECT_EQ(n, 1);
    kind.alter = 12;
    EXPECT_TRUE(gm_CountKinder(&mutter, &n));
    kind.lebt = 0;
    EXPECT_FALSE(gm_CountKinder(&mutter, &n));
    EXPECT_EQ(n, 0);
}

TEST_F(SpielerTest, ChildSlotOfAHeldDeadSiblingIsReused)
{
    Spieler& va = sp(neu(NPC, -1, -1, 40, 0));
    Spieler& mu = sp(neu(NPC, -1, -1, 40, 1));
    // Fills all five child slots of both parents.
    for (int i = 0; i < 5; i++)
        neu(DUMMY_NPC, va.id, mu.id, 0);
    int32_t voll[5];
    std::memcpy(voll, va.kinder, sizeof voll);
    // The sixth child is still created and can be used; only the parents' lists have no room for
    // it.
    int32_t sechstes = sp(neu(DUMMY_NPC, va.id, mu.id, 0)).id;
    EXPECT_EQ(std::memcmp(voll, +va.kinder, sizeof voll), 0);    // five living: no entry
    // Marks the third child as a dead person who still holds his row. That frees slot 2 in the
    // father's list, and the next child has to go there and not to another slot.
    gm_GetSpieler(va.kinder[2])->art = GM_KIND_TOT;
    int32_t siebtes = sp(neu(DUMMY_NPC, va.id, mu.id, 0)).id;
    EXPECT_NE(sechstes, siebtes);
    EXPECT_EQ(+va.kinder[2], siebtes);
}

TEST_F(SpielerTest, FullTableReusesAHeldDeadPerson)
{
    while (neu(DUMMY_NPC) != 0xFFFF) {
    }
    EXPECT_EQ(AnzahlSpieler, GM_MAX_SPIELER);
    // Row 500 lies in the middle, so finding it takes a search and not just a look at the ends of
    // the table.
    Spieler& tot = SpielerTab[500];
    tot.art = GM_KIND_TOT;
    tot.lebt = 0;
    // A held dead person is still found by identifier.
    EXPECT_EQ(gm_GetSpieler(+tot.id), &tot);
    GebaeudeInst* g;
    ObjektInst* o;
    Spieler* s;
    EXPECT_EQ(gm_FindById(&g, &o, &s, +tot.id), GM_FOUND_SPIELER);
    int32_t altId = tot.id;
    // The new person takes over the row, so the index is the old one and the number of persons
    // does not grow.
    EXPECT_EQ(neu(DUMMY_NPC), 500);
    EXPECT_EQ(AnzahlSpieler, GM_MAX_SPIELER);
    // The row has a new identifier now. Whoever kept the old one must get null and not the
    // newcomer.
    EXPECT_EQ(gm_GetSpieler(altId), nullptr);
    // Only one dead person was there to give way, so the table is full again.
    EXPECT_EQ(neu(DUMMY_NPC), 0xFFFF);
}

TEST_F(SpielerTest, AgeingTheEndLife)
{
    // 13 is the first age at which the end of life is worked out from the decay; at 12, as below,
    // it is still the full 1000.
    Spieler& s = sp(neu(NPC, -1, -1, 13));
    EXPECT_FLOAT_EQ(+s.endLeben, +s.verfall / 1000.0f + (1000.0f - +s.verfall));
    Spieler& jung = sp(neu(NPC, -1, -1, 12));
    EXPECT_FLOAT_EQ(+jung.endLeben, 1000.0f);
    // The worked example: 30 / 1000 + (1000 - 30).
    EXPECT_NEAR(30.0f / 1000.0f + (1000.0f - 30.0f), 970.03f, 1e-3f);
}

TEST_F(SpielerTest, FounderDrawsInProtocolOrder)
{
    // kind 4, gender drawn: random value, gender, figure, 14 x (profile, weight), entry 13,
    // 768 x 2 relations, faith, temperament, 5 attributes, decay, start life, family name,
    // first name, the attribute bonus.
    const int draws = 1 + 1 + 1 + 28 + 1 + 1536 + 1 + 1 + 5 + 1 + 1 + 1 + 1 + 1;
    // The generator is run on by the expected 1580 draws and its state is kept. Creating a person
    // from the same seed must end in that state. One draw more or less would shift every random
    // value that follows.
    rnd_Seed(4242);
    for (int i = 0; i < draws; i++)
        rnd_Draw();
    uint32_t expected = rnd_GetState();
    rnd_Seed(4242);
    ASSERT_NE(gm_NewSpieler(NPC, -1, -1, 20, nullptr, 17, 0, 2), 0xFFFF);
    EXPECT_EQ(rnd_GetState(), expected);

    // A child of two persons: random value, gender, 14 x 2, entry 13, three mixed
    // attributes, decay, start life, 768 x 2 relations, 2 x 2 parent bonuses, first name.
    Spieler& va = sp(neu(NPC, -1, -1, 40, 0));
    Spieler& mu = sp(neu(NPC, -1, -1, 40, 1));
    // The highest attribute is number 0 for the father and number 1 for the mother. With two
    // different ones, three of the five attributes are left to be mixed, and each costs a draw.
    std::memcpy(va.attribut, "\x50\x10\x10\x10\x10", 5);
    std::memcpy(mu.attribut, "\x10\x60\x10\x10\x10", 5);
    const int kindDraws = 1 + 1 + 28 + 1 + 3 + 1 + 1 + 1536 + 4 + 1;
    // Seeded only after the parents exist, as making them draws numbers too. The child is expected
    // to take 1577.
    rnd_Seed(99);
    for (int i = 0; i < kindDraws; i++)
        rnd_Draw();
    expected = rnd_GetState();
    rnd_Seed(99);
    ASSERT_NE(gm_NewSpieler(DUMMY_NPC, +va.id, +mu.id, 0, nullptr, 0, 0, 2), 0xFFFF);
    EXPECT_EQ(rnd_GetState(), expected);
}

TEST_F(SpielerTest, BirthAndDeathDates)
{
    Spieler& a = sp(neu(NPC, -1, -1, 30));
    Spieler& b = sp(neu(NPC, -1, -1, 30));
    // The two names share "Matth" and differ after it, yet day and month must be the same. The 9
    // bytes include the closing zero.
    std::memcpy(a.vorname, "Matthias", 9);
    std::memcpy(b.vorname, "Mattheus", 9);
    Datum da, db;
    gm_GetGeburtsdatum(&a, &da);
    gm_GetGeburtsdatum(&b, &db);
    // A day of the game counts as a year from 1400 on: day 3 less an age of 30 gives 1373.
    EXPECT_EQ(+da.jahr, 1400 + 3 - 30);
    EXPECT_EQ(+da.monat, +db.monat);
    EXPECT_EQ(+da.tag, +db.tag);
    EXPECT_TRUE(+da.monat >= 1 && +da.monat <= 12);
    // Ending at 28 keeps the day valid in every month.
    EXPECT_TRUE(+da.tag >= 1 && +da.tag <= 28);
    EXPECT_EQ(+da.stunde, 10);
    // A living person has no day of death, and the result 0 says so.
    EXPECT_EQ(gm_GetTodesdatum(&a, &da), 0);
    a.lebt = 0;
    // Both fields are needed: lebt = 0 makes him dead and todesTag tells when. Day 2 becomes the
    // year 1402.
    a.todesTag = 2;
    ASSERT_EQ(gm_GetTodesdatum(&a, &da), 1);
    EXPECT_EQ(+da.jahr, 1402);
    EXPECT_TRUE(+da.monat >= 1 && +da.monat <= 12);
    // A dead person's birth counts back from his day of death.
    gm_GetGeburtsdatum(&a, &db);
    // 1400 + 2 - 30 = 1372, a year earlier than while he lived, because the count now starts from
    // day 2 and not from day 3.
    EXPECT_EQ(+db.jahr, 1400 + 2 - 30);
}

TEST_F(SpielerTest, ShufflesAndRandomAttributes)
{
    int32_t v[20];
    // The array goes in unset: the function writes the numbers 0 to 19 itself and mixes them.
    // Sorted, each must be there exactly once.
    gm_Shuffle(20, v);
    int32_t sorted[20];
    std::copy(v, v + 20, sorted);
    std::sort(sorted, sorted + 20);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(sorted[i], i);
    // The 9s lie outside the values a shuffle of one or two could write, so an untouched byte can
    // be recognised.
    uint8_t b[3] = {9, 9, 9};
    uint32_t state = rnd_GetState();
    // With a single element nothing is written and no random number is drawn, so the generator's
    // state stays the same.
    gm_ShuffleBytes(1, b);
    EXPECT_EQ(b[0], 9);
    EXPECT_EQ(rnd_GetState(), state);
    gm_ShuffleBytes(258, b);    // taken as 8 bits: 2
    EXPECT_TRUE((b[0] == 0 && b[1] == 1) || (b[0] == 1 && b[1] == 0));
    // Of 258 only 258 - 256 = 2 is left, so the third byte must not be reached.
    EXPECT_EQ(b[2], 9);

    struct Case {
        int base, lo, hi;
    };
    // Bases 1 and 41 gain 0 to 5, base 42 gains 0 to 10, and base 0 gets a range of its own from
    // 21 to 62. For 250 a gain of 10 would pass 255, so only the limits of a byte are asked for.
    for (Case c : {Case{0, 21, 62}, Case{1, 1, 6}, Case{41, 41, 46}, Case{42, 42, 52}, Case{250, 0, 255}})
        for (int i = 0; i < 200; i++) {
            int r = gm_RandomAttributWert(c.base);
            ASSERT_TRUE(r >= c.lo && r <= c.hi) << c.base << " " << r;
        }
    uint8_t row[6];
    // The row has six bytes. Code 120 must give zeros at both ends, while code 51 has a 4 in the
    // last one.
    gm_GetBerufZeile(120, row);
    EXPECT_EQ(row[0] + row[5], 0);
    gm_GetBerufZeile(51, row);
    EXPECT_EQ(row[5], 4);
}

} // namespace
