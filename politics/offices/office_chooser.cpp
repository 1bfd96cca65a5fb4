// The person chooser, its category list and collect functions, the persons of a
// building and the family-child chooser.
#include "politics/offices/office_chooser.h"

#include <algorithm>
#include <cstring>

#include "ai/ai_hooks.h"
#include "base/input.h"
#include "base/timebase.h"
#include "events/core/he_pool.h"
#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "politics/core/amt_table.h"
#include "politics/offices/office_filter.h"
#include "politics/offices/office_rows.h"
#include "screens/office_chooser.h"
#include "screens/scr_forms.h"
#include "world/gm_leben.h"
#include "world/gm_person_filter.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/hooks/pol_civic_hooks.h"

namespace {

// Lets the player pick a person in one of three ways: by council, from a tabbed list of
// categories, or from the people tied to a building. Each screen opens a form, runs a frame loop
// until a pick or a right click ends it, and closes the form. The tabbed list is driven by
// office_ChooserTabs, whose collect functions are called with capacity 0 to count and again with a
// buffer to fill rows. The tab table and s_category are shared by all openings of the list.
// office_InstallChooser connects the choosers and filters to the hooks other modules call.
constexpr uint16_t kNobody = 0xFFFF;
enum : uint32_t { LOOP_FLAGS = 0x657c7, BUILDING_LOOP_FLAGS = 0x677c7 };
enum : int {
    // TEXT_COUNCIL and TEXT_OFFICE are bases to which a number is added: council 6 is text 4792,
    // office 28 is text 623.
    TEXT_TITLE = 161, TEXT_LIST_BUTTON = 5767, TEXT_COUNCIL = 4786, TEXT_OFFICE = 595,
    HE_TRIAL = 44, HE_COURTING = 65, HE_EXTORTION = 69, HE_INSULT = 71, HE_LOVER = 111, HE_SPYING = 24,
    TRIAL_WINDOW_DAYS = 200, REFRESH_TICKS = 216, LIST_ROW_STEP = 112, BUILDING_ROW_STEP = 90,
    GRAPHIC_PERSON_BUTTON = 1499, GRAPHIC_SLIDER = 1090,
};
enum : uint32_t { STATE_INSULTED = 0x400 };
// The council buttons: graphic and council, in window 1's order.
constexpr struct {
    int32_t graphic;
    // Two numbers get special treatment in office_ChoosePerson: 8 is greyed by the filter's
    // noHighOffices, 7 while there is no guild master.
    int council;
} kCouncilButtons[9] = {{1417, 0}, {1433, 8}, {1421, 6}, {1424, 4}, {1420, 5},
                        {1418, 1}, {1423, 2}, {1419, 3}, {1422, 7}};

// Their addresses tell the frame hook which loop is running; the value 0 carries no meaning.
const char s_chooserLoop = 0, s_listLoop = 0, s_buildingLoop = 0;
// The tab last chosen or asked for. It outlives the form, so a later opening with category -1
// starts there.
int s_category = 0;

Spieler* person(int index)
{
    // The range is checked before the cast, otherwise an index such as 65536 would wrap to person
    // 0.
    return index >= 0 && index < GM_MAX_SPIELER ? gm_SpielerAt(uint16_t(index)) : nullptr;
}

bool listed(const Spieler* s)
{
    // Accepts null, so results of gm_GetSpieler can be passed in directly.
    return s && s->lebt != 0 && s->art < 10;
}

// Adds rows while counting; rows beyond the capacity are only counted.
struct Rows {
    int viewer, capacity;
    ChooserRow* out;
    const PersonFilter* filter;
    int n = 0;
    bool has(const Spieler* s) const
    {
        for (int i = 0; i < std::min(n, capacity); ++i)
            if (out[i].person == s)
                return true;
        return false;
    }
    void add(Spieler* s, int value, int extra = 0)
    {
        // Example: capacity 3 and five calls give n = 5 with three rows written, so a caller must
        // clamp n before reading rows. With capacity 0 the row pointer may be null.
        if (capacity > 0 && n < capacity) {
            ChooserRow& r = out[n];
            r = ChooserRow{};
            // -1 marks window objects that do not exist yet; rowPerson relies on it for rows
            // without a button.
            r.person = s, r.button = r.slider = r.portrait = -1, r.value = value, r.extra = extra;
            r.passes = office_PersonPassesFilter(viewer, s->index, filter);
        }
        ++n;
    }
};

int32_t dataWord(const HeEvent* e, int word)
{
    int32_t v;
    // Word 6, for example, is bytes 24..27 of the event data. The copy avoids reading an integer
    // from an unaligned address.
    std::memcpy(&v, e->data + 4 * word, 4);
    return v;
}

bool live(const HeEvent* e)
{
    return e->state != -1 && e->state != -2;
}

// Calls visit for the viewer's live events of one type until it returns false. Events in state -1
// or -2 are passed over without a call.
template <typename Visit>
void eventsOf(int type, int viewerIndex, Visit visit)
{
    HeSearch s;
    const int32_t pairs[] = {HE_KEY_TYPE, type, HE_KEY_PERSON, viewerIndex};
    for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e; e = he_FindNextIn(&s))
        if (live(e) && !visit(e))
            return;
}

