// The event bar: its 16 entries in display order, adding with the drop of the
// oldest entry, removal with the close-up, selection and the per-frame toggles.
#include "events/core/he_bar.h"

#include "base/timebase.h"
#include "events/core/he_pool.h"
#include "events/he_frame.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_queue.h"
#include "world/gm_time.h"

// Worked out afresh by each he_BarUpdate: 1 while the mouse is over an entry's button, 0 otherwise
// and while the bar is not shown.
int32_t he_BarHover = 0;

namespace {

// Used entries stand without gaps from index 0, and a button of -1 marks a free one. Listed events
// point into this array through barEntry, so whoever moves an entry must also reset its event's
// pointer.
HeBarEntry s_entries[HE_BAR_ENTRIES] = {
    {nullptr, -1, -1}, {nullptr, -1, -1}, {nullptr, -1, -1}, {nullptr, -1, -1}, {nullptr, -1, -1},
    {nullptr, -1, -1}, {nullptr, -1, -1}, {nullptr, -1, -1}, {nullptr, -1, -1}, {nullptr, -1, -1},
    {nullptr, -1, -1}, {nullptr, -1, -1}, {nullptr, -1, -1}, {nullptr, -1, -1}, {nullptr, -1, -1},
    {nullptr, -1, -1},
};
HeBarState s_bar{-1, -1, -1, -1};

// Tells whether he_BarShow has opened the bar for a person. he_BarSetVisible hides the form
// without changing this, so selection and updates go on meanwhile.
bool shown()
{
    return s_bar.shownForm != -1;
}

int32_t barWindow()
{
    return he_BarWindow();
}

// Measured from the lower right corner: on a 1024 x 768 screen the window goes to 899, 735.
void placeBarWindow()
{
    const D2Window* w = d2_Win(barWindow());
    if (w && w->object >= 0)
        d2_SetObjectPos(d2_State.screenWidth - 125, d2_State.screenHeight - 33, w->object);
}

// Help boxes (type 17 with box flag 0x40) and type 135 pause a single-player game
// while they are selected.
bool pauses(const HeEvent* e)
{
    if (!e || cm_IsNetworkGame())
        return false;
    return (e->type == HE_MESSAGEBOX && (e->data[68] & 0x40)) || e->type == 135;
}

void setPause(const HeEvent* e, bool on)
{
    if (pauses(e))
        tb_Pause.store(on ? 1 : 0);
}

// clearValue resets the button as well, so that he_BarUpdate does not take the entry for newly
// pressed. It is not needed when the button's own value has already gone to 0.
void hideEntry(int i, bool clearValue)
{
    HeBarEntry& b = s_entries[i];
    if (clearValue && b.button >= 0)
        d2_SetObjectValue(b.button, 0, 0, 0, 0);
    if (b.form > 0)
        d2_ShowForm(b.form, 0);
    setPause(b.event, false);
}

void showEntry(int i)
{
    HeBarEntry& b = s_entries[i];
    if (b.form > 0) {
        d2_ShowForm(b.form, 1);
        d2_BringFormToFront(b.form);
    }
    setPause(b.event, true);
}

int highestInUse()
{
    for (int i = HE_BAR_ENTRIES - 1; i >= 0; --i)
        if (s_entries[i].button != -1)
            return i;
    return -1;
}

}  // namespace

const HeBarEntry* he_BarEntry(int index)
{
    return index >= 0 && index < HE_BAR_ENTRIES ? &s_entries[index] : nullptr;
}

int32_t he_BarWindow()
{
    return s_bar.barForm > 0 ? d2_GetFormWindow(s_bar.barForm, 0) : -1;
}

const HeBarState& he_BarState()
{
    return s_bar;
}

// Turns the event's pointer into an index; an event that is not in the bar gives -1.
int he_BarIndexOf(const HeEvent* e)
{
    if (!e || !e->barEntry)
        return -1;
    const int i = int(e->barEntry - s_entries);
    return i >= 0 && i < HE_BAR_ENTRIES ? i : -1;
}

