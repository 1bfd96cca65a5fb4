// Person looks: model tables, model choice, head icon names and numbers, texture sets.
#include "world/gm_looks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "world/hooks/ch_model_hooks.h"
#include "platform/paths.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/hooks/sv_model_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/init_scene.h"

namespace {

// Turns a person into a figure: model name, head icon number and texture set. Tables built from
// code ranges map profession, servant kind, child and kind 17 to model records, and the choice
// walks these in a fixed order of precedence. Icon numbers are positions in the name list loaded
// from disk and are cached in the shared table records, so loading or freeing the list must also
// rebuild the tables. Creating a figure goes through the hooks: universe, place, model, then
// texture set and head icon. The hooks are tested before each use, so the model also runs where no
// figures exist.
struct Range {
    int from, to;
    const char* name;
};

// A table: records in the given order, then the closing default (key 0).
std::vector<SpielerModel> table(std::initializer_list<Range> ranges, const char* fallback)
{
    // Every icon slot starts as GM_KOPF_NONE, which later code reads as "not looked up yet".
    std::vector<SpielerModel> t;
    auto add = [&t](int key, const char* name) {
        SpielerModel m{};
        m.key = key;
        std::snprintf(m.name, sizeof m.name, "%s", name);
        for (int i = 0; i < 4; i++)
            m.kopf[i] = GM_KOPF_NONE;
        t.push_back(m);
    };
    // Both ends of a range count: {46, 51} gives six records with the keys 46 to 51.
    for (const Range& r : ranges)
        for (int k = r.from; k <= r.to; k++)
            add(k, r.name);
    // The default has to stay last: find stops at key 0 whatever code is asked for, so records
    // behind it would be out of reach.
    add(0, fallback);
    return t;
}

std::vector<SpielerModel> s_berufMann, s_berufFrau, s_dienerMann, s_dienerFrau, s_kind, s_spion;
// Scratch records for persons with a model name of their own. A pointer to one holds its content
// until eight more such choices have been made.
SpielerModel s_ring[8];
int s_ringNext;
// The position in this list is the head icon number, so order and duplicates of the file are kept.
std::vector<std::string> s_names;

// Assigns all tables anew. That clears the cached icon numbers and also ends the life of every
// record pointer handed out before.
void build()
{
    s_berufMann = table({{33, 33, "feldarbeiter_SOLDAT"}, {32, 32, "feldarbeiter_SOLDAT"},
                         {31, 31, "feldarbeiter_SOLDAT"}, {46, 51, "wirt_DICKER"}, {64, 69, "wirt3_MANN"},
                         {58, 63, "arbeiter_MANN"}, {70, 75, "wirt2_DICKER"}, {13, 18, "domherr_KUTTE"},
                         {34, 39, "buerger_MANN"}, {19, 24, "bauer_MANN2"}, {1, 6, "DIEB2_KUTTE"},
                         {40, 45, "raeubermeister_SOLDAT"}, {52, 57, "offizier_SOLDAT"},
                         {25, 30, "buerger3_DICKER"}, {7, 12, "buerger3_DICKER"}, {76, 81, "Nekromant_MEISTER"},
                         {83, 88, "zigeunermeister_MANN3"}, {89, 94, "schneider3_DICKER"},
                         {82, 82, "wissenschaftler_KUTTE2"}},
                        "arbeiter_MANN");
    // Codes 13 to 18 and 76 to 88 have no record here, so women of these professions get the
    // default, minerin_FRAU.
    s_berufFrau = table({{31, 31, "holzfaellerin_FRAU"}, {32, 33, "feldarbeiterin_FRAU"},
                         {46, 51, "handwerkerin3_FRAU"}, {58, 69, "handwerkerin3_FRAU"}, {70, 75, "magd_FRAU"},
                         {34, 39, "buergerin3_FRAU"}, {19, 19, "Bauerin_FRAU"}, {20, 24, "bauerin_FRAU"},
                         {1, 6, "zigeunerin_FRAU"}, {40, 45, "minerin2_FRAU"}, {52, 57, "buergerin_FRAU"},
                         {25, 30, "buergerin2_FRAU"}, {7, 12, "buergerin2_FRAU"}, {89, 94, "schneiderin3_FRAU"}},
                        "minerin_FRAU");
    // The order counts: the first record, key 12, also serves men with neither profession nor
    // servant kind. Key 10 occurs three times and find takes the first.
    s_dienerMann = table({{12, 12, "bergmann3_MANN"}, {10, 10, "bergmann2_MANN"}, {11, 11, "bergmann3_MANN"},
                          {10, 10, "bergmann2_MANN"}, {9, 9, "holzfaeller_SOLDAT"}, {10, 10, "bergmann2_MANN"},
                          {17, 17, "handwerker4_MANN"}, {18, 18, "handwerker_MANN"}, {23, 23, "handwerker5_MANN"},
                          {24, 24, "handwerker2_MANN"}, {21, 21, "handwerker5_MANN"}, {22, 22, "handwerker3_MANN"},
                          {25, 25, "bergmann_MANN"}, {26, 26, "stallbursche_MANN"}, {4, 4, "Priester_KUTTE"},
                          {3, 3, "abt_KUTTE"}, {14, 14, "buerger2_MANN"}, {13, 13, "buerger2_MANN"},
                          {1, 1, "dieb4_KUTTE"}, {2, 2, "dieb_MANN2"}, {15, 15, "raeubergeselle_SOLDAT"},
                          {16, 16, "raeuberlehrling_SOLDAT"}, {19, 19, "fechter_SOLDAT"},
                          {20, 20, "musketenschuetze_SOLDAT"}, {7, 7, "holzfaeller_SOLDAT"},
                          {8, 8, "stallbursche_MANN"}, {27, 28, "Diener_KREATUR"}, {31, 32, "zigeuner_MANN"},
                          {33, 33, "schneider2_MANN"}, {34, 34, "schneider1_MANN"}},
                         "handwerker_MANN");
    // Key 14 is also asked for directly, as the model of women with neither profession nor servant
    // kind.
    s_dienerFrau = table({{14, 14, "buergerin_FRAU"}, {13, 13, "handwerkerin2_FRAU"}, {5, 5, "handwerkerin_FRAU"},
                          {6, 6, "arbeiterin_FRAU"}, {25, 25, "minerin2_FRAU"}, {26, 26, "waschfrau_FRAU"},
                          {27, 28, "Friedhofsgehilfin_FRAU3"}, {33, 33, "schneiderin2_FRAU"},
                          {34, 34, "schneiderin1_FRAU"}, {31, 32, "zigeunerin_FRAU"}},
                         "minerin_FRAU");
    s_kind = table({{1, 1, "junge_JUNGE"}, {2, 2, "maedchen_MAEDCHEN"}}, "junge_JUNGE");
    s_spion = table({{1, 1, "spion_MEDIUM"}, {2, 2, "spion2_MEDIUM"}, {3, 3, "spion2_MEDIUM"}}, "spion_MEDIUM");
}

// One table stands for all, because build fills them together.
void ensure()
{
    if (s_berufMann.empty())
        build();
}

// First match in table order. The closing key 0 matches any code, so an unknown code ends at the
// default and the result is not null.
SpielerModel* find(std::vector<SpielerModel>& t, int key)
{
    for (SpielerModel& m : t)
        if (m.key == key || m.key == 0)
            return &m;
    return &t.back();
}

// Compares without regard to case, so Bauerin and bauerin find the same icon. The first of equal
// names wins; -1 when there is none.
int indexOf(const char* name)
{
    for (size_t i = 0; i < s_names.size(); i++)
        if (strcasecmp(s_names[i].c_str(), name) == 0)
            return int(i);
    return -1;
}

// Mesh and set: the parts before and behind the last underscore.
void split(const char* name, std::string* mesh, std::string* set)
{
    std::string n = name;
    // "wissenschaftler_KUTTE2" gives mesh "wissenschaftler" and set "KUTTE2". Without an
    // underscore the whole name is the mesh and the set is empty.
    size_t u = n.rfind('_');
    *mesh = u == std::string::npos ? n : n.substr(0, u);
    *set = u == std::string::npos ? std::string() : n.substr(u + 1);
}

// For abt, KUTTE and number 0 the name is "abt_HEAD0_KUTTE_ICON.bmp" with the set and
// "abt_HEAD0_ICON.bmp" without it. Returns the list position or -1.
int icon(const std::string& mesh, int i, const std::string& set, bool withSet)
{
    char name[160];
    if (withSet)
        std::snprintf(name, sizeof name, "%s_HEAD%i_%s_ICON.bmp", mesh.c_str(), i, set.c_str());
    else
        std::snprintf(name, sizeof name, "%s_HEAD%i_ICON.bmp", mesh.c_str(), i);
    return indexOf(name);
}

// Universe 0 is the town. Without the hook a figure counts as outside the town.
bool inTown(uint32_t ch)
{
    return ch_ModelHooks.universe && ch_ModelHooks.universe(ch) == 0;
}

}  // namespace

