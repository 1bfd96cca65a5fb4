// Kidnapping: the gang's raid (60), the prisoner in the den's cell (61) and the ransom
// (62). The den's prisoner word and its takings change by delta commands; only the
// copy of 61 that its requester's machine owns sends messages, demands and commands.
#include "events/types/ht_kidnap.h"

#include <algorithm>
#include <cstring>

#include "base/random.h"
#include "events/core/he_bar.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_place.h"
#include "events/core/he_pool.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_property.h"
#include "hud/io_text.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "world/cm_delta.h"
#include "world/cm_figure.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/gm_time.h"
#include "world/init_city.h"
#include "world/ob_item_table.h"

namespace {

constexpr int kShield = 380;

// Gang lists and data words use -1 for nobody, so null is an ordinary result that the loops skip.
Spieler* person(int32_t id)
{
    return id != -1 ? gm_GetSpieler(id) : nullptr;
}

bool human(const Spieler* s)
{
    return s && (s->art == 6 || s->art == 7);
}

// An id of -1 empties the cell; ht_DenPrisoner gives the same value for none.
void setPrisoner(const GebaeudeInst* den, int32_t id)
{
    cm_DeltaBegin(den, den->id);
    cm_DeltaAdd(4, 1, GEB_GEFANGENER, &id);
    cm_RequestApplyDelta();
}

// Takings of the den: its round counter and its second counter, by delta.
void addTakings(const GebaeudeInst* den, int32_t amount)
{
    if (!den || amount == 0)
        return;
    // Both counters travel in one delta, so they change together.
    cm_DeltaBegin(den, den->id);
    cm_DeltaAddRaw(4, 1, GEB_RUNDE, &amount);
    cm_DeltaAddRaw(4, 1, GEB_RUNDE2, &amount);
    cm_RequestApplyDelta();
}

void box(const Spieler* to, int32_t value, int textId, std::initializer_list<IoArg> args, int flags, int32_t icon,
         const char* voice)
{
    // It does not ask whether the recipient is human; callers that want this test human()
    // themselves.
    if (!to)
        return;
    char text[HE_TEXT_MAX];
    ht_Format(text, sizeof text, textId, args);
    he_MessageBox(to->id, value, text, flags, icon, voice);
}

// A gang member walks, the raid his action or none.
void send(HeEvent* e, const GebaeudeInst* to, bool asAction, int flag)
{
    // A building without a main room is still a valid goal; the room is then passed as -1. With no
    // building at all the members are merely stopped.
    const ObjektInst* room = to ? gm_GetHauptraum(const_cast<GebaeudeInst*>(to)) : nullptr;
    for (int32_t id : e->extra) {
        Spieler* m = person(id);
        if (!m)
            continue;
        // On the way out the member's action is tied to the event, and endActions or the end state
        // must release it later. The way back calls this with asAction false, as that tie already
        // exists.
        if (asAction)
            sv_ChangePlayerHE(nullptr, nullptr, m->index, e);
        cm_RequestChrStop(m->id);
        if (to)
            cm_RequestChrGotoBuilding(m->id, to->id, room ? room->id : -1, nullptr, flag, "Entführen");
    }
}

void endActions(HeEvent* e, GebaeudeInst* at)
{
    for (int32_t id : e->extra)
        if (Spieler* m = person(id))
            sv_ChangePlayerHE(at, nullptr, m->index, nullptr);
}

// Damaged type data: the same gang member twice.
bool repeats(const HeEvent* e)
{
    // Empty places hold -1 and may repeat. A real id listed twice would enter the strength twice
    // and gain the bonus for a larger gang.
    for (int i = 0; i < HE_EXTRA; ++i)
        for (int j = i + 1; j < HE_EXTRA; ++j)
            if (e->extra[i] != -1 && e->extra[i] == e->extra[j])
                return true;
    return false;
}

void walkHome(const Spieler* v)
{
    // Without a figure, or with no place found for him, there is nobody to walk and no command is
    // sent.
    int32_t building = -1, room = -1;
    int scene = -1;
    if (v->hFigur && he_FindCharacterPlace(v, &building, &room, &scene))
        cm_RequestChrGotoBuilding(v->id, building, room, nullptr, 0, "Lösegeld");
}

}  // namespace

