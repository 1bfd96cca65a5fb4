/*
 * Keeps the doubly linked list of animation streams and plays them on mesh instances through their
 * slots. d3_StartAnim binds a listed stream to a free slot and counts a reference. d3_StepAnimSlot
 * then moves the slot's time and its frame pair cur and next, and d3_BlendAnimVertices mixes those
 * frames into vertex records by the factors of d3_AnimBlendFactors. When a slot stops, its
 * reference goes back; an unreferenced stream stays listed as a cache until the budget forces it
 * out. Normals and boxes are computed at the first start that finds them missing, and morph
 * streams are built here from two shapes.
 */
#include "units/d3/d3_animstream.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "base/display.h"
#include "base/memory.h"
#include "base/timebase.h"
#include "units/d3/d3_device.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objanim.h"
#include "units/d3/d3_rootmotion.h"
#include "units/d3/d3_stock.h"
#include "units/d3/d3_transform.h"

namespace {
// Ends of the list in order of appending, both null when it is empty. The list owns its streams;
// slots hold only counted pointers into it.
D3AnimStream* first;
D3AnimStream* last;

constexpr float PI = 3.1415927f;
constexpr float HALF_PI = 1.5707964f;

// Closes the gap on both sides and moves first or last when s stood at an end. Clearing the links
// afterwards lets the stream be appended again.
void unlink(D3AnimStream* s)
{
    if (s->prev) s->prev->next = s->next;
    else if (first == s) first = s->next;
    if (s->next) s->next->prev = s->prev;
    else if (last == s) last = s->prev;
    s->next = s->prev = nullptr;
}

bool listed(const D3AnimStream* s)
{
    for (const D3AnimStream* x = first; x; x = x->next)
        if (x == s) return true;
    return false;
}

// Streams that were never appended may come here too, so the list is touched only after listed has
// found s. The reference count is not looked at: the caller must know that no slot still points to
// the stream.
void freeStream(D3AnimStream* s)
{
    if (listed(s)) unlink(s);
    if (s->frames) {
        for (int i = 0; i < s->frameCount; i++) {
            m_free(s->frames[i].quantised);
            m_free(s->frames[i].normals);
            m_free(s->frames[i].floats);
        }
        m_free(s->frames);
    }
    m_free(s);
}

// Durations are at least one tick, so that every settling loop ends.
inline int32_t dur(const D3AnimStream* s, int i)
{
    // The index is brought into range as well, so callers may ask for a frame just past either
    // end.
    if (i < 0) i = 0;
    if (i >= s->frameCount) i = s->frameCount - 1;
    const int32_t d = s->frames[i].duration;
    return d > 0 ? d : 1;
}

inline int clampFrame(const D3AnimStream* s, int i)
{
    if (i < 0) return 0;
    return i >= s->frameCount ? s->frameCount - 1 : i;
}

// The choice depends on the slot's flags, modes and cur, so these must be up to date before the
// call. The result is clamped because it is used as an index into the frames.
int nextFrame(const D3AnimSlot* slot, int first, int last)
{
    const D3AnimStream* s = slot->stream;
    return clampFrame(s, d3_NextAnimFrame(slot->playFlags, slot->rootMode, slot->state, slot->cur, first, last,
                                          s->frameCount));
}

// The low byte of playFlags counts the passes left, and 0 repeats without end. Started with 3, the
// end of the first pass leaves 2 and the end of the second leaves 1, which sets D3AF_STOP so that
// the third pass is the last.
void repeatDown(D3AnimSlot* slot)
{
    int32_t count = slot->playFlags & 0xff;
    if (count == 0) return;
    count--;
    slot->playFlags = (slot->playFlags & ~0xff) | count;
    if (count == 1) slot->playFlags |= D3AF_STOP;
}

void fadeStep(D3AnimSlot* slot, uint32_t now, bool* ended)
{
    // Equal ticks mean that no fade is set, which is also how a finished fade is marked below.
    if (slot->fadeStart == slot->fadeEnd) return;
    if (now < slot->fadeEnd) {
        if (now >= slot->fadeStart) {
            const float f = float(now - slot->fadeStart) / float(slot->fadeEnd - slot->fadeStart);
            slot->weight = slot->fadeFrom + f * (slot->fadeTo - slot->fadeFrom);
        } else {
            // The fade is set but has not begun: the weight waits at its starting value.
            slot->weight = slot->fadeFrom;
        }
        return;
    }
    slot->fadeStart = slot->fadeEnd = 0;
    slot->weight = slot->fadeTo;
    // A slot faded out to zero has nothing more to show, so the step ends it as if its animation
    // had run out.
    if (slot->fadeTo == 0.0f) *ended = true;
}

// Offset of vertex v in a frame: quantised when the frame has them, else its floats.
inline void frameOffset(const D3AnimFrame& f, int v, float* out)
{
    if (f.quantised) {
        const uint8_t* q = f.quantised + v * 3;
        // With a step of 0.5 and an offset of -10, byte 30 gives 30 * 0.5 - 10 = 5.
        for (int a = 0; a < 3; a++) out[a] = float(q[a]) * f.step[a] + f.offset[a];
    } else if (f.floats) {
        std::memcpy(out, f.floats + v * 3, 3 * sizeof(float));
    } else {
        out[0] = out[1] = out[2] = 0.0f;
    }
}

void copyName(char* out, size_t size, const char* in)
{
    std::snprintf(out, size, "%s", in ? in : "");
}

template <class T>
T* allocArray(size_t n, const char* tag)
{
    // At least one element is asked for, so a count of 0 does not become a request for 0 bytes.
    return static_cast<T*>(m_alloc_debug(sizeof(T) * (n ? n : 1), tag));
}

}  // namespace

