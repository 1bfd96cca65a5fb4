// The town's start file: buildings from the scene's nodes, place kinds and sizes, the
// town person with the treasury, the goods of public buildings and trading posts and
// the markets; the local data of every start and load and the scene refresh.
#include "world/init_stadt.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "world/hooks/main_setup_hooks.h"
#include "base/error.h"
#include "base/random.h"
#include "world/hooks/pol_setup_hooks.h"
#include "world/hooks/lc_setup_hooks.h"
#include "world/hooks/sv_model_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/f3_bind.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_markt.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/init_city.h"
#include "world/rd_roads.h"
#include "world/save/ls_file.h"
#include "world/save/ls_hooks.h"

// Builds a town from its scene file and city data, stocks it and saves it as a start file.
// init_MakeStartFile sets the clock, init_LoadStadt turns scene nodes into buildings and fills the
// stores, and ls_SaveGame writes the result. Money and goods travel as queued commands, so steps
// that need their results wait for the queue first. init_LocalData sets up pointers, markets and
// names that depend on the game mode, while the rebuild functions refresh the scene in universe 0.
// Scene work goes through d3_ModelHooks, whose entries may be null.
const char* const init_BauplatzArt[INIT_BAUPLATZ_ARTEN] = {
    "bk_BRUNNEN", "bk_GEFAENGNIS", "bk_HANDWERK", "bk_KIRCHE_KL", "bk_KIRCHE_MT", "bk_KIRCHE_GR",
    "bk_RATHAUS", "bk_STADTWACHE", "bk_WIRTSHAUS_KL", "bk_WIRTSHAUS_GR", "bk_WOHNSITZ_KL",
    "bk_WOHNSITZ_GR", "bk_ZUNFTHAUS", "bk_RAUBRITTERFESTE", "bk_DOMIZIL", "bk_STATUEN",
};

// The gameMode bits in here decide in init_LocalData whether markets are set up and building names
// drawn.
InitSpiel init_Spiel;

namespace {

enum { WARTE_RUNDEN = 100000, STADT_GELD = 200000000 };

// ware and paar run in parallel: paar[k] is ordered along with ware[k]. The first 0 in ware ends
// the row, whereas a 0 in paar only means that this ware has no partner, as with 442.
struct Waren {
    int prot;
    int ware[4];
    int paar[4];    // 0 none
};
const Waren kWaren[3] = {
    {32, {445, 446, 447, 448}, {464, 465, 466, 467}},
    {31, {442, 443, 444, 0}, {0, 462, 463, 0}},
    {30, {439, 440, 441, 0}, {458, 459, 460, 0}},
};

void logf(const char* format, const char* a)
{
    char text[192];
    std::snprintf(text, sizeof text, format, a ? a : "");
    err_Message(text);
}

// An empty part matches any text that is not empty; a null on either side gives false.
bool containsNoCase(const char* s, const char* part)
{
    if (!s || !part)
        return false;
    size_t n = std::strlen(part);
    for (; *s; ++s)
        if (strncasecmp(s, part, n) == 0)
            return true;
    return false;
}

const char* nodeName(uint32_t n)
{
    const char* s = d3_ModelHooks.nodeName ? d3_ModelHooks.nodeName(n) : nullptr;
    return s ? s : "";
}

int selectUniverse(int u)
{
    return d3_ModelHooks.selectUniverse ? d3_ModelHooks.selectUniverse(u, 1) : 0;
}

// Nodes of the current universe by type mask (collected first: callers change the tree).
std::vector<uint32_t> collect(uint32_t root, int mask, size_t max = 1u << 20)
{
    struct C {
        std::vector<uint32_t> v;
        size_t max;
    } c{{}, max};
    if (d3_ModelHooks.forEachObject)
        d3_ModelHooks.forEachObject(-1, root, mask,
                                    [](uint32_t n, void* u) {
                                        auto* c = static_cast<C*>(u);
                                        c->v.push_back(n);
                                        // The node is stored before the limit is tested, so a walk
                                        // stops right after the max-th node.
                                        return c->v.size() < c->max ? 1 : 0;
                                    },
                                    &c);
    return c.v;
}

int callEach(int mask, int (*fn)(uint32_t))
{
    // The list is complete before fn first runs, so fn may change the tree; its return value is
    // ignored.
    for (uint32_t n : collect(0, mask))
        fn(n);
    return 1;
}

ObjektInst* inList(GebaeudeInst* g, int prot)
{
    return gm_FindInListe(gm_ListOf(g), prot);
}

void namedMarkets()
{
    gm_UpdateAlleMaerkte();
    // The city list ends at the first empty name; named cities after a gap get no market here.
    for (int i = 0; i < INIT_STAEDTE && CityTab[i].name[0]; i++)
        gm_InitStadtMarkt(i);
}

}  // namespace

