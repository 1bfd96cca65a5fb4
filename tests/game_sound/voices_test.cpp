// Voice names by speaker and variation, the building banks by kind, and the comments of
// workers and shopkeepers.
#include "tests/game_sound/game_sound_fixture.h"

#include "world/gm_leben.h"

#include <cstring>

namespace {

const char* const kHandwerkBefehl = "ARBEITER_KOMMENTARE_BEFEHL_HANDWERK.sbf";

// The test bank holds one sample name per case of the name building, so the name of the entry
// found tells which suffix was made.
struct Voices : GameSoundTest {
    void SetUp() override
    {
        GameSoundTest::SetUp();
        std::vector<BankFileEntry> entries;
        for (const char* n : {"BASE", "BASE_W1", "BASE_M2", "MITTLERE_GUNST_M1", "WORT_M103"})
            entries.push_back({n, 1, {wav_Make(8000, 1, 800, 1000)}});
        // One entry with three variations, against the entries of one above. WORT_M103 carries its
        // number in the name instead, which is the other way to store variations.
        entries.push_back({"GRUPPE_M1", 2, {wav_Make(8000, 1, 800, 1000), wav_Make(8000, 1, 800, 500),
                                            wav_Make(8000, 1, 800, 200)}});
        // Written below sprache_german but loaded by its bare name: snd_LoadLanguageBank puts the
        // language folder in front.
        writeEntries("sprache_german\\v.sbf", entries);
        bank = snd_LoadLanguageBank("v.sbf", 0);
        ASSERT_NE(bank, nullptr);
    }
    static std::string entryOf(SbHandle h)
    {
        // "null" stands for no handle and "?" for a handle without an entry name, so the two
        // failures read differently in a test's output.
        const char* n = sb_GetHandleEntryName(h);
        return h ? (n ? n : "?") : "null";
    }
    SbBank* bank = nullptr;
};

}  // namespace

TEST_F(Voices, SpeakerAndVariationMakeTheSampleName)
{
    // Same identifier but different sex: the woman gets _W1 and the man _M2, so the suffix depends
    // on both.
    person(3, 10, 1);
    person(4, 10, 0);
    // A speaker from 0 up is a person's index, a negative one a fixed voice. Here -7 and -8 add no
    // suffix and -5 adds _M1, while -6 finds nothing even for BASE. Variation -1 asks for none in
    // particular.
    struct Case {
        int speaker;
        const char* base;
        int variation;
        const char* entry;
    } cases[] = {
        {-7, "BASE", -1, "BASE"},
        {-8, "BASE", -1, "BASE"},
        {-5, "MITTLERE_GUNST", -1, "MITTLERE_GUNST_M1"},
        {3, "BASE", -1, "BASE_W1"},   // woman of identifier 10
        {4, "BASE", -1, "BASE_M2"},   // man of identifier 10
        {-5, "WORT", 3, "WORT_M103"},  // no group: the variation as two digits
        {-5, "GRUPPE", 2, "GRUPPE_M1"},
        {-5, "GRUPPE", 3, "null"},    // a group of three has no member 3
        {-6, "BASE", -1, "null"},
        {-7, "FEHLT", -1, "null"},
    };
    for (const Case& c : cases) {
        SbHandle h = snd_GetVoiceHandle(c.speaker, bank, c.base, c.variation);
        EXPECT_EQ(entryOf(h), c.entry) << c.speaker << " " << c.base << " " << c.variation;
        if (h) {
            // The handle is only prepared; starting it is left to the caller.
            EXPECT_FALSE(sb_IsSamplePlaying(h));
        }
        if (h && std::strcmp(c.base, "GRUPPE") == 0) {
            // The entry name is the same for the whole group, so the flag is what shows that one
            // member was picked.
            EXPECT_NE(sb_GetHandleFlags(h) & SB_FIXED_VARIATION, 0u);
        }
    }
    snd_SetSwitches(0, 0);
    EXPECT_FALSE(snd_GetVoiceHandle(-7, bank, "BASE", -1));
}