// Forgets the list without freeing it. Streams still listed would be lost, so
// d3_ReleaseAllAnimStreams has to come before a second call.
void d3_InitAnimStreams() { first = last = nullptr; }

// Each freeStream unlinks the head, which moves first on and ends the loop. References are
// ignored, so slots must not be used with their old streams afterwards.
void d3_ReleaseAllAnimStreams()
{
    while (first) freeStream(first);
}

D3AnimStream* d3_FirstAnimStream() { return first; }

// Hands the stream over to the list. A null or already listed stream is left as it is, which keeps
// a second call from tying the list into a ring or clearing live references.
void d3_AppendAnimStream(D3AnimStream* s)
{
    if (!s || listed(s)) return;
    // Raised here for code that reads the durations directly; dur guards the readers in this file
    // by itself.
    for (int i = 0; s->frames && i < s->frameCount; i++)
        if (s->frames[i].duration < 1) s->frames[i].duration = 1;
    s->references = 0;
    s->next = nullptr;
    s->prev = last;
    if (last) last->next = s;
    else first = s;
    last = s;
}

void d3_FreeAnimStream(D3AnimStream* s)
{
    if (s) freeStream(s);
}

// Case is ignored here, and the earliest appended stream wins among equal names. d3_StopAnim,
// d3_HaltAnim and d3_SetAnimActive compare exactly, so they need the spelling stored in the
// stream.
D3AnimStream* d3_FindAnimStream(const char* name)
{
    if (!name) return nullptr;
    for (D3AnimStream* s = first; s; s = s->next)
        if (strcasecmp(s->name, name) == 0) return s;
    return nullptr;
}

// An estimate for the cache budget: frame 0 stands for all frames, and fixed amounts are added per
// frame and per stream. With 100 vertices, floats and normals and 10 frames it is (1200 + 300 +
// 192) * 10 + 364 = 17284. Without frames it is -1.
int d3_AnimStreamSize(const D3AnimStream* s)
{
    if (!s || !s->frames || s->frameCount <= 0) return -1;
    const D3AnimFrame& f = s->frames[0];
    int a = 0;
    if (f.floats) a += 12 * s->vertexCount;
    if (f.quantised) a += 3 * s->vertexCount;
    if (f.normals) a += 3 * s->vertexCount;
    return (a + 192) * s->frameCount + 364;
}

namespace {

// The trim; watch is freed on the way when chosen (watchFreed tells).
bool trim(int target, int total, const D3AnimStream* watch, bool* watchFreed)
{
    if (target < 0) return false;
    while (total > target) {
        D3AnimStream* pick = nullptr;
        for (D3AnimStream* s = first; s; s = s->next) {
            // Streams held by a slot are never taken, nor those whose lastUse lies ahead of the
            // frame counter.
            if (s->references > 0 || s->lastUse > d3_FrameCounter) continue;
            // Picks the longest unused stream; among equal ones the later in the list, because of
            // the <=.
            if (!pick || s->lastUse <= pick->lastUse) pick = s;
        }
        // Nothing is left that may be freed although the total is still too high. What was freed
        // up to here stays freed.
        if (!pick) return false;
        total -= d3_AnimStreamSize(pick);
        if (pick == watch && watchFreed) *watchFreed = true;
        freeStream(pick);
    }
    return true;
}

}  // namespace

bool d3_TrimAnimCache(int target, int total) { return trim(target, total, nullptr, nullptr); }

// Gives back one reference. The last one frees the stream at once with freeNow; otherwise the
// stream stays listed for a later start, as long as the unreferenced streams fit D3A_CACHE_BUDGET.
// Either way the caller must not use s afterwards.
void d3_ReleaseAnimStream(D3AnimStream* s, int freeNow)
{
    if (!s) return;
    s->references -= 1;
    if (s->references > 0) return;
    if (freeNow) {
        freeStream(s);
        return;
    }
    s->references = 0;
    int total = 0;
    for (D3AnimStream* x = first; x; x = x->next)
        if (x->references <= 0) total += d3_AnimStreamSize(x);
    const int size = d3_AnimStreamSize(s);
    if (size + total <= D3A_CACHE_BUDGET) return;
    bool freed = false;
    // The trim may pick s itself. freed records that, since s could not be examined any more and
    // must not be freed twice. If the trim fails without having taken s, s is given up as well.
    if (trim(D3A_CACHE_BUDGET - size, total, s, &freed)) return;
    if (!freed) freeStream(s);
}

// ---- slots

