// Item use: ob_UseItem's common steps, ch_RaiseTalent, the result panel and the 38 use
// handlers, which pick their targets and act only through commands.
#include "screens/items/ob_use.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "base/random.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_box.h"
#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "screens/items/ob_use_hooks.h"
#include "screens/notify/msg_notify.h"
#include "screens/trade_transport_hooks.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "base/input.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_markt.h"
#include "world/cm_person.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_person_filter.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/he_command_hooks.h"
#include "world/hooks/pol_civic_hooks.h"
#include "world/hooks/pol_town_hooks.h"
#include "world/init_city.h"
#include "world/ob_item_table.h"

namespace {

// Attribute names are TEXT_ATTRIBUTE plus the attribute 0 to 4, so 5815 to 5819. The HE_ values
// must fit one byte, since requestEvent narrows the type to uint8_t.
enum : int {
    FT_ITEM_USED = 45, TEXT_RESULT = 4072, TEXT_NO_AP = 116, TEXT_ATTRIBUTE = 5815, CAT_FRIEND = 1516,
    CAT_HOSTILE = 1531, CAT_LAW = 1530, KIND_STRONGER = 709, KIND_PROTECT = 708, HE_ATTR_MOD = 130,
    HE_SPOIL = 118, HE_WORKERS_LEAVE = 119, HE_DRAIN_AP = 163, HE_FORTUNE = 164, HE_PAMPHLET = 53,
    ROOM_STORE = 42, MAX_LAWS = 32,
};
constexpr uint32_t kResultFlags = 0x677C7;
// Only the address counts: it identifies the result panel's loop to the frame hook and to
// HudLoopScope.
const char s_resultLoop = 0;
char s_lastResult[512];
int s_results = 0;

bool human(const Spieler* s)
{
    // Art 6 and 7 both count as human, but only 6 as local. Messages go to both, while pickers and
    // result panels are for 6 alone.
    return s && (s->art == 6 || s->art == 7);
}

bool local(const Spieler* s)
{
    return s && s->art == 6;
}

int32_t homeOf(const Spieler* s)
{
    // -1 stands for no home, also when the person is null.
    const GebaeudeInst* g = s ? gm_GebaeudeOfHandle(s->hWohnung) : nullptr;
    return g ? g->id : -1;
}

// A message-box event to a human with the text formatted from its arguments.
void message(const Spieler* to, int textId, int category, std::initializer_list<IoArg> args = {})
{
    // Null is accepted too, so handlers can pass a building owner without testing whether there is
    // one.
    if (!human(to))
        return;
    char text[512];
    text[0] = 0;
    io_FormatText(text, sizeof text, textId, args);
    he_MessageBox(to->id, -1, text, 0, category, nullptr);
}

// The result panel for a local user: text 4072 around the formatted text.
void panel(Spieler* user, ObItemUse* use, int textId, std::initializer_list<IoArg> args = {})
{
    if (!local(user))
        return;
    // Tells ob_UseItem that a result was shown, so it leaves out its standard text. It stays 0 for
    // a non-local user, who gets no panel at all.
    use->told = 1;
    char inner[400], text[512];
    inner[0] = text[0] = 0;
    io_FormatText(inner, sizeof inner, textId, args);
    io_FormatText(text, sizeof text, TEXT_RESULT, {IoArg(static_cast<const char*>(inner))});
    ob_ShowUseResult(text);
}

void relation(const Spieler* a, const Spieler* b, int32_t amount)
{
    // Changes one direction only, what a holds for b. A handler that wants both sides to change
    // calls it twice.
    if (a && b)
        cm_RequestChangeRelation(a->id, b->id, amount, 1);
}

// An action event for the person: value -1, due now, the flags and type data.
int requestEvent(int type, const Spieler* person, uint8_t flags, const uint8_t* data = nullptr, int n = 0)
{
    HeRequest r{};
    r.type = uint8_t(type);
    r.personId = person ? person->id : -1;
    r.value = -1;
    r.dueTime = Jetzt;
    r.flags = flags;
    // The extra fields start at -1 rather than 0. Data longer than the record's field is cut to
    // fit.
    for (int32_t& e : r.extra)
        e = -1;
    if (data && n > 0)
        std::memcpy(r.data, data, size_t(n) < sizeof r.data ? size_t(n) : sizeof r.data);
    uint8_t wire[HE_REQUEST_BYTES];
    he_PackRequest(&r, wire);
    return cm_RequestCreateHE(wire);
}

// The attribute-modifier event (type 130, flags 2) on the person.
void attributeEvent(const Spieler* p, int a1, int a2, float c1, float c2, int32_t hours)
{
    // The layout is fixed: the two attributes in bytes 0 and 1, the two changes as floats at 4 and
    // 8, the hours at 12. Bytes 2 and 3 stay 0.
    uint8_t d[16]{};
    d[0] = uint8_t(a1);
    d[1] = uint8_t(a2);
    std::memcpy(d + 4, &c1, 4);
    std::memcpy(d + 8, &c2, 4);
    std::memcpy(d + 12, &hours, 4);
    requestEvent(HE_ATTR_MOD, p, 2, d, sizeof d);
}

bool stronger(const Spieler* user)
{
    return ob_HasItem(user, KIND_STRONGER);
}

// 708 shields a person from three curses in four.
bool shielded(const Spieler* p)
{
    // The random number is drawn only when the person has the item. Each call draws anew, so ask
    // once per curse and keep the answer.
    return ob_HasItem(p, KIND_PROTECT) && rnd_Float() <= 0.75f;
}

// ---- Targets ----------------------------------------------------------------------

PersonFilter personFilter(ObPicker picker, const Spieler* user)
{
    PersonFilter f{};
    std::memset(&f, 0, sizeof f);
    // 0 is a valid person index, so unused exclusion entries must be 0xFFFF; left at zero they
    // would shut out person 0.
    for (uint16_t& e : f.excluded)
        e = 0xFFFF;
    f.personFlags = PF_ADULT;
    f.categoryMask = 0xa7fdfbb6u;
    f.categoryMaskHigh = 1;
    f.occupancy = 6;
    // A geschlecht of 0 counts as male. OB_PICK_POPP and OB_PICK_PSAME use the same two flag
    // values with the cases swapped: a male user gets 0x402 for the first and 0x401 for the
    // second.
    const bool male = user && user->geschlecht == 0;
    switch (picker) {
    case OB_PICK_P1: f.showAll = 1; break;
    case OB_PICK_POPP:
        f.showAll = 1;
        f.personFlags = male ? 0x402 : 0x401;
        break;
    case OB_PICK_PSAME:
        f.showAll = 1;
        f.personFlags = male ? 0x401 : 0x402;
        break;
    default: break;
    }
    return f;
}

PersonFilter mapFilter(ObPicker picker)
{
    PersonFilter f{};
    std::memset(&f, 0, sizeof f);
    // As in personFilter, the exclusions must not stay at 0. The pickers differ in category masks
    // and occupancy; OB_PICK_MOWN3 has no case of its own and takes the default.
    for (uint16_t& e : f.excluded)
        e = 0xFFFF;
    f.showAll = 1;
    f.personFlags = 0xffffffffu;
    switch (picker) {
    case OB_PICK_MRES: f.categoryMask = 0x4; f.categoryMaskHigh = 0; f.occupancy = 6; break;
    case OB_PICK_MFOREIGN: f.categoryMask = 0xa0744300u; f.categoryMaskHigh = 1; f.occupancy = 6; break;
    case OB_PICK_MOWN: f.categoryMask = 0x90010; f.categoryMaskHigh = 0; f.occupancy = 4; break;
    case OB_PICK_MOWN2:
        f.showAll = 0;
        f.personFlags = 0x410;
        f.categoryMask = 0xa0400300u;
        f.categoryMaskHigh = 1;
        f.occupancy = 4;
        break;
    default:
        f.showAll = 0;
        f.personFlags = 0x410;
        f.categoryMask = 0xa0747980u;
        f.categoryMaskHigh = 1;
        f.occupancy = 4;
        break;
    }
    return f;
}

Spieler* choose(const PersonFilter& f, int prompt)
{
    if (!pol_CivicHooks.choosePerson)
        return nullptr;
    // The hook returns an index, not a person id. A value outside the table, such as a negative
    // one, becomes null, which the handlers treat as not used.
    const int index = pol_CivicHooks.choosePerson(&f, prompt, nullptr);
    return index >= 0 && index < GM_MAX_SPIELER ? gm_SpielerAt(uint16_t(index)) : nullptr;
}

// The first person: the local human picks him, a computer user names him.
Spieler* firstPerson(const ObUseRow& row, Spieler* user, ObItemUse* use)
{
    // Targets named in the use record are ids, hence gm_GetSpieler, while the dialogs return
    // indices for gm_SpielerAt. Null comes back from a missing hook or an index out of range, and
    // the handler then returns 0 so that the item is kept.
    if (!local(user))
        return gm_GetSpieler(use->target);
    if (row.picker == OB_PICK_CHILD) {
        const int index = ob_UseHooks.chooseChild ? ob_UseHooks.chooseChild(row.prompt) : -1;
        return index >= 0 && index < GM_MAX_SPIELER ? gm_SpielerAt(uint16_t(index)) : nullptr;
    }
    return choose(personFilter(row.picker, user), row.prompt);
}

// The second person (P1x): as the first, that one excluded.
Spieler* secondPerson(const ObUseRow& row, Spieler* user, ObItemUse* use, const Spieler* first)
{
    if (!local(user))
        return gm_GetSpieler(use->target2);
    PersonFilter f = personFilter(row.picker, user);
    // The first person is excluded in the dialog and the result is compared once more below. The
    // computer's branch has no such comparison, so target and target2 must already differ.
    f.options = 3;
    f.excluded[0] = first ? first->index : 0xFFFF;
    Spieler* s = choose(f, row.secondPrompt);
    return s == first ? nullptr : s;
}

GebaeudeInst* building(const ObUseRow& row, Spieler* user, int32_t named)
{
    if (!local(user))
        return gm_GetGebaeude(named);
    if (!trade_TransportHooks.pickBuilding)
        return nullptr;
    const PersonFilter f = mapFilter(row.picker);
    char caption[256];
    caption[0] = 0;
    // A prompt of 0 or -1 in the use row means no caption, and the hook then gets a null pointer.
    if (row.prompt > 0)
        io_FormatText(caption, sizeof caption, row.prompt);
    return trade_TransportHooks.pickBuilding(1, &f, row.prompt > 0 ? caption : nullptr);
}

const ObUseRow& rowOf(const Spieler*, const ObItemUse* use)
{
    // Dereferenced without a test: handlers may call this only for an object whose prototype has a
    // row in ob_UseRows.
    return *ob_FindUseRow(use->object->prot);
}

// Up to three persons by strides from drawn starts: in use, kind below 10, the test
// passed, neither of the two excluded nor an earlier pick. A walk that finds none
// leaves its pick out.
template <class Test>
int pickThree(const int strides[3], const Spieler* a, const Spieler* b, Spieler* out[3], Test test)
{
    // The picks are packed from the front of out, so out[0] to out[n - 1] are valid. Walk number k
    // need not fill out[k]: if walk 0 finds nobody, the find of walk 1 lands in out[0].
    int n = 0;
    for (int k = 0; k < 3; ++k) {
        int slot = rnd_Int(GM_MAX_SPIELER);
        // The walk takes at most GM_MAX_SPIELER steps and wraps round. A stride sharing a factor
        // with that number would reach only part of the slots.
        for (int step = 0; step < GM_MAX_SPIELER; ++step, slot = (slot + strides[k]) % GM_MAX_SPIELER) {
            Spieler* s = gm_SpielerAt(uint16_t(slot));
            if (!s || s->art >= 10 || s == a || s == b || !test(k, s))
                continue;
            bool earlier = false;
            for (int j = 0; j < n; ++j)
                earlier = earlier || out[j] == s;
            if (earlier)
                continue;
            out[n++] = s;
            break;
        }
    }
    return n;
}

bool holdsOffice(const Spieler* s)
{
    return s->officeType != 0;
}

IoArg person(const Spieler* s)
{
    return io_Person(s ? s->index : 0xFFFF);
}

void setPersonFlag(const Spieler* s, uint32_t bit)
{
    cm_RequestSetFlags(s->id, SP_STATE_FLAGS, 4, bit, 0);
}

void setBuildingFlag(const GebaeudeInst* g, uint32_t bit)
{
    // A bit above 0xFF lies outside the first byte, so the request covers two bytes: 0x20 goes
    // with width 1, 0x1000 with width 2.
    cm_RequestSetFlags(g->id, offsetof(GebaeudeInst, flags), bit > 0xFF ? 2 : 1, bit, 0);
}

void aimItemAt(const ObjektInst* o, int32_t target)
{
    // Stores the target in the item by command. For kind 376 ob_ItemWornOff reads it back to clear
    // the building's flag, and ob_IsActiveItemOf compares it with the building asked about.
    cm_DeltaBegin(o, o->id);
    cm_DeltaAdd(4, 1, OBJ_ITEM_ZIEL, &target);
    cm_RequestApplyDelta();
}

// Raises the first n of the five attributes, shuffled, that are below 252.
int raiseOwn(Spieler* user, ObItemUse* use, int n)
{
    int32_t order[5] = {0, 1, 2, 3, 4};
    gm_Shuffle(5, order);
    // raised has room for two, so n must not exceed 2. The shuffled order holds each attribute
    // once, so two raises go to two different attributes.
    int raised[2] = {-1, -1}, count = 0;
    for (int i = 0; i < 5 && count < n; ++i)
        if (user->attribut[order[i]] < 252 && ch_RaiseTalent(user, order[i]))
            raised[count++] = order[i];
    if (local(user)) {
        cm_RequestRefreshWohnsitz(user->id);
        const int kind = int(use->object->prot);
        panel(user, use, 3441 + 2 * kind,
              {io_Id(TEXT_ATTRIBUTE + (raised[0] < 0 ? 0 : raised[0])),
               io_Id(TEXT_ATTRIBUTE + (raised[1] < 0 ? 0 : raised[1]))});
    }
    return 1;
}

// ---- The handlers -------------------------------------------------------------------

int useStopPamphlets(Spieler* user, ObItemUse*)
{
    HeSearch s{};
    const int32_t pairs[2] = {HE_KEY_TYPE, HE_PAMPHLET};
    for (HeEvent* e = he_FindFirstIn(&s, 1, pairs); e; e = he_FindNextIn(&s)) {
        // Data word 4 of the event holds a person id; only events naming the user are touched.
        if (he_DataWord(e, 4) != user->id)
            continue;
        msg_NotifyPamphlet8383(user->id, e->personId);
        // updateFields fills the record from the event first, so that changing runTime alone
        // leaves the other fields as they are. The run time becomes now, and the command's number
        // is kept in pendingCmd.
        HeUpdateFields f;
        if (he_CommandHooks.updateFields && he_CommandHooks.updateFields(he_Handle(e), &f)) {
            f.runTime = Jetzt;
            e->pendingCmd = cm_RequestSetHEFields(255, &f);
        }
    }
    return 1;
}

int useHalveFighterValue(Spieler* user, ObItemUse* use)
{
    GebaeudeInst* g = building(rowOf(user, use), user, use->target);
    if (!g)
        return 0;
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        Spieler* s = gm_SpielerAt(uint16_t(i));
        if (!s || gm_GebaeudeOfHandle(s->hArbeit) != g)
            continue;
        const uint8_t v = gm_GetU8(s, SP_WAFFEN_ABNUTZUNG);
        // Rounds up: 5 becomes 3 and 2 becomes 1. The values 0 and 1 stay as they are, and no
        // command is sent for them.
        const uint8_t half = uint8_t((v + 1) / 2);
        if (half == v)
            continue;
        cm_DeltaBegin(s, s->id);
        cm_DeltaAdd(1, 1, SP_WAFFEN_ABNUTZUNG, &half);
        cm_RequestApplyDelta();
    }
    return 1;
}

