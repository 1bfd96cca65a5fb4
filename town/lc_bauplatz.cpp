// Building plots: the kind table, the search for free plots and their vegetation, the
// plot under a building, position helpers in the town universe, and the placement.
#include "town/lc_bauplatz.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "base/error.h"
#include "base/input.h"
#include "base/vfs.h"
#include "characters/d3_model_bind.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "hud/hud_box.h"
#include "hud/io_text.h"
#include "town/init_location_hooks.h"
#include "town/lc_loop.h"
#include "town/map_townmap.h"
#include "town/sv_camera.h"
#include "town/sv_frame.h"
#include "units/d3/d3_animfile.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_floorlight.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_scenefile.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_types.h"
#include "units/d3_tools/d3t_place.h"
#include "hud/hud_hooks.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/lc_setup_hooks.h"

// Finds places for buildings on the town scene and runs the interactive placement. A building
// prototype maps through this table to a plot name, scene nodes are searched for that name, and a
// plot counts as free while no entry of lpGebaeudeINST has its model near it. The vegetation
// update, the plot lookup and the placement rest on that same nearness test with LC_NEAR, so no
// occupied flag is stored on a plot. The search results are arrays with null holes, which callers
// must skip. The hook adapters hand the same functions out as node handles instead of pointers.
const BkKindRow lc_BkKinds[LC_BK_ROWS] = {
    {"bk_BRUNNEN", {8, 9, 10}},
    {"bk_GEFAENGNIS", {17, 18, 19}},
    {"bk_HANDWERK", {11, 12, 13, 14, 15, 16, 23, 24, 25, 26, 27, 28}},
    {"bk_HANDWERK", {41, 42, 43, 47, 48, 49, 50, 51, 52, 33, 34, 35}},
    {"bk_HANDWERK", {72, 73, 74, 81, 82, 83, 78, 79, 80}},
    {"bk_KIRCHE_KL", {20}},
    {"bk_KIRCHE_GR", {22, 21}},
    {"bk_RATHAUS", {36, 37, 38}},
    {"bk_STADTWACHE", {44, 45, 46}},
    {"bk_WIRTSHAUS_GR", {53, 54, 55}},
    {"bk_WOHNSITZ_KL", {4, 5, 1, 2, 3}},
    {"bk_WOHNSITZ_GR", {6, 7}},
    {"bk_ZUNFTHAUS", {56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67}},
    {"bk_STATUEN", {84, 85, 86}},
    {"bk_DOMIZIL", {75, 76, 77}},
};

namespace {

constexpr uint32_t kPlotMask = D3M_HIDDEN | D3M_GROUP;                  // 384
constexpr uint32_t kVegetationMask = D3M_ONLY | D3M_MESH | D3M_HIDDEN;  // 704
constexpr int kVegetationMax = 32;
constexpr int kCandidates = 128, kNameMax = 96;
constexpr uint32_t kKeyM = 0x32;
constexpr uint32_t kLoopFlags = 0x657c7;
// Texts of the placement: the question for a second residence, the confirmation,
// the status line off a plot and the no-free-plot message.
constexpr int kTextSecond = 6130, kTextConfirm = 6127, kTextOffPlot = 6135, kTextNoPlot = 6136,
              kTextCaption = 6138;
constexpr int kNameText = 1166;

D3SceneObject* const* s_published = nullptr;
// Only its address matters: it identifies the placement loop to lc_Frame and to the HudLoopScope,
// so both must be given this same variable.
const char s_placementLoop = 0;

D3Vector vec(const float p[3])
{
    return D3Vector{p[0], p[1], p[2]};
}

// The node's own position is given in its parent's space, hence the conversion from parent to
// world. A null node yields the origin.
D3Vector worldOf(const D3SceneObject* o)
{
    D3Vector w{0, 0, 0};
    if (o)
        d3_ParentToWorld(o, &o->position, &w);
    return w;
}

// Runs f with universe 0 current, the previous one selected again after.
template <class F>
void inTown(F f)
{
    // An early return inside f leaves only f, so the previous universe is still selected again.
    // When the town is already current, no selection is made at all.
    const int previous = d3_CurrentUniverse;
    if (previous != 0)
        d3_SelectUniverse(0, 1);
    f();
    if (previous != 0)
        d3_SelectUniverse(previous, 1);
}

// Ignores letter case, so "BK_" and "bk_" are the same prefix here.
bool beginsWith(const char* name, const char* prefix)
{
    return strncasecmp(name, prefix, std::strlen(prefix)) == 0;
}

// The name, or the name after its first letter (a hidden plot's '!'), begins with it.
bool plotName(const char* name, const char* prefix)
{
    // The test of name[0] keeps an empty name from being read past its end. The skipped letter is
    // not checked, so any single leading character passes, not just '!'.
    return beginsWith(name, prefix) || (name[0] && beginsWith(name + 1, prefix));
}

// Walks the whole building table and compares world positions, so a call costs one pass over
// GM_MAX_GEBAEUDE entries. Without a table the answer is false.
bool nearBuilding(const D3Vector& at)
{
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst* g = &lpGebaeudeINST[i];
        // A slot with neither prototype nor id is empty. A building without a resolvable model is
        // passed over too and occupies no plot for this test.
        if (!g->prot && !g->id)
            continue;
        D3SceneObject* m = g->hNode ? d3mb_Object(g->hNode) : nullptr;
        if (!m)
            continue;
        const D3Vector w = worldOf(m);
        if (d3_VecEqual(&w, &at, float(LC_NEAR)))
            return true;
    }
    return false;
}

