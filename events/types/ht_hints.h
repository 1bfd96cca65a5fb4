// The events that only inform the current human player: the night watchman (115), the
// master's reminder (124), the help events of his profession (131), the general hints
// (132) and the demonstration round (133), with the help-event file's reader.
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

enum : int {
    HE_NACHTWAECHTER = 115, HE_MEISTER_ERINNERUNG = 124, HE_HILFE_EREIGNISSE = 131, HE_TIPPS = 132,
    HE_DEMO_RUNDGANG = 133,
};
enum : int { HE_HELP_EVENTS = 128, HE_HINTS = 26, HE_HELP_LINE = 255 };

struct HelpEventDef {
    int32_t day, hour, minute;
    int32_t label;              // text label index: 0 ends the list, -1 unknown
};

// Fills the table from "<GamePath>\tutorial\<name>.ini"; a missing file is reported
// (a system box) and leaves the table empty. The number of entries read.
int he_OpenHelpEvents(const char* name);
const HelpEventDef* he_HelpEvent(int n);
// The hint order: a new permutation of 0..25 (the shared generator is left as it was).
void he_ShuffleHints();
int he_HintOrder(int n);
// The hint text's label name of a hint number 0..25 ("_TIPP_01" ...).
void he_HintLabel(int n, char out[16]);

void he_AllocNachtwaechter(HeEvent* event);
void he_RunNachtwaechter(HeEvent* event);
void he_AllocMeisterErinnerung(HeEvent* event);
void he_RunMeisterErinnerung(HeEvent* event);
void he_AllocHilfeEreignisse(HeEvent* event);
void he_RunHilfeEreignisse(HeEvent* event);
void he_AllocTipps(HeEvent* event);
void he_RunTipps(HeEvent* event);
void he_AllocDemoRundgang(HeEvent* event);
void he_RunDemoRundgang(HeEvent* event);
