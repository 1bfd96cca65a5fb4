// The town guard house: patrols in town and to the ambush places, raids, business
// inspections, and the guards' storage and training rooms.
#include <cstdio>
#include <cstring>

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
#include "units/d3/d3_types.h"
#include "world/gm_objekt.h"
#include "world/gm_person_filter.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

namespace {

// Gives the guard house its orders, from the clicks in its three rooms to the requests that are
// sent. A room's loop offers contacts and a click opens the target map with a filter; the map's
// callback then checks the ticked guards, asks for confirmation, builds the request and sends it.
// The callback receives only the picked target, so the house travels beside it in a file variable
// that must be set before the map opens. The person bar must stay open during the pick, because
// the guards are read from it.
constexpr int kPatrol = 67, kRaid = 68, kInspection = 100, kOutland = 101;
// Tested against the location rights in each frame; without this bit a room goes on running but
// offers no contacts.
constexpr int32_t kRights = 0x200;
constexpr int kTextPatrolAsk = 6761, kTextRaidAsk = 6765, kTextOutlandAsk = 6768, kTextInspectAsk = 6771;
constexpr int kTextNobody = 6625, kTextInspected = 6772, kTextOneInspector = 6773, kTextPatrolCaption = 6760,
              kTextRaidCaption = 6764, kTextOutlandCaption = 6767, kTextInspectCaption = 6770;
// Only the addresses matter: each room's loop is known to the frame step by its own variable, so
// they must not be merged into one.
const char s_roomLoop = 0, s_storeLoop = 0, s_trainLoop = 0;
// Set by order() or lc_SetGuardHouse and kept after the pick. The callbacks refuse to act while it
// is null.
GebaeudeInst* s_house = nullptr;

void unwind(int levels)
{
    if (hud_TurnHooks.unwind)
        hud_TurnHooks.unwind(levels);
}
int32_t roomId()
{
    return sv_CurRoom ? sv_CurRoom->id : -1;
}
bool anyTicked()
{
    int total = 0;
    // Only the total is wanted here; the single entry just gives the call a place to write.
    int32_t dummy[1];
    lc_TickedPersons(dummy, 1, &total);
    if (total == 0)
        hud_MessageBox(kTextNobody, 0);
    return total > 0;
}
bool ask(int text, std::initializer_list<IoArg> args)
{
    return lc_AskForm("LOCATIONS\\STADTWACHE\\STANDARD", text, args);
}
// Wipes the whole request, so it must run before anything is put into the data. The person list is
// set to -1, the mark of an unused entry, because the wipe leaves zeros there.
void base(HeRequest* r, int type, const Spieler* player, int32_t value, uint8_t flags)
{
    *r = HeRequest{};
    // The type is stored in one byte, so a new request code must not exceed 255.
    r->type = uint8_t(type);
    r->personId = player ? player->id : -1;
    r->value = value;
    r->flags = flags;
    r->dueTime = Jetzt;
    for (int32_t& e : r->extra)
        e = -1;
}

}  // namespace

int lc_StreifeTarget(void* result, void*)
{
    GebaeudeInst* t = static_cast<GebaeudeInst*>(result);
    // The order matters: the note that nobody is ticked comes before the question, and a refusal
    // returns 0 with nothing sent and the loops left running.
    if (!t || !s_house || !anyTicked() || !ask(kTextPatrolAsk, {t}))
        return 0;
    HeRequest r;
    if (lc_PatrolRequest(&r, lc_Me(), t->id, s_house->id) > 0) {
        lc_SendRequest(r);
        snd_WorkerCommand();
    }
    sv_ClearSelection();
    unwind(2);
    return 1;
}

int lc_RazziaTarget(void* result, void*)
{
    GebaeudeInst* t = static_cast<GebaeudeInst*>(result);
    if (!t || !s_house || !anyTicked() || !ask(kTextRaidAsk, {t}))
        return 0;
    HeRequest r;
    int ticked = 0;
    if (lc_RaidRequest(&r, lc_Me(), t->id, s_house->id, &ticked) > 0) {
        lc_SendRequest(r);
        snd_WorkerCommand();
        // The request holds six guards while ticked counts them all. With eight ticked, the raid
        // goes out with six and the box names the limit.
        if (ticked > 6)
            hud_MessageBox(LC_TEXT_AT_MOST_SIX, 0, {6});
    }
    unwind(2);
    return 1;
}

int lc_UmlandPatrolTarget(void* result, void*)
{
    // The target is a place in the scene, not a building, so this callback fits only a pick opened
    // with flag 0x4.
    const D3SceneObject* place = static_cast<const D3SceneObject*>(result);
    if (!place || !s_house || !anyTicked() || !ask(kTextOutlandAsk, {}))
        return 0;
    HeRequest r;
    base(&r, kOutland, lc_Me(), s_house->id, 2);
    int n = 0;
    for (const SvBarRow& row : sv_PlayerBar.rows)
        if (n < 6 && row.person != SV_BAR_FREE && row.selected && SpielerTab[row.person].index != GM_NO_SPIELER)
            r.extra[n++] = SpielerTab[row.person].id;
    // These two entries become 0, unlike unused guard entries, which keep the -1 from base().
    r.extra[6] = r.extra[7] = 0;
    if (n > 0) {
        // The name takes at most 31 characters and its end mark, filling bytes 0 to 31; the house
        // and room ids follow at 32 and 36. A longer place name is cut.
        std::snprintf(reinterpret_cast<char*>(r.data), 32, "%.31s", place->name);
        lc_PutI32(r.data + 32, s_house->id);
        lc_PutI32(r.data + 36, roomId());
        lc_SendRequest(r);
        snd_WorkerCommand();
    }
    unwind(2);
    return 1;
}

