// The secret meeting (23), sabotage (25), the beating (26), the workers' feast (56) and
// the jailer's bribe (57). Sabotage and the beating hire an agent in a hideout, walk
// him to the target and may be caught there by a town patrol.
#include "events/types/ht_covert.h"

#include <cstring>

#include "base/error.h"
#include "base/random.h"
#include "events/core/he_bar.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/hooks/ai_event_hooks.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "events/types/ht_citywatch.h"
#include "events/types/ht_common.h"
#include "events/types/ht_fire.h"
#include "events/types/ht_hooks.h"
#include "events/types/ht_property.h"
#include "sound/d3snd_source.h"
#include "sound/sb_library.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d3/d3_character_hooks.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3_tools/d3t_effects.h"
#include "world/cm_figure.h"
#include "world/cm_law.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_favour.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/hooks/pol_town_hooks.h"
#include "world/init_city.h"
#include "world/ob_item_table.h"

namespace {

// The day counter of the round summary that keeps what agents cost.
constexpr int kSpyingAccount = 5;
constexpr int kSabotageCrime = 24, kBeatingCrime = 21;
constexpr float kPatrolRange = 4000.0f;

// An id of -1 means nobody is set. The lookup itself can also come back null, so callers test the
// result in both cases.
Spieler* person(int32_t id)
{
    return id != -1 ? gm_GetSpieler(id) : nullptr;
}

// The user is stored as a table index, so a valid index can still point at an empty slot. The
// second check on the slot's own index catches that, and the caller gets null for an unused
// building.
Spieler* userOf(const GebaeudeInst* g)
{
    if (!g || g->nutzer == GM_NO_SPIELER)
        return nullptr;
    Spieler* s = gm_SpielerAt(g->nutzer);
    return s && s->index != GM_NO_SPIELER ? s : nullptr;
}

// The first building of a category in table order, null none.
GebaeudeInst* firstOf(int category)
{
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
        GebaeudeInst* g = &lpGebaeudeINST[i];
        // Free slots carry id -1 and are passed over, as are records without a prototype, before
        // the category is asked for.
        if (g->id != -1 && g->prot && ht_Category(g) == category)
            return g;
    }
    return nullptr;
}

// A value of -1 names the first tavern, any other the first hideout.
int32_t hideoutFor(int32_t value)
{
    const GebaeudeInst* g = firstOf(value == -1 ? 22 : 15);
    // With no such building the id is -1. The event then keeps that as its hideout and hands it on
    // to the creation and walking commands.
    return g ? g->id : -1;
}

// Command state 0 means not settled yet and 1 means done with a result. A slot of -1 holds no
// command and so never keeps an event waiting.
bool pending(int32_t slot)
{
    return slot != -1 && cm_GetCmdState(slot) == 0;
}

// The person a settled creation command made, null none.
Spieler* created(int32_t slot)
{
    // The result is an untyped pointer, so its kind must be checked before the cast. A failed
    // command and one of another kind both give null.
    if (slot == -1 || cm_GetCmdState(slot) != 1 || cm_GetCmdResultKind(slot) != CM_RESULT_PERSON)
        return nullptr;
    return static_cast<Spieler*>(cm_GetCmdResult(slot));
}

// The crime a settled crime command recorded, -1 none.
int32_t crimeOf(int32_t slot)
{
    if (slot == -1 || cm_GetCmdState(slot) != 1 || cm_GetCmdResultKind(slot) != CM_RESULT_CRIME)
        return -1;
    const uint8_t* rec = static_cast<const uint8_t*>(cm_GetCmdResult(slot));
    // The number is put together byte by byte, lowest first, so neither the alignment of the
    // record nor the byte order of the machine matters. Bytes 5, 1, 0, 0 give 5 + 256 = 261.
    return rec ? int32_t(uint32_t(rec[0]) | uint32_t(rec[1]) << 8 | uint32_t(rec[2]) << 16 | uint32_t(rec[3]) << 24)
               : -1;
}

// Returns the slot of the crime command, which the caller may keep and later pass to crimeOf.
// Without the hook it is -1, which pending takes as settled and crimeOf as no crime.
int commit(int type, int32_t perpetrator, int32_t victim, int32_t place)
{
    return pol_TownHooks.commitStraftat ? pol_TownHooks.commitStraftat(type, 1, perpetrator, victim, place) : -1;
}

