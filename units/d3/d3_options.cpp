// Engine options, the mesh reload, flicker switch, suspension and device reset.
#include "units/d3/d3_options.h"

#include <cstdio>
#include <cstring>

#include "base/display.h"
#include "base/timebase.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floor.h"
#include "units/d3/d3_floorlight.h"
#include "units/d3/d3_lights.h"
#include "units/d3/d3_particles.h"
#include "units/d3/d3_shadows.h"
#include "units/d3/d3_sky.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_view.h"

namespace {

// Runs fn in every set-up universe other than the current one (selected quietly),
// then selects the current one again with its active camera.
template <class Fn>
void inOtherUniverses(Fn fn)
{
    // The index and the camera are read before the loop, because every selection inside it changes
    // what counts as current.
    const int current = d3_CurrentUniverse;
    D3SceneObject* camera = d3_ActiveCamera;
    for (int n = 0; n < D3_UNIVERSES; n++) {
        if (n == current || !d3_Universes[n].first) continue;
        d3_SelectUniverse(n, 1);
        fn();
    }
    d3_SelectUniverse(current, 1);
    // A camera that was null at the start is not put back, and nothing is called when the
    // selection has already brought the right one.
    if (camera && camera != d3_ActiveCamera) d3_SetActiveCamera(camera);
}

// State passed through the void pointer of d3_ForEachObject, whose callbacks capture nothing. The
// first walk fills total, the second advances done.
struct Reload {
    int kind;
    int total, done;
    TsProgress progress;
};

bool takesPart(const D3SceneObject* o, int kind)
{
    return o->draw && o->draw->lod[0].stock && o->ownerKind == kind;
}

// The mesh name without a detail ending "_0", "_1" (exactly) or "_S" (any case).
void cutDetailEnding(const char* name, char* out, size_t size)
{
    std::snprintf(out, size, "%s", name);
    const size_t n = std::strlen(out);
    // A name of two characters or fewer stays whole, so "_0" is not cut to nothing. "tree_0"
    // becomes "tree", while "tree_2" is kept.
    if (n <= 2) return;
    const char* end = out + n - 2;
    if (end[0] == '_' && (end[1] == '0' || end[1] == '1' || end[1] == 'S' || end[1] == 's')) out[n - 2] = 0;
}

// Works on d3_Work, so on the selected universe alone; d3_DeviceReleaseAll calls it directly for
// the current one and through inOtherUniverses for the rest.
void releaseUniverseResources()
{
    d3fl_ReleaseBuffers(d3_Work.floor);
    d3sky_ReleaseBuffers(d3_Work.sky);
    d3s_ReleaseAllShadows();
}

// The device's default states and the caches that mirror them, after a reset.
void restoreDeviceStates()
{
    // The copy must be taken before d3d_ResetCaches, as the texture reduction, anisotropic and
    // w-buffer settings are put back from it.
    const D3dStateCache kept = d3d_StateCache;
    d3d_ResetCaches();
    d3d_StateCache.textureReduction = kept.textureReduction;
    d3d_StateCache.anisotropic = kept.anisotropic;
    d3d_InitRenderStates(&d3d_RenderFlags);
    d3d_SetZBufferMode(kept.wBuffer);
    const D3View& v = d3_View;
    // The stored half angle is doubled to the full vertical angle. A zero height falls back to an
    // aspect of 1 instead of dividing by it.
    d3d_SetViewProjection(2.0f * v.halfAngleV, v.height != 0.0f ? v.width / v.height : 1.0f, v.width, v.height, v.x,
                          v.y, v.nearZ, v.farZ);
    d3l_DisableAll();
    for (int i = 0; i < d3l_SlotCount; i++) d3l_Slots[i].light = nullptr;
}

}  // namespace

void d3_SetOptions(int detail, int ignored, int textureReduction, int shadowCount, TsProgress progress)
{
    (void)ignored;
    // Shadows go first in every universe, then the shared targets and cache. Only then does the
    // base size change, so the new targets are created with the new size.
    d3s_ReleaseAllShadows();
    inOtherUniverses([] { d3s_ReleaseAllShadows(); });
    d3s_ReleaseRenderTargets();
    d3s_ReleaseCache();
    d3d_RenderFlags.flags = uint8_t((d3d_RenderFlags.flags & ~0x1c) | (shadowCount > 0 ? 0x04 : 0));
    // Clamped to 0 through d3s_MaxSize: with a maximum of 256, 512 gives 256 and -1 gives 0.
    d3s_BaseSize = shadowCount <= 0 ? 0 : (shadowCount < d3s_MaxSize ? shadowCount : d3s_MaxSize);
    d3s_CreateRenderTargets();
    d3_SetDetailOption(uint8_t(detail));
    if (textureReduction != d3_TextureReduction) {
        d3_TextureReduction = textureReduction;
        d3d_StateCache.textureReduction = uint8_t(textureReduction);
        ts_ReloadAll(progress);
    }
}

