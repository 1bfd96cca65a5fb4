/*
 * Checks how disk folders and archives merge into one tree, and how names are then looked up,
 * walked, written and removed. A test writes files and archives below the temporary root, calls
 * scan to build the tree, and queries it through the vfs_ calls or contents. Archive members
 * appear in a folder named after the archive without its extension, so data.bin feeds DATA/. Tests
 * that scan in a loop end each round with vfs_exit(0), because the fixture's own call comes only
 * at TearDown.
 */
#include <cstring>
#include <filesystem>

#include "tests/base_core/vfs_fixture.h"

namespace {

using fixture::dosTime;
using fixture::ZipMember;

class VfsTree : public VfsTest {};

TEST_F(VfsTree, NewerArchiveMemberOverlaysTheFolderFile)
{
    // The disk file is dated 1 May 2001, between the two member dates: the June member replaces
    // it, the April one does not.
    struct Case {
        uint32_t member;
        const char* expect;
    } cases[] = {{dosTime(2001, 6, 1), "zip"}, {dosTime(2001, 4, 1), "disk"}};
    for (const Case& c : cases) {
        put("objects/a.x", "disk", dosTime(2001, 5, 1));
        zip("objects.bin3", {{"A.X", "zip", c.member}});
        ASSERT_TRUE(scan());
        VfsDir* node = nullptr;
        VfsEntry* e = vfs_FindEntry("OBJECTS/A.X", vfs_Root(), &node);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(contents("objects/a.x"), c.expect);
        EXPECT_EQ(e->archive != nullptr, std::strcmp(c.expect, "zip") == 0);
        vfs_exit(0);
    }
}

TEST_F(VfsTree, LaterArchivesWinWhateverTheirDates)
{
    // Created in both orders: the outcome follows the names, not the listing.
    for (int order = 0; order < 2; order++) {
        // Both archives go before each round, so that the second round really creates them in the
        // opposite order.
        std::filesystem::remove_all(root + "/data.bin");
        std::filesystem::remove_all(root + "/DATA.BIN5");
        // DATA.BIN5 holds the older b.y, 1999 against 2005, and still wins, because its name ranks
        // after the plain .bin.
        auto five = [&] { zip("DATA.BIN5", {{"B.Y", "five", dosTime(1999, 1, 1)}}); };
        auto plain = [&] { zip("data.bin", {{"b.y", "plain", dosTime(2005, 1, 1)}, {"only.txt", "o"}}); };
        if (order) {
            five();
            plain();
        } else {
            plain();
            five();
        }
        ASSERT_TRUE(scan());
        VfsEntry* e = vfs_FindEntry("data/b.y");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->priority, 0);
        EXPECT_EQ(contents("data/b.y"), "five");
        // The losing archive still supplies the names that the winner lacks.
        EXPECT_EQ(contents("DATA/ONLY.TXT"), "o");
        vfs_exit(0);
    }
}

TEST_F(VfsTree, ArchiveAndFolderShareOneNode)
{
    put("data/disk.txt", "d");
    // The backslash in the member name counts as a separator, so the file is found below as
    // data/sub/file.txt.
    zip("DATA.BIN", {{"member.txt", "m"}, {"SUB\\FILE.TXT", "s"}, {"empty.txt", ""}, {"folder/", ""}});
    ASSERT_TRUE(scan());
    VfsDir* data = vfs_FindDir("data");
    ASSERT_NE(data, nullptr);
    // Two entries: one from disk, one from the archive. The zero-length member and the folder
    // record add none, and FILE.TXT belongs to the child node.
    EXPECT_EQ(data->count, 2);
    EXPECT_STREQ(data->entries[0].name, "DISK.TXT");
    EXPECT_STREQ(data->entries[1].name, "MEMBER.TXT");
    EXPECT_EQ(contents("data/sub/file.txt"), "s");
    EXPECT_EQ(vfs_FindEntry("data/empty.txt"), nullptr);
    EXPECT_EQ(vfs_FindEntry("data/folder"), nullptr);
    // A path that ends in a slash names no file, even where the folder exists.
    EXPECT_EQ(vfs_FindEntry("data/sub/"), nullptr);
    EXPECT_EQ(vfs_FindDir("DATA/FOLDER/"), nullptr);
}

