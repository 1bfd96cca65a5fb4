// Message boxes: an SDL2 box where a display exists; headless, a log line on
// stderr and the box's default answer.
#pragma once

enum : unsigned {
    BOX_OK = 0x0,           // buttons
    BOX_YESNO = 0x1,
    BOX_ICON_WARNING = 0x10,
    BOX_ICON_QUESTION = 0x20,
    BOX_ICON_ERROR = 0x40,
    BOX_ICON_INFO = 0x80,
    BOX_DEFAULT2 = 0x100,   // second button is the default
    BOX_FOREGROUND = 0x200,
    BOX_SYSTEMMODAL = 0x400,
};

enum { BOX_ANSWER_OK = 1, BOX_ANSWER_YES = 6, BOX_ANSWER_NO = 7 };

// Shows a box and returns the answer. Texts are Windows-1252.
int box_Show(void* owner, const char* text, const char* caption, unsigned style);
// The answer a box gives when nobody can click it.
int box_DefaultAnswer(unsigned style);
// Whether boxes are drawn (a display exists) or only logged.
bool box_Headless();

// A hook that answers every box instead (tests); null removes it.
typedef int (*BoxHook)(const char* text, const char* caption, unsigned style);
void box_SetHook(BoxHook hook);
