/*
 * Sets up the town scene for a test, gives it box-shaped buildings, and reads drawn frames back as
 * pixels. SetUp layers the town and the program's install over the base fixture, and TearDown
 * undoes this before handing back to the base. A picture stays locked from a successful picture()
 * until endPicture(), and pixel() reads from that locked memory.
 */
#include "tests/wiring_icons/wiring_fixture.h"

#include <filesystem>
#include <vector>

#include "app/spine_install.h"
#include "base/display.h"
#include "characters/d3_model_bind.h"
#include "platform/d3dx.h"
#include "tests/support/command_layer.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"
#include "world/f3_bind.h"
#include "world/gm_hooks.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

void WiringTown::SetUp()
{
    // The command layer first: it starts the allocator once per process.
    cmt_Open();
    CharTest::SetUp();
    // Saved before the first ASSERT: a failed one leaves SetUp early, but TearDown still runs and
    // writes these values back.
    for (int i = 0; i < 3; i++) {
        ambient_[i] = d3d_AmbientColor[i];
        d3d_AmbientColor[i] = 255.0f;
    }
    ASSERT_TRUE(tt_OpenModel());
    main_InstallAll();
    if (!gm_Hooks.text)
        gm_Hooks.text = tt_Text;
    ASSERT_TRUE(tt_Build(&town, 4711));
    AktSpieler = town.spieler;
}

void WiringTown::TearDown()
{
    endPicture();
    ch_DeleteAll();
    gm_Exit();
    d3mb_Remove();
    for (int i = 0; i < 3; i++)
        d3d_AmbientColor[i] = ambient_[i];
    CharTest::TearDown();
}

D3StockMesh* WiringTown::box(const char* name, D3Vector lo, D3Vector hi, uint32_t argb)
{
    D3TextureEntry* tex = frame_Texture((std::string("*") + name).c_str(), argb, 0xff);
    const FrameBox b = {lo, hi, 0};
    return frame_BoxMesh(name, &b, 1, &tex, 1);
}

D3SceneObject* WiringTown::building(GebaeudeInst* g, float x, float z, float height, uint32_t argb)
{
    // The id keeps mesh names apart, so two buildings can differ in height and colour: id 7 gives
    // "haus_7".
    const std::string stock = std::string("haus_") + std::to_string(g->id);
    box(stock.c_str(), {-40, 0, -30}, {40, height, 30}, argb);
    D3SceneObject* group = d3_SpawnObject(D3_GROUP, "gebaeude");
    d3_LinkObject(group);
    d3_SetPosition3f(group, x, 0, z);
    anim_Mesh("modell", stock.c_str(), {0, 0, 0}, group);
    f3_NameSceneNode(d3mb_Handle(group), g, F3_GEBAEUDE);
    return group;
}

bool WiringTown::put(const std::string& relative, const std::string& text)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(root + relative).parent_path(), ec);
    return write(relative, std::vector<uint8_t>(text.begin(), text.end()));
}

bool WiringTown::picture(const char* file)
{
    // Gives back the previous frame's surface first, because GetBackBuffer overwrites back_.
    endPicture();
    d3_Render();
    if (d3d_Device->GetBackBuffer(0, 0, &back_) != D8_OK || !back_)
        return false;
    if (dx_SaveSurfaceToBMP(file, back_) != D8_OK)
        return false;
    return back_->LockRect(&lock_, nullptr, D8LOCK_READONLY) == D8_OK;
}

uint32_t WiringTown::pixel(int x, int y) const
{
    if (!back_ || x < 0 || y < 0 || x >= width() || y >= height())
        return 0xDEADBEEF;
    // Pitch counts bytes per row and a pixel takes four, so (10, 2) starts at 2 * Pitch + 40. The
    // mask drops alpha, leaving 0xRRGGBB.
    return d8_PixelToArgb(back_->Format(), static_cast<const uint8_t*>(lock_.pBits) + y * lock_.Pitch + x * 4) &
           0xffffffu;
}

void WiringTown::endPicture()
{
    // Makes repeated calls harmless, so picture() and TearDown can call this whether or not a test
    // already did.
    if (!back_)
        return;
    back_->UnlockRect();
    back_->Release();
    back_ = nullptr;
}

bool WiringTown::centre(D3SceneObject* o, int* x, int* y)
{
    int32_t r[4];
    if (d3_ObjectToScreen(o, r) != 1)
        return false;
    *x = (r[0] + r[2]) / 2;
    *y = (r[1] + r[3]) / 2;
    return true;
}

// Channel 0 is red, 1 green, 2 blue. A lead of exactly margin passes: 0x2040f0 leads in blue by
// 176 over green.
bool wt_Leads(uint32_t rgb, int channel, int margin)
{
    const int c[3] = {int((rgb >> 16) & 255), int((rgb >> 8) & 255), int(rgb & 255)};
    for (int i = 0; i < 3; i++)
        if (i != channel && c[channel] < c[i] + margin)
            return false;
    return true;
}
