// Key-frame animations of cameras and meshes: making them, their tangents,
// the step with its settle loop, and the per-object animation pass.
#include "units/d3/d3_objanim.h"

#include <cmath>
#include <cstring>

#include "base/memory.h"
#include "base/timebase.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_rootmotion.h"
#include "units/d3/d3_textures.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_view.h"

namespace {

inline int32_t mode(const D3ObjAnim* a) { return a->playFlags; }

// Duration of key i, with the index held inside the key array and the result at least 1. The
// callers divide by it and subtract it in the settle loop, where a zero would give a bad quotient
// or a loop that makes no progress.
inline int32_t dur(const D3ObjAnim* a, int i)
{
    if (i < 0) i = 0;
    if (i >= a->count) i = a->count - 1;
    const int32_t d = a->keys[i].duration;
    return d > 0 ? d : 1;
}

inline int nextKey(const D3ObjAnim* a, int current)
{
    int n = d3_NextAnimFrame(a->playFlags, a->user, a->state, current, 0, a->count - 1, a->count);
    if (n < 0) n = 0;
    if (n >= a->count) n = a->count - 1;
    return n;
}

inline D3Vector add(const D3Vector& a, const D3Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline D3Vector neg(const D3Vector& a) { return {-a.x, -a.y, -a.z}; }

D3Vector lerp(const D3Vector& a, const D3Vector& b, float s)
{
    return {(1.0f - s) * a.x + s * b.x, (1.0f - s) * a.y + s * b.y, (1.0f - s) * a.z + s * b.z};
}

D3Vector hermite(const D3Vector& p0, const D3Vector& p1, const D3Vector& m0, const D3Vector& m1, float s)
{
    return {d3_Hermite(p0.x, p1.x, m0.x, m1.x, s), d3_Hermite(p0.y, p1.y, m0.y, m1.y, s),
            d3_Hermite(p0.z, p1.z, m0.z, m1.z, s)};
}

// Counts one finished run in the low byte of the play flags. Zero stays zero and sets no stop, so
// the animation goes on repeating. A count of 3 becomes 2, and the next call makes it 1 and sets
// D3AF_STOP, so that the run then starting is the last.
void repeatDown(D3ObjAnim* a)
{
    int32_t count = a->playFlags & 0xff;
    if (count == 0) return;
    count--;
    a->playFlags = (a->playFlags & ~0xff) | count;
    if (count == 1) a->playFlags |= D3AF_STOP;
}

// The pose at the time the previous step reached.
void applyPose(D3SceneObject* o, const D3ObjAnim* a)
{
    const bool backward = mode(a) & D3AF_BACKWARD;
    const D3ObjKey& c = a->keys[a->cur];
    const D3ObjKey& x = a->keys[a->next];
    // A segment's duration is kept at its lower key, which is cur going forward and next going
    // backward, where time also counts down. From key 2 to key 1 with a duration of 30 and a time
    // of 24, s is 1 - 24/30 = 0.2.
    float s = backward ? 1.0f - float(a->time) / float(dur(a, a->next)) : float(a->time) / float(dur(a, a->cur));
    if (!std::isfinite(s)) s = 0.0f;
    if (!(mode(a) & D3AF_EASE)) {
        const D3Vector off = lerp(c.position, x.position, s);
        // A zero offset writes no position, so linear keys that only rotate leave the position as
        // others set it until the final pose of an ended animation, which writes it regardless.
        if (off.x != 0.0f || off.y != 0.0f || off.z != 0.0f) {
            const D3Vector p = add(a->basePosition, off);
            d3_SetPosition(o, &p);
        }
        const D3Vector r = add(a->baseRotation, lerp(c.rotation, x.rotation, s));
        d3_SetRotation(o, &r);
        return;
    }
    D3Vector p, r;
    if (!backward) {
        p = hermite(c.position, x.position, c.positionOut, c.positionIn, s);
        r = hermite(c.rotation, x.rotation, c.rotationOut, c.rotationIn, s);
    } else {
        // Both tangents of a segment are stored at its lower key: Out for its start, In for its
        // arrival at the upper key. Going backward that key is x, so the two swap places and
        // change sign.
        p = hermite(c.position, x.position, neg(x.positionIn), neg(x.positionOut), s);
        r = hermite(c.rotation, x.rotation, neg(x.rotationIn), neg(x.rotationOut), s);
    }
    p = add(a->basePosition, p);
    r = add(a->baseRotation, r);
    d3_SetPosition(o, &p);
    d3_SetRotation(o, &r);
}

void zero(D3Vector& v) { v = {0.0f, 0.0f, 0.0f}; }

// Turn at the last key of a ping-pong: the overshoot is dropped.
void turn(D3ObjAnim* a)
{
    // The lower key of the segment just finished; its duration times the way back. With 30 ticks
    // the backward run starts at 28. The settle loop sets next again afterwards from the new
    // direction.
    const int left = a->cur;
    a->playFlags |= D3AF_BACKWARD;
    a->cur = a->next;
    a->time = dur(a, left) - 2;
    if (a->time < 0) a->time = 0;
}

}  // namespace

D3ObjAnim* d3_FreeObjectAnim(D3SceneObject* object)
{
    if (!object || !object->anim) return nullptr;
    m_free(object->anim->keys);
    m_free(object->anim);
    object->anim = nullptr;
    return nullptr;
}

// The backward bit is tested first, then stop, then ping-pong; with none of them the range wraps.
// For frames 0 to 4 of 5, the frame after 4 is 4 with stop, 3 with ping-pong and 0 otherwise.
// Backward at the first frame gives first + 1, which can lie outside a range of one frame; nextKey
// clamps for that reason.
int d3_NextAnimFrame(int32_t playFlags, int32_t user, int32_t state, int current, int first, int last, int count)
{
    (void)user;
    (void)state;
    const int32_t m = playFlags & 0xff00;
    if (m & D3AF_BACKWARD) return current > first ? current - 1 : first + 1;
    if (current < last) return current + 1;
    if (m & D3AF_STOP) return current + 1 < count - 1 ? current + 1 : count - 1;
    if (m & D3AF_PINGPONG) return current - 1;
    return first;
}

void d3_ObjAnimStart(D3ObjAnim* a)
{
    if (!a || a->count < 2 || !a->keys) return;
    const int n = a->count;
    // The last key takes over the duration of the one before it. The backward start below relies
    // on this, as it measures its time by key n - 1 although the first segment backward belongs to
    // key n - 2.
    a->keys[n - 1].duration = a->keys[n - 2].duration;
    for (int i = 0; i < n; i++)
        if (a->keys[i].duration < 1) a->keys[i].duration = 1;
    if (a->playFlags & D3AF_BACKWARD) {
        a->cur = n - 1;
        a->time = dur(a, n - 1) - 1;
        a->next = nextKey(a, n - 1);
    } else {
        a->cur = 0;
        a->next = 1;
        a->time = 0;
    }
}

D3ObjAnim* d3_CreateObjAnim(D3SceneObject* o, int32_t playFlags, int32_t user, int32_t state, int n,
                            const D3ObjKey* keys)
{
    if (!o) return nullptr;
    // The old animation ends even when the arguments are then refused, so a call with fewer than
    // two keys still leaves the object without one.
    d3_FreeObjectAnim(o);
    if ((o->type != D3_CAMERA && o->type != D3_MESH) || n < 2 || !keys) return nullptr;
    auto* a = static_cast<D3ObjAnim*>(m_alloc_debug(sizeof(D3ObjAnim), "d3_int:CrObjAnim"));
    if (!a) return nullptr;
    a->keys = static_cast<D3ObjKey*>(m_alloc_debug(sizeof(D3ObjKey) * size_t(n), "d3_int:CrObjAnimFrameData"));
    if (!a->keys) {
        m_free(a);
        return nullptr;
    }
    std::memcpy(a->keys, keys, sizeof(D3ObjKey) * size_t(n));
    a->count = n;
    a->user = user;
    // D3OS_ACTIVE has to come from the caller: without it d3_AnimateObject does not step the
    // animation. D3OS_FIRSTKEY marks that the curve has not yet gone round past key 0.
    a->state = ((state & 0xff) & ~D3OS_EASED) | D3OS_FIRSTKEY;
    a->playFlags = playFlags & ~D3AF_ENDED;
    a->speed = 1.0f;
    a->carry = 0.0f;
    a->percent = 100;
    // Keys are offsets from this pose, so an animation made while the object is displaced takes
    // the displaced pose as its origin.
    a->basePosition = o->position;
    a->baseRotation = o->rotation;
    a->keys[n - 1].duration = a->keys[n - 2].duration;
    for (int i = 0; i < n; i++) {
        // Zero or negative durations would never settle: one tick at least.
        int64_t d = int64_t(a->keys[i].duration) * 3;
        // The product is formed in 64 bits and then held between 1 and the largest int32_t: 20
        // becomes 60, -5 becomes 1.
        if (d < 1) d = 1;
        if (d > 0x7fffffff) d = 0x7fffffff;
        a->keys[i].duration = int32_t(d);
    }
    // The start comes before the tangents, because the tangents are scaled by the final durations.
    d3_ObjAnimStart(a);
    d3_ObjAnimTangents(a);
    o->anim = a;
    // The clock starts now; otherwise the first pass would count the time since the object's last
    // step as elapsed.
    o->timeWord = int32_t(tb_Tick.load() & 0x7fffffffu);
    return a;
}

// Writes the Out tangent of key and the In tangent of prev, that is, the two that meet at key. The
// speed there is the mean of the speeds on both sides, scaled by each segment's duration. For
// positions 0, 10 and 50 with durations 10 and 20 the speed is (40/20 + 10/10) / 2 = 1.5, giving
// Out 30 at key and In 15 at prev.
void d3_KeyTangents(D3ObjKey* prev, D3ObjKey* key, const D3ObjKey* next)
{
    const float dk = float(key->duration > 0 ? key->duration : 1);
    const float dp = float(prev->duration > 0 ? prev->duration : 1);
    const float* pp = &prev->position.x;
    const float* pk = &key->position.x;
    const float* pn = &next->position.x;
    const float* rp = &prev->rotation.x;
    const float* rk = &key->rotation.x;
    const float* rn = &next->rotation.x;
    float* keyOut = &key->positionOut.x;
    float* prevIn = &prev->positionIn.x;
    float* keyROut = &key->rotationOut.x;
    float* prevRIn = &prev->rotationIn.x;
    float v[6];
    for (int i = 0; i < 3; i++) {
        v[i] = ((pn[i] - pk[i]) / dk + (pk[i] - pp[i]) / dp) / 2.0f;
        v[3 + i] = ((rn[i] - rk[i]) / dk + (rk[i] - rp[i]) / dp) / 2.0f;
    }
    for (int i = 0; i < 3; i++) {
        keyOut[i] = v[i] * dk;
        prevIn[i] = v[i] * dp;
        keyROut[i] = v[3 + i] * dk;
        prevRIn[i] = v[3 + i] * dp;
    }
}

void d3_ObjAnimTangents(D3ObjAnim* a)
{
    if (!a || !a->keys || a->count < 2 || !(a->playFlags & D3AF_EASE)) return;
    const int n = a->count;
    D3ObjKey* k = a->keys;
    // Each rotation is moved to the turn nearest to the key before it. The order matters, since
    // key i + 1 is the reference for key i + 2 in the next round.
    if (a->state & D3OS_WRAP)
        for (int i = 0; i < n - 1; i++) {
            D3Vector wrapped, reduced;
            d3_AngleWrapNearest(&k[i + 1].rotation, &k[i].rotation, &wrapped, &reduced);
            // Nearest to key i itself, not to its reduced form.
            k[i + 1].rotation = {wrapped.x + k[i].rotation.x - reduced.x, wrapped.y + k[i].rotation.y - reduced.y,
                                 wrapped.z + k[i].rotation.z - reduced.z};
        }
    // With two keys all tangents are zero, so the curve leaves one key at rest and reaches the
    // other at rest.
    if (n <= 2) {
        for (int i = 0; i < n; i++) {
            zero(k[i].positionOut);
            zero(k[i].positionIn);
            zero(k[i].rotationOut);
            zero(k[i].rotationIn);
        }
        return;
    }
    const bool ends = a->playFlags & (D3AF_PINGPONG | D3AF_STOP);
    for (int i = 0; i < n; i++) {
        if (i == 0) {
            zero(k[0].positionOut);
            zero(k[0].rotationOut);
        } else if (i < n - 1) {
            // Zeroing In of key n - 2 brings the curve to rest at the last key. The call below
            // does not undo it, as it writes Out of this key and In of the one before.
            if (i == n - 2 && ends) {
                zero(k[i].positionIn);
                zero(k[i].rotationIn);
            }
            d3_KeyTangents(&k[i - 1], &k[i], &k[i + 1]);
        } else if (ends) {
            zero(k[i].positionOut);
            zero(k[i].positionIn);
            zero(k[i].rotationOut);
            zero(k[i].rotationIn);
        } else {
            d3_KeyTangents(&k[n - 2], &k[n - 1], &k[0]);
        }
    }
}

// The pose of the time reached so far is applied first and time is advanced afterwards, so what is
// seen lags one step behind. Only an ended animation writes its final pose at once. The object's
// animation record may be gone on return.
void d3_StepObjAnim(D3SceneObject* o, int32_t e)
{
    D3ObjAnim* a = o ? o->anim : nullptr;
    if (!a || !a->keys || a->count < 2) return;
    const int n = a->count;
    a->playFlags &= ~D3AF_ENDED;
    applyPose(o, a);
    const int32_t plainSpline = D3AF_EASE | D3AF_PINGPONG | D3AF_STOP;
    // A repeating curve gets its stop bit only when repeatDown starts the last run, after the
    // tangents were made for passing through. The end tangents are therefore zeroed here, once,
    // with D3OS_EASED as the mark.
    if ((a->playFlags & (D3AF_EASE | D3AF_STOP | D3AF_PINGPONG)) == (D3AF_EASE | D3AF_STOP) &&
        !(a->state & D3OS_EASED) && a->cur < n - 1) {
        a->state |= D3OS_EASED;
        zero(a->keys[n - 2].positionIn);
        zero(a->keys[n - 2].rotationIn);
        zero(a->keys[n - 1].positionOut);
        zero(a->keys[n - 1].rotationOut);
    }
    float adv = a->speed * float(e) + a->carry;
    if (!std::isfinite(adv)) adv = 0.0f;
    if (adv > 1.0e9f) adv = 1.0e9f;
    if (adv < -1.0e9f) adv = -1.0e9f;
    // Time moves in whole ticks and the fraction is carried over. At speed 0.5 with 3 ticks a
    // step, the first step gives 1.5, moves 1 and carries 0.5; the second gives 2.0 and moves 2.
    const int32_t whole = int32_t(adv);
    a->carry = adv - float(whole);
    const int64_t t = int64_t(a->time) + ((a->playFlags & D3AF_BACKWARD) ? -int64_t(whole) : int64_t(whole));
    a->time = int32_t(t > 0x7fffffff ? 0x7fffffff : (t < -0x7fffffff ? -0x7fffffff : t));

    bool ended = false;
    // Each round crosses one key until time lies within the current segment, so a long pause can
    // pass several. Going forward with durations of 30, a time of 70 at key 0 becomes 40 at key 1
    // and 10 at key 2.
    for (;;) {
        const int32_t m = a->playFlags;
        const bool stop = m & D3AF_STOP, ping = m & D3AF_PINGPONG;
        if (!(m & D3AF_BACKWARD)) {
            if (a->time < dur(a, a->cur)) break;
            if (a->cur + 1 >= n - 1 && ping) {
                turn(a);
            } else if (a->cur < n - 1 && !(a->cur + 1 == n - 1 && stop && !ping)) {
                // The first run leaves key 0 from rest. Once the curve has left it, the tangents
                // around key 0 are made for the passage from the last key, so later rounds of a
                // plain loop run through without halting.
                if ((a->state & D3OS_FIRSTKEY) && (m & plainSpline) == D3AF_EASE) {
                    d3_KeyTangents(&a->keys[n - 1], &a->keys[0], &a->keys[1]);
                    a->state &= ~D3OS_FIRSTKEY;
                }
                a->time -= dur(a, a->cur);
                a->cur += 1;
            } else if (a->cur >= n - 1 && !stop) {
                a->time -= dur(a, a->cur);
                a->cur = 0;
                repeatDown(a);
            } else {
                a->cur = n - 1;
                a->time = dur(a, n - 1) - 1;
                ended = true;
            }
        } else {
            if (a->time >= 0) break;
            if (a->next <= 0) {
                if (stop) {
                    a->cur = 0;
                    a->time = 0;
                    ended = true;
                } else if (!ping) {
                    a->state &= ~D3OS_FIRSTKEY;
                    a->cur = n - 1;
                    a->time += dur(a, n - 1);
                    repeatDown(a);
                } else {
                    a->state &= ~D3OS_FIRSTKEY;
                    // The overshoot is kept when turning at key 0: a time of -4 becomes 4 on the
                    // way forward. A ping-pong run is counted here, once for each return to key 0.
                    a->time = -a->time;
                    a->cur = 0;
                    a->playFlags &= ~D3AF_BACKWARD;
                    repeatDown(a);
                }
            } else if (a->cur - 1 == 0 && stop) {
                a->cur = 0;
                a->time = 0;
                ended = true;
            } else {
                a->state &= ~D3OS_FIRSTKEY;
                a->cur -= 1;
                // next must be known before the line below, because it holds the duration of the
                // segment being entered.
                a->next = nextKey(a, a->cur);
                a->time += dur(a, a->next);
            }
        }
        a->next = nextKey(a, a->cur);
        if (ended) break;
    }
    if (a->playFlags & D3AF_BACKWARD) {
        // A time beyond the segment (a negative speed) is held at its end.
        if (a->time >= dur(a, a->next)) a->time = dur(a, a->next) - 1;
    } else if (a->time < 0) {
        a->time = 0;
    }
    if (!ended) return;
    // The final pose: the key the animation rests on (key 0 for one that ended backward).
    const D3ObjKey& k = a->keys[a->cur];
    const D3Vector p = add(a->basePosition, k.position), r = add(a->baseRotation, k.rotation);
    d3_SetPosition(o, &p);
    d3_SetRotation(o, &r);
    // A kept animation stays attached but inactive, with D3AF_ENDED to tell that it finished.
    // Otherwise the record is freed and pointers to it held elsewhere are no longer valid.
    if (a->playFlags & D3AF_KEEP) {
        a->state &= ~D3OS_ACTIVE;
        a->playFlags |= D3AF_ENDED;
        return;
    }
    d3_FreeObjectAnim(o);
}

int8_t d3_AnimateObject(D3SceneObject* object, uint32_t tick)
{
    if (!object) return 1;
    const int32_t t = int32_t(tick & 0x7fffffffu);
    int32_t elapsed = t - object->timeWord;
    object->timeWord = t;
    // A second call with the same tick changes nothing, so an object steps at most once per tick.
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
    // Children placed on attachment points follow the mesh, so they are placed after its animation
    // slots have moved on.
    d3_PlaceAttachedChildren(object);
    if (object->anim && (object->anim->state & D3OS_ACTIVE)) d3_StepObjAnim(object, elapsed);
    return 1;
}