// Persons of kinds 2..7 by favour, sorted (highest first for friends).
int byFavour(int viewer, int capacity, ChooserRow* rows, const PersonFilter* f, bool friends)
{
    const Spieler* v = person(viewer);
    if (!v)
        return 0;
    struct Entry {
        Spieler* s;
        float favour;
    };
    // Static, so one shared buffer: the function must not be entered again while a call is still
    // using it. Each call fills it from the start.
    static Entry all[GM_MAX_SPIELER];
    int n = 0;
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        Spieler* s = person(i);
        if (!s || i == viewer || s->lebt == 0 || s->art < 2 || s->art > 7)
            continue;
        // A person whose gegenueber is the viewer counts as an enemy at favour 0, whatever the
        // real favour, and cannot appear among the friends.
        const bool rival = s->gegenueber == v->id;
        const float favour = rival ? 0.0f : gm_GetFavour(viewer, i, 0);
        // Friends start at 75 and enemies end at 33; someone at 50 is in neither list.
        if (friends ? (favour >= 75.0f && !rival) : (rival || favour <= 33.0f))
            all[n++] = {s, favour};
    }
    // Stable, so equal favour keeps table order and rows do not change places between refreshes.
    std::stable_sort(all, all + n, [friends](const Entry& a, const Entry& b) {
        return friends ? a.favour > b.favour : a.favour < b.favour;
    });
    Rows out{viewer, capacity, rows, f};
    // Added after sorting, so a short buffer keeps the strongest friends or enemies.
    for (int i = 0; i < n; ++i)
        out.add(all[i].s, int(all[i].favour));
    return out.n;
}

// The applicants for the office type, in table order, but the viewer.
template <typename Visit>
void applicantsOf(int type, int viewer, Visit visit)
{
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        Spieler* s = person(i);
        // visit stands last in the condition and is reached only for real applicants; its false
        // ends the walk.
        if (s && i != viewer && s->lebt != 0 && s->appliedOffice == type && !visit(s))
            return;
    }
}

}  // namespace

// The position in the table is the category number that s_category and drawHeader use. The last
// value is a text base to which a row's value is added, 0 for rows without a label. Example: a
// family row of value 7 shows text 5784.
ChooserTab office_ChooserTabs[CHOOSER_TABS] = {
    {0, 0, -1, office_CollectFamily, 5777},   {1, 0, -1, office_CollectFriends, 0},
    {2, 0, -1, office_CollectEnemies, 0},     {3, 0, -1, office_CollectLovers, 0},
    {4, 0, -1, office_CollectTrial, 5791},    {5, 0, -1, office_CollectOpponents, 5797},
    {6, 0, -1, office_CollectElection, 5800}, {7, 0, -1, office_CollectVotes, 0},
};

Spieler* office_EventTarget(int type, int viewerIndex)
{
    Spieler* found = nullptr;
    // Spying events keep their target's id in word 6, the others asked for here in word 1.
    const int word = type == HE_SPYING ? 6 : 1;
    eventsOf(type, viewerIndex, [&](HeEvent* e) {
        found = gm_GetSpieler(dataWord(e, word));
        // Goes on to the next event while the id leads to no person, so a stale event does not
        // hide a later one.
        return !found;
    });
    return found;
}

