// Extraction, production and the deposit searches. Local events: only the owner's
// machine computes them; shared state changes through commands only.
#include "events/types/ht_production.h"

#include <cstdio>
#include <cstring>

#include "base/random.h"
#include "events/core/he_bar.h"
#include "events/core/he_gfx.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/types/ht_common.h"
#include "events/types/ht_hooks.h"
#include "hud/io_text.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "events/hooks/scr_event_hooks.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "world/hooks/scr_persons_hooks.h"
#include "world/hooks/sv_model_hooks.h"
#include "world/cm_building.h"
#include "world/cm_goods.h"
#include "world/cm_markt.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"

namespace {

constexpr int kTown = 0;       // the market number of the town

// The word -1 means no building. An id that no longer resolves also ends as null, and callers
// treat both alike.
GebaeudeInst* building(int32_t id)
{
    return id == -1 ? nullptr : gm_GetGebaeude(id);
}

bool smokeOn(GebaeudeInst* g)
{
    return sv_ModelHooks.smokeRuns && sv_ModelHooks.smokeRuns(g);
}

void sendText(int32_t personId, int textId, std::initializer_list<IoArg> args, int32_t value, int32_t icon,
              int32_t target, int32_t contact, const char* voice)
{
    char text[HE_BOX_TEXT_MAX];
    // A text that can't be formatted is sent empty, so the box with its icon and jump target still
    // reaches the person.
    if (io_FormatText(text, sizeof text, textId, args) < 0)
        text[0] = 0;
    he_MessageBoxQuickjump(personId, value, text, 0, icon, target, contact, "", voice);
}

bool humanKind(const Spieler* sp)
{
    return sp && (sp->art == 6 || sp->art == 7);
}

// ---- Type 3 -------------------------------------------------------------------------

void endAbbau(HeEvent* e)
{
    ht_EndWork(e);
    he_Free(e);
}

}  // namespace

// Gives the spoken line for missing raw material by building category. The refused flag matters
// for category 30 alone. Categories without a line give an empty string, which prodMessage turns
// into null.
const char* he_ShortageVoice(int category, bool refused)
{
    switch (category) {
    case 7: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_01";
    case 8: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_03";
    case 11: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_05";
    case 12: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_07";
    case 13: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_09";
    case 14: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_11";
    case 18: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_13";
    case 20: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_15";
    case 21: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_17";
    case 22: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_19";
    case 29: case 31: case 32: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_20";
    case 30: return refused ? "_NACHRICHTEN_DOMIZIL_02" : "";
    default: return "";
    }
}

void he_AllocAbbau(HeEvent* e)
{
    const int prot = ht_DataU16(e, 0);
    const int32_t work = ht_UnitWork(prot, "he_AllocAbbau");
    // Word 1 holds the work left on the current batch, and float 2 the amount it began with. Byte
    // 28 gathers worked minutes until the workers' favour is worked out again.
    he_SetDataWord(e, 1, work);
    ht_SetDataFloat(e, 2, float(work));
    e->runTime = e->stepTime = e->startTime;
    const Spieler* sp = gm_GetSpieler(e->personId);
    ht_SetDataFloat(e, 6, ht_Favour(sp ? sp->index : 0xFFFF, e));
    e->data[28] = 0;
    ht_StartWork(e);
    ht_AddSeconds(&e->runTime, 1);
}

