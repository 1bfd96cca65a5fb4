// Seams between the core model and the model modules built on top of it (markets,
// scene binding, town buildings, residence rooms, person looks, avatars, cart routes)
// and the text resources. Each module sets its entry when it starts; a null entry
// gives the stated fallback.
#pragma once
#include "base/hook_slots.h"
#include <cstdint>

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

// The texts the model names things with.
enum GmTextGroup : int {
    GM_TXT_GEBAEUDE = 0,    // index = prototype * 14 + n: n 0 display name, 2-13 instance names
    GM_TXT_VORNAME_W = 1,   // 112 female first names
    GM_TXT_VORNAME_M = 2,   // 191 male first names
    GM_TXT_FAMILIE = 3,     // 149 family names
};

// A free avatar taken for a new person of kind 16.
struct GmAvatar {
    int32_t id;
    uint8_t beruf;
    uint8_t geschlecht;
    uint8_t glaube;
    char vorname[16];
    char name[16];
    char modell[24];
    int32_t kopfIcon;       // index of the model's head icon in the name list
    uint8_t attribut[5];
    float profil[14][3];
};

struct GmHooks {
    // Text of a group; null or empty when there is none. Fallback: no texts.
    const char* (*text)(int group, int index);
    // Goods prototypes of the current town's active market rows for a stall; returns
    // the count (at most max). Fallback: none.
    int (*stallWaren)(uint16_t stallProt, uint16_t* out, int max);
    // The interior universe of a building when its scene is loaded, else -1.
    int (*innenUniversum)(GebaeudeInst* building);
    // Special town building n (gm_GetCityBuilding). Fallback: none.
    GebaeudeInst* (*stadtGebaeude)(int n);
    // Refreshes the decoration of a residence's rooms after a change of user.
    void (*raumDeko)(GebaeudeInst* building);
    // gm_SetHeadIcon. Fallback: the default icon 1593.
    void (*kopfIcon)(Spieler* person);
    // Takes a free avatar for a new person; null when none is free.
    const GmAvatar* (*freierAvatar)();
    // Frees a cart's route list.
    void (*freeRoute)(ObjektInst* cart);
    // Identifier of the town person, who holds the town's money. Fallback: the first
    // person of kind 10, -1 none.
    int32_t (*stadtPerson)();
    // City number of the current town. Fallback: 0.
    int (*stadtNummer)();

    // Owned above the model (spine, laws, laboratories, combat, action events):
    // The game's difficulty 0-3. Fallback: 2 (wages unchanged).
    int (*schwierigkeit)();
    // Current law level of a crime type. Fallback: 2 (purchase prices unchanged).
    int (*gesetzStufe)(int straftatTyp);
    // Council level 0-9 of an office type (amt_GetAmtLevel). Fallback: 0.
    int (*amtStufe)(int amtTyp);
    // Requests the death event (type 114) of a person whose life ran out. Fallback:
    // none; the cleared alive byte alone marks the death.
    void (*todesEvent)(int32_t personId);
    // Wage of the laboratory of a building; false when it has none. Fallback: none.
    bool (*laborLohn)(GebaeudeInst* building, int32_t* wage);
    // Whether an object prototype is a weapon. Fallback: none is.
    bool (*istWaffe)(int objektProt);
    // Notice n (0-255) of the action events: false when the entry refers to no event.
    // Fallback: no notices.
    bool (*notiz)(int n, struct GmNotiz* out);
    // Removes the event icons over a 3D node. Fallback: nothing.
    void (*freeGfxInfos)(uint32_t node);
    // A person's name as the texts write it (io_PersonName). Fallback: first and family
    // name.
    void (*personName)(const Spieler* person, char* out, int size);
    // gm_SetAlter: the age and the end life for it. Fallback: the age alone by delta.
    void (*setAlter)(Spieler* person, int age);
    // stat_SendCityStats. Fallback: none sent.
    void (*sendCityStats)();
};

// One entry of the action events' notice table as gm_SummarizeBuildings reads it.
struct GmNotiz {
    uint32_t event;         // event reference
    uint32_t notiz;         // reference of the notice itself
    uint32_t text;          // reference of its text
    uint16_t person;        // person index
    bool hatWert;           // its value flag
    int32_t wert;
    uint8_t zeit[14];       // GameTime
};

inline GmHooks gm_Hooks{};
// The slot names in order, for the check that lists what no install fills.
inline constexpr HookSlot gm_HooksSlots[] = {
    {"text"},
    {"stallWaren"},
    {"innenUniversum"},
    {"stadtGebaeude"},
    {"raumDeko"},
    {"kopfIcon"},
    {"freierAvatar"},
    {"freeRoute"},
    {"stadtPerson"},
    {"stadtNummer"},
    {"schwierigkeit"},
    {"gesetzStufe"},
    {"amtStufe"},
    {"todesEvent"},
    {"laborLohn"},
    {"istWaffe"},
    {"notiz"},
    {"freeGfxInfos"},
    {"personName"},
    {"setAlter"},
    {"sendCityStats"},
};
static_assert(hook_Covers<GmHooks>(gm_HooksSlots));