D3AnimSlot* d3_StartAnim(D3MeshInstance* inst, const char* name, int32_t playFlags, int32_t rootMode, int32_t state)
{
    if (!inst) return nullptr;
    // The stream must already be listed, nothing is loaded here. Null comes back for an unknown
    // name, when no slot is free, or when the stream's vertex count differs from the instance's,
    // since offsets are applied vertex for vertex.
    D3AnimStream* s = d3_FindAnimStream(name);
    D3AnimSlot* slot = nullptr;
    for (D3AnimSlot& x : inst->slots)
        if (!x.stream) {
            slot = &x;
            break;
        }
    if (!s || !slot || s->vertexCount != inst->vertexCount || s->frameCount < 1 || !s->frames) return nullptr;
    // Held above its old value while slot, normals and anim mesh are set up. There is no return
    // between here and the decrement; a new one would have to lower it too.
    d3_RenderLock++;
    if (inst->owner) inst->owner->timeWord = int32_t(tb_Tick.load() & 0x7fffffffu);
    inst->animated = 1;
    std::memset(slot, 0, sizeof *slot);
    slot->stream = s;
    slot->speed = 1.0f;
    slot->user = 100;
    s->references++;
    s->lastUse = d3_FrameCounter;
    // Normals belong to the stream, not to the slot, so only the first start pays for them and
    // later instances share them.
    if (!s->normalsDone && inst->stock) {
        d3_CalculateAnimNormals(s, inst->stock);
        s->normalsDone = 1;
    }
    // Flags, modes and cur are filled in before nextFrame is called below, because it reads them
    // from the slot.
    slot->playFlags = playFlags & ~D3AF_ENDED;
    slot->rootMode = rootMode;
    slot->state = ((state & 0xff) & ~(D3AS_CARRYING | D3AS_REACHED)) | D3AS_FIRSTPASS;
    // repeatDown sets the stop flag only when it counts down to 1, so a single pass has to get it
    // here.
    if ((playFlags & 0xff) == 1) slot->playFlags |= D3AF_STOP;
    slot->carryFirst = slot->carryEnd = slot->carryPoint = -1;
    slot->weight = slot->fadeFrom = slot->fadeTo = 1.0f;
    slot->rootRef = s->continuousRoot ? 0 : s->loopStart;
    const int n = s->frameCount;
    if (slot->playFlags & D3AF_BACKWARD) {
        slot->cur = n - 1;
        // Backward play counts time down, so it begins on the last tick instead of at 0.
        slot->time = dur(s, n - 1) - 1;
        slot->next = nextFrame(slot, s->loopStart, s->loopEnd);
    } else {
        slot->cur = 0;
        slot->next = n > 1 ? 1 : 0;
        slot->time = 0;
    }
    // The anim mesh hangs on the stock mesh and is created once, for the first instance that
    // starts an animation on it.
    if (D3StockMesh* stock = inst->stock)
        if (stock->deviceMesh && (stock->flags & D3IO_ANIMATED) && !stock->animMesh)
            stock->animMesh = d3_CreateAnimMesh(stock);
    d3_ResetObjectAnim(inst->owner);
    d3_PlaceAttachedChildren(inst->owner);
    d3_RenderLock--;
    return slot;
}

void d3_StopAnim(D3MeshInstance* inst, const char* name)
{
    if (!inst || !name) return;
    for (D3AnimSlot& slot : inst->slots) {
        if (!slot.stream || std::strcmp(slot.stream->name, name) != 0) continue;
        slot.state &= ~D3AS_ACTIVE;
        D3AnimStream* s = slot.stream;
        // The slot lets go before the release, because the release may free the stream.
        slot.stream = nullptr;
        d3_ReleaseAnimStream(s, 0);
    }
    bool any = false;
    for (const D3AnimSlot& slot : inst->slots)
        if (slot.stream) any = true;
    // d3_DominantAnimSlot returns null for an instance that is not marked animated, so the mark
    // may go only when the last slot is empty.
    if (!any) inst->animated = 0;
    d3_ResetObjectAnim(inst->owner);
    d3_PlaceAttachedChildren(inst->owner);
}

// Only the active bit goes. The slot keeps stream, reference, frame and weight, so it still takes
// part in blending and d3_SetAnimActive can switch it on again.
void d3_HaltAnim(D3MeshInstance* inst, const char* name)
{
    if (!inst || !name) return;
    for (D3AnimSlot& slot : inst->slots)
        if (slot.stream && std::strcmp(slot.stream->name, name) == 0) slot.state &= ~D3AS_ACTIVE;
}

void d3_SetAnimActive(D3MeshInstance* inst, const char* name, int on)
{
    if (!inst || !name) return;
    if (inst->owner) inst->owner->timeWord = int32_t(tb_Tick.load() & 0x7fffffffu);
    for (D3AnimSlot& slot : inst->slots) {
        if (!slot.stream || std::strcmp(slot.stream->name, name) != 0) continue;
        if (on) slot.state |= D3AS_ACTIVE;
        else slot.state &= ~D3AS_ACTIVE;
    }
}

void d3_SetAnimFrame(D3SceneObject* object, D3AnimSlot* slot, int index)
{
    if (!slot || !slot->stream) return;
    const D3AnimStream* s = slot->stream;
    const int e = s->loopEnd;
    // Negative or too large indices mean the last frame of the loop. With loopEnd 10, index 12
    // becomes 9.
    if (index >= e || index < 0) index = e - 1;
    // A stream whose loop ends at frame 0 (a morph) would give frame -1.
    index = clampFrame(s, index);
    // The last frame is set to its final tick, the end of the pass, and the others to their start.
    // With loopEnd 10, index 4 gets time 0 and index 9 gets dur - 1.
    slot->time = index + 1 < e ? 0 : dur(s, index) - 1;
    slot->cur = index;
    slot->next = nextFrame(slot, s->loopStart, s->loopEnd);
    if (object) object->flagsA |= D3A_DIRTY;
}

