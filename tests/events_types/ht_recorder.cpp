#include "tests/events_types/ht_recorder.h"

#include "base/random.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "world/cm_events.h"
#include "world/cm_exec.h"
#include "world/cm_hooks.h"
#include "world/cm_queue.h"

namespace {

std::vector<HtExecuted> g_stream;
cm_Executor g_real[CM_TYPES];
bool g_on = false;

int recording(cm_Command* r, cm_CmdStatus* st)
{
    HtExecuted x{*r, {}};
    int n = 0;
    const uint8_t* a = cm_AttachedData(&n);     // gathered for this command, none else
    if (a && n > 0)
        x.attached.assign(a, a + n);
    const int rc = g_real[r->type](r, st);
    // The record as executed: what a single player's executor filled in (the clock's
    // seed, a new identifier) is what the server would have relayed.
    x.record = *r;
    if (rc == 0 && r->type != CM_CONTINUATION)
        g_stream.push_back(x);
    return rc;
}

int g_draws;
void (*g_realDue)();
void countingDue()
{
    const uint32_t before = rnd_GetState();
    g_realDue();
    if (rnd_GetState() != before)
        ++g_draws;
}

}  // namespace

void ht_Record(bool on)
{
    if (on == g_on)
        return;
    g_on = on;
    if (on)
        g_stream.clear();
    for (int t = 0; t < CM_TYPES; ++t) {
        if (on) {
            g_real[t] = cm_ExecTable[t];
            if (g_real[t])
                cm_SetExecutor(t, recording);
        } else if (g_real[t]) {
            cm_SetExecutor(t, g_real[t]);
        }
    }
}

const std::vector<HtExecuted>& ht_Stream()
{
    return g_stream;
}

HtCopyRun ht_FeedCopy(const std::vector<HtExecuted>& stream, bool dropLocal)
{
    HtCopyRun out;
    g_draws = 0;
    g_realDue = cm_Hook.runDueEvents;
    if (g_realDue)
        cm_Hook.runDueEvents = countingDue;
    for (HtExecuted x : stream) {
        if (x.record.type == CM_CREATE_HE && x.attached.size() > 54) {
            if (dropLocal && (x.attached[54] & HE_F_LOCAL)) {
                // Not made here; the serial counter moves past it as in a network game.
                he_SetNextSerial(he_NextSerial() + 1);
                continue;
            }
            if (x.attached[54] & HE_F_NETWORK)
                x.attached[54] = uint8_t((x.attached[54] & ~HE_F_NETWORK) | HE_F_COPY);
        }
        cm_SetAttachedData(x.attached.empty() ? nullptr : x.attached.data(), int(x.attached.size()));
        cm_Command ex = x.record;
        ex.slot = -1;
        if (ex.type == CM_SET_TIME)
            ex.sender = CM_SENDER_SERVER;   // the copy's clock is the server's
        const int32_t before = cm_RequCount;
        if (cm_ExecTable[ex.type](&ex, nullptr) != 0)
            ++out.refused;
        out.sent += cm_RequCount - before;
    }
    if (g_realDue)
        cm_Hook.runDueEvents = g_realDue;
    out.draws = g_draws;
    return out;
}
