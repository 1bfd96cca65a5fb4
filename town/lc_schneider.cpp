// The tailor's workroom: its workshop contacts and the gossip, a chat with a chosen
// person that may tell the player crimes of the town's worst undiscovered criminal.
#include <cstdio>

#include "base/texts.h"
#include "events/core/he_msgbox.h"
#include "hud/hud_box.h"
#include "hud/hud_checks.h"
#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "town/lc_civic.h"
#include "town/lc_civic_form.h"
#include "town/lc_contacts.h"
#include "town/lc_dispatch.h"
#include "town/lc_handlers.h"
#include "town/lc_loop.h"
#include "town/lc_screen_hooks.h"
#include "town/lc_schneider.h"
#include "town/sv_camera.h"
#include "town/sv_location.h"
#include "world/cm_delta.h"
#include "world/cm_law.h"
#include "world/cm_person.h"
#include "world/eval_price.h"
#include "world/gm_person_filter.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/pol_civic_hooks.h"

namespace {

// Runs the tailor's workroom and the gossip that can start there. The contact loop leads to
// lc_Plausch, which checks that the player may gossip and lets him choose a person; the chooser's
// callback, lc_PlauschMit, shows the chat and on confirmation has lc_SendGossip request the
// effects. kHeard closes the circle: it is requested with the gossip and refuses the next one
// while it is set. The crimes found pass through a fixed array of kCrimesAtMost entries, which
// bounds each count used with it.
constexpr uint32_t kHeard = LC_GOSSIP_HEARD;
constexpr int kRightContacts = 0x200, kRightStore = 0x400, kCrimesAtMost = 4, kKindGossip = 36;
constexpr int kTextHead = 16936, kTextTold = 16940, kTextTold2 = 16941, kTextConfirm = 16942,
              kTextCancel = 16943, kTextPlayer = 16944, kTextOther = 16945, kCategory = 1516;
constexpr int kCodeConfirm = 2, kCodeCancel = 1, kUnwindChatAndChooser = 3;
const char* const kForm = "locations\\schneider\\plausch";

// The text of a location label, empty without it.
const char* label(const char* name)
{
    // Label numbers start above 0, so a missing label and a missing text both end as an empty
    // string, never as null.
    const int n = txt_FindLabel(name);
    return n > 0 && txt_Text[n] ? txt_Text[n] : "";
}

// Makes a function's address usable as a loop's identity; the cast is needed because function
// pointers do not convert to void pointers by themselves.
template <class F>
const void* id(F* f)
{
    return reinterpret_cast<const void*>(f);
}

// A message box event from nobody to a person with a text naming someone.
void tell(const Spieler& to, int text, const Spieler& about, bool quickjump)
{
    char line[256];
    io_FormatText(line, sizeof line, text, {io_Person(about.index), 1});
    if (quickjump)
        he_MessageBoxQuickjump(to.id, -1, line, 0, kCategory, -1, -1, "_NACHRICHTEN_NEU_15", nullptr);
    else
        he_MessageBox(to.id, -1, line, 0, kCategory, nullptr);
}

}  // namespace

// The building's production value plus one is the limit, at least 1, and the crimes found cap it.
// With value 2 and 4 found, 3 are told; with value 2 and 1 found, 1; with none found, 0. The
// result never exceeds found, so it can index the crime array.
int lc_GossipCrimes(GebaeudeInst* shown, int found)
{
    const int value = shown ? eval_GetProduktionWert(shown, kKindGossip, 1) : 0;
    int told = value + 1;
    if (told < 1)
        told = 1;
    if (found < 0)
        found = 0;
    return found < told ? found : told;
}

// Expects told to be no larger than the number of filled entries in crimes. Each crime becomes a
// piece of evidence for the player, and the talk costs both persons one action point.
void lc_SendGossip(const Spieler* me, const Spieler* person, const int32_t* crimes, int told)
{
    if (!me || !person)
        return;
    for (int k = 0; k < told && crimes; ++k)
        cm_RequestAddBeweis(crimes[k], me->id);
    cm_RequestAddAP(me->id, -1);
    cm_RequestAddAP(person->id, -1);
    // Sets the bit that lc_Plausch tests before it offers another gossip.
    cm_RequestSetFlags(me->id, SP_OFFICE_FLAGS, 4, kHeard, 0);
    tell(*me, kTextPlayer, *person, false);
    // Other kinds of person get no message about the talk, though they pay their action point too.
    if (person->art == 6 || person->art == 7)
        tell(*person, kTextOther, *me, true);
}

