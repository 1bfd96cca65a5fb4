// Locations and seasons: entering, showing and leaving a place's scene, the season's
// textures, the floor detail, the detail view of a building room and the animations
// of a building's persons. Presentation only: the one shared change the detail view
// asks for (clearing an object's upgrade marks) is sent as a field command.
#include "town/init_location.h"

#include <cstdio>
#include <cstring>

#include "characters/ch_character.h"
#include "characters/ch_town_hooks.h"
#include "town/init_location_hooks.h"
#include "town/sv_frame.h"
#include "town/sv_weather.h"
#include "world/hooks/sv_model_hooks.h"
#include "world/cm_delta.h"
#include "world/cm_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_looks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/init_scene.h"
#include "world/pfl_pflanzen.h"

// Turns the state of buildings, rooms and players into what the scene shows, by walking scene
// nodes and calling the engine through town_LocHooks and ch_TownHooks. Entering a place starts its
// node sounds, purchase script and textures; leaving stops the sounds and the script and forgets
// the building's id. The detail view stores the building, room and season in file statics that the
// node callbacks read, so these have to be set before a walk starts. Hooks are optional in
// general: an unset one drops its effect or gives a neutral default.
#define WALK "bewegung/dreh_90_links", "bewegung/dreh_90_rechts", "bewegung/gehen"

// Clip names by building category, searched from the top. The row for category 0 must stay last,
// because it ends the search and is also the answer for categories without a row. Names are handed
// on by position, so the empty strings hold their slots and must not be closed up.
const LocationAnimRow LocationAnimTable[] = {
    {20, {WALK, "gestik/kinn_kratzen", "gestik/kopf_kratzen", "gestik/bein_kratzen", "arbeit/mist_schaufeln",
          "arbeit/neufegen2", "arbeit/schweissab", "arbeit/schmieden", "", "", "spezial/runterbeug_such",
          "spezial/einhand_vom_tisch", "spezial/einhand_vom_tisch", "gestik/herranwinken"}},
    {5, {WALK, "gestik/gespraech1", "gestik/kopf_nicken", "gestik/steh_noise7", "gestik/kopf_schuetteln",
         "gestik/durch_haar_fahr", "gestik/kinn_kratzen", "gestik/kopf_kratzen", "gestik/haende_reiben",
         "arbeit/schreiben"}},
    {7, {WALK, "sitzend/hinsetzen", "sitzend/aufstehen", "gestik/manipulieren_stehend", "gestik/kopf_schuetteln",
         "gestik/durch_haar_fahr", "gestik/bein_kratzen", "gestik/zeigen", "spezial/runterbeug_such",
         "spezial/einhand_vom_tisch", "arbeit/neufegen2", "", "", "gestik/gespraech1"}},
    {6, {WALK, "sitzend/sitz_noise2", "sitzend/sitz_noise3", "sitzend/sitz_noise4", "sitzend/sitz_noise5",
         "sitzend/aufstehen", "sitzend/hinsetzen", "sitzend/wuerfeln", "spezial/meckern"}},
    {8, {WALK, "gestik/manipulieren_sitzend", "spezial/runterbeug_such", "spezial/einhand_vom_tisch",
         "spezial/auf_tisch_legen", "spezial/meckern", "", "sitzend/hinsetzen", "sitzend/aufstehen",
         "sitzend/sitz_noise3", "sitzend/sitz_noise4", "sitzend/sitz_noise5", "sitzend/sitzgespraech3",
         "gestik/gespraech1"}},
    {14, {WALK, "sitzend/hinsetzen", "sitzend/aufstehen", "sitzend/sitz_noise3", "spezial/meckern",
          "spezial/runterbeug_such", "spezial/einhand_vom_tisch", "spezial/auf_tisch_legen",
          "arbeit/umruehren_auftisch", "", "sitzend/sitz_noise4", "sitzend/sitz_noise5", "gestik/zeigen",
          "gestik/kinn_kratzen"}},
    {15, {WALK, "gestik/steh_noise9", "gestik/durch_haar_fahr", "spezial/einhand_vom_tisch", "arbeit/neufegen2",
          "arbeit/schweissab", "", "sitzend/hinsetzen", "sitzend/aufstehen", "sitzend/sitz_noise2",
          "sitzend/sitz_noise3", "sitzend/sitz_noise4", "sitzend/sitz_noise5", "gestik/bein_kratzen"}},
    {16, {WALK, "gestik/kopf_kratzen", "gestik/bein_kratzen", "arbeit/schoepfen"}},
    {18, {"sitzend/sitz_noise4", "sitzend/sitz_noise5", "gestik/gespraech1", "gestik/kopf_nicken",
          "gestik/steh_noise7", "gestik/kopf_schuetteln", "gestik/durch_haar_fahr", "gestik/zeigen",
          "gestik/kinn_kratzen", "gestik/kopf_kratzen", "gestik/bein_kratzen", "gestik/herranwinken",
          "gestik/gespraech5", "gestik/gespraech6", "gestik/manipulieren_hockend", "bewegung/dreh_90_links"}},
    {19, {WALK, "sitzend/hinsetzen", "sitzend/aufstehen", "sitzend/sitz_noise2", "sitzend/sitz_noise3",
          "sitzend/sitz_noise4", "sitzend/sitz_noise5", "sitzend/sitzgespraech1", "sitzend/sitzgespraech2",
          "sitzend/sitzgespraech3", "sitzend/sitzgespraech4", "sitzend/sitzgespraech5", "sitzend/sitzgespraech6",
          "sitzend/sitzgespraech7"}},
    {9, {WALK, "spezial/runterbeug_such", "spezial/einhand_vom_tisch", "spezial/auf_tisch_legen",
         "gestik/zeigen", "gestik/gespraech1", "gestik/kopf_nicken", "gestik/steh_noise7",
         "gestik/kopf_schuetteln", "gestik/durch_haar_fahr"}},
    {13, {WALK, "arbeit/schreiben", "arbeit/schoepfen", "gestik/zeigen", "kampf/stechen", "kampf/streich"}},
    {21, {WALK, "spezial/einhand_vom_tisch", "spezial/runterbeug_such", "arbeit/schweissab", "arbeit/schmieden",
          "arbeit/saegen", "arbeit/hobeln", "arbeit/neufegen2", "", "", "sitzend/sitz_noise3",
          "sitzend/sitz_noise4", "sitzend/sitz_noise5", "gestik/kinn_kratzen"}},
    {11, {WALK, "spezial/einhand_vom_tisch", "arbeit/schreiben", "arbeit/schoepfen", "arbeit/schmieden",
          "arbeit/schweissab", "arbeit/baumfaellen", "gestik/kinn_kratzen", "gestik/kopf_kratzen",
          "gestik/bein_kratzen", "gestik/herranwinken", "gestik/gespraech1", "gestik/gespraech5",
          "gestik/gespraech6"}},
    {22, {WALK, "gestik/bein_kratzen", "gestik/herranwinken", "gestik/zeigen", "spezial/meckern",
          "spezial/runterbeug_such", "spezial/einhand_vom_tisch", "spezial/auf_tisch_legen", "arbeit/zapfen",
          "arbeit/umruehren_auftisch", "sitzend/hinsetzen", "sitzend/aufstehen", "sitzend/sitz_noise2",
          "sitzend/sitz_noise3"}},
    {1, {WALK, "sitzend/hinsetzen", "sitzend/aufstehen", "sitzend/sitz_noise2", "sitzend/sitz_noise3",
         "sitzend/sitz_noise4", "sitzend/sitz_noise5", "gestik/steh_noise7", "gestik/steh_noise8",
         "gestik/steh_noise9", "gestik/gespraech1", "gestik/kopf_nicken", "gestik/kopf_schuetteln",
         "gestik/durch_haar_fahr"}},
    {4, {WALK}},
    {12, {WALK, "spezial/runterbeug_such", "spezial/einhand_vom_tisch", "arbeit/hacken", "arbeit/mist_schaufeln",
          "arbeit/schweissab", "gestik/manipulieren_stehend", "gestik/bein_kratzen",
          "gestik/manipulieren_hockend"}},
    {0, {WALK}},
};
#undef WALK

