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

// A 24-bit bottom-up BMP as the input script's shot writes it.
struct Shot {
    int w = 0, h = 0;
    std::vector<uint8_t> bgr;
    bool load(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
        if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
            return false;
        auto i32 = [&](size_t at) { return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
        const uint32_t off = uint32_t(i32(10));
        w = i32(18);
        h = i32(22);
        const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
        if (w <= 0 || h <= 0 || b[28] != 24 || b.size() < off + row * size_t(h))
            return false;
        bgr.resize(size_t(w) * size_t(h) * 3);
        for (int y = 0; y < h; ++y)
            std::copy_n(&b[off + row * size_t(h - 1 - y)], size_t(w) * 3, &bgr[size_t(y) * size_t(w) * 3]);
        return true;
    }
    uint32_t at(int x, int y) const
    {
        const uint8_t* p = &bgr[(size_t(y) * size_t(w) + size_t(x)) * 3];
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // Pixels of the rectangle that are not black.
    int lit(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1 && y < h; ++y)
            for (int x = x0; x < x1 && x < w; ++x)
                n += at(x, y) != 0;
        return n;
    }
    int colours(int x0, int y0, int x1, int y1) const
    {
        std::vector<uint32_t> seen;
        for (int y = y0; y < y1 && y < h; ++y)
            for (int x = x0; x < x1 && x < w; ++x)
                if (std::find(seen.begin(), seen.end(), at(x, y)) == seen.end() && seen.size() < 64)
                    seen.push_back(at(x, y));
        return int(seen.size());
    }
};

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
    Shot menu;
    ASSERT_TRUE(menu.load(dir + "options_menu.bmp"));
    ASSERT_EQ(menu.w, 800);
    for (int row = 0; row < 8; ++row) {
        const int y = 90 + row * 46 + 10;
        const int n = menu.lit(282, y, 523, y + 24);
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

    // Slots at y = slot x 130 in the list: the autosave (0) and slot 2 show
    // their thumbnails, slot 1 (no quick save) is not there.
    Shot list;
    ASSERT_TRUE(list.load(dir + "load_menu.bmp"));
    auto thumb = [&](int slot) { return list.colours(117, 110 + slot * 130 + 1, 275, 110 + slot * 130 + 119); };
    EXPECT_GT(thumb(0), 2) << "the autosave's thumbnail";
    EXPECT_GT(thumb(2), 2) << "slot 2's thumbnail, taken from the turn";
    EXPECT_EQ(list.lit(117, 110 + 130 + 1, 275, 110 + 130 + 119), 0) << "slot 1 is empty";

    Shot turn;
    ASSERT_TRUE(turn.load(dir + "loaded_turn.bmp"));
    EXPECT_GT(turn.colours(0, 0, turn.w, turn.h), 3) << "the turn of the loaded game is drawn";
    fs::remove_all(dir);
}

}  // namespace
