// Plants on plantation buildings: prototypes and the plant map's slots.
#include "world/pfl_pflanzen.h"

#include <cstdio>
#include <cstdlib>

#include "base/error.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/init_city.h"
#include "world/init_scene.h"

// Identifier for the next new slot, counted up by pfl_SetPflanze(). Where slots already carry
// identifiers, pfl_RaiseNaechsteId() must lift it above them, or two plants could share one.
int32_t pfl_NaechsteId;

namespace {

const PflanzenProt kProts[] = {
    {439, "TANNE", 3, 1, 4},
    {440, "BUCHE", 5, 1, 4},
    {441, "EICHE", 5, 2, 8},
    {0, "", 0, 0, 0},
};

// 255 marks an empty slot, whatever its other fields hold. A zeroed slot counts as used, so a new
// map needs 255 in every stufe.
bool used(const PflanzenSlot& s)
{
    return s.stufe != 255;
}

}  // namespace

const PflanzenProt* pfl_GetPrototype(int pflanze)
{
    for (const PflanzenProt* p = kProts; p->id; p++)
        if (p->id == pflanze)
            return p;
    return nullptr;
}

PflanzenSlot* pfl_Slots(uint8_t* karte)
{
    return reinterpret_cast<PflanzenSlot*>(karte);
}

PflanzenSlot* pfl_FindSlotByPos(PflanzenSlot* slots, int x, int y)
{
    for (int i = 0; slots && i < PFL_SLOTS; i++)
        if (used(slots[i]) && slots[i].x == x && slots[i].y == y)
            return &slots[i];
    return nullptr;
}

PflanzenSlot* pfl_FindSlotCovering(PflanzenSlot* slots, int x, int y)
{
    for (int i = 0; slots && i < PFL_SLOTS; i++) {
        const PflanzenSlot& s = slots[i];
        // Rounded down: size 3 reaches 1 cell to each side, size 5 reaches 2, and size 0 covers
        // just its own cell.
        int half = s.groesse / 2;
        if (used(s) && std::abs(x - s.x) <= half && std::abs(y - s.y) <= half)
            return &slots[i];
    }
    return nullptr;
}

// Needs a free slot, an unused centre and no overlap of the squares. A plant of size 3 at x 10
// tests 9 to 11, so two of that size in one row need centres 3 apart. The centre test also serves
// size 0, for which the cell loops do not run.
int pfl_CanPlant(PflanzenSlot* slots, int x, int y, int size)
{
    if (!slots)
        return 0;
    bool free = false;
    for (int i = 0; i < PFL_SLOTS; i++) {
        if (!used(slots[i]))
            free = true;
        else if (slots[i].x == x && slots[i].y == y)
            return 0;
    }
    if (!free)
        return 0;
    for (int i = 0; i < size; i++)
        for (int j = 0; j < size; j++)
            if (pfl_FindSlotCovering(slots, x + j - size / 2, y + i - size / 2))
                return 0;
    return 1;
}

// The handle is dropped even without a hook, as pfl_ShowPflanzen() loads a model only where it is
// 0.
void pfl_RemoveModel(PflanzenSlot* s)
{
    if (s && s->hModell && d3_ModelHooks.removeNode)
        d3_ModelHooks.removeNode(s->hModell);
    if (s)
        s->hModell = 0;
}

// Overwrites hModell, so the caller must have removed an earlier model. A plant without a
// prototype is left alone.
void init_SetPflanzenMap(PflanzenSlot* s, int gefaellt)
{
    const PflanzenProt* p = s ? pfl_GetPrototype(s->pflanze) : nullptr;
    if (!p || !d3_ModelHooks.loadGroup)
        return;
    // Several stages can share a model, and model numbers begin at 1: with 2 stages per model,
    // stages 1 to 3 show model 1, stage 4 model 2 and stage 8 model 4.
    int per = p->stufenProModell ? p->stufenProModell : 1;
    int model = s->stufe / per;
    if (model < 1)
        model = 1;
    char path[256];
    std::snprintf(path, sizeof path, gefaellt ? "%svegetation/*pfl_%s_0%i_FALL.ogr" : "%svegetation/*pfl_%s_0%i.ogr",
                  init_GetGfxPath().c_str(), p->name, model);
    s->hModell = d3_ModelHooks.loadGroup(path);
    if (!s->hModell) {
        char text[320];
        std::snprintf(text, sizeof text, "init_SetPflanzenMap(): Could not load 3D-Objekt-roup '%s'...", path);
        err_Message(text);
        return;
    }
    if (d3_ModelHooks.nodeName && d3_ModelHooks.setNodeName) {
        char name[128];
        const char* old = d3_ModelHooks.nodeName(s->hModell);
        std::snprintf(name, sizeof name, "%s_ID%i", old ? old : "", int(s->id));
        d3_ModelHooks.setNodeName(s->hModell, name);
    }
    if (d3_ModelHooks.setClassValue)
        d3_ModelHooks.setClassValue(s->hModell, 1);
    float pos[3], dir[3] = {0.0f, 0.0f, 1.0f};
    // Only the position is meant to change: setTransform takes both, so the direction is read back
    // from the model first. Without a floor point the model stays where it was loaded.
    if (d3_ModelHooks.floorCellPoint && d3_ModelHooks.setTransform && d3_ModelHooks.floorCellPoint(s->x, s->y, pos)) {
        float old[3];
        if (d3_ModelHooks.transform)
            d3_ModelHooks.transform(s->hModell, old, dir);
        d3_ModelHooks.setTransform(s->hModell, pos, dir);
    }
}

