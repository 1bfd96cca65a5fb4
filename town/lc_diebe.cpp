// The thieves' den: the owner's orders (burglary, spying, attack, pickpocketing,
// kidnapping), the spy reports, the den's prisoner (ransom, release) and the escape.
#include <cstddef>
#include <cstdio>

#include "base/error.h"
#include "base/random.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_place.h"
#include "events/core/he_pool.h"
#include "events/core/he_protection.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "hud/hud_box.h"
#include "hud/hud_checks.h"
#include "hud/io_text.h"
#include "sound/game/snd_voice.h"
#include "town/lc_civic.h"
#include "town/lc_civic_form.h"
#include "town/lc_contacts.h"
#include "town/lc_dispatch.h"
#include "town/lc_handlers.h"
#include "town/lc_screen_hooks.h"
#include "town/map_townmap.h"
#include "town/sv_camera.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "town/sv_person_bar.h"
#include "world/cm_delta.h"
#include "world/cm_figure.h"
#include "world/cm_goods.h"
#include "world/cm_building.h"
#include "world/cm_events.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "world/gm_gebaeude.h"
#include "world/gm_looks.h"
#include "world/gm_objekt.h"
#include "world/gm_person_filter.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_civic_hooks.h"
#include "world/hooks/pol_town_hooks.h"

namespace {

// Spy reports are objects of kReportProt kept below a building; lc_SpyLoad counts them and
// lc_Informationen lists them. kGuardCategory only narrows the choice of targets in
// lc_GebSpionage.
constexpr int kReportProt = 202, kGuardCategory = 19;
// These numbers are both the type of a request and the search key for the running event, so the
// two uses must stay equal. kKidnapped is only searched for here, with the den's id as its value.
constexpr int kKidnap = 60, kKidnapped = 61, kRansom = 62, kBurglary = 63, kSpying = 64, kAttack = 73,
              kPickpocket = 97;
// Bits of sv_LocationRights, tested anew in each frame of the contact loops.
constexpr int32_t kRights = 0x200, kOwnerRights = 0x400;
constexpr int kTextKidnapCaption = 6584, kTextKidnapAsk = 6585, kTextAbsent = 6586, kTextRansomOffer = 6596,
              kTextDemanded = 6597, kTextReleased = 6598, kTextKept = 6599, kTextRansomRuns = 6601,
              kTextBurglaryCaption = 6626, kTextBurglaryAsk = 6628, kTextAttackAsk = 6638,
              kTextPickpocket = 6640, kTextSpyCaption = 6646, kTextSpyAsk = 6647, kTextSpyLoad = 6650,
              kTextReports = 6651, kTextReportLine = 6652, kTextDeleteReport = 7078, kTextEscapeAsk = 16363,
              kTextEscaped = 16364, kTextCaught = 16365, kTextEscapedOwner = 16366, kTextCaughtOwner = 16367;
constexpr int kTextNobody = 6625, kTextTooSmall = 6627, kTextBusy = 6587, kTextNoPrisoner = 6600,
              kTextAttackCaption = 6637;
// Only the addresses matter: each one identifies its loop to lc_Frame and HudLoopScope, so two
// loops must not share a variable.
const char s_hauptLoop = 0, s_lagerLoop = 0, s_trainLoop = 0, s_cellLoop = 0, s_ppLoop = 0,
           s_infoLoop = 0, s_ransomLoop = 0;
// The target callbacks receive just the picked building or person, so the den giving the order is
// left here before the choice starts. It stays set afterwards, and the callbacks refuse to work
// while it is null.
GebaeudeInst* s_den = nullptr;

// The spied building of a report (the first word of its value area).
int32_t spied(const ObjektInst* report)
{
    return gm_GetI32(report, int(offsetof(ObjektInst, wert)));
}
int level(const GebaeudeInst* g)
{
    // A missing building or prototype counts as level 0. That hides the attack contact and the
    // sword, and makes the spying limit 0, so that every spying order is refused.
    const GebaeudeProt* p = g ? gm_GebProt(g->prot) : nullptr;
    return p ? p->stufe : 0;
}
void unwind(int levels)
{
    if (hud_TurnHooks.unwind)
        hud_TurnHooks.unwind(levels);
}
void workerComment()
{
    snd_WorkerCommand();
}
Spieler* ownerOf(const GebaeudeInst* g)
{
    // 0xFFFF in besitzer marks a building without owner and must not be used as a table index.
    return g && g->besitzer != 0xFFFF ? gm_SpielerAt(g->besitzer) : nullptr;
}
// A request of the den's orders with up to max ticked persons as participants; 0 when
// nobody is ticked (the message shown, nothing sent).
int orderRequest(HeRequest* r, int type, int32_t person, int32_t value, int max)
{
    *r = HeRequest{};
    // The record is completely filled before the ticks are counted, so a caller must test the
    // result for more than 0 before sending. It then adds its own words to data. Every place in
    // extra is set to -1 first, so places beyond the ticked persons read as none.
    r->type = uint8_t(type);
    r->personId = person;
    r->value = value;
    r->flags = 1;
    r->dueTime = Jetzt;
    for (int32_t& e : r->extra)
        e = -1;
    const int n = lc_TickedPersons(r->extra, max, nullptr);
    if (n == 0)
        hud_MessageBox(kTextNobody, 0);
    return n;
}
void setPrisoner(GebaeudeInst* den, int32_t id)
{
    // The field is changed through a delta command rather than written into the record here. An id
    // of -1 empties the cell, which is the value lc_DenPrisoner's callers test for.
    cm_DeltaBegin(den, den->id);
    cm_DeltaAdd(4, 1, GEB_GEFANGENER, &id);
    cm_RequestApplyDelta();
}
HeEvent* kidnappedEvent(const GebaeudeInst* den, int32_t victim)
{
    HeSearch search{};
    const int32_t key[4] = {HE_KEY_TYPE, kKidnapped, HE_KEY_VALUE, den->id};
    // Both key pairs must match, type and den. A victim of -1 accepts the first event found, while
    // another id walks on until the person fits.
    for (HeEvent* e = he_FindFirstIn(&search, 2, key); e; e = he_FindNextIn(&search))
        if (victim == -1 || e->personId == victim)
            return e;
    return nullptr;
}
// The den's prisoner as a person; a field naming a free slot is logged and null.
Spieler* prisonerOf(const GebaeudeInst* den)
{
    const int32_t id = lc_DenPrisoner(den);
    if (id == -1)
        return nullptr;
    // The field can still hold an id whose person no longer exists. Callers then see an empty
    // cell, and the log keeps both ids.
    Spieler* p = gm_GetSpieler(id);
    if (!p) {
        char text[96];
        std::snprintf(text, sizeof text, "thieves' den %d: prisoner %d is no person: skipped", int(den->id), int(id));
        err_LogText(text);
    }
    return p;
}

PersonFilter buildingFilter(std::initializer_list<int> categories, int mode)
{
    PersonFilter f{};
    // Categories are spread over two 32-bit masks: 31 sets bit 31 of the low one, 32 sets bit 0 of
    // the high one. The unsigned 1u is needed for bit 31.
    for (const int c : categories)
        (c < 32 ? f.categoryMask : f.categoryMaskHigh) |= 1u << (c % 32);
    f.occupancy = mode;
    f.frameGraphic = 1831;
    return f;
}

// A building under paid protection is refused with its note.
bool protectedNote(const GebaeudeInst* t)
{
    // True means the order may go on; false means the refusal has already been shown, so the
    // caller just returns 0.
    if (he_HasNoProtectionMsg(t))
        return true;
    hud_MessageBox(HE_TEXT_PROTECTED, 0, {io_Person(t->besitzer), t});
    return false;
}

}  // namespace

