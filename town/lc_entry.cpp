// Opening hours and the entry check of buildings.
#include "town/lc_entry.h"

#include <cstdio>
#include <cstring>

#include "base/texts.h"
#include "hud/hud_box.h"
#include "hud/hud_keys.h"
#include "hud/io_text.h"
#include "world/gm_gebaeude.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_rechte.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_stadt.h"
#include "town/sv_camera.h"
#include "town/sv_frame.h"
#include "town/sv_frame_hooks.h"
#include "town/sv_location.h"
#include "hud/hud_hooks.h"

// Decides whether the current player may step into a building, and moves the view to another room
// once inside. The entry check combines the player's rights, his prison state, ownership and the
// building's category hours, which come from one fixed table compared with Jetzt.stunde. A refusal
// because of the hour alone builds a note and clears hud_Location. The room change stores the
// wanted prototype in the building before it asks the running loops to unwind, since whatever
// enters next reads the room from there.
const char* const lc_ClosedTitleLabel = "_GEBAEUDE_GESCHLOSSEN";

namespace {

// The closing hour is the first closed one: {22, 12, 23} is open from 12 through 22. No entry
// crosses midnight, and the hour test could not express one that did.
struct Hours {
    int category, opens, closes;
};
// Searched in this order; the table ends with category 0.
constexpr Hours kHours[] = {
    {5, 9, 20},  {6, 7, 22},  {8, 9, 20},  {9, 9, 20},  {14, 9, 20}, {15, 6, 22}, {18, 9, 20},
    {19, 9, 20}, {20, 9, 20}, {21, 9, 20}, {22, 12, 23}, {23, 7, 22}, {24, 7, 22}, {25, 7, 22},
    {26, 7, 22}, {32, 9, 20}, {31, 9, 20}, {29, 9, 20}, {0, 0, 0},
};

constexpr int32_t kRightEnter = 0x1, kRightAlways = 0x200;
constexpr uint8_t kBuildingShut = 0x4;
constexpr uint32_t kNoteGreen = 4;
// Categories a prisoner may enter: the prison, the town guard.
constexpr int kPrisonCategories[] = {6, 4};
constexpr int kRoomKind = 2;
const char* const kDoorsBank = "objekte\\TuerenUndRaeume.sbf";

// Null when AktSpieler lies outside the table or its slot holds no player, so callers test one
// pointer instead of both conditions.
const Spieler* currentPlayer()
{
    if (AktSpieler >= GM_MAX_SPIELER || SpielerTab[AktSpieler].index == GM_NO_SPIELER)
        return nullptr;
    return &SpielerTab[AktSpieler];
}

}  // namespace

int lc_LookupOpeningHours(int category, int* from, int* to)
{
    for (const Hours* h = kHours; h->category != 0; ++h)
        if (h->category == category) {
            if (from)
                *from = h->opens;
            if (to)
                *to = h->closes;
            return 1;
        }
    return 0;
}

int lc_IsGeoeffnet(const GebaeudeInst* building, int* opens, int* closes)
{
    if (!building)
        return 0;
    int from = 0, to = 0;
    if (!lc_LookupOpeningHours(gm_GebKategorie(building->prot), &from, &to))
        return 1;
    if (opens)
        *opens = from;
    if (closes)
        *closes = to;
    const int hour = int(Jetzt.stunde);
    return hour >= from && hour < to ? 1 : 0;
}

// The texts depend only on the hour against opens: for hours 9 to 20, hour 7 gives the early text
// and hour 21 the late one. Output is cut to capacity.
void lc_ClosedNoteText(const GebaeudeInst* b, int group, int opens, int closes, char* out, size_t capacity)
{
    const bool early = int(Jetzt.stunde) < opens;
    const bool plain = group == 3 || group == 5;
    char first[512] = "";
    if (plain)
        io_FormatText(first, sizeof first, early ? LC_TEXT_EARLY : LC_TEXT_LATE, {IoArg(b)});
    else
        io_FormatText(first, sizeof first, early ? LC_TEXT_EARLY_OWNER : LC_TEXT_LATE_OWNER,
                      {io_Person(b->besitzer), IoArg(b)});
    char hours[256] = "";
    io_FormatText(hours, sizeof hours, LC_TEXT_HOURS, {IoArg(opens), IoArg(closes)});
    std::snprintf(out, capacity, "%s%s", first, hours);
}

// The order of tests matters: the shut flag beats everything, even the owner and the tutorial,
// while the special right and ownership skip the opening hours. A prisoner gets the shortcut only
// for the listed categories; elsewhere the ordinary tests decide.
int lc_CanEnterBuilding(GebaeudeInst* b)
{
    const Spieler* p = currentPlayer();
    if (!b || !p)
        return 0;
    const int32_t rights = gm_GetRechte(p->index, b, nullptr, nullptr);
    const int group = gm_GetGebaeudeGruppe(b->prot);
    if (b->flags & kBuildingShut)
        return 0;
    if (init_Spiel.gameMode & INIT_MODE_TUTORIAL)
        return 1;
    if (lc_InPrison(p))
        for (int c : kPrisonCategories)
            if (gm_GebKategorie(b->prot) == c)
                return 1;
    if (rights & kRightAlways)
        return 1;
    if (b->besitzer != 0xFFFF && b->besitzer == p->index)
        return 1;
    // Lacking the right refuses silently; only a visitor who is turned away by the hour sees the
    // note.
    if (!(rights & kRightEnter))
        return 0;
    int opens = 0, closes = 0;
    if (lc_IsGeoeffnet(b, &opens, &closes))
        return 1;

    char message[800];
    lc_ClosedNoteText(b, group, opens, closes, message, sizeof message);
    const int title = txt_FindLabel(lc_ClosedTitleLabel);
    hud_NoteBox(title > 0 ? IoTextRef(title) : IoTextRef(0), message, kNoteGreen);
    hud_Location = HudLocationRequest{};
    return 0;
}

bool lc_InPrison(const Spieler* p)
{
    return p && reinterpret_cast<const uint8_t*>(p)[SP_GEFANGEN] != 0;
}

void lc_ChangeRoom(int n, int roomProt)
{
    GebaeudeInst* b = sv_CurBuilding;
    if (!b)
        return;
    if (n != -1) {
        roomProt = 0;
        int k = 0;
        // Objects of other kinds are passed over without raising k. An n of 0 or beyond the last
        // room finds nothing, and the stored room stays as it was.
        for (ObjektInst* o = gm_ObjektOfHandle(b->hObjekte); o; o = gm_ObjektOfHandle(o->hNext))
            if (gm_ObjArt(o->prot) == kRoomKind && ++k == n) {
                roomProt = o->prot;
                break;
            }
        if (!roomProt)
            return;
    }
    b->hauptraum = uint16_t(roomProt);
    // Counted from the base depth: depth 5 over base 2 requests an unwind of 4. A missing depth
    // hook counts as 0.
    const int32_t depth = hud_TurnHooks.loopDepth ? hud_TurnHooks.loopDepth() : 0;
    const int32_t base = sv_FrameHooks.baseDepth ? sv_FrameHooks.baseDepth() : 0;
    if (sv_FrameHooks.setUnwind)
        sv_FrameHooks.setUnwind(depth - base + 1);
    sv_PutCameraAtStoredView();
    sv_LastSample = "RaumWechseln_s";
    if (sv_FrameHooks.playSample)
        sv_FrameHooks.playSample(kDoorsBank, "RaumWechseln_s");
}