// True means only that the command is no longer pending, not that it succeeded. Outside a network
// game the wait gives up after about 100000 rounds; in a network game it lasts as long as
// cm_WaitStep agrees, since other machines may be slow.
bool init_WaitSlot(int slot)
{
    if (slot < 0)
        return false;
    for (int n = 0; cm_GetCmdState(slot) == CM_PENDING; n++)
        if (!cm_WaitStep() || (!cm_IsNetworkGame() && n > WARTE_RUNDEN))
            return false;
    return true;
}

bool init_WaitAll()
{
    // The count is masked to a slot of 15 bits: 32770 waits on slot 2. With no requests yet there
    // is nothing to wait for.
    return cm_RequCount <= 0 || init_WaitSlot(cm_RequCount & 0x7fff);
}

// Any result of cm_BatchDone other than 0 ends the wait and counts as true; the rounds are limited
// as in init_WaitSlot.
bool init_WaitBatch()
{
    for (int n = 0; cm_BatchDone() == 0; n++)
        if (!cm_WaitStep() || (!cm_IsNetworkGame() && n > WARTE_RUNDEN))
            return false;
    return true;
}

// Returns 0 when the town is built and 1 when the name is refused or the scene does not load. The
// order inside is fixed: city data, scene, buildings from nodes, town person, goods, markets.
int init_LoadStadt(const char* name)
{
    if (!init_IsPlainName(name)) {
        logf("init_LoadStadt(): '%s' is no plain town name; nothing built", name);
        return 1;
    }
    // Ids start again at 1 for the new town, so this must come before anything is created.
    NaechsteId = 1;
    init_ReadCityIni(name, 0);
    selectUniverse(0);
    if (!init_LoadStadtScene(name))
        return 1;
    if (pol_SetupHooks.initAemter)
        pol_SetupHooks.initAemter();
    // The three passes run in this order over the loaded scene, and the building plots are
    // regrouped only afterwards, because regrouping removes nodes.
    callEach(0x140, f3_init);
    callEach(0x40, f3_BindSceneNode);
    callEach(0x20, init_InheritUser);
    for (const char* kind : init_BauplatzArt)
        init_RegroupBauplatz(kind);

    const int city = init_StadtIndex;
    cm_BeginBatch();
    cm_RequestAllocGeb(68, -1, nullptr, 0);
    cm_RequestAllocGeb(69, -1, nullptr, 0);
    int made = cm_RequestCreateChr(GM_KIND_STADT, -1, -1, 18, -1, 0, 0, 1);
    cm_EndBatch();
    // The result of the person command is read next, so the batch has to be finished first.
    init_WaitBatch();
    // The kind is checked before the cast, as the result pointer is a person only for
    // CM_RESULT_PERSON. Without one, the payments and the ownership step below are skipped.
    Spieler* stadt = cm_GetCmdResultKind(made) == CM_RESULT_PERSON ? static_cast<Spieler*>(cm_GetCmdResult(made))
                                                                   : nullptr;
    ls_StadtPerson = stadt;
    if (stadt) {
        std::snprintf(stadt->vorname, sizeof stadt->vorname, "STADT");
        init_WaitSlot(cm_RequestPayChecked(stadt->id, -1, city, STADT_GELD));
        // Unlike in namedMarkets, an unnamed city here is just skipped and the loop runs through
        // the whole table.
        for (int i = 1; i < INIT_STAEDTE; i++)
            if (CityTab[i].name[0] && CityTab[i].waehrung != 0)
                cm_RequestPayChecked(stadt->id, -1, i, STADT_GELD);
    }
    init_StadtWaren();
    // The stores' goods are settled before the next batch opens.
    init_WaitAll();
    cm_BeginBatch();
    init_KontorWaren();
    cm_EndBatch();
    init_WaitBatch();
    for (int i = 0; stadt && lpGebaeudeINST && i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        // Buildings of category 28 go to the town person by writing the table directly, not by a
        // command.
        if (g->prot && gm_GebKategorie(g->prot) == 28)
            g->besitzer = g->nutzer = stadt->index;
    }
    namedMarkets();
    gm_SyncMarkt(city);
    init_WaitAll();
    selectUniverse(1);
    selectUniverse(0);
    D3FloorView floor{};
    // A floor of size 64 gets a map of 128 cells; any other size, a missing hook or a failed query
    // gets 256.
    int cells = d3_ModelHooks.floorView && d3_ModelHooks.floorView(0, &floor) && floor.size == 64 ? 128 : 256;
    if (d3_ModelHooks.createSuperMap)
        d3_ModelHooks.createSuperMap(0, cells, true);
    return 0;
}

