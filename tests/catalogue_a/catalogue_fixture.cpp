// The building, person and figure suites' model and their recording stand-ins.
#include "tests/catalogue_a/catalogue_fixture.h"

#include <cstdio>
#include <cstring>

#include "world/hooks/ch_model_hooks.h"
#include "tests/support/command_layer.h"
#include "tests/support/proto_writer.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/cm_exec.h"
#include "world/cm_queue.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_spieler.h"

CfFigures cf_Figures;

namespace {

// cf_Build() looks for the corner and the table in the finished tavern, so it reports failure if
// either part is left out of this set.
ProtoFiles protos()
{
    ProtoFiles p = ProtoFiles::standard();
    p.setObj(CF_HAUSRAUM, 2, "HAUSRAUM");
    p.setObj(CF_ECKE, 4, "DUNKLE_ECKE");
    p.setObj(CF_TISCH, 4, "STAMMTISCH");
    p.setObj(CF_SPIONAGE, 4, "SPIONAGE");
    p.setObj(CF_WAFFE, 8, "WAFFE");
    p.addPart(PW_G_HAUS, CF_HAUSRAUM);
    p.addPart(CF_G_WIRT, PW_WOHNRAUM);
    p.addPart(CF_G_WIRT, CF_ECKE);
    p.addPart(CF_G_WIRT, CF_TISCH);
    return p;
}

// A building or room of -1 means none, and running is -1 until setRunning() is called. The points
// hold two bytes per waypoint, so a capacity of 10 makes 20 bytes.
struct Figure {
    std::string name;
    int universe = 0;
    int32_t building = -1, room = -1;
    int running = -1;
    int capacity = 0;
    int count = 0;
    std::vector<uint8_t> points;
    std::vector<std::string> log;
};

struct Node {
    std::string name;
    int universe;
    float pos[3];
};

std::map<uint32_t, Figure> s_fig;
std::map<uint32_t, Node> s_node;
// Starts at 1 because the lookups return 0 for "not found". Figures and nodes share the counter
// and reset() does not rewind it, so a handle kept from before a reset matches nothing added
// later.
uint32_t s_next = 1;
int s_universe = 0;

Figure* fig(uint32_t ch)
{
    auto it = s_fig.find(ch);
    return it == s_fig.end() ? nullptr : &it->second;
}

void note(uint32_t ch, const std::string& line)
{
    if (Figure* f = fig(ch))
        f->log.push_back(line);
}

std::string nodeName(uint32_t n)
{
    auto it = s_node.find(n);
    return it == s_node.end() ? "?" : it->second.name;
}

// The wording here is what the tests expect literally. A walk to 5,6 in universe 4 with flags 10
// and the follow name "hund" becomes "walk 5,6 u4 flags 10 follow hund".
void queueAction(uint32_t ch, const ChActionRequest* a)
{
    char text[160];
    switch (a->type) {
    case CH_ACT_WALK:
        std::snprintf(text, sizeof text, "walk %d,%d u%d flags %d%s%s", a->x, a->y, a->universe, a->flags,
                      a->follow[0] ? " follow " : "", a->follow);
        break;
    case CH_ACT_MOVE2UNIVERSE:
        // A move carries either a position, of which x and z are printed, or a dummy name. An
        // empty dummy name leaves the line ending in a blank.
        if (a->hasPosition)
            std::snprintf(text, sizeof text, "universe u%d b%d r%d at %.0f,%.0f", a->universe, a->buildingId,
                          a->roomId, a->pos[0], a->pos[2]);
        else
            std::snprintf(text, sizeof text, "universe u%d b%d r%d dummy %s", a->universe, a->buildingId,
                          a->roomId, a->dummy);
        break;
    case CH_ACT_FADE: std::snprintf(text, sizeof text, "fade %d", a->in); break;
    case CH_ACT_WALKRANDOM: std::snprintf(text, sizeof text, "room u%d", a->universe); break;
    case CH_ACT_WALKPATH: std::snprintf(text, sizeof text, "waypoints %d,%d u%d", a->x, a->y, a->universe); break;
    default: std::snprintf(text, sizeof text, "action %d", a->type);
    }
    std::string line = text;
    // The label is joined to the string, not the buffer, so the 160-byte limit does not cut it.
    if (a->label[0])
        line += std::string(" [") + a->label + "]";
    note(ch, line);
}

}  // namespace

