// The award boxes (105, 106, 165) in the event bar: the citizenship's texts and sounds
// for the player and the others, a box that waits over the end of a turn, the title
// written once, and a woman's imperial office.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "events/core/he_bar.h"
#include "events/hooks/sv_event_view.h"
#include "events/types/ht_awards.h"
#include "events/types/ht_intrigue.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "tests/events/he_gui_env.h"
#include "tests/support/command_layer.h"
#include "tests/support/form_writer.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// Builds one 320 by 200 parent window with two text windows stacked in it. Their tops are 10 + 90
// * (i - 1), so 10 and 100; at 80 high they end at 90 and 180, inside the parent. The parent
// number 1 means ws[0], so it counts from one.
std::vector<uint8_t> awardForm()
{
    std::vector<FormwWindow> ws(3);
    ws[0].w = 320;
    ws[0].h = 200;
    ws[0].flags = D2W_TEXT;
    ws[0].tile = "TILE";
    for (int i = 1; i < 3; ++i) {
        ws[i].x = 10;
        ws[i].y = 10 + 90 * (i - 1);
        ws[i].w = 300;
        ws[i].h = 80;
        ws[i].flags = D2W_TEXT;
        ws[i].parent = 1;
    }
    return formw_Build(2, ws);
}

// Lends the interface a larger graphics table while a test runs. d2_State.entries points into
// m_entries then, so the vector must not grow or be assigned again before TearDown has put the old
// pointer back.
class AwardBoxes : public HeGui {
protected:
    void SetUp() override
    {
        HeGui::SetUp();
        path_MakeDir((dir + "forms/SPECIAL").c_str());
        for (const char* f : {"SPECIAL/TITEL", "SPECIAL/TITEL_ANDERE", "SPECIAL/TALENT_STUFE"})
            writeForm(f, awardForm());
        // The award icons as copies of the suites' graphic 23.
        m_saved = d2_State.entries;
        m_savedCount = d2_State.count;
        // Entry 23 is copied next, so it has to exist. Pointer and count are saved by now, so
        // TearDown restores the right values even when this check ends the set-up early.
        ASSERT_GT(m_savedCount, 23);
        // 1600 copies of entry 23 come first, then the loop puts the loaded entries back at their
        // own indices. Graphic 5 stays graphic 5, while an index past the loaded ones shows 23.
        m_entries.assign(1600, d2_State.entries[23]);
        for (int i = 0; i < m_savedCount; ++i)
            m_entries[size_t(i)] = d2_State.entries[i];
        d2_State.entries = m_entries.data();
        d2_State.count = int32_t(m_entries.size());
    }
    void TearDown() override
    {
        // The bar closes while the large table is still in place; the old table must be back
        // before m_entries goes with the fixture.
        he_BarClose();
        d2_State.entries = m_saved;
        d2_State.count = m_savedCount;
        HeGui::TearDown();
    }
    std::vector<GfxEntry> m_entries;
    GfxEntry* m_saved = nullptr;
    int32_t m_savedCount = 0;
    // Makes the award by command 28: personId gets the box, titled gets the title t. The title
    // goes into data byte 0 and the titled person's identifier into bytes 4 to 7. The serial is
    // asked for before the command runs, because the new event is found by it. Null when the
    // executor refuses.
    HeEvent* title(int32_t personId, int32_t titled, int t)
    {
        HeRequest r = he_Req(HE_TITEL_VERGABE, personId, HE_F_LOCAL | HE_F_LISTED);
        r.data[0] = uint8_t(t);
        by_PutI32(r.data + 4, titled);
        const int32_t serial = he_NextSerial();
        if (het_Exec28(r, true, serial) != 0)
            return nullptr;
        return he_FindSerial(serial);
    }
};

