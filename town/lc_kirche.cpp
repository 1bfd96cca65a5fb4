// The church: donations, the indulgence and the top five, the faith change at the font,
// confession, the owner's service with its sermon, and the owner's writing room.
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "base/error.h"
#include "base/random.h"
#include "base/timebase.h"
#include "events/core/he_periodic.h"
#include "events/core/he_pool.h"
#include "events/core/he_msgbox.h"
#include "hud/ft_hud_hooks.h"
#include "hud/hud_box.h"
#include "hud/hud_checks.h"
#include "hud/io_text.h"
#include "town/lc_civic.h"
#include "town/lc_civic_form.h"
#include "town/lc_contacts.h"
#include "town/lc_dispatch.h"
#include "town/lc_handlers.h"
#include "town/lc_screen_hooks.h"
#include "town/sv_camera.h"
#include "town/sv_location.h"
#include "world/cm_delta.h"
#include "world/cm_goods.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_favour.h"
#include "world/gm_leben.h"
#include "world/gm_objekt.h"
#include "world/gm_person_filter.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/pol_civic_hooks.h"
#include "world/hooks/scr_persons_hooks.h"

namespace {

// Runs the church's screens and the requests behind them. The contact loops at the end look at the
// owner right and the church's owner, offer matching contact points and open one form at a time. A
// form reads prices and states from the records, checks money or action points, and then calls a
// sender, which changes records only through commands, mostly bundled in a group with the payment.
// The sermon is the one with lasting state: an info object of the church keeps topics and target,
// and a periodic event keeps the running service.
constexpr int kBoxProt = 232, kConfessionalProt = 242, kHalvingItem = 710, kServiceType = 43;
constexpr int32_t kOwnerRights = 0x200;
constexpr int kTextGiftTitle = 6534, kTextGiftPoor = 6535, kTextGiftOffer = 6536, kTextGiftButtons = 6537,
              kTextGiftThanks = 6538;
constexpr int kTextAblassTitle = 6496, kTextAblassNone = 6497, kTextAblassOffer = 6498, kTextAblassButton = 6499,
              kTextAblassDone = 6500;
constexpr int kTextTop5 = 6507, kTextTop5Name = 6509, kTextTop5Value = 6510;
constexpr int kTextSameFaith = 6512, kTextConvertOther = 6513, kTextConvertedOther = 6515, kTextToOwner = 6516,
              kTextConvertOwn = 6518, kTextToHumans = 6520, kTextConvertedOwn = 6521;
constexpr int kTextConfess = 6527, kTextNoSins = 6528, kTextSins = 6529, kTextAbsolved = 6532;
constexpr int kTextSermonTopics = 6542, kTextSermonCancel = 6543, kTextTopicA = 6544, kTextTopicB = 6552,
              kTextServiceHeld = 6560, kTextSermonChoose = 6561, kTextChooserCaption = 6562,
              kTextServiceStart = 6565, kTextServiceButton = 6566, kTextClose = 6531;
// Identities for the frame loops, told apart by address; the value is never read.
const char s_sermonLoop = 0, s_giftLoop = 0, s_ablassLoop = 0, s_topLoop = 0, s_fontLoop = 0, s_confessLoop = 0, s_naveLoop = 0,
           s_roomLoop = 0, s_boothLoop = 0, s_writingLoop = 0;

// Null for a null church or one whose besitzer is 0xFFFF, so callers can treat both as having no
// owner.
Spieler* ownerOf(const GebaeudeInst* c)
{
    return c && c->besitzer != 0xFFFF ? gm_SpielerAt(c->besitzer) : nullptr;
}
// A visitor's church: it has an owner and he is not the player.
Spieler* priestFor(const GebaeudeInst* c, const Spieler* me)
{
    Spieler* o = ownerOf(c);
    return o && me && o != me ? o : nullptr;
}
// Decides who receives message boxes after a change of faith; persons of another art are passed
// over.
bool human(const Spieler* s)
{
    return s && (s->art == 6 || s->art == 7);
}
int32_t wealthOf(const Spieler* s)
{
    return s ? gm_GetPersonWealth(s->index) : 0;
}
// Sends the single byte at the offset of glaube as a command and leaves the local record alone, so
// code that runs right after it may still read the old faith. The person must not be null.
void setFaith(const Spieler* s, int faith)
{
    const uint8_t v = uint8_t(faith);
    cm_DeltaBegin(s, s->id);
    cm_DeltaAdd(1, 1, int(offsetof(Spieler, glaube)), &v);
    cm_RequestApplyDelta();
}
int today()
{
    return Jetzt.tag;
}

}  // namespace

