// The town map: its bitmap, the projection of super-map cells onto it, the picker's
// form, markers and scrolling, the picker loop and the key-M flight.
#include "town/map_townmap.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/input.h"
#include "base/timebase.h"
#include "characters/ch_character.h"
#include "characters/d3_model_bind.h"
#include "hud/hud_hooks.h"
#include "hud/hud_keys.h"
#include "hud/hud_tooltip.h"
#include "town/lc_bauplatz.h"
#include "town/lc_loop.h"
#include "town/map_hooks.h"
#include "town/rt_map_hooks.h"
#include "town/sv_camera.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "town/sv_session.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/gfx_bmp.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_types.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/lc_setup_hooks.h"
#include "world/init_city.h"

namespace {

// Loads the town's bitmap, projects super-map cells onto it and runs a map form on which
// buildings, people, plots or ambush places are picked. A MapPicker holds one open map:
// map_OpenMapForm creates the windows, map_BuildMarkerList fills them, map_DrawMapMarkers updates
// them per frame and map_CloseMapForm ends them, in that order. map_PickTarget drives this cycle
// in its own loop and can nest, while the routing window drives it through hooks on a separate
// picker. These pickers share the one bitmap, which must be loaded before a form is opened for the
// map to have a background.
constexpr uint32_t kKeyM = 0x32;
constexpr uint32_t kKeyUp = 0xc8, kKeyDown = 0xd0, kKeyLeft = 0xcb, kKeyRight = 0xcd;
constexpr uint32_t kPickFlags = 0x677c7;
// A building's marker graphic is kMarkerBase plus its prot number, so the trading post, prot 71,
// uses 1222.
constexpr int32_t kMarkerBase = 1151, kAmbushGraphic = 1360, kPlotGraphic = 1359;
constexpr int kTradingPost = 71;
// A crest's small icon on the map lies this many graphics before the crest.
constexpr int32_t kIconOffset = 83;
// Read through siteCategory, which map_OpenTownMap uses to decide whether a trading post can be
// entered as a site.
const int kSiteCategories[] = {11, 12, 13, 16, 28, 29, 31};
// Its address identifies the picker loop to HudLoopScope and lc_Frame.
const char s_pickLoop = 0;

const char kAmbushNames[8][32] = {
    "sp_AUFLAUERLEGEN_NORDEN",  "sp_AUFLAUERLEGEN_OSTEN",   "sp_AUFLAUERLEGEN_SUEDEN",  "sp_AUFLAUERLEGEN_WESTEN",
    "sp_AUFLAUERLEGEN_STADT_1", "sp_AUFLAUERLEGEN_STADT_2", "sp_AUFLAUERLEGEN_STADT_3", "sp_AUFLAUERLEGEN_STADT_4",
};

// The default state, no pixels and size 0, means that no map is loaded; a failed load leaves
// exactly this state behind.
struct MapBitmap {
    std::vector<uint16_t> pixels;   // 565, the map window's background
    int width = 0, height = 0;
    float scale = 0.0f;
};
MapBitmap s_map;
// The picker open at the moment (the routing window's hooks read it).
MapPicker* s_open = nullptr;
// Kept apart from the stack in map_PickTarget, because the routing window opens, draws and closes
// its map through separate hook calls.
MapPicker s_routing;
// Id of the building last clicked on the routing map, or -1; it stays until clearPick or the next
// opening resets it.
int32_t s_routingPick = -1;

D3SuperMap* townMap()
{
    // Universe 0 is the town. The current universe's super map stands in just when universe 0 is
    // the selected one, so an interior's map is not used by mistake.
    return d3_Universes[0].superMap ? d3_Universes[0].superMap : (d3_CurrentUniverse == 0 ? d3_Universe->superMap : nullptr);
}

int cells()
{
    const D3SuperMap* m = townMap();
    // The size may be stored negative, so its magnitude counts; without a super map the result is
    // 0.
    return m ? (m->size < 0 ? -m->size : m->size) : 0;
}

const int32_t* offsets()
{
    static const int32_t none[2] = {0, 0};
    // An empty town name marks an unfilled entry, for which the map is not shifted.
    return CityTab[init_StadtIndex].name[0] ? CityTab[init_StadtIndex].kartenOffset : none;
}

int category(const GebaeudeInst* g)
{
    const GebaeudeProt* p = g ? gm_GebProt(g->prot) : nullptr;
    return p ? p->kategorie : -1;
}

bool siteCategory(const GebaeudeInst* g)
{
    const int c = category(g);
    for (int s : kSiteCategories)
        if (c == s)
            return true;
    return false;
}


void unwind(int levels)
{
    // The fallback ends a loop without regard to levels, for a program that installs no unwinding
    // hook.
    if (hud_TurnHooks.unwind)
        hud_TurnHooks.unwind(levels);
    else if (hud_Hooks.endLoop)
        hud_Hooks.endLoop();
}

bool passes(const PersonFilter* f, const GebaeudeInst* g)
{
    if (!map_Hooks.buildingPasses)
        return true;
    return map_Hooks.buildingPasses(AktSpieler, f, g) != 0;
}

bool isHuman(const Spieler* s)
{
    return s->art >= 5 && s->art <= 7;
}

bool ownsCategory9()
{
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        // Slots with prot 0 are unused and are skipped. One owned building of category 9 is enough
        // to bring the trading posts onto the map.
        const uint16_t owner = lpGebaeudeINST[i].besitzer;
        if (lpGebaeudeINST[i].prot && owner == AktSpieler && category(&lpGebaeudeINST[i]) == 9)
            return true;
    }
    return false;
}

