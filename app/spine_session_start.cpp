// The session's start and end (the per-session systems opened before the world
// is loaded and everything of one game freed after it) and the round start,
// which gives every person this machine computes his action points with their
// reasons.
#include <cstdio>

#include "ai/ai_session.h"
#include "app/spine.h"
#include "app/options.h"
#include "app/spine_entry.h"
#include "app/spine_session.h"
#include "base/timebase.h"
#include "units/d2.v1/d2_input.h"
#include "characters/ch_character.h"
#include "characters/anm_animals.h"
#include "cutscenes/cut_services.h"
#include "cutscenes/cut_session.h"
#include "events/core/he_bar.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "hud/d2_gui_pending.h"
#include "hud/hud_keys.h"
#include "hud/hud_panel.h"
#include "hud/io_text.h"
#include "politics/pol_session.h"
#include "world/hooks/scr_persons_hooks.h"
#include "script/evt.h"
#include "sound/d3snd_source.h"
#include "sound/sb_library.h"
#include "sound/game/snd_queue.h"
#include "town/sv_frame.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_session.h"
#include "town/sv_location.h"
#include "town/sv_weather.h"
#include "units/Msx/msx.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d3/d3_stock.h"
#include "units/d3_tools/d3t_weather.h"
#include "units/net/nt_stats.h"
#include "units/net/tcpstream.h"
#include "units/net/udpsearch.h"
#include "world/cm_delta.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/eval_price.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_objekt.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_storage.h"
#include "world/init_scene.h"
#include "world/stat_city.h"

namespace {

// FOOTSTEPS is an index into kBanks, so it must follow the footsteps bank if that list is
// reordered. SESSION_BANKS sizes both kBanks and s_banks.
enum {
    TEXT_MASTER_LINE = 5573, TEXT_ITEM = 8274, TEXT_PENALTY = 8276, TEXT_HOME = 8275, TEXT_BUILDING = 16344,
    TEXT_PROFESSIONS = 304, ITEM_705 = 705, ITEM_347 = 347, ITEM_708 = 708, PROFESSION_LINES = 17,
    BASE_AP = 4, SESSION_BANKS = 7, FOOTSTEPS = 6, CLOCK_DIVIDER = 71, MUSIC_FADE_MS = 3000,
};
constexpr uint32_t kPenalty3 = 0x100000, kPenalty8 = 0x200000;

const char* const kBanks[SESSION_BANKS] = {
    "natur\\regen.sbf",          "natur\\wind.sbf",        "natur\\blitzunddonner.sbf",
    "objekte\\buecher.sbf",      "objekte\\TuerenUndRaeume.sbf", "objekte\\Transporter.sbf",
    "Lebewesen\\schritte.sbf",
};
// Runs parallel to kBanks. An entry stays null while sound is off or when its bank did not load,
// so the session's end tests each one before unloading.
SbBank* s_banks[SESSION_BANKS] = {};
// The book of the book screens, held from the session's start to its end.
const char* const kBookMesh = "Buch";
// True only when the load returned something, so the session's end releases just what the start
// obtained.
bool s_bookHeld = false;

bool hasItem(const Spieler& s, int item)
{
    // With the hook unset nobody holds an item, which removes the item bonuses and also the
    // protection from penalties.
    return scr_PersonsHooks.hasItem && scr_PersonsHooks.hasItem(&s, item);
}

// A reason of the day's action points, kept for one round.
void reason(const Spieler& s, int textId, std::initializer_list<IoArg> args, int32_t ap)
{
    char text[64] = "";
    io_FormatText(text, sizeof text, textId, args);
    // Registration may yield no event; the reason is then dropped without further notice.
    if (ApEvent* a = he_RegisterApEvent(s.index, text, ap, 0))
        a->countdown = 1;
}

// Decides which persons this machine handles, so that in a network game it skips those it cannot
// run. Alone, it computes everyone; in a network game art 7 is excluded outright and the others
// depend on ai_CanRunLocally.
bool computedHere(const Spieler& s)
{
    if (!cm_IsNetworkGame())
        return true;
    return s.art != 7 && ai_CanRunLocally(&s);
}

// Registers the reasons first and sums them at the end, so a new source of points belongs before
// the final request. The points and the flag changes go out as cm requests; the Spieler record is
// const here.
void roundStartOf(const Spieler& s)
{
    if (s.art == 5 || s.art == 6) {
        const SpielerExtra* x = gm_GetSpielerExtra(&s);
        // Every line at grade 6 gives one point, so at most 17 in total. The name's text id is 304
        // plus the line's besterBeruf: a value of 5 gives 309, and without an extra record it
        // stays 304.
        for (int line = 0; line < PROFESSION_LINES; ++line)
            if (gm_GetGrad(gm_GetSpielerGrad(s.index, line)) == 6)
                reason(s, TEXT_MASTER_LINE, {io_Id(TEXT_PROFESSIONS + (x ? x->besterBeruf[line] : 0))}, 1);
    }
    if (hasItem(s, ITEM_705))
        reason(s, TEXT_ITEM, {io_Id(3882)}, 6);
    if (hasItem(s, ITEM_347))
        reason(s, TEXT_ITEM, {io_Id(3166)}, 1);
    // Read once into a local, so the request that clears the first penalty cannot affect the test
    // for the second.
    const uint32_t flags = gm_GetU32(&s, offsetof(Spieler, officeFlags));
    const bool shielded = hasItem(s, ITEM_708);
    if (flags & kPenalty3) {
        if (!shielded)
            reason(s, TEXT_PENALTY, {io_Id(3864)}, -3);
        // Requested even when the item held the penalty back: a shielded penalty is used up as
        // well and does not wait for a later round.
        cm_RequestSetFlags(s.id, offsetof(Spieler, officeFlags), 4, 0, kPenalty3);
    }
    if (flags & kPenalty8) {
        if (!shielded)
            reason(s, TEXT_PENALTY, {io_Id(3884)}, -8);
        cm_RequestSetFlags(s.id, offsetof(Spieler, officeFlags), 4, 0, kPenalty8);
    }
    GmUebersicht summary;
    gm_SummarizeBuildings(s.index, &summary);
    if (GebaeudeInst* home = gm_Wohnung(&s)) {
        // A home without prot counts as 0 and is never evaluated; a zero value leaves no reason
        // line.
        const int32_t v = home->prot ? eval_GetProduktionWert(home, 3, 1) : 0;
        if (v != 0)
            reason(s, TEXT_HOME, {home}, v);
    }
    // The follow-up call takes no arguments, so the search position lives outside this loop.
    // Starting another building search in the body would disturb it.
    for (GebaeudeInst* g = gm_FindGebaeude(1, 3, int32_t(s.index)); g; g = gm_FindNextGebaeude()) {
        const int32_t v = eval_GetProduktionWert(g, 3, 1);
        if (v != 0)
            reason(s, TEXT_BUILDING, {g}, v);
    }
    // Must come after the last reason, or that reason would be missing from the sum. With summe1
    // at 2 and reasons of 6 and -3, the request is for 2 + 4 + 3 = 9 points.
    cm_RequestAddAP(s.id, summary.summe1 + BASE_AP + he_SumApEventsByKey(s.index));
}

}  // namespace