// Both sets go unchanged to setLighting as eleven values; the object set differs from the building
// set in the second value and the last two.
const float init_ObjektLichtWerte[11] = {1.0f, 0.9f, 1.0f, 0.0f, 0.001f, 1.0f, 0.001f, 0.001f, 1.0f, 0.000012f, 0.064963f};
const float init_GebaeudeLichtWerte[11] = {1.0f, 1.0f, 1.0f, 0.0f, 0.001f, 1.0f, 0.001f, 0.001f, 1.0f, 0.000011f, 0.008f};

namespace {

// Season index used by the texture callbacks; it has to be written before a walk that selects
// season textures.
int s_season;
// Last usable floor detail code worked out for the town; other scenes leave it alone.
int s_floorMode = 2;
// Purchase script started for this location, or -1 for none.
int32_t s_script = -1;
// Handles of the location's own samples; only the first s_sampleCount entries count.
uint32_t s_samples[LOC_SAMPLES];
int s_sampleCount;
// Room shown in the detail view; null stands for the building as a whole, which makes roomList
// fall back to the building's list.
ObjektInst* s_detail;
GebaeudeInst* s_building;
int32_t s_buildingId = -1;
// Id of the shown room, else of the building; 0 after the town's season has been set.
int32_t s_placeId;

const TownLocHooks& h()
{
    return town_LocHooks;
}

bool starts(const char* s, const char* prefix)
{
    return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Gives an empty string for a missing hook or name, so callers can use strstr and strlen without a
// null test.
const char* nameOf(uint32_t node)
{
    const char* n = h().name ? h().name(node) : nullptr;
    return n ? n : "";
}

int setting(const char* section, const char* key, int fallback)
{
    return h().setting ? h().setting(section, key, fallback) : fallback;
}

int universe()
{
    return h().currentUniverse ? h().currentUniverse() : 0;
}

void walk(int mask, int (*cb)(uint32_t, void*), void* user = nullptr)
{
    if (h().forEach)
        h().forEach(mask, cb, user);
}

int kategorieOf(const GebaeudeInst* g)
{
    return g && g->prot ? gm_GebKategorie(g->prot) : -1;
}

bool isLocalUser(const GebaeudeInst* b)
{
    // nutzer is a slot in SpielerTab and is range-checked before it is used as an index. The hook
    // gives a player id, not a slot, so the ids are compared, and only for a slot in use.
    if (!b || b->nutzer >= GM_MAX_SPIELER || !h().localPlayerId)
        return false;
    const Spieler& s = SpielerTab[b->nutzer];
    return s.index != GM_NO_SPIELER && s.id == h().localPlayerId();
}

bool vegetation(const char* n)
{
    return starts(n, "pfl_") || starts(n, "vg_") || starts(n, "!vg_");
}

// The node's name chooses the sound: "sfx_wind_l" attaches the sample "wind_l" and plays it with
// the loop count and delay that init_SfxParams reads from the same name.
int startSfxNode(uint32_t node, void*)
{
    const char* n = nameOf(node);
    if (!starts(n, "sfx_"))
        return 1;
    const char* sample = n + 4;
    int loops, delay;
    init_SfxParams(sample, &loops, &delay);
    if (setting("Sound", "sfx", 1) && h().attachSample) {
        // The range is the node's size cut to a whole number plus 50, so a size of 120.7 gives 170
        // and a missing size hook gives 50.
        const int range = int(h().size ? h().size(node) : 0.0f) + 50;
        const uint32_t src = h().attachSample(node, sample, 127, range);
        if (src && h().playSource)
            h().playSource(src, loops, delay);
    }
    // Outside the sound test, so the node gets class 0 even when effects are switched off.
    if (h().setKlasse2)
        h().setKlasse2(node, 0);
    return 1;
}

// Finds the sounds by node name again, because startSfxNode keeps no source handles.
int stopSfxNode(uint32_t node, void*)
{
    if (starts(nameOf(node), "sfx_") && h().detach)
        h().detach(node);
    return 1;
}

// Touches only nodes named as vegetation; applyTextureSet covers the rest and passes 1 instead of
// 0 as the last argument.
int seasonTextureNode(uint32_t node, void*)
{
    if (vegetation(nameOf(node)) && h().selectTextureSet)
        h().selectTextureSet(node, s_season, 0);
    return 1;
}

int applyTextureSet(uint32_t node, void*)
{
    // Nodes of class 2 and 4 keep their textures; without the hook the class counts as 0 and the
    // node is changed.
    const int k = h().klasse ? h().klasse(node) : 0;
    if (k != 2 && k != 4 && h().selectTextureSet)
        h().selectTextureSet(node, s_season, 1);
    return 1;
}

// Receives the building through the walk's user pointer. Vegetation is left out because its
// texture sets follow the season, not the upgrade level.
int upgradeTextureNode(uint32_t node, void* user)
{
    const GebaeudeInst* b = static_cast<const GebaeudeInst*>(user);
    const int k = h().klasse ? h().klasse(node) : 0;
    if (k == 2 || k == 3 || k == 4 || vegetation(nameOf(node)) || !h().selectTextureSet)
        return 1;
    const GebaeudeProt* p = b ? gm_GebProt(b->prot) : nullptr;
    if (!p)
        return 1;
    // Category 2 counts its levels from 0, the others from 1: level 3 selects sets 0 to 3 in
    // category 2, but 0 to 2 elsewhere. Level 0 outside category 2 gives -1 and selects nothing.
    const int l = p->kategorie == 2 ? p->stufe : p->stufe - 1;
    // Selects the sets in rising order, so the one for the present level is asked for last.
    for (int i = 0; i <= l; ++i)
        h().selectTextureSet(node, i, 0);
    return 1;
}

// Sets class 1 on names containing "gate" anywhere and class 0 on the other nodes of its walk. It
// runs after showRoomNode and so has the last word on nodes that both walks reach.
int markGateNode(uint32_t node, void*)
{
    const bool gate = std::strstr(nameOf(node), "gate") != nullptr;
    if (h().setKlasse2)
        h().setKlasse2(node, gate ? 1 : 0);
    if (gate && h().clearRenderFlag40)
        h().clearRenderFlag40(node);
    return 1;
}

GmListHead roomList()
{
    return s_detail ? gm_ListOf(s_detail) : gm_ListOf(s_building);
}

ObjektInst* inList(GmListHead list, int prot)
{
    return list ? gm_FindInListe(list, prot) : nullptr;
}

// Position of a prototype in the part list of a building prototype, -1 when absent.
int partPos(const GebaeudeInst* b, int prot)
{
    const GebaeudeProt* p = b ? gm_GebProt(b->prot) : nullptr;
    // The empty mark 0xFFFF is tested before masking, as it would otherwise become 32767 and could
    // match. The top bit is not part of the number: 0x80C8 matches prototype 200. At most 64 parts
    // are read, whatever the count says.
    for (int i = 0; p && i < p->teileAnzahl && i < 64; ++i)
        if (p->teile[i] != 0xFFFF && (p->teile[i] & 0x7FFF) == prot)
            return i;
    return -1;
}

// Whether the room holds an object of the kind with a higher prototype number.
bool higherInRoom(int kind, int prot)
{
    for (ObjektInst* o = roomList().first(); o; o = gm_NextObjekt(o))
        if (gm_ObjArt(o->prot) == kind && o->prot > prot)
            return true;
    return false;
}

// The local player's rights on the shown building and an object.
int32_t localRights(ObjektInst* o)
{
    // An id of -1 means there is no local player, which gives no rights at all.
    const int32_t local = h().localPlayerId ? h().localPlayerId() : -1;
    const Spieler* sp = local != -1 ? gm_GetSpieler(local) : nullptr;
    return sp ? gm_GetRechte(sp->index, s_building, o, nullptr) : 0;
}

// Links both ways: the node carries the object's id and the object remembers the node, so the two
// must be changed together.
void showBound(uint32_t node, ObjektInst* o)
{
    if (h().showTree)
        h().showTree(node, 1);
    if (h().setBound)
        h().setBound(node, o->id);
    o->hNode = node;
}

// Decides for one node whether its object exists and whether it shows. Ordinary kinds are looked
// for in the room first and then in the whole building; kinds 2, 6 and 33 go straight to the
// building. A bound node of kind 29 is left as it is. The name rules further down run for unbound
// nodes as well.
int showRoomNode(uint32_t node, void*)
{
    ObjektInst* found = nullptr;
    if (h().bindingKind && h().bindingKind(node) == LOC_KIND_OBJEKT && h().boundProt) {
        const int q = h().boundProt(node);
        const int k = gm_ObjArt(q);
        bool step5 = k == 2 || k == 6 || k == 33;
        bool step6 = k == 29;
        if (!step5 && !step6) {
            ObjektInst* o = inList(roomList(), q);
            if (!o) {
                // Not in the room: the building-wide search gets a try before the node is hidden.
                step5 = true;
            } else {
                found = o;
                // Cleared first, so an object whose node ends up hidden for lack of its parent
                // keeps no old node.
                o->hNode = 0;
                const uint32_t parent = h().parent ? h().parent(node) : 0;
                // A node below another bound node needs that parent's object in the same room; if
                // it is absent, the node is hidden and its binding set to -1.
                if (parent && h().bindingKind(parent) == LOC_KIND_OBJEKT) {
                    ObjektInst* o2 = inList(roomList(), h().boundProt(parent));
                    if (!o2) {
                        if (h().showTree)
                            h().showTree(node, 0);
                        if (h().setBound)
                            h().setBound(node, -1);
                    } else {
                        showBound(node, o);
                        if (h().setKlasse2)
                            h().setKlasse2(node, 0);
                        // Of several step objects of one kind only the highest should be seen.
                        // Rank is the position in the building's part list: with q at 4 and
                        // another of its kind at 7, q is hidden. A q missing from the list ranks
                        // as -1, below each listed one.
                        if (gm_IsStufenObjekt(q)) {
                            bool hide = false;
                            const int qPos = partPos(s_building, q);
                            for (ObjektInst* r = roomList().first(); r; r = gm_NextObjekt(r))
                                if (gm_ObjArt(r->prot) == k && r->prot != q && partPos(s_building, r->prot) > qPos &&
                                    partPos(s_building, r->prot) >= 0)
                                    hide = true;
                            // The parent's rank counts too, this time by prototype number, so a
                            // child goes out of sight together with an outdone parent. The node
                            // stays bound, as only its visibility is changed after showBound.
                            if (hide || higherInRoom(gm_ObjArt(o2->prot), o2->prot))
                                if (h().show)
                                    h().show(node, 0);
                        }
                    }
                } else {
                    showBound(node, o);
                    if (h().setKlasse2)
                        h().setKlasse2(node, 0);
                    // Without a bound parent the prototype number alone gives the rank, not the
                    // part list.
                    if (gm_IsStufenObjekt(q) && higherInRoom(k, q) && h().show)
                        h().show(node, 0);
                }
            }
        }
        if (step5) {
            // Searches the tree of the entire building, so an object standing in another room
            // still counts as present.
            ObjektInst* o = s_building ? gm_FindInBaum(gm_FirstObjekt(s_building), q) : nullptr;
            if (o) {
                found = o;
                showBound(node, o);
                const bool interior = sv_ModelHooks.shownBuilding && sv_ModelHooks.shownBuilding(1) != -1;
                if ((k == 6 || k == 2) && interior) {
                    // Inside a building, kinds 2 and 6 get class 1 only if the local player has
                    // right 0x4000; without it their class stays as it was. In the other cases the
                    // class is set to 0.
                    if (localRights(o) & 0x4000 && h().setKlasse2)
                        h().setKlasse2(node, 1);
                } else if (h().setKlasse2) {
                    h().setKlasse2(node, 0);
                }
            } else {
                step6 = true;
            }
        }
        // The object was found nowhere, so the node loses its binding and is hidden unless its
        // type is 1. Kinds 29 and 33 are exempt and keep their present look.
        if (step6 && k != 29 && k != 33) {
            if (h().setBound)
                h().setBound(node, -1);
            if ((!h().type || h().type(node) != 1) && h().showTree)
                h().showTree(node, 0);
        }
    }
    // The upgrade effect over a freshly upgraded object; its marks are shared, so they
    // are cleared by a field command.
    if (found && (found->flags & 0xA0)) {
        float at[3], height;
        if (h().groundPoint && h().runUpgradeEffect && h().groundPoint(node, at, &height))
            h().runUpgradeEffect(int(at[0]), int(at[1]), int(at[2]), int(height), int(height * 1.5f), node);
        // Sent even when the effect could not run for lack of a hook or ground point. Both marks,
        // 0x80 and 0x20, are named in one request on a single byte.
        cm_RequestSetFlags(found->id, int(offsetof(ObjektInst, flags)), 1, 0, 0xA0);
    }
    const char* n = nameOf(node);
    // The reverse of a bound node: it is shown while the named object is absent. The object's name
    // starts at the seventh character, so "no_xx_ABC" asks for "ABC"; a name of six characters or
    // fewer names no object and the node stays visible.
    if (starts(n, "no_")) {
        const int p2 = std::strlen(n) > 6 ? gm_GetObjektProt(n + 6) : 0;
        // Kind 2 is looked for in the building's own list even while a single room is shown.
        const GmListHead list = gm_ObjArt(p2) == 2 ? gm_ListOf(s_building) : roomList();
        const bool present = p2 > 0 && inList(list, p2);
        if (h().showTree)
            h().showTree(node, present ? 0 : 1);
    } else if ((starts(n, "pfl_") || starts(n, "vg_")) && h().selectTextureSet) {
        // The second call, with 1 as its last argument, is made only if the first reports failure.
        if (!h().selectTextureSet(node, s_season, 0))
            h().selectTextureSet(node, s_season, 1);
    }
    return 1;
}

// Works in three passes whose order matters. The first sets visibility for all characters by
// place, the second takes players beyond the limit out again, and the third decides about the
// figures of kind 29 objects. Characters in another universe are left alone.
void detailCharacters(GebaeudeInst* b, const ObjektInst* room, int expected)
{
    const ChTownHooks& c = ch_TownHooks;
    if (!c.where || !c.setVisible)
        return;
    const int limit = init_DetailCharacterLimit(b);
    // Every character of the universe (animals and other figures too), by its place.
    for (uint32_t ch = 1; ch <= uint32_t(CH_MAX_CHARACTERS); ++ch) {
        int u;
        int32_t bid, rid;
        if (!c.where(ch, &u, &bid, &rid) || u != expected)
            continue;
        // Being in the building is enough, also while a single room is shown; the room's id is a
        // second way to match.
        const bool here = bid == b->id || (room && rid == room->id);
        c.setVisible(ch, here ? 1 : 0);
        if (here && c.onWalkableCell)
            c.onWalkableCell(ch);
    }
    int shown = 0;
    for (Spieler& s : SpielerTab) {
        int u;
        int32_t bid, rid;
        if (s.index == GM_NO_SPIELER || !s.hFigur || !c.where(s.hFigur, &u, &bid, &rid) || u != expected)
            continue;
        const bool here = bid == b->id || (room && rid == room->id);
        // Places are given out in the order of SpielerTab: with a limit of 4, the fifth player
        // present is hidden although the first pass had shown them.
        if (here && shown < limit) {
            c.setVisible(s.hFigur, 1);
            if (c.onWalkableCell)
                c.onWalkableCell(s.hFigur);
            gm_ResetSpielerModel(&s);
            if (gm_Hooks.kopfIcon)
                gm_Hooks.kopfIcon(&s);
            shown++;
        } else {
            c.setVisible(s.hFigur, 0);
        }
    }
    for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i) {
        ObjektInst& o = lpObjekteINST[i];
        int u;
        int32_t bid, rid;
        // The caller has already made sure that the current universe is the expected one, so this
        // test agrees with those above. Only the building is compared here, not the room.
        if (!o.prot || gm_ObjArt(o.prot) != 29 || !o.hFigur || !c.where(o.hFigur, &u, &bid, &rid) || u != universe())
            continue;
        if (bid == b->id) {
            c.setVisible(o.hFigur, 1);
            if (c.onWalkableCell)
                c.onWalkableCell(o.hFigur);
            if (c.updateTransport)
                c.updateTransport(o.hFigur);
        } else {
            c.setVisible(o.hFigur, 0);
        }
    }
}

// Turns the ids of the command into pointers. An object id of -1, or one that matches no object,
// shows the building as prototype 253; an unknown building id does nothing.
void showDetailsHook(int32_t buildingId, int32_t objectId)
{
    GebaeudeInst* g = gm_GetGebaeude(buildingId);
    ObjektInst* o = nullptr;
    for (int i = 0; objectId != -1 && lpObjekteINST && i < GM_MAX_OBJEKTE && !o; ++i)
        if (lpObjekteINST[i].prot && lpObjekteINST[i].id == objectId)
            o = &lpObjekteINST[i];
    if (g)
        init_ShowBuildingDetails(g, o ? o->prot : 253);
}

}  // namespace