bool cellOf(const D3Vector& w, float* cx, float* cy)
{
    const D3SuperMap* m = townMap();
    int col = 0, row = 0;
    float h = 0;
    // On failure the outputs stay untouched, so callers start from a zeroed marker or test the
    // result.
    if (!m || !d3sm_3D2SuperMap(m, &w, &col, &row, &h))
        return false;
    *cx = float(col), *cy = float(row);
    return true;
}

int32_t markerAt(MapPicker* p, float x, float y, int32_t graphic, bool clickable = true)
{
    const int32_t o = d2_WinAddShape(int32_t(x), int32_t(y), graphic, p->mapWindow);
    if (o >= 0) {
        int32_t w = 0, h = 0;
        // The size is known once the object exists, so the shape is added first and then moved by
        // half its size: a 40 by 30 graphic at (200, 100) ends at (180, 85).
        if (d2_GetObjectGraphicSize(o, &w, &h))
            d2_SetObjectPos(int32_t(x) - w / 2, int32_t(y) - h / 2, o);
        // Character icons pass clickable = false and so do not get the button flag.
        if (D2Object* d = clickable ? d2_Obj(o) : nullptr)
            d->button = 1;
    }
    return o;
}

void hideShow(MapPicker* p, int show)
{
    d2_ShowForm(p->form, show);
}

// ---- The routing window's map ----

int32_t routingOpen()
{
    map_OpenMapForm(&s_routing);
    map_BuildMarkerList(&s_routing);
    // A pick left from an earlier opening must not be reported for this one. The form is -1 if it
    // could not be loaded.
    s_routingPick = -1;
    return s_routing.form;
}

int routingMarkers(int32_t* objects, int32_t* buildings, int max)
{
    int n = 0;
    // Fills two parallel arrays up to max entries, leaving out buildings whose marker could not be
    // created.
    for (int i = 0; i < s_routing.buildingCount && n < max; ++i)
        if (s_routing.buildings[i].object >= 0) {
            objects[n] = s_routing.buildings[i].object;
            buildings[n++] = s_routing.buildings[i].building->id;
        }
    return n;
}

void routingDraw()
{
    map_DrawMapMarkers(&s_routing);
    // The click is stored as a building id for the routing window to fetch through pickedBuilding.
    for (int i = 0; i < s_routing.buildingCount; ++i)
        if (in_Mouse.lpressed && lc_Clicked(s_routing.buildings[i].object))
            s_routingPick = s_routing.buildings[i].building->id;
}

bool routingToMap(const float world[3], int32_t* x, int32_t* y)
{
    MapBuildingMarker m{};
    if (!cellOf(D3Vector{world[0], world[1], world[2]}, &m.cellX, &m.cellY))
        return false;
    // Uses the same projection and offsets as the building markers, so a world point lands where a
    // marker at that place would.
    map_PlaceMarker(&m, offsets()[0], offsets()[1]);
    *x = int32_t(m.x), *y = int32_t(m.y);
    return true;
}

}  // namespace

int map_Width()
{
    return s_map.width;
}

int map_Height()
{
    return s_map.height;
}

float map_Scale()
{
    return s_map.scale;
}