int gm_LoadHeadIconNames(const char* folder)
{
    // List and tables are cleared before the file is opened, so a missing file leaves no icon
    // numbers of an earlier list behind.
    s_names.clear();
    gm_ResetModelTables();
    // The folder is put in front as it stands and needs its own closing separator.
    std::string path = path_Resolve((std::string(folder ? folder : "") + "Character_Names.dat").c_str());
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    char rec[128];
    // A cut last record is left out; every name is cut to 47 characters.
    while (std::fread(rec, 1, sizeof rec, f) == sizeof rec) {
        char name[GM_KOPF_NAME];
        std::memcpy(name, rec, GM_KOPF_NAME - 1);
        name[GM_KOPF_NAME - 1] = 0;
        s_names.emplace_back(name, strnlen(name, GM_KOPF_NAME - 1));
    }
    std::fclose(f);
    return int(s_names.size());
}

void gm_FreeCharacterNames()
{
    s_names.clear();
    gm_ResetModelTables();
}

int gm_HeadIconCount()
{
    return int(s_names.size());
}

// The text belongs to the list and is valid until the next load or free; null for an index outside
// it.
const char* gm_HeadIconName(int index)
{
    return index >= 0 && index < int(s_names.size()) ? s_names[index].c_str() : nullptr;
}

