// The characters' frame step: animations checked, the first action of every
// queue run, idle animations in interiors, carts dragged; and the pending
// offsets applied around it.
#include "characters/ch_frame.h"

#include "base/error.h"
#include "base/timebase.h"
#include "characters/ch_action.h"
#include "characters/ch_anim.h"
#include "characters/ch_avoid.h"
#include "characters/ch_character.h"
#include "characters/ch_walk.h"
#include "units/d3/d3_animstream.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_view.h"

// Drives every unpaused character once per frame, in slot order, from animation check through
// action or stepping aside to cart and idle animation. ch_Update takes the tick once at the start,
// and the rest of the frame reads that value through ch_Time. Offsets pending on bodies are
// handled by two separate passes linked by CHF_OFFSET: one shows the offset, the other turns it
// into a position and clears the flag.
int32_t ch_Enabled = 1;
int32_t ch_CurrentBuildingId = -1;
int32_t ch_CurrentRoomId = -1;

namespace {

uint32_t s_time, s_lastTime;

void startIdle(ChCharacter* c)
{
    D3AnimSlot* slot = ch_AttachAni(c, (c->flags & CHF_SEATED) ? "sitzend/sitz_newnoise" : "stehen/stehen_newnoise", 1);
    if (!slot) {
        // A failed start withdraws the permission, so it is not tried again in each frame.
        c->flags &= uint16_t(~CHF_IDLE_OK);
        return;
    }
    slot->playFlags &= ~(0xff | D3AF_STOP);
    // The mark lets ch_Update stop this animation as soon as an action is queued.
    c->flags |= CHF_IDLE;
}

}  // namespace

uint32_t ch_Time()
{
    return s_time;
}

uint32_t ch_LastTime()
{
    return s_lastTime;
}

void ch_ResetFrameTimes()
{
    s_time = s_lastTime = 0;
}

int ch_Update()
{
    s_time = tb_Tick.load();
    ch_ResetFootsteps();
    ch_RefreshCopies();
    for (int i = 0; i < CH_MAX_CHARACTERS; i++) {
        ChCharacter* c = ch_Get(i);
        if (!c || (c->flags & CHF_PAUSED)) continue;
        ch_CheckAniMorph(c);
        if (c->actions) {
            if ((c->flags & CHF_IDLE) && c->current) {
                ch_StopCurrent(c);
                c->flags &= uint16_t(~CHF_IDLE);
            }
            ch_RunFirstAction(c);
        } else if (c->universe == d3_Universe &&
                   !(c->flags & (CHF_HOLD | CHF_SEATED | CHF_HIDDEN | CHF_NO_STEP_ASIDE)) && !c->transport) {
            ch_StepAside(c);
        }
        // An action may have deleted the character; c is used further only if the slot still holds
        // it.
        if (ch_Get(i) != c) continue;
        if (c->transport) ch_UpdateTransport(c, 0);
        // Checked after the action ran, so a queue emptied in this frame can go idle at once. Only
        // interiors and bodies not culled get the animation.
        if (!c->actions && c->universe == d3_Universe && d3_CurrentUniverse != 0 && !c->current &&
            (c->flags & CHF_IDLE_OK) && !(c->flags & CHF_HOLD) && c->body && c->body->draw &&
            !(c->body->draw->outcode & D3O_CULLED))
            startIdle(c);
        if (c->body && c->universe != c->body->universe) err_Message("ch_Update(): invalid c->universe!");
    }
    // Set after the loop: with ticks 1000 and 1020, characters in the second frame see a
    // difference of 20.
    s_lastTime = s_time;
    return 1;
}

void ch_SyncObjectPositions()
{
    for (int i = 0; i < CH_MAX_CHARACTERS; i++) {
        ChCharacter* c = ch_Get(i);
        if (c && c->body && c->universe == d3_Universe && (c->flags & CHF_OFFSET)) d3_SetOffset(c->body, &c->pendingOffset);
    }
}

void ch_SyncObjectOffsets()
{
    for (int i = 0; i < CH_MAX_CHARACTERS; i++) {
        ChCharacter* c = ch_Get(i);
        if (!c || !c->body || c->universe != d3_Universe || !(c->flags & CHF_OFFSET)) continue;
        // A walking character's offset is dropped and not added to its position. For others x =
        // 100 with an offset of 5 becomes 105, and ch_SetPosition then fits the height to the
        // ground.
        if (!(c->actions && c->actions->type == CH_ACT_WALK)) {
            const D3Vector p = {c->body->position.x + c->pendingOffset.x, c->body->position.y + c->pendingOffset.y,
                                c->body->position.z + c->pendingOffset.z};
            ch_SetPosition(c, &p);
        }
        c->flags &= uint16_t(~CHF_OFFSET);
    }
}
