// The savegame sections of laws, missions, offers, historical offices,
// cannons, wind and production settings: what a load read is written back
// unchanged, a cut section is refused and what was held stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ai/hp_prod_settings.h"
#include "platform/bytes.h"
#include "base/memory.h"
#include "base/vfs.h"
#include "cutscenes/phy_wind_state.h"
#include "politics/ahm_offers.h"
#include "politics/core/gs_tables.h"
#include "politics/hmt_state.h"
#include "politics/cannons/kan_records.h"
#include "politics/mis_history_menus.h"
#include "politics/mis_records.h"
#include "tools/writers/proto_writer.h"
#include "world/save/ls_file.h"

namespace {

using Io = int (*)(VfsFile*);

// Memory files need the file system's handle pool.
struct Vfs : ::testing::Environment {
    std::string dir;
    void SetUp() override
    {
        // Memory comes up before the file system, and TearDown closes the file system before its
        // folder is removed.
        m_Init(48000);
        dir = pw_TempFolder("gamesections");
        ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    }
    void TearDown() override
    {
        vfs_exit(0);
        std::filesystem::remove_all(dir);
    }
};
::testing::Environment* const g_vfs = ::testing::AddGlobalTestEnvironment(new Vfs);

// Runs a save into memory and returns exactly the bytes written, or an empty vector if the save
// reports failure. A section must fit into the 64 KB of the buffer.
std::vector<uint8_t> saved(Io save)
{
    std::vector<uint8_t> bytes(1 << 16);
    VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "BWN");
    const int ok = save(f);
    // The file position is the written length and has to be read before the file is closed.
    bytes.resize(size_t(vfs_ftell(f)));
    vfs_fclose(f);
    return ok ? bytes : std::vector<uint8_t>{};
}

int loaded(Io load, std::vector<uint8_t> bytes)
{
    const size_t n = bytes.size();
    // The spare byte is not part of the file, whose size was taken before. It gives data() storage
    // to point at even for an empty section, and must be added before data() is read because it
    // may move the bytes.
    bytes.push_back(0);
    VfsFile* f = vfs_MemOpen(bytes.data(), n, "BRN");
    const int ok = load(f);
    vfs_fclose(f);
    return ok;
}

// One row describes a section by its three functions, its size and a reset to a known state, so a
// new section needs only a row.
struct Case {
    const char* name;
    Io save, load, check;
    size_t bytes;                   // 0: any
    size_t changeAt;                // a byte the test changes before loading
    std::function<void()> reset;
};

TEST(GameSections, RoundTripAndCutSectionsKeepWhatWasHeld)
{
    ls_Version = LS_VERSION;
    hp_FreeProdSettings();
    // Filled here because the production row has an empty reset. One setting makes its section 4
    // bytes of count and a record of 47.
    hp_ProdSettings.push_back(HpProdSetting{17, 99u, 0, {{458, 60, 0}, {459, 40, 1}}, 1.25f});
    const Case cases[] = {
        {"laws", gs_fio_Save, gs_fio_Load, gs_fio_Check, 4 + 29 * 4 + 12, 4 + 29 * 4, [] { gs_ResetGesetze(); gs_Init(); }},
        {"missions", mis_fio_Save, mis_fio_Load, mis_fio_Check, MIS_SECTION_BYTES, 1 + 31 * 3 + 4, mis_Init},
        {"offers", ahm_fio_SaveAngebote, ahm_fio_LoadAngebote, ahm_fio_CheckAngebote, AHM_OFFERS_BYTES, 20,
         [] { ahm_Offers = {}; }},
        {"historical offices", hmt_fio_Save, hmt_fio_Load, hmt_fio_Check, 20, 16, hmt_ClearState},
        {"cannons", kan_fio_Save, kan_fio_Load, kan_fio_Check, 14 + 32 + 8 * 284, 14 + 32 + 284, kan_ResetSaved},
        {"wind", phy_SaveWind, phy_LoadWind, phy_CheckWind, PHY_WIND_BYTES, 492, [] { phy_Wind = {}; }},
        {"production", hp_SaveProdSettings, hp_LoadProdSetting, hp_CheckProdSettings, 4 + 47, 4 + 8, [] {}},
    };
    for (const Case& c : cases) {
        c.reset();
        std::vector<uint8_t> bytes = saved(c.save);
        ASSERT_FALSE(bytes.empty()) << c.name;
        EXPECT_EQ(bytes.size(), c.bytes) << c.name;
        // Flipping bits makes the bytes differ from what is held, so the save after the load can
        // match only if the load took them over. The chosen byte must not be a count: in the laws
        // it is byte 120, while the number of crimes starts at 124.
        bytes[c.changeAt] ^= 0x21;
        ASSERT_EQ(loaded(c.check, bytes), 1) << c.name;
        ASSERT_EQ(loaded(c.load, bytes), 1) << c.name;
        EXPECT_EQ(saved(c.save), bytes) << c.name << ": written back unchanged";
        // One missing byte at the end is the smallest cut, and the check has to notice it.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
        EXPECT_EQ(loaded(c.check, cut), 0) << c.name;
        // These three loads change their state before they notice the cut, so they are left out
        // here.
        if (c.load != phy_LoadWind && c.load != hp_LoadProdSetting && c.load != hmt_fio_Load) {
            EXPECT_EQ(loaded(c.load, cut), 0) << c.name;
            EXPECT_EQ(saved(c.save), bytes) << c.name << ": a cut section keeps what was held";
        }
    }
    // The wind keeps what it read before the cut; the offices' state and the
    // production list are emptied.
    EXPECT_EQ(loaded(hmt_fio_Load, std::vector<uint8_t>(8, 1)), 0);
    EXPECT_EQ(hmt_State[0], -1);
    // A count of one, low byte first, followed by a single byte of the record.
    EXPECT_EQ(loaded(hp_LoadProdSetting, std::vector<uint8_t>{1, 0, 0, 0, 5}), 0);
    EXPECT_TRUE(hp_ProdSettings.empty());
}