// The checks run from silent refusals over those with a note to the question, so the player is
// asked only about a target that can be taken. A 0 means no order came about. Once the question is
// answered with yes the result is 1, even if nobody was ticked and nothing was sent.
int lc_EinbruchTarget(void* result, void*)
{
    GebaeudeInst* t = static_cast<GebaeudeInst*>(result);
    Spieler* me = lc_Me();
    if (!t || !me || !s_den || !protectedNote(t))
        return 0;
    // The spied or robbed house is measured against the den itself, so the den's prototype decides
    // which targets are refused as kTextTooSmall.
    if (!gm_PasstGroesse(s_den, t)) {
        hud_MessageBox(kTextTooSmall, 0);
        return 0;
    }
    if (!lc_AskForm("locations\\diebeszelme\\diebeszelme_einbruch", kTextBurglaryAsk, {io_Person(t->besitzer), t}))
        return 0;
    HeRequest r;
    if (orderRequest(&r, kBurglary, me->id, 0, 8) > 0) {
        // Word 0 is the target and word 1 the den, the same layout as for spying and attack.
        // lc_SpyLoad and lc_AngriffTarget read word 0 back from running events, so the order must
        // not change.
        lc_PutI32(r.data + 0, t->id);
        lc_PutI32(r.data + 4, s_den->id);
        lc_SendRequest(r);
        workerComment();
    }
    // The ticks may be cleared only now, since orderRequest has read them to fill the
    // participants.
    sv_ClearSelection();
    unwind(1);
    return 1;
}

