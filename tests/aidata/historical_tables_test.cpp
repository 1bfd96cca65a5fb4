// The historical persons: historical.ini compiled into historical.dfn, read back
// into the two lists at engine start, refused with both lists empty when damaged.
#include <cstring>
#include <string>

#include "base/vfs.h"
#include "politics/hmt_tables.h"
#include "tests/aidata/aidata_fixture.h"
#include "tests/base_io/log_capture.h"

namespace {

class Historical : public AiDataTest {
protected:
    // The path is set after the base SetUp, which is what chooses the folder.
    void SetUp() override
    {
        AiDataTest::SetUp();
        hmt_SetIniPath((dir + "historical.ini").c_str());
    }

    // Builds the binary file: magic, both counts, then 44 bytes for each person (identifier,
    // begin, end, two names of 16 bytes). The pcnt persons of office 39 come first and take the
    // lower identifiers, the reverse of what the compiled INI gives.
    std::vector<uint8_t> dfn(int32_t pcnt, int32_t kcnt)
    {
        std::vector<uint8_t> b;
        fx_U32(b, HMT_DFN_MAGIC);
        fx_U32(b, uint32_t(pcnt));
        fx_U32(b, uint32_t(kcnt));
        for (int32_t i = 0; i < pcnt + kcnt; i++) {
            fx_U32(b, uint32_t(i));
            fx_U32(b, uint32_t(1400 + i));
            fx_U32(b, uint32_t(1410 + i));
            char names[32];
            std::memset(names, 'a' + i % 26, sizeof names);     // no NUL in either name
            fx_Bytes(b, names, sizeof names);
        }
        return b;
    }
};

// The k_ sections become office 38 and the p_ sections office 39. "Sechzehn Zeichen" has 16
// characters, one more than fits beside the terminator; "FuenfzehnZeichn" has 15 and just fits.
// p_1 gives only a first name, to show the defaults.
const char kIni[] =
    "[main]\nkcnt=2\npcnt=3\n"
    "[k_0]\nbegin=1400\nvname=Ansgar\nnname=von Eschenau\nend=1409\n"
    "[k_1]\nbegin=1409\nvname=Dietmar\nnname=Sechzehn Zeichen\nend=1500\n"
    "[p_0]\nbegin=1401\nvname=Benedikt\nnname=Wolkenstein\nend=1412\n"
    "[p_1]\nvname=Clemens\n"
    "[p_2]\nbegin=1430\nvname=FuenfzehnZeichn\nnname=X\nend=1600\n";

TEST_F(Historical, CompiledIniReadsBackInFileOrder)
{
    putText("historical.ini", kIni);
    ASSERT_EQ(hmt_CreateBinaryFile(), 0);
    ASSERT_EQ(hmt_Init(), 0);
    ASSERT_EQ(hmt_Lists.count38, 2);
    ASSERT_EQ(hmt_Lists.count39, 3);
    const hmt_Person& k1 = hmt_Lists.p38[1];
    EXPECT_EQ(k1.id, 1);
    EXPECT_EQ(k1.begin, 1409);
    EXPECT_EQ(k1.end, 1500);
    EXPECT_STREQ(k1.nname, "Sechzehn Zeiche");   // cut to 15
    // The office-39 entries continue the identifiers after the office-38 ones.
    EXPECT_EQ(hmt_Lists.p39[0].id, 2);
    EXPECT_STREQ(hmt_Lists.p39[0].vname, "Benedikt");
    EXPECT_EQ(hmt_Lists.p39[1].begin, -1);        // defaults
    EXPECT_EQ(hmt_Lists.p39[1].end, -1);
    EXPECT_STREQ(hmt_Lists.p39[1].nname, "");
    EXPECT_STREQ(hmt_Lists.p39[2].vname, "FuenfzehnZeichn");

    EXPECT_EQ(hmt_State[HMT_CURRENT_39], -1);
    // The next person is held as an identifier, not a list index: the first of office 39 has
    // identifier 2. -1 stands for none.
    EXPECT_EQ(hmt_State[HMT_NEXT_39], 2);
    EXPECT_EQ(hmt_State[HMT_CURRENT_38], -1);
    EXPECT_EQ(hmt_State[HMT_NEXT_38], 0);
    EXPECT_EQ(hmt_State[HMT_SPECIAL_INDEX], -1);

    int32_t office = 0;
    // Identifiers 0 and 1 are in office 38 and 2 to 4 in office 39, so 4 is entry 2 of the second
    // list and 5 is past the end.
    EXPECT_EQ(hmt_FindPerson(4, &office), &hmt_Lists.p39[2]);
    EXPECT_EQ(office, 39);
    EXPECT_EQ(hmt_FindPerson(1, &office), &hmt_Lists.p38[1]);
    EXPECT_EQ(office, 38);
    EXPECT_EQ(hmt_FindPerson(5, &office), nullptr);

    hmt_Free();
    EXPECT_EQ(hmt_Lists.count38 + hmt_Lists.count39, 0);
    EXPECT_EQ(hmt_Lists.p39, nullptr);
    EXPECT_EQ(hmt_State[HMT_NEXT_39], -1);
    EXPECT_EQ(hmt_State[HMT_NEXT_38], -1);
}

TEST_F(Historical, CompilerReadsTheIniBesideTheProgram)
{
    // Without a set path the compiler falls back to its default place.
    hmt_SetIniPath(nullptr);
    putText("../historical.ini", kIni);      // the log folder is the program's folder
    EXPECT_EQ(hmt_CreateBinaryFile(), 0);
    EXPECT_EQ(hmt_Load(&hmt_Lists), 0);
    EXPECT_EQ(hmt_Lists.count39, 3);
    // This file lies outside the test's own folder, so it is removed here to keep other tests from
    // reading it.
    std::remove((logcap_Dir() + "historical.ini").c_str());
}

TEST_F(Historical, CompilerRefusesEmptyCounts)
{
    // A missing pcnt is refused like a zero one, and one bad count is enough even when the other
    // is valid.
    for (const char* main : {"kcnt=0\npcnt=3\n", "kcnt=2\n", "kcnt=-1\npcnt=1\n", "kcnt=1\npcnt=1001\n"}) {
        putText("historical.ini", std::string("[main]\n") + main);
        EXPECT_EQ(hmt_CreateBinaryFile(), -1) << main;
        EXPECT_FALSE(vfs_Exists(HMT_DFN_FILE)) << main;
        EXPECT_TRUE(logcap_Has("hmt_CreateBinaryFile(): ")) << main;
    }
}

TEST_F(Historical, DamagedFilesLeaveBothListsEmpty)
{
    std::vector<uint8_t> magic = dfn(1, 1);
    magic[0] = 'S' + 1;
    std::vector<uint8_t> cut = dfn(2, 2);
    // The last 20 of the final record's 44 bytes go: the whole second name and the end of the
    // first.
    cut.resize(cut.size() - 20);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* log;
    };
    const Case cases[] = {
        {"wrong magic", magic, "wrong magic"},
        {"no office-39 persons", dfn(0, 2), "person count outside"},
        {"no office-38 persons", dfn(2, 0), "person count outside"},
        {"negative count", dfn(-3, 2), "person count outside"},
        {"too many", dfn(1001, 1), "person count outside"},
        {"cut in the last record", cut, "cut short"},
        {"cut in the counts", std::vector<uint8_t>(cut.begin(), cut.begin() + 6), "cut short"},
    };
    for (const Case& c : cases) {
        // A good file is loaded first, so empty lists afterwards show that the failed load cleared
        // them.
        put(HMT_DFN_FILE, dfn(1, 1));
        ASSERT_EQ(hmt_Init(), 0);       // lists held before
        put(HMT_DFN_FILE, c.bytes);
        logcap_Take();
        EXPECT_EQ(hmt_Init(), -1) << c.name;
        EXPECT_EQ(hmt_Lists.count38, 0) << c.name;
        EXPECT_EQ(hmt_Lists.count39, 0) << c.name;
        EXPECT_EQ(hmt_Lists.p38, nullptr) << c.name;
        // The state is reset together with the lists, so no identifier points at a person who is
        // gone.
        EXPECT_EQ(hmt_State[HMT_NEXT_38], -1) << c.name;
        EXPECT_EQ(hmt_State[HMT_NEXT_39], -1) << c.name;
        EXPECT_TRUE(logcap_Has(c.log)) << c.name;
    }
    // A missing file gives the same result as a damaged one, but with its own message.
    ASSERT_TRUE(vfs_Remove(HMT_DFN_FILE));
    EXPECT_EQ(hmt_Init(), -1);
    EXPECT_TRUE(logcap_Has("hmt_Load(): /gamedata/ai/historical.dfn cannot be opened"));
}

TEST_F(Historical, NamesWithoutTerminatorAreCutOnReading)
{
    // Person 0 goes to office 39, persons 1 and 2 to office 38. The second of office 38 therefore
    // begins in 1400 + 2, and the next identifier for that office is 1.
    put(HMT_DFN_FILE, dfn(1, 2));
    ASSERT_EQ(hmt_Init(), 0);
    // All 16 bytes were letters; the last one gives way to the terminator.
    EXPECT_EQ(std::strlen(hmt_Lists.p39[0].vname), 15u);
    EXPECT_EQ(std::strlen(hmt_Lists.p38[1].nname), 15u);
    EXPECT_EQ(hmt_Lists.p38[1].begin, 1402);
    EXPECT_EQ(hmt_State[HMT_NEXT_38], 1);
}

}  // namespace