// Slots without a model hold 0, so node 0 has to find nothing.
PflanzenSlot* pfl_FindSlotByObjekt(PflanzenSlot* slots, uint32_t node)
{
    for (int i = 0; slots && node && i < PFL_SLOTS; i++)
        if (used(slots[i]) && slots[i].hModell == node)
            return &slots[i];
    return nullptr;
}

PflanzenSlot* pfl_FindSlot(PflanzenSlot* slots, int32_t id)
{
    for (int i = 0; slots && i < PFL_SLOTS; i++)
        if (used(slots[i]) && slots[i].id == id)
            return &slots[i];
    return nullptr;
}

void pfl_GrowPflanzen(PflanzenSlot* slots)
{
    for (int i = 0; slots && i < PFL_SLOTS; i++) {
        PflanzenSlot& s = slots[i];
        const PflanzenProt* p = used(s) ? pfl_GetPrototype(s.pflanze) : nullptr;
        if (p && s.stufe < p->letzteStufe)
            s.stufe++;
    }
}

// The old models must go first: pfl_ShowPflanzen() keeps a model that is there, and the plants
// would go on showing their old stage.
void pfl_UpdatePflanzen(PflanzenSlot* slots)
{
    for (int i = 0; slots && i < PFL_SLOTS; i++)
        if (used(slots[i]))
            pfl_RemoveModel(&slots[i]);
    pfl_GrowPflanzen(slots);
    pfl_ShowPflanzen(slots);
}

void pfl_ShowPflanzen(PflanzenSlot* slots)
{
    for (int i = 0; slots && i < PFL_SLOTS; i++) {
        PflanzenSlot& s = slots[i];
        if (!used(s))
            continue;
        if (!s.hModell)
            init_SetPflanzenMap(&s, 0);
        if (s.hModell && d3_ModelHooks.showTree)
            d3_ModelHooks.showTree(s.hModell, 1);
    }
}

void pfl_HidePflanzen(PflanzenSlot* slots)
{
    for (int i = 0; slots && i < PFL_SLOTS; i++)
        if (used(slots[i]) && slots[i].hModell && d3_ModelHooks.showTree)
            d3_ModelHooks.showTree(slots[i].hModell, 0);
}

void pfl_PflanzenRunde()
{
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; i++) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        PflanzenSlot* slots = g->prot == 30 ? pfl_Slots(gm_GetPflanzenKarte(g)) : nullptr;
        if (!slots)
            continue;
        const int u = d3_ModelHooks.selectUniverse ? init_EnsureBuildingScene(g) : -1;
        // Without a usable scene only the stages advance, so growth does not depend on which
        // scenes can be shown.
        if (u < 0 || (d3_ModelHooks.isReserved && d3_ModelHooks.isReserved(u))) {
            pfl_GrowPflanzen(slots);
            continue;
        }
        // The building's universe is selected just for the model swap; the earlier one is put back
        // for the caller.
        const int previous = d3_ModelHooks.selectUniverse(u, 0);
        pfl_UpdatePflanzen(slots);
        d3_ModelHooks.selectUniverse(previous, 0);
    }
}

// A next value of 5 and a used slot with id 9 give 10. INT32_MAX is left out because adding 1
// would overflow.
void pfl_RaiseNaechsteId(const PflanzenSlot* slots)
{
    for (int i = 0; slots && i < PFL_SLOTS; i++)
        if (slots[i].stufe != 255 && slots[i].id >= pfl_NaechsteId && slots[i].id < INT32_MAX)
            pfl_NaechsteId = slots[i].id + 1;
}

// Returns null when no slot stands at the position and none is free. Pflanze 0 without gefaellt
// clears the position, and the slot returned is then an unused one.
PflanzenSlot* pfl_SetPflanze(PflanzenSlot* slots, int x, int y, int pflanze, int gefaellt)
{
    if (!slots)
        return nullptr;
    const PflanzenProt* p = pfl_GetPrototype(pflanze);
    PflanzenSlot* s = pfl_FindSlotByPos(slots, x, y);
    if (!s) {
        for (int i = 0; i < PFL_SLOTS && !s; i++)
            if (!used(slots[i]))
                s = &slots[i];
        if (!s)
            return nullptr;
        s->id = pfl_NaechsteId++;
        s->claim = -1;
        s->stufe = 0;
    }
    // Set before any model is loaded, as init_SetPflanzenMap() picks the file by it.
    s->pflanze = static_cast<uint16_t>(pflanze);
    if (gefaellt) {
        pfl_RemoveModel(s);
        init_SetPflanzenMap(s, 1);
    } else {
        s->claim = -1;
        // Planting loads no model itself; pfl_ShowPflanzen() does so later where hModell is 0.
        if (pflanze != 0) {
            s->stufe = 1;
        } else {
            s->stufe = 255;
            pfl_RemoveModel(s);
        }
    }
    s->x = static_cast<uint8_t>(x);
    s->y = static_cast<uint8_t>(y);
    s->groesse = p ? p->groesse : 0;
    return s;
}
