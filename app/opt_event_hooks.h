// The option the event icons follow ([Game] show_geb_info). Filled by the
// settings module; null: on, the option's default.
#pragma once

struct OptEventHooks {
    int (*showGebInfo)();
};

inline OptEventHooks opt_EventHooks{};
