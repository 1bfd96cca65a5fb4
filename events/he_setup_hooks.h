// What the new game asks of the action events: the recurring town events. Filled by
// the action events; null without them: none made.
#pragma once

struct HeSetupHooks {
    void (*ensureImmigration)();
    void (*ensureBard)();
    void (*ensureEvent122)();
    void (*ensureServices)();
};

inline HeSetupHooks he_SetupHooks{};