bool init_LoadStadtScene(const char* name)
{
    char path[96];
    std::snprintf(path, sizeof path, "scenes/*stadt_%s.ed3", name ? name : "");
    if (!d3_ModelHooks.loadScene || !d3_ModelHooks.loadScene(path))
        return false;
    // Lights are adjusted right after loading, before any node becomes a building.
    callEach(0x06, init_FixSceneLight);
    return true;
}

// Works on nodes of type 6, whose values come as 8 sets of 14 numbers. It returns 1 in every case,
// and if the values cannot be read nothing is written back.
int init_FixSceneLight(uint32_t node)
{
    if (!d3_ModelHooks.nodeType || d3_ModelHooks.nodeType(node) != 6 || !d3_ModelHooks.lightValues ||
        !d3_ModelHooks.setLightValues)
        return 1;
    float values[8][14];
    if (!d3_ModelHooks.lightValues(node, values))
        return 1;
    for (float* v : values) {
        // A set whose v[8] is already filled is left alone, which keeps a second call from dimming
        // it again.
        if (v[8] != 0.0f)
            continue;
        // v[8] must be worked out before v[7] shrinks: with v[6] = 100 and v[7] = 300 it becomes
        // 20, and v[7] then drops to 240.
        v[8] = (v[6] + v[7]) * 0.05f;
        v[7] *= 0.8f;
        v[9] *= 0.5f;
    }
    d3_ModelHooks.setLightValues(node, values);
    return 1;
}

// Replaces each node whose name contains kind, in any case, by a group named exactly kind with the
// same parent, position, rotation and children. At most 512 nodes are handled.
void init_RegroupBauplatz(const char* kind)
{
    std::vector<uint32_t> found;
    for (uint32_t n : collect(0, 0x1c0))
        if (found.size() < 512 && containsNoCase(nodeName(n), kind))
            found.push_back(n);
    if (found.empty())
        return;
    if (strncasecmp(kind, "bk_", 3) == 0 || strncasecmp(kind, "!bk_", 4) == 0) {
        bool known = false;
        for (int i = 0; i < ls_BauplatzAnzahl; i++)
            known = known || strcasecmp(ls_Bauplatz[i].name, kind) == 0;
        float mn[3], mx[3];
        // The first node found stands for the whole kind, and its size is recorded once per name.
        // It has to be measured here, because the loop below removes the node.
        if (!known && d3_ModelHooks.meshCorners && d3_ModelHooks.meshCorners(found[0], mn, mx))
            rd_AddBKSize(kind, mn, mx);
    }
    if (!d3_ModelHooks.createGroup)
        return;
    for (uint32_t n : found) {
        uint32_t parent = d3_ModelHooks.nodeParent ? d3_ModelHooks.nodeParent(n) : 0;
        uint32_t group = d3_ModelHooks.createGroup(parent, kind);
        // Without a group the old node stays in place with its children.
        if (!group)
            continue;
        float pos[3], rot[3];
        if (d3_ModelHooks.localPosition && d3_ModelHooks.localPosition(n, pos) && d3_ModelHooks.setPosition)
            d3_ModelHooks.setPosition(group, pos);
        if (d3_ModelHooks.localRotation && d3_ModelHooks.localRotation(n, rot) && d3_ModelHooks.setRotation)
            d3_ModelHooks.setRotation(group, rot);
        if (d3_ModelHooks.firstChild && d3_ModelHooks.nextSibling && d3_ModelHooks.setParent) {
            std::vector<uint32_t> kids;
            // The children are listed first, since setParent would change the sibling chain while
            // it is being followed.
            for (uint32_t c = d3_ModelHooks.firstChild(n); c; c = d3_ModelHooks.nextSibling(c))
                kids.push_back(c);
            for (uint32_t c : kids)
                d3_ModelHooks.setParent(c, group);
        }
        if (d3_ModelHooks.removeNode)
            d3_ModelHooks.removeNode(n);
    }
}

