// The prison: the prisoner list of the guard room and the jailer's bribe in the cell.
#include <cstdio>

#include "base/error.h"
#include "events/core/he_pool.h"
#include "hud/hud_box.h"
#include "hud/io_text.h"
#include "town/lc_civic.h"
#include "town/lc_civic_form.h"
#include "town/lc_contacts.h"
#include "town/lc_dispatch.h"
#include "town/lc_handlers.h"
#include "town/sv_camera.h"
#include "world/cm_money.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/pol_civic_hooks.h"

namespace {

// Shows who sits in prison and lets a jailed player bribe the jailer. The contact loops at the end
// wait for a click and open one of two forms; the bribe form checks that a jailer exists and is
// alive and that no bribe is pending, then sends payment and event as one request group. Prisoners
// are persons with a positive abwesend who are not held in a den, so both the person table and the
// building table are read.
constexpr int kJailerOffice = 17, kBribeType = 57, kCellProt = 186, kDenCategory = 4;
constexpr int kTextListTitle = 6573, kTextLine = 6574, kTextNone = 6575, kTextOffer = 6577, kTextNoJailer = 6576;
// The cell without the town-map key and without leaving, while the player sits in it.
constexpr uint32_t kJailFlags = 0x677ff;
// Only the addresses of these bytes matter: each gives its loop an identity of its own, so they
// must stay separate objects.
const char s_listLoop = 0, s_bribeLoop = 0, s_planLoop = 0, s_cellLoop = 0;

// Walks the whole building table and compares the prisoner of each den with the id. Slots without
// a prototype are skipped before the category is asked for, and without a building table the
// answer is false.
bool heldByDen(int32_t id)
{
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
        const GebaeudeInst* g = &lpGebaeudeINST[i];
        if (g->prot && gm_GebKategorie(g->prot) == kDenCategory && lc_DenPrisoner(g) == id)
            return true;
    }
    return false;
}

}  // namespace

// Returns a person id, or -1 for a null den or one without a prototype.
int32_t lc_DenPrisoner(const GebaeudeInst* den)
{
    return den && den->prot ? gm_GetI32(den, GEB_GEFANGENER) : -1;
}

// Writes indices into SpielerTab, not person ids, and stops when capacity is reached. The den test
// comes last because it scans all buildings, which is worth doing only for persons who are absent
// at all.
int lc_Prisoners(uint16_t* out, int capacity)
{
    int n = 0;
    for (int i = 0; i < GM_MAX_SPIELER && n < capacity; ++i) {
        const Spieler& s = SpielerTab[i];
        if (s.index != GM_NO_SPIELER && s.abwesend > 0 && !heldByDen(s.id))
            out[n++] = uint16_t(i);
    }
    return n;
}

bool lc_BribeRunning(const Spieler* player)
{
    // The request's person is the jailer: the briber is found by his index or in the
    // event's first type data word.
    HeSearch search{};
    const int32_t key[2] = {HE_KEY_TYPE, kBribeType};
    // The player test sits in the loop condition, so a null player ends the search before any
    // event is compared.
    for (HeEvent* e = he_FindFirstIn(&search, 1, key); player && e; e = he_FindNextIn(&search))
        if (e->personIndex == player->index || he_DataWord(e, 0) == player->id)
            return true;
    return false;
}

// Returns -1 without a player or jailer, otherwise the result of closing the group. Payment and
// event share the group so that they belong together.
int lc_SendBestechung(const Spieler* player, int32_t jailer, int32_t amount)
{
    if (!player || jailer == -1)
        return -1;
    HeRequest r{};
    r.type = kBribeType;
    r.personId = jailer;
    r.value = -1;
    r.flags = 9;
    r.dueTime = Jetzt;
    // The data holds briber, jailer and amount as three 32-bit values at bytes 0, 4 and 8.
    // lc_BribeRunning finds the briber through the first one, so that place must not change.
    lc_PutI32(r.data + 0, player->id);
    lc_PutI32(r.data + 4, jailer);
    lc_PutI32(r.data + 8, amount);
    cm_RequestGroupBegin("kerkermeister_bestechen");
    cm_RequestPayChecked(jailer, player->id, 0, amount);
    lc_SendRequest(r);
    return cm_RequestGroupEnd("kerkermeister_bestechen");
}