// The result is never null: an unknown category, or the -1 that kategorieOf gives for no building,
// ends on the closing row.
const LocationAnimRow* init_LocationAnimRow(int kategorie)
{
    const LocationAnimRow* r = LocationAnimTable;
    for (; r->kategorie != 0; ++r)
        if (r->kategorie == kategorie)
            return r;
    return r;
}

void init_SetObjektLicht()
{
    if (h().setLighting)
        h().setLighting(init_ObjektLichtWerte);
}

void init_SetGebaeudeLicht()
{
    if (h().setLighting)
        h().setLighting(init_GebaeudeLichtWerte);
}

int init_SeasonIndex() { return s_season; }
int init_FloorDetailMode() { return s_floorMode; }
int32_t init_LocationScriptId() { return s_script; }
int32_t init_LocationBuildingId() { return s_buildingId; }
int32_t init_LocationPlaceId() { return s_placeId; }
int init_LocationSampleCount() { return s_sampleCount; }

// Gives 4, 2 or 1, or 0 for an unknown setting in the town, which init_UpdateLocation takes as
// "change nothing". Other scenes know only 1 and 2, and a town floor of size 64 or a map at least
// 1920 wide forces 1 whatever the setting.
int init_FloorDetailCode(bool town, int floorSize, int mapWidth, int floorLod)
{
    if (!town)
        return floorLod == 2 ? 1 : 2;
    if (floorSize == 64 || mapWidth >= 1920)
        return 1;
    switch (floorLod) {
    case 0: return 4;
    case 1: return 2;
    case 2: return 1;
    default: return 0;
    }
}

