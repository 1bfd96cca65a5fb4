// Character behaviour and accidents: the participants' idle moves, the effect of an
// accident on its victim with the employer's message, the figure's fall, and the
// cutscene request record.
#include "events/core/he_accident.h"

#include <cstring>

#include "base/random.h"
#include "characters/anm_animals.h"
#include "characters/ch_action.h"
#include "characters/ch_character.h"
#include "events/core/he_persons.h"
#include "events/core/he_place.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "platform/bytes.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_supermap.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_figure.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/he_persons_hooks.h"

namespace {

enum : int { T_DIE_PLAYER = 113, KIND_GRAVE = 20 };
enum : uint32_t { INJURED = 0x800 };
enum : int32_t { ICON_ACCIDENT = 1546, ICON_ILLNESS = 1517 };

// Other kinds of employer fail this test, so tell() sends them nothing.
bool human(const Spieler* s)
{
    return s && s->index != GM_NO_SPIELER && (s->art == REMOTE_PLAYER || s->art == RELATIVE_PLAYER);
}

// The quick-jump box to a human employer: value and target the building.
void tell(const Spieler* employer, const GebaeudeInst* g, int text, int32_t icon, const char* voice,
          std::initializer_list<int32_t> args)
{
    if (!human(employer))
        return;
    HePersonNotice n{};
    n.to = employer->id;
    n.from = g ? g->id : -1;
    n.textId = text;
    // A notice holds eight arguments; further ones are dropped silently.
    for (int32_t a : args)
        if (n.argCount < 8)
            n.args[n.argCount++] = a;
    n.picture = icon;
    n.sound = voice;
    n.quickJump = 1;
    he_SendPersonNotice(&n);
}

void endAction(const Spieler* s)
{
    sv_ChangePlayerHE(nullptr, nullptr, s->index, nullptr);
}

// The request runs in the name of the event's person, else the employer's, else -1. The victim
// travels separately in the data, and the due time is now.
void requestDeath(HeEvent* e, const Spieler* victim, const Spieler* employer)
{
    const int32_t person = e ? e->personId : (employer ? employer->id : -1);
    HeRequest r = he_NewRequest(T_DIE_PLAYER, person, -1, HE_F_NETWORK, Jetzt);
    by_PutI32(r.data, victim->id);
    he_SendRequest(r);
}

// The injured victim goes to his place and lies down; false when he has none or no figure.
bool sendToPlace(const Spieler* victim)
{
    // The place found here is only a test that one exists; goLieDown looks it up again.
    int32_t building = -1, room = -1;
    if (!victim->hFigur || !he_FindCharacterPlace(victim, &building, &room, nullptr))
        return false;
    // Clears the way only: the running action and script end here, and the caller must still call
    // goLieDown to request the walk.
    endAction(victim);
    he_StopFigureScript(victim);
    return true;
}

// Call it only after sendToPlace returned true, because the result of this lookup is not checked.
// Without a particular room (-1) the request's fifth argument becomes 1.
void goLieDown(const Spieler* victim)
{
    int32_t building = -1, room = -1;
    he_FindCharacterPlace(victim, &building, &room, nullptr);
    cm_RequestChrGotoBuilding(victim->id, building, room, nullptr, room == -1 ? 1 : 0, "Unfall");
}

ChCharacter* figure(const Spieler* s)
{
    return s && s->hFigur ? ch_FromHandle(s->hFigur) : nullptr;
}

}  // namespace

// The type is narrowed to one byte, so it must stay below 256.
HeRequest he_NewRequest(int type, int32_t personId, int32_t value, uint8_t flags, const GameTime& due)
{
    HeRequest r;
    std::memset(&r, 0, sizeof r);
    r.type = uint8_t(type);
    r.personId = personId;
    r.value = value;
    r.flags = flags;
    r.dueTime = due;
    for (int i = 0; i < HE_EXTRA; ++i)
        r.extra[i] = -1;
    return r;
}

int he_SendRequest(const HeRequest& request)
{
    uint8_t wire[HE_REQUEST_BYTES];
    he_PackRequest(&request, wire);
    return cm_RequestCreateHE(wire);
}

