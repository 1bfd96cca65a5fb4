// The tooltip step of every frame: the candidate under the mouse (a GUI
// object's game record, a picture's graphic number, or the 3D contact point),
// its form by kind, and the five builders with the workshop tables.
#include "hud/hud_tooltip.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/input.h"
#include "base/texts.h"
#include "hud/kampf_hud_hooks.h"
#include "hud/hud_frame.h"
#include "hud/hud_hooks.h"
#include "hud/hud_ids.h"
#include "hud/hud_keys.h"
#include "hud/hud_panel.h"
#include "hud/io_text.h"
#include "hud/ft_hud_hooks.h"
#include "hud/lc_hud_hooks.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/eval_price.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/init_city.h"

// Picks what the mouse points at, turns it into a small form with pictures and texts, and keeps
// that form in step with the mouse. hud_UpdateTooltip runs each frame: it settles on one
// Candidate, from a GUI object through byLink or from a 3D contact, and open() hands it to a
// builder that returns a form number or -1. The shared state S holds the open form and what it was
// opened for, so an unchanged target isn't rebuilt. hud_PersonTooltip stands apart: it runs its
// own loop around a person card and leaves S alone.
const HudWorkshopRow hud_WorkshopTable[HUD_WORKSHOP_ROWS] = {
    {41, {468, 341, 342}},
    {42, {468, 341, 342, 343, 344}},
    {43, {468, 341, 342, 343, 344, 345, 346}},
    {50, {469, 347, 348}},
    {51, {469, 347, 348, 349, 350}},
    {52, {469, 347, 348, 349, 350, 351, 352}},
    {33, {471, 365, 366}},
    {34, {471, 365, 366, 367, 368}},
    {35, {471, 365, 366, 367, 368, 369, 370}},
    {23, {472, 371, 372}},
    {24, {472, 371, 372, 373, 375}},
    {25, {472, 371, 372, 373, 374, 375, 376}},
    {47, {470, 353, 354}},
    {48, {470, 353, 354, 355, 356}},
    {49, {470, 353, 354, 355, 356, 357, 358}},
    {53, {473, 377, 378}},
    {54, {473, 377, 378, 379, 380}},
    {55, {473, 377, 378, 379, 380, 381, 382}},
    {20, {474, 359, 360}},
    {21, {474, 359, 360, 361, 362}},
    {22, {474, 359, 360, 361, 362, 363, 364}},
    {72, {552, 553, 554}},
    {73, {552, 553, 554, 555, 556}},
    {74, {552, 553, 554, 555, 556, 557, 558}},
    {31, {463, 461, 462}},
    {75, {}},
    {76, {}},
    {77, {}},
    {81, {689, 690, 691}},
    {82, {689, 690, 691, 692, 693}},
    {83, {689, 690, 691, 692, 693, 694, 695}},
    {78, {662, 663, 664}},
    {79, {662, 663, 664, 665, 666}},
    {80, {662, 663, 664, 665, 666, 667, 668}},
    {32, {464, 465, 466, 467}},
    {30, {458, 459, 460}},
    {0, {}},
};

// Nothing is shown at the start; a form of -1 means no tooltip is open, and every later test of
// S.form relies on that.
HudTooltipState hud_Tooltip = {-1, -1, -1, "", HUD_TIP_NONE, -1};