void main_SessionStart()
{
    SpineState& s = main_Spine;
    he_Init();
    s.roundNumber = 1;
    Jetzt.tag = 2;
    s.sessionStop = 0;
    s.sessionRepeat = 0;
    s.dayReportMark = 0;
    opt_NetworkSpeed = 2;
    tb_OpenFunction(main_ClockTick, CLOCK_DIVIDER);
    // The clock function is registered but paused at once, so it does not tick while the rest of
    // the session is still being set up.
    tb_PauseFunction(main_ClockTick, 1);
    he_AgeNotices();
    gs_Init();
    stat_Reset();
    s_bookHeld = d3io_LoadStock(kBookMesh, kBookMesh) != nullptr;
    if (main_Start.soundOn) {
        for (int i = 0; i < SESSION_BANKS; ++i)
            s_banks[i] = sb_LoadSampleBank(kBanks[i], i == FOOTSTEPS ? 1 : 0);
        // Characters reach the footsteps through this shared pointer, which is null if the bank
        // failed to load.
        ch_FootstepBank = s_banks[FOOTSTEPS];
    }
    msx_SetFadeTime(MUSIC_FADE_MS);
    he_BarOpen();
    sv_ClearObjectLabels();
    sv_ClearStatusObjects();
    sv_ClearLocation();
    init_OrtGebaeude = -1;
    init_OrtObjekt = -1;
    anm_Open();
    ch_ResetLocation();
    hud_InitHotkeys();
    init_ResetUniverses();
    cut_Register();
}

void main_SessionEnd()
{
    sv_ClearObjectLabels();
    sv_ClearLocation();
    d2_SetHintText("");
    sv_SetStatusText("");
    d2_Gui.busyScreen = 1;
    // Closed before the scripts, persons and buildings go, so no clock tick runs against a
    // half-freed game.
    tb_CloseFunction(main_ClockTick);
    evt_UnloadAllScripts();
    if (s_bookHeld)
        d3io_ReleaseStock(d3io_FindStock(kBookMesh));
    s_bookHeld = false;
    if (main_Start.soundOn) {
        snd_ClearQueue();
        // Queue and sources are stopped before the banks are unloaded, since they may still be
        // playing samples from them.
        d3snd_StopAll();
        ch_FootstepBank = nullptr;
        // Iterates by reference so that the null is stored in the table itself and no unloaded
        // bank stays reachable.
        for (SbBank*& b : s_banks) {
            if (b)
                sb_UnloadSampleBank(b);
            b = nullptr;
        }
    }
    hst_UnloadTexts();
    mis_Reset();
    he_FreeAll();
    he_BarClose();
    he_Exit();
    hud_CloseTopPanel();
    gm_ClearSpieler();
    gm_ClearGebaeude();
    gm_ClearObjekte();
    // Walks all 768 character slots; an empty one yields null and is skipped.
    for (int i = 0; i < 768; ++i)
        if (ChCharacter* c = ch_Get(i))
            ch_Delete(c);
    // The global is nulled after deletion, so a later check finds no effect instead of a freed
    // one. The rain below follows the same rule.
    if (d3t_SnowEffect) {
        d3t_DeleteSnow(d3t_SnowEffect);
        d3t_SnowEffect = nullptr;
    }
    if (d3t_RainEffect) {
        d3t_DeleteRain(d3t_RainEffect);
        d3t_RainEffect = nullptr;
    }
    cut_RemoveSky();
    sv_FreeWeather();
    init_FreeScenes();
    map_FreeMapBitmap();
    anm_Close();
    cm_ClearQueues();
    net_CloseBroadcast();
    nt_Close();
    d2_SetCursorAnimation(0, 0);
    init_OrtGebaeude = -1;
    init_OrtObjekt = -1;
}

void main_RundenBeginn()
{
    // Printed before the reset, which would otherwise wipe the figures of the round just ended.
    nt_PrintStats();
    nt_ResetStats();
    // Skips unused table entries and any art outside 1 to 8 before asking whether this machine is
    // responsible.
    for (const Spieler& s : SpielerTab)
        if (s.index != GM_NO_SPIELER && s.art >= 1 && s.art <= 8 && computedHere(s))
            roundStartOf(s);
}
