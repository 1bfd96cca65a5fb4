// The build screen and the tech tree: their tabs and items, the orders they send
// (the type-13 build request, the tech tree's type 12 and 2) and their payment.
#include "town/lc_gebbauen.h"

#include <cstdio>
#include <cstring>

#include "hud/ft_hud_hooks.h"
#include "hud/hud_box.h"
#include "hud/hud_checks.h"
#include "hud/hud_hooks.h"
#include "town/lc_loop.h"
#include "hud/io_text.h"
#include "base/input.h"
#include "town/gm_room_panel.h"
#include "town/lc_bauplatz.h"
#include "town/sv_location.h"
#include "town/map_hooks.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/cm_events.h"
#include "world/cm_money.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/eval_price.h"
#include "world/gm_gebaeude.h"
#include "world/gm_hooks.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"

// Runs two click-driven screens, one that places new buildings and one that extends an existing
// building. Both repeat frame() until lc_EndLoop or an outer unwind stops them, poll the clicked
// object in each pass and reset the click at the end of it. A choice is priced and checked against
// the payer's means, then packed into an HeRequest and sent as a command. The payer is the player
// or the town, depending on the tab or on the building's owner. The chosen build tab lives in
// s_tab and so survives closing the screen.
int32_t lc_BuildButton = -1;

namespace {

constexpr uint32_t kLoopFlags = 0x657c7;
constexpr int kTabGraphic = 1748, kButtonGraphic = 1063, kLockedGraphic = 1275;
constexpr int kTitle = 6123, kEffects = 6114, kBuildingName = 1166;
constexpr int kTabName = 6160;   // + tab: the building group's name
constexpr int kAskPlayer = 26, kAskAP = 27, kAskTown = 28;
constexpr int kTabs[] = {1, 3, 4, 6, 7, 8, 9};
// Only the addresses matter: each loop hands its own one to lc_Frame and HudLoopScope as its
// identity, so the three must stay separate objects.
const char s_buildLoop = 0, s_techLoop = 0, s_waitLoop = 0;

int s_tab = 6;
int s_treasuryMode = 0;

bool frame(const void* loop)
{
    return lc_Frame(loop, kLoopFlags);
}

void notify(int event, int32_t a, int32_t b)
{
    if (ft_HudHooks.notifyEvent)
        ft_HudHooks.notifyEvent(event, nullptr, a, b);
}

// Without a filter hook every action is permitted; with one, its answer decides.
bool allowed(int action, GebaeudeInst* g, int32_t value)
{
    return !ft_HudHooks.filterAction || ft_HudHooks.filterAction(action, g, value, nullptr);
}

int32_t townPerson()
{
    return gm_Hooks.stadtPerson ? gm_Hooks.stadtPerson() : -1;
}

int townOf()
{
    return gm_Hooks.stadtNummer ? gm_Hooks.stadtNummer() : 0;
}

int category(int prot)
{
    const GebaeudeProt* p = gm_GebProt(prot);
    return p ? p->kategorie : -1;
}

// A shape that answers clicks.
int32_t clickable(int32_t o)
{
    // A failed shape has no object behind its handle; the handle is passed through unchanged, so
    // the call can wrap the creation directly.
    if (D2Object* d = d2_Obj(o))
        d->button = 1;
    return o;
}

void putI32(uint8_t* d, int32_t v)
{
    std::memcpy(d, &v, 4);
}

void putF32(uint8_t* d, const float* v, int n)
{
    std::memcpy(d, v, size_t(n) * 4);
}

int send(HeRequest* r)
{
    uint8_t bytes[HE_REQUEST_BYTES];
    he_PackRequest(r, bytes);
    return cm_RequestCreateHE(bytes);
}

// Keeps frames running until the command's state leaves 0, because the caller goes on to look at
// the result. A negative slot returns at once, and an unwinding loop ends the wait early.
void waitFor(int slot)
{
    // Left once the command ran, not by the frame step: off the loop stack then.
    const HudLoopScope leaving(&s_waitLoop);
    while (slot >= 0 && cm_GetCmdState(slot) == 0 && frame(&s_waitLoop)) {
    }
}

}  // namespace

int lc_BuildTab()
{
    return s_tab;
}