namespace {

HudTooltipState& S = hud_Tooltip;

// Weapon workshops: object prototype ranges and the buildings that make them.
struct WeaponRange {
    // Both ends belong to the range, so {439, 441} covers 439, 440 and 441.
    uint16_t first, last;
    // Unused places are 0, which hud_WorkshopsOf skips; building number 0 therefore can't be
    // listed here.
    uint8_t buildings[3];
};
constexpr WeaponRange kWeapons[] = {
    {439, 441, {30}}, {458, 460, {30}}, {442, 444, {31}}, {461, 463, {31}}, {445, 448, {32}},
    {464, 466, {32}}, {449, 451, {24, 25}}, {452, 454, {30}}, {687, 688, {30}}, {549, 551, {72, 73, 74}},
    {659, 661, {78, 79, 80}},
};

// Index 0 is the empty string, so a building of level 0 gets no numeral.
const char* const kLevels[7] = {"", "I", "II", "III", "IV", "V", "VI"};

enum : uint32_t { PERSON_FLAGS = 0x677c7 };
// Masks for Spieler::status. hud_PersonCard tests ST_SPECIAL before ST_OFFICIAL, so a person with
// bits of both is shown as special.
enum : uint32_t {
    ST_SPECIAL = 0x200 | 0x400 | 0x800, ST_OFFICIAL = 0x1000 | 0x2000,
};
enum { KIND_TOWN = 20, TUTORIAL_CARD = 7 };

// Just its address is used, as the first argument of the frame hook in hud_PersonTooltip; the
// value isn't read here.
char s_personLoop;

const char* levelOf(int level)
{
    return level >= 0 && level <= 6 ? kLevels[level] : "";
}

int32_t W()
{
    return d2_State.screenWidth;
}

// An index at or past INIT_STAEDTE becomes city 0, so the price lookup still gets a city number
// below the limit.
int city()
{
    return init_StadtIndex < INIT_STAEDTE ? init_StadtIndex : 0;
}

// Null when AktSpieler lies outside the table or its slot is marked free with GM_NO_SPIELER.
Spieler* player()
{
    if (AktSpieler >= GM_MAX_SPIELER)
        return nullptr;
    Spieler* p = &SpielerTab[AktSpieler];
    return p->index == GM_NO_SPIELER ? nullptr : p;
}

// Turns every form number below 1 into -1, so the builders need just one test, form < 0, for a
// failed load.
int32_t openForm(const char* name)
{
    const int32_t form = d2_LoadForm(0, 0, name);
    if (form < 1)
        return -1;
    d2_CenterForm(form);
    return form;
}

// Makes window n of the form the current window; false when it has none.
bool into(int32_t form, int n)
{
    const int32_t w = d2_GetFormWindow(form, n);
    if (!d2_Win(w))
        return false;
    // io_Text is given no window, so what say() writes depends on this assignment; call into()
    // before each group of texts.
    d2_CurrentWindow = w;
    return true;
}

void say(IoTextRef text, std::initializer_list<IoArg> args = {})
{
    io_Text(text, args);
}

// The interior being visited wins over the building chosen outside. Null when neither hook is set
// or neither has a building.
GebaeudeInst* buildingAtHand()
{
    GebaeudeInst* b = lc_HudHooks.interior ? lc_HudHooks.interior() : nullptr;
    if (!b && lc_HudHooks.chosenBuilding)
        b = lc_HudHooks.chosenBuilding();
    return b;
}

// Each object owns two consecutive texts, name and description: object 343 uses offsets 686 and
// 687 from HUD_T_OBJECT_NAME. The current window is changed on the way, so callers must select
// their own window afterwards.
void pictureAndName(int32_t form, int prot)
{
    if (into(form, 2)) {
        d2_WinAddShape(0, 0, HUD_G_OBJECT_PIC + prot, d2_CurrentWindow);
        say(HUD_T_OBJECT_NAME + 2 * prot + 1);
    }
    if (into(form, 1))
        say(HUD_T_OBJECT_NAME + 2 * prot);
}

bool isWeaponKind(int prot)
{
    const int art = gm_ObjArt(prot);
    return art == 23 || art == 37;
}

// Leaves S.contact as it is; both callers clear it afterwards. The cursor follows the mouse again,
// because opening a tooltip during a drag switches that off, and the input position is set to
// where the 2D cursor stands.
void close()
{
    if (S.form >= 0)
        d2_CloseForm(S.form);
    S.form = -1;
    S.shownHover = -1;
    S.window = -1;
    S.kind = HUD_TIP_NONE;
    S.subject = -1;
    d2_CursorFollow = 1;
    in_SetMousePos(d2_MouseX, d2_MouseY);
}

// A candidate: what to show.
struct Candidate {
    int32_t kind = HUD_TIP_NONE;
    // A prototype number for objects and buildings, a SpielerTab index for a person, -1 for a
    // contact.
    int32_t value = -1;
    // Borrowed from the contactName hook and used within the same frame; S.contact keeps the
    // lasting copy.
    const char* contact = nullptr;
    const Spieler* person = nullptr;
};

// Links to instances are resolved to their prototype, so later steps deal with prototype numbers
// alone. An index out of range, a free slot or prototype 0 leaves the kind at HUD_TIP_NONE, and
// the hover graphic isn't tried instead.
Candidate byLink(const D2Object* o, int32_t hover)
{
    Candidate c;
    const int32_t i = o ? o->linkIndex : -1;
    switch (o ? o->linkKind : D2L_NONE) {
    case D2L_PERSON:
        if (i >= 0 && i < GM_MAX_SPIELER && SpielerTab[i].index != GM_NO_SPIELER)
            c = {HUD_TIP_PERSON, i, nullptr, &SpielerTab[i]};
        break;
    case D2L_BUILDING:
        if (i >= 0 && i < GM_MAX_GEBAEUDE && lpGebaeudeINST && lpGebaeudeINST[i].prot &&
            lpGebaeudeINST[i].prot < GM_MAX_GEBPROT)
            c = {HUD_TIP_BUILDING, lpGebaeudeINST[i].prot};
        break;
    case D2L_BUILDING_PROT:
        if (i >= 0 && i < GM_MAX_GEBPROT)
            c = {HUD_TIP_BUILDING, i};
        break;
    case D2L_OBJECT:
        if (i >= 0 && i < GM_MAX_OBJEKTE && lpObjekteINST && lpObjekteINST[i].prot &&
            lpObjekteINST[i].prot < GM_MAX_OBJPROT)
            c = {HUD_TIP_OBJECT, lpObjekteINST[i].prot};
        break;
    case D2L_OBJECT_PROT:
        if (i >= 0 && i < GM_MAX_OBJPROT)
            c = {HUD_TIP_OBJECT, i};
        break;
    case D2L_NONE:
        // Without a link the graphic number itself tells the subject: HUD_G_OBJECT_PIC + 343 is
        // object 343. Both ends of each range count.
        if (hover >= HUD_G_OBJECT_PIC && hover <= HUD_G_OBJECT_LAST)
            c = {HUD_TIP_OBJECT, hover - HUD_G_OBJECT_PIC};
        else if (hover >= HUD_G_BUILDING_PIC && hover <= HUD_G_BUILDING_LAST)
            c = {HUD_TIP_BUILDING, hover - HUD_G_BUILDING_PIC};
        break;
    default:
        break;
    }
    return c;
}

// The form of the candidate's tooltip and the kind it shows.
int32_t open(const Candidate& c, int32_t* kind)
{
    *kind = c.kind;
    switch (c.kind) {
    case HUD_TIP_OBJECT: {
        const int art = gm_ObjArt(c.value);
        // These four kinds get the goods form with production time, ingredients and workshops;
        // other objects get the upgrade form. The reported kind changes with it, so S.kind can
        // differ from the candidate's kind.
        if (art == 23 || art == 32 || art == 37 || art == 39) {
            *kind = HUD_TIP_GOODS;
            return hud_GoodsTooltip(c.value);
        }
        return hud_ObjectTooltip(c.value);
    }
    case HUD_TIP_BUILDING: return hud_BuildingTooltip(c.value);
    case HUD_TIP_CONTACT: return hud_ContactTooltip(c.contact);
    case HUD_TIP_PERSON: return hud_PersonCard(c.person, 0);
    default: return -1;
    }
}

void ingredientLines(int32_t form, const ObjektProt* p)
{
    if (!into(form, 4))
        return;
    say(HUD_T_INGREDIENTS);
    // Pictures are placed by pixel while the texts flow line by line, so the 22-pixel step has to
    // match the text line height. y moves on for used slots only, which closes gaps: ingredients
    // in slots 0 and 2 appear at 40 and 62.
    int32_t y = 40;
    for (int i = 0; i < 4; ++i) {
        const int prot = p->zutat[i];
        if (prot == 0 || prot == 0xFFFF)
            continue;
        d2_WinAddShape(0, y, HUD_G_OBJECT_PIC + prot, d2_CurrentWindow);
        say("%i %s$N", {int(p->zutatMenge[i]), io_Id(HUD_T_OBJECT_NAME + 2 * prot)});
        y += 22;
    }
}

}  // namespace

