// What the frame step calls of the cutscenes, combat and mini-games: the
// scheduler, the timer display, the death-cutscene lookup, the cutscene rain,
// the combat view's arrows, the cannons and the wind. Built with the
// cutscenes; until then no cutscene exists and the steps do nothing.
#pragma once
#include <cstdint>

#include "cutscenes/phy_wind.h"

struct Cut;
struct D3RainInfo;

enum { CUT_TYPE_DEATH = 8 };

// The cutscene record by identifier, null when it has ended (or none exists).
Cut* cut_FindCut(int32_t id);
// The cutscene type of a record.
int cut_TypeOf(const Cut* cut);
// The scheduler; nonzero when it ran a cutscene.
int cut_Update();
void cut_DrawTimer();
// Start tick of the running cutscene's timer, 0 while none runs.
extern uint32_t cut_TimerStart;
// The rain effect of a cutscene, null when none.
extern D3RainInfo* cut_RainEffect;
// The cutscene flag word: the flag word cutscene and script waits run their frames
// with; CUT_FLAGS_OUTSIDE while no cutscene runs.
enum : uint32_t { CUT_FLAGS_OUTSIDE = 0x24087 };
extern uint32_t cut_WaitFlags;

void kampf_DrawViewArrows();