// Tabs 3 and 7 stay closed for a null player; the remaining existing tabs do not look at the
// player at all.
bool lc_BuildTabEnabled(int tab, const Spieler* player)
{
    if (tab < 1 || tab > 9 || tab == 2 || tab == 5)
        return false;
    if (tab == 3)
        return player && (player->officeType == 15 || player->officeType == 10);
    if (tab == 7)
        return player && player->beruf >= 52 && player->beruf <= 57;
    return true;
}

// Lists prototypes in ascending number. A check result of 1 makes an entry buyable unless its
// category is 15 or 6, a result of 2 makes it locked whatever the category, and other results
// leave it out. A null player is checked as index 0.
int lc_BuildTabEntries(int tab, const Spieler* player, LcBuildEntry* out, int max)
{
    int n = 0;
    for (int p = 0; p < GM_MAX_GEBPROT && n < max; ++p) {
        if (!gm_GebProt(p) || gm_GetGebaeudeGruppe(p) != tab)
            continue;
        const int c = category(p);
        const int k = gm_CheckGebaeudeErwerb(p, player ? player->index : 0);
        if (k == 1 && c != 15 && c != 6)
            out[n++] = {p, 0};
        else if (k == 2)
            out[n++] = {p, 1};
    }
    return n;
}

// Fills the data block at fixed offsets: owner at 0, prototype at 4, price at 8, position at 40 to
// 51, angles at 56 to 67, file name from 68. The receiver of the request depends on these places,
// so a field cannot move on this side alone.
void lc_BuildRequest(HeRequest* r, const Spieler* player, int tab, int prot, const float pos[3], const float angles[3],
                     const char* file)
{
    *r = HeRequest{};
    r->type = 13;
    r->personId = player ? player->id : -1;
    r->value = r->personId;
    r->dueTime = Jetzt;
    r->flags = 2;
    // Only the owner changes on tab 3; personId and value still name the player who gave the
    // order.
    const int32_t owner = tab == 3 ? townPerson() : r->personId;
    putI32(r->data + 0, owner);
    putI32(r->data + 4, prot);
    putI32(r->data + 8, eval_GetBaupreis(player, prot));
    putF32(r->data + 40, pos, 3);
    putF32(r->data + 56, angles, 3);
    // At most 63 characters are copied and byte 131 is set to 0, so a longer name is cut but still
    // terminated. A null file becomes an empty name.
    std::strncpy(reinterpret_cast<char*>(r->data + 68), file ? file : "", 63);
    r->data[68 + 63] = 0;
}

int lc_BuildPayerHasMoney(const Spieler* player, int tab, int32_t price)
{
    if (tab != 3)
        return hud_CheckCityMoney(player, price, townOf());
    // The treasury's money lies in the store's own object list.
    const ObjektInst* treasury = gm_GetKontorLager(1);
    return hud_CheckStoreMoney(treasury, treasury, price, townOf());
}

// Position and yaw are read from the plot at this moment, so it must already stand where the
// building shall go. Money is not checked here; the build screen does that before placement.
int lc_SendBuildOrder(const Spieler* player, int tab, int prot, D3SceneObject* plot, const char* file)
{
    if (!player || !plot)
        return -1;
    float pos[3], angles[3];
    lc_GetObjectOrigin(pos, plot);
    lc_GetObjectYaw(angles, plot);
    HeRequest r;
    lc_BuildRequest(&r, player, tab, prot, pos, angles, file);
    return send(&r);
}

