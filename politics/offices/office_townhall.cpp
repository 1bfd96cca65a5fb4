// The council chooser, the office lists and descriptions, the agenda and the law books
// of the town hall's rooms.
#include "politics/offices/office_townhall.h"

#include <cstring>

#include "base/input.h"
#include "hud/hud_hooks.h"
#include "politics/core/amt_table.h"
#include "politics/core/gs_tables.h"
#include "politics/hmt_state.h"
#include "politics/offices/office_rows.h"
#include "politics/pol_texts.h"
#include "screens/office_chooser.h"
#include "screens/scr_forms.h"
#include "world/gm_person_filter.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/pol_civic_hooks.h"

namespace {

// The two sets differ in the single bit 0x2000, which the law book and its info form set.
enum : uint32_t { LOOP_FLAGS = 0x657c7, BOOK_FLAGS = 0x677c7 };
enum : int {
    TEXT_CHOOSER = 162, TEXT_SELECTED = 160, TEXT_COUNCIL = 4786, TEXT_OFFICE = 595, TEXT_OFFICE_FEMALE = 635,
    TEXT_OFFICE_INFO = 4939, TEXT_AGENDA_TITLE = 5020, TEXT_NONE = 5021, TEXT_MOTIONS = 5022, TEXT_MOTION = 5023,
    TEXT_ELECTIONS = 5024, TEXT_ELECTION = 5025, TEXT_HIGH = 5026, TEXT_AGENDA = 5027, TEXT_PAGE = 6712,
    TEXT_LAW_BLOCK = 5117, GRAPHIC_SCROLL = 1895, KEY_NEXT = 205, KEY_PREV = 203, KEY_ESCAPE = 1,
};
// The chooser's buttons: council, graphic and place in the form's grid.
constexpr struct {
    int council;
    int32_t graphic;
    int col, row;
} kCouncils[7] = {{8, 1433, 1, 0}, {6, 1421, 0, 1}, {4, 1424, 1, 1}, {5, 1420, 2, 1},
                  {1, 1418, 0, 2}, {2, 1423, 1, 2}, {3, 1419, 2, 2}};
// The books: object, first law row, rows, title, rows on the first page.
constexpr struct {
    int object, first, count, title, firstPage;
} kBooks[3] = {{275, 0, 9, 5110, 5}, {274, 9, 8, 5111, 4}, {273, 17, 12, 5112, 6}};
// Office marks of the persons named for the special offices 35, 36 and 37, indexed by office type
// minus 35.
constexpr uint32_t kNomination[3] = {0x4000, 0x8000, 0x10000};

// One object per loop, because their addresses tell the loops apart; a single shared one would
// make nested forms look like the same loop.
const char s_ratLoop = 0, s_listLoop = 0, s_infoLoop = 0, s_agendaLoop = 0, s_bookLoop = 0, s_lawLoop = 0;

// Without an installed frame hook this is false, so a form's loop ends at once and the form is
// closed instead of hanging.
bool frame(const void* loop, uint32_t flags)
{
    return hud_Hooks.frame && hud_Hooks.frame(loop, flags);
}

int officeText(const Spieler* s, int type)
{
    // A null person gets the male form.
    return (s && s->geschlecht != 0 ? TEXT_OFFICE_FEMALE : TEXT_OFFICE) + type;
}

// Appends the text to the buffer (cut at its end).
void append(char* out, int size, const char* text)
{
    const size_t used = std::strlen(out);
    // Keeps one byte for the terminator: with size 10 and 7 used, at most 2 characters are added.
    // The buffer must already hold a terminated string.
    if (size > 0 && used + 1 < size_t(size))
        std::strncat(out, text, size_t(size) - used - 1);
}

void appendText(char* out, int size, IoTextRef text, std::initializer_list<IoArg> args = {})
{
    char line[1024];
    // When formatting fails, nothing is added and the text so far stays intact.
    if (io_FormatText(line, sizeof line, text, args) >= 0)
        append(out, size, line);
}

// The persons of the type's applications, in table order, at most 4.
int applicants(int type, const Spieler* out[4])
{
    int n = 0;
    // Free table slots are skipped by their index mark; a fifth applicant is not reported.
    for (int i = 0; i < GM_MAX_SPIELER && n < 4; ++i)
        if (SpielerTab[i].index != GM_NO_SPIELER && SpielerTab[i].appliedOffice == type)
            out[n++] = &SpielerTab[i];
    return n;
}

// Runs a form until it is closed with the right button or escape.
void runUntilClosed(int32_t form, const void* loop, uint32_t flags)
{
    // Also ends when the frame hook returns false. The form is closed here in each case, so
    // callers must not close it again.
    for (const HudLoopScope leaving(loop); frame(loop, flags);)
        if (scr_RightClick() || in_Key == KEY_ESCAPE)
            break;
    scr_CloseForm(form);
}

// Fits the list to the callback type; office_ChooseRat ignores the returned 1.
int listCallback(int council)
{
    office_ShowAmtsListe(council);
    return 1;
}

int agendaCallback(int council)
{
    office_ShowAgenda(council);
    return 1;
}

}  // namespace