TEST(GameSections, LawsRefuseAnotherCountAndCarryCrimes)
{
    ls_Version = LS_VERSION;
    gs_ResetGesetze();
    gs_Init();
    // The crime lies in slot 7 and its evidence in slot 3, so the load can show that both move to
    // slot 0. The evidence refers to the crime by the number 1007, not by its slot, and so
    // survives the move.
    gs_Straftat[7].stId = 1007;
    gs_Straftat[7].typ = 21;
    gs_Straftat[7].zustand = 1;
    gs_Beweis[3] = Beweis{55, 1007};
    gs_CrimeCounter = 1008;
    std::vector<uint8_t> bytes = saved(gs_fio_Save);
    ASSERT_EQ(bytes.size(), size_t(4 + 29 * 4 + 12 + GS_CRIME_BYTES + 8));
    // Cleared before loading, so that what is found afterwards comes from the bytes.
    gs_Init();
    ASSERT_EQ(loaded(gs_fio_Load, bytes), 1);
    EXPECT_EQ(int32_t(gs_Straftat[0].stId), 1007) << "records in use come back in table order";
    EXPECT_EQ(int(gs_Straftat[0].typ), 21);
    EXPECT_EQ(int32_t(gs_Straftat[7].stId), -1);
    EXPECT_EQ(int32_t(gs_Beweis[0].owner), 55);
    EXPECT_EQ(gs_CrimeCounter, 1008);

    std::vector<uint8_t> other = bytes;
    // The section starts with its number of laws, 29; 28 in the first byte makes it one that does
    // not fit.
    other[0] = 28;
    std::vector<uint8_t> many = bytes;
    // Offset 124 holds the number of crimes, here one more than the table has room for.
    by_PutI32(many.data() + 4 + 29 * 4 + 4, GS_CRIMES + 1);
    for (const auto& bad : {other, many}) {
        EXPECT_EQ(loaded(gs_fio_Load, bad), 0);
        EXPECT_EQ(gs_CrimeCounter, 1008) << "nothing changes";
    }
    StraftatTyp row{};
    ASSERT_TRUE(gs_GetStraftatTyp(14, &row));
    EXPECT_EQ(row.gesetz, 16);
    EXPECT_EQ(row.delikt, 4);
    EXPECT_FALSE(gs_GetStraftatTyp(29, &row));
    gs_Init();
}

TEST(GameSections, OlderCannonRecordsGetTheirSecondAndThirdLoad)
{
    // The version decides the record size that the load expects, so it is set before loading and
    // put back at the end.
    ls_Version = 65620;
    std::vector<uint8_t> old(14 + 32 + 8 * KAN_OLD_RECORD_BYTES, 0);
    // The first record starts at 14 + 32 = 46: a number, then its first load at 50. The second and
    // third load, at 8 and 12 in the new record, are filled with 1, also in records that were all
    // zero.
    by_PutI32(old.data() + 46, 41);
    by_PutF32(old.data() + 50, 0.5f);
    ASSERT_EQ(loaded(kan_fio_Load, old), 1);
    EXPECT_EQ(by_GetI32(kan_Saved.record[0]), 41);
    EXPECT_EQ(by_GetF32(kan_Saved.record[0] + 4), 0.5f);
    EXPECT_EQ(by_GetF32(kan_Saved.record[0] + 8), 1.0f);
    EXPECT_EQ(by_GetF32(kan_Saved.record[1] + 12), 1.0f);
    ls_Version = LS_VERSION;
    kan_ResetSaved();
}

TEST(GameSections, MissionsCarryTheScenarioByte)
{
    mis_Init();
    mis_CategoryByte = 3;
    ASSERT_EQ(mis_AddMission(900, 12), 0);
    std::vector<uint8_t> bytes = saved(mis_fio_Save);
    // Both the scenario byte and the mission are overwritten before the load, so the 3 and the
    // mission for person 900 can come only from the saved bytes.
    mis_CategoryByte = MIS_CATEGORY_FREE;
    mis_Init();
    ASSERT_EQ(loaded(mis_fio_Load, bytes), 1);
    EXPECT_EQ(mis_CategoryByte, 3);
    EXPECT_EQ(mis_Auftrag[0].person, 900);
    EXPECT_EQ(mis_Auftrag[0].mission, 12);
    mis_CategoryByte = MIS_CATEGORY_FREE;
    mis_Init();
}

}  // namespace