// A window that ends before it starts is refused and leaves the running fade alone. With equal
// ticks no fade runs in fadeStep; the weight set below simply stays.
void d3_FadeAnimWeight(D3AnimSlot* slot, float from, float to, uint32_t startTick, uint32_t endTick)
{
    if (!slot || !slot->stream || endTick < startTick) return;
    slot->fadeFrom = from;
    slot->fadeTo = to;
    slot->fadeStart = startTick;
    slot->fadeEnd = endTick;
    const uint32_t now = tb_Tick.load();
    float f = 0.0f;
    if (now >= endTick) f = 1.0f;
    else if (now > startTick) f = float(now - startTick) / float(endTick - startTick);
    // Set at once, so that drawing before the next step already uses it. From 1 to 0 over ticks
    // 100 to 200, a call at tick 150 gives 0.5.
    slot->weight = from + f * (to - from);
}

// Advances one slot by the elapsed ticks: fade first, then time, then frame changes until time
// lies inside the current pair. After that come root motion and the carried object, which need the
// settled frame, and finally the end of the animation.
void d3_StepAnimSlot(D3SceneObject* o, D3MeshInstance* inst, D3AnimSlot* slot, int32_t elapsed)
{
    D3AnimStream* s = slot ? slot->stream : nullptr;
    if (!s || !inst) return;
    const int n = s->frameCount;
    // Without continuousRoot the root motion is applied a whole pass at a time, at the wrap and at
    // the end. With it, d3_TrackRootMotion follows the root once per step.
    const bool perLoop = !s->continuousRoot;
    const int firstFrame = clampFrame(s, s->loopStart);
    int lastFrame = (slot->playFlags & D3AF_STOP) ? n - 1 : clampFrame(s, s->loopEnd);
    if ((slot->playFlags & D3AF_STOP) && perLoop) slot->rootRef = 0;
    slot->playFlags &= ~D3AF_ENDED;
    s->lastUse = d3_FrameCounter;
    if (o) o->flagsA |= D3A_DIRTY;
    bool ended = false;
    fadeStep(slot, tb_Tick.load(), &ended);

    float a = slot->speed * float(elapsed) + slot->carry;
    // Converting a float that is not finite or does not fit an int32_t is undefined, so the value
    // is limited before the cast.
    if (!std::isfinite(a)) a = 0.0f;
    if (a > 1.0e9f) a = 1.0e9f;
    if (a < -1.0e9f) a = -1.0e9f;
    const int32_t whole = int32_t(a);
    if (slot->playFlags & D3AF_BACKWARD) slot->time -= whole;
    else slot->time += whole;
    // The part of a tick that is left over goes into the next step, so slow speeds lose nothing.
    // Speed 0.25, 10 ticks and a carry of 0.75 make 3.25: time moves by 3 and 0.25 is kept.
    slot->carry = a - float(whole);

    // The duration of a frame pair is that of its lower frame: cur when playing forward, next when
    // playing backward.
    auto inside = [&] {
        if (slot->time < 0) return false;
        return (slot->playFlags & D3AF_BACKWARD) ? slot->time < dur(s, slot->next) : slot->time < dur(s, slot->cur);
    };
    while (!ended) {
        // Tested again after each frame change, so a long step does not jump over the target.
        // While time lies outside the frame, its middle stands in for it. Only x and z are
        // compared, height is ignored.
        if (slot->state & D3AS_TARGET) {
            int32_t m = dur(s, slot->cur) / 2;
            if (slot->time >= 0 && slot->time < dur(s, slot->cur)) m = slot->time;
            D3Vector p;
            d3_PredictRootPosition(o, slot, slot->cur, m, &p);
            if (std::fabs(p.x - slot->target.x) < slot->targetTolerance &&
                std::fabs(p.z - slot->target.z) < slot->targetTolerance) {
                slot->time = m;
                slot->state |= D3AS_REACHED;
                ended = true;
                break;
            }
        }
        if (inside()) break;
        // Worked out anew in each round because repeatDown may just have set the stop flag. The
        // last pass then runs on beyond the loop: with loopEnd 8 and 12 frames the limit moves
        // from 8 to 11.
        lastFrame = (slot->playFlags & D3AF_STOP) ? n - 1 : clampFrame(s, s->loopEnd);
        if (!(slot->playFlags & D3AF_BACKWARD)) {
            const bool stop = (slot->playFlags & D3AF_STOP) != 0;
            if (slot->cur + 1 < lastFrame) {
                slot->time -= dur(s, slot->cur);
                slot->cur += 1;
            } else if (!stop && !(slot->playFlags & D3AF_PINGPONG)) {
                slot->state &= ~D3AS_FIRSTPASS;
                repeatDown(slot);
                // The duration of the old cur is taken off before cur changes; what remains counts
                // from the start of the new pass.
                slot->time -= dur(s, slot->cur);
                slot->cur = firstFrame;
                if (perLoop) d3_ApplyRootMotion(o, slot, slot->rootRef, lastFrame, slot->rootMode);
            } else if (!stop) {
                // Turning point of a ping-pong: the old cur is kept because its duration is needed
                // after cur has moved. The backward flag must be set before next is chosen below.
                // A duration of 10 gives time 8; a duration of 1 gives -1, and the loop steps back
                // once more.
                const int left = slot->cur;
                slot->playFlags |= D3AF_BACKWARD;
                slot->cur = slot->next;
                slot->time = dur(s, left) - 2;
                slot->state &= ~D3AS_FIRSTPASS;
                repeatDown(slot);
            } else {
                // The overshoot is dropped and the slot rests on the last tick, so the final pose
                // stays put.
                slot->time = dur(s, slot->cur) - 1;
                ended = true;
            }
            slot->next = nextFrame(slot, firstFrame, lastFrame);
        } else {
            if (slot->next > firstFrame) {
                slot->cur -= 1;
                slot->next = nextFrame(slot, firstFrame, lastFrame);
                // Time fell below 0 at the lower frame, and the duration of the new pair is added.
                // At -3 with a next frame of 10 ticks it becomes 7.
                slot->time += dur(s, slot->next);
            } else {
                slot->state &= ~D3AS_FIRSTPASS;
                if (!(slot->playFlags & D3AF_PINGPONG)) {
                    repeatDown(slot);
                    slot->cur = lastFrame;
                    slot->next = nextFrame(slot, firstFrame, lastFrame);
                    slot->time += dur(s, slot->next);
                } else {
                    // The overshoot is mirrored into forward play: 3 ticks below the first frame
                    // become 3 ticks after it.
                    slot->time = -slot->time;
                    slot->cur = firstFrame;
                    slot->playFlags &= ~D3AF_BACKWARD;
                    slot->next = nextFrame(slot, firstFrame, lastFrame);
                    repeatDown(slot);
                }
            }
        }
    }
    if (!perLoop) d3_TrackRootMotion(o, slot, slot->time, slot->cur, slot->rootMode);
    d3_StepCarriedObject(o, slot);
    if (!ended) return;
    slot->state &= ~D3AS_ACTIVE;
    // A kept slot holds its stream and last pose and reports D3AF_ENDED, which the next step
    // clears at its start.
    if (slot->playFlags & D3AF_KEEP) {
        slot->playFlags |= D3AF_ENDED;
        return;
    }
    if (perLoop) d3_ApplyRootMotion(o, slot, slot->rootRef, lastFrame, slot->rootMode);
    // d3_StopAnim goes on comparing names after it has released the stream, and the release may
    // free it. The name is therefore copied out first.
    char name[64];
    copyName(name, sizeof name, s->name);
    d3_StopAnim(inst, name);
}