TEST_F(AwardBoxes, TheCitizenshipSequenceAndTexts)
{
    Spieler& man = SpielerTab[town.spieler];
    man.geschlecht = 0;
    struct Row {
        int channel;
        const char* sample;
        int variation, volume;
    };
    const Row own[] = {{-7, "FanfarePositivHeldenhaftKurz", 0, 100},
                       {-8, "_VERLEIHUNG_BUERGERRECHT", 0, 250},
                       {-8, "_TITEL_MAENNLICH", 2, 100},
                       {-7, "MausclickLinks_s_01", -1, 0}};
    HtSound got[8];
    // The player's own citizenship gives four sounds, and their order matters as much as their
    // names.
    const int n = ht_TitleSounds(2, &man, true, got);
    ASSERT_EQ(n, 4);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(got[i].channel, own[i].channel) << i;
        EXPECT_STREQ(got[i].sample, own[i].sample) << i;
        EXPECT_EQ(got[i].variation, own[i].variation) << i;
        EXPECT_EQ(got[i].volume, own[i].volume) << i;
    }
    ASSERT_EQ(ht_TitleSounds(2, &man, false, got), 1);
    EXPECT_STREQ(got[0].sample, "_VERLEIHUNG_BUERGERRECHT_KONKURENT");

    HtTitleText t{};
    ht_TitleTexts(2, &man, true, &t);
    EXPECT_EQ(t.text, 5656);
    EXPECT_EQ(t.second, 278);
    // The second text follows sex and title. The numbers checked here fit 276 + title for a man (2
    // gives 278, 7 gives 283) and 286 + title for a woman (2 gives 288, 9 gives 295).
    man.geschlecht = 1;
    ht_TitleTexts(2, &man, true, &t);
    EXPECT_EQ(t.second, 288);
    ht_TitleTexts(2, &man, false, &t);
    EXPECT_EQ(t.text, 5659);
    // The others' high titles and the own fanfares by title.
    ht_TitleTexts(9, &man, false, &t);
    EXPECT_EQ(t.text, 17061);
    EXPECT_EQ(t.second, 295);
    man.geschlecht = 0;
    ht_TitleTexts(7, &man, false, &t);
    EXPECT_EQ(t.second, 283);
    // Just the opening fanfare is compared: short for title 2 above, middle for 4, long for 6.
    ht_TitleSounds(6, &man, true, got);
    EXPECT_STREQ(got[0].sample, "FanfarePositivHeldenhaftLang");
    ht_TitleSounds(4, &man, true, got);
    EXPECT_STREQ(got[0].sample, "FanfarePositivHeldenhaftMittel");
}

TEST_F(AwardBoxes, AnUnconfirmedBoxWaitsIntoTheNextTurn)
{
    // Starts one below the awarded title, so that the write shows as a change.
    SpielerTab[town.spieler].stand = 1;
    HeEvent* e = title(spieler, spieler, 2);
    ASSERT_NE(e, nullptr);
    const int32_t serial = e->serial;
    ASSERT_EQ(e->personIndex, AktSpieler);
    ASSERT_TRUE(e->flags & HE_F_LISTED);
    he_CallRun(e);
    // A run may free its event, so it is looked up again by serial before its fields are read.
    e = he_FindSerial(serial);
    ASSERT_NE(e, nullptr) << "bar " << he_BarState().barForm;
    EXPECT_EQ(e->state, 1) << "shown";
    ASSERT_NE(e->barEntry, nullptr);
    EXPECT_EQ(he_DataWord(e, 2), 1) << "the title is written once";
    // The mark in data word 2 is there right after the run; the person's stand is read after two
    // steps of the command layer.
    cmt_Step();
    cmt_Step();
    EXPECT_EQ(SpielerTab[town.spieler].stand, 2);
    // The turn ends unconfirmed; the next turn finds it still waiting.
    sv_EventView.turnFlag = 0;
    he_RunListed();
    ASSERT_NE(he_FindSerial(serial), nullptr);
    sv_EventView.turnFlag = 1;
    he_RunListed();
    e = he_FindSerial(serial);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->state, 1);
    // Confirmed with its button 2: off the bar, freed.
    d2_ClickedForm = e->barEntry->form;
    d2_ClickedGraphic = 2;
    he_RunListed();
    d2_ClickedForm = 0;
    d2_ClickedGraphic = 0;
    EXPECT_EQ(he_FindSerial(serial), nullptr);
    EXPECT_EQ(he_BarIndexOf(e), -1);
}

TEST_F(AwardBoxes, AnotherMachinesPlayerAndAGonePersonWait)
{
    // The box goes to the rival although the titled person is the local player: the receiver
    // decides whether it may be shown.
    HeEvent* e = title(rivale, spieler, 2);
    ASSERT_NE(e, nullptr);
    const int32_t serial = e->serial;
    he_RunListed();
    e = he_FindSerial(serial);
    ASSERT_NE(e, nullptr) << "not this machine's player: it waits";
    EXPECT_EQ(e->state, 0);
    he_Free(e);
    // A titled person who is gone: dropped without writing.
    e = title(spieler, 0x7ffffff0, 3);
    ASSERT_NE(e, nullptr);
    const int32_t gone = e->serial;
    he_RunListed();
    EXPECT_EQ(he_FindSerial(gone), nullptr);
}

TEST_F(AwardBoxes, AWomanGivenOffice36)
{
    Spieler& w = SpielerTab[town.spieler];
    w.geschlecht = 1;
    struct Case {
        int title, address;
    } cases[] = {{3, 17063}, {8, 17065}, {9, 17067}};
    for (const Case& c : cases) {
        // Set to zero in each pass, so a text left over from the title before cannot satisfy the
        // checks.
        int office = 0, address = 0, name = 0;
        ht_OfficeTexts(36, c.title, &w, true, &office, &address, &name);
        EXPECT_EQ(office, 17072);
        EXPECT_EQ(address, c.address) << "title " << c.title;
        EXPECT_EQ(name, 671);
    }
    // For another person's office the text is 17073, where the own one above is 17072.
    int office = 0, address = 0, name = 0;
    ht_OfficeTexts(36, 3, &w, false, &office, &address, &name);
    EXPECT_EQ(office, 17073);
}

}  // namespace
