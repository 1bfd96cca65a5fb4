// Person names in their nine forms with the genitive ending, the labels over
// persons, the town person, nobody and the sample person, and the language.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hud/io_language.h"
#include "hud/io_person.h"
#include "tests/textout/textout_env.h"
#include "world/gm_hooks.h"
#include "world/gm_records.h"

namespace {

class PersonNames : public TextEnv {};

struct NameCase {
    int index, grammaticalCase, form;
    const char* expected;
    int result;
};

// Refills out before each row, so a row that expects "unberührt" proves the builder wrote nothing,
// whatever it returned. The trace names person, case and form, because every row runs through the
// same two checks.
void check(int (*builder)(int, int, int, char*, size_t), const NameCase* cases, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const NameCase& c = cases[i];
        SCOPED_TRACE("person " + std::to_string(c.index) + " case " + std::to_string(c.grammaticalCase) +
                     " form " + std::to_string(c.form));
        char out[128] = "unberührt";
        EXPECT_EQ(builder(c.index, c.grammaticalCase, c.form, out, sizeof out), c.result);
        EXPECT_STREQ(out, c.expected);
    }
}

TEST_F(PersonNames, FormsOfTheName)
{
    // Rows hold person, case, form, text and result. In the genitive (case 2) a name ending in s,
    // z or ß takes an apostrophe, others an s: Konrad gives "Konrads", Fritz gives "Fritz'". Forms
    // 0 and 10 lie outside the nine, yet return 1 and leave the buffer as it was. Result 0 goes
    // with "niemand" alone. The town ignores the form and has its own genitive, "Ostrand's".
    const NameCase cases[] = {
        {TP_HANS, 1, 1, "Hans", 1},
        {TP_HANS, 2, 1, "Hans'", 1},
        {TP_KONRAD, 2, 1, "Konrads", 1},
        {TP_FRITZ, 2, 1, "Fritz'", 1},
        {TP_HANS, 1, 2, "Bürger Hans Kunz", 1},
        {TP_HANS, 2, 2, "Bürger Hans Kunz", 1},
        {TP_AGNES, 2, 2, "Agnes", 1},
        {TP_HANS, 1, 3, "Büttel Hans Kunz", 1},
        {TP_HANS, 2, 3, "Büttel Hans Kunz'", 1},
        {TP_KONRAD, 2, 3, "Konrad Ulms", 1},
        {TP_AGNES, 1, 3, "Agnes", 1},
        {TP_HANS, 1, 4, "Schmied Hans", 1},
        {TP_HANS, 2, 4, "Schmied Hans'", 1},
        {TP_AGNES, 1, 4, "Ritterin Agnes", 1},
        {TP_KONRAD, 2, 4, "Konrads", 1},
        {TP_HANS, 1, 5, "Büttel", 1},
        {TP_KONRAD, 1, 5, "", 1},
        {TP_HANS, 1, 6, "Kunz", 1},
        {TP_AGNES, 1, 6, "Agnes", 1},
        {TP_HANS, 1, 7, "Hans Kunz", 1},
        {TP_HANS, 2, 7, "Hans Kunz'", 1},
        {TP_KONRAD, 2, 7, "Konrad Ulms", 1},
        {TP_JAKOB, 2, 7, "Jakob Groß'", 1},
        {TP_AGNES, 2, 7, "Agnes'", 1},
        {TP_HANS, 1, 8, "Büttel Hans", 1},
        {TP_HANS, 2, 8, "Büttels Hans'", 1},
        {TP_FRITZ, 1, 8, "Bürger Fritz", 1},
        {TP_AGNES, 1, 8, " Agnes", 1},
        {TP_FRITZ, 1, 9, "Ratsherr Fritz", 1},
        {TP_FRITZ, 2, 9, "Ratsherrn Fritz'", 1},
        {TP_HANS, 1, 9, "Büttel Hans", 1},
        {TP_HANS, 1, 0, "unberührt", 1},
        {TP_HANS, 1, 10, "unberührt", 1},
        {TP_TOWN, 1, 1, "Ostrand", 1},
        {TP_TOWN, 2, 5, "Ostrand's", 1},
        {TP_TOWN, 1, 9, "Ostrand", 1},
        {0xffff, 1, 1, "niemand", 0},
        {-1, 1, 3, "niemand", 0},
        {700, 1, 1, "niemand", 0},
        {IO_SAMPLE_PERSON, 1, 1, "Musterfrau", 1},
        {IO_SAMPLE_PERSON, 2, 7, "Musterfraus", 1},
    };
    check(io_PersonName, cases, sizeof cases / sizeof cases[0]);
}