// The hooks may be unset; a figure then counts as running no script, and he_StopFigureScript does
// nothing.
bool he_FigureRunsScript(const Spieler* s)
{
    return s && s->hFigur && ch_ModelHooks.runsScript && ch_ModelHooks.runsScript(s->hFigur);
}

void he_StopFigureScript(const Spieler* s)
{
    if (he_FigureRunsScript(s) && ch_ModelHooks.stopScript)
        ch_ModelHooks.stopScript(s->hFigur);
}

bool he_FigureFall(const Spieler* s)
{
    ChCharacter* c = figure(s);
    if (!c)
        return false;
    // Cleared first so that the fall does not wait behind actions already queued.
    ch_ClearActions(c);
    if (ChAction* a = ch_QueueAction(c, CH_ACT_PLAYHOLD))
        std::snprintf(a->payload.act.anim, sizeof a->payload.act.anim, "%s", "bewegung/zu_boden_sinken");
    // True means a figure was found, even when the action could not be queued.
    return true;
}

void he_CharacterBehavior(HeEvent* e, const float point[3])
{
    static const char* const kGestures[3] = {"gestik/durch_haar_fahr", "gestik/kopf_kratzen",
                                             "gestik/mit_faust_droh"};
    if (!e || !point || d3_CurrentUniverse != 0)
        return;
    for (int i = 0; i < HE_EXTRA; ++i) {
        // Participants who are missing, have no figure or still have queued actions are skipped,
        // so repeated calls do not pile up moves.
        ChCharacter* c = figure(gm_GetSpieler(e->extra[i]));
        if (!c || c->actions)
            continue;
        // rnd_Int(n) gives 0 to n - 1, as the gesture index below relies on, so 41 of 100 draws
        // lead to a walk.
        if (rnd_Int(100) <= 40) {
            D3Vector at{point[0], point[1], point[2]};
            D3Vector near[3];
            // Asks for one to three points; near has room for exactly three, so raising the count
            // means enlarging it too.
            const int n = anm_RandomPointsNear(&at, 1 + rnd_Int(3), near);
            const D3SuperMap* grid = ch_GetWalkGrid(c);
            for (int k = 0; k < n && grid; ++k) {
                int x = 0, y = 0;
                float h = 0;
                // A point that does not map onto the walk grid is left out; the remaining ones are
                // queued in order. Without a grid the person does nothing this time.
                if (!d3sm_3D2SuperMap(grid, &near[k], &x, &y, &h))
                    continue;
                if (ChAction* a = ch_QueueAction(c, CH_ACT_WALK, {x, y}))
                    std::snprintf(a->label, sizeof a->label, "%s", "he_CharacterBehavior");
            }
        } else {
            // Both gestures are drawn independently, so the same one may come twice.
            for (int k = 0; k < 2; ++k) {
                const char* g = kGestures[rnd_Int(3)];
                ch_QueuePlayAnimation(c, g, 1 + rnd_Int(3));
            }
        }
    }
}

// life is what the victim has left; nothing is subtracted here. With a base of 100, 0 requests
// death, 49 is an injury and 50 a light case. An injured victim without a figure or a place falls
// through to the light case.
void he_AccidentMessage(HeEvent* e, Spieler* victim, Spieler* employer, GebaeudeInst* g, float life,
                        int noDeathMessage)
{
    if (!victim)
        return;
    const float base = gm_GetLebenBasis(victim);
    const int32_t gid = g ? g->id : -1;
    const bool grave = victim->art == KIND_GRAVE;
    if (life <= 0) {
        endAction(victim);
        he_StopFigureScript(victim);
        requestDeath(e, victim, employer);
        // The flag silences only the message; the death has been requested by now.
        if (!noDeathMessage) {
            if (grave)
                tell(employer, g, 16715, ICON_ACCIDENT, "_NACHRICHTEN_FRIEDHOF_05", {victim->id, gid});
            else
                tell(employer, g, 7088, ICON_ACCIDENT, "_NACHRICHTEN_HS_62", {victim->id, gid});
        }
        return;
    }
    // The order of the two tests matters: sendToPlace ends the victim's action and script, so it
    // may run only once the life is known to be below half.
    if (life < 0.5f * base && sendToPlace(victim)) {
        cm_RequestSetFlags(victim->id, SP_STATE_FLAGS, 4, INJURED, 0);
        goLieDown(victim);
        tell(employer, g, 7087, ICON_ACCIDENT, "_NACHRICHTEN_HS_61", {victim->id, gid});
        return;
    }
    if (grave)
        tell(employer, g, 16714, ICON_ACCIDENT, "_NACHRICHTEN_FRIEDHOF_04", {victim->id, gid});
    else
        tell(employer, g, 7086, ICON_ACCIDENT, "_NACHRICHTEN_HS_61", {victim->id, gid});
}

