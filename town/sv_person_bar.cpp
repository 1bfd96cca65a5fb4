// The person bar: rows of the workers of the shown workshop.
#include "town/sv_person_bar.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "characters/ch_character.h"
#include "events/core/he_records.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "sound/game/snd_voice.h"
#include "town/init_location_hooks.h"
#include "town/sv_frame.h"
#include "town/sv_he_display.h"
#include "town/sv_info_panel.h"
#include "town/sv_town_life.h"
#include "town/sv_widgets_menus.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_leben.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

// Shows the workers of a building as rows in a scrolling form and carries the player's choice
// among them into sv_Selected. Opening loads the form and empties the rows; from then on
// sv_UpdatePersonList has to run each frame, because it alone fills them. That step frees rows,
// adds persons, takes the click, refreshes the rows and finally handles the send-away button. A
// person keeps his row while listed, and a freed row goes to the next newcomer. A form of -1 means
// closed, and the update then does nothing.
SvPlayerBar sv_PlayerBar = {-1, 0, -1, -1, {}};

namespace {

constexpr int32_t kFrame = 1500, kIconA = 1503, kIconB = 1504, kPips = 1265, kFirstObjectGraphic = 223,
                  kLastObjectGraphic = 954;
constexpr uint32_t kNotClickable = 0x800;
constexpr int kHerbs = 20;

void clearRow(SvBarRow& r)
{
    // Parts that were never made are -1 and are skipped.
    for (int32_t n : {r.text, r.portrait, r.frame, r.symbols[0], r.symbols[1]})
        if (n >= 0)
            d2_DeleteObject(n);
    // The relation entry is a window number, not an object number, so the window's own object is
    // looked up for deletion.
    if (r.relation >= 0)
        d2_DeleteObject(d2_Win(r.relation) ? d2_Win(r.relation)->object : -1);
    r = SvBarRow{-1, -1, -1, {-1, -1}, {0, 0}, SV_BAR_FREE, -1, 0};
}

bool fits(const Spieler& s, const GebaeudeInst* b, int mode)
{
    const GebaeudeProt* p = gm_GebProt(b->prot);
    // Mode 0 takes persons without a profession whose servant kind is one of the building type's
    // two worker codes; an unknown building type fits nobody.
    if (mode == 0)
        return p && !s.beruf && (s.dienerArt == p->arbeiterCode[0] || s.dienerArt == p->arbeiterCode[1]);
    // Mode 1 takes servant kinds 10 to 12, whatever the building type.
    if (mode == 1)
        return !s.beruf && s.dienerArt >= 10 && s.dienerArt <= 12;
    return true;
}

ChCharacter* figure(const Spieler& s)
{
    return s.hFigur ? ch_FromHandle(s.hFigur) : nullptr;
}

int32_t symbolAt(int32_t x, int32_t y, int32_t graphic, int32_t window)
{
    // Object graphics are frames of their bank, the rest plain shapes.
    if (graphic >= kFirstObjectGraphic && graphic <= kLastObjectGraphic)
        return d2_WinAddShapeFrame(x, y, graphic, window, 0);
    return d2_WinAddShape(x, y, graphic, window);
}

void addRow(int k, const Spieler& s, const GebaeudeInst* b)
{
    SvBarRow& r = sv_PlayerBar.rows[k];
    // The row number fixes the place: row 2 starts at y 156 and its portrait at 173.
    const int32_t w = sv_PlayerBar.list, y = SV_BAR_ROW_STEP * k;
    r.person = s.index;
    r.frame = d2_WinAddShape(6, y, kFrame, w);
    r.portrait = d2_WinAddShape(8, y + 17, s.kopfIcon > 0 ? s.kopfIcon : 1313, w);
    if (D2Object* o = d2_Obj(r.portrait)) {
        // As a toggle the portrait keeps its pressed state, which sv_UpdatePersonList reads as the
        // selection.
        o->toggle = 1;
        d2_SetObjectLink(r.portrait, D2L_PERSON, s.index);
    }
    // Left empty here; refreshRow writes name and health in the same frame step.
    r.text = d2_WinAddText(0, y + 4, "", w);
    const int cat = gm_GebKategorie(b->prot);
    if (cat == 4 || cat == 16 || cat == 19) {
        r.relation = d2_WinAddWindow(6, y + 63, 80, 15, 0, w);
        if (r.relation >= 0) {
            d2_WinAddShape(0, 0, kIconA, r.relation);
            d2_WinAddShape(40, 0, kIconB, r.relation);
            // sv_CompareBar is given no window, so the current one is switched for the two calls
            // and put back, or later drawing would land in this row.
            const int32_t was = d2_CurrentWindow;
            d2_CurrentWindow = r.relation;
            sv_CompareBar(14, 2, &s, 2, kPips);
            sv_CompareBar(54, 2, &s, 3, kPips);
            d2_CurrentWindow = was;
        }
    }
}

void refreshRow(int k, const GebaeudeInst* b)
{
    SvBarRow& r = sv_PlayerBar.rows[k];
    const Spieler* s = gm_SpielerAt(r.person);
    if (!s)
        return;
    const ChCharacter* c = figure(*s);
    if (D2Object* o = d2_Obj(r.portrait)) {
        o->state = r.selected ? 1 : 0;
        // The portrait can be clicked only while the person's figure is in this very building, he
        // is not flagged as unclickable and he is not in scene kHerbs.
        d2_EnableObject(r.portrait, c && c->building == b->id && !(s->stateFlags & kNotClickable) &&
                                        s->szene384 != kHerbs);
    }
    char text[64];
    // Adding a half rounds to the nearest percent: a ratio of 0.456 gives 46.
    std::snprintf(text, sizeof text, "%s %i%%", s->vorname, int(gm_GetLebenRatio(s) * 100.0f + 0.5f));
    d2_SetText(r.text, text);
    int32_t ids[4] = {0, 0, 0, 0};
    sv_HeStatusTexts(s, ids);
    for (int n = 0; n < 2; ++n) {
        // Symbols are made anew only when their graphic changes, not every frame; graphic 0 stands
        // for no symbol.
        if (ids[n] == r.symbolGraphic[n])
            continue;
        if (r.symbols[n] >= 0)
            d2_DeleteObject(r.symbols[n]);
        // In row 1 the second symbol sits at y 78 + 16 + 24 = 118.
        r.symbols[n] = ids[n] ? symbolAt(56, SV_BAR_ROW_STEP * k + 16 + 24 * n, ids[n], sv_PlayerBar.list) : -1;
        r.symbolGraphic[n] = ids[n];
    }
}

}  // namespace

