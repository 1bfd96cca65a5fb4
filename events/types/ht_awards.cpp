// The honours shown to a human player as a framed box with a fanfare and spoken words:
// a new title (105), a talent level (106) and a special imperial office (165). Each
// lives only on its player's machine and waits for his turn; the title is written
// into the titled person's record when its owner sees the box.
#include <cstddef>
#include <cstdio>

#include "events/core/he_bar.h"
#include "events/core/he_pool.h"
#include "events/hooks/sv_event_view.h"
#include "events/types/ht_awards.h"
#include "events/types/ht_common.h"
#include "events/types/ht_intrigue.h"
#include "events/types/ht_property.h"
#include "base/random.h"
#include "hud/io_text.h"
#include "sound/game/snd_voice.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "world/cm_delta.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/init_city.h"

namespace {

// Runs three award boxes as small state machines on the event record: state 0 opens a bar entry
// and fills its form, state 1 waits for the player to confirm or close it. The handlers work out
// who is named and whether the award data is valid, then call frame(), and go on only when it
// returns true. They fill window 1 through openWindow1(), queue the voices and finish with
// shown(), which writes the closing line and sets state 1. A false from frame() may mean the event
// was already freed, so a handler must return at once. The ht_ functions only choose text numbers
// and samples from rank, sex and viewer, and leave the event alone.
enum : int { T_TITLE_BYTE = 0, T_TITLED = 1, T_APPLIED = 2, A_TALENT_BYTE = 0, A_LEVEL = 1, A_VARIANT = 2 };
enum : int { R_DATE_BYTE = 0, R_HOLDER = 4, R_OFFICE = 5 };

// A record whose index is GM_NO_SPIELER counts as nobody, so callers need to test only for null.
Spieler* person(int32_t id)
{
    Spieler* s = gm_GetSpieler(id);
    return s && s->index != GM_NO_SPIELER ? s : nullptr;
}

bool woman(const Spieler* s)
{
    return s->geschlecht != 0;
}

// The sample is chosen by sex; the rank is passed separately as the variation.
const char* titleVoice(const Spieler* s)
{
    return woman(s) ? "_TITEL_WEIBLICH" : "_TITEL_MAENNLICH";
}

// The entries are queued in list order, so the fanfare has to stand before the spoken words.
void play(const HtSound* list, int n)
{
    for (int i = 0; i < n; ++i)
        snd_PlayVoiceQueued(list[i].channel, nullptr, list[i].sample, list[i].variation, 0);
}

// The bar entry goes first because he_BarRemove() still needs the event. After this call e must
// not be used again.
void endBox(HeEvent* e)
{
    if (e->barEntry)
        he_BarRemove(e);
    he_Free(e);
}

// The common frame: false while the box waits (another player's machine, outside the
// turn, before its time) or once it ended; true in state 0 with the form shown by the
// caller. In state 1 it waits for the confirmation.
bool frame(HeEvent* e, bool namedGone, const char* form, int32_t icon)
{
    // Nothing is changed on this path, so a box for another player or a later time stays in its
    // state and is tested again on the next run.
    if (e->personIndex == HE_NO_PERSON || e->personIndex != AktSpieler || sv_EventView.turnFlag != 1 ||
        ht_Before(Jetzt, e->runTime))
        return false;
    // This also catches an open box: if the addressee or the named person disappears while it is
    // shown, the box is taken down without a confirmation.
    if (e->state == -1 || e->state == -2 || !person(e->personId) || namedGone) {
        endBox(e);
        return false;
    }
    if (e->state == 0) {
        he_BarAdd(e, 0, 0, form, icon);
        // he_BarAdd() reports success through e->barEntry. Without an entry there is nothing to
        // show or confirm, so the event is dropped.
        if (!e->barEntry) {
            he_Free(e);
            return false;
        }
        return true;
    }
    if (e->state != 1)
        return false;
    // The entry is gone although nobody confirmed it. Going back to state 0 opens the box again on
    // the next run, so handlers must expect to pass through state 0 more than once.
    if (!e->barEntry) {
        e->state = 0;
        return false;
    }
    const HeBarEntry* b = e->barEntry;
    // The form number must be above 0 before the comparison, so that a box without a form cannot
    // match a click value of 0.
    const bool confirmed = b->form > 0 && d2_ClickedForm == b->form && d2_ClickedGraphic == 2;
    const int i = he_BarIndexOf(e);
    // The close request is shared by the whole bar; it counts here only when this event's entry is
    // the selected one.
    const bool closed = sv_EventView.closeRequest && i >= 0 && he_BarState().selected == i;
    if (!confirmed && !closed)
        return false;
    // The request is used up here, otherwise the entry selected next could be closed by it too.
    if (closed)
        sv_EventView.closeRequest = 0;
    endBox(e);
    return false;
}

// Window 1 gets the texts (the caller), window 2 the closing line; state 1.
void shown(HeEvent* e, int closing)
{
    // State 1 is set even when there is no form to write to; frame() then deals with a missing
    // entry.
    if (e->barEntry && e->barEntry->form > 0) {
        d2_SetForm(e->barEntry->form, 2);
        io_Text(closing);
    }
    e->state = 1;
}

// On true, window 1 of the form is the current target, so the caller's io_Text() calls must follow
// directly.
bool openWindow1(HeEvent* e)
{
    if (!e->barEntry || e->barEntry->form <= 0)
        return false;
    d2_CenterForm(e->barEntry->form);
    d2_SetForm(e->barEntry->form, 1);
    return true;
}

// The anzeige string is used unless it is empty, then name stands in.
const char* townName()
{
    return CityTab[init_StadtIndex].anzeige[0] ? CityTab[init_StadtIndex].anzeige : CityTab[init_StadtIndex].name;
}

}  // namespace