void map_LoadMapBitmap()
{
    // The old map goes first, so each early return below leaves an empty map rather than another
    // town's picture.
    map_FreeMapBitmap();
    const char* town = CityTab[init_StadtIndex].name;
    // The name becomes part of a file path, so one that is not plain is refused before the path is
    // built.
    if (!init_IsPlainName(town)) {
        char line[96];
        std::snprintf(line, sizeof line, "map_LoadMapBitmap(): refused the town name '%.40s'...", town);
        err_Message(line);
        return;
    }
    const std::string path = std::string(d2_State.folder) + "bmp\\maps\\" + town + ".bmp";
    const int32_t size = gfx_ProbeBMP24(path.c_str());
    if (size < 0) {
        char line[600];
        std::snprintf(line, sizeof line, "map_LoadMapBitmap(): no town map '%s'", path.c_str());
        err_LogText(line);
        return;
    }
    // The probe packs both sizes into one number, width in the low 16 bits and height in the high
    // ones: 0x06000800 is 2048 by 1536. A negative value means there is no usable file.
    const int w = size & 0xffff, h = (size >> 16) & 0xffff;
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    if (!w || !h || !gfx_ReadBMP24Pixels(path.c_str(), rgb.data()))
        return;
    s_map.pixels.resize(size_t(w) * size_t(h));
    // Packs three bytes into 16 bits by dropping low bits, 5 for red, 6 for green and 5 for blue:
    // (255, 128, 0) becomes 0xFC00.
    for (size_t i = 0; i < s_map.pixels.size(); ++i)
        s_map.pixels[i] = uint16_t(((rgb[3 * i] >> 3) << 11) | ((rgb[3 * i + 1] >> 2) << 5) | (rgb[3 * i + 2] >> 3));
    s_map.width = w;
    s_map.height = h;
    // Pixels per super-map cell, chosen by the bitmap's width: 1600 gives 5.33 and 2048 gives 7.5.
    s_map.scale = w < 1920 ? 5.33f : 7.5f;
}

void map_FreeMapBitmap()
{
    s_map = MapBitmap{};
}

float map_Project(float cell, int n, float scale, int size, int32_t offset)
{
    // Measures from the map's centre and pushes points outward, by 51 pixels at the bitmap's edge
    // and in proportion nearer in. With 200 cells, scale 7.5, size 2048 and offset 0, cell 150 is
    // 375 pixels from the centre, gains about 18.7 and lands near 1417.7; cell 50 mirrors it near
    // 630.3. The half > 0 test avoids a division by zero when no bitmap is loaded.
    const float half = float(size) / 2.0f;
    const float d = (cell - float(n) / 2.0f) * scale;
    const float push = half > 0 ? 51.0f * std::fabs(d) / half : 0.0f;
    return half + float(offset) + d + (d > 0 ? push : d < 0 ? -push : 0.0f);
}

int32_t map_ClampView(int32_t offset, int size, int view)
{
    // A bitmap smaller than the view gives top = 0, which pins the view to the corner. For size
    // 2048 and view 518 the offset stays within 0 to 1530.
    const int32_t top = size - view > 0 ? size - view : 0;
    return offset < 0 ? 0 : offset > top ? top : offset;
}

void map_PlaceMarker(MapBuildingMarker* m, int32_t x0, int32_t y0)
{
    // Reads cellX and cellY and writes x and y, so the cells must be set first; they stay
    // available for sorting.
    const int n = cells();
    m->x = map_Project(m->cellX, n, s_map.scale, s_map.width, x0);
    m->y = map_Project(m->cellY, n, s_map.scale, s_map.height, y0);
}

int32_t map_FrameGraphic(int flags, const PersonFilter* f)
{
    // The filter's own graphic wins, then ambush, person, and building or plot. The values lie
    // four apart because map_AddFrame uses four consecutive graphics.
    if (f && f->frameGraphic)
        return f->frameGraphic;
    if (flags & MAP_PICK_AMBUSH)
        return 1831;
    if (flags & MAP_PICK_PERSON)
        return 1835;
    if (flags & (MAP_PICK_BUILDING | MAP_PICK_PLOT))
        return 1827;
    return 1823;
}

void map_AddFrame(int32_t window, int32_t g)
{
    // Top, bottom, left and right pieces, taken from graphics g to g + 3 in this order.
    const int32_t at[4][2] = {{0, 0}, {0, 418}, {0, 120}, {579, 120}};
    for (int i = 0; i < 4; ++i)
        d2_WinAddShape(at[i][0], at[i][1], g + i, window);
}

void map_MarkerName(const GebaeudeInst* g, char* out, size_t size)
{
    // If the formatted name cannot be made, the building's stored name is used, and an empty
    // string for a null building.
    if (!g || io_FormatText(out, size, "%1G", {g}) < 0)
        std::snprintf(out, size, "%s", g ? g->name : "");
}