TEST_F(PersonNames, FormsOfTheLabel)
{
    // Where a label breaks in two, the code $A stands in place of the blank: form 7 gives
    // "Hans$AKunz", where the name gives "Hans Kunz". Forms 3 and 9 keep their blanks. Unlike the
    // name, the label doesn't accept the sample person and answers "Niemand" with 0, and the
    // town's genitive has no apostrophe.
    const NameCase cases[] = {
        {TP_HANS, 1, 2, "Bürger$AHans", 1},
        {TP_HANS, 2, 4, "Schmied$AHans'", 1},
        {TP_HANS, 1, 7, "Hans$AKunz", 1},
        {TP_KONRAD, 2, 7, "Konrad$AUlms", 1},
        {TP_HANS, 1, 8, "Büttel$AHans", 1},
        {TP_HANS, 1, 9, "Büttel Hans", 1},
        {TP_HANS, 2, 1, "Hans'", 1},
        {TP_HANS, 1, 3, "Büttel Hans Kunz", 1},
        {TP_TOWN, 2, 1, "Ostrands", 1},
        {IO_SAMPLE_PERSON, 1, 1, "Niemand", 0},
        {0xffff, 1, 1, "Niemand", 0},
        {768, 1, 1, "Niemand", 0},
    };
    check(io_PersonLabel, cases, sizeof cases / sizeof cases[0]);
}

TEST_F(PersonNames, CapacityAndTheModelsNameEntry)
{
    // Five bytes hold "Bürg" and its terminator only while ü takes one byte, so the test depends
    // on a single-byte text encoding. A cut name still returns 1.
    char out[5];
    EXPECT_EQ(io_PersonName(TP_HANS, 1, 2, out, sizeof out), 1);
    EXPECT_STREQ(out, "Bürg");
    // gm_Hooks is global, so the copy brings the earlier entries back at the end.
    const GmHooks saved = gm_Hooks;
    io_InstallModelHooks();
    ASSERT_NE(gm_Hooks.personName, nullptr);
    char name[64];
    // The hook takes the person's record, not an index, and yields the text of form 7 in case 1.
    gm_Hooks.personName(&SpielerTab[TP_HANS], name, sizeof name);
    EXPECT_STREQ(name, "Hans Kunz");
    gm_Hooks = saved;
}

TEST_F(PersonNames, LanguageNames)
{
    // Names match as whole words in upper or lower case, so "englishman" is no language. A name
    // that isn't known replaces the setting with IO_NO_LANGUAGE; it doesn't keep the language of
    // the row before.
    const struct { const char* name; int index; } cases[] = {
        {"german", IO_GERMAN}, {"eNgLiSh", IO_ENGLISH}, {"FRENCH", IO_FRENCH}, {"italian", IO_ITALIAN},
        {"Spanish", IO_SPANISH}, {"klingon", IO_NO_LANGUAGE}, {"", IO_NO_LANGUAGE}, {nullptr, IO_NO_LANGUAGE},
        {"englishman", IO_NO_LANGUAGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(io_SetLanguage(c.name), c.index);
        EXPECT_EQ(io_GetLanguage(), c.index);
    }
    const std::string longName(200, 'x');
    EXPECT_EQ(io_SetLanguage(longName.c_str()), IO_NO_LANGUAGE);
    EXPECT_EQ(std::strlen(io_LanguageName()), 63u) << "the word is kept within 63 characters";
    io_SetLanguage("german");
}

}  // namespace
