// Reading every member of a 20 MB archive through the file system, against
// the same bytes read with the zip reader alone: 80 large members, and 3,014 small ones in
// folders as the game's data holds them. The ratios and their goal are printed at the end.
#include <benchmark/benchmark.h>

#include <unzip.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/memory.h"
#include "base/vfs.h"
#include "bench/support/bench_main.h"
#include "tests/support/zip_writer.h"

namespace {

struct Shape {
    int members;
    size_t size;  // bytes of a member on average
    int folders;  // members spread over this many folders
};
constexpr Shape kLarge{80, 256 * 1024, 1};        // 80 x 256 KB = 20 MB
constexpr Shape kMany{3014, 7 * 1024, 60};        // 3,014 x about 7 KB = 21 MB

struct Archive {
    std::string dir;
    std::string path;
    std::vector<std::string> names;
    size_t total = 0;
    explicit Archive(const Shape& shape)
    {
        dir = fixture::makeTempDir("bench");
        path = dir + "/BENCH.BIN";
        std::vector<fixture::ZipMember> members;
        uint32_t x = 12345;
        for (int i = 0; i < shape.members; i++) {
            fixture::ZipMember m;
            std::string folder = shape.folders > 1 ? "DATA/F" + std::to_string(i % shape.folders) + "/" : "DATA/";
            m.name = folder + "MEMBER" + std::to_string(i) + ".DAT";
            // Sizes vary around the average, as files do.
            size_t size = shape.folders > 1 ? shape.size / 2 + (static_cast<size_t>(i) * 7919) % shape.size : shape.size;
            m.data.resize(size);
            for (size_t j = 0; j < size; j++) {
                x = x * 1103515245u + 12345u;
                // Half text-like runs, half noise: compresses about as game data does.
                m.data[j] = (j & 64) ? static_cast<char>('a' + (j / 7) % 26) : static_cast<char>(x >> 16);
            }
            total += size;
            names.push_back("BENCH/" + m.name);
            members.push_back(std::move(m));
        }
        fixture::writeZip(path, members);
    }
    ~Archive() { fixture::removeTree(dir); }
};

Archive& archive(int which)
{
    static Archive large(kLarge);
    static Archive many(kMany);
    return which ? many : large;
}

// One read of every member through the file system; bytes read.
size_t vfsReadAll(const Archive& a, std::vector<char>& buf)
{
    size_t total = 0;
    for (const std::string& n : a.names) {
        VfsFile* f = vfs_Tfopen(n.c_str(), "rb");
        int r;
        while ((r = vfs_fread(buf.data(), 1, buf.size(), f)) > 0)
            total += static_cast<size_t>(r);
        vfs_fclose(f);
    }
    return total;
}

// One read of every member with minizip alone, in the archive's order; bytes read.
size_t minizipReadAll(const Archive& a, std::vector<char>& buf)
{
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
    return total;
}

void vfsOpen(const Archive& a)
{
    m_Init(48000);
    vfs_init(a.dir.c_str(), VFS_MODE_UPPER);
}

void vfsClose()
{
    vfs_exit(1);
    m_Shutdown();
}

void BM_VfsReadAll(benchmark::State& state)
{
    Archive& a = archive(static_cast<int>(state.range(0)));
    vfsOpen(a);
    std::vector<char> buf(65536);
    for (auto _ : state) {
        size_t total = vfsReadAll(a, buf);
        if (total != a.total)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.total));
    state.SetLabel(std::to_string(a.names.size()) + " members");
    vfsClose();
}

void BM_MinizipReadAll(benchmark::State& state)
{
    Archive& a = archive(static_cast<int>(state.range(0)));
    std::vector<char> buf(65536);
    for (auto _ : state) {
        size_t total = minizipReadAll(a, buf);
        if (total != a.total)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.total));
    state.SetLabel(std::to_string(a.names.size()) + " members");
}

BENCHMARK(BM_MinizipReadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VfsReadAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The two sides in turn, best of seven each: the file system's time over minizip's.
double pairedRatio(const Archive& a, double* vfsMs, double* zipMs)
{
    using Clock = std::chrono::steady_clock;
    std::vector<char> buf(65536);
    vfsOpen(a);
    double bv = 1e9, bz = 1e9;
    for (int r = 0, rounds = bench_Quick() ? 1 : 7; r < rounds; r++) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(vfsReadAll(a, buf));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(minizipReadAll(a, buf));
        auto t2 = Clock::now();
        bv = std::min(bv, std::chrono::duration<double, std::milli>(t1 - t0).count());
        bz = std::min(bz, std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    vfsClose();
    *vfsMs = bv;
    *zipMs = bz;
    return bv / bz;
}

} // namespace

int main(int argc, char** argv)
{
    bench_Start(argv[0]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n");
    for (int which = 0; which < 2; which++) {
        const Archive& a = archive(which);
        double v, z;
        double ratio = pairedRatio(a, &v, &z);
        std::printf("%5zu members, %.1f MB: file system %.1f ms, minizip %.1f ms: %.2fx (goal 1.1x)\n",
                    a.names.size(), static_cast<double>(a.total) / 1e6, v, z, ratio);
    }
    return bench_End(0);
}