// Collects the buildings that make an object, at most max, and returns the count; out gets no end
// mark. Object 343 stands in the rows of 42 and 43, so the result is {42, 43}. Weapon kinds are
// looked up in kWeapons as well: 450 adds 24 and 25.
int hud_WorkshopsOf(int prot, uint8_t* out, int max)
{
    int n = 0;
    // Object 461 skips the table although row 31 lists it; building 31 then comes from the weapon
    // range 461 to 463.
    if (prot != 461)
        for (const HudWorkshopRow& row : hud_WorkshopTable)
            for (uint16_t o : row.objects)
                if (o && o == prot && n < max) {
                    out[n++] = row.building;
                    // Leaves the object loop alone, so a building is entered once per row and the
                    // search goes on with the next row.
                    break;
                }
    if (isWeaponKind(prot))
        for (const WeaponRange& r : kWeapons)
            if (prot >= r.first && prot <= r.last)
                for (uint8_t b : r.buildings)
                    if (b && n < max)
                        out[n++] = b;
    return n;
}

int32_t hud_BuildingTooltip(int b)
{
    const GebaeudeProt* gp = gm_GebProt(b);
    if (!gp)
        return -1;
    const int32_t form = openForm("ToolTip\\ToolTip_Gebaeude");
    if (form < 0)
        return -1;
    // Markets show a name without a level, and their third window, with level, price and value,
    // stays unfilled.
    const bool market = gp->kategorie == HUD_CAT_MARKET;
    if (into(form, 1)) {
        if (market)
            say(HUD_T_BUILDING_NAME + 14 * b);
        else
            say(HUD_T_LEVEL_NAME, {io_Id(HUD_T_BUILDING_NAME + 14 * b), levelOf(gp->stufe)});
    }
    if (into(form, 2)) {
        // Texts come in blocks of 14 per building, the name first and the description next:
        // building 42 uses offsets 588 and 589.
        d2_WinAddShape(0, 0, HUD_G_BUILDING_PIC + b, d2_CurrentWindow);
        say(HUD_T_BUILDING_NAME + 14 * b + 1);
    }
    if (!market && into(form, 3)) {
        say(HUD_T_LEVEL, {levelOf(gp->stufe)});
        say(HUD_T_BUILD_PRICE, {int(eval_GetBaupreis(player(), b))});
        say(HUD_T_BUILD_VALUE, {int(gp->bauArbeit)});
    }
    return form;
}