void map_OpenMapForm(MapPicker* p)
{
    p->form = d2_LoadForm(0, 0, "Misc\\Landkarte2");
    p->mapWindow = -1;
    // A form number below 1 is a failure. Both handles are then -1, and the marker and drawing
    // functions test mapWindow before they touch the window.
    if (p->form < 1) {
        p->form = -1;
        return;
    }
    d2_CenterForm(p->form);
    const int32_t first = d2_GetFormWindow(p->form, 0);
    p->mapWindow = d2_WinAddWindow(74, 76, 518, 356, 0, first);
    // The view's offsets are set, not stepped towards.
    if (D2Window* w = d2_Win(p->mapWindow))
        w->scrollStep = 255;
    // Without a loaded bitmap the form still opens, with markers but no background.
    if (p->mapWindow >= 0 && !s_map.pixels.empty())
        d2_WinAddBitmap(0, 0, s_map.width, s_map.height, s_map.pixels.data(), p->mapWindow);
    map_AddFrame(first, map_FrameGraphic(p->flags, &p->filter));
    const int32_t second = d2_GetFormWindow(p->form, 1);
    if (second >= 0 && p->caption[0]) {
        d2_WinAddText(0, 0, p->caption, second);
        d2_BringWindowToFront(second);
    }
    if (p->flags & MAP_PICK_FRONT) {
        const int32_t third = d2_GetFormWindow(p->form, 2);
        if (third >= 0)
            d2_BringWindowToFront(third);
    }
    // Shown last, when the map, frame and caption are already in place.
    d2_ShowForm(p->form, 1);
}