// Returns 1 only after a confirmed talk, and 0 if it was cancelled or could not be opened.
int lc_PlauschMit(Spieler* person)
{
    Spieler* me = lc_Me();
    if (!me || !person)
        return 0;
    LcForm form(kForm);
    if (!form.ok())
        return 0;
    // The form's window keeps its own size: its object's graphic is the window's
    // number (1024 + n), no background picture to fit it to.
    d2_CenterForm(form.form);
    sv_ClearStatusObjects();
    int32_t crimes[kCrimesAtMost] = {};
    int found = 0;
    const Spieler* culprit = pol_CivicHooks.findUnentdeckt
                                 ? pol_CivicHooks.findUnentdeckt(me, kCrimesAtMost, crimes, &found)
                                 : nullptr;
    // A count outside the array's size is dropped to 0 rather than cut to 4, as is a count without
    // a culprit; there is then nothing to tell and nothing to confirm.
    if (!culprit || found < 0 || found > kCrimesAtMost)
        found = 0;
    const int told = lc_GossipCrimes(sv_LocationBuilding, found);
    const bool canTell = culprit && told > 0;
    if (form.window(1)) {
        io_Text(kTextHead);
        io_Text(kTextTold, {io_Person(person->index), told, io_Id(kTextTold2), io_Person(person->index), 1});
    }
    // Without anything to tell the confirm line is no link.
    if (form.window(2)) {
        if (canTell)
            io_Text("%ia[%s]$N", {io_Id(kTextConfirm)});
        else
            io_Text("%s$N", {io_Id(kTextConfirm)});
        io_Text("%in[%s]", {io_Id(kTextCancel)});
    }
    // Drops a click left from before the chat, so it is not read as an answer in the first frame.
    d2_ResetClick();
    const void* loop = id(&lc_PlauschMit);
    int confirmed = 0;
    while (lc_Frame(loop, LC_CONTACT_FLAGS)) {
        const int32_t code = d2_ClickedGraphic;
        // Cancel and right click leave by a break, so the loop's entry must be taken off by hand.
        if (code == kCodeCancel || in_Mouse.rclick) {
            lc_LeaveLoop(loop);
            break;
        }
        // The confirm code is ignored without anything to tell, so no action points are spent on
        // an empty talk.
        if (code != kCodeConfirm || !canTell)
            continue;
        lc_SendGossip(me, person, crimes, told);
        confirmed = 1;
        // With the hook the code does not break: three levels are asked to unwind and control goes
        // back to lc_Frame. The confirmed value is set beforehand, so it is still returned.
        if (hud_TurnHooks.unwind)
            hud_TurnHooks.unwind(kUnwindChatAndChooser);
        else
            break;
    }
    return confirmed;
}

// The heard flag is tested first, so a repeated visit gets its message without the action point
// check. That check asks for 1 point, the amount lc_SendGossip takes from the player.
void lc_Plausch(GebaeudeInst*, ObjektInst*)
{
    Spieler* me = lc_Me();
    if (!me)
        return;
    if (me->officeFlags & kHeard) {
        hud_MessageBox(label("_PLAUSCH_SCHON"), 4);
    } else if (hud_CheckActionPoints(me, 1) && pol_CivicHooks.choosePerson) {
        PersonFilter f{};
        f.showAll = 1;
        f.personFlags = 1024;
        f.occupancy = 6;
        // The chooser gets lc_PlauschMit's result back, so it can tell a confirmed talk from a
        // cancelled one.
        pol_CivicHooks.choosePerson(&f, txt_FindLabel("_PLAUSCH_WAHL"), [](Spieler* p) { return lc_PlauschMit(p); });
    }
    sv_RestoreCamera();
}

void lc_ContactSchneider(GebaeudeInst* b, ObjektInst* room)
{
    sv_ClearStatusObjects();
    while (lc_Frame(id(&lc_ContactSchneider), LC_CONTACT_FLAGS)) {
        // Read each frame, so contacts come and go with the rights: one bit covers the craft and
        // the gossip, the other storage, transport and the staff book.
        const bool own = sv_LocationRights & kRightContacts, store = sv_LocationRights & kRightStore;
        auto contact = [](bool on, const char* name, int32_t symbol) { return on ? lc_Contact(name, symbol) : nullptr; };
        D3SceneObject* production = contact(own, "contact_PRODUKTION_SCHNEIDER", 19);
        D3SceneObject* search = contact(own, "contact_ROHSTOFFE_SUCHEN_SCHNEIDER", 22);
        D3SceneObject* letter = contact(own, "ob_MEISTERBRIEF", 22);
        D3SceneObject* gossip = contact(own, "contact_PLAUSCH", 12);
        D3SceneObject* lager = contact(store, "contact_LAGER", 14);
        D3SceneObject* transport = contact(store, "contact_TRANSPORT", 21);
        D3SceneObject* book = contact(store, "ob_PERSONALBUCH", 12);
        if (lc_TakeClick(lager)) {
            if (lc_ScreenHooks.storageScreen)
                lc_ScreenHooks.storageScreen(b, nullptr);
        } else if (lc_TakeClick(production)) {
            if (lc_ScreenHooks.productionScreen)
                lc_ScreenHooks.productionScreen(b);
        } else if (lc_TakeClick(transport)) {
            if (lc_ScreenHooks.transportScreen)
                lc_ScreenHooks.transportScreen(b);
        } else if (lc_TakeClick(book)) {
            if (lc_ScreenHooks.personalBook)
                lc_ScreenHooks.personalBook(b, "ob_PERSONALBUCH");
        } else if (lc_TakeClick(letter)) {
            if (lc_ScreenHooks.showMeisterbrief)
                lc_ScreenHooks.showMeisterbrief(b);
        } else if (lc_TakeClick(search)) {
            // The raw-material search is not built yet: the contact shows and does nothing.
        } else if (lc_TakeClick(gossip)) {
            lc_Plausch(b, room);
        }
        // Runs every frame after the other contacts, also in a frame where one of them has just
        // opened and closed a screen.
        lc_ContactEinkauf(b);
    }
}
