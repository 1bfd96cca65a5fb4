// The night watchman's rounds and the help events and hints: a late round stays
// silent, autumn's calls, the setting that leaves only the bells; the help-event file
// (its table's end, an empty line, unknown labels, hostile files), the hints' wait,
// pause and resumption.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/texts.h"
#include "events/hooks/opt_event_hooks.h"
#include "events/hooks/sv_event_view.h"
#include "events/types/ht_hints.h"
#include "platform/msgbox.h"
#include "tests/events_types/ht_disaster_env.h"
#include "tests/support/command_layer.h"
#include "world/gm_beruf.h"
#include "world/gm_records.h"

namespace {

// Read by the hints hook that HelpEvents::SetUp installs, so a test can flip the setting while an
// event is alive. It outlives a test, which is why SetUp puts it back to 1.
int g_settingOn = 1;

class NightWatchman : public DisasterEnv {
public:
    void TearDown() override
    {
        sv_EventView.turnFlag = 0;
        DisasterEnv::TearDown();
    }
    // The watchman of a fresh round (one serial) run once at the time.
    void round(int serial, int day, int hour, int minute, int state)
    {
        // The event is made at 05:00 and only then moved to the wanted hour. The serial is fixed
        // first, so the loops below that count serials upward get different calls from otherwise
        // equal rounds.
        at(day, 5, 0);
        he_SetNextSerial(serial);
        HeEvent* e = make(req(HE_NACHTWAECHTER, stadtId, HE_F_LOCAL, -1));
        ASSERT_TRUE(e);
        // Setting the state by hand jumps straight to one round of the day: the tests use 0 for
        // the morning, 1 for the evening and 2 for the late evening.
        e->state = state;
        at(day, hour, minute);
        he_CallRun(e);
        he_FreeAll();
    }
    // Whole names are compared, so asking for "_NACHTWAECHTER_ABENDS_ZEIT_8" does not count
    // "_NACHTWAECHTER_ABENDS_ZEIT_8_HERBST". AutumnCalls relies on this to tell the two seasons
    // apart.
    int heard(const char* name) { return int(std::count(voices.begin(), voices.end(), name)); }
};

// The watchman is made at 10:00 although his round was due at 7. Runs at twenty past each hour
// until 23:20 leave him in state 0 without a sound, and the first run after midnight frees him.
TEST_F(NightWatchman, LateRoundFreedSilent)
{
    sv_EventView.turnFlag = 1;
    at(1, 10, 0);
    HeEvent* e = make(req(HE_NACHTWAECHTER, stadtId, HE_F_LOCAL, -1));
    ASSERT_TRUE(e);
    EXPECT_EQ(+e->runTime.stunde, 7) << "season 1 starts at 7";
    for (int h = 10; h <= 23; ++h) {
        at(1, h, 20);
        he_CallRun(e);
        ASSERT_EQ(e->type, HE_NACHTWAECHTER);
        EXPECT_EQ(e->state, 0);
    }
    at(2, 0, 1);
    he_CallRun(e);
    EXPECT_EQ(count(HE_NACHTWAECHTER), 0);
    EXPECT_TRUE(voices.empty());
}

TEST_F(NightWatchman, AutumnCalls)
{
    sv_EventView.turnFlag = 1;
    for (int serial = 1; serial <= 60; ++serial) {
        round(serial, 2, 8, 10, 0);
        round(serial, 2, 20, 10, 1);
    }
    // Sixty serials with a morning and an evening round each give 120 bells, one per round. The
    // spoken calls differ by serial, so they are only checked to occur more than three times.
    EXPECT_EQ(heard("_NACHTWAECHTER_GLOCKEN_SFX_SHORT"), 120);
    EXPECT_GT(heard("_NACHTWAECHTER_MORGENS_ZEIT_HERBST"), 3);
    EXPECT_GT(heard("_NACHTWAECHTER_ABENDS_ZEIT_8_HERBST"), 3);
    EXPECT_EQ(heard("_NACHTWAECHTER_MORGENS_ZEIT_8"), 0);
    EXPECT_EQ(heard("_NACHTWAECHTER_ABENDS_ZEIT_8"), 0);
    voices.clear();
    for (int serial = 1; serial <= 60; ++serial)
        round(serial, 4, 8, 10, 0);
    EXPECT_GT(heard("_NACHTWAECHTER_MORGENS_ZEIT_8"), 3) << "season 0";
}

TEST_F(NightWatchman, SettingOffBellsOnly)
{
    sv_EventView.turnFlag = 1;
    opt_EventHooks.nachtwaechter = [] { return 0; };
    for (int serial = 1; serial <= 40; ++serial) {
        round(serial, 3, 9, 5, 0);
        round(serial, 3, 19, 5, 1);
        round(serial, 3, 22, 35, 2);
    }
    EXPECT_EQ(heard("_NACHTWAECHTER_GLOCKEN_SFX_SHORT"), 120);
    // The total equals the bell count of 40 serials times three rounds, which proves that nothing
    // but bells was heard.
    EXPECT_EQ(voices.size(), 120u);
    // Outside a turn not even the bells.
    voices.clear();
    sv_EventView.turnFlag = 0;
    round(1, 3, 9, 5, 0);
    EXPECT_TRUE(voices.empty());
}

// Gives the first 40 label slots known contents so that a label's index can be predicted: _H_A is
// 10, _H_B is 11 and the hint labels start at 12. Only these 40 slots are saved and restored, so
// 12 + HE_HINTS must not exceed 40.
class HelpEvents : public DisasterEnv {
public:
    void SetUp() override
    {
        DisasterEnv::SetUp();
        // The process id keeps test processes running side by side out of each other's directory.
        dir = std::filesystem::temp_directory_path() / ("ost_help_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "tutorial");
        // The path hook cannot capture the fixture, so the string is static, and the pointer it
        // hands out stays valid for the whole test.
        s_dir = dir.string();
        opt_EventHooks.gamePath = [] { return s_dir.c_str(); };
        opt_EventHooks.hints = [] { return g_settingOn; };
        g_settingOn = 1;
        // Labels from index 0 on (the lookup walks the loaded texts in order).
        for (int i = 0; i < 40; ++i) {
            txt_Text[i] = "";
            std::memcpy(saved[i], txt_Label[i], TXT_LABEL_SIZE);
            std::snprintf(txt_Label[i], TXT_LABEL_SIZE, "_L%d", i);
        }
        std::snprintf(txt_Label[10], TXT_LABEL_SIZE, "_H_A");
        std::snprintf(txt_Label[11], TXT_LABEL_SIZE, "_H_B");
        txt_Text[10] = "Help A";
        txt_Text[11] = "Help B";
        for (int n = 0; n < HE_HINTS; ++n) {
            char l[16];
            he_HintLabel(n, l);
            std::snprintf(txt_Label[12 + n], TXT_LABEL_SIZE, "%s", l);
            // txt_Text stores bare pointers, so the member array owns the strings for as long as
            // the fixture lives.
            hints[n] = "Hint " + std::to_string(n);
            txt_Text[12 + n] = hints[n].c_str();
        }
        // The craftsman's line for the current player.
        SpielerTab[AktSpieler].beruf = uint8_t(gm_GetBerufCode(1, 1));
        ASSERT_EQ(gm_GetBeruf(SpielerTab[AktSpieler].beruf), 1);
    }
    void TearDown() override
    {
        for (int i = 0; i < 40; ++i)
            std::memcpy(txt_Label[i], saved[i], TXT_LABEL_SIZE);
        box_SetHook(nullptr);
        std::filesystem::remove_all(dir);
        DisasterEnv::TearDown();
    }
    // Writes the bytes exactly as given; binary mode keeps line ends untouched. Each call replaces
    // the previous file, and he_OpenHelpEvents takes the name without directory or extension.
    void file(const std::string& text)
    {
        std::FILE* f = std::fopen((dir / "tutorial" / "help_events_hw.ini").c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::filesystem::path dir;
    static std::string s_dir;
    char saved[40][TXT_LABEL_SIZE];
    std::string hints[HE_HINTS];
};
std::string HelpEvents::s_dir;

TEST_F(HelpEvents, TableEndsAt128)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "_H_A:1:8:" + std::to_string(i % 60) + "\n";
    file(text);
    // 300 valid lines are offered, and reading stops when the table is full. Entry 127, the last
    // one, still holds the index of _H_A.
    EXPECT_EQ(he_OpenHelpEvents("help_events_hw"), HE_HELP_EVENTS);
    EXPECT_EQ(he_HelpEvent(127)->label, 10);
}

TEST_F(HelpEvents, EmptyLineEndsAndUnknownLabelsAreSkipped)
{
    file("// comment\n_NOPE:0:9:0\n_H_A:0:9:30\n\n_H_B:0:10:0\n");
    at(0, 6, 0);
    HeEvent* e = make(req(HE_HILFE_EREIGNISSE, spieler, HE_F_LOCAL, -1));
    ASSERT_TRUE(e);
    // -1 marks an entry that was read but whose label is unknown, while 0 is a slot that was never
    // filled. The comment line takes no slot, so _NOPE is entry 0, _H_A is entry 1 and entry 2
    // stays untouched.
    EXPECT_EQ(he_HelpEvent(0)->label, -1);
    EXPECT_EQ(he_HelpEvent(2)->label, 0);
    EXPECT_EQ(+e->runTime.stunde, 9);
    // The first run handles the unknown label at 9:00 and only moves the event on to 9:30; the
    // second shows the box and finishes the list.
    he_CallRun(e);
    step();
    EXPECT_EQ(boxes(), 0) << "an unknown label shows nothing";
    EXPECT_EQ(+e->runTime.minute, 30);
    he_CallRun(e);
    step();
    EXPECT_EQ(boxes(), 1);
    EXPECT_EQ(boxText(0), "Help A");
    EXPECT_EQ(e->state, 1) << "the empty line ended the list before _H_B";
}

// Expected values are day, hour, minute and label index. The huge numbers are pulled into range:
// the day becomes 799, the hour -7 becomes 0 and the minute 123456 becomes 59. A line without
// colons keeps zeros, and a last line without a line end still counts.
TEST_F(HelpEvents, HostileFilesAreBounded)
{
    struct Case {
        const char* name;
        std::string text;
        int entries;
        HelpEventDef first;
        int second;     // the second entry's label
    } cases[] = {
        {"no colons", "_H_A\nabc\n", 2, {0, 0, 0, 10}, -1},
        {"huge numbers", "_H_B:99999999999999:-7:123456\n", 1, {799, 0, 59, 11}, 0},
        {"long line", std::string(400, 'x') + ":1:2:3\n_H_A:0:1:2\n", 2, {0, 0, 0, -1}, 10},
        {"no end of line", "_H_A:2:3:4", 1, {2, 3, 4, 10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file(c.text);
        EXPECT_EQ(he_OpenHelpEvents("help_events_hw"), c.entries);
        const HelpEventDef* d = he_HelpEvent(0);
        EXPECT_EQ(d->label, c.first.label);
        EXPECT_EQ(d->day, c.first.day);
        EXPECT_EQ(d->hour, c.first.hour);
        EXPECT_EQ(+d->minute, +c.first.minute);
        EXPECT_EQ(he_HelpEvent(1)->label, c.second) << "a long line's tail is no entry";
    }
    std::string many;
    for (int i = 0; i < 10000; ++i)
        many += "_H_B:1:2:3\n";
    file(many);
    EXPECT_EQ(he_OpenHelpEvents("help_events_hw"), HE_HELP_EVENTS);
    // A missing file: the box, an empty table.
    static int shown = 0;
    // The hook counts only the exact message and gives other boxes their default answer, so the
    // test never waits for a click.
    box_SetHook([](const char* text, const char*, unsigned style) {
        shown += std::string(text) == "he_OpenHelpEvents(): Could not open help-definition!";
        return box_DefaultAnswer(style);
    });
    EXPECT_EQ(he_OpenHelpEvents("help_events_none"), 0);
    EXPECT_EQ(shown, 1);
    // The preceding load filled the table, so a zero here shows that the failed open emptied it.
    EXPECT_EQ(he_HelpEvent(0)->label, 0);
}

// The same request is made twice on day 2. Alone, the first hint is due that day at 8; with a help
// event alive it is due on day 2 + 4 = 6, also at 8.
TEST_F(HelpEvents, HintsWaitFourDaysForHelpEvents)
{
    at(2, 6, 0);
    HeEvent* e = make(req(HE_TIPPS, spieler, HE_F_LOCAL, -1));
    ASSERT_TRUE(e);
    EXPECT_EQ(+e->runTime.tag, 2);
    EXPECT_EQ(+e->runTime.stunde, 8);
    he_Free(e);
    file("_H_A:3:9:0\n");
    ASSERT_TRUE(make(req(HE_HILFE_EREIGNISSE, spieler, HE_F_LOCAL, -1)));
    e = make(req(HE_TIPPS, spieler, HE_F_LOCAL, -1));
    ASSERT_TRUE(e);
    EXPECT_EQ(+e->runTime.tag, 6);
    EXPECT_EQ(+e->runTime.stunde, 8);
}

TEST_F(HelpEvents, HintsPauseAndResume)
{
    at(2, 8, 1);
    HeEvent* e = make(req(HE_TIPPS, spieler, HE_F_LOCAL, -1));
    ASSERT_TRUE(e);
    he_CallRun(e);
    step();
    ASSERT_EQ(boxes(), 1);
    const std::string firstHint = boxText(0);
    EXPECT_EQ(firstHint, "Hint " + std::to_string(he_HintOrder(0)));
    EXPECT_GE(+e->runTime.stunde, 16);
    EXPECT_LE(+e->runTime.stunde, 19);
    g_settingOn = 0;
    at(2, 17, 0);
    he_CallRun(e);
    step();
    EXPECT_EQ(boxes(), 1) << "paused";
    // Data word 0 counts the hints shown. The paused run leaves it at 1 and only tries again an
    // hour later, at 18, so no hint is lost.
    EXPECT_EQ(he_DataWord(e, 0), 1);
    EXPECT_EQ(+e->runTime.stunde, 18);
    g_settingOn = 1;
    for (int n = 1; n < HE_HINTS; ++n)
        he_CallRun(e);
    step();
    EXPECT_EQ(boxes(), HE_HINTS) << "every hint once, in the shuffled order";
    EXPECT_EQ(e->state, 1);
    std::vector<std::string> seen;
    for (int n = 0; n < HE_HINTS; ++n)
        seen.push_back(boxText(n));
    std::sort(seen.begin(), seen.end());
    // After sorting, std::unique returns the end only if no two neighbours are equal, so no hint
    // came twice.
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

}  // namespace
