// The alchemist tables: compiled from the INI by the authoring load, read back from
// alchemy.dfn, refused as a whole when damaged; the offer deck dealt from them.
#include <cstring>
#include <string>

#include "base/vfs.h"
#include "politics/ahm_tables.h"
#include "tests/aidata/aidata_fixture.h"
#include "tests/base_io/log_capture.h"
#include "tools/writers/proto_writer.h"

namespace {

// A fixed clock makes the shuffles the same on every run.
uint32_t clock1234()
{
    return 1234;
}

class Alchemy : public AiDataTest {
protected:
    // The INI path is a plain disk path, not one of the file system. The base TearDown resets both
    // settings.
    void SetUp() override
    {
        AiDataTest::SetUp();
        ahm_SetIniPath((dir + "alchemy_data.ini").c_str());
        ahm_SetSeedClock(clock1234);
    }

    // An INI with n alchemists and m recipes (all keys given) plus extra text.
    void writeIni(int n, int m, const std::string& extra = "")
    {
        // The count is written as given, even when it is zero or negative, in which case no
        // sections follow. ATTR0 stays within 0..252 and equals the index for the first 253
        // alchemists, so it identifies an entry after shuffling. ATTR4 cycles through the ages 18
        // to 30.
        std::string t = "[MAIN_PLAYER_SPECS]\nNUM_OF_PLAYER_PROTOTYPES=" + std::to_string(n) + "\n";
        for (int i = 0; i < n; i++)
            t += "[PLR_" + std::to_string(i) + "]\nATTR0=" + std::to_string(i % 253) +
                 "\nATTR1=1\nATTR2=2\nATTR3=3\nATTR4=" + std::to_string(18 + i % 13) + "\nATTR5=ob_HOLZ\n";
        t += "[MAIN_RECIPES_SPECS]\nNUM_OF_RECIPES_PROTOTYPES=" + std::to_string(m) + "\n";
        for (int i = 0; i < m; i++)
            t += "[RCP_" + std::to_string(i) + "]\nATTR0=50\nATTR1=25\nRCPID=ob_BRETT\n";
        putText("alchemy_data.ini", t + extra);
    }

