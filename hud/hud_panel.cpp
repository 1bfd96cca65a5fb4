// The top panel and the location corner: built from one panel graphic, its
// objects rebuilt on request and updated once a frame from the game model;
// the ground plan with its room markers; the loading bar of interior scenes.
#include "hud/hud_panel.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/input.h"
#include "base/memory.h"
#include "hud/hud_frame.h"
#include "hud/hud_hooks.h"
#include "hud/hud_ids.h"
#include "hud/hud_keys.h"
#include "hud/io_language.h"
#include "hud/io_person.h"
#include "hud/io_text.h"
#include "hud/ft_hud_hooks.h"
#include "hud/lc_hud_hooks.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/gfx_bmp.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_shape.h"
#include "base/display.h"
#include "units/d3/d3_heading.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/init_city.h"

// Draws the top panel and the location corner from the game model and keeps their objects in one
// shared state, hud_Top, where -1 marks an object that does not exist. hud_OpenTopPanel sets up
// the window and the background pieces; hud_UpdateTopPanel then either rebuilds the objects or
// refreshes them for a frame, depending on the lowest bit of mode. When the building, room or
// location counter changes, hud_UpdateLocationView reloads the ground plan, whose colour map ties
// pixels to rooms for the markers and the mouse. hud_SceneLoadProgress hides the panel while a
// scene loads and rebuilds it at the end.
const uint8_t hud_MarkerColours[HUD_MARKER_COLOURS][3] = {
    {255, 254, 5}, {5, 37, 255},  {255, 47, 17},  {5, 255, 24},  {252, 54, 227},
    {255, 153, 5}, {5, 255, 246}, {122, 5, 5},    {182, 87, 255}, {60, 5, 80},
    {25, 72, 5},   {11, 196, 94}, {197, 5, 103},  {239, 156, 153}, {5, 8, 114},
};

// Filled by a function because zero will not do as the empty value: the code takes object numbers
// from 0 up as existing. A graphic of -1 means that the panel is closed.
HudTopState hud_Top = [] {
    HudTopState s{};
    s.graphic = -1;
    s.window = s.hotspot = s.expand = -1;
    s.crest = s.icon = s.name = s.cornerA = s.cornerB = s.cornerC = -1;
    s.sign = s.needle = s.money = s.townCrest = -1;
    for (int32_t& m : s.markers)
        m = -1;
    s.visible = 1;
    s.lastCounter = -1;
    s.loadSlider = -1;
    return s;
}();

