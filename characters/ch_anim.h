// Character animations: streams named from the character's type folder, the
// current and the requested next animation, morph transitions between them, the
// blend back to rest, preloading and pausing.
#pragma once
#include "units/d3/d3_types.h"

struct ChCharacter;

// Stream name "<anim>_<folder>" into out (64 bytes); false when it does not fit.
bool ch_StreamName(const ChCharacter* character, const char* anim, char* out);
D3AnimSlot* ch_AttachAni(ChCharacter* character, const char* anim, int keep);
D3AnimSlot* ch_AttachMotion(ChCharacter* character, int actionType);
D3AnimStream* ch_SetNextAnim(ChCharacter* character, const char* anim, int count);
bool ch_IsAnimDone(const ChCharacter* character);
void ch_CheckAniMorph(ChCharacter* character);
void ch_BlendToRest(ChCharacter* character);
void ch_StopTransition(ChCharacter* character);
void ch_PreloadAnimations(ChCharacter* character, int count, const char* const* names);
void ch_PauseAnimation(ChCharacter* character, int pause);
// Stops the current animation on the body and forgets it.
void ch_StopCurrent(ChCharacter* character);
// Stops every animation slot of the body and the transition; no current or next animation.
void ch_StopAllAnims(ChCharacter* character);
// Whether the current animation has ended (its ended bit, or stopped by the engine).
bool ch_CurrentEnded(const ChCharacter* character);
// Carries the slot's root motion over to the body when it is not continuous.
void ch_CarryRootMotion(ChCharacter* character, D3AnimSlot* slot);
