// Character animations: "<folder>/<name>" resolved through the type folder into
// streams, the next animation started once the current one is done, through a
// morph transition of the character's own.
#include "characters/ch_anim.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "base/error.h"
#include "characters/ch_action.h"
#include "characters/ch_character.h"
#include "units/d3/d3_animfile.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_rootmotion.h"
#include "units/d3/d3_stock.h"

namespace {

// The animation name with forward slashes; false when it does not fit.
bool fixSlashes(const char* anim, char* out, size_t size)
{
    // A name that does not fit with its terminator is refused, not cut, so a shortened name can
    // never resolve to a different file: a 64-byte buffer takes up to 63 characters.
    if (!anim || std::strlen(anim) >= size) return false;
    std::snprintf(out, size, "%s", anim);
    for (char* p = out; *p; p++)
        if (*p == '\\') *p = '/';
    return true;
}

// Tells by name, ignoring case, which animations are loaded as continuous. The literals have
// forward slashes, so the name must have gone through fixSlashes first.
bool continuousName(const char* anim)
{
    return strcasecmp(anim, "bewegung/gehen") == 0 || strcasecmp(anim, "bewegung/karren_ziehen") == 0;
}

// The file below the animation folder: "character/<folder>/<stream>.baf".
bool fileName(const ChCharacter* c, const char* stream, char* out, size_t size)
{
    // snprintf returns the length the whole path needs, so a result below the buffer size means
    // nothing was cut off.
    return std::snprintf(out, size, "character/%s/%s.baf", c->typeFolder, stream) < int(size);
}

D3AnimStream* loadStream(const ChCharacter* c, const char* stream, int continuous)
{
    char file[256];
    if (!fileName(c, stream, file, sizeof file)) return nullptr;
    return d3_LoadAnimStream(file, stream, continuous);
}

// Common path of ch_AttachAni and ch_AttachMotion. The stream is loaded first because d3_StartAnim
// is given only its name. Every failure returns before current is written, so the previous
// animation stays the current one.
D3AnimSlot* start(ChCharacter* c, const char* anim, int continuous, int32_t flags, int32_t rootMode)
{
    D3MeshInstance* inst = ch_DrawnInstance(c);
    if (!inst) return nullptr;
    char fixed[64], stream[64];
    if (!fixSlashes(anim, fixed, sizeof fixed) || !ch_StreamName(c, fixed, stream)) return nullptr;
    if (!loadStream(c, stream, continuous)) return nullptr;
    D3AnimSlot* slot = d3_StartAnim(inst, stream, flags, rootMode, D3AS_ACTIVE);
    if (!slot) return nullptr;
    // Slot and stream are remembered as a pair: slotLive compares them later to notice that the
    // slot has been emptied or given to another stream.
    c->current = slot;
    c->currentStream = slot->stream;
    c->lastLoop = 255;
    return slot;
}

bool slotLive(const D3AnimSlot* slot, const D3AnimStream* stream)
{
    return slot && stream && slot->stream == stream;
}

// Stops a stream by name on the drawn instance. The name is copied first, so the stop call does
// not read it out of the stream it is stopping.
void stopStream(ChCharacter* c, D3AnimStream* s)
{
    D3MeshInstance* inst = ch_DrawnInstance(c);
    if (inst && s) {
        char name[64];
        std::snprintf(name, sizeof name, "%s", s->name);
        d3_StopAnim(inst, name);
    }
}

int busySlots(const ChCharacter* c)
{
    const D3MeshInstance* inst = ch_DrawnInstance(c);
    int n = 0;
    if (inst)
        for (const D3AnimSlot& s : inst->slots)
            if (s.stream) n++;
    return n;
}

// Time stamp of a frame, the index clamped into the stream: frame 12 of a 10-frame stream gives
// the stamp of frame 9. A missing or empty stream gives 0.
int32_t stamp(const D3AnimStream* s, int frame)
{
    if (!s || !s->frames || s->frameCount < 1) return 0;
    if (frame < 0) frame = 0;
    if (frame >= s->frameCount) frame = s->frameCount - 1;
    return s->frames[frame].stamp;
}

// Makes the morph stream and starts it as the transition.
void startTransition(ChCharacter* c, D3AnimStream* morph)
{
    D3MeshInstance* inst = ch_DrawnInstance(c);
    if (!morph || !inst) return;
    // The stream has to be in the list before the start, which looks it up by name. If no slot is
    // given, the morph is freed again, so morph and transition are set only together.
    d3_AppendAnimStream(morph);
    D3AnimSlot* slot = d3_StartAnim(inst, morph->name, D3AF_KEEP | D3AF_STOP, 0, D3AS_ACTIVE);
    if (!slot) {
        d3_FreeAnimStream(morph);
        return;
    }
    c->morph = morph;
    c->transition = slot;
}

void morphName(const ChCharacter* c, char* out)
{
    // The name depends only on morphNumber, so successive morphs of a character can share it. The
    // earlier one must be gone first: ch_CheckAniMorph stops it, and ch_BlendToRest returns while
    // one is set.
    std::snprintf(out, 64, "morph_%i", int(c->morphNumber));
}

}  // namespace

