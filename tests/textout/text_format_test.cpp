// The text formatting language: the codes of both entry points as one table,
// nouns with articles, rescanning inserted texts, random texts, the window's
// inline values and the window switch, and bad input kept within bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/texts.h"
#include "hud/io_language.h"
#include "hud/io_text.h"
#include "tests/base_io/log_capture.h"
#include "tests/support/form_writer.h"
#include "tests/support/gui_gfx.h"
#include "tests/textout/textout_env.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

class TextFormat : public TextEnv {};

// FORMAT runs a row through io_FormatTextArgs into a local buffer, TEXT through io_TextArgs into
// the current window. Some codes mean different things in the two.
enum Via { FORMAT, TEXT };

// One row: the text goes in with its arguments through the chosen entry point, and both the
// outcome and the log are compared.
struct Case {
    const char* what;
    Via via;
    const char* text;
    std::vector<IoArg> args;
    const char* expected;
    const char* log;    // a line the call must log, or null for none
};

// Gives an empty string for a window that is missing or has no text, so a failed lookup shows up
// as a plain mismatch, not a crash.
std::string windowText(int32_t window)
{
    const D2Window* w = d2_Win(window);
    return w && w->text ? w->text : "";
}

TEST_F(TextFormat, CodesOfBothEntryPoints)
{
    // The rows of code G carry the addresses of these two buildings, so both must outlive the
    // table. They differ in the name alone: the workshop prints it between angle brackets, the
    // plain one shows just its type.
    GebaeudeInst workshop{};
    workshop.prot = TB_WORKSHOP;
    std::snprintf(workshop.name, sizeof workshop.name, "Zur Eiche");
    GebaeudeInst plain{};
    plain.prot = TB_WORKSHOP;
    const Case cases[] = {
        {"a doubled percent sign is character 22", FORMAT, "a%%b", {}, "a\x16" "b", nullptr},
        {"the lead $ doubles too", TEXT, "$%", {}, "\x16", nullptr},
        {"I with dots, the currency's plural", FORMAT, "%I~ %w", {1234567, 0}, "1.234.567~ Dukaten", nullptr},
        {"io_Text: I plain", TEXT, "%I", {1234567}, "1234567", nullptr},
        {"io_Text: i with dots", TEXT, "%i", {1234567}, "1.234.567", nullptr},
        {"io_FormatText: i plain", FORMAT, "%i", {1234567}, "1234567", nullptr},
        {"a negative number keeps its sign before the dots", FORMAT, "%I", {-1234}, "-1.234", nullptr},
        {"no dot before the first group", FORMAT, "%I", {123}, "123", nullptr},
        {"zero-padded I", FORMAT, "%3I", {7}, "007", nullptr},
        {"padding before the grouping", FORMAT, "%5I", {123}, "00.123", nullptr},
        {"io_Text: padded i with dots", TEXT, "%5i", {123}, "00.123", nullptr},
        {"io_Text: padded I without dots", TEXT, "%5I", {1234}, "01234", nullptr},
        {"a real with two decimals", FORMAT, "%f2", {3.14159}, "3.14", nullptr},
        {"a real padded to width 6", FORMAT, "%6f2", {3.14159}, "003.14", nullptr},
        {"io_FormatText: no precision, none", FORMAT, "%f", {3.6}, "4", nullptr},
        {"io_Text: no precision, two", TEXT, "%f", {3.14159}, "3.14", nullptr},
        {"money of the current town", FORMAT, "%T", {1234}, "1.234\x11", nullptr},
        {"T with another lead stays", FORMAT, "$T", {}, "$T", nullptr},
        {"a with %: number and symbol", FORMAT, "%a", {12}, "12\x14", nullptr},
        {"a with $: the symbol alone", FORMAT, "$a", {}, "\x14", nullptr},
        {"s after 1: singular", FORMAT, "%i %s", {1, io_Id(TT_HAUS)}, "1 Haus", nullptr},
        {"s after 0: plural", FORMAT, "%i %s", {0, io_Id(TT_HAUS)}, "0 Häuser", nullptr},
        {"s after 5: plural", FORMAT, "%i %s", {5, io_Id(TT_HAUS)}, "5 Häuser", nullptr},
        {"a negative number sets no plural", FORMAT, "%i %s", {-3, io_Id(TT_HAUS)}, "-3 Haus", nullptr},
        {"S is always plural", FORMAT, "%S", {io_Id(TT_HAUS)}, "Häuser", nullptr},
        {"the case digit", FORMAT, "%2s", {io_Id(TT_HAUS)}, "Hauses", nullptr},
        {"the plural flag ends with the noun", FORMAT, "%i %s %s", {5, io_Id(TT_HAUS), io_Id(TT_WARE)},
         "5 Häuser Ware", nullptr},
        {"a text without forms is taken whole", FORMAT, "%3S", {io_Id(TT_HOLZ)}, "Holz", nullptr},
        {"a literal noun", FORMAT, "%s", {"Kram"}, "Kram", nullptr},
        {"B, number, S: article before the number", FORMAT, "%B%i %1S", {5, io_Id(TT_HAUS)}, "Die 5 Häuser",
         nullptr},
        {"b with a feminine noun", FORMAT, "%b%1s", {io_Id(TT_WARE)}, "die Ware", nullptr},
        {"u in the dative", FORMAT, "%u%3s", {io_Id(TT_HAUS)}, "einem Haus", nullptr},
        {"E capitalised", FORMAT, "%E%4s", {io_Id(TT_WARE)}, "Keine Ware", nullptr},
        {"B with another lead stays", FORMAT, "$B", {}, "$B", nullptr},
        {"a building with its own name", FORMAT, "%1G", {&workshop}, "Werkstatt >Zur Eiche<", nullptr},
        {"a building with an article", FORMAT, "%b%1G", {&plain}, "die Werkstatt", nullptr},
        {"N for nobody", FORMAT, "%1N3", {io_Person(0xffff)}, "niemand", nullptr},
        {"N without a case digit stays", FORMAT, "%N3", {}, "%N3", nullptr},
        {"N with another lead stays", FORMAT, "$1N3", {}, "$1N3", nullptr},
        {"N of a person", FORMAT, "%1N7 kommt", {io_Person(TP_HANS)}, "Hans Kunz kommt", nullptr},
        {"$s in io_Text: ten blanks", TEXT, "a$sb", {}, "a          b", nullptr},
        {"$s in io_FormatText: a noun", FORMAT, "$s", {io_Id(TT_WARE)}, "Ware", nullptr},
        {"{s in io_Text stays", TEXT, "{s", {}, "{s", nullptr},
        {"vv skips an argument and stays", FORMAT, "%vv%i", {1, 2}, "%vv2", nullptr},
        {"C stays in io_FormatText", FORMAT, "x%Cy", {}, "x%Cy", nullptr},
        {"F stays", FORMAT, "%F", {}, "%F", nullptr},
        {"an unknown letter stays", FORMAT, "%q$q{q", {}, "%q$q{q", nullptr},
        {"layout codes stay", FORMAT, "$Z$Aab$N", {}, "$Z$Aab$N", nullptr},
        {"icon codes take nothing in io_FormatText", FORMAT, "%ii%ia%i", {7}, "%ii%ia7", nullptr},
        {"it in io_FormatText is a number and a t", FORMAT, "%it", {42}, "42t", nullptr},
        {"X blanks itself in io_Text", TEXT, "a%Xb", {}, "a  b", nullptr},
        {"a noun's own codes take further arguments", FORMAT, "%1s!", {io_Id(TT_FASS), 20},
         "Fass mit 20 Litern!", nullptr},
        {"an inserted literal is never scanned again", FORMAT, "%s", {"%%"}, "%%", nullptr},
        {"too few arguments: a placeholder", FORMAT, "%i und %i", {1}, "1 und ?", "too few arguments"},
        {"too few for a noun", FORMAT, "%b%1s", {}, "der ?", "too few arguments"},
        {"an unfitting argument", FORMAT, "%1G", {5}, "?", "does not fit code G"},
        {"a missing noun text", FORMAT, "%s", {io_Id(17000)}, "?", "missing text 17000"},
        {"a random code in a literal", FORMAT, "{r1;3}", {}, "{r1;3}", "Missing Random-Text"},
        {"an unterminated random code", FORMAT, "x{r1;", {}, "x{r1;", "unterminated random code"},
        {"a random code without its closing character", FORMAT, "{r1;12", {}, "{r1;12", "unterminated"},
    };
    // The TEXT rows need a current window, since io_TextArgs fails without one. One window serves
    // the whole table.
    const int32_t win = openWindow();
    ASSERT_GE(win, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops what earlier rows logged, so that the log check at the end of the loop sees this
        // row's lines alone.
        logcap_Take();
        std::string got;
        if (c.via == FORMAT) {
            char out[256] = "untouched";
            ASSERT_GE(io_FormatTextArgs(out, sizeof out, c.text, c.args.data(), int(c.args.size())), 0);
            got = out;
        } else {
            // io_TextArgs appends to the window text, so the text of the row before has to be cut
            // off first.
            d2_Windows[win].text[0] = 0;
            ASSERT_GE(io_TextArgs(c.text, c.args.data(), int(c.args.size())), 0);
            got = windowText(win);
        }
        EXPECT_EQ(got, c.expected);
        // A row without an expected line must leave the log empty, so an unplanned warning fails
        // it even when the text is right.
        if (c.log)
            EXPECT_TRUE(logcap_Has(c.log)) << "expected a log line holding \"" << c.log << "\"";
        else
            EXPECT_EQ(logcap_Take(), "");
    }
}