void he_RunAbbau(HeEvent* e)
{
    // Word 3 names the building, word 4 the source that is dug and word 5 the place the goods go
    // to. Without the building the workers are released and the event ends.
    GebaeudeInst* g = building(he_DataWord(e, 3));
    if (!g) {
        endAbbau(e);
        return;
    }
    const int prot = ht_DataU16(e, 0);
    switch (e->state) {
    case 0:
        e->state = 1;
        return;
    case 1: {
        // Losing the workers does not end the event at once: state 2 looks once more at the next
        // run and returns here if there are workers again.
        if (!ht_HasWorkers(e)) {
            e->state = 2;
            return;
        }
        // A production value of 25 gives a factor of 1.25. The favour is added further down, after
        // it may have been renewed.
        float factor = float(eval_GetProduktionWert(g, 1, 1)) * 0.01f + 1.0f;
        const Spieler* town = ht_TownPerson();
        // After 60 worked minutes in a building that belongs neither to nobody nor to the town,
        // the workers' relation to the owner moves by 2 - wert65. At wert65 = 2 that would be
        // zero, so no command is sent. The favour is then read anew.
        if (e->data[28] > 59 && g->besitzer != 0xFFFF && (!town || g->besitzer != town->index)) {
            const Spieler* owner = gm_SpielerAt(g->besitzer);
            for (int32_t w : e->extra)
                if (w != -1 && g->wert65 != 2 && owner)
                    cm_RequestChangeRelation(owner->id, w, 2 - g->wert65, 0);
            ht_SetDataFloat(e, 6, ht_Favour(g->besitzer, e));
            e->data[28] = 0;
        }
        const int minutes = gm_AddArbeitszeit(&e->stepTime, &Jetzt, g);
        if (minutes > 0)
            e->data[28] = uint8_t(e->data[28] + minutes);
        factor += ht_DataFloat(e, 6);
        // Catches up in steps of five seconds until the present is reached, so a late run loses no
        // work.
        while (ht_Before(e->runTime, Jetzt)) {
            const int worked = gm_AddArbeitszeit(&e->stepTime, &e->runTime, g);
            // Workers counted in param[0] weigh double. With param 2 and 1, factor 1.25 and one
            // worked minute, 5 * 1.25 = 6.25 is taken off; 100 becomes 93.75 and is stored as 93.
            he_SetDataWord(e, 1, int32_t(float(he_DataWord(e, 1)) -
                                         float(worked) * float(2 * e->param[0] + e->param[1]) * factor));
            while (he_DataWord(e, 1) < 1) {
                const int32_t source = he_DataWord(e, 4);
                const int32_t found = ht_AmountIn(source, prot);
                // An empty source ends the event for good, after telling the person.
                if (found <= 0) {
                    char name[64];
                    sendText(e->personId, 7095, {ht_ProtName(prot, name, sizeof name), g}, -1, 1521, g->id, -1,
                             "_NACHRICHTEN_HS_07");
                    endAbbau(e);
                    return;
                }
                // The last batch may be smaller than the usual one: with 3 left and a batch of 5,
                // 3 are moved.
                const int32_t take = found < ht_TakeAmount(prot) ? found : ht_TakeAmount(prot);
                cm_RequestSellObjekt(he_DataWord(e, 5), source, prot, take, kTown, 0);
                const int32_t work = ht_UnitWork(prot, "he_RunAbbau");
                // Work done beyond the batch carries over: -3 plus a new 100 leaves 97.
                he_SetDataWord(e, 1, he_DataWord(e, 1) + work);
                ht_SetDataFloat(e, 2, float(he_DataWord(e, 1)));
                // The move is a command; until it runs the source still shows the
                // amount, so one unit of work takes one batch per step at most.
                break;
            }
            e->stepTime = e->runTime;
            ht_AddSeconds(&e->runTime, 5);
        }
        return;
    }
    case 2:
        if (ht_HasWorkers(e)) {
            e->state = 1;
            return;
        }
        ht_StartWork(e);
        he_Free(e);
        return;
    case -1:
    case -2:
        endAbbau(e);
        return;
    default:
        return;
    }
}

// ---- Type 4 -------------------------------------------------------------------------

namespace {

void prodMessage(HeEvent* e, GebaeudeInst* g, int textId, const char* voice)
{
    // Word 7 marks a shortage already reported, so the box goes out once, until he_RunProduktion
    // clears the word again. The box carries the event's serial as its value, by which
    // freeShortageBox finds it. Only owners of the human kinds get one.
    if (he_DataWord(e, 7) == 0) {
        Spieler* owner = gm_SpielerAt(g->besitzer);
        if (humanKind(owner)) {
            char name[64];
            const ObjektInst* lager = gm_GetLager(g);
            const int prot = ht_DataU16(e, 0);
            sendText(owner->id, textId, {ht_ProtName(prot, name, sizeof name), g}, e->serial,
                     (owner->officeFlags & 0x01) ? 1549 : 1521, g->id, lager ? lager->id : -1,
                     voice && voice[0] ? voice : nullptr);
        }
        if (smokeOn(g))
            cm_RequestStartSmoke(g->id);
    }
    // The mark is set even if no box was sent. Production looks again in five minutes, and
    // stepTime moves along so that the standstill is not counted as work.
    he_SetDataWord(e, 7, 1);
    he_SetDataWord(e, 6, -1);
    ht_AddMinutes(&e->runTime, 5);
    e->stepTime = e->runTime;
}

// The curse is an event of its own, searched by type and by the owner's index; it lasts as long as
// that event exists.
bool cursedInProduction(uint16_t ownerIndex)
{
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, HE_PRODUKTIONS_FLUCH, HE_KEY_PERSON, int32_t(ownerIndex)};
    return he_FindFirstIn(&s, 2, pairs) != nullptr;
}

