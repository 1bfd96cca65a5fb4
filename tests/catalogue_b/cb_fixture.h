// The event, law and lobby suites' model: the tiny town, and small stand-ins for the
// action events, the cutscene queue with its combat, and the law, office, graveyard and
// alchemy functions, filled into their command hooks. Each stand-in hashes its state
// into the digest, so lockstep runs compare it too.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/tiny_town.h"
#include "world/cm_record.h"
#include "world/gm_time.h"

struct CbEvent {
    bool used;
    int32_t serial;
    uint8_t request[248];
    std::string text;           // the kept text bytes, terminators included
    GameTime times[3];
    int32_t state;
    uint8_t data[160];
};

struct CbCut {
    bool used;
    int32_t id;
    uint8_t type;
    int32_t master;
    bool flag80;
    int32_t value;
    int32_t participant[16];
};

struct CbFighter {
    int32_t id;
    bool active;
    int32_t life, state, value;
    float pos[3], dir[3];
    std::vector<int> actions;
};

enum { CB_EVENTS = 64, CB_CUTS = 96, CB_DECISIONS = 16, CB_FIGHTERS = 4, CB_ENTRIES_AT = 156 };

struct CbWorld {
    CbEvent events[CB_EVENTS];
    int32_t nextSerial;
    CbCut cuts[CB_CUTS];
    int32_t nextCutId;
    int32_t running;            // running cutscene (-1 none)
    int32_t bound;              // cutscene this machine's player is bound to (-1 none)
    uint8_t decision[CB_DECISIONS][860];    // player id at 0, sent flag at 4, entries at 156
    int32_t combat;
    CbFighter fighter[CB_FIGHTERS];
    uint8_t crimes[512][45];
    int32_t crimeCounter;
    int32_t beweis[2048][2];
    int32_t drawn;              // what the drawing stand-ins drew
    int32_t calls;              // office, law and alchemy calls that succeeded
    std::vector<std::pair<int32_t, int32_t>> notified;
    std::vector<int> changePlayerHe;
};
extern CbWorld cb;

// Opens the command layer and the model, builds the town and installs the stand-ins.
bool cb_Build(TinyTown* town);
// The lockstep form (the same, from the same seed).
void cb_BuildForLockstep();
// Resets and installs the stand-ins only.
void cb_InstallFakes();
// Runs a record with attached bytes (none when empty) and waits for it; its state.
int cb_Run(const cm_Command& record, const std::vector<uint8_t>& attached = {});
// Executes a record directly as this machine's own (slot 0) or a foreign one (slot -1)
// with the given attachment; the executor's result.
int cb_Exec(cm_Command record, bool own, const std::vector<uint8_t>& attached = {});
// A request of an action event of a type for a person (participants 0).
std::vector<uint8_t> cb_Request(int type, int32_t person, uint8_t flags);
// A 276-byte cutscene request.
std::vector<uint8_t> cb_CutRequest(int type, int32_t first);
// A connection to the loopback server stand-in for the scope: executors then see a
// network game.
struct cb_Net {
    bool up = false;
    bool open();
    ~cb_Net();
};
// Live events of a type.
int cb_CountEvents(int type);
