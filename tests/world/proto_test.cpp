// Loading the prototype files and the producer table.
#include "tests/world/model_fixture.h"

#include "base/memory.h"
#include "tests/support/proto_writer.h"

#include <cstdio>
#include <filesystem>

namespace {

// Each test begins with no prototypes loaded and a folder of its own. The test writes its
// prototype files there, spoiled or whole, and hands that folder to gm_Init, so what it then sees
// comes from its own files.
class ProtoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mt_CaptureWarnings();
        tt_OpenModel();     // starts the memory table
        // Unloading comes after opening the model, so that a later gm_ProtsLoaded can only answer
        // for the test's own gm_Init.
        gm_Exit();
        folder = pw_TempFolder("proto");
    }
    // This also runs after a refused load and after tests that have already called gm_Exit, so
    // gm_Exit has to accept a model with nothing loaded.
    void TearDown() override { gm_Exit(); }
    std::string folder;
};

TEST_F(ProtoTest, LoadsTheStandardSet)
{
    ASSERT_TRUE(ProtoFiles::standard().write(folder));
    ASSERT_EQ(gm_Init(+folder.c_str()), GM_INIT_OK);
    EXPECT_TRUE(gm_ProtsLoaded());
    // Two flagged rooms (kinds 2 and 6) and a flagged 253 add exactly 2 to the stored 1.
    EXPECT_EQ(+lpGebaeudePROT[PW_G_WOHNSITZ].raeume, 3);
    EXPECT_EQ(gm_GetObjektProt("karren_gross"), PW_KARREN_GROSS);
    // The bare word is no match for the longer names that begin with it. 0 is the answer for an
    // unknown name.
    EXPECT_EQ(gm_GetObjektProt("KARREN"), 0);
    EXPECT_EQ(gm_GetGebaeudeProt("marktplatz"), PW_G_MARKT);
    // Sized for the whole building table, so the list fits even if one category held every
    // prototype.
    int list[GM_MAX_GEBPROT];
    ASSERT_EQ(gm_ListGebaeudeProtOfKategorie(7, list), 3);
    EXPECT_EQ(list[0], 20);
    EXPECT_EQ(list[2], 22);
    EXPECT_TRUE(gm_IsStufenObjekt(PW_HOLZ));
    EXPECT_TRUE(gm_IsStufenObjekt(PW_TISCH));
    EXPECT_FALSE(gm_IsStufenObjekt(PW_BRETT));
    // A number far beyond the object table has to answer false instead of reading past its end.
    EXPECT_FALSE(gm_IsStufenObjekt(5000));
}

TEST_F(ProtoTest, ProducerFollowsTheRelativeSizeInTheProducingCategory)
{
    ASSERT_TRUE(ProtoFiles::standard().write(folder));
    ASSERT_EQ(gm_Init(+folder.c_str()), GM_INIT_OK);
    // Indexed by production group: group 6 is made by building 41, and 0 means that no building
    // makes the group. The table by article, checked below, falls back on this one.
    EXPECT_EQ(KategorieHersteller[6], 41);
    EXPECT_EQ(KategorieHersteller[13], 0);
    // Wood is a part of all three smithies: the smallest size wins.
    EXPECT_EQ(HerstellerGebaeude[PW_HOLZ], 41);
    // Grain is a part of the largest smithy only: the largest joinery.
    EXPECT_EQ(HerstellerGebaeude[PW_KORN], 43);
    // Boards (group 7 -> 50, a run of two) listed in the smallest joinery.
    EXPECT_EQ(HerstellerGebaeude[PW_BRETT], 50);
    // Listed nowhere: the group's producer, 0 for a group without one.
    EXPECT_EQ(HerstellerGebaeude[PW_STEIN], 0);
}

TEST_F(ProtoTest, ShortFileOfWholeRecordsLoadsWithZeroRest)
{
    // The two lengths cut A_Geb.dat and A_Obj.dat, and -1 leaves a file whole. Here the object
    // file ends after 400 full records, numbers 0 to 399, so the small cart is still read and the
    // later number must come out as zeros.
    ASSERT_TRUE(ProtoFiles::standard().write(folder, -1, 400 * sizeof(ObjektProt)));
    ASSERT_EQ(gm_Init(+folder.c_str()), GM_INIT_OK);
    EXPECT_EQ(+lpObjektePROT[PW_KARREN_KLEIN].art, 29);
    EXPECT_EQ(+lpObjektePROT[PW_KARRENGROESSE].art, 0);
    EXPECT_EQ(+lpObjektePROT[PW_KARRENGROESSE].name[0], 0);
}