int lc_SpionageTarget(void* result, void*)
{
    GebaeudeInst* t = static_cast<GebaeudeInst*>(result);
    Spieler* me = lc_Me();
    if (!t || !me || !s_den || t->besitzer == 0xFFFF || !protectedNote(t))
        return 0;
    const int load = lc_SpyLoad(s_den, t, me->id);
    // Each level allows two targets. A den of level 2 accepts an order at load 3 and refuses it at
    // load 4. The load leaves out a report about this very target, so renewing it does not use up
    // a further place.
    if (load >= 2 * level(s_den)) {
        hud_MessageBox(kTextSpyLoad, 0, {load, s_den});
        return 0;
    }
    if (!lc_AskForm("locations\\diebeszelme\\diebeszelme_spionage", kTextSpyAsk, {io_Person(t->besitzer), t}))
        return 0;
    HeRequest r;
    if (orderRequest(&r, kSpying, me->id, 0, 8) > 0) {
        lc_PutI32(r.data + 0, t->id);
        lc_PutI32(r.data + 4, s_den->id);
        lc_SendRequest(r);
        workerComment();
    }
    // The ticks remain set here; pick clears them after map_PickTarget has returned.
    unwind(1);
    return 1;
}

int lc_AngriffTarget(void* result, void*)
{
    GebaeudeInst* t = static_cast<GebaeudeInst*>(result);
    // The attack runs in the name of the den's owner, not of the player at this machine, so a den
    // without owner cannot order one.
    const Spieler* owner = ownerOf(s_den);
    if (!t || !owner || !lc_AskForm("locations\\diebeszelme\\taschendiebstahl", kTextAttackAsk, {io_Person(t->besitzer), t}))
        return 0;
    // An attack by this owner from this den on the same target may be under way already. The
    // ticked persons then join that event instead of starting a second one, which is why the
    // search compares type, den, owner and target.
    HeSearch search{};
    const int32_t key[4] = {HE_KEY_TYPE, kAttack, HE_KEY_VALUE, s_den->id};
    HeEvent* running = nullptr;
    for (HeEvent* e = he_FindFirstIn(&search, 2, key); e && !running; e = he_FindNextIn(&search))
        if (e->personId == owner->id && he_DataWord(e, 0) == t->id)
            running = e;
    if (running) {
        // Joining goes by table index and has no limit of eight here, unlike a new request, which
        // takes at most eight person ids.
        for (int i = 0; i < GM_MAX_SPIELER && i < SV_PERSON_MARKS; ++i)
            if (sv_Selected[i] && SpielerTab[i].index != GM_NO_SPIELER)
                sv_ChangePlayerHE(s_den, nullptr, i, running);
    } else {
        HeRequest r;
        if (orderRequest(&r, kAttack, owner->id, s_den->id, 8) > 0) {
            lc_PutI32(r.data + 0, t->id);
            lc_PutI32(r.data + 4, s_den->id);
            lc_SendRequest(r);
            workerComment();
        }
    }
    unwind(2);
    return 1;
}

int lc_EntfuehrungTarget(Spieler* victim)
{
    Spieler* me = lc_Me();
    // The three points checked here are the ones named in the question and deducted in
    // lc_SendEntfuehrung; change all three places together.
    if (!victim || !me || !s_den || !hud_CheckActionPoints(me, 3))
        return 0;
    // Members of the same household cannot be kidnapped. A home of 0 means none and is excluded
    // first, otherwise two homeless people would count as living together.
    if (victim->hWohnung != 0 && victim->hWohnung == me->hWohnung)
        return 0;
    if (victim->abwesend > 0) {
        hud_MessageBox(kTextAbsent, 0);
        return 0;
    }
    // The meeting place is the victim's workplace. Without one the hook is asked for a building,
    // and if the hook is not filled either, -1 goes into the request.
    int32_t meeting = -1;
    if (const GebaeudeInst* w = gm_GebaeudeOfHandle(victim->hArbeit))
        meeting = w->id;
    else if (pol_CivicHooks.findBuilding)
        meeting = pol_CivicHooks.findBuilding(victim, 4227232u, 100);
    if (!lc_AskForm("locations\\diebeszelme\\diebeszelme_entfuehrung", kTextKidnapAsk,
             {io_Person(victim->index), 3, io_Person(victim->index)}))
        return 0;
    // The participants are read from the ticks inside this call, so the selection is cleared only
    // after it. On a negative result the ticks stay and the choice remains open.
    if (lc_SendEntfuehrung(me, victim->id, meeting, s_den) < 0) {
        hud_MessageBox(kTextNobody, 0);
        return 0;
    }
    workerComment();
    sv_ClearSelection();
    unwind(3);
    return 1;
}

