// Reading every member of a 20 MB archive through the file system, against
// the same bytes read with the zip reader alone.
#include <benchmark/benchmark.h>

#include <unzip.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/memory.h"
#include "base/vfs.h"
#include "tests/support/zip_writer.h"

namespace {

constexpr int kMembers = 80;
constexpr size_t kMemberSize = 256 * 1024; // 80 x 256 KB = 20 MB

struct Archive {
    std::string dir;
    std::string path;
    std::vector<std::string> names;
    Archive()
    {
        dir = fixture::makeTempDir("bench");
        path = dir + "/BENCH.BIN";
        std::vector<fixture::ZipMember> members;
        uint32_t x = 12345;
        for (int i = 0; i < kMembers; i++) {
            fixture::ZipMember m;
            m.name = "DATA/MEMBER" + std::to_string(i) + ".DAT";
            m.data.resize(kMemberSize);
            for (size_t j = 0; j < kMemberSize; j++) {
                x = x * 1103515245u + 12345u;
                // Half text-like runs, half noise: compresses about as game data does.
                m.data[j] = (j & 64) ? static_cast<char>('a' + (j / 7) % 26) : static_cast<char>(x >> 16);
            }
            names.push_back("BENCH/" + m.name);
            members.push_back(std::move(m));
        }
        fixture::writeZip(path, members);
    }
    ~Archive() { fixture::removeTree(dir); }
};

Archive& archive()
{
    static Archive a;
    return a;
}

void noExit() {}

void BM_VfsReadAll(benchmark::State& state)
{
    Archive& a = archive();
    err_Open(noExit, nullptr, nullptr, ERR_UNMATCHED);
    m_Init(48000);
    vfs_init(a.dir.c_str(), VFS_MODE_UPPER);
    std::vector<char> buf(65536);
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& n : a.names) {
            VfsFile* f = vfs_Tfopen(n.c_str(), "rb");
            int r;
            while ((r = vfs_fread(buf.data(), 1, buf.size(), f)) > 0)
                total += static_cast<size_t>(r);
            vfs_fclose(f);
        }
        if (total != kMembers * kMemberSize)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMembers * kMemberSize);
    vfs_exit(1);
    m_Shutdown();
    err_Close();
}

void BM_MinizipReadAll(benchmark::State& state)
{
    Archive& a = archive();
    std::vector<char> buf(65536);
    for (auto _ : state) {
        size_t total = 0;
        unzFile uf = unzOpen64(a.path.c_str());
        for (int rc = unzGoToFirstFile(uf); rc == UNZ_OK; rc = unzGoToNextFile(uf)) {
            unzOpenCurrentFile(uf);
            int r;
            while ((r = unzReadCurrentFile(uf, buf.data(), static_cast<unsigned>(buf.size()))) > 0)
                total += static_cast<size_t>(r);
            unzCloseCurrentFile(uf);
        }
        unzClose(uf);
        if (total != kMembers * kMemberSize)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMembers * kMemberSize);
}

BENCHMARK(BM_MinizipReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VfsReadAll)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