// Whether a plot's parent or one of its plot children has a building near.
bool used(const D3SceneObject* plot, bool hiddenChildren)
{
    // The plot itself is not tested here, only its parent and its direct children; the callers
    // that need the plot's own position checked do that through bauplatzFilter.
    if (plot->parent && nearBuilding(worldOf(plot->parent)))
        return true;
    for (const D3SceneObject* c = plot->child; c; c = c->next) {
        // Hidden child plots count only on request: "!bk_BRUNNEN" is looked at with hiddenChildren
        // set and ignored otherwise. Unlike plotName, this comparison is case-sensitive.
        const bool kind = std::strncmp(c->name, "bk_", 3) == 0 ||
                          (hiddenChildren && std::strncmp(c->name, "!bk_", 4) == 0);
        if (kind && nearBuilding(worldOf(c)))
            return true;
    }
    return false;
}

struct Collect {
    const char* prefix;
    D3SceneObject** out;
    int count;
};

int8_t bauplatzFilter(D3SceneObject* o, void* user)
{
    Collect* c = static_cast<Collect*>(user);
    // Once LC_PLOTS entries are stored, further matches are dropped silently, which keeps the
    // caller's array from overflowing.
    if (c->count >= LC_PLOTS || !plotName(o->name, c->prefix))
        return 1;
    if (!nearBuilding(worldOf(o)))
        c->out[c->count++] = o;
    return 1;
}

struct Vegetation {
    D3SceneObject* found[kVegetationMax];
    int count;
};

int8_t collectVegetation(D3SceneObject* o, void* user)
{
    Vegetation* v = static_cast<Vegetation*>(user);
    // Matches "vg_" anywhere in the name, leaves out nodes whose parent has ownerWord 1, and stops
    // storing at kVegetationMax.
    if (v->count < kVegetationMax && std::strstr(o->name, "vg_") && !(o->parent && o->parent->ownerWord == 1))
        v->found[v->count++] = o;
    return 1;
}

int details()
{
    return town_LocHooks.setting ? town_LocHooks.setting("Gfx", "details", 1) : 1;
}

struct FindPlot {
    D3Vector at;
    D3SceneObject* found;
};

// Keeps the first matching plot near the wanted point; the check of found at the top makes later
// calls leave it alone.
int8_t findBauplatz(D3SceneObject* o, void* user)
{
    FindPlot* f = static_cast<FindPlot*>(user);
    if (f->found || !plotName(o->name, "bk_"))
        return 1;
    const D3Vector w = worldOf(o);
    if (d3_VecEqual(&w, &f->at, float(LC_NEAR)))
        f->found = o;
    return f->found ? 0 : 1;
}

// ---- Hook adapters: handles for the set-up, the computer players and the events ----

bool kindName(int prot, char out[64])
{
    char kind[32];
    if (!lc_GetGebaeudeKindName(prot, kind))
        return false;
    std::snprintf(out, 64, "%s", kind);
    return true;
}

