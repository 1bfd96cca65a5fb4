// Location scripts: the present persons' roles and their numbered variants.
#include "town/sv_location_scripts.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/timebase.h"
#include "base/vfs.h"
#include "characters/ch_character.h"
#include "events/core/he_pool.h"
#include "events/core/he_records.h"
#include "script/evt.h"
#include "town/init_location_hooks.h"
#include "town/sv_frame.h"
#include "town/sv_he_display.h"
#include "town/sv_location.h"
#include "units/d3/d3_engine.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/init_scene.h"

namespace {

// Gives the persons present in a building a script that fits their role there.
// sv_UpdateLocationScripts walks sv_PersonsPresent: the role and a free variant number form a file
// path, and start runs that script for the person's character. The two are tied by the script's
// owner and the character's scriptId, where -1 means no script and is the condition for starting
// one. The variant numbers in use are not stored; they are read back from the names of the running
// scripts. A second branch stops event scripts at the workplace once the work is over.
constexpr const char* kRoot = "x:\\engine\\gfx\\scripts\\";
constexpr int kProduction = 4, kCatch = 21, kTraining = 22, kIdleType = 28, kTavernRoom = 55,
              kBuildingRoom = 253, kHomeCategory = 1, kVisitCategory = 22, kVisitRoom = 288,
              kTavernCategory = 13, kHuntCategory = 8, kHuntRoom = 221;
constexpr uint32_t kGuest = 0x1000;
uint32_t s_lastTick;

ChCharacter* figure(const Spieler* s)
{
    return s && s->hFigur ? ch_FromHandle(s->hFigur) : nullptr;
}

EvtScript* scriptOf(const ChCharacter* c)
{
    return c && c->scriptId != -1 ? evt_FindScriptById(c->scriptId) : nullptr;
}

// A missing event counts as not complete, so callers that also accept "no event" must test for
// null themselves.
bool complete(const HeEvent* e)
{
    return e && (e->state == 2 || e->state < 0);
}

bool roomIs(const ChCharacter* c, int prot)
{
    return sv_CurRoom && sv_CurRoom->prot == prot && c && c->room == sv_CurRoom->id;
}

// Compares with the end of the season's working hours; the start in a is not used, so hours before
// opening do not count as past.
bool pastHours()
{
    int a, b;
    sv_WorkingHours(gm_GetJahreszeit(&Jetzt), &a, &b);
    return Jetzt.stunde >= b;
}

bool exists(const char* path)
{
    if (town_LocHooks.fileExists)
        return town_LocHooks.fileExists(path);
    // Without the hook, the 14 characters of the drive and gfx folder are cut off, leaving a
    // relative name that begins with the scripts folder.
    const char* rel = std::strncmp(path, "x:\\engine\\gfx\\", 14) == 0 ? path + 14 : path;
    if (VfsFile* f = vfs_Tfopen(rel, "rb")) {
        vfs_fclose(f);
        return true;
    }
    return false;
}

EvtScript* start(const Spieler* p, EvtScript* sc)
{
    ChCharacter* c = figure(p);
    if (!sc || !c)
        return nullptr;
    char name[24];
    std::snprintf(name, sizeof name, "sp_%d", int(p->id));
    const EvtArg arg{0, name};
    // The owner is set before the run, the scriptId after it has succeeded, so a failed start
    // leaves the character's scriptId unchanged and a later frame can try again.
    sc->owner = int32_t(ch_Handle(c));
    if (evt_RunScriptArgs(sc, 1, &arg) < 0)
        return nullptr;
    c->scriptId = sc->id;
    return sc;
}

void folderOf(const Spieler* p, const GebaeudeInst* b, char* out, int size)
{
    // The order matters: training uses one shared folder wherever it takes place, a room gives its
    // prototype's name, and room 253 falls through to the building's location name. An unknown
    // name leaves an empty string.
    if (p->szene384 == kTraining) {
        std::snprintf(out, size_t(size), "Training_Allgemein");
    } else if (sv_CurRoom && sv_CurRoom->prot != kBuildingRoom) {
        const ObjektProt* op = gm_ObjProt(sv_CurRoom->prot);
        std::snprintf(out, size_t(size), "%s", op ? op->name : "");
    } else if (!init_GetLocationName(b->prot, out, size_t(size))) {
        out[0] = 0;
    }
}

}  // namespace