bool ch_StreamName(const ChCharacter* c, const char* anim, char* out)
{
    if (!c || !anim) return false;
    // "bewegung/gehen" with the folder "abc" becomes "bewegung/gehen_abc", whose file is
    // "character/abc/bewegung/gehen_abc.baf". A result of 64 characters or more leaves out empty.
    const int n = std::snprintf(out, 64, "%s_%s", anim, c->typeFolder);
    if (n < 0 || n >= 64) {
        out[0] = 0;
        return false;
    }
    return true;
}

D3AnimSlot* ch_AttachAni(ChCharacter* c, const char* anim, int keep)
{
    if (!c || !c->body) return nullptr;
    // An empty name only forgets the current animation; its slot is not stopped here.
    if (!anim || !anim[0]) {
        c->current = nullptr;
        c->currentStream = nullptr;
        return nullptr;
    }
    char fixed[64];
    if (!fixSlashes(anim, fixed, sizeof fixed)) return nullptr;
    const int continuous = std::strcmp(fixed, "bewegung/gehen") == 0 || std::strcmp(fixed, "bewegung/karren_ziehen") == 0;
    return start(c, fixed, continuous, D3AF_STOP | (keep ? D3AF_KEEP : 0), 3);
}

// Starts the animation declared for an action type, always asking for a continuous load. A type
// without an animation makes the character forget its current one, as an empty name does in
// ch_AttachAni.
D3AnimSlot* ch_AttachMotion(ChCharacter* c, int type)
{
    const ChActionType* t = ch_ActionType(type);
    if (!c || !c->body || !t || !t->anim[0]) {
        if (c) {
            c->current = nullptr;
            c->currentStream = nullptr;
        }
        return nullptr;
    }
    return start(c, t->anim, 1, D3AF_KEEP | D3AF_STOP, 1);
}

D3AnimStream* ch_SetNextAnim(ChCharacter* c, const char* anim, int count)
{
    // Only one request can wait. Until ch_CheckAniMorph starts it or ch_StopAllAnims drops it,
    // further requests return null.
    if (!c || c->next) return nullptr;
    char fixed[64], stream[64];
    if (!fixSlashes(anim, fixed, sizeof fixed) || !fixed[0] || !ch_StreamName(c, fixed, stream)) return nullptr;
    D3AnimStream* s = loadStream(c, stream, continuousName(fixed));
    if (!s) return nullptr;
    // The reference is held as long as the stream waits in next; whoever clears next has to give
    // it back.
    s->references++;
    c->next = s;
    // Clamped to a byte: 300 becomes 255 and -1 becomes 0. ch_CheckAniMorph plays a count of 0
    // once.
    c->nextCount = uint8_t(count < 0 ? 0 : (count > 255 ? 255 : count));
    return s;
}

bool ch_CurrentEnded(const ChCharacter* c)
{
    if (!c->current) return false;
    // A slot that no longer plays the remembered stream counts as ended, and its flags are not
    // read, since they may belong to another animation.
    if (!slotLive(c->current, c->currentStream)) return true;
    return (c->current->playFlags & D3AF_ENDED) != 0;
}