    // Builds the binary file: magic, alchemist count, 9 bytes for each alchemist (four skills,
    // age, object number), recipe count, 12 bytes for each recipe. dfn(2, 2) is 4 + 4 + 18 + 4 +
    // 24 = 54 bytes. A negative count is stored but adds no records.
    std::vector<uint8_t> dfn(int32_t n, int32_t m)
    {
        std::vector<uint8_t> b;
        fx_U32(b, AHM_DFN_MAGIC);
        fx_U32(b, uint32_t(n));
        for (int32_t i = 0; i < n; i++) {
            // The first skill carries the index, which lets the tests tell the entries apart.
            const uint8_t p[5] = {uint8_t(i), 10, 20, 30, 25};
            fx_Bytes(b, p, 5);
            fx_U32(b, PW_HOLZ);
        }
        fx_U32(b, uint32_t(m));
        for (int32_t i = 0; i < m; i++) {
            fx_U32(b, uint32_t(PW_HOLZ + i));
            fx_F32(b, 0.5f);
            fx_F32(b, 0.25f);
        }
        return b;
    }
};

TEST_F(Alchemy, IniReadsWithDefaultsClampsAndPrefixedNames)
{
    // Covers both ends of each range: skills are held to 0..252 (300 becomes 252, -5 becomes 0),
    // ages to 18..30 (10 becomes 18, 99 becomes 30). ATTR3 and the whole of RCP_1 are left out to
    // show the defaults.
    putText("alchemy_data.ini",
            "[MAIN_PLAYER_SPECS]\nNUM_OF_PLAYER_PROTOTYPES=2\n"
            "[PLR_0]\nATTR0=300\nATTR1=-5\nATTR2=252\nATTR4=10\nATTR5=ob_STEIN\n"
            "[PLR_1]\nATTR4=99\n"
            "[MAIN_RECIPES_SPECS]\nNUM_OF_RECIPES_PROTOTYPES=2\n"
            "[RCP_0]\nATTR0=150\nATTR1=-20\nRCPID=ob_BRETT\n"
            "[RCP_1]\n");
    ASSERT_TRUE(ahm_ReadIni());
    ASSERT_EQ(ahm_PrototypAnzahl, 2);
    ASSERT_EQ(ahm_RezeptAnzahl, 2);
    const AlchemistPrototyp& a = ahm_Prototypen[0];
    EXPECT_EQ(a.skill[0], 252);
    EXPECT_EQ(a.skill[1], 0);
    EXPECT_EQ(a.skill[2], 252);
    EXPECT_EQ(a.skill[3], 42);      // default
    EXPECT_EQ(a.alter, 18);
    EXPECT_EQ(a.rezept, PW_STEIN);  // looked up without "ob_"
    const AlchemistPrototyp& b = ahm_Prototypen[1];
    EXPECT_EQ(b.skill[0], 42);
    EXPECT_EQ(b.alter, 30);
    EXPECT_EQ(b.rezept, 0);         // "ob_NULL"
    EXPECT_EQ(ahm_Rezepte[0].objektProt, PW_BRETT);
    // Factors are given in percent and held to 0..1: 150 becomes 1.0 and -20 becomes 0.0.
    EXPECT_EQ(ahm_Rezepte[0].faktor1, 1.0f);
    EXPECT_EQ(ahm_Rezepte[0].faktor2, 0.0f);
    EXPECT_EQ(ahm_Rezepte[1].faktor1, 0.5f);
    EXPECT_EQ(ahm_Rezepte[1].faktor2, 0.25f);
    // The lookup goes by object and returns the table's own entry, or null where no recipe makes
    // that object.
    EXPECT_EQ(ahm_GetRezept(PW_BRETT), &ahm_Rezepte[0]);
    EXPECT_EQ(ahm_GetRezept(PW_KORN), nullptr);
}

TEST_F(Alchemy, AuthoringLoadWritesWhatTheReaderGivesBack)
{
    writeIni(100, 7);
    ASSERT_EQ(ahm_Load(1), 1);
    ASSERT_EQ(ahm_PrototypAnzahl, 100);
    EXPECT_EQ(ahm_Offers.seed, 1235);     // clock % 32767 + 1
    // Copies are needed because ahm_Free drops the tables before the file is read back.
    const std::vector<AlchemistPrototyp> p(ahm_Prototypen, ahm_Prototypen + 100);
    const std::vector<AhmRezept> r(ahm_Rezepte, ahm_Rezepte + 7);
    // The written order is the shuffled one.
    bool shuffled = false;
    // In the INI the first skill equals the position, so a single mismatch proves the order has
    // changed.
    for (int i = 0; i < 100; i++)
        shuffled = shuffled || p[size_t(i)].skill[0] != i;
    EXPECT_TRUE(shuffled);
    ahm_Free();
    ASSERT_TRUE(ahm_ReadDfn());
    ASSERT_EQ(ahm_PrototypAnzahl, 100);
    ASSERT_EQ(ahm_RezeptAnzahl, 7);
    for (size_t i = 0; i < 100; i++) {
        // Compared field by field, so padding bytes in the struct cannot matter.
        EXPECT_EQ(std::memcmp(ahm_Prototypen[i].skill, p[i].skill, 4), 0) << i;
        EXPECT_EQ(ahm_Prototypen[i].alter, p[i].alter) << i;
        EXPECT_EQ(ahm_Prototypen[i].rezept, p[i].rezept) << i;
    }
    for (size_t i = 0; i < 7; i++) {
        EXPECT_EQ(ahm_Rezepte[i].objektProt, r[i].objektProt) << i;
        EXPECT_EQ(ahm_Rezepte[i].faktor1, r[i].faktor1) << i;
        EXPECT_EQ(ahm_Rezepte[i].faktor2, r[i].faktor2) << i;
    }
    // The game's load: result 1 and the same tables, reshuffled.
    EXPECT_EQ(ahm_Load(0), 1);
    // Only the counts are compared, since this load has changed the order again.
    EXPECT_EQ(ahm_PrototypAnzahl, 100);
    EXPECT_EQ(ahm_RezeptAnzahl, 7);
}

TEST_F(Alchemy, AuthoringLoadRefusesCountsTheFileCannotHold)
{
    // Each count is tried at 0 and at 101, just outside 1..100, while the other is valid; one bad
    // count is enough to refuse both tables.
    for (auto [n, m] : {std::pair{0, 3}, {3, 0}, {-2, 3}, {101, 3}, {3, 101}}) {
        writeIni(n, m);
        // The authoring load reports the refusal as 0, unlike the game's load, which returns 1
        // even for a damaged file.
        EXPECT_EQ(ahm_Load(1), 0) << n << " " << m;
        EXPECT_EQ(ahm_PrototypAnzahl, 0);
        EXPECT_EQ(ahm_Prototypen, nullptr);
        EXPECT_EQ(ahm_Rezepte, nullptr);
        // The counts are refused before anything is written, so no partial file is left behind.
        EXPECT_FALSE(vfs_Exists(AHM_DFN_FILE));
        EXPECT_TRUE(logcap_Has("ahm_ReadIni(): ")) << n << " " << m;
    }
}

TEST_F(Alchemy, DamagedFilesLeaveBothTablesEmpty)
{
    std::vector<uint8_t> magic = dfn(2, 2);
    // The magic is stored low byte first, so this clears its highest byte.
    magic[3] = 0;
    std::vector<uint8_t> cutRecipe = dfn(2, 2);
    // Takes 3 bytes off the second factor of the last recipe.
    cutRecipe.resize(cutRecipe.size() - 3);
    std::vector<uint8_t> cutCount = dfn(2, 2);
    // Keeps the magic and first count (8), two alchemists (2 * 9 = 18) and half of the recipe
    // count (2).
    cutCount.resize(8 + 18 + 2);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* log;
    };
    const Case cases[] = {
        {"wrong magic", magic, "wrong magic"},
        {"no alchemists", dfn(0, 2), "alchemist count outside 1..100"},
        {"101 alchemists", dfn(101, 2), "alchemist count outside 1..100"},
        {"no recipes", dfn(2, 0), "recipe count outside 1..100"},
        {"101 recipes", dfn(2, 101), "recipe count outside 1..100"},
        {"negative count", dfn(-1, 2), "alchemist count outside 1..100"},
        {"cut in a recipe", cutRecipe, "cut short"},
        {"cut in the recipe count", cutCount, "cut short"},
        {"empty", {}, "wrong magic"},
    };
    for (const Case& c : cases) {
        // Fills both tables with three entries, so finding them empty afterwards shows that the
        // failed load cleared them.
        writeIni(3, 3);
        ASSERT_TRUE(ahm_ReadIni());     // tables held before the load
        put(AHM_DFN_FILE, c.bytes);
        logcap_Take();
        // The result is 1 despite the damage; the failure shows only in the empty tables and the
        // log.
        EXPECT_EQ(ahm_Load(0), 1) << c.name;
        EXPECT_EQ(ahm_PrototypAnzahl, 0) << c.name;
        EXPECT_EQ(ahm_RezeptAnzahl, 0) << c.name;
        EXPECT_EQ(ahm_Prototypen, nullptr) << c.name;
        EXPECT_EQ(ahm_Rezepte, nullptr) << c.name;
        EXPECT_TRUE(logcap_Has(c.log)) << c.name;
    }
    // With no tables there is nothing to reshuffle, so no hook may stay installed.
    EXPECT_EQ(ahm_ReshuffleHook, nullptr);
    // No file at all: empty as well.
    ASSERT_TRUE(vfs_Remove(AHM_DFN_FILE));
    EXPECT_EQ(ahm_Load(0), 1);
    EXPECT_EQ(ahm_PrototypAnzahl, 0);
    // Nothing is dealt from empty tables.
    ahm_DealAngebote();
    // An offer can still be asked for, but it is marked as not taken.
    EXPECT_EQ(ahm_GetAngebot(0)->taken, 0);
}