TEST_F(TextFormat, SeasonAndYearOfAGameTime)
{
    // The expected season and year come from the game's own time functions, so the test covers how
    // code D joins them with a blank, not the calendar. The four names repeat texts 76 to 79 of
    // the fixture in the same order.
    GameTime t{200, 12, 0, 0};
    Datum d{};
    gm_TimeToDate(&t, &d);
    const char* seasons[] = {"Frühling", "Sommer", "Herbst", "Winter"};
    char out[64];
    ASSERT_GT(io_FormatText(out, sizeof out, "%D", {&t}), 0);
    EXPECT_EQ(std::string(out), std::string(seasons[gm_GetJahreszeit(&t) & 3]) + " " + std::to_string(d.jahr));
}

TEST_F(TextFormat, ArticlesCapitaliseOnlyInGerman)
{
    char out[64];
    // The language changes the capital of the article and nothing else here: the text table stays
    // German, so English yields "die 5 Häuser" from the capital code B. An unknown language
    // behaves like English in this respect.
    io_SetLanguage("english");
    io_FormatText(out, sizeof out, "%B%i %1S", {5, io_Id(TT_HAUS)});
    EXPECT_STREQ(out, "die 5 Häuser");
    io_SetLanguage("klingon");
    io_FormatText(out, sizeof out, "%U%1s", {io_Id(TT_HAUS)});
    EXPECT_STREQ(out, "ein Haus");
    // The upper-case spelling selects German as well, and with it the capital returns.
    io_SetLanguage("GERMAN");
    io_FormatText(out, sizeof out, "%U%1s", {io_Id(TT_HAUS)});
    EXPECT_STREQ(out, "Ein Haus");
}

