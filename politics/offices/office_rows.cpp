// The office screens' person rows, the council and grid layouts and the office-holder
// chooser.
#include "politics/offices/office_rows.h"

#include "hud/ft_hud_hooks.h"
#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "politics/core/amt_table.h"
#include "politics/core/gs_queries.h"
#include "politics/offices/office_filter.h"
#include "screens/office_chooser.h"
#include "screens/scr_forms.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

enum : uint32_t { LOOP_FLAGS = 0x657c7, STATE_LOVER = 0x800000 };
// The TEXT_ values other than TEXT_SELECTED are bases: a council number, office type or title rank
// is added to them, so council 8 is headed by text 4786 + 8 = 4794. The text tables must keep that
// numeric order.
enum : int {
    HE_SPYING = 24, HE_EXTORTION = 69, HE_LOVER = 111, KIND_LOCAL = 6, KIND_REMOTE = 7,
    TEXT_COUNCIL = 4786, TEXT_SELECTED = 160, TEXT_OFFICE = 595, TEXT_OFFICE_FEMALE = 635, TEXT_TITLE = 276,
    TEXT_TITLE_FEMALE = 286, GRAPHIC_SLIDER = 1090, SLIDER_LENGTH = 64, NAME_WIDTH = 202,
};

// Only the address counts: it identifies this chooser's loop to the frame hook and to
// HudLoopScope, and the value is not read here.
const char s_loop = 0;

// The female texts start 40 ids after the male ones, so a type must stay below 40: type 38 gives
// 633 for a man and 673 for a woman.
int officeText(const Spieler& s, int type)
{
    return (s.geschlecht == 0 ? TEXT_OFFICE : TEXT_OFFICE_FEMALE) + type;
}

// The high office a holder's marks name, in the order 38, 39, 37, 36, 35; 0 none.
int highOffice(const Spieler& s)
{
    static constexpr struct {
        uint32_t bit;
        int type;
    } kOrder[] = {{SP_OFFICE_HIGH38, 38}, {SP_OFFICE_HIGH39, 39}, {SP_OFFICE_HIGH37, 37},
                  {SP_OFFICE_HIGH36, 36}, {SP_OFFICE_HIGH35, 35}};
    // The first mark found wins, so a person with the marks of both 35 and 38 is shown as 38.
    // Reordering the table changes which office is displayed.
    for (const auto& o : kOrder)
        if (s.officeFlags & o.bit)
            return o.type;
    // With 0, officeText yields the bare base id, 595 or 635.
    return 0;
}

bool isHuman(const Spieler& s)
{
    return gm_IsPlayerKind(s.art);
}

// The frame, portrait, icons and emblem of a row with its person; the frame's object.
int32_t drawFrame(int32_t window, int32_t x, int32_t y, ChooserRow* row)
{
    row->button = scr_GraphicButton(window, x, y, OFFICE_ROW_FRAME, nullptr);
    int32_t fx, fy, fw, fh;
    // Centres a narrow frame in its 202 wide cell: a frame 150 wide moves right by 26. This comes
    // before the portrait and icons are placed, since those are positioned by the button.
    if (scr_ObjectBox(row->button, &fx, &fy, &fw, &fh) && fw < OFFICE_ROW_CELL)
        scr_MoveBy(row->button, (OFFICE_ROW_CELL - fw) / 2, 0);
    // Disabled by default; the passes test at the end enables it again, so a vacant row, which
    // returns earlier, stays disabled.
    scr_Enable(row->button, false);
    if (!row->person) {
        row->portrait = scr_ShapeOn(window, row->button, OFFICE_PLACEHOLDER_PORTRAIT);
        return row->button;
    }
    const Spieler& s = *row->person;
    // A person without a picture of his own, kopfIcon 0 or less, gets the same placeholder as a
    // vacant row.
    row->portrait = scr_ShapeOn(window, row->button, s.kopfIcon > 0 ? s.kopfIcon : OFFICE_PLACEHOLDER_PORTRAIT);
    // Reads what pnl_SetPersonRowIcons stored in the row, so that must run before the row is
    // drawn.
    for (int c = 0; c < 4; ++c)
        scr_ShapeCorner(window, row->button, row->icons[c], c);
    // The box is measured again because the centring may have moved the button. The emblem goes 32
    // to the left of the frame, for player kinds with an emblem only.
    if (isHuman(s) && s.wappen > 0 && scr_ObjectBox(row->button, &fx, &fy, &fw, &fh))
        scr_Shape(window, fx - 32, fy, s.wappen);
    // The caller must have set passes beforehand. The button then carries the person's table
    // index, not his id.
    if (row->passes) {
        scr_Enable(row->button, true);
        scr_CarryPerson(row->button, s.index);
    }
    return row->button;
}