D3AnimSlot* d3_DominantAnimSlot(D3MeshInstance* inst)
{
    if (!inst || !inst->animated) return nullptr;
    D3AnimSlot* best = nullptr;
    float weight = 0.0f;
    // Runs from the highest slot down with a strict comparison, so the higher index wins a tie:
    // weights 1, 1 and 0.5 give slot 1. A slot of weight 0 is never chosen.
    for (int k = 2; k >= 0; k--) {
        D3AnimSlot& slot = inst->slots[k];
        if (slot.stream && slot.weight > weight) {
            best = &slot;
            weight = slot.weight;
        }
    }
    return best;
}

// Gives the shares of cur and next, which add up to 1; the slot's own weight is not included. At
// time 3 of 10, forward play gives next 0.3 and cur 0.7, while backward play, counting down, gives
// cur 0.3 and next 0.7. The slot must have a stream.
void d3_AnimBlendFactors(const D3AnimSlot* slot, float* weightNext, float* weightCur)
{
    const D3AnimStream* st = slot->stream;
    const bool backward = (slot->playFlags & D3AF_BACKWARD) != 0;
    const float d = float(backward ? dur(st, slot->next) : dur(st, slot->cur));
    float s = float(slot->time) / d;
    // Easing bends only the first and last frame pair; the ones between stay linear. At half time,
    // forward play gives about 0.29 in the first pair (slow start) and 0.71 in the last (slow
    // finish). With two frames one curve does both and gives 0.5.
    if (slot->playFlags & D3AF_EASE) {
        const int n = st->frameCount;
        if (!backward) {
            if (n <= 2 && slot->cur + 1 >= n - 1) s = (1.0f - std::cos(PI * s)) / 2.0f;
            else if (slot->next >= n - 1) s = 1.0f - (std::cos((s + 1.0f) * HALF_PI) + 1.0f);
            else if (slot->cur <= 0) s = 1.0f - std::cos(HALF_PI * s);
        } else {
            if (n <= 2 && slot->next <= 0) s = (1.0f - std::cos(PI * s)) / 2.0f;
            else if (n > 2 && slot->next <= 0) s = 1.0f - std::cos(HALF_PI * s);
            else if (slot->cur >= n - 1) s = std::sin(HALF_PI * s);
        }
    }
    float wn, wc;
    if (!backward) {
        wn = s + slot->carry / d;
        wc = 1.0f - wn;
    } else {
        // The carry is a fraction of a tick not yet taken off time, so going backward it is
        // subtracted.
        const float c = s - slot->carry / d;
        wc = c;
        wn = 1.0f - c;
    }
    if (weightNext) *weightNext = wn;
    if (weightCur) *weightCur = wc;
}