void gm_ResetModelTables()
{
    build();
}

// Returns the shared record itself, with its icons possibly not looked up yet; gm_ResolveHeadIcons
// fills them in place. Null for table numbers other than 0 and 1.
SpielerModel* gm_FindFaceSet(int table, int code)
{
    ensure();
    if (table == 0)
        return find(s_berufMann, code);
    if (table == 1)
        return find(s_berufFrau, code);
    return nullptr;
}

void gm_ResolveHeadIcons(SpielerModel* m)
{
    // A filled first slot means the lookup was done. If slot 0 found nothing, the next call
    // searches again.
    if (!m || m->kopf[0] != GM_KOPF_NONE)
        return;
    std::string mesh, set;
    split(m->name, &mesh, &set);
    for (int i = 0; i < 4; i++) {
        // The icon for this texture set goes before the one shared by all sets of the mesh.
        int k = icon(mesh, i, set, true);
        if (k < 0)
            k = icon(mesh, i, set, false);
        m->kopf[i] = k < 0 ? GM_KOPF_NONE : k;
    }
}

// Returns the first icon found among numbers 0 to 3. The result 0 stands for the first list entry
// as well as for null or no match.
int gm_GetHeadIcon(const char* modelName)
{
    if (!modelName)
        return 0;
    std::string mesh, set;
    split(modelName, &mesh, &set);
    // Meshes with this word are searched without the set in the name, all others with it; there is
    // no second try with the other form.
    bool plain = mesh.find("zigeunermeister") != std::string::npos;
    for (int i = 0; i < 4; i++) {
        int k = icon(mesh, i, set, !plain);
        if (k >= 0)
            return k;
    }
    return 0;
}

// The first rule that fits wins: child, own model name, kind 17, profession, servant kind,
// default. The result points to shared records that the caller must not free, and is null only for
// an index out of range.
SpielerModel* gm_ChooseSpielerModel(int index)
{
    ensure();
    if (index < 0 || index >= GM_MAX_SPIELER)
        return nullptr;
    Spieler& s = SpielerTab[index];
    bool frau = s.geschlecht != 0;
    // A person without a profession is a child while the age is below wachstum.
    if (s.beruf == 0 && float(s.alter) < s.wachstum)
        return find(s_kind, frau ? 2 : 1);
    if (s.modell[0] && s.kopfIcon != -1) {
        SpielerModel& m = s_ring[s_ringNext++ % 8];
        std::memset(&m, 0, sizeof m);
        std::snprintf(m.name, sizeof m.name, "%.23s", s.modell);
        // All four slots get the same number, so whichever slot gm_SetHeadIcon draws, the person's
        // present icon comes out again.
        for (int i = 0; i < 4; i++)
            m.kopf[i] = s.kopfIcon - GM_KOPF_ICON;
        return &m;
    }
    // Kind 17 by identifier rather than by a draw: the head icon is chosen on some
    // machines only, so this choice must not move the shared generator.
    if (s.art == 17)
        return find(s_spion, 1 + int(uint32_t(s.id) % 3));
    if (s.beruf != 0) {
        SpielerModel* m = find(frau ? s_berufFrau : s_berufMann, s.beruf);
        // The default record (key 0) leaves without a lookup here; gm_SetHeadIcon then fills it by
        // its own naming rule.
        if (m->key != 0)
            gm_ResolveHeadIcons(m);
        return m;
    }
    if (s.dienerArt != 0) {
        SpielerModel* m = find(frau ? s_dienerFrau : s_dienerMann, s.dienerArt);
        if (m->key != 0)
            gm_ResolveHeadIcons(m);
        return m;
    }
    return frau ? find(s_dienerFrau, 14) : &s_dienerMann.front();
}