// Each side counts as at least 1, so a person without wealth cannot bring the sum down to 0, by
// which lc_SendSpende would refuse the gift. Wealth 0 and 5000 give 5001.
int32_t lc_SpendenBasis(int32_t playerWealth, int32_t priestWealth)
{
    return (playerWealth < 2 ? 1 : playerWealth) + (priestWealth < 2 ? 1 : priestWealth);
}

int lc_SendSpende(const Spieler* player, const Spieler* priest, ObjektInst* box, int32_t amount, int32_t base)
{
    if (!player || !priest || !box || base <= 0)
        return -1;
    // The relation changes belong to the gift: refused with its payment.
    cm_RequestGroupBegin("kirche_spenden");
    int slot = cm_RequestPayChecked(box->id, player->id, 0, amount);
    // The gift's share of the base, scaled to 255. With a base of 10000 and a gift of 1000 the
    // weight is 25.5: the priest's relation changes by 25, and that of each other person of his
    // faith by a fifth, 5.1 cut to 5.
    const float w = float(amount) * 255.0f / float(base);
    cm_RequestChangeRelation(player->id, priest->id, int32_t(w), 1);
    for (int i = 0; i < GM_MAX_SPIELER; ++i) {
        const Spieler& s = SpielerTab[i];
        if (s.index == GM_NO_SPIELER || &s == priest || &s == player || s.glaube != priest->glaube)
            continue;
        slot = cm_RequestChangeRelation(player->id, s.id, int32_t(w * 0.2f), 1);
    }
    cm_RequestGroupEnd("kirche_spenden");
    // The slot of the last request queued in the loop, or of the payment when nobody else shares
    // the priest's faith.
    return slot;
}

// Price of the indulgence, 0 when there are no penalties. Example: penalties 10, wealth 1000000
// and favour 50 give a factor of 1.5, then 1.5 * 10 * 5000 = 75000, and a tenth of that is 7500.
// Favour 0 doubles the price, favour 100 leaves the factor at 1, and the owner pays as a visitor
// with favour 50 would.
int32_t lc_AblassPreis(float penalties, int32_t wealth, bool owner, float favourPercent, bool halved)
{
    if (penalties == 0.0f)
        return 0;
    const float k = owner ? 1.5f : (200.0f - favourPercent) / 100.0f;
    int32_t price = int32_t(k * penalties * (float(wealth) * 0.005f));
    price /= 10;
    if (price < 3200)
        price = 3200;
    if (price > 320000)
        price = 320000;
    // Halving comes after the limits, so the price with the item runs from 1600 to 160000, below
    // the usual minimum of 3200.
    return halved ? price / 2 : price;
}

// The priest's part shrinks in proportion as the price grows: 10000 gives 10000 / 4 = 2500, 100000
// gives 100000 / 5 = 20000. A price of 1 must be kept out because its logarithm is 0 and would be
// the divisor.
int32_t lc_AblassShare(int32_t price)
{
    return price > 1 ? int32_t(double(price) / std::log10(double(price))) : 0;
}

// Takes the payment, raises wirtschaft by the same sum and lets the crimes lapse if that hook is
// set. A priest other than the player also gets his share and a note. Returns the slot of the last
// payment queued, the share if there is one, and -1 for a null player or a price below 1.
int lc_SendAblass(const Spieler* player, const Spieler* priest, int32_t price, int crimes, int32_t churchId)
{
    if (!player || price < 1)
        return -1;
    // One group, the checked payment first: no absolution without the money.
    cm_RequestGroupBegin("kirche_ablass");
    int slot = cm_RequestPayChecked(-1, player->id, 0, price);
    // The command carries the finished sum, not the increase, so it rests on the value the record
    // has at this moment.
    const int32_t total = player->wirtschaft + price;
    cm_DeltaBegin(player, player->id);
    cm_DeltaAdd(4, 1, int(offsetof(Spieler, wirtschaft)), &total);
    cm_RequestApplyDelta();
    if (pol_CivicHooks.verjaehren)
        pol_CivicHooks.verjaehren(player->id, crimes);
    if (priest && priest != player) {
        const int32_t share = lc_AblassShare(price);
        slot = cm_RequestPay(priest->id, -1, 0, share);
        // The note's box is a request too: refused with the payment.
        if (lc_ScreenHooks.notifyChurch8374)
            lc_ScreenHooks.notifyChurch8374(player->id, churchId, price, share);
    }
    cm_RequestGroupEnd("kirche_ablass");
    return slot;
}