// Stays open while the callback shows its own form, so several councils can be looked at in turn.
// highOffices 0 leaves the button of council 8 visible but disabled.
void office_ChooseRat(int (*callback)(int), IoTextRef title, int highOffices)
{
    const int32_t form = scr_OpenForm("special\\amt1");
    if (!form)
        return;
    char text[256];
    // A title with neither a string nor a positive id falls back to the standard heading, text
    // 162.
    if (title.string || title.id > 0)
        io_FormatText(text, sizeof text, title);
    else
        io_FormatText(text, sizeof text, TEXT_CHOOSER);
    scr_WindowString(scr_FormWindow(form, 2), text);
    const int32_t window = scr_FormWindow(form, 1);
    int32_t buttons[7];
    for (int i = 0; i < 7; ++i) {
        char name[128];
        io_FormatText(name, sizeof name, TEXT_COUNCIL + kCouncils[i].council);
        // The name is a line of its own centred above the button, so that a long name
        // does not widen the button over its neighbour's.
        const int32_t x = kCouncils[i].col * 140, y = 20 + kCouncils[i].row * 120;
        buttons[i] = scr_GraphicButton(window, x, y, kCouncils[i].graphic, nullptr);
        // The starting values place the name over the requested spot, 100 wide, should the
        // button's box not be available.
        int32_t bx = x, by = y, bw = 100, bh = 0;
        scr_ObjectBox(buttons[i], &bx, &by, &bw, &bh);
        scr_Line(window, bx, by - 16, bw, name);
        if (kCouncils[i].council == 8 && !highOffices)
            scr_Enable(buttons[i], false);
    }
    for (const HudLoopScope leaving(&s_ratLoop); frame(&s_ratLoop, LOOP_FLAGS);) {
        const int32_t clicked = scr_ClickedObject();
        bool opened = false;
        for (int i = 0; i < 7 && clicked >= 0; ++i)
            if (clicked == buttons[i] && scr_Enabled(buttons[i])) {
                opened = true;
                scr_ShowForm(form, false);
                if (callback)
                    callback(kCouncils[i].council);
                scr_ShowForm(form, true);
            }
        // Skipped in a frame that ran the callback, so the key or click that closed the inner form
        // does not close the chooser along with it.
        if (!opened && (scr_RightClick() || in_Key == KEY_ESCAPE))
            break;
    }
    scr_CloseForm(form);
}

void office_ShowAmtsinformationen()
{
    office_ChooseRat(listCallback, "$Z$[Amtsinformationen$]", 1);
}

void office_ShowTagesordnung()
{
    office_ChooseRat(agendaCallback, TEXT_AGENDA_TITLE, 1);
}