int raiseChild(Spieler* user, ObItemUse* use, int attribute)
{
    Spieler* child = firstPerson(rowOf(user, use), user, use);
    // A child already at 252 makes ch_RaiseTalent return 0, which ends the use without spending
    // the item.
    return child ? ch_RaiseTalent(child, attribute) : 0;
}
int useRaiseAttribute1(Spieler* u, ObItemUse* x) { return raiseChild(u, x, 1); }
int useRaiseAttribute3(Spieler* u, ObItemUse* x) { return raiseChild(u, x, 3); }
int useRaiseAttribute4(Spieler* u, ObItemUse* x) { return raiseChild(u, x, 4); }

int useWinAffection(Spieler* user, ObItemUse* use)
{
    Spieler* t = firstPerson(rowOf(user, use), user, use);
    if (!t)
        return 0;
    // A carried 709 doubles the gain from 25 to 50. Only the user's relation to the target is
    // requested.
    relation(user, t, stronger(user) ? 50 : 25);
    message(t, 4073, CAT_FRIEND, {person(user)});
    return 1;
}

int useRaiseOwnAttribute(Spieler* user, ObItemUse* use) { return raiseOwn(user, use, 1); }
int useRaiseTwoOwnAttributes(Spieler* user, ObItemUse* use) { return raiseOwn(user, use, 2); }

