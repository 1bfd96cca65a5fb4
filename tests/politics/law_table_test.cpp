// The law table: the law command's clamping requester and its refusing executor, the
// notice to the other machines, the evidence finds and the laws section's range check.
#include <gtest/gtest.h>

#include <vector>

#include "base/vfs.h"
#include "platform/bytes.h"
#include "politics/core/gs_tables.h"
#include "politics/pol_texts.h"
#include "tests/politics/pol_fixture.h"
#include "tests/support/command_layer.h"
#include "world/cm_law.h"
#include "world/cm_queue.h"
#include "world/gm_spieler.h"

namespace {

using LawTable = PolTest;

// Builds a law command by hand, as another machine might send it, past the clamping requester.
// From offset 16 it holds the proposer in four bytes, the law in one, and the value right after
// it, unaligned, at offset 21.
cm_Command lawRecord(int32_t proposer, int index, int32_t value)
{
    cm_Command r = cmt_Record(CM_SET_GESETZ);
    uint8_t* b = cm_Bytes(&r, 16);
    by_PutI32(b, proposer);
    b[4] = uint8_t(index);
    by_PutI32(b + 5, value);
    return r;
}

TEST_F(LawTable, TheRequesterClampsIntoTheRangeAndRefusesLaw29)
{
    // Law 9 runs from 8 to 18: 30 is stored as 18, 3 as 8, and 12 stays. Laws 15 and 2 show the
    // lower bound 0 and the upper bound 2.
    const struct {
        int law;
        int32_t asked, stored;
    } cases[] = {{9, 30, 18}, {9, 3, 8}, {9, 12, 12}, {15, -4, 0}, {2, 9, 2}};
    for (const auto& c : cases) {
        // A proposer of -1 stands for no person and is accepted; an id that belongs to nobody is
        // refused below.
        ASSERT_EQ(cmt_Wait(gs_RequestSetGesetz(-1, c.law, c.asked)), 1) << "law " << c.law;
        EXPECT_EQ(gs_GetGesetz(c.law), c.stored) << "law " << c.law << " asked " << c.asked;
    }
    EXPECT_EQ(gs_RequestSetGesetz(-1, 29, 1), -1);
    EXPECT_EQ(cm_SendListLength(), 0) << "nothing sent for law 29";
    EXPECT_EQ(gs_RequestSetGesetz(123456, 9, 10), -1) << "an unknown proposer";
}

TEST_F(LawTable, APeersValueOutsideTheRangeAndLaw29AreRefusedWithALogLine)
{
    const Spieler* p = Person(6);
    // The executor doesn't clamp: the 30 that the requester would turn into 18 fails here with
    // result 2, and the law keeps its value.
    for (const cm_Command& r : {lawRecord(p->id, 9, 30), lawRecord(p->id, 15, 5), lawRecord(p->id, 29, 0),
                                lawRecord(p->id, 255, 0)}) {
        EXPECT_EQ(cmt_Run(r), 2);
        EXPECT_TRUE(cmt_LogHas("gs_ExecSetGesetz")) << cmt_TakeLog();
    }
    EXPECT_EQ(gs_GetGesetz(9), 10);
    EXPECT_EQ(gs_GetGesetz(15), 2);
}

TEST_F(LawTable, TheChangeIsToldOnOtherMachinesOnly)
{
    pol_Text(8389, "8389 %1N1 %s");
    // Each law has five text numbers: its name at 5117 + 5 * law and its format right after. For
    // law 9 these are 5162 and 5163.
    pol_Text(5117 + 5 * 9, "Steuer");
    pol_Text(5118 + 5 * 9, "%s: %i");
    const Spieler* a = Person(6);
    const Spieler* b = Person(7);
    // Local decides whose machine the test plays. The same kind of change is silent on the
    // proposer's machine and gives one message on the other player's.
    Local(a);
    ASSERT_EQ(cmt_Wait(gs_RequestSetGesetz(a->id, 9, 14)), 1);
    EXPECT_TRUE(Boxes().empty()) << "the proposer's own machine says nothing";
    Local(b);
    ASSERT_EQ(cmt_Wait(gs_RequestSetGesetz(a->id, 9, 15)), 1);
    const std::vector<PolBox> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].receiver, b->id);
    EXPECT_EQ(boxes[0].category, 1541);
    EXPECT_NE(boxes[0].text.find("Steuer: 15"), std::string::npos) << boxes[0].text;
}

TEST_F(LawTable, FormatsEachKindOfValue)
{
    pol_Text(5117 + 5 * 0, "Verfassung");
    pol_Text(5118 + 5 * 0, "%s=%s");
    // The format takes the value as a word here, so the number of law 0 is first turned into text
    // 5087; the tax law above prints its number as it is.
    pol_Text(5087, "mittel");
    char out[128] = "old";
    ASSERT_TRUE(gs_FormatGesetz(out, sizeof out, 0));
    EXPECT_STREQ(out, "Verfassung=mittel");
    EXPECT_FALSE(gs_FormatGesetz(out, sizeof out, 29));
}

TEST_F(LawTable, EvidenceFindsADuplicateBeforeAFreeEntry)
{
    // The pair sits behind five free entries, so a search that stopped at the first free one would
    // store it twice. Note the order: the struct and gs_FindBeweisSlot take the holder first,
    // gs_AddBeweis the crime.
    gs_Beweis[5] = Beweis{40, 900};
    EXPECT_EQ(gs_FindBeweisSlot(40, 900), -2) << "entries 0..4 are free";
    EXPECT_EQ(gs_FindBeweisSlot(41, 900), 0);
    EXPECT_FALSE(gs_AddBeweis(900, 40));
    EXPECT_TRUE(gs_AddBeweis(900, 41));
    EXPECT_EQ(gs_FindBeweisSlot(41, 900), -2);
    gs_Straftat[3].zustand = 1;
    gs_Straftat[3].stId = 77;
    EXPECT_EQ(gs_FindStraftat(77), 3);
    EXPECT_EQ(gs_FindFreeStraftat(), 0);
}

TEST_F(LawTable, ALawValueOutsideItsRangeFailsTheSection)
{
    std::vector<uint8_t> bytes(4 + 29 * 4 + 12 + 64, 0);
    VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "BWN");
    ASSERT_EQ(gs_fio_Save(f), 1);
    vfs_fclose(f);
    // The law values start 4 bytes into the section, 4 bytes each, so law 9 lies at offset 40.
    // Everything else stays as validly saved, which leaves this value as the only reason to fail.
    by_PutI32(bytes.data() + 4 + 9 * 4, 30);
    // Set after the saving, so a load that had already taken over part of the section before
    // failing would show up as a changed counter.
    gs_CrimeCounter = 5;
    f = vfs_MemOpen(bytes.data(), bytes.size(), "BRN");
    EXPECT_EQ(gs_fio_Load(f), 0);
    vfs_fclose(f);
    EXPECT_TRUE(cmt_LogHas("outside its range")) << cmt_TakeLog();
    EXPECT_EQ(gs_GetGesetz(9), 10) << "nothing changed";
    EXPECT_EQ(gs_CrimeCounter, 5);
}

}  // namespace