TEST_F(Voices, VoiceCodesBySexAndIdentifier)
{
    // Women count by identifier modulo 2 from -2, others by identifier modulo 3 from -5: 11 gives
    // -2 + 1 = -1 for a woman and -5 + 2 = -3 otherwise. Sex 2 goes with the men, and identifier
    // -1 falls back to -5.
    struct Case {
        int32_t id;
        int sex, code;
    } cases[] = {{10, 1, -2}, {11, 1, -1}, {9, 0, -5}, {10, 0, -4}, {11, 2, -3}, {-1, 0, -5}};
    for (const Case& c : cases)
        EXPECT_EQ(snd_VoiceCode(c.id, c.sex), c.code) << c.id << " " << c.sex;
}

TEST_F(Voices, BuildingBanksFollowTheKind)
{
    // A nullptr means that the kind has no such bank. The order of the rows matters: kind 2
    // follows 22 and kind 30 follows 29, so a greeting or click bank left over from the kind
    // before would be noticed.
    struct Case {
        int kind;
        const char* command;
        const char* click;
        bool noise;
        const char* greeting;
    } cases[] = {
        {4, "ARBEITER_KOMMENTARE_BEFEHL_DIEBE.sbf", "ARBEITER_KOMMENTARE_KLICK_DIEBE.sbf", true, nullptr},
        {7, kHandwerkBefehl, "ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf", true, "BEGRUESSUNG_KIRCHE.sbf"},
        {22, kHandwerkBefehl, "ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf", true, "BEGRUESSUNG_WIRTSHAUS.sbf"},
        {2, kHandwerkBefehl, "ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf", true, nullptr},
        {29, "ADDON\\ARBEITERKOMMENTARE_BEFEHL_GEHILFEN.sbf", "ADDON\\ARBEITERKOMMENTARE_KLICK_GEHILFEN.sbf", false,
         "ADDON\\BEGRUESSUNG_FRIEDHOF.sbf"},
        {30, "ADDON\\ARBEITER_KOMMENTARE_BEFEHL_ALCHIMIST.sbf", nullptr, false, nullptr},
    };
    for (const Case& c : cases)
        for (const char* f : {c.command, c.click, c.greeting})
            if (f)
                writeBank(std::string("sprache_german\\") + f, {"X"});
    writeBank("sprache_german\\ARBEITER_KOMMENTARE_KLICK_GERAEUSCHE.sbf", {"X"});
    // Compares only the end of the path, as the folder in front differs from run to run. A missing
    // bank matches a missing name.
    auto ends = [](const SbBank* b, const char* file) {
        if (!b || !file)
            return !b && !file;
        const std::string path = b->path, want = std::string("sprache_german\\") + file;
        return path.size() >= want.size() && path.compare(path.size() - want.size(), want.size(), want) == 0;
    };
    for (const Case& c : cases) {
        GebaeudeInst g{};
        // The kind is not stored in the building but reached through its prot, so the test looks
        // up a prot of that kind.
        g.prot = static_cast<uint8_t>(gs_Prot(c.kind));
        snd_LoadBanks(&g);
        EXPECT_TRUE(ends(snd_BuildingBank(SND_BANK_COMMAND), c.command)) << c.kind;
        EXPECT_TRUE(ends(snd_BuildingBank(SND_BANK_CLICK), c.click)) << c.kind;
        EXPECT_TRUE(ends(snd_BuildingBank(SND_BANK_NOISE), c.noise ? "ARBEITER_KOMMENTARE_KLICK_GERAEUSCHE.sbf"
                                                                   : nullptr))
            << c.kind;
        EXPECT_TRUE(ends(snd_BuildingBank(SND_BANK_GREETING), c.greeting)) << c.kind;
    }
    snd_FreeBanks();
    for (int i = 0; i < SND_BANKS; ++i)
        EXPECT_EQ(snd_BuildingBank(i), nullptr);
    EXPECT_EQ(sb_FindSampleBank("ARBEITER_KOMMENTARE_BEFEHL_ALCHIMIST.sbf"), nullptr) << "unloaded";
}