bool office_EventNames(int type, int viewerIndex, const Spieler* target)
{
    bool found = false;
    const int word = type == HE_SPYING ? 6 : 1;
    eventsOf(type, viewerIndex, [&](HeEvent* e) {
        // A null target matches nothing; the walk stops at the first event naming the target.
        found = target && dataWord(e, word) == target->id;
        return !found;
    });
    return found;
}

int office_CollectFamily(int viewer, int capacity, ChooserRow* rows, const PersonFilter* f)
{
    const Spieler* v = person(viewer);
    if (!v)
        return 0;
    // The order decides which relation wins when a person fits several: partner, father, mother,
    // then children.
    const int32_t slots[8] = {v->partner,   v->vater,     v->mutter,    v->kinder[0],
                              v->kinder[1], v->kinder[2], v->kinder[3], v->kinder[4]};
    Rows out{viewer, capacity, rows, f};
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        Spieler* s = person(i);
        if (!listed(s) || i == viewer)
            continue;
        const int male = s->geschlecht == 0 ? 0 : 1;
        int label = -1;
        for (int k = 0; k < 8 && label < 0; ++k)
            if (slots[k] != -1 && slots[k] == s->id)
                label = k == 0 ? 4 + male : k == 1 ? 0 : k == 2 ? 1 : 6 + male;
        // Tried last, so labels 2 and 3 go to those of the viewer's nummer and generation who
        // matched none of the slots above.
        if (label < 0 && s->nummer == v->nummer && s->generation == v->generation)
            label = 2 + male;
        if (label >= 0)
            out.add(s, label);
    }
    Spieler* courted = nullptr;
    eventsOf(HE_COURTING, viewer, [&](HeEvent* e) {
        courted = gm_GetSpieler(dataWord(e, 1));
        // Stops after the first live courting event.
        return false;
    });
    // The partner is already in the list from the loop above and must not come twice.
    if (listed(courted) && courted->id != v->partner && courted->index != viewer)
        out.add(courted, 8 + (courted->geschlecht == 0 ? 0 : 1));
    return out.n;
}

int office_CollectFriends(int viewer, int capacity, ChooserRow* rows, const PersonFilter* f)
{
    return byFavour(viewer, capacity, rows, f, true);
}

int office_CollectEnemies(int viewer, int capacity, ChooserRow* rows, const PersonFilter* f)
{
    return byFavour(viewer, capacity, rows, f, false);
}

int office_CollectLovers(int viewer, int capacity, ChooserRow* rows, const PersonFilter* f)
{
    Rows out{viewer, capacity, rows, f};
    if (!person(viewer))
        return 0;
    eventsOf(HE_LOVER, viewer, [&](HeEvent* e) {
        if (Spieler* s = gm_GetSpieler(dataWord(e, 1)); listed(s))
            out.add(s, 0);
        // Ends the walk once four rows have been added.
        return out.n < 4;
    });
    return out.n;
}

int office_CollectTrial(int viewer, int capacity, ChooserRow* rows, const PersonFilter* f)
{
    const Spieler* v = person(viewer);
    if (!v)
        return 0;
    const HeEvent* trial = nullptr;
    HeSearch s;
    const int32_t pairs[] = {HE_KEY_TYPE, HE_TRIAL};
    for (HeEvent* e = he_FindFirstIn(&s, 1, pairs); e; e = he_FindNextIn(&s)) {
        // Trials more than 200 days ahead are left out: on day 100, one set for day 301 is skipped
        // and one for day 300 is kept.
        if (!live(e) || e->runTime.tag - Jetzt.tag > TRIAL_WINDOW_DAYS)
            continue;
        bool party = false;
        // The first six data words are the ids of the people taking part; the viewer must be one
        // of them.
        for (int k = 0; k < 6; ++k)
            party = party || dataWord(e, k) == v->id;
        // The trial with the earliest day is shown. On equal days the one found later replaces the
        // earlier.
        if (party && (!trial || e->runTime.tag <= trial->runTime.tag))
            trial = e;
    }
    Rows out{viewer, capacity, rows, f};
    if (!trial)
        return 0;
    // Maps the six words to label numbers; words 3 and 4 share label 3.
    static constexpr int kRoles[6] = {0, 1, 2, 3, 3, 4};
    // The event's serial goes into extra, where drawHeader picks it up to name the first two
    // people.
    for (int k = 0; k < 6; ++k)
        if (Spieler* p = gm_GetSpieler(dataWord(trial, k)); listed(p) && p->index != viewer)
            out.add(p, kRoles[k], trial->serial);
    return out.n;
}