bool cf_Build(CfTown* c)
{
    cmt_Open();
    if (!tt_OpenModel(protos()) || !tt_Build(&c->t, 4321))
        return false;
    c->haus1 = gm_NewGebaeude(PW_G_HAUS, c->t.stadt);
    c->haus2 = gm_NewGebaeude(PW_G_HAUS, c->t.stadt);
    c->wirt = gm_NewGebaeude(CF_G_WIRT, c->t.stadt);
    c->plantage = gm_NewGebaeude(CF_G_PLANTAGE, c->t.stadt);
    // CfTown.t holds indices into SpielerTab, while these four hold the persons' ids, which is
    // what the command requests are given.
    c->spieler = SpielerTab[c->t.spieler].id;
    c->rivale = SpielerTab[c->t.rivale].id;
    c->meister = SpielerTab[c->t.meister].id;
    c->stadt = SpielerTab[c->t.stadt].id;
    return c->haus1 && c->haus2 && c->wirt && c->plantage && gm_GetPflanzenKarte(c->plantage) &&
           gm_FindInBaum(gm_FirstObjekt(c->wirt), CF_ECKE) && gm_FindInBaum(gm_FirstObjekt(c->wirt), CF_TISCH);
}

void cf_BuildForLockstep()
{
    // Only the global model outlives this call; the pointers in the local CfTown are dropped.
    CfTown c;
    cf_Build(&c);
}

void cf_RunForeign(const cm_Command& record)
{
    // Works on a copy, so the caller's record keeps its own slot and length.
    cm_Command r = record;
    r.slot = -1;
    r.length = uint16_t(cm_WireLength(&r));
    cm_EnqueueReceived(&r);
    cm_ExecCommand();
}