// Queues fee and new faith in one group. The fee goes to the owner, or to -1 when there is none or
// the player is the owner himself. With family set, partner and children are converted too; an id
// of -1 or one that finds no person is left out.
int lc_SendTaufe(const Spieler* player, const Spieler* owner, int32_t fee, int newFaith, bool family)
{
    if (!player)
        return -1;
    cm_RequestGroupBegin("kirche_taufe");
    int slot = cm_RequestPayChecked(owner && owner != player ? owner->id : -1, player->id, 0, fee);
    setFaith(player, newFaith);
    if (family)
        for (const int32_t id : {player->partner, player->kinder[0], player->kinder[1], player->kinder[2],
                                 player->kinder[3], player->kinder[4]})
            if (const Spieler* s = id != -1 ? gm_GetSpieler(id) : nullptr)
                setFaith(s, newFaith);
    slot = cm_RequestGroupEnd("kirche_taufe");
    return slot;
}

// Text number of a faith's name, which depends on the day: faith 1 gives 6523 up to day 116 and
// 6525 from day 117 on. Faith must be 0 or 1, or the number runs into other texts.
int lc_FaithText(int faith, int day)
{
    return (day < 117 ? 6522 : 6524) + faith;
}

ObjektInst* lc_SermonRecord(GebaeudeInst* church)
{
    return lc_StoreOf(church, LC_SERMON_PROT);
}

// Matches the event type and the church id in the value, the same pair with which ensureService
// creates the event.
HeEvent* lc_ServiceEvent(const GebaeudeInst* church)
{
    return church ? he_FindFirst(2, HE_KEY_TYPE, kServiceType, HE_KEY_VALUE, church->id) : nullptr;
}

// Gives 0 when no service is held, 1 when it is held but topics or target are incomplete, 2 when
// the sermon is fully set, and 3 without a record. The target is written only for 2 and is -1
// otherwise, so it must not be used in the other states.
int lc_SermonState(const ObjektInst* record, int32_t* target)
{
    if (target)
        *target = -1;
    if (!record)
        return 3;
    if (gm_GetU8(record, LC_SERMON_HELD) == 0)
        return 0;
    if (gm_GetU8(record, LC_SERMON_TOPIC_A) == 255 || gm_GetU8(record, LC_SERMON_TOPIC_B) == 255)
        return 1;
    const int32_t who = gm_GetI32(record, LC_SERMON_TARGET);
    const Spieler* p = who != -1 ? gm_GetSpieler(who) : nullptr;
    // A target who no longer resolves to a person counts as none, which brings the player back to
    // choosing.
    if (!p || p->index == GM_NO_SPIELER)
        return 1;
    if (target)
        *target = who;
    return 2;
}

namespace {

int sermonDelta(const ObjektInst* record, int size, int offset, const void* value)
{
    cm_DeltaBegin(record, record->id);
    cm_DeltaAdd(size, 1, offset, value);
    return cm_RequestApplyDelta();
}

}  // namespace

int lc_SendServiceHeld(const ObjektInst* record)
{
    if (!record)
        return -1;
    const uint8_t one = 1;
    return sermonDelta(record, 1, LC_SERMON_HELD, &one);
}

// Sets the sermon, or clears it when called with -1, 255 and 255. The three fields travel as
// separate commands, and the slot of the last one is returned, so waiting for it covers the end of
// the series. While only part of a new sermon has arrived, lc_SermonState still answers 1.
int lc_SendSermonTopics(const ObjektInst* record, int32_t target, int topicA, int topicB)
{
    if (!record)
        return -1;
    const uint8_t a = uint8_t(topicA), b = uint8_t(topicB);
    sermonDelta(record, 4, LC_SERMON_TARGET, &target);
    sermonDelta(record, 1, LC_SERMON_TOPIC_A, &a);
    return sermonDelta(record, 1, LC_SERMON_TOPIC_B, &b);
}

namespace {

// The record of the church, made and waited for when missing.
ObjektInst* ensureSermonRecord(GebaeudeInst* church)
{
    if (ObjektInst* r = lc_SermonRecord(church))
        return r;
    // Topics and target none (255, 255, -1), no service held.
    lc_WaitCommand(cm_RequestNewInfoObjekt(church->id, -1, 0xFFFF));
    // Looked up again because the record comes into being through the command; the result can
    // still be null, and the caller then gives up.
    return lc_SermonRecord(church);
}

// Finds the service event of the church or requests one that is due now, waits for the command and
// looks again. Its first data word starts at 0, so no sermon is counted yet.
HeEvent* ensureService(GebaeudeInst* church)
{
    if (HeEvent* e = lc_ServiceEvent(church))
        return e;
    const Spieler* town = he_TownPerson();
    const int32_t word0 = 0;
    lc_WaitCommand(he_RequestEvent(kServiceType, town ? town->id : -1, church->id, HE_F_NETWORK, Jetzt, &word0, 1));
    return lc_ServiceEvent(church);
}

// What the service shows (the hour of its next round) and counts (its first type
// data byte: the sermons of the running service).
int serviceDisplay(const HeEvent* e)
{
    return e ? int(e->runTime.stunde) : 0;
}
// The sermon can be set or taken back only until the running service has counted one. A missing
// event counts as open.
bool serviceOpen(const HeEvent* e)
{
    return !e || e->data[0] < 1;
}

}  // namespace