void init_UpdateLocation(int force)
{
    if (!h().hasFloor || !h().hasFloor())
        return;
    const bool town = universe() == 0;
    const int code = init_FloorDetailCode(town, h().floorSize ? h().floorSize() : 0,
                                          h().townMapWidth ? h().townMapWidth() : 0, setting("Gfx", "floor_lod", 1));
    if (code == 0)
        return;
    // Recorded only for the town, so a visit to a building does not overwrite it.
    if (town)
        s_floorMode = code;
    const uint8_t old = h().floorMode ? h().floorMode() : 0;
    // Three bits hold the detail and exactly one is set; the others are kept. An old mode of 0x13
    // with code 2 becomes 0x03 and then 0x0B.
    const uint8_t mode = uint8_t((old & ~0x1C) | (code == 1 ? 0x04 : code == 2 ? 0x08 : 0x10));
    if (h().setFloorMode)
        h().setFloorMode(mode);
    // The detail is passed on only after a change, or when forced. Halving turns the codes 4, 2
    // and 1 into 2, 1 and 0.
    if ((mode != old || force) && h().setFloorDetail)
        h().setFloorDetail(code / 2);
}

// Works on the names of the eight floor layers. A season suffix is cut off to get the base name,
// and the suffix of the present season is then put on; season 1 uses the bare names.
void init_ApplySeasonTextures()
{
    static const char* const kSuffix[3] = {"_FRUEHLING", "_HERBST", "_SNOW"};
    const int s = gm_GetJahreszeit(&Jetzt);
    if (!h().hasFloor || !h().hasFloor() || !h().floorLayer || !h().setFloorLayer)
        return;
    char base[8][64];
    bool used[8];
    bool anySuffix = false;
    for (int i = 0; i < 8; ++i) {
        const char* n = h().floorLayer(i);
        used[i] = n && n[0];
        std::snprintf(base[i], sizeof base[i], "%s", used[i] ? n : "");
        for (const char* suf : kSuffix)
            if (char* at = std::strstr(base[i], suf)) {
                *at = 0;
                anySuffix = true;
                break;
            }
    }
    // Without the hook each texture is taken to exist.
    auto exists = [](const char* n) { return !town_LocHooks.textureExists || town_LocHooks.textureExists(n); };
    if (s == 1) {
        if (!anySuffix)
            return;
        // Only layers that carried a suffix are set back, and only if the bare texture exists;
        // otherwise the layer keeps its seasonal one.
        for (int i = 0; i < 8; ++i)
            if (used[i] && std::strcmp(base[i], h().floorLayer(i)) != 0 && exists(base[i]))
                h().setFloorLayer(i, base[i]);
        return;
    }
    // Season 0 takes the first suffix, season 2 the second and the remaining one the third; season
    // 1 has already returned.
    const char* suf = kSuffix[s == 0 ? 0 : s == 2 ? 1 : 2];
    // One layer with the right suffix is taken as proof that the whole floor is done, so repeated
    // calls change nothing.
    for (int i = 0; i < 8; ++i)
        if (used[i] && std::strstr(h().floorLayer(i), suf))
            return;
    for (int i = 0; i < 8; ++i) {
        if (!used[i])
            continue;
        char variant[80];
        std::snprintf(variant, sizeof variant, "%s%s", base[i], suf);
        // A layer without a variant for this season goes back to its base name: "gras_HERBST"
        // becomes "gras_SNOW" if that exists, else "gras".
        h().setFloorLayer(i, exists(variant) ? variant : base[i]);
    }
}

