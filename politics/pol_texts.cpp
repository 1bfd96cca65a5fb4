// The law and office texts of the client.
#include "politics/pol_texts.h"

#include <cstring>

#include "events/core/he_msgbox.h"
#include "hud/io_text.h"
#include "politics/core/amt_table.h"
#include "politics/core/gs_tables.h"
#include "politics/pol_session.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

bool gs_FormatGesetz(char* buffer, size_t capacity, int index)
{
    StraftatTyp row;
    if (!buffer || !gs_GetStraftatTyp(index, &row))
        return false;
    // Each law owns a block of five text ids, the name first and the sentence form second. Law 3
    // gives name 5132 and form 5133.
    const int name = 5117 + 5 * index, form = 5118 + 5 * index;
    if (row.kind == 0) {
        io_FormatText(buffer, capacity, form, {io_Id(name), int(row.gesetz)});
        return true;
    }
    // For the worded kinds the law's value is an offset from the first wording: kind 2 with value
    // 3 gives text 5097.
    const int wording = row.kind == 1 ? 5085 : row.kind == 2 ? 5094 : 5100;
    io_FormatText(buffer, capacity, form, {io_Id(name), io_Id(wording + row.gesetz)});
    return true;
}

void amt_NotifyOffeneAemter(int32_t personId)
{
    const Spieler* p = gm_GetSpieler(personId);
    // An unknown person or one with stand below 2 gets no message, and neither does one without an
    // open office.
    if (!p || p->stand < 2)
        return;
    AmtOffen list[6];
    const int n = amt_GetBewerbbareAemterOffen(p, 6, list);
    if (n <= 0)
        return;
    char text[HE_BOX_TEXT_MAX];
    char entry[256];
    io_FormatText(text, sizeof text, 5036);
    for (int i = 0; i < n; ++i) {
        io_FormatText(entry, sizeof entry, "%s$A", {io_Id(595 + list[i].type)});
        // The bound is the space left in text less one for the terminator, so a long list is cut
        // and does not overrun.
        std::strncat(text, entry, sizeof text - std::strlen(text) - 1);
    }
    he_MessageBox(p->id, -1, text, HE_BOX_BIG, 1516, "");
}