int lc_BetriebsPruefungTarget(void* result, void*)
{
    GebaeudeInst* t = static_cast<GebaeudeInst*>(result);
    if (!t || !s_house || !anyTicked())
        return 0;
    // Refused before the question is asked, so the map stays open for another target.
    if (t->flagWort & 0x8) {
        hud_MessageBox(kTextInspected, 0);
        return 0;
    }
    if (!ask(kTextInspectAsk, {t}))
        return 0;
    HeRequest r;
    int ticked = 0;
    if (lc_InspectionRequest(&r, lc_Me(), t->id, s_house->id, roomId(), &ticked) > 0) {
        lc_SendRequest(r);
        snd_WorkerCommand();
        // Only the first ticked person is sent, and the box says so when more were chosen.
        if (ticked > 1)
            hud_MessageBox(kTextOneInspector, 0);
    }
    unwind(2);
    return 1;
}

namespace {

void order(GebaeudeInst* house, int flags, const PersonFilter* filter, int caption, MapPickCallback callback)
{
    // Nothing opens when there is no house or when the owner's note answers nonzero.
    if (!house || hud_NoteForOwner(house))
        return;
    // Must be set before the pick, since the callbacks read the house from here while the map is
    // open.
    s_house = house;
    hud_OpenPlayerBar(1);
    map_PickTarget(flags, filter, caption, callback, nullptr);
    // Closed only after the pick has returned: the callbacks still read the ticked rows while it
    // runs.
    hud_ClosePlayerBar();
    sv_ClearSelection();
}

PersonFilter filterOf(std::initializer_list<int> categories, int mode, uint32_t flags)
{
    PersonFilter f{};
    // Categories 0 to 31 go into the low mask and 32 to 63 into the high one. 4 and 16 give
    // 0x10010 in the low mask, while 32 sets bit 0 of the high one. Numbers from 64 on would fall
    // onto the wrong bits.
    for (const int c : categories)
        (c < 32 ? f.categoryMask : f.categoryMaskHigh) |= 1u << (c % 32);
    f.occupancy = mode;
    f.personFlags = flags;
    f.frameGraphic = categories.size() ? 1831 : 0;
    return f;
}

}  // namespace

int lc_PatrolRequest(HeRequest* r, const Spieler* player, int32_t target, int32_t house)
{
    base(r, kPatrol, player, 0, 2);
    int32_t persons[4];
    // Without a total, ticks beyond the four places are not reported to the caller.
    const int n = lc_TickedPersons(persons, 4, nullptr);
    // The guards go in the type data; the request's own list stays empty.
    for (int i = 0; i < 4; ++i)
        lc_PutI32(r->data + 24 + 4 * i, i < n ? persons[i] : -1);
    lc_PutI32(r->data + 0, target);
    lc_PutI32(r->data + 4, house);
    return n;
}

int lc_RaidRequest(HeRequest* r, const Spieler* player, int32_t target, int32_t house, int* ticked)
{
    base(r, kRaid, player, 0, 2);
    // Unlike on a patrol, the guards go straight into the request's own list; places left over
    // keep the -1 from base().
    const int n = lc_TickedPersons(r->extra, 6, ticked);
    lc_PutI32(r->data + 0, target);
    lc_PutI32(r->data + 4, house);
    return n;
}

// Sends one inspector, the first valid ticked row, and keeps his id in the data while the
// request's own list stays at -1. The answer is only 1 or 0; the full count comes back through
// ticked, which may be null.
int lc_InspectionRequest(HeRequest* r, const Spieler* player, int32_t target, int32_t house, int32_t room,
                         int* ticked)
{
    base(r, kInspection, player, house, 1);
    int32_t first = -1;
    int n = 0;
    for (const SvBarRow& row : sv_PlayerBar.rows)
        if (row.person != SV_BAR_FREE && row.selected && SpielerTab[row.person].index != GM_NO_SPIELER) {
            if (n == 0)
                first = SpielerTab[row.person].id;
            ++n;
        }
    if (ticked)
        *ticked = n;
    lc_PutI32(r->data + 0, first);
    lc_PutI32(r->data + 4, target);
    lc_PutI32(r->data + 8, house);
    lc_PutI32(r->data + 12, room);
    return n > 0 ? 1 : 0;
}

// Lets a target callback run without order(), which otherwise sets the house.
void lc_SetGuardHouse(GebaeudeInst* house)
{
    s_house = house;
}

