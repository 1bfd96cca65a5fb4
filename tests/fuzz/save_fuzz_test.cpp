// Mutated savegames through the client's own load with every section owner of the
// program's install: each mutant loads or is refused, and a refused one leaves the
// running game as it was. The seeds are a game the client saved itself and files
// whose numbers were once found to overflow (crest, head icon, day, difficulty).
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app/spine_install.h"
#include "base/vfs.h"
#include "platform/bytes.h"
#include "tests/characters/char_fixture.h"
#include "tests/support/command_layer.h"
#include "tests/support/mutator.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_writer.h"
#include "tests/support/tiny_town.h"
#include "world/gm_digest.h"
#include "world/gm_hooks.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"
#include "world/save/ls_file.h"

namespace {

// Rounds per seed: each load runs every owner, some 60 ms in the normal build. A repeated
// run (OST_GTEST_REPEAT) takes new mutants.
constexpr uint32_t kRounds = 20;

class FuzzSave : public CharTest {
protected:
    void SetUp() override
    {
        cmt_Open();
        CharTest::SetUp();
        ASSERT_TRUE(tt_OpenModel(ProtoFiles::standard()));
        main_InstallAll();
        if (!gm_Hooks.text)
            gm_Hooks.text = tt_Text;
        ASSERT_TRUE(tt_Build(&town, 4321));
        std::memset(CityTab, 0, sizeof CityTab);
        std::snprintf(CityTab[0].name, sizeof CityTab[0].name, "Teststadt");
        init_StadtIndex = 0;
        AktSpieler = town.spieler;
        cmt_TakeLog();
    }
    void TearDown() override
    {
        gm_Exit();
        CharTest::TearDown();
    }
    static MutBytes inflated(const char* name)
    {
        MutBytes out;
        VfsFile* f = vfs_Tfopen(name, "rb");
        if (!f)
            return out;
        unsigned char buf[65536];
        for (int n; (n = vfs_fread(buf, 1, sizeof buf, f)) > 0;)
            out.insert(out.end(), buf, buf + n);
        vfs_fclose(f);
        return out;
    }
    static bool put(const char* name, const MutBytes& bytes)
    {
        VfsFile* f = vfs_Tfopen(name, "wb");
        if (!f)
            return false;
        const bool ok = bytes.empty() || vfs_fwrite(bytes.data(), 1, bytes.size(), f) == int(bytes.size());
        return vfs_fclose(f) == 0 && ok;
    }
    // A hand-built file with the player's stored crest and head icon and header numbers.
    static MutBytes hostile(int32_t wappen, int32_t kopfIcon, int32_t day, int32_t difficulty)
    {
        SvwContent c;
        c.spieler = svw_StandardPersons();
        c.spieler[1].wappen = wappen;
        c.spieler[1].kopfIcon = kopfIcon;
        SvwFile f(LS_VERSION);
        f.standard(LS_FLAG_RUNNING, 500, c);
        by_PutI32(f.b.data() + 47, day);
        by_PutI32(f.b.data() + LS_HEADER_BYTES - LS_SAVE_NAME - 4, difficulty);
        return f.b;
    }
    TinyTown town;
};

TEST_F(FuzzSave, MutatedSavegamesLoadOrAreRefusedAndLeaveTheGame)
{
    ASSERT_EQ(ls_SaveGame("saves/good.sav", "gut", LS_FLAG_RUNNING), 1) << cmt_TakeLog();
    const MutBytes good = inflated("saves/good.sav");
    ASSERT_GT(good.size(), size_t(LS_HEADER_BYTES));
    struct Seed {
        const char* what;
        MutBytes bytes;
        size_t keep;        // header bytes left alone, to reach the sections
    };
    const Seed seeds[] = {
        {"the client's own save, its sections", good, LS_HEADER_BYTES},
        {"the client's own save, its header", good, 0},
        {"crest INT_MAX", hostile(INT_MAX, 0, 3, 2), LS_HEADER_BYTES},
        {"head icon INT_MAX", hostile(2, INT_MAX, 3, 2), LS_HEADER_BYTES},
        {"day and difficulty INT_MAX", hostile(2, 0, INT_MAX, INT_MAX), 0},
    };
    uint32_t seed = 900;
    for (const Seed& s : seeds) {
        SCOPED_TRACE(s.what);
        mut_Run(s.bytes, seed++, kRounds, [&](const MutBytes& b) {
            ASSERT_TRUE(put("saves/fuzz.sav", b));
            const uint64_t before = gm_Digest();
            if (ls_LoadGame("saves/fuzz.sav", 1) == 0) {
                EXPECT_EQ(gm_Digest(), before) << "a refused file changed the game";
            } else {
                // A mutant that loads is a game of its own: the good one comes back.
                ASSERT_EQ(ls_LoadGame("saves/good.sav", 1), 1) << cmt_TakeLog();
            }
            cmt_TakeLog();
        }, s.keep);
    }
}

}  // namespace