void map_BuildMarkerList(MapPicker* p)
{
    // The marker arrays are reset before anything is added, because s_routing is reused for later
    // openings and would otherwise keep object numbers of a closed form.
    for (auto& b : p->buildings)
        b = MapBuildingMarker{-1, nullptr, 0, 0, 0, 0};
    for (auto& o : p->plots)
        o = -1;
    for (int i = 0; i < MAP_AMBUSH; ++i)
        p->ambush[i] = -1, p->ambushObjects[i] = nullptr;
    for (auto& c : p->characters)
        c = -1;
    p->buildingCount = 0;
    const bool cat9 = ownsCategory9();
    const int n = cells();
    const int32_t* off = offsets();
    // 2, 3. The buildings, at most 256.
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE && p->buildingCount < MAP_MARKERS; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        // Leaves out empty slots, prots 68 and 69, buildings with flag bit 0x1, and trading posts
        // unless the player owns a building of category 9.
        if (!g->prot || g->prot == 68 || g->prot == 69 || (g->flags & 0x1) || (g->prot == kTradingPost && !cat9))
            continue;
        MapBuildingMarker& m = p->buildings[p->buildingCount++];
        m.building = g;
        D3SceneObject* model = g->hNode ? d3mb_Object(g->hNode) : nullptr;
        // With a model the marker follows its world position. If that lies off the super map,
        // cellOf writes nothing and the cell stays (0, 0).
        if (model) {
            D3Vector w;
            d3_ParentToWorld(model, &model->position, &w);
            cellOf(w, &m.cellX, &m.cellY);
            map_PlaceMarker(&m, off[0], off[1]);
        } else {
            static const int dirs[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
            // Without a model the building goes near the rim, in one of eight directions from the
            // low three bits of ext[0], 0 being up and 2 right. With 200 cells and scale 7.5 the
            // side is 1500, so a trading post in direction 2 lies at x = 1500 * 0.98 = 1470, y =
            // 750.
            const int d = g->ext[0] & 7;
            const float f = g->prot == kTradingPost ? 0.48f : 0.435f;
            m.x = float(n) * s_map.scale * (0.5f + float(dirs[d][0]) * f);
            m.y = float(n) * s_map.scale * (0.5f + float(dirs[d][1]) * f);
            // Sorts these ahead of buildings placed by cell, so they are added first. The sort
            // below must run before the markers are created, since later shapes cover earlier
            // ones.
            m.cellY = -1;
        }
    }
    // 4. Further down overlaps further up.
    for (int i = 0; i < p->buildingCount; ++i)
        for (int j = i + 1; j < p->buildingCount; ++j)
            if (p->buildings[j].cellY < p->buildings[i].cellY)
                std::swap(p->buildings[i], p->buildings[j]);
    // 5. The markers.
    if (p->mapWindow >= 0)
        for (int i = 0; i < p->buildingCount; ++i) {
            MapBuildingMarker& m = p->buildings[i];
            m.object = markerAt(p, m.x, m.y, kMarkerBase + m.building->prot);
            char name[128];
            if (m.building->prot == kTradingPost) {
                // For a trading post ext[1] is a town index, and the tooltip shows that town's
                // name; an index outside the table gives an empty one.
                const int town = m.building->ext[1];
                std::snprintf(name, sizeof name, "%s", town < INIT_STAEDTE ? CityTab[town].anzeige : "");
            } else {
                map_MarkerName(m.building, name, sizeof name);
            }
            d2_SetTooltip(m.object, name);
            // A building the filter rejects is still drawn, so the map stays complete, but its
            // marker is disabled.
            if (!passes(&p->filter, m.building))
                d2_EnableObject(m.object, 0);
            const Spieler* owner = gm_SpielerAt(m.building->besitzer);
            // The crest of a human owner goes on top as a separate shape, 8 pixels up and left of
            // the marker's centre.
            if (owner && isHuman(owner) && owner->wappen > 0)
                d2_WinAddShape(int32_t(m.x) - 8, int32_t(m.y) - 8, owner->wappen, p->mapWindow);
        }
    // 6. The ambush places.
    if ((p->flags & MAP_PICK_AMBUSH) && p->mapWindow >= 0) {
        int k = 0;
        // The whole town's tree (a root object given to the search would stand for its
        // own subtree only).
        const int previous = d3_CurrentUniverse;
        // The names are looked up in universe 0. If another one is selected, it is switched for
        // the search and put back at once, so the rest of the frame sees the universe it expects.
        D3SceneObject* found[8] = {};
        if (previous != 0)
            d3_SelectUniverse(0, 1);
        for (int i = 0; i < 8; ++i)
            found[i] = d3_FindObject(nullptr, D3M_GROUP | D3M_HIDDEN, nullptr, kAmbushNames[i]);
        if (previous != 0)
            d3_SelectUniverse(previous, 1);
        for (D3SceneObject* o : found) {
            // Places that are not found are skipped without a gap, so k counts markers, not names.
            // ambush and ambushObjects share this index, and map_PickTarget relies on it to get
            // from marker to object.
            if (!o || k >= MAP_AMBUSH)
                continue;
            MapBuildingMarker m{};
            D3Vector w;
            d3_ParentToWorld(o, &o->position, &w);
            cellOf(w, &m.cellX, &m.cellY);
            map_PlaceMarker(&m, off[0], off[1]);
            p->ambush[k] = markerAt(p, m.x, m.y, kAmbushGraphic);
            p->ambushObjects[k++] = o;
        }
    }
    // 7. The free plots.
    if ((p->flags & MAP_PICK_PLOT) && p->mapWindow >= 0)
        if (D3SceneObject* const* plots = lc_PublishedPlots())
            for (int i = 0; i < MAP_MARKERS; ++i) {
                // Here gaps are kept: plots[i] belongs to published plot i, because map_PickTarget
                // looks the picked plot up in the published table by the same index.
                if (!plots[i])
                    continue;
                MapBuildingMarker m{};
                D3Vector w;
                d3_ParentToWorld(plots[i], &plots[i]->position, &w);
                cellOf(w, &m.cellX, &m.cellY);
                map_PlaceMarker(&m, off[0], off[1]);
                p->plots[i] = markerAt(p, m.x, m.y, kPlotGraphic);
            }
    // 8. The view centred on the place shown.
    GebaeudeInst* centre = sv_CurBuilding ? sv_CurBuilding : sv_CurSite;
    // The view centres on the current building, else the current site, and if neither has a model,
    // on the active camera.
    D3SceneObject* model = centre && centre->hNode ? d3mb_Object(centre->hNode) : nullptr;
    D3Vector at{0, 0, 0};
    if (model)
        d3_ParentToWorld(model, &model->position, &at);
    else if (d3_ActiveCamera)
        at = d3_ActiveCamera->position;
    MapBuildingMarker m{};
    cellOf(at, &m.cellX, &m.cellY);
    map_PlaceMarker(&m, off[0], off[1]);
    // viewX and viewY are the view's top left corner, so half the view is subtracted from the
    // place. Near the rim the clamp wins and the place is no longer in the middle.
    p->viewX = map_ClampView(int32_t(m.x) - MAP_VIEW_W / 2, s_map.width, MAP_VIEW_W);
    p->viewY = map_ClampView(int32_t(m.y) - MAP_VIEW_H / 2, s_map.height, MAP_VIEW_H);
    // The scroll call takes a step, not a position, hence the difference from the window's present
    // scroll.
    if (D2Window* w = p->mapWindow >= 0 ? d2_Win(p->mapWindow) : nullptr)
        d2_ScrollWindow(p->viewX - w->scrollX, p->viewY - w->scrollY, p->mapWindow);
}

int map_DragScroll(MapPicker* p)
{
    static bool s_dragging = false;
    static int32_t s_startX = 0, s_startY = 0, s_viewX = 0, s_viewY = 0;
    if (!in_Mouse.rdrag) {
        s_dragging = false;
        return 0;
    }
    // The first frame of a drag records the pointer and the view; later frames are measured from
    // these, so rounding or clamping does not add up over the drag.
    if (!s_dragging) {
        s_dragging = true;
        s_startX = in_Mouse.x, s_startY = in_Mouse.y;
        s_viewX = p->viewX, s_viewY = p->viewY;
    }
    // The map follows the hand, so the view moves against the pointer: from view 400, moving the
    // pointer from 300 to 330 gives 370.
    const int32_t x = map_ClampView(s_viewX - (in_Mouse.x - s_startX), s_map.width, MAP_VIEW_W);
    const int32_t y = map_ClampView(s_viewY - (in_Mouse.y - s_startY), s_map.height, MAP_VIEW_H);
    // Reports a real change, so pulling against the map's rim does not count as scrolling.
    const int moved = x != p->viewX || y != p->viewY;
    p->viewX = x, p->viewY = y;
    return moved;
}