int office_CollectOpponents(int viewer, int capacity, ChooserRow* rows, const PersonFilter* f)
{
    const Spieler* v = person(viewer);
    if (!v)
        return 0;
    Rows out{viewer, capacity, rows, f};
    // The flag is checked before the event, so an insult event without it adds no row.
    if (v->stateFlags & STATE_INSULTED)
        if (Spieler* s = office_EventTarget(HE_INSULT, viewer); listed(s))
            out.add(s, 0);
    // All live spying events are listed, so the same person can come up more than once.
    eventsOf(HE_SPYING, viewer, [&](HeEvent* e) {
        if (Spieler* s = gm_GetSpieler(dataWord(e, 6)); listed(s))
            out.add(s, 1);
        return true;
    });
    return out.n;
}

int office_CollectElection(int viewer, int capacity, ChooserRow* rows, const PersonFilter* f)
{
    const Spieler* v = person(viewer);
    // Without an application of his own the viewer has neither voters nor rivals to see.
    if (!v || v->appliedOffice == 0)
        return 0;
    const int type = v->appliedOffice;
    Rows out{viewer, capacity, rows, f};
    Spieler* voters[6];
    const int n = amt_GetWaehler(type, 6, voters);
    for (int i = 0; i < n; ++i)
        if (voters[i] && voters[i]->index != viewer)
            out.add(voters[i], 0, type);
    int others = 0;
    applicantsOf(type, viewer, [&](Spieler* s) {
        out.add(s, 1, type);
        // Stops after the third rival.
        return ++others < 3;
    });
    return out.n;
}

int office_CollectVotes(int viewer, int capacity, ChooserRow* rows, const PersonFilter* f)
{
    const Spieler* v = person(viewer);
    if (!v)
        return 0;
    uint8_t types[4];
    const int t = amt_GetStimmAemter(v, 4, types);
    Rows out{viewer, capacity, rows, f};
    // Rows come grouped by office, with the type in extra; fillList depends on this grouping for
    // its headings.
    for (int i = 0; i < t; ++i)
        applicantsOf(types[i], viewer, [&](Spieler* s) {
            out.add(s, 0, types[i]);
            return true;
        });
    return out.n;
}

int office_ChooserCategory(int viewer, int wanted, const PersonFilter* f)
{
    int first = -1;
    for (int i = 0; i < CHOOSER_TABS; ++i) {
        ChooserTab& t = office_ChooserTabs[i];
        // Capacity 0 with a null buffer counts without writing. This refreshes the counts of all
        // tabs, which the list uses to enable buttons and accept clicks.
        t.count = t.collect(viewer, 0, nullptr, f);
        if (t.count > 0 && first < 0)
            first = i;
    }
    // Another value, such as -1, keeps the remembered tab.
    if (wanted >= 0 && wanted < CHOOSER_TABS)
        s_category = wanted;
    // If the remembered tab is empty the first filled one is shown, but s_category stays, so the
    // list returns to it once it has rows again. The result is -1 when all tabs are empty.
    return office_ChooserTabs[s_category].count > 0 ? s_category : first;
}

// ---- The category list ------------------------------------------------------------------