void lc_ShowGebBauen()
{
    if (!allowed(64, nullptr, 0))
        return;
    notify(14, 0, 0);
    Spieler* me = gm_SpielerAt(AktSpieler);
    const int32_t form = d2_LoadForm(0, 0, "BAUEN\\GEB_BAUEN");
    if (form < 1 || !me)
        return;
    d2_CenterForm(form);
    const int32_t list = d2_GetFormWindow(form, 0), title = d2_GetFormWindow(form, 1);
    const int32_t tabs = d2_GetFormWindow(form, 2), items = d2_GetFormWindow(form, 3);
    if (title >= 0) {
        char text[128];
        if (io_FormatText(text, sizeof text, kTitle) >= 0)
            d2_WinAddText(0, 0, text, title);
    }
    (void)list;
    int32_t tabObject[10];
    // The array is indexed by tab number, so the numbers without a tab keep -1.
    for (int& t : tabObject)
        t = -1;
    int k = 0;
    for (int tab : kTabs) {
        // Two columns, filled row by row: tab 6 is the fourth, k = 3, and lands at x 118, y 105.
        const int32_t o = clickable(d2_WinAddShape(k % 2 ? 118 : 48, 15 + 90 * (k / 2), kTabGraphic + tab, tabs));
        tabObject[tab] = o;
        const bool on = lc_BuildTabEnabled(tab, me);
        d2_EnableObject(o, on);
        if (D2Object* d = d2_Obj(o))
            d->style |= D2S_LIGHT;   // lit while hovered or pressed
        char name[96];
        if (on && io_FormatText(name, sizeof name, kTabName + tab) >= 0)
            d2_SetTooltip(o, name);
        ++k;
    }
    // The remembered tab may be closed to this player by now; tab 6 is open to everyone.
    if (!lc_BuildTabEnabled(s_tab, me))
        s_tab = 6;
    // Works like a radio group: the selected tab is set pressed and lit, the others are cleared in
    // the same pass.
    auto press = [&](int selected) {
        for (int tab : kTabs)
            if (D2Object* d = d2_Obj(tabObject[tab]))
                d->state = d->lit = tab == selected;
    };
    press(s_tab);
    int shown = -1;
    LcBuildEntry entries[GM_MAX_GEBPROT];
    int32_t buttons[GM_MAX_GEBPROT];
    int count = 0;
    d2_ShowForm(form, 1);
    // The scope object is declared in the loop header so that it lasts exactly as long as the
    // loop. frame() runs before each pass, so clicks are read after a fresh frame.
    for (const HudLoopScope leaving(&s_buildLoop); frame(&s_buildLoop);) {
        for (int tab : kTabs)
            if (lc_Clicked(tabObject[tab]) && lc_BuildTabEnabled(tab, me)) {
                s_tab = tab;
                press(tab);
            }
        // The list is rebuilt only when the tab differs from the one shown; the starting value -1
        // forces the first fill. The window is cleared first, and buttons and entries are then
        // refilled together, so that index n means the same item in both.
        if (shown != s_tab) {
            shown = s_tab;
            if (items >= 0)
                d2_ClearWindow(items, 1);
            s_treasuryMode = s_tab == 3;
            count = lc_BuildTabEntries(s_tab, me, entries, GM_MAX_GEBPROT);
            for (int n = 0; n < count; ++n) {
                const int x = 48 + 70 * (n % 3), y = 15 + 90 * (n / 3);
                if (entries[n].locked) {
                    buttons[n] = d2_WinAddShape(x, y, kLockedGraphic, items);
                    continue;
                }
                buttons[n] = clickable(d2_WinAddShape(x, y, kButtonGraphic + entries[n].prot, items));
                char name[96];
                // Building names lie 14 texts apart: prototype 10 uses text 1166 + 140 = 1306.
                if (io_FormatText(name, sizeof name, kBuildingName + 14 * entries[n].prot) >= 0)
                    d2_SetTooltip(buttons[n], name);
                char price[64];
                eval_FormatGeld(eval_GetBaupreis(me, entries[n].prot), townOf(), price, sizeof price);
                // Centred in its own 140 pixels under the button (not in the window's middle).
                const int32_t t = d2_WinAddText(2 + 70 * (n % 3), 63 + 90 * (n / 3), price, items);
                if (D2Object* d = d2_Obj(t)) {
                    d->w = 140;
                    d->centred = 1;
                }
            }
        }
        for (int n = 0; n < count; ++n) {
            if (entries[n].locked || !lc_Clicked(buttons[n]))
                continue;
            const int prot = entries[n].prot;
            const int32_t price = eval_GetBaupreis(me, prot);
            // The check shows its own message, so a payer without the money just leaves the item
            // loop and the screen stays open.
            if (!lc_BuildPayerHasMoney(me, s_tab, price))
                break;
            // The form is hidden while the player places the building. With a plot the order goes
            // out and the screen ends; without one the form returns and the choice is open again.
            d2_ShowForm(form, 0);
            char file[96];
            D3SceneObject* plot = lc_GebaeudeAusrichten(prot, file, sizeof file);
            if (plot) {
                lc_SendBuildOrder(me, s_tab, prot, plot, file);
                lc_EndLoop();
            } else {
                d2_ShowForm(form, 1);
            }
            break;
        }
        if (in_Mouse.rclick)
            lc_EndLoop();
        d2_ResetClick();
    }
    d2_CloseForm(form);
    s_treasuryMode = 0;
    notify(14, 1, 0);
}