TEST_F(Alchemy, HundredOfEachLoad)
{
    // 100 is the highest count accepted; the checks on entry 99 show that the last record is read
    // in full.
    put(AHM_DFN_FILE, dfn(100, 100));
    ASSERT_TRUE(ahm_ReadDfn());
    EXPECT_EQ(ahm_PrototypAnzahl, 100);
    EXPECT_EQ(ahm_RezeptAnzahl, 100);
    EXPECT_EQ(ahm_Prototypen[99].skill[0], 99);
    EXPECT_EQ(ahm_Prototypen[99].alter, 25);
    EXPECT_EQ(ahm_Prototypen[99].rezept, PW_HOLZ);
    EXPECT_EQ(ahm_Rezepte[99].objektProt, PW_HOLZ + 99);
    EXPECT_EQ(ahm_Rezepte[99].faktor2, 0.25f);
}

TEST_F(Alchemy, DeckDealsThreeOffersAndReshufflesWhenUsedUp)
{
    put(AHM_DFN_FILE, dfn(4, 1));
    ASSERT_TRUE(ahm_ReadDfn());
    ahm_ShuffleAngebote(true);
    // Dealing changes the deck and may reorder the prototypes, so both are copied first as the
    // reference for everything below.
    const AhmOfferDeck start = ahm_Offers;
    const std::vector<AlchemistPrototyp> order(ahm_Prototypen, ahm_Prototypen + 4);
    EXPECT_EQ(start.deal, 0);
    EXPECT_GE(start.firstPos, 0);
    EXPECT_LT(start.firstPos, 25);

    ahm_DealAngebote();
    for (int k = 0; k < 3; k++) {
        const AhmOffer* a = ahm_GetAngebot(k);
        EXPECT_EQ(a->taken, 1);
        EXPECT_EQ(a->skills[0], order[size_t(k)].skill[0]);
        // Names are picked by stepping through 25 entries with wrap-around: from position 20 with
        // stride 7 the three offers get 20, 2 and 9.
        EXPECT_EQ(a->firstName, (start.firstPos + k * start.firstStride) % 25);
        EXPECT_EQ(a->familyName, (start.familyPos + k * start.familyStride) % 25);
    }
    // Three of the four prototypes are used, so the next deal starts at index 3.
    EXPECT_EQ(ahm_Offers.deal, 3);
    EXPECT_EQ(ahm_GetAngebot(3), nullptr);
    EXPECT_EQ(ahm_GetAngebot(-1), nullptr);

    ahm_DealAngebote();     // prototypes 3, 0, 1: the list is used up and shuffled anew
    // Offer 0 takes the last prototype and offer 1 wraps to the first. They are checked against
    // the old order because the new shuffle comes after the offers are filled.
    EXPECT_EQ(ahm_GetAngebot(0)->skills[0], order[3].skill[0]);
    EXPECT_EQ(ahm_GetAngebot(1)->skills[0], order[0].skill[0]);
    EXPECT_EQ(ahm_Offers.deal, 0);

    // A reload shuffles from the saved seed alone: the same order again.
    put(AHM_DFN_FILE, dfn(4, 1));
    // Reading the file again restores the unshuffled order. The same seed gives the same result
    // only from the same starting order.
    ASSERT_TRUE(ahm_ReadDfn());
    // The deck has been shuffled again since, so the seed noted at the start is put back.
    ahm_Offers.seed = start.seed;
    ASSERT_NE(ahm_ReshuffleHook, nullptr);     // what a loaded offers section calls
    ahm_ReshuffleHook();
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(ahm_Prototypen[i].skill[0], order[size_t(i)].skill[0]);
}

}  // namespace
