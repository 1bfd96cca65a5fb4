// Executors of the person commands: creation (types 11, 12, 73), the heir's takeover
// (13), relations (27), removal (33), town residents (61), profession (72), action
// points, absence and attributes (90, 91, 93).
#include "world/exec/ex_catalog.h"

#include <chrono>
#include <cstring>

#include "world/hooks/ai_model_hooks.h"
#include "base/random.h"
#include "world/hooks/ch_model_hooks.h"
#include "world/hooks/kampf_unit_hooks.h"
#include "world/hooks/pol_unit_hooks.h"
#include "world/hooks/sv_model_hooks.h"
#include "world/cm_hooks.h"
#include "world/cm_person.h"
#include "world/cm_queue.h"
#include "world/exec/ex_things.h"
#include "world/gm_beruf.h"
#include "world/gm_gebaeude.h"
#include "world/gm_homes.h"
#include "world/gm_looks.h"
#include "world/gm_objekt.h"
#include "world/gm_removal.h"
#include "world/gm_spieler.h"

namespace {

// Creates, changes and removes persons and their mutual relations. The creating executors take
// identifier and seed from the command before they call the model, then fill in the new person's
// fields and report him as the result. Employment may reuse an existing person instead of making
// one. Relations are kept as signed bytes in two tables indexed by person, and their changes pass
// through clamp127. Hooks to figures, actions and burials are optional and tested before use.
enum : int { WAFFE = 340, KIND_ZEITWEISE = 13 };

// Takes 64 bits so that callers can add two 32-bit values before the limit is applied.
int clampTo(int64_t v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : int(v);
}

// A name field copied with a terminator: at most 15 characters; a name that fills its
// field is cut, with a log line. The leads of the text codes become '?', as in the
// lobby's names: a peer's name is shown as it stands on every machine.
void copyName(char out[16], const uint8_t* field, const char* what)
{
    // One byte longer than the field, so a name without a terminator still ends inside the buffer.
    char name[17];
    std::memcpy(name, field, 16);
    name[16] = 0;
    const size_t n = strnlen(name, 16);
    if (n == 16)
        ex_Refuse("cm_ExCreateChrNamed", what, 16);
    // Clearing all 16 bytes and copying at most 15 guarantees the terminator: a name of 16 letters
    // keeps its first 15.
    std::memset(out, 0, 16);
    std::memcpy(out, name, n < 15 ? n : 15);
    int codes = 0;
    for (int i = 0; i < 15 && out[i]; ++i)
        if (out[i] == '$' || out[i] == '%' || out[i] == '{') {
            out[i] = '?';
            ++codes;
        }
    if (codes)
        ex_Refuse("cm_ExCreateChrNamed", "text code leads in a name:", codes);
}

void created(cm_CmdStatus* st, Spieler* s)
{
    cm_NoteCreated(CM_RESULT_PERSON, s->id);
    cm_SetResult(st, CM_RESULT_PERSON, s);
}

ObjektInst* waffe(Spieler* s)
{
    return gm_FindInListe(gm_ListOf(s), WAFFE);
}

void showWaffe(Spieler* s)
{
    if (kampf_UnitHooks.showWaffe)
        kampf_UnitHooks.showWaffe(s);
}

}  // namespace

// ---- 11, 12, 13 --------------------------------------------------------------------

int cm_ExCreateChr(cm_Command* r, cm_CmdStatus* st)
{
    cm_TakeIdentifier(r, 16);
    cm_TakeSeed(r, 38);
    GebaeudeInst* g = nullptr;
    int32_t building = cm_MapIdField(r, 31);
    // -1 asks for a person without a building; any other id must resolve, or nobody is created.
    if (building != -1 && !(g = gm_GetGebaeude(building)))
        return 1;
    uint16_t idx = gm_NewSpieler(cm_U8(r, 20), cm_I32(r, 21), cm_I32(r, 25), cm_U16(r, 29), g, cm_U8(r, 35),
                                 cm_U8(r, 36), cm_U8(r, 37));
    Spieler* s = gm_SpielerAt(idx);
    if (!s)
        return 1;
    created(st, s);
    return 0;
}

