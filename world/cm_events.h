// Builders of the action-event commands.
#pragma once
#include <cstdint>

#include "events/he_command_hooks.h"

enum { CM_SET_HE = 29 };

// Update of a live event on every machine: its serial, its three times, the
// state (one signed byte), its type's name and, attached, its 160 bytes of type
// data. -1 when the event is unknown, data is already attached to the next
// command, or the ring refuses.
int cm_RequestSetHE(int state, uint32_t event);
// The same from fields the caller took from the event and changed.
int cm_RequestSetHEFields(int state, const HeUpdateFields* fields);