TEST_F(VfsTree, LookupsIgnoreCaseSlashesAndLeadingSlashes)
{
    put("Objects/A.x", "1");
    put("other/deeper/a.X", "2");
    put("zz/A.X", "3");
    ASSERT_TRUE(scan());
    VfsEntry* e = vfs_FindEntry("objects/a.x");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(vfs_FindEntry("OBJECTS\\A.X"), e);
    EXPECT_EQ(vfs_FindEntry("/Objects/A.x"), e);
    EXPECT_EQ(vfs_FindEntry("x:\\engine\\gfx\\objects\\a.x"), e); // the data prefix is the root
    EXPECT_NE(vfs_FindDir("X:/Engine/Gfx/other/deeper"), nullptr);
    EXPECT_EQ(vfs_Exists("objects/b.x"), 0);
    EXPECT_EQ(vfs_Exists("nothing/a.x"), 0);
    // A leading star looks depth first: the folder, then each child before its siblings.
    VfsDir* node = nullptr;
    EXPECT_EQ(vfs_FindEntry("*A.X", vfs_Root(), &node), e);
    EXPECT_STREQ(node->name, "OBJECTS/");
    char out[256];
    EXPECT_STREQ(vfs_GetRealPath("other/*a.x", vfs_Root(), vfs_Root(), out, sizeof out), "OTHER/DEEPER/A.X");
    // The second folder only sets what the answer is relative to: the same file is
    // OTHER/DEEPER/A.X from the root and DEEPER/A.X from OTHER/.
    EXPECT_STREQ(vfs_GetRealPath("other/*a.x", vfs_Root(), vfs_FindDir("other"), out, sizeof out), "DEEPER/A.X");
    EXPECT_EQ(contents("Other/Deeper/A.X"), "2");
    // Disk files keep their own spelling.
    EXPECT_STREQ(e->diskName, "A.x");
}

TEST_F(VfsTree, UnsafeAndDamagedArchivesAddNothingHarmful)
{
    // Three names would leave the archive's folder. In ok/../../up.txt the first step up cancels
    // ok and the second goes above the start. Only such members are dropped; fine.txt beside them
    // stays.
    zip("evil.bin", {{"../escape.txt", "e"}, {"/abs.txt", "a"}, {"ok/../../up.txt", "u"}, {"fine.txt", "f"}});
    std::string good = fixture::zipBytes({{"lost.txt", "l"}});
    // A zip keeps its directory at the end, so the first half alone cannot list its members. The
    // scan names the archive in a message and goes on.
    fixture::writeFile(root + "/cut.bin", good.substr(0, good.size() / 2));
    put("plain.txt", "p");
    ASSERT_TRUE(scan());
    EXPECT_EQ(contents("evil/fine.txt"), "f");
    // The star searches the whole tree, so a refused name would be found wherever it had landed.
    EXPECT_EQ(vfs_FindEntry("*ESCAPE.TXT"), nullptr);
    EXPECT_EQ(vfs_FindEntry("*ABS.TXT"), nullptr);
    EXPECT_EQ(vfs_FindEntry("*UP.TXT"), nullptr);
    EXPECT_EQ(vfs_FindEntry("*LOST.TXT"), nullptr);
    EXPECT_TRUE(said("cut.bin"));
    EXPECT_EQ(contents("plain.txt"), "p");
}

TEST_F(VfsTree, FolderLinksBackUpTheTreeAreNotFollowed)
{
    put("a/f.txt", "f");
    // Each of the three links resolves to the root, so following any of them would recurse without
    // end.
    std::filesystem::create_directory_symlink(".", root + "/loop1");
    std::filesystem::create_directory_symlink(".", root + "/loop2");
    std::filesystem::create_directory_symlink("..", root + "/a/up");
    ASSERT_TRUE(scan());  // returns at all
    EXPECT_EQ(contents("a/f.txt"), "f");
    int files = 0;
    vfs_ForEach(nullptr, 1, nullptr, [](VfsEntry*, VfsDir*, void* n) { return ++*static_cast<int*>(n); }, &files);
    // One file means that the links gave no second path to f.txt.
    EXPECT_EQ(files, 1);
}

TEST_F(VfsTree, DotElementsAreDropped)
{
    // With the dot elements gone, "./" is empty and "z/." has no file name left. Neither makes a
    // node or an entry, which leaves x.txt and SUB/ alone.
    zip("pack.bin", {{"./x.txt", "x"}, {"sub/./y.txt", "y"}, {"./", ""}, {"z/.", "z"}});
    ASSERT_TRUE(scan());
    VfsDir* pack = vfs_FindDir("pack");
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->count, 1);
    ASSERT_NE(pack->child, nullptr);
    EXPECT_STREQ(pack->child->name, "SUB/");
    EXPECT_EQ(pack->child->next, nullptr);
    EXPECT_EQ(contents("pack/x.txt"), "x");
    EXPECT_EQ(contents("./pack/./sub/y.txt"), "y");
    EXPECT_EQ(vfs_FindDir("pack/./"), pack);

    VfsFile* w = vfs_Tfopen("./w.txt", "wn");
    ASSERT_NE(w, nullptr);
    vfs_fwrite("w", 1, 1, w);
    vfs_fclose(w);
    // The new file is found without another scan, so writing it also entered it in the tree.
    EXPECT_EQ(contents("w.txt"), "w");
    EXPECT_TRUE(std::filesystem::exists(root + "/w.txt"));
}