namespace {

// State of one open list. The rows link a button to its person, and fillList rewrites rows, count
// and category together while the windows stay the same.
struct ListForm {
    int32_t form = 0, title = -1, rowsWindow = -1, tabsWindow = -1;
    ChooserRow rows[CHOOSER_ROWS];
    int count = 0, category = -1;
};

void drawHeader(ListForm& l, int viewer)
{
    char text[256] = "";
    switch (l.category) {
    case 0: io_FormatText(text, sizeof text, 5776); break;
    case 1: io_FormatText(text, sizeof text, 5787); break;
    case 2: io_FormatText(text, sizeof text, 5788); break;
    case 3: io_FormatText(text, sizeof text, 5789); break;
    case 4:
        if (l.count > 0) {
            // The first row carries the trial's serial. The event can be gone by now, in which
            // case both names fall back to kNobody.
            const HeEvent* e = he_FindSerial(l.rows[0].extra);
            const Spieler* a = e ? gm_GetSpieler(dataWord(e, 0)) : nullptr;
            const Spieler* b = e ? gm_GetSpieler(dataWord(e, 1)) : nullptr;
            char middle[128];
            io_FormatText(middle, sizeof middle, 5790);
            io_FormatText(text, sizeof text, "%1N3 %s %1N3",
                          {io_Person(a ? a->index : kNobody), middle, io_Person(b ? b->index : kNobody)});
        }
        break;
    case 5: io_FormatText(text, sizeof text, 5796); break;
    case 6: {
        const Spieler* v = person(viewer);
        io_FormatText(text, sizeof text, 5799, {io_Id(TEXT_OFFICE + (v ? v->appliedOffice : 0))});
        break;
    }
    case 7: io_FormatText(text, sizeof text, 5802); break;
    default: break;
    }
    scr_Line(l.rowsWindow, 0, 0, 404, text);
}

void fillList(ListForm& l, int viewer, const PersonFilter* f)
{
    // The rows are drawn anew from scratch, so button ids from before this call must not be used
    // afterwards.
    scr_ClearWindow(l.rowsWindow);
    l.category = office_ChooserCategory(viewer, -1, f);
    for (int i = 0; i < CHOOSER_TABS; ++i) {
        const ChooserTab& t = office_ChooserTabs[i];
        scr_Enable(t.button, t.count > 0);
        scr_Highlight(t.button, i == l.category);
    }
    l.count = 0;
    if (l.category < 0)
        return;
    const ChooserTab& t = office_ChooserTabs[l.category];
    l.count = t.collect(viewer, CHOOSER_ROWS, l.rows, f);
    // The collect functions return the full count, which can exceed the rows actually stored.
    l.count = std::min(l.count, int(CHOOSER_ROWS));
    drawHeader(l, viewer);
    // Rows start below the header line. Example for the votes tab: heading at 20, first row at 36,
    // a second for the same office at 148, the next office's heading at 260.
    int lastType = -1, y = 20;
    for (int i = 0; i < l.count; ++i) {
        ChooserRow& r = l.rows[i];
        // A change of office type starts a new group with its own heading.
        if (l.category == 7 && r.extra != lastType) {
            char name[128];
            io_FormatText(name, sizeof name, TEXT_OFFICE + r.extra);
            scr_Line(l.rowsWindow, 0, y, 404, name);
            y += 16, lastType = r.extra;
        }
        r.x = 0, r.y = y;
        pnl_SetPersonRowIcons(&r);
        pnl_DrawPersonRow(r.x, r.y, 0, 0, &r, 1, l.rowsWindow);
        if (t.labelText) {
            char label[128];
            io_FormatText(label, sizeof label, t.labelText + r.value);
            scr_Line(l.rowsWindow, 210, r.y + 40, 190, label);
        }
        y += LIST_ROW_STEP;
    }
}

Spieler* rowPerson(const ListForm& l, int32_t object)
{
    // The test for a negative object matters: without it, "nothing clicked" would match a row
    // whose button is -1.
    for (int i = 0; i < l.count; ++i)
        if (object >= 0 && l.rows[i].button == object)
            return l.rows[i].person;
    return nullptr;
}

}  // namespace