void CfFigures::install()
{
    reset();
    // The map is ordered by handle, so of two figures with one name the one added first is found.
    ch_ModelHooks.findByName = [](const char* name) -> uint32_t {
        for (auto& [h, f] : s_fig)
            if (f.name == name)
                return h;
        return 0;
    };
    // An unknown figure answers universe 0, which is also a real universe; building and room
    // answer -1 instead.
    ch_ModelHooks.universe = [](uint32_t ch) { return fig(ch) ? fig(ch)->universe : 0; };
    ch_ModelHooks.building = [](uint32_t ch) { return fig(ch) ? fig(ch)->building : -1; };
    ch_ModelHooks.room = [](uint32_t ch) { return fig(ch) ? fig(ch)->room : -1; };
    ch_ModelHooks.queueAction = queueAction;
    ch_ModelHooks.queuePlayAnimation = [](uint32_t ch, const char* name, int reps, const char* label) {
        note(ch, std::string("anim ") + name + " x" + std::to_string(reps) +
                     (label && label[0] ? std::string(" [") + label + "]" : ""));
    };
    ch_ModelHooks.queueWalkToObject = [](uint32_t ch, uint32_t node, const char* label) {
        note(ch, "walk to " + nodeName(node) + (label && label[0] ? std::string(" [") + label + "]" : ""));
    };
    ch_ModelHooks.useGate = [](uint32_t ch, uint32_t from, uint32_t to, int u, int32_t b, int32_t r, const char*) {
        note(ch, "gate " + nodeName(from) + " > " + nodeName(to) + " u" + std::to_string(u) + " b" +
                     std::to_string(b) + " r" + std::to_string(r));
    };
    ch_ModelHooks.clearActions = [](uint32_t ch) { note(ch, "clear"); };
    ch_ModelHooks.runningAction = [](uint32_t ch) { return fig(ch) ? fig(ch)->running : -1; };
    // Returns null until setRunning() has given the figure an array, and then leaves the capacity
    // unwritten.
    ch_ModelHooks.waypoints = [](uint32_t ch, int* capacity) -> uint8_t* {
        Figure* f = fig(ch);
        if (!f || f->points.empty())
            return nullptr;
        *capacity = f->capacity;
        return f->points.data();
    };
    // Stored as passed, without a bounds check, so a test sees exactly what the executor handed
    // over.
    ch_ModelHooks.setWaypointCount = [](uint32_t ch, int count) {
        if (Figure* f = fig(ch))
            f->count = count;
    };
    ch_ModelHooks.destroy = [](uint32_t ch) { s_fig.erase(ch); };
    // Hands back the previous universe, which lets a caller restore it afterwards.
    d3_ModelHooks.selectUniverse = [](int u, int) {
        int previous = s_universe;
        s_universe = u;
        return previous;
    };
    // The first argument is ignored: a node is found by name within the selected universe alone,
    // wherever it hangs in the scene.
    d3_ModelHooks.findObject = [](uint32_t, const char* name) -> uint32_t {
        for (auto& [h, n] : s_node)
            if (n.universe == s_universe && n.name == name)
                return h;
        return 0;
    };
    d3_ModelHooks.worldPosition = [](uint32_t node, float out[3]) {
        auto it = s_node.find(node);
        if (it == s_node.end())
            return false;
        std::memcpy(out, it->second.pos, sizeof it->second.pos);
        return true;
    };
    // One world unit is one cell, with the fraction cut off and y taken from z: a node at x 41, z
    // 42 lies in cell 41,42.
    d3_ModelHooks.cellAt = [](int, const float pos[3], int* x, int* y) {
        *x = int(pos[0]);
        *y = int(pos[2]);
        return true;
    };
}

void CfFigures::reset()
{
    ch_ModelHooks = ChModelHooks{};
    d3_ModelHooks = D3ModelHooks{};
    s_fig.clear();
    s_node.clear();
    s_universe = 0;
}

uint32_t CfFigures::add(const std::string& name, int universe, int32_t building, int32_t room)
{
    uint32_t h = s_next++;
    Figure& f = s_fig[h];
    f.name = name;
    f.universe = universe;
    f.building = building;
    f.room = room;
    return h;
}

uint32_t CfFigures::addFor(int32_t person, int universe, int32_t building, int32_t room)
{
    uint32_t h = add("sp_" + std::to_string(person), universe, building, room);
    // The figure is created even when the person does not exist; only the link from the model is
    // then missing.
    if (Spieler* s = gm_GetSpieler(person))
        s->hFigur = h;
    return h;
}

uint32_t CfFigures::dummy(const std::string& name, int universe, float x, float z)
{
    uint32_t h = s_next++;
    s_node[h] = Node{name, universe, {x, 0.0f, z}};
    return h;
}

std::vector<std::string>& CfFigures::log(uint32_t ch)
{
    // Unknown handles share this empty list, so an empty log alone does not prove that the figure
    // exists.
    static std::vector<std::string> none;
    Figure* f = fig(ch);
    return f ? f->log : none;
}

void CfFigures::setRunning(uint32_t ch, int type, int capacity)
{
    if (Figure* f = fig(ch)) {
        f->running = type;
        f->capacity = capacity;
        f->points.assign(size_t(capacity) * 2, 0);
    }
}

std::vector<uint8_t>& CfFigures::waypoints(uint32_t ch)
{
    return fig(ch)->points;
}

int CfFigures::waypointCount(uint32_t ch)
{
    // -1 means there is no figure; 0 means that no count has been set yet.
    return fig(ch) ? fig(ch)->count : -1;
}