// Closes the null holes of the collected list, so the handles in out are contiguous and the return
// value counts only real plots, at most max.
int collectHandles(const char* kind, uint32_t* out, int max)
{
    D3SceneObject* plots[LC_PLOTS];
    const int n = lc_CollectFreeBauplaetze(kind, plots);
    int written = 0;
    for (int i = 0; i < n && written < max; ++i)
        if (plots[i])
            out[written++] = d3mb_Handle(plots[i]);
    return written;
}

float yawOf(uint32_t node)
{
    float a[3] = {0, 0, 0};
    if (D3SceneObject* o = d3mb_Object(node))
        lc_GetObjectYaw(a, o);
    return a[1];
}

// Leaves out untouched and returns false when the handle no longer resolves to a node.
bool worldPosition(uint32_t node, float out[3])
{
    D3SceneObject* o = d3mb_Object(node);
    if (!o)
        return false;
    D3Vector w{0, 0, 0};
    inTown([&] { w = worldOf(o); });
    out[0] = w.x;
    out[1] = w.y;
    out[2] = w.z;
    return true;
}

// Ids beyond LC_PLOTS are ignored, and handles that resolve to nothing become null entries that
// the search skips. The result is -1 when nothing lies within LC_NEAR.
int32_t nearestHandle(const float pos[3], const int32_t* ids, int count)
{
    D3SceneObject* table[LC_PLOTS] = {};
    const int n = count < LC_PLOTS ? count : LC_PLOTS;
    for (int i = 0; i < n; ++i)
        table[i] = d3mb_Object(uint32_t(ids[i]));
    D3SceneObject* o = lc_FindNearestObject(pos, table, n);
    return o ? int32_t(d3mb_Handle(o)) : -1;
}

// The plot pointer is read only after lc_GetGebaeudeBauplatz reports success, because it stays
// null on failure.
int32_t plotOfBuilding(int32_t id)
{
    BauplatzInfo info{};
    const GebaeudeInst* g = gm_GetGebaeude(id);
    return g && lc_GetGebaeudeBauplatz(&info, g) ? int32_t(d3mb_Handle(info.plot)) : -1;
}

// ---- The placement's parts ----

struct Pennants {
    D3SceneObject* objects[LC_PLOTS];
    int count;
};

// Resets the count as well, so a second call removes nothing twice.
void removePennants(Pennants* p)
{
    for (int i = 0; i < p->count; ++i)
        if (p->objects[i])
            d3_RemoveObject(p->objects[i]);
    p->count = 0;
}

void tint(D3SceneObject* model, bool green)
{
    if (green)
        d3t_SetObjectTreeColor(model, 64, 192, 64);
    else
        d3t_SetObjectTreeColor(model, 192, 64, 64);
}

// A negative id blanks the line with a single space; a text that cannot be formatted gives an
// empty line.
void status(int textId)
{
    if (textId < 0) {
        sv_SetStatusText(" ");
        return;
    }
    char line[256];
    if (io_FormatText(line, sizeof line, textId) < 0)
        line[0] = 0;
    sv_SetStatusText(line);
}

void turnTo(D3SceneObject* model, D3SceneObject* plot)
{
    float a[3];
    lc_GetObjectYaw(a, plot);
    const D3Vector r = vec(a);
    d3_SetRotation(model, &r);
}

bool frame()
{
    return lc_Frame(&s_placementLoop, kLoopFlags);
}

bool ownsOfProt(int prot)
{
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst* g = &lpGebaeudeINST[i];
        // The owner is narrowed to 16 bits without sign before it is compared with AktSpieler.
        const uint16_t owner = g->besitzer;
        if (g->prot == prot && owner == AktSpieler)
            return true;
    }
    return false;
}

}  // namespace

// The first row holding the prototype wins. Kinds with many prototypes span several rows of the
// same name: 41 and 72 both give "bk_HANDWERK". The whole name field is copied, so out must have
// room for it; on 0 it is left unwritten.
int lc_GetGebaeudeKindName(int gebProt, char out[32])
{
    for (const BkKindRow& row : lc_BkKinds)
        for (int32_t p : row.prots)
            if (p == gebProt) {
                std::memcpy(out, row.name, sizeof row.name);
                return 1;
            }
    return 0;
}

