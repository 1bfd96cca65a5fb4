#include "units/d3/d3_objanim.h"

#include "base/memory.h"

D3ObjAnim* d3_FreeObjectAnim(D3SceneObject* object)
{
    if (!object || !object->anim) return nullptr;
    m_free(object->anim->keys);
    m_free(object->anim);
    object->anim = nullptr;
    return nullptr;
}