int cm_ExCreateChrNamed(cm_Command* r, cm_CmdStatus* st)
{
    cm_TakeIdentifier(r, 16);
    cm_TakeSeed(r, 69);
    // Every machine refuses the same record: a crest outside the eight would be kept and saved.
    if (!gm_WappenGueltig(cm_I32(r, 31))) {
        ex_Refuse("cm_ExCreateChrNamed", "crest", cm_I32(r, 31));
        return 1;
    }
    // The same command gives a different kind on each side: REMOTE_PLAYER where it is the
    // machine's own, RELATIVE_PLAYER elsewhere.
    const int art = cm_IsOwn(r) ? REMOTE_PLAYER : RELATIVE_PLAYER;
    uint16_t idx = gm_NewSpieler(art, cm_I32(r, 20), cm_I32(r, 24), cm_U16(r, 28), nullptr, cm_U8(r, 30), 0,
                                 cm_U8(r, 35));
    Spieler* s = gm_SpielerAt(idx);
    if (!s)
        return 1;
    cm_NoteCreated(CM_RESULT_PERSON, s->id);
    char name[16];
    copyName(s->vorname, cm_Bytes(r, 37), "unterminated first name of length");
    copyName(name, cm_Bytes(r, 53), "unterminated family name of length");
    // The family name is stored in the extra record, the person and, if there is one, the father.
    // Without an extra record none of the three is written, while the first name is already set.
    if (SpielerExtra* x = gm_GetSpielerExtra(s)) {
        x->nummer = s->nummer;
        std::memcpy(x->name, name, 16);
        std::memcpy(s->name, name, 16);
        if (Spieler* vater = gm_GetSpieler(s->vater))
            std::memcpy(vater->name, name, 16);
        x->kameraZoom = -1.0f;
    }
    s->wappen = cm_I32(r, 31);
    s->glaube = cm_U8(r, 36);
    cm_SetResult(st, CM_RESULT_PERSON, s);
    return 0;
}

int cm_ExInheritSpieler(cm_Command* r, cm_CmdStatus* st)
{
    const int32_t dead = cm_I32(r, 16);
    int idx = gm_InheritSpieler(dead, cm_I32(r, 20));
    Spieler* s = idx >= 0 ? gm_SpielerAt(uint16_t(idx)) : nullptr;
    // Finding no heir is not an error: the command succeeds without naming a person.
    if (!s)
        return ex_Ok(st);
    // Asked for only where the command is the machine's own, so that the burial is not requested
    // once per machine. A grave of -1 means there is none.
    if (cm_IsOwn(r) && pol_UnitHooks.findFamiliengrab && pol_UnitHooks.requestBeisetzung) {
        int32_t grab = pol_UnitHooks.findFamiliengrab(s->id);
        if (grab != -1)
            pol_UnitHooks.requestBeisetzung(cm_I32(r, 20), grab);
    }
    return ex_Ok(st, CM_RESULT_PERSON, s);
}

// ---- 27 ----------------------------------------------------------------------------

namespace {

// -128 is left out to keep the range symmetric.
int8_t clamp127(int v)
{
    return int8_t(v < -127 ? -127 : v > 127 ? 127 : v);
}

// Values above upper get upStep added, values below lower get lowStep; those between stay.
struct Drift {
    int upper, upStep, lower, lowStep;
};

// One row per level from 0 to 4. Higher levels pull good relations down harder and lift bad ones
// less: 110 becomes 105 at level 0 and 90 at level 4, while -80 becomes -69 at level 0 and stays
// at level 4.
const Drift kDrift[5] = {
    {100, -5, -75, 11}, {85, -8, -85, 9}, {70, -12, -95, 7}, {55, -16, -105, 5}, {40, -20, -115, 3},
};

}  // namespace

