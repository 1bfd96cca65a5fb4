// Character animations: next requests, transitions into the loop start, the
// pass counts' modes, pausing, names that do not fit.
#include <string>

#include "tests/characters/char_fixture.h"
#include "units/d3/d3_animstream.h"

namespace {

using CharAnims = CharTest;

// A character has one place for a requested animation. The refused second request must leave both
// the stream and its reference count alone.
TEST_F(CharAnims, ASecondNextRequestIsRefusedAndTheFirstStays)
{
    D3AnimStream* a = stream("gestik/winken", "MANN", 4);
    stream("gestik/jubeln", "MANN", 4);
    ChCharacter* c = make("mann_MANN");
    EXPECT_EQ(ch_SetNextAnim(c, "gestik/winken", 1), a);
    EXPECT_EQ(ch_SetNextAnim(c, "gestik/jubeln", 1), nullptr);
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(a->references, 1) << "the request holds a reference";
    EXPECT_FALSE(ch_IsAnimDone(c)) << "pending without a current animation";
    EXPECT_EQ(ch_SetNextAnim(c, "gestik\\fehlt", 1), nullptr) << "another stream while one is pending";
}

TEST_F(CharAnims, ANextAnimationAfterAPlayingOneStartsAfterTheTransitionAtItsLoopStart)
{
    stream("gestik/winken", "MANN", 6, 4);
    // The last argument sets the loop start to frame 2, which the check on cur relies on after the
    // transition.
    D3AnimStream* next = stream("gestik/jubeln", "MANN", 6, 2, 2);
    ChCharacter* c = make("mann_MANN");
    ASSERT_NE(ch_AttachAni(c, "gestik/winken", 1), nullptr);
    frames(3);
    ASSERT_NE(ch_SetNextAnim(c, "gestik/jubeln", 2), nullptr);
    // The switch begins in this call, without a frame: the playing animation is released and a
    // morph stream takes over as the transition. The request stays in next until that ends.
    ch_CheckAniMorph(c);
    ASSERT_NE(c->transition, nullptr) << "blending through a morph";
    EXPECT_EQ(c->current, nullptr);
    EXPECT_EQ(c->next, next) << "waits for the transition";
    int n = 0;
    while (c->next && n++ < 200) frames(1);
    ASSERT_NE(c->current, nullptr);
    EXPECT_EQ(c->current->stream, next);
    EXPECT_EQ(c->transition, nullptr);
    EXPECT_EQ(c->morph, nullptr) << "the morph stream is freed";
    EXPECT_GE(c->current->cur, 2) << "begins at the loop start";
    // The count is 1 and not 2: starting the animation takes a reference for the slot, and the
    // request gives its own back.
    EXPECT_EQ(next->references, 1) << "the request's reference given back, the slot's taken";
}

TEST_F(CharAnims, ANextAnimationWhileNothingPlaysStartsAtFrameZero)
{
    stream("gestik/jubeln", "MANN", 6, 2, 2);
    ChCharacter* c = make("mann_MANN");
    ch_SetNextAnim(c, "gestik/jubeln", 1);
    // With nothing playing there is no pose to blend from, so the animation starts within this
    // call. It begins at frame 0 although its loop start is 2, because the lead-in has not been
    // shown yet.
    ch_CheckAniMorph(c);
    ASSERT_NE(c->current, nullptr);
    EXPECT_EQ(c->transition, nullptr);
    EXPECT_EQ(c->current->cur, 0);
    EXPECT_EQ(c->lastLoop, 255);
}

TEST_F(CharAnims, PassCountsChooseTheModeBits)
{
    stream("gestik/jubeln", "MANN", 4);
    // Each case pairs a requested count with the passes and mode bits expected. A count of 3 loops
    // three times and does not set D3AF_STOP; 1 and 0 both give a single pass that stops.
    struct Case {
        int count;
        int32_t repeat;
        int32_t mode;
    } cases[] = {{3, 3, D3AF_KEEP}, {1, 1, D3AF_KEEP | D3AF_STOP}, {0, 1, D3AF_KEEP | D3AF_STOP}};
    for (const Case& k : cases) {
        ChCharacter* c = make("mann_MANN");
        ch_SetNextAnim(c, "gestik/jubeln", k.count);
        ch_CheckAniMorph(c);
        ASSERT_NE(c->current, nullptr);
        EXPECT_EQ(c->current->playFlags & 0xff, k.repeat) << k.count;
        // The mask leaves out the pass count in the low byte and also proves that neither
        // ping-pong nor backward play was switched on.
        EXPECT_EQ(c->current->playFlags & (D3AF_KEEP | D3AF_STOP | D3AF_PINGPONG | D3AF_BACKWARD), k.mode) << k.count;
        EXPECT_EQ(c->current->rootMode, 0);
        ch_Delete(c);
    }
}

TEST_F(CharAnims, APausedCharacterKeepsItsPoseAndItsActionsWait)
{
    stream("gestik/jubeln", "MANN", 8, 3);
    ChCharacter* c = make("mann_MANN");
    ASSERT_EQ(ch_QueuePlayAnimation(c, "gestik/jubeln", 3), 1);
    frames(4);
    ASSERT_NE(c->current, nullptr);
    ch_PauseAnimation(c, 1);
    EXPECT_TRUE(c->flags & CHF_PAUSED);
    // Frame, time within the frame and the action's step are noted together, because a pause has
    // to hold the animation and the queue alike.
    const int frame = c->current->cur, time = c->current->time, step = c->actions->step;
    frames(30);
    EXPECT_EQ(c->current->cur, frame);
    EXPECT_EQ(c->current->time, time);
    EXPECT_EQ(c->actions->step, step) << "the action does not run";
    ch_PauseAnimation(c, 0);
    EXPECT_FALSE(c->flags & CHF_PAUSED);
    frames(6);
    // Either value may show the progress: time can move while the frame stays, and a loop can come
    // back to the same frame.
    EXPECT_TRUE(c->current->cur != frame || c->current->time != time);
    EXPECT_GT(c->actions->step, step);
}

TEST_F(CharAnims, NamesThatDoNotFitTheStreamNameAttachNothing)
{
    ChCharacter* c = make("mann_MANN");
    // With the suffix _MANN the 60 letters grow to 65 characters. Both ways of starting an
    // animation must refuse this and leave the character unchanged.
    const std::string anim(60, 'a');
    EXPECT_EQ(ch_AttachAni(c, anim.c_str(), 1), nullptr);
    EXPECT_EQ(ch_SetNextAnim(c, anim.c_str(), 1), nullptr);
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(ch_AttachAni(c, "", 1), nullptr);
    EXPECT_EQ(c->current, nullptr);
}

TEST_F(CharAnims, BlendToRestEndsTheCurrentAnimationThroughAMorph)
{
    stream("gestik/jubeln", "MANN", 6, 3);
    ChCharacter* c = make("mann_MANN");
    ASSERT_NE(ch_AttachAni(c, "gestik/jubeln", 1), nullptr);
    frames(4);
    // Ends the animation without a successor: the current slot is empty at once, and the
    // transition carries the pose back to rest.
    ch_BlendToRest(c);
    EXPECT_EQ(c->current, nullptr);
    ASSERT_NE(c->transition, nullptr);
    int n = 0;
    while (c->transition && n++ < 100) frames(1);
    // The transition and its morph stream have to disappear together, otherwise the morph would
    // stay allocated after the blend.
    EXPECT_EQ(c->transition, nullptr);
    EXPECT_EQ(c->morph, nullptr);
}

}  // namespace
