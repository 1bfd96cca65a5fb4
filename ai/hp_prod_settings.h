// The workshops' production settings: one record per building (products and
// shares, the record's generator state, the price factor), kept in list order
// (newest first), with their savegame section.
#pragma once
#include <cstdint>
#include <vector>

struct GebaeudeInst;
struct VfsFile;

enum : int { HP_SLOTS = 7, HP_RECORD_BYTES = 47, HP_ROW = 10 };

struct HpSlot {
    int32_t goods;      // 0 empty
    uint8_t share;      // percent
    uint8_t locked;     // not saved
};

struct HpProdSetting {
    int32_t building;   // identifier; -1 in a blank record
    uint32_t generator;
    uint8_t rotation;   // not saved
    HpSlot slot[HP_SLOTS];
    float priceFactor;
};

// The list, head first.
extern std::vector<HpProdSetting> hp_ProdSettings;

void hp_FreeProdSettings();
// The record of a building identifier, or null.
HpProdSetting* hp_GetProdSetting(int32_t building);
// Its slots, or null.
HpSlot* hp_FindProdSetting(int32_t building);
// The building's record, created when its prototype has a product row (seeded from
// the building's identifier); its slots, or null without a row.
HpSlot* hp_AddProdSetting(GebaeudeInst* building);
// 0 when removed, -1 when there was none.
int hp_RemoveProdSetting(int32_t building);
// The ten goods (0 none) the building's prototype offers, or null.
const uint16_t* hp_GetProductRow(const GebaeudeInst* building);
// Puts the row's goods missing from the record into free slots (share 14) and brings
// the shares of the used slots to 100.
void hp_AddProducts(const GebaeudeInst* building, HpProdSetting* record);
void hp_RefreshProducts(const GebaeudeInst* building);
// Sets one unlocked product's share and moves the difference across the others.
void hp_SetProdAnteil(const GebaeudeInst* building, int goods, int share);
// A goods drawn by the shares with the record's generator; 0 none.
int hp_ChooseProduct(const GebaeudeInst* building);
// The record generator's next value 0 .. 32766/32767.
float hp_NextRandom(HpProdSetting* record);
float hp_GetPriceFactor(const GebaeudeInst* building);
void hp_SetPriceFactor(const GebaeudeInst* building, float factor);
int hp_SaveProdSettings(VfsFile* file);
// A failed read frees the whole list and gives 0.
int hp_LoadProdSetting(VfsFile* file);
int hp_CheckProdSettings(VfsFile* file);
void hp_InstallSaveSection();
void hp_RemoveSaveSection();
