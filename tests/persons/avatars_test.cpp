// Avatars: picking presets, their savegame section with bad input, the alike picks
// after a new-game start, and the player score.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "base/random.h"
#include "base/vfs.h"
#include "tests/persons/persons_fixture.h"
#include "tests/support/command_layer.h"
#include "world/gm_avatar.h"
#include "world/gm_gebaeude.h"
#include "world/gm_spieler.h"

namespace {

// Builds a small town anew for each test; a failed build ends the test before its body runs. The
// presets behind gm_Avatare() are not part of the town, so tests that depend on the benutzt flags
// set them all first.
class Avatars : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pf_Build(&town)); }
    TinyTown town;
};

TEST_F(Avatars, PresetsAreOurOwnAndFitThePersonRecord)
{
    for (int i = 0; i < GM_AVATARE; ++i) {
        const GmAvatarPreset& a = gm_Avatare()[i];
        // At most 23 characters, so that the name and its terminator fit 24 bytes.
        EXPECT_LT(strnlen(a.modell, sizeof a.modell), 24u) << i;
        EXPECT_GE(a.beruf, 1);
        EXPECT_LE(a.beruf, 72);
        // Compares every pair once. Identifiers must differ because the savegame section names a
        // preset by its identifier alone.
        for (int k = i + 1; k < GM_AVATARE; ++k)
            EXPECT_NE(a.id, gm_Avatare()[k].id) << i << " and " << k;
    }
}

TEST_F(Avatars, WithThirtyOneUsedEveryPickTakesTheFreeOne)
{
    // Tries 0, 7, 14, 21 and 28 as the only free preset, each with three seeds, so the result
    // cannot hang on where the random search begins.
    for (int free = 0; free < GM_AVATARE; free += 7) {
        for (int i = 0; i < GM_AVATARE; ++i)
            gm_Avatare()[i].benutzt = i != free;
        for (uint32_t seed = 1; seed < 4; ++seed) {
            rnd_Seed(seed);
            // The pick marks its preset as used, so it has to be freed again for each seed.
            gm_Avatare()[free].benutzt = 0;
            const GmAvatarPreset* p = gm_PickFreeAvatar();
            ASSERT_EQ(p, &gm_Avatare()[free]);
            EXPECT_EQ(p->benutzt, 1);
            // A pick also prepares the profile: the second value is a thousandth of the first,
            // multiplied as double and only then cut to float.
            EXPECT_FLOAT_EQ(p->profil[3][1], float(double(p->profil[3][0]) * 0.001));
        }
        EXPECT_EQ(gm_PickFreeAvatar(), nullptr) << "all 32 used";
    }
    // A rival of kind 16 without a free preset is created as kind 3 without one.
    uint16_t i = gm_NewSpieler(GM_KIND_AVATAR, -1, -1, 20, nullptr, 0, 0, 0);
    ASSERT_NE(i, GM_NO_SPIELER);
    EXPECT_EQ(SpielerTab[i].art, AI_NPC);
    EXPECT_EQ(SpielerTab[i].avatar, 0);
    // The loop above left all presets used, which is why the first rival got none. With number 5
    // free, the next one must take its identifier and first name.
    gm_Avatare()[5].benutzt = 0;
    i = gm_NewSpieler(GM_KIND_AVATAR, -1, -1, 20, nullptr, 0, 0, 0);
    EXPECT_EQ(SpielerTab[i].avatar, gm_Avatare()[5].id);
    EXPECT_STREQ(SpielerTab[i].vorname, gm_Avatare()[5].vorname);
}

// Builds the section's bytes: a count of four bytes, then five bytes an entry, the identifier and
// its flag. The count is passed separately so that a test can claim more entries than follow.
std::vector<uint8_t> section(const std::vector<std::pair<int32_t, uint8_t>>& entries, uint32_t count)
{
    std::vector<uint8_t> b(4 + 5 * entries.size());
    by_PutU32(b.data(), count);
    for (size_t i = 0; i < entries.size(); ++i) {
        by_PutI32(b.data() + 4 + 5 * i, entries[i].first);
        b[8 + 5 * i] = entries[i].second;
    }
    return b;
}

// Reads the bytes through a memory file and returns the reader's result, 1 for accepted and 0 for
// refused.
int read(std::vector<uint8_t> b)
{
    VfsFile* f = vfs_MemOpen(b.data(), b.size(), "rbn");
    int r = gm_ReadAvatare(f);
    vfs_fclose(f);
    return r;
}

