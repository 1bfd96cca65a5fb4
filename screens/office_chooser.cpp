#include "screens/office_chooser.h"

#include "hud/io_text.h"
#include "screens/scr_forms.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_person_filter.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

namespace {

enum : uint8_t { KIND_STRANGER = 10, KIND_UNDEAD = 20 };
enum : uint32_t { LOOP_FLAGS = 0x677c7 };
constexpr int kRowTop = 34, kRowStep = 16;
const char s_loop = 0;

}  // namespace

bool office_ChooserOffers(const PersonFilter* filter, int player, int person)
{
    if (person < 0 || person >= GM_MAX_SPIELER)
        return false;
    const Spieler& s = SpielerTab[person];
    if (s.index == GM_NO_SPIELER || s.lebt == 0 || s.art == KIND_STRANGER || s.art == KIND_UNDEAD)
        return false;
    if (!filter)
        return true;
    if (filter->mode >= 4 && filter->mode <= 7 && person == player)
        return false;
    if (filter->exclusion & 1u)
        for (const uint16_t out : filter->excluded)
            if (out == uint16_t(person))
                return false;
    return true;
}

int office_ChooserCandidates(const PersonFilter* filter, int player, uint16_t* out, int capacity)
{
    int n = 0;
    for (int i = 0; i < GM_MAX_SPIELER && n < capacity; ++i)
        if (office_ChooserOffers(filter, player, i))
            out[n++] = uint16_t(i);
    return n;
}

int office_ChoosePerson(const PersonFilter* filter, int caption, int (*callback)(Spieler* person))
{
    uint16_t persons[OFFICE_CHOOSER_ROWS];
    const int n = office_ChooserCandidates(filter, AktSpieler, persons, OFFICE_CHOOSER_ROWS);
    const int32_t form = scr_OpenForm("Office\\Personenwahl");
    if (!form)
        return -1;
    const int32_t window = scr_FormWindow(form, 0);
    if (caption > 0)
        scr_Texts(window, {caption});
    int32_t buttons[OFFICE_CHOOSER_ROWS];
    for (int i = 0; i < n; ++i) {
        char name[128];
        io_FormatText(name, sizeof name, "%1N1", {io_Person(persons[i])});
        buttons[i] = d2_WinAddTextButton(20, kRowTop + kRowStep * i, 0, name, window);
    }
    const int picked = scr_RunForm(form, &s_loop, LOOP_FLAGS, buttons, n);
    if (picked < 0)
        return -1;
    if (callback)
        callback(&SpielerTab[persons[picked]]);
    return persons[picked];
}