// The owner's sermon screen, a small state machine over lc_SermonState: state 0 holds the service
// for one action point, state 1 chooses a target and draws topics, state 2 takes the sermon back.
// It leaves at once for anyone but the owner.
void lc_KirchePredigt(GebaeudeInst* church)
{
    Spieler* me = lc_Me();
    if (!me || !church || ownerOf(church) != me)
        return;
    ObjektInst* record = ensureSermonRecord(church);
    HeEvent* service = ensureService(church);
    if (!record)
        return;
    // The id is kept because the record is looked up afresh during the loop and the pointer may
    // change.
    const int32_t recordId = record->id;
    {
        LcForm f("Locations\\Kirche\\Predigt");
        if (!f.ok())
            return;
        int shown = -1;
        int32_t action = -1, close = -1;
        uint32_t lastRead = 0;
        bool first = true;
        // The windows are written before each frame, so the first frame shows them.
        for (const HudLoopScope leaving(&s_sermonLoop);;) {
            const uint32_t now = tb_RawCount.load();
            int32_t target = -1;
            int state = shown;
            // Records are read again only after 100 counts of the raw clock; in between the state
            // stays as shown. The unsigned difference stays right when the counter wraps. A shown
            // of -1 forces a read in the same pass.
            if (first || now - lastRead >= 100 || shown < 0) {
                first = false;
                lastRead = now;
                record = gm_GetObjekt(recordId);
                service = lc_ServiceEvent(church);
                // Losing the church while the screen is open counts as state 3, which ends the
                // loop.
                state = ownerOf(church) != me ? 3 : lc_SermonState(record, &target);
            }
            if (state == 3)
                break;
            // The state can differ from the one shown only after a fresh read, so in state 2 the
            // target has just been checked and can be drawn without another test.
            if (state != shown) {
                shown = state;
                const int display = serviceDisplay(service);
                if (f.window(0)) {
                    d2_ClearWindow(d2_CurrentWindow, 0);
                    if (state == 0) {
                        io_Text(kTextServiceStart, {1, display});
                    } else if (state == 1) {
                        io_Text(kTextServiceHeld, {display});
                    } else {
                        const Spieler* t = gm_GetSpieler(target);
                        io_Text(kTextSermonTopics,
                                {display, io_Id(kTextTopicA + gm_GetU8(record, LC_SERMON_TOPIC_A)),
                                 io_Id(kTextTopicB + gm_GetU8(record, LC_SERMON_TOPIC_B)), io_Person(t->index)});
                        if (ft_HudHooks.drawPersonRowSmall)
                            ft_HudHooks.drawPersonRowSmall(d2_CurrentWindow, 40, 195, t->index);
                    }
                }
                if (f.window(1)) {
                    const int32_t w = d2_CurrentWindow;
                    d2_ClearWindow(w, 0);
                    char caption[128];
                    io_FormatText(caption, sizeof caption,
                                  state == 0 ? kTextServiceButton : state == 1 ? kTextSermonChoose : kTextSermonCancel);
                    action = d2_WinAddTextButton(0, 4, 2, caption, w);
                    io_FormatText(caption, sizeof caption, kTextClose);
                    close = d2_WinAddTextButton(216, 4, 1, caption, w);
                    // Holding the service is always possible in state 0; choosing or cancelling
                    // needs a service that is still open.
                    d2_EnableObject(action, state == 0 || serviceOpen(service) ? 1 : 0);
                }
            }
            if (!lc_FormFrame(&s_sermonLoop) || lc_Clicked(close))
                break;
            if (!lc_Clicked(action) || !record)
                continue;
            // The point is checked before anything is sent. On failure the loop goes on with the
            // windows unchanged.
            if (state == 0) {
                if (!hud_CheckActionPoints(me, 1))
                    continue;
                cm_RequestAddAP(me->id, -1);
                lc_WaitCommand(lc_SendServiceHeld(record));
            } else if (!serviceOpen(service)) {
                continue;
            } else if (state == 1) {
                if (!pol_CivicHooks.choosePerson)
                    continue;
                PersonFilter filter{};
                // Builds the category mask bit by bit: 5 sets bit 5 of the low word, while 32 goes
                // to bit 0 of the high word. Shifting a 32-bit value by 32 would be undefined,
                // hence the remainder.
                for (const int c : {1, 2, 4, 5, 7, 8, 9, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 29,
                                    31, 32})
                    (c < 32 ? filter.categoryMask : filter.categoryMaskHigh) |= 1u << (c % 32);
                filter.occupancy = 6;
                const int chosen = pol_CivicHooks.choosePerson(&filter, kTextChooserCaption, nullptr);
                // A negative or too large index, or a free table slot, counts as no choice and
                // changes nothing.
                if (chosen < 0 || chosen >= GM_MAX_SPIELER || SpielerTab[chosen].index == GM_NO_SPIELER)
                    continue;
                // The draws are this machine's; the others get them in the commands.
                const int a = rnd_Int(8), b = rnd_Int(8);
                // The record is fetched again by id, since the chooser ran in between.
                lc_WaitCommand(lc_SendSermonTopics(gm_GetObjekt(recordId), SpielerTab[chosen].id, a, b));
            } else {
                lc_WaitCommand(lc_SendSermonTopics(record, -1, 255, 255));
            }
            // Forces both windows to be read and written anew in the next pass, even when the
            // state number has stayed the same.
            shown = -1;
        }
    }
    sv_RestoreCamera();
}