// The gang's mean, raised by 10 percent a member and 1 percent a point of den value, over the
// victim's attribute. Sum 100 from 2 members, den value 10, victim 50: 50 * 1.2 * 1.1 / 50 = 1.32.
// The result can thus exceed 1. An empty gang gets 0, and a victim's attribute below 1 counts as 1
// to avoid dividing by zero.
float ht_KidnapChance(int sum, int count, int32_t denValue, int victimAttribute)
{
    if (count <= 0)
        return 0.0f;
    const float mean = float(sum) / float(count);
    return mean * (1.0f + 0.1f * float(count)) * (1.0f + float(denValue) * 0.01f) /
           float(std::max(victimAttribute, 1));
}

// The share falls as the captivity runs out: a wealth of 10000, if under the cap, gives 1000 with
// four rounds left and 200 with one. Negative wealth counts as 0, and with no round left nothing
// is asked.
int32_t ht_RansomDemand(int32_t wealth, int roundsLeft)
{
    const float f = roundsLeft >= 4 ? 0.1f : roundsLeft == 3 ? 0.06f : roundsLeft == 2 ? 0.04f : roundsLeft == 1 ? 0.02f : 0.0f;
    return int32_t(float(std::min(std::max(wealth, 0), int32_t(HK_RANSOM_CAP))) * f);
}

// For the draws 0 to 99 used below, 21 to 99 pay: 79 of 100.
bool ht_RansomPaid(int draw)
{
    return draw > 20;
}

int32_t ht_DenPrisoner(const GebaeudeInst* den)
{
    if (!den)
        return -1;
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(den) + GEB_GEFANGENER, 4);
    return v;
}

// ---- Type 60 -------------------------------------------------------------------------

void he_AllocEntfuehren(HeEvent* e)
{
    e->runTime = Jetzt;
    ht_AddSeconds(&e->runTime, 1);
    const int32_t victim = he_DataWord(e, HK_VICTIM), den = he_DataWord(e, HK_DEN);
    // One raid at a time for a den and for a victim. The later one is put in state -1 here, and
    // its first run frees it.
    for (int s = 0; s < HE_POOL; ++s) {
        const HeEvent* o = he_Slot(s);
        if (o && o != e && o->type == HE_ENTFUEHREN &&
            (he_DataWord(o, HK_DEN) == den || he_DataWord(o, HK_VICTIM) == victim)) {
            e->state = -1;
            return;
        }
    }
    // A full cell or an absent victim stops the raid before anyone walks. State 2 tests both
    // again, since the walk takes time.
    const Spieler* v = person(victim);
    if (ht_DenPrisoner(ht_Building(den)) != -1 || (v && v->abwesend != 0))
        e->state = -1;
}