// The average favour of the selected persons picks the text; the last man speaks where
// men are not fewer, else the last woman; with nobody selected the stock voice.
TEST_F(Voices, OrderCommentFollowsTheFavourOfTheSelected)
{
    std::vector<BankFileEntry> entries;
    for (const char* t : {"SCHLECHTE_GUNST", "MITTLERE_GUNST", "GUTE_GUNST"})
        for (const char* s : {"_M1", "_M2", "_M3", "_W1", "_W2"})
            entries.push_back({std::string(t) + s, 1, {wav_Make(8000, 1, 800, 1000)}});
    writeEntries(std::string("sprache_german\\") + kHandwerkBefehl, entries);
    person(0, 100, 0, PLAYER);
    // Relation values whose favour is 40, 60 and 80 percent.
    const int8_t relation[3] = {-25, 26, 77};
    // In the second case persons 1, 3 and 5 have 40, 80 and 60, on average 60, and two men against
    // one woman let man 3 speak. In the third, 80, 40 and 60 again give 60, but woman 5 speaks. An
    // average of 40 still counts as bad here, although a greeting at 33 is already middling.
    struct Case {
        const char* name;
        std::vector<int> men;    // identifiers 3, 4, 5 give _M1, _M2, _M3 (by index 1, 2, 3)
        std::vector<int> women;  // identifiers 6, 7 give _W1, _W2 (by index 4, 5)
        const char* expected;
    } cases[] = {
        {"three men 40 60 80", {1, 2, 3}, {}, "MITTLERE_GUNST_M3"},
        {"two men, one woman", {1, 3}, {5}, "MITTLERE_GUNST_M3"},
        {"women outnumber", {3}, {4, 5}, "MITTLERE_GUNST_W2"},
        {"the lowest alone", {1}, {}, "SCHLECHTE_GUNST_M1"},
        {"nobody", {}, {}, "MITTLERE_GUNST_M1"},
    };
    for (const Case& c : cases) {
        // Index i gets identifier i + 2, so men 1 to 3 speak _M1 to _M3 and women 4 and 5 speak
        // _W1 and _W2. The selection of the previous case is cleared too.
        for (int i = 1; i <= 5; ++i) {
            person(i, i + 2, i <= 3 ? 0 : 1);
            SpielerBeziehung[0][i] = relation[(i - 1) % 3];
            gs_World.selected[i] = false;
        }
        float sum = 0;
        int n = 0;
        for (int i : c.men)
            gs_World.selected[i] = true, sum += gm_GetFavour(0, i, 1), ++n;
        for (int i : c.women)
            gs_World.selected[i] = true, sum += gm_GetFavour(0, i, 1), ++n;
        // Pins the conversion from relation to percent once, on the case with 40, 60 and 80.
        if (n == 3 && c.women.empty()) {
            EXPECT_FLOAT_EQ(sum / 3, 60.0f);
        }
        // A draw up to 0.4 gives a comment. The seeding stands directly before the call so that
        // this is the first number drawn.
        gs_SeedWhere(1, [] { return rnd_Float() <= 0.4f; });
        SbHandle h = snd_WorkerCommand();
        EXPECT_EQ(entryOf(h), c.expected) << c.name;
        sb_StopSampleHandle(h, 0);
    }
    gs_SeedWhere(1, [] { return rnd_Float() > 0.4f; });
    EXPECT_FALSE(snd_WorkerCommand()) << "six orders in ten go without a comment";
}

