// The action events' entries in the person model's table: the live events of a type,
// the end of a person's events by his identifier, notices as message boxes and the
// construction event of a room.
#include "events/core/he_persons.h"

#include <cstring>

#include "events/core/he_msgbox.h"
#include "events/core/he_person.h"
#include "events/core/he_pool.h"
#include "base/texts.h"
#include "hud/io_text.h"
#include "world/gm_gebaeude.h"
#include "world/gm_spieler.h"
#include "world/hooks/he_persons_hooks.h"

namespace {

// Connects the person model with the event pool through a table of function pointers that
// he_InstallPersonsHooks fills. Persons arrive as identifiers, are resolved with gm_GetSpieler,
// and an identifier that resolves to nobody has no effect. Events go back as handles, with 0 for
// none. A notice is first scanned for the kinds of argument its text takes, then its raw numbers
// are turned into building, person or number arguments, formatted and handed to a message box.
enum : int { T_UPGRADE = 2, T_OBJEKT_BAUEN = 12 };

// The callback returns true to go on and false to end the walk.
template <typename F>
void eachOfType(int type, F f)
{
    HeSearch s;
    const int32_t pairs[] = {HE_KEY_TYPE, type};
    for (HeEvent* e = he_FindFirstIn(&s, 1, pairs); e; e = he_FindNextIn(&s))
        if (!f(e))
            return;
}

int eventsOfType(int type, uint32_t* out, int max)
{
    int n = 0;
    // The callback stores a handle before it compares n with max, so a max of 0 must be turned
    // away here.
    if (!out || max <= 0)
        return 0;
    eachOfType(type, [&](HeEvent* e) {
        out[n++] = he_Handle(e);
        return n < max;
    });
    return n;
}

void clearPersonEvents(int32_t id)
{
    if (const Spieler* s = gm_GetSpieler(id))
        he_ClearPersonEvents(s);
}

void expirePersonEvents(int32_t id)
{
    // The pool's person key is the table index, hence the step from identifier to index. Events of
    // a person who is still alive stay as they are.
    if (const Spieler* s = gm_GetSpieler(id))
        he_ExpirePersonEvents(s->index);
}

}  // namespace

// How a text's codes take their arguments, in the order the formatter meets them.
// Codes that only a text window expands take nothing here.
int he_NoticeArgUses(const char* text, HeArgUse* out, int max)
{
    // For "%1N2 %i" the first code has a digit on both sides of N and yields a person, the second
    // yields a number, so the result is 2.
    int n = 0;
    if (!text || !out)
        return 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t i = 0; text[i] && n < max;) {
        const char lead = text[i];
        if (lead != '%' && lead != '$' && lead != '{') {
            ++i;
            continue;
        }
        size_t p = i + 1;
        const bool hasDigit = digit(text[p]);
        if (hasDigit)
            ++p;
        const char code = text[p];
        const char next = code ? text[p + 1] : 0;
        // At the end of the text the position stays on the terminator, so the loop stops there
        // instead of running past it.
        size_t after = code ? p + 1 : p;
        int use = -1;
        switch (code) {
        case 'i':
            // strchr also finds the terminator of its own string, so the test of next keeps a text
            // ending in "%i" a number. A pair such as "%ib" is skipped whole and takes no
            // argument.
            if (std::strchr("icbant", next) && next)
                after = p + 2;
            else
                use = HE_ARG_NUMBER;
            break;
        case 'I': case 'f': case 'w': case 'S': case 's': case 'D': use = HE_ARG_NUMBER; break;
        case 'T': case 'a':
            if (lead == '%')
                use = HE_ARG_NUMBER;
            break;
        case 'G': use = HE_ARG_BUILDING; break;
        case 'N':
            if (lead == '%' && hasDigit && digit(next)) {
                use = HE_ARG_PERSON;
                after = p + 2;
            }
            break;
        case 'v':
            if (next == 'v') {
                use = HE_ARG_NUMBER;
                after = p + 2;
            }
            break;
        default: break;
        }
        if (use >= 0)
            out[n++] = HeArgUse(use);
        // Unknown codes are skipped together with their lead character, so in "%%i" the second
        // percent sign does not start a code of its own.
        i = after;
    }
    return n;
}