// Without the hook nobody counts as busy, so the states that wait for a walk to end go on at once.
bool busy(const Spieler* s)
{
    return s && ht_CartHooks.figureBusy && ht_CartHooks.figureBusy(s->id);
}

bool carries(const Spieler* s, int item)
{
    return s && ob_HasItem(s, item);
}

// Computer players get no message, so callers may pass any person here without asking first.
void tell(const Spieler* to, int textId, std::initializer_list<IoArg> args, int32_t icon, const char* voice)
{
    if (!ht_IsHuman(to))
        return;
    char text[HE_TEXT_MAX];
    ht_Format(text, sizeof text, textId, args);
    he_MessageBox(to->id, -1, text, 0, icon, voice);
}

void tellAt(int32_t to, int textId, std::initializer_list<IoArg> args, int32_t building, const char* voice)
{
    char text[HE_TEXT_MAX];
    ht_Format(text, sizeof text, textId, args);
    he_MessageBoxQuickjump(to, -1, text, 0, 1520, building, -1, nullptr, voice);
}

// The patrol that holds the event, null when it is gone or has let him go.
HeEvent* holdingPatrol(const HeEvent* e, int32_t serial)
{
    // The patrol is remembered by serial and looked up anew each time, so a patrol that has been
    // freed gives null instead of a stale pointer.
    HeEvent* p = he_FindSerial(serial);
    return p && p->type == HE_STREIFE && he_DataWord(p, HW_DETECTED) == e->serial ? p : nullptr;
}

// An agent caught by a patrol waits while it holds him, then walks back to the hideout
// and the event goes on at the state given; the patrol gone ends it.
void waitOutPatrol(HeEvent* e, int patrolWord, const Spieler* agent, int32_t hideout, const char* label, int next)
{
    const HeEvent* p = he_FindSerial(he_DataWord(e, patrolWord));
    if (!p) {
        e->state = -1;
    } else if (holdingPatrol(e, p->serial)) {
        // The next look comes 6 minutes after the last planned time. The state stays as it is, so
        // this branch repeats until the patrol lets go.
        ht_AddMinutes(&e->runTime, 6);
    } else {
        if (agent)
            cm_RequestChrGotoBuilding(agent->id, hideout, -1, nullptr, 1, label);
        // The time is set afresh from now because the wait may have left it elsewhere. The state
        // that follows polls whether the agent still walks, so it must be one that tests busy.
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 4);
        e->state = next;
    }
}

// The town's blast at a building: the sample and three effects at its model, when the
// town is the current universe.
void blastScene(const GebaeudeInst* g, HeEvent* e)
{
    if (d3_CurrentUniverse != 0 || !g->hNode || !d3_CharacterNodeHooks.objectOf)
        return;
    D3SceneObject* node = d3_CharacterNodeHooks.objectOf(g->hNode);
    if (!node)
        return;
    float pos[3];
    if (!d3_ModelHooks.worldPosition || !d3_ModelHooks.worldPosition(g->hNode, pos))
        return;
    D3Vector at = {pos[0], pos[1], pos[2]};
    {
        // The draws object lives only for these braces, so the three offsets are all that is drawn
        // under it. Subtracting 32 centres x and z on the model, while y is only raised.
        HtLocalDraws draws(e, 25);
        at.x += float(rnd_Int(64) - 32);
        at.y += float(rnd_Int(64));
        at.z += float(rnd_Int(64) - 32);
    }
    d3snd_PlayAt(sb_GetSampleHandle(nullptr, "Explosion"), node, 107, 12200.0f);
    const D3Vector drift = {0.0f, 40.0f, 0.0f};
    d3t_CreateSmoke(nullptr, &at, 24, 160.0f, 0, 120.0f, 200.0f, 180.0f, 120.0f, &drift, 400, 8, 0x3F505050u);
    d3t_CreateEarthClods(nullptr, &at, 40, 14.0f, 8.0f, 900.0f, 0.8f, at.y, 200.0f, 300.0f, 200.0f, 0x20504030u);
    d3t_CreateExplosion(nullptr, &at, 120, 420.0f, 300.0f, 40.0f, 90.0f, 120);
}

}  // namespace