namespace {

// The local player's saved town view, else the default zoom.
void restoreTownCamera()
{
    const int32_t local = h().localPlayerId ? h().localPlayerId() : -1;
    const Spieler* sp = local != -1 ? gm_GetSpieler(local) : nullptr;
    const SpielerExtra* x = sp ? gm_GetSpielerExtra(sp) : nullptr;
    // A saved zoom of -1 means that no view was stored. Then only the zoom is set, to its default,
    // and the position stays.
    if (x && x->kameraZoom != -1.0f) {
        float pos[3], rot[3];
        std::memcpy(pos, x->kamera1, sizeof pos);
        std::memcpy(rot, x->kamera2, sizeof rot);
        // Of the three saved rotation values only the middle one is used.
        if (h().setCameraView)
            h().setCameraView(pos, rot[1]);
        if (h().setCameraZoom)
            h().setCameraZoom(x->kameraZoom);
    } else if (h().setCameraZoom) {
        h().setCameraZoom(0.33f);
    }
}

}  // namespace

// The town's counterpart to init_ShowBuildingDetails; it does nothing unless universe 0 is
// current. It brings back the camera and the people outdoors, then the textures, light, floor and
// fog.
void init_SetSeason()
{
    if (universe() != 0)
        return;
    const int s = gm_GetJahreszeit(&Jetzt);
    restoreTownCamera();
    const ChTownHooks& c = ch_TownHooks;
    for (Spieler& p : SpielerTab) {
        int u;
        int32_t bid, rid;
        // Only figures in the town and in no building pass; a failed lookup leaves u and bid
        // unset, so it has to be tested before them.
        if (p.index == GM_NO_SPIELER || !p.hFigur || !c.where || !c.where(p.hFigur, &u, &bid, &rid) || u != 0 ||
            bid != -1)
            continue;
        if (c.hasTextureSets && !c.hasTextureSets(p.hFigur) && c.inflateMeshes)
            c.inflateMeshes(p.hFigur);
        if (c.setVisible)
            c.setVisible(p.hFigur, 1);
        gm_ResetSpielerModel(&p);
    }
    // Has to come before the two walks, whose callbacks read it.
    s_season = s;
    // Vegetation comes first and over a wider mask; the second walk then goes by node class, not
    // by name.
    walk(0xE0, seasonTextureNode);
    walk(0xC0, applyTextureSet);
    init_SetGebaeudeLicht();
    if (h().notifyUniverse)
        h().notifyUniverse(4);
    init_ApplySeasonTextures();
    init_UpdateLocation(0);
    s_placeId = 0;
    // The setting works as a percentage taken off the full value: 30 gives 0.7, and the default 0
    // gives 1.
    if (h().setFog)
        h().setFog(1, 1.0f - float(setting("Gfx", "fog_plane", 0)) * 0.01f);
    sv_UpdateDaylight(&Jetzt);
    if (h().markUsedTextures)
        h().markUsedTextures(h().universeSwitched && h().universeSwitched() ? 0 : 1);
}

