// Attaching and detaching the animations of props.
#include "units/d3_tools/d3t_anim.h"

#include <cstdio>
#include <strings.h>

#include "base/random.h"
#include "units/d3/d3_animfile.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objanim.h"

namespace {

// Attaches animations to props by file title and stops them by stream name. Attaching first tries
// a stream on the first mesh instance and falls back to an object animation when no stream starts;
// detaching walks the slots of that same instance. The caller's flags are translated here into the
// engine's play bits, with the loop flag tested after the stop flag so that it wins: 0x03 gives no
// D3AF_STOP.
int32_t modeBits(int32_t flags, int32_t easeBit)
{
    int32_t m = 0;
    if (flags & 0x02) m |= D3AF_STOP;
    if (flags & 0x01) m &= ~D3AF_STOP;
    if (flags & 0x04) m |= D3AF_BACKWARD;
    if (flags & 0x10) m |= D3AF_KEEP;
    if (flags & 0x20) m |= easeBit;
    return m;
}

}  // namespace

int d3t_AttachObjectAnim(D3SceneObject* o, const char* fileName, int32_t flags)
{
    if (!o || !fileName) return 0;
    char copy[256];
    std::snprintf(copy, sizeof copy, "%s", fileName);
    char title[64];
    std::snprintf(title, sizeof title, "%s", util_FileTitle(copy));
    // The load result is not tested here; if the stream is missing, d3_StartAnim decides whether
    // the fallback is taken.
    if (!d3_FindAnimStream(title)) d3_LoadAnimStream(fileName, title, 0);
    const int32_t play = modeBits(flags, D3AF_EASE);
    if (o->draw && d3_StartAnim(&o->draw->lod[0], title, play, 0, D3AS_ACTIVE)) return 1;
    D3ObjAnim* a = d3_LoadObjectAnim(title, o, 1);
    if (!a) return 0;
    a->playFlags |= modeBits(flags, D3AF_EASE);
    // The OR above can only add bits, so a D3AF_STOP already set on the loaded animation has to be
    // cleared separately for looping.
    if (flags & 0x01) a->playFlags &= ~D3AF_STOP;
    // The start position follows the direction now set.
    d3_ObjAnimStart(a);
    return 1;
}

int d3t_DetachObjectAnim(D3SceneObject* o, const char* name)
{
    if (!o || !name || !o->draw) return 1;
    D3MeshInstance* inst = &o->draw->lod[0];
    // The walk goes on after a match, since several slots may carry the same name.
    for (D3AnimSlot& slot : inst->slots) {
        if (!slot.stream || strcasecmp(slot.stream->name, name) != 0) continue;
        // Stopped by the slot's own stream name, so "walk" also stops "Walk".
        char own[64];
        std::snprintf(own, sizeof own, "%s", slot.stream->name);
        d3_StopAnim(inst, own);
    }
    d3_InvalidateObject(o, 1);
    return 1;
}

int d3t_DetachAllObjectAnims(D3SceneObject* o)
{
    if (!o || !o->draw) return 1;
    D3MeshInstance* inst = &o->draw->lod[0];
    for (D3AnimSlot& slot : inst->slots) {
        if (!slot.stream) continue;
        char own[64];
        std::snprintf(own, sizeof own, "%s", slot.stream->name);
        d3_StopAnim(inst, own);
    }
    d3_InvalidateObject(o, 1);
    return 1;
}