void he_SendPersonNotice(const HePersonNotice* m)
{
    if (!m)
        return;
    const Spieler* to = gm_GetSpieler(m->to);
    if (!to || (to->art != REMOTE_PLAYER && to->art != RELATIVE_PLAYER))
        return;
    // The local arrays hold 8 entries, so the count is forced into 0 to 8 before anything is
    // indexed.
    const int count = m->argCount < 0 ? 0 : (m->argCount > 8 ? 8 : m->argCount);
    HeArgUse uses[8];
    // An identifier outside the text table gives no source, and then each argument is passed as a
    // plain number.
    const char* source = m->textId >= 0 && m->textId < TXT_MAX_TEXTS ? txt_Text[m->textId] : nullptr;
    const int used = he_NoticeArgUses(source, uses, count);
    IoArg args[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int32_t building = -1;
    for (int i = 0; i < count; ++i) {
        const int32_t v = m->args[i];
        // Arguments beyond the codes found in the text also count as numbers.
        const HeArgUse use = i < used ? uses[i] : HE_ARG_NUMBER;
        if (use == HE_ARG_BUILDING) {
            GebaeudeInst* g = gm_GetGebaeude(v);
            args[i] = IoArg(g);
            // The first building that resolves becomes the quick jump's target. It stays -1 when
            // none does.
            if (g && building == -1)
                building = g->id;
        } else if (use == HE_ARG_PERSON) {
            const Spieler* p = gm_GetSpieler(v);
            // An unknown person is passed as GM_NO_SPIELER, so the argument keeps its position.
            args[i] = io_Person(p ? int(p->index) : int(GM_NO_SPIELER));
        } else {
            args[i] = IoArg(int(v));
        }
    }
    char text[HE_BOX_TEXT_MAX];
    if (io_FormatTextArgs(text, sizeof text, m->textId, args, count) < 0)
        return;
    const int32_t icon = m->picture ? m->picture : m->category;
    const char* voice = m->sound ? m->sound : m->extraLabel;
    if (m->quickJump)
        he_MessageBoxQuickjump(m->to, m->from, text, 0, icon, building, -1, nullptr, voice);
    else
        he_MessageBox(m->to, m->from, text, 0, icon, voice);
}

uint32_t he_BauEvent(int type, int32_t buildingId, int32_t roomId, int roomProt)
{
    HeEvent* found = nullptr;
    if (type == T_UPGRADE) {
        // The part's prototype (u16 at byte 0) and the room it goes to (word 1).
        HeSearch s;
        // The pool can filter upgrades by building because it is their value. For type 12 the
        // receiver sits in the type data and is compared in the callback.
        const int32_t pairs[] = {HE_KEY_TYPE, T_UPGRADE, HE_KEY_VALUE, buildingId};
        for (HeEvent* e = he_FindFirstIn(&s, 2, pairs); e && !found; e = he_FindNextIn(&s))
            if ((e->data[0] | e->data[1] << 8) == roomProt && he_DataWord(e, 1) == roomId)
                found = e;
    } else if (type == T_OBJEKT_BAUEN) {
        // The thing that receives the object (word 0) and its prototype (word 2).
        eachOfType(T_OBJEKT_BAUEN, [&](HeEvent* e) {
            if (he_DataWord(e, 0) == buildingId && he_DataWord(e, 2) == roomProt)
                found = e;
            return !found;
        });
    }
    // he_Handle turns a null event into 0, so an unknown type or a fruitless search needs no case
    // of its own.
    return he_Handle(found);
}

void he_InstallPersonsHooks()
{
    HePersonsHooks& h = he_PersonsHooks;
    h.eventsOfType = eventsOfType;
    h.clearPersonEvents = clearPersonEvents;
    h.expirePersonEvents = expirePersonEvents;
    h.endCreditEvents = he_EndCreditEvents;
    h.notice = he_SendPersonNotice;
    h.bauEvent = he_BauEvent;
}