// ---- Shared helpers ------------------------------------------------------------------

void ht_AddSpyingCost(int32_t clientId, int32_t cost)
{
    // This only keeps the account for the round summary; the money itself moves through
    // cm_RequestPay in the callers. A client without an extra record is passed over.
    if (SpielerExtra* x = gm_GetSpielerExtra(gm_GetSpieler(clientId)))
        x->konten[kSpyingAccount] += cost;
}

// The bribe is weighed by favour against the rounds left. Favour 50, a bribe of 16000 and one
// round give 0.5, so a draw below 0.35 is accepted; with two rounds it is 0.25 and the draw must
// be below 0.10. The added 0.15 means that a bribe of 4800 at favour 50 for one round cannot
// succeed. No rounds left is a refusal, which also keeps the division from zero.
bool ht_JailerAccepts(float draw, float favour, int32_t bribe, int rounds)
{
    if (rounds <= 0)
        return false;
    return draw + 0.15f < favour * 0.01f * float(bribe) / (float(rounds) * 16000.0f);
}

// Only full thousands count, since the division is between integers. With 1000 as the worth of a
// thousand credits, 2500 spent gives 2 x 20 = 40 and 999 gives 0. A worth of zero or less gives no
// change instead of a division by zero.
int32_t ht_FeastChange(int32_t spent, int32_t thousandCredits)
{
    if (thousandCredits <= 0)
        return 0;
    return 20 * (spent / thousandCredits);
}

// The comparison works as a bonus on the draw: at 0.4 the draw must reach 0.6, and at 1 or more
// every draw from 0 up succeeds.
bool ht_SabotageSucceeds(float draw, float compare)
{
    return draw + compare >= 1.0f;
}

// Each level of the building takes 3 off the strength: a draw of 8 gives 28 at level 0 and 22 at
// level 2.
int32_t ht_BlastStrength(int draw, int level)
{
    return draw - 3 * level + 20;
}

// ---- Type 23 -------------------------------------------------------------------------

void he_AllocGeheimTreffen(HeEvent* e)
{
    e->runTime = ht_DataTime(e, HGT_MEET_BYTE);
}

// State 3 keeps putting the event off by a minute, and state 9 frees it. No state is changed here,
// so the step from one to the other has to come from outside this function.
void he_RunGeheimTreffen(HeEvent* e)
{
    if (e->state == 3) {
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 1);
    } else if (e->state == 9) {
        he_Free(e);
    }
}

// ---- Type 25 -------------------------------------------------------------------------

void he_AllocSabotage(HeEvent* e)
{
    e->runTime = Jetzt;
    ht_AddMinutes(&e->runTime, 1);
    // Until here the value is a choice between tavern and hideout; from here on it is the
    // building's id. It must be replaced before the creation command below, which places the agent
    // there.
    e->value = hideoutFor(e->value);
    he_SetDataWord(e, HSB_AGENT, -1);
    // The agent does not exist yet. The slot is kept so that state 0 can pick him up once the
    // command has settled.
    he_SetDataWord(e, HSB_CMD, cm_RequestCreateChrTimed(0, e->value, -1, 0, 1, 116, "SABOTAGE"));
}

