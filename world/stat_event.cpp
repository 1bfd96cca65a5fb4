// The town's disaster state and the executor body of its command.
#include "world/stat_event.h"

#include <cstring>

#include "platform/bytes.h"
#include "base/error.h"
#include "base/random.h"
#include "world/hooks/he_command_hooks.h"
#include "world/cm_events.h"
#include "world/cm_law.h"
#include "world/gm_digest.h"
#include "world/gm_hooks.h"
#include "world/gm_records.h"
#include "world/gm_time.h"

namespace {

// Only stat_ExecCityEvent and stat_ResetCityEvent write this record. The round-end step works on a
// copy and sends it as a command, so a new state counts only once the command is executed.
CityEventState s_state = {-1, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0};

// Mirror of stat_PutCityEvent: the offsets of both must change together. The code behind the 36
// state bytes is left to the caller.
void read(const uint8_t* p, CityEventState* s)
{
    s->enabled = by_GetI32(p);
    s->count = by_GetI32(p + 4);
    s->tag = by_GetI32(p + 8);
    s->zuwachs = by_GetF32(p + 12);
    s->zufallFaktor = by_GetF32(p + 16);
    s->akku = by_GetF32(p + 20);
    s->schwelle = by_GetF32(p + 24);
    s->aktiv = by_GetI32(p + 28);
    s->letzte = by_GetI32(p + 32);
}

void digest(gm_DigestVisit visit, void* ctx)
{
    uint8_t b[STAT_CITY_EVENT_PAYLOAD];
    // The payload writer needs room for all 40 bytes, but the digest gets only the 36 state bytes,
    // without the code.
    stat_PutCityEvent(b, s_state, 0);
    visit(ctx, "stadtEreignis", 0, "zustand", b, STAT_CITY_EVENT_BYTES);
}

int32_t townPerson()
{
    if (gm_Hooks.stadtPerson)
        return gm_Hooks.stadtPerson();
    for (const Spieler& sp : SpielerTab)
        if (sp.index != GM_NO_SPIELER && sp.art == 10)
            return sp.id;
    return -1;
}

void send(const CityEventState& s, uint32_t code)
{
    uint8_t p[STAT_CITY_EVENT_PAYLOAD];
    stat_PutCityEvent(p, s, code);
    cm_RequestCityEvent(p);
}

// Kinds 1 plague, 2 great fire, 3 storm; the next one tends to differ from the last.
int chooseKind(int last)
{
    // With no disaster so far the choice is a storm, and no random number is drawn.
    if (last < 1 || last > 3)
        return 3;
    // Of the 16 draws the last kind keeps two and the other kinds get seven each. After a plague,
    // 0 and 1 repeat it, 2 to 8 give fire and 9 to 15 storm.
    const int i = rnd_Int(16);
    if (i <= 1)
        return 1;
    if (i == 7 || i == 8)
        return 2;
    if (i >= 14)
        return 3;
    if (i <= 6)
        return last == 1 ? 2 : 1;
    return last == 3 ? 2 : 3;
}

void schedule(int kind)
{
    // The same numbers stand in stat_RunCityEvent, which looks for the running event by them;
    // change both tables together.
    static const uint8_t kType[] = {0, 89, 78, 80};
    uint8_t req[HE_REQUEST_BYTES] = {};
    req[4] = kType[kind];
    by_PutI32(req + 8, townPerson());
    by_PutI32(req + 12, -1);
    GameTime due = Jetzt;
    if (kind != 3)
        due.minute = due.sekunde = 0;
    req[54] = kind == 2 ? 1 : 2;
    by_PutI32(req + 88, kind == 1 ? rnd_Int(3) * 3 : -1);
    if (kind != 1)
        by_PutI32(req + 156, 1000);
    const int minutes = rnd_Int(2) * 30;
    int hours = rnd_Int(4);
    // The present hour decides, not the drawn one. A plague chosen at 5:40 starts from 5:00, gains
    // 7 hours plus the draw, and falls between 12:00 and 15:30.
    const int hour = Jetzt.stunde;
    if (kind == 1 ? (hour < 7 || hour > 22) : hour == 23)
        hours += 7;
    gm_AddTime(&due, hours, minutes, 0);
    by_PutI32(req + 40, due.tag);
    by_PutU16(req + 44, due.stunde);
    by_PutI32(req + 46, due.minute);
    by_PutI32(req + 50, due.sekunde);
    cm_RequestCreateHE(req);
}

struct Register {
    Register() { gm_AddDigestSection(digest); }
} s_register;

}  // namespace

