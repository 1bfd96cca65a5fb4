// The statistics section of the savegame: a round trip keeps every stored value, a
// file cut short is refused and leaves the statistics as they were, and a load raises
// the plant identifier counter past the loaded plants.
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/vfs.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_owners.h"
#include "tests/townlife/tl_fixture.h"
#include "world/gm_digest.h"
#include "world/gm_gebaeude.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"
#include "world/pfl_pflanzen.h"
#include "world/save/ls_file.h"
#include "world/save/ls_hooks.h"
#include "world/stat_city.h"
#include "world/stat_event.h"
#include "world/stat_tax.h"

namespace {

// Checks the statistics section of a savegame, both through a whole save and load and by calling
// the section's hooks directly. The fixture sets up the town, the save hooks and a temporary
// folder as the file system's root, then fills the statistics with recognisable values. Tests wipe
// the live statistics before loading, so whatever they find afterwards must come from the stored
// bytes. gm_Digest serves to show that state has changed or has stayed the same.
class TownLifeSave : public TownLife {
protected:
    void SetUp() override
    {
        TownLife::SetUp();
        ls_Open();
        svt_Install();
        stat_OpenSave();
        std::memset(CityTab, 0, sizeof CityTab);
        std::snprintf(CityTab[0].name, sizeof CityTab[0].name, "Teststadt");
        CityTab[0].waehrung = 1;
        init_StadtIndex = 0;
        AktSpieler = town.spieler;
        root = pw_TempFolder("tlsave");
        vfs_init(root.c_str(), VFS_MODE_UPPER);
        fill();
        // Drops what the setup logged, so a failing save or load prints only its own messages.
        cmt_TakeLog();
    }
    void TearDown() override
    {
        // The file system is closed before its folder is deleted. The error code overload keeps a
        // failed deletion from throwing.
        svt_Remove();
        vfs_exit(0);
        TownLife::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    void fill()
    {
        CityInfo* c = stat_CityInfoAt();
        for (int i = 0; i < 10; ++i)
            c->werte[i] = 0.1f * float(i + 1);
        c->zielStufe = 3.5f;
        c->stufe = 2.25f;
        c->rate = 0.002f;
        c->letzteStufe = GameTime{6, 9, 30, 0};
        // Stores three history entries with werte[1] at 0.2, 0.3 and 0.4. The newest goes to the
        // end, so the round trip expects 0.4 as arbeitslos in entry 15.
        for (int i = 0; i < 3; ++i) {
            c->werte[1] = 0.2f + 0.1f * float(i);
            stat_StoreHistory();
        }
        stat_TaxHistory(2)[16] = 777;
        stat_TaxHistory(4)[0] = -5;
        stat_SektorAt(3, 6)->marken = 12;
        stat_SektorAt(3, 6)->nachbarMarken = 40;
        stat_SektorAt(7, 0)->gebaeude = 2;
        stat_SektorAt(7, 0)->gebaeudeWert = 123456;
        // The event state is packed into a payload and applied by its executor, not written into
        // the statistics directly.
        uint8_t p[STAT_CITY_EVENT_PAYLOAD];
        stat_PutCityEvent(p, CityEventState{1, 4, 9, 1.0f, 0.5f, 3.25f, 7.5f, 2, 2}, STAT_EV_SET);
        stat_ExecCityEvent(p);
    }
    // Saves the section alone to a file and returns its raw bytes. The buffer of 4096 is larger
    // than the 1338 bytes expected, and a failed or empty read gives an empty vector.
    std::vector<uint8_t> sectionBytes()
    {
        VfsFile* f = vfs_Tfopen("stat.bin", "wb");
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(ls_Hooks.section[LS_SEC_STATISTIK].save(f), 1);
        vfs_fclose(f);
        f = vfs_Tfopen("stat.bin", "rb");
        std::vector<uint8_t> b(4096);
        const int n = int(vfs_fread(b.data(), 1, b.size(), f));
        vfs_fclose(f);
        b.resize(n > 0 ? size_t(n) : 0);
        return b;
    }
    std::string root;
};

TEST_F(TownLifeSave, ARoundTripKeepsTheStatistics)
{
    const std::vector<uint8_t> bytes = sectionBytes();
    EXPECT_EQ(bytes.size(), size_t(40 + 4 + 14 + 4 + 4 + 36 + 16 * 20 + 5 * 68 + 64 * 9));
    GebaeudeInst* plantage = gm_NewGebaeude(30, town.stadt);
    PflanzenSlot* slots = pfl_Slots(gm_GetPflanzenKarte(plantage));
    // The plant takes identifier 500 and moves the counter to 501. The counter is set to 0 before
    // the load, so 501 can only come back from the loaded plant.
    pfl_NaechsteId = 500;
    pfl_SetPflanze(slots, 4, 4, 441, 0);
    ASSERT_EQ(ls_SaveGame("saves/a.sav", "x", LS_FLAG_RUNNING), 1) << cmt_TakeLog();
    const uint64_t digest = gm_Digest();
    stat_Reset();
    pfl_NaechsteId = 0;
    // Proves that the digest notices the wipe.
    ASSERT_NE(gm_Digest(), digest);
    ASSERT_EQ(ls_LoadGame("saves/a.sav", 1), 1) << cmt_TakeLog();
    EXPECT_EQ(stat_CurrentCityInfo().stufe, 2.25f);
    EXPECT_EQ(int(stat_CurrentCityInfo().letzteStufe.minute), 30);
    EXPECT_EQ(stat_GetHistory()[15].arbeitslos, 0.4f);
    EXPECT_EQ(stat_TaxHistory(2)[16], 777);
    EXPECT_EQ(stat_GetSektor(7, 0)->gebaeudeWert, 123456);
    CityEventState e;
    stat_GetCityEvent(&e);
    EXPECT_EQ(e.akku, 3.25f);
    EXPECT_EQ(e.letzte, 2);
    EXPECT_EQ(pfl_NaechsteId, 501) << "past the loaded plant";
}

TEST_F(TownLifeSave, ASectionCutShortIsRefusedAndChangesNothing)
{
    std::vector<uint8_t> bytes = sectionBytes();
    ASSERT_GT(bytes.size(), 100u);
    // The bytes were taken from filled statistics, so after this reset even a partly applied
    // section would show in the digest.
    stat_Reset();
    const uint64_t before = gm_Digest();
    // The cuts fall inside the first value, further in among the single values, and one byte
    // before the end, where nearly everything could already have been read.
    for (size_t cut : {size_t(1), size_t(3), size_t(60), bytes.size() - 1}) {
        VfsFile* f = vfs_MemOpen(bytes.data(), cut, "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ls_Hooks.section[LS_SEC_STATISTIK].check(f), 0) << cut;
        vfs_fclose(f);
        // Opened anew so that load starts at the first byte, wherever check stopped reading.
        f = vfs_MemOpen(bytes.data(), cut, "rb");
        EXPECT_EQ(ls_Hooks.section[LS_SEC_STATISTIK].load(f), 0) << cut;
        vfs_fclose(f);
        EXPECT_EQ(gm_Digest(), before) << "cut at " << cut;
    }
    // The uncut bytes must load, which shows that the refusals above came from the missing bytes
    // alone.
    VfsFile* f = vfs_MemOpen(bytes.data(), bytes.size(), "rb");
    EXPECT_EQ(ls_Hooks.section[LS_SEC_STATISTIK].load(f), 1);
    vfs_fclose(f);
    EXPECT_EQ(stat_GetSektor(3, 6)->nachbarMarken, 40);
}

}  // namespace