// Difficulty 2 leaves the price unchanged: 1000 stays 1000, while difficulty 0 gives 500 and 3
// gives 1250. Fractions are dropped.
int32_t lc_TechTreePrice(int32_t basePrice, int difficulty)
{
    return int32_t(double(basePrice) * (double(difficulty) * 0.25 + 0.5));
}

int lc_TechTreeActionPoints(int prot)
{
    const ObjektProt* p = gm_ObjProt(prot);
    return p ? p->stufe : 0;
}

// The requesting person is the building's nutzer, not its besitzer and not the current player;
// missing ids are sent as -1. The prototype's art picks the layout: 6 sends type 12 with building,
// person and a 32-bit prototype, anything else sends type 2 with the prototype and the room's id.
void lc_TechTreeRequest(HeRequest* r, const GebaeudeInst* g, const ObjektInst* room, int prot)
{
    *r = HeRequest{};
    const Spieler* user = g ? gm_SpielerAt(g->nutzer) : nullptr;
    const int32_t userId = user ? user->id : -1;
    r->personId = userId;
    r->value = g ? g->id : -1;
    r->dueTime = Jetzt;
    r->flags = 1;
    const bool isRoom = lpObjektePROT && prot > 0 && prot < GM_MAX_OBJPROT && lpObjektePROT[prot].art == 6;
    if (isRoom) {
        r->type = 12;
        putI32(r->data + 0, g ? g->id : -1);
        putI32(r->data + 4, userId);
        putI32(r->data + 8, prot);
    } else {
        r->type = 2;
        // Type 2 carries the prototype in two bytes; bytes 2 and 3 stay 0 from the reset above,
        // and the room id follows at 4.
        const int16_t p16 = int16_t(prot);
        std::memcpy(r->data, &p16, 2);
        putI32(r->data + 4, room ? room->id : -1);
    }
}

// Payment and order are sent inside one command group, payment first. The early returns all come
// before the group is opened, so none of them leaves it unclosed. Action points are checked here,
// but the money check with its message belongs to the caller.
int lc_BuyTechTreeItem(GebaeudeInst* g, ObjektInst* room, int prot, int apCost, int32_t price)
{
    Spieler* me = gm_SpielerAt(AktSpieler);
    if (!g || !me)
        return 0;
    HeRequest r;
    lc_TechTreeRequest(&r, g, room, prot);
    int slot = -1;
    if (apCost > 0) {
        if (!hud_CheckActionPoints(me, apCost))
            return 0;
        cm_RequestGroupBegin("upgrade");
        cm_RequestAddAP(me->id, -apCost);
        slot = send(&r);
        cm_RequestGroupEnd("upgrade");
    } else {
        const uint16_t owner = g->besitzer;
        const Spieler* o = gm_SpielerAt(owner);
        const bool town = o && o->id == townPerson();
        ObjektInst* store = town ? gm_GetStadtLager(g) : nullptr;
        if (town && !store)
            return 0;
        cm_RequestGroupBegin("upgrade");
        // The town's store pays through the checked payment as the player does.
        cm_RequestPayChecked(-1, town ? store->id : me->id, townOf(), price);
        slot = send(&r);
        cm_RequestGroupEnd("upgrade");
        // The player's running total in SPX_AUSBAU grows only when he paid himself; a purchase
        // from the town's store does not count.
        if (SpielerExtra* x = town ? nullptr : gm_GetSpielerExtra(me))
            gm_SetI32(x, SPX_AUSBAU, gm_GetI32(x, SPX_AUSBAU) + price);
    }
    waitFor(slot);
    return slot >= 0;
}