int useSowDiscord(Spieler* user, ObItemUse* use)
{
    const ObUseRow& row = rowOf(user, use);
    Spieler* a = firstPerson(row, user, use);
    // The second choice is not offered when the first was cancelled. Nothing has been sent by
    // then, so returning 0 leaves no half-done use.
    Spieler* b = a ? secondPerson(row, user, use, a) : nullptr;
    if (!a || !b)
        return 0;
    const int32_t v = stronger(user) ? -80 : -40;
    relation(a, b, v);
    relation(b, a, v);
    message(a, 4074, CAT_HOSTILE, {person(b)});
    message(b, 4075, CAT_HOSTILE, {person(a), person(a)});
    return 1;
}

int useSpreadSlander(Spieler* user, ObItemUse* use)
{
    Spieler* t = firstPerson(rowOf(user, use), user, use);
    if (!t)
        return 0;
    // The strides give the three walks different paths through the table. The target and the user
    // are excluded, and each pick must hold an office.
    const int strides[3] = {1, 7, 13};
    Spieler* three[3] = {};
    const int n = pickThree(strides, user, t, three, [](int, const Spieler* s) { return holdsOffice(s); });
    if (n == 0)
        return 0;
    const int32_t v = stronger(user) ? -40 : -20;
    for (int i = 0; i < n; ++i)
        relation(t, three[i], v);
    // The text takes three persons, so missing ones are filled by repetition: with one pick he
    // stands in all three places, with two the second stands twice.
    message(t, 4076, CAT_HOSTILE, {person(three[0]), person(n > 1 ? three[1] : three[0]), person(three[n - 1])});
    for (int i = 0; i < n; ++i)
        message(three[i], 4077, CAT_HOSTILE, {person(t)});
    panel(user, use, ob_FindItemDef(use->object->prot)->textId + 1,
          {person(three[0]), person(n > 1 ? three[1] : three[0]), person(three[n - 1])});
    return 1;
}