// Orders the opening goods for each building of prototypes 30, 31 and 32, creating the lists 255
// and 254 if they are missing. For prototype 31 that is two of 442, one each of 443, 462 and 444,
// plus a larger stock of 442 in list 254.
void init_StadtWaren()
{
    const int city = init_StadtIndex;
    for (const Waren& w : kWaren) {
        for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; i++) {
            GebaeudeInst* g = &lpGebaeudeINST[i];
            if (g->prot != w.prot)
                continue;
            ObjektInst* teile = inList(g, 255);
            if (!teile)
                teile = gm_NewObjekt(g->id, 255, 1);
            ObjektInst* lager = inList(g, 254);
            if (!lager)
                lager = gm_NewObjekt(g->id, 254, 1);
            if (!teile || !lager)
                continue;
            for (int k = 0; k < 4 && w.ware[k]; k++) {
                // Prototype 30 gets two of each ware; the others get two of the first and one of
                // the rest.
                int menge = w.prot == 30 || k == 0 ? 2 : 1;
                cm_RequestSellObjekt(teile->id, -1, w.ware[k], menge, city, 0);
                if (w.prot != 30 && k == 0) {
                    // Gives 20 to 39 pieces.
                    int n = rnd_Int(20) + 20;
                    cm_RequestSellObjekt(lager->id, -1, w.ware[0], n, city, 0);
                }
                // The partner's amount depends on k alone, so prototype 30 orders two of 440 but
                // one of 459.
                if (w.paar[k])
                    cm_RequestSellObjekt(teile->id, -1, w.paar[k], k == 0 ? 2 : 1, city, 0);
            }
        }
    }
}

void init_KontorWaren()
{
    const int city = init_StadtIndex;
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (g->prot != 71)
            continue;
        // The building's extra field holds the index of the partner city; a value outside CityTab
        // would read past the table, so such a building is skipped.
        int d = gm_GetI32(g, GEB_EXT);
        if (d < 0 || d >= INIT_STAEDTE)
            continue;
        for (int store = 475; store <= 476; store++) {
            ObjektInst* o = gm_FindInBaum(gm_FirstObjekt(g), store);
            if (!o)
                continue;
            // Store 475 follows the city's import list and store 476 its export list.
            const int16_t* list = store == 475 ? CityTab[d].import : CityTab[d].export_;
            uint8_t count = 0;
            // Zeros in the list are gaps, not its end, so all 16 places are counted. Three wares
            // give a count of 3.
            for (int k = 0; k < 16; k++)
                count = uint8_t(count + (list[k] != 0));
            const int32_t four = 4;
            cm_DeltaBegin(o, o->id);
            cm_DeltaAdd(1, 1, 28, &count);
            cm_DeltaAdd(4, 1, 14, &four);
            cm_RequestApplyDelta();
            for (int k = 0; k < 16; k++) {
                if (!list[k])
                    continue;
                // Each ware is ordered once in both directions between the store and -1, so three
                // wares make six commands.
                cm_RequestSellObjekt(o->id, -1, list[k], 1, city, 0);
                cm_RequestSellObjekt(-1, o->id, list[k], 1, city, 0);
            }
        }
    }
}

void init_LocalData()
{
    if (d3_ModelHooks.selectUniverse)
        d3_ModelHooks.selectUniverse(0, 0);
    // A network save skips the market setup.
    if (!(init_Spiel.gameMode & INIT_MODE_NET_SAVE))
        namedMarkets();
    bool kath = false, evang = false;
    for (Spieler& s : SpielerTab) {
        if (kath && evang)
            break;
        if (s.index == GM_NO_SPIELER || s.art != 12)
            continue;
        // The first person of art 12 for each glaube value, 0 and 1, is taken; the search stops
        // once both are found.
        if (s.glaube == 0 && !kath) {
            gm_RichterKatholisch = &s;
            kath = true;
        } else if (s.glaube == 1 && !evang) {
            gm_RichterEvangelisch = &s;
            evang = true;
        }
    }
    int n = 0;
    // Cleared first so that unused places are null; at most the first 8 persons of art 11 in table
    // order are kept.
    std::memset(ls_Art11, 0, sizeof ls_Art11);
    for (Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art == 11 && n < 8)
            ls_Art11[n++] = &s;
    if (!gm_RichterKatholisch)
        err_Message("init_LocalData(): gm_RichterKatholisch==NULL");
    if (!gm_RichterEvangelisch)
        err_Message("init_LocalData(): gm_RichterEvangelisch==NULL");
    // Names are drawn once, for a new game; a load keeps the names it saved.
    if ((init_Spiel.gameMode & INIT_MODE_NEW) && !(init_Spiel.gameMode & (INIT_MODE_NET | INIT_MODE_NET_SAVE)))
        init_NameGebaeude();
    init_FixBuilding30Parts();
}