// The plain path is 0 hire and pay, 1 send, 2 walk, 3 patrol check, 4 outcome, 5 blast, 6 walk
// back, then -1. A catch in state 3 leads through 7 and 8 to 6, past outcome and blast. A state
// that returns without changing e->state is run again.
void he_RunSabotage(HeEvent* e)
{
    // A state that sent a command is followed by one that needs its result, so nothing moves while
    // it is open. The closing states are let through, or an open command could hold up the end.
    if (pending(he_DataWord(e, HSB_CMD)) && e->state != -1 && e->state != -2 && e->state != 9)
        return;
    // Agent and target are stored as ids and looked up on every run, since either may have gone in
    // the meantime. The states below must therefore test them for null.
    Spieler* agent = person(he_DataWord(e, HSB_AGENT));
    GebaeudeInst* target = ht_Building(he_DataWord(e, HSB_TARGET));
    const int32_t hideout = e->value;
    switch (e->state) {
    case 0: {
        agent = created(he_DataWord(e, HSB_CMD));
        he_SetDataWord(e, HSB_CMD, -1);
        // The cost is booked and paid only after this test, so a client whose agent could not be
        // created pays nothing.
        if (!agent) {
            he_SetDataWord(e, HSB_AGENT, -1);
            e->state = -1;
            return;
        }
        const int32_t cost = he_DataWord(e, HSB_COST);
        ht_AddSpyingCost(e->personId, cost);
        he_SetDataWord(e, HSB_AGENT, agent->id);
        sv_ChangePlayerHE(nullptr, nullptr, agent->index, e);
        cm_RequestPay(-1, e->personId, init_StadtIndex, cost);
        e->state = 1;
        return;
    }
    case 1:
        if (!target || !agent) {
            e->state = -1;
            return;
        }
        he_SetDataWord(e, HSB_CMD, cm_RequestChrGotoBuilding(agent->id, target->id, -1, nullptr, 1, "Sabotage"));
        e->state = 2;
        return;
    case 2:
    // Both walks are polled here every 4 minutes while the agent is busy. On arrival the way there
    // goes on to the patrol check, and the way back ends the event.
    case 6:
        he_SetDataWord(e, HSB_CMD, -1);
        if (!agent) {
            e->state = -1;
        } else if (busy(agent)) {
            e->runTime = Jetzt;
            ht_AddMinutes(&e->runTime, 4);
        } else {
            e->state = e->state == 2 ? 3 : -1;
        }
        return;
    case 3: {
        Spieler* victim = userOf(target);
        // The crime needs a victim, so a target that has no user by the time the agent arrives
        // ends the sabotage.
        if (!victim || !agent) {
            e->state = -1;
            return;
        }
        HePatrolDetection d{target, kPatrolRange, e, nullptr};
        if (he_PatrolDetect(&d) && d.patrol) {
            // The slot of the crime command is kept because state 7 needs the crime's number. With
            // the time set to now, state 7 is held back only by the pending test at the top.
            he_SetDataWord(e, HSB_CMD, commit(kSabotageCrime, e->personId, victim->id, target->id));
            he_SetDataWord(e, HSB_PATROL, d.patrol->serial);
            e->runTime = Jetzt;
            e->state = 7;
            return;
        }
        cm_RequestChrPlayAnim(agent->id, "spezial/einhaendig_vom_boden_nehmen", 1);
        // The agent is already sent back before the outcome is known; state 4 decides without
        // needing him.
        cm_RequestChrGotoBuilding(agent->id, hideout, -1, nullptr, 1, "Sabotage");
        e->state = 4;
        return;
    }
    case 4: {
        if (!ht_Before(e->runTime, Jetzt))
            return;
        // The counter must be zero before state 5, which uses it to tell its first run from its
        // second.
        e->data[HSB_BLASTS_BYTE] = 0;
        Spieler* victim = userOf(target);
        const Spieler* client = gm_GetSpieler(e->personId);
        if (!victim || !client) {
            e->state = -1;
            return;
        }
        float draw;
        {
            HtLocalDraws draws(e, 4);
            draw = rnd_Float();
        }
        // The client's attribute is set against the victim's; the agent's own plays no part.
        const bool success = ht_SabotageSucceeds(draw, gm_CompareAttribut(client, victim, 2));
        if (carries(victim, HT_ITEM_SCHUTZBRIEF)) {
            cm_RequestAddAP(client->id, -1);
            tell(client, 4115, {io_Person(victim->index), target}, 1530, nullptr);
            tell(victim, 4113, {target}, 1531, "_NACHRICHTEN_HS_17");
            e->state = 5;
            return;
        }
        if (success) {
            tellAt(client->id, 5941, {io_Person(victim->index), target}, target->id, nullptr);
            if (ht_IsHuman(victim))
                tellAt(victim->id, 5942, {target}, target->id, "_NACHRICHTEN_HS_18");
            else
                cm_RequestChangeRelation(client->id, victim->id, -25, 1);
            commit(kSabotageCrime, client->id, victim->id, target->id);
            for (int i = 0; i < GM_MAX_SPIELER; ++i) {
                const Spieler* h = gm_SpielerAt(uint16_t(i));
                // Victim and client have had their own messages above, so only the remaining human
                // players get the general news.
                if (ht_IsHuman(h) && h != victim && h != client)
                    tellAt(h->id, 5943, {io_Person(victim->index), target}, target->id, nullptr);
            }
            e->runTime = Jetzt;
            ht_AddMinutes(&e->runTime, 10);
            e->state = 5;
            return;
        }
        tellAt(client->id, 5944, {io_Person(victim->index), target}, target->id, nullptr);
        tellAt(victim->id, 5945, {target}, target->id, nullptr);
        // A failed attempt is recorded as a crime too. The slot is not kept, because no patrol is
        // waiting for evidence on this path.
        commit(kSabotageCrime, client->id, victim->id, target->id);
        e->state = -1;
        return;
    }
    case 5: {
        if (!target) {
            e->state = -1;
            return;
        }
        // This state runs twice. The first run starts the fire and counts the blast; the second
        // finds the count above zero and moves on.
        if (e->data[HSB_BLASTS_BYTE] > 0) {
            e->state = 6;
            return;
        }
        const GebaeudeProt* p = gm_GebProt(target->prot);
        int draw;
        {
            HtLocalDraws draws(e, 5);
            draw = rnd_Int(16);
            e->runTime = Jetzt;
            // The delay to the second run is drawn too, so it has to stay inside the braces, after
            // the strength.
            ht_AddMinutes(&e->runTime, rnd_Int(2));
        }
        // The damage is left to a fire event of its own, given the target and the strength. A
        // building without a prototype record counts as level 0.
        ht_RequestLocal(HE_EVT_BRAND, e->personId, -1, HE_F_NETWORK,
                        {{0, target->id}, {1, ht_BlastStrength(draw, p ? p->stufe : 0)}});
        blastScene(target, e);
        ++e->data[HSB_BLASTS_BYTE];
        return;
    }
    case 7: {
        // Caught: the evidence goes to the patrol's person.
        const int32_t cmd = he_DataWord(e, HSB_CMD);
        const HeEvent* patrol = holdingPatrol(e, he_DataWord(e, HSB_PATROL));
        const int32_t crime = crimeOf(cmd);
        // Evidence needs the target, a patrol that still holds this event, a recorded crime and a
        // living record of the patrol's person. If one is missing, the event ends.
        if (target && patrol && crime != -1 && gm_GetSpieler(patrol->personId)) {
            cm_RequestAddBeweis(crime, patrol->personId);
            ht_AddMinutes(&e->runTime, 10);
            e->state = 8;
        } else {
            if (target && he_FindSerial(he_DataWord(e, HSB_PATROL)) == nullptr && cmd != -1)
                err_Message("he_RunSabotage(): the catching patrol names no event, the sabotage ends");
            e->state = -1;
        }
        // Cleared only now, after the crime has been read through the local copy, so that later
        // states do not wait on an old command.
        he_SetDataWord(e, HSB_CMD, -1);
        return;
    }
    case 8:
        // Going on at 6 lets the released agent finish his walk to the hideout before he is
        // removed.
        waitOutPatrol(e, HSB_PATROL, agent, hideout, "Sabotage", 6);
        return;
    case -1:
    case -2:
    case 9:
        // The agent was created for this event alone, so he is removed with it. The event must not
        // be touched after he_Free.
        if (agent)
            cm_RequestKillSpieler(agent->id, 1);
        he_Free(e);
        return;
    default:
        ht_EndDamaged(e, "unknown state");
        return;
    }
}