// Works in two passes: the walk stores plots with no building near their own position, then those
// whose parent or visible child plot is occupied are set to null. The return value therefore
// counts holes too, and out must hold LC_PLOTS entries. An empty or null prefix collects every
// kind.
int lc_CollectFreeBauplaetze(const char* prefix, D3SceneObject** out)
{
    Collect c{prefix && prefix[0] ? prefix : "bk_", out, 0};
    d3_ForEachObject(nullptr, nullptr, kPlotMask, bauplatzFilter, &c);
    for (int i = 0; i < c.count; ++i)
        if (used(out[i], false))
            out[i] = nullptr;
    return c.count;
}

// Shows vegetation only on a plot that is free by its parent and child plots, hidden ones
// included. Does not test the plot's own position.
void lc_UpdatePlotVegetation(D3SceneObject* plot, int level)
{
    if (!plot)
        return;
    const bool free = !used(plot, true);
    Vegetation v{};
    d3_ForEachObject(nullptr, plot, kVegetationMask, collectVegetation, &v);
    // Level 0 hides everything and level 2 shows everything found. With level 1 and five nodes,
    // only the node at index 0 stays visible.
    for (int i = 0; i < v.count; ++i)
        d3_ShowTree(v.found[i], free && (i < level || level == 2) ? 1 : 0);
}

// Reaches only plots that the collection reports as free; the null entries, and plots with a
// building at their own position, keep the vegetation state they have.
void lc_UpdateBauplatzMarkers()
{
    D3SceneObject* plots[LC_PLOTS];
    const int n = lc_CollectFreeBauplaetze(nullptr, plots);
    const int level = details();
    for (int i = 0; i < n; ++i)
        if (plots[i])
            lc_UpdatePlotVegetation(plots[i], level);
}

// Finds the plot by position, since the building holds no reference that is used here: the first
// "bk_" node near the model is taken. With no model, out is not written; after a later failure it
// may hold the kind's name and the position, but plot is null. Only a return of 1 makes all fields
// valid.
int lc_GetGebaeudeBauplatz(BauplatzInfo* out, const GebaeudeInst* building)
{
    D3SceneObject* model = building && building->hNode ? d3mb_Object(building->hNode) : nullptr;
    if (!out || !model)
        return 0;
    int found = 0;
    inTown([&] {
        out->name[0] = 0;
        out->plot = nullptr;
        char kind[32];
        if (!lc_GetGebaeudeKindName(building->prot, kind))
            return;
        std::snprintf(out->name, sizeof out->name, "%s", kind);
        const D3Vector w = worldOf(model);
        out->pos[0] = w.x, out->pos[1] = w.y, out->pos[2] = w.z;
        FindPlot f{w, nullptr};
        d3_ForEachObject(nullptr, nullptr, kPlotMask, findBauplatz, &f);
        if (!f.found)
            return;
        out->plot = f.found;
        // Drops a leading mark from the name, so "!bk_BRUNNEN" is reported as "bk_BRUNNEN".
        const char* from = std::strstr(f.found->name, "bk_");
        if (!from)
            from = f.found->name + 1;   // "BK_" in other letters
        std::snprintf(out->name, sizeof out->name, "%s", from);
        found = 1;
    });
    return found;
}

void lc_GetObjectOrigin(float out[3], D3SceneObject* object)
{
    inTown([&] {
        const D3Vector w = worldOf(object);
        out[0] = w.x, out[1] = w.y, out[2] = w.z;
    });
}

// Takes the point one unit ahead of the object on its local z axis to world space, subtracts the
// object's origin and measures the angle of that direction to the world z axis. Only out[1] is
// ever nonzero, and a null object gives all zeros.
void lc_GetObjectYaw(float out[3], D3SceneObject* object)
{
    out[0] = out[1] = out[2] = 0.0f;
    if (!object)
        return;
    inTown([&] {
        const D3Vector origin = worldOf(object), ahead{0, 0, 1};
        D3Vector tip;
        d3_LocalToWorld(object, &ahead, &tip);
        D3Vector axis{tip.x - origin.x, tip.y - origin.y, tip.z - origin.z};
        const D3Vector z{0, 0, 1};
        out[1] = d3_VecAngle(&z, &axis);
    });
}