void cm_DriftRelations(int level)
{
    // Levels outside the table use its nearest end row.
    const Drift& d = kDrift[level < 0 ? 0 : level > 4 ? 4 : level];
    bool used[GM_MAX_SPIELER];
    for (int i = 0; i < GM_MAX_SPIELER; i++)
        used[i] = SpielerTab[i].index != GM_NO_SPIELER;
    for (int i = 0; i < GM_MAX_SPIELER; i++) {
        if (!used[i])
            continue;
        int8_t* row = SpielerBeziehung[i];
        for (int j = 0; j < GM_MAX_SPIELER; j++) {
            if (!used[j] || j == i)
                continue;
            int v = row[j];
            // The step is not stopped at the limit: at level 4 a value of 41 drops to 21, although
            // the limit is 40.
            if (v > d.upper)
                v += d.upStep;
            else if (v < d.lower)
                v += d.lowStep;
            row[j] = clamp127(v);
        }
    }
}

// Mode 0 changes the relation from a to b alone, mode 1 carries the change into the second table,
// and mode 2 clears that second value first. Mode 3 scales the second table's column for b, and
// mode 4 lets all relations drift without looking at the persons.
int cm_ExChangeRelation(cm_Command* r, cm_CmdStatus* st)
{
    const int32_t mode = cm_I32(r, 28);
    const int32_t value = cm_I32(r, 24);
    if (mode == 4) {
        cm_DriftRelations(cm_I32(r, 36));
        return ex_Ok(st);
    }
    if (mode < 0 || mode > 3)
        return 1;
    Spieler* a = gm_GetSpieler(cm_MapIdField(r, 16));
    Spieler* b = gm_GetSpieler(cm_MapIdField(r, 20));
    // Mode 3 works on b alone, so a may be unknown there.
    if (!b || (mode != 3 && !a))
        return 1;
    // Keeps the later addition far from overflow without altering its outcome: 1000 already takes
    // -127 up to the limit of 127.
    const int v = clampTo(value, -1000, 1000);
    if (mode == 3) {
        const float f = cm_F32(r, 32);
        const int32_t gegen = b->gegenueber;
        for (int k = 0; k < GM_MAX_SPIELER; k++) {
            if (SpielerTab[k].id == gegen)
                continue;
            float x = float(SpielerBeziehung2[k][b->index]) * f;
            // Not-a-number fails every comparison except x != x, so it is caught first. The limits
            // apply before the conversion, which is undefined for floats outside int: 100 times
            // 1.5 gives 127.
            int w = x != x ? 0 : x > 127.0f ? 127 : x < -127.0f ? -127 : int(x);
            SpielerBeziehung2[k][b->index] = clamp127(w);
        }
        return ex_Ok(st);
    }
    int8_t& rel = SpielerBeziehung[a->index][b->index];
    int8_t& comp = SpielerBeziehung2[a->index][b->index];
    if (mode == 2)
        comp = 0;
    rel = clamp127(rel + v);
    // Uses the relation just updated. From 40, a change of +20 gives 60 and adds half, 30; a
    // change of -100 gives -60 and adds it in full.
    if (mode == 1)
        comp = clamp127(comp + (v >= 0 ? rel / 2 : rel));
    return ex_Ok(st);
}

// ---- 33 ----------------------------------------------------------------------------

int cm_ExKillSpieler(cm_Command* r, cm_CmdStatus* st)
{
    Spieler* s = gm_GetSpieler(cm_I32(r, 16));
    if (!s)
        return 1;
    // The running action and the figure's script are ended while the person still exists;
    // gm_KillSpieler comes last.
    if (sv_ModelHooks.endPlayerAction)
        sv_ModelHooks.endPlayerAction(s->id);
    if (s->hFigur && ch_ModelHooks.runsScript && ch_ModelHooks.runsScript(s->hFigur) && ch_ModelHooks.stopScript)
        ch_ModelHooks.stopScript(s->hFigur);
    gm_KillSpieler(s->index, cm_I32(r, 20));
    return ex_Ok(st);
}