// The favour slider of every row but the local human's: greyed at 0 for another
// machine's human.
void drawSlider(int32_t window, int32_t x, int32_t y, ChooserRow* row, int viewer)
{
    // -1 marks a row without a slider, which makes pnl_SetRowFavour return at once. It is reset on
    // each drawing because the viewer, and with him the row that has no slider, can change between
    // two drawings.
    row->slider = -1;
    if (!row->person || row->person->art == KIND_LOCAL || row->person->index == viewer)
        return;
    // Centred under the name lines: (202 - 64) / 2 = 69 to the right of x. It is created at 0 and
    // pnl_SetRowFavour sets the real value straight after.
    row->slider = scr_Slider(window, x + (NAME_WIDTH - SLIDER_LENGTH) / 2, y, SLIDER_LENGTH, 0, 0, 100, GRAPHIC_SLIDER);
    scr_Enable(row->slider, false);
    pnl_SetRowFavour(row, viewer);
}

void nameLines(int32_t window, int32_t x, int32_t y, const char* first, const char* second)
{
    scr_Line(window, x, y, NAME_WIDTH, first);
    scr_Line(window, x, y + 14, NAME_WIDTH, second);
}

// The title is put in front only when asked for and when stand is above 0; otherwise the name
// stands alone. A woman of stand 3 takes title text 286 + 3 = 289.
void titledName(const Spieler& s, bool withTitle, char* out, size_t size)
{
    if (withTitle && s.stand > 0) {
        char title[64];
        io_FormatText(title, sizeof title, (s.geschlecht == 0 ? TEXT_TITLE : TEXT_TITLE_FEMALE) + s.stand);
        io_FormatText(out, size, "%s %1N7", {title, io_Person(s.index)});
    } else {
        io_FormatText(out, size, "%1N7", {io_Person(s.index)});
    }
}

void enemyIcon(int32_t window, ChooserRow* row)
{
    const Spieler* me = gm_SpielerAt(AktSpieler);
    // gegenueber holds a person id, so it is compared with the current player's id and not with
    // his table index.
    if (row->person && me && row->person->gegenueber == me->id)
        scr_ShapeBeside(window, row->button, OFFICE_ENEMY_ICON, 0, false);
}

// One row of a council or grid at its place: the frame 35 below y centred in the cell.
void drawSeat(int32_t window, int32_t x, int32_t y, ChooserRow* row, const PersonFilter* f, int viewer,
              int council, int kind)
{
    row->x = x, row->y = y;
    // Must be set before drawFrame, which enables the button by it. Without a filter every seated
    // person passes; a vacant seat never does.
    row->passes = row->person && (!f || office_PersonPassesFilter(viewer, row->person->index, f));
    drawFrame(window, x, y + 35, row);
    char first[256], second[256];
    // A vacant seat shows the male office name for the type that office_HolderRows put into extra.
    // It gets no slider, and value is cleared so that no earlier favour remains.
    if (!row->person) {
        io_FormatText(first, sizeof first, TEXT_OFFICE + row->extra);
        scr_Line(window, x, y, NAME_WIDTH, first);
        row->value = 0;
        return;
    }
    const Spieler& s = *row->person;
    // council picks the second line first: the high offices show the holder's high office. Grids
    // pass -1 here and are told apart by kind, where 7 shows the guild office.
    if (council == 8) {
        io_FormatText(first, sizeof first, "%1N7", {io_Person(s.index)});
        io_FormatText(second, sizeof second, officeText(s, highOffice(s)));
    } else {
        titledName(s, true, first, sizeof first);
        if (kind == 7)
            io_FormatText(second, sizeof second, officeText(s, s.guildOffice));
        else
            io_FormatText(second, sizeof second, "%1N5", {io_Person(s.index)});
    }
    nameLines(window, x, y, first, second);
    drawSlider(window, x, y + 100, row, viewer);
    const Spieler* local = gm_SpielerAt(AktSpieler);
    const Spieler* v = gm_SpielerAt(uint16_t(viewer));
    // The rival icon appears only while the list is seen through the local player's own eyes. When
    // another person is the viewer the first test fails and no row is marked.
    if (local && local->index == viewer && local->art == KIND_LOCAL && v && s.gegenueber == v->id)
        scr_ShapeBeside(window, row->button, OFFICE_ENEMY_ICON, 0, false);
}

}  // namespace