// Donation by a visitor; the screen opens only if the church has a donation box and an owner other
// than the player. The same base that sets the smallest gift later weighs the relation change, so
// both fit the wealth of the two persons.
void lc_KircheSpenden(GebaeudeInst* church)
{
    Spieler* me = lc_Me();
    Spieler* priest = priestFor(church, me);
    ObjektInst* box = lc_StoreOf(church, kBoxProt);
    if (!priest || !box)
        return;
    const int32_t base = lc_SpendenBasis(wealthOf(me), wealthOf(priest));
    const int32_t gift = lc_MinGift(base);
    LcForm f("Locations\\Kirche\\Spenden");
    if (!f.ok())
        return;
    int32_t field = -1, donate = -1;
    if (f.window(0)) {
        io_Text(kTextGiftTitle);
        const int32_t cash = eval_GetGeld(me);
        // With less cash than the smallest gift no input field is made. Field stays -1, which
        // blocks the donate branch below and leaves only the way out.
        if (cash < gift) {
            io_Text(kTextGiftPoor, {io_Person(me->index), lc_CurrencyName()});
        } else {
            io_Text(kTextGiftOffer, {io_Person(me->index), io_Person(priest->index), 1164, lc_CurrencyName()});
            const LcAmountRange r = pnl_ClampAmount(cash, gift, 32);
            field = d2_WinOpenInputIconSized(40, 120, 120, 16, D2I_NUMBER, d2_CurrentWindow);
            d2_SetObjectValue(field, eval_Geld2Credits(r.minimum, 0), eval_Geld2Credits(r.maximum, 0),
                              eval_Geld2Credits(r.initial, 0), 0);
            io_Text(kTextGiftButtons);
            // Picks up the object made last by the button text, so it must be read before anything
            // else adds an object.
            donate = d2_HighestObject;
        }
    }
    for (const HudLoopScope leaving(&s_giftLoop); lc_FormFrame(&s_giftLoop);) {
        if (!d2_ClickedObject)
            continue;
        if (field >= 0 && (lc_Clicked(donate) || lc_ClickedGraphic() == 2)) {
            const int32_t amount = eval_Credits2Geld(d2_GetObjectValue(field), 0);
            // The amount is checked at the moment of the click; if the check fails, the form stays
            // open for another value.
            if (hud_CheckCityMoney(me, amount, eval_CurrentMarket())) {
                lc_SendSpende(me, priest, box, amount, base);
                char text[512];
                char a[256], b[256];
                io_FormatText(a, sizeof a, kTextGiftTitle);
                io_FormatText(b, sizeof b, kTextGiftThanks);
                std::snprintf(text, sizeof text, "%s%s", a, b);
                hud_MessageBox(text, 0);
                break;
            }
        } else if (lc_ClickedGraphic() == 1) {
            break;
        }
    }
    sv_RestoreCamera();
}

