// The watchman, the reminders, the help events and the hints: local events of one
// machine that tell its player something and change no shared state (but the
// reminder's mark, which goes out as a flag command).
#include "events/types/ht_hints.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "base/random.h"
#include "base/texts.h"
#include "events/core/he_accident.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/hooks/opt_event_hooks.h"
#include "events/hooks/snd_event_hooks.h"
#include "events/hooks/sv_event_view.h"
#include "events/types/ht_common.h"
#include "platform/bytes.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "world/cm_delta.h"
#include "world/gm_beruf.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// One table and one hint order for the whole machine. The events store just their position in
// them, so refilling either changes what a running event shows next.
HelpEventDef s_help[HE_HELP_EVENTS];
int32_t s_order[HE_HINTS];

// The bells have a speaker number of their own, outside the watchman voices -5 to -1 drawn in
// he_AllocNachtwaechter.
enum : int { ICON_HELP = 1529, T_MEISTER_PRUEFUNG_MSG = 37, BELLS = -7 };
enum : uint32_t { REMINDED = 0x80000000u };

// Hours of the morning and evening call, indexed by the day number modulo 4, which is the season.
const int kStart[4] = {8, 7, 8, 9};
const int kEnd[4] = {20, 21, 20, 19};

// A hook that is not filled counts as switched on.
bool setting(int (*get)())
{
    return get ? get() != 0 : true;
}

void voice(int speaker, const char* name, uint32_t value)
{
    if (snd_EventHooks.playVoice)
        snd_EventHooks.playVoice(speaker, name, -1, value);
}

int32_t currentPlayer()
{
    const Spieler* s = AktSpieler != GM_NO_SPIELER ? gm_SpielerAt(AktSpieler) : nullptr;
    return s ? s->id : -1;
}

// Starts from today's midnight and adds the minutes, so todayAt(22, 30) adds 1350.
GameTime todayAt(int hour, int minute)
{
    GameTime t{Jetzt.tag, 0, 0, 0};
    ht_AddMinutes(&t, 60 * hour + minute);
    return t;
}

// A bounded number of a field: digits after optional blanks and a sign, clamped.
int32_t field(const char* s, int32_t lo, int32_t hi)
{
    // strtol gives 0 for text without digits. The clamp is done on the long, so the cast below
    // cannot overflow: "75" for a minute becomes 59.
    const long v = std::strtol(s, nullptr, 10);
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return int32_t(v);
}

// One line of the file into an entry: label:day:hour:minute (missing fields 0; the
// numbers clamped to their ranges; an empty label ends the list).
HelpEventDef parse(char* line)
{
    // Cuts the line in place by writing a zero over each colon. "ABC:2:8" gives label ABC, day 2,
    // hour 8 and minute 0, since the loop stops at the first missing colon.
    HelpEventDef d{0, 0, 0, 0};
    char* fields[4] = {line, nullptr, nullptr, nullptr};
    for (int f = 1; f < 4; ++f) {
        char* c = std::strchr(fields[f - 1], ':');
        if (!c)
            break;
        *c = 0;
        fields[f] = c + 1;
    }
    if (fields[0][0]) {
        // An unknown label must not stay 0, because 0 ends the list and would hide the entries
        // after it. With -1 the entry is passed over without a message.
        d.label = txt_FindLabel(fields[0]);
        if (d.label == 0)
            d.label = -1;   // index 0 holds no help text
    }
    d.day = fields[1] ? field(fields[1], 0, 799) : 0;
    d.hour = fields[2] ? field(fields[2], 0, 23) : 0;
    d.minute = fields[3] ? field(fields[3], 0, 59) : 0;
    return d;
}

GameTime timeOf(const HelpEventDef& d)
{
    return GameTime{d.day, uint16_t(d.hour), d.minute, 0};
}

// Several professions share one file. Null means no help events, and he_AllocHilfeEreignisse then
// clears the table.
const char* helpFile(int line)
{
    switch (line) {
    case 1: case 2: case 3: return "help_events_hw";
    case 4: return "help_events_wirt";
    case 5: case 6: return "help_events_alpa";
    case 7: return "help_events_kirche";
    case 11: return "help_events_dieb";
    default: return nullptr;
    }
}

const char* labelText(int32_t label)
{
    return label > 0 && label < TXT_MAX_TEXTS && txt_Text[label] ? txt_Text[label] : nullptr;
}

}  // namespace

