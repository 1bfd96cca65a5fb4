// Input icons (text, number, weight, pieces, stepped and choice fields),
// sliders, toggles' values and radio groups: records, creation, values,
// drawing and the per-frame radio handling.
#pragma once
#include <cstdint>

struct D2Object;

constexpr int D2_INPUT_ICONS = 128;   // numbers 1..127 handed out
constexpr int D2_RADIO_GROUPS = 8;
constexpr int D2_RADIO_MEMBERS = 32;

// Input icon flags.
enum : uint32_t {
    D2I_TEXT = 1, D2I_NUMBER = 2, D2I_WEIGHT = 4, D2I_PIECES = 8, D2I_CHOICE = 16, D2I_KEEPTEXT = 32,
    D2I_EMPTY = 64, D2I_STEPPED = 128, D2I_BACKGROUND = 256, D2I_OBJECTWIDTH = 512,
    // A text icon whose text stands selected when it takes the focus: the
    // first typed character replaces it (Backspace edits it as it stands).
    D2I_REPLACE = 1024,
};

// Slider flags.
enum : uint32_t {
    D2L_VERTICAL = 1, D2L_HORIZONTAL = 2, D2L_ENDTEXTS = 4, D2L_NOFILL = 8, D2L_MARKER = 16, D2L_NOENDS = 32,
    D2L_NOLIGHT = 64, D2L_CAPTIONLEFT = 128, D2L_BAR = 1024, D2L_PERCENTRANGE = 2048, D2L_PERCENTVALUE = 4096,
};

struct D2InputIcon {
    int32_t number;
    int32_t x, y, w, h;
    int32_t maximum, minimum;
    int32_t popupAnchor;
    uint8_t digits;
    uint32_t flags;
    char text[256];
    int32_t value;
    int32_t inUse;
    int32_t object;
    int32_t font;
    int32_t background;
    int32_t factor;
    int32_t choiceFirst, choiceCurrent, choiceCount;
    int32_t textPlace, textLength;   // its piece of the window text, -1 none
    int32_t widthLimit;
};

struct D2RadioGroup {
    uint32_t flags;     // 1: mouse selection only in a frame with a left release
    int32_t count;
    int32_t selected;
    int32_t members[D2_RADIO_MEMBERS];
};

extern D2InputIcon d2_InputIcons[D2_INPUT_ICONS];
extern D2RadioGroup d2_RadioGroups[D2_RADIO_GROUPS];
// The icon that has the keyboard focus, -1 none.
extern int32_t d2_FocusIcon;
// Where the number popup drew its knob (the input step reads it).
extern int32_t d2_PopupKnobX, d2_PopupKnobY;

// Clears the icon and radio tables (from d2_Open and d2_Close).
void d2_ResetInputIcons();
// The record of an icon in use, null otherwise; of an input icon object.
D2InputIcon* d2_Icon(int32_t icon);
D2InputIcon* d2_IconOf(int32_t object);
// The focused icon's record, null none.
D2InputIcon* d2_FocusedInput();

int32_t d2_OpenInputIcon(int32_t x, int32_t y, int32_t background, uint32_t flags);
int32_t d2_WinOpenInputIcon(int32_t x, int32_t y, int32_t background, uint32_t flags, int32_t window);
int32_t d2_OpenInputIconSized(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags);
int32_t d2_WinOpenInputIconSized(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flags, int32_t window);
void d2_SetInputLimit(int32_t object, int32_t maximum);
int32_t d2_InputStepForRange(const D2InputIcon* icon);
void d2_SetInputIconLabel(int32_t icon, int32_t label);
// The text an icon shows for its value (weights, pieces, plain numbers).
void d2_FormatInputValue(const D2InputIcon* icon, char* out, int size);

int32_t d2_OpenSlider(int32_t x, int32_t y, int32_t length, int32_t value, int32_t maximum, int32_t graphic,
                      uint32_t flags);
int32_t d2_WinAddSlider(int32_t x, int32_t y, int32_t length, int32_t value, int32_t maximum, int32_t graphic,
                        uint32_t flags, int32_t window);

// Numbers: ranges and values of number icons and sliders, the state of
// toggles and buttons. Texts go through the typed text calls.
void d2_SetObjectValue(int32_t object, int32_t a, int32_t b, int32_t c, int32_t d);
// Choice (flag 16), value (number icon), state (toggle), value (slider); -1
// otherwise, also for a text icon.
int32_t d2_GetObjectValue(int32_t object);
// A text icon's text: at most 254 characters (a longer text is ignored).
void d2_SetObjectText(int32_t object, const char* text);
// A text icon's text, null for other objects.
const char* d2_GetObjectText(int32_t object);

int32_t d2_CreateRadioGroup(int count, ...);
void d2_AddToRadioGroup(int32_t group, int32_t object);
void d2_ClearRadioGroup(int32_t group);
void d2_SetRadioGroupSelection(int32_t group, int32_t i);
int32_t d2_GetRadioGroupSelection(int32_t group);
void d2_UpdateRadioGroup(int32_t group);

void d2_DrawInputIcon(D2Object* o);
void d2_DrawSlider(D2Object* o);
// The popup scale of the focused stepped number icon while the mouse drags.
void d2_DrawInputPopup();
// Drops the focus and the background reference of the icon and clears its record.
void d2_FreeInputIcon(D2Object* o);