// Forgets the entries without closing their forms or buttons, so a bar in use must go through
// he_BarClose first.
void he_BarOpen()
{
    for (HeBarEntry& b : s_entries)
        b = {nullptr, -1, -1};
    s_bar = {-1, -1, -1, -1};
    int32_t form = d2_LoadForm(0, 0, "Panel\\Event_Leiste");
    s_bar.barForm = form > 0 ? form : -1;
    if (s_bar.barForm > 0) {
        placeBarWindow();
        d2_ShowForm(s_bar.barForm, 0);
    }
}

void he_BarClose()
{
    // Runs from the back because he_BarRemove closes the gap: going forward, the entry that moves
    // into the freed place would be skipped.
    for (int i = HE_BAR_ENTRIES - 1; i >= 0; --i)
        if (s_entries[i].button != -1 && s_entries[i].event)
            he_BarRemove(s_entries[i].event);
    if (s_bar.barForm > 0)
        d2_CloseForm(s_bar.barForm);
    s_bar = {-1, -1, -1, -1};
}

void he_BarShow(uint16_t personIndex)
{
    if (shown()) {
        for (const HeBarEntry& b : s_entries)
            if (b.form > 0)
                d2_ShowForm(b.form, 0);
        placeBarWindow();
        if (s_bar.barForm > 0)
            d2_ShowForm(s_bar.barForm, 0);
    }
    // 0xFFFF means nobody, and the bar stays hidden. Any other index shows it; the number itself
    // is not used further.
    if (personIndex == 0xFFFF) {
        s_bar.extent = -1;
        s_bar.shownForm = -1;
        return;
    }
    if (s_bar.barForm > 0)
        d2_ShowForm(s_bar.barForm, 1);
    int n = 0;
    for (const HeBarEntry& b : s_entries)
        n += b.button != -1;
    s_bar.extent = n;
    s_bar.shownForm = s_bar.barForm;
}

void he_BarSetVisible(int on)
{
    if (shown() && s_bar.barForm > 0)
        d2_ShowForm(s_bar.barForm, on ? 1 : 0);
}

int he_BarAdd(HeEvent* e, int32_t x, int32_t y, const char* formName, int32_t icon)
{
    if (!e)
        return HE_BAR_NOT_LISTED;
    if (!(e->flags & HE_F_LISTED)) {
        e->barEntry = nullptr;
        return HE_BAR_NOT_LISTED;
    }
    int index = -1;
    for (int i = 0; i < HE_BAR_ENTRIES; ++i)
        if (s_entries[i].button == -1) {
            index = i;
            break;
        }
    // With all 16 entries used, the oldest goes and the rest move up to 0 to 14, so the new one
    // gets index 15. When no event may be dropped, the new one is refused.
    if (index < 0) {
        if (he_BarDropOldest() < 0) {
            e->barEntry = nullptr;
            return HE_BAR_FULL;
        }
        index = highestInUse() + 1;
        if (index < 0 || index >= HE_BAR_ENTRIES) {
            e->barEntry = nullptr;
            return HE_BAR_FULL;
        }
    }
    // Without its button the entry cannot show: nothing is taken.
    const int32_t window = barWindow();
    // The button's x follows from the index; he_BarRemove relies on this when it moves buttons by
    // one step.
    const int32_t button = window >= 0 ? d2_WinAddShape(HE_BAR_STEP * index, 0, icon, window) : -1;
    if (button < 0) {
        e->barEntry = nullptr;
        return HE_BAR_FULL;
    }
    if (index > s_bar.extent)
        s_bar.extent = index;
    d2_CurrentForm = s_bar.barForm;
    if (D2Object* o = d2_Obj(button))
        o->toggle = 1;
    HeBarEntry& b = s_entries[index];
    b.event = e;
    b.button = button;
    e->barEntry = &b;
    // An entry may have no form; otherwise the form stays hidden until the entry is selected.
    int32_t form = formName ? d2_LoadForm(x, y, formName) : -1;
    b.form = form > 0 ? form : -1;
    if (b.form > 0) {
        d2_SetFormPosition(b.form, 3);
        d2_ShowForm(b.form, 0);
    }
    return HE_BAR_ADDED;
}

