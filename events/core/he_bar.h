// The event bar: up to 16 toggle buttons at the lower right of the screen, one per
// waiting message, each with a hidden form that its button shows.
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

enum { HE_BAR_ENTRIES = 16, HE_BAR_STEP = 32 };

struct HeBarEntry {
    HeEvent* event;
    int32_t button;             // 2D button object in the bar's window, -1 free
    int32_t form;               // the event's form, -1 none
};

struct HeBarState {
    int32_t barForm;            // loaded once per game, -1 none
    int32_t selected;           // entry index, -1 none
    int32_t extent;             // read by the top panel; -1 while hidden
    int32_t shownForm;          // the bar form while shown, -1 while hidden
};

const HeBarEntry* he_BarEntry(int index);
const HeBarState& he_BarState();
// The window of the bar form, -1 without one.
int32_t he_BarWindow();
int he_BarIndexOf(const HeEvent* event);

void he_BarOpen();
void he_BarClose();
void he_BarShow(uint16_t personIndex);
void he_BarSetVisible(int on);
enum { HE_BAR_ADDED = 0, HE_BAR_NOT_LISTED = 1, HE_BAR_FULL = 2 };
int he_BarAdd(HeEvent* event, int32_t x, int32_t y, const char* formName, int32_t icon);
void he_BarRemove(HeEvent* event);
// An entry index, or -1 for none.
void he_BarSelect(int entry);
int he_BarDropOldest();
// he_BarUpdate is declared in events/he_frame.h.
