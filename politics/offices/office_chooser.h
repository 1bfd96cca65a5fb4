// The person chooser: the councils' buttons, the list of persons by relation category
// (family, friends, enemies, lovers, trial parties, opponents, election, votes), the
// persons of a building and the family-child chooser. All read-only: a pick goes back
// to the caller, which sends its own commands.
#pragma once
#include <cstdint>

struct GebaeudeInst;
struct PersonFilter;
struct Spieler;

// One listed person (or a vacant seat in the office lists).
struct ChooserRow {
    Spieler* person;        // null: a vacant seat
    int32_t button;         // frame button, -1 none
    int32_t slider;         // favour slider, -1 none
    int32_t office;         // office number or extra value
    int32_t x, y;           // the row's place in its window
    int32_t portrait;       // the portrait object, -1 none
    int32_t icons[4];       // top left, bottom left, top right, bottom right; 0 none
    int32_t value;          // the category value: a label or the favour
    int32_t passes;         // the person passes the filter
    int32_t extra;          // office type or trial event serial
};

enum { CHOOSER_TABS = 8, CHOOSER_ROWS = 16, CHOOSER_CAPTION_TEXT = 5768 };
typedef int (*ChooserCollect)(int viewer, int capacity, ChooserRow* rows, const PersonFilter* filter);
struct ChooserTab {
    int caption;            // 0..7, text 5768 + caption
    int count;              // persons, counted when the list opens
    int32_t button;         // the category's button, -1 none
    ChooserCollect collect; // capacity 0 only counts
    int labelText;          // first row label text, 0 none
};
extern ChooserTab office_ChooserTabs[CHOOSER_TABS];

// The collect functions of the eight categories, in table order: with capacity 0 the
// number of persons, else up to capacity rows filled and their number.
int office_CollectFamily(int viewer, int capacity, ChooserRow* rows, const PersonFilter* filter);
int office_CollectFriends(int viewer, int capacity, ChooserRow* rows, const PersonFilter* filter);
int office_CollectEnemies(int viewer, int capacity, ChooserRow* rows, const PersonFilter* filter);
int office_CollectLovers(int viewer, int capacity, ChooserRow* rows, const PersonFilter* filter);
int office_CollectTrial(int viewer, int capacity, ChooserRow* rows, const PersonFilter* filter);
int office_CollectOpponents(int viewer, int capacity, ChooserRow* rows, const PersonFilter* filter);
int office_CollectElection(int viewer, int capacity, ChooserRow* rows, const PersonFilter* filter);
int office_CollectVotes(int viewer, int capacity, ChooserRow* rows, const PersonFilter* filter);

// The person an action event of the viewer's names (lovers 111, courting 65, insults
// 71, extortion 69: word 1 of the type data; spying 24: word 6); null none.
Spieler* office_EventTarget(int type, int viewerIndex);
// Whether one of the viewer's live events of the type names the person.
bool office_EventNames(int type, int viewerIndex, const Spieler* person);

typedef int (*ChooserCallback)(Spieler* person);
// The chooser: nine council buttons (the guild masters' only while one is in office,
// the high offices' not with noHighOffices) and the category list button. A person
// picked ends it unless a callback is given or option 0x4 is set; the callback (while
// it runs the form is hidden) gives non-zero to accept. The last person picked, null none.
Spieler* office_ChoosePerson(const PersonFilter* filter, int title, int unused, ChooserCallback callback);
// The category list on its own; category 0..7 replaces the remembered one, -1 keeps it.
Spieler* office_ChoosePersonList(const PersonFilter* filter, int title, int category, ChooserCallback callback);
// The list with the fixed filter of the viewer's minor children.
Spieler* office_ChooseFamilyChild(int title, int unused);
// The category the list opens with: the remembered one, else the first with persons;
// -1 when none has any. The counts go into office_ChooserTabs.
int office_ChooserCategory(int viewer, int wanted, const PersonFilter* filter);

enum { CHOOSER_BUILDING_PERSONS = 16 };
// The persons tied to the building, at most 16: the user, the owner when another, the
// residents of a home (categories 1, 2), the workers of a workshop or trade building.
int office_PersonsOfGebaeude(const GebaeudeInst* building, uint16_t* out);
// The dialog of those persons (form Gesetze\Auswahl2); a click on a passing one calls
// the callback (with the person and the building; the dialog stays) or ends with him.
void* office_ChoosePersonOfGebaeude(GebaeudeInst* building, const PersonFilter* filter, const char* title,
                                    int (*callback)(void* person, void* building));
// None for the council and guild halls (categories 15, 23..26), else the dialog above.
void* office_PickPersonOfGebaeude(GebaeudeInst* building, const PersonFilter* filter, const char* title,
                                  int (*callback)(void* person, void* building));

// Fills the civic houses' chooser slots, the computer characters' filter tests and the
// person row slots of the top panel and tooltips.
void office_InstallChooser();
