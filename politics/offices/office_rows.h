// The person rows of the office screens (frame, portrait, four status icons, name
// lines, favour slider), the two council layouts and the office-holder chooser.
#pragma once
#include <cstdint>

#include "politics/offices/office_chooser.h"

enum {
    OFFICE_ROW_FRAME = 1498, OFFICE_PLACEHOLDER_PORTRAIT = 1275, OFFICE_ENEMY_ICON = 1747,
    OFFICE_ROW_CELL = 202,
};

// Fills the four status icons of the row's person as the current player sees him;
// 0 without person, else 1.
int pnl_SetPersonRowIcons(ChooserRow* row);
// A full row at (x, y) of the window: the frame (enabled and carrying the person when
// the row passes), portrait, icons, the name lines (with the title when withTitle) and,
// but for the local human, a disabled favour slider; a vacant row shows the placeholder.
void pnl_DrawPersonRow(int32_t x, int32_t y, int unused, int32_t font, ChooserRow* row, int withTitle,
                       int32_t window);
// The same without the name lines, with the enemy icon when his rival is the current player.
void pnl_DrawPersonRowSmall(int32_t x, int32_t y, int unused, ChooserRow* row, int32_t window);
// Sets the row's slider to the favour of the reference person (index) toward the row's.
void pnl_SetRowFavour(ChooserRow* row, int reference);

// The place of row i of a council's seats (1..6, 8); false for other councils or rows.
bool office_OfficeRowPos(int council, int i, int32_t* x, int32_t* y);
// The place of row i of a grid of n rows (1..8); false outside.
bool office_PersonRowPos(int n, int i, int32_t* x, int32_t* y);
// A council's seats (1..6 or 8) into the window; other councils draw nothing.
void office_DrawOfficeRows(int unused, int council, const PersonFilter* filter, int count, ChooserRow* rows,
                           int viewer, int32_t window);
// The human players (list kind 0) or the guild masters (7) in a grid of 1..8 rows.
void office_DrawPersonRows(int unused, int kind, const PersonFilter* filter, int count, ChooserRow* rows,
                           int viewer, int32_t window);
// The rows of council 0..8 (0 the human players, 7 the guild masters, 8 the high
// offices), at most 8; their number, 0 for another council.
int office_HolderRows(int council, ChooserRow* rows);
// The holder list's heading: the selected person's line, or the council's name.
void office_HolderHeading(int council, int selected, char* text, int size);
// The office-holder chooser of council 0..8: the chosen person record or null. With a
// callback the form is hidden while it decides and the chooser stays open.
Spieler* office_ChooseOfficeHolder(int council, const PersonFilter* filter, int title, int second,
                                   ChooserCallback callback);
// Fills the top panel's and tooltips' person row slots.
void office_InstallRows();
