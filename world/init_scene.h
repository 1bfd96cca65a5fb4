// Interior scenes: one universe per building category and one per object prototype,
// loaded on first need or reserved early and loaded when first entered.
#pragma once
#include <cstddef>
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;

enum : int { INIT_GEB_SZENEN = 64 };

// Universe of each object prototype's and each building category's interior (-1 none).
extern int8_t init_ObjektSzene[732];
extern int8_t init_GebaeudeSzene[INIT_GEB_SZENEN];
// The current location: the building and the object shown (-1 none).
extern int32_t init_OrtGebaeude;
extern int32_t init_OrtObjekt;

void init_ResetUniverses();
void init_FreeScenes();
int init_GetLocationName(int gebProt, char* out, size_t outSize);
void init_LoadObjektScene(int objektProt);
void init_LoadGebaeudeScene(int gebProt);
int init_EnsureObjectScene(ObjektInst* obj);
int init_EnsureBuildingScene(GebaeudeInst* building);
int init_EnsureGroup11Scene();
// The loaded interior universe of a building, else -1 (the model's hook).
int init_InnenUniversum(GebaeudeInst* building);
// Registers the model hook of the interiors.
void init_OpenScenes();