// Writes one record of 8 floats per vertex copy: position, normal, texture coordinates. The buffer
// must hold 32 bytes for each copy. Each slot adds its weighted offsets to the base position,
// while normals come from the dominant slot alone.
void d3_BlendAnimVertices(D3MeshInstance* inst, const uint8_t* repeat, uint8_t* buffer, float* margin)
{
    if (!inst || !inst->stock || !buffer) return;
    const D3StockMesh* stock = inst->stock;
    const float* base = stock->positions;
    const int count = stock->vertexCount;
    if (!base || count <= 0) return;
    D3AnimSlot* dominant = d3_DominantAnimSlot(inst);
    D3AnimSlot* slots[3];
    int k = 0;
    // The dominant slot goes first, so that index 0 of the factor arrays belongs to it in the
    // normals below.
    if (dominant && dominant->weight != 0.0f) slots[k++] = dominant;
    for (D3AnimSlot& s : inst->slots)
        if (&s != dominant && s.stream && s.weight != 0.0f && s.stream->vertexCount == count) slots[k++] = &s;
    // Leaves before anything is written, so the buffer and margin stay as they were.
    if (dominant && dominant->stream->vertexCount != count) return;
    float cw[3], nw[3];
    float out = margin ? *margin : 0.0f;
    for (int i = 0; i < k; i++) {
        d3_AnimBlendFactors(slots[i], &nw[i], &cw[i]);
        const D3AnimStream* s = slots[i]->stream;
        // The margin is only ever raised, from the value passed in, and covers both frames of each
        // slot because the drawn pose lies between them.
        out = std::fmax(out, s->frames[clampFrame(s, slots[i]->cur)].radiusMargin);
        out = std::fmax(out, s->frames[clampFrame(s, slots[i]->next)].radiusMargin);
    }
    const float* uvs = stock->expandedUVs;
    int written = 0;
    for (int v = 0; v < count; v++) {
        float p[3] = {base[v * 3], base[v * 3 + 1], base[v * 3 + 2]};
        for (int i = 0; i < k; i++) {
            const D3AnimStream* s = slots[i]->stream;
            const D3AnimFrame& c = s->frames[clampFrame(s, slots[i]->cur)];
            const D3AnimFrame& nx = s->frames[clampFrame(s, slots[i]->next)];
            float oc[3], on[3];
            frameOffset(c, v, oc);
            frameOffset(nx, v, on);
            const float w = slots[i]->weight;
            for (int a = 0; a < 3; a++) p[a] += w * (cw[i] * oc[a] + nw[i] * on[a]);
        }
        float nrm[3] = {0.0f, 0.0f, 0.0f};
        if (k > 0 && slots[0] == dominant) {
            const D3AnimStream* s = dominant->stream;
            const D3AnimFrame& c = s->frames[clampFrame(s, dominant->cur)];
            const D3AnimFrame& nx = s->frames[clampFrame(s, dominant->next)];
            if (c.normals && nx.normals)
                for (int a = 0; a < 3; a++)
                    nrm[a] = ((float(c.normals[v * 3 + a]) - 128.0f) * cw[0] +
                              (float(nx.normals[v * 3 + a]) - 128.0f) * nw[0]) * 0.007843138f;
        }
        // A repeat of 0 still gives one record, but its texture coordinates are left untouched.
        const int copies = repeat ? (repeat[v] > 0 ? repeat[v] : 1) : 1;
        for (int c = 0; c < copies; c++) {
            float* rec = reinterpret_cast<float*>(buffer + size_t(written) * 32);
            std::memcpy(rec, p, sizeof p);
            std::memcpy(rec + 3, nrm, sizeof nrm);
            if (repeat && repeat[v] > 0 && uvs) {
                // These are stored in the order of the written records, not of the vertices, hence
                // the index.
                rec[6] = uvs[written * 2];
                rec[7] = uvs[written * 2 + 1];
            }
            written++;
        }
    }
    if (margin) *margin = out;
}

float d3_MaxPointRadius(const D3Vector* points, int count)
{
    // Squares are compared and one root is taken at the end. The start value of -1 marks that no
    // point was seen, which gives 0.
    float best = -1.0f;
    for (int i = 0; i < count; i++) {
        const D3Vector& p = points[i];
        const float q = p.x * p.x + p.y * p.y + p.z * p.z;
        if (q > best) best = q;
    }
    return best < 0.0f ? 0.0f : std::sqrt(best);
}

