// Training one talent of a person in a building (22): a step every 30 minutes over a
// period of six hours and a half, counting working hours only.
#include <cstddef>

#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_common.h"
#include "events/types/ht_property.h"
#include "world/cm_delta.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// talent byte 0, trainee (word 1), room (word 2), endTime at 12.
enum { T_TALENT = 0, T_TRAINEE = 1, T_ROOM = 2, T_END = 12 };
// The ceiling lies below 255, so a talent byte plus its capped gain stays within a byte. TALENTS
// bounds the index into attribut.
enum { TALENT_MAX = 252, TALENTS = 5 };

Spieler* traineeOf(const HeEvent* e)
{
    return gm_GetSpieler(he_DataWord(e, T_TRAINEE));
}

// Picks the room the finishing message jumps to. Other categories, or a building without the
// wanted object, fall back to the main room, and the caller still checks for null.
ObjektInst* messageRoom(GebaeudeInst* g)
{
    const int k = ht_Category(g);
    ObjektInst* room = nullptr;
    if (k == 4)
        room = gm_FindInBaum(gm_FirstObjekt(g), 96);
    else if (k == 19)
        room = gm_FindInBaum(gm_FirstObjekt(g), 325);
    return room ? room : gm_GetHauptraum(g);
}

}  // namespace

// The gain shrinks as the talent rises. With equipment 0 and 30 working minutes, raw is 8: talent
// 0 gains 8, talent 126 gains int(8 / 1.5) = 5, and talent 250 would gain 4 but is cut to 2 to
// stop at 252.
int ht_TrainingGain(int32_t equipment, int workingMinutes, int talent)
{
    if (workingMinutes <= 0 || talent >= TALENT_MAX)
        return 0;
    double raw = (1.0 + 0.01 * double(equipment)) * (double(workingMinutes) / 30.0) * 8.0;
    // A byte: a long catch-up step is held at its top rather than wrapping.
    raw = raw > 255.0 ? 255.0 : (raw < 0.0 ? 0.0 : raw);
    int g = int(double(int(raw)) / (1.0 + double(talent) / double(TALENT_MAX)));
    if (talent + g > TALENT_MAX)
        g = TALENT_MAX - talent;
    return g;
}

void he_AllocSpielerTrainieren(HeEvent* e)
{
    Spieler* s = traineeOf(e);
    GebaeudeInst* g = ht_Building(e->value);
    const HeEvent* busy = s && s->hEvent ? he_Event(s->hEvent) : nullptr;
    // Only a running training blocks a new one. An event of another type on the trainee is
    // replaced by the reference set further down.
    if (!s || !g || (busy && busy->type == HE_SPIELER_TRAINIEREN)) {
        he_Free(e);
        return;
    }
    if (e->data[T_TALENT] >= TALENTS)
        return ht_EndDamaged(e, "the talent index names no talent");
    ObjektInst* room = nullptr;
    // -1 means that no room was given. A room owned by another building is dropped, and training
    // goes on without one.
    if (he_DataWord(e, T_ROOM) != -1) {
        room = gm_GetObjekt(he_DataWord(e, T_ROOM));
        if (room && room->owner != g->id)
            room = nullptr;
    }
    e->startTime = e->runTime = Jetzt;
    sv_ChangePlayerHE(g, room, s->index, e);
    e->stepTime = Jetzt;
    ht_AddMinutes(&e->runTime, 30);
    GameTime end = e->runTime;
    gm_AddTime(&end, 6, 0, 0);
    // An end between midnight and 05:59 moves to hour 11 with its minutes kept: a start at 20:00
    // gives 02:30, stored as 11:30.
    if (end.stunde <= 5)
        end.stunde = 11;
    ht_SetDataTime(e, T_END, end);
}

void he_RunSpielerTrainieren(HeEvent* e)
{
    Spieler* s = traineeOf(e);
    if (e->state == -1 || e->state == -2) {
        if (s)
            sv_ChangePlayerHE(nullptr, nullptr, s->index, nullptr);
        he_Free(e);
        return;
    }
    // A bad index falls back to talent 0, so attribut is not read or changed out of bounds.
    const int talent = e->data[T_TALENT] < TALENTS ? e->data[T_TALENT] : 0;
    if (e->state == 0) {
        if (!s || s->attribut[talent] >= TALENT_MAX) {
            e->state = 1;
            return;
        }
        GebaeudeInst* g = ht_BuildingOrFree(e, e->value);
        if (!g)
            return;
        const GameTime end = ht_DataTime(e, T_END);
        int w;
        if (ht_Before(Jetzt, end)) {
            w = gm_AddArbeitszeit(&e->stepTime, &Jetzt, g);
        } else {
            // The last step counts only up to the stored end, however late it runs. State 1 is
            // then handled on the next call, after this gain has been requested.
            w = gm_AddArbeitszeit(&e->stepTime, &end, g);
            e->state = 1;
        }
        const uint8_t gain = uint8_t(ht_TrainingGain(eval_GetProduktionWert(g, 12, 1), w, s->attribut[talent]));
        if (gain > 0) {
            cm_DeltaBegin(s, s->id);
            cm_DeltaAddRaw(1, 1, int(offsetof(Spieler, attribut)) + talent, &gain);
            cm_RequestApplyDelta();
        }
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 30);
        // The next step must count from here, or the same working time would be paid twice.
        e->stepTime = Jetzt;
        return;
    }
    if (e->state != 1)
        return;
    GebaeudeInst* g = ht_Building(e->value);
    if (s && g) {
        if (ht_OwnerCategory(g, 1, 0) == 0) {
            if (const ObjektInst* room = messageRoom(g)) {
                char text[HE_TEXT_MAX];
                ht_Format(text, sizeof text, 7112, {io_Person(s->index), g});
                // The message goes to the event's person, while the text names the trainee.
                he_MessageBoxQuickjump(e->personId, g->id, text, 0, 1522, g->id, room->id, "", "_NACHRICHTEN_HS_81");
            }
        }
        sv_ChangePlayerHE(nullptr, nullptr, s->index, nullptr);
    }
    he_Free(e);
}