Spieler* office_ChoosePersonList(const PersonFilter* f, int title, int category, ChooserCallback callback)
{
    const int viewer = AktSpieler;
    // Stores the wanted tab before the form opens; fillList then asks with -1 and finds it there.
    office_ChooserCategory(viewer, category, f);
    ListForm l;
    l.form = scr_OpenForm("special\\amt3");
    if (!l.form)
        return nullptr;
    scr_Texts(scr_FormWindow(l.form, 1), {title > 0 ? title : TEXT_TITLE});
    l.rowsWindow = scr_FormWindow(l.form, 2);
    l.tabsWindow = scr_FormWindow(l.form, 4);
    for (int i = 0; i < CHOOSER_TABS; ++i) {
        char caption[128];
        io_FormatText(caption, sizeof caption, CHOOSER_CAPTION_TEXT + office_ChooserTabs[i].caption);
        // The button ids go into the shared tab table, where fillList enables and highlights them.
        // They are set back to -1 on leaving.
        office_ChooserTabs[i].button = scr_GraphicButton(l.tabsWindow, 0, 30 * i, 0, caption);
    }
    fillList(l, viewer, f);
    Spieler* picked = nullptr;
    bool done = false;
    uint32_t refreshed = tb_Tick.load();
    int reference = -1;
    // The scope object lives as long as the loop statement, so it is also released on break.
    // Without a frame hook the body does not run and the result is null.
    for (const HudLoopScope leaving(&s_listLoop); !done && hud_Hooks.frame && hud_Hooks.frame(&s_listLoop, LOOP_FLAGS);) {
        const int32_t clicked = scr_ClickedObject();
        for (int i = 0; i < CHOOSER_TABS && clicked >= 0; ++i)
            if (clicked == office_ChooserTabs[i].button && office_ChooserTabs[i].count > 0) {
                s_category = i;
                fillList(l, viewer, f);
            }
        if (Spieler* s = rowPerson(l, clicked)) {
            // Without a callback the first pick closes the list. With one, the form is hidden
            // while it runs and then shown again; the list stays open and returns the last person
            // the callback accepted.
            if (!callback) {
                picked = s;
                done = true;
            } else {
                scr_ShowForm(l.form, false);
                if (callback(s))
                    picked = s;
                scr_ShowForm(l.form, true);
            }
        }
        // While the right button is held on a row, the sliders show that person's favour.
        const Spieler* held = scr_RightHeld() ? rowPerson(l, scr_ObjectUnderMouse()) : nullptr;
        const int now = held ? held->index : -1;
        // The sliders are set just when the held person changes, not in each frame; releasing the
        // button brings back the viewer's values.
        if (now != reference) {
            reference = now;
            for (int i = 0; i < l.count; ++i)
                pnl_SetRowFavour(&l.rows[i], now >= 0 ? now : viewer);
        }
        // Refills about every 216 ticks, but not while a mouse button is down, since the refill
        // replaces the rows under the pointer. The unsigned difference stays right when the tick
        // counter wraps.
        if (tb_Tick.load() - refreshed >= REFRESH_TICKS && !in_Mouse.lheld && !in_Mouse.rheld) {
            refreshed = tb_Tick.load();
            fillList(l, viewer, f);
        }
        // A right click on a row belongs to the favour display above, so it leaves the list only
        // when no row is held.
        if (!done && scr_RightClick() && !held)
            break;
    }
    for (ChooserTab& t : office_ChooserTabs)
        t.button = -1;
    scr_CloseForm(l.form);
    return picked;
}

Spieler* office_ChooseFamilyChild(int title, int)
{
    PersonFilter f{};
    f.personFlags = PF_FAMILY | PF_MINOR;
    f.occupancy = 6;
    f.categoryMaskHigh = 1u << 0;
    // Opens on tab 0, the family. With no callback the first pick closes the list and is returned.
    return office_ChoosePersonList(&f, title, 0, nullptr);
}

// ---- The chooser ----------------------------------------------------------------------------

