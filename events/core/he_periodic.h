// Events that must always exist, the round-end upkeep beside them, and town growth.
#pragma once
#include <cstdint>

struct GameTime;
struct GebaeudeInst;
struct Spieler;

// Command 28 for an event: the type data's first words and parameter 0; the send slot.
int he_RequestEvent(int type, int32_t personId, int32_t value, uint8_t flags, const GameTime& due,
                    const int32_t* words = nullptr, int nWords = 0, int32_t param0 = 0);

// New game set-up, in this order.
void he_EnsureImmigration();
void he_EnsureBard();
void he_EnsureEvent122();
void he_EnsureServices();
// Round end, with the global work.
void he_EnsureRoundEvents();
void he_RoundEndNop();
// A human player's round start, inside one command batch.
void he_StartSimPersonal();
void he_StartMarktSupervisor();
void he_StartEvent166();
void he_StartEvent115();
// Town growth at the round end, with the global work.
void he_SimStadtWachstum();

// The steps of he_EnsureRoundEvents, in its order.
void he_EnsureEvents134();
void he_OfferLease();
void he_ClearDarkCorners();
void he_ClearRegularsTables();
void he_TavernAccounts();
void he_EnsureEvents152();
// The cash top-up of the town's computer-run persons (he_SimStadtWachstum runs it first).
void he_SupportPayments();

// The town person (kind 10, "STADT"), null when there is none.
Spieler* he_TownPerson();
// The game's difficulty 0-4 (gm_Hooks.schwierigkeit, 2 without it).
int he_Difficulty();

// A tavern's round accounts (building record offsets): the takings of the round, the
// two guest counts behind them (first, second) and last round's takings.
enum : int {
    HE_WIRT_EINNAHMEN = 101,    // i32
    HE_WIRT_GAESTE = 105,       // u16 first guest count
    HE_WIRT_BEDIENT = 107,      // u16 second guest count
    HE_WIRT_LETZTE = 109,       // i32
};

// The lease amount of a building at law value L (crime type 7), before the fallback to
// its value: B + trunc(((5 - L) x 0.1 + 0.7) x 0.5 x (A + B)).
int32_t he_LeaseAmount(const GebaeudeInst* building, int lawValue);
// The growth chance of a difficulty (0-4, clamped) on a day.
float he_GrowthChance(int difficulty, int32_t day);
// Whether support payments fall on a day.
bool he_SupportDay(int32_t day);

// How long town growth and the support payments wait for one command, in milliseconds,
// before they give it up (a lost connection ends the wait at once).
extern int32_t he_GrowthWaitMs;