// Works out the price once on entry from crimes, wealth, favour and item, and keeps it for the
// whole screen. Hooks that are not set count as no crimes, no penalties and no item. A church
// without an owner is allowed: the favour is then 0, which gives the highest factor.
void lc_KircheAblass(GebaeudeInst* church, ObjektInst*)
{
    Spieler* me = lc_Me();
    if (!me)
        return;
    Spieler* owner = ownerOf(church);
    const int n = pol_CivicHooks.countStraftaten ? pol_CivicHooks.countStraftaten(me->id) : 0;
    const float S = pol_CivicHooks.sumStraftatStrafe ? pol_CivicHooks.sumStraftatStrafe(me->id) : 0.0f;
    const bool own = owner == me;
    const float favour = owner && !own ? gm_GetFavour(me->index, owner->index, 0) : 0.0f;
    const bool item = scr_PersonsHooks.hasItem && scr_PersonsHooks.hasItem(me, kHalvingItem);
    const int32_t price = lc_AblassPreis(S, wealthOf(me), own, favour, item);
    bool paid = false;
    {
        LcForm f("Locations\\Kirche\\Ablass2");
        if (!f.ok())
            return;
        if (f.window(0)) {
            io_Text(kTextAblassTitle);
            if (price < 1)
                io_Text(kTextAblassNone, {io_Person(me->index)});
            else
                io_Text(kTextAblassOffer, {n, int(price)});
        }
        int32_t button = -1;
        if (price >= 1 && f.window(1)) {
            char caption[128];
            io_FormatText(caption, sizeof caption, kTextAblassButton);
            button = d2_WinAddTextButton(0, 0, 2, caption, d2_CurrentWindow);
        }
        for (const HudLoopScope leaving(&s_ablassLoop); lc_FormFrame(&s_ablassLoop);) {
            if (!(lc_Clicked(button) || (price >= 1 && lc_ClickedGraphic() == 2)))
                continue;
            if (!hud_CheckCityMoney(me, price, eval_CurrentMarket()))
                continue;
            // In his own church the player passes no priest, so neither share nor note is sent.
            const int slot = lc_SendAblass(me, own ? nullptr : owner, price, n, church ? church->id : -1);
            // Waiting comes before the message box, because the box reads wirtschaft from the
            // record and should show the raised sum.
            lc_WaitCommand(slot);
            hud_MessageBox(kTextAblassDone, 0, {int(me->wirtschaft), gm_CountRivals(me->index, 0)});
            paid = true;
            break;
        }
    }
    // The ranking opens after the scope above has closed the indulgence form, so the two forms do
    // not overlap.
    if (paid)
        lc_KircheTop5();
    sv_RestoreCamera();
}

// Ranking screen that asks for the top five each frame but writes the window only when a person or
// value has changed. It leaves the camera to its callers, so lc_KircheAblass can show it and
// restore the view once for both screens.
void lc_KircheTop5()
{
    LcForm f("Locations\\Kirche\\Top5");
    if (!f.ok())
        return;
    uint16_t shown[5] = {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE};
    int32_t values[5] = {};
    while (lc_FormFrame(&s_topLoop)) {
        uint16_t who[5];
        int32_t v[5];
        gm_TopPersons(who, v);
        bool changed = false;
        for (int i = 0; i < 5; ++i)
            changed = changed || who[i] != shown[i] || v[i] != values[i];
        if (!changed || !f.window(0))
            continue;
        d2_ClearWindow(d2_CurrentWindow, 1);
        io_Text(kTextTop5);
        static const int kRows[5] = {52, 128, 204, 280, 356};
        for (int i = 0; i < 5; ++i) {
            shown[i] = who[i];
            values[i] = v[i];
            // The range test must come first: an empty place may carry an index beyond the table.
            // Such a place is written with a substitute name and without a portrait row.
            const bool someone = who[i] < GM_MAX_SPIELER && SpielerTab[who[i]].index != GM_NO_SPIELER;
            if (someone && ft_HudHooks.drawPersonRowSmall)
                ft_HudHooks.drawPersonRowSmall(d2_CurrentWindow, 40, kRows[i], who[i]);
            char name[128];
            if (someone)
                io_FormatText(name, sizeof name, kTextTop5Name, {io_Person(who[i])});
            else
                std::snprintf(name, sizeof name, "%s", "Niemand");
            const int32_t line = d2_WinAddText(150, kRows[i], name, d2_CurrentWindow);
            d2_SetObjectFont(line, 83);
            char value[64];
            io_FormatText(value, sizeof value, kTextTop5Value, {int(v[i])});
            d2_SetObjectFont(d2_WinAddText(150, kRows[i] + 20, value, d2_CurrentWindow), 83);
        }
    }
}