Spieler* office_ChoosePerson(const PersonFilter* f, int title, int, ChooserCallback callback)
{
    const int32_t form = scr_OpenForm("special\\amt1");
    if (!form)
        return nullptr;
    scr_Texts(scr_FormWindow(form, 2), {title > 0 ? title : TEXT_TITLE});
    const int32_t councils = scr_FormWindow(form, 1);
    int32_t buttons[9];
    int32_t guildButton = -1;
    for (int i = 0; i < 9; ++i) {
        char name[128];
        io_FormatText(name, sizeof name, TEXT_COUNCIL + kCouncilButtons[i].council);
        // Three buttons to a line: button 5 stands at x 280, y 120.
        buttons[i] = scr_GraphicButton(councils, (i % 3) * 140, (i / 3) * 120, kCouncilButtons[i].graphic, name);
        if (kCouncilButtons[i].council == 8 && f && f->noHighOffices)
            scr_Enable(buttons[i], false);
        if (kCouncilButtons[i].council == 7)
            guildButton = buttons[i];
    }
    char listLabel[128];
    io_FormatText(listLabel, sizeof listLabel, TEXT_LIST_BUTTON);
    const int32_t listButton = scr_GraphicButton(scr_FormWindow(form, 3), 0, 0, 0, listLabel);
    // A callback, or the filter's option, keeps the chooser open after a pick; the last person
    // picked is then returned when the player leaves.
    const bool stayOpen = callback || (f && (f->options & PF_STAY_OPEN));
    Spieler* picked = nullptr;
    bool done = false;
    for (const HudLoopScope leaving(&s_chooserLoop);
         !done && hud_Hooks.frame && hud_Hooks.frame(&s_chooserLoop, LOOP_FLAGS);) {
        // Checked in each frame, since a guild master can come or go while the form is open.
        scr_Enable(guildButton, amt_HasZunftmeister());
        const int32_t clicked = scr_ClickedObject();
        Spieler* s = nullptr;
        bool opened = false;
        for (int i = 0; i < 9 && clicked >= 0; ++i)
            if (clicked == buttons[i] && scr_Enabled(buttons[i])) {
                s = office_ChooseOfficeHolder(kCouncilButtons[i].council, f, title, 0, callback);
                opened = true;
            }
        if (clicked >= 0 && clicked == listButton) {
            // Category -1 reopens the list on the tab used last.
            s = office_ChoosePersonList(f, title, -1, callback);
            opened = true;
        }
        // A sub-screen left without a pick returns null and does not erase an earlier pick.
        if (s) {
            picked = s;
            done = !stayOpen;
        }
        // The right click that closed a sub-screen in this frame must not close this form as well.
        if (!opened && !done && scr_RightClick())
            break;
    }
    scr_CloseForm(form);
    return picked;
}

// ---- The persons of a building ----------------------------------------------------------------

int office_PersonsOfGebaeude(const GebaeudeInst* g, uint16_t* out)
{
    if (!g || !g->prot)
        return 0;
    int n = 0;
    const auto add = [&](uint16_t p) {
        // Drops empty references, repeats and anything beyond the capacity; out must have room for
        // CHOOSER_BUILDING_PERSONS entries.
        if (p == kNobody || !person(p) || n >= CHOOSER_BUILDING_PERSONS)
            return;
        for (int i = 0; i < n; ++i)
            if (out[i] == p)
                return;
        out[n++] = p;
    };
    // User and owner come first and are therefore the last to be crowded out. Unlike residents and
    // workers they are not tested for being alive.
    add(g->nutzer);
    add(g->besitzer);
    const GebaeudeProt* proto = gm_GebProt(g->prot);
    const int c = proto ? proto->kategorie : -1;
    // Categories 1 and 2 are searched for residents, those of the next line for workers. In other
    // categories user and owner are the whole list.
    const bool home = c == 1 || c == 2;
    const bool work = (c >= 4 && c <= 9) || (c >= 11 && c <= 14) || c == 16 || (c >= 18 && c <= 22);
    const uint32_t h = gm_HandleOfGebaeude(g);
    for (int i = 0; i < GM_MAX_SPIELER && (home || work); ++i) {
        const Spieler* s = person(i);
        if (s && s->lebt != 0 && ((home && s->hWohnung == h) || (work && s->hArbeit == h)))
            add(uint16_t(i));
    }
    return n;
}

