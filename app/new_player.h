// The new player's data, made by the new-game screens and read by the session start.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
struct NewPlayerRecord {
    uint8_t fatherProfession;   // profession code, 0 none
    uint8_t motherProfession;
    uint8_t age;                // 0 until the player form is done, then 18
    uint8_t profession;
    int32_t crest;              // graphic 1434..1441; an index 0..7 after the lobby
    uint8_t sex;                // 0 male, 1 female
    uint8_t faith;
    char firstName[32];
    char familyName[32];
    int32_t mission;            // 0 free play
    uint8_t talents[5];
    char model[43];             // empty when only a profession was chosen
    int32_t headIcons[3];       // [2] is the head icon
};
#pragma pack(pop)

// Cleared whole by the main menu.
extern NewPlayerRecord main_NewPlayer;
