// The owner-and-copy harness of the shared event types: records every command the
// owner's model executes (with its attachment) and feeds them to a second model as
// the server relays them, counting what the copy sends and what its due steps draw.
#pragma once
#include <cstdint>
#include <vector>

#include "world/cm_record.h"

struct HtExecuted {
    cm_Command record;
    std::vector<uint8_t> attached;
};

// Recording of the executed commands on (clearing the stream) and off.
void ht_Record(bool on);
const std::vector<HtExecuted>& ht_Stream();

struct HtCopyRun {
    int sent = 0;       // commands the copy put
    int draws = 0;      // due steps of the copy's clock that drew
    int refused = 0;    // records the copy's executors refused
};
// Executes the stream on this model as a copy: the shared events' requests become
// copies, the clock is the server's; with dropLocal a local event's request is left
// out (it lives on the owner's machine only; the serial counter moves past it).
HtCopyRun ht_FeedCopy(const std::vector<HtExecuted>& stream, bool dropLocal);
