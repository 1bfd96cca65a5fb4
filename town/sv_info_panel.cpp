// The info panel: built for the clicked building, room, cart, site or the selected
// persons, refreshed every frame.
#include "town/sv_info_panel.h"

#include <cstdio>
#include <cstring>

#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "events/types/ht_construction.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_hooks.h"
#include "hud/hud_keys.h"
#include "hud/io_text.h"
#include "town/lc_gebbauen.h"
#include "town/lc_handlers.h"
#include "town/lc_screen_hooks.h"
#include "town/lc_townview_pending.h"
#include "town/rt_windows.h"
#include "town/sv_frame.h"
#include "town/sv_he_display.h"
#include "town/sv_location.h"
#include "town/sv_person_bar.h"
#include "town/sv_widgets_menus.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_person_filter.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_civic_hooks.h"

// Builds a form at the right edge of the screen for whatever is selected or visited, and keeps it
// current. In each frame sv_UpdateInfoPanel takes clicks on the present form's buttons, refreshes
// the values shown, and then compares the scene view's state with the copy kept here; a difference
// closes the form and builds the fitting one. The builders go through open(), which refuses while
// a form is up, so closing must come first. Handles are -1 while their object does not exist, and
// the click tests and the refresh both depend on that.
SvInfoPanel sv_InfoPanel = {-1, -1, -1, -1, {-1, -1, -1, -1}, {}, -1, -1, -1, -1,
                            {-1, -1, -1, -1, -1, -1, -1, -1}, -1, -1, 1, nullptr, nullptr, nullptr,
                            nullptr, nullptr, -1, 0, 0};

