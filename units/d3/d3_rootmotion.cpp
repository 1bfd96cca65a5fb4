// Root motion of animation slots (per loop and continuous, with the
// prediction that stops a walk on its target), carried objects, and the
// children that hang on attachment points.
#include "units/d3/d3_rootmotion.h"

#include <cstring>

#include "units/d3/d3_animstream.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_transform.h"

namespace {

// Moves objects by what their animation streams record: root travel goes to the object itself,
// point poses go to a carried object or to attached children. Poses between two frames come from
// the slot's cur, next and time. Continuous root motion keeps a reference frame and time in the
// slot, which tracking advances and prediction only reads. Carrying likewise keeps its state in
// the slot between steps. For animated meshes, d3_ResetObjectAnim must have listed the points in
// use before d3_PlaceAttachedChildren can place anything on them.
bool validFrame(const D3AnimSlot* slot, int frame)
{
    return slot && slot->stream && slot->stream->frames && frame >= 0 && frame < slot->stream->frameCount;
}

// Needs a stream with at least one frame. Since an index past the end gives the last frame, the
// segment that starts at the last frame has no travel.
inline int clampFrame(const D3AnimStream* s, int i)
{
    if (i < 0) return 0;
    return i >= s->frameCount ? s->frameCount - 1 : i;
}

// Never below 1, because the result is used as a divisor.
inline float dur(const D3AnimStream* s, int i)
{
    const int32_t d = s->frames[clampFrame(s, i)].duration;
    return float(d > 0 ? d : 1);
}

inline D3Vector sub(const D3Vector& a, const D3Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline D3Vector add(const D3Vector& a, const D3Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline D3Vector scale(const D3Vector& a, float f) { return {a.x * f, a.y * f, a.z * f}; }

D3Vector root(const D3AnimStream* s, int i) { return s->frames[clampFrame(s, i)].rootPosition; }

// Root travel of segment i (to frame i + 1), the fraction f of it.
D3Vector segment(const D3AnimStream* s, int i, float f) { return scale(sub(root(s, i + 1), root(s, i)), f); }

// Travel from (frame e, time g) to (frame, time), in the stream's space.
D3Vector travel(const D3AnimStream* s, int e, int32_t g, int frame, int32_t time)
{
    D3Vector d = {0.0f, 0.0f, 0.0f};
    // Adds the rest of the starting segment, the whole segments between, and the begun part of the
    // last one. From frame 2 at time 30 to frame 4 at time 10, with durations of 40, that is a
    // quarter of segment 2, all of segment 3 and a quarter of segment 4.
    if (e < frame) {
        d = add(d, segment(s, e, 1.0f - float(g) / dur(s, e)));
        for (int k = e + 1; k < frame; k++) d = add(d, segment(s, k, 1.0f));
        d = add(d, segment(s, frame, float(time) / dur(s, frame)));
    } else if (e == frame) {
        // Within one frame only the time difference counts; it is negative, and moves back, when
        // time is below g.
        d = add(d, segment(s, frame, float(time - g) / dur(s, frame)));
    } else {
        // Wrapped below the reference: only the part of the new segment.
        d = add(d, segment(s, frame, float(time) / dur(s, frame)));
    }
    return d;
}

// Root travel is stored in the stream's space, so it is turned by the object's matrix before it is
// added to a position.
D3Vector rotated(const D3SceneObject* o, const D3Vector& v)
{
    D3Vector r;
    d3_RotateVector(&v, &o->matrix, &r);
    return r;
}

// Blends element by element, so between two different rotations the result is generally not a pure
// rotation itself.
void lerpMatrix(const D3Matrix& a, const D3Matrix& b, float t, D3Matrix* out)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) out->m[i][j] = a.m[i][j] + t * (b.m[i][j] - a.m[i][j]);
}

// How far the slot has gone from cur to next: time 15 of a duration of 60 gives 0.25. Clamped, so
// a time past the frame's end holds the next pose rather than overshooting it.
float slotFraction(const D3AnimSlot* slot)
{
    float t = float(slot->time) / dur(slot->stream, slot->cur);
    if (!(t >= 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    return t;
}

// Visits direct children only; one with an empty attachment name hangs on no point and is skipped.
template <class F>
void eachChildOn(D3SceneObject* o, const char* name, F f)
{
    for (D3SceneObject* c = o->child; c; c = c->next)
        if (c->draw && c->draw->attachment[0] && std::strcmp(c->draw->attachment, name) == 0) f(c);
}

}  // namespace

// Bit 0 of mode applies the travel between the two frames, bit 1 the change of rotation. The
// travel is turned by the matrix before the rotation is set, so it follows the facing the object
// had on entry. Both frames must exist; unlike in the other functions they are not clamped.
void d3_ApplyRootMotion(D3SceneObject* object, D3AnimSlot* slot, int fromFrame, int toFrame, int32_t mode)
{
    if (!object || !validFrame(slot, fromFrame) || !validFrame(slot, toFrame)) return;
    const D3AnimFrame& a = slot->stream->frames[fromFrame];
    const D3AnimFrame& b = slot->stream->frames[toFrame];
    if (mode & 1) {
        const D3Vector p = add(object->position, rotated(object, sub(b.rootPosition, a.rootPosition)));
        d3_SetPosition(object, &p);
    }
    if (mode & 2) {
        const D3Vector e = add(object->rotation, sub(b.rootRotation, a.rootRotation));
        d3_SetRotation(object, &e);
    }
}

void d3_TrackRootMotion(D3SceneObject* object, D3AnimSlot* slot, int32_t time, int frame, int32_t mode)
{
    if (!slot || !slot->stream || !slot->stream->frames || slot->stream->frameCount < 1) return;
    if (frame == slot->rootRef && time == slot->rootTime) return;
    if ((mode & 1) && object) {
        const D3Vector d = travel(slot->stream, clampFrame(slot->stream, slot->rootRef), slot->rootTime,
                                  clampFrame(slot->stream, frame), time);
        const D3Vector p = add(object->position, rotated(object, d));
        d3_SetPosition(object, &p);
    }
    // The reference advances even when the mode or a null object suppresses the move. Otherwise
    // the skipped travel would be added in one jump the next time movement is on.
    slot->rootRef = frame;
    slot->rootTime = time;
}

// Changes neither the object nor the slot, so it can be asked repeatedly before d3_TrackRootMotion
// makes the move. The result includes the object's offset, and without a usable stream it is
// simply where the object stands now.
void d3_PredictRootPosition(D3SceneObject* object, D3AnimSlot* slot, int frame, int32_t time, D3Vector* out)
{
    if (!out) return;
    *out = {0.0f, 0.0f, 0.0f};
    if (!object) return;
    const D3Vector here = add(object->position, object->offset);
    *out = here;
    if (!slot || !slot->stream || !slot->stream->frames || slot->stream->frameCount < 1) return;
    const D3AnimStream* s = slot->stream;
    // Without continuous motion the interpolated root position itself is added, not a difference
    // from a reference; frame and time are not used in this case.
    if (!s->continuousRoot) {
        const float t = slotFraction(slot);
        const D3Vector a = root(s, slot->cur), b = root(s, slot->next);
        const D3Vector r = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
        *out = add(here, rotated(object, r));
        return;
    }
    if (frame == slot->rootRef && time == slot->rootTime) return;
    *out = add(here, rotated(object, travel(s, clampFrame(s, slot->rootRef), slot->rootTime, clampFrame(s, frame), time)));
}

void d3_StepCarriedObject(D3SceneObject* owner, D3AnimSlot* slot)
{
    if (!slot || !slot->stream || !slot->stream->frames) return;
    // A negative carryFirst, carryEnd or carryPoint, or a null carried object, means that the slot
    // carries nothing.
    if (slot->carryFirst < 0 || slot->carryEnd < 0 || slot->carryPoint < 0 || !slot->carried) return;
    if (slot->cur < slot->carryFirst) return;
    const D3AnimStream* s = slot->stream;
    if (slot->cur < slot->carryEnd) {
        if (slot->carryPoint >= 4) return;
        // The start position is taken once, on the first step inside the range from carryFirst up
        // to but not including carryEnd.
        if (!(slot->state & D3AS_CARRYING)) {
            slot->state |= D3AS_CARRYING;
            slot->carryStart = slot->carried->position;
        }
        const int j = slot->carryPoint;
        const float t = slotFraction(slot);
        const D3Vector a = s->frames[clampFrame(s, slot->cur)].pointPoses[j][0];
        const D3Vector b = s->frames[clampFrame(s, slot->next)].pointPoses[j][0];
        const D3Vector p = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
        const D3Vector d = sub(s->frames[clampFrame(s, slot->carryFirst)].pointPoses[j][0], p);
        D3Vector w = d;
        if (owner) d3_DirToWorld(owner, &d, &w);
        const D3Matrix& m = slot->carried->matrix;
        const D3Vector local = {w.x * m.m[0][0] + w.y * m.m[1][0] + w.z * m.m[2][0],
                                w.x * m.m[0][1] + w.y * m.m[1][1] + w.z * m.m[2][1],
                                w.x * m.m[0][2] + w.y * m.m[1][2] + w.z * m.m[2][2]};
        // Worked out from carryStart on every step instead of adding to the last position, so
        // rounding does not build up and a skipped step loses nothing.
        const D3Vector pos = add(slot->carryStart, local);
        d3_SetPosition(slot->carried, &pos);
    } else if (slot->state & D3AS_CARRYING) {
        // Clearing the object and setting the indices to -1 makes later calls stop at the check
        // above, so a carry runs once until it is set up again. The object stays where the last
        // step put it.
        slot->state &= ~D3AS_CARRYING;
        slot->carried = nullptr;
        slot->carryFirst = slot->carryEnd = slot->carryPoint = -1;
    }
}

void d3_ResetObjectAnim(D3SceneObject* object)
{
    if (!object || !object->draw) return;
    for (D3AnimSlot& slot : object->draw->lod[0].slots) {
        if (!slot.stream) continue;
        // 0xff marks an unused entry; d3_PlaceAttachedChildren skips it because it is not below 4.
        for (uint8_t& b : slot.points) b = 0xff;
        int taken = 0;
        const int count = slot.stream->pointCount < 4 ? slot.stream->pointCount : 4;
        // Lists the stream points on which a direct child hangs, so that only those are blended
        // later. Two children on one point enter its index twice and use up two of the four
        // places.
        for (int j = 0; j < count && taken < 4; j++)
            for (D3SceneObject* c = object->child; c && taken < 4; c = c->next)
                if (c->draw && c->draw->attachment[0] && std::strcmp(c->draw->attachment, slot.stream->points[j]) == 0)
                    slot.points[taken++] = uint8_t(j);
    }
}

void d3_PlaceAttachedChildren(D3SceneObject* object)
{
    if (!object || !object->draw || !object->child) return;
    D3MeshInstance& inst = object->draw->lod[0];
    const D3StockMesh* stock = inst.stock;
    if (!stock) return;
    const int restCount = stock->pointCount < 4 ? stock->pointCount : 4;
    // Without animation the children take the stock mesh's rest pose for their point, and the
    // first point of that name wins. A child whose name matches none keeps its position and
    // rotation.
    if (!inst.animated) {
        for (D3SceneObject* c = object->child; c; c = c->next) {
            if (!c->draw || !c->draw->attachment[0]) continue;
            for (int i = 0; i < restCount; i++)
                if (std::strcmp(stock->points[i].name, c->draw->attachment) == 0) {
                    d3_SetPosition(c, &stock->points[i].position);
                    d3_SetRotation(c, &stock->points[i].rotation);
                    break;
                }
        }
        return;
    }
    // One entry per point name, gathered over all slots. Streams may number their points
    // differently, so slots are matched by name and not by index.
    struct Entry {
        const char* name;
        D3Vector position;
        D3Matrix sum;
        int count;
    } entries[4];
    int used = 0;
    for (const D3AnimSlot& slot : inst.slots) {
        const D3AnimStream* s = slot.stream;
        if (!s || !s->frames || s->frameCount < 1) continue;
        bool seen[4] = {false, false, false, false};
        for (uint8_t j : slot.points) {
            // seen keeps a point listed twice from being blended twice within one slot.
            if (j >= 4 || j >= s->pointCount || seen[j]) continue;
            seen[j] = true;
            const char* name = s->points[j];
            const float t = slotFraction(&slot);
            const D3AnimFrame& fc = s->frames[clampFrame(s, slot.cur)];
            const D3AnimFrame& fn = s->frames[clampFrame(s, slot.next)];
            const D3Vector a = fc.pointPoses[j][0], b = fn.pointPoses[j][0];
            const D3Vector p = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
            // Pose element 0 is the position and element 1 the Euler angles. The angles are
            // blended as matrices, since interpolating 350 and 10 degrees directly would pass
            // through 180.
            D3Matrix ma, mb, m;
            d3_EulerToMatrix(&fc.pointPoses[j][1], &ma);
            d3_EulerToMatrix(&fn.pointPoses[j][1], &mb);
            lerpMatrix(ma, mb, t, &m);
            const float w = slot.weight;
            Entry* e = nullptr;
            for (int k = 0; k < used; k++)
                if (std::strcmp(entries[k].name, name) == 0) e = &entries[k];
            if (!e) {
                if (used == 4) continue;
                D3Vector rest = {0.0f, 0.0f, 0.0f};
                for (int i = 0; i < restCount; i++)
                    if (std::strcmp(stock->points[i].name, name) == 0) {
                        rest = stock->points[i].position;
                        break;
                    }
                e = &entries[used++];
                e->name = name;
                // The first slot pulls the position from the rest pose by its weight, and each
                // later slot pulls from the result so far, so slot order matters. From rest 0, a
                // pose of 10 at weight 1 gives 10, and then a pose of 20 at weight 0.25 gives
                // 12.5. A name missing from the stock starts from zero.
                e->position = add(rest, scale(sub(p, rest), w));
                e->sum = m;
                e->count = 1;
            } else {
                e->position = add(e->position, scale(sub(p, e->position), w));
                for (int r = 0; r < 4; r++)
                    for (int c = 0; c < 4; c++) e->sum.m[r][c] += m.m[r][c];
                e->count++;
            }
        }
    }
    for (int k = 0; k < used; k++) {
        Entry& e = entries[k];
        // The rotation is the plain mean of the slots' matrices; the weights affect the position
        // only.
        D3Matrix m = e.sum;
        for (auto& row : m.m)
            for (float& v : row) v /= float(e.count);
        D3Vector angles;
        d3_MatrixToEuler(&m, &angles);
        eachChildOn(object, e.name, [&](D3SceneObject* c) {
            d3_SetPosition(c, &e.position);
            d3_SetRotation(c, &angles);
        });
    }
}

// Only the first four points are searched, the range the other functions here accept. The -1 for
// no match is also what d3_StepCarriedObject takes as no carry point.
int d3_FindStreamPoint(const D3AnimStream* stream, const char* name)
{
    if (!stream || !name || stream->frameCount < 1 || !stream->frames) return -1;
    for (int j = 0; j < stream->pointCount && j < 4; j++)
        if (std::strcmp(stream->points[j], name) == 0) return j;
    return -1;
}