// Council 0, the list of human players, is refused here although office_HolderRows knows it, as
// its rows have no office to describe.
void office_ShowAmtsListe(int council)
{
    if (council < 1 || council > 8)
        return;
    ChooserRow rows[8];
    const int n = office_HolderRows(council, rows);
    if (n == 0)
        return;
    const int32_t form = scr_OpenForm("special\\amt2");
    if (!form)
        return;
    const int32_t header = scr_FormWindow(form, 2), window = scr_FormWindow(form, 1);
    int selected = -1;
    // Same steps as in the office-holder chooser: icons first, then the rows for the viewer, which
    // is the person held with the right button or else the current player.
    const auto draw = [&] {
        scr_ClearWindow(window);
        char text[256];
        office_HolderHeading(council, selected, text, sizeof text);
        scr_WindowString(header, text);
        const int viewer = selected >= 0 ? selected : AktSpieler;
        for (int i = 0; i < n; ++i)
            pnl_SetPersonRowIcons(&rows[i]);
        if (council == 7)
            office_DrawPersonRows(0, council, nullptr, n, rows, viewer, window);
        else
            office_DrawOfficeRows(0, council, nullptr, n, rows, viewer, window);
        // Every row opens its office's description, a vacant one too.
        for (int i = 0; i < n; ++i)
            scr_Enable(rows[i].button, true);
    };
    draw();
    for (const HudLoopScope leaving(&s_listLoop); frame(&s_listLoop, LOOP_FLAGS);) {
        const int32_t under = scr_RightHeld() ? scr_ObjectUnderMouse() : -1;
        int held = -1;
        for (int i = 0; i < n; ++i)
            if (under >= 0 && rows[i].button == under && rows[i].person)
                held = rows[i].person->index;
        // Drawing replaces the button handles, so it is done only when the held person changes and
        // before the clicks are compared.
        if (held != selected) {
            selected = held;
            draw();
        }
        const int32_t clicked = scr_ClickedObject();
        for (int i = 0; i < n && clicked >= 0; ++i)
            if (clicked == rows[i].button) {
                // For a guild the office comes from the person's own record; a vacant guild row
                // and the other councils use the seat's type.
                const int type = council == 7 && rows[i].person ? rows[i].person->guildOffice : rows[i].extra;
                scr_ShowForm(form, false);
                office_ShowAmtInfo(type, rows[i].person);
                scr_ShowForm(form, true);
            }
        // The right button also serves for looking through a person's eyes, so neither it nor
        // escape closes the list while a person is held.
        if (held < 0 && (scr_RightClick() || in_Key == KEY_ESCAPE))
            break;
    }
    scr_CloseForm(form);
}

// The person is not used: the description depends on the office type alone, and its name is given
// in the male form.
void office_ShowAmtInfo(int type, const Spieler*)
{
    if (type < 1 || type >= AMT_TYPES)
        return;
    const int32_t form = scr_OpenForm("special\\amtinfo");
    if (!form)
        return;
    char name[128], text[256];
    io_FormatText(name, sizeof name, TEXT_OFFICE + type);
    io_FormatText(text, sizeof text, "$Z$[ %s $]$A$Z", {name});
    scr_WindowString(scr_FormWindow(form, 2), text);
    // Two texts per office: type 3 uses 4939 + 6 = 4945 and 4946.
    scr_Texts(scr_FormWindow(form, 1), {TEXT_OFFICE_INFO + 2 * type, TEXT_OFFICE_INFO + 1 + 2 * type});
    runUntilClosed(form, &s_infoLoop, LOOP_FLAGS);
}

