// The combat's entries of the command hooks (commands 80, 81, 82 and 85 find their
// fighters and orders here), of the person commands' weapon display and of the
// tooltips' weapon lookup.
#include <climits>
#include <cstdint>

#include "characters/ch_character.h"
#include "cutscenes/kampf_labels.h"
#include "cutscenes/kampf_records.h"
#include "hud/kampf_hud_hooks.h"
#include "units/d3/d3_objects.h"
#include "world/gm_spieler.h"
#include "world/hooks/cut_command_hooks.h"
#include "world/hooks/kampf_unit_hooks.h"

static_assert(CUT_FIGHTER_ENTRY == sizeof(KampfBefehl) && CUT_ORDER_KINDS == KAMPF_B_HALT + 1);

namespace {

uint32_t handleOf(const KampfFighter* f)
{
    return f ? uint32_t(f - kampf_Fighters) + 1 : 0;
}

KampfFighter* ofHandle(uint32_t h)
{
    KampfFighter* f = h && h <= uint32_t(KAMPF_FIGHTERS) ? &kampf_Fighters[h - 1] : nullptr;
    return kampf_InUse(f) ? f : nullptr;
}

ChCharacter* characterOf(uint32_t h)
{
    const KampfFighter* f = ofHandle(h);
    ChCharacter* c = f && f->sp.hFigur ? ch_FromHandle(f->sp.hFigur) : nullptr;
    return c && c->body ? c : nullptr;
}

int32_t combatId()
{
    const Cut* c = kampf_RunningFight();
    return c ? c->id : -1;
}

// The order record of a combat fighter or, failing that, of a person (a side that
// gives up); none for an id that is neither.
uint8_t* fighterEntry(uint8_t* decision, int32_t id)
{
    if (!decision || (!kampf_GetFighter(id) && !gm_GetSpieler(id)))
        return nullptr;
    return reinterpret_cast<uint8_t*>(kampf_GetFighterEntry(reinterpret_cast<CutDecision*>(decision), id));
}

uint32_t fighter(int32_t id)
{
    return handleOf(kampf_GetFighter(id));
}

bool fighterActive(uint32_t h)
{
    const KampfFighter* f = ofHandle(h);
    return f && f->sp.lebt != KAMPF_AUSSER_GEFECHT;
}

// Command 82: the life offset falls by the damage (held inside its range), the
// activity byte takes the new state, a neutral label shows the damage.
void damage(uint32_t h, int32_t amount, int32_t state)
{
    KampfFighter* f = ofHandle(h);
    if (!f)
        return;
    const int64_t life = int64_t(f->sp.lebenMod) - amount;
    f->sp.lebenMod = int32_t(life < INT32_MIN ? INT32_MIN : life > INT32_MAX ? INT32_MAX : life);
    f->sp.lebt = uint8_t(state);
    kampf_AddSchadensZahl(&f->sp, amount, KAMPF_LABEL_NEUTRAL);
}

bool pose(uint32_t h, float position[3], float direction[3], int32_t* value)
{
    const ChCharacter* c = characterOf(h);
    if (!c)
        return false;
    const D3Vector& p = c->body->position;
    const D3Vector& r = c->body->rotation;
    position[0] = p.x, position[1] = p.y, position[2] = p.z;
    direction[0] = r.x, direction[1] = r.y, direction[2] = r.z;
    *value = ofHandle(h)->sp.lebenMod;
    return true;
}

void setPosition(uint32_t h, const float position[3])
{
    if (ChCharacter* c = characterOf(h)) {
        const D3Vector p = {position[0], position[1], position[2]};
        ch_SetPosition(c, &p);
    }
}

void setDirection(uint32_t h, const float direction[3])
{
    if (ChCharacter* c = characterOf(h)) {
        const D3Vector r = {direction[0], direction[1], direction[2]};
        d3_SetRotation(c->body, &r);
    }
}

void setLife(uint32_t h, int32_t value)
{
    if (KampfFighter* f = ofHandle(h))
        f->sp.lebenMod = value;
}

int32_t life(uint32_t h)
{
    const KampfFighter* f = ofHandle(h);
    return f ? f->sp.lebenMod : 0;
}

int32_t weaponType(int prot)
{
    const KampfWaffe* w = prot > 0 ? kampf_FindWaffe(uint32_t(prot)) : nullptr;
    return w ? int32_t(w->art) : -1;
}

void clearBombs()
{
    for (KampfBombe& b : kampf_Bomben)
        b = KampfBombe{nullptr, 0};
}

}  // namespace

void kampf_InstallRecords()
{
    CutCommandHooks& h = cut_CommandHooks;
    h.combatId = combatId;
    h.fighterEntry = fighterEntry;
    h.fighter = fighter;
    h.fighterActive = fighterActive;
    h.damage = damage;
    h.pose = pose;
    h.setPosition = setPosition;
    h.setDirection = setDirection;
    h.setValue2 = setLife;
    h.fighterValue = life;

    kampf_UnitHooks.showWaffe = kampf_ShowWaffe;

    kampf_HudHooks.weaponType = weaponType;
    kampf_HudHooks.clearBombTable = clearBombs;
}