void stat_GetCityEvent(CityEventState* out)
{
    if (out)
        *out = s_state;
}

void stat_ResetCityEvent()
{
    std::memset(&s_state, 0, sizeof s_state);
    // Zero would mean disabled, and the round end would then never send the first setup.
    s_state.enabled = -1;
}

int stat_ExecCityEvent(const uint8_t* p)
{
    switch (by_GetU32(p + STAT_CITY_EVENT_BYTES)) {
    case STAT_EV_INIT:
    case STAT_EV_SET:
        read(p, &s_state);
        return 1;
    case STAT_EV_ENBL:
        // Switching on or off ignores the state bytes of the payload, so the accumulated pressure
        // and the last kind survive.
        s_state.enabled = 1;
        return 1;
    case STAT_EV_DSBL:
        s_state.enabled = 0;
        return 1;
    default:
        err_Message("stat_ExecCityEvent(): unknown code refused");
        return 0;
    }
}

void stat_PutCityEvent(uint8_t* out, const CityEventState& s, uint32_t code)
{
    by_PutI32(out, s.enabled);
    by_PutI32(out + 4, s.count);
    by_PutI32(out + 8, s.tag);
    by_PutF32(out + 12, s.zuwachs);
    by_PutF32(out + 16, s.zufallFaktor);
    by_PutF32(out + 20, s.akku);
    by_PutF32(out + 24, s.schwelle);
    by_PutI32(out + 28, s.aktiv);
    by_PutI32(out + 32, s.letzte);
    by_PutU32(out + STAT_CITY_EVENT_BYTES, code);
}

int stat_RequestCityEvent(int32_t enabled, float increment, float randomFactor, float threshold)
{
    CityEventState s{enabled, 0, Jetzt.tag, increment, randomFactor, 0.0f, threshold, 0, 0};
    uint8_t p[STAT_CITY_EVENT_PAYLOAD];
    stat_PutCityEvent(p, s, STAT_EV_INIT);
    return cm_RequestCityEvent(p);
}

void stat_CityEventRoundEnd()
{
    if (s_state.enabled == -1) {
        const int difficulty = gm_Hooks.schwierigkeit ? gm_Hooks.schwierigkeit() : 2;
        // Difficulty 2 gives 10 - 2 * 2.5 = 5. Growing by 1.0 to 1.5 a round, the pressure passes
        // 5 on the fourth round at the earliest.
        stat_RequestCityEvent(1, 1.0f, 0.5f, 10.0f - float(4 - difficulty) * 2.5f);
        return;
    }
    stat_RunCityEvent();
}

void stat_RunCityEvent()
{
    if (s_state.enabled != 1)
        return;
    CityEventState c = s_state;
    if (c.aktiv >= 1 && c.aktiv <= 3) {
        static const int kType[] = {0, 89, 78, 80};
        // The disaster lasts as long as an event of its type exists; until then nothing is sent.
        // Without the hook it counts as over.
        if (he_CommandHooks.typeExists && he_CommandHooks.typeExists(kType[c.aktiv]))
            return;
        // The end of a disaster takes this round for itself: pressure restarts from zero at the
        // next one. The last kind stays, as chooseKind needs it.
        c.aktiv = 0;
        c.akku = 0.0f;
    } else if (c.aktiv != 0) {
        c.aktiv = 0;
        c.akku = 0.0f;
    } else {
        c.akku = c.akku + c.zuwachs + c.zufallFaktor * rnd_Float();
        if (c.akku > c.schwelle) {
            c.count++;
            c.tag = Jetzt.tag;
            const int kind = chooseKind(c.letzte);
            schedule(kind);
            c.aktiv = c.letzte = kind;
        }
    }
    send(c, STAT_EV_SET);
}