void* office_ChoosePersonOfGebaeude(GebaeudeInst* g, const PersonFilter* f, const char* title,
                                    int (*callback)(void* person, void* building))
{
    uint16_t persons[CHOOSER_BUILDING_PERSONS];
    const int n = office_PersonsOfGebaeude(g, persons);
    const int32_t form = scr_OpenForm("Gesetze\\Auswahl2");
    if (!form)
        return nullptr;
    if (title)
        scr_WindowString(scr_FormWindow(form, 1), title);
    const int32_t window = scr_FormWindow(form, 2);
    if (n > 2)
        scr_ScrollArrows(window);
    const int viewer = AktSpieler;
    int32_t buttons[CHOOSER_BUILDING_PERSONS];
    bool passes[CHOOSER_BUILDING_PERSONS];
    bool first = true;
    int y = 0;
    for (int i = 0; i < n; ++i) {
        passes[i] = office_PersonPassesFilter(viewer, persons[i], f) != 0;
        // Stays -1 for people not shown. The click test below needs both a real object and a
        // passed filter.
        buttons[i] = -1;
        // With showAll, people who fail the filter appear with a grey button; otherwise they are
        // left out and take up no row.
        if (!passes[i] && !(f && f->showAll))
            continue;
        const Spieler* s = person(persons[i]);
        buttons[i] = scr_GraphicButton(window, 0, y, GRAPHIC_PERSON_BUTTON, nullptr);
        scr_Enable(buttons[i], passes[i]);
        if (passes[i]) {
            scr_CarryPerson(buttons[i], persons[i]);
            // Highlights just the first person who can be chosen.
            scr_Highlight(buttons[i], first);
            first = false;
        }
        scr_ShapeOn(window, buttons[i], s->kopfIcon > 0 ? s->kopfIcon : OFFICE_PLACEHOLDER_PORTRAIT);
        char name[128];
        io_FormatText(name, sizeof name, "%1N3", {io_Person(persons[i])});
        scr_Line(window, 90, y + 10, 200, name);
        const int32_t slider = scr_Slider(window, 90, y + 40, 64, int32_t(gm_GetFavour(viewer, persons[i], 0)), 0, 100,
                                          GRAPHIC_SLIDER);
        // The slider displays the favour and cannot be moved.
        scr_Enable(slider, false);
        y += BUILDING_ROW_STEP;
    }
    void* picked = nullptr;
    bool done = false;
    for (const HudLoopScope leaving(&s_buildingLoop);
         !done && hud_Hooks.frame && hud_Hooks.frame(&s_buildingLoop, BUILDING_LOOP_FLAGS);) {
        const int32_t clicked = scr_ClickedObject();
        for (int i = 0; i < n && clicked >= 0; ++i)
            if (clicked == buttons[i] && passes[i]) {
                picked = person(persons[i]);
                // The callback's result is ignored here, unlike in the category list: the click
                // alone makes the pick, and the form stays open until a right click.
                if (callback)
                    callback(picked, g);
                else
                    done = true;
            }
        if (!done && scr_RightClick())
            break;
    }
    scr_CloseForm(form);
    return picked;
}

void* office_PickPersonOfGebaeude(GebaeudeInst* g, const PersonFilter* f, const char* title,
                                  int (*callback)(void* person, void* building))
{
    // Refuses a missing building and kinds for which gm_BuildingKindClass gives a nonzero class,
    // before any form opens.
    if (!g || gm_BuildingKindClass(g->prot, nullptr))
        return nullptr;
    return office_ChoosePersonOfGebaeude(g, f, title, callback);
}

void office_InstallChooser()
{
    pol_CivicHooks.choosePerson = [](const PersonFilter* f, int title, int (*callback)(Spieler*)) {
        const Spieler* s = office_ChoosePerson(f, title, 0, callback);
        // The hook's callers work with person indices, so "nobody" becomes -1.
        return s ? int(s->index) : -1;
    };
    pol_CivicHooks.chooseOfficeHolder = [](int council) { office_ChooseOfficeHolder(council, nullptr, 0, 0, nullptr); };
    // Translates the computer players' filter into a PersonFilter, so both sides share one test.
    // Fields without a counterpart stay zero, and a null filter is passed on as null rather than
    // as an empty one.
    ai_PolHooks.personPasses = [](int searcher, int candidate, const AiPersonFilter* a) {
        PersonFilter f{};
        if (a) {
            f.personFlags = a->flags;
            // The excluded persons are copied in any case, but the option that refers to them is
            // set just for mode 2.
            f.options = a->exclusionMode == 2 ? PF_EXCLUDE_PERSONS : 0;
            for (int i = 0; i < 16; ++i)
                f.excluded[i] = a->excluded[i];
        }
        return office_PersonPassesFilter(searcher, candidate, a ? &f : nullptr);
    };
    ai_PolHooks.buildingPasses = [](int person, const AiBuildingFilter* a, const GebaeudeInst* g) {
        PersonFilter f{};
        if (a)
            f.occupancy = a->mode, f.categoryMask = a->maskLow, f.categoryMaskHigh = a->maskHigh;
        return office_MatchesBuildingFilter(person, a ? &f : nullptr, g);
    };
    office_InstallRows();
}