int useSetAgainst(Spieler* user, ObItemUse* use)
{
    const ObUseRow& row = rowOf(user, use);
    Spieler* a = firstPerson(row, user, use);
    Spieler* b = a ? secondPerson(row, user, use, a) : nullptr;
    if (!a || !b)
        return 0;
    // Unlike useSowDiscord, a fixed -25 in both directions; 709 makes no difference here.
    relation(a, b, -25);
    relation(b, a, -25);
    message(a, 4078, CAT_HOSTILE, {person(b)});
    message(b, 4078, CAT_HOSTILE, {person(a)});
    return 1;
}

int useCharm(Spieler* user, ObItemUse* use)
{
    const int strides[3] = {1, 7, 13};
    Spieler* three[3] = {};
    const uint8_t sex = user->geschlecht;
    // The first walk also asks for an office, the other two only for the opposite sex. Nobody
    // found at all means 0, and the item is kept.
    const int n = pickThree(strides, user, nullptr, three, [sex](int k, const Spieler* s) {
        return s->geschlecht != sex && (k > 0 || holdsOffice(s));
    });
    if (n == 0)
        return 0;
    for (int i = 0; i < n; ++i) {
        relation(user, three[i], 20);
        message(three[i], 4079, CAT_FRIEND, {person(user)});
    }
    panel(user, use, ob_FindItemDef(use->object->prot)->textId + 1,
          {person(three[0]), person(n > 1 ? three[1] : three[0]), person(three[n - 1])});
    return 1;
}

int useGainActionPoints(Spieler* user, ObItemUse*)
{
    cm_RequestAddAP(user->id, 2);
    return 1;
}

int useRaiseLifeMax(Spieler* user, ObItemUse* use)
{
    // ob_UseItem has already drawn the outcome. Success asks for a tenth more endLeben (200 gives
    // +20) and leaves the message to the standard text; failure shows 4080 instead. Both return 1,
    // so the item is spent either way.
    if (use->outcome == 1) {
        cm_RequestAddFloat(user->id, offsetof(Spieler, endLeben), user->endLeben * 0.1f);
    } else if (local(user)) {
        panel(user, use, 4080);
    }
    return 1;
}

void spoilEvent(const Spieler* user, const GebaeudeInst* g, int kind)
{
    // The building id goes to byte 0 and the item kind to byte 22; the bytes between stay 0.
    uint8_t d[24]{};
    const int32_t id = g->id;
    const uint16_t k = uint16_t(kind);
    std::memcpy(d, &id, 4);
    std::memcpy(d + 22, &k, 2);
    requestEvent(HE_SPOIL, user, 10, d, sizeof d);
}

int useInfectOwner(Spieler* user, ObItemUse* use)
{
    GebaeudeInst* g = building(rowOf(user, use), user, use->target);
    // 0xFFFF marks a building without owner. Such a building, or none chosen, ends the use before
    // an event is sent.
    Spieler* owner = g && g->besitzer != 0xFFFF ? gm_SpielerAt(g->besitzer) : nullptr;
    if (!owner)
        return 0;
    spoilEvent(user, g, 375);
    aimItemAt(use->object, g->id);
    // The protection is tested only when the user is not human. For a human user the test is
    // skipped and no random number is drawn for it.
    if (human(user) || !shielded(owner)) {
        int field = 0;
        float life = 0;
        gm_PickNeueFaehigkeit(owner, &field, &life);
    }
    message(owner, 4081, CAT_HOSTILE, {person(owner)});
    return 1;
}

int useSpoilBuilding(Spieler* user, ObItemUse* use)
{
    GebaeudeInst* g = building(rowOf(user, use), user, use->target);
    if (!g)
        return 0;
    spoilEvent(user, g, 376);
    uint8_t d[4];
    const int32_t id = g->id;
    std::memcpy(d, &id, 4);
    requestEvent(HE_WORKERS_LEAVE, user, 1, d, sizeof d);
    // The target has to be stored along with the flag 0x20 set below, because ob_ItemWornOff finds
    // the building to clear through the item alone.
    aimItemAt(use->object, g->id);
    setBuildingFlag(g, 0x20);
    // Here an ownerless building is accepted, unlike in useInfectOwner; just the message is left
    // out.
    if (g->besitzer != 0xFFFF)
        message(gm_SpielerAt(g->besitzer), 4082, CAT_HOSTILE, {IoArg(static_cast<const GebaeudeInst*>(g))});
    return 1;
}

int drainTarget(Spieler* user, ObItemUse* use, int a1, int a2, float c1, float c2, int32_t hours, int text)
{
    Spieler* t = firstPerson(rowOf(user, use), user, use);
    if (!t)
        return 0;
    // Two attributes change by their own factors for the given hours. useDrainAttributes04 takes a
    // sixth from attribute 0 and a third from attribute 4 for 24 hours.
    attributeEvent(t, a1, a2, c1, c2, hours);
    message(t, text, CAT_HOSTILE, {person(t)});
    return 1;
}

