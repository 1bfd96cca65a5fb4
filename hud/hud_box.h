// Message boxes of the frame step and the waits. Until the boxes' forms are
// built they show through the platform's box (headless: a log line and the
// default answer).
#pragma once
#include <cstdint>

// Box flags: 0x04 progress bar, 0x40 keep in front, 0x80 closes itself after 500 ticks.
enum : uint32_t { HUD_BOX_PROGRESS = 0x04, HUD_BOX_FRONT = 0x40, HUD_BOX_AUTOCLOSE = 0x80 };

// Shows text identifier text in a box and returns when it is closed.
void hud_MasterMessageBox(int text, uint32_t flags);
// Opens a waiting box with a text without waiting; its form number (0 none).
int hud_WaitBox(int text, int flags);
