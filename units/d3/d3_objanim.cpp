#include "units/d3/d3_objanim.h"

#include "base/memory.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_rootmotion.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_view.h"

D3ObjAnim* d3_FreeObjectAnim(D3SceneObject* object)
{
    if (!object || !object->anim) return nullptr;
    m_free(object->anim->keys);
    m_free(object->anim);
    object->anim = nullptr;
    return nullptr;
}

int d3_NextAnimFrame(int32_t playFlags, int32_t user, int32_t state, int current, int first, int last, int count)
{
    (void)user;
    (void)state;
    const int32_t mode = playFlags & 0xff00;
    if (mode & D3AF_BACKWARD) return current > first ? current - 1 : first + 1;
    if (current < last) return current + 1;
    if (mode & D3AF_STOP) return current + 1 < count - 1 ? current + 1 : count - 1;
    if (mode & D3AF_PINGPONG) return current - 1;
    return first;
}

int8_t d3_AnimateObject(D3SceneObject* object, uint32_t tick)
{
    if (!object) return 1;
    const int32_t t = int32_t(tick & 0x7fffffffu);
    int32_t elapsed = t - object->timeWord;
    object->timeWord = t;
    if (elapsed == 0) return 1;
    if (elapsed < 0) elapsed = 0;       // the clock went back: no step, only the pose
    if (D3DrawData* d = object->draw) {
        if (!(tick & 0x80000000u) && object->chosen && !(d->outcode & D3O_CULLED) && object->type == D3_MESH)
            ts_AnimateObjectTextures(object, uint32_t(t));
        for (int i = 0; i < d->levels && i < 3; i++) {
            D3MeshInstance* inst = &d->lod[i];
            if (!inst->animated) continue;
            for (D3AnimSlot& slot : inst->slots)
                if (slot.stream && (slot.state & D3AS_ACTIVE)) d3_StepAnimSlot(object, inst, &slot, elapsed);
        }
    }
    d3_PlaceAttachedChildren(object);
    return 1;
}