TEST_F(VfsTree, PathHelpers)
{
    put("a/b/c.bgf", "1");
    put("a/b/d.txt", "2");
    put("a/e.BGF", "3");
    ASSERT_TRUE(scan());
    VfsDir* r = vfs_Root();
    VfsDir* b = vfs_FindDir("A/B/");
    ASSERT_NE(b, nullptr);
    char out[512];
    EXPECT_STREQ(vfs_DirPath(b, r, out, sizeof out), "A/B/");
    // Without a base folder the path starts with the root's own name.
    EXPECT_EQ(std::string(vfs_DirPath(b, nullptr, out, sizeof out)), std::string(r->name) + "A/B/");
    EXPECT_STREQ(vfs_EntryPath(&b->entries[0], b, b, out, sizeof out), "C.BGF");
    EXPECT_STREQ(vfs_EntryPath(nullptr, b, r, out, sizeof out), "A/B");
    EXPECT_STREQ(vfs_DirPathFrom("a/b", r, vfs_FindDir("a"), out, sizeof out), "B/");
    // The base itself gives an empty path, whereas an unknown folder gives null.
    EXPECT_STREQ(vfs_DirPathFrom("a", r, vfs_FindDir("a"), out, sizeof out), "");
    EXPECT_EQ(vfs_DirPathFrom("x", r, r, out, sizeof out), nullptr);
    std::string full = root + "/a/b/c.bgf";
    // The full path matches whatever its case, and the result has the tree's upper-case spelling.
    EXPECT_EQ(vfs_RelativePath(full.c_str(), b, out, sizeof out), 1);
    EXPECT_STREQ(out, "C.BGF");
    EXPECT_EQ(vfs_RelativePath("/elsewhere/a/b/c.bgf", b, out, sizeof out), 0);
    // "A/B/" needs five bytes with its terminator; a buffer of three gives null instead of a cut
    // path.
    char tiny[3];
    EXPECT_EQ(vfs_DirPath(b, r, tiny, sizeof tiny), nullptr);

    int n = 0;
    // A non-zero answer keeps the walk going. The extension has no dot and ignores case, so c.bgf
    // and e.BGF count and d.txt does not.
    vfs_ForEach(nullptr, 1, "bgf", [](VfsEntry*, VfsDir*, void* u) { return ++*static_cast<int*>(u), 1; }, &n);
    EXPECT_EQ(n, 2);
    n = 0;
    vfs_ForEach(nullptr, 1, nullptr, [](VfsEntry*, VfsDir*, void* u) { return ++*static_cast<int*>(u), 1; }, &n);
    EXPECT_EQ(n, 3);

    // Removal takes both the disk file and its entry, and leaves the neighbour alone; a second try
    // fails because the entry is gone.
    EXPECT_TRUE(vfs_Remove("a/b/d.txt"));
    EXPECT_FALSE(std::filesystem::exists(root + "/a/b/d.txt"));
    EXPECT_EQ(vfs_FindEntry("a/b/d.txt"), nullptr);
    EXPECT_NE(vfs_FindEntry("a/b/c.bgf"), nullptr);
    EXPECT_FALSE(vfs_Remove("a/b/d.txt"));

    char p[] = "a\\b/c";
    vfs_FixSlashes(p);
    EXPECT_STREQ(p, "a/b/c");
    vfs_BackSlashes(p);
    EXPECT_STREQ(p, "a\\b\\c");
}

TEST_F(VfsTree, MembersCannotBeRemoved)
{
    zip("pack.bin", {{"m.txt", "m"}});
    ASSERT_TRUE(scan());
    EXPECT_FALSE(vfs_Remove("pack/m.txt"));
    EXPECT_NE(vfs_FindEntry("pack/m.txt"), nullptr);
}

TEST_F(VfsTree, CaseKeepingMode)
{
    put("Mixed/Name.Txt", "k");
    ASSERT_TRUE(scan(VFS_MODE_KEEPCASE));
    VfsEntry* e = vfs_FindEntry("mixed/NAME.txt");
    ASSERT_NE(e, nullptr);
    // This mode changes only the stored spelling; lookups still ignore case.
    EXPECT_STREQ(e->name, "Name.Txt");
    EXPECT_EQ(contents("MIXED/name.txt"), "k");
}

TEST_F(VfsTree, MissingRootLeavesNoTree)
{
    // After a failed start, lookups and opens must cope with a null root and answer null.
    EXPECT_EQ(vfs_init((root + "/none").c_str(), VFS_MODE_UPPER), 0);
    EXPECT_EQ(vfs_Root(), nullptr);
    EXPECT_EQ(vfs_FindEntry("a"), nullptr);
    EXPECT_EQ(vfs_Tfopen("a", "rb"), nullptr);
}

} // namespace
