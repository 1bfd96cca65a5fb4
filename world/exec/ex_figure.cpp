// Executors of the figure and movement commands (types 46-55, 62, 77-79, 87): each
// finds the person's figure "sp_<id>" (or the named one) and queues its actions.
// Names from the wire are read with a terminator within their fields.
#include "world/exec/ex_catalog.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/error.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/cm_figure.h"
#include "world/cm_queue.h"
#include "world/exec/ex_things.h"
#include "world/gm_gebaeude.h"
#include "world/gm_looks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_spieler.h"
#include "world/init_scene.h"

namespace {

// Prototype of a building's main room. It has no scene of its own here: sceneOf answers with the
// building's scene for it, and the movement commands treat it as the way in and out of the side
// rooms.
enum : int { MAIN_ROOM = 253 };

// A text field of the record; a name that is not terminated within its field names
// nothing and refuses the command with a log line.
bool field(const cm_Command* r, int offset, int size, const char* fn, std::string* out)
{
    const char* p = reinterpret_cast<const char*>(cm_Bytes(r, offset));
    // The terminator has to lie inside the field, so a 32-byte field holds at most 31 characters.
    // The search stops at the field's end and cannot run into the next field.
    size_t n = strnlen(p, size_t(size));
    if (n == size_t(size)) {
        ex_Refuse(fn, "unterminated name at offset", offset);
        return false;
    }
    // Reached only for a terminated name; after a refusal the caller's string is unchanged. An
    // empty field is valid and gives an empty string, which several commands treat as "no name
    // given".
    out->assign(p, n);
    return true;
}

// Looks the figure up by its name, so person 17 is searched as "sp_17". Returns 0 when there is no
// figure or no lookup hook, and the callers turn that into a refusal. The longest possible name,
// "sp_-2147483648", needs 15 bytes with its terminator.
uint32_t figureOf(int32_t personId)
{
    if (!ch_ModelHooks.findByName)
        return 0;
    char name[24];
    std::snprintf(name, sizeof name, "sp_%i", personId);
    return ch_ModelHooks.findByName(name);
}

// An empty name gives 0 without asking the hook. cm_ExChrWalkNamed relies on this to tell a walk
// with a figure to follow from one without.
uint32_t figureNamed(const std::string& name)
{
    return ch_ModelHooks.findByName && !name.empty() ? ch_ModelHooks.findByName(name.c_str()) : 0;
}

// Without the hook the answer is 0, the universe in which the commands also look up the buildings'
// outer nodes.
int universeOf(uint32_t ch)
{
    return ch_ModelHooks.universe ? ch_ModelHooks.universe(ch) : 0;
}

// One figure's queue of actions with a common label.
struct Queue {
    uint32_t ch;
    std::string label;