// With a figure and a loaded name list the icon follows the textures the figure really wears;
// otherwise it comes from the model tables.
void gm_SetHeadIcon(Spieler* s)
{
    if (!s)
        return;
    if (s->hFigur && !s_names.empty()) {
        // A figure in the town keeps the icon it already has.
        if (inTown(s->hFigur))
            return;
        // Set first, so that a search without a match ends with the base icon.
        s->kopfIcon = GM_KOPF_ICON;
        // The texture names are read until the hook returns null; without the hook the loop does
        // not run.
        for (int n = 0; ch_ModelHooks.textureName; n++) {
            const char* t = ch_ModelHooks.textureName(s->hFigur, n);
            if (!t)
                break;
            if (!std::strstr(t, "kopf") && !std::strstr(t, "KOPF") && !std::strstr(t, "HEAD") &&
                !std::strstr(t, "head"))
                continue;
            char name[160];
            std::snprintf(name, sizeof name, "%s_ICON.bmp", t);
            int k = indexOf(name);
            if (k >= 0) {
                s->kopfIcon = GM_KOPF_ICON + k;
                return;
            }
        }
        return;
    }
    SpielerModel* m = gm_ChooseSpielerModel(s->index);
    if (!m) {
        s->kopfIcon = GM_KOPF_ICON;
        return;
    }
    // The numbers are written into the shared record, so the next person with this model finds
    // them ready.
    if (m->kopf[0] == GM_KOPF_NONE) {
        std::string mesh, set;
        split(m->name, &mesh, &set);
        bool plain = mesh.find("zigeunermeister") != std::string::npos;
        for (int i = 0; i < 4; i++) {
            int k = icon(mesh, i, set, !plain);
            m->kopf[i] = k < 0 ? GM_KOPF_NONE : k;
        }
    }
    // Counts the filled slots up to the first gap; icons behind a gap are not used.
    int n = 0;
    while (n < 4 && m->kopf[n] != GM_KOPF_NONE)
        n++;
    // The identifier picks the slot, so a person keeps the same head: identifier 7 with three
    // icons takes slot 1.
    s->kopfIcon = n > 0 ? GM_KOPF_ICON + m->kopf[uint32_t(s->id) % uint32_t(n)] : GM_KOPF_ICON;
}

void gm_ResetSpielerModel(Spieler* s)
{
    if (!s || !s->hFigur)
        return;
    int set = 0;
    if (!inTown(s->hFigur)) {
        // With more than four sets only the first four are used: identifier 7 takes 7 & 3 = 3 of
        // six sets, but 7 % 3 = 1 of three. In the town the set stays 0.
        int count = ch_ModelHooks.textureSetCount ? ch_ModelHooks.textureSetCount(s->hFigur) : 0;
        // A mesh without texture sets uses set 0.
        if (count > 4)
            set = s->id & 3;
        else if (count > 0)
            set = int(uint32_t(s->id) % uint32_t(count));
        if (ch_ModelHooks.setTextureSet)
            ch_ModelHooks.setTextureSet(s->hFigur, set);
    }
    int32_t here = sv_ModelHooks.locationBuilding ? sv_ModelHooks.locationBuilding() : -1;
    int32_t in = ch_ModelHooks.building ? ch_ModelHooks.building(s->hFigur) : -1;
    // The 3D side is told only when the figure stands in the building that the location is
    // showing; -1 means none.
    if (here != -1 && in == here && d3_ModelHooks.selectTextureSet && ch_ModelHooks.mesh)
        d3_ModelHooks.selectTextureSet(ch_ModelHooks.mesh(s->hFigur), set);
}