// Writes at most 4 entries, as for an own title up to 6: fanfare, announcement, title, click. No
// bound is checked, so out must have room for them.
int ht_TitleSounds(int t, const Spieler* titled, bool own, HtSound* out)
{
    int n = 0;
    auto add = [&](int channel, const char* sample, int variation, int volume) {
        out[n++] = HtSound{channel, sample, variation, volume};
    };
    if (own) {
        if (t == 2) {
            add(-7, "FanfarePositivHeldenhaftKurz", 0, 100);
            add(-8, "_VERLEIHUNG_BUERGERRECHT", 0, 250);
            add(-8, titleVoice(titled), t, 100);
        } else {
            // The fanfare grows with the rank: 2 and 3 get the short one, 4 and 5 the middle one,
            // 6 and above the long one.
            add(-7, t >= 6 ? "FanfarePositivHeldenhaftLang" : t >= 4 ? "FanfarePositivHeldenhaftMittel"
                                                                 : "FanfarePositivHeldenhaftKurz",
                0, 100);
            if (t <= 6) {
                add(-8, "_VERLEIHUNG_TITEL", 0, 250);
                add(-8, titleVoice(titled), t, 100);
            } else {
                // From 7 up, one complete recording replaces announcement plus title. Rank 8 takes
                // entry 1; ranks above 9 stay on the last entry, which keeps the index inside the
                // table.
                static const char* const kSpoken[3] = {"_VERLEIHUNG_TITEL_ERHALTEN_HS_02",
                                                       "_VERLEIHUNG_TITEL_ERHALTEN_HS_03",
                                                       "_VERLEIHUNG_TITEL_ERHALTEN_HS_04"};
                add(-7, kSpoken[t > 9 ? 2 : t - 7], -1, 100);
            }
        }
        add(-7, "MausclickLinks_s_01", -1, 0);
        return n;
    }
    if (t == 2) {
        add(-8, "_VERLEIHUNG_BUERGERRECHT_KONKURENT", 0, 100);
    } else if (t <= 6) {
        add(-8, "_VERLEIHUNG_TITEL_KONKURENT", 0, 100);
        add(-8, titleVoice(titled), t, 100);
    } else {
        static const char* const kSpoken[3] = {"_VERLEIHUNG_TITEL_FB_HS_02", "_VERLEIHUNG_TITEL_FB_HS_03",
                                               "_VERLEIHUNG_TITEL_FB_HS_04"};
        add(-7, kSpoken[t > 9 ? 2 : t - 7], -1, 100);
    }
    return n;
}

