// Small helpers the event types share: times, workers, the town person, messages.
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

bool ht_Before(const GameTime& a, const GameTime& b);
void ht_AddMinutes(GameTime* t, int minutes);
void ht_AddSeconds(GameTime* t, int seconds);
// Float type data words.
float ht_DataFloat(const HeEvent* e, int n);
void ht_SetDataFloat(HeEvent* e, int n, float v);
uint16_t ht_DataU16(const HeEvent* e, int offset);
void ht_SetDataU16(HeEvent* e, int offset, uint16_t v);

// The participant ids (extra), -1 free.
bool ht_HasWorkers(const HeEvent* e);
// A participant whose current event is this one.
bool ht_AtWork(const HeEvent* e, int32_t worker);
bool ht_AnyAtWork(const HeEvent* e);
// Starts or ends the work action of every worker at work.
void ht_StartWork(HeEvent* e);
void ht_EndWork(HeEvent* e);
float ht_Favour(uint16_t ownerIndex, const HeEvent* e);

// The town's own person (kind 10), null none.
Spieler* ht_TownPerson();
// The name of an object prototype, "" when it has none.
const char* ht_ProtName(int prot, char* out, int capacity);
// The take amount of an object prototype: units per batch, 0 counts as 1.
int ht_TakeAmount(int prot);
// The work of one unit, 0 counted as 1 (logged once per call).
int32_t ht_UnitWork(int prot, const char* who);
// The first object of the prototype directly inside a holder, null none.
ObjektInst* ht_FindIn(int32_t holder, int prot);
int32_t ht_AmountIn(int32_t holder, int prot);

// A shared event this machine owns (flag 0x02).
bool ht_Owns(const HeEvent* e);
// True while the owner's last command 29 is on its way (a settled one is cleared).
bool ht_Waiting(HeEvent* e);

// The first steps of a local event's run: states -1 and -2 free it, state 0 becomes 1;
// true when the run goes on (state 1 and above).
bool ht_LocalStep(HeEvent* e);
// Damaged type data (a savegame or command 29): logged with what is wrong, the event ends.
void ht_EndDamaged(HeEvent* e, const char* what);
// A message category by the building owner's note mark (bit 0 of his owner flags).
int32_t ht_OwnerCategory(const GebaeudeInst* g, int32_t marked, int32_t otherwise);

// Draws that one machine makes alone (a local event, the owner of a shared one): from a
// seed of the event, a step number and the clock, leaving the shared generator as they
// found it, so that what draws after them on every machine draws alike.
class HtLocalDraws {
public:
    HtLocalDraws(const HeEvent* e, int32_t step);
    ~HtLocalDraws();
    HtLocalDraws(const HtLocalDraws&) = delete;
    HtLocalDraws& operator=(const HtLocalDraws&) = delete;

private:
    uint32_t m_saved;
};

// One run of a shared event's owner. What the run changes in the shared record (state,
// value, times, type data) travels by command 29 and only that command's execution
// writes it, on every machine at the same place of the stream; so at the end of the
// run the record is put back as it was, after a command 29 with the new fields went
// out unless the run asked for one itself. Nothing happens when the run freed it.
class HtOwnerRun {
public:
    explicit HtOwnerRun(HeEvent* e);
    ~HtOwnerRun();
    HtOwnerRun(const HtOwnerRun&) = delete;
    HtOwnerRun& operator=(const HtOwnerRun&) = delete;

private:
    HeEvent* m_event;
    int32_t m_serial;
    int32_t m_pending;
    int32_t m_state;
    int32_t m_value;
    GameTime m_times[3];
    uint8_t m_data[HE_DATA_BYTES];
};
