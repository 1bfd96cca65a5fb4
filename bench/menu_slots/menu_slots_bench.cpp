// The load menu's slot filling over 16 whole savegames (listing, sorting,
// opening each file and reading its header with the thumbnail).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/options_slots.h"
#include "base/vfs.h"
#include "bench/support/bench_main.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "tests/support/save_writer.h"
#include "world/main_savestate.h"

namespace {

// Writes 16 savegames into a temporary folder, reopens the file system on it and then times
// opt_FillSlots on the same slot array again and again. The folder is removed once the loop is
// done.
void BM_FillSlots16(benchmark::State& state)
{
    cmt_Open();
    const std::string root = pw_TempFolder("menuslots");
    std::filesystem::create_directories(root + "Gamedata/saves");
    vfs_init(root.c_str(), VFS_MODE_UPPER);
    for (int slot = 0; slot < 16; ++slot) {
        SvwFile f(LS_VERSION);
        f.standard(LS_FLAG_RUNNING);
        // Gives each file a different byte, so the 16 are not identical.
        f.b[106] = uint8_t(slot);
        const std::string name = slot == 0 ? "AUTOSAVE" : slot == 1 ? "QUICKSAVE"
                                                                    : "ZELME_SAVEGAME_" + std::to_string(slot);
        if (!f.save("Gamedata/saves/" + name + ".SAV")) {
            state.SkipWithError("could not write the savegames");
            return;
        }
    }
    // Reopened after the last write, so the timed loop works on a file system that was opened with
    // all the files in place.
    vfs_exit(0);
    vfs_init(root.c_str(), VFS_MODE_UPPER);
    main_InstallSaveStateHooks();
    static OptSaveSlot slots[OPT_SLOTS];
    int placed = 0;
    for (auto _ : state) {
        opt_FillSlots(0, -1, slots, OPT_LIST_ROOM, "gamedata/saves");
        // Reset in each pass, so the counter reports the last pass and not a sum.
        placed = 0;
        for (const OptSaveSlot& s : slots)
            placed += s.hasSave;
        benchmark::DoNotOptimize(placed);
    }
    state.counters["slots"] = placed;
    vfs_exit(0);
    // With an error code passed in, a failed removal does not throw.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_FillSlots16)->Unit(benchmark::kMillisecond);

}  // namespace
OST_BENCH_MAIN();