// Sets the productivity to the mean of the workers' shares. Shares of 1.0 and 0.5 give 0.75, and
// 0.675 under a curse.
void updateProductivity(HeEvent* e, GebaeudeInst* g, const Spieler* owner)
{
    const int prot = ht_DataU16(e, 0);
    float sum = 0;
    int counted = 0;
    for (int32_t w : e->extra) {
        if (w == -1)
            continue;
        if (g->wert65 != 2 && owner)
            cm_RequestChangeRelation(owner->id, w, 2 - g->wert65, 0);
        // Counted before the person is looked up: a worker who no longer resolves adds nothing to
        // the sum but still lowers the mean.
        ++counted;
        const Spieler* worker = gm_GetSpieler(w);
        if (!worker)
            continue;
        // The share starts from the worker's life ratio and is multiplied by what applies. The
        // 0.01 for classes 27 and 28 replaces the value so far, but the factors after it still act
        // on it.
        float share = gm_GetLebenRatio(worker);
        const int klasse = worker->dienerArt;
        if (klasse == 27 || klasse == 28) {
            share *= gm_GetAttribut(worker, 1) + 0.5f;
            if (worker->officeFlags & 0x01)
                share = 0.01f;
        }
        if ((worker->officeFlags & 0x04) && ht_Hooks.produktionsFaktor)
            share *= ht_Hooks.produktionsFaktor(w, prot);
        if (owner && scr_PersonsHooks.hasItem && scr_PersonsHooks.hasItem(owner, 698))
            share *= 1.25f;
        sum += share;
    }
    // With no workers counted the earlier productivity stays, which also avoids a division by
    // zero.
    if (counted > 0) {
        float p = sum / float(counted);
        if (owner && cursedInProduction(owner->index))
            p *= 0.9f;
        ht_SetDataFloat(e, 10, p);
    }
    sv_CountEventWorkers(e);
    ht_SetDataFloat(e, 8, ht_Favour(g->besitzer, e));
    e->data[36] = 0;
}

void freeShortageBox(HeEvent* e)
{
    HeSearch s{};
    const int32_t pairs[4] = {HE_KEY_TYPE, HE_MESSAGEBOX, HE_KEY_VALUE, e->serial};
    // The box may already have been closed by the player, so finding none is normal. The graphic
    // is released on its own, and -1 marks it as gone.
    if (HeEvent* box = he_FindFirstIn(&s, 2, pairs)) {
        he_BarRemove(box);
        he_Free(box);
    }
    if (e->gfxInfo != -1) {
        he_FreeGfxInfo(e->gfxInfo);
        e->gfxInfo = -1;
    }
}

}  // namespace

void he_AllocProduktion(HeEvent* e)
{
    const int prot = ht_DataU16(e, 0);
    const int32_t work = ht_UnitWork(prot, "he_AllocProduktion");
    // Float 2 is the work left and float 3 the amount the batch began with. Word 6 holds the
    // pending goods command, -1 for none, and float 10 the productivity, at 1 until the first
    // hourly reckoning.
    ht_SetDataFloat(e, 2, float(work));
    ht_SetDataFloat(e, 3, float(work));
    e->runTime = e->stepTime = e->startTime;
    ht_AddSeconds(&e->runTime, 1);
    he_SetDataWord(e, 6, -1);
    he_SetDataWord(e, 7, 0);
    ht_StartWork(e);
    ht_SetDataFloat(e, 10, 1.0f);
    const Spieler* sp = gm_GetSpieler(e->personId);
    ht_SetDataFloat(e, 8, ht_Favour(sp ? sp->index : 0xFFFF, e));
}