// Textures only, with no test for the town and no change to camera, players or light.
void init_ApplySceneSeason()
{
    s_season = gm_GetJahreszeit(&Jetzt);
    walk(0xC0, seasonTextureNode);
    walk(0xC0, applyTextureSet);
    init_ApplySeasonTextures();
}

void init_SfxParams(const char* sample, int* loops, int* delay)
{
    int l = 1, d = 0;
    // "_r" is looked for first and wins over "_l". Both match anywhere in the name, so "wind_rain"
    // also gets the delay of 2000. Other names, and a null one, give one loop and no delay.
    if (sample && std::strstr(sample, "_r")) {
        l = 0;
        d = 2000;
    } else if (sample && std::strstr(sample, "_l")) {
        l = 0;
    }
    if (loops)
        *loops = l;
    if (delay)
        *delay = d;
}

int init_LocationSampleVolume(int volume)
{
    // The single-precision factor widened, as the sound layer computed it: 80 gives 55.
    const float factor = 0.7f;
    // The widened factor lies slightly below 0.7, so the product falls just short of 56 and the
    // cast cuts it down. Computing with a double 0.7 or rounding would change the volume.
    return int(double(volume) * double(factor));
}

void init_PlayLocationSample(const char* name, int volume, int delay)
{
    const uint32_t handle = h().playSample ? h().playSample(name, init_LocationSampleVolume(volume), delay) : 0;
    // A failed start stores a handle of 0, which init_StopLocationSamples passes over.
    if (s_sampleCount < LOC_SAMPLES)
        s_samples[s_sampleCount++] = handle;
}

