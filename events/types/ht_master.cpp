// The master examination: the examination counted in round ends (36), the offer in
// the event bar (37) and the certificate with its fanfare and spoken words (38).
#include <cstdio>
#include <cstring>

#include "events/core/he_bar.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/hooks/sv_event_view.h"
#include "events/types/ht_common.h"
#include "events/types/ht_property.h"
#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "sound/game/snd_voice.h"
#include "sound/sb_library.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "world/cm_delta.h"
#include "world/cm_person.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_city.h"

namespace {

// Type 36: candidate, reserved (word 2), roundsLeft (word 3). Types 37 and 38: candidate;
// type 38 oldCode byte 4, newCode byte 5 and byte 6 the mark that the passed
// examination's requests and notices went out (a certificate shown again repeats none).
enum { M_CANDIDATE = 0, M_ROUNDS = 3, M_OLD = 4, M_NEW = 5, M_DONE = 6 };
// Prototype number of the room that button 2 of the offer looks for in the candidate's home.
enum { PROT_ARBEITSZIMMER = 19 };

// The id is resolved anew on each call, so the event holds no pointer that could go stale. The
// result can be null, and the run functions test it before they read the record.
Spieler* candidateOf(const HeEvent* e)
{
    return gm_GetSpieler(he_DataWord(e, M_CANDIDATE));
}

bool woman(const Spieler* s)
{
    return s->geschlecht != 0;
}

// A voice from a bank named with "ADDON_" before it for lines above 12; a language bank
// not loaded yet is loaded at its first word and kept.
void voice(int channel, const char* bank, int line, const char* sample, int variation)
{
    SbBank* b = nullptr;
    if (bank) {
        char name[96];
        std::snprintf(name, sizeof name, "%s%s", line > 12 ? "ADDON_" : "", bank);
        b = sb_FindSampleBank(name);
        if (!b) {
            char file[104];
            std::snprintf(file, sizeof file, "%s.sbf", name);
            b = snd_LoadLanguageBank(file, 0);
        }
        // A bank that cannot be loaded drops just this word; the caller's remaining words are
        // still queued.
        if (!b)
            return;
    }
    snd_PlayVoiceQueued(channel, b, sample, variation, 0);
}

// The entry's form was answered: its button, 0 none.
int answer(const HeEvent* e)
{
    const HeBarEntry* b = e->barEntry;
    // The clicked form is global to the hud, so it has to match this entry's own form. An entry
    // without a form can't be answered.
    if (!b || b->form <= 0 || d2_ClickedForm != b->form)
        return 0;
    return d2_ClickedGraphic == 1 || d2_ClickedGraphic == 2 ? d2_ClickedGraphic : 0;
}

bool closeNamed(const HeEvent* e)
{
    // A close request carries no event of its own: it means the entry selected in the bar. The
    // index test keeps an event without a bar entry from matching.
    const int i = he_BarIndexOf(e);
    return sv_EventView.closeRequest && i >= 0 && he_BarState().selected == i;
}

void endBar(HeEvent* e)
{
    // The entry goes first, while the event it belongs to still exists. After this call the event
    // must not be touched, so callers return at once.
    he_BarRemove(e);
    he_Free(e);
}

// The certificate's requests and notices, once.
void passed(HeEvent* e, const Spieler* s, int oldCode, int newCode, int base)
{
    if (e->data[M_DONE])
        return;
    e->data[M_DONE] = 1;
    // The request carries the finished code, not a step down, so sending it again after type 36
    // has already sent it changes nothing.
    cm_RequestSetBeruf(s->id, newCode);
    if (s->art < 5 || s->art > 7)
        return;
    char text[HE_TEXT_MAX];
    // The base selects the female or male list of titles, and the career code is added to it: base
    // 304 and code 20 give text 324.
    ht_Format(text, sizeof text, 7199, {io_Person(s->index), io_Id(base + oldCode), io_Id(base + newCode)});
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        const Spieler* h = gm_SpielerAt(uint16_t(i));
        if (ht_IsHuman(h) && h != s)
            he_MessageBox(h->id, -1, text, 0, 1534, nullptr);
    }
    // The reminder bit goes to every machine.
    cm_RequestSetFlags(s->id, SP_OFFICE_FLAGS, 4, 0, HT_MEISTER_REMINDER);
}

