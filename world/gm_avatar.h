// The 32 built-in character presets that new computer-run rivals (kind 16) take, their
// savegame section, and the score of the human players.
#pragma once
#include <cstdint>

struct VfsFile;

enum : int { GM_AVATARE = 32 };

struct GmAvatarPreset {
    int32_t id;                 // four characters, the first in the most significant byte
    char vorname[16];
    char name[16];
    uint8_t attribut[5];
    float profil[14][3];        // value, value x 0.001, weight
    uint8_t beruf;
    uint8_t geschlecht;
    uint8_t glaube;
    char modell[27];            // names stay within 24 bytes (the person record's field)
    uint8_t benutzt;
};

// The preset table in its fixed order.
GmAvatarPreset* gm_Avatare();
// A free preset, now marked used (from rnd_Int (32) on, in order); null when all are
// taken. gm_Hooks.freierAvatar hands it to gm_NewSpieler.
const GmAvatarPreset* gm_PickFreeAvatar();
// Every used flag cleared: called on every machine when a new game starts, so that all
// machines pick alike.
void gm_ClearAvatare();
// Section of the savegame: the count (32) and per preset its identifier and used flag.
int gm_WriteAvatare(VfsFile* file);
// Reads the section whole before it changes anything; 0 on a short or failed read.
int gm_ReadAvatare(VfsFile* file);
// Registers the free-avatar hook and the savegame section (called when the model opens).
void gm_OpenAvatare();

struct SpielerPunkte {
    uint16_t person;
    int32_t vermoegen;
    float trend;
    float stand;
    float amt;
    float gunst;
    float talente;
    float summe;
    int32_t punkte;
};
// The score of the human players (kinds 5 to 7, at most 8), in table order.
void gm_CalcSpielerPunkte(int32_t* count, SpielerPunkte rows[8]);