TEST_F(ProtoTest, BadFilesAreRefusedWithALogLine)
{
    // spoil changes the records in memory before they are written; the byte lengths cut the
    // written files afterwards. A case uses one or the other, so each refusal has a single cause.
    struct Case {
        const char* what;
        void (*spoil)(ProtoFiles&);
        long gebBytes, objBytes;
        int code;
        const char* log;
    };
    // The cuts fall inside a record: 88 * 589 - 10 = 51822 bytes ends 10 bytes short of the 88th
    // building, and 30 * 65 + 7 = 1957 bytes ends 7 bytes into object 30. A cut between records is
    // accepted, as the test above shows.
    const Case cases[] = {
        {"cut record", [](ProtoFiles&) {}, 88 * 589 - 10, -1, GM_INIT_BAD_AGEB, "A_Geb.dat is truncated"},
        {"cut object", [](ProtoFiles&) {}, -1, 30 * 65 + 7, GM_INIT_BAD_AOBJ, "A_Obj.dat is truncated"},
        {"part 32767", [](ProtoFiles& p) { p.addPart(PW_G_HAUS, 0x7FFF, false); }, -1, -1, GM_INIT_BAD_AGEB,
         "names object prototype 32767"},
        {"part 732", [](ProtoFiles& p) { p.geb[50].teile[63] = 732; }, -1, -1, GM_INIT_BAD_AGEB,
         "names object prototype 732"},
        {"requirement", [](ProtoFiles& p) { p.geb[PW_G_HAUS].bedingung[0][1] = 900; }, -1, -1,
         GM_INIT_BAD_AGEB, "requires object prototype 900"},
        {"part count", [](ProtoFiles& p) { p.geb[PW_G_HAUS].teileAnzahl = 65; }, -1, -1, GM_INIT_BAD_AGEB,
         "part count of 65"},
        {"group 25", [](ProtoFiles& p) { p.obj[PW_HOLZ].gruppe = 25; }, -1, -1, GM_INIT_BAD_AOBJ,
         "production group 25"},
        {"ingredient", [](ProtoFiles& p) { p.obj[PW_BRETT].zutat[0] = 5000; }, -1, -1, GM_INIT_BAD_AOBJ,
         "names ingredient 5000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a line logged by an earlier case could satisfy the log checks of this one.
        mt_Messages().clear();
        // A new standard set for each case keeps the spoiled records from adding up.
        ProtoFiles p = ProtoFiles::standard();
        c.spoil(p);
        std::string dir = pw_TempFolder("bad");
        ASSERT_TRUE(+p.write(dir, c.gebBytes, c.objBytes));
        EXPECT_EQ(gm_Init(+dir.c_str()), c.code);
        EXPECT_TRUE(mt_Logged(c.log));
        EXPECT_TRUE(mt_Logged("no prototypes loaded"));
        // Nothing half-loaded is left behind and the model refuses to work.
        EXPECT_FALSE(gm_ProtsLoaded());
        EXPECT_EQ(lpObjektePROT, nullptr);
        // With the tables gone, creating and finding must answer null and 0 and not read a
        // prototype.
        EXPECT_EQ(gm_NewGebaeude(PW_G_HAUS, 0xFFFF), nullptr);
        EXPECT_EQ(gm_FindById(nullptr, nullptr, nullptr, 1), 0);
        // The memory group may never have been opened; if it exists, it must hold no block, so a
        // refused load has given back what it took.
        const MGroup* g = m_FindGroup("f3_gm:");
        EXPECT_TRUE(!g || +g->curBlocks == 0);
    }
}

TEST_F(ProtoTest, MissingFilesGiveTheirCodes)
{
    // Both files are missing here, and the code names the building file, so that one is reported
    // first.
    EXPECT_EQ(gm_Init(+folder.c_str()), GM_INIT_NO_AGEB);
    EXPECT_TRUE(mt_Logged("A_Geb.dat not found"));
    ProtoFiles p = ProtoFiles::standard();
    ASSERT_TRUE(+p.write(folder));
    // Now only the object file is missing. Success with the building file alone must not count as
    // loaded.
    std::remove((folder + "A_Obj.dat").c_str());
    EXPECT_EQ(gm_Init(+folder.c_str()), GM_INIT_NO_AOBJ);
    EXPECT_FALSE(gm_ProtsLoaded());
    // Twice in a row, after a failed load: unloading must be repeatable.
    gm_Exit();
    gm_Exit();
}

TEST_F(ProtoTest, FolderWithWindowsSeparatorsAndOtherCase)
{
    std::string dir = pw_TempFolder("case");
    std::filesystem::create_directories(dir + "Data");
    ProtoFiles p = ProtoFiles::standard();
    ASSERT_TRUE(+p.write(dir + "Data/"));
    // Only this file changes its spelling. A_Obj.dat keeps its own, so one load has to find both a
    // differing and an exact name.
    std::filesystem::rename(dir + "Data/A_Geb.dat", dir + "Data/a_geb.DAT");
    // The folder on disk is "Data" with a slash, and the model is given "data" with a backslash.
    // Both the separator and the case have to be resolved for the load to succeed.
    std::string win = dir + "data\\";
    EXPECT_EQ(gm_Init(+win.c_str()), GM_INIT_OK);
}

} // namespace