// ---- 61 ----------------------------------------------------------------------------

int cm_ExCreateNpc(cm_Command* r, cm_CmdStatus* st)
{
    cm_TakeSeed(r, 35);
    cm_TakeIdentifier(r, 31);
    GebaeudeInst* work = gm_GetGebaeude(cm_I32(r, 16));
    const int32_t homeId = cm_I32(r, 20);
    GebaeudeInst* home = homeId == -1 ? nullptr : gm_GetGebaeude(homeId);
    // A home of -1 is allowed, but an id that does not resolve fails, as does a missing workplace.
    if (!work || (homeId != -1 && !home))
        return 1;
    Spieler* s = gm_GetSpieler(cm_I32(r, 25));
    // The builder marked the person it found as taken on its own machine only: the
    // mark goes alike everywhere, whether or not he is used.
    if (s) {
        gm_SetU32(s, SP_OWNER_FLAGS, gm_GetU32(s, SP_OWNER_FLAGS) & ~GM_SP_ANGEHEUERT);
        gm_ClearAngeheuert(s);
    }
    if (!home && s)
        home = gm_GebaeudeOfHandle(s->hWohnung);
    const int art = cm_U8(r, 24), diener = cm_U8(r, 29), beruf = cm_U8(r, 30);
    // Only a person without work is reused. If he is unknown or already employed, a new resident
    // takes the job.
    if (!s || s->hArbeit) {
        s = gm_NewEinwohner(6, art, 18, beruf, diener, home);
        if (!s) {
            return ex_FailWithKind(st, CM_RESULT_PERSON);
        }
    }
    // A diener of 0 leaves the stored dienerArt alone, while beruf and art are always overwritten.
    if (diener != 0)
        s->dienerArt = uint8_t(diener);
    s->beruf = uint8_t(beruf);
    s->art = uint8_t(art);
    if (!s->hFigur) {
        // The figure starts in the home's Hausraum, or in the workplace's Lager if there is no
        // home. Without such a room no figure is made and the employment still goes through.
        ObjektInst* raum = home ? gm_GetHausraum(home) : gm_GetLager(work);
        if (raum)
            gm_CreateSpielerModel(s->id, home ? home->id : work->id, raum->id, nullptr, nullptr);
    }
    // Armed kinds receive a weapon only if they carry none, and the others give up one they have.
    // The display is refreshed only after such a change.
    const bool armed = diener == 1 || diener == 2 || diener == 15 || diener == 16 || diener == 19 || diener == 20;
    if (armed && !waffe(s)) {
        if (gm_NewObjekt(s->id, WAFFE, 1))
            showWaffe(s);
    } else if (!armed) {
        if (ObjektInst* w = waffe(s)) {
            gm_TakeObjekt(s->id, w->prot, 1);
            showWaffe(s);
        }
    }
    s->hArbeit = gm_HandleOfGebaeude(work);
    if (home)
        gm_SetWohnung(s, home);
    s->arbeitsTag = 0;
    // Cleared again because a newly made resident did not pass through the first clearing above.
    gm_SetU32(s, SP_OWNER_FLAGS, gm_GetU32(s, SP_OWNER_FLAGS) & ~GM_SP_ANGEHEUERT);
    gm_ClearAngeheuert(s);
    if (ai_ModelHooks.resetMasterState)
        ai_ModelHooks.resetMasterState(s);
    s->status = work->flagWort;
    s->plan[0] = work->wert157;
    s->plan[1] = work->wert161;
    s->plan[2] = work->wert165;
    // Any profession other than 0 replaces the first plan entry that was just copied from the
    // workplace.
    if (beruf != 0)
        s->plan[0] = work->wert57;
    created(st, s);
    return 0;
}

// ---- 72, 73 ------------------------------------------------------------------------