namespace {

HudTopState& T = hud_Top;

enum : uint32_t { HINT_FLAGS = 67, HINT_FLAGS_B = 3, CLOCK_ALIGN = 40, CITY_ALIGN = 8 };
enum { LOAD_SLIDER_FLAGS = 66, ACTION_ROOM = 25, RIGHT_ROOM = 0x4000, KIND_LOCAL = 6, KIND_REMOTE = 7 };
constexpr uint32_t FLAG_KEYS = 0x2000;

// Text colours by panel style.
struct StyleColour {
    int32_t graphic;
    uint8_t r, g, b;
};
constexpr StyleColour kStyleColours[] = {
    {HUD_G_PANEL_A, 255, 236, 180}, {HUD_G_PANEL_B, 235, 235, 255},
    {HUD_G_PANEL_C, 255, 220, 200}, {HUD_G_PANEL_D, 220, 255, 220},
};
// White until a panel graphic listed above is opened; a graphic not in the list leaves the last
// colour in force.
uint8_t s_colour[3] = {255, 255, 255};

int32_t W()
{
    return d2_State.screenWidth;
}
int32_t H()
{
    return d2_State.screenHeight;
}

// Without the hook each setting reads as 0: the panel help is off and the panel graphic follows
// the profession.
int32_t setting(int which)
{
    return hud_TurnHooks.setting ? hud_TurnHooks.setting(which) : 0;
}

GebaeudeInst* interior()
{
    return lc_HudHooks.interior ? lc_HudHooks.interior() : nullptr;
}
GebaeudeInst* locationBuilding()
{
    return lc_HudHooks.locationBuilding ? lc_HudHooks.locationBuilding() : nullptr;
}
ObjektInst* currentRoom()
{
    return lc_HudHooks.currentRoom ? lc_HudHooks.currentRoom() : nullptr;
}

Spieler* player()
{
    if (AktSpieler >= GM_MAX_SPIELER)
        return nullptr;
    Spieler* p = &SpielerTab[AktSpieler];
    return p->index == GM_NO_SPIELER ? nullptr : p;
}

// An index out of range becomes city 0, so that CityTab can be indexed with the result unchecked.
int city()
{
    return init_StadtIndex < INIT_STAEDTE ? init_StadtIndex : 0;
}

// Takes the field by reference and sets it to -1, so a second call does nothing and no field keeps
// the number of a deleted object.
void deleteObject(int32_t& object)
{
    if (object >= 0)
        d2_DeleteObject(object);
    object = -1;
}

void deleteMarkers()
{
    for (int32_t& m : T.markers)
        deleteObject(m);
}

// Queued quads may still name the textures about to go: draw them first.
void flushQueued()
{
    if (plyshp_QueueLength > 0)
        plyshp_Flush(0, nullptr, nullptr);
}

// The picture and its marker map describe the same building and go together. With the map null,
// roomUnderMouse finds nothing.
void freePlan()
{
    if (T.plan)
        flushQueued();
    if (T.plan)
        gfx_FreeSurface(T.plan);
    T.plan = nullptr;
    m_free(T.map);
    T.map = nullptr;
    T.mapW = T.mapH = 0;
}

void freePieces()
{
    flushQueued();
    for (PlyShape*& p : T.pieces) {
        if (p)
            plyshp_Free(p);
        p = nullptr;
    }
}

// A cleared surface that stands in as the plan until a building's own picture is loaded. It passes
// to T.plan and is released by freePlan.
GfxSurface* emptyPlan()
{
    GfxSurface d{};
    d.width = HUD_PLAN_W;
    d.height = HUD_PLAN_H;
    d.bpp = 32;
    GfxSurface* s = gfx_CreateSurface(&d, GFX_INTERFACE);
    if (s && gfx_LockSurface(s)) {
        gfx_ClearSurface(s);
        gfx_UnlockSurface(s);
    }
    return s;
}

// The three pieces cut from the panel graphic's first shape drawn into a
// screen-sized image surface; absent when the graphic is missing.
void cutPieces(int32_t graphic)
{
    if (graphic < 0 || graphic >= d2_State.count)
        return;
    uint8_t* raw = d2_ReadGraphicData(graphic, nullptr);
    const GfxEntry& e = d2_State.entries[graphic];
    // The entry type and the bank are checked before a shape is read from the raw data. This
    // function owns raw, so each way out has to free it.
    if (!raw || e.type >= 16 || !shp_CheckBank(raw, uint32_t(e.size), "hud_OpenTopPanel()")) {
        m_free(raw);
        return;
    }
    GfxSurface d{};
    d.width = W();
    d.height = H();
    d.bpp = 32;
    d.format = GFX_FORMAT_ARGB32;
    GfxSurface* s = gfx_CreateSurface(&d, GFX_IMAGE);
    if (s && gfx_LockSurface(s)) {
        gfx_ClearSurface(s);
        // The shape is drawn at 0, 0 into a surface of screen size, so the pieces below can be cut
        // with screen coordinates.
        if (const uint8_t* shape = shp_GetShape(raw, 0))
            plyshp_DrawShape(shape, s, 0, 0);
        gfx_UnlockSurface(s);
        const int32_t w = s->width, h = s->height;
        // At 1024 x 768 the right edge is cut from 896, 0 with 128 x 640, the lower right corner
        // from 768, 640 with 256 x 128, and the top strip from topX with 648 x 64. drawPieces puts
        // them back in the same places.
        T.pieces[0] = plyshp_FromSurface(w - 128, 0, 128, h - 128, s, 0);
        T.pieces[1] = plyshp_FromSurface(w - 256, h - 128, 256, 128, s, 0);
        T.pieces[2] = plyshp_FromSurface(T.topX, 0, 648, 64, s, 0);
    }
    if (s)
        gfx_FreeSurface(s);
    m_free(raw);
}

// Called for each panel object on every refresh, so switching the panel help on or off shows at
// the next one. A text of -1, or the help switched off, empties the tooltip.
void setHint(int32_t object, int32_t text)
{
    D2Object* o = d2_Obj(object);
    if (!o || !o->inUse)
        return;
    if (text >= 0 && setting(HUD_SET_PANEL_HELP)) {
        char line[256];
        if (io_FormatText(line, sizeof line, text) < 0)
            line[0] = 0;
        d2_SetTooltip(object, line);
    } else {
        d2_SetTooltip(object, "");
    }
}

int32_t panelShape(int32_t x, int32_t y, int32_t graphic, uint32_t style)
{
    const int32_t o = d2_AddShape(x, y, graphic);
    if (D2Object* r = d2_Obj(o)) {
        r->style = style;
        r->button = 1;
    }
    return o;
}

// Builds the graphic's name from the city's name in capitals, so Berlin gives _STADTWAPPEN_BERLIN.
// A negative result means that there is none, and the callers choose a substitute.
int32_t crestGraphicOfCity()
{
    char name[64];
    std::string up = CityTab[city()].name;
    // The cast is needed because toupper is undefined for negative values, which letters outside
    // ASCII can have in a plain char.
    for (char& c : up)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    std::snprintf(name, sizeof name, "_STADTWAPPEN_%s", up.c_str());
    return d2_FindObject(name);
}

// Deletes the old objects first and then creates them at positions counted from the panel window
// and the screen's right and lower edges. Texts start empty and are filled by the next refresh.
// The town crest is left at -1 here, and drawTownCrest creates it when it is needed.
void rebuildObjects()
{
    hud_ClearPanelButtons();
    const D2Window* w = d2_Win(T.window);
    const int32_t wx = w ? w->x : 4, wy = w ? w->y : 10;
    const Spieler* p = player();
    if (p)
        T.crest = panelShape(wx + 16, wy + 8, p->wappen, HINT_FLAGS);
    T.icon = panelShape(wx + 570, wy + 13, HUD_G_ACTION_ICON, HINT_FLAGS);
    T.name = d2_AddTextAt(wx + 57, wy + 13, "");
    d2_SetObjectFont(T.name, HUD_FONT_85);
    if (D2Object* o = d2_Obj(T.name)) {
        o->style = HINT_FLAGS;
        o->button = 1;
    }
    T.cornerA = panelShape(W() - 141, H() - 115, HUD_G_CORNER_A, HINT_FLAGS);
    T.cornerB = panelShape(W() - 87, H() - 79, HUD_G_CORNER_B, HINT_FLAGS_B);
    T.cornerC = panelShape(W() - 42, H() - 102, HUD_G_CORNER_C, HINT_FLAGS);
    T.sign = panelShape(W() - 74, 214, HUD_G_SIGN, HINT_FLAGS);
    T.needle = panelShape(W() - 72, 215, HUD_G_NEEDLE, HINT_FLAGS);
    T.money = d2_AddTextAt(W() - 106, H() - 126, "");
    d2_SetObjectFont(T.money, HUD_FONT_84);
    if (D2Object* o = d2_Obj(T.money)) {
        // The text is still empty here, so the size of the clickable area is set by hand.
        o->w = 107;
        o->h = 32;
        o->style = HINT_FLAGS;
        o->button = 1;
    }
    d2_ShowObject(T.sign, interior() ? 1 : 0);
    d2_ShowObject(T.needle, interior() ? 0 : 1);
}

void drawPieces()
{
    int32_t bw = W(), bh = H();
    dd_FrameSize(&bw, &bh);
    if (T.pieces[0])
        plyshp_DrawShapeAt(bw - 128, 0, T.pieces[0], 1.0f, 255, 255, 255);
    if (T.pieces[1])
        plyshp_DrawShapeAt(bw - 256, bh - 128, T.pieces[1], 1.0f, 255, 255, 255);
    if (T.pieces[2])
        plyshp_DrawShapeAt(T.topX, 0, T.pieces[2], 1.0f, 255, 255, 255);
}

// An entry of type 16 or above is not used as a shape bank, so the pointer from the cast is not
// followed until that test has passed. A missing graphic or frame draws nothing.
void drawFrameOf(int32_t graphic, int frame, int32_t x, int32_t y)
{
    PlyBank* bank = graphic >= 0 ? static_cast<PlyBank*>(d2_GetGraphic(graphic)) : nullptr;
    if (!bank || graphic >= d2_State.count || d2_State.entries[graphic].type >= 16)
        return;
    if (PlyShape* s = plyshp_GetShape(bank, frame))
        plyshp_DrawShapeAt(x, y, s, 1.0f, 255, 255, 255);
}

void drawText(int32_t x, int32_t y, int32_t font, const char* text)
{
    if (!d2_SetFont(font))
        return;
    d2_SetDrawColor(s_colour[0], s_colour[1], s_colour[2]);
    d2_DrawTextSimple(x, y, d2_State.screen, text, 0);
}

void drawTextBox(int32_t x, int32_t y, int32_t w, int32_t h, int32_t font, const char* text, uint32_t align)
{
    if (!d2_SetFont(font))
        return;
    d2_SetDrawColor(s_colour[0], s_colour[1], s_colour[2]);
    d2_DrawText(x, y, w, h, d2_State.screen, text, align);
}

void drawDateAndClock()
{
    const D2Window* w = d2_Win(T.window);
    const int32_t wx = w ? w->x : 4;
    char season[64];
    if (io_FormatText(season, sizeof season, HUD_T_SEASON + gm_GetJahreszeit(&Jetzt)) < 0)
        season[0] = 0;
    // The year is the day counter plus 1400: tag 5 shows as 1405.
    if (std::snprintf(T.dateText, sizeof T.dateText, "%s A.D.%i", season, int(Jetzt.tag) + 1400) >=
        int(sizeof T.dateText))
        T.dateText[sizeof T.dateText - 1] = '\0';  // a long season name cuts the year
    T.dateX = wx + (io_GetLanguage() == IO_FRENCH ? 385 : 405);
    drawText(T.dateX, 23, HUD_FONT_85, T.dateText);

    // Spreads 60 minutes over the 48 frames of the hand: minute 30 gives frame 24, minute 59 gives
    // 47. The limit keeps the frame within the bank.
    T.minuteFrame = int(float(Jetzt.minute) * 0.8f);
    if (T.minuteFrame > 47)
        T.minuteFrame = 47;
    // Four frames an hour make one round in 12 hours: 15:30 is 930 minutes, 930 x 4 / 60 = 62, and
    // 62 % 48 = 14, the same frame as 3:30.
    T.hourFrame = ((int(Jetzt.stunde) * 60 + Jetzt.minute) * 4 / 60) % 48;
    drawFrameOf(HUD_G_MINUTE_HAND, T.minuteFrame, W() - 80, 17);
    drawFrameOf(HUD_G_HOUR_HAND, T.hourFrame, W() - 80, 17);
    // The time in digits appears just while the mouse is over the clock's hotspot.
    if (T.hotspot >= 0 && d2_HotspotAtMouse == T.hotspot) {
        char clock[16];
        std::snprintf(clock, sizeof clock, "%02i:%02i", int(Jetzt.stunde), int(Jetzt.minute));
        drawTextBox(W() - 80, 2, 46, 20, HUD_FONT_84, clock, CLOCK_ALIGN);
    }
}

// Shows the sign indoors and the needle outdoors, and turns the needle to the camera's heading. It
// sets both objects each time, which also corrects what hud_ShowPanel made visible.
void drawCompass()
{
    if (interior()) {
        d2_ShowObject(T.needle, 0);
        d2_ShowObject(T.sign, 1);
        return;
    }
    d2_ShowObject(T.sign, 0);
    d2_ShowObject(T.needle, 1);
    constexpr double kTwoPi = 6.283185307179586;
    const double h = std::fmod(double(d3_CameraHeading()), kTwoPi);
    // Rounds to the nearest of 48 frames. Adding 48 keeps the value positive, since fmod keeps the
    // sign of a negative heading: a quarter turn gives 12 + 48.5, frame 12, and a quarter turn
    // back gives -12 + 48.5, frame 36.
    T.needleFrame = int(h / kTwoPi * 48.0 + 48.5) % 48;
    if (D2Object* o = d2_Obj(T.needle))
        o->sub = T.needleFrame;
}

void drawNameAndPoints(const Spieler* p)
{
    char name[96];
    if (io_PersonName(p->index, 1, 2, name, sizeof name) < 0)
        name[0] = 0;
    d2_SetText(T.name, name);
    const D2Window* w = d2_Win(T.window);
    const int32_t wx = w ? w->x : 4;
    char points[16];
    std::snprintf(points, sizeof points, "%i", int(gm_GetI32(p, SP_AKTIONSPUNKTE)));
    drawText(wx + 570, 23, HUD_FONT_85, points);
    // The icon follows the width of the number, so it moves when the points gain or lose a digit.
    d2_SetObjectPos(wx + d2_TextWidth(points, HUD_FONT_85) + 573, 24, T.icon);
}

// The crest exists outdoors only. It is created when the field is -1 and then kept, so the search
// by name does not run in each frame.
void drawTownCrest()
{
    if (interior()) {
        deleteObject(T.townCrest);
        return;
    }
    if (T.townCrest < 0) {
        int32_t g = crestGraphicOfCity();
        if (g < 0)
            g = HUD_G_CREST_NONE;
        T.townCrest = panelShape(W() - 110, 91, g, HINT_FLAGS);
        setHint(T.townCrest, HUD_T_HINT_TOWN_CREST);
    }
    // The display name is preferred; when it is empty the city's plain name takes its place.
    drawTextBox(W() - 112, 93, 104, 20, HUD_FONT_86, CityTab[city()].anzeige[0] ? CityTab[city()].anzeige
                                                                                  : CityTab[city()].name,
                CITY_ALIGN);
}

void drawMoney()
{
    int town = city();
    // hud_PanelMoney may replace town by another one, and the amount must be converted and
    // labelled with the town it returns.
    const int32_t amount = hud_PanelMoney(&town);
    if (amount != 0) {
        if (io_FormatText(T.moneyText, sizeof T.moneyText, "%I~ %w", {eval_Geld2Credits(amount, town), town}) < 0)
            T.moneyText[0] = 0;
    } else if (io_FormatText(T.moneyText, sizeof T.moneyText, HUD_T_NO_MONEY) < 0) {
        T.moneyText[0] = 0;
    }
    d2_SetText(T.money, T.moneyText);
}

// Places the event bar and its expand button. The button appears from four entries on; positions
// are set again just when the count changes or the button is clicked.
void eventBarStrip()
{
    if (!hud_EventHooks.barCount || !hud_EventHooks.barWindow)
        return;
    const int32_t barWindow = hud_EventHooks.barWindow();
    if (!d2_Win(barWindow))
        return;
    const int32_t n = hud_EventHooks.barCount();
    if (n >= 4) {
        d2_ShowObject(T.expand, 1);
    } else {
        d2_ShowObject(T.expand, 0);
        // Below four entries there is no button left to fold the bar with, so it is folded here.
        // The count of -1 makes the comparison below see a change and move the bar back.
        if (T.expanded) {
            T.expanded = 0;
            T.barCount = -1;
        }
    }
    bool changed = n != T.barCount;
    if (T.expand >= 0 && d2_ClickedObject && d2_ClickedObject->number == T.expand) {
        T.expanded = !T.expanded;
        changed = true;
    }
    if (changed) {
        const D2Window* bw = d2_Win(barWindow);
        // The unfolded bar grows by 32 pixels an entry: at width 1024 with six entries it starts
        // at 803 and its button at 755. Folded, they stand at 899 and 851, so the button stays 48
        // pixels to the left in both states.
        if (T.expanded) {
            d2_SetObjectPos(W() - 32 * n - 29, bw->y, bw->object);
            d2_SetObjectPos(W() - 32 * n - 77, H() - 33, T.expand);
        } else {
            d2_SetObjectPos(W() - 125, bw->y, bw->object);
            d2_SetObjectPos(W() - 173, H() - 33, T.expand);
        }
        T.barCount = n;
    }
    if (T.expanded) {
        // The strip is clipped 140 pixels before the right edge. The old clip is kept and put
        // back, so that later drawing is not cut there.
        const ShpClip saved = shp_Clip;
        d2_SetClip(shp_Clip.left, shp_Clip.top, W() - 140, shp_Clip.bottom);
        drawFrameOf(T.graphic + 3, 0, W() - 32 * n - 55, H() - 55);
        d2_SetClip(saved.left, saved.top, saved.right, saved.bottom);
    }
}

// The ground plan file of a building: its own, else the plan of its group and category.
std::string planPath(const char* name)
{
    return std::string(d2_State.folder) + "bmp\\groundplans\\" + name + ".bmp";
}

// Each group looks at its own list of categories, so the same category can lead to another plan in
// another group. Group 5 has one plan for all; elsewhere an unlisted category gets
// riss_handwerksbetrieb.
std::string fallbackPlan(const GebaeudeInst* b)
{
    const int group = gm_GetGebaeudeGruppe(b->prot);
    const int cat = gm_GebKategorie(b->prot);
    const char* name = "riss_handwerksbetrieb";
    if (group == 1) {
        name = cat == 22 ? "riss_wirtshaus" : cat == 14 ? "riss_parfuemerie" : cat == 8 ? "riss_tinkturei"
                                                                                        : "riss_handwerksbetrieb";
    } else if (group == 3) {
        name = cat == 15 ? "riss_rathaus" : cat == 1 ? "Riss_Arbeiterunterkunft" : "riss_handwerksbetrieb";
    } else if (group == 5) {
        name = "riss_zunfthaus";
    } else {
        name = cat == 5 ? "riss_geldleihe" : cat == 9 ? "riss_lagerhaus" : cat == 7 ? "riss_kirche"
                                                      : cat == 19 ? "riss_stadtwache" : "riss_handwerksbetrieb";
    }
    return planPath(name);
}

// Goes depth first through siblings and children, an object before its children. This order
// numbers the rooms and so decides which marker colour belongs to which room. max bounds the whole
// walk, because n is shared by all the levels.
void walkRooms(ObjektInst* o, ObjektInst** rooms, int max, int* n)
{
    for (; o && *n < max; o = gm_NextObjekt(o)) {
        if (o->prot != HUD_PROT_NO_ROOM && gm_ObjArt(o->prot) == 2)
            rooms[(*n)++] = o;
        walkRooms(gm_FirstChild(o), rooms, max, n);
    }
}

void logPlan(const char* what, const std::string& path)
{
    char line[600];
    std::snprintf(line, sizeof line, "hud_ShowGroundPlan(): %s %s", what, path.c_str());
    err_Message(line);
}

// The map of the same name with "_C.bmp"; false (logged) when it is missing,
// not a 24-bit bitmap or smaller than the picture.
bool loadMap(const std::string& picture, int32_t pw, int32_t ph, uint8_t** out, int32_t* ow, int32_t* oh)
{
    // Cuts off the four characters of ".bmp": riss_kirche.bmp becomes riss_kirche_C.bmp.
    std::string path = picture.substr(0, picture.size() - 4) + "_C.bmp";
    const int32_t probe = gfx_ProbeBMP24(path.c_str());
    if (probe < 0) {
        logPlan("no marker map", path);
        return false;
    }
    // The probe packs the width into the low 16 bits and the height into the 15 above: 128 x 96
    // arrives as 96 x 65536 + 128 = 6291584. Negative values are failures, which is why they are
    // sorted out first.
    const int32_t w = probe & 0xffff, h = (probe >> 16) & 0x7fff;
    if (w < pw || h < ph) {
        logPlan("marker map smaller than its picture, refused:", path);
        return false;
    }
    // Three bytes a pixel with no padding between rows. On success the buffer passes to the
    // caller, who has to free it.
    uint8_t* pixels = static_cast<uint8_t*>(m_alloc_debug(size_t(w) * size_t(h) * 3, "d2:groundplan"));
    if (!pixels || !gfx_ReadBMP24Pixels(path.c_str(), pixels)) {
        m_free(pixels);
        logPlan("marker map unreadable", path);
        return false;
    }
    *out = pixels;
    *ow = w;
    *oh = h;
    return true;
}

// The room under the mouse on the ground plan, null none.
ObjektInst* roomUnderMouse(GebaeudeInst* building)
{
    if (!T.map)
        return nullptr;
    // The map's origin lies at W() - 114, 89, four pixels left of and two above the picture drawn
    // by hud_UpdateLocationView. At width 1024 the mouse at 930, 100 falls on map pixel 20, 11.
    const int32_t mx = d2_MouseX - W() + 114, my = d2_MouseY - 89;
    if (mx < 0 || my < 0 || mx >= T.mapW || my >= T.mapH)
        return nullptr;
    const int entry = hud_MarkerEntry(T.map + (size_t(my) * size_t(T.mapW) + size_t(mx)) * 3);
    if (entry < 0)
        return nullptr;
    ObjektInst* rooms[64];
    // The list is built anew, so its numbers match the rooms the building has now. A colour beyond
    // the end of the list belongs to no room.
    const int n = hud_BuildingRooms(building, rooms, 64);
    return entry < n ? rooms[entry] : nullptr;
}

}  // namespace