void lc_ShowKerkerplan(GebaeudeInst* prison)
{
    if (!prison || !gm_FindInListe(gm_ListOf(prison), kCellProt))
        return;
    {
        LcForm f("locations\\kerker\\kerkerplan");
        if (!f.ok())
            return;
        // The list is written once, before the loop; a change among the prisoners shows only when
        // the plan is opened again.
        if (f.window(0)) {
            io_Text(kTextListTitle);
            uint16_t who[GM_MAX_SPIELER];
            const int n = lc_Prisoners(who, GM_MAX_SPIELER);
            for (int i = 0; i < n; ++i)
                io_Text(kTextLine, {i + 1, io_Person(who[i])});
            if (n == 0)
                io_Text(kTextNone);
        }
        while (lc_FormFrame(&s_listLoop)) {
        }
    }
    sv_RestoreCamera();
}

void lc_KerkermeisterBestechen(GebaeudeInst*)
{
    Spieler* me = lc_Me();
    int32_t jailer = -1;
    if (!me || !pol_CivicHooks.amtHolder || !pol_CivicHooks.amtHolder(kJailerOffice, &jailer))
        return;
    const Spieler* j = jailer != -1 ? gm_GetSpieler(jailer) : nullptr;
    if (!j || !j->lebt) {
        hud_MessageBox(kTextNoJailer, 0);
        return;
    }
    if (lc_BribeRunning(me)) {
        hud_MessageBox(LC_TEXT_BRIBE_RUNNING, 0, {io_Person(j->index)});
        return;
    }
    {
        LcForm f("locations\\kerker\\kerker_bestechen");
        if (!f.ok())
            return;
        if (f.window(0))
            io_Text(kTextOffer, {0, 0, io_Person(j->index)});
        const int32_t field = f.object(0, 0), button = f.object(0, 1);
        // The input field works in credits while the payment needs money, so the cash is converted
        // here and the chosen value is converted back when sending.
        const int32_t credits = eval_Geld2Credits(eval_GetGeld(me), 0);
        d2_SetObjectValue(field, LC_BRIBE_MIN, credits, 250, 0);
        // Below the minimum there is nothing to offer: the button stays off.
        const bool enough = credits >= LC_BRIBE_MIN;
        d2_EnableObject(button, enough ? 1 : 0);
        // With too little cash the loop still runs, so the offer can be read and closed, but
        // clicks on the button are passed over.
        for (const HudLoopScope leaving(&s_bribeLoop); lc_FormFrame(&s_bribeLoop);) {
            if (!enough || !lc_Clicked(button))
                continue;
            lc_SendBestechung(me, jailer, eval_Credits2Geld(d2_GetObjectValue(field), 0));
            break;
        }
    }
    sv_RestoreCamera();
}

void lc_ContactKerkerplan(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    while (lc_Frame(&s_planLoop, LC_CONTACT_FLAGS))
        if (lc_TakeClick(lc_Contact("ob_KERKERPLAN", 22)))
            lc_ShowKerkerplan(b);
}

void lc_ContactZelle(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    // Asked anew each frame, so the flags and the bribe contact change as soon as abwesend drops
    // to 0.
    auto jailed = [] {
        const Spieler* me = lc_Me();
        return me && me->abwesend > 0;
    };
    while (lc_Frame(&s_cellLoop, jailed() ? kJailFlags : LC_CONTACT_FLAGS)) {
        D3SceneObject* bribe = jailed() ? lc_Contact("contact_BESTECHEN", 16) : nullptr;
        if (lc_TakeClick(bribe) && b && b->besitzer != 0xFFFF)
            lc_KerkermeisterBestechen(b);
    }
}