int map_EdgeScroll(MapPicker* p)
{
    int32_t x = p->viewX, y = p->viewY;
    const InMouseLimits& l = in_MouseLimits;
    // The pointer at the limits of its range moves the view 10 pixels per call, and both axes can
    // move together in a corner.
    if (in_Mouse.x <= l.minX)
        x -= 10;
    else if (in_Mouse.x >= l.maxX)
        x += 10;
    if (in_Mouse.y <= l.minY)
        y -= 10;
    else if (in_Mouse.y >= l.maxY)
        y += 10;
    // One arrow key counts per call, up before down, left and right. It adds to the edge step, so
    // an axis can move 20 pixels before clamping.
    if (in_Keys[kKeyUp])
        y -= 10;
    else if (in_Keys[kKeyDown])
        y += 10;
    else if (in_Keys[kKeyLeft])
        x -= 10;
    else if (in_Keys[kKeyRight])
        x += 10;
    x = map_ClampView(x, s_map.width, MAP_VIEW_W);
    y = map_ClampView(y, s_map.height, MAP_VIEW_H);
    const int moved = x != p->viewX || y != p->viewY;
    p->viewX = x, p->viewY = y;
    return moved;
}

int32_t map_CharacterIcon(const Spieler* person, bool marked)
{
    if (!person)
        return -1;
    // A marked human shows his own crest; anyone else his workplace owner's.
    const Spieler* owner = marked && isHuman(person) ? person : nullptr;
    if (!owner) {
        // A person without a workplace, or whose workplace has no owner, gets no icon.
        const GebaeudeInst* work = person->hArbeit ? gm_GebaeudeOfHandle(person->hArbeit) : nullptr;
        owner = work ? gm_SpielerAt(work->besitzer) : nullptr;
    }
    // The crest must exceed 83, so that the icon number stays positive: crest 100 gives icon 17.
    // Otherwise -1 tells the caller to draw nothing.
    return owner && isHuman(owner) && owner->wappen > kIconOffset ? owner->wappen - kIconOffset : -1;
}

void map_DrawMapMarkers(MapPicker* p)
{
    if (p->mapWindow < 0)
        return;
    // 1. Scrolling, while no input field has the keys.
    if (d2_FocusIcon < 0) {
        // The single | runs both functions even when the drag has moved the map; with || the edge
        // and key scrolling would be skipped in that frame.
        const int moved = map_DragScroll(p) | map_EdgeScroll(p);
        if (moved) {
            p->scrolled = 1;
            // The time of the last movement holds back the owner tooltip below until more than 75
            // ticks have passed, so it does not flicker while the map slides under the pointer.
            p->lastScroll = tb_Tick.load();
            if (D2Window* w = d2_Win(p->mapWindow))
                d2_ScrollWindow(p->viewX - w->scrollX, p->viewY - w->scrollY, p->mapWindow);
        } else {
            p->scrolled = 0;
        }
    }
    // 2. The owner of the building under the pointer, once the map rests.
    if (tb_Tick.load() - p->lastScroll > 75 && d2_ObjectUnderMouse >= 0)
        for (int i = 0; i < p->buildingCount; ++i) {
            const MapBuildingMarker& m = p->buildings[i];
            if (m.object != d2_ObjectUnderMouse || !m.building)
                continue;
            if (const Spieler* owner = gm_SpielerAt(m.building->besitzer))
                hud_PersonTooltip(owner);
            break;
        }
    // 3. The characters of the town.
    const int32_t* off = offsets();
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        const Spieler& s = SpielerTab[i];
        // Unused person slots and persons without a figure get slot -1 and are passed over.
        ChCharacter* c = s.index != GM_NO_SPIELER && s.hFigur ? ch_FromHandle(s.hFigur) : nullptr;
        const int slot = c ? c->slot : -1;
        if (slot < 0 || slot >= MAP_CHARACTERS)
            continue;
        // Markers are kept by character slot, not by person index, and the reference lets the code
        // below create or clear the entry in place.
        int32_t& marker = p->characters[slot];
        const bool marked = i < SV_PERSON_MARKS && sv_Selected[i];
        // In town means having a body in universe 0 and being in no building. Hidden characters
        // are left out unless the player has marked them.
        const bool inTown = c->body && c->universe == &d3_Universes[0] && c->building == -1;
        const bool shown = inTown && (!(c->flags & CHF_HIDDEN) || marked);
        if (!shown) {
            // A marked person's icon is not removed when he leaves the town's streets; it stays at
            // the last place it was drawn.
            if (marker >= 0 && !marked) {
                d2_DeleteObject(marker);
                marker = -1;
            }
            continue;
        }
        D3Vector w;
        d3_ParentToWorld(c->body, &c->body->position, &w);
        MapBuildingMarker m{};
        if (!cellOf(w, &m.cellX, &m.cellY))
            continue;
        map_PlaceMarker(&m, off[0], off[1]);
        // The icon is chosen when the marker is created, so marking a person later does not change
        // an icon already shown. If there is no icon, the attempt is repeated in the next frame.
        if (marker < 0) {
            const int32_t icon = map_CharacterIcon(&s, marked);
            if (icon >= 0)
                marker = markerAt(p, m.x, m.y, icon, false);
        } else {
            // An existing marker is moved instead of rebuilt. The position sets the top left
            // corner, so half the graphic is taken off again, as in markerAt.
            int32_t gw = 0, gh = 0;
            d2_GetObjectGraphicSize(marker, &gw, &gh);
            d2_SetObjectPos(int32_t(m.x) - gw / 2, int32_t(m.y) - gh / 2, marker);
        }
    }
    // 4. The arrow keys, one direction a frame.
    const int dy = in_Keys[kKeyUp] ? -4 : in_Keys[kKeyDown] ? 4 : 0;
    // A vertical key suppresses the horizontal ones. This step of 4 pixels comes on top of what
    // map_EdgeScroll has already moved.
    const int dx = dy ? 0 : in_Keys[kKeyLeft] ? -4 : in_Keys[kKeyRight] ? 4 : 0;
    if (dx || dy) {
        p->viewX = map_ClampView(p->viewX + dx, s_map.width, MAP_VIEW_W);
        p->viewY = map_ClampView(p->viewY + dy, s_map.height, MAP_VIEW_H);
        if (D2Window* w = d2_Win(p->mapWindow))
            d2_ScrollWindow(p->viewX - w->scrollX, p->viewY - w->scrollY, p->mapWindow);
    }
}