// State 0 sends the gang off, 1 waits until it has gathered, 2 decides. Setting -1 leaves the
// clean-up to the next run, which releases the members before the record goes.
void he_RunEntfuehren(HeEvent* e)
{
    GebaeudeInst* target = ht_Building(he_DataWord(e, HK_TARGET));
    if (e->state == -1 || e->state == -2) {
        const ObjektInst* room = target ? gm_GetHauptraum(target) : nullptr;
        for (int32_t id : e->extra) {
            Spieler* m = person(id);
            if (!m)
                continue;
            cm_RequestChrStop(m->id);
            if (target) {
                if (room)
                    cm_RequestChrGotoBuilding(m->id, target->id, room->id, nullptr, 0, "Entführen");
                sv_ChangePlayerHE(target, nullptr, m->index, nullptr);
            }
        }
        he_Free(e);
        return;
    }
    switch (e->state) {
    case 0:
        if (repeats(e)) {
            ht_EndDamaged(e, "a gang member listed twice");
            return;
        }
        if (!target || !gm_GetHauptraum(target)) {
            e->state = -1;
            return;
        }
        send(e, target, true, 1);
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 30);
        e->state = 1;
        return;
    case 1:
        if (!target) {
            e->state = -1;
            return;
        }
        for (int32_t id : e->extra) {
            const Spieler* m = person(id);
            // A member without a figure counts as arrived.
            if (m && m->hFigur && !sv_IsPersonAtBuilding(m->id, target->id)) {
                e->runTime = Jetzt;
                ht_AddMinutes(&e->runTime, 10);
                return;
            }
        }
        e->runTime = Jetzt;
        ht_AddSeconds(&e->runTime, 1);
        e->state = 2;
        return;
    case 2: {
        Spieler* v = person(he_DataWord(e, HK_VICTIM));
        const Spieler* p = gm_GetSpieler(e->personId);
        GebaeudeInst* den = ht_Building(he_DataWord(e, HK_DEN));
        // Victim, den and requester are looked up anew, because any of them may have changed since
        // the gang set out.
        if (!v || !p || !den || v->abwesend != 0) {
            e->state = -1;
            return;
        }
        // The gang heads for the den before the result is known, so success and failure share the
        // way back.
        send(e, den, false, 0);
        int sum = 0, n = 0;
        for (int32_t id : e->extra)
            if (const Spieler* m = person(id)) {
                sum += m->attribut[3];
                ++n;
            }
        const float c = ht_KidnapChance(sum, n, eval_GetProduktionWert(den, 15, 1), v->attribut[3]);
        float draw;
        {
            HtLocalDraws draws(e, 2);
            draw = rnd_Float();
        }
        // This item beats any chance, however strong the gang. State -1 then lets the next run
        // release the members.
        if (ob_HasItem(v, kShield)) {
            if (human(p))
                box(p, -1, 4084, {}, 0, 1530, nullptr);
            e->state = -1;
            return;
        }
        // A chance of 0.5 or less fails for any draw from 0 up. With 1.2, draws below 0.7 succeed,
        // and from 1.5 on a draw below 1 cannot fail.
        if (draw + 0.5f < c) {
            if (ht_DenPrisoner(den) != -1) {
                e->state = -1;
                return;
            }
            const ObjektInst* cell = ht_FindIn(den->id, HK_CELL_PROT);
            // A victim without a figure has nothing to move, but is held all the same.
            if (v->hFigur) {
                cm_RequestChrStop(v->id);
                cm_RequestChrMoveToUniverse(v->id, den->id, cell ? cell->id : -1, "dummy_EINGANG_ZELLE");
            }
            if (human(p)) {
                char text[HE_TEXT_MAX];
                ht_Format(text, sizeof text, 6588, {io_Id(6593), io_Person(v->index), io_Person(v->index), den});
                he_MessageBoxQuickjump(p->id, p->id, text, 0, 1530, den->id, cell ? cell->id : -1, nullptr,
                                       "_NACHRICHTEN_HS_71");
            }
            if (human(v))
                box(v, v->id, 6590, {}, 0, 1531, "_NACHRICHTEN_HS_26");
            if (v->art == 5 || v->art == 6)
                for (int i = 0; i < GM_MAX_SPIELER; ++i) {
                    const Spieler* h = gm_SpielerAt(uint16_t(i));
                    if (h && h->index != GM_NO_SPIELER && human(h) && h != v && h != p)
                        box(h, -1, 6592, {io_Person(v->index)}, 0, 1516, "_NACHRICHTEN_HS_73");
                }
            // These three belong together: the cell's word names him, the absence measures how
            // long he is held, and event 61 watches over both. That event takes an absence above 0
            // as its sign that he is still captive.
            setPrisoner(den, v->id);
            cm_RequestAddAbwesenheit(v->id, HK_HELD_ROUNDS, 0);
            ht_RequestLocal(HE_SPIELER_ENTFUEHRT, p->id, den->id, HE_F_NETWORK | HE_F_ROUND_END,
                            {{HKE_VICTIM, v->id}, {HKE_DEN, den->id}});
        } else {
            if (human(p))
                box(p, p->id, 6589, {io_Person(v->index), io_Id(6593)}, 1, 1520, "_NACHRICHTEN_HS_72");
            if (human(v))
                box(v, v->id, 6591, {io_Person(p->index)}, 1, 1530, nullptr);
            HtLocalDraws draws(e, 3);
            for (int32_t id : e->extra)
                if (const Spieler* m = person(id)) {
                    const float L = gm_GetLeben(m);
                    // A life of 40 gives k from 0 to 39, so a loss of 20 to 47: at least half, and
                    // possibly more than there is. Below 1 no draw is made, as rnd_Int would get
                    // 0.
                    const int k = L >= 1.0f ? rnd_Int(int(L)) : 0;
                    gm_AddLeben(m->index, -int32_t(float(k) * 0.7f + L * 0.5f));
                }
        }
        endActions(e, den);
        he_Free(e);
        return;
    }
    default:
        ht_EndDamaged(e, "unknown state");
        return;
    }
}