namespace {

void pick(GebaeudeInst* den, int caption, const PersonFilter& filter, MapPickCallback callback)
{
    // The den must be stored before the choice starts, because the callback runs inside
    // map_PickTarget and reads it. The bar is open just for that time, and the ticks are dropped
    // afterwards whether a target was taken or not, so they cannot leak into the next order.
    s_den = den;
    hud_OpenPlayerBar(0);
    map_PickTarget(0x1, &filter, caption, callback, nullptr);
    hud_ClosePlayerBar();
    sv_ClearSelection();
}

}  // namespace

int lc_SpyLoad(GebaeudeInst* den, const GebaeudeInst* target, int32_t player)
{
    int load = 0;
    // Tells whether the den already holds a report on a building, so that a report and a running
    // event about the same house count once.
    auto hasReport = [&](int32_t building) {
        for (ObjektInst* o = gm_FirstObjekt(den); o; o = gm_NextObjekt(o))
            if (o->prot == kReportProt && spied(o) == building)
                return true;
        return false;
    };
    // A report on the target itself is left out; with a null target all reports count.
    for (ObjektInst* o = gm_FirstObjekt(den); o; o = gm_NextObjekt(o))
        if (o->prot == kReportProt && (!target || spied(o) != target->id))
            ++load;
    // Events are matched by player, whichever den they started from. Example: reports on 5 and 9,
    // spying under way on 9 and 12, target 5. The reports give 1 for building 9, the event on 9 is
    // skipped as already reported, the one on 12 adds 1, so the load is 2.
    HeSearch search{};
    const int32_t key[2] = {HE_KEY_TYPE, kSpying};
    for (HeEvent* e = he_FindFirstIn(&search, 1, key); e; e = he_FindNextIn(&search))
        if (e->personId == player && !hasReport(he_DataWord(e, 0)))
            ++load;
    return load;
}

void lc_SetDen(GebaeudeInst* den)
{
    s_den = den;
}

float lc_RansomRate(int rounds)
{
    // The share grows with the rounds of absence and stays at a tenth from four on. At zero or
    // fewer rounds the ransom is 0.
    return rounds >= 4 ? 0.1f : rounds == 3 ? 0.06f : rounds == 2 ? 0.04f : rounds == 1 ? 0.02f : 0.0f;
}

int32_t lc_Ransom(int32_t wealth, int rounds, float draw1, float draw2)
{
    float W = float(wealth);
    // Both draws map 0..1 to 1200000..2000000. The first sets a threshold; only wealth above it is
    // replaced, by a fresh value from the second draw. Wealth 3000000 with draws 0.5 and 0 exceeds
    // 1600000, becomes 1200000 and yields about 48000 at two rounds. Wealth up to 1200000 is never
    // replaced.
    const float x = (draw1 * 0.5f + 0.75f) * 1600000.0f;
    if (x < W)
        W = (draw2 * 0.5f + 0.75f) * 1600000.0f;
    return int32_t(W * lc_RansomRate(rounds));
}

float lc_EscapeChance(const Spieler* p)
{
    // Three attributes weigh equally on a base of 0.15: a sum of 2 gives 0.55. The result is not
    // limited, but it is only compared with a random draw, so a value above 1 simply succeeds.
    return (gm_GetAttribut(p, 4) + gm_GetAttribut(p, 3) + gm_GetAttribut(p, 2)) * 0.2f + 0.15f;
}

void lc_KidnapRequest(HeRequest* r, const Spieler* player, const int32_t* persons, int n, int32_t victim,
                      int32_t meeting, int32_t den)
{
    *r = HeRequest{};
    r->type = kKidnap;
    r->personId = player ? player->id : -1;
    r->value = 0;
    r->flags = 1;
    r->dueTime = Jetzt;
    // n must not exceed the number of ids in persons; the remaining places become -1, meaning no
    // participant.
    for (int i = 0; i < HE_EXTRA; ++i)
        r->extra[i] = i < n ? persons[i] : -1;
    lc_PutI32(r->data + 0, victim);
    lc_PutI32(r->data + 4, meeting);
    // The den stands in word 2 because value is 0 for this type. lc_Entfuehrung therefore cannot
    // search by value and compares this word instead.
    lc_PutI32(r->data + 8, den);
}

int lc_SendEntfuehrung(const Spieler* player, int32_t victim, int32_t meeting, GebaeudeInst* den)
{
    int32_t persons[8];
    const int n = lc_TickedPersons(persons, 8, nullptr);
    // Without a ticked person nothing is sent and no action points are taken; the caller turns the
    // -1 into the message.
    if (!player || !den || n == 0)
        return -1;
    HeRequest r;
    lc_KidnapRequest(&r, player, persons, n, victim, meeting, den->id);
    int slot = lc_SendRequest(r);
    cm_RequestAddAP(player->id, -3);
    // Where the crime hook is filled, its result replaces the slot of the kidnapping request, so
    // the returned slot belongs to the last command issued.
    if (pol_TownHooks.commitStraftat)
        slot = pol_TownHooks.commitStraftat(26, 0, player->id, victim, den->id);
    return slot;
}

