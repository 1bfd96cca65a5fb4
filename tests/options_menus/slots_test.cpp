/*
 * Checks how save files become menu slots, what choosing a slot for saving or loading does, how
 * thumbnails are converted, and when a network game may be saved. Files are written into the
 * fixture's folder first, then opt_FillSlots reads their headers into an OptSaveSlot array that
 * the choosing functions work on. Saves are collected in s_saves, while s_answer, s_editResult and
 * s_saveResult steer the question, the title edit and the outcome of a save. Log checks empty the
 * log with cmt_TakeLog before the step they examine. The network tests also share main_Spine,
 * SpielerTab and main_StepHook, so they set the state they need and put the mode back.
 */
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/spine.h"
#include "platform/bytes.h"
#include "tests/support/save_writer.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "tests/options_menus/menus_fixture.h"
#include "tests/support/command_layer.h"
#include "town/sv_frame.h"
#include "units/net/tcpstream.h"
#include "world/cm_session.h"
#include "world/gm_spieler.h"
#include "world/main_savestate.h"

namespace {

using SaveSlots = MenusTest;
using Thumbnails = MenusTest;
using NetworkSave = MenusTest;
using HostileNumbers = MenusTest;

// The slots as one fill finds them. The -1 stands where the layout test hands over its list
// window, so here only the file data counts. The array does not follow the folder: after writing
// another file, fill has to run again.
struct Filled {
    OptSaveSlot slots[OPT_SLOTS];
    void fill(const char* folder = "gamedata/saves") { opt_FillSlots(0, -1, slots, OPT_LIST_ROOM, folder); }
};

TEST_F(SaveSlots, FilesGoToTheSlotTheirHeaderNames)
{
    writeSave("Gamedata/saves/AUTOSAVE.SAV", 9, "Auto");           // the name wins over the byte
    writeSave("Gamedata/saves/ZELME_SAVEGAME_3.SAV", 3, "Drei");
    writeSave("Gamedata/saves/ZELME_SAVEGAME_4.SAV", 3, "Auch drei");  // slot taken: the first in order keeps it
    writeSave("Gamedata/saves/FREMD.SAV", 200, "Zweihundert");       // no such slot
    writeSave("Gamedata/saves/EINS.SAV", 1, "Eins");                 // slot 1 is the quick save's alone
    writeSave("Gamedata/saves/KURZ.SAV", 7, "Stadtstart", LS_FLAG_SHORT);
    writeSave("Gamedata/saves/KAPUTT.SAV", 8, "Kaputt", 1, 100);     // header cut
    // Drops what writing the files may have logged, so that the text taken after fill holds only
    // its own lines.
    cmt_TakeLog();
    Filled f;
    f.fill();
    const std::string log = cmt_TakeLog();

    // A null title means that the title is not compared, as for slots 7 and 8, whose files are a
    // short save and one with a cut header. Slot 1 has to show an empty title, though EINS.SAV
    // names it.
    struct Want {
        int slot;
        bool has;
        const char* title;
    } want[] = {{0, true, "Auto"}, {1, false, ""}, {3, true, "Drei"}, {7, false, nullptr}, {8, false, nullptr}};
    for (const Want& w : want) {
        const OptSaveSlot& s = f.slots[w.slot];
        EXPECT_EQ(s.hasSave != 0, w.has) << "slot " << w.slot;
        // The number is set for free slots too; saving into a free slot needs it for the file
        // name.
        EXPECT_EQ(s.number, w.slot);
        if (w.title) {
            EXPECT_STREQ(s.title, w.title) << "slot " << w.slot;
        }
    }
    EXPECT_STREQ(f.slots[3].file.name, "ZELME_SAVEGAME_3");
    EXPECT_NE(std::string(f.slots[3].file.path).find("ZELME_SAVEGAME_3.SAV"), std::string::npos);
    EXPECT_NE(log.find("ZELME_SAVEGAME_4.SAV names slot 3"), std::string::npos) << log;
    EXPECT_NE(log.find("FREMD.SAV names slot 200"), std::string::npos) << log;
    EXPECT_NE(log.find("KAPUTT.SAV has no readable header"), std::string::npos) << log;
    // Slot 3 is the only one from 2 upwards that may hold a save, so none of the refused files has
    // slipped into another slot.
    for (int i = 2; i < OPT_SLOTS; ++i)
        if (i != 3) {
            EXPECT_FALSE(f.slots[i].hasSave) << "slot " << i;
        }
}

TEST_F(SaveSlots, MoreFilesThanTheRoomDropTheLastInSortedOrder)
{
    for (int i = 0; i < 3; ++i)
        writeSave("Gamedata/saves/ZELME_SAVEGAME_" + std::to_string(2 + i) + ".SAV", 2 + i, "x");
    cmt_TakeLog();
    OptSaveSlot slots[OPT_SLOTS];
    // Room for two files: slots 2 and 3 are filled from the first two names, and the third file is
    // dropped although its slot is free. The log names the last file that was still taken.
    opt_FillSlots(0, -1, slots, 2, "gamedata/saves");
    EXPECT_TRUE(slots[2].hasSave);
    EXPECT_TRUE(slots[3].hasSave);
    EXPECT_FALSE(slots[4].hasSave);
    EXPECT_TRUE(cmt_LogHas("the ones after ZELME_SAVEGAME_3 are not listed"));
}

TEST_F(SaveSlots, AFreeSlotSavesAtOnceAnOccupiedOneAsks)
{
    // The two pictures differ in their first pixel, so the pixel recorded with the save tells
    // which one was used: 0xBEEF from the one handed over, not 0x1234 from main_Thumbnail.
    main_Thumbnail[0] = 0x1234;
    uint16_t handed[MAIN_THUMB_PIXELS] = {0xBEEF};
    Filled f;
    f.fill();
    ASSERT_EQ(opt_ChooseSaveSlot(&f.slots[5], handed, 0), 1);
    EXPECT_EQ(s_questions, 0);
    ASSERT_EQ(s_saves.size(), 1u);
    EXPECT_EQ(s_saves[0].path, "Gamedata/saves/ZELME_SAVEGAME_5.SAV");
    EXPECT_EQ(s_saves[0].title, "Mein Spiel");
    EXPECT_EQ(s_saves[0].mode, 1);
    EXPECT_EQ(s_saves[0].slot, 5);
    EXPECT_EQ(s_saves[0].pixel, 0xBEEF) << "the options menu's thumbnail is saved";

    // The file stands now: saving there again asks; "no" keeps it.
    writeSave("Gamedata/saves/ZELME_SAVEGAME_5.SAV", 5, "Mein Spiel");
    // The slots still hold what the first fill found; only a second one makes slot 5 occupied and
    // brings the question.
    f.fill();
    ASSERT_TRUE(f.slots[5].hasSave);
    // With "no" the call returns 0 and s_saves stays at one entry; with "yes" it returns 1 and
    // adds the second. s_questions counts on over both calls, from 1 to 2.
    s_answer = 0;
    EXPECT_EQ(opt_ChooseSaveSlot(&f.slots[5], handed, 0), 0);
    EXPECT_EQ(s_questions, 1);
    EXPECT_EQ(s_saves.size(), 1u);
    s_answer = 1;
    EXPECT_EQ(opt_ChooseSaveSlot(&f.slots[5], handed, 0), 1);
    EXPECT_EQ(s_questions, 2);
    EXPECT_EQ(s_saves.size(), 2u);

    // A cancelled title edit saves nothing; slots 0 and 1 cannot be chosen.
    s_editResult = 0;
    EXPECT_EQ(opt_ChooseSaveSlot(&f.slots[6], handed, 0), 0);
    s_editResult = 1;
    EXPECT_EQ(opt_ChooseSaveSlot(&f.slots[1], handed, 0), 0);
    EXPECT_EQ(s_saves.size(), 2u);
}

TEST_F(SaveSlots, AFailedSaveEndsTheMenuWithAStatusAndALogLine)
{
    Filled f;
    f.fill();
    // The save reports failure, yet the choice below still returns 1 as after a good save, so the
    // caller cannot tell the two apart by the result. The log line names the file.
    s_saveResult = 0;
    cmt_TakeLog();
    EXPECT_EQ(opt_ChooseSaveSlot(&f.slots[7], nullptr, 0), 1);
    EXPECT_TRUE(cmt_LogHas("ZELME_SAVEGAME_7.SAV could not be written"));
}

TEST_F(SaveSlots, LoadingInATurnAsksFromTheMenuItLoadsAtOnce)
{
    writeSave("Gamedata/saves/QUICKSAVE.SAV", 1, "Schnell");
    Filled f;
    f.fill();
    ASSERT_TRUE(f.slots[1].hasSave);
    EXPECT_EQ(opt_ChooseLoadSlot(&f.slots[2], 0), 0) << "an empty slot";

    main_Spine.turnActive = 0;
    // Without an active turn there is no game to lose, so no question comes. The choice leaves two
    // things behind for the caller: the path, written with backslashes, and the mode byte 0x0a.
    EXPECT_EQ(opt_ChooseLoadSlot(&f.slots[1], 0), 1);
    EXPECT_EQ(s_questions, 0);
    EXPECT_STREQ(opt_ChosenSavePath, "Gamedata\\Saves\\QUICKSAVE.SAV");
    EXPECT_EQ(main_Spine.modeByte, 0x0a);

    main_Spine.turnActive = 1;
    s_answer = 0;
    // Emptied so that a refused question can be seen to leave the path unwritten, and not merely
    // unchanged from the choice before.
    opt_ChosenSavePath[0] = 0;
    EXPECT_EQ(opt_ChooseLoadSlot(&f.slots[1], 0), 0);
    EXPECT_EQ(s_questions, 1);
    EXPECT_STREQ(opt_ChosenSavePath, "");
    s_answer = 1;
    // With 1 as second argument the save's name goes to opt_ChosenNetworkName, without folder or
    // extension.
    EXPECT_EQ(opt_ChooseLoadSlot(&f.slots[1], 1), 1);
    EXPECT_STREQ(opt_ChosenNetworkName, "QUICKSAVE");
}

TEST_F(Thumbnails, StandardPictureLoadsAsR5G6B5AndAShortOneStaysBlack)
{
    // Three bytes a pixel, 160 pixels a row: pixel 161 is therefore (1, 1), and its green byte
    // lies at 3 x 161 + 1. One pure colour in each of three pixels shows both the order of the
    // channels and the position.
    std::vector<uint8_t> rgb(LS_THUMB_BYTES, 0);
    rgb[0] = 255;                       // red top left
    rgb[3 * 161 + 1] = 255;             // green at (1, 1)
    rgb[LS_THUMB_BYTES - 1] = 255;      // blue bottom right
    {
        std::ofstream out(root + "Gamedata/cities/standard.scr", std::ios::binary);
        out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }
    vfs_exit(0);
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
    ls_LoadThumbnail("Gamedata/cities/standard.scr");
    EXPECT_EQ(main_Thumbnail[0], 0xF800);
    EXPECT_EQ(main_Thumbnail[161], 0x07E0);
    EXPECT_EQ(main_Thumbnail[MAIN_THUMB_PIXELS - 1], 0x001F);

    // Into a header and back: R5G6B5 whatever the screen.
    writeSave("Gamedata/saves/X.SAV", 2, "x");
    std::vector<uint8_t> buf(70000);
    VfsFile* w = vfs_MemOpen(buf.data(), buf.size(), "wbn");
    ASSERT_EQ(ls_SaveHeader(w, 1), 1);
    const int n = vfs_fclose(w);
    ASSERT_EQ(n, LS_HEADER_BYTES);
    // The red of 255 was cut to five bits, 31, when it was loaded, and is written as 31 x 8 = 248.
    // The round trip loses nothing more, as the pixels read back below show.
    EXPECT_EQ(buf[147], 248);
    // Wiped so that the pixels checked next can only come from the header.
    std::memset(main_Thumbnail, 0, sizeof main_Thumbnail);
    VfsFile* r = vfs_MemOpen(buf.data(), size_t(n), "rbn");
    SaveHeaderInfo info{};
    ASSERT_EQ(ls_LoadHeader(r, &info), 1);
    vfs_fclose(r);
    EXPECT_EQ(main_Thumbnail[0], 0xF800);
    EXPECT_EQ(main_Thumbnail[MAIN_THUMB_PIXELS - 1], 0x001F);

    {
        std::ofstream out(root + "Gamedata/cities/standard.scr", std::ios::binary | std::ios::trunc);
        // The first byte of the short file is still the red 255, and main_Thumbnail still holds
        // 0xF800 from the header. A 0 afterwards means that the old picture was cleared and the
        // partial one not shown. A missing file, by contrast, leaves the old picture standing.
        out.write(reinterpret_cast<const char*>(rgb.data()), 1000);
    }
    vfs_exit(0);
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
    cmt_TakeLog();
    ls_LoadThumbnail("Gamedata/cities/standard.scr");
    EXPECT_EQ(main_Thumbnail[0], 0);
    EXPECT_TRUE(cmt_LogHas("shorter than a thumbnail"));
    // No file: nothing happens.
    main_Thumbnail[0] = 7;
    ls_LoadThumbnail("Gamedata/cities/none.scr");
    EXPECT_EQ(main_Thumbnail[0], 7);
}

// Two human players: this machine's (kind 6) and one other (kind 7).
void twoHumans()
{
    // Every entry is emptied first, so that the two set below are the only humans whose machines a
    // network save waits for.
    for (Spieler& s : SpielerTab)
        s.index = GM_NO_SPIELER;
    for (int i = 0; i < 2; ++i) {
        Spieler& s = SpielerTab[i];
        s.index = uint16_t(i);
        s.art = uint8_t(i == 0 ? REMOTE_PLAYER : RELATIVE_PLAYER);
        s.id = 700 + i;
        s.lebt = 100;
    }
    AktSpieler = 0;
    // The waits' frames move the clock on so the command step runs.
    main_StepHook = [](int, const char*) { tb_Tick.fetch_add(8); };
}

// The building that the hook below reports for person 1, -1 for none. It lies outside the test
// because a lambda without captures has to reach it.
int32_t s_inBuilding = -1;

TEST_F(NetworkSave, RefusedOutsideATurnInABuildingOrOnAGuest)
{
    twoHumans();
    // Only person 1, the second human of twoHumans, is ever indoors. The case with building 42
    // thus shows that one such player is enough to refuse the save during a turn.
    opt_SaveHooks.personBuilding = [](uint16_t person) { return person == 1 ? s_inBuilding : -1; };
    struct Case {
        int turn;
        int32_t building;
        int want;
    } cases[] = {{0, -1, 0}, {1, 42, 0}, {1, -1, 1}};
    for (const Case& c : cases) {
        main_Spine.turnActive = uint8_t(c.turn);
        s_inBuilding = c.building;
        EXPECT_EQ(opt_CanSaveNetworkGame(), c.want) << c.turn << " " << c.building;
    }
    // A guest's quick save sends no request.
    main_Spine.modeByte = MODE_NETWORK;
    // Without any flag this machine is a guest. Its quick save must neither leave a request to be
    // taken nor write a file of its own.
    cm_NetFlags = 0;
    int32_t slot;
    char name[CM_SAVE_NAME];
    main_QuickSave();
    EXPECT_EQ(cm_TakeSaveRequest(&slot, name), 0);
    EXPECT_TRUE(s_saves.empty());
    main_Spine.modeByte = 0;
}

TEST_F(NetworkSave, EveryMachineWritesBothFilesUnderOneName)
{
    twoHumans();
    SpielerTab[1].index = GM_NO_SPIELER;    // alone: one reply is all
    main_Spine.modeByte = MODE_NETWORK;
    // The .SRV file with mode 6 is written before the .SAV file with mode 5. Both take the name
    // handed in, and slot 4 matches the number at its end.
    ls_PrepareNetworkGame("ZELME_SAVEGAME_4", "Netz");
    ASSERT_EQ(s_saves.size(), 2u) << cmt_TakeLog();
    EXPECT_EQ(s_saves[0].path, "Gamedata\\network\\ZELME_SAVEGAME_4.SRV");
    EXPECT_EQ(s_saves[0].mode, 6);
    EXPECT_EQ(s_saves[1].path, "Gamedata\\network\\ZELME_SAVEGAME_4.SAV");
    EXPECT_EQ(s_saves[1].mode, 5);
    EXPECT_EQ(s_saves[1].title, "Netz");
    EXPECT_EQ(s_saves[1].slot, 4);
    // The reply carries the person and the checksum of the header's first 120 bytes.
    const cm_CheckEntry* e = cm_GetCheckEntries();
    EXPECT_EQ(e[0].personId, 700);
    EXPECT_NE(e[0].checksum, 0);
    main_Spine.modeByte = 0;
}

TEST_F(NetworkSave, AStoppedSessionEndsTheWaitForReplies)
{
    twoHumans();      // the second machine never answers here
    main_Spine.modeByte = MODE_NETWORK;
    // Set before the call, so the wait finds the session already stopped. The second human is
    // still in the table and unanswered, so the wait cannot end through replies.
    main_Spine.sessionStop = 1;
    cmt_TakeLog();
    ls_PrepareNetworkGame("QUICKSAVE", "QUICKSAVE");
    EXPECT_TRUE(s_saves.empty()) << "nothing saved";
    EXPECT_TRUE(cmt_LogHas("before every machine answered"));
    main_Spine.modeByte = 0;
}

TEST_F(NetworkSave, ALostConnectionEndsTheWaitForReplies)
{
    twoHumans();      // the second machine never answers here
    // Static because the step hook captures nothing. It is set to 0 separately, since a static
    // keeps its value when the test is repeated in one process.
    static int s_steps;
    s_steps = 0;
    // The connection goes in the first frame of the machines' wait; no reply
    // comes after it. A bound stops a wait that never ends.
    main_StepHook = [](int, const char*) {
        tb_Tick.fetch_add(8);
        // The connection drops only once the wait is running, unlike the stopped session above, so
        // the loop has to look at nt_Lost again while it waits.
        if (++s_steps == 1)
            nt_Lost = 1;
        // An exception is the way out of a loop that would otherwise hang the test run;
        // EXPECT_NO_THROW turns it into an ordinary failure.
        if (s_steps > 400)
            throw std::runtime_error("the wait ran on after the connection was lost");
    };
    main_Spine.modeByte = MODE_NETWORK;
    cmt_TakeLog();
    EXPECT_NO_THROW(ls_PrepareNetworkGame("QUICKSAVE", "QUICKSAVE"));
    // Global state, put back before the checks so that it does not reach the next test.
    nt_Lost = 0;
    main_Spine.modeByte = 0;
    EXPECT_TRUE(s_saves.empty()) << "nothing saved";
    EXPECT_TRUE(cmt_LogHas("before every machine answered"));
    EXPECT_LE(s_steps, 400);
}

// The load menu counts from the header's day and difficulty: a file whose numbers no
// game reaches is not listed, with the header check's line and the menu's.
TEST_F(HostileNumbers, HeadersWithADayOrDifficultyNoGameReachesAreNotListed)
{
    writeSave("Gamedata/saves/ZELME_SAVEGAME_2.SAV", 2, "Tag");
    writeSave("Gamedata/saves/ZELME_SAVEGAME_3.SAV", 3, "Stufe");
    writeSave("Gamedata/saves/ZELME_SAVEGAME_4.SAV", 4, "Gut");
    // Each file gets one bad number: offset 47 is refused as the day, offset 57747 as the
    // difficulty. The good file in slot 4 shows that a refused header does not stop the listing of
    // those after it.
    const std::pair<const char*, size_t> patches[] = {{"ZELME_SAVEGAME_2.SAV", 47}, {"ZELME_SAVEGAME_3.SAV", 57747}};
    for (const auto& [name, offset] : patches) {
        std::vector<uint8_t> b;
        {
            SvwFile f(LS_VERSION);
            f.header(1, true);
            b = f.b;
        }
        // Byte 106 holds the slot, taken from the digit at index 15 of the name:
        // "ZELME_SAVEGAME_2.SAV" gives 2. Without it the files would not name the slots checked
        // below.
        b[106] = uint8_t(name[15] - '0');
        by_PutI32(b.data() + offset, INT32_MAX);
        // This second file object serves only to save the patched bytes; its own content is
        // replaced.
        SvwFile out(LS_VERSION);
        out.b = b;
        ASSERT_TRUE(out.save(std::string("Gamedata/saves/") + name));
    }
    vfs_exit(0);
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
    cmt_TakeLog();
    Filled f;
    f.fill();
    const std::string log = cmt_TakeLog();
    EXPECT_FALSE(f.slots[2].hasSave);
    EXPECT_FALSE(f.slots[3].hasSave);
    EXPECT_TRUE(f.slots[4].hasSave);
    EXPECT_NE(log.find("ls_LoadHeader(): day 2147483647"), std::string::npos) << log;
    EXPECT_NE(log.find("difficulty 2147483647 refused"), std::string::npos) << log;
    EXPECT_NE(log.find("ZELME_SAVEGAME_3.SAV has no readable header"), std::string::npos) << log;
}

}  // namespace