// ---- The help-event file ----------------------------------------------------------

int he_OpenHelpEvents(const char* name)
{
    // Cleared first, so that a file that cannot be opened leaves an empty list and a short one is
    // followed by a label of 0, which is the end mark.
    std::memset(s_help, 0, sizeof s_help);
    const char* root = opt_EventHooks.gamePath ? opt_EventHooks.gamePath() : "";
    char path[600];
    std::snprintf(path, sizeof path, "%s\\tutorial\\%s.ini", root ? root : "", name ? name : "");
    const std::string resolved = path_Resolve(path);
    std::FILE* f = std::fopen(resolved.c_str(), "rb");
    if (!f) {
        box_Show(nullptr, "he_OpenHelpEvents(): Could not open help-definition!", "Error", BOX_OK | BOX_ICON_WARNING);
        return 0;
    }
    int n = 0;
    // Room for 255 characters, the newline and the closing zero.
    char line[HE_HELP_LINE + 2];
    while (n < HE_HELP_EVENTS && std::fgets(line, sizeof line, f)) {
        size_t len = std::strlen(line);
        // A line without a newline was cut by the buffer, unless the file ended there. The last
        // line may lack its newline.
        const bool whole = len > 0 && line[len - 1] == '\n';
        if (!whole && !std::feof(f)) {
            // The rest of a longer line is skipped, not taken for a new entry.
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
            char note[96];
            std::snprintf(note, sizeof note, "he_OpenHelpEvents(): %s: line %d cut at %d characters", name, n + 1,
                          HE_HELP_LINE);
            err_Message(note);
        }
        // The file is opened in binary mode, so a carriage return before the newline has to be
        // removed here as well.
        while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r'))
            line[--len] = 0;
        // A line with two slashes anywhere in it is dropped whole and uses up no entry.
        if (std::strstr(line, "//"))
            continue;
        s_help[n++] = parse(line);
    }
    std::fclose(f);
    return n;
}

const HelpEventDef* he_HelpEvent(int n)
{
    return n >= 0 && n < HE_HELP_EVENTS ? &s_help[n] : nullptr;
}

void he_ShuffleHints()
{
    // The shuffle draws from the shared generator, but hints belong to one machine. Without
    // putting the state back, later shared draws would differ between machines.
    const uint32_t saved = rnd_GetState();
    for (int i = 0; i < HE_HINTS; ++i)
        s_order[i] = i;
    gm_Shuffle(HE_HINTS, s_order);
    rnd_Seed(saved);
}

int he_HintOrder(int n)
{
    return n >= 0 && n < HE_HINTS ? s_order[n] : 0;
}

void he_HintLabel(int n, char out[16])
{
    // Labels count from 1 and n from 0, so 4 gives "_TIPP_05". Values outside the range are
    // clamped to 1 and 26.
    const int k = n < 0 ? 1 : (n >= HE_HINTS ? HE_HINTS : n + 1);
    std::snprintf(out, 16, "_TIPP_%02d", k);
}

// ---- Type 115 -------------------------------------------------------------------------

void he_AllocNachtwaechter(HeEvent* e)
{
    // The day kept here limits the event's life: he_RunNachtwaechter frees it once the day has
    // changed.
    e->startTime = Jetzt;
    HtLocalDraws draws(e, 0);
    // One of five voices, -5 to -1, drawn once and kept in word 0, so the same watchman speaks all
    // day.
    he_SetDataWord(e, 0, rnd_Int(5) - 5);
    e->runTime = todayAt(kStart[Jetzt.tag % 4], 0);
}