TEST_F(TextFormat, RandomGroupFoundAndMissing)
{
    std::vector<std::string> seen;
    // The text holds {r1;3}, which picks one of the three group texts "eins", "zwei" and "drei".
    // Forty draws must each give one of them; the test doesn't ask that all three turn up, as that
    // would hang on chance.
    for (int i = 0; i < 40; ++i) {
        char out[64];
        ASSERT_GT(io_FormatText(out, sizeof out, TT_RANDOM), 0);
        seen.push_back(out);
    }
    for (const std::string& s : seen)
        EXPECT_TRUE(s == "Rand eins Ende" || s == "Rand zwei Ende" || s == "Rand drei Ende") << s;
    logcap_Take();
    // The fixture has no texts for the second group, so {r2;2} can't be replaced. The call still
    // succeeds and the rest of the sentence is kept.
    char out[64];
    ASSERT_GT(io_FormatText(out, sizeof out, TT_RANDOM_MISSING), 0);
    EXPECT_STREQ(out, "vor {r2;2} nach") << "the code stays";
    EXPECT_TRUE(logcap_Has("io_Text(): Missing Random-Text (e.g. {r1})..."));
}

TEST_F(TextFormat, FailuresLeaveTheBufferAndTheWindowAlone)
{
    const int32_t win = openWindow();
    // Stays the same through all rows, because a failing call must not write even a first
    // character or a terminator.
    char out[32] = "untouched";
    // The limit is 6095 characters. The literal of 6100 passes it by itself. The noun of 5990
    // would fit alone, but with the 200 blanks before it the result would be 6190, so that row
    // fails at the insertion and not at the start.
    std::string longText(6100, 'a');
    const std::string longNoun(5990, 'n');
    std::string nounAt = std::string(200, ' ') + "%s";
    // Each row runs through both entry points, which must refuse it with -1. A text may be given
    // by number or as a literal, and IoTextRef takes both.
    struct {
        const char* what;
        IoTextRef text;
        std::vector<IoArg> args;
        const char* log;
    } cases[] = {
        {"a missing text", IoTextRef(17001), {}, "missing text 17001"},
        {"a literal longer than the window text", IoTextRef(longText.c_str()), {}, "text too long"},
        {"a noun that would pass the limit", IoTextRef(nounAt.c_str()), {longNoun.c_str()}, "replacement too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        logcap_Take();
        EXPECT_EQ(io_FormatTextArgs(out, sizeof out, c.text, c.args.data(), int(c.args.size())), -1);
        EXPECT_STREQ(out, "untouched");
        EXPECT_TRUE(logcap_Has(c.log)) << c.log;
        // Gives the window a known text before the call, so a partly appended result would be
        // noticed.
        std::strcpy(d2_Windows[win].text, "alt");
        EXPECT_EQ(io_TextArgs(c.text, c.args.data(), int(c.args.size())), -1);
        EXPECT_STREQ(d2_Windows[win].text, "alt");
    }
    // Texts not open; no current window.
    txt_Ready = 0;
    // Even a literal, which needs no lookup in the table, is refused while the texts aren't open.
    EXPECT_EQ(io_FormatText(out, sizeof out, "x"), -1);
    EXPECT_EQ(io_Text("x"), -1);
    // The texts are opened again before the window is taken away, so the last failure can come
    // only from the lack of a current window.
    txt_Ready = 1;
    d2_CurrentWindow = -1;
    EXPECT_EQ(io_Text("x"), -1);
}

TEST_F(TextFormat, ResultsStayWithinTheCapacity)
{
    // The buffer is larger than the capacity given below, so the bytes behind it can show an
    // overrun without one really leaving the array.
    char out[8];
    std::memset(out, 'z', sizeof out);
    logcap_Take();
    // Capacity 5 leaves room for four characters and the terminator: 1234567 is cut to "1234". The
    // result is the length written, 4, not the seven characters the full number would need.
    EXPECT_EQ(io_FormatText(out, 5, "%i", {1234567}), 4);
    EXPECT_STREQ(out, "1234");
    EXPECT_EQ(out[5], 'z') << "nothing behind the capacity";
    EXPECT_TRUE(logcap_Has("cut to 4"));
    // A text that grows with every insertion stops at the work text's end.
    std::string grow;
    // Each insertion replaces the two characters of "%s" by eight, a gain of six. The text starts
    // at 4000 characters and would reach 16000 after all 2000 insertions.
    for (int i = 0; i < 2000; ++i)
        grow += "%s";
    std::vector<IoArg> args(2000, IoArg("abcdefgh"));
    // The buffer is 16 bytes larger than the work text, so it is the work text's limit that ends
    // the formatting and not the capacity.
    char big[IO_WORK_TEXT + 16];
    std::memset(big, 'z', sizeof big);
    const int n = io_FormatTextArgs(big, sizeof big, grow.c_str(), args.data(), int(args.size()));
    EXPECT_EQ(n, -1) << "formatting stops";
    EXPECT_TRUE(logcap_Has("io_FormatText()"));
    // The window text takes at most 6095 characters.
    const int32_t win = openWindow();
    // Two halves make 6000 characters and are accepted. A third would make 9000, and it is refused
    // as a whole: the window keeps 6000 and isn't filled up to the limit.
    std::string half(3000, 'h');
    ASSERT_EQ(io_Text(half.c_str()), 0);
    ASSERT_EQ(io_Text(half.c_str()), 0);
    EXPECT_EQ(io_Text(half.c_str()), -1);
    EXPECT_EQ(std::strlen(d2_Windows[win].text), 6000u);
}

TEST_F(TextFormat, InlineValuesOfTheWindow)
{
    const int32_t win = openWindow();
    D2Window& w = d2_Windows[win];
    // Pictures: the layout drawn at once turns each value into its object.
    ASSERT_EQ(io_Text("%ii%ic", {GG_PIC, GG_BUTTON}), 0);
    EXPECT_STREQ(w.text, "%ii%ic") << "the codes stay for the layout";
    // The picture numbers aren't written into the text; they wait in the window's values, in the
    // order of their codes. The first code therefore has to end up with GG_PIC and the second with
    // GG_BUTTON.
    ASSERT_EQ(w.valueCount, 2);
    ASSERT_EQ(w.objectCount, 2);
    EXPECT_EQ(d2_Objects[w.objects[0]].graphic, GG_PIC);
    EXPECT_EQ(d2_Objects[w.objects[1]].graphic, GG_BUTTON);
    // List entries: one value each, two for mt.
    ASSERT_GE(io_Text("$l%mt", {-1, -1, -1}), 0);
    // Two values from the pictures, one for $l and two for %mt make five. The count runs on over
    // several calls, as the texts are appended to each other.
    EXPECT_EQ(w.valueCount, 5);
    // The 65th icon is refused with the warning; list entries silently.
    w.text[0] = 0;
    // Sets up a full window by hand instead of sending 64 icons. The old codes were cut from the
    // text just before, so none of them is left to go with these filler values.
    for (int i = 0; i < D2_WIN_VALUES; ++i)
        w.values[i] = -1;
    w.valueCount = 64;
    logcap_Take();
    // The result isn't looked at; what counts is that the number of values stays at 64 and that
    // the warning appears.
    io_Text("%ii", {1});
    EXPECT_EQ(w.valueCount, 64);
    EXPECT_TRUE(logcap_Has("io_Text(): too many icons before redraw!"));
    // A list entry is refused by the same limit but logs nothing. The empty log expected below
    // also requires that the check above has used up the icon warning.
    io_Text("%l", {1});
    EXPECT_EQ(w.valueCount, 64);
    EXPECT_EQ(logcap_Take(), "");
}

TEST_F(TextFormat, CodeCEmptiesTheWindowFirst)
{
    const int32_t win = openWindow();
    // Leaves a button and its value behind, so the next call has something to delete.
    ASSERT_EQ(io_Text("alt %ia[Weg]"), 0);
    ASSERT_EQ(d2_Windows[win].objectCount, 1) << "the button was laid out";
    // io_Text returns the number of objects the window had before the new text. Code C deletes
    // them before that count is taken, so the answer is 0 although a button was there a moment
    // ago.
    const int32_t before = io_Text("%Cneu %ii", {GG_PIC});
    EXPECT_EQ(before, 0) << "the window's objects were deleted first";
    EXPECT_STREQ(d2_Windows[win].text, "neu %ii") << "the layout took the code out";
    ASSERT_EQ(d2_Windows[win].objectCount, 1);
    EXPECT_EQ(d2_Objects[d2_Windows[win].objects[0]].graphic, GG_PIC) << "only the new picture";
    // The value of the old button went with it. Had it stayed, the picture code would have met the
    // wrong value first.
    EXPECT_EQ(d2_Windows[win].valueCount, 1);
}

TEST_F(TextFormat, NumberOfObjectsBeforeTheNewText)
{
    const int32_t win = openWindow();
    ASSERT_EQ(io_Text("eins %ia[A]"), 0);
    const int32_t n = d2_Windows[win].objectCount;
    ASSERT_EQ(n, 1);
    // The result is also the index of the first object the new text brings in. One button was
    // there, so 1 comes back, and the lookup below finds the new button at that index.
    EXPECT_EQ(io_Text(" zwei %ia[B]"), 1);
    const int32_t second = d2_GetWinObject(-1, win, 1);
    ASSERT_GE(second, 0);
    EXPECT_EQ(d2_Objects[second].type, D2T_TEXTBUTTON);
}

TEST_F(TextFormat, WindowSwitchSendsTheRestToAnotherWindow)
{
    // Two text windows in one form, the second placed 120 lower so that they don't share a
    // position.
    FormwWindow a, b;
    a.flags = b.flags = D2W_TEXT;
    b.y = 120;
    writeForm("two", formw_Build(2, {a, b}));
    const int32_t form = d2_LoadForm(0, 0, "two");
    ASSERT_GE(form, 1);
    ASSERT_EQ(d2_SetForm(form, 0), 1);
    // The digit after W counts windows within the form, not among all windows. Text before the
    // code stays in window 0, where a blank is left at its place; the rest goes to window 1. The
    // arguments run on across the switch, so %i still receives 3.
    ASSERT_GE(io_Text("eins%W1zwei %i", {3}), 0);
    EXPECT_STREQ(d2_Windows[d2_GetFormWindow(form, 0)].text, "eins ");
    EXPECT_STREQ(d2_Windows[d2_GetFormWindow(form, 1)].text, "zwei 3");
    // The switch outlasts the call: later texts go to the second window until another one is
    // chosen.
    EXPECT_EQ(d2_CurrentWindow, d2_GetFormWindow(form, 1));
    d2_CloseForm(form);
}

TEST_F(TextFormat, SampleValuesWithoutArguments)
{
    const int32_t win = openWindow();
    ASSERT_EQ(io_TextSample("%i %I %1N1 %s|$s|%1G %w"), 0);
    EXPECT_STREQ(d2_Windows[win].text, "999 9999 Spielername XXXXXXXXX|          |Kirche Markstücke");
}

TEST_F(TextFormat, ObjectNames)
{
    char out[32];
    // The second argument is the grammatical case; the third chooses singular with 4 and plural
    // with 8. Object 62 has its name at text 2472 + 2 * 62 = 2596, where case 1 with 8 leads to
    // the fifth form, "Markstücke".
    EXPECT_EQ(io_ObjectName(TC_CURRENCY, 1, 4, out, sizeof out), 1);
    EXPECT_STREQ(out, "Dukat");
    EXPECT_EQ(io_ObjectName(TC_CURRENCY, 2, 4, out, sizeof out), 1);
    EXPECT_STREQ(out, "Dukaten");
    EXPECT_EQ(io_ObjectName(62, 1, 8, out, sizeof out), 1);
    EXPECT_STREQ(out, "Markstücke");
    // An object number without a name returns 0 and empties the buffer, so the name from the call
    // before can't be taken for its own.
    EXPECT_EQ(io_ObjectName(5000, 1, 4, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    // A name cut to the capacity still counts as found. The four characters left happen to equal
    // the singular, but they are the start of "Markstücke".
    EXPECT_EQ(io_ObjectName(62, 1, 8, out, 5), 1);
    EXPECT_STREQ(out, "Mark");
}

}  // namespace

namespace {

// Texts made of code pieces with too few, too many or unfitting arguments:
// every result ends within the capacity and nothing is written behind it.
TEST_F(TextFormat, ScrambledTextsStayWithinTheCapacity)
{
    // Some pieces are codes broken off in the middle, so joining them makes new ones: "%" before
    // "%i" becomes a doubled percent sign and an i, and "{r1;" swallows whatever comes next.
    static const char* const pieces[] = {"%", "$", "{", "%%", "%i", "%3I", "%f2", "%T", "%a", "%w", "%D", "%s",
                                         "%2S", "%G", "%1N", "%1N7", "%B", "%u", "{r1;", "{r1;3}", "{r:x9}", "%C",
                                         "%vv", "%W1", "%X", "%l", "%mt", "%ii", "x", " ", "7", "$s", "$A"};
    // A fixed start gives the same texts and arguments on every run, so a failing round can be
    // repeated.
    uint32_t seed = 12345;
    // The multiplication wraps around in 32 bits, which is well defined for unsigned numbers. The
    // upper half of the state is used, so a result lies below n and is never above 65535.
    auto draw = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    GameTime t{3, 8, 0, 0};
    GebaeudeInst g{};
    g.prot = TB_WORKSHOP;
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        const uint32_t n = 1 + draw(12);
        for (uint32_t i = 0; i < n; ++i)
            text += pieces[draw(sizeof pieces / sizeof pieces[0])];
        std::vector<IoArg> args;
        // Up to four arguments meet up to twelve pieces, drawn without regard to each other, so
        // too few, too many and unfitting ones all occur.
        const uint32_t m = draw(5);
        for (uint32_t i = 0; i < m; ++i) {
            switch (draw(6)) {
            case 0: args.emplace_back(int(draw(2000000)) - 1000000); break;
            case 1: args.emplace_back(double(draw(100000)) / 7.0); break;
            case 2: args.push_back(io_Id(int(draw(20000)))); break;
            // A literal that itself holds codes: if it were scanned after its insertion, it would
            // ask for more arguments.
            case 3: args.emplace_back("%i%s"); break;
            case 4: args.emplace_back(&t); break;
            default: args.emplace_back(&g); break;
            }
        }
        // The capacity runs from 1 to 40, so at least 24 of the 64 bytes always stay as guard.
        // With capacity 1 only the terminator fits, and the largest result allowed is 0.
        const size_t capacity = 1 + draw(40);
        char out[64];
        std::memset(out, 'z', sizeof out);
        const int r = io_FormatTextArgs(out, capacity, text.c_str(), args.data(), int(args.size()));
        SCOPED_TRACE("text \"" + text + "\" capacity " + std::to_string(capacity));
        ASSERT_LE(r, int(capacity) - 1);
        // After a failure out may still be full of z without a terminator, so its length is
        // measured only when the call succeeded.
        if (r >= 0) {
            ASSERT_EQ(std::strlen(out), size_t(r));
        }
        for (size_t i = capacity; i < sizeof out; ++i)
            ASSERT_EQ(out[i], 'z') << "written behind the capacity at " << i;
    }
    // Throws away the warnings these rounds have caused, so they don't reach a later check of the
    // log.
    logcap_Take();
}

// Names with text codes, as a peer may send them: the message reads each name literally,
// and its own codes still take their own arguments in order.
TEST_F(TextFormat, PeerNames)
{
    // Each name would change the message if its codes were read: the four %i would take the 7 and
    // the person meant for the sentence, and "%%%%" would shrink to two characters.
    const char* names[] = {"Otto%i%i%i%i", "Otto$W1", "Otto{s", "Otto%s%s", "Otto$C",
                           "Otto%1N7", "Otto{r1;3}", "%%%%", "Otto%X", "Otto%D"};
    const int32_t win = openWindow();
    ASSERT_GE(win, 0);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        char out[256] = "untouched";
        // The codes behind the name prove the order: 7 and Hans must still arrive at their own
        // places after the name was inserted.
        ASSERT_GE(io_FormatText(out, sizeof out, "%s zahlt %i an %1N7.", {name, 7, io_Person(TP_HANS)}), 0);
        EXPECT_EQ(std::string(out), std::string(name) + " zahlt 7 an Hans Kunz.");
        d2_Windows[win].text[0] = 0;
        ASSERT_GE(io_Text("Gruss von %s: %i", {name, 12}), 0);
        EXPECT_EQ(windowText(win), std::string("Gruss von ") + name + ": 12");
        // A person's own name is not scanned either.
        char keep[16];
        // The first name is overwritten in the shared person table, so its 16 bytes are kept for
        // putting back.
        std::memcpy(keep, SpielerTab[TP_HANS].vorname, sizeof keep);
        // At most 15 characters and the terminator are written. The longest name here has 12, so
        // none is cut.
        std::snprintf(SpielerTab[TP_HANS].vorname, sizeof keep, "%.15s", name);
        ASSERT_GE(io_FormatText(out, sizeof out, "%1N1 und %i", {io_Person(TP_HANS), 3}), 0);
        EXPECT_EQ(std::string(out), std::string(SpielerTab[TP_HANS].vorname) + " und 3");
        // The next round expects "Hans Kunz" in its message again.
        std::memcpy(SpielerTab[TP_HANS].vorname, keep, sizeof keep);
    }
}

}  // namespace