// Looks for the room of raumProt first and otherwise takes the building's first object of art 2.
// With neither, or when the panel fails to open, it returns 0 before any notice is sent, so the
// opening and closing notices stay paired.
int lc_ShowTechTree(GebaeudeInst* g, int raumProt)
{
    if (!g)
        return 0;
    ObjektInst* room = gm_FindInBaum(gm_FirstObjekt(g), raumProt);
    for (ObjektInst* o = gm_FirstObjekt(g); !room && o; o = gm_NextObjekt(o))
        if (lpObjektePROT && o->prot < GM_MAX_OBJPROT && lpObjektePROT[o->prot].art == 2)
            room = o;
    if (!room)
        return 0;
    if (gm_OpenRoomPanel("techtree\\TechTree", g, room) < 0)
        return 0;
    // The tutorial hears of the tree of the room shown, opened and closed.
    const bool roomView = g == sv_CurBuilding;
    if (roomView)
        notify(17, 0, raumProt);
    Spieler* me = gm_SpielerAt(AktSpieler);
    char text[96];
    if (io_FormatText(text, sizeof text, kEffects) < 0)
        text[0] = 0;
    const int32_t effects = d2_AddTextButton(24, 24, 0, text);
    // Read once before the loop, so prices keep the same factor while the tree is open. Without
    // the hook the difficulty is 0, which halves them.
    const int difficulty = hud_TurnHooks.setting ? hud_TurnHooks.setting(HUD_SET_DIFFICULTY) : 0;
    for (const HudLoopScope leaving(&s_techLoop); frame(&s_techLoop);) {
        if (in_Mouse.rclick) {
            lc_EndLoop();
            break;
        }
        if (lc_Clicked(effects)) {
            lc_Auswirkungen(g);
            d2_ResetClick();
        }
        const int graphic = d2_ClickedGraphic;
        // The clicked graphic itself names the item: graphics 223 to 955 stand for prototypes 0 to
        // 732, so graphic 300 is prototype 77 and its name is text 2472 + 154 = 2626.
        if (d2_ClickedObject && graphic >= 223 && graphic <= 223 + 732 && allowed(43, g, graphic - 223)) {
            const int prot = graphic - 223;
            const int apCost = lc_TechTreeActionPoints(prot);
            // Something already standing in the building is ignored in both branches, so it cannot
            // be bought twice. Without a current player the tree can be looked at but not used.
            if (me && apCost > 0 && !gm_FindInBaum(gm_FirstObjekt(g), prot)) {
                if (hud_MessageBox(kAskAP, 0, {apCost, g, io_Id(2472 + 2 * prot)}) == 1)
                    lc_BuyTechTreeItem(g, room, prot, apCost, 0);
            } else if (me && !gm_FindInBaum(gm_FirstObjekt(g), prot)) {
                const int32_t price = lc_TechTreePrice(int32_t(eval_ObjektPreis2Credits(prot, 100)), difficulty);
                // The payer is worked out again in lc_BuyTechTreeItem by the same owner test; the
                // two must agree, or the money checked here would not be the money spent.
                const uint16_t owner = g->besitzer;
                const Spieler* o = gm_SpielerAt(owner);
                const bool town = o && o->id == townPerson();
                const ObjektInst* store = town ? gm_GetStadtLager(g) : nullptr;
                const int ok = town ? hud_CheckStoreMoney(store, store, price, townOf())
                                    : hud_CheckCityMoney(me, price, townOf());
                if (ok && hud_MessageBox(town ? kAskTown : kAskPlayer, 0, {price, g, io_Id(2472 + 2 * prot)}) == 1) {
                    notify(43, prot, 0);
                    lc_BuyTechTreeItem(g, room, prot, 0, price);
                }
            }
        }
        // Refilled in every pass, so a purchase made above shows without reopening the panel.
        gm_FillRoomPanel(g, room);
        d2_ResetClick();
    }
    if (effects >= 0)
        d2_DeleteObject(effects);
    gm_CloseRoomPanel();
    s_treasuryMode = 0;
    if (roomView)
        notify(17, 1, raumProt);
    return 1;
}

void lc_Auswirkungen(GebaeudeInst*) {}