// For each frame the mesh is posed, face normals are summed at their corners, and the sums are
// normalised and packed into bytes. The frame's bounding box is gathered on the way. Streams whose
// vertex count differs from the mesh's are left alone.
void d3_CalculateAnimNormals(D3AnimStream* s, const D3StockMesh* stock)
{
    if (!s || !stock || !s->frames || !stock->positions || s->vertexCount != stock->vertexCount) return;
    const int n = s->vertexCount, faces = stock->indices ? stock->faceCount : 0;
    std::vector<D3Vector> points(size_t(n > 0 ? n : 1)), normals(size_t(n > 0 ? n : 1));
    std::vector<D3Vector> faceNormals(size_t(faces > 0 ? faces : 1));
    std::vector<D3Vector> boxMin(size_t(s->frameCount)), boxMax(size_t(s->frameCount));
    for (int fr = 0; fr < s->frameCount; fr++) {
        D3AnimFrame& f = s->frames[fr];
        for (int v = 0; v < n; v++) {
            float o[3];
            // The floats are taken first here for their full precision; frameOffset would prefer
            // the quantised bytes.
            if (f.floats) std::memcpy(o, f.floats + v * 3, sizeof o);
            else frameOffset(f, v, o);
            points[size_t(v)] = {stock->positions[v * 3] + o[0], stock->positions[v * 3 + 1] + o[1],
                                 stock->positions[v * 3 + 2] + o[2]};
        }
        f.radiusMargin = stock->radius - d3_MaxPointRadius(points.data(), n);
        for (int k = 0; k < faces; k++) {
            const uint16_t* t = stock->indices + k * 3;
            // A face with an index outside the mesh gets a zero normal, so it adds nothing to its
            // valid corners.
            if (t[0] >= n || t[1] >= n || t[2] >= n) {
                faceNormals[size_t(k)] = {0.0f, 0.0f, 0.0f};
                continue;
            }
            d3_TriangleNormal(&points[t[0]], &points[t[1]], &points[t[2]], &faceNormals[size_t(k)]);
        }
        for (D3Vector& v : normals) v = {0.0f, 0.0f, 0.0f};
        for (int k = 0; k < faces; k++) {
            const uint16_t* t = stock->indices + k * 3;
            for (int c = 0; c < 3; c++) {
                if (t[c] >= n) continue;
                D3Vector& v = normals[t[c]];
                v.x += faceNormals[size_t(k)].x;
                v.y += faceNormals[size_t(k)].y;
                v.z += faceNormals[size_t(k)].z;
            }
        }
        if (!f.normals) f.normals = allocArray<uint8_t>(size_t(n) * 3, "d3_anim:Normals");
        D3Vector lo = {1e30f, 1e30f, 1e30f}, hi = {-1e30f, -1e30f, -1e30f};
        for (int v = 0; v < n; v++) {
            const D3Vector& p = points[size_t(v)];
            lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
            hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
            D3Vector nv = normals[size_t(v)];
            d3_VecNormalize(&nv);
            if (f.normals) {
                const float c[3] = {nv.x, nv.y, nv.z};
                for (int a = 0; a < 3; a++) {
                    float b = (c[a] + 1.0f) * 127.5f;
                    // Maps -1 to 0, 0 to 127 and 1 to 255. The negated test also catches a value
                    // that is not a number, which must not reach the cast.
                    if (!(b >= 0.0f)) b = 0.0f;
                    if (b > 255.0f) b = 255.0f;
                    f.normals[v * 3 + a] = uint8_t(b);
                }
            }
        }
        boxMin[size_t(fr)] = lo;
        boxMax[size_t(fr)] = hi;
    }
    // A drawn pose lies between two frames, so each box is widened by those of its neighbours.
    // This needs a second pass over the separate boxes: widening in place would pass one frame's
    // growth on to the next.
    for (int fr = 0; fr < s->frameCount; fr++) {
        D3Vector lo = boxMin[size_t(fr)], hi = boxMax[size_t(fr)];
        for (int d : {fr - 1, fr + 1}) {
            if (d < 0 || d >= s->frameCount) continue;
            lo = {std::fmin(lo.x, boxMin[size_t(d)].x), std::fmin(lo.y, boxMin[size_t(d)].y),
                  std::fmin(lo.z, boxMin[size_t(d)].z)};
            hi = {std::fmax(hi.x, boxMax[size_t(d)].x), std::fmax(hi.y, boxMax[size_t(d)].y),
                  std::fmax(hi.z, boxMax[size_t(d)].z)};
        }
        s->frames[fr].boxMin = lo;
        s->frames[fr].boxMax = hi;
    }
}