// Role text and result are separate: an event animation can fill role while the result is false,
// so callers need both. The event animation wins over the visitor, resident and workplace roles,
// which are tried in that order.
bool sv_LocationRole(const Spieler* p, const GebaeudeInst* b, char* role, int size)
{
    role[0] = 0;
    const ChCharacter* c = figure(p);
    const int cat = b && b->prot ? gm_GebKategorie(b->prot) : -1;
    const HeEvent* e = he_Event(p->hEvent);
    bool taken = false;
    char anim[SV_HE_ANIM_NAME];
    if (sv_HeAnimationFor(p, b, anim)) {
        std::snprintf(role, size_t(size), "%s", anim);
        // True with no event or one still running; an event in state 2 or below 0 makes it false.
        const bool idle = !e || !complete(e);
        // With tavern room 55 shown, a person in it keeps the role even after the event is
        // complete; in room 253 it ends with the event, and in other rooms it is not taken.
        if (cat == kTavernCategory && sv_CurRoom)
            taken = (roomIs(c, kTavernRoom)) || (roomIs(c, kBuildingRoom) && idle);
        else if (cat == kTavernCategory)
            taken = idle;
        else
            taken = !(p->szene384 == kProduction && complete(e));
        if (cat == kHuntCategory && sv_CurRoom && sv_CurRoom->prot == kHuntRoom && p->szene384 == kCatch)
            taken = true;
    } else if (cat == kVisitCategory && roomIs(c, kVisitRoom) && !(p->stateFlags & kGuest)) {
        std::snprintf(role, size_t(size), "besucher");
        taken = true;
    } else if (cat == kHomeCategory && gm_Wohnung(p) == b && !(p->stateFlags & kGuest)) {
        std::snprintf(role, size_t(size), "bewohner");
        taken = true;
    } else if (!e && gm_Arbeitsplatz(p) == b && !scriptOf(c)) {
        const char* r = p->beruf ? "meister" : (p->dienerArt == kIdleType && (p->status & 1)) ? "faulenzen" : "pause";
        std::snprintf(role, size_t(size), "%s", r);
        taken = true;
    }
    // Comes after the chain because it replaces whatever role was found there, as long as no
    // script runs.
    if (p->dienerArt == kIdleType && (p->status & 1) && !scriptOf(c)) {
        std::snprintf(role, size_t(size), "faulenzen");
        taken = true;
    }
    return taken;
}

// Looks for the digit directly after the role in the script names of the persons present. With
// pause0 and pause2 running, used holds 0 and 2 and the result is 1. An empty role matches nothing
// and gives 0.
int sv_RoleVariant(const char* role)
{
    bool used[SV_SCRIPT_VARIANTS] = {};
    const size_t n = std::strlen(role);
    for (int k = 0; k < sv_PersonsPresent.count && k < SV_PRESENT_SLOTS; ++k) {
        const EvtScript* sc = scriptOf(figure(gm_SpielerAt(sv_PersonsPresent.persons[k])));
        const char* at = sc && n ? std::strstr(sc->name, role) : nullptr;
        if (!at)
            continue;
        const char d = at[n];
        if (!std::isdigit(static_cast<unsigned char>(d)))
            break;
        if (d - '0' < SV_SCRIPT_VARIANTS)
            used[d - '0'] = true;
    }
    for (int j = 0; j < SV_SCRIPT_VARIANTS; ++j)
        if (!used[j])
            return j;
    return SV_SCRIPT_VARIANTS;
}

// Folder Training_Allgemein, role pause and variant 2 end in
// Training_Allgemein\pause2_Training_Allgemein.esc below the locations folder.
void sv_LocationScriptPath(const char* folder, const char* role, int variant, char* out, int size)
{
    std::snprintf(out, size_t(size), "%slocations\\%s\\%s%i_%s.esc", kRoot, folder, role, variant, folder);
}

EvtScript* sv_StartPersonScript(const Spieler* p, const char* name)
{
    if (!p || !name || !figure(p))
        return nullptr;
    return start(p, evt_LoadScriptFile(name));
}

void sv_UpdateLocationScripts(GebaeudeInst* b)
{
    if (!b)
        return;
    const uint32_t now = tb_Tick.load();
    if (now > s_lastTick + SV_SCRIPT_TICKS) {
        s_lastTick = now;
        if (town_LocHooks.notifyUniverse)
            town_LocHooks.notifyUniverse(6);
    }
    for (int k = 0; k < sv_PersonsPresent.count && k < SV_PRESENT_SLOTS; ++k) {
        const Spieler* p = gm_SpielerAt(sv_PersonsPresent.persons[k]);
        ChCharacter* c = figure(p);
        // A character implies a valid person, since figure returns null for a null one; p may
        // therefore be read after the first test.
        if (!c || c->building != b->id || p->lebt == 0 || c->universe != d3_Universe)
            continue;
        char role[SV_HE_ANIM_NAME];
        const bool taken = sv_LocationRole(p, b, role, sizeof role);
        if (taken && role[0] && c->scriptId == -1) {
            char folder[64], path[256];
            folderOf(p, b, folder, sizeof folder);
            sv_LocationScriptPath(folder, role, sv_RoleVariant(role), path, sizeof path);
            // A variant without a file falls back to variant 0, which several persons can then
            // share.
            if (!exists(path))
                sv_LocationScriptPath(folder, role, 0, path, sizeof path);
            if (exists(path))
                start(p, evt_LoadScript(path));
            continue;
        }
        // Past this point are persons who work here and have no taken role; the others keep the
        // script they have.
        if ((taken && role[0]) || gm_Arbeitsplatz(p) != b)
            continue;
        EvtScript* sc = scriptOf(c);
        if (!sc || !(p->szene384 == 0 || pastHours() || (p->szene384 == kProduction && complete(he_Event(p->hEvent)))))
            continue;
        for (int i = 0; i < sv_HeDisplayCount(); ++i) {
            const SvHeDisplay* d = sv_HeDisplayAt(i);
            // Stops only scripts named after an event animation. The test for an empty anim is
            // needed because strstr finds an empty string in every name.
            if (d->anim[0] && std::strstr(sc->name, d->anim)) {
                evt_StopScript(sc);
                // Without this reset the start condition above would fail and the character would
                // get no new role script.
                c->scriptId = -1;
                break;
            }
        }
    }
}