void he_RunNachtwaechter(HeEvent* e)
{
    if (Jetzt.tag != e->startTime.tag || e->state < 0 || e->state > 2) {
        he_Free(e);
        return;
    }
    // State + 1 keeps the draws of each state apart from one another and from the 0 used at
    // allocation.
    HtLocalDraws draws(e, e->state + 1);
    const int s = Jetzt.tag % 4;
    const int h = Jetzt.stunde;
    const bool turn = sv_EventView.turnFlag == 1;
    const int32_t slot = he_DataWord(e, 0);
    // True for about two draws in ten (8 and 9). The draw comes last, so it is not made when the
    // setting is off or turnFlag is not 1.
    auto spoken = [&] { return setting(opt_EventHooks.nachtwaechter) && turn && rnd_Int(10) > 7; };
    auto bells = [&] {
        if (turn)
            voice(BELLS, "_NACHTWAECHTER_GLOCKEN_SFX_SHORT", 250);
    };
    // Morning (0) and evening (1): the bells and, now and then, the hour and a saying.
    struct Call {
        const int* hours;
        const char* byHour[3];      // the calls of hours 7 (19), 8 (20), 9 (21)
        const char* autumn;         // season 2's call at 8 (20)
        uint32_t lastValue;         // the 9 (21) o'clock call's value
        const char* saying;
        int nextHour, nextMinute;
    };
    static const Call kCalls[2] = {
        {kStart,
         {"_NACHTWAECHTER_MORGENS_ZEIT_7", "_NACHTWAECHTER_MORGENS_ZEIT_8", "_NACHTWAECHTER_MORGENS_ZEIT_9"},
         "_NACHTWAECHTER_MORGENS_ZEIT_HERBST", 1000, "_NACHTWAECHTER_MORGENS_SPRUECHE", -1, 0},
        {kEnd,
         {"_NACHTWAECHTER_ABENDS_ZEIT_7", "_NACHTWAECHTER_ABENDS_ZEIT_8", "_NACHTWAECHTER_ABENDS_ZEIT_9"},
         "_NACHTWAECHTER_ABENDS_ZEIT_8_HERBST", 250, "_NACHTWAECHTER_ABENDS_SPRUECHE", 22, 30},
    };
    switch (e->state) {
    case 0:
    case 1: {
        const Call& c = kCalls[e->state];
        const int at = c.hours[s];
        // The call is due during the whole hour, not just at its first minute.
        if (h >= at && h < at + 1) {
            bells();
            if (spoken()) {
                voice(slot, "_NACHTWAECHTER_ANKUENDIGUNGEN", 250);
                // Maps 7, 8, 9 and 19, 20, 21 alike to 0, 1, 2, so both calls share the code. In
                // season 2 the hours are 8 and 20, which give k = 1 and thus the autumn call.
                const int k = (at - 7) % 12;
                if (k == 1 && s == 2)
                    voice(slot, c.autumn, 250);
                else if (k >= 0 && k <= 2)
                    voice(slot, c.byHour[k], k == 2 ? c.lastValue : 250);
                if (rnd_Int(10) > 7)
                    voice(slot, c.saying, 1000);
            }
            // After the morning call the event waits for the season's evening hour, marked by -1
            // in the table. After the evening call it waits for 22:30.
            e->runTime = c.nextHour < 0 ? todayAt(kEnd[s], 0) : todayAt(c.nextHour, c.nextMinute);
            e->state += 1;
            return;
        }
        break;
    }
    case 2:
        // The closing call has a window of twenty minutes and is the event's last act. If it is
        // missed, the change of day ends the event.
        if (h >= 22 && Jetzt.minute >= 30 && Jetzt.minute <= 49) {
            bells();
            if (spoken())
                voice(slot, "_NACHTWAECHTER_NACHTS_ENDE", 250);
            he_Free(e);
            return;
        }
        break;
    default:
        break;
    }
    // Outside the window the event keeps its state and looks again a second later.
    e->runTime = Jetzt;
    ht_AddSeconds(&e->runTime, 1);
}

// ---- Type 124 -------------------------------------------------------------------------

void he_AllocMeisterErinnerung(HeEvent* e)
{
    e->runTime = Jetzt;
    ht_AddMinutes(&e->runTime, 20);
}

// Checks the person's work progress every 20 minutes until it is complete, then sends one reminder
// and sets the mark. While the mark stands, it looks again every 240 minutes and sends nothing.
void he_RunMeisterErinnerung(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    const Spieler* p = gm_GetSpieler(e->personId);
    if (e->state != 0 || !p)
        return;
    e->runTime = Jetzt;
    if (p->officeFlags & REMINDED) {
        ht_AddMinutes(&e->runTime, 240);
        return;
    }
    if (gm_GetArbeitsFortschritt(p->index, nullptr) >= 1.0f) {
        // The message is a separate local event, due at once, that carries the person's id at
        // offset 0 and the value 2 at offset 8.
        HeRequest r = he_NewRequest(T_MEISTER_PRUEFUNG_MSG, p->id, -1, HE_F_LOCAL | HE_F_LISTED, Jetzt);
        by_PutI32(r.data, p->id);
        by_PutI32(r.data + 8, 2);
        he_SendRequest(r);
        // The mark reaches every machine's record.
        cm_RequestSetFlags(p->id, SP_OFFICE_FLAGS, 4, REMINDED, 0);
        ht_AddMinutes(&e->runTime, 240);
        return;
    }
    ht_AddMinutes(&e->runTime, 20);
}