void init_StartLocationSamples(GebaeudeInst* b)
{
    if (b && gm_IsAmtsgebaeude(b) && b->hauptraum == 253 && b->prot == 30)
        init_PlayLocationSample("AesteKnacken_s", 80, 8000);
}

void init_StopLocationSamples()
{
    for (int i = 0; i < s_sampleCount; ++i)
        if (s_samples[i] && h().stopSample)
            h().stopSample(s_samples[i]);
    // With the count at zero a second stop, or a stop without a start, does nothing.
    s_sampleCount = 0;
}

// Starts the scene of the person who belongs to the building, provided that person is present and,
// if a room is given, stands in that very room. Each missing condition ends it quietly with no
// script started.
void init_StartEinkaufScript(GebaeudeInst* b, ObjektInst* r)
{
    Spieler* w = b ? gm_FindPersonByThing(b) : nullptr;
    if (!w || w->lebt <= 1)
        return;
    uint16_t present[32];
    // Without the hook the count is 0, so nobody counts as present and no script starts.
    const int n = h().personsPresent ? h().personsPresent(b->id, present, 32) : 0;
    bool here = false;
    for (int i = 0; i < n; ++i)
        here = here || present[i] == w->index;
    if (!here)
        return;
    const ChTownHooks& c = ch_TownHooks;
    if (r) {
        int u;
        int32_t bid, rid = -1;
        if (!w->hFigur || !c.where || !c.where(w->hFigur, &u, &bid, &rid) || rid != r->id)
            return;
    }
    const char* name = nullptr;
    // Official buildings name the script after the building, others after the room; without a room
    // such a building has none.
    if (gm_IsAmtsgebaeude(b)) {
        const GebaeudeProt* p = gm_GebProt(b->prot);
        name = p ? p->name : nullptr;
    } else if (r) {
        const ObjektProt* p = gm_ObjProt(r->prot);
        name = p ? p->name : nullptr;
    }
    if (!name)
        return;
    char path[256];
    // The name is used twice: "Schmiede" gives a path ending in
    // locations\Schmiede\Einkauf_Schmiede.esc.
    std::snprintf(path, sizeof path, "%slocations\\%s\\Einkauf_%s.esc", "x:\\engine\\gfx\\scripts\\", name, name);
    if (!h().fileExists || !h().fileExists(path) || !h().loadScript)
        return;
    const int32_t id = h().loadScript(path);
    if (id == -1) {
        s_script = -1;
        return;
    }
    // The figure's running script is stopped before the new one starts, so that two do not drive
    // it at once.
    if (c.scriptId && w->hFigur) {
        const int32_t running = c.scriptId(w->hFigur);
        if (running != -1 && h().scriptExists && h().scriptExists(running) && h().stopScript)
            h().stopScript(running);
    }
    if (h().runPurchaseScript)
        h().runPurchaseScript(id, w->hFigur);
    if (c.setScriptId && w->hFigur)
        c.setScriptId(w->hFigur, id);
    // Kept here as well as on the figure, because init_LeaveLocation stops the script through this
    // id.
    s_script = id;
}

void init_EnterLocation(GebaeudeInst* b, ObjektInst* r)
{
    if (!b)
        return;
    // Without a given room, the one of prototype 253 is looked up; it may still be null, which
    // init_StartEinkaufScript accepts.
    if (!r)
        r = gm_FindInBaum(gm_FirstObjekt(b), 253);
    static const char* const kContacts[] = {"contact_EINKAUF", "contact_EINKAUF_METALL", "contact_EINKAUF_SKRIPTE",
                                            "contact_EINKAUF_HOLZ", "contact_EINKAUF_STEIN"};
    uint32_t contact = 0;
    // The first name found wins, so the order of the list decides if a scene holds several
    // contacts.
    for (const char* n : kContacts)
        if (!contact && h().find)
            contact = h().find(0xA0, n);
    const bool own = isLocalUser(b);
    if (contact) {
        // The building's own user does not see the contact and gets no purchase script; visitors
        // get both.
        if (h().show)
            h().show(contact, own ? 0 : 1);
        if (!own)
            init_StartEinkaufScript(b, r);
        if (h().setKlasse2)
            h().setKlasse2(contact, 1);
    } else if (kategorieOf(b) == 5 && !own) {
        // Category 5 gets the script even in a scene without a contact node.
        init_StartEinkaufScript(b, r);
    }
    walk(0x20, startSfxNode);
    init_StartLocationSamples(b);
    // Official buildings are left out here; their textures follow the season in
    // init_ShowBuildingDetails.
    if (!gm_IsAmtsgebaeude(b))
        walk(0xC0, upgradeTextureNode, b);
    init_UpdateLocation(0);
    init_ApplySeasonTextures();
    if (h().markUsedTextures)
        h().markUsedTextures(0);
    if (h().applyWeatherLight)
        h().applyWeatherLight();
}

