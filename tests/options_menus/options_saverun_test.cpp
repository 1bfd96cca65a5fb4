// The real client alone on the demo data: a new game to its first turn,
// Escape opens the options menu, the save menu stores slot 2 under a typed
// name, the menu's quit entry (yes to its question) ends the game and the main
// menu's quit entry the program; a second start in the same folder lists slot 2
// in the main menu's load menu, loads it and plays its turn from the saved time.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/vfs.h"
#include "tests/support/client_run.h"
#include "tests/support/proto_writer.h"
#include "world/save/ls_file.h"

namespace {

namespace fs = std::filesystem;

const char* const kTitle = "Mein Stand";

// Colours on the menus' parchment: the ink of its texts is dark; the town's
// pictures (thumbnails) hold green and blue, which the parchment never does.
bool ink(uint32_t c)
{
    return (c >> 16 & 0xff) + (c >> 8 & 0xff) + (c & 0xff) < 240;
}
bool notParchment(uint32_t c)
{
    const uint32_t r = c >> 16 & 0xff, g = c >> 8 & 0xff, b = c & 0xff;
    return g > r || b > r;
}

std::string describe(const ClientRun& r)
{
    return "status " + std::to_string(r.status) + ", output:\n" + r.output;
}

// The header of a savegame file, read by the savegame layer.
bool readHeader(const std::string& path, SaveHeaderInfo* info)
{
    gzFile z = gzopen(path.c_str(), "rb");      // savegames are written gzip-packed
    if (!z)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    int n;
    while ((n = gzread(z, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    gzclose(z);
    if (bytes.empty())
        return false;
    m_Init(1024);
    VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "rbn");
    const int ok = f ? ls_LoadHeader(f, info) : 0;
    if (f)
        vfs_fclose(f);
    m_Shutdown();
    return ok == 1;
}

// The figure count of the last line "<function>(): N figures <done>" in a run's output; -1 none.
int lastFigureCount(const std::string& output, const std::string& function, const std::string& done)
{
    const std::string head = function + "(): ";
    int count = -1;
    for (size_t at = output.find(head); at != std::string::npos; at = output.find(head, at + 1)) {
        int n = 0;
        char word[16] = {};
        if (std::sscanf(output.c_str() + at + head.size(), "%d figures %15s", &n, word) == 2 && done == word)
            count = n;
    }
    return count;
}

TEST(SaveAndLoadRun, SlotTwoSavedFromTheTurnThenLoadedFromTheMainMenu)
{
    const std::string dir = pw_TempFolder("options_saverun");
    ASSERT_TRUE(crun_Prepare(dir, OST_CLIENT_TL, OST_DEMO_DATA));
    const std::string data = crun_DataFolder(dir);
    const std::string saved = data + "gamedata/Saves/ZELME_SAVEGAME_2.SAV";

    // Run 1: the first turn, the options menu, slot 2 of the save menu, quit.
    // Slot windows lie in the list window (116, 110) at y = slot x 130; the
    // title edit opens on slot 2's title.
    const std::string save = std::string(crun_kNewGameByProfession) +
                             "wait time 6:01\n"
                             "key esc\n"
                             "wait form menu\\options\n"
                             "wait frames 10\n"
                             "shot options_menu.bmp\n"
                             "clickform menu\\options 0 1\n"
                             "wait form menu\\loadgame_new\n"
                             "wait frames 10\n"
                             "click 300 372\n"
                             "wait frames 5\n"
                             "key back\nkey back\nkey back\nkey back\nkey back\nkey back\nkey back\nkey back\n"
                             "type " + kTitle + "\n"
                             "key enter\n"
                             "wait frames 30\n"
                             // Quit as a user does: the menu's quit entry, yes in
                             // its question, then the main menu's quit entry.
                             "clickform menu\\options 0 5\n"
                             "wait form misc\\Messagebox\n"
                             "wait frames 10\n"
                             "clickform misc\\Messagebox 0 0\n"
                             "wait form MENU\\MAIN_MENU\n"
                             "wait frames 30\n"
                             "clickform MENU\\MAIN_MENU 0 8\n";
    const ClientRun first = crun_Start(dir, save, 240);
    ASSERT_EQ(first.status, 0) << "the program ends through the menus: " << describe(first);
    for (const char* missed : {"did not open", "is not on the screen"})
        EXPECT_EQ(first.output.find(missed), std::string::npos) << describe(first);
    ASSERT_TRUE(fs::exists(saved)) << describe(first);
    SaveHeaderInfo head{};
    ASSERT_TRUE(readHeader(saved, &head));
    EXPECT_STREQ(head.saveName, kTitle);
    EXPECT_EQ(head.slot, 2);
    EXPECT_FALSE(head.flags & LS_FLAG_SHORT) << "a full save";
    EXPECT_STREQ(head.vorname, "Konrad");
    const int day = head.zeit.tag, hour = head.zeit.stunde, minute = head.zeit.minute;
    EXPECT_EQ(day, 0);
    EXPECT_EQ(hour, 6) << "saved in the first morning";
    EXPECT_GE(minute, 1);

    // The options menu at 250, 90: entries at y = row x 46 + 10, row 6 empty.
    CrunPicture menu;
    ASSERT_TRUE(crun_ReadPicture(dir + "options_menu.bmp", &menu));
    ASSERT_EQ(menu.width, 800);
    for (int row = 0; row < 8; ++row) {
        const int y = 90 + row * 46 + 10;
        const int n = menu.count(282, y, 523, y + 24, ink);
        if (row == 6)
            EXPECT_EQ(n, 0) << "row 6 stays empty";
        else
            EXPECT_GT(n, 0) << "no entry in row " << row;
    }

    // Run 2: the main menu's load entry lists slot 2; loading it plays its turn.
    const std::string load = "wait form MENU\\MAIN_MENU\n"
                             "wait frames 5\n"
                             "clickform MENU\\MAIN_MENU 0 1\n"
                             "wait form menu\\loadgame_new\n"
                             "wait frames 10\n"
                             "shot load_menu.bmp\n"
                             "click 300 372\n"
                             "wait time " + std::to_string(hour) + ":" + (minute + 2 < 10 ? "0" : "") +
                             std::to_string(minute + 2) + "\n"
                             "wait frames 10\n"
                             "shot loaded_turn.bmp\n"
                             "close\n";
    const ClientRun second = crun_Start(dir, load, 240);
    ASSERT_EQ(second.status, 0) << describe(second);
    EXPECT_EQ(second.output.find("was not reached"), std::string::npos) << "the loaded turn ran its clock: "
                                                                       << describe(second);
    EXPECT_EQ(second.output.find("did not open"), std::string::npos) << describe(second);
    // Every figure the save wrote (persons and carts) is made again by the load.
    const int saved_figures = lastFigureCount(first.output, "ls_SaveCharacter", "saved");
    ASSERT_GE(saved_figures, 0) << "the save counts its figures: " << describe(first);
    EXPECT_EQ(lastFigureCount(second.output, "ls_LoadCharacter", "loaded"), saved_figures) << describe(second);

    // Slots at y = slot x 130 in the list: the autosave (0) and slot 2 show
    // their thumbnails, slot 1 (no quick save) is not there.
    CrunPicture list;
    ASSERT_TRUE(crun_ReadPicture(dir + "load_menu.bmp", &list));
    auto thumb = [&](int slot) {
        return list.count(117, 110 + slot * 130 + 1, 275, 110 + slot * 130 + 119, notParchment);
    };
    EXPECT_GT(thumb(0), 1000) << "the autosave's thumbnail";
    EXPECT_GT(thumb(2), 1000) << "slot 2's thumbnail, taken from the turn";
    EXPECT_EQ(thumb(1), 0) << "slot 1 is empty";

    CrunPicture turn;
    ASSERT_TRUE(crun_ReadPicture(dir + "loaded_turn.bmp", &turn));
    EXPECT_GT(turn.count(0, 0, turn.width, turn.height, notParchment), turn.width * turn.height / 4)
        << "the turn of the loaded game is drawn";
    fs::remove_all(dir);
}

}  // namespace