void he_RunProduktion(HeEvent* e)
{
    if (e->personIndex == HE_NO_PERSON) {
        he_Free(e);
        return;
    }
    const int prot = ht_DataU16(e, 0);
    GebaeudeInst* g = building(he_DataWord(e, 4));
    switch (e->state) {
    case 0:
        e->state = 1;
        return;
    case 2:
        if (ht_HasWorkers(e)) {
            e->state = 1;
            return;
        }
        if (!g) {
            // State -1 leaves the clean-up to the next run, which releases the workers and copes
            // with a missing building.
            e->state = -1;
            return;
        }
        ht_StartWork(e);
        cm_RequestStartSmoke(g->id);
        he_Free(e);
        return;
    case -1:
    case -2:
        if (g)
            cm_RequestStartSmoke(g->id);
        ht_EndWork(e);
        he_Free(e);
        return;
    case 1:
        break;
    default:
        return;
    }
    if (!ht_HasWorkers(e)) {
        e->state = 2;
        return;
    }
    // 1: a pending goods command.
    const int32_t pending = he_DataWord(e, 6);
    // While a goods command is out, no further work is reckoned, since the store does not yet show
    // its effect. Success clears the word and goes on below; failure is explained to the owner or
    // tried again later.
    if (pending != -1) {
        const int st = cm_GetCmdState(pending);
        if (st == 0)
            return;
        if (!g) {
            e->state = -1;
            return;
        }
        if (st != 1) {
            const Spieler* owner = gm_FindPersonByThing(g);
            if (ht_AnyAtWork(e) && owner && !(owner->officeFlags & 0x01) && he_DataWord(e, 7) == 0) {
                ObjektInst* room = gm_GetObjekt(he_DataWord(e, 5));
                // Tells why the command failed. Goods held but no space is a full store; space
                // with result kind 8 is missing material; neither goods nor space means nowhere to
                // put the product. Space with another result kind is tried again quietly in five
                // minutes.
                const bool holds = room && ht_AmountIn(room->id, prot) > 0;
                const bool free = room && gm_FreeStorageFor(room, prot, 1) > 0;
                if (holds && !free) {
                    prodMessage(e, g, 7091, "_NACHRICHTEN_HS_04");
                } else if (free) {
                    if (cm_GetCmdResultKind(pending) != 8) {
                        he_SetDataWord(e, 6, -1);
                        ht_AddMinutes(&e->runTime, 5);
                        return;
                    }
                    prodMessage(e, g, 7090, he_ShortageVoice(gm_GebKategorie(g->prot), true));
                } else {
                    prodMessage(e, g, 7092, "_NACHRICHTEN_HS_05");
                }
                return;
            }
            he_SetDataWord(e, 6, -1);
            ht_AddMinutes(&e->runTime, 5);
            return;
        }
        he_SetDataWord(e, 6, -1);
    }
    // 2.
    if (!g) {
        e->state = -1;
        return;
    }
    if (!smokeOn(g))
        cm_RequestStartSmoke(g->id);
    // 3.
    Spieler* owner = gm_SpielerAt(g->besitzer);
    float f = float(eval_GetProduktionWert(g, 1, 1)) * 0.01f + 1.0f;
    // An attribute of 252 adds 0.25 for an owner of the human kinds. The halving by item 376 that
    // follows covers this share too, but not the bonus, quality and favour added after it.
    if (humanKind(owner))
        f += float(owner->attribut[1]) * 0.000992063492f;
    if ((g->flags & 0x20) && scr_EventHooks.isActiveItemOf && scr_EventHooks.isActiveItemOf(g->id, 376))
        f *= 0.5f;
    // 4, 5.
    if (e->data[36] >= 60)
        updateProductivity(e, g, owner);
    const int minutes = gm_AddArbeitszeit(&e->stepTime, &Jetzt, g);
    if (minutes > 0)
        e->data[36] = uint8_t(e->data[36] + minutes);
    // 6.
    if (g->flags2 & 0x10)
        f += 0.1f;
    // Productivity multiplies the whole sum. With 0.75, wert65 = 3, favour 0.05 and f = 1.25 the
    // result is 0.75 * (0.1 + 0.05 + 1.25) = 1.05.
    const float eff = ht_DataFloat(e, 10) * (float(g->wert65 - 2) * 0.1f + ht_DataFloat(e, 8) + f);
    // 7.
    ObjektInst* room = gm_GetObjekt(he_DataWord(e, 5));
    // Production needs a room of prototype 42 or 278. Without it the event ends here, with no
    // message.
    if (!room || (room->prot != 42 && room->prot != 278)) {
        he_Free(e);
        return;
    }
    // 8.
    const bool holds = ht_AmountIn(room->id, prot) > 0;
    const bool free = gm_FreeStorageFor(room, prot, 1) > 0;
    if (holds && !free) {
        prodMessage(e, g, 7091, "_NACHRICHTEN_HS_04");
        return;
    }
    if (!free) {
        prodMessage(e, g, 7092, "_NACHRICHTEN_HS_05");
        return;
    }
    if (const ObjektProt* p = gm_ObjProt(prot)) {
        for (int i = 0; i < 4; ++i) {
            // An ingredient of 0 or 0xFFFF is an unused place in the list.
            const int z = p->zutat[i];
            if (z == 0 || z == 0xFFFF)
                continue;
            if (ht_AmountIn(room->id, z) < int32_t(p->zutatMenge[i])) {
                prodMessage(e, g, 7090, he_ShortageVoice(gm_GebKategorie(g->prot), false));
                return;
            }
        }
    }
    // The obstacle is gone: the box is withdrawn, the mark cleared so that a later shortage is
    // told again, and stepTime set forward so that the pause yields no work.
    if (he_DataWord(e, 7) != 0) {
        freeShortageBox(e);
        he_SetDataWord(e, 7, 0);
        e->stepTime = e->runTime;
    }
    while (ht_Before(e->runTime, Jetzt)) {
        const int worked = gm_AddArbeitszeit(&e->stepTime, &e->runTime, g);
        // Workers in param[0] count 1.3 times. With param 1 and 2 and an efficiency of 1, one
        // worked minute takes off 3.3.
        float left = ht_DataFloat(e, 2) - float(worked) * (1.3f * float(e->param[0]) + float(e->param[1])) * eff;
        if (left <= 0) {
            const float unit = float(ht_UnitWork(prot, "he_RunProduktion"));
            int j = 0;
            // Counts the finished pieces and keeps the surplus work. With -130 left and 50 per
            // piece the loop passes -80 and -30 and stops at 20 with j = 3. The work per piece
            // must be above zero, or the loop would not end.
            while (left <= 0) {
                left += unit;
                ++j;
            }
            ht_SetDataFloat(e, 2, left);
            ht_SetDataFloat(e, 3, left);
            he_SetDataWord(e, 6, cm_RequestProduktion(room->id, prot, j));
        } else {
            ht_SetDataFloat(e, 2, left);
            if (he_DataWord(e, 6) == -1 && ht_AmountIn(room->id, prot) <= 0)
                he_SetDataWord(e, 6, cm_RequestSellObjekt(room->id, -1, prot, 0, kTown, 0));
        }
        e->stepTime = e->runTime;
        ht_AddMinutes(&e->runTime, 1);
    }
}

