// What the master strategies read of the people of a workplace (staff, presence and
// current action) and the master's person flag bits, which go out by command and
// count as set here from the moment they are sent.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct Spieler;

// Person flag word bits of the masters' steps.
enum : uint32_t {
    AI_PF_TRAINING = 0x4,       // master: training planned; worker: a training requested
    AI_PF_MAJOR = 0x8,          // master: a major purchase (the bank: its step done)
    AI_PF_SEARCH = 0x10,        // master: the search for new deposits requested
};

// A used slot working there with a worker grade.
bool ai_IsStaff(const Spieler& person, const GebaeudeInst* work);
// Whereabouts: the town view tells where a figure stands; without it a person counts
// as at his workplace.
bool ai_IsPresent(const Spieler& person, const GebaeudeInst* work);
// The type of the person's current action, 0 none.
int ai_ActionType(const Spieler& person);
// The workplace's owner, null without one.
Spieler* ai_OwnerOf(const GebaeudeInst* work);
bool ai_IsHumanKind(const Spieler* person);     // kinds 6 and 7

// The person flag word as this machine will see it once its sent commands ran.
bool ai_HasPersonFlag(const Spieler* person, uint32_t bit);
// Sends the bit by command unless it is set or sent already.
void ai_SetPersonFlag(const Spieler* person, uint32_t bit);
// Forgets what was sent (a new session).
void ai_ClearSentPersonFlags();
