// The workshops' production settings: one record per building (products and
// shares, the record's generator state, the price factor), kept in list order
// (newest first), with their savegame section.
#pragma once
#include <cstdint>
#include <vector>

struct VfsFile;

enum : int { HP_SLOTS = 7, HP_RECORD_BYTES = 47 };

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
int hp_SaveProdSettings(VfsFile* file);
// A failed read frees the whole list and gives 0.
int hp_LoadProdSetting(VfsFile* file);
int hp_CheckProdSettings(VfsFile* file);
void hp_InstallSaveSection();
void hp_RemoveSaveSection();