void spokenCertificate(const Spieler* s, int line, int grade)
{
    const bool w = woman(s);
    char sample[16];
    // The calls are queued in speaking order, so moving one changes the sentence. First comes the
    // fanfare, then the phrases around the career, the building and the signature, and last a
    // click.
    voice(-7, nullptr, line, ht_Fanfare(grade), -1);
    voice(-6, "BERUF_BESTANDEN", 0, "SELBST", 1);
    std::snprintf(sample, sizeof sample, "brk_%02i", line);
    voice(-8, w ? "BERUF_LISTE_WEIBLICH" : "BERUF_LISTE_MAENNLICH", line, sample, grade - 1);
    voice(-6, "BERUF_BESTANDEN", 0, "SELBST", 0);
    // The building variation falls as the grade rises: grades 1 and 2 give 2, grades 3 and 4 give
    // 1, grade 5 gives 0.
    voice(-8, "GEBAEUDE_LISTE", line, sample, 3 - int(double(grade + 1) * 0.5));
    voice(-6, "BERUF_BESTANDEN", 0, "GEZEICHNET", -1);
    voice(-8, "BERUFE_VEREINIGUNG_UNTERSCHRIFT", line, "_BERUFE_VEREINIGUNG_UNTERSCHRIFT",
          line > 12 ? line - 13 : line - 1);
    voice(-7, nullptr, 0, "MausclickLinks_s_01", -1);
}

}  // namespace

const char* ht_Fanfare(int grade)
{
    if (grade < 2)
        return "FanfarePositivKurz";
    return grade <= 3 ? "FanfarePositivMittel" : "FanfarePositivLang";
}

// ---- Type 36 --------------------------------------------------------------------------

void he_AllocMeisterPruefung(HeEvent* e)
{
    e->runTime = e->startTime;
}

void he_RunMeisterPruefung(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    if (e->state != 0)
        return;
    // The count drops before it is tested, and the promotion comes when it falls below zero. A
    // stored 2 goes to 1, 0 and then -1, so the third run promotes; a stored 0 promotes on the
    // first.
    const int32_t left = he_DataWord(e, M_ROUNDS) - 1;
    he_SetDataWord(e, M_ROUNDS, left);
    const Spieler* s = candidateOf(e);
    if (!s) {
        he_Free(e);
        return;
    }
    if (left >= 0)
        return;
    // A lower code is the higher rank. Both codes travel in word 1 of the certificate: old 18 and
    // new 17 give 18 + 17 * 256 = 4370, which puts 18 in byte 4 and 17 in byte 5 and leaves the
    // mark in byte 6 at zero.
    const int oldCode = s->beruf;
    const int newCode = oldCode - 1;
    // The certificate is told the codes: it repeats this new code rather than rising again.
    if (ht_IsHuman(s))
        ht_RequestLocal(HE_MEISTER_BESTANDEN, s->id, -1, HE_F_LOCAL | HE_F_LISTED,
                        {{M_CANDIDATE, s->id}, {1, int32_t(oldCode | newCode << 8)}});
    cm_RequestSetBeruf(s->id, newCode);
    he_Free(e);
}

// ---- Type 37 --------------------------------------------------------------------------

void he_AllocMeisterPruefungMsg(HeEvent* e)
{
    e->runTime = Jetzt;
}