// ---- Type 61 -------------------------------------------------------------------------

void he_AllocSpielerEntfuehrt(HeEvent* e)
{
    e->runTime = Jetzt;
    // The hour of the capture is kept for the box that the prisoner gets while he is held.
    ht_SetDataTime(e, HKE_TIME_BYTE, Jetzt);
}

void he_RunSpielerEntfuehrt(HeEvent* e)
{
    Spieler* v = person(he_DataWord(e, HKE_VICTIM));
    GebaeudeInst* den = ht_Building(he_DataWord(e, HKE_DEN));
    if (e->state == -1 || e->state == -2) {
        if (v)
            v->abwesend = 0;
        he_Free(e);
        return;
    }
    if (e->state != 0)
        return;
    if (!v || !den) {
        e->state = -1;
        if (v)
            v->abwesend = 0;
        he_Free(e);
        return;
    }
    // A direct write, not a delta, because each machine's copy comes through here and does it for
    // its own record, before ownership is asked.
    if (ht_DenPrisoner(den) == -1)
        std::memcpy(reinterpret_cast<uint8_t*>(den) + GEB_GEFANGENER, &v->id, 4);
    const bool acts = ht_Owns(e);
    if (v->abwesend > 0) {
        if (!acts)
            return;
        he_RegisterApEvent(den->nutzer, nullptr, -2, 0);
        const GameTime when = ht_DataTime(e, HKE_TIME_BYTE);
        box(v, v->id, 6594, {&when}, 0, 1520, nullptr);
        const Spieler* owner = gm_FindPersonByThing(den);
        // Only a den whose owner is not human and has status bit 0 set demands a ransom by itself.
        if (owner && !human(owner) && (owner->status & 1)) {
            // Reckoned anew at each pass from the absence left, so a later demand is lower.
            const int32_t ransom = ht_RansomDemand(gm_GetPersonWealth(v->index), v->abwesend);
            ht_RequestLocal(HE_LOESEGELD, v->id, den->id, HE_F_LOCAL | HE_F_LISTED,
                            {{HL_VICTIM, v->id}, {HL_KIDNAPPER, e->personId}, {HL_RANSOM, ransom}});
        }
        return;
    }
    // Released: every copy ends; the owner's tells him and brings him home.
    if (acts) {
        box(v, v->id, 6618, {}, 0, 1531, nullptr);
        walkHome(v);
        setPrisoner(den, -1);
    }
    he_Free(e);
}

// ---- Type 62 -------------------------------------------------------------------------