// Measures on the ground plane only; height is ignored, so a plot on a slope is still found. Null
// entries are allowed, and entries from LC_PLOTS on are not read.
D3SceneObject* lc_FindNearestObject(const float pos[3], D3SceneObject* const* table, int count)
{
    D3SceneObject* best = nullptr;
    // Starting at LC_NEAR makes it the exclusive limit: an object exactly that far away is not
    // returned. On equal distances the earlier entry stays.
    float bestD = float(LC_NEAR);
    for (int i = 0; table && i < count && i < LC_PLOTS; ++i) {
        if (!table[i])
            continue;
        const D3Vector w = worldOf(table[i]);
        const float d = std::sqrt((w.x - pos[0]) * (w.x - pos[0]) + (w.z - pos[2]) * (w.z - pos[2]));
        if (d < bestD) {
            bestD = d;
            best = table[i];
        }
    }
    return best;
}

// pos[1] acts as a lower bound for the height. With pos[1] = 10, ground at 12 leaves the object at
// 12, while ground at 7 puts it back to 10.
void lc_SetObjectPosition(D3SceneObject* object, const float pos[3])
{
    if (!object)
        return;
    const D3Vector at = vec(pos);
    d3_SetPosition(object, &at);
    d3t_PlaceOnGround(object, 0, 0, 0);
    if (worldOf(object).y < pos[1])
        d3_SetPosition(object, &at);
}

bool lc_BuildingNear(const float pos[3])
{
    return nearBuilding(vec(pos));
}

D3SceneObject* const* lc_PublishedPlots()
{
    return s_published;
}

// Stores the pointer and not a copy, so the array must outlive its publication.
void lc_PublishPlots(D3SceneObject* const* plots)
{
    s_published = plots;
}

// Returns how many paths were written to names. A missing plain name does not end the search, but
// a missing letter does: with _A, _B and _D present, _D is never reached.
int lc_GroupCandidates(int gebProt, char names[][kNameMax], int max)
{
    char base[40];
    if (!gm_GebaeudeGroupName(gebProt, base))
        return 0;
    // Below the data root, where the file system's '*' search runs.
    const std::string gfx;
    int n = 0;
    // The plain name, then the letters A .. Z: the first missing letter ends the list.
    for (int i = 0; i <= 26 && n < max && n < kCandidates; ++i) {
        char path[kNameMax];
        if (i == 0)
            std::snprintf(path, sizeof path, "%sgebaeude/*%s.ogr", gfx.c_str(), base);
        else
            std::snprintf(path, sizeof path, "%sgebaeude/*%s_%c.ogr", gfx.c_str(), base, char('A' + i - 1));
        char real[512];
        const bool exists = vfs_GetRealPath(path, vfs_Root(), nullptr, real, sizeof real) != nullptr;
        if (exists)
            std::snprintf(names[n++], kNameMax, "%s", path);
        else if (i > 0)
            break;
    }
    return n;
}

bool lc_IsBuildingGroupFile(int gebProt, const char* file)
{
    return gm_IsGebaeudeGroupFile(gebProt, file);
}