void he_RunMeisterPruefungMsg(HeEvent* e)
{
    if (e->state == -1 || e->state == -2)
        return endBar(e);
    if (ht_Before(Jetzt, e->runTime))
        return;
    Spieler* s = candidateOf(e);
    if (e->state == 0) {
        he_BarAdd(e, 0, 0, "Berufe\\Messagebox_Meisterpruefung", 1533);
        // endBar also serves when the entry was made but the candidate is gone, so no empty offer
        // stays in the bar.
        if (!e->barEntry || !s) {
            endBar(e);
            return;
        }
        const int line = gm_GetBeruf(s->beruf);
        const int grade = gm_GetGrad(s->beruf);
        voice(-8, woman(s) ? "BERUF_TRAINING_SPIELER_WEIBLICH" : "BERUF_TRAINING_SPIELER_MAENNLICH", line,
              woman(s) ? "BERUF_TRAINING_SPIELER_WEIBLICH" : "BERUF_TRAINING_SPIELER_MAENNLICH",
              line > 12 ? line - 13 : line - 1);
        if (e->barEntry->form > 0) {
            d2_SetForm(e->barEntry->form, 0);
            io_Text(5530, {io_Person(s->index), io_Id(5463 + grade), io_Id((woman(s) ? 5547 : 5531) + line), 4});
        }
        e->state = 1;
        return;
    }
    if (e->state != 1)
        return;
    const int button = answer(e);
    if (button == 0)
        return;
    // Button 2 takes the player to the study at home before the offer closes; if that room is
    // missing, -1 is passed and the building alone is the target. Button 1 just closes. Neither
    // answer sends a request from here.
    if (button == 2 && s) {
        GebaeudeInst* home = gm_Wohnung(s);
        if (home && home->prot && hud_EventHooks.gotoLocation) {
            const ObjektInst* room = gm_FindInBaum(gm_FirstObjekt(home), PROT_ARBEITSZIMMER);
            hud_EventHooks.gotoLocation(home, room ? room->id : -1, "");
        }
    }
    endBar(e);
}

// ---- Type 38 --------------------------------------------------------------------------

void he_AllocMeisterBestanden(HeEvent* e)
{
    HeSearch search{};
    // Two key and value pairs: offers of type 37 for the same person. They are only marked with -1
    // here; their own next run removes the bar entry and frees them.
    const int32_t keys[4] = {HE_KEY_TYPE, HE_MEISTER_PRUEFUNG_MSG, HE_KEY_PERSON, e->personIndex};
    for (HeEvent* o = he_FindFirstIn(&search, 2, keys); o; o = he_FindNextIn(&search))
        o->state = -1;
    e->runTime = Jetzt;
}

void he_RunMeisterBestanden(HeEvent* e)
{
    if (e->state == -1 || e->state == -2)
        return endBar(e);
    // The certificate waits, with its state unchanged, until its person is the current player of
    // this machine and the turn flag is 1.
    if (e->personIndex == HE_NO_PERSON || e->personIndex != AktSpieler || sv_EventView.turnFlag != 1)
        return;
    if (ht_Before(Jetzt, e->startTime))
        return;
    Spieler* s = candidateOf(e);
    if (!s)
        return endBar(e);
    // A certificate that arrives without codes takes them from the person once and keeps them in
    // its data. Later runs must not derive them again, since passed() has by then asked for the
    // new code.
    if (e->data[M_OLD] == 0) {
        e->data[M_OLD] = s->beruf;
        e->data[M_NEW] = uint8_t(s->beruf - 1);
    }
    const int oldCode = e->data[M_OLD], newCode = e->data[M_NEW];
    const int line = gm_GetBeruf(oldCode);
    const int grade = gm_GetGrad(oldCode);
    const int base = woman(s) ? 399 : 304;
    switch (e->state) {
    case 0: {
        he_BarAdd(e, 0, 0, "Berufe\\Meisterpruefung_BESTANDEN", 1516);
        if (!e->barEntry) {
            he_Free(e);
            return;
        }
        if (e->barEntry->form > 0) {
            d2_SetForm(e->barEntry->form, 0);
            // The form is centred while its back page is selected, and the text goes to the front
            // page after that.
            d2_CenterForm(e->barEntry->form);
            d2_SetForm(e->barEntry->form, 1);
            io_Text(5571, {CityTab[init_StadtIndex].name, &Jetzt, io_Id(base + newCode),
                           io_Id(int(double(grade) * 0.5 + 3.0 * line + 5466.0)), io_Id(5514 + line)});
        }
        passed(e, s, oldCode, newCode, base);
        e->state = 1;
        return;
    }
    case 1:
        spokenCertificate(s, line, grade);
        e->state = 2;
        return;
    case 2: {
        // An entry lost from the bar sends the certificate back to state 0. It is shown and spoken
        // again, while the mark in byte 6 holds back the requests and notices.
        if (!e->barEntry) {
            e->state = 0;
            return;
        }
        const int button = answer(e);
        const bool close = closeNamed(e);
        if (!button && !close)
            return;
        // Button 1 also clears a close request, so that it can't go on to close another entry.
        // Button 2 leaves the request as it is.
        if (button == 1 || close)
            sv_EventView.closeRequest = 0;
        endBar(e);
        return;
    }
    default:
        return;
    }
}