// Builds a listed stream of two frames, from a source frame to a target frame or, when targetMesh
// is given, to that mesh's shape. The data is copied, so source and target may go afterwards. The
// list owns the result.
D3AnimStream* d3_CreateMorphAnim(const D3StockMesh* base, const D3AnimStream* source, int sourceFrame,
                                 const D3AnimStream* target, int targetFrame, const D3StockMesh* targetMesh,
                                 const char* name, int duration)
{
    if (!base || !source || !source->frames || sourceFrame < 0 || sourceFrame >= source->frameCount) return nullptr;
    const bool toFrame = !targetMesh;
    if (toFrame && (!target || !target->frames || targetFrame < 0 || targetFrame >= target->frameCount))
        return nullptr;
    if (duration <= 1) return nullptr;
    const int n = base->vertexCount;
    // Offsets are copied vertex for vertex: every shape must have the base mesh's count.
    if (source->vertexCount != n) return nullptr;
    if (toFrame && target->vertexCount != n) return nullptr;
    if (!toFrame && (targetMesh->vertexCount != n || !targetMesh->positions || !base->positions)) return nullptr;

    auto* s = static_cast<D3AnimStream*>(m_alloc_debug(sizeof(D3AnimStream), "d3_anim:CreateMorphAnim"));
    if (!s) return nullptr;
    s->frames = allocArray<D3AnimFrame>(2, "d3_anim:CreateMorphAnimFrame");
    if (!s->frames) {
        m_free(s);
        return nullptr;
    }
    s->vertexCount = n;
    s->frameCount = 2;
    copyName(s->name, sizeof s->name, name);
    const D3AnimFrame& src = source->frames[sourceFrame];
    D3AnimFrame& f0 = s->frames[0];
    D3AnimFrame& f1 = s->frames[1];
    f0.stamp = 0;
    f0.duration = 3 * duration;
    f1.stamp = duration;
    f1.duration = 3 * duration;
    f0.rootPosition = src.rootPosition;
    f0.rootRotation = src.rootRotation;
    const size_t vn = size_t(n);
    if (src.floats) {
        f0.floats = allocArray<float>(vn * 3, "d3_anim:CreateMorphAnimPoints0");
        f1.floats = allocArray<float>(vn * 3, "d3_anim:CreateMorphAnimPoints1");
        if (f0.floats) std::memcpy(f0.floats, src.floats, vn * 3 * sizeof(float));
    }
    if (src.quantised) {
        f0.quantised = allocArray<uint8_t>(vn * 3, "d3_anim:CreateMorphAnimWPoints0");
        f1.quantised = allocArray<uint8_t>(vn * 3, "d3_anim:CreateMorphAnimWPoints1");
        if (f0.quantised) std::memcpy(f0.quantised, src.quantised, vn * 3);
        // Quantised bytes mean something only with the offset and step of their own frame, so the
        // three are copied together.
        std::memcpy(f0.offset, src.offset, sizeof f0.offset);
        std::memcpy(f0.step, src.step, sizeof f0.step);
    }
    s->pointCount = source->pointCount < 0 ? 0 : (source->pointCount > 4 ? 4 : source->pointCount);
    std::memcpy(s->points, source->points, sizeof s->points);
    std::memcpy(f0.pointPoses, src.pointPoses, sizeof f0.pointPoses);

    if (toFrame) {
        const D3AnimFrame& t = target->frames[targetFrame];
        // Points are matched by name because the two streams may list them in a different order.
        for (int j = 0; j < s->pointCount; j++)
            for (int i = 0; i < 4 && i < target->pointCount; i++)
                if (std::strcmp(s->points[j], target->points[i]) == 0) {
                    f1.pointPoses[j][0] = t.pointPoses[i][0];
                    f1.pointPoses[j][1] = t.pointPoses[i][1];
                    break;
                }
        f1.rootPosition = t.rootPosition;
        f1.rootRotation = t.rootRotation;
        if (t.floats) {
            if (!f1.floats) f1.floats = allocArray<float>(vn * 3, "d3_anim:CreateMorphAnimPoints1");
            if (f1.floats) std::memcpy(f1.floats, t.floats, vn * 3 * sizeof(float));
        }
        if (t.quantised) {
            if (!f1.quantised) f1.quantised = allocArray<uint8_t>(vn * 3, "d3_anim:CreateMorphAnimWPoints1");
            if (f1.quantised) std::memcpy(f1.quantised, t.quantised, vn * 3);
            std::memcpy(f1.offset, t.offset, sizeof f1.offset);
            std::memcpy(f1.step, t.step, sizeof f1.step);
        }
    } else {
        for (int j = 0; j < s->pointCount; j++)
            for (int i = 0; i < 4 && i < targetMesh->pointCount; i++)
                if (std::strcmp(s->points[j], targetMesh->points[i].name) == 0) {
                    f1.pointPoses[j][0] = targetMesh->points[i].position;
                    f1.pointPoses[j][1] = targetMesh->points[i].rotation;
                    break;
                }
        // The root moves by the distance between the mesh centres on the ground plane; height and
        // rotation do not change.
        f1.rootPosition = {targetMesh->centre.x - base->centre.x, 0.0f, targetMesh->centre.z - base->centre.z};
        f1.rootRotation = {0.0f, 0.0f, 0.0f};
        std::vector<float> d(vn * 3);
        // Offsets are relative to the base mesh, so base plus offset gives the target shape.
        for (size_t i = 0; i < vn * 3; i++) d[i] = targetMesh->positions[i] - base->positions[i];
        if (!f1.floats) f1.floats = allocArray<float>(vn * 3, "d3_anim:CreateMorphAnimPoints1");
        if (f1.floats) std::memcpy(f1.floats, d.data(), vn * 3 * sizeof(float));
        if (!f1.quantised) f1.quantised = allocArray<uint8_t>(vn * 3, "d3_anim:CreateMorphAnimWPoints1");
        float lo[3] = {1e10f, 1e10f, 1e10f}, hi[3] = {-1e10f, -1e10f, -1e10f};
        for (size_t v = 0; v < vn; v++)
            for (int a = 0; a < 3; a++) {
                lo[a] = std::fmin(lo[a], d[v * 3 + size_t(a)]);
                hi[a] = std::fmax(hi[a], d[v * 3 + size_t(a)]);
            }
        for (int a = 0; a < 3; a++) {
            f1.offset[a] = vn ? lo[a] : 0.0f;
            // One step is 1/255 of the range on this axis. From -2 to 3, an offset of 0.5 is
            // stored as byte 127 and read back as about 0.49.
            f1.step[a] = vn ? (hi[a] - lo[a]) * 0.003921569f : 0.0f;
        }
        for (size_t v = 0; f1.quantised && v < vn; v++)
            for (int a = 0; a < 3; a++) {
                const float range = hi[a] - lo[a];
                // An axis without any spread stores 0, which avoids a division by zero and still
                // reads back as the exact offset.
                f1.quantised[v * 3 + size_t(a)] =
                    range > 0.0f ? uint8_t((d[v * 3 + size_t(a)] - lo[a]) * 255.0f / range) : 0;
            }
    }
    // Both loop bounds are frame 0, so a repeated morph starts again from the source shape; a
    // final pass runs towards frame 1.
    s->loopStart = s->loopEnd = 0;
    s->continuousRoot = 0;
    // Left open so that the first d3_StartAnim with a stock mesh computes normals and boxes.
    s->normalsDone = 0;
    d3_AppendAnimStream(s);
    return s;
}
