// What the frame step calls of the action events: the event bar's update and
// the listed events of every frame (events/core).
#pragma once
#include <cstdint>

// An event-bar entry is under the mouse.
extern int32_t he_BarHover;

void he_BarUpdate();
void he_RunListed();
