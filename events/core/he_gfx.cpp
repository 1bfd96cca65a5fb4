// Event icons over scene nodes: the 64 slots, the choice of icon by event type,
// making, arranging and freeing the icon objects in the town universe.
#include "events/core/he_gfx.h"

#include <cmath>
#include <cstring>

#include "events/hooks/opt_event_hooks.h"
#include "events/core/he_pool.h"
#include "events/hooks/d3_event_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/gm_spieler.h"

namespace {

// A slot is free when its event is null. The link is held on both sides, as event and serial here
// and as gfxInfo in the event, so code that takes or frees a slot must change both together.
HeGfxInfo s_slots[HE_GFX_SLOTS] = {};
bool s_cleared;

const D3EventHooks& d3() { return d3_EventHooks; }

bool showGebInfo()
{
    return opt_EventHooks.showGebInfo ? opt_EventHooks.showGebInfo() != 0 : true;
}

void clearSlot(HeGfxInfo& s)
{
    s.serial = -1;
    s.event = nullptr;
    s.parent = 0;
    s.node = 0;
}

void ensureCleared()
{
    // Zeroed static storage would leave serial at 0 instead of the -1 of a freed slot. The flag
    // makes this run once, so later calls don't wipe slots that are in use.
    if (!s_cleared) {
        for (HeGfxInfo& s : s_slots)
            clearSlot(s);
        s_cleared = true;
    }
}

uint32_t buildingNode(int32_t id)
{
    // An id of -1 or an unknown building gives node 0, which he_GfxFor turns into "no icon".
    const GebaeudeInst* g = id != -1 ? gm_GetGebaeude(id) : nullptr;
    return g ? g->hNode : 0;
}

bool isCurrentPlayer(uint16_t index)
{
    // The first test matters when there is no current player: without it an event that has no
    // person would match, as both sides would hold GM_NO_SPIELER.
    return index != GM_NO_SPIELER && index == AktSpieler;
}

bool townCurrent()
{
    // Named objects are looked up in the current universe, so he_GfxFor asks this before it calls
    // townObject.
    return d3().currentUniverse && d3().currentUniverse() == 0;
}

uint32_t townObject(const char* name)
{
    return d3().findByName ? d3().findByName(name) : 0;
}

int universeSwitch()
{
    // Gives back the index that was current before, to be handed to universeBack. Without the hook
    // it is -1, and universeBack then does nothing.
    return d3().selectUniverse ? d3().selectUniverse(0) : -1;
}

void universeBack(int previous)
{
    if (previous >= 0 && previous != 0 && d3().selectUniverse)
        d3().selectUniverse(previous);
}

D3IconLook iconLook()
{
    // The binding ORs setFlags3 into the object's flags and masks the two clearFlags values out of
    // theirs; the other fields are passed on as they are.
    D3IconLook l{};
    l.setFlags3 = 0x03;
    l.clearFlags1 = 0x80;
    l.clearFlags4 = 0x01;
    l.renderSetting = 5;
    l.alpha = 0x10080;
    l.colour[0] = 192;
    l.colour[1] = 160;
    l.colour[2] = 128;
    l.animFlags[0] = 0;
    l.animFlags[1] = 0;
    l.animFlags[2] = 2;
    l.animMode = 2;
    l.animTicks = 2240;
    // In radians this is 32 whole turns, so the end angle looks like the start and the repeat
    // shows no jump; 2240 ticks over 32 turns make 70 ticks a turn.
    l.animAngle = 201.06194f;       // 64 pi
    return l;
}

}  // namespace

const HeGfxInfo* he_GfxSlot(int slot)
{
    ensureCleared();
    return slot >= 0 && slot < HE_GFX_SLOTS ? &s_slots[slot] : nullptr;
}

void he_ClearGfxInfos()
{
    // Only forgets the slots: the icon nodes stay in the scene and the events keep their gfxInfo,
    // unlike with he_FreeGfxInfo.
    for (HeGfxInfo& s : s_slots)
        clearSlot(s);
    s_cleared = true;
}