// ---- Type 26 -------------------------------------------------------------------------

void he_AllocPruegel(HeEvent* e)
{
    e->runTime = Jetzt;
    e->value = hideoutFor(e->value);
    he_SetDataWord(e, HPR_AGENT, -1);
    he_SetDataWord(e, HPR_CMD, cm_RequestCreateChrTimed(17, e->value, -1, 0, 2, 84, "PRUEGEL"));
    const Spieler* victim = person(he_DataWord(e, HPR_VICTIM));
    // The place to look for the victim is chosen in order: his home, his workplace, then the
    // client's home. A building without a prototype counts as none, and -1 is stored if all three
    // fail.
    const GebaeudeInst* seek = gm_Wohnung(victim);
    if (!seek || !seek->prot)
        seek = victim ? gm_Arbeitsplatz(victim) : nullptr;
    if (!seek || !seek->prot)
        seek = gm_Wohnung(gm_GetSpieler(e->personId));
    he_SetDataWord(e, HPR_SEEK, seek && seek->prot ? seek->id : -1);
}

// The path is 0 hire and pay, 1 send, 2 walk, 7 patrol check, 4 outcome, 5 wait for the agent,
// then -1. A catch in state 7 leads through 8 and 9 to 5, so a caught agent does not reach the
// outcome.
void he_RunPruegel(HeEvent* e)
{
    if (pending(he_DataWord(e, HPR_CMD)) && e->state != -1 && e->state != -2)
        return;
    const int32_t agentId = he_DataWord(e, HPR_AGENT);
    // Past state 0 an agent id must have been stored; 0 or -1 ends the event. State 0 is left out
    // because there the id is still -1 from the allocation.
    if (e->state > 0 && (agentId == 0 || agentId == -1))
        e->state = -2;
    Spieler* agent = person(agentId);
    const int32_t hideout = e->value;
    GebaeudeInst* seek = ht_Building(he_DataWord(e, HPR_SEEK));
    Spieler* victim = person(he_DataWord(e, HPR_VICTIM));
    const Spieler* client = gm_GetSpieler(e->personId);
    switch (e->state) {
    case 0: {
        agent = created(he_DataWord(e, HPR_CMD));
        he_SetDataWord(e, HPR_CMD, -1);
        if (!agent) {
            e->state = -1;
            return;
        }
        const int32_t cost = he_DataWord(e, HPR_COST);
        ht_AddSpyingCost(e->personId, cost);
        he_SetDataWord(e, HPR_AGENT, agent->id);
        cm_RequestPay(-1, e->personId, init_StadtIndex, cost);
        sv_ChangePlayerHE(nullptr, nullptr, agent->index, e);
        e->state = 1;
        return;
    }
    case 1:
        if (seek && agent) {
            he_SetDataWord(e, HPR_CMD, cm_RequestChrGotoBuilding(agent->id, seek->id, -1, nullptr, 1, "Prügel"));
            e->state = 2;
        } else {
            // With nowhere to go or no agent the walk and the patrol check are skipped, and the
            // outcome is settled directly.
            e->state = 4;
        }
        return;
    case 2:
        he_SetDataWord(e, HPR_CMD, -1);
        if (!agent) {
            e->state = -1;
        } else if (busy(agent)) {
            e->runTime = Jetzt;
            ht_AddMinutes(&e->runTime, 4);
        } else {
            e->state = 7;
        }
        return;
    case 7: {
        // The outcome is set as the next state first, so every early return below leads there;
        // only a catch replaces it with 8.
        e->state = 4;
        if (!seek || !victim)
            return;
        HePatrolDetection d{seek, kPatrolRange, e, nullptr};
        if (he_PatrolDetect(&d) && d.patrol) {
            he_SetDataWord(e, HPR_CMD, commit(kBeatingCrime, e->personId, victim->id, seek->id));
            he_SetDataWord(e, HPR_PATROL, d.patrol->serial);
            e->runTime = Jetzt;
            e->state = 8;
        }
        return;
    }
    case 4: {
        if (!ht_Before(e->runTime, Jetzt))
            return;
        if (!victim || !client) {
            e->state = -1;
            return;
        }
        int w;
        {
            HtLocalDraws draws(e, 4);
            // Any value other than 0 means the beating landed. Without the hook it is 0, a failed
            // attempt.
            w = ai_EventHooks.calcBrawl ? ai_EventHooks.calcBrawl(client->id, victim->id) : 0;
        }
        // The order decides: HT_ITEM_SCHUTZBRIEF comes before HT_ITEM_KNUEPPEL, and either one
        // settles the matter whatever the brawl gave. Neither branch records a crime or changes a
        // relation.
        if (carries(victim, HT_ITEM_SCHUTZBRIEF)) {
            cm_RequestAddAP(client->id, -1);
            tell(client, 4114, {io_Person(victim->index), 2}, 1530, nullptr);
            tell(victim, 4112, {}, 1531, "_NACHRICHTEN_HS_17");
        } else if (carries(victim, HT_ITEM_KNUEPPEL)) {
            tell(client, 4083, {}, 1530, nullptr);
        } else {
            if (w != 0) {
                tell(victim, 5947, {2}, 1531, "_NACHRICHTEN_HS_17");
                tell(client, 5946, {io_Person(victim->index)}, 1530, nullptr);
                // A beating costs the victim 2 AP, or 1 if he carries HT_ITEM_WAMS.
                cm_RequestAddAP(victim->id, carries(victim, HT_ITEM_WAMS) ? -1 : -2);
            } else {
                tell(victim, 5949, {}, 1531, nullptr);
                tell(client, 5948, {io_Person(victim->index)}, 1530, nullptr);
            }
            commit(kBeatingCrime, client->id, victim->id, he_DataWord(e, HPR_SITE));
            if (!ht_IsHuman(victim))
                cm_RequestChangeRelation(client->id, victim->id, -25, 1);
        }
        e->state = 5;
        return;
    }
    case 5:
        // A missing agent does not count as busy, so the event cannot hang here when he is gone.
        if (busy(agent)) {
            e->runTime = Jetzt;
            ht_AddMinutes(&e->runTime, 4);
        } else {
            e->state = -1;
        }
        return;
    case 8: {
        const int32_t cmd = he_DataWord(e, HPR_CMD);
        const HeEvent* patrol = holdingPatrol(e, he_DataWord(e, HPR_PATROL));
        const int32_t crime = crimeOf(cmd);
        // As in the sabotage, evidence is filed only while the patrol still holds this event and
        // the crime command gave a number; otherwise the event ends.
        if (ht_Building(he_DataWord(e, HPR_SITE)) && patrol && crime != -1 && gm_GetSpieler(patrol->personId)) {
            cm_RequestAddBeweis(crime, patrol->personId);
            e->state = 9;
            ht_AddMinutes(&e->runTime, 10);
        } else {
            if (cmd != -1 && he_FindSerial(he_DataWord(e, HPR_PATROL)) == nullptr)
                err_Message("he_RunPruegel(): the catching patrol names no event, the beating ends");
            e->state = -1;
        }
        he_SetDataWord(e, HPR_CMD, -1);
        return;
    }
    case 9:
        waitOutPatrol(e, HPR_PATROL, agent, hideout, "Prügel", 5);
        return;
    case -1:
    case -2:
        if (agent)
            cm_RequestKillSpieler(agent->id, 1);
        he_Free(e);
        return;
    default:
        ht_EndDamaged(e, "unknown state");
        return;
    }
}

