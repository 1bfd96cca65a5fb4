// One frame of the top panel (inside a building with its ground plan and
// markers) and of the tooltip step (a building tooltip held) over a full
// model: 768 persons and 10 244 objects, 5000 of them money below the player.
// Target: under 0.2 ms a frame, on a recording device (the interface's share).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "base/display.h"
#include "base/input.h"
#include "base/memory.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "bench/support/bench_main.h"
#include "hud/hud_hooks.h"
#include "hud/hud_ids.h"
#include "hud/hud_panel.h"
#include "hud/hud_tooltip.h"
#include "platform/paths.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/form_writer.h"
#include "tests/support/headless_device.h"
#include "tests/support/hud_panel_gfx.h"
#include "tests/support/proto_writer.h"
#include "tests/support/tiny_town.h"
#include "hud/lc_hud_hooks.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_textures.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"

namespace {

// A function-static Scene is built on the first benchmark call: it writes its own graphics, form
// and ground plan files under /tmp, opens the 2D layer and the file system on them, fills the
// person and object tables, then opens the panel and a tooltip. Nearly all of its results are
// global state that the timed loop reads, so the order of the constructor's steps matters. The
// loop then repeats the panel update and the tooltip update on that unchanged model. The benchmark
// is skipped with an error unless the constructor reached its last line with a tooltip open.
constexpr int W = 640, H = 480;
// Set once by Scene and handed to the interface through the interior hook, so it must be filled
// before the panel is opened.
GebaeudeInst* s_interior = nullptr;

GebaeudeInst* interior() { return s_interior; }
int32_t panelMode(int) { return 1; }

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write, and so that an
    // error in flushing the buffer also counts as failure.
    return std::fclose(f) == 0 && ok;
}

bool writeBmp(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb)
{
    return bmpw_WriteRgb(path, w, h, rgb);
}

// Every failed step returns early from the constructor and leaves ok false.
struct Scene {
    HeadlessDevice device;
    std::string dir;
    bool ok = false;

    Scene()
    {
        // The last argument 0 keeps a driver that the environment already names.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        m_Init(100000);
        if (!device.open({.title = "hud panel bench", .width = W, .height = H}))
            return;
        // The device pointer is moved: afterwards the global holds it and the wrapper holds null.
        d3d_Device = device.dev;
        device.dev = nullptr;
        dd_CurrentMode = {W, H, 0, D8FMT_X8R8G8B8};
        d3d_ResetCaches();
        d3d_InitRenderStates(&d3d_DefaultRenderFlags);
        dir = "/tmp/hud_panel_bench_" + std::to_string(getpid()) + "/";
        // Parents come before their children; the empty entry makes the root folder itself.
        for (const char* sub : {"", "gfx", "gfx/bmp", "gfx/bmp/groundplans", "forms", "forms/tooltip"})
            path_MakeDir((dir + sub).c_str());
        if (!writeFile(dir + "gfx/gui.gfx", hpg_Build(W, H)))
            return;
        std::vector<FormwWindow> ws(5);
        for (int i = 1; i < 5; ++i)
            ws[i].flags = 16;
        if (!writeFile(dir + "forms/tooltip/ToolTip_Gebaeude.form", formw_Build(2, ws)))
            return;
        // The plan and its map: a marker row every 8 rows.
        std::vector<uint8_t> pic(104 * 110 * 3, 100), map(104 * 110 * 3, 0);
        // Rows 0, 8 up to 104 give 14 markers, their colours cycling through three entries. For y
        // = 16 the white pixel starts at byte (16 * 104 + 20) * 3 = 5052 and the coloured one,
        // entry 2, follows at 5055.
        for (int y = 0; y < 110; y += 8) {
            std::memset(&map[(size_t(y) * 104 + 20) * 3], 255, 3);
            std::memcpy(&map[(size_t(y) * 104 + 21) * 3], hud_MarkerColours[(y / 8) % 3], 3);
        }
        if (!writeBmp(dir + "gfx/bmp/groundplans/riss_PLANHAUS.bmp", 104, 110, pic) ||
            !writeBmp(dir + "gfx/bmp/groundplans/riss_PLANHAUS_C.bmp", 104, 110, map))
            return;
        tb_Tick.store(1);
        // The 3D engine's texture table, with the black the interface's fades draw.
        ts_Init(64, 1);
        ts_CreateEntry("BLACK", 4, D8FMT_A8R8G8B8, 0, 127, 0, 0, 0);
        if (!d2_Open(nullptr, W, H, dir.c_str(), "gui.gfx") || !vfs_init(dir.c_str(), VFS_MODE_UPPER))
            return;

        // The prototypes are changed before tt_OpenModel takes them. The name PLANHAUS of building
        // 60 matches the riss_PLANHAUS pictures written above.
        ProtoFiles protos = ProtoFiles::stocked();
        protos.setObj(19, 2, "STUBE");
        protos.setObj(21, 2, "KAMMER");
        protos.setObj(20, 6, "KELLERRAUM");
        protos.setGeb(60, 18, "PLANHAUS");
        for (int r : {19, 21, 20})
            protos.addPart(60, r);
        TinyTown town;
        if (!tt_OpenModel(protos) || !tt_Build(&town, 3))
            return;
        while (gm_NewSpieler(NPC, -1, -1, 30, nullptr, 0, 0, 0) != GM_NO_SPIELER) {
        }
        AktSpieler = town.spieler;
        s_interior = gm_NewGebaeude(60, town.spieler);
        const int32_t player = SpielerTab[town.spieler].id;
        std::snprintf(CityTab[0].name, sizeof CityTab[0].name, "%s", HPG_CITY);
        init_StadtIndex = 0;
        // Alternates prototypes 1 and 2, and ends early if no object can be made.
        for (int i = 0; i < 5000 && gm_NewObjekt(player, 1 + (i & 1), 3); ++i) {
        }
        // Takes up whatever room is left in the object table, so it has to run after the money is
        // placed.
        while (gm_NewObjekt(town.markt->id, 2, 1)) {
        }
        Jetzt = GameTime{2, 13, 45, 0};
        lc_HudHooks.interior = interior;
        hud_TurnHooks.setting = panelMode;
        hud_OpenTopPanel(HUD_G_PANEL_A);
        hud_UpdateTopPanel(1, 0);
        hud_UpdateTopPanel(2, 0x100);
        plyshp_QueueLength = 0;
        d2_HintGraphic = 1063 + 41;
        d2_ObjectUnderMouse = -1;
        in_Mouse.rdrag = 1;
        hud_UpdateTooltip();
        // A negative form means no tooltip opened, and the loop would then time an idle step.
        ok = hud_Tooltip.form >= 0;
    }
};

void PanelAndTooltipFrame(benchmark::State& state)
{
    // Static, because the library may call this function several times with growing iteration
    // counts, and the scene should be built once.
    static Scene scene;
    if (!scene.ok) {
        state.SkipWithError("scene not built");
        return;
    }
    for (auto _ : state) {
        hud_UpdateTopPanel(2, 0x2100);
        hud_UpdateTooltip();
        // Drops whatever a frame has queued, so that each pass starts with an empty queue.
        plyshp_QueueLength = 0;
        benchmark::DoNotOptimize(hud_Top.moneyText);
    }
    // The rate divides by the seconds and the inversion turns it over: 10000 frames in 1 s give 10
    // per second, inverted 0.1 ms a frame.
    state.counters["ms/frame"] =
        benchmark::Counter(double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(PanelAndTooltipFrame);

}  // namespace

OST_BENCH_MAIN();