bool sv_PlayerBarOpen()
{
    return sv_PlayerBar.form >= 0;
}

void hud_OpenPlayerBar(int mode)
{
    SvPlayerBar& bar = sv_PlayerBar;
    // An open bar keeps its mode; to change it, the bar must be closed first.
    if (bar.form >= 0)
        return;
    bar.mode = mode;
    const int res = town_LocHooks.setting ? town_LocHooks.setting("Gfx", "cur_res", 0) : 0;
    bar.form = d2_LoadForm(d2_State.screenWidth - 104, 262, res ? "Misc\\PlayerBar_1" : "Misc\\PlayerBar");
    // Any failure is stored as -1, the one value that stands for closed.
    if (bar.form < 0) {
        bar.form = -1;
        return;
    }
    bar.list = d2_GetFormWindow(bar.form, 1);
    if (D2Window* w = d2_Win(bar.list))
        w->scrollStep = SV_BAR_ROW_STEP;
    // Hidden while the bar is open; built again when it closes, whatever changed.
    sv_CloseInfoPanel();
    sv_InfoPanel.rebuild = 1;
    // Overwritten without deleting anything: hud_ClosePlayerBar has already removed the objects of
    // an earlier bar.
    for (SvBarRow& r : bar.rows)
        r = SvBarRow{-1, -1, -1, {-1, -1}, {0, 0}, SV_BAR_FREE, -1, 0};
    bar.sendAway = d2_WinAddShape(17, 4, SV_BAR_SEND_AWAY, bar.list);
    if (D2Object* o = d2_Obj(bar.sendAway))
        o->button = 1;
    // Persons with a profession lose their selection when the bar opens.
    for (int i = 0; i < SV_PERSON_MARKS && i < GM_MAX_SPIELER; ++i)
        if (SpielerTab[i].index != GM_NO_SPIELER && SpielerTab[i].beruf)
            sv_Selected[i] = 0;
}