int useDrainAttributes32(Spieler* user, ObItemUse* use)
{
    return drainTarget(user, use, 3, 2, -1.0f / 6.0f, -1.0f / 6.0f, 24, 4088);
}

int useNothing(Spieler*, ObItemUse*)
{
    return 1;
}

int useDrainAttributes04(Spieler* user, ObItemUse* use)
{
    return drainTarget(user, use, 0, 4, -1.0f / 6.0f, -1.0f / 3.0f, 24, 4086);
}

int useCureIllness(Spieler* user, ObItemUse*)
{
    // krankheit packs nine bit fields, and clears names the part of each that is taken away. With
    // 0x25 the first field matches and the mask 0x7 leaves 0x20, so the second field is untouched:
    // one use treats one field.
    static const uint32_t fields[9] = {0xf, 0xf0, 0xf00, 0x3000, 0x1c000, 0xe0000, 0x700000, 0x1800000, 0x1e000000};
    static const uint32_t clears[9] = {0x7, 0x30, 0x300, 0x1000, 0xc000, 0x20000, 0x100000, 0x800000, 0x6000000};
    for (int i = 0; i < 9; ++i)
        if (user->krankheit & fields[i]) {
            cm_RequestSetFlags(user->id, offsetof(Spieler, krankheit), 4, 0, clears[i]);
            break;
        }
    return 1;
}

int useBefriend(Spieler* user, ObItemUse* use)
{
    Spieler* t = firstPerson(rowOf(user, use), user, use);
    if (!t)
        return 0;
    relation(user, t, 25);
    message(t, 4090, CAT_FRIEND, {person(user)});
    panel(user, use, ob_FindItemDef(use->object->prot)->textId + 1, {person(t)});
    return 1;
}

int frame(Spieler* user, ObItemUse* use, int crimes, int text)
{
    Spieler* t = firstPerson(rowOf(user, use), user, use);
    if (!t)
        return 0;
    int laws[MAX_LAWS];
    // The hook fills at most MAX_LAWS entries and returns their number, which must be above 0
    // since it divides the draw below.
    const int n = ob_UseHooks.yesNoLaws ? ob_UseHooks.yesNoLaws(laws, MAX_LAWS) : 0;
    if (n <= 0) {
        message(t, 4094, CAT_LAW, {person(t)});
        return 0;
    }
    if (stronger(user))
        crimes *= 2;
    for (int i = 0; i < crimes; ++i) {
        // The draw is made unsigned first, as a negative remainder would index before the array.
        // Laws are drawn with replacement, so one law can come up twice.
        const int law = laws[unsigned(rnd_Draw()) % unsigned(n)];
        if (pol_TownHooks.commitStraftat)
            pol_TownHooks.commitStraftat(law, 1, t->id, user->id, homeOf(user));
    }
    message(t, text, CAT_HOSTILE, {person(t)});
    panel(user, use, ob_FindItemDef(use->object->prot)->textId + 1, {person(t)});
    return 1;
}

int useFrameForCrime(Spieler* user, ObItemUse* use)
{
    return frame(user, use, 1, 4094);
}

int useFrameForCrimes(Spieler* user, ObItemUse* use)
{
    return frame(user, use, 2, 4095);
}

int useWeakenAttribute3(Spieler* user, ObItemUse* use)
{
    Spieler* t = firstPerson(rowOf(user, use), user, use);
    if (!t)
        return 0;
    // Only attribute 3 is weakened, by 0.35 for 48 hours; the second pair is given a change of 0.
    attributeEvent(t, 3, 5, -0.35f, 0.0f, 48);
    message(t, 4091, CAT_HOSTILE, {person(t)});
    panel(user, use, ob_FindItemDef(use->object->prot)->textId + 1, {person(t)});
    return 1;
}

int useStimulant(Spieler* user, ObItemUse*)
{
    // Two events, as one carries just two attributes: 0 and 4 gain a sixth, 3 and 2 lose a sixth,
    // both for 24 hours.
    attributeEvent(user, 0, 4, 1.0f / 6.0f, 1.0f / 6.0f, 24);
    attributeEvent(user, 3, 2, -1.0f / 6.0f, -1.0f / 6.0f, 24);
    return 1;
}

int markBuilding(Spieler* user, ObItemUse* use, uint32_t bit)
{
    GebaeudeInst* g = building(rowOf(user, use), user, use->target);
    if (!g)
        return 0;
    // Sends only the flag. The item's target is not stored, so the item keeps no link to the
    // building.
    setBuildingFlag(g, bit);
    return 1;
}
int useMarkBuilding4096(Spieler* u, ObItemUse* x) { return markBuilding(u, x, 0x1000); }
int useMarkBuilding8192(Spieler* u, ObItemUse* x) { return markBuilding(u, x, 0x2000); }

int flagPerson(Spieler* user, ObItemUse* use, uint32_t bit, int text)
{
    Spieler* t = firstPerson(rowOf(user, use), user, use);
    if (!t)
        return 0;
    setPersonFlag(t, bit);
    // Text 0 means no panel of its own; told then stays 0 and ob_UseItem shows the item's standard
    // text.
    if (text)
        panel(user, use, text, {person(t)});
    return 1;
}
int useSetPersonFlag400000(Spieler* u, ObItemUse* x)
{
    return flagPerson(u, x, 0x400000, ob_FindItemDef(x->object->prot)->textId + 1);
}
int useSetPersonFlag100000(Spieler* u, ObItemUse* x) { return flagPerson(u, x, 0x100000, 0); }
int useSetPersonFlag200000(Spieler* u, ObItemUse* x) { return flagPerson(u, x, 0x200000, 4263); }

