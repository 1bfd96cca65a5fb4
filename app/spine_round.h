// The parts of a round after the turn.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

// Closes the local human's day: the evening balance on the scroll, the day counters, bankruptcy.
void main_DayEnd();
// Closes every round: round-end events, cutscenes and, with the global work, the town's round step.
void main_RoundEnd();
// The round end as a client with or without the round's global work (main_RoundEnd
// decides by the work byte and the connection).
void main_RoundEndAs(int globalWork);

// The day-report mark (main_Spine.dayReportMark): set by the day end when it leaves the
// screen covered; the next morning skips its black fade then (the session start clears it).

// One person's buildings and staff at the round end (person index; global work).
void main_PersonRound(int index);
// Every person's counters and master examinations at the round end (global work).
void main_PersonRoundEnd();
void main_CheckMeisterPruefung(int index);

// The scroll of the morning and the evening: closes it (what the close returned, -1 when
// none is open) and animates its two objects by the frame counter.
int sv_CloseScroll();
void sv_AnimateScroll();
// The picture frame of the scroll's animated objects at a frame count.
int sv_ScrollFrame(uint32_t frameCount);

// What the day end and the round end leave to their caller. Null entries: the game's own
// behaviour (stated at each).
struct MainRoundHooks {
    // Sleeps the milliseconds of a pause. Null: the thread sleeps.
    void (*sleep)(int ms);
    // Whether the player closed the morning's or the day's scroll this frame. Null: a
    // click on the scroll's object 2 or the Enter key.
    int (*scrollDone)();
};
extern MainRoundHooks main_RoundHooks;

// The evening balance that main_DayEnd showed last (for the screen and its tests).
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot main_RoundHooksSlots[] = {
    {"sleep"},
    {"scrollDone"},
};
static_assert(hook_Covers<MainRoundHooks>(main_RoundHooksSlots));
struct DayEndBalance {
    int32_t change;         // the day's change
    int changeText;         // 8268 with the change, 8222 when it is 0
    int32_t taxes;          // taxes owed
    int32_t otherCosts;     // other costs (text 8266)
    int32_t creditSum;      // credit interest owed (text 8264)
    int32_t creditIncome;   // credit interest due to him (text 8267)
    int lastBodyText;       // the last text of the balance window
    int bankrupt;           // the bankruptcy cutscene was asked for
};
extern DayEndBalance main_DayEndBalance;