uint32_t gm_CreateChrFigur(Spieler* s, int universe, const float* pos, const float* rot, uint32_t parent,
                           const char* dummy)
{
    if (!s || universe < 0 || !ch_ModelHooks.create)
        return 0;
    // The universe is switched for the creation and put back at the end, also when no character
    // was made.
    int previous = d3_ModelHooks.selectUniverse ? d3_ModelHooks.selectUniverse(universe, 1) : -1;
    float at[3] = {0.0f, 0.0f, 0.0f};
    uint32_t node = dummy && d3_ModelHooks.findObject ? d3_ModelHooks.findObject(parent, dummy) : 0;
    // A dummy that is found and has a world position goes before pos.
    if (!(node && d3_ModelHooks.worldPosition && d3_ModelHooks.worldPosition(node, at)) && pos)
        for (int i = 0; i < 3; i++)
            at[i] = pos[i];
    SpielerModel* m = gm_ChooseSpielerModel(s->index);
    uint32_t ch = m ? ch_ModelHooks.create(m->name, at) : 0;
    if (ch) {
        // Must be set before the two calls below, since both work on hFigur.
        s->hFigur = ch;
        uint32_t own = ch_ModelHooks.node ? ch_ModelHooks.node(ch) : 0;
        if (own) {
            char name[32];
            std::snprintf(name, sizeof name, "sp_%i", s->id);
            if (d3_ModelHooks.setNodeName)
                d3_ModelHooks.setNodeName(own, name);
            if (ch_ModelHooks.setName)
                ch_ModelHooks.setName(ch, name);
            // The second word carries the person's index under the mark 0x3000000: index 5 gives
            // 0x3000005.
            if (d3_ModelHooks.setUserWords)
                d3_ModelHooks.setUserWords(own, s->id, uint32_t(s->index) | 0x3000000u);
            if (rot && d3_ModelHooks.setRotation)
                d3_ModelHooks.setRotation(own, rot);
        }
        // The model name stays with the figure: the person's override field is shared
        // state, and machines without figures would hold another one.
        gm_ResetSpielerModel(s);
        gm_SetHeadIcon(s);
    }
    if (previous >= 0 && d3_ModelHooks.selectUniverse)
        d3_ModelHooks.selectUniverse(previous, 0);
    return ch;
}

uint32_t gm_CreateSpielerModel(int32_t personId, int32_t buildingId, int32_t roomId, const float* pos,
                               const float* rot)
{
    Spieler* s = gm_GetSpieler(personId);
    GebaeudeInst* g = gm_GetGebaeude(buildingId);
    // A person who already has a figure gets no second one.
    if (!s || s->hFigur || !g)
        return 0;
    ObjektInst* room = nullptr;
    if (roomId != -1) {
        room = gm_GetObjekt(roomId);
        if (!room || gm_FindOwnerBuilding(room) != g)
            return 0;
    }
    // An official building has one scene of its own, other buildings one per room. Without a room
    // the figure goes to universe 0, the town.
    int u = gm_IsAmtsgebaeude(g) ? init_EnsureBuildingScene(g) : room ? init_EnsureObjectScene(room) : 0;
    if (u < 0)
        return 0;
    uint32_t ch;
    if (u != 0) {
        const char* stand = ch_ModelHooks.randomStandDummy ? ch_ModelHooks.randomStandDummy(u) : nullptr;
        ch = gm_CreateChrFigur(s, u, pos, rot, 0, stand ? stand : "dummy_EINGANG");
    } else {
        // No position is passed, so without the door dummy the figure is made at the origin.
        ch = gm_CreateChrFigur(s, 0, nullptr, nullptr, g->hNode, g->hNode ? "dummy_TUER" : nullptr);
    }
    if (!ch)
        return 0;
    if (ch_ModelHooks.preloadAnimation)
        ch_ModelHooks.preloadAnimation(ch, "bewegung/gehen");
    if (ch_ModelHooks.setInside)
        ch_ModelHooks.setInside(ch, buildingId, roomId);
    if (ch_ModelHooks.setPlace)
        ch_ModelHooks.setPlace(ch, buildingId, roomId);
    // Either of the two shown buildings being another one is enough to hide the figure; -1 entries
    // are passed over.
    for (int which = 0; which < 2 && sv_ModelHooks.shownBuilding; which++) {
        int32_t shown = sv_ModelHooks.shownBuilding(which);
        if (shown != -1 && shown != buildingId) {
            if (ch_ModelHooks.setVisible)
                ch_ModelHooks.setVisible(ch, 0);
            break;
        }
    }
    return ch;
}

void gm_OpenLooks()
{
    ensure();
    gm_Hooks.kopfIcon = gm_SetHeadIcon;
}