// Draws a random free name for each building outside category 28. If all of its texts are missing,
// taken or too long, the building stays without a name.
void init_NameGebaeude()
{
    if (!lpGebaeudeINST)
        return;
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst& g = lpGebaeudeINST[i];
        // All old names are wiped in a pass of their own; otherwise names of buildings further on
        // would still count as taken. Category 28 keeps its names, and these do block others.
        if (g.prot && gm_GebKategorie(g.prot) != 28)
            std::memset(g.name, 0, sizeof g.name);
    }
    for (int i = 0; i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prot || gm_GebKategorie(g.prot) == 28)
            continue;
        const char* frei[12];
        int count = 0;
        for (int n = 2; n < 14; n++) {
            // Each prototype has 14 texts, of which numbers 2 to 13 are names: prototype 5 uses 72
            // to 83. That makes at most 12, the size of frei.
            const char* t = gm_Hooks.text ? gm_Hooks.text(GM_TXT_GEBAEUDE, g.prot * 14 + n) : nullptr;
            if (!t || !t[0])
                continue;
            bool taken = false;
            for (int k = 0; k < GM_MAX_GEBAEUDE && !taken; k++)
                taken = lpGebaeudeINST[k].prot && strncasecmp(lpGebaeudeINST[k].name, t, sizeof g.name) == 0;
            if (taken)
                continue;
            if (std::strlen(t) >= 32) {
                logf("Building name too long: %s", t);
                continue;
            }
            // Only the pointer is kept, so the hook's texts must stay valid until the chosen one
            // is copied below.
            frei[count++] = t;
        }
        if (count > 0) {
            const char* t = frei[rnd_Int(count)];
            std::snprintf(g.name, sizeof g.name, "%s", t);
        }
    }
}

// Orders a random stock for each ware of a market, scaled by its table value. A city out of range
// does nothing, and wares without a store are skipped.
void init_FillMarkt(int city)
{
    if (city < 0 || city >= GM_MAERKTE)
        return;
    for (int i = 0; i < GM_MARKT_ZEILEN; i++) {
        const MarktZeile& z = Maerkte[city].zeile[i];
        if (!z.ware)
            continue;
        ObjektInst* lager = gm_GetMarktLager(z.ware);
        if (!lager)
            continue;
        int art = gm_ObjArt(z.ware);
        float f = art == 23 || art == 37 ? 0.5f : 0.2f;
        float r = rnd_Float();
        // The fraction is cut off: a table value of 10 with r = 0.25 and f = 0.5 gives 7.5, so 7
        // pieces.
        int32_t menge = int32_t(float(z.tabelle) * (r + f));
        cm_RequestSellObjekt(lager->id, -1, z.ware, menge, init_StadtIndex, 0);
    }
}

// Takes away up to 32 torches below node but keeps their lights, and returns the number of torches
// found.
int init_RemoveLichter(uint32_t node)
{
    std::vector<uint32_t> torches;
    // The node itself is left out even if its name matches, as it is the new parent of the lights.
    for (uint32_t n : collect(node, 0x2c0))
        if (torches.size() < 32 && n != node && containsNoCase(nodeName(n), "ub_FACKEL_"))
            torches.push_back(n);
    for (uint32_t t : torches) {
        if (d3_ModelHooks.firstChild && d3_ModelHooks.nextSibling && d3_ModelHooks.setParent) {
            std::vector<uint32_t> lights;
            for (uint32_t c = d3_ModelHooks.firstChild(t); c; c = d3_ModelHooks.nextSibling(c))
                if (d3_ModelHooks.nodeType && d3_ModelHooks.nodeType(c) > 4 && std::strstr(nodeName(c), "rLicht"))
                    lights.push_back(c);
            // The lights are hung on node before their torch is removed, or they would go with it.
            for (uint32_t c : lights)
                d3_ModelHooks.setParent(c, node);
        }
        if (d3_ModelHooks.removeNode)
            d3_ModelHooks.removeNode(t);
    }
    return int(torches.size());
}

