// The mission menu of a new game and the history-text mode, in the least form
// the new-game screens need until the missions and history texts are built:
// the menu offers free play only.
#pragma once
#include <cstdint>

enum : uint8_t { MIS_CATEGORY_FREE = 255, MIS_CATEGORY_NETWORK = 254, MIS_MENU_CANCELLED = 255 };

// The mission category chosen last (signed in the records: 255 free play,
// 0..5 a category, 254 network game).
extern uint8_t mis_CategoryByte;
// The mission menu: 255 when cancelled, else the mission number (0 free play).
int mis_ChooseHistoryMenu();

// The history-text mode byte (0, 1 or 2).
extern uint8_t hst_ModeByte;
// Sets the mode; a value outside 0..2 is refused (the mode stays).
void hst_SetMode(int mode);
