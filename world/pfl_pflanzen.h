// Plants on plantation buildings: the plant prototypes and the 64 plant slots of a
// building's plant map (1536 bytes), set and searched by grid cell.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct PflanzenSlot {
    int32_t id;         // from the plant identifier counter when first used
    int32_t gebaeude;   // identifier of the building
    uint8_t x, y;       // centre cell
    uint16_t pflanze;   // plant id, 0 none
    uint8_t groesse;    // the prototype's size, 0 without one
    uint8_t stufe;      // growth stage; 255 free
    uint8_t frei14[2];
    int32_t claim;      // who claimed it for felling, -1 none
    uint32_t hModell;   // 3D group (3D engine handle, this machine only)
};
#pragma pack(pop)
static_assert(sizeof(PflanzenSlot) == 24 && offsetof(PflanzenSlot, claim) == 16);

struct PflanzenProt {
    uint16_t id;
    char name[64];
    uint8_t groesse;
    uint8_t stufenProModell;
    uint8_t letzteStufe;
};

enum : int { PFL_SLOTS = 64 };

// The plant identifier counter (not saved; set by command 44 in a network game).
extern int32_t pfl_NaechsteId;

const PflanzenProt* pfl_GetPrototype(int pflanze);
// The slots of a building's plant map (null without one).
PflanzenSlot* pfl_Slots(uint8_t* karte);
PflanzenSlot* pfl_FindSlotByPos(PflanzenSlot* slots, int x, int y);
PflanzenSlot* pfl_FindSlotCovering(PflanzenSlot* slots, int x, int y);
int pfl_CanPlant(PflanzenSlot* slots, int x, int y, int size);
PflanzenSlot* pfl_SetPflanze(PflanzenSlot* slots, int x, int y, int pflanze, int gefaellt);
// init_SetPflanzenMap: the slot's model from "vegetation/*pfl_<name>_0<n>[_FALL].ogr".
void init_SetPflanzenMap(PflanzenSlot* slot, int gefaellt);
// Removes the slot's model.
void pfl_RemoveModel(PflanzenSlot* slot);
// The used slot whose model is the 3D node, or with the identifier; null when none.
PflanzenSlot* pfl_FindSlotByObjekt(PflanzenSlot* slots, uint32_t node);
PflanzenSlot* pfl_FindSlot(PflanzenSlot* slots, int32_t id);
// One round of growth in the model alone: every used slot with a prototype grows a
// stage up to its last one. Every machine grows alike, with or without the scene.
void pfl_GrowPflanzen(PflanzenSlot* slots);
// The round's growth where the interior scene is current: the models removed, the
// stages grown, the models shown again.
void pfl_UpdatePflanzen(PflanzenSlot* slots);
// Shows (loading what is missing) or hides the models of all used slots.
void pfl_ShowPflanzen(PflanzenSlot* slots);
void pfl_HidePflanzen(PflanzenSlot* slots);
// The round end: every plantation grows; its models are refreshed only where its
// interior scene can be made ready.
void pfl_PflanzenRunde();
// After a load: the counter is raised past the identifiers of the loaded slots.
void pfl_RaiseNaechsteId(const PflanzenSlot* slots);
