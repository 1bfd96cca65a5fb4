// What several event types share about persons in trouble: the idle behaviour of an
// event's participants, the effect of an accident or an illness (death, injury, a light
// case) told to the employer, the requests they make and the 276-byte cutscene request
// that the death and the city-watch fights send.
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

struct GebaeudeInst;
struct Spieler;

// A request of the type with the person, value, flags and due time (participants -1).
HeRequest he_NewRequest(int type, int32_t personId, int32_t value, uint8_t flags, const GameTime& due);
// Command 28 for it: the send slot, -1 refused.
int he_SendRequest(const HeRequest& request);

// The participants walk a few steps near the point or make gestures (town shown only;
// presentation on this machine).
void he_CharacterBehavior(HeEvent* event, const float point[3]);
// The victim's remaining life decides: death (type 113), injury (he lies down at his
// place) or a light case, each told to a human employer.
void he_AccidentMessage(HeEvent* event, Spieler* victim, Spieler* employer, GebaeudeInst* building, float life,
                        int noDeathMessage);
void he_Accident(HeEvent* event, Spieler* victim, Spieler* employer, GebaeudeInst* building, int accidentKind,
                 float life);

// The person's figure: whether it runs a script, stopping it, and the fall to the
// ground (its actions cleared, "bewegung/zu_boden_sinken" held). False without a figure.
bool he_FigureRunsScript(const Spieler* person);
void he_StopFigureScript(const Spieler* person);
bool he_FigureFall(const Spieler* person);

// The cutscene request record (the attached data of command 39), all fields zero first.
struct HeCutRequest {
    int type = 0;
    uint8_t code = 0;               // 160 death, 162 combat
    int32_t master = -1;
    int32_t key = -1;               // target building, -1 none
    GameTime due{};
    uint8_t sides = 0;              // participant count: 1 death, 2 combat
    int32_t persons[2] = {-1, -1};
    uint8_t combatFlags = 0;        // byte 124
    int32_t defenders[16];
    int32_t attackers[16];
    int32_t carts[3] = {-1, -1, -1};
    int32_t home = -1;
    HeCutRequest();
};
enum : int { HE_CUT_REQUEST_BYTES = 276 };
void he_WriteCutRequest(const HeCutRequest& request, uint8_t out[HE_CUT_REQUEST_BYTES]);
int he_SendCutRequest(const HeCutRequest& request);
