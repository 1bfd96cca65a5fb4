// The fighter rows: rows follow the persons present, each with its texts, bars and
// the weapons its person carries.
#include "screens/items/ob_fighter_rows.h"

#include "hud/io_text.h"
#include "hud/lc_hud_hooks.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"
#include "world/gm_beruf.h"
#include "world/gm_leben.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"

ObFighterRow ob_FighterRows[OB_FIGHTER_ROWS];

namespace {

enum : int { KIND_MONEY = 9, GFX_GOODS = 223, GFX_ROW = 1868, GFX_PIP = 1265, FONT_ROW = 84, TEXT_NEW = 5803,
             TEXT_ATTACK = 5804, TEXT_DEFENCE = 5805 };

// Setting the handle to -1 after the deletion makes a second call on the same field harmless.
// delWindow keeps the same rule for windows.
void del(int32_t& object)
{
    if (object >= 0)
        d2_DeleteObject(object);
    object = -1;
}

void delWindow(int32_t& window)
{
    if (window >= 0)
        d2_DeleteWindow(window);
    window = -1;
}

// The screen objects go first, because the reset at the end overwrites their handles. The fresh
// record also sets person to 0xFFFF, which marks the row as free.
void freeRow(ObFighterRow& r)
{
    del(r.portrait);
    del(r.background);
    delWindow(r.window);
    for (int i = 0; i < OB_WEAPON_SLOTS; ++i)
        del(r.icon[i]);
    r = ObFighterRow{};
}

bool isPresent(uint16_t person, const uint16_t* present, int count)
{
    for (int i = 0; present && i < count; ++i)
        if (present[i] == person)
            return true;
    return false;
}

// Walks the person's chain of objects by handle. An entry with an amount of 0 counts as not
// carried.
const ObjektInst* carriedOf(const Spieler* p, int prot)
{
    for (const ObjektInst* o = gm_FirstObjekt(p); o; o = gm_ObjektOfHandle(o->hNext))
        if (o->prot == prot && o->menge > 0)
            return o;
    return nullptr;
}

// Text goes to the current window, so that is switched for the call and put back afterwards. If
// the saved window no longer exists, the given one stays current.
void inWindow(int32_t window, IoTextRef t, std::initializer_list<IoArg> args)
{
    const int32_t saved = d2_CurrentWindow;
    d2_CurrentWindow = window;
    io_Text(t, args);
    d2_CurrentWindow = d2_Win(saved) ? saved : window;
}

// The row's texts and bars, written anew when health or a value changed.
void writeRow(ObFighterRow& r, const Spieler* p)
{
    const int health = int(gm_GetLebenRatio(p) * 100.0f);
    // Packs health and the two values into one number, so a single comparison finds a change.
    // Health 75 with values 120 and 40 gives 4945960. A new row holds -1, which no such key
    // equals, so its first call writes.
    const int32_t key = health * 65536 + p->attribut[3] * 256 + p->attribut[2];
    // Without a window the key is not stored, so the texts are still due once there is one.
    if (key == r.shownKey || !d2_Win(r.window))
        return;
    r.shownKey = key;
    inWindow(r.window, "$C%1N2 %i%%", {int(p->index), health});
    inWindow(r.window, TEXT_ATTACK, {});
    if (lc_HudHooks.drawBar)
        lc_HudHooks.drawBar(r.window, 80, 22, p->attribut[3], GFX_PIP);
    inWindow(r.window, TEXT_DEFENCE, {});
    if (lc_HudHooks.drawBar)
        lc_HudHooks.drawBar(r.window, 80, 37, p->attribut[2], GFX_PIP);
}

// Brings the icons in line with what the person carries. Icons of goods no longer carried go
// first, which frees their slots for new goods in the same call.
void weapons(ObFighterRow& r, const Spieler* p, int row, int32_t window)
{
    for (int i = 0; i < OB_WEAPON_SLOTS; ++i)
        if (r.prot[i] && !carriedOf(p, r.prot[i])) {
            del(r.icon[i]);
            r.prot[i] = 0;
        }
    for (const ObjektInst* o = gm_FirstObjekt(p); o; o = gm_ObjektOfHandle(o->hNext)) {
        if (!o->prot || o->menge <= 0 || gm_ObjArt(o->prot) == KIND_MONEY)
            continue;
        // Looks for the slot already showing this item and remembers the first empty one on the
        // way. With all slots taken by other items, the item gets no icon.
        int slot = -1, free = -1;
        for (int i = 0; i < OB_WEAPON_SLOTS && slot < 0; ++i) {
            if (r.prot[i] == o->prot)
                slot = i;
            else if (free < 0 && !r.prot[i])
                free = i;
        }
        if (slot < 0 && free >= 0) {
            // Slot 2 of row 1 lands at x = 2 * 54 + 80 = 188 and y = 40 + 120 = 160.
            r.icon[free] = d2_WinOpenInputIcon(free * 54 + 80, 40 + OB_FIGHTER_ROW_H * row, GFX_GOODS + o->prot,
                                               D2I_NUMBER | D2I_PIECES, window);
            // The slot is taken only when the icon could be opened. Otherwise it stays empty and
            // the next frame tries again.
            if (r.icon[free] >= 0) {
                r.prot[free] = o->prot;
                d2_SetObjectFont(r.icon[free], FONT_ROW);
                d2_SetObjectValue(r.icon[free], 0, o->menge, 0, 0);
                slot = free;
            }
        }
        if (slot < 0 || r.icon[slot] < 0)
            continue;
        int32_t pick = d2_GetObjectValue(r.icon[slot]);
        // The chosen amount is kept within what is carried: 5 chosen with 3 left becomes 3. The
        // icon is then set only if its maximum or value differs.
        pick = pick < 0 ? 0 : pick > o->menge ? o->menge : pick;
        if (const D2InputIcon* ic = d2_IconOf(r.icon[slot]); !ic || ic->maximum != o->menge || ic->value != pick)
            d2_SetObjectValue(r.icon[slot], 0, o->menge, pick, 0);
    }
}

}  // namespace