// Men's titles start at 277 for rank 1 and women's lie 10 higher: rank 4 gives 280 for a man and
// 290 for a woman. For an own title of 7 to 9 the text number alone says it all, so second stays
// 0.
int ht_TitleTexts(int t, const Spieler* titled, bool own, HtTitleText* out)
{
    const int titleText = 276 + t + (woman(titled) ? 10 : 0);
    if (own) {
        if (t >= 7 && t <= 9) {
            *out = HtTitleText{t == 9 ? 17060 : t == 8 ? 17058 : 17056, 0, 0};
            return 1;
        }
        *out = HtTitleText{t == 2 ? 5656 : 5655, t == 2 ? (woman(titled) ? 288 : 278) : titleText, 0};
        return 1;
    }
    if (t >= 7 && t <= 9) {
        const int base = woman(titled) ? 293 : 283;
        *out = HtTitleText{t == 9 ? 17061 : t == 8 ? 17059 : 17057, base + (t - 7), 0};
        return 1;
    }
    *out = HtTitleText{t == 2 ? 5659 : 5658, titleText, 0};
    return 1;
}

// Name texts follow the office number, with women 40 higher: office 36 gives 631 for a man and 671
// for a woman. All three outputs are set on both paths, and for another viewer an office other
// than 35 to 37 gives officeText 0, which the caller takes as no text.
int ht_OfficeTexts(int office, int titleByte, const Spieler* holder, bool own, int* officeText, int* addressText,
                   int* nameText)
{
    const bool w = woman(holder);
    *nameText = 595 + office + (w ? 40 : 0);
    if (!own) {
        *officeText = office == 37 ? 17069 : office == 36 ? 17073 : office == 35 ? 17071 : 0;
        *addressText = 0;
        return 1;
    }
    *addressText = titleByte == 9 ? (w ? 17067 : 17066) : titleByte == 8 ? (w ? 17065 : 17064) : (w ? 17063 : 17062);
    *officeText = office == 37 ? 17068 : office == 35 ? 17070 : 17072;
    return 1;
}

// ---- 105 --------------------------------------------------------------------------------

void he_AllocTitelVergabe(HeEvent* e)
{
    e->runTime = Jetzt;
    e->state = 0;
    he_SetDataWord(e, T_APPLIED, 0);
}

void he_RunTitelVergabe(HeEvent* e)
{
    // These values are worked out before frame() because it needs them for the form and for its
    // validity test. Once it returns true, titled is not null and t lies in 1 to 9.
    Spieler* titled = person(he_DataWord(e, T_TITLED));
    const bool own = titled && titled->id == e->personId;
    const int t = e->data[T_TITLE_BYTE];
    if (!frame(e, !titled || t < 1 || t > 9, own ? "SPECIAL\\TITEL" : "SPECIAL\\TITEL_ANDERE", own ? 1533 : 1534))
        return;
    if (own && he_DataWord(e, T_APPLIED) == 0) {
        // The flag is set before the request so that a box reopened from state 0 does not send the
        // title a second time. Only the titled person's own box writes it, not the boxes of the
        // others.
        he_SetDataWord(e, T_APPLIED, 1);
        const uint8_t title = uint8_t(t);
        cm_DeltaBegin(titled, titled->id);
        // Exactly one byte goes to stand, hence the uint8_t copy of t.
        cm_DeltaAdd(1, 1, int(offsetof(Spieler, stand)), &title);
        cm_RequestApplyDelta();
    }
    HtTitleText text{};
    ht_TitleTexts(t, titled, own, &text);
    if (openWindow1(e)) {
        const Spieler* p = titled;
        if (own) {
            // The argument lists differ because each text has its own placeholders; order and
            // number must fit the text chosen in ht_TitleTexts().
            if (t >= 7 && t <= 9)
                io_Text(text.text, {&Jetzt});
            else
                io_Text(text.text, {townName(), &Jetzt, io_Person(p->index), io_Id(text.second)});
        } else if (t >= 7 && t <= 9) {
            io_Text(text.text, {io_Person(p->index), io_Id(text.second), io_Person(p->index)});
        } else if (t == 2) {
            io_Text(text.text, {io_Person(p->index)});
        } else {
            io_Text(text.text, {io_Person(p->index), io_Person(p->index), io_Id(text.second), io_Person(p->index)});
        }
    }
    HtSound sounds[8];
    play(sounds, ht_TitleSounds(t, titled, own, sounds));
    shown(e, 5660);
}

// ---- 106 --------------------------------------------------------------------------------