TEST_F(Voices, ClickedWorkersAndShopkeepers)
{
    // The two banks hold different voices: _M1 is found only among the click comments and _M2 only
    // among the noises. The last character of the entry thus names the bank.
    writeBank("sprache_german\\ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf", {"_ARBEITER_KOMMENTARE_KLICK_M1"});
    writeBank("sprache_german\\ARBEITER_KOMMENTARE_KLICK_GERAEUSCHE.sbf", {"_ARBEITER_KOMMENTARE_KLICK_M2"});
    writeBank(std::string("sprache_german\\") + kHandwerkBefehl, {"X"});
    std::vector<BankFileEntry> greet;
    for (const char* t : {"_SCHLECHTE_GUNST_M1", "_MITTLERE_GUNST_M1", "_GUTE_GUNST_M1"})
        greet.push_back({t, 2, {wav_Make(8000, 1, 800, 1), wav_Make(8000, 1, 800, 2), wav_Make(8000, 1, 800, 3),
                                wav_Make(8000, 1, 800, 4)}});
    writeEntries("sprache_german\\BEGRUESSUNG_WIRTSHAUS.sbf", greet);
    GebaeudeInst* inn = building(22);
    ASSERT_NE(inn, nullptr);
    snd_LoadBanks(inn);
    person(0, 100, 0, PLAYER);
    Spieler* worker = person(1, 3, 0);  // speaks _M1
    Spieler* other = person(2, 4, 0);   // speaks _M2
    // Either bank, by a draw; a worker of kind 20 always from the click comments.
    int byBank[2] = {};
    // Odd seeds click the _M1 worker, even ones the _M2 worker. A draw of the bank without the
    // speaker's voice gives no handle, so some clicks stay silent and only a hit in both banks is
    // asked for.
    for (uint32_t seed = 1; seed < 40; ++seed) {
        rnd_Seed(seed);
        SbHandle h = snd_WorkerClick(seed % 2 ? worker : other);
        if (h) {
            ++byBank[entryOf(h).back() - '1'];
            sb_StopSampleHandle(h, 0);
        }
    }
    EXPECT_GT(byBank[0], 0);
    EXPECT_GT(byBank[1], 0);
    worker->art = 20;
    gs_World.selected[1] = true;
    // Every seed must find the _M1 entry: a single draw of the noise bank would give "null".
    for (uint32_t seed = 1; seed < 20; ++seed) {
        rnd_Seed(seed);
        SbHandle h = snd_SelectedWorkerComment();
        EXPECT_EQ(entryOf(h), "_ARBEITER_KOMMENTARE_KLICK_M1") << seed;
        sb_StopSampleHandle(h, 0);
    }

    // Greetings by the favour of the shop's user towards the player, trunc(x) / 33.
    gs_World.shopkeeper = 1;
    gs_World.shop = inn;
    // Person 2 is the one whose favour counts, but he does not speak: his voice would be _M2, and
    // the entries end in _M1.
    inn->nutzer = 2;
    // Relation -42 lies just inside the middle text: 85 * 100 / 255 is 33.3, truncated to 33, and
    // 33 / 33 is 1. Relation -127 gives 0, the bad one.
    struct Case {
        int8_t relation;
        const char* entry;
    } cases[] = {{-127, "_SCHLECHTE_GUNST_M1"}, {-42, "_MITTLERE_GUNST_M1"}, {127, "_GUTE_GUNST_M1"}};
    for (const Case& c : cases) {
        SpielerBeziehung[0][2] = c.relation;
        SbHandle h = snd_GreetingComment(7);
        EXPECT_EQ(entryOf(h), c.entry) << int(c.relation);
        // Each greeting has four variations under one name; the flag shows that one of them was
        // settled on.
        EXPECT_NE(sb_GetHandleFlags(h) & SB_FIXED_VARIATION, 0u);
        sb_StopSampleHandle(h, 0);
    }
    gs_World.shop = nullptr;
    EXPECT_FALSE(snd_GreetingComment(7));
}