void ob_ResetEquipSlots()
{
    for (ObFighterRow& r : ob_FighterRows)
        freeRow(r);
}

// Works in three passes: existing rows are updated or freed, newcomers get free rows, then the
// chosen amounts are collected. Freeing first lets a newcomer take a row given up in the same
// frame.
bool ob_DrawFighterRows(int32_t, int32_t window, const uint16_t* present, int count)
{
    for (int row = 0; row < OB_FIGHTER_ROWS; ++row) {
        ObFighterRow& r = ob_FighterRows[row];
        if (r.person == 0xFFFF)
            continue;
        // The index is checked against the table size before the lookup. A person who cannot be
        // found loses the row just like one who has left.
        const Spieler* p = r.person < GM_MAX_SPIELER ? gm_SpielerAt(r.person) : nullptr;
        if (!p || !isPresent(r.person, present, count)) {
            freeRow(r);
            continue;
        }
        writeRow(r, p);
        weapons(r, p, row, window);
    }
    for (int i = 0; present && i < count; ++i) {
        const uint16_t who = present[i];
        const Spieler* p = who < GM_MAX_SPIELER ? gm_SpielerAt(who) : nullptr;
        // Only persons whose dienerArt maps to 10, 11 or 12 get a row. A missing person counts as
        // -1 and is skipped.
        const int line = p ? gm_GetBerufOfAmt(p->dienerArt) : -1;
        if (line < 10 || line > 12)
            continue;
        int f = -1;
        bool has = false;
        // One scan finds both an existing row of the person and the first free one. When all 32
        // rows are taken, the person is tried again in later frames.
        for (int row = 0; row < OB_FIGHTER_ROWS && !has; ++row) {
            has = ob_FighterRows[row].person == who;
            if (f < 0 && ob_FighterRows[row].person == 0xFFFF)
                f = row;
        }
        if (has || f < 0 || !d2_Win(window))
            continue;
        ObFighterRow& r = ob_FighterRows[f];
        // Set before the next person is looked at, so an index listed twice in present still gets
        // one row.
        r.person = who;
        const int32_t top = OB_FIGHTER_ROW_H * f;
        r.background = d2_WinAddShape(0, top, GFX_ROW, window);
        if (p->kopfIcon >= 0)
            r.portrait = d2_WinAddShape(16, top + 5, p->kopfIcon, window);
        r.window = d2_WinAddWindow(64, top, 180, 80, D2W_TEXT, window);
        if (D2Window* w = d2_Win(r.window)) {
            w->font = FONT_ROW;
            // Written once when the row is made. The health line and the bars follow with the next
            // frame's writeRow.
            inWindow(r.window, TEXT_NEW, {int(who), int(p->attribut[3])});
        }
    }
    bool picked = false;
    // Goes through all rows without stopping at the first hit, since each chosen amount needs its
    // own cursor symbol.
    for (const ObFighterRow& r : ob_FighterRows)
        for (int i = 0; r.person != 0xFFFF && i < OB_WEAPON_SLOTS; ++i)
            if (r.icon[i] >= 0)
                if (const int32_t pick = d2_GetObjectValue(r.icon[i]); pick > 0) {
                    picked = true;
                    d2_SetCursorSymbolCount(GFX_GOODS + r.prot[i], pick);
                }
    return picked;
}