bool ch_IsAnimDone(const ChCharacter* c)
{
    if (!c) return true;
    // Without a current animation the character is done only if no request is still waiting to
    // start.
    if (!c->current) return !c->next;
    if (ch_CurrentEnded(c)) return true;
    const D3AnimStream* s = c->currentStream;
    // A loop end of 0 means the whole stream: 30 frames are done from frame 29, a loop end of 20
    // from frame 19. currentStream is valid here because ch_CurrentEnded has already returned true
    // for a dead slot.
    const int end = s->loopEnd > 0 ? s->loopEnd : s->frameCount;
    return c->current->cur >= end - 1;
}

void ch_CarryRootMotion(ChCharacter* c, D3AnimSlot* slot)
{
    if (!c || !c->body || !slot || !slot->stream) return;
    // Slots started with the low two root mode bits clear, as ch_CheckAniMorph does, have nothing
    // to carry over. Call this before ch_StopCurrent, while the slot still holds its frame and
    // root reference.
    if (slot->stream->continuousRoot || !(slot->rootMode & 0x03)) return;
    d3_ApplyRootMotion(c->body, slot, slot->rootRef, slot->cur, slot->rootMode);
}

void ch_StopCurrent(ChCharacter* c)
{
    if (!c) return;
    // The stop goes by name, so it is made only while the slot still plays this stream; the
    // pointers are cleared either way.
    if (slotLive(c->current, c->currentStream)) stopStream(c, c->currentStream);
    c->current = nullptr;
    c->currentStream = nullptr;
}

void ch_StopTransition(ChCharacter* c)
{
    if (!c) return;
    if (c->morph) {
        // The slot is stopped before the morph is freed, because it still points at that stream.
        stopStream(c, c->morph);
        d3_FreeAnimStream(c->morph);
    }
    c->morph = nullptr;
    c->transition = nullptr;
}

void ch_StopAllAnims(ChCharacter* c)
{
    if (!c) return;
    ch_StopTransition(c);
    if (D3MeshInstance* inst = ch_DrawnInstance(c)) {
        for (D3AnimSlot& s : inst->slots) {
            if (!s.stream) continue;
            // A seated character keeps its pose slot; stopping it here would take away the sitting
            // pose.
            if (&s == c->pose && (c->flags & CHF_SEATED)) continue;
            stopStream(c, s.stream);
        }
    }
    c->current = nullptr;
    c->currentStream = nullptr;
    if (c->next) {
        c->next->references--;
        c->next = nullptr;
    }
}