int32_t hud_GoodsTooltip(int prot)
{
    const ObjektProt* p = gm_ObjProt(prot);
    if (!p)
        return -1;
    // Without the hook the type is -1 and the trade goods form is used, as for type 0.
    const int32_t weapon = kampf_HudHooks.weaponType ? kampf_HudHooks.weaponType(prot) : -1;
    const int32_t form =
        openForm(weapon > 0 ? "ToolTip\\ToolTip_Objekte_Waffen" : "ToolTip\\ToolTip_Objekte_Handelsgut");
    if (form < 0)
        return -1;
    // Keeps 16 pixels free at the right edge. On a screen 1024 wide, a form 300 wide at x 750
    // would end at 1050, past 1008, so it moves to x 708.
    if (D2Window* w = d2_Win(d2_GetFormWindow(form, 0)))
        if (w->x + w->w > W() - 16)
            d2_SetObjectPos(W() - w->w - 16, w->y, w->object);
    pictureAndName(form, prot);
    if (into(form, 3)) {
        if (p->stufe)
            say(HUD_T_UPGRADE_LEVEL, {int(p->stufe)});
        else
            say(HUD_T_PRICE, {double(eval_GetPreis(prot, city())), double(eval_ObjektPreis2Credits(prot, 100))});
    }
    if (into(form, 4)) {
        const int32_t base = int32_t(p->arbeit);
        if (GebaeudeInst* b = buildingAtHand()) {
            // The master is the person found for the building, else its user if that slot is
            // taken. With neither, skill counts as 0.
            Spieler* master = gm_FindPersonByThing(b);
            if (!master && b->nutzer < GM_MAX_SPIELER && SpielerTab[b->nutzer].index != GM_NO_SPIELER)
                master = &SpielerTab[b->nutzer];
            const float skill = master ? float(master->attribut[1]) : 0.0f;
            int32_t workers[GM_MAX_SPIELER];
            int count = 0;
            // The master is left out because his skill enters the divisor separately; counting him
            // here would credit him twice.
            for (const Spieler& s : SpielerTab)
                if (s.index != GM_NO_SPIELER && &s != master && gm_Arbeitsplatz(&s) == b)
                    workers[count++] = s.index;
            eval_GetProduktionWert(b, 0, 0);
            const float productivity = eval_GetProduktivitaet(b, count, workers);
            // Skill and productivity add up to a speed that divides the base time. Skill 504 gives
            // 0.5; with productivity 1.0 the divisor is 1.5, so a base time of 60 becomes 40.
            // Fractions are cut off, and a divisor of 0 or less shows the base time unchanged.
            const float divisor = skill / 1008.0f + productivity;
            const int32_t time = divisor > 0.0f ? int32_t(float(base) / divisor) : base;
            say(HUD_T_TIME, {int(time), int(base)});
        } else {
            say(HUD_T_BASE_TIME, {int(base)});
        }
    }
    ingredientLines(form, p);
    // ingredientLines may have made window 4 current, so window 3 is selected again to add the
    // workshops below the price.
    if (into(form, 3)) {
        say(HUD_T_WORKSHOPS);
        uint8_t shops[64];
        const int n = hud_WorkshopsOf(prot, shops, 64);
        int lines = 0;
        int32_t y = 40;
        for (int i = 0; i < n; ++i, ++lines, y += 22) {
            d2_WinAddShape(6, y, HUD_G_BUILDING_PIC + shops[i], d2_CurrentWindow);
            say("%s$N", {io_Id(HUD_T_BUILDING_NAME + 14 * shops[i])});
        }
        // Weapon kinds outside these numbers get one more row, placed at the y the loop left:
        // after two workshops at 40 and 62 it stands at 84.
        const bool own = (prot >= 449 && prot <= 454) || prot == 687 || prot == 688;
        if (isWeaponKind(prot) && !own) {
            d2_WinAddShape(6, y, HUD_G_NO_WORKSHOP, d2_CurrentWindow);
            say("%s$N", {io_Id(HUD_T_NO_WORKSHOP)});
            ++lines;
        }
        if (lines == 0)
            say("$C");
    }
    return form;
}

