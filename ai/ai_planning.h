// The planning state of the computer characters that the person record has no bytes
// for: goal and current method and the two parameter blocks, by person slot, with
// the savegame section that holds them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "world/gm_records.h"

#pragma pack(push, 1)
// The method parameter block.
struct AmParamBlock {
    uint8_t kind;       // 0 nothing
    int32_t a, b, c, d;
    float share;        // honoured only when 0 < share < 1
};
// One person's planning fields.
struct AiPersonPlan {
    uint8_t goal;       // the method whose score won
    uint8_t current;    // the method to run now
    AmParamBlock block1, block2;
};
#pragma pack(pop)
static_assert(sizeof(AmParamBlock) == 21 && offsetof(AmParamBlock, share) == 17);
static_assert(sizeof(AiPersonPlan) == 44);

// Block kinds.
enum : uint8_t {
    AM_K_NONE = 0, AM_K_OBJEKT = 1, AM_K_OBJPROT = 2, AM_K_GEBAEUDE = 4, AM_K_GEBPROT = 5,
    AM_K_PERSON = 7, AM_K_ANGEBOT = 8, AM_K_AMT = 10, AM_K_BAUPLATZ = 12, AM_K_TITEL = 13,
    AM_K_TALENT = 14, AM_K_KEIN_TALENT = 15,
};

extern AiPersonPlan ai_Plans[GM_MAX_SPIELER];
// The plan of a person (a shared empty one for a bad pointer, cleared at each call).
AiPersonPlan& ai_PlanOf(const Spieler* person);
void ai_ClearPlans();

// Spieler fields of the characters (record offsets).
enum : int {
    AI_SP_GELD_FAKTOR = 484,    // f32 GELD rise multiplier
    AI_SP_VERHALTEN = 488,      // u32 AI behaviour flags (kind 3 traits)
    AI_SP_RIVALE = 528,         // i32 rivalry target identifier (-1 none)
    AI_SP_RIVALE_BEZ = 532,     // i8 relation snapshot
    AI_SP_RIVALE_STUFE = 533,   // u8 stage
    AI_SP_RIVALE_DAUER = 534,   // u8 length
    AI_SP_RIVALE_KLASSE = 535,  // u8 rivalry class (read only)
    AI_SP_KLASSEN = 536,        // u8 method class mask (1 at creation)
    AI_SP_AMT = 358,            // u8 current office
    AI_SP_AMT_HOECHST = 359,    // u8 highest office
    AI_SP_AMT_BEWERBUNG = 360,  // u8 applied-for office
    AI_SP_ZUNFTAMT = 361,       // u8 guild office
};
enum : uint32_t { AI_SONDERAMT = 0x1000u | 0x2000u };   // special offices 38 and 39 (action flags)

// The planning section: byte count of the rest, "AIPL", slot count, then per slot the
// 44 bytes. Writer, reader and the check that reads without keeping.
enum : uint32_t { AI_PLAN_MAGIC = 0x4C504941u };
int ai_SavePlans(struct VfsFile* file);
int ai_LoadPlans(struct VfsFile* file);
int ai_CheckPlans(struct VfsFile* file);