// ---- Type 131 -------------------------------------------------------------------------

void he_AllocHilfeEreignisse(HeEvent* e)
{
    const Spieler* p = AktSpieler != GM_NO_SPIELER ? gm_SpielerAt(AktSpieler) : nullptr;
    const char* file = p ? helpFile(gm_GetBeruf(p->beruf)) : nullptr;
    if (file)
        he_OpenHelpEvents(file);
    else
        std::memset(s_help, 0, sizeof s_help);
    // Byte 8 is the index of the next entry. It goes up to 128 at most, which fits a byte.
    e->data[8] = 0;
    // With an empty table this is the zero time, and the first run finds label 0 and goes to state
    // 1.
    e->runTime = timeOf(s_help[0]);
}

void he_RunHilfeEreignisse(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    if (e->state != 0)
        return;
    int next = e->data[8];
    if (next >= HE_HELP_EVENTS || s_help[next].label == 0) {
        e->state = 1;
        return;
    }
    const HelpEventDef& d = s_help[next];
    // An unknown label, a missing text or the switched-off setting suppresses just the message.
    // The index still moves on, so such an entry is not shown later.
    if (d.label != -1 && setting(opt_EventHooks.helpEvents))
        if (const char* text = labelText(d.label))
            he_MessageBox(currentPlayer(), -1, text, HE_BOX_HELP, ICON_HELP, nullptr);
    next += 1;
    e->data[8] = uint8_t(next);
    // The entries are taken in file order and are not sorted by time, so the file has to list them
    // from early to late.
    if (next < HE_HELP_EVENTS && s_help[next].label != 0)
        e->runTime = timeOf(s_help[next]);
    else
        e->state = 1;
}

// ---- Type 132 -------------------------------------------------------------------------

void he_AllocTipps(HeEvent* e)
{
    // The help event must already be in the pool when this runs. If it is, the hints start four
    // days later: on day 10 they are set for day 14 at 8:00.
    const bool help = he_FindFirst(1, HE_KEY_TYPE, HE_HILFE_EREIGNISSE) != nullptr;
    e->runTime = todayAt(8, 0);
    if (help)
        e->runTime.tag += 4;
    // Word 0 counts the hints shown and serves as the index into the shuffled order.
    he_SetDataWord(e, 0, 0);
    he_ShuffleHints();
}

void he_RunTipps(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    if (e->state != 0)
        return;
    e->runTime = Jetzt;
    // While hints are switched off the event looks again every hour and uses up no hint.
    if (!setting(opt_EventHooks.hints)) {
        ht_AddMinutes(&e->runTime, 60);
        return;
    }
    const int shown = he_DataWord(e, 0);
    if (shown < 0 || shown >= HE_HINTS) {
        e->state = 1;
        return;
    }
    char label[16];
    he_HintLabel(he_HintOrder(shown), label);
    if (const char* text = labelText(txt_FindLabel(label)))
        he_MessageBox(currentPlayer(), -1, text, 0, ICON_HELP, nullptr);
    // The count goes up even if the hint had no text, so a missing label cannot hold up the rest.
    he_SetDataWord(e, 0, shown + 1);
    if (shown + 1 >= HE_HINTS)
        e->state = 1;
    // Seeded with the number of this hint, so each pause has a draw of its own: 8 to 11 hours
    // until the next one.
    HtLocalDraws draws(e, shown);
    ht_AddMinutes(&e->runTime, 60 * (8 + rnd_Int(4)));
}

// ---- Type 133 -------------------------------------------------------------------------

void he_AllocDemoRundgang(HeEvent* e)
{
    e->runTime = todayAt(7, 0);
}

// The event does nothing but remove itself at its first run, set for 7:00.
void he_RunDemoRundgang(HeEvent* e)
{
    e->state = -1;
    he_Free(e);
}