namespace {

constexpr int32_t kEmblems = 1063, kSlider = 2, kObjectGraphics = 223, kKindNames = 1166, kPartner = 71,
                  kCart = 29, kLoad = 477, kPanelWidthFallback = 104;
// While the HUD's flag word lacks this bit, the button clicks handled here are ignored.
constexpr uint32_t kClicksTaken = 0x2000;
constexpr int kTown = 8042, kOwnSite = 8043, kLabSite = 8044, kForeign = 8045, kOwn = 8043, kUpgrade = 8046,
              kChooser = 8047, kRouting = 17114;

SvInfoPanel& P()
{
    return sv_InfoPanel;
}

const Spieler* player()
{
    return AktSpieler < GM_MAX_SPIELER && SpielerTab[AktSpieler].index != GM_NO_SPIELER ? &SpielerTab[AktSpieler]
                                                                                         : nullptr;
}

int32_t window()
{
    // The form's first window holds the panel; without a form the result is -1, which width()
    // answers with its fallback.
    return P().form >= 0 ? d2_GetFormWindow(P().form, 0) : -1;
}

int32_t width()
{
    const D2Window* w = d2_Win(window());
    return w ? w->w : kPanelWidthFallback;
}

bool open(const char* name)
{
    // An open form is never replaced here, so a builder called too early simply does nothing.
    if (P().form >= 0)
        return false;
    // The form is placed 104 pixels from the right edge: on a screen 1024 wide it starts at 920.
    P().form = d2_LoadForm(d2_State.screenWidth - 104, 262, name);
    if (P().form < 0) {
        P().form = -1;
        return false;
    }
    // Texts and shapes that go to the current window land in the new form from here on.
    d2_CurrentWindow = window();
    return true;
}

// The title in a text window of its own at the panel's top, its format codes expanded.
// The title window's text, expanded from the format with its arguments (a "%%" of the
// format becomes the percent sign that the window draws as text).
void title(const char* format, std::initializer_list<IoArg> args = {})
{
    const int32_t panel = window();
    // Made once per form and then reused; closing the panel resets the handle, so the next form
    // gets its own.
    if (P().title < 0)
        P().title = d2_WinAddWindow(0, 4, width(), 44, D2W_TEXT | D2W_CENTRE, panel);
    if (P().title < 0)
        return;
    // The person panel sets its title again in each refresh, and without clearing the texts would
    // pile up.
    d2_ClearWindow(P().title, 0);
    // The text goes to the current window, so the title window is made current for the call and
    // the panel restored after it.
    d2_CurrentWindow = P().title;
    io_Text(IoTextRef(format), args);
    d2_CurrentWindow = panel;
}

int32_t slider(int32_t x, int32_t y, int32_t length, int32_t value, int32_t maximum)
{
    return d2_WinAddSlider(x, y, length, value, maximum, kSlider, 0, window());
}

void kindName(const GebaeudeInst* b, char* out, size_t size)
{
    // Kind names lie 14 text numbers apart: prototype 10 has text 1166 + 140 = 1306. A failed
    // lookup gives an empty name.
    if (io_FormatText(out, size, kKindNames + 14 * b->prot) < 0)
        out[0] = 0;
}

void personName(const Spieler* s, char* out, size_t size)
{
    // Without a person the result is a single space, which leaves the owner's line of an ownerless
    // building blank.
    std::snprintf(out, size, "%s %s", s ? s->vorname : "", s ? s->name : "");
}

int32_t button(int32_t x, int32_t y, int text)
{
    char t[128];
    // A text that cannot be formatted still gives a button, with an empty caption.
    if (io_FormatText(t, sizeof t, text) < 0)
        t[0] = 0;
    return sv_CreateInfoButton(x, y, t);
}

bool ownerOrRights(const GebaeudeInst* b)
{
    const Spieler* p = player();
    // Owner, user or bit 0x10 of the rights at the place; without a current player the answer is
    // no.
    return p && (b->besitzer == p->index || b->nutzer == p->index || (sv_LocationRights & 0x10));
}

bool transportGroup(const GebaeudeInst* b)
{
    const int g = gm_GetGebaeudeGruppe(b->prot), c = gm_GebKategorie(b->prot);
    return g == 1 || g == 2 || g == 4 || g == 7 || g == 8 || c == 16 || c == 29 || c == 30 || c == 31;
}

bool clicked(int32_t object)
{
    // The sign test keeps the -1 of an absent button from ever counting as clicked.
    return object >= 0 && d2_ClickedObject && d2_ClickedObject->number == object;
}

float span(const GameTime& from, const GameTime& to)
{
    // The share of the whole span that has passed by now: 60 of 240 minutes give 0.25. It is not
    // capped, so a time after the end gives more than 1; an empty or reversed span gives 0.
    const float whole = float(gm_DiffMinutes(&from, &to));
    return whole > 0 ? float(gm_DiffMinutes(&from, &Jetzt)) / whole : 0.0f;
}

const HeEvent* eventFor(int type, const GebaeudeInst* b)
{
    HeSearch s{};
    // The search filters by type only, so the building is compared in the loop; the first hit
    // wins.
    const int32_t pairs[2] = {HE_KEY_TYPE, type};
    for (HeEvent* e = he_FindFirstIn(&s, 1, pairs); e; e = he_FindNextIn(&s))
        if (e->value == b->id)
            return e;
    return nullptr;
}

// The building's running work: -1 none.
float buildingProgress(const GebaeudeInst* b)
{
    // The bits are tested in a fixed order and the first one set decides, even if others are set
    // too. A negative result tells the refresh to remove the progress shape.
    const uint8_t f = b->flags2;
    if (f & 0x04) {
        const HeEvent* e = eventFor(28, b);
        return e ? span(e->startTime, e->runTime) : -1.0f;
    }
    if (f & 0x01) {
        const HeEvent* e = eventFor(HE_GEBAEUDE_BAUEN, b);
        // Construction without an event yet, or in a state below 4, shows a fixed start of 5
        // percent.
        if (!e || e->state < 4)
            return 0.05f;
        const float r = he_ConstructionShare(e);
        // Kept at 1 percent or more, so work that has begun never shows as nothing.
        return r < 0.01f ? 0.01f : r;
    }
    if (f & 0xC0) {
        // With both bits set 0x40 wins: event type 30 is looked up, not 31.
        const HeEvent* e = eventFor(f & 0x40 ? 30 : 31, b);
        return e ? span(e->startTime, e->runTime) : -1.0f;
    }
    return -1.0f;
}

void clearSymbols()
{
    for (int k = 0; k < SV_PANEL_SYMBOLS; ++k) {
        if (P().symbols[k] >= 0)
            d2_DeleteObject(P().symbols[k]);
        P().symbols[k] = -1;
        // The graphic is reset with the handle; otherwise refreshPerson would take an unchanged
        // graphic for a symbol still on screen and not draw it again.
        P().symbolGraphic[k] = 0;
    }
}

void refreshCart(ObjektInst* cart)
{
    // The cart's button is handled here, because sv_UpdateInfoPanel leaves carts out of its own
    // button handling.
    if (clicked(P().manage) && hud_Hooks.flagWord && (hud_Hooks.flagWord() & kClicksTaken))
        rt_RoutingWindow(cart);
    if (D2Object* o = d2_Obj(P().condition))
        o->value = cart->zustand;
    // The load is drawn afresh in each refresh, so the old shapes and texts are deleted first.
    for (int32_t& n : P().goods) {
        if (n >= 0)
            d2_DeleteObject(n);
        n = -1;
    }
    // The goods hang below a load object inside the cart's own tree; a cart without one shows no
    // goods.
    const ObjektInst* load = gm_FindInBaum(gm_ObjektOfHandle(cart->hKind), kLoad);
    int k = 0;
    for (const ObjektInst* g = load ? gm_ObjektOfHandle(load->hKind) : nullptr; g && k < SV_PANEL_GOODS;
         g = gm_ObjektOfHandle(g->hNext), ++k) {
        char amount[16];
        std::snprintf(amount, sizeof amount, "%i", int(g->menge));
        // Each good uses two handles, its graphic and its amount, and 32 pixels of width: the
        // third (k = 2) takes slots 4 and 5 at x 67 and 65.
        P().goods[2 * k] = d2_WinAddShape(3 + 32 * k, 40, kObjectGraphics + g->prot, P().cartLoad);
        P().goods[2 * k + 1] = d2_WinAddText(1 + 32 * k, 28, amount, P().cartLoad);
    }
}

void refreshPerson()
{
    const Spieler* s = sv_SelectedPerson >= 0 ? gm_SpielerAt(uint16_t(sv_SelectedPerson)) : nullptr;
    if (!s)
        return;
    char name[40];
    personName(s, name, sizeof name);
    // Adding 0.5 rounds to the nearest percent: a ratio of 0.456 shows as 46.
    title("$C%s %i%%", {name, int(gm_GetLebenRatio(s) * 100.0f + 0.5f)});
    const GebaeudeInst* w = gm_Arbeitsplatz(s);
    const Spieler* p = player();
    // The status symbols appear only for a single selected person who works in a building the
    // player owns.
    if (w && p && (w->besitzer == p->index) && sv_SelectedCount == 1) {
        int32_t ids[SV_PANEL_SYMBOLS] = {};
        const int n = sv_HeStatusTexts(s, ids);
        for (int k = 0; k < SV_PANEL_SYMBOLS; ++k) {
            // Slots beyond the number found ask for graphic 0, which removes a symbol left from an
            // earlier frame.
            const int32_t g = k < n ? ids[k] : 0;
            // An unchanged symbol keeps its object; only a changed one is deleted and made again.
            if (g == P().symbolGraphic[k])
                continue;
            if (P().symbols[k] >= 0)
                d2_DeleteObject(P().symbols[k]);
            P().symbols[k] = g ? d2_WinAddShape((width() - 48) / 2 + 50, 56 + 26 * k, g, window()) : -1;
            P().symbolGraphic[k] = g;
        }
    }
    const float f = sv_ActionProgress(s);
    // A negative value means the action has no measurable progress, and the portrait keeps what it
    // had.
    if (D2Object* o = d2_Obj(P().portrait); o && f >= 0.0f)
        o->progress = f;
}

// The info panel's chooser only shows the persons: its callback accepts nobody.
int sv_NoPersonFilter(Spieler*)
{
    return 0;
}

void choosePerson()
{
    if (!pol_CivicHooks.choosePerson)
        return;
    // Event 15 is reported on both sides of the call, with 0 before and 1 after, so the two must
    // stay paired.
    if (ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(15, nullptr, 0, 0);
    PersonFilter filter{};
    filter.occupancy = 4;
    pol_CivicHooks.choosePerson(&filter, 0, sv_NoPersonFilter);
    if (ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(15, nullptr, 1, 0);
}

}  // namespace

float sv_ActionProgress(const Spieler* s)
{
    const HeEvent* e = s ? he_Event(s->hEvent) : nullptr;
    // No event gives 0, which empties the portrait's progress, while an event type not listed
    // below gives -1 and leaves it alone.
    if (!e)
        return 0.0f;
    GameTime end = e->startTime;
    // For actions of a fixed length the end is reckoned from the start: with 8 hours begun at
    // 10:00, noon gives 2 / 8 = 0.25.
    auto hours = [&](int h) {
        end = e->startTime;
        gm_AddTime(&end, h, 0, 0);
        return span(e->startTime, end);
    };
    switch (e->type) {
    // Measured from the current step, not from the event's start. States before the real work show
    // a token 1 percent here and in the similar cases below.
    case 64: return e->state < 2 ? 0.01f : span(e->stepTime, e->runTime);
    case 72: return e->state <= 0 ? 0.01f : span(e->startTime, e->runTime);
    case 22: case 143: case 108: return span(e->startTime, e->runTime);
    case 97: return hours(8);
    case 98: return e->state <= 3 ? 0.01f : hours(96);
    case 101: return e->state < 2 ? 0.01f : hours(24);
    case 67: return hours(24);
    default: return -1.0f;
    }
}

int32_t sv_CreateInfoButton(int32_t x, int32_t y, const char* text)
{
    const int32_t n = d2_WinAddTextButton(x + 3, y, SV_BUTTON_ROW_GRAPHIC, text, window());
    if (n < 0)
        return -1;
    d2_SetObjectFont(n, SV_BUTTON_ROW_FONT);
    if (D2Object* o = d2_Obj(n)) {
        // Set after creation, so the button has the same width whatever its caption.
        o->w = 96;
        o->centred = 1;
    }
    return n;
}

void sv_CloseInfoPanel()
{
    SvInfoPanel& p = P();
    // Comes before the form is closed, while the symbols' objects still belong to it.
    clearSymbols();
    for (int32_t& n : p.goods)
        n = -1;
    if (p.form >= 0)
        d2_CloseForm(p.form);
    // All handles must be dropped with the form, or a later click or refresh could reach an object
    // that has since taken the same number.
    p.form = p.emblem = p.condition = p.progress = p.manage = p.transport = p.chooser = -1;
    p.cartLoad = p.portrait = p.title = -1;
    // In the town this is the same button as manage, so it must go with it.
    lc_BuildButton = -1;
}

void sv_InfoPanelBuilding(GebaeudeInst* b)
{
    if (!b || !open("panel\\infopanel_gebaeude"))
        return;
    char text[160], kind[64], owner[40];
    const Spieler* o = b->besitzer != GM_NO_SPIELER ? gm_SpielerAt(b->besitzer) : nullptr;
    kindName(b, kind, sizeof kind);
    personName(o, owner, sizeof owner);
    // This prototype shows a fixed text in place of the owner.
    if (b->prot == kPartner) {
        char partner[64];
        if (io_FormatText(partner, sizeof partner, 2160) < 0)
            partner[0] = 0;
        std::snprintf(text, sizeof text, "$Z%s$A%s", partner, b->name);
    } else if (b->name[0]) {
        std::snprintf(text, sizeof text, "$Z%s$A%s$A>%s<", owner, kind, b->name);
    } else {
        std::snprintf(text, sizeof text, "$Z%s$A%s", owner, kind);
    }
    title(text);
    P().emblem = d2_WinAddShape((width() - 48) / 2, 72, kEmblems + b->prot, window());
    const Spieler* me = player();
    // The emblem links to the owner only if that is someone other than the player.
    if (o && me && o != me)
        d2_SetObjectLink(P().emblem, D2L_PERSON, o->index);
    const int k = b->prot;
    // These three prototypes get the title and emblem but no condition slider or buttons.
    if (k != 29 && k != 71 && k != 87) {
        P().condition = slider(21, 123, 56, b->zustand, 100);
        if (!(b->flags & 1)) {
            // The button exists for strangers too, with another caption; what a click opens is
            // decided in sv_UpdateInfoPanel.
            P().manage = button(0, 140, ownerOrRights(b) ? kOwn : kForeign);
            // Needs a fitting group or category and a view from outside a site; whether it can be
            // pressed is settled anew each frame.
            if (transportGroup(b) && gm_GebKategorie(b->prot) != 5 && !sv_CurSite)
                P().transport = sv_CreateInfoButton(0, 166, "Transport");
        }
    }
}

void sv_InfoPanelObject(ObjektInst* o)
{
    // These prototypes never get a panel. The tests stand before open(), so nothing has been
    // loaded when they fail.
    if (!o || (o->prot >= 146 && o->prot <= 151) || o->prot == 731 || !open("panel\\infopanel_gebaeude"))
        return;
    char name[64], text[200];
    if (!io_ObjectName(o->prot, 1, 4, name, sizeof name))
        name[0] = 0;
    const GebaeudeInst* place = sv_CurBuilding ? sv_CurBuilding : sv_CurSite;
    // Outdoors there is no place to name, and the object's name stands alone.
    if (!place) {
        std::snprintf(text, sizeof text, "$Z%s", name);
    } else {
        char kind[64];
        kindName(place, kind, sizeof kind);
        if (place->name[0])
            std::snprintf(text, sizeof text, "$Z%s$A>%s<$A%s", kind, place->name, name);
        else
            std::snprintf(text, sizeof text, "$Z%s$A%s", kind, name);
    }
    title(text);
    P().emblem = d2_WinAddShape((width() - 48) / 2 - 1, 72, kObjectGraphics + o->prot, window());
    const int art = gm_ObjArt(o->prot);
    // Objects of these two kinds inside a place offer the chooser to anyone, the upgrade only to
    // the object's owner or with rights bit 0x10.
    if (place && (art == 2 || art == 6)) {
        const Spieler* me = player();
        if ((me && gm_GetSpielerOfObjekt(o) == me) || (sv_LocationRights & 0x10))
            P().manage = button(0, 140, kUpgrade);
        P().chooser = button(0, 166, kChooser);
    }
}

void sv_InfoPanelCart(ObjektInst* c)
{
    // A cart without an owner gets no cart panel; sv_UpdateInfoPanel then shows it as a plain
    // object.
    const Spieler* owner = c ? gm_GetSpieler(c->owner) : nullptr;
    if (!owner || !open("panel\\infopanel_transporter"))
        return;
    char name[64], own[40], text[128];
    if (!io_ObjectName(c->prot, 1, 4, name, sizeof name))
        name[0] = 0;
    personName(owner, own, sizeof own);
    std::snprintf(text, sizeof text, "$Z%s$A%s", own, name);
    title(text);
    P().emblem = d2_WinAddShape((width() - 48) / 2 - 1, 48, kObjectGraphics + c->prot, window());
    if (owner == player())
        P().manage = button((width() - 48) / 2 - 1, 172, kRouting);
    P().condition = slider(24, 102, 48, c->zustand, 100);
    // refreshCart draws the goods into this window; a form without it gets them in the panel
    // itself.
    P().cartLoad = d2_GetFormWindow(P().form, 2);
    if (P().cartLoad < 0)
        P().cartLoad = window();
}

void sv_InfoPanelLocation()
{
    if (sv_CurSite) {
        const GebaeudeInst* s = sv_CurSite;
        const Spieler* me = player();
        // For someone else's site nothing is opened here, and sv_UpdateInfoPanel falls back to the
        // building panel.
        if (!me || s->besitzer != me->index || !open("panel\\infopanel_gebaeude"))
            return;
        char text[160], kind[64], owner[40];
        kindName(s, kind, sizeof kind);
        personName(me, owner, sizeof owner);
        std::snprintf(text, sizeof text, "$Z%s$A%s$A%s", owner, kind, s->name);
        title(text);
        P().emblem = d2_WinAddShape((width() - 48) / 2 - 1, 76, kEmblems + s->prot, window());
        P().condition = slider(21, 122, 48, s->zustand, 100);
        P().manage = button(0, 140, kOwnSite);
        // Only the caption differs; both buttons share one handle and act alike when clicked.
        if (gm_GebKategorie(s->prot) == 30)
            P().chooser = button(0, 166, kLabSite);
        else
            P().chooser = button(0, 166, kChooser);
        return;
    }
    if (sv_CurBuilding || !open("panel\\infopanel_standard"))
        return;
    P().manage = button(0, 140, kTown);
    P().chooser = button(0, 166, kChooser);
    lc_BuildButton = P().manage;       // the town's button opens the build screen
}

void sv_InfoPanelPersons(const Spieler* s)
{
    if (!open("panel\\infopanel_personen"))
        return;
    char text[80];
    // With several selected, or no record given, the panel shows just their number and a general
    // portrait.
    if (s && sv_SelectedCount < 2) {
        char name[40];
        personName(s, name, sizeof name);
        title("%s %i%%", {name, int(gm_GetLebenRatio(s) * 100.0f + 0.5f)});
        const Spieler* me = player();
        const int rel = me ? gm_GetRelation(me->index, s->index) : 0;
        // The relation is shifted so the slider starts at 0: -127 gives 0, a neutral 0 gives 127,
        // the middle, and 127 gives 254.
        P().condition = slider(24, 108, 48, rel + 127, 254);
        if (s->art >= 5 && s->art <= 7 && s->wappen)
            d2_WinAddShape((width() - 48) / 2 - 8, 48, s->wappen, window());
        if (s->dienerArt >= 10 && s->dienerArt <= 12) {
            d2_WinAddShape(25, 126, 1503, window());
            d2_WinAddShape(25, 140, 1504, window());
            // The attribute is scaled to the bar's range: 0.5 gives 126.
            sv_DrawBar(45, 128, gm_GetAttribut(s, 2) * 252.0f, 1265);
            sv_DrawBar(45, 142, gm_GetAttribut(s, 3) * 252.0f, 1265);
        }
    } else {
        char worker[32];
        // If the text cannot be formatted, the bare word is used, so the count never stands alone.
        if (io_FormatText(worker, sizeof worker, "Arbeiter") < 0)
            std::snprintf(worker, sizeof worker, "Arbeiter");
        std::snprintf(text, sizeof text, "%i %s", int(sv_SelectedCount), worker);
        title(text);
    }
    P().portrait = d2_WinAddShape((width() - 48) / 2, 56,
                                  s && sv_SelectedCount < 2 && s->kopfIcon > 0 ? s->kopfIcon
                                                                               : SV_PANEL_GENERIC_PORTRAIT,
                                  window());
    if (s && sv_SelectedCount < 2)
        d2_SetObjectLink(P().portrait, D2L_PERSON, s->index);
}

void sv_InfoPanelRefresh()
{
    SvInfoPanel& p = P();
    if (p.form < 0)
        return;
    // Other screens may have changed the current window since the last frame.
    d2_CurrentWindow = window();
    // Emblem and condition together mark the building form; an object panel is kept out by the
    // last test.
    if (sv_LocationBuilding && p.emblem >= 0 && p.condition >= 0 && !sv_LocationObject) {
        if (D2Object* o = d2_Obj(p.condition))
            o->value = sv_LocationBuilding->zustand;
        const float f = buildingProgress(sv_LocationBuilding);
        if (f < 0.0f) {
            if (p.progress >= 0)
                d2_DeleteObject(p.progress);
            p.progress = -1;
        } else {
            // The shape is added once when work begins, while the share itself is set on the
            // emblem in each refresh.
            if (p.progress < 0)
                p.progress = d2_WinAddShape((width() - 48) / 2 + 47, 76, SV_PANEL_PROGRESS, window());
            if (D2Object* o = d2_Obj(p.emblem))
                o->progress = f;
        }
    }
    if (sv_SelectedPerson >= 0 && sv_SelectedCount < 2)
        refreshPerson();
    if (sv_LocationObject && gm_ObjArt(sv_LocationObject->prot) == kCart)
        refreshCart(sv_LocationObject);
}

void sv_UpdateInfoPanel()
{
    SvInfoPanel& p = P();
    // While the player bar is open the panel stands still: no clicks, no refresh and no rebuild.
    if (sv_PlayerBarOpen())
        return;
    if (p.transport >= 0) {
        // Transport needs an object of prototype 42 or 278 in the building's tree; with no clicked
        // building the button stays enabled.
        const bool any = !sv_LocationBuilding ||
                         gm_FindInBaum(gm_ObjektOfHandle(sv_LocationBuilding->hObjekte), 42) ||
                         gm_FindInBaum(gm_ObjektOfHandle(sv_LocationBuilding->hObjekte), 278);
        d2_EnableObject(p.transport, any);
    }
    const bool takes = hud_Hooks.flagWord && (hud_Hooks.flagWord() & kClicksTaken);
    if (takes && clicked(p.manage) && !(sv_LocationObject && gm_ObjArt(sv_LocationObject->prot) == kCart)) {
        // The order matters: a room with rights opens the tech tree, a site without a room its
        // options. The third branch can read sv_CurRoom untested, because the one before it has
        // taken the null case. What is left concerns the clicked building outside.
        if (sv_CurBuilding && (sv_LocationRights & 0x10) && sv_CurRoom)
            lc_ShowTechTree(sv_CurBuilding, sv_CurRoom->prot);
        else if (sv_CurSite && !sv_CurRoom)
            lc_BuildingOptions(sv_CurSite);
        else if (sv_CurSite && (sv_LocationRights & 0x10))
            lc_ShowTechTree(sv_CurSite, sv_CurRoom->prot);
        else if (sv_LocationBuilding) {
            const int g = gm_GetGebaeudeGruppe(sv_LocationBuilding->prot);
            // Buildings of these groups open the foreign options only with the rights bit,
            // otherwise the ordinary ones.
            if ((g == 3 || g == 5) && (sv_LocationRights & 0x10))
                lc_BuildingOptionsForeign(sv_LocationBuilding);
            else
                lc_BuildingOptions(sv_LocationBuilding);
        }
    }
    if (takes && clicked(p.transport) && sv_LocationBuilding && sv_LocationBuilding->prot != kPartner) {
        if (lc_ScreenHooks.transportScreen)
            lc_ScreenHooks.transportScreen(sv_LocationBuilding);
        hud_ResetCursor();
    }
    if (takes && clicked(p.chooser) && (!ft_HudHooks.uiAllowed || ft_HudHooks.uiAllowed(128)))
        choosePerson();
    // Clicks and refresh use the handles of the form on screen, so both come before a rebuild can
    // replace them.
    sv_InfoPanelRefresh();
    const bool changed = p.rebuild || p.building != sv_LocationBuilding || p.site != sv_CurSite ||
                         p.shownBuilding != sv_CurBuilding || p.room != sv_CurRoom || p.object != sv_LocationObject ||
                         p.person != sv_SelectedPerson || p.leavePending != sv_LeavePending ||
                         p.selectedCount != sv_SelectedCount;
    if (!changed)
        return;
    // Must be worked out before the copies below are overwritten, or it would always be false.
    const bool personChanged = p.person != sv_SelectedPerson || p.selectedCount != sv_SelectedCount;
    p.rebuild = 0;
    p.building = sv_LocationBuilding;
    p.site = sv_CurSite;
    p.shownBuilding = sv_CurBuilding;
    p.room = sv_CurRoom;
    p.object = sv_LocationObject;
    p.person = sv_SelectedPerson;
    p.leavePending = sv_LeavePending;
    p.selectedCount = sv_SelectedCount;
    sv_CloseInfoPanel();
    const bool nobody = sv_SelectedCount <= 0;
    const bool anything = sv_LocationBuilding || sv_LocationObject;
    // A clicked cart goes first, but only while no person is selected.
    if (sv_LocationObject && gm_ObjArt(sv_LocationObject->prot) == kCart && nobody) {
        sv_InfoPanelCart(sv_LocationObject);
    } else if (nobody) {
        // The town's or site's own panel appears only when nothing is clicked and no room is
        // shown.
        if (!anything && !sv_LeavePending && !sv_CurRoom)
            sv_InfoPanelLocation();
    } else if (personChanged) {
        // Built only if the selection itself changed; a rebuild for another reason goes on to the
        // place's panel below.
        sv_InfoPanelPersons(sv_SelectedCount < 2 && sv_SelectedPerson >= 0
                                ? gm_SpielerAt(uint16_t(sv_SelectedPerson)) : nullptr);
        // Fills in health, symbols and progress at once, so the new form is not shown half empty
        // for a frame.
        sv_InfoPanelRefresh();
    }
    // Catches what the cases above left without a form: first the clicked building or the site,
    // then a clicked object, then the shown room.
    if (p.form < 0 && (anything || sv_CurBuilding || sv_CurSite)) {
        if (!sv_LocationObject && !sv_CurRoom) {
            GebaeudeInst* b = sv_LocationBuilding ? sv_LocationBuilding : sv_CurSite;
            if (b)
                sv_InfoPanelBuilding(b);
        } else if (sv_LocationObject) {
            sv_InfoPanelObject(sv_LocationObject);
        } else {
            sv_InfoPanelObject(sv_CurRoom);
        }
        sv_InfoPanelRefresh();
    }
}