int32_t hud_ObjectTooltip(int prot)
{
    const ObjektProt* p = gm_ObjProt(prot);
    // Kind 29 has no tooltip; -1 is returned before a form is loaded, so nothing has to be closed.
    if (!p || p->art == 29)
        return -1;
    const int32_t form = openForm("ToolTip\\ToolTip_Objekte_Upgrades");
    if (form < 0)
        return -1;
    pictureAndName(form, prot);
    if (!into(form, 3))
        return form;
    if (p->stufe) {
        say(HUD_T_UPGRADE_LEVEL, {int(p->stufe)});
    } else {
        const int32_t difficulty = hud_TurnHooks.setting ? hud_TurnHooks.setting(HUD_SET_DIFFICULTY) : 0;
        // The factor grows by a quarter per difficulty step: 0 gives 0.5, 2 gives 1.0 and 4 gives
        // 1.5. Without the setting hook difficulty is 0, so half the price is shown.
        say(HUD_T_UPGRADE_PRICE, {double(eval_ObjektPreis2Credits(prot, 100) * (difficulty * 0.25f + 0.5f))});
    }
    say(HUD_T_BASE_TIME, {int(p->arbeit)});
    GebaeudeInst* in = lc_HudHooks.interior ? lc_HudHooks.interior() : nullptr;
    const GebaeudeProt* gp = in ? gm_GebProt(in->prot) : nullptr;
    if (!gp || p->art == 2 || p->art == 6)
        return form;
    for (int slot = 0; slot < 64; ++slot) {
        // The top bit isn't part of the object number: 0x8157 masks to 0x157, which is 343. The
        // empty mark 0xFFFF must be tested before masking, since it would turn into 0x7FFF.
        if (gp->teile[slot] == 0xFFFF || (gp->teile[slot] & 0x7FFF) != prot)
            continue;
        // Class 0 or 255 means there is no effect to show. The first slot holding the object
        // decides, and later ones aren't searched.
        const int h = gp->wertKlasse[slot];
        if (h == 0 || h == 255)
            break;
        const int v = gp->wertPunkte[slot];
        say(HUD_T_EFFECT);
        // Classes 3 and 36 have their own number format and text; the rest are percentages whose
        // text sits at twice the class, so class 5 uses offset 10.
        if (h == 3)
            say("+%a %s$N", {v, io_Id(HUD_T_EFFECT_3)});
        else if (h == 36)
            say("+%i %s$N", {v, io_Id(HUD_T_EFFECT_36)});
        else
            say("%i%% %s$N", {v, io_Id(HUD_T_EFFECT_BASE + 2 * h)});
        break;
    }
    return form;
}