// ---- Types 5, 8, 9, 10 --------------------------------------------------------------

void he_AllocProduktionFertigMsg(HeEvent* e)
{
    // The event ends as soon as it is set up, so its run has nothing to do.
    he_Free(e);
}

void he_RunProduktionFertigMsg(HeEvent*) {}

void he_AllocVorkommenSuchen(HeEvent* e)
{
    HtLocalDraws draws(e, 0);
    e->runTime = e->startTime;
    // The drawn part of the duration means that two searches begun together need not end together.
    gm_AddTime(&e->runTime, 4, rnd_Int(60), 0);
}

namespace {

void tellFound(HeEvent*, GebaeudeInst* g, int prot, int32_t amount)
{
    // A building without an owner gets its goods with no message.
    const Spieler* owner = gm_SpielerAt(g->besitzer);
    if (owner) {
        char name[64];
        sendText(owner->id, 7096, {ht_ProtName(prot, name, sizeof name), g, amount}, -1, 1521, g->id, -1,
                 "_NACHRICHTEN_HS_08");
    }
}

void endSearch(HeEvent* e)
{
    ht_EndWork(e);
    he_Free(e);
}

}  // namespace

void he_RunVorkommenSuchen(HeEvent* e)
{
    switch (e->state) {
    case 0:
        e->state = 1;
        return;
    case 1: {
        // If the workers have left by the time the search is due, it ends without a find.
        if (!ht_HasWorkers(e)) {
            he_Free(e);
            return;
        }
        GebaeudeInst* g = building(he_DataWord(e, 1));
        if (!g) {
            e->state = -1;
            return;
        }
        const int prot = ht_DataU16(e, 0);
        const int u = ht_TakeAmount(prot);
        HtLocalDraws draws(e, 1);
        // The find grows with the number of searchers. A take amount of 5 gives 200 to 399, and
        // param 2 and 1 triple that to 600 to 1197. The draw is made once for the whole group.
        const int32_t amount = (u * 40 + rnd_Int(u * 40)) * (e->param[0] + e->param[1]);
        cm_RequestSellObjekt(he_DataWord(e, 2), -1, prot, amount, kTown, 0);
        tellFound(e, g, prot, amount);
        ht_StartWork(e);
        he_Free(e);
        return;
    }
    case -1:
    case -2:
        endSearch(e);
        return;
    default:
        return;
    }
}