// The position in hud_MarkerColours is the room's number in the list of hud_BuildingRooms. The
// three bytes must match exactly; a shade that is slightly off gives -1.
int hud_MarkerEntry(const uint8_t* rgb)
{
    for (int i = 0; i < HUD_MARKER_COLOURS; ++i)
        if (std::memcmp(rgb, hud_MarkerColours[i], 3) == 0)
            return i;
    return -1;
}

// Lists the rooms in the order that the marker colours count. Category 2 is walked as a tree of
// objects; other buildings follow the 64 part slots of their prototype. A part without an object
// in the building takes no number, so the rooms after it move up.
int hud_BuildingRooms(GebaeudeInst* building, ObjektInst** rooms, int max)
{
    int n = 0;
    if (!building || !building->prot)
        return 0;
    if (gm_GebKategorie(building->prot) == 2) {
        walkRooms(gm_FirstObjekt(building), rooms, max, &n);
        return n;
    }
    const GebaeudeProt* gp = gm_GebProt(building->prot);
    if (!gp)
        return 0;
    for (int slot = 0; slot < 64 && n < max; ++slot) {
        const uint16_t v = gp->teile[slot];
        // 0xFFFF marks an unused slot. In the others the top bit is not part of the prototype and
        // is masked off: 0x8019 gives 25.
        if (v == 0xFFFF)
            continue;
        const int prot = v & 0x7FFF;
        const int art = gm_ObjArt(prot);
        if (prot == HUD_PROT_NO_ROOM || (art != 2 && art != 6))
            continue;
        if (ObjektInst* room = gm_FindInBaum(gm_FirstObjekt(building), prot))
            rooms[n++] = room;
    }
    return n;
}