const char* lc_ZollkasseDummy(GebaeudeInst* house)
{
    // Store 327 is asked first and wins if both are there. With neither, the guard room offers no
    // chest and so no inspection.
    if (lc_StoreOf(house, 327))
        return "ob_ZOLLKASSE";
    if (lc_StoreOf(house, 328))
        return "ob_ZOLLKASSE_MIT_GEHEIMFACH";
    return nullptr;
}

void lc_Streife(GebaeudeInst* house)
{
    // An empty category list leaves both masks 0 and sets no frame graphic.
    const PersonFilter f = filterOf({}, 2, 1024);
    order(house, 0x1, &f, kTextPatrolCaption, lc_StreifeTarget);
}

void lc_Razzia(GebaeudeInst* house)
{
    const PersonFilter f = filterOf({4, 16}, 7, 1024);
    order(house, 0x1, &f, kTextRaidCaption, lc_RazziaTarget);
}

void lc_UmlandPatrol(GebaeudeInst* house)
{
    // Flag 0x4 goes with the callback that reads a scene object; the other orders use 0x1 and read
    // a building. Flag and callback must be changed together.
    order(house, 0x4, nullptr, kTextOutlandCaption, lc_UmlandPatrolTarget);
}

void lc_BetriebsPruefung(GebaeudeInst* house)
{
    // Category 32 is the one entry here that lands in the high mask.
    PersonFilter f = filterOf({8, 9, 14, 18, 20, 21, 22, 29, 31, 32}, 6, 0xFFFFFFFFu);
    order(house, 0x1, &f, kTextInspectCaption, lc_BetriebsPruefungTarget);
}

void lc_ContactWachstube(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    while (lc_Frame(&s_roomLoop, LC_CONTACT_FLAGS)) {
        // The rights are read anew in each frame, so contacts come and go with them while the room
        // stays open.
        if (!(sv_LocationRights & kRights))
            continue;
        D3SceneObject* patrol = lc_Contact("contact_PATROL", 22);
        D3SceneObject* plan = lc_Contact("ob_WACHPLAN", 22);
        D3SceneObject* book = lc_Contact("ob_PERSONALBUCH", 12);
        D3SceneObject* letter = lc_Contact("ob_MEISTERBRIEF", 22);
        // Looked up in each frame, so the contact follows the chest the house has at that moment.
        const char* chest = lc_ZollkasseDummy(b);
        D3SceneObject* cash = chest ? lc_Contact(chest, 22) : nullptr;
        // The first match ends the chain, so one frame starts at most one order or screen.
        if (lc_TakeClick(patrol))
            lc_Streife(b);
        else if (lc_TakeClick(plan))
            lc_UmlandPatrol(b);
        else if (lc_TakeClick(book) && lc_ScreenHooks.personalBook)
            lc_ScreenHooks.personalBook(b, "ob_PERSONALBUCH");
        else if (lc_TakeClick(letter) && lc_ScreenHooks.showMeisterbrief)
            lc_ScreenHooks.showMeisterbrief(b);
        else if (lc_TakeClick(cash))
            lc_BetriebsPruefung(b);
    }
}

void lc_ContactWacheLager(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    while (lc_Frame(&s_storeLoop, LC_CONTACT_FLAGS)) {
        if (!(sv_LocationRights & kRights))
            continue;
        D3SceneObject* store = lc_Contact("contact_LAGER", 14);
        D3SceneObject* equip = lc_Contact("contact_AUSRUESTEN", 13);
        D3SceneObject* raid = lc_Contact("contact_RAZZIA", 22);
        D3SceneObject* spy = lc_Contact("contact_GEBAEUDE_AUSSPIONIEREN", 23);
        D3SceneObject* info = lc_Contact("ub_INFORMATIONSPERGAMENT", 12);
        D3SceneObject* transport = lc_Contact("contact_TRANSPORT", 21);
        if (lc_TakeClick(store) && lc_ScreenHooks.storageScreen)
            lc_ScreenHooks.storageScreen(b, nullptr);
        else if (lc_TakeClick(equip) && lc_ScreenHooks.ausruestung)
            lc_ScreenHooks.ausruestung(b);
        else if (lc_TakeClick(raid))
            lc_Razzia(b);
        else if (lc_TakeClick(spy))
            lc_GebSpionage(b);
        else if (lc_TakeClick(info))
            lc_Informationen(b);
        else if (lc_TakeClick(transport) && lc_ScreenHooks.transportScreen)
            lc_ScreenHooks.transportScreen(b);
    }
}

void lc_ContactWacheTraining(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    while (lc_Frame(&s_trainLoop, LC_CONTACT_FLAGS)) {
        if (!(sv_LocationRights & kRights))
            continue;
        D3SceneObject* target = lc_Contact("ob_ZIELSCHEIBE", 12);
        D3SceneObject* night = lc_Contact("contact_NACHT", 12);
        D3SceneObject* regen = lc_Contact("contact_REGENERATION", 23);
        // The three contacts lead to the same training screen, and the hook is tested only after
        // one of them was clicked.
        if ((lc_TakeClick(target) || lc_TakeClick(night) || lc_TakeClick(regen)) && lc_ScreenHooks.training)
            lc_ScreenHooks.training(b);
    }
}