// Icon 0 is the faith, 1 a love affair, 2 evidence or spying, 3 extortion or health. Without a
// person the function returns 0 and leaves the icons as they were.
int pnl_SetPersonRowIcons(ChooserRow* row)
{
    if (!row || !row->person)
        return 0;
    const Spieler& q = *row->person;
    const Spieler* p = gm_SpielerAt(AktSpieler);
    row->icons[0] = q.glaube == 0 ? 1738 : 1737;
    row->icons[1] = row->icons[2] = row->icons[3] = 0;
    // Needs three things at once: the lover state on the person, a different sex from the current
    // player, and a matching event between the two.
    if (p && (q.stateFlags & STATE_LOVER) && q.geschlecht != p->geschlecht && office_EventNames(HE_LOVER, p->index, &q))
        row->icons[1] = 1740;
    // Evidence against the person takes precedence over spying on him, as both share this one
    // slot.
    if (p && gs_CountBeweiseGegen(q.id, p->index) > 0)
        row->icons[2] = 1741;
    else if (p && office_EventNames(HE_SPYING, p->index, &q))
        row->icons[2] = 1742;
    // A running extortion hides the health icon, which has the same slot.
    if (p && office_EventNames(HE_EXTORTION, p->index, &q)) {
        row->icons[3] = 1739;
    } else {
        const float life = gm_GetLeben(&q);
        // Upper bounds are exclusive: a life of 99 gives 1746, 100 gives 1745, 350 gives 1744 and
        // 650 or more gives 1743.
        row->icons[3] = life < 100.0f ? 1746 : life < 350.0f ? 1745 : life < 650.0f ? 1744 : 1743;
    }
    return 1;
}

void pnl_SetRowFavour(ChooserRow* row, int reference)
{
    if (!row || row->slider < 0 || !row->person)
        return;
    const Spieler* ref = gm_SpielerAt(uint16_t(reference));
    const bool remote = row->person->art == KIND_REMOTE;
    // Between two human players the favour is shown as 0 unless the reference is the current
    // player, so looking through another human's eyes does not reveal his opinion of a third.
    const bool humans = ref && isHuman(*ref) && isHuman(*row->person) && reference != AktSpieler;
    const int favour = remote || humans ? 0 : int(gm_GetFavour(reference, row->person->index, 0));
    // The number shown is kept in value as well, with the fraction cut off, so slider and row
    // agree.
    scr_SetValue(row->slider, favour, 0, 100);
    scr_Grey(row->slider, remote);
    row->value = favour;
}

// Unlike the seats of a council, this row does not work out passes; the caller's value decides
// whether the frame can be clicked. The frame lies 28 below y here, not 35, while the slider is at
// 100 in both.
void pnl_DrawPersonRow(int32_t x, int32_t y, int, int32_t, ChooserRow* row, int withTitle, int32_t window)
{
    if (!row)
        return;
    row->x = x, row->y = y;
    drawFrame(window, x, y + 28, row);
    if (!row->person)
        return;
    char first[256], second[256];
    titledName(*row->person, withTitle != 0, first, sizeof first);
    io_FormatText(second, sizeof second, "%1N5", {io_Person(row->person->index)});
    nameLines(window, x, y, first, second);
    drawSlider(window, x, y + 100, row, AktSpieler);
}

void pnl_DrawPersonRowSmall(int32_t x, int32_t y, int, ChooserRow* row, int32_t window)
{
    if (!row)
        return;
    row->x = x, row->y = y;
    drawFrame(window, x, y + 28, row);
    if (!row->person)
        return;
    drawSlider(window, x, y + 100, row, AktSpieler);
    enemyIcon(window, row);
}

// Looks the place up in a table per group of councils: 1 to 3 have four seats, 4 to 6 six and 8
// five. Row 4 of council 5 is at (202, 256). On false, x and y are not written.
bool office_OfficeRowPos(int council, int i, int32_t* x, int32_t* y)
{
    struct P {
        int32_t x, y;
    };
    static constexpr P kFour[] = {{202, 0}, {202, 128}, {101, 256}, {303, 256}};
    static constexpr P kSix[] = {{202, 0}, {101, 128}, {303, 128}, {0, 256}, {202, 256}, {404, 256}};
    static constexpr P kHigh[] = {{303, 0}, {101, 0}, {202, 128}, {303, 256}, {101, 256}};
    const P* table = council >= 1 && council <= 3 ? kFour : council >= 4 && council <= 6 ? kSix
                                                                   : council == 8          ? kHigh
                                                                                           : nullptr;
    // For a council without a table this number means nothing; the null test on the next line
    // rejects it first.
    const int n = council <= 3 ? 4 : council <= 6 ? 6 : 5;
    if (!table || i < 0 || i >= n)
        return false;
    *x = table[i].x, *y = table[i].y;
    return true;
}