// Modes 2 to 4 name a graphic directly and the other non-zero modes give panel A. Mode 0 goes by
// profession.
int32_t hud_PanelGraphicIndex()
{
    switch (setting(HUD_SET_PANEL_MODE)) {
    case 0: break;
    case 2: return HUD_G_PANEL_B;
    case 3: return HUD_G_PANEL_C;
    case 4: return HUD_G_PANEL_D;
    default: return HUD_G_PANEL_A;
    }
    // The first local or remote player in the table decides, because each branch of the switch
    // returns.
    for (const Spieler& p : SpielerTab) {
        if (p.index == GM_NO_SPIELER || (p.art != KIND_LOCAL && p.art != KIND_REMOTE))
            continue;
        switch (gm_GetBeruf(p.beruf)) {
        case 3: case 4: return HUD_G_PANEL_B;
        case 6: case 11: case 12: return HUD_G_PANEL_C;
        case 5: case 7: case 8: case 9: return HUD_G_PANEL_D;
        default: return HUD_G_PANEL_A;
        }
    }
    return HUD_G_PANEL_A;
}

// Builds the window, hotspot, background pieces and expand button. The crest, texts and corner
// objects come later, with a call of hud_UpdateTopPanel whose mode has the lowest bit set.
void hud_OpenTopPanel(int32_t graphic)
{
    // An open panel is closed first, as the fields below are overwritten and its objects and
    // pieces would be left behind.
    if (T.graphic >= 0)
        hud_CloseTopPanel();
    d2_SetClip(0, 0, W(), H());
    T.hotspot = d2_AddHotspot(W() - 80, 17, 48, 48, 0);
    T.window = d2_CreateWindow(4, 10, 648, 48, 0);
    d2_PlaceWindow(T.window, 0);
    const int32_t res = setting(HUD_SET_CUR_RES);
    // Must be set before cutPieces, which cuts the top strip at this x.
    T.topX = res == 1 ? 124 : res == 2 ? 190 : 10;
    cutPieces(graphic);
    deleteMarkers();
    T.graphic = graphic;
    for (const StyleColour& c : kStyleColours)
        if (c.graphic == graphic) {
            s_colour[0] = c.r;
            s_colour[1] = c.g;
            s_colour[2] = c.b;
        }
    freePlan();
    T.plan = emptyPlan();
    T.expand = d2_AddShape(646, 572, HUD_G_EXPAND);
    if (D2Object* o = d2_Obj(T.expand))
        o->button = 1;
    // Hidden until eventBarStrip finds enough entries; it also gives the button its real position.
    d2_ShowObject(T.expand, 0);
    T.visible = 1;
    T.barCount = -1;
    T.expanded = 0;
    // Values that the first refresh will find changed, so that the corner is set up again.
    T.lastCounter = -1;
    T.lastBuilding = nullptr;
    T.lastRoom = nullptr;
    hud_Panel.open = 1;
}