// Both buffers need at least one byte, as they are emptied first and then only appended to; text
// beyond their size is cut off.
void office_AgendaTexts(int council, char* motions, int motionsSize, char* elections, int electionsSize)
{
    motions[0] = elections[0] = 0;
    Amt seats[AMT_SEATS];
    const int n = amt_GetAemterOfLevel(council, AMT_SEATS, seats);
    appendText(motions, motionsSize, TEXT_MOTIONS);
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const Amt& a = seats[i];
        const Spieler* h = a.holder != -1 ? gm_GetSpieler(a.holder) : nullptr;
        const Spieler* c = a.challenger != -1 ? gm_GetSpieler(a.challenger) : nullptr;
        // A motion needs the challenged state and the records of both holder and challenger; a
        // seat where one of them cannot be found is passed over.
        if (a.state != AMT_CHALLENGED || !h || !c)
            continue;
        any = true;
        // The office name follows the holder's sex, not the challenger's.
        appendText(motions, motionsSize, TEXT_MOTION,
                   {io_Person(c->index), io_Person(h->index), io_Id(officeText(h, a.type))});
    }
    if (!any)
        appendText(motions, motionsSize, TEXT_NONE);

    if (council == 8) {
        appendText(elections, electionsSize, TEXT_HIGH);
        const int special = hmt_GetSonderAmt();
        int named = 0;
        // Only 35 to 37 have a nomination mark; the test also keeps the index into kNomination
        // within 0 to 2. For another value no name is listed and the text for none follows the
        // heading.
        if (special >= 35 && special <= 37) {
            appendText(elections, electionsSize, TEXT_AGENDA, {io_Id(TEXT_OFFICE + special)});
            const uint32_t mark = kNomination[special - 35];
            // Names come in table order and end after the fourth, the same limit as for the
            // applicants of the other councils.
            for (int i = 0; i < GM_MAX_SPIELER && named < 4; ++i) {
                const Spieler& s = SpielerTab[i];
                if (s.index == GM_NO_SPIELER || !(s.officeFlags & mark))
                    continue;
                // The first name has its own layout code in front, the following ones the shorter
                // form.
                appendText(elections, electionsSize, named == 0 ? "$2A$Z%1N2" : "$A$Z%1N2", {io_Person(s.index)});
                ++named;
            }
        }
        if (named == 0)
            appendText(elections, electionsSize, TEXT_NONE);
        // The high offices are done here; the list of open seats with their applicants below is
        // for the other councils.
        return;
    }
    appendText(elections, electionsSize, TEXT_ELECTIONS);
    bool open = false;
    for (int i = 0; i < n; ++i) {
        const Amt& a = seats[i];
        if (a.state != AMT_OPEN)
            continue;
        open = true;
        appendText(elections, electionsSize, TEXT_ELECTION, {io_Id(TEXT_OFFICE + a.type)});
        const Spieler* who[4];
        const int k = applicants(a.type, who);
        for (int j = 0; j < k; ++j)
            appendText(elections, electionsSize, "$A$Z%1N2", {io_Person(who[j]->index)});
        // An open seat without applicants keeps its line and gets the text for none, apart from
        // the one below for a council with no open seat.
        if (k == 0)
            appendText(elections, electionsSize, TEXT_NONE);
    }
    if (!open)
        appendText(elections, electionsSize, TEXT_NONE);
}

void office_ShowAgenda(int council)
{
    Amt seats[AMT_SEATS];
    // The seats are fetched only to see whether there are any; office_AgendaTexts reads them again
    // for itself.
    if ((council < 1 || council > 8) || amt_GetAemterOfLevel(council, AMT_SEATS, seats) == 0)
        return;
    const int32_t form = scr_OpenForm("special\\tagesordnung");
    if (!form)
        return;
    scr_ScrollArrows(scr_FormWindow(form, 2));
    scr_ScrollArrows(scr_FormWindow(form, 3));
    scr_Texts(scr_FormWindow(form, 1), {TEXT_AGENDA + council});
    // Static, so the 8192 bytes are not on the stack. Both are shared by all calls, and
    // office_AgendaTexts empties them before each use.
    static char motions[4096], elections[4096];
    office_AgendaTexts(council, motions, sizeof motions, elections, sizeof elections);
    scr_WindowString(scr_FormWindow(form, 2), motions);
    scr_WindowString(scr_FormWindow(form, 3), elections);
    runUntilClosed(form, &s_agendaLoop, LOOP_FLAGS);
}

// book is the object number of a book in the room, and an unknown one gives 0. The largest book
// has 12 rows, so the 16 places suffice.
int office_BookRows(int book, OfficeBookRow rows[16])
{
    for (const auto& b : kBooks)
        if (b.object == book) {
            // For book 273 the laws 17 to 22 go on page 0 and 23 to 28 on page 1.
            for (int i = 0; i < b.count; ++i)
                rows[i] = OfficeBookRow{b.first + i, i < b.firstPage ? 0 : 1};
            return b.count;
        }
    return 0;
}

void office_GesetzInfoArgs(int row, int* block, int* value)
{
    *block = TEXT_LAW_BLOCK + 5 * row;
    StraftatTyp t{};
    // For a row without an offence record block is still set, and value becomes 0.
    if (!gs_GetStraftatTyp(row, &t)) {
        *value = 0;
        return;
    }
    // Turns a law's setting into a text id by its kind: kind 2 with setting 3 gives 5094 + 3 =
    // 5097. Kind 0 and kinds above 3 pass the setting on as a plain number.
    static const int kBase[4] = {0, 5085, 5094, 5100};
    *value = t.kind <= 3 ? kBase[t.kind] + t.gesetz : t.gesetz;
}