void he_BarRemove(HeEvent* e)
{
    const int i = he_BarIndexOf(e);
    if (i < 0)
        return;
    HeBarEntry& b = s_entries[i];
    if (b.button >= 0)
        d2_DeleteObject(b.button);
    if (b.form > 0)
        d2_CloseForm(b.form);
    b.button = -1;
    b.form = -1;
    // Lifts the pause if the removed entry was the selected one. A selection further back follows
    // its entry: removing 2 turns 5 into 4.
    if (s_bar.selected == i) {
        s_bar.selected = -1;
        setPause(e, false);
    } else if (s_bar.selected > i) {
        --s_bar.selected;
    }
    e->barEntry = nullptr;
    b.event = nullptr;
    // Moves each later entry down by one, together with its event's pointer and its button's
    // position. The place left behind is cleared, so the next round or the next he_BarAdd can fill
    // it.
    for (int k = i; k + 1 < HE_BAR_ENTRIES && s_entries[k + 1].button != -1; ++k) {
        s_entries[k] = s_entries[k + 1];
        s_entries[k + 1] = {nullptr, -1, -1};
        if (s_entries[k].event)
            s_entries[k].event->barEntry = &s_entries[k];
        if (D2Object* o = d2_Obj(s_entries[k].button))
            d2_SetObjectPos(o->x - HE_BAR_STEP, o->y, s_entries[k].button);
    }
    const int high = highestInUse();
    if (high >= 0)
        s_bar.extent = high;
}

// The old selection is always dropped first, so -1 or an index out of range simply deselects.
void he_BarSelect(int entry)
{
    if (!shown())
        return;
    if (s_bar.selected >= 0) {
        hideEntry(s_bar.selected, true);
        s_bar.selected = -1;
    }
    if (entry >= 0 && entry < HE_BAR_ENTRIES && s_entries[entry].form > 0) {
        // The button is set as if pressed; at 0 the next he_BarUpdate would hide the form again.
        d2_SetObjectValue(s_entries[entry].button, 1, 0, 0, 0);
        showEntry(entry);
    }
    s_bar.selected = entry >= 0 && entry < HE_BAR_ENTRIES && s_entries[entry].button != -1 ? entry : -1;
}

// Removes and frees the event with the earliest start; at equal times the lower index goes.
// Pointers to that event are invalid afterwards. The result only says success or, with -1, that
// nothing could be dropped.
int he_BarDropOldest()
{
    int oldest = -1;
    for (int i = 0; i < HE_BAR_ENTRIES; ++i) {
        const HeBarEntry& b = s_entries[i];
        if (b.button == -1 || !b.event)
            continue;
        // Events that start now or later are spared, so even a full bar may have nothing to drop.
        if (gm_CompareTime(&b.event->startTime, &Jetzt) >= 0)
            continue;
        if (oldest < 0 || gm_CompareTime(&b.event->startTime, &s_entries[oldest].event->startTime) < 0)
            oldest = i;
    }
    if (oldest < 0)
        return -1;
    HeEvent* e = s_entries[oldest].event;
    // Must come before he_Free, since he_BarRemove still writes to the event.
    he_BarRemove(e);
    he_Free(e);
    return HE_BAR_ENTRIES - 1;
}

void he_BarUpdate()
{
    he_BarHover = 0;
    if (!shown())
        return;
    for (const HeBarEntry& b : s_entries)
        if (b.button != -1 && b.button == d2_ObjectUnderMouse)
            he_BarHover = 1;
    // A selected button that has gone back to 0 was switched off by the player: its form closes
    // and any pause ends. This comes before the search for newly pressed buttons.
    if (s_bar.selected >= 0) {
        const HeBarEntry& b = s_entries[s_bar.selected];
        if (b.button < 0 || d2_GetObjectValue(b.button) == 0) {
            hideEntry(s_bar.selected, false);
            s_bar.selected = -1;
        }
    }
    for (int i = 0; i < HE_BAR_ENTRIES; ++i) {
        const HeBarEntry& b = s_entries[i];
        if (b.button == -1 || i == s_bar.selected || d2_GetObjectValue(b.button) == 0)
            continue;
        if (s_bar.selected >= 0) {
            // Clearing the old button's value keeps it from being taken as newly pressed in the
            // next update. If several buttons are pressed at once, the last one stays selected.
            hideEntry(s_bar.selected, true);
            if (D2Object* o = d2_Obj(s_entries[s_bar.selected].button))
                o->lit = 0;
        }
        s_bar.selected = i;
        showEntry(i);
    }
}
