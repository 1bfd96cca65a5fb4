// What the person model asks of the action events (world/hooks/he_persons_hooks.h):
// notices of life, wealth and favour as message boxes, the construction event of a
// room, and the install of the table.
#pragma once
#include <cstdint>

struct HePersonNotice;

// How a text's code takes an argument: a number, a building or a person.
enum HeArgUse : uint8_t { HE_ARG_NUMBER, HE_ARG_BUILDING, HE_ARG_PERSON };
// The uses of the arguments of a text (at most max), in the order its codes take them.
int he_NoticeArgUses(const char* text, HeArgUse* out, int max);
// A notice to a human player as a message box: the text formatted with its arguments
// (building and person identifiers resolved as the codes take them), the picture (or
// the category) as the icon, the sound (or the extra label) as the voice; a quick jump
// targets the first building of the text. Nothing for a person who is not human.
void he_SendPersonNotice(const HePersonNotice* notice);
// The live construction event of a building's room (type 2) or part (type 12), 0 none.
uint32_t he_BauEvent(int type, int32_t buildingId, int32_t roomId, int roomProt);

void he_InstallPersonsHooks();
