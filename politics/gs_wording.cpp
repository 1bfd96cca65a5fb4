/*
 * Turns crime records and punishments into readable text by picking a text number and filling in
 * time, victim, place or fine. gs_FormatAnklage switches on the law index to choose the arguments,
 * and for a faith crime inserts the wording that gs_GlaubensWortlaut selects.
 */
#include "politics/gs_wording.h"

#include <cstdio>
#include <cstring>

#include "hud/io_text.h"
#include "politics/core/gs_crimes.h"
#include "politics/core/gs_tables.h"
#include "world/gm_gebaeude.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

// A victim without a person record becomes 0xFFFE, so the text still gets its argument.
IoArg victim(const Straftat& s)
{
    const Spieler* v = gm_GetSpieler(s.opfer);
    return io_Person(v ? int(v->index) : 0xFFFE);
}

}  // namespace

int gs_GlaubensWortlaut(const Straftat* crime)
{
    const Straftat s = *crime;
    // Day 116 with wert 1 gives 5114, day 117 with wert 1 gives 5116.
    return (s.zeit.tag < 117 ? 5113 : 5115) + s.wert;
}

void gs_FormatAnklage(char* out, size_t cap, const Straftat* crime, int count)
{
    if (!out || cap == 0 || !crime || crime->typ > 28)
        return;
    const Straftat s = *crime;
    // An aligned copy, because IoArg takes a pointer and zeit inside the packed record may be
    // misaligned.
    const GameTime when = s.zeit;
    const int text = gs_AnklageText(s.typ, count);
    const IoArg t(&when);
    switch (s.typ) {
    case 2: {
        io_FormatText(out, cap, text, {t, io_Id(gs_GlaubensWortlaut(&s))});
        return;
    }
    case 3:
    case 8:
    case 17:
    case 18:
    case 27:
        io_FormatText(out, cap, text, {t});
        return;
    case 4:
    case 14:
    case 20:
    case 21:
    case 23:
    case 26:
    case 28:
        io_FormatText(out, cap, text, {t, victim(s)});
        return;
    // Victim first, then time, the reverse of the group above: the order belongs to each law's
    // text.
    case 16:
    case 19:
    case 22:
    case 25:
        io_FormatText(out, cap, text, {victim(s), t});
        return;
    case 24: {
        const GebaeudeInst* g = gm_GetGebaeude(s.ding);
        char place[96];
        if (g)
            io_FormatText(place, sizeof place, "%1G", {IoArg(g)});
        else
            std::snprintf(place, sizeof place, "%s", "Gebäude");
        io_FormatText(out, cap, text, {t, victim(s), IoArg(static_cast<const char*>(place))});
        return;
    }
    // Reached by the 11 laws whose penalty in the law table is 0.
    default:
        std::snprintf(out, cap, "%s", "Hm, das ist doch nicht verboten");
        return;
    }
}

void gs_FormatStrafe(const Spieler* p, int n, char* out, size_t cap)
{
    if (!out || cap == 0 || n < 0 || n > 9)
        return;
    // Three text numbers per punishment: n 3 gives 5438, n 9 gives 5456.
    const int text = 5429 + 3 * n;
    const int32_t fine = gs_GetGeldstrafe(p);
    if (n == 1)
        io_FormatText(out, cap, text, {IoArg(int(fine))});
    else if (n == 3)
        io_FormatText(out, cap, text, {IoArg(4), IoArg(int(fine))});
    else
        io_FormatText(out, cap, text);
}
