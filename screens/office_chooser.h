// The person chooser in its least form: one list of the town's persons the filter
// leaves, a name a button.
#pragma once
#include <cstdint>

struct PersonFilter;
struct Spieler;

enum { OFFICE_CHOOSER_ROWS = 20 };

// Whether the person (index) is offered to the chooser of the player (index): a used,
// living person of the town (no stranger, no undead), not one of the filter's excluded
// persons (exclusion bit 0), and for modes 4..7 not the player himself.
bool office_ChooserOffers(const PersonFilter* filter, int player, int person);
// The candidates in table order, at most capacity; their number.
int office_ChooserCandidates(const PersonFilter* filter, int player, uint16_t* out, int capacity);
// Opens form "Office\Personenwahl" with the caption text and up to OFFICE_CHOOSER_ROWS
// candidates: a click picks, a right click picks none. The callback, when given, is
// called for the pick. The chosen person's index, -1 none.
int office_ChoosePerson(const PersonFilter* filter, int caption, int (*callback)(Spieler* person));