void hud_ClosePlayerBar()
{
    SvPlayerBar& bar = sv_PlayerBar;
    if (bar.form < 0)
        return;
    // The rows go first, while the list window that holds their objects still exists.
    for (SvBarRow& r : bar.rows)
        clearRow(r);
    d2_CloseForm(bar.form);
    // Set before the info panel is updated, so that sv_PlayerBarOpen already reports the bar as
    // closed.
    bar.form = bar.list = bar.sendAway = -1;
    d2_ClearCursorSymbols();
    sv_UpdateInfoPanel();
}

void sv_UpdatePersonList(GebaeudeInst* b)
{
    SvPlayerBar& bar = sv_PlayerBar;
    if (bar.form < 0 || !b)
        return;
    // Rows of vanished persons or figures are cleared before the search below, so newcomers can
    // take them in the same frame.
    for (SvBarRow& r : bar.rows) {
        const Spieler* s = r.person != SV_BAR_FREE ? gm_SpielerAt(r.person) : nullptr;
        if (r.person != SV_BAR_FREE && (!s || !figure(*s)))
            clearRow(r);
    }
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        const Spieler& s = SpielerTab[i];
        if (s.index == GM_NO_SPIELER || gm_Arbeitsplatz(&s) != b || !figure(s) || s.lebt == 0 ||
            !fits(s, b, bar.mode))
            continue;
        int free = -1;
        bool listed = false;
        // All rows are looked through even after a free one is found, since the person may be
        // listed further down.
        for (int k = 0; k < SV_BAR_ROWS; ++k) {
            listed |= bar.rows[k].person == s.index;
            if (free < 0 && bar.rows[k].person == SV_BAR_FREE)
                free = k;
        }
        if (listed)
            continue;
        // With all 32 rows taken, the remaining workers are left out until one is freed.
        if (free < 0)
            break;
        addRow(free, s, b);
    }
    const D2Object* clicked = d2_ClickedObject;
    for (int k = 0; k < SV_BAR_ROWS; ++k) {
        SvBarRow& r = bar.rows[k];
        if (r.person == SV_BAR_FREE)
            continue;
        // The click is taken before refreshRow, which writes the selection back to the portrait;
        // the other way round it would undo the click.
        if (clicked && clicked->number == r.portrait) {
            r.selected = clicked->state ? 1 : 0;
            if (r.selected)
                snd_WorkerClick(gm_SpielerAt(r.person));
        }
        // Persons beyond SV_PERSON_MARKS have no entry in the table and are selected in their row
        // only.
        if (r.person < SV_PERSON_MARKS)
            sv_Selected[r.person] = r.selected;
        refreshRow(k, b);
    }
    // Runs after the row loop, so a click on a portrait is already counted; the portraits show the
    // cleared selection from the next step on.
    if (clicked && clicked->number == bar.sendAway) {
        for (SvBarRow& r : bar.rows) {
            if (r.person == SV_BAR_FREE || !r.selected)
                continue;
            sv_ChangePlayerHE(nullptr, nullptr, r.person, nullptr);
            r.selected = 0;
            if (r.person < SV_PERSON_MARKS)
                sv_Selected[r.person] = 0;
        }
    }
    // The single selected person must not outlive his mark.
    if (sv_SelectedPerson >= 0 && sv_SelectedPerson < SV_PERSON_MARKS && !sv_Selected[sv_SelectedPerson])
        sv_SelectedPerson = -1;
}