// ---- Type 56 -------------------------------------------------------------------------

void he_AllocGelage(HeEvent* e)
{
    e->runTime = Jetzt;
    gm_AddTime(&e->runTime, 4, 0, 0);
}

void he_RunGelage(HeEvent* e)
{
    if (e->state == -1 || e->state == -2) {
        he_Free(e);
        return;
    }
    if (e->state != 0)
        return;
    GebaeudeInst* g = ht_Building(e->value);
    if (g) {
        // The amount spent is measured in thousands of credits at the town's rate, so one change
        // is worked out once and applied to all workers alike.
        const int32_t change = ht_FeastChange(he_DataWord(e, HGL_SPENT), eval_Credits2Geld(1000, init_StadtIndex));
        for (int i = 0; i < GM_MAX_SPIELER; ++i) {
            const Spieler& s = SpielerTab[i];
            // Empty table slots are skipped before the workplace is asked for. Whoever works in
            // the building when the event runs counts, not who worked there when the feast was
            // ordered.
            if (s.index != GM_NO_SPIELER && s.id != -1 && gm_Arbeitsplatz(&s) == g)
                cm_RequestChangeRelation(e->personId, s.id, change, 0);
        }
        const Spieler* p = gm_GetSpieler(e->personId);
        if (ht_IsHuman(p)) {
            char text[HE_TEXT_MAX];
            ht_Format(text, sizeof text, 6571, {g});
            he_MessageBoxQuickjump(p->id, p->id, text, 0, 1516, g->id, -1, nullptr, nullptr);
        }
    }
    // Reached with or without the building, so a feast whose building is gone ends without any
    // effect.
    he_Free(e);
}