int useDrainActionPoints(Spieler* user, ObItemUse* use)
{
    Spieler* t = firstPerson(rowOf(user, use), user, use);
    if (!t)
        return 0;
    // The event runs on the target, not on the user, and carries no data.
    requestEvent(HE_DRAIN_AP, t, 1);
    panel(user, use, ob_FindItemDef(use->object->prot)->textId + 1, {person(t)});
    return 1;
}

int useFortune(Spieler* user, ObItemUse*)
{
    requestEvent(HE_FORTUNE, user, 1);
    return 1;
}

int useLowerAttribute(Spieler* user, ObItemUse* use)
{
    Spieler* t = firstPerson(rowOf(user, use), user, use);
    if (!t)
        return 0;
    int32_t order[5] = {0, 1, 2, 3, 4};
    gm_Shuffle(5, order);
    for (int i = 0; i < 5; ++i) {
        const int a = order[i];
        // Only attributes above 21 qualify, so the result stays at 1 or more: 22 becomes 1. If
        // none of the five qualifies, the function still returns 1 and the item is spent.
        if (t->attribut[a] <= 21)
            continue;
        cm_RequestAddTalent(t->id, a, -21);
        message(t, 4106, CAT_HOSTILE, {io_Id(TEXT_ATTRIBUTE + a)});
        panel(user, use, 4249, {person(t), io_Id(TEXT_ATTRIBUTE + a)});
        break;
    }
    return 1;
}

int useHarmBuildingStaff(Spieler* user, ObItemUse* use)
{
    const ObUseRow& row = rowOf(user, use);
    // The use record's roles are swapped here: target2 names the building and target the person
    // set against its owner. A computer user must fill them that way round.
    GebaeudeInst* g = building(row, user, use->target2);
    Spieler* owner = g && g->besitzer != 0xFFFF ? gm_SpielerAt(g->besitzer) : nullptr;
    if (!owner)
        return 0;
    Spieler* chosen = nullptr;
    if (local(user)) {
        // A filter of its own instead of the row's picker, because that one describes the
        // building. The owner is excluded, and compared again below for both kinds of user.
        PersonFilter f = personFilter(OB_PICK_P0, user);
        f.options = 3;
        f.excluded[0] = owner->index;
        chosen = choose(f, 156);
    } else {
        chosen = gm_GetSpieler(use->target);
    }
    if (!chosen || chosen == owner)
        return 0;
    relation(chosen, owner, -(20 + rnd_Int(32)));
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        Spieler* s = gm_SpielerAt(uint16_t(i));
        // Hits persons of art 0 whose workplace is this building.
        if (!s || s->art != 0 || gm_GebaeudeOfHandle(s->hArbeit) != g)
            continue;
        // Between 10 and 30 percent of endLeben, drawn per person: with 200 that is 20 to 60. A
        // loss that rounds down to 0 is not applied.
        const int32_t loss = int32_t((rnd_Float() * 0.2f + 0.1f) * s->endLeben);
        if (loss > 0)
            gm_AddLeben(s->index, -loss);
    }
    const IoArg b(static_cast<const GebaeudeInst*>(g));
    message(chosen, 4107, CAT_HOSTILE, {person(owner), person(owner), b});
    panel(user, use, 4251, {person(chosen), person(owner), b});
    return 1;
}

int useDestroyStock(Spieler* user, ObItemUse* use)
{
    GebaeudeInst* g = building(rowOf(user, use), user, use->target);
    if (!g)
        return 0;
    // Goods lie as children of the store object, and the sale names the store's id as the holder.
    // Without a store the loop is empty, but the use still counts.
    ObjektInst* store = gm_FindInBaum(gm_FirstObjekt(g), ROOM_STORE);
    for (ObjektInst* o = store ? gm_FirstChild(store) : nullptr; o; o = gm_ObjektOfHandle(o->hNext)) {
        // A single piece is spared.
        if (o->menge <= 1)
            continue;
        int32_t n = 1;
        // The test and the amount use separate draws of 10 to 30 percent. For 100 pieces n is 10
        // to 30. For 5 the test can pass and the second draw still round down to 0, so n is
        // checked again before the command.
        if (int32_t((rnd_Float() * 0.2f + 0.1f) * float(o->menge)) > 0)
            n = int32_t((rnd_Float() * 0.2f + 0.1f) * float(o->menge));
        if (n > 0)
            cm_RequestSellObjekt(-1, store->id, o->prot, n, int(init_StadtIndex), 0);
    }
    Spieler* owner = g->besitzer != 0xFFFF ? gm_SpielerAt(g->besitzer) : nullptr;
    const IoArg b(static_cast<const GebaeudeInst*>(g));
    message(owner, 4108, CAT_HOSTILE, {b});
    panel(user, use, 4253, {person(owner), b});
    return 1;
}

int useHurtTarget(Spieler* user, ObItemUse* use)
{
    Spieler* t = firstPerson(rowOf(user, use), user, use);
    if (!t)
        return 0;
    static const int strides[16] = {1, 5, 7, 11, 13, 17, 19, 23, 745, 749, 751, 755, 757, 761, 763, 767};
    // One stride is drawn for a single walk that collects up to three office holders. There is no
    // test for an earlier pick: a stride without a common factor with GM_MAX_SPIELER meets no slot
    // twice in that many steps.
    const int stride = strides[rnd_Int(16)];
    int slot = rnd_Int(GM_MAX_SPIELER);
    Spieler* three[3] = {};
    int n = 0;
    for (int step = 0; step < GM_MAX_SPIELER && n < 3; ++step, slot = (slot + stride) % GM_MAX_SPIELER) {
        Spieler* s = gm_SpielerAt(uint16_t(slot));
        if (s && s != user && s != t && holdsOffice(s))
            three[n++] = s;
    }
    if (n == 0)
        return 0;
    for (int i = 0; i < n; ++i)
        relation(t, three[i], 20 + rnd_Int(32));
    gm_AddLeben(t->index, -(50 + rnd_Int(64)));
    Spieler* a = three[0];
    // With fewer than three finds the names repeat to fill the texts. The messages further down
    // test n, so that a repeated person is not written to again.
    Spieler* b = n > 1 ? three[1] : three[0];
    Spieler* c = three[n - 1];
    message(t, 4109, CAT_HOSTILE, {person(a), person(b), person(c)});
    message(a, 4110, CAT_HOSTILE, {person(b), person(c)});
    if (n > 1)
        message(b, 4111, CAT_HOSTILE, {person(a), person(c)});
    if (n > 2)
        message(c, 4111, CAT_HOSTILE, {person(a), person(b)});
    panel(user, use, 4257, {person(t), person(a), person(b), person(c)});
    return 1;
}