// Lets the player choose a plot and returns it, or null on refusal, cancel or error. It only
// chooses: file receives the group to build, while the model and pennants shown meanwhile are
// temporary. Once the loop is entered, each way out runs through the removal at the end, so leave
// it with break and not with return.
D3SceneObject* lc_GebaeudeAusrichten(int gebProt, char* file, int fileSize)
{
    // Cleared before the first possible return, so file is nonempty only if a plot was confirmed.
    if (file && fileSize > 0)
        file[0] = 0;
    const GebaeudeProt* gp = gm_GebProt(gebProt);
    const Spieler* me = gm_SpielerAt(AktSpieler);
    if (!gp || !me)
        return nullptr;
    // 1. A second residence is asked for.
    if (gp->kategorie == 2 && ownsOfProt(gebProt) &&
        hud_MessageBox(kTextSecond, 0, {io_Id(kNameText + 14 * gebProt)}) != 1)
        return nullptr;
    // 2, 3. The candidate groups.
    static char names[kCandidates][kNameMax];
    const int count = lc_GroupCandidates(gebProt, names, kCandidates);
    if (count == 0) {
        err_Message("lc_GebaeudeAusrichten(): Could not find any 3D-Object-Group fitting this building...");
        return nullptr;
    }
    // 4. The variant sent: a draw of this machine's own (the interface's).
    static uint32_t s_draw = 0x2545f491u;
    // The upper half of the generator's state picks the variant: a shifted value of 10 with 3
    // candidates gives 10 % 3 = 1, the second name.
    s_draw = s_draw * 1103515245u + 12345u;
    int variant = int((s_draw >> 16) % uint32_t(count));
    // For this category the player's geschlecht decides instead of the draw, which makes the order
    // of the candidates matter: the first for 1, the second otherwise.
    if (gp->kategorie == 33)
        variant = me->geschlecht != 1 ? 1 : 0;
    // Needed for the choice above: with a single candidate, variant 1 falls back to 0.
    if (variant >= count)
        variant = count - 1;
    // 5. The free plots of the kind, published for the map.
    char kind[32];
    if (!lc_GetGebaeudeKindName(gebProt, kind))
        return nullptr;
    // Static because lc_PublishPlots keeps the pointer, which stays set after this function has
    // returned.
    static D3SceneObject* plots[LC_PLOTS];
    // The nearest-object calls below pass no count, so pointers left from an earlier placement
    // must not remain behind the n new entries.
    std::memset(plots, 0, sizeof plots);
    const int n = lc_CollectFreeBauplaetze(kind, plots);
    lc_PublishPlots(plots);
    // 6. Pennants on every plot.
    static Pennants pennants;
    pennants.count = 0;
    D3SceneObject* last = nullptr;
    for (int i = 0; i < n; ++i) {
        if (!plots[i])
            continue;
        // Set before the pennant is loaded, so a plot whose pennant fails to load can still be
        // chosen. The last free plot also becomes the model's starting place.
        last = plots[i];
        char path[kNameMax];
        std::snprintf(path, sizeof path, "*sp_BAU_WIMPEL.ogr");
        D3SceneObject* p = d3_LoadGroup(path, nullptr, nullptr);
        if (!p)
            continue;
        float at[3];
        lc_GetObjectOrigin(at, plots[i]);
        const D3Vector v = vec(at);
        d3_SetPosition(p, &v);
        const uint32_t alpha = 0x10000 | 128;
        d3_SetTreeAlpha(p, &alpha);
        d3t_SetObjectTreeColor(p, 192, 160, 128);
        d3_LoadObjectAnim("sonstiges\\sp_WIMPEL.baf", p, 1);
        pennants.objects[pennants.count++] = p;
    }
    // 7.
    if (!last) {
        hud_MessageBox(kTextNoPlot, 0);
        lc_PublishPlots(nullptr);
        return nullptr;
    }
    // 8.
    d3fl_Refresh(0);
    in_ResetButtonsByMask(2);
    // Simulates the map key, so the first pass of the loop opens the map without any input.
    in_Key = kKeyM;
    // 9.
    D3SceneObject* model = nullptr;
    D3SceneObject* snapped = nullptr;
    D3SceneObject* result = nullptr;
    int green = -1, shownTint = -2;
    bool firstMap = true, failed = false, done = false;
    D3SceneObject* alphaDone = nullptr;
    // Left by a click, a right click or a cancelled map too: off the loop stack then.
    const HudLoopScope leaving(&s_placementLoop);
    do {
        if (!model) {
            static uint32_t s_preview = 0x1d872b41u;
            // The preview has its own generator, so the group shown need not be the one written to
            // file.
            s_preview = s_preview * 1103515245u + 12345u;
            const char* name = names[(s_preview >> 16) % uint32_t(count)];
            model = d3_LoadGroup(name, nullptr, nullptr);
            if (!model) {
                char line[192];
                std::snprintf(line, sizeof line, "lc_GebaeudeAusrichten(): Could not load 3D-Object-Group '%s'...", name);
                err_Message(line);
                failed = true;
                break;
            }
            float at[3];
            lc_GetObjectOrigin(at, last);
            lc_SetObjectPosition(model, at);
            const D3Vector mv = worldOf(model);
            const float mp[3] = {mv.x, mv.y, mv.z};
            if (D3SceneObject* near = lc_FindNearestObject(mp, plots)) {
                turnTo(model, near);
                d3t_PlaceOnGround(model, 0, 0, 0);
                status(-1);
                green = 1;
            } else {
                status(kTextOffPlot);
                green = 0;
            }
        }
        // 9.2 The map picks a plot.
        if (in_Key == kKeyM) {
            in_Key = 0;
            D3SceneObject* picked = static_cast<D3SceneObject*>(map_PickTarget(MAP_PICK_PLOT, nullptr, kTextCaption, nullptr, nullptr));
            if (picked) {
                sv_FlyToObject(picked);
                float at[3];
                lc_GetObjectOrigin(at, picked);
                lc_SetObjectPosition(model, at);
            } else if (firstMap) {
                // Cancelling the map that opens at the start ends the placement. After that, a
                // cancelled map only returns to the loop with the model where it was.
                break;
            }
            firstMap = false;
        }
        // 9.3 Snap.
        const D3Vector mv = worldOf(model);
        const float mp[3] = {mv.x, mv.y, mv.z};
        D3SceneObject* near = lc_FindNearestObject(mp, plots);
        if (near) {
            // Snapping happens once on reaching a plot, not in each pass; otherwise the model
            // would be pulled back constantly while it follows the pointer. Moving off all plots
            // clears snapped, so returning to the same plot snaps again.
            if (near != snapped) {
                snapped = near;
                float at[3];
                lc_GetObjectOrigin(at, near);
                lc_SetObjectPosition(model, at);
                turnTo(model, near);
            }
            status(-1);
            green = 1;
        } else {
            snapped = nullptr;
            status(kTextOffPlot);
            green = 0;
        }
        // 9.4
        if (in_Mouse.rclick)
            break;
        // 9.5 Transparent once per model; the tint when it changes.
        if (alphaDone != model) {
            const uint32_t alpha = 0x10000 | 221;
            d3_SetTreeAlpha(model, &alpha);
            alphaDone = model;
            // -2 equals neither 0 nor 1, which forces the tint to be applied to a new model.
            shownTint = -2;
        }
        if (green != shownTint) {
            tint(model, green == 1);
            shownTint = green;
        }
        // 9.6 The model follows the pointer.
        if (!sv_LastEdgeScroll() && d3_Universe && d3_Universe->superMap) {
            int col = 0, row = 0;
            D3Vector cell;
            if (d3sm_ScreenToCell(d3_Universe->superMap, float(in_Mouse.x), float(in_Mouse.y), &col, &row) &&
                d3sm_CellToWorld(d3_Universe->superMap, col, row, &cell)) {
                // This comes after the snap test, so the new position is judged only in the next
                // pass; a click in this pass still refers to the plot found above.
                d3_SetPosition(model, &cell);
                d3t_PlaceOnGround(model, 0, 0, 0);
            }
        }
        // 9.7 A click on a plot asks.
        if (in_Mouse.lclick && snapped) {
            const int price = eval_GetBaupreis(me, gebProt);
            const int answer = hud_MessageBox(kTextConfirm, 0,
                                              {price, io_Id(kNameText + 14 * gebProt), int(gp->bauArbeit)});
            if (answer == 1)
                result = snapped;
            // Any answer ends the placement, but only 1 sets result; a refusal returns null
            // instead of going back to the choice.
            done = true;
        }
    } while (!done && frame());
    (void)failed;
    // 10.
    if (result && file && fileSize > 0)
        std::snprintf(file, size_t(fileSize), "%s", names[variant]);
    // Runs for success and cancel alike. The preview model goes too, so the caller gets the plot
    // and the file name but no model.
    removePennants(&pennants);
    if (model)
        d3_RemoveObject(model);
    return result;
}

// Fills only these entries of the two hook tables; until it has run, the set-up and the events
// cannot reach this code through them.
void lc_InstallBauplatzHooks()
{
    lc_SetupHooks.gebaeudeKindName = kindName;
    lc_SetupHooks.collectFreeBauplaetze = collectHandles;
    lc_SetupHooks.objectYaw = yawOf;
    lc_SetupHooks.objectWorld = worldPosition;
    lc_SetupHooks.updateBauplatzMarkers = lc_UpdateBauplatzMarkers;
    sv_HeTypesHooks.findNearestObject = nearestHandle;
    sv_HeTypesHooks.getGebaeudeBauplatz = plotOfBuilding;
}