// ---- Type 57 -------------------------------------------------------------------------

namespace {

// The last click is shared by all forms, so it counts only if it was made on this event's own
// form. Of the graphics only 1 and 2 are answers; 0 means no answer yet.
int barAnswer(const HeEvent* e)
{
    const HeBarEntry* b = e->barEntry;
    if (!b || b->form <= 0 || d2_ClickedForm != b->form)
        return 0;
    return d2_ClickedGraphic == 1 || d2_ClickedGraphic == 2 ? d2_ClickedGraphic : 0;
}

// Both persons must be valid, which the caller checks first. Acceptance cancels the absence by
// adding its negative: 3 rounds left become 3 - 3 = 0.
void bribeAnswer(HeEvent* e, const Spieler* prisoner, const Spieler* jailer, bool accepted)
{
    char text[HE_TEXT_MAX];
    if (accepted) {
        ht_Format(text, sizeof text, 6579, {io_Person(jailer->index)});
        he_MessageBox(prisoner->id, prisoner->id, text, 0, 1530, nullptr);
        cm_RequestAddAbwesenheit(prisoner->id, -int32_t(prisoner->abwesend), 0);
    } else {
        ht_Format(text, sizeof text, 6580, {io_Person(jailer->index), int(he_DataWord(e, HKM_BRIBE))});
        he_MessageBox(prisoner->id, prisoner->id, text, 0, 1530, nullptr);
    }
}

void endBribe(HeEvent* e)
{
    // The bar entry belongs to the event, so it is taken off the bar while the event still exists.
    he_BarRemove(e);
    he_Free(e);
}

}  // namespace