void he_AllocAmtVergabe(HeEvent* e)
{
    e->runTime = Jetzt;
    // The variant is this machine's own (the event lives here alone).
    HtLocalDraws draws(e, 0);
    he_SetDataWord(e, A_VARIANT, rnd_Int(6));
}

void he_RunAmtVergabe(HeEvent* e)
{
    const int talent = e->data[A_TALENT_BYTE];
    int variant = he_DataWord(e, A_VARIANT);
    // An out-of-range variant falls back to 0, which keeps k inside its talent's group of six.
    variant = variant < 0 || variant > 5 ? 0 : variant;
    const int32_t level = he_DataWord(e, A_LEVEL);
    if (!frame(e, talent > 13 || level < 1, "SPECIAL\\TALENT_STUFE", 1516))
        return;
    // Six variants per talent lie in a row: talent 3 with variant 2 gives 20. The same k picks
    // both text and voice, so the spoken words match the written ones.
    const int k = talent * 6 + variant;
    if (openWindow1(e)) {
        io_Text(5832);
        io_Text(5833 + k);
        // Levels 1 to 5 have their own texts from 5863 on; above 5 the line depends on the talent
        // instead.
        io_Text(level > 5 ? 5868 + talent : 5862 + level);
    }
    snd_PlayVoiceQueued(-7, nullptr, "FanfarePositivHeldenhaftKurz", 0, 0);
    snd_PlayVoiceQueued(-8, nullptr, "_TALENT_MAIN", k, 0);
    if (level > 5)
        snd_PlayVoiceQueued(-8, nullptr, "_TALENT_MAX", talent, 0);
    else
        snd_PlayVoiceQueued(-8, nullptr, "_TALENT_STUFE", level - 1, 0);
    snd_PlayVoiceQueued(-7, nullptr, "MausclickLinks_s_01", -1, 0);
    shown(e, 5873);
}

// ---- 165 --------------------------------------------------------------------------------

void he_AllocReichsamtVergabe(HeEvent* e)
{
    e->runTime = Jetzt;
    // The date is kept at creation, so a box that waits for its player's turn still names the day
    // of the award.
    ht_SetDataTime(e, R_DATE_BYTE, Jetzt);
    e->state = 0;
}

void he_RunReichsamtVergabe(HeEvent* e)
{
    Spieler* holder = person(he_DataWord(e, R_HOLDER));
    const bool own = holder && holder->id == e->personId;
    const int office = he_DataWord(e, R_OFFICE);
    if (!frame(e, !holder, own ? "SPECIAL\\TITEL" : "SPECIAL\\TITEL_ANDERE", own ? 1533 : 1534))
        return;
    int officeText, addressText, nameText;
    // The form of address follows the holder's rank at the moment of showing, since stand is read
    // here and not stored in the event.
    ht_OfficeTexts(office, holder->stand, holder, own, &officeText, &addressText, &nameText);
    const GameTime date = ht_DataTime(e, R_DATE_BYTE);
    if (openWindow1(e)) {
        if (own)
            io_Text(officeText, {io_Id(addressText), &date, io_Id(nameText)});
        else if (officeText)
            io_Text(officeText, {io_Person(holder->index), io_Id(nameText)});
    }
    // Other players see this box without any sound.
    if (own) {
        const bool w = woman(holder);
        const int u = holder->stand;
        char address[48], spoken[48];
        // The number at the end follows the rank: 9 gives 02, 8 gives 01 and anything else 00, so
        // a woman of rank 8 gets the ending W_01.
        std::snprintf(address, sizeof address, "_VERLEIHUNG_REICHSAMT_ANREDE_HS_%c_%02d", w ? 'W' : 'M',
                      u == 9 ? 2 : u == 8 ? 1 : 0);
        std::snprintf(spoken, sizeof spoken, "_VERLEIHUNG_REICHSAMT_%s_HS_%02d", w ? "WEIBLICH" : "MAENNLICH",
                      office == 37 ? 0 : office == 35 ? 1 : 2);
        snd_PlayVoiceQueued(-7, nullptr, "FanfarePositivHeldenhaftLang", 0, 0);
        snd_PlayVoiceQueued(-7, nullptr, address, 0, 0);
        snd_PlayVoiceQueued(-7, nullptr, spoken, 0, 0);
        snd_PlayVoiceQueued(-7, nullptr, "MausclickLinks_s_01", -1, 0);
    }
    shown(e, 5660);
}
