// Life values of persons, yearly ageing, pregnancy, and the favour of one person
// towards another. The functions that change a person only request commands.
#pragma once
#include <cstdint>

struct Spieler;

// Life flags (person offset 460) and state flags (456, the word before them).
enum : uint32_t {
    GM_LEBEN_ERHOLUNG = 0x1,        // recovers once on the first death
    GM_LEBEN_SCHNELL = 0x2,         // fast ageing
    GM_LEBEN_DOMIZIL = 0x4,         // residence message on death
    GM_STATUS_KEINE_SCHWANGERSCHAFT = 0x40000,
};
enum : int { GM_KIND_UNTOT = 20, GM_KIND_KIND_NEU = 18, GM_KIND_STADTKIND = 8 };

// Base life for the person's age; -1 for a free record or a dead person.
float gm_GetLebenBasis(const Spieler* person);
// Base life plus the life modifier, at least 0; -1 for a free or dead person.
float gm_GetLeben(const Spieler* person);
// Current life over base life; 0 for a free or dead person.
float gm_GetLebenRatio(const Spieler* person);
// Expected age at death: decay steps until the end life is at most 1, plus the age,
// plus the growth still ahead. -1 for a free or dead person.
int gm_EstimateLebensende(const Spieler* person);
// Changes a person's life by amount through commands: the life modifier (an undead's
// end life) by delta; a life that runs out to 0 is a death (the alive byte cleared,
// the death event requested). The new life value, 0 when the person died, -1 for a
// free slot, a dead person or kind 10.
float gm_AddLeben(int index, int32_t amount);
// Requests the age and the end life that the decay gives for it.
void gm_SetAlter(const Spieler* person, int age);
// Age below the growth span; false for a free slot.
bool gm_IsMinderjaehrig(int index);
// One year of a person's life: ailments halved, fast ageing, growth or decay, the
// recovery, death; the pregnancy step and the new age. Returns the requests put.
int gm_AlterJahr(const Spieler* person);
// The pregnancy step of one woman; a birth waits for the child's creation. Returns
// the requests put.
int gm_Schwangerschaft(const Spieler* person);
// 1 when the person may leave the town (no human needs him), else 0.
int gm_IsEntbehrlich(const Spieler* person);

// Relation of a towards b: 127 for himself, else the matrix entry (0 outside the table).
int32_t gm_GetRelation(int aIndex, int bIndex);
// Favour of person a towards person b in percent, 0 to 100 (100 for himself, 50
// when either index is 0xffff or outside the table).
float gm_GetFavour(int aIndex, int bIndex, int flag);
// Mean favour x 0.01 of person a towards the listed persons that exist; 0.5 when the
// list is empty or none of them exists.
float gm_AverageFavour(int aIndex, int count, const int32_t* ids);