void hud_ClearPanelButtons()
{
    if (lc_HudHooks.infoPanelForm)
        d2_ShowForm(lc_HudHooks.infoPanelForm(), 0);
    // These ten objects are the ones that the rebuild or drawTownCrest creates again. The expand
    // button belongs to opening and closing the panel, so it is merely hidden.
    for (int32_t* o : {&T.crest, &T.icon, &T.name, &T.cornerA, &T.cornerB, &T.cornerC, &T.sign, &T.needle,
                       &T.money, &T.townCrest})
        deleteObject(*o);
    d2_ShowObject(T.expand, 0);
}

int hud_IsPanelObject(int32_t object)
{
    // Needed because absent objects are stored as -1 and would otherwise match an object number of
    // -1. hud_PanelButtonOf has the same guard.
    if (object < 0)
        return 0;
    for (int32_t o : {T.crest, T.icon, T.townCrest, T.cornerA, T.cornerC, T.sign, T.needle, T.name, T.money})
        if (o == object)
            return 1;
    return 0;
}

int32_t hud_PanelButtonOf(int32_t object)
{
    if (object < 0)
        return HUD_BUTTON_NONE;
    const struct {
        int32_t object;
        HudPanelButton button;
    } buttons[] = {
        {T.crest, HUD_BUTTON_FAMILY},   {T.name, HUD_BUTTON_STATS},      {T.icon, HUD_BUTTON_PRIVILEGES},
        {T.money, HUD_BUTTON_INVENTORY}, {T.townCrest, HUD_BUTTON_CITY}, {T.cornerA, HUD_BUTTON_COMPARE},
        {T.cornerC, HUD_BUTTON_FILTER},
    };
    for (const auto& b : buttons)
        if (b.object == object)
            return b.button;
    return HUD_BUTTON_NONE;
}

