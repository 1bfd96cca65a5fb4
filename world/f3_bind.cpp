// Binding of 3D scene nodes to object and building prototypes and instances.
#include "world/f3_bind.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "world/hooks/d3_model_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/init_city.h"

namespace {

// Ties scene nodes to prototypes through the node's name: the part before the first underscore
// picks the table, and the rest is looked up there without regard to case. f3_BindSceneNode does
// this for the other functions; f3_NameSceneNode writes such a name first and then binds, while
// f3_init binds first and then creates the building. The scene is reached through d3_ModelHooks,
// whose entries may be null. The prototype tables must be loaded beforehand, or the lookups find
// nothing.
int findObjekt(const std::string& name)
{
    if (!gm_ProtsLoaded())
        return -1;
    for (int i = 0; i < GM_MAX_OBJPROT; i++)
        if (lpObjektePROT[i].name[0] && name.size() < 32 && strcasecmp(lpObjektePROT[i].name, name.c_str()) == 0)
            return i;
    return -1;
}

int findGebaeude(const std::string& name)
{
    if (!gm_ProtsLoaded())
        return -1;
    // Index 0 is a valid hit, hence -1 for none. Empty rows are skipped, names of 32 or more
    // characters never match, and the first of two equal names wins.
    for (int i = 0; i < GM_MAX_GEBPROT; i++)
        if (lpGebaeudePROT[i].name[0] && name.size() < 32 &&
            strcasecmp(lpGebaeudePROT[i].name, name.c_str()) == 0)
            return i;
    return -1;
}

bool setBinding(uint32_t node, int kind, int prot)
{
    // The kind sits above the low 24 bits, which hold the prototype: a building of prototype 71
    // gives 0x02000047. f3_init takes the word apart the same way.
    if (d3_ModelHooks.setBinding)
        d3_ModelHooks.setBinding(node, (int32_t(kind) << 24) | (prot & 0xFFFFFF), static_cast<uint8_t>(kind));
    return true;
}

std::string lastPart(const char* name)
{
    const char* u = std::strrchr(name, '_');
    return u ? u + 1 : name;
}

} // namespace

int f3_BindSceneNode(uint32_t node)
{
    const char* name = d3_ModelHooks.nodeName ? d3_ModelHooks.nodeName(node) : nullptr;
    if (!node || !name)
        return 0;
    const char* u = std::strchr(name, '_');
    if (!u) {
        if (d3_ModelHooks.setBinding)
            d3_ModelHooks.setBinding(node, -1, 0);
        return 0;
    }
    std::string prefix(name, u);
    std::string rest(u + 1);
    // A single capital A to H after the last underscore is dropped before the lookup. In TISCH_B
    // the size is 7 and the underscore is at 5, so 7 - 5 = 2 and TISCH remains; a lower-case
    // letter would stay.
    size_t last = rest.rfind('_');
    if (last != std::string::npos && rest.size() - last == 2 && rest[last + 1] >= 'A' && rest[last + 1] <= 'H')
        rest.erase(last);
    // One extra character may stand before "ob", so "xob" counts as well.
    bool ob = strcasecmp(prefix.c_str(), "ob") == 0 || (prefix.size() == 3 && strcasecmp(prefix.c_str() + 1, "ob") == 0);
    if (ob) {
        int p = findObjekt(rest);
        if (p >= 0)
            return setBinding(node, F3_OBJEKT, p);
    } else if (strcasecmp(prefix.c_str(), "gb") == 0) {
        int p = findGebaeude(rest);
        if (p >= 0)
            return setBinding(node, F3_GEBAEUDE, p);
        // Tried only after the full name has failed, so a prototype with exactly that name takes
        // precedence over 71. Unlike the lookup, this test is case-sensitive.
        if (rest.find("KONTOR") != std::string::npos)
            return setBinding(node, F3_GEBAEUDE, 71);
    }
    // -1 replaces a binding left over from an earlier name.
    if (d3_ModelHooks.setBinding)
        d3_ModelHooks.setBinding(node, -1, 0);
    return 0;
}