    // Takes the request by value, so the label is written into a copy and the caller's request is
    // unchanged. A label longer than the request's field is cut. Without the hook the action is
    // dropped and the executor still goes on.
    void push(ChActionRequest a) const
    {
        std::snprintf(a.label, sizeof a.label, "%s", label.c_str());
        if (ch_ModelHooks.queueAction)
            ch_ModelHooks.queueAction(ch, &a);
    }
    void walk(int x, int y, int universe, int flags = 0, const char* follow = nullptr) const
    {
        ChActionRequest a;
        a.type = CH_ACT_WALK;
        a.x = x;
        a.y = y;
        a.universe = universe;
        a.flags = flags;
        if (follow)
            std::snprintf(a.follow, sizeof a.follow, "%s", follow);
        push(a);
    }
    void fade(int in) const
    {
        ChActionRequest a;
        a.type = CH_ACT_FADE;
        a.in = in;
        push(a);
    }
    // The target is a position, a dummy name or neither. A position wins over a name when both are
    // given; with neither, building and room id are what describes the target.
    void universe(int u, int32_t building, int32_t room, const char* dummy, const float* pos = nullptr) const
    {
        ChActionRequest a;
        a.type = CH_ACT_MOVE2UNIVERSE;
        a.universe = u;
        a.buildingId = building;
        a.roomId = room;
        if (pos) {
            a.hasPosition = true;
            std::memcpy(a.pos, pos, sizeof a.pos);
        } else if (dummy) {
            std::snprintf(a.dummy, sizeof a.dummy, "%s", dummy);
        }
        push(a);
    }
    void room(int u) const
    {
        ChActionRequest a;
        a.type = CH_ACT_WALKRANDOM;
        a.universe = u;
        push(a);
    }
    void anim(const char* name) const
    {
        if (ch_ModelHooks.queuePlayAnimation)
            ch_ModelHooks.queuePlayAnimation(ch, name, 1, label.c_str());
    }
    void gate(uint32_t from, uint32_t to, int u, int32_t building, int32_t roomId) const
    {
        if (ch_ModelHooks.useGate)
            ch_ModelHooks.useGate(ch, from, to, u, building, roomId, label.c_str());
    }
};

// A dummy node in a universe (below root, 0 the whole universe).
uint32_t dummyIn(int universe, uint32_t root, const std::string& name)
{
    if (!d3_ModelHooks.findObject || name.empty())
        return 0;
    // The object search works in the selected universe, which is shared state. The previous
    // selection is kept and put back before returning, found or not; otherwise later searches
    // elsewhere would run in the wrong universe.
    int previous = d3_ModelHooks.selectUniverse ? d3_ModelHooks.selectUniverse(universe, 0) : 0;
    uint32_t n = d3_ModelHooks.findObject(root, name.c_str());
    if (d3_ModelHooks.selectUniverse)
        d3_ModelHooks.selectUniverse(previous, 0);
    return n;
}

// Node 0 gives false, so a failed dummy lookup can be passed in directly and the caller needs just
// this one test. The position may be used only after true.
bool worldPos(uint32_t node, float out[3])
{
    return node && d3_ModelHooks.worldPosition && d3_ModelHooks.worldPosition(node, out);
}

// A walk to the grid cell under a node; skipped without node or cell.
void walkTo(const Queue& q, int universe, uint32_t node)
{
    float pos[3];
    int x, y;
    // The order of the conditions matters: x and y have no value until cellAt succeeds, and pos
    // has none until worldPos does.
    if (worldPos(node, pos) && d3_ModelHooks.cellAt && d3_ModelHooks.cellAt(universe, pos, &x, &y))
        q.walk(x, y, universe);
}

// Upper-case name of a prototype, as the gate dummies spell it; empty for a number outside 1 to
// GM_MAX_OBJPROT - 1 or without a prototype table. The name is read up to 32 bytes because it may
// fill its field without a terminator. The cast is needed since toupper is undefined for negative
// char values.
std::string protName(int prot)
{
    if (prot <= 0 || prot >= GM_MAX_OBJPROT || !lpObjektePROT)
        return "";
    std::string s(lpObjektePROT[prot].name, strnlen(lpObjektePROT[prot].name, 32));
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A prototype named "Keller" would give "dummy_gate_ob_KELLER".
std::string gateOf(int prot)
{
    return "dummy_gate_ob_" + protName(prot);
}

// Searches below this building only, so the id of a room in another building is not accepted. Also
// gives null for a null building, which lets callers pass on an unchecked lookup.
ObjektInst* roomIn(GebaeudeInst* g, int32_t id)
{
    if (!g || id == -1)
        return nullptr;
    return gm_FindObjekt(gm_FirstObjekt(g), 2, GM_FIND_RECURSIVE, GM_FIND_ID, id);
}

// A null room and the main room both lead to the building's scene; other rooms have a scene of
// their own. The result can be negative when there is no scene, so test it before queueing a move.
int sceneOf(GebaeudeInst* g, ObjektInst* raum)
{
    if (raum && raum->prot != MAIN_ROOM)
        return init_EnsureObjectScene(raum);
    return init_EnsureBuildingScene(g);
}

}  // namespace

// ---- 46-52 -------------------------------------------------------------------------

int cm_ExChrWalk(cm_Command* r, cm_CmdStatus* st)
{
    uint32_t ch = figureOf(cm_I32(r, 16));
    if (!ch)
        return 1;
    Queue{ch, ""}.walk(cm_I32(r, 20), cm_I32(r, 24), cm_I32(r, 28));
    return ex_Ok(st);
}

int cm_ExChrWalkToDummy(cm_Command* r, cm_CmdStatus* st)
{
    // The name is read before the figure is looked up, so a malformed record is logged even where
    // the person has no figure.
    std::string dummy;
    if (!field(r, 28, 32, "cm_ExChrWalkToDummy", &dummy))
        return 1;
    uint32_t ch = figureOf(cm_I32(r, 16));
    if (!ch)
        return 1;
    // The object id takes precedence over the building id, and with both at -1 the walk stays in
    // universe 0. An id that is given but unknown yields -1 and refuses the command instead of
    // falling back to universe 0.
    const int32_t objId = cm_I32(r, 24), gebId = cm_I32(r, 20);
    int universe = 0;
    if (objId != -1) {
        ObjektInst* o = gm_GetObjekt(objId);
        universe = o ? init_EnsureObjectScene(o) : -1;
    } else if (gebId != -1) {
        GebaeudeInst* g = gm_GetGebaeude(gebId);
        universe = g ? init_EnsureBuildingScene(g) : -1;
    }
    if (universe < 0)
        return 1;
    Queue q{ch, "cm_ExChrWalkToDummy"};
    if (!dummy.empty()) {
        // The dummy is looked up before the first action is queued, so a refusal leaves the
        // figure's queue as it was.
        uint32_t node = dummyIn(universe, 0, dummy);
        if (!node)
            return 1;
        // Queued ahead of the walk so that a seated figure stands up before it sets off.
        q.anim("sitzend/aufstehen");
        if (ch_ModelHooks.queueWalkToObject)
            ch_ModelHooks.queueWalkToObject(ch, node, q.label.c_str());
    } else {
        q.anim("sitzend/aufstehen");
        // Without a dummy name there is no goal, so the figure walks at random within the chosen
        // universe.
        q.room(universe);
    }
    return ex_Ok(st);
}

int cm_ExChrMoveToUniverse(cm_Command* r, cm_CmdStatus* st)
{
    std::string dummy;
    if (!field(r, 28, 32, "cm_ExChrMoveToUniverse", &dummy))
        return 1;
    uint32_t ch = figureOf(cm_I32(r, 16));
    if (!ch)
        return 1;
    const int32_t gebId = cm_I32(r, 20);
    GebaeudeInst* g = gebId == -1 ? nullptr : gm_GetGebaeude(gebId);
    // Building id -1 is allowed and means no building; another id that finds nothing is refused.
    if (gebId != -1 && !g)
        return 1;
    ObjektInst* raum = gm_GetObjekt(cm_I32(r, 24));
    // A side room leads to its own scene. Otherwise only an office building, as gm_IsAmtsgebaeude
    // tells it, is entered, through its main room. In the remaining cases the universe stays 0 and
    // the figure is placed outside.
    int universe = 0;
    if (raum && raum->prot != MAIN_ROOM) {
        universe = init_EnsureObjectScene(raum);
    } else if (g && gm_IsAmtsgebaeude(g)) {
        universe = init_EnsureBuildingScene(g);
        raum = gm_FindInListe(gm_ListOf(g), MAIN_ROOM);
    }
    if (universe < 0)
        return 1;
    Queue q{ch, ""};
    if (universe != 0) {
        gm_ResetSpielerModel(gm_GetSpieler(cm_I32(r, 16)));
        // The move lies between fading out and fading in, so the figure is not seen jumping from
        // one scene to the other. Keep the three in this order.
        q.fade(0);
        q.universe(universe, g ? g->id : -1, raum ? raum->id : -1, dummy.c_str());
        q.fade(1);
        return ex_Ok(st);
    }
    float pos[3];
    // The dummy is searched below the building's own node, since other buildings may have one of
    // the same name. If that yields a position it is used; if not, the name is handed on and the
    // move itself has to resolve it.
    uint32_t node = g && g->hNode ? dummyIn(0, g->hNode, dummy) : 0;
    if (worldPos(node, pos))
        q.universe(0, -1, -1, nullptr, pos);
    else
        q.universe(0, -1, -1, dummy.c_str());
    return ex_Ok(st);
}

int cm_ExChrStop(cm_Command* r, cm_CmdStatus* st)
{
    uint32_t ch = figureOf(cm_I32(r, 16));
    if (!ch)
        return 1;
    if (ch_ModelHooks.clearActions)
        ch_ModelHooks.clearActions(ch);
    return ex_Ok(st);
}

int cm_ExChrSetPos(cm_Command* r, cm_CmdStatus* st)
{
    uint32_t ch = figureOf(cm_I32(r, 16));
    if (!ch)
        return 1;
    float pos[3] = {cm_F32(r, 20), cm_F32(r, 24), cm_F32(r, 28)};
    if (ch_ModelHooks.setPosition)
        ch_ModelHooks.setPosition(ch, pos);
    return ex_Ok(st);
}

int cm_ExChrFade(cm_Command* r, cm_CmdStatus* st)
{
    uint32_t ch = figureOf(cm_I32(r, 16));
    if (!ch)
        return 1;
    // A nonzero value from the record becomes 1, so the action's field holds 0 or 1.
    Queue{ch, ""}.fade(cm_I32(r, 20) ? 1 : 0);
    return ex_Ok(st);
}

int cm_ExChrCreate(cm_Command* r, cm_CmdStatus* st)
{
    uint32_t ch = gm_CreateSpielerModel(cm_I32(r, 16), cm_I32(r, 20), cm_I32(r, 24), nullptr, nullptr);
    if (!ch)
        return 1;
    // The status carries a pointer, so the 32-bit figure handle is widened through uintptr_t and
    // stored in it. Whoever reads a CM_RESULT_FIGURE has to convert it back and must not
    // dereference it.
    return ex_Ok(st, CM_RESULT_FIGURE, reinterpret_cast<void*>(uintptr_t(ch)));
}

// ---- 53 ----------------------------------------------------------------------------

int cm_ExChrGotoBuilding(cm_Command* r, cm_CmdStatus* st)
{
    std::string dummy, label;
    // The flag is a single byte at 28, so the texts start unaligned: the dummy name fills bytes 29
    // to 60 and the action label bytes 61 to 92.
    if (!field(r, 29, 32, "cm_ExChrGotoBuilding", &dummy) || !field(r, 61, 32, "cm_ExChrGotoBuilding", &label))
        return 1;
    uint32_t ch = figureOf(cm_I32(r, 16));
    if (!ch)
        return 1;
    const int32_t targetId = cm_I32(r, 20);
    // Target -1 stands for the building with the standard prototype, which serves as "outside": a
    // figure whose current building is this one has nothing to leave.
    GebaeudeInst* target = targetId == -1 ? gm_FindGebaeude(2, GM_GFIND_PROT, int32_t(CM_GEB_STANDARD))
                                          : gm_GetGebaeude(targetId);
    if (!target)
        return 1;
    GebaeudeInst* standard = gm_FindGebaeude(2, GM_GFIND_PROT, int32_t(CM_GEB_STANDARD));
    const int32_t curId = ch_ModelHooks.building ? ch_ModelHooks.building(ch) : -1;
    GebaeudeInst* cur = curId == -1 ? nullptr : gm_GetGebaeude(curId);
    const bool flag = cm_U8(r, 28) != 0;
    const Queue q{ch, label};
    // Taken now, while the queued actions run later. The lookups for the way out therefore use u,
    // and the walks after the move outside name universe 0 although the figure may not be there
    // yet.
    const int u = universeOf(ch);
    const bool transporter = ch_ModelHooks.isTransporter && ch_ModelHooks.isTransporter(ch);
    const char* tuer = "dummy_TUER";
    auto doorOf = [&](GebaeudeInst* g) { return g && g->hNode ? dummyIn(0, g->hNode, tuer) : 0u; };

    // Leaving where the figure is.
    if (cur && gm_IsAmtsgebaeude(cur)) {
        // An office building can be left from a side room. The figure first goes through that
        // room's gate back into the main room, because the exit is reached from there. The id -1
        // stands for no particular room.
        ObjektInst* in = gm_GetObjekt(ch_ModelHooks.room ? ch_ModelHooks.room(ch) : -1);
        if (in && in->prot != MAIN_ROOM) {
            q.anim("sitzend/aufstehen");
            q.gate(dummyIn(u, 0, gateOf(in->prot)), dummyIn(u, 0, "dummy_gate_ob_AUSSEN_RAUM"), u, cur->id,
                   -1);
        }
        // With the same building as target the figure stays inside, and the gate above was the
        // whole way out.
        if (target != cur) {
            walkTo(q, u, dummyIn(u, 0, "dummy_TRANSPORTER_ENTRY"));
            q.fade(0);
            float pos[3];
            // The figure reappears at the door of the building it leaves, else at the target's
            // door, else wherever the move finds a dummy of the door's name.
            uint32_t door = doorOf(cur);
            if (!door)
                door = doorOf(target);
            if (worldPos(door, pos))
                q.universe(0, -1, -1, nullptr, pos);
            else
                q.universe(0, -1, -1, tuer);
            q.fade(1);
        }
    } else if (cur && cur != standard) {
        q.anim("sitzend/aufstehen");
        walkTo(q, u, dummyIn(u, 0, "dummy_EINGANG"));
        q.fade(0);
        float pos[3];
        // Here the building's own node replaces a missing door. The short-circuit keeps the door's
        // position when there is one.
        if (worldPos(doorOf(cur), pos) || worldPos(cur->hNode, pos)) {
            q.universe(0, -1, -1, nullptr, pos);
        } else {
            if (!cur->hNode)
                err_Message("cm_ExChrGotoBuilding(): start->D3Object is NULL!");
            q.universe(0, -1, -1, tuer);
        }
        q.fade(1);
    }

    // Reaching the target.
    const int32_t roomId = cm_I32(r, 24);
    if (gm_IsAmtsgebaeude(target)) {
        // A figure already in this building has not been taken outside, so there is no walk to the
        // door.
        if (target != cur)
            walkTo(q, 0, doorOf(target));
        // The flag ends the command at the door: the room id is not looked at and no inner scene
        // is set up.
        if (flag)
            return ex_Ok(st, CM_RESULT_FIGURE, reinterpret_cast<void*>(uintptr_t(ch)));
        // An unknown room or id -1 falls back to the main room in an office building, whereas the
        // other buildings refuse it further down.
        ObjektInst* raum = roomIn(target, roomId);
        if (!raum)
            raum = gm_FindInListe(gm_ListOf(target), MAIN_ROOM);
        int inner = init_EnsureBuildingScene(target);
        if (!raum) {
            q.fade(0);
            q.universe(inner, target->id, -1, "dummy_TRANSPORTER");
            // A side room is reached through the gate from the entrance. The main room is entered
            // by a faded move and a short walk inward, whose goal depends on whether the figure is
            // a transporter. If the figure already was in this building, the main room needs no
            // further action.
            q.fade(1);
        } else if (raum->prot != MAIN_ROOM) {
            q.gate(dummyIn(inner, 0, "dummy_EINGANG"), dummyIn(inner, 0, gateOf(raum->prot)), inner, target->id,
                   raum->id);
        } else if (target != cur) {
            q.fade(0);
            q.universe(inner, target->id, raum->id, "dummy_TRANSPORTER_ENTRY");
            q.fade(1);
            walkTo(q, inner, dummyIn(inner, 0, transporter ? "dummy_TRANSPORTER" : "dummy_EINGANG"));
        }
        return ex_Ok(st, CM_RESULT_FIGURE, reinterpret_cast<void*>(uintptr_t(ch)));
    }
    // Picks the goal in falling order: the named dummy anywhere in universe 0, the transporter
    // dummy for transporters, the door, and at last the building's node. walkTo skips the walk if
    // even that is 0.
    uint32_t to = 0;
    if (!dummy.empty())
        to = dummyIn(0, 0, dummy);
    else if (transporter && target->hNode)
        to = dummyIn(0, target->hNode, "dummy_TRANSPORTER");
    if (!to)
        to = doorOf(target);
    if (!to)
        to = target->hNode;
    walkTo(q, 0, to);
    if (flag)
        return ex_Ok(st, CM_RESULT_FIGURE, reinterpret_cast<void*>(uintptr_t(ch)));
    if (roomId == -1) {
        err_Message("cm_ExChrGotoBuilding(): invalid room-id (cm_ID_NONE)");
        return 1;
    }
    ObjektInst* raum = roomIn(target, roomId);
    if (!raum) {
        err_Message("cm_ExChrGotoBuilding(): invalid room-id (raum==NULL)");
        return 1;
    }
    int inner = sceneOf(target, raum);
    if (inner < 0) {
        err_Message("cm_ExChrGotoBuilding(): Could not find universe...");
        return 1;
    }
    q.fade(0);
    // No dummy and no position: the room id describes the target, and the random walk queued last
    // moves the figure on from where it arrives.
    q.universe(inner, target->id, raum->id, nullptr);
    q.fade(1);
    q.room(inner);
    return ex_Ok(st, CM_RESULT_FIGURE, reinterpret_cast<void*>(uintptr_t(ch)));
}

// ---- 54, 55 ------------------------------------------------------------------------

int cm_ExChrGotoRoom(cm_Command* r, cm_CmdStatus* st)
{
    uint32_t ch = figureOf(cm_I32(r, 16));
    GebaeudeInst* g = gm_GetGebaeude(cm_I32(r, 20));
    ObjektInst* raum = roomIn(g, cm_I32(r, 24));
    // Building and room are tested together with the figure. roomIn accepts a null building, so
    // the three lookups can be made first.
    if (!ch || !g || !raum)
        return 1;
    int u = universeOf(ch);
    ObjektInst* in = gm_GetObjekt(ch_ModelHooks.room ? ch_ModelHooks.room(ch) : -1);
    // A figure without a known current room is taken to stand in the building's main room.
    if (!in)
        in = gm_FindInListe(gm_ListOf(g), MAIN_ROOM);
    if (!in)
        return 1;
    uint32_t from = dummyIn(u, 0, gateOf(in->prot));
    int inner = sceneOf(g, raum);
    if (inner < 0)
        return ex_Ok(st);
    // The gate into the main room has a fixed name; the gate of a side room is named after its
    // prototype.
    uint32_t to = dummyIn(inner, 0, raum->prot == MAIN_ROOM ? std::string("dummy_gate_ob_AUSSEN_RAUM")
                                                             : gateOf(raum->prot));
    Queue{ch, ""}.gate(from, to, inner, g->id, raum->id);
    return ex_Ok(st);
}

int cm_ExChrPlayAnim(cm_Command* r, cm_CmdStatus* st)
{
    std::string name;
    // The animation name fills bytes 20 to 67, directly followed by the byte at 68 that goes to
    // the hook.
    if (!field(r, 20, 48, "cm_ExChrPlayAnim", &name))
        return 1;
    uint32_t ch = figureOf(cm_I32(r, 16));
    if (!ch)
        return 1;
    if (ch_ModelHooks.queuePlayAnimation)
        ch_ModelHooks.queuePlayAnimation(ch, name.c_str(), cm_U8(r, 68), nullptr);
    return ex_Ok(st);
}

// ---- 62, 77 ------------------------------------------------------------------------

int cm_ExChrSetModel(cm_Command* r, cm_CmdStatus* st)
{
    std::string model;
    if (!field(r, 20, 32, "cm_ExChrSetModel", &model))
        return 1;
    Spieler* s = gm_GetSpieler(cm_I32(r, 16));
    uint32_t ch = s ? figureOf(s->id) : 0;
    uint32_t old = ch && ch_ModelHooks.mesh ? ch_ModelHooks.mesh(ch) : 0;
    // The old mesh is required because position, rotation, name and flags of the new one are taken
    // from it.
    if (!ch || !old || !d3_ModelHooks.createModel)
        return 1;
    float pos[3] = {0, 0, 0}, rot[3] = {0, 0, 0};
    if (d3_ModelHooks.transform)
        d3_ModelHooks.transform(old, pos, rot);
    // The replacement is created before the old mesh is touched, so a model that cannot be loaded
    // leaves the figure as it was.
    uint32_t mesh = d3_ModelHooks.createModel(universeOf(ch), model.c_str(), pos, rot);
    if (!mesh)
        return 1;
    if (d3_ModelHooks.nodeName && d3_ModelHooks.setNodeName)
        d3_ModelHooks.setNodeName(mesh, d3_ModelHooks.nodeName(old));
    if (d3_ModelHooks.nodeFlags && d3_ModelHooks.setNodeFlags)
        d3_ModelHooks.setNodeFlags(mesh, d3_ModelHooks.nodeFlags(old));
    // The character's texture set is the text behind the model name's last
    // underscore, its mesh name the text before it.
    size_t cut = model.rfind('_');
    const std::string meshName = cut == std::string::npos ? model : model.substr(0, cut);
    const std::string set = cut == std::string::npos ? "" : model.substr(cut + 1);
    if (ch_ModelHooks.replaceMesh)
        ch_ModelHooks.replaceMesh(ch, mesh, meshName.c_str(), set.c_str());
    // Comes after replaceMesh, so that the character no longer refers to the old node when it is
    // removed.
    if (d3_ModelHooks.removeNode)
        d3_ModelHooks.removeNode(old);
    return ex_Ok(st, CM_RESULT_PERSON, s);
}

int cm_ExStopChrScript(cm_Command* r, cm_CmdStatus* st)
{
    Spieler* s = gm_GetSpieler(cm_I32(r, 16));
    if (!s)
        return 1;
    uint32_t ch = figureOf(s->id);
    // The script is stopped only if one runs. A person without a figure or without a script still
    // counts as done, as there is nothing to stop.
    if (ch && ch_ModelHooks.runsScript && ch_ModelHooks.runsScript(ch) && ch_ModelHooks.stopScript)
        ch_ModelHooks.stopScript(ch);
    return ex_Ok(st);
}

// ---- 78, 79, 87 ----------------------------------------------------------------------

int cm_ExChrWalkNamed(cm_Command* r, cm_CmdStatus* st)
{
    std::string name, follow;
    // Name in bytes 16 to 39, the goal's two integers at 40 and 44, the followed figure's name in
    // bytes 48 to 63.
    if (!field(r, 16, 24, "cm_ExChrWalkNamed", &name) || !field(r, 48, 16, "cm_ExChrWalkNamed", &follow))
        return 1;
    uint32_t ch = figureNamed(name);
    if (!ch)
        return 1;
    const int x = cm_I32(r, 40), y = cm_I32(r, 44);
    const Queue q{ch, ""};
    // The issuing machine finds the path itself and shares it. The others queue a waypoint walk,
    // which gets its cells from cm_ExChrPathData, so that they take the same way instead of
    // searching one of their own.
    if (cm_IsOwn(r)) {
        // The follow flag is set only if the followed figure exists here; otherwise it becomes a
        // plain walk to the same goal.
        if (figureNamed(follow))
            q.walk(x, y, universeOf(ch), CH_WALK_SHARE_PATH | CH_WALK_FOLLOW, follow.c_str());
        else
            q.walk(x, y, universeOf(ch), CH_WALK_SHARE_PATH);
    } else {
        ChActionRequest a;
        a.type = CH_ACT_WALKPATH;
        a.x = x;
        a.y = y;
        a.universe = universeOf(ch);
        q.push(a);
    }
    return ex_Ok(st);
}

int cm_ExChrPathData(cm_Command* r, cm_CmdStatus* st)
{
    std::string name;
    if (!field(r, 16, 24, "cm_ExChrPathData", &name))
        return 1;
    uint32_t ch = figureNamed(name);
    if (!ch) {
        ex_Refuse("cm_ExChrPathData", "no figure", 0);
        return 1;
    }
    const int32_t index = cm_I32(r, 40), count = cm_I32(r, 44);
    if (ch_ModelHooks.writePathData) {
        // Index, count and cells come from a peer: the character module checks them
        // against the running walk before it writes.
        const uint8_t points[4] = {cm_U8(r, 48), cm_U8(r, 49), cm_U8(r, 50), cm_U8(r, 51)};
        switch (ch_ModelHooks.writePathData(ch, index, count, points)) {
        case 1: return ex_Ok(st);
        case 2: return ex_Ok(st);   // this machine's own path, back from the server
        case 0: ex_Refuse("cm_ExChrPathData", "no waypoint walk running", 0); return 1;
        case -1: ex_Refuse("cm_ExChrPathData", "waypoint index", index); return 1;
        default: ex_Refuse("cm_ExChrPathData", "waypoint cell off the walk grid", index); return 1;
        }
    }
    // Without the writing hook the same checks are made here. The waypoint buffer belongs to a
    // running waypoint walk, so it must not be touched during another action.
    if (!ch_ModelHooks.runningAction || ch_ModelHooks.runningAction(ch) != CH_ACT_WALKPATH) {
        ex_Refuse("cm_ExChrPathData", "no waypoint walk running", 0);
        return 1;
    }
    int capacity = 0;
    uint8_t* points = ch_ModelHooks.waypoints ? ch_ModelHooks.waypoints(ch, &capacity) : nullptr;
    if (!points)
        return ex_Ok(st);
    // Index and count become array positions below, so the count must be within 0 to capacity and
    // the index below the count. A count of 0 is therefore refused through the index test.
    if (count < 0 || count > capacity || index < 0 || index >= count) {
        ex_Refuse("cm_ExChrPathData", index < 0 || index >= count ? "waypoint index" : "waypoint count",
                  index < 0 || index >= count ? index : count);
        return 1;
    }
    if (ch_ModelHooks.setWaypointCount)
        ch_ModelHooks.setWaypointCount(ch, count);
    // A record brings two cells of two bytes each. With count 5 and index 2 they go to points[4]
    // to points[7]; with index 4 the loop ends after points[8] and points[9], because cell 5 is
    // past the count.
    for (int k = 0; k < 2 && index + k < count; k++) {
        points[2 * (index + k)] = cm_U8(r, 48 + 2 * k);
        points[2 * (index + k) + 1] = cm_U8(r, 49 + 2 * k);
    }
    return ex_Ok(st);
}

int cm_ExChrDelete(cm_Command* r, cm_CmdStatus* st)
{
    Spieler* s = gm_GetSpieler(cm_I32(r, 16));
    if (!s || !s->hFigur)
        return 1;
    if (ch_ModelHooks.destroy)
        ch_ModelHooks.destroy(s->hFigur);
    // The handle is cleared with the figure, so a second delete is refused above instead of
    // destroying a stale handle.
    s->hFigur = 0;
    return ex_Ok(st);
}