// Releases what hud_OpenTopPanel and the refreshes have created and sets the numbers to -1. With
// graphic at -1, hud_UpdateTopPanel returns at once until a panel is opened again. The panelClosed
// hook runs last, when the state is already that of a closed panel.
void hud_CloseTopPanel()
{
    deleteMarkers();
    freePlan();
    freePieces();
    deleteObject(T.expand);
    if (T.hotspot >= 0)
        d2_RemoveHotspot(T.hotspot);
    T.hotspot = -1;
    hud_ClearPanelButtons();
    T.graphic = -1;
    if (T.window >= 0)
        d2_DeleteWindow(T.window);
    T.window = -1;
    if (lc_HudHooks.closeInfoPanel)
        lc_HudHooks.closeInfoPanel();
    hud_Panel.open = 0;
    if (hud_TurnHooks.panelClosed)
        hud_TurnHooks.panelClosed();
}

void hud_Redraw()
{
    d2_ClearScreen();
    // This call rebuilds the objects without filling them; names, money and hints follow with the
    // next refresh.
    hud_UpdateTopPanel(1, 0);
    if (hud_TurnHooks.updateLight)
        hud_TurnHooks.updateLight(320);
    d2_PlaceWindow(T.window, 0);
}

// Remembers the state in T.visible, so that markers created later by hud_ShowGroundPlan start out
// hidden or shown to match.
void hud_ShowPanel(int visible)
{
    T.visible = visible;
    if (lc_HudHooks.infoPanelForm)
        d2_ShowForm(lc_HudHooks.infoPanelForm(), visible);
    if (hud_EventHooks.barSetVisible)
        hud_EventHooks.barSetVisible(visible);
    for (int32_t o : {T.crest, T.icon, T.name, T.cornerA, T.cornerB, T.cornerC, T.sign, T.needle, T.money,
                      T.townCrest})
        d2_ShowObject(o, visible);
    if (const D2Window* w = d2_Win(T.window))
        d2_ShowObject(w->object, visible);
    for (int32_t m : T.markers)
        d2_ShowObject(m, visible);
    // Hiding takes the expand button along, but showing does not bring it back: eventBarStrip
    // decides that from the number of entries.
    if (!visible)
        d2_ShowObject(T.expand, 0);
}