void map_CloseMapForm(MapPicker* p)
{
    // The character markers are deleted while their window still exists, then the form is closed.
    // Setting form to -1 keeps a second call from closing it again.
    for (auto& c : p->characters)
        if (c >= 0) {
            d2_DeleteObject(c);
            c = -1;
        }
    if (p->form >= 1)
        d2_CloseForm(p->form);
    p->form = -1;
}

void* map_PickTarget(int flags, const PersonFilter* filter, IoTextRef caption, MapPickCallback callback, void*)
{
    // A callback may open another map while this one waits, so pickers form a stack of four; a
    // fifth nested call returns null at once. The slot is reset before use, since it may hold an
    // earlier picker's state.
    static MapPicker s_stack[4];
    static int s_depth = 0;
    if (s_depth >= 4)
        return nullptr;
    MapPicker* p = &s_stack[s_depth++];
    *p = MapPicker{};
    p->flags = flags;
    if (filter)
        p->filter = *filter;
    // A caption given as a string is used as it is, one given as a number is formatted; if
    // formatting fails the caption stays empty and no text is added.
    if (caption.string)
        std::snprintf(p->caption, sizeof p->caption, "%s", caption.string);
    else if (caption.id > 0 && io_FormatText(p->caption, sizeof p->caption, caption.id) < 0)
        p->caption[0] = 0;
    // The outer picker is remembered here and put back at the end, so nesting restores the state
    // in reverse order.
    MapPicker* outer = s_open;
    s_open = p;
    map_OpenMapForm(p);
    map_BuildMarkerList(p);
    void* result = nullptr;
    bool end = false;
    int endFrames = 0;
    // Every way out asks the frame step to unwind this loop, as MASTER ends loops.
    for (const HudLoopScope leaving(&s_pickLoop); lc_Frame(&s_pickLoop, kPickFlags);) {
        // The unwinding asked for ends the loop at this frame; without a frame step
        // that unwinds, the loop ends by itself.
        if (end && ++endFrames > 1)
            break;
        if (end)
            continue;
        // A right click leaves the map. The result is then the last pick made, or null if there
        // was none.
        if (in_Mouse.rclick) {
            unwind(1);
            end = true;
            continue;
        }
        map_DrawMapMarkers(p);
        if (!(flags & MAP_PICK_AMBUSH)) {
            // A clicked plot closes the map without using the callback; the caller gets it as the
            // return value. If the plots are no longer published the result is null.
            if ((flags & MAP_PICK_PLOT) && in_Mouse.lpressed && d2_ClickedObject)
                for (int i = 0; i < MAP_MARKERS; ++i)
                    if (lc_Clicked(p->plots[i])) {
                        D3SceneObject* const* plots = lc_PublishedPlots();
                        result = plots ? plots[i] : nullptr;
                        unwind(1);
                        end = true;
                        break;
                    }
        } else if (in_Mouse.lpressed && d2_ClickedObject) {
            for (int i = 0; i < MAP_AMBUSH; ++i)
                if (lc_Clicked(p->ambush[i])) {
                    result = p->ambushObjects[i];
                    // Without a callback the place becomes the return value and the map closes.
                    // With one the map is hidden meanwhile and shown again, ready for another
                    // pick.
                    if (!result || !callback) {
                        unwind(1);
                        end = true;
                    } else {
                        hideShow(p, 0);
                        callback(result, result);
                        callback(result, result);
                        hideShow(p, 1);
                    }
                    break;
                }
        }
        // Testing end keeps a click that has already picked a plot or ambush place from picking a
        // building too.
        for (int i = 0; !end && i < p->buildingCount && in_Mouse.lpressed; ++i) {
            MapBuildingMarker& m = p->buildings[i];
            if (!lc_Clicked(m.object))
                continue;
            void* picked = nullptr;
            if (flags & MAP_PICK_BUILDING) {
                picked = m.building;
            } else if (flags & MAP_PICK_PERSON) {
                // The person chooser takes the place of the map, which is hidden meanwhile, and
                // returns null if nobody was chosen; the map then simply goes on.
                hideShow(p, 0);
                picked = map_Hooks.pickPersonOfGebaeude
                             ? map_Hooks.pickPersonOfGebaeude(m.building, &p->filter, p->caption, callback)
                             : nullptr;
                hideShow(p, 1);
            }
            if (picked) {
                result = picked;
                // Without a callback the first pick ends the map. With one the map stays open, and
                // the callback closes it by asking for an unwind that reaches this loop.
                if (!callback) {
                    unwind(1);
                    end = true;
                } else if (!(flags & MAP_PICK_PERSON)) {
                    // In person mode the callback was already handed to the chooser, so it is not
                    // called again here.
                    hideShow(p, 0);
                    callback(result, m.building);
                    hideShow(p, 1);
                }
            }
            break;
        }
        d2_ResetClick();
    }
    // The form is closed before the stack slot is given up, because the next picker reuses that
    // slot.
    map_CloseMapForm(p);
    s_open = outer;
    --s_depth;
    return result;
}