int lc_SendFreilassen(GebaeudeInst* den, const Spieler* prisoner)
{
    if (!den || !prisoner)
        return -1;
    // Emptying the cell alone would leave the person absent. Adding the negative of the current
    // count brings it to zero: 3 rounds are answered with -3. Ransom screen and escape both
    // release through here.
    setPrisoner(den, -1);
    return cm_RequestAddAbwesenheit(prisoner->id, -int32_t(prisoner->abwesend), 0);
}

void lc_Einbruch(GebaeudeInst* den)
{
    // A nonzero answer ends the order before the choice of a target opens; the other orders with
    // this test do the same.
    if (hud_NoteForOwner(den))
        return;
    pick(den, kTextBurglaryCaption, buildingFilter({2, 4, 5, 7, 8, 9, 14, 18, 20, 21, 22, 29, 31, 32}, 7),
         lc_EinbruchTarget);
}

void lc_GebSpionage(GebaeudeInst* building)
{
    if (hud_NoteForOwner(building))
        return;
    // A building of the guard category may spy on three categories only, others on the long list.
    // The building is read here without a test, so it must not be null.
    const PersonFilter f =
        gm_GebKategorie(building->prot) == kGuardCategory
            ? buildingFilter({4, 16, 19}, 7)
            : buildingFilter({2, 4, 5, 7, 8, 9, 14, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 29, 31, 32}, 7);
    pick(building, kTextSpyCaption, f, lc_SpionageTarget);
}

void lc_Angriff(GebaeudeInst* den)
{
    // No owner test is made at this point; the callback takes the den's owner as the one giving
    // the order and stops without one.
    pick(den, kTextAttackCaption, buildingFilter({4, 16, 19}, 7), lc_AngriffTarget);
}

void lc_Taschendiebstahl(GebaeudeInst* den)
{
    if (hud_NoteForOwner(den))
        return;
    const Spieler* owner = ownerOf(den);
    hud_OpenPlayerBar(0);
    {
        // The block ends the form's life before the bar is closed and the camera restored.
        LcForm f("locations\\diebeszelme\\taschendiebstahl");
        if (f.ok() && f.window(0))
            io_Text(kTextPickpocket);
        // If the form failed to load, the loop is skipped but the bar and camera below are still
        // put back.
        for (const HudLoopScope leaving(&s_ppLoop); f.ok() && lc_FormFrame(&s_ppLoop);) {
            sv_UpdatePersonList(den);
            const int32_t g = lc_ClickedGraphic();
            if (g == 1)
                break;
            // Yes has no effect in a den without owner; the form stays until it is closed with no
            // or a right click.
            if (g != 2 || !owner)
                continue;
            HeRequest r;
            // At most six can go, and the den is the event's value. After yes the form closes even
            // when nobody was ticked.
            if (orderRequest(&r, kPickpocket, owner->id, den->id, 6) > 0) {
                lc_PutI32(r.data + 40, owner->id);
                lc_SendRequest(r);
                workerComment();
            }
            sv_ClearSelection();
            break;
        }
    }
    hud_ClosePlayerBar();
    sv_RestoreCamera();
}

void lc_Entfuehrung(GebaeudeInst* den)
{
    if (!den || hud_NoteForOwner(den))
        return;
    HeSearch search{};
    // Only the first pair is used, as the count of 1 in the search shows; the den is compared by
    // hand in word 2.
    const int32_t key[4] = {HE_KEY_TYPE, kKidnap, HE_KEY_VALUE, 0};
    bool busy = false;
    for (HeEvent* e = he_FindFirstIn(&search, 1, key); e && !busy; e = he_FindNextIn(&search))
        busy = he_DataWord(e, 2) == den->id;
    HeSearch held{};
    const int32_t key61[4] = {HE_KEY_TYPE, kKidnapped, HE_KEY_VALUE, den->id};
    // A den holds one victim at a time. An event whose victim is still absent blocks a new
    // kidnapping. One whose victim is gone or back is a leftover and gets the same request as
    // after an escape, so it does not block the den.
    for (HeEvent* e = he_FindFirstIn(&held, 2, key61); e; e = he_FindNextIn(&held)) {
        const Spieler* v = gm_GetSpieler(e->personId);
        if (v && v->abwesend > 0)
            busy = true;
        else
            cm_RequestSetHE(255, he_Handle(e));
    }
    if (busy) {
        hud_MessageBox(kTextBusy, 0);
        return;
    }
    s_den = den;
    hud_OpenPlayerBar(0);
    if (pol_CivicHooks.choosePerson) {
        PersonFilter f = buildingFilter({1, 2, 4, 5, 7, 8, 9, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24,
                                         25, 26, 29, 31, 32},
                                        6);
        // Persons are chosen here rather than buildings, so the frame graphic set by
        // buildingFilter is taken back.
        f.frameGraphic = 0;
        pol_CivicHooks.choosePerson(&f, kTextKidnapCaption, lc_EntfuehrungTarget);
    }
    hud_ClosePlayerBar();
    sv_RestoreCamera();
}