int f3_NameSceneNode(uint32_t node, void* thing, int kind)
{
    if (!node || !thing)
        return 0;
    // Prefix, at most 32 characters and the terminator need 36 bytes.
    char name[40];
    int32_t id = -1;
    if (kind == F3_OBJEKT) {
        ObjektInst* o = static_cast<ObjektInst*>(thing);
        const ObjektProt* p = gm_ObjProt(o->prot);
        std::snprintf(name, sizeof name, "ob_%.32s", p ? p->name : "");
        if (d3_ModelHooks.setNodeName)
            d3_ModelHooks.setNodeName(node, name);
        if (d3_ModelHooks.setClass)
            d3_ModelHooks.setClass(node, 4, 4);
        id = o->id;
    } else if (kind == F3_GEBAEUDE) {
        GebaeudeInst* g = static_cast<GebaeudeInst*>(thing);
        const GebaeudeProt* p = gm_GebProt(g->prot);
        std::snprintf(name, sizeof name, "gb_%.32s", p ? p->name : "");
        if (d3_ModelHooks.setNodeName)
            d3_ModelHooks.setNodeName(node, name);
        g->hNode = node;
        if (p && p->kategorie == 10) {
            if (d3_ModelHooks.setClass)
                d3_ModelHooks.setClass(node, 0, 0);
        } else {
            if (d3_ModelHooks.setClass)
                d3_ModelHooks.setClass(node, 3, 3);
            if (d3_ModelHooks.nodeType && d3_ModelHooks.nodeType(node) == 1 && !(g->flags & 1) &&
                d3_ModelHooks.showTree)
                d3_ModelHooks.showTree(node, 1);
        }
        id = g->id;
    } else {
        return 0;
    }
    // Has to follow setNodeName, because binding reads the name back from the node. The identifier
    // is attached below even if no prototype matched.
    int r = f3_BindSceneNode(node);
    if (d3_ModelHooks.setBound)
        d3_ModelHooks.setBound(node, id);
    if (d3_ModelHooks.hasDrawing && d3_ModelHooks.hasDrawing(node) && d3_ModelHooks.setRemoveCallback)
        d3_ModelHooks.setRemoveCallback(node, init_OnNodeRemoved);
    return r;
}

int f3_init(uint32_t node)
{
    // Each path returns 1, so the result does not tell whether a building was made.
    if (!f3_BindSceneNode(node))
        return 1;
    int32_t b = d3_ModelHooks.binding ? d3_ModelHooks.binding(node) : -1;
    if (b == -1 || (b >> 24) != F3_GEBAEUDE)
        return 1;
    int type = d3_ModelHooks.nodeType ? d3_ModelHooks.nodeType(node) : 0;
    if (type == 0)
        return 1;
    int prot = b & 0xFFFFFF;
    GebaeudeInst* g = gm_NewGebaeude(prot, GM_NO_SPIELER);
    if (!g)
        return 1;
    if (prot == 71) {
        // The nodeName hook is present here, since f3_BindSceneNode returns 0 without it.
        std::string stadt = lastPart(d3_ModelHooks.nodeName(node));
        // Entry 0 is skipped and the first empty name ends the search. Without a match the
        // building is still kept, only without this city number and name.
        for (int d = 1; d < INIT_STAEDTE && CityTab[d].name[0]; d++)
            if (strcasecmp(stadt.c_str(), CityTab[d].name) == 0) {
                gm_SetI32(g, GEB_EXT, d);
                std::snprintf(g->name, sizeof g->name, "%.31s", CityTab[d].name);
                break;
            }
    }
    g->hNode = node;
    if (d3_ModelHooks.setBound)
        d3_ModelHooks.setBound(node, g->id);
    return 1;
}

int init_InheritUser(uint32_t node)
{
    if (!d3_ModelHooks.bound || !d3_ModelHooks.setBound || !d3_ModelHooks.nodeParent)
        return 1;
    // A node's own thing takes precedence over that of its ancestors.
    if (d3_ModelHooks.bound(node) != -1)
        return 1;
    for (uint32_t p = d3_ModelHooks.nodeParent(node); p; p = d3_ModelHooks.nodeParent(p)) {
        int32_t id = d3_ModelHooks.bound(p);
        if (id != -1) {
            d3_ModelHooks.setBound(node, id);
            break;
        }
    }
    return 1;
}

void init_OnNodeRemoved(uint32_t node)
{
    if (gm_Hooks.freeGfxInfos)
        gm_Hooks.freeGfxInfos(node);
    if (d3_ModelHooks.hasCluster && d3_ModelHooks.hasCluster() && d3_ModelHooks.clusterRemove)
        d3_ModelHooks.clusterRemove(node);
}