void he_AllocKerkerMeisterBestechen(HeEvent* e)
{
    e->runTime = Jetzt;
    HtLocalDraws draws(e, 0);
    // The time to think is 40 minutes plus the draw, so a draw of 10 gives 50. It matters for a
    // jailer who is not asked through the bar.
    ht_AddMinutes(&e->runTime, 60 + rnd_Int(30) - 20);
}

void he_RunKerkerMeisterBestechen(HeEvent* e)
{
    if (e->state == -1 || e->state == -2)
        return endBribe(e);
    const Spieler* prisoner = person(he_DataWord(e, HKM_PRISONER));
    const Spieler* jailer = person(he_DataWord(e, HKM_JAILER));
    if (!prisoner || !jailer)
        return endBribe(e);
    // A jailer of art 6 or 7 is asked through the bar and answers by button. Any other waits for
    // the planned time and is then forced to state 2, whatever state the event was in.
    if (jailer->art != 6 && jailer->art != 7) {
        if (ht_Before(Jetzt, e->runTime))
            return;
        e->state = 2;
    }
    switch (e->state) {
    case 0:
        he_BarAdd(e, 0, 0, "Berufe\\Messagebox_Meisterpruefung", 1516);
        if (!e->barEntry)
            return endBribe(e);
        if (e->barEntry->form > 0) {
            // The form has to be made current before the text is written, since io_Text names no
            // form itself.
            d2_SetForm(e->barEntry->form, 0);
            io_Text(6578, {io_Person(prisoner->index), int(he_DataWord(e, HKM_BRIBE)), io_Person(prisoner->index),
                           io_Person(prisoner->index)});
        }
        e->state = 1;
        return;
    case 1: {
        const int button = barAnswer(e);
        if (button == 0)
            return;
        // Button 2 accepts and button 1 refuses. Until one is clicked the state stays at 1 and is
        // polled again.
        bribeAnswer(e, prisoner, jailer, button == 2);
        return endBribe(e);
    }
    case 2: {
        float draw;
        {
            HtLocalDraws draws(e, 2);
            draw = rnd_Float();
        }
        const float favour = gm_GetFavour(prisoner->index, jailer->index, 1);
        // The rounds the prisoner still has to sit are read now, not when the bribe was offered.
        // If none are left the answer is a refusal.
        const bool accepted = ht_JailerAccepts(draw, favour, he_DataWord(e, HKM_BRIBE), prisoner->abwesend);
        bribeAnswer(e, prisoner, jailer, accepted);
        if (!accepted)
            cm_RequestChangeRelation(prisoner->id, jailer->id, 10, 1);
        return endBribe(e);
    }
    default:
        return endBribe(e);
    }
}