TEST_F(Avatars, SectionRoundTripsAndNamesOnlyWhatItHolds)
{
    for (int i = 0; i < GM_AVATARE; ++i)
        gm_Avatare()[i].benutzt = uint8_t(i % 3 == 0);
    std::vector<uint8_t> buf(4096);
    VfsFile* f = vfs_MemOpen(buf.data(), buf.size(), "wbn");
    ASSERT_EQ(gm_WriteAvatare(f), 1);
    const int n = vfs_fclose(f);
    // 4 + 5 x 32 = 164 bytes. Entry 3 begins at 4 + 15 = 19 and has its flag at 23, which is 1
    // because 3 divides by 3.
    ASSERT_EQ(n, 4 + 5 * 32);
    EXPECT_EQ(by_GetU32(buf.data()), 32u);
    EXPECT_EQ(by_GetI32(buf.data() + 4 + 5 * 3), gm_Avatare()[3].id);
    EXPECT_EQ(buf[8 + 5 * 3], 1);
    EXPECT_EQ(gm_WriteAvatare(nullptr), 0);

    // Thirty named leave two free; an identifier named twice keeps the flag read last;
    // an unknown identifier is skipped.
    std::vector<std::pair<int32_t, uint8_t>> e;
    for (int i = 0; i < 30; ++i)
        e.push_back({gm_Avatare()[i].id, 1});
    e.push_back({gm_Avatare()[4].id, 0});
    e.push_back({0x7a7a7a7a, 1});
    // All are set to used first, so the zeros at 30 and 31 prove that reading clears the presets
    // which the section does not name.
    for (int i = 0; i < GM_AVATARE; ++i)
        gm_Avatare()[i].benutzt = 1;
    ASSERT_EQ(read(section(e, uint32_t(e.size()))), 1);
    EXPECT_EQ(gm_Avatare()[30].benutzt, 0);
    EXPECT_EQ(gm_Avatare()[31].benutzt, 0);
    EXPECT_EQ(gm_Avatare()[4].benutzt, 0);
    EXPECT_EQ(gm_Avatare()[5].benutzt, 1);
}

TEST_F(Avatars, CountsBeyondTheFileAreRefusedWithoutChange)
{
    // The entries below would set two flags to 0. Starting from 1 everywhere makes even a partly
    // applied section visible.
    for (int i = 0; i < GM_AVATARE; ++i)
        gm_Avatare()[i].benutzt = 1;
    cmt_TakeLog();
    std::vector<std::pair<int32_t, uint8_t>> e = {{gm_Avatare()[0].id, 0}, {gm_Avatare()[1].id, 0}};
    // Three entries need 19 bytes and only 14 are there. The next count is so large that five
    // times it no longer fits 32 bits, and the last section is too short for the count itself.
    EXPECT_EQ(read(section(e, 3)), 0);
    EXPECT_TRUE(cmt_LogHas("gm_ReadAvatare"));
    EXPECT_EQ(read(section(e, 0xffffffffu)), 0);
    EXPECT_EQ(read({1, 0}), 0);
    EXPECT_EQ(gm_ReadAvatare(nullptr), 0);
    for (int i = 0; i < GM_AVATARE; ++i)
        EXPECT_EQ(gm_Avatare()[i].benutzt, 1) << "nothing changed at " << i;
}

TEST_F(Avatars, MachinesWithDifferentFlagsPickAlikeAfterANewGameStart)
{
    // Each call stands for one machine: its own old flags, then the clearing, then the common
    // seed. Without gm_ClearAvatare the leftover flags would decide which presets are free, and
    // the lists could differ.
    auto picks = [](uint32_t flags) {
        for (int i = 0; i < GM_AVATARE; ++i)
            gm_Avatare()[i].benutzt = uint8_t((flags >> i) & 1);
        gm_ClearAvatare();    // the new game starts
        rnd_Seed(31337);
        std::vector<int32_t> ids;
        for (int k = 0; k < 5; ++k)
            ids.push_back(gm_PickFreeAvatar()->id);
        return ids;
    };
    EXPECT_EQ(picks(0x00000000u), picks(0xdeadbeefu));
    EXPECT_EQ(picks(0x12345678u), picks(0xffff0000u));
}

TEST_F(Avatars, ScoreOfTheHumans)
{
    // The rival becomes an AI person so that one human is left, and both buildings go to the town
    // so that they do not add to the player's wealth.
    SpielerTab[town.rivale].art = AI_NPC;
    gm_SetBesitzer(town.werkstatt, town.stadt, town.stadt);
    gm_SetBesitzer(town.wohnsitz, town.stadt, town.stadt);
    Spieler& p = SpielerTab[town.spieler];
    // Adds the difference to what the player already has, which brings the money to exactly
    // 1000000.
    pf_Geld(p.id, 1000000 - pf_Menge(p.id, PW_GELD));
    p.stand = 9;
    p.officeType = p.guildOffice = 0;
    std::memset(p.attribut, 0, 5);
    p.attribut[0] = 252;
    int32_t n = 0;
    SpielerPunkte rows[8];
    gm_CalcSpielerPunkte(&n, rows);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(rows[0].vermoegen, 1000000);
    EXPECT_FLOAT_EQ(rows[0].gunst, 0.0f) << "no other person of kinds 4-7";
    EXPECT_FLOAT_EQ(rows[0].trend, 1.0f);
    EXPECT_FLOAT_EQ(rows[0].summe, 0.5f);
    EXPECT_EQ(rows[0].punkte, 50);
    // Wealth 0 and 1 count 1.
    Spieler& arm = pf_Person(RELATIVE_PLAYER, 30, 0);
    Spieler& fast = pf_Person(RELATIVE_PLAYER, 30, 0);
    pf_Geld(fast.id, 1);
    gm_CalcSpielerPunkte(&n, rows);
    ASSERT_EQ(n, 3);
    // The rows are searched by person, so the test does not depend on their order.
    for (int r = 0; r < n; ++r)
        if (rows[r].person == arm.index || rows[r].person == fast.index) {
            EXPECT_EQ(rows[r].vermoegen, 1);
        }
    // No humans: no rows.
    for (Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art >= PLAYER && s.art <= RELATIVE_PLAYER)
            s.art = AI_NPC;
    // n still holds 3 from the call before, so the 0 must have been written by this one.
    gm_CalcSpielerPunkte(&n, rows);
    EXPECT_EQ(n, 0);
}

}  // namespace