// Group 3 selects source 1 and group 5 the kind found for the building. Other buildings leave the
// source as it was, so it lasts beyond the visit.
void hud_SetPanelCurrency(const GebaeudeInst* building)
{
    if (!building || !building->prot)
        return;
    const int group = gm_GetGebaeudeGruppe(building->prot);
    if (group == 3) {
        T.moneySource = 1;
    } else if (group == 5) {
        int kind = 0;
        if (gm_BuildingKindClass(building->prot, &kind))
            T.moneySource = kind;
    }
}

// With a money source set, the sum comes from that source's store, or is 0 without a store.
// Otherwise it is what the current player holds in the town's money. A pending balance is added in
// both cases.
int32_t hud_PanelMoney(int* town)
{
    int c = city();
    int32_t amount = 0;
    if (T.moneySource) {
        ObjektInst* store = gm_GetKontorLager(T.moneySource);
        amount = store ? gm_SumGeld(gm_FirstChild(store)) : 0;
    } else {
        const GebaeudeInst* in = interior();
        // In this kind of building the town is read from the building itself; an index outside the
        // table leaves the current city.
        if (in && in->prot == HUD_PROT_SECOND_LOCATION) {
            const int32_t i = gm_GetI32(in, GEB_EXT);
            if (i >= 0 && i < INIT_STAEDTE)
                c = i;
        }
        if (const Spieler* p = player())
            amount = gm_SumObjektMenge(gm_FirstObjekt(p), c);
    }
    if (ft_HudHooks.pendingBalance)
        amount += ft_HudHooks.pendingBalance();
    if (town)
        *town = c;
    return amount;
}

void hud_UpdateTopPanel(int mode, uint32_t flags)
{
    Spieler* p = player();
    // Nothing is drawn for a player who is not local or while the panel is closed.
    if (!p || p->art != KIND_LOCAL || T.graphic < 0)
        return;
    // The background comes first, so that the texts and hands drawn below lie over it.
    drawPieces();
    // The two modes exclude each other: a call that rebuilds does not refresh.
    if (mode & 1) {
        rebuildObjects();
    } else {
        setHint(T.crest, HUD_T_HINT_CREST);
        setHint(T.icon, HUD_T_HINT_ACTION);
        setHint(T.name, HUD_T_HINT_NAME);
        setHint(T.cornerA, HUD_T_HINT_CORNER_A);
        setHint(T.cornerB, -1);
        setHint(T.cornerC, HUD_T_HINT_CORNER_C);
        setHint(T.sign, -1);
        setHint(T.needle, HUD_T_HINT_NEEDLE);
        setHint(T.townCrest, HUD_T_HINT_TOWN_CREST);
        hud_UpdateLocationView(flags);
        drawDateAndClock();
        drawCompass();
        drawNameAndPoints(p);
        drawTownCrest();
        drawMoney();
    }
    const D2Object* crest = d2_Obj(T.crest);
    // Run in both modes: when the player's crest graphic has changed or the object is gone, the
    // crest is created again without a full rebuild.
    if (!crest || !crest->inUse || crest->graphic != p->wappen) {
        deleteObject(T.crest);
        const D2Window* w = d2_Win(T.window);
        T.crest = panelShape((w ? w->x : 4) + 16, (w ? w->y : 10) + 8, p->wappen, HINT_FLAGS);
    }
    eventBarStrip();
}

void hud_UpdateLocationView(uint32_t flags)
{
    GebaeudeInst* in = interior();
    ObjektInst* room = currentRoom();
    const int32_t counter = lc_HudHooks.locationCounter ? lc_HudHooks.locationCounter() : 0;
    const int refresh = lc_HudHooks.takeCornerRefresh ? lc_HudHooks.takeCornerRefresh() : 0;
    // Loading the plan reads files, so it happens on a change and not in each frame. On leaving a
    // building the markers go at once, while the old plan stays in memory undrawn until the next
    // one replaces it.
    if (counter != T.lastCounter || room != T.lastRoom || in != T.lastBuilding || refresh) {
        T.lastCounter = counter;
        T.lastRoom = room;
        T.lastBuilding = in;
        deleteMarkers();
        if (in)
            hud_ShowGroundPlan();
    }
    if (in) {
        if (T.plan && T.plan->texture)
            plyshp_DrawQuad(W() - 110, 91, HUD_PLAN_W, HUD_PLAN_H, T.plan->texture, nullptr);
        if (flags & FLAG_KEYS) {
            ObjektInst* target = roomUnderMouse(in);
            if (target) {
                const int allowed = ft_HudHooks.filterAction ? ft_HudHooks.filterAction(ACTION_ROOM, in, 0, target) : 1;
                const int busy = lc_HudHooks.playerBusy ? lc_HudHooks.playerBusy() : 0;
                const Spieler* p = player();
                // A click changes the room only if it is another one, the filter allows it, the
                // player is not busy and holds the right. In all other cases the room under the
                // mouse is just named in the hint.
                if (in_Mouse.lclick && target != room && allowed && !busy && p &&
                    (gm_GetRechte(p->index, in, target, nullptr) & RIGHT_ROOM)) {
                    // Here the way goes through the location request, which ends the running loops
                    // first; inside other buildings the room is changed directly.
                    if (in->prot == HUD_PROT_SECOND_LOCATION || locationBuilding() == in)
                        hud_GotoLocation(in, target->id, "");
                    else if (lc_HudHooks.changeRoom)
                        lc_HudHooks.changeRoom(target);
                } else {
                    char name[128];
                    if (io_FormatText(name, sizeof name, HUD_T_OBJECT_NAME + 2 * target->prot) < 0)
                        name[0] = 0;
                    d2_SetHintText(name);
                }
            }
        }
        return;
    }
    int32_t g = crestGraphicOfCity();
    if (g < 0)
        g = d2_FindObject("_STADTWAPPEN_BERLIN");
    // The crest's animation starts at frame 1, so frame 0 is not used here.
    const int32_t frame = 1 + (lc_HudHooks.crestFrame ? lc_HudHooks.crestFrame() : 0);
    drawFrameOf(g, frame, W() - 110, 91);
}

