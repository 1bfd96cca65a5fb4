// The town hall's read-only views of the political layer: the council chooser, each
// council's office list, an office's description, the agenda of the next sessions and
// the three law books with a description of each law. None sends a command.
#pragma once
#include <cstdint>

#include "hud/io_text.h"

struct Spieler;

enum { OFFICE_BOOK_CRIMINAL = 273, OFFICE_BOOK_TAXES = 274, OFFICE_BOOK_CONSTITUTION = 275 };

// The council buttons (8, 6, 4, 5, 1, 2, 3; council 8 only with highOffices); a click
// hides the form and calls the callback with the council. Title text 0: text 162.
void office_ChooseRat(int (*callback)(int council), IoTextRef title, int highOffices);
void office_ShowAmtsinformationen();
// The office list of council 1..6, 7 (the held guild-master offices) or 8.
void office_ShowAmtsListe(int council);
void office_ShowAmtInfo(int type, const Spieler* holder);
void office_ShowTagesordnung();
// The agenda of council 1..6 or 8; nothing for a council without offices.
void office_ShowAgenda(int council);
// The law book of object 273, 274 or 275; any other value returns at once.
void office_ShowGesetzbuch(int book);
void office_ShowGesetzInfo(int block, int value);

// What a view shows, for the views and their tests.
struct OfficeBookRow {
    int law;
    int page;       // 0 or 1
};
// The rows of a book with their pages; 0 for another object.
int office_BookRows(int book, OfficeBookRow rows[16]);
// The agenda's text for window 2 (motions) and window 3 (elections or nominees).
void office_AgendaTexts(int council, char* motions, int motionsSize, char* elections, int electionsSize);
// The law description's block and value argument of law row r (as its book button gives).
void office_GesetzInfoArgs(int row, int* block, int* value);

void office_InstallTownHall();
