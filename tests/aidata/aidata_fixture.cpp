/*
 * Builds the disk folder, prototype tables and file system each test runs on, and resets the
 * program-wide tables after it. Damaged inputs are assembled in a byte vector by the fx_ builders
 * and stored with put.
 */
#include "tests/aidata/aidata_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "ai/ai_data_file.h"
#include "base/vfs.h"
#include "politics/ahm_tables.h"
#include "politics/hmt_tables.h"
#include "tests/base_io/log_capture.h"
#include "tools/writers/proto_writer.h"
#include "world/gm_proto.h"

void AiDataTest::SetUp()
{
    logcap_Open();
    dir = logcap_FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir + "data");
    ASSERT_TRUE(ProtoFiles::standard().write(dir + "data/"));
    ASSERT_EQ(gm_Init((dir + "data/").c_str()), GM_INIT_OK);
    vfs_init(dir.c_str(), VFS_MODE_KEEPCASE);
    // Drops the messages of the set-up, so a test's log checks see only its own.
    logcap_Take();
}

void AiDataTest::TearDown()
{
    // These tables are global and would otherwise leak into the next test.
    am_ClearMethods();
    ahm_Free();
    ahm_Offers = AhmOfferDeck{};
    ahm_SetIniPath(nullptr);
    ahm_SetSeedClock(nullptr);
    hmt_Free();
    hmt_SetIniPath(nullptr);
    vfs_exit(0);
    gm_Exit();
}

void AiDataTest::put(const char* path, const std::vector<uint8_t>& bytes)
{
    VfsFile* f = vfs_Tfopen(path, "wbn");
    ASSERT_NE(f, nullptr) << path;
    // An empty vector still creates the file; writing one item of size 0 would not count as 1.
    if (!bytes.empty()) {
        ASSERT_EQ(vfs_fwrite(bytes.data(), bytes.size(), 1, f), 1);
    }
    ASSERT_EQ(vfs_fclose(f), 0);
}

void AiDataTest::putText(const std::string& rel, const std::string& text)
{
    std::ofstream out(dir + rel, std::ios::binary | std::ios::trunc);
    out << text;
}

void fx_U32(std::vector<uint8_t>& b, uint32_t v)
{
    // Low byte first: 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; i++)
        b.push_back(uint8_t(v >> (8 * i)));
}

void fx_F32(std::vector<uint8_t>& b, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    fx_U32(b, u);
}

void fx_Bytes(std::vector<uint8_t>& b, const void* p, size_t n)
{
    const auto* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
}