// Undoes what entering and the detail view started. It reads the current universe, so it has to
// run before the switch to the next place.
void init_LeaveLocation()
{
    walk(0xA0, stopSfxNode);
    init_StopLocationSamples();
    if (h().setEngineValues)
        h().setEngineValues(1024, 64);
    if (s_script != -1) {
        // The script may have ended by itself, so its existence is checked first. After the stop
        // it is waited for, and only then is the id dropped.
        if (h().scriptExists && h().scriptExists(s_script) && h().stopScript) {
            h().stopScript(s_script);
            if (h().waitScript)
                h().waitScript(s_script);
        }
        s_script = -1;
    }
    if (ch_TownHooks.removeActionsOf)
        ch_TownHooks.removeActionsOf(universe());
    s_buildingId = -1;
}

int init_DetailCharacterLimit(const GebaeudeInst* b)
{
    return kategorieOf(b) == 1 ? 4 : 8;
}

// Shows the building, or one room if p names one in the building's list. Prototype 253 and a room
// that is not found both mean the building as a whole.
void init_ShowBuildingDetails(GebaeudeInst* b, int p)
{
    if (!b)
        return;
    const int s = gm_GetJahreszeit(&Jetzt);
    ObjektInst* o = inList(gm_ListOf(b), p);
    int expected;
    if (o && p != 253) {
        s_detail = o;
        expected = init_ObjektSzene[o->prot];
        init_SetObjektLicht();
    } else {
        o = nullptr;
        s_detail = nullptr;
        const int k = kategorieOf(b);
        // A category outside the scene table gives -1, which is then compared with the universe
        // like a scene number.
        expected = k >= 0 && k < INIT_GEB_SZENEN ? init_GebaeudeSzene[k] : -1;
        init_SetGebaeudeLicht();
    }
    // The nodes belong to the loaded scene, so nothing is shown while another universe is current.
    if (expected != universe())
        return;
    if (sv_ModelHooks.shownBuilding) {
        // Both slots of shown buildings are checked: an empty one, -1, is passed over, but another
        // building's id in either ends the call.
        for (int which : {0, 1}) {
            const int32_t id = sv_ModelHooks.shownBuilding(which);
            if (id != -1 && id != b->id)
                return;
        }
    }
    if (h().find && h().showTree)
        if (const uint32_t details = h().find(0x180, "ordner_DETAILS"))
            h().showTree(details, setting("Gfx", "details", 1) ? 1 : 0);
    s_buildingId = b->id;
    const int32_t room = sv_ModelHooks.shownRoom ? sv_ModelHooks.shownRoom() : -1;
    s_placeId = room != -1 ? room : int32_t(b->id);
    s_season = s;
    if (h().setFog)
        h().setFog(0, 1.0f);
    if (h().setEngineValues)
        h().setEngineValues(2048, -1);
    if (gm_IsAmtsgebaeude(b)) {
        walk(0xC0, seasonTextureNode);
        walk(0xC0, applyTextureSet);
    }
    if (b->prot == 30 && p == 253)
        pfl_ShowPflanzen(pfl_Slots(gm_GetPflanzenKarte(b)));
    // Has to be set before the next walk, since showRoomNode and roomList search through it.
    s_building = b;
    if (h().personsPresent) {
        uint16_t present[32];
        h().personsPresent(b->id, present, 32);
    }
    // Nodes are bound before the gates are marked, and the figures come last.
    walk(0x1E0, showRoomNode);
    walk(0x20, markGateNode);
    if (kategorieOf(b) == 2 && gm_Hooks.raumDeko)
        gm_Hooks.raumDeko(b);
    detailCharacters(b, o, expected);
}

void init_PreloadLocationAnims(GebaeudeInst* b)
{
    if (!b || !ch_TownHooks.preloadAnimations)
        return;
    const LocationAnimRow* row = init_LocationAnimRow(kategorieOf(b));
    const char* names[LOC_ANIM_USED];
    // Only the first LOC_ANIM_USED names of the row are handed on.
    for (int i = 0; i < LOC_ANIM_USED; ++i)
        names[i] = row->anim[i];
    if (h().personsPresent) {
        uint16_t present[32];
        h().personsPresent(b->id, present, 32);
    }
    for (Spieler& s : SpielerTab) {
        if (s.index == GM_NO_SPIELER || !s.hFigur)
            continue;
        int u;
        int32_t bid = -1, rid;
        // bid is compared only after the lookup has succeeded.
        const bool inside = ch_TownHooks.where && ch_TownHooks.where(s.hFigur, &u, &bid, &rid) && bid == b->id;
        // Players who work here get the clips even while they are elsewhere; other players only
        // when they are inside.
        if (gm_Arbeitsplatz(&s) == b || inside)
            ch_TownHooks.preloadAnimations(s.hFigur, LOC_ANIM_USED, names);
    }
}

// Connects the model's command to this display; the hook has to be set before such a command can
// show anything here.
void init_OpenLocations()
{
    cm_Hook.showBuildingDetails = showDetailsHook;
}