void ch_CheckAniMorph(ChCharacter* c)
{
    // Advances the animation as far as one call allows: drop a finished current one, wait for a
    // running transition, then blend into or start the requested next one.
    if (!c || !c->body) return;
    // 1. A finished current animation.
    if (c->current && !slotLive(c->current, c->currentStream)) {
        c->current = nullptr;
        c->currentStream = nullptr;
    }
    // An ended animation stays current while its slot is marked reached or the character holds its
    // pose.
    if (c->current && (c->current->playFlags & D3AF_ENDED) && !(c->current->state & D3AS_REACHED) &&
        !(c->flags & CHF_HOLD)) {
        ch_CarryRootMotion(c, c->current);
        ch_StopCurrent(c);
    }
    // 2. The transition.
    bool justEnded = false;
    if (c->transition) {
        if (slotLive(c->transition, c->morph) && !(c->transition->playFlags & D3AF_ENDED)) return;
        ch_StopTransition(c);
        justEnded = true;
    }
    if (!c->next) return;
    D3MeshInstance* inst = ch_DrawnInstance(c);
    // 4. Blend from the current animation into the next.
    if (c->current) {
        D3AnimSlot* cur = c->current;
        const D3AnimStream* cs = c->currentStream;
        const int target = c->next->loopStart > 0 ? c->next->loopStart : 0;
        // The blend lasts half of the time left in the current animation plus the target frame's
        // stamp. With a last stamp of 1000, the current frame at 600 and the target at 200, that
        // is (1000 + 200 - 600) / 2 = 300.
        const int duration = (stamp(cs, cs->frameCount - 1) + stamp(c->next, target) - stamp(cs, cur->cur)) / 2;
        if (inst && inst->stock) {
            char name[64];
            morphName(c, name);
            startTransition(c, d3_CreateMorphAnim(inst->stock, cs, cur->cur, c->next, target, nullptr, name,
                                                  duration));
        }
        // The root motion is carried over before the stop, which forgets the slot it is read from.
        ch_CarryRootMotion(c, cur);
        ch_StopCurrent(c);
        if (busySlots(c) >= 2 + ((c->flags & CHF_SEATED) && c->pose ? 1 : 0))
            err_Message("ch_CheckAniMorph(): huston we got a problem...");
    }
    // A transition that has just started holds the next animation back for a later call. If no
    // morph could be made, the next one starts right away.
    if (c->current || c->transition) return;
    // 5. Start the next animation.
    const int count = c->nextCount >= 1 ? c->nextCount : 1;
    const int32_t flags = count | (count == 1 ? (D3AF_KEEP | D3AF_STOP) : D3AF_KEEP);
    D3AnimStream* s = c->next;
    c->next = nullptr;
    char stream[64];
    // The name is copied before the reference is given up; the lookup below then checks that this
    // same stream is still listed and loads it again if not.
    std::snprintf(stream, sizeof stream, "%s", s->name);
    s->references--;
    if (d3_FindAnimStream(stream) != s) s = loadStream(c, stream, 0);
    if (!s || !inst) return;
    D3AnimSlot* slot = d3_StartAnim(inst, stream, flags, 0, D3AS_ACTIVE);
    if (!slot) return;
    c->current = slot;
    c->currentStream = slot->stream;
    c->lastLoop = 255;
    // The morph ended on the loop start frame, so playing goes on from there, not from frame 0:
    // with loopStart 5 of 20 frames, cur is 5 and next 6. Attached children are placed again
    // because the pose has jumped.
    if (justEnded && s->loopStart > 0) {
        slot->cur = s->loopStart;
        slot->next = s->loopStart + 1 < s->frameCount ? s->loopStart + 1 : s->loopStart;
        d3_PlaceAttachedChildren(c->body);
    }
}

void ch_BlendToRest(ChCharacter* c)
{
    // Does nothing while a morph exists. The transition started here is cleared by a later
    // ch_CheckAniMorph once it has ended.
    if (!c || !c->current || c->morph) return;
    D3MeshInstance* inst = ch_DrawnInstance(c);
    if (slotLive(c->current, c->currentStream) && inst && inst->stock) {
        char name[64];
        morphName(c, name);
        startTransition(c, d3_CreateMorphAnim(inst->stock, c->currentStream, c->current->cur, nullptr, 0,
                                              inst->stock, name, 4));
    }
    if (slotLive(c->current, c->currentStream)) ch_CarryRootMotion(c, c->current);
    ch_StopCurrent(c);
}

void ch_PreloadAnimations(ChCharacter* c, int count, const char* const* names)
{
    if (!c || !names) return;
    D3MeshInstance* inst = ch_DrawnInstance(c);
    for (int i = 0; i < count; i++) {
        char fixed[64], stream[64];
        if (!names[i] || !names[i][0] || !fixSlashes(names[i], fixed, sizeof fixed) || !ch_StreamName(c, fixed, stream))
            continue;
        if (d3_FindAnimStream(stream)) continue;
        if (!loadStream(c, stream, continuousName(fixed)) || !inst) continue;
        // Started and stopped at once without touching current, so preloading does not disturb
        // what the character is playing.
        if (d3_StartAnim(inst, stream, D3AF_KEEP | D3AF_STOP, 1, D3AS_ACTIVE)) d3_StopAnim(inst, stream);
    }
}

void ch_PauseAnimation(ChCharacter* c, int pause)
{
    // Pausing and resuming both need a queued action and a live current animation; otherwise the
    // paused flag stays as it is.
    if (!c || !c->actions || !slotLive(c->current, c->currentStream)) return;
    D3MeshInstance* inst = ch_DrawnInstance(c);
    char name[64];
    std::snprintf(name, sizeof name, "%s", c->currentStream->name);
    if (pause) {
        d3_HaltAnim(inst, name);
        c->flags |= CHF_PAUSED;
    } else {
        d3_SetAnimActive(inst, name, 1);
        c->flags &= uint16_t(~CHF_PAUSED);
    }
}