bool he_GfxFor(const HeEvent* e, const char** model, uint32_t* parent)
{
    *model = nullptr;
    *parent = 0;
    // The word of the type data that names the building differs by type. A case may set the model
    // and still find no node, so the result at the end needs both.
    switch (e->type) {
    case 2: *model = "he_plus_hammer"; *parent = buildingNode(e->value); break;
    case 4:
        if (isCurrentPlayer(e->personIndex) && he_DataWord(e, 7) != 0) {
            *model = "he_ausrufezeichen";
            *parent = buildingNode(he_DataWord(e, 4));
        }
        break;
    case 26: *model = "he_schlaege"; *parent = buildingNode(he_DataWord(e, 9)); break;
    case 27: *model = "he_muenze"; *parent = buildingNode(he_DataWord(e, 0)); break;
    case 28: *model = "he_hammer_gold"; *parent = buildingNode(he_DataWord(e, 0)); break;
    case 30: *model = "he_saege_hammer_gold"; *parent = buildingNode(he_DataWord(e, 0)); break;
    case 31: *model = "he_plus_hammer"; *parent = buildingNode(he_DataWord(e, 0)); break;
    case 53: {
        // The data word holds a person's id, while AktSpieler is an index, so the person is looked
        // up first.
        const Spieler* s = gm_GetSpieler(he_DataWord(e, 4));
        if (s && isCurrentPlayer(s->index) && townCurrent()) {
            *model = "he_ausrufezeichen";
            *parent = townObject("ob_SCHWARZES_BRETT");
        }
        break;
    }
    case 64:
        if (isCurrentPlayer(e->personIndex)) {
            *model = "he_fernglas";
            *parent = buildingNode(he_DataWord(e, 0));
        }
        break;
    case 107: {
        const Spieler* cur = AktSpieler != GM_NO_SPIELER ? gm_SpielerAt(AktSpieler) : nullptr;
        if (e->state == 2 && townCurrent() && cur && !(cur->stateFlags & 0x20000)) {
            *model = "he_ausrufezeichen";
            *parent = townObject("ob_TRIBUENE");
        }
        break;
    }
    default: break;
    }
    return *model && *parent;
}

void he_UpdateGfxInfo(HeEvent* e)
{
    ensureCleared();
    // A gfxInfo of 0 or more means the event has its icon already, so repeated calls make no
    // second one. An event that finds no parent now keeps a negative gfxInfo and is tried again at
    // the next call.
    if (!e || e->type == 0 || !showGebInfo() || e->gfxInfo >= 0)
        return;
    const char* model;
    uint32_t parent;
    if (he_GfxFor(e, &model, &parent))
        he_CreateGfxInfo(e, model, parent);
}

void he_CreateGfxInfo(HeEvent* e, const char* model, uint32_t parent)
{
    ensureCleared();
    if (!e || !showGebInfo() || !d3().isLive)
        return;
    int slot = -1;
    for (int i = 0; i < HE_GFX_SLOTS; ++i)
        if (!s_slots[i].event) {
            slot = i;
            break;
        }
    // With all 64 slots taken the event goes without an icon, and its gfxInfo stays untouched.
    if (slot < 0)
        return;
    // The parent is checked and the icon made in the current universe, so the town must be
    // selected before both and the earlier universe restored afterwards, whether or not the parent
    // is live.
    int previous = universeSwitch();
    if (d3().isLive(parent, 0x40)) {
        HeGfxInfo& s = s_slots[slot];
        // The slot is filled before the node is made, because he_ArrangeGfxInfo counts only slots
        // with event, parent and node set and must include the new icon.
        s.event = e;
        s.serial = e->serial;
        s.parent = parent;
        e->gfxInfo = slot;
        he_CreateGfxInfoNode(slot, model, parent);
    }
    universeBack(previous);
}