int useSpendActionPoints(Spieler* user, ObItemUse*)
{
    // Checked before the request, so the cost of 3 is not asked for when fewer points are there.
    // Returning 0 keeps the item, and a local user is told why.
    if (gm_GetI32(user, SP_AKTIONSPUNKTE) < 3) {
        if (local(user))
            hud_MessageBox(TEXT_NO_AP, 0, {3});
        return 0;
    }
    cm_RequestAddAP(user->id, -3);
    return 1;
}

int useForceAbsence(Spieler* user, ObItemUse* use)
{
    Spieler* t = firstPerson(rowOf(user, use), user, use);
    if (!t)
        return 0;
    // A shielded target stays, but the panel and the return value are the same, so the item is
    // spent and the user does not learn of the protection.
    if (!shielded(t))
        cm_RequestAddAbwesenheit(t->id, 1, 0);
    panel(user, use, 4265, {person(t)});
    return 1;
}

}  // namespace

// The rows tie an item kind to its picker, prompts and handler. Handlers read picker and prompts
// through rowOf, so an entry has no effect unless the handler asks for a target. Too few rows for
// OB_USE_HANDLERS would leave zeroed ones with a null handler at the end.
const ObUseRow ob_UseRows[OB_USE_HANDLERS] = {
    {348, OB_PICK_NONE, 0, 0, "ob_UseStopPamphlets", useStopPamphlets},
    {353, OB_PICK_MOWN, 155, 0, "ob_UseHalveFighterValue", useHalveFighterValue},
    {354, OB_PICK_CHILD, 157, 0, "ob_UseRaiseAttribute1", useRaiseAttribute1},
    {355, OB_PICK_CHILD, 157, 0, "ob_UseRaiseAttribute3", useRaiseAttribute3},
    {356, OB_PICK_CHILD, 157, 0, "ob_UseRaiseAttribute4", useRaiseAttribute4},
    {359, OB_PICK_POPP, 156, 0, "ob_UseWinAffection", useWinAffection},
    {360, OB_PICK_NONE, 0, 0, "ob_UseRaiseOwnAttribute", useRaiseOwnAttribute},
    {361, OB_PICK_P0, 156, 158, "ob_UseSowDiscord", useSowDiscord},
    {362, OB_PICK_P0, 156, 0, "ob_UseSpreadSlander", useSpreadSlander},
    {364, OB_PICK_NONE, 0, 0, "ob_UseRaiseTwoOwnAttributes", useRaiseTwoOwnAttributes},
    {365, OB_PICK_P0, 156, 158, "ob_UseSetAgainst", useSetAgainst},
    {368, OB_PICK_NONE, 0, 0, "ob_UseCharm", useCharm},
    {371, OB_PICK_NONE, 0, 0, "ob_UseGainActionPoints", useGainActionPoints},
    {373, OB_PICK_NONE, 0, 0, "ob_UseRaiseLifeMax", useRaiseLifeMax},
    {375, OB_PICK_MRES, 154, 0, "ob_UseInfectOwner", useInfectOwner},
    {376, OB_PICK_MFOREIGN, 155, 0, "ob_UseSpoilBuilding", useSpoilBuilding},
    {379, OB_PICK_P0, 156, 0, "ob_UseDrainAttributes32", useDrainAttributes32},
    {380, OB_PICK_NONE, 0, 0, "ob_UseNothing", useNothing},
    {381, OB_PICK_P0, 156, 0, "ob_UseDrainAttributes04", useDrainAttributes04},
    {382, OB_PICK_NONE, 0, 0, "ob_UseCureIllness", useCureIllness},
    {553, OB_PICK_PSAME, 156, 0, "ob_UseBefriend", useBefriend},
    {555, OB_PICK_P1, 156, 0, "ob_UseFrameForCrime", useFrameForCrime},
    {556, OB_PICK_P0, 156, 0, "ob_UseWeakenAttribute3", useWeakenAttribute3},
    {557, OB_PICK_P1, 156, 0, "ob_UseFrameForCrimes", useFrameForCrimes},
    {663, OB_PICK_NONE, 0, 0, "ob_UseStimulant", useStimulant},
    {664, OB_PICK_MOWN3, 0, 0, "ob_UseMarkBuilding4096", useMarkBuilding4096},
    {666, OB_PICK_P1, 156, 0, "ob_UseSetPersonFlag400000", useSetPersonFlag400000},
    {668, OB_PICK_P1, 156, 0, "ob_UseDrainActionPoints", useDrainActionPoints},
    {690, OB_PICK_MOWN2, -1, 0, "ob_UseMarkBuilding8192", useMarkBuilding8192},
    {695, OB_PICK_NONE, 0, 0, "ob_UseFortune", useFortune},
    {696, OB_PICK_P0, 156, 0, "ob_UseSetPersonFlag100000", useSetPersonFlag100000},
    {699, OB_PICK_P0, 156, 0, "ob_UseLowerAttribute", useLowerAttribute},
    {700, OB_PICK_MFOREIGN, -1, 0, "ob_UseHarmBuildingStaff", useHarmBuildingStaff},
    {701, OB_PICK_MFOREIGN, -1, 0, "ob_UseDestroyStock", useDestroyStock},
    {703, OB_PICK_P0, 156, 0, "ob_UseHurtTarget", useHurtTarget},
    {705, OB_PICK_NONE, 0, 0, "ob_UseSpendActionPoints", useSpendActionPoints},
    {706, OB_PICK_P0, 156, 0, "ob_UseSetPersonFlag200000", useSetPersonFlag200000},
    {707, OB_PICK_P0, 156, 0, "ob_UseForceAbsence", useForceAbsence},
};

