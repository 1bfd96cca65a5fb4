// Numbers from a file that would overflow where the game counts with them: a person's
// crest or head icon, the header's day or difficulty. Refused where they enter, with a
// log line, the game unchanged; the edges of each range still load.
#include <climits>

#include "platform/bytes.h"
#include "tests/savegame/save_fixture.h"

namespace {

class HostileNumbers : public SaveTest {
protected:
    enum : size_t { DAY_AT = 47, DIFFICULTY_AT = 57747 };
    // The standard file with the player's stored crest and head icon, and header patches.
    static std::string file(int32_t wappen, int32_t kopfIcon, int32_t day = 3, int32_t difficulty = 2)
    {
        SvwContent c;
        c.spieler = svw_StandardPersons();
        c.spieler[1].wappen = wappen;
        c.spieler[1].kopfIcon = kopfIcon;
        SvwFile f(LS_VERSION);
        f.standard(LS_FLAG_RUNNING, 500, c);
        by_PutI32(f.b.data() + DAY_AT, day);
        by_PutI32(f.b.data() + DIFFICULTY_AT, difficulty);
        return std::string(f.b.begin(), f.b.end());
    }
};

TEST_F(HostileNumbers, OverflowingPersonAndHeaderNumbersAreRefused)
{
    struct Case {
        const char* what;
        int32_t wappen, kopfIcon, day, difficulty;
        const char* log;
    };
    const Case cases[] = {
        {"crest INT_MAX", INT_MAX, 0, 3, 2, "crest"},
        {"crest INT_MIN", INT_MIN, 0, 3, 2, "crest"},
        {"crest past the eight", 8, 0, 3, 2, "crest"},
        {"head icon INT_MAX", 2, INT_MAX, 3, 2, "head icon"},
        {"head icon INT_MIN", 2, INT_MIN, 3, 2, "head icon"},
        {"day INT_MAX", 2, 0, INT_MAX, 2, "day"},
        {"day -1", 2, 0, -1, 2, "day"},
        {"difficulty INT_MAX", 2, 0, 3, INT_MAX, "difficulty"},
        {"difficulty -3", 2, 0, 3, -3, "difficulty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(put("saves/bad.sav", file(c.wappen, c.kopfIcon, c.day, c.difficulty)));
        const uint64_t before = gm_Digest();
        cmt_TakeLog();
        EXPECT_EQ(ls_LoadGame("saves/bad.sav", 1), 0);
        EXPECT_TRUE(cmt_LogHas(c.log)) << cmt_TakeLog();
        EXPECT_EQ(gm_Digest(), before) << "a refused file changes nothing";
        // The load menus list through the header alone: a bad header is not listed.
        if (c.day != 3 || c.difficulty != 2) {
            VfsFile* f = vfs_Tfopen("saves/bad.sav", "rb");
            ASSERT_NE(f, nullptr);
            SaveHeaderInfo h{};
            EXPECT_EQ(ls_LoadHeader(f, &h), 0);
            vfs_fclose(f);
        }
    }
    // The edges load: the last crest, no head icon, a late day, the highest difficulty.
    ASSERT_TRUE(put("saves/edge.sav", file(GM_WAPPEN_LETZTES - GM_WAPPEN_ERSTES, -1 - GM_KOPF_ICON, LS_MAX_DAY,
                                           LS_MAX_DIFFICULTY)));
    ASSERT_EQ(ls_LoadGame("saves/edge.sav", 1), 1) << cmt_TakeLog();
    const Spieler* p = gm_GetSpieler(501);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(+p->wappen, GM_WAPPEN_LETZTES);
    EXPECT_EQ(+p->kopfIcon, -1);
    EXPECT_EQ(+ls_HeaderInfo.zeit.tag, +LS_MAX_DAY);
}

}  // namespace