void office_ShowGesetzbuch(int book)
{
    OfficeBookRow rows[16];
    const int n = office_BookRows(book, rows);
    if (n == 0)
        return;
    int title = 0;
    for (const auto& b : kBooks)
        if (b.object == book)
            title = b.title;
    int page = 0;
    bool open = true;
    // Each pass opens the form for one page and closes it again, so turning a page rebuilds the
    // form with that page's laws.
    while (open) {
        // The book's two pages, one at a time (the scene's book is not used here).
        const int32_t form = scr_OpenForm("Buch\\Gesetzbuch");
        if (!form)
            return;
        if (page == 0)
            scr_Texts(scr_FormWindow(form, 1), {title});
        const int32_t list = scr_FormWindow(form, 2);
        int32_t buttons[16];
        int y = 0;
        for (int i = 0; i < n; ++i) {
            // -1 marks a law on the other page, so the click test ignores it.
            buttons[i] = -1;
            if (rows[i].page != page)
                continue;
            char line[512] = "", label[600];
            gs_FormatGesetz(line, sizeof line, rows[i].law);
            io_FormatText(label, sizeof label, "%it$1>%s$N$0>", {line});
            buttons[i] = scr_GraphicButton(list, 0, y, 0, label);
            // y grows only for laws that are shown, so the second page starts at the top as well.
            y += 28;
        }
        char pageText[64];
        io_FormatText(pageText, sizeof pageText, TEXT_PAGE, {page + 1});
        scr_WindowString(scr_FormWindow(form, 3), pageText);
        int next = page;
        for (const HudLoopScope leaving(&s_bookLoop); frame(&s_bookLoop, BOOK_FLAGS);) {
            const int32_t clicked = scr_ClickedObject();
            for (int i = 0; i < n && clicked >= 0; ++i)
                if (buttons[i] >= 0 && clicked == buttons[i]) {
                    int block = 0, value = 0;
                    office_GesetzInfoArgs(rows[i].law, &block, &value);
                    scr_ShowForm(form, false);
                    office_ShowGesetzInfo(block, value);
                    scr_ShowForm(form, true);
                }
            // The keys act only towards the other page; next on the second page and previous on
            // the first do nothing.
            if (in_Key == KEY_NEXT && page == 0) {
                next = 1;
                break;
            }
            if (in_Key == KEY_PREV && page == 1) {
                next = 0;
                break;
            }
            if (scr_RightClick() || in_Key == KEY_ESCAPE) {
                open = false;
                break;
            }
        }
        scr_CloseForm(form);
        // An unchanged page means the loop ended without turning, by closing or because the frame
        // hook stopped; without this the form would be opened again forever.
        if (next == page)
            open = false;
        page = next;
    }
}

// block is the first of a law's consecutive texts: block itself is handed over as an argument,
// block + 1 is the pattern it goes into, and block + 2 fills the second window. Law 3 starts at
// 5117 + 15 = 5132.
void office_ShowGesetzInfo(int block, int value)
{
    const int32_t form = scr_OpenForm("Gesetze\\Gesetzbuch_Info");
    if (!form)
        return;
    char text[1024];
    // Depends on office_GesetzInfoArgs: its text ids start at 5085, so a smaller value is a plain
    // number and is printed as such. Settings passed on as numbers must stay below that.
    const bool number = value < 5085;
    if (number)
        io_FormatText(text, sizeof text, block + 1, {io_Id(block), value});
    else
        io_FormatText(text, sizeof text, block + 1, {io_Id(block), io_Id(value)});
    scr_WindowString(scr_FormWindow(form, 1), text);
    scr_Texts(scr_FormWindow(form, 2), {block + 2});
    runUntilClosed(form, &s_lawLoop, BOOK_FLAGS);
}

void office_InstallTownHall()
{
    PolCivicHooks& h = pol_CivicHooks;
    h.showTagesordnung = office_ShowTagesordnung;
    h.showAmtsinformationen = office_ShowAmtsinformationen;
    h.showGesetzbuch = office_ShowGesetzbuch;
    h.showAmtInfo = [](int type) { office_ShowAmtInfo(type, nullptr); };
    // The hook takes its arguments the other way round. A caption of 0 brings the standard
    // heading, and the high offices cannot be chosen by this way.
    h.chooseRat = [](int caption, int (*callback)(int)) { office_ChooseRat(callback, caption, 0); };
}