int32_t hud_ContactTooltip(const char* name)
{
    if (!name || !name[0])
        return -1;
    char label[96];
    // A contact named "door" looks for the label _HILFE_DOOR+0. The lookup comes before the form
    // is loaded, so a contact without a help text opens nothing.
    std::snprintf(label, sizeof label, "_HILFE_%s+0", name);
    // The cast matters for letters beyond ASCII: toupper is undefined for negative values other
    // than EOF, and char may be signed.
    for (char* c = label; *c; ++c)
        *c = char(std::toupper(static_cast<unsigned char>(*c)));
    const int id = txt_FindLabel(label);
    if (id < 0)
        return -1;
    const int32_t form = openForm("ToolTip\\ToolTip_Contact");
    if (form < 0)
        return -1;
    if (into(form, 1))
        say("$Z$[%s$]", {io_Id(id)});
    if (into(form, 2))
        say(id + 1);
    return form;
}

// Serves both the hover tooltip (modal 0) and the card with its own loop (modal 1). The modal card
// refuses kinds above 9 and shows title and family for everyone it accepts. The caller owns the
// returned form and must close it; -1 means there is none.
int32_t hud_PersonCard(const Spieler* p, int modal)
{
    if (!p || p->index == GM_NO_SPIELER)
        return -1;
    if (modal && p->art > 9)
        return -1;
    const int32_t form = openForm("ToolTip\\ToolTip_Personen");
    if (form < 0)
        return -1;
    const int index = p->index;
    const uint32_t st = p->status;
    if (into(form, 1))
        say("$Z$[%1N3$]", {io_Person(index)});
    // The icons must be set for this person before the row is drawn; if that fails, the row is
    // left out.
    if (into(form, 4) && ft_HudHooks.setPersonRowIcons && ft_HudHooks.setPersonRowIcons(p->index) &&
        ft_HudHooks.drawPersonRowSmall)
        ft_HudHooks.drawPersonRowSmall(d2_CurrentWindow, 166, 5, p->index);
    if (into(form, 2)) {
        if (p->art != KIND_TOWN)
            say(HUD_T_AGE, {gm_GetAlter(p->index)});
        const bool office = p->officeType || p->guildOffice;
        if (modal) {
            say(HUD_T_PROFESSION, {io_Person(index)});
            if (office) {
                if (p->officeType)
                    say("$3>%s$A", {io_Id(HUD_T_OFFICES)});
                if (p->guildOffice)
                    say("$3>%s$A", {io_Id(HUD_T_OFFICES)});
            } else {
                say("$3>%s$A", {io_Id(HUD_T_NO_OFFICE)});
            }
        } else if (office || (st & ST_SPECIAL)) {
            say(HUD_T_PROFESSION, {io_Person(index)});
            say(HUD_T_OFFICES);
            if (st & ST_SPECIAL)
                say("$3>%s$A", {io_Person(index)});
            if (p->officeType)
                say("$3>%s$A", {io_Person(index)});
            if (p->guildOffice)
                say("$3>%s$A", {io_Person(index)});
        } else if (st & ST_OFFICIAL) {
            say(HUD_T_OFFICES);
            say("$3>%s$A", {io_Person(index)});
            say("$A");
        } else {
            say(HUD_T_PROFESSION, {io_Person(index)});
        }
        // On the hover card, persons with an ST_OFFICIAL bit show no title, spouse or children;
        // wealth and faith still appear.
        const bool family = modal || !(st & ST_OFFICIAL);
        if (family)
            say(HUD_T_TITLE,
                {io_Id((p->geschlecht ? HUD_T_TITLE_FEMALE : HUD_T_TITLE_MALE) + p->stand)});
        say(HUD_T_WEALTH, {int(gm_GetPersonWealth(index))});
        if (family) {
            say(HUD_T_FAMILY);
            const Spieler* spouse = p->partner != -1 ? gm_GetSpieler(p->partner) : nullptr;
            const uint16_t proposal =
                hud_EventHooks.proposalPartner ? hud_EventHooks.proposalPartner(p->index) : uint16_t(GM_NO_SPIELER);
            // A dead spouse counts as none, so a pending proposal can show instead. GM_NO_SPIELER
            // stands for no proposal, also when the hook is missing.
            if (spouse && spouse->lebt)
                say(HUD_T_SPOUSE, {io_Person(spouse->index)});
            else if (proposal != GM_NO_SPIELER)
                say(HUD_T_PROPOSAL, {io_Person(proposal)});
            else
                say(HUD_T_NO_SPOUSE);
        }
        say(HUD_T_FAITH, {io_Id(HUD_T_FAITH_NAME + p->glaube)});
        if (family) {
            say(HUD_T_CHILDREN);
            int children = 0;
            for (int32_t id : p->kinder) {
                // Both -1 and 0 mark an empty child slot. Ids that no longer find a person are
                // skipped and not counted, so the line for no children appears when none could be
                // shown.
                const Spieler* child = id != -1 && id != 0 ? gm_GetSpieler(id) : nullptr;
                if (!child)
                    continue;
                say("$3>%1N1$A", {io_Person(child->index)});
                ++children;
            }
            if (!children)
                say("$3>%s$A", {io_Id(HUD_T_NO_CHILDREN)});
        }
    }
    if (into(form, 3)) {
        for (int row = 0; row < 5; ++row) {
            char line[128];
            // A failed format leaves an empty label, so the bar of that row is still drawn in its
            // place. Rows are 15 pixels apart with the bar 2 lower: row 3 has its text at 45 and
            // its bar at 47.
            if (io_FormatText(line, sizeof line, "%s:", {io_Id(HUD_T_ATTRIBUTE + row)}) < 0)
                line[0] = 0;
            d2_WinAddText(0, 15 * row, line, d2_CurrentWindow);
            if (lc_HudHooks.compareBar)
                lc_HudHooks.compareBar(d2_CurrentWindow, 100, 15 * row + 2, p->index, row, HUD_G_COMPARE_BAR);
        }
    }
    // The event is reported for the hover card alone, and after the form has been filled.
    if (!modal && ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(TUTORIAL_CARD, p, 0, 0);
    return form;
}

void hud_CloseTooltip()
{
    // close() also sets the mouse position, so it is skipped when neither a form nor a contact is
    // active.
    if (S.form >= 0 || S.contact[0])
        close();
    S.contact[0] = 0;
    hud_Panel.tooltip = 0;
}

void hud_UpdateTooltip()
{
    const int32_t hover = d2_HintGraphic;
    const bool drag = in_Mouse.rdrag != 0;
    // 1. Closing.
    if ((hover == -1 && S.shownHover != -1) || (S.contact[0] && !drag)) {
        // Two cases end a tooltip: the mouse has left the GUI object it was opened for, or the
        // drag that showed a contact is over.
        close();
        S.contact[0] = 0;
    }
    Candidate c;
    // 2. The contact point under the mouse in the 3D view.
    const int over3D = lc_HudHooks.mouseOver3D ? lc_HudHooks.mouseOver3D() : 0;
    const char* contact = lc_HudHooks.contactName ? lc_HudHooks.contactName() : nullptr;
    // Comparing with the stored name keeps the same contact from being rebuilt every frame.
    if (over3D && drag && contact && contact[0] && std::strcmp(contact, S.contact) != 0) {
        const int32_t prot = lc_HudHooks.objectProtUnderMouse ? lc_HudHooks.objectProtUnderMouse() : 0;
        // A known object under the mouse is preferred to the help text of its contact point.
        c = prot > 0 && prot < GM_MAX_OBJPROT ? Candidate{HUD_TIP_OBJECT, prot} : Candidate{HUD_TIP_CONTACT, -1, contact};
        std::snprintf(S.contact, sizeof S.contact, "%s", contact);
        // With -1 here, the closing test of the next frame doesn't take a contact tooltip for a
        // GUI object the mouse has left.
        S.shownHover = -1;
    }
    // 3. The GUI object under the mouse.
    if (hover != -1 && hover != S.shownHover) {
        // A GUI object replaces a candidate from the 3D view. The contact name must go too, or the
        // closing step would end this tooltip as soon as no drag is on.
        S.contact[0] = 0;
        c = byLink(d2_Obj(d2_ObjectUnderMouse), hover);
    }
    // 4, 5. Open by kind.
    if (c.kind != HUD_TIP_NONE) {
        // The old form is closed directly instead of through close(), which would also set the
        // mouse position and let the cursor follow again.
        if (S.form >= 0) {
            d2_CloseForm(S.form);
            S.form = -1;
        }
        int32_t kind = HUD_TIP_NONE;
        const int32_t form = open(c, &kind);
        if (form >= 0) {
            S.form = form;
            S.kind = kind;
            S.subject = c.value;
            // A tooltip from the 3D view stores -1, even when it shows an object, since no GUI
            // graphic belongs to it.
            S.shownHover = c.kind == HUD_TIP_CONTACT || (S.contact[0] && hover == -1) ? -1 : hover;
            S.window = d2_GetFormWindow(form, 0);
            if (drag)
                d2_CursorFollow = 0;
        } else {
            // Forgetting the hover makes the next frame try again while the mouse stays on the
            // same object.
            S.shownHover = -1;
            S.contact[0] = 0;
            S.kind = HUD_TIP_NONE;
            d2_CursorFollow = 1;
        }
    }
    // 6. The shown mark.
    if (S.form >= 0) {
        hud_Panel.tooltip = 1;
        // Repeated every frame, so windows opened since then don't cover the tooltip.
        d2_BringFormToFront(S.form);
    } else {
        // The mark stays set during loading even though no tooltip is open.
        hud_Panel.tooltip = hud_Top.loading ? 1 : 0;
    }
}

// Blocks until the frame hook returns 0. A right click asks for the end through endLoop, and the
// loop then stops at the hook's next return; without endLoop it breaks at once. If there is no
// frame hook, the card is closed right after opening. The form stays in a local variable, so
// hud_UpdateTooltip won't close it.
void hud_PersonTooltip(const Spieler* person)
{
    const int32_t form = hud_PersonCard(person, 1);
    if (form < 0)
        return;
    if (hud_Hooks.frame) {
        while (hud_Hooks.frame(&s_personLoop, PERSON_FLAGS)) {
            if (in_Mouse.rclick) {
                if (!hud_Hooks.endLoop)
                    break;
                hud_Hooks.endLoop();
            }
        }
    }
    hud_ResetCursor();
    d2_CloseForm(form);
}