// Loads the building's plan with its marker map and creates a marker for each room found in the
// map. The old plan is freed first, so an early return leaves neither a picture nor a map behind.
void hud_ShowGroundPlan()
{
    freePlan();
    GebaeudeInst* b = interior();
    const GebaeudeProt* gp = b && b->prot ? gm_GebProt(b->prot) : nullptr;
    if (!gp)
        return;
    std::string path = planPath((std::string("riss_") + gp->name).c_str());
    int32_t probe = gfx_ProbeBMP24(path.c_str());
    // Just -1 leads to the substitute plan. Another negative value means that a file is there but
    // is not a 24-bit bitmap, and that is logged.
    if (probe == -1) {
        path = fallbackPlan(b);
        probe = gfx_ProbeBMP24(path.c_str());
    }
    if (probe < 0) {
        logPlan(probe == -1 ? "no ground plan" : "not a 24-bit bitmap:", path);
        return;
    }
    const int32_t pw = probe & 0xffff, ph = (probe >> 16) & 0x7fff;
    uint8_t* map = nullptr;
    int32_t mw = 0, mh = 0;
    if (!loadMap(path, pw, ph, &map, &mw, &mh))
        return;
    GfxSurface* picture = gfx_LoadBMPSurface(path.c_str());
    if (!picture) {
        // The map is not yet stored in T, so it has to be freed here. Picture and map are taken
        // over together or not at all.
        m_free(map);
        logPlan("ground plan unreadable", path);
        return;
    }
    T.plan = picture;
    T.map = map;
    T.mapW = mw;
    T.mapH = mh;

    ObjektInst* rooms[64];
    const int n = hud_BuildingRooms(b, rooms, 64);
    int slot = 0;
    for (int32_t y = 0; y < mh; ++y) {
        const uint8_t* row = map + size_t(y) * size_t(mw) * 3;
        int32_t x = 0;
        // A white pixel marks a marker's place and the pixel to its right carries the room's
        // colour. Each row is searched up to its first white pixel, so a row yields one marker at
        // most.
        while (x < mw && !(row[x * 3] == 255 && row[x * 3 + 1] == 255 && row[x * 3 + 2] == 255))
            ++x;
        // Covers a row without white as well as a white pixel in the last column, which has no
        // neighbour to read.
        if (x + 1 >= mw)
            continue;
        const int entry = hud_MarkerEntry(row + (x + 1) * 3);
        if (entry < 0 || entry >= n)
            continue;
        const int32_t shape = gm_GetGrundrissDaten(rooms[entry]);
        if (shape < 0)
            continue;
        if (slot >= HUD_MARKERS) {
            logPlan("more than 15 markers, the rest dropped:", path);
            break;
        }
        // With width 1024, a white pixel at 40, 20 puts the marker at 938, 96.
        T.markers[slot] = d2_AddShape(W() + x - 126, y + 76, shape);
        if (T.markers[slot] >= 0)
            d2_ShowObject(T.markers[slot], T.visible);
        ++slot;
    }
}

// The first call hides the panel and the game windows and opens the bar; the following ones move
// it. The last step of phase 1 undoes all of this, and the next call starts a new load.
void hud_SceneLoadProgress(int phase, int32_t done, int32_t total)
{
    if (!T.loading) {
        T.loading = 1;
        hud_Panel.tooltip = 1;
        hud_ShowPanel(0);
        if (lc_HudHooks.hideGameWindows)
            lc_HudHooks.hideGameWindows(1);
        dd_ClearFrame(0, 0, nullptr);
        T.loadCalls = 0;
        T.loadSlider = d2_OpenSlider(W() / 2 - 205, H() - 64, 400, 0, 400, HUD_G_LOAD_SLIDER, LOAD_SLIDER_FLAGS);
    }
    ++T.loadCalls;
    if (T.loadSlider < 0)
        return;
    // A total of 0 counts as done.
    const int32_t part = total > 0 ? int32_t(int64_t(done) * 200 / total) : 200;
    // Each phase fills half of the 400 steps: 25 of 100 gives 50 in the first and 250 in phase 1.
    // The product is formed in 64 bits, so large counts do not overflow.
    d2_SetObjectValue(T.loadSlider, 0, 400, phase == 1 ? part + 200 : part, 0);
    // done counts from 0, so with a total of 10 the value 9 is the last. An empty phase 1 ends at
    // once.
    if (phase == 1 && (total <= 0 || done >= total - 1)) {
        d2_DeleteObject(T.loadSlider);
        T.loadSlider = -1;
        T.loading = 0;
        hud_Panel.tooltip = 0;
        d2_AddFade(0, 0, W(), H(), "BLACK", 90, 2);
        hud_ShowPanel(1);
        if (lc_HudHooks.hideGameWindows)
            lc_HudHooks.hideGameWindows(0);
        // The objects are rebuilt only for an open panel; a scene may also load without one.
        if (T.graphic >= 0)
            hud_UpdateTopPanel(1, 0);
        if (hud_TurnHooks.skipRender)
            hud_TurnHooks.skipRender();
        return;
    }
    // One call in ten brings the bar to the screen, so that drawing does not slow the loading
    // much. The redraw has to come before the flush, and the queue is emptied before the frame is
    // presented.
    if (T.loadCalls % 10 == 0) {
        d2_RedrawAll(1);
        plyshp_Flush(0, nullptr, nullptr);
        plyshp_ResetQueue();
        if (d3d_Device)
            d3d_Device->Present(nullptr, nullptr, nullptr, nullptr);
    }
}