void d3_ReloadTextures(uint32_t mask, int kind, TsProgress progress)
{
    // Two walks with the same filter: the first only counts, so that the total is known when the
    // first progress call is made.
    Reload r = {kind, 0, 0, progress};
    d3_ForEachObject(nullptr, nullptr, mask, [](D3SceneObject* o, void* user) -> int8_t {
        Reload* r = static_cast<Reload*>(user);
        if (takesPart(o, r->kind)) r->total++;
        return 1;
    }, &r);
    d3_ForEachObject(nullptr, nullptr, mask, [](D3SceneObject* o, void* user) -> int8_t {
        Reload* r = static_cast<Reload*>(user);
        if (!takesPart(o, r->kind)) return 1;
        // Called before done goes up, so three objects report 0, 1 and 2 of 3.
        if (r->progress) r->progress(0, r->done, r->total);
        r->done++;
        // The name is copied out before d3_FreeObjectData, since it is reached through the draw
        // data being freed.
        char name[64];
        cutDetailEnding(o->draw->lod[0].stock->name, name, sizeof name);
        d3_FreeObjectData(o);
        // When the load gives null no new draw data is added, but the object is still invalidated
        // and the walk goes on.
        if (D3StockMesh* s = d3io_LoadStockNoRef(name, name)) {
            d3_AddObjectDrawData(o);
            if (o->draw) d3io_AttachStock(o, &o->draw->lod[0], s->name);
        }
        d3_InvalidateObject(o, 0);
        return 1;
    }, &r);
    ts_ReloadAll(progress);
    d3fl_Refresh(1);
}

void d3_SetFlickerLights(int on)
{
    // Switching on takes only plain lights whose name starts with a lower-case 'r'; switching off
    // turns back every flicker light the walk meets, whatever its name.
    d3_ForEachObject(nullptr, nullptr, D3M_LIGHT | D3M_FLICKER, [](D3SceneObject* o, void* user) -> int8_t {
        const bool on = *static_cast<int*>(user) != 0;
        if (on && o->type == D3_LIGHT && o->name[0] == 'r') {
            o->type = o->realType = D3_FLICKER;
            o->timeWord = int32_t(tb_Tick.load());
            d3_InvalidateObject(o, 0);
        } else if (!on && o->type == D3_FLICKER) {
            o->type = o->realType = D3_LIGHT;
            d3_InvalidateObject(o, 0);
        }
        return 1;
    }, &on);
    d3fl_Refresh(1);
}

int d3_SuspendUniverse(int flags)
{
    if (d3_Work.floor) d3fl_ReleaseBuffers(d3_Work.floor);
    d3_Work.suspend = flags;
    return 1;
}

int d3_ResumeUniverse(int flags)
{
    if (d3_Work.floor) d3fl_RestoreBuffers(d3_Work.floor);
    // The new value comes from the argument alone: flags 1 leaves 2, and flags 3 leaves 0.
    d3_Work.suspend = ~flags & 3;
    if ((flags & 3) == 3 && !d3_Work.floor && d3_ShadowMap) d3sm_Build(d3_ShadowMap, nullptr);
    return 1;
}

bool d3_DeviceReleaseAll()
{
    d3par_ReleaseBuffer();
    // Every release comes before dd_Reset, because Direct3D refuses to reset a device while
    // resources in the default pool still exist.
    for (D3StockMesh* s = d3io_FirstStock(); s; s = s->next) d3_ReleaseAnimMesh(s);
    releaseUniverseResources();
    inOtherUniverses(releaseUniverseResources);
    d3s_ReleaseRenderTargets();
    d3s_ReleaseCache();
    dd_ReleaseFont();
    dd_Reset();
    if (dd_DeviceState() != DD_DEVICE_READY) return false;
    dd_CreateFont();
    // The states come back before the buffers are rebuilt, and only on a device that reports
    // ready.
    restoreDeviceStates();
    d3par_RestoreBuffer();
    d3fl_RestoreBuffers(d3_Work.floor);
    d3sky_RestoreBuffers(d3_Work.sky);
    d3s_CreateRenderTargets();
    inOtherUniverses([] {
        if (d3_Work.floor) {
            d3fl_RestoreBuffers(d3_Work.floor);
            d3fl_Refresh(1);
        }
        d3sky_RestoreBuffers(d3_Work.sky);
    });
    // Refreshes the current universe's floor; inOtherUniverses has selected that universe again by
    // now.
    d3fl_Refresh(1);
    return true;
}