uint32_t he_CreateGfxInfoNode(int slot, const char* model, uint32_t parent)
{
    if (slot < 0 || slot >= HE_GFX_SLOTS || !d3().createIcon || !d3().worldPosition)
        return 0;
    float pos[3] = {0, 0, 0};
    if (!d3().worldPosition(parent, pos))
        return 0;
    float lo = 0, hi = 0;
    if (d3().heightRange && d3().heightRange(parent, &lo, &hi))
        pos[1] = hi;
    const D3IconLook look = iconLook();
    uint32_t node = d3().createIcon(model, pos, &look);
    // Must be stored before the arranging, which then moves the new icon and its neighbours to
    // their final places.
    s_slots[slot].node = node;
    he_ArrangeGfxInfo(parent);
    return node;
}

void he_ArrangeGfxInfo(uint32_t parent)
{
    if (!parent || !d3().worldPosition || !d3().setPosition)
        return;
    // Up to 32 icons over one node are arranged; further ones stay where they are.
    int slots[32];
    int n = 0;
    for (int i = 0; i < HE_GFX_SLOTS && n < 32; ++i)
        if (s_slots[i].event && s_slots[i].parent == parent && s_slots[i].node)
            slots[n++] = i;
    if (n == 0)
        return;
    float base[3];
    if (!d3().worldPosition(parent, base))
        return;
    // Without a height range the icons stand at the parent's own height.
    float lo = 0, top = base[1];
    if (d3().heightRange)
        d3().heightRange(parent, &lo, &top);
    const float radius = n == 1 ? 0.0f : float(HE_GFX_RADIUS);
    const double pi = 3.14159265358979323846;
    for (int j = 0; j < n; ++j) {
        // With four icons the angles are 0, 90, 180 and 270 degrees, giving x/z offsets of
        // (0,100), (100,0), (0,-100) and (-100,0).
        const double angle = double(j) * 2.0 * pi / double(n);
        float ilo = 0, ihi = 0;
        float half = 0;
        // Raised by half its own height: over a top of 500 an icon 40 high is placed at 520.
        if (d3().heightRange && d3().heightRange(s_slots[slots[j]].node, &ilo, &ihi))
            half = (ihi - ilo) * 0.5f;
        const float p[3] = {base[0] + float(std::sin(angle)) * radius, top + half,
                            base[2] + float(std::cos(angle)) * radius};
        d3().setPosition(s_slots[slots[j]].node, p);
    }
}

void he_CheckGfxInfos()
{
    ensureCleared();
    const bool on = showGebInfo();
    for (int i = 0; i < HE_GFX_SLOTS; ++i) {
        HeGfxInfo& s = s_slots[i];
        if (!s.event)
            continue;
        // The serial tells an event from a later one that reuses the same record. With the option
        // off every icon goes.
        if (!on || s.event->type == 0 || s.event->serial != s.serial)
            he_FreeGfxInfo(i);
    }
}

void he_FreeGfxInfo(int slot)
{
    if (slot < 0 || slot >= HE_GFX_SLOTS)
        return;
    HeGfxInfo& s = s_slots[slot];
    if (s.node) {
        int previous = universeSwitch();
        const uint32_t parent = s.parent;
        const uint32_t node = s.node;
        // Cleared before the arranging so that the leaving icon is no longer counted: of three
        // icons 120 degrees apart, the two that remain move to 180 degrees.
        s.parent = 0;
        s.node = 0;
        if (d3().isLive && d3().isLive(parent, 0x1C0))
            he_ArrangeGfxInfo(parent);
        if (d3().removeNode)
            d3().removeNode(node);
        universeBack(previous);
    }
    HeEvent* e = s.event;
    // The record may have ended or hold another event by now. Only the event this icon was made
    // for, and only if it still points at this slot, loses its link.
    if (e && e->type != 0 && e->serial == s.serial && e->gfxInfo == slot)
        e->gfxInfo = -1;
    clearSlot(s);
}

void he_FreeGfxInfosOf(uint32_t parent)
{
    ensureCleared();
    if (!parent)
        return;
    for (int i = 0; i < HE_GFX_SLOTS; ++i)
        if (s_slots[i].event && s_slots[i].parent == parent)
            he_FreeGfxInfo(i);
}

void he_ShowGfxInfosOf(uint32_t parent, int on)
{
    ensureCleared();
    for (const HeGfxInfo& s : s_slots)
        if (s.event && s.parent == parent && s.node && d3().show)
            d3().show(s.node, on);
}