// Change of faith at the font. In his own church the player switches between faiths 0 and 1 and
// takes his family along; in another's he alone takes the owner's faith, which must differ from
// his. A church without an owner opens nothing.
void lc_KircheTaufe(GebaeudeInst* church, ObjektInst*)
{
    Spieler* me = lc_Me();
    Spieler* owner = ownerOf(church);
    if (!me || !owner)
        return;
    const int32_t W = wealthOf(me);
    const bool own = owner == me;
    if (!own && me->glaube == owner->glaube) {
        hud_MessageBox(kTextSameFaith, 0);
        return;
    }
    const int newFaith = own ? 1 - me->glaube : owner->glaube;
    // Wealth 250000 costs 37500 in one's own church and 2500 elsewhere. Dividing before
    // multiplying keeps the product within range, and wealth below 100 makes the fee 0.
    const int32_t fee = own ? (W / 100) * 15 : W / 100;
    {
        LcForm f("Locations\\Kirche\\Taufe");
        if (!f.ok())
            return;
        if (f.window(0))
            io_Text(own ? kTextConvertOwn : kTextConvertOther,
                    {io_Person(me->index), int(fee), io_Id(lc_FaithText(newFaith, today()))});
        for (const HudLoopScope leaving(&s_fontLoop); lc_FormFrame(&s_fontLoop);) {
            const int32_t g = lc_ClickedGraphic();
            if (g == 1)
                break;
            if (g != 2 || !hud_CheckCityMoney(me, fee, eval_CurrentMarket()))
                continue;
            // The requests are not waited for, so the messages below use newFaith and not the
            // faith in the player's record.
            lc_SendTaufe(me, own ? nullptr : owner, fee, newFaith, own);
            char text[HE_BOX_TEXT_MAX];
            if (own) {
                io_FormatText(text, sizeof text, kTextToHumans,
                              {io_Person(me->index), church, io_Id(lc_FaithText(newFaith, today()))});
                // The news of an owner's change goes to each other human player as a box of his
                // own; the owner gets a different text on his screen.
                for (int i = 0; i < GM_MAX_SPIELER; ++i)
                    if (human(&SpielerTab[i]) && &SpielerTab[i] != me && SpielerTab[i].index != GM_NO_SPIELER)
                        he_MessageBox(SpielerTab[i].id, -1, text, 0, 1534, nullptr);
                hud_MessageBox(kTextConvertedOwn, 0, {io_Id(lc_FaithText(newFaith, today()))});
            } else {
                if (human(owner)) {
                    io_FormatText(text, sizeof text, kTextToOwner, {io_Person(me->index), int(fee)});
                    he_MessageBox(owner->id, -1, text, 0, 1535, nullptr);
                }
                hud_MessageBox(kTextConvertedOther, 0, {io_Id(lc_FaithText(newFaith, today()))});
            }
            break;
        }
    }
    sv_RestoreCamera();
}

// Confession trades action points for lapsed crimes and costs no money. The field takes 2 to 6
// points and every two of them let one crime lapse: 6 points stand for 3, 5 points for 5 / 2 = 2.
void lc_KircheBeichte(GebaeudeInst* church)
{
    Spieler* me = lc_Me();
    Spieler* owner = ownerOf(church);
    if (!me || !owner)
        return;
    const int n = pol_CivicHooks.countStraftaten ? pol_CivicHooks.countStraftaten(me->id) : 0;
    {
        LcForm f("Locations\\Kirche\\Beichte");
        if (!f.ok())
            return;
        int32_t field = -1;
        if (f.window(0)) {
            io_Text(kTextConfess);
            if (n == 0) {
                io_Text(kTextNoSins);
            } else {
                io_Text(kTextSins, {n});
                field = d2_WinOpenInputIconSized(40, 120, 120, 16, D2I_NUMBER, d2_CurrentWindow);
                d2_SetObjectValue(field, 2, 6, 2, 0);
            }
        }
        for (const HudLoopScope leaving(&s_confessLoop); lc_FormFrame(&s_confessLoop);) {
            const int32_t g = lc_ClickedGraphic();
            if (g == 1)
                break;
            // Without crimes no field exists, so the confirming graphic does nothing and only
            // leaving remains.
            if (g != 2 || field < 0)
                continue;
            const int m = d2_GetObjectValue(field);
            if (!hud_CheckActionPoints(me, m))
                continue;
            cm_RequestAddAP(me->id, -m);
            // A foreign owner gains one action point and a note; whoever confesses in his own
            // church gets neither.
            if (owner != me) {
                cm_RequestAddAP(owner->id, 1);
                if (lc_ScreenHooks.notifyChurch8378)
                    lc_ScreenHooks.notifyChurch8378(me->id, church->id);
            }
            if (pol_CivicHooks.verjaehren)
                pol_CivicHooks.verjaehren(me->id, m / 2);
            hud_MessageBox(kTextAbsolved, 0);
            break;
        }
    }
    sv_RestoreCamera();
}