void lc_Loesegeld(GebaeudeInst* den)
{
    if (!den || hud_NoteForOwner(den))
        return;
    Spieler* me = lc_Me();
    Spieler* p = prisonerOf(den);
    if (!p || !me) {
        hud_MessageBox(kTextNoPrisoner, 0);
        return;
    }
    if (he_FindFirst(2, HE_KEY_TYPE, kRansom, HE_KEY_PERSON, int(p->index))) {
        hud_MessageBox(kTextRansomRuns, 0, {io_Person(p->index)});
        return;
    }
    // The prisoner field alone is not enough: the event must exist too, since its text goes into
    // the offer.
    const HeEvent* held = kidnappedEvent(den, p->id);
    if (!held) {
        hud_MessageBox(kTextNoPrisoner, 0);
        return;
    }
    // The draws are made once, before the form opens, so the sum offered, the sum demanded and the
    // sum in the closing message are the same.
    const float d1 = rnd_Float(), d2 = rnd_Float();
    const int32_t ransom = lc_Ransom(gm_GetPersonWealth(p->index), p->abwesend, d1, d2);
    {
        LcForm f("locations\\diebeszelme\\diebeszelme_loesegeld");
        if (!f.ok())
            return;
        if (f.window(0))
            io_Text(kTextRansomOffer, {io_Person(p->index), held->text ? held->text : "", 2, int(ransom),
                                       io_Person(p->index), io_Person(p->index)});
        const int32_t demand = f.object(0, 0), release = f.object(0, 1), keep = f.object(0, 2);
        // Each of the three buttons ends the loop after its message. A right click leaves without
        // one, and like keeping the prisoner it sends nothing.
        for (const HudLoopScope leaving(&s_ransomLoop); lc_FormFrame(&s_ransomLoop);) {
            if (lc_Clicked(demand)) {
                HeRequest r{};
                r.type = kRansom;
                // Here the event's person is the prisoner and its value the den; the player who
                // demands the money is found only in word 1, the sum in word 2.
                r.personId = p->id;
                r.value = den->id;
                r.flags = 9;
                r.dueTime = Jetzt;
                for (int32_t& e : r.extra)
                    e = -1;
                lc_PutI32(r.data + 0, p->id);
                lc_PutI32(r.data + 4, me->id);
                lc_PutI32(r.data + 8, ransom);
                lc_SendRequest(r);
                hud_MessageBox(kTextDemanded, 0, {int(ransom), io_Person(p->index)});
                break;
            }
            if (lc_Clicked(release)) {
                lc_SendFreilassen(den, p);
                hud_MessageBox(kTextReleased, 0, {io_Person(p->index)});
                break;
            }
            if (lc_Clicked(keep)) {
                hud_MessageBox(kTextKept, 0, {io_Person(p->index)});
                break;
            }
        }
    }
    sv_RestoreCamera();
}

void lc_Ausbrechen(GebaeudeInst* den)
{
    Spieler* me = lc_Me();
    // Only the person in this cell may try, and only with rounds left to serve.
    if (!den || !me || lc_DenPrisoner(den) != me->id || me->abwesend == 0)
        return;
    const int a = me->abwesend;
    // The attempt costs two action points for each round left, so 3 rounds cost 6. The points are
    // checked only after a yes.
    if (hud_MessageBox(kTextEscapeAsk, 0x2, {2 * a}) == 1 && hud_CheckActionPoints(me, 2 * a)) {
        const float chance = lc_EscapeChance(me);
        // The points are paid before the draw, so a failed attempt costs as much as a successful
        // one.
        cm_RequestAddAP(me->id, -2 * a);
        const Spieler* owner = ownerOf(den);
        char text[HE_BOX_TEXT_MAX];
        if (rnd_Float() < chance) {
            lc_SendFreilassen(den, me);
            int32_t b = -1, room = -1;
            int scene = 0;
            // A figure is sent on its way only if the person has one and a place was found for it;
            // the release itself does not depend on either.
            if (me->hFigur && he_FindCharacterPlace(me, &b, &room, &scene))
                cm_RequestChrGotoBuilding(me->id, b, room, "", 0, "L\xf6segeld");
            // Releasing changes the den and the person but not the event, so the event is dealt
            // with separately.
            if (HeEvent* e = kidnappedEvent(den, me->id))
                cm_RequestSetHE(255, he_Handle(e));
            io_FormatText(text, sizeof text, kTextEscaped);
            he_MessageBox(me->id, -1, text, 0, 1523, nullptr);
            if (owner) {
                io_FormatText(text, sizeof text, kTextEscapedOwner, {io_Person(me->index)});
                he_MessageBox(owner->id, -1, text, 0, 1523, nullptr);
            }
        } else {
            io_FormatText(text, sizeof text, kTextCaught);
            he_MessageBox(me->id, -1, text, 0, 1523, nullptr);
            if (owner) {
                io_FormatText(text, sizeof text, kTextCaughtOwner, {io_Person(me->index)});
                he_MessageBox(owner->id, -1, text, 0, 1523, nullptr);
            }
        }
    }
    sv_RestoreCamera();
}