// Brings the town scene in line with the building table: visibility bits, smoke, torches,
// clusters, floor and map. The map is built last, after the scene has changed.
void init_RebuildScene()
{
    if (d3_ModelHooks.selectUniverse)
        d3_ModelHooks.selectUniverse(0, 0);
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        if (!g->prot || !g->hNode)
            continue;
        // Sets bit 0 and clears bit 1, so flags 6 become 5.
        if (d3_ModelHooks.nodeFlags && d3_ModelHooks.setNodeFlags)
            d3_ModelHooks.setNodeFlags(g->hNode, (d3_ModelHooks.nodeFlags(g->hNode) | 1u) & ~2u);
        if (sv_ModelHooks.startSmoke)
            sv_ModelHooks.startSmoke(g);
    }
    for (uint32_t n : collect(0, 0x40)) {
        const char* name = nodeName(n);
        if (strncasecmp(name, "gb_", 3) != 0 || !d3_ModelHooks.nodeFlags || !d3_ModelHooks.setNodeFlags)
            continue;
        int32_t id = d3_ModelHooks.bound ? d3_ModelHooks.bound(n) : -1;
        GebaeudeInst* g = id != -1 ? gm_GetGebaeude(id) : nullptr;
        uint32_t f = d3_ModelHooks.nodeFlags(n);
        // This pass comes after the one over the table and has the last word: category 31 gets
        // both bits back. A node with _TOR_ in its name and no building keeps its flags.
        if (g && gm_GebKategorie(g->prot) == 31)
            f |= 3u;
        else if (g || !std::strstr(name, "_TOR_"))
            f = (f | 1u) & ~2u;
        d3_ModelHooks.setNodeFlags(n, f);
    }
    for (uint32_t n : collect(0, 0xc0))
        init_RemoveLichter(n);
    // Clusters are made anew only if there were some, and only once the torches are gone.
    if (d3_ModelHooks.hasCluster && d3_ModelHooks.hasCluster()) {
        if (d3_ModelHooks.freeCluster)
            d3_ModelHooks.freeCluster();
        if (d3_ModelHooks.createCluster)
            d3_ModelHooks.createCluster();
    }
    if (d3_ModelHooks.refreshFloor)
        d3_ModelHooks.refreshFloor(0);
    if (lc_SetupHooks.updateBauplatzMarkers)
        lc_SetupHooks.updateBauplatzMarkers();
    if (d3_ModelHooks.buildSuperMap)
        d3_ModelHooks.buildSuperMap(0);
}

// Frees the old clusters, marks the nodes of classes 0, 1, 3 and 4 and builds new ones from the
// marks. Without the nodeClass hook no node is marked.
void init_RebuildClusters()
{
    if (d3_ModelHooks.freeCluster)
        d3_ModelHooks.freeCluster();
    for (uint32_t n : collect(0, 0x40)) {
        int k = d3_ModelHooks.nodeClass ? d3_ModelHooks.nodeClass(n) : -1;
        if ((k == 0 || k == 1 || k == 3 || k == 4) && d3_ModelHooks.markForCluster)
            d3_ModelHooks.markForCluster(n);
    }
    if (d3_ModelHooks.createCluster)
        d3_ModelHooks.createCluster();
}

int init_MakeStartFile(const char* name, bool network)
{
    // The name becomes part of file paths, so it is checked before anything is changed.
    if (!init_IsPlainName(name)) {
        logf("init_MakeStartFile(): '%s' is no plain town name; nothing written", name);
        return 1;
    }
    // The clock is set before the town is built, so building and saving both run at this time.
    Jetzt = GameTime{0, 6, 0, 0};
    if (init_LoadStadt(name) != 0)
        return 1;
    char path[96];
    std::snprintf(path, sizeof path, "gamedata/cities/%s.%s", name, network ? "NET" : "CTY");
    return ls_SaveGame(path, "city", LS_FLAG_SHORT) ? 0 : 1;
}

// Registers what the save code calls to refresh the scene; clusters come second because they are
// built from the refreshed nodes.
void init_OpenStadt()
{
    ls_Hooks.rebuildScene = [] {
        init_RebuildScene();
        init_RebuildClusters();
    };
}
