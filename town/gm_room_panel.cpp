// The room panel: frames, icons, captions and progress of the room tree's entries in
// window 3 of the panel's form, and the lines between rooms and their prerequisites.
#include "town/gm_room_panel.h"

#include "hud/io_text.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_paintbox.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_roomtree.h"

namespace {

// Keeps one room panel at a time: opening closes the previous one, loads a form, has the tree laid
// out to the size of window 3, then draws the entries and their connecting lines. Each later fill
// asks the model for every entry's state and rebuilds only those whose stored state differs. The
// window and shape handles live in the shared room tree, so closing must walk it before zeroing
// its count.
int32_t s_form = -1;
int32_t s_baum = -1;        // window 3: the tree
int32_t s_objekte = -1;     // objects in use when the panel opened

enum : int32_t {
    GFX_RAHMEN_GEBAUT = 1321, GFX_RAHMEN_BAUBAR = 1322, GFX_RAHMEN_UNMOEGLICH = 1323,
    GFX_UNMOEGLICH = 1275, GFX_IM_BAU = 1276, GFX_RAUM = 223,
};

// Only the two windows are deleted; the shapes were added to the frame window, so their handles
// are just forgotten.
void loesche(GmRoomEntry& e)
{
    if (e.rahmen >= 0)
        d2_DeleteWindow(e.rahmen);
    if (e.titel >= 0)
        d2_DeleteWindow(e.titel);
    e.rahmen = e.rahmenBild = e.raumBild = e.balkenBild = e.titel = -1;
}

// Callback for gm_RoomTreeState, answered from the icon's grey flag; an index out of range or an
// entry without a live icon counts as not grey.
bool grau(int entry)
{
    const GmRoomTree& t = gm_RoomTree();
    if (entry < 0 || entry >= t.anzahl)
        return false;
    const D2Object* o = d2_Obj(t.e[entry].raumBild);
    return o && o->inUse && o->grey;
}

void zeige(GmRoomEntry& e, uint8_t zustand)
{
    loesche(e);
    e.rahmen = d2_WinAddWindow(e.x - 4, e.y - 4, 54, 54, D2W_OPAQUE, s_baum);
    // Leaves the stored state as it was, so the next fill sees a difference and tries again.
    if (e.rahmen < 0)
        return;
    const int32_t rahmen = zustand == GM_RAUM_BAUBAR       ? GFX_RAHMEN_BAUBAR
                           : zustand == GM_RAUM_UNMOEGLICH ? GFX_RAHMEN_UNMOEGLICH
                                                           : GFX_RAHMEN_GEBAUT;
    e.rahmenBild = d2_WinAddShape(0, 0, rahmen, e.rahmen);
    // Room pictures follow GFX_RAUM by prototype number: room 10 uses 233, and a number above 731
    // falls back to 223.
    const int32_t bild = zustand == GM_RAUM_UNMOEGLICH ? GFX_UNMOEGLICH
                         : e.raum > 731                ? GFX_RAUM
                                                       : GFX_RAUM + e.raum;
    e.raumBild = d2_WinAddShape(4, 4, bild, e.rahmen);
    if (D2Object* o = d2_Obj(e.raumBild)) {
        o->hoverTarget = zustand == GM_RAUM_GEBAUT || zustand == GM_RAUM_IM_BAU;
        o->button = zustand == GM_RAUM_GEBAUT || zustand == GM_RAUM_BAUBAR;
    }
    if (zustand == GM_RAUM_IM_BAU)
        e.balkenBild = d2_WinAddShape(4, 40, GFX_IM_BAU, e.rahmen);
    if (zustand != GM_RAUM_UNMOEGLICH) {
        e.titel = d2_WinAddWindow(e.x - 24, e.y + 50, 96, 17, 17680, s_baum);
        if (e.titel >= 0 && e.raum < 732) {
            const int32_t vorher = d2_CurrentWindow;
            d2_CurrentWindow = e.titel;
            io_Text(2472 + 2 * e.raum);
            d2_CurrentWindow = vorher;
        }
    }
    e.zustand = zustand;
}

}  // namespace

void gm_FillRoomPanel(GebaeudeInst* g, ObjektInst* raum)
{
    if (s_form < 0 || !d2_Win(s_baum))
        return;
    GmRoomTree& t = gm_RoomTree();
    for (int i = 0; i < t.anzahl; ++i) {
        GmRoomEntry& e = t.e[i];
        const uint8_t zustand = gm_RoomTreeState(g, raum, i, grau);
        if (zustand != e.zustand)
            zeige(e, zustand);
        // Runs for unchanged entries too, since progress moves on while the state stays the same.
        if (zustand == GM_RAUM_IM_BAU)
            if (D2Object* o = d2_Obj(e.raumBild))
                o->progress = gm_RoomTreeProgress(gm_RoomTreeEvent(g, raum, i));
    }
}

int32_t gm_OpenRoomPanel(const char* formName, GebaeudeInst* g, ObjektInst* raum)
{
    gm_CloseRoomPanel();
    if (!g || !g->prot || !raum)
        return -1;
    const int32_t form = d2_LoadForm(0, 0, formName);
    if (form < 1)
        return -1;
    d2_ShowForm(form, 1);
    s_objekte = d2_HighestObject;
    const int32_t titel = d2_GetFormWindow(form, 1);
    if (d2_Win(titel)) {
        const int32_t vorher = d2_CurrentWindow;
        d2_CurrentWindow = titel;
        // Prototype 253 takes the building's text, others the room's: building 3 gives 1208, room
        // 5 gives 2482.
        const int text = raum->prot == 253 ? 1166 + 14 * g->prot : 2472 + 2 * raum->prot;
        io_Text("$[%s$]", {25, io_Id(text)});
        d2_CurrentWindow = vorher;
    }
    s_baum = d2_GetFormWindow(form, 3);
    const D2Window* baum = d2_Win(s_baum);
    // A nonzero result means no layout; s_form is still -1 here, so the form is closed directly.
    if (!baum || gm_LayoutRoomTree(g, raum, baum->w, baum->h)) {
        d2_CloseForm(form);
        s_baum = -1;
        return -1;
    }
    // Must be set before the fill, which returns at once while s_form is negative.
    s_form = form;
    gm_FillRoomPanel(g, raum);
    // The lines from each prerequisite down to the rooms that need it.
    const GmRoomTree& t = gm_RoomTree();
    const int32_t vorher = d2_CurrentWindow;
    d2_CurrentWindow = s_baum;
    d2_PenWidth = 0;
    // Prerequisites are searched only among lower indexes, so the layout has to place them before
    // the rooms that need them.
    for (int i = 0; i < t.anzahl; ++i)
        for (int j = 0; j < i; ++j) {
            const GmRoomEntry &e = t.e[i], &v = t.e[j];
            // A zero second prerequisite means none. With v at (100, 0) and e at (60, 80) the line
            // runs from (124, 48) to (84, 104).
            if (v.raum == e.voraus[0] || (e.voraus[1] && v.raum == e.voraus[1]))
                d2_DrawLine(v.x + 24, v.y + 48, e.x + 24, e.y + 24, 88, 31, 20);
        }
    d2_CurrentWindow = vorher;
    return form;
}

void gm_CloseRoomPanel()
{
    GmRoomTree& t = gm_RoomTree();
    if (s_form >= 0) {
        for (int i = 0; i < t.anzahl; ++i)
            loesche(t.e[i]);
        d2_CloseForm(s_form);
    }
    t.anzahl = 0;
    s_form = -1;
    s_baum = -1;
    s_objekte = -1;
}