void lc_Informationen(GebaeudeInst* building)
{
    if (!building)
        return;
    LcForm f("locations\\diebeszelme\\diebeszelme_informationen");
    if (!f.ok())
        return;
    int32_t del = -1;
    if (f.window(1)) {
        char caption[64];
        io_FormatText(caption, sizeof caption, kTextDeleteReport);
        del = d2_WinAddTextButton(0, 0, 2, caption, d2_CurrentWindow);
    }
    // Both arrays run in parallel: lines[i] is the screen object of reports[i]. The walk stops at
    // eight entries, so further reports appear only after others have been deleted.
    ObjektInst* reports[8];
    int32_t lines[8];
    int n = 0;
    auto build = [&] {
        n = 0;
        if (!f.window(0))
            return;
        d2_ClearWindow(d2_CurrentWindow, 1);
        io_Text(kTextReports);
        for (ObjektInst* o = gm_FirstObjekt(building); o && n < 8; o = gm_NextObjekt(o)) {
            if (o->prot != kReportProt)
                continue;
            // A report outlives the building it describes. Such a report is deleted, while one on
            // a building without owner is merely left out of the list.
            GebaeudeInst* g = gm_GetGebaeude(spied(o));
            if (!g || !g->prot) {
                char text[96];
                std::snprintf(text, sizeof text, "spy report %d of a removed building: deleted", int(o->id));
                err_LogText(text);
                cm_RequestKillObjekt(o->id);
                continue;
            }
            if (g->besitzer == 0xFFFF)
                continue;
            int32_t loot[2] = {0, 0};
            eval_EinbruchBeute(g, loot);
            // The number is taken just before the text is added, relying on the new line getting
            // the next object number. Nothing that creates an object may come between the two.
            lines[n] = d2_HighestObject + 1;
            io_Text(kTextReportLine, {1063 + int(g->prot), io_Person(g->besitzer), g, int(loot[0]), int(loot[1])});
            reports[n++] = o;
        }
    };
    build();
    // The first report counts as selected from the start, so delete works without a click on a
    // line.
    int selected = 0;
    while (lc_FormFrame(&s_infoLoop)) {
        for (int i = 0; i < n; ++i)
            if (lc_Clicked(lines[i]))
                selected = i;
        // The comparison with n keeps an empty list from reading an unset entry.
        if (lc_Clicked(del) && selected < n) {
            // The wait comes before the rebuild because the list is read from the building's
            // objects; without it the deleted report could show up again.
            lc_WaitCommand(cm_RequestRemoveObjekt(building->id, -1, reports[selected]->id));
            selected = 0;
            build();
        }
    }
    sv_RestoreCamera();
}

// ---- Contact loops ----

void lc_ShowGreatSword(const GebaeudeInst* den)
{
    // The sword appears from level 2 on, the same limit as for the attack contact. A room without
    // the object is left as it is.
    if (D3SceneObject* sword = d3_FindObject(nullptr, D3M_ALL, nullptr, "ub_GROSSSCHWERT"))
        d3_ShowTree(sword, level(den) > 1);
}

Spieler* lc_CellFigurePerson(const GebaeudeInst* den)
{
    Spieler* p = den ? prisonerOf(den) : nullptr;
    // Someone who already has a figure is passed over, so entering the cell again does not create
    // a second one.
    if (!p || p->index == GM_NO_SPIELER || p->hFigur || p->art == 6 || p->art == 7)
        return nullptr;
    return p;
}

