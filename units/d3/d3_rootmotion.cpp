#include "units/d3/d3_rootmotion.h"

#include "units/d3/d3_animstream.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_transform.h"

namespace {

bool validFrame(const D3AnimSlot* slot, int frame)
{
    return slot && slot->stream && frame >= 0 && frame < slot->stream->frameCount;
}

}  // namespace

void d3_ApplyRootMotion(D3SceneObject* object, D3AnimSlot* slot, int fromFrame, int toFrame, int32_t mode)
{
    if (!object || !validFrame(slot, fromFrame) || !validFrame(slot, toFrame)) return;
    const D3AnimFrame& a = slot->stream->frames[fromFrame];
    const D3AnimFrame& b = slot->stream->frames[toFrame];
    if (mode & 1) {
        const D3Vector d = {b.rootPosition.x - a.rootPosition.x, b.rootPosition.y - a.rootPosition.y,
                            b.rootPosition.z - a.rootPosition.z};
        D3Vector r;
        d3_RotateVector(&d, &object->matrix, &r);
        D3Vector p = {object->position.x + r.x, object->position.y + r.y, object->position.z + r.z};
        d3_SetPosition(object, &p);
    }
    if (mode & 2) {
        D3Vector e = {object->rotation.x + b.rootRotation.x - a.rootRotation.x,
                      object->rotation.y + b.rootRotation.y - a.rootRotation.y,
                      object->rotation.z + b.rootRotation.z - a.rootRotation.z};
        d3_SetRotation(object, &e);
    }
}

// Least form: the tracked frame and time move on; the travel comes with the next engine issue.
void d3_TrackRootMotion(D3SceneObject* object, D3AnimSlot* slot, int32_t time, int frame, int32_t mode)
{
    (void)object;
    (void)mode;
    if (!slot) return;
    slot->rootRef = frame;
    slot->rootTime = time;
}

// Least form: where the object stands now.
void d3_PredictRootPosition(D3SceneObject* object, D3AnimSlot* slot, int frame, int32_t time, D3Vector* out)
{
    (void)slot;
    (void)frame;
    (void)time;
    if (!out) return;
    *out = {0.0f, 0.0f, 0.0f};
    if (!object) return;
    *out = {object->position.x + object->offset.x, object->position.y + object->offset.y,
            object->position.z + object->offset.z};
}

// Least form: no child bound yet.
void d3_ResetObjectAnim(D3SceneObject* object)
{
    if (!object || !object->draw) return;
    for (D3AnimSlot& slot : object->draw->lod[0].slots)
        if (slot.stream)
            for (uint8_t& b : slot.points) b = 0xff;
}

// Least form: children keep their poses.
void d3_PlaceAttachedChildren(D3SceneObject* object) { (void)object; }