namespace {

// Buttons other than 1 and 2 count as no answer, so the box stays open.
int barAnswer(const HeEvent* e)
{
    const HeBarEntry* b = e->barEntry;
    if (!b || b->form <= 0 || d2_ClickedForm != b->form)
        return 0;
    return d2_ClickedGraphic == 1 || d2_ClickedGraphic == 2 ? d2_ClickedGraphic : 0;
}

void endRansom(HeEvent* e)
{
    he_BarRemove(e);
    he_Free(e);
}

void pay(HeEvent* e, Spieler* v, const Spieler* p, GebaeudeInst* den, int32_t messageValue)
{
    const int32_t ransom = he_DataWord(e, HL_RANSOM);
    box(p, messageValue, 6612, {io_Person(v->index), int(ransom), io_Person(v->index)}, 0, 1530, nullptr);
    if (den)
        setPrisoner(den, -1);
    // Adding the negative of what is left brings the absence to 0: with 3 rounds remaining, -3 is
    // sent.
    cm_RequestAddAbwesenheit(v->id, -int32_t(v->abwesend), 0);
    cm_RequestPay(p->id, v->id, init_StadtIndex, ransom);
    walkHome(v);
    if (den) {
        addTakings(den, ransom);
        // The loot is a plain addition in this machine's memory, whereas the den's takings go out
        // as a command.
        if (SpielerExtra* x = gm_GetSpielerExtra(p)) {
            int32_t loot;
            std::memcpy(&loot, reinterpret_cast<uint8_t*>(x) + SPX_BEUTE, 4);
            loot += ransom;
            std::memcpy(reinterpret_cast<uint8_t*>(x) + SPX_BEUTE, &loot, 4);
        }
    }
}

}  // namespace

void he_AllocLoesegeld(HeEvent* e)
{
    e->runTime = Jetzt;
    HtLocalDraws draws(e, 0);
    // 60 + (0 to 29) - 20, so 40 to 69 minutes. A victim who is not human decides no earlier than
    // this.
    ht_AddMinutes(&e->runTime, 60 + rnd_Int(30) - 20);
}

void he_RunLoesegeld(HeEvent* e)
{
    // State 3 means paid: the record remains for one run after the payment and goes here.
    if (e->state == -1 || e->state == -2 || e->state == 3)
        return endRansom(e);
    Spieler* v = person(he_DataWord(e, HL_VICTIM));
    const Spieler* p = person(he_DataWord(e, HL_KIDNAPPER));
    GebaeudeInst* den = ht_Building(e->value);
    if (!v || !p)
        return endRansom(e);
    // A victim who is not human never sees the form: he waits out runTime and goes directly to the
    // draw. A human starts in state 0 at once.
    if (!human(v) && (e->state == 0 || e->state == 2)) {
        if (ht_Before(Jetzt, e->runTime))
            return;
        e->state = 2;
    }
    switch (e->state) {
    case 0:
        he_BarAdd(e, 0, 0, "locations\\diebeszelme\\Diebeszelme_Loesegeld_Msg", 1516);
        if (!e->barEntry)
            return endRansom(e);
        if (e->barEntry->form > 0) {
            d2_SetForm(e->barEntry->form, 0);
            io_Text(6603, {int(he_DataWord(e, HL_RANSOM))});
        }
        e->state = 1;
        return;
    case 1: {
        const int button = barAnswer(e);
        if (button == 0)
            return;
        if (!den)
            return endRansom(e);
        // Button 2 pays. Button 1 refuses: the kidnapper gets a box, and the prisoner stays where
        // he is.
        if (button == 2) {
            pay(e, v, p, den, p->id);
        } else {
            char text[HE_TEXT_MAX];
            ht_Format(text, sizeof text, 6613, {io_Person(v->index)});
            he_MessageBoxQuickjump(p->id, p->id, text, 0, 1520, den->id, -1, nullptr, nullptr);
        }
        return endRansom(e);
    }
    case 2: {
        int draw;
        {
            HtLocalDraws draws(e, 2);
            draw = rnd_Int(100);
        }
        // On refusal nothing but the kidnapper's box follows; cell and absence stay as they are.
        if (!ht_RansomPaid(draw)) {
            box(p, p->id, 6613, {io_Person(v->index)}, 0, 1531, nullptr);
            return endRansom(e);
        }
        if (!den)
            return endRansom(e);
        pay(e, v, p, den, den->id);
        e->state = 3;
        return;
    }
    default:
        return endRansom(e);
    }
}