void he_AllocNeueVorkommenSuchen(HeEvent* e)
{
    HtLocalDraws draws(e, 0);
    e->runTime = e->startTime;
    gm_AddTime(&e->runTime, 7, 30 + rnd_Int(30), 0);
}

void he_RunNeueVorkommenSuchen(HeEvent* e)
{
    switch (e->state) {
    case 0:
        e->state = 1;
        return;
    case 1: {
        if (!ht_HasWorkers(e)) {
            he_Free(e);
            return;
        }
        GebaeudeInst* g = building(he_DataWord(e, 0));
        if (!g) {
            e->state = -1;
            return;
        }
        const int32_t source = he_DataWord(e, 1);
        const ObjektInst* deposit = nullptr;
        // Takes the first object of kind 23 whose amount is exactly 1. Without one the search ends
        // like a successful one, but brings no goods and no message.
        for (ObjektInst* o = gm_ListOfId(source).first(); o; o = gm_NextObjekt(o))
            if (gm_ObjArt(o->prot) == 23 && o->menge == 1) {
                deposit = o;
                break;
            }
        if (deposit) {
            const int d = deposit->prot;
            // Adds one to the deposit. Once the command has run, its amount is no longer 1 and a
            // later search passes it over.
            cm_RequestSellObjekt(source, -1, d, 1, kTown, 0);
            const GebaeudeProt* gp = gm_GebProt(g->prot);
            // The parts list ends at 0 or after 64 places. The top bit is cut off the number, so
            // 0x802A means prototype 42. Entries of 0xFFFF and the deposits themselves are
            // skipped.
            for (int i = 0; gp && i < 64 && gp->teile[i] != 0; ++i) {
                if (gp->teile[i] == 0xFFFF)
                    continue;
                const int q = gp->teile[i] & 0x7FFF;
                const ObjektProt* p = q ? gm_ObjProt(q) : nullptr;
                if (!p || p->art == 23)
                    continue;
                bool all = true;
                for (int k = 0; k < 4 && all; ++k) {
                    const int z = p->zutat[k];
                    if (z == 0 || z == 0xFFFF || z == d)
                        continue;
                    // The deposit found needs no stock; the other ingredients must be there at
                    // least twice. A product with no other ingredients qualifies as well, and
                    // three of each qualifying one are requested.
                    all = ht_AmountIn(source, z) >= 2;
                }
                if (all)
                    cm_RequestSellObjekt(source, -1, q, 3, kTown, 0);
            }
            const int u = ht_TakeAmount(d);
            HtLocalDraws draws(e, 1);
            // Less than the search above yields: with a take amount of 5 it is 150 to 299, times
            // the number of searchers.
            const int32_t amount = (u * 30 + rnd_Int(u * 30)) * (e->param[0] + e->param[1]);
            cm_RequestSellObjekt(he_DataWord(e, 2), -1, d, amount, kTown, 0);
            tellFound(e, g, d, amount);
        }
        ht_StartWork(e);
        he_Free(e);
        return;
    }
    case -1:
    case -2:
        endSearch(e);
        return;
    default:
        return;
    }
}

void he_AllocNeueVorkommenSuchenMsg(HeEvent*) {}

void he_RunNeueVorkommenSuchenMsg(HeEvent* e)
{
    if (e->state == 0) {
        char name[64];
        char text[256];
        std::snprintf(text, sizeof text, "HE_NEUE_VORKOMMEN_SUCHEN_MSG: Ich bin ein Bug !!! %s gefunden!!",
                      ht_ProtName(ht_DataU16(e, 0), name, sizeof name));
        he_BarAdd(e, 0, 0, "Misc\\EventMessagebox", 1522);
        if (e->barEntry && e->barEntry->form > 0) {
            d2_SetForm(e->barEntry->form, 0);
            // The finished text is passed as an argument, so a percent sign in a product name is
            // not read as a format.
            io_Text("%s", {text});
        }
        e->state = 1;
        return;
    }
    // Button 2 is the one that confirms. An entry that got no form can't be confirmed, and the
    // event then stays until its state is set to -1 or -2.
    const bool confirmed = e->state == 1 && e->barEntry && e->barEntry->form > 0 &&
                           d2_ClickedForm == e->barEntry->form && d2_ClickedGraphic == 2;
    if (confirmed || e->state == -1 || e->state == -2) {
        he_BarRemove(e);
        he_Free(e);
    }
}