// The grid is built from lines of one to three rows, 128 apart, with top centring the block
// vertically.
bool office_PersonRowPos(int n, int i, int32_t* x, int32_t* y)
{
    // Lines of rows per grid size and the first line's y.
    static constexpr struct {
        int lines[3];
        int32_t top;
    } kGrid[9] = {{{0}, 0},        {{1}, 128},       {{2}, 128},       {{3}, 128},      {{2, 2}, 64},
                  {{3, 2}, 64},    {{3, 3}, 64},     {{3, 2, 2}, 0},   {{3, 2, 3}, 0}};
    // Also protects the loop below: the lines of an entry add up to n, so with i < n it stops
    // before it runs past the table.
    if (n < 1 || n > 8 || i < 0 || i >= n)
        return false;
    int line = 0, first = 0;
    while (i >= first + kGrid[n].lines[line])
        first += kGrid[n].lines[line++];
    const int across = kGrid[n].lines[line], k = i - first;
    // Indexed by the rows in the line, then by the place within it; a line of two is set at 101
    // and 303 to stay centred.
    static constexpr int32_t kX[4][3] = {{0}, {202}, {101, 303}, {0, 202, 404}};
    *x = kX[across][k];
    *y = kGrid[n].top + 128 * line;
    return true;
}

void office_DrawOfficeRows(int, int council, const PersonFilter* f, int count, ChooserRow* rows, int viewer,
                           int32_t window)
{
    // count must not exceed the seats of the layout, as drawing ends at the first row without a
    // place.
    for (int i = 0; i < count; ++i) {
        int32_t x, y;
        if (!office_OfficeRowPos(council, i, &x, &y))
            return;
        drawSeat(window, x, y, &rows[i], f, viewer, council, council);
    }
}

void office_DrawPersonRows(int, int kind, const PersonFilter* f, int count, ChooserRow* rows, int viewer,
                           int32_t window)
{
    // count also selects the grid shape, so it must be the full number of rows and not a part of
    // them; above 8 nothing is drawn.
    for (int i = 0; i < count; ++i) {
        int32_t x, y;
        if (!office_PersonRowPos(count, i, &x, &y))
            return;
        drawSeat(window, x, y, &rows[i], f, viewer, -1, kind);
    }
}

// The caller must provide room for 8 rows. The rows point at the person records themselves, and
// the object handles start at -1 until the rows are drawn.
int office_HolderRows(int council, ChooserRow* rows)
{
    Amt seats[8];
    int n = 0;
    if (council >= 1 && council <= 6)
        n = amt_GetAemterOfLevel(council, 6, seats);
    else if (council == 7)
        n = amt_GetZunftAemter(0, 6, seats);
    else if (council == 8)
        n = amt_GetAemterOfLevel(8, 5, seats);
    else if (council == 0) {
        // Living human players are taken in table order, and those after the eighth are left out.
        // office is -1 as these rows stand for no seat.
        for (int i = 0; i < GM_MAX_SPIELER && n < 8; ++i)
            if (Spieler* s = gm_SpielerAt(uint16_t(i)); s && isHuman(*s) && s->lebt != 0) {
                rows[n] = ChooserRow{};
                rows[n].person = s, rows[n].office = -1, rows[n].button = rows[n].slider = rows[n].portrait = -1;
                ++n;
            }
        return n;
    } else
        return 0;
    for (int i = 0; i < n; ++i) {
        rows[i] = ChooserRow{};
        Spieler* s = seats[i].holder != -1 ? gm_GetSpieler(seats[i].holder) : nullptr;
        // A dead holder counts as none, so his seat is shown as vacant while its number and type
        // are kept.
        rows[i].person = s && s->lebt != 0 ? s : nullptr;
        rows[i].office = seats[i].number, rows[i].extra = seats[i].type;
        rows[i].button = rows[i].slider = rows[i].portrait = -1;
    }
    return n;
}