// Null means the kind has no handler. ob_UseItem takes that as a successful use with the common
// steps only.
const ObUseRow* ob_FindUseRow(int kind)
{
    for (const ObUseRow& r : ob_UseRows)
        if (r.kind == kind)
            return &r;
    return nullptr;
}

int ch_RaiseTalent(const Spieler* p, int attribute)
{
    if (!p || attribute < 0 || attribute >= 5)
        return 0;
    const int v = p->attribut[attribute];
    if (v >= 252)
        return 0;
    // r is the share of room left below 252: 1 at value 0, 0.5 at 126. It scales the step and sets
    // how widely it spreads, so high attributes rise slowly. At 0 the step is about 9 to 43, at
    // 126 about 11 to 22, at 251 it is 1.
    const float r = float(252 - v) * 0.003968254f;
    const float d = r * 0.6f + 0.2f;
    int step = int(r * ((rnd_Float() * d + (1.0f - d)) * 42.0f) + 1.0f);
    // Cuts the step at the ceiling: 250 with a step of 3 rises by 2.
    if (v + step > 252)
        step = 252 - v;
    if (step > 0)
        cm_RequestAddTalent(p->id, attribute, step);
    return 1;
}

void ob_ShowUseResult(const char* text)
{
    // The text is stored and counted before the test for a frame hook, so ob_LastUseResult works
    // without a screen too. The copy also outlives the caller's buffer.
    std::snprintf(s_lastResult, sizeof s_lastResult, "%s", text ? text : "");
    ++s_results;
    if (!hud_Hooks.frame)
        return;
    const int32_t form = d2_LoadForm(0, 0, "panel\\useobj");
    if (form < 1)
        return;
    d2_CenterForm(form);
    // The text goes into the form's window 1, or window 0 if there is no window 1.
    const int32_t w = d2_GetFormWindow(form, 1) >= 0 ? d2_GetFormWindow(form, 1) : d2_GetFormWindow(form, 0);
    io_TextIn(w, "%s", {IoArg(static_cast<const char*>(s_lastResult))});
    {
        // The inner block ends this scope before the form is closed.
        const HudLoopScope leaving(&s_resultLoop);
        // The click that opened the panel is not its own.
        bool first = true;
        // Runs frames until the hook says stop or a click comes. The first frame's clicks are
        // ignored, since the click that confirmed the use may still be set.
        while (hud_Hooks.frame(&s_resultLoop, kResultFlags)) {
            if (!first && (in_Mouse.rclick || d2_ClickedObject || in_Mouse.lclick))
                break;
            first = false;
        }
    }
    d2_CloseForm(form);
}

const char* ob_LastUseResult()
{
    return s_lastResult;
}

int ob_UseResultCount()
{
    return s_results;
}

void ob_ClearLastUseResult()
{
    // Text and count are reset together, so a count of 0 means no result since this call.
    s_lastResult[0] = 0;
    s_results = 0;
}

int ob_UseItem(Spieler* person, ObItemUse* use)
{
    if (!person)
        return OB_USE_NO_PERSON;
    if (!use)
        return OB_USE_NO_RECORD;
    if (!use->object)
        return OB_USE_NO_OBJECT;
    const ObItemDef* def = ob_FindCarriedItemDef(use->object->prot);
    if (!def)
        return OB_USE_NO_ITEM;
    // Refused while the person still has this item's effect, before a number is drawn or a command
    // sent.
    if (def->effectBit && (gm_GetU32(person, SP_ITEM_EFFEKTE) & def->effectBit))
        return OB_USE_EFFECT_HELD;
    use->told = 0;
    use->outcome = 1;
    // Drawn before the handler runs, which reads it: about one use in three of 373 succeeds. Other
    // kinds keep the outcome 1.
    if (def->kind == 373)
        use->outcome = rnd_Float() >= 0.66f ? 1 : 0;
    const ObUseRow* row = ob_FindUseRow(int(def->kind));
    const int result = row ? row->handler(person, use) : 1;
    // A result of 0 covers a cancelled choice or an unmet condition. Everything that spends the
    // item lies below this line, so handlers must return 0 before sending commands.
    if (result == 0)
        return 0;
    if (ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(FT_ITEM_USED, nullptr, 0, int32_t(def->kind));
    if (def->effectBit)
        cm_RequestSetFlags(person->id, SP_ITEM_EFFEKTE, 4, def->effectBit, 0);
    ObjektInst* o = use->object;
    // A lasting item is not taken away now: it is marked active with its full duration as the rest
    // and the current time, and ob_ItemWornOff deals with the unit later. An item without duration
    // loses one unit at once.
    if (def->duration > 0) {
        const int32_t rest = def->duration, active = 1;
        const uint8_t marker = 1;
        cm_DeltaBegin(o, o->id);
        cm_DeltaAdd(4, 1, OBJ_ITEM_REST, &rest);
        cm_DeltaAdd(1, 1, OBJ_ITEM_MARKE, &marker);
        cm_DeltaAdd(4, 1, OBJ_ITEM_AKTIV, &active);
        cm_DeltaAdd(1, int(sizeof(GameTime)), OBJ_ITEM_ZEIT, &Jetzt);
        cm_RequestApplyDelta();
    } else {
        cm_RequestSellObjekt(-1, person->id, o->prot, 1, int(init_StadtIndex), 0);
    }
    // A negative crime means that using the item is no offence.
    if (def->crime >= 0 && pol_TownHooks.commitStraftat)
        pol_TownHooks.commitStraftat(def->crime, 1, person->id, -1, homeOf(person));
    // The standard text is the one after the item's own, textId + 1. It appears only if the
    // handler has shown no panel itself.
    if (local(person) && !use->told) {
        char inner[400], text[512];
        inner[0] = text[0] = 0;
        io_FormatText(inner, sizeof inner, int(def->textId) + 1);
        io_FormatText(text, sizeof text, TEXT_RESULT, {IoArg(static_cast<const char*>(inner))});
        ob_ShowUseResult(text);
    }
    return result;
}
