// The generator's AI and history files: the same bytes from every run, each read
// back through the game's reader, and a bad source named with its file and line.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ai/ai_data_file.h"
#include "base/vfs.h"
#include "politics/ahm_tables.h"
#include "politics/hmt_tables.h"
#include "tests/aidata/aidata_fixture.h"
#include "tools/demodata/dd_parts.h"
#include "tools/demodata/dd_source.h"
#include "world/gm_proto.h"

namespace fs = std::filesystem;

namespace {

const char* const kFiles[] = {"gamedata/ai/ai_data_2.dfn", "gamedata/ai/alchemy.dfn", "gamedata/ai/historical.dfn"};

// A file that cannot be opened gives an empty string, which is why callers check for emptiness.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Generated : public AiDataTest {
protected:
    void SetUp() override
    {
        AiDataTest::SetUp();
        // The generator opens its own tables and file system on the output folder.
        vfs_exit(0);
        gm_Exit();
        src = dir + "src";
        fs::create_directories(src + "/tables");
        // Works on a copy of the sources, so a test can overwrite one with bad text and leave the
        // project's own untouched.
        for (const auto& e : fs::directory_iterator(std::string(OST_DATA_SOURCES) + "/tables"))
            fs::copy_file(e.path(), src + "/tables/" + e.path().filename().string());
    }

    // The prototype tables go out first; the AI files are written into the same folder after them.
    void generate(const std::string& out)
    {
        fs::create_directories(out);
        dd_WriteTables(src, out);
        dd_WriteAiData(src, out);
    }

    std::string src;
};

TEST_F(Generated, TwoRunsGiveTheSameBytesAndEveryFileReadsBack)
{
    generate(dir + "a");
    generate(dir + "b");
    // The check for emptiness comes first because two missing files would compare as equal.
    for (const char* f : kFiles) {
        const std::string a = readFile(dir + "a/" + f);
        EXPECT_FALSE(a.empty()) << f;
        EXPECT_EQ(a, readFile(dir + "b/" + f)) << f;
    }

    // The prototype tables are opened by their data folder, the file system by the output folder
    // above it. Both were closed in SetUp, and the object lookup by name further down needs the
    // prototypes.
    ASSERT_EQ(gm_Init((dir + "a/data/").c_str()), GM_INIT_OK);
    vfs_init((dir + "a").c_str(), VFS_MODE_KEEPCASE);
    ASSERT_EQ(am_LoadMethods(), 1);
    // Starts at 1 because slot 0 belongs to no method.
    for (int id = 1; id < AM_METHOD_SLOTS; id++) {
        EXPECT_EQ(am_Methods[id].id, id);
        EXPECT_NE(am_Methods[id].shortTerm[0].desire, AM_NO_DESIRE) << "method " << id << " has no effect";
        EXPECT_NE(am_Methods[id].flags, 0u) << id;
    }
    EXPECT_STREQ(am_Methods[9].name, "Bestechung");

    ASSERT_EQ(ahm_Load(0), 1);
    EXPECT_EQ(ahm_PrototypAnzahl, 8);
    EXPECT_EQ(ahm_RezeptAnzahl, 5);
    // An alchemist stores an object number, not a recipe index, so each number must lead to an
    // existing recipe.
    for (int32_t i = 0; i < ahm_PrototypAnzahl; i++)
        EXPECT_NE(ahm_GetRezept(ahm_Prototypen[i].rezept), nullptr) << i;
    EXPECT_EQ(ahm_GetRezept(gm_GetObjektProt("KERZEN"))->faktor1, 0.5f);

    ASSERT_EQ(hmt_Init(), 0);
    EXPECT_EQ(hmt_Lists.count38, 4);
    EXPECT_EQ(hmt_Lists.count39, 4);
    EXPECT_EQ(hmt_State[HMT_NEXT_38], 0);
    // Identifiers run on across both offices: the four persons of office 38 take 0 to 3, so office
    // 39 begins at 4.
    EXPECT_EQ(hmt_State[HMT_NEXT_39], 4);
    EXPECT_EQ(hmt_Lists.p38[0].begin, 1400);
}

TEST_F(Generated, BadSourcesAreNamedWithFileAndLine)
{
    struct Case {
        const char* file;
        const char* text;
        const char* where;
    };
    const Case cases[] = {
        {"tables/ai_methods.txt", "1 \"A\" short=MUT:1\n", "tables/ai_methods.txt:1: short: unknown desire 'MUT'"},
        {"tables/ai_methods.txt", "# x\n1 \"A\" long=GELD:1,GELD:2,GELD:3,GELD:4,GELD:5\n", "tables/ai_methods.txt:2:"},
        {"tables/ai_methods.txt", "1 \"A\"\n1 \"B\"\n", "tables/ai_methods.txt:2: method 1 given twice"},
        {"tables/ai_methods.txt", "1 \"A\" short=GELD:1\n", "tables/ai_methods.txt:0: method 2 is missing"},
        {"tables/alchemy_data.ini", "[MAIN_PLAYER_SPECS]\nNUM_OF_PLAYER_PROTOTYPES=0\n", "tables/alchemy_data.ini:0:"},
        {"tables/historical.ini", "[main]\nkcnt=1\n", "tables/historical.ini:0:"},
    };
    const std::string original = readFile(std::string(OST_DATA_SOURCES) + "/tables/ai_methods.txt");
    for (const Case& c : cases) {
        // Puts every source back first, so that each case has exactly one bad file. Overwriting
        // must be allowed because SetUp has already copied them.
        for (const auto& e : fs::directory_iterator(std::string(OST_DATA_SOURCES) + "/tables"))
            fs::copy_file(e.path(), src + "/tables/" + e.path().filename().string(),
                          fs::copy_options::overwrite_existing);
        std::ofstream(src + "/" + c.file, std::ios::binary | std::ios::trunc) << c.text;
        const std::string out = dir + "out";
        fs::remove_all(out);
        fs::create_directories(out);
        // Stays outside the try block: the tables must still be written, and the refusal has to
        // come from the AI data step.
        dd_WriteTables(src, out);
        try {
            dd_WriteAiData(src, out);
            ADD_FAILURE() << c.where << ": accepted";
        } catch (const DdError& e) {
            EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
        }
        // SetUp closed the prototype tables, so any still loaded here would have been left open by
        // the failed run, and the next case would start with them.
        EXPECT_FALSE(gm_ProtsLoaded()) << c.where;
    }
    EXPECT_FALSE(original.empty());
}

}  // namespace