int cm_ExSetBeruf(cm_Command* r, cm_CmdStatus* st)
{
    Spieler* s = gm_GetSpieler(cm_I32(r, 16));
    if (!s)
        return 1;
    gm_SetBeruf(s->index, cm_U8(r, 20));
    gm_SetHeadIcon(s);
    return ex_Ok(st);
}

int cm_ExCreateChrTimed(cm_Command* r, cm_CmdStatus* st)
{
    // A single player's request carries no seed: the clock gives one. A record that
    // carries one (replayed as it was executed) keeps it.
    if (!cm_IsNetworkGame() && cm_I32(r, 34) == 0) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        // Written back into the record, so the seed used travels with it. Only the low 32 bits of
        // the clock are kept.
        cm_SetI32(r, 34, int32_t(uint32_t(ms.count())));
    }
    rnd_Seed(uint32_t(cm_I32(r, 34)));
    cm_TakeIdentifier(r, 16);
    GebaeudeInst* g = gm_GetGebaeude(cm_MapIdField(r, 23));
    if (!g)
        return 1;
    Spieler* s = gm_SpielerAt(gm_NewSpieler(cm_U8(r, 20), -1, -1, 20, nullptr, cm_U8(r, 31), cm_U8(r, 32), 0));
    if (!s)
        return 1;
    const int32_t room = cm_I32(r, 27);
    // A room that does not resolve is passed as -1 instead of failing the command.
    gm_CreateSpielerModel(s->id, g->id, room != -1 && gm_GetObjekt(room) ? room : -1, nullptr, nullptr);
    s->hArbeit = 0;
    // Replaces the kind from byte 20 that the person was created with.
    s->art = KIND_ZEITWEISE;
    // 0 means no object. A prototype that is refused is skipped, and the person is created without
    // it.
    if (int prot = cm_U8(r, 33)) {
        if (ex_ProtOk(prot) && gm_NewObjekt(s->id, prot, 1))
            showWaffe(s);
    }
    created(st, s);
    return 0;
}

// ---- 90, 91, 93 --------------------------------------------------------------------

int cm_ExAddAP(cm_Command* r, cm_CmdStatus* st)
{
    Spieler* s = gm_GetSpieler(cm_I32(r, 16));
    if (!s)
        return 1;
    // 45 points plus 10 end at 50, and a deduction stops at 0.
    gm_SetI32(s, SP_AKTIONSPUNKTE, clampTo(int64_t(gm_GetI32(s, SP_AKTIONSPUNKTE)) + cm_I32(r, 20), 0, 50));
    return ex_Ok(st);
}

int cm_ExAddAbwesenheit(cm_Command* r, cm_CmdStatus* st)
{
    Spieler* s = gm_GetSpieler(cm_I32(r, 16));
    if (!s)
        return 1;
    // The field is one byte, so the sum is limited before the cast: 250 plus 10 stays at 255
    // instead of wrapping to 4.
    s->abwesend = uint8_t(clampTo(int64_t(s->abwesend) + cm_I32(r, 20), 0, 255));
    // An absent local player's turn closes down to its town view.
    if (s->abwesend > 0 && cm_Hook.localPlayerId && cm_Hook.returnToTownView && cm_Hook.localPlayerId() == s->id)
        cm_Hook.returnToTownView();
    if (pol_UnitHooks.withdrawSpieler)
        pol_UnitHooks.withdrawSpieler(s->id, cm_I32(r, 24));
    return ex_Ok(st);
}

int cm_ExAddTalent(cm_Command* r, cm_CmdStatus* st)
{
    Spieler* s = gm_GetSpieler(cm_I32(r, 16));
    const int32_t index = cm_I32(r, 20);
    // There are five attributes; the index is tested before it reaches the array.
    if (!s || index < 0 || index > 4)
        return 1;
    // The ceiling is 252, so 250 plus 5 gives 252.
    s->attribut[index] = uint8_t(clampTo(int64_t(s->attribut[index]) + cm_I32(r, 24), 0, 252));
    return ex_Ok(st);
}
