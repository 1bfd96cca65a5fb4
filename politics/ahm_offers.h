// The alchemist offers' deck (positions in the name lists, the deal index,
// the shuffle seed and three offers) and its savegame section.
#pragma once
#include <cstdint>

struct VfsFile;

enum : int { AHM_OFFERS = 3, AHM_OFFERS_BYTES = 85 };

struct AhmOffer {
    int32_t taken;
    int32_t firstName, familyName;
    uint8_t skills[4];
    uint8_t age;
    int32_t recipe;
};

struct AhmOfferDeck {
    int32_t firstPos, firstStride;
    int32_t familyPos, familyStride;
    int32_t deal;
    uint16_t seed;
    AhmOffer offer[AHM_OFFERS];
};

extern AhmOfferDeck ahm_Offers;

// Called after a load with the read seed; null until the alchemy tables shuffle.
extern void (*ahm_ReshuffleHook)();

int ahm_fio_SaveAngebote(VfsFile* file);
// 0 on a cut section; the deck stays then.
int ahm_fio_LoadAngebote(VfsFile* file);
int ahm_fio_CheckAngebote(VfsFile* file);
void ahm_InstallSaveSection();
void ahm_RemoveSaveSection();