void lc_ContactDiebeHaupt(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    // The sword is set once on entering, whereas the contacts are checked again in each frame.
    lc_ShowGreatSword(b);
    while (lc_Frame(&s_hauptLoop, LC_CONTACT_FLAGS)) {
        // Contacts are registered anew in every frame, so a change of rights or level takes effect
        // at once. One that is not allowed stays null, which lc_TakeClick answers with false.
        const bool r = sv_LocationRights & kRights, o = sv_LocationRights & kOwnerRights;
        D3SceneObject* burglary = r ? lc_Contact("contact_EINBRUCH", 23) : nullptr;
        D3SceneObject* spy = r ? lc_Contact("contact_GEBAEUDE_AUSSPIONIEREN", 23) : nullptr;
        D3SceneObject* attack = r && level(b) > 1 ? lc_Contact("contact_ANGRIFF", 23) : nullptr;
        D3SceneObject* pp = r ? lc_Contact("contact_TASCHENDIEBSTAHL", 23) : nullptr;
        D3SceneObject* info = r ? lc_Contact("ob_INFORMATIONSPERGAMENT", 22) : nullptr;
        D3SceneObject* book = o ? lc_Contact("ob_PERSONALBUCH", 12) : nullptr;
        D3SceneObject* letter = o ? lc_Contact("ob_MEISTERBRIEF", 22) : nullptr;
        if (lc_TakeClick(burglary))
            lc_Einbruch(b);
        else if (lc_TakeClick(spy))
            lc_GebSpionage(b);
        else if (lc_TakeClick(attack))
            lc_Angriff(b);
        else if (lc_TakeClick(pp))
            lc_Taschendiebstahl(b);
        else if (lc_TakeClick(info))
            lc_Informationen(b);
        else if (lc_TakeClick(book) && lc_ScreenHooks.personalBook)
            lc_ScreenHooks.personalBook(b, "ob_PERSONALBUCH");
        else if (lc_TakeClick(letter) && lc_ScreenHooks.showMeisterbrief)
            lc_ScreenHooks.showMeisterbrief(b);
    }
}

void lc_ContactDiebeLager(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    while (lc_Frame(&s_lagerLoop, LC_CONTACT_FLAGS)) {
        // Equipping and training need the ordinary right, store and transport the owner's right.
        const bool r = sv_LocationRights & kRights, o = sv_LocationRights & kOwnerRights;
        D3SceneObject* equip = r ? lc_Contact("contact_AUSRUESTEN", 13) : nullptr;
        D3SceneObject* train = r ? lc_Contact("contact_REGENERATION", 23) : nullptr;
        D3SceneObject* store = o ? lc_Contact("contact_LAGER", 14) : nullptr;
        D3SceneObject* transport = o ? lc_Contact("contact_TRANSPORT", 21) : nullptr;
        if (lc_TakeClick(store) && lc_ScreenHooks.storageScreen)
            lc_ScreenHooks.storageScreen(b, nullptr);
        else if (lc_TakeClick(equip) && lc_ScreenHooks.ausruestung)
            lc_ScreenHooks.ausruestung(b);
        else if (lc_TakeClick(train) && lc_ScreenHooks.training)
            lc_ScreenHooks.training(b);
        else if (lc_TakeClick(transport) && lc_ScreenHooks.transportScreen)
            lc_ScreenHooks.transportScreen(b);
    }
}

void lc_ContactDiebeTraining(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    while (lc_Frame(&s_trainLoop, LC_CONTACT_FLAGS)) {
        // Without the right no contact is registered, but the loop keeps running frames so that
        // the room can still be left.
        if (!(sv_LocationRights & kRights))
            continue;
        D3SceneObject* target = lc_Contact("ob_ZIELSCHEIBE", 12);
        D3SceneObject* night = lc_Contact("contact_NACHT", 12);
        // Both contacts open the same training screen.
        if ((lc_TakeClick(target) || lc_TakeClick(night)) && lc_ScreenHooks.training)
            lc_ScreenHooks.training(b);
    }
}

void lc_ContactDiebeGefaengnis(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    // The figure is created before the loop, once for each visit, and only for a prisoner who has
    // none.
    if (Spieler* p = lc_CellFigurePerson(b))
        gm_CreateChrFigur(p, d3_CurrentUniverse, nullptr, nullptr, 0, "dummy_EINGANG_ZELLE");
    while (lc_Frame(&s_cellLoop, LC_CONTACT_FLAGS)) {
        const Spieler* me = lc_Me();
        const bool r = sv_LocationRights & kRights;
        D3SceneObject* kidnap = r ? lc_Contact("contact_ENTFUEHREN", 22) : nullptr;
        D3SceneObject* ransom = r ? lc_Contact("contact_LOESEGELD", 22) : nullptr;
        // Escape depends on being this den's prisoner, not on rights, so a captive without rights
        // to the house still gets it. lc_Ausbrechen repeats the test before it acts.
        D3SceneObject* escape = me && lc_DenPrisoner(b) == me->id && me->abwesend > 0
                                    ? lc_Contact("contact_AUSBRECHEN", 22)
                                    : nullptr;
        if (lc_TakeClick(kidnap))
            lc_Entfuehrung(b);
        else if (lc_TakeClick(ransom))
            lc_Loesegeld(b);
        else if (lc_TakeClick(escape))
            lc_Ausbrechen(b);
    }
}