// Decides by the same limits as he_AccidentMessage, but sets no injured flag, has no silent death
// and makes no exception for graves.
void he_Accident(HeEvent* e, Spieler* victim, Spieler* employer, GebaeudeInst* g, int kind, float life)
{
    if (!victim)
        return;
    const float base = gm_GetLebenBasis(victim);
    const int32_t gid = g ? g->id : -1;
    // The illness's name is a text number counted from 5670: kind 3 gives 5673. Only the two
    // non-fatal messages carry it.
    const int32_t name = 5670 + kind;
    if (life <= 0) {
        tell(employer, g, 5682, ICON_ILLNESS, nullptr, {victim->id, gid});
        requestDeath(e, victim, employer);
        return;
    }
    if (life < 0.5f * base && sendToPlace(victim)) {
        goLieDown(victim);
        tell(employer, g, 5681, ICON_ILLNESS, nullptr, {victim->id, gid, name});
        return;
    }
    tell(employer, g, 5680, ICON_ILLNESS, nullptr, {victim->id, gid, name});
}

// These two arrays have no initializers in the struct, so without this loop unused slots would
// hold random numbers instead of -1.
HeCutRequest::HeCutRequest()
{
    for (int i = 0; i < 16; ++i)
        defenders[i] = attackers[i] = -1;
}

// Lays the record out by byte offset rather than copying a struct: the two-byte hour at 28 puts
// the minute at 30 and the second at 34, both unaligned. Bytes not written stay zero.
void he_WriteCutRequest(const HeCutRequest& q, uint8_t out[HE_CUT_REQUEST_BYTES])
{
    std::memset(out, 0, HE_CUT_REQUEST_BYTES);
    out[8] = uint8_t(q.type);
    by_PutI32(out + 12, q.master);
    by_PutI32(out + 20, q.key);
    by_PutI32(out + 24, q.due.tag);
    by_PutU16(out + 28, q.due.stunde);
    by_PutI32(out + 30, q.due.minute);
    by_PutI32(out + 34, q.due.sekunde);
    out[38] = q.code;
    out[48] = q.sides;
    // The record has sixteen person slots, of which the request fills two; the others must read
    // -1.
    for (int i = 0; i < 16; ++i)
        by_PutI32(out + 52 + 4 * i, i < 2 ? q.persons[i] : -1);
    // For other types the combat part from byte 124 on stays zero, not -1.
    if (q.type != 3)
        return;
    out[124] = q.combatFlags;
    // Four bytes a slot: defenders[2] lands at 136, attackers[2] at 200.
    for (int i = 0; i < 16; ++i) {
        by_PutI32(out + 128 + 4 * i, q.defenders[i]);
        by_PutI32(out + 192 + 4 * i, q.attackers[i]);
    }
    for (int i = 0; i < 3; ++i)
        by_PutI32(out + 256 + 4 * i, q.carts[i]);
    by_PutI32(out + 268, q.home);
}

int he_SendCutRequest(const HeCutRequest& q)
{
    uint8_t r[HE_CUT_REQUEST_BYTES];
    he_WriteCutRequest(q, r);
    return cm_RequestCreateCutscene(r);
}
