/*
 * Shows damage as numbers that move over the fighters. kampf_AddSchadensZahl turns damage into per
 * cent of endLeben and puts it into a free slot of a fixed table, where value 0 marks a free slot.
 * Each kampf_DrawSchadensZahlen call creates or moves the text objects and frees a slot once its
 * rise is used up.
 */
#include "cutscenes/kampf_labels.h"

#include <cmath>
#include <cstdio>

#include "characters/ch_character.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d3/d3_view.h"
#include "world/gm_records.h"

SchadensZahl kampf_SchadensZahlen[KAMPF_LABELS];

namespace {

bool bodyRect(const Spieler* fighter, int32_t rect[4])
{
    ChCharacter* c = fighter && fighter->hFigur ? ch_FromHandle(fighter->hFigur) : nullptr;
    return c && c->body && d3_ObjectToScreen(c->body, rect) != 0;
}

void freeSlot(SchadensZahl& s)
{
    s = SchadensZahl{0.0f, 0, -1, nullptr, 0};
}

}  // namespace

// Replaceable source of the screen rectangle; false means the fighter can not be placed on the
// screen.
bool (*kampf_LabelScreenRect)(const Spieler* fighter, int32_t rect[4]) = bodyRect;

void kampf_AddSchadensZahl(const Spieler* fighter, int32_t damage, int colour)
{
    if (!fighter)
        return;
    // A lifeless record gives no per cent: no label.
    const float onePerCent = fighter->endLeben * 0.01f;
    if (!(onePerCent > 0.0f) || !std::isfinite(onePerCent))
        return;
    // With endLeben 250 and damage 31 this is 31 / 2.5 = 12.4, stored as 12. Results below 1 are
    // refused because a stored 0 would mean a free slot.
    const double value = double(damage) / double(onePerCent);
    if (!(value >= 1.0) || value > 2147483647.0)
        return;
    // When every slot is taken, the new label is dropped.
    for (SchadensZahl& s : kampf_SchadensZahlen)
        if (s.value == 0) {
            s = SchadensZahl{64.0f, int32_t(value), -1, fighter, colour};
            return;
        }
}

void kampf_DrawSchadensZahlen()
{
    for (SchadensZahl& s : kampf_SchadensZahlen) {
        if (s.value == 0)
            continue;
        int32_t r[4] = {0, 0, 0, 0};
        if (!kampf_LabelScreenRect || !kampf_LabelScreenRect(s.fighter, r)) {
            if (s.text != -1)
                d2_ShowObject(s.text, 0);
            return;     // the labels behind it wait for the next frame
        }
        const int32_t x = r[0] + 16, y = r[1] - 48 + int32_t(s.rise);
        if (s.text == -1) {
            char t[32];
            if (s.colour == KAMPF_LABEL_ATTACKER)
                std::snprintf(t, sizeof t, "%c-%i%c", 92, int(s.value), 93);
            else if (s.colour == KAMPF_LABEL_DEFENDER)
                std::snprintf(t, sizeof t, "%c-%i%c", 94, int(s.value), 95);
            else
                std::snprintf(t, sizeof t, "-%i", int(s.value));
            s.text = d2_AddTextAt(x, y, t);
        } else {
            d2_SetObjectPos(x, y, s.text);
        }
        if (s.text != -1)
            d2_ShowObject(s.text, 1);
        // From 64 in steps of 0.5 a label lasts 128 draws, its y going from r[1] + 16 to r[1] -
        // 48.
        s.rise -= 0.5f;
        if (s.rise <= 0.0f) {
            if (s.text != -1)
                d2_DeleteObject(s.text);
            freeSlot(s);
        }
    }
}

void kampf_FreeSchadensZahlen()
{
    for (SchadensZahl& s : kampf_SchadensZahlen) {
        if (s.value != 0 && s.text != -1)
            d2_DeleteObject(s.text);
        freeSlot(s);
    }
}

void kampf_ResetSchadensZahlen()
{
    // Forgets the text objects without deleting them, unlike kampf_FreeSchadensZahlen.
    for (SchadensZahl& s : kampf_SchadensZahlen)
        freeSlot(s);
}
