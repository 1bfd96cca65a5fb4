#include "cutscenes/cut_session.h"

#include <cstring>

#include "cutscenes/cut_decisions.h"
#include "cutscenes/cut_queue.h"

namespace {
// The test scene's local decision.
void decideNothing(CutDecision*, void*) {}
}  // namespace

void cut_Register()
{
    std::memset(cut_Queue, 0, sizeof cut_Queue);
    for (Cut& c : cut_Queue)
        c.id = -1;
    cut_Running = nullptr;
    // The event types' mains and callbacks join as their cutscenes are built.
    cut_SetType(0, nullptr, decideNothing, nullptr, nullptr, 0);
    cut_SetType(1, nullptr, nullptr, nullptr, nullptr, 0);
    cut_SetType(2, nullptr, nullptr, nullptr, nullptr, 0);
    cut_SetType(3, nullptr, nullptr, nullptr, nullptr, 1);
    cut_SetType(4, nullptr, nullptr, nullptr, nullptr, 0);
    for (int t = 5; t <= 9; ++t)
        cut_SetType(t, nullptr, nullptr, nullptr, nullptr, 0);
    cut_SetType(10, nullptr, nullptr, nullptr, nullptr, 1);
    cut_SetType(11, nullptr, nullptr, nullptr, nullptr, 0);
    cut_ResetDecisions(nullptr);
}