void office_HolderHeading(int council, int selected, char* text, int size)
{
    // selected is a table index, so 0 is a valid person and only negative values mean nobody.
    if (selected >= 0) {
        io_FormatText(text, size, TEXT_SELECTED, {io_Person(selected)});
        return;
    }
    char name[128];
    io_FormatText(name, sizeof name, TEXT_COUNCIL + council);
    io_FormatText(text, size, "$Z$[%s$]", {name});
}

Spieler* office_ChooseOfficeHolder(int council, const PersonFilter* f, int title, int second,
                                   ChooserCallback callback)
{
    ChooserRow rows[8];
    const int n = office_HolderRows(council, rows);
    if (n == 0)
        return nullptr;
    const int32_t form = scr_OpenForm("special\\amt2");
    if (!form)
        return nullptr;
    const int32_t header = scr_FormWindow(form, 2), window = scr_FormWindow(form, 1);
    scr_Texts(scr_FormWindow(form, 3), {title > 0 ? title : second});
    int selected = -1;
    // Rebuilds the whole list for the current viewer. Clearing the window and drawing again gives
    // the rows new button handles, which the click tests below rely on; the icons are set first
    // because the frames read them.
    const auto draw = [&] {
        scr_ClearWindow(window);
        char text[256];
        office_HolderHeading(council, selected, text, sizeof text);
        scr_WindowString(header, text);
        const int viewer = selected >= 0 ? selected : AktSpieler;
        for (int i = 0; i < n; ++i)
            pnl_SetPersonRowIcons(&rows[i]);
        if (council == 0 || council == 7)
            office_DrawPersonRows(0, council, f, n, rows, viewer, window);
        else
            office_DrawOfficeRows(0, council, f, n, rows, viewer, window);
    };
    draw();
    Spieler* picked = nullptr;
    bool done = false;
    for (const HudLoopScope leaving(&s_loop); !done && hud_Hooks.frame && hud_Hooks.frame(&s_loop, LOOP_FLAGS);) {
        // While the right button is held on a person, the list is shown from his side: filter and
        // sliders take him as viewer. Releasing it gives -1 and brings back the current player.
        const int32_t under = scr_RightHeld() ? scr_ObjectUnderMouse() : -1;
        int held = -1;
        for (int i = 0; i < n; ++i)
            if (under >= 0 && rows[i].button == under && rows[i].person)
                held = rows[i].person->index;
        // Redraws only on a change: holding person 12 redraws once, and later frames find 12 equal
        // to 12.
        if (held != selected) {
            selected = held;
            draw();
        }
        const int32_t clicked = scr_ClickedObject();
        for (int i = 0; i < n && clicked >= 0; ++i) {
            if (clicked != rows[i].button)
                continue;
            if (!rows[i].person) {
                selected = -1;
                draw();
            } else if (rows[i].passes && !callback) {
                picked = rows[i].person;
                done = true;
            } else if (rows[i].passes) {
                scr_ShowForm(form, false);
                // A refusal keeps an earlier accepted person, and a later acceptance replaces him;
                // the last accepted one is returned when the chooser is left.
                if (callback(rows[i].person))
                    picked = rows[i].person;
                scr_ShowForm(form, true);
            }
        }
        // Leaving is blocked while a person is held with the right button, since that same button
        // closes the list.
        if (!done && held < 0 && scr_RightClick())
            break;
    }
    scr_CloseForm(form);
    return picked;
}

void office_InstallRows()
{
    // Shared by both hooks: the first fills the row with its icons, the second draws it. It lives
    // on between calls so that the drawing can use the prepared icons.
    static ChooserRow s_row;
    ft_HudHooks.setPersonRowIcons = [](uint16_t person) {
        s_row = ChooserRow{};
        s_row.person = gm_SpielerAt(person);
        s_row.button = s_row.slider = s_row.portrait = -1;
        return pnl_SetPersonRowIcons(&s_row);
    };
    ft_HudHooks.drawPersonRowSmall = [](int32_t window, int32_t x, int32_t y, uint16_t person) {
        // If another person was prepared, or none, the row is rebuilt here; otherwise the icons of
        // the last preparation are drawn without being worked out again.
        if (!s_row.person || s_row.person->index != person) {
            s_row = ChooserRow{};
            s_row.person = gm_SpielerAt(person);
            pnl_SetPersonRowIcons(&s_row);
        }
        pnl_DrawPersonRowSmall(x, y, 0, &s_row, window);
    };
}