void map_OpenTownMap()
{
    if (in_Key != kKeyM)
        return;
    // The key is consumed, so the same press does not open the map again once it is closed.
    in_Key = 0;
    PersonFilter filter{};
    filter.frameGraphic = 1823;
    // There is no callback, so the first building clicked closes the map and is returned; a right
    // click gives null.
    GebaeudeInst* b = static_cast<GebaeudeInst*>(map_PickTarget(MAP_PICK_BUILDING, &filter, "", nullptr, nullptr));
    // While a departure is already pending, a second destination must not be set.
    if (!b || sv_LeavePending)
        return;
    // Both the prot and the category must fit before the building is entered as a trading post,
    // with 253 instead of -1 in the location call.
    const bool post = b->prot == kTradingPost && siteCategory(b);
    if (sv_CurSite) {
        hud_GotoLocation(b, post ? 253 : -1, "");
    } else if (!sv_CurBuilding && post) {
        // From the open street the post is entered if the player holds right bit 0x1 for it;
        // without it nothing happens, and there is no flight either.
        if (gm_GetRechte(AktSpieler, b, nullptr, nullptr) & 0x1)
            hud_GotoLocation(b, 253, "");
    } else if (sv_CurBuilding) {
        hud_GotoLocation(b, -1, "");
    } else {
        // Outside, with no building or site open, the camera flies to the chosen building instead
        // of entering it.
        sv_FlyToBuilding(b);
    }
}

void map_InstallHooks()
{
    // These entries work on s_routing and s_routingPick, so the routing window needs no access to
    // the picker itself. openMapForm must run before the others have a window to work with.
    rt_MapHooks.openMapForm = routingOpen;
    rt_MapHooks.closeMapForm = [] { map_CloseMapForm(&s_routing); };
    rt_MapHooks.mapWindow = [] { return s_routing.mapWindow; };
    rt_MapHooks.markers = routingMarkers;
    rt_MapHooks.drawMarkers = routingDraw;
    rt_MapHooks.pickedBuilding = [] { return s_routingPick; };
    rt_MapHooks.clearPick = [] { s_routingPick = -1; };
    rt_MapHooks.toMap = routingToMap;
    // The width falls back to 2048 while no bitmap is loaded, so the receiver does not get 0.
    lc_SetupHooks.townMapWidth = [] { return s_map.width ? s_map.width : 2048; };
}
