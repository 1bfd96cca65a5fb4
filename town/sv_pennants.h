// The pennants of human players' buildings in the owner's coat of arms, the arms on
// their carts and the chimney smoke of producing workshops.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct D3SceneObject;

enum { SV_PENNANTS_PER_CALL = 32, SV_ARMS_SETS = 102, SV_ARMS_FIRST = 1433 };

// Pennants on every "dummy_FAHNE" below the building's node (human owners only).
void sv_CreatePennants(GebaeudeInst* building);
// Removes the pennants below a node, 32 a round until none is left; their number.
int sv_RemovePennantsOfNode(D3SceneObject* node);
int sv_RemovePennants(GebaeudeInst* building);
// After a load: the other human players' buildings get their pennants anew.
void sv_RenewOtherPennants();
// At the turn's start: human owners' buildings without pennants get them.
void sv_EnsurePennants();
// The person's chosen coat of arms onto his pennants and carts.
void sv_ApplyWappen(int32_t personIndex);
// Starts or stops the building's chimney smoke by its producing workers.
void sv_StartSmoke(GebaeudeInst* building);
// The building's scene node, null none.
D3SceneObject* sv_BuildingNode(const GebaeudeInst* building);
void sv_InstallPennantHooks();