// ---- Contact loops ----

void lc_ContactKirchenschiff(GebaeudeInst* b, ObjektInst* room)
{
    sv_ClearStatusObjects();
    while (lc_Frame(&s_naveLoop, LC_CONTACT_FLAGS)) {
        const Spieler* me = lc_Me();
        // Rights and ownership are read every frame, so the contact points follow a change of
        // owner while the player stays in the room.
        const bool owner = sv_LocationRights & kOwnerRights;
        const bool visitor = priestFor(b, me) != nullptr;
        D3SceneObject* sermon = owner ? lc_Contact("contact_PREDIGT", 22) : nullptr;
        D3SceneObject* font = owner || visitor ? lc_Contact("ob_WEIHWASSERBECKEN", 22) : nullptr;
        // Needs a confessional among the church's objects as well as a visitor.
        D3SceneObject* booth =
            visitor && lc_StoreOf(b, kConfessionalProt) ? lc_Contact("ob_KIRCHE_BEICHTSTUHLRAUM", 22) : nullptr;
        D3SceneObject* box = visitor ? lc_Contact("ob_SPENDENKAESTCHEN", 22) : nullptr;
        // The chain opens at most one screen per frame; contacts that are null here were not
        // offered in this frame.
        if (lc_TakeClick(sermon))
            lc_KirchePredigt(b);
        else if (lc_TakeClick(font))
            lc_KircheTaufe(b, room);
        else if (lc_TakeClick(booth))
            lc_KircheBeichte(b);
        else if (lc_TakeClick(box))
            lc_KircheSpenden(b);
    }
}

void lc_ContactAblass(GebaeudeInst* b, ObjektInst* room)
{
    sv_ClearStatusObjects();
    while (lc_Frame(&s_roomLoop, LC_CONTACT_FLAGS)) {
        D3SceneObject* top = lc_Contact("contact_TOP5", 22);
        D3SceneObject* ablass = lc_Contact("contact_ABLASS", 22);
        if (lc_TakeClick(top)) {
            lc_KircheTop5();
            // The ranking does not restore the view itself, unlike lc_KircheAblass in the other
            // branch.
            sv_RestoreCamera();
        } else if (lc_TakeClick(ablass)) {
            lc_KircheAblass(b, room);
        }
    }
}

// The owner is kept out by this contact test alone; lc_KircheBeichte would accept him.
void lc_ContactBeichtstuhl(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    while (lc_Frame(&s_boothLoop, LC_CONTACT_FLAGS)) {
        D3SceneObject* c = !(sv_LocationRights & kOwnerRights) ? lc_Contact("contact_BEICHTE", 22) : nullptr;
        if (lc_TakeClick(c))
            lc_KircheBeichte(b);
    }
}

void lc_ContactSchreibstube(GebaeudeInst* b)
{
    sv_ClearStatusObjects();
    while (lc_Frame(&s_writingLoop, LC_CONTACT_FLAGS)) {
        // Runs for every visitor, so it must stay ahead of the rights test that skips the rest of
        // the frame.
        lc_ContactEinkauf(b);
        if (!(sv_LocationRights & kOwnerRights))
            continue;
        D3SceneObject* production = lc_Contact("contact_PRODUKTION_SCHREIBEN", 19);
        D3SceneObject* store = lc_Contact("contact_LAGER", 14);
        D3SceneObject* transport = lc_Contact("contact_TRANSPORT", 21);
        D3SceneObject* book = lc_Contact("ob_PERSONALBUCH", 12);
        D3SceneObject* letter = lc_Contact("ob_MEISTERBRIEF", 12);
        // The click is taken before the hook is tested, so a click whose screen is not installed
        // is used up and has no effect.
        if (lc_TakeClick(production) && lc_ScreenHooks.productionScreen)
            lc_ScreenHooks.productionScreen(b);
        else if (lc_TakeClick(store) && lc_ScreenHooks.storageScreen)
            lc_ScreenHooks.storageScreen(b, nullptr);
        else if (lc_TakeClick(transport) && lc_ScreenHooks.transportScreen)
            lc_ScreenHooks.transportScreen(b);
        else if (lc_TakeClick(book) && lc_ScreenHooks.personalBook)
            lc_ScreenHooks.personalBook(b, "ob_PERSONALBUCH");
        else if (lc_TakeClick(letter) && lc_ScreenHooks.showMeisterbrief)
            lc_ScreenHooks.showMeisterbrief(b);
    }
}
