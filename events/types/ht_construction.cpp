// A new building: the owner takes the event through payment and allocation with
// command 29; every machine then sets up the site and grows it from the same times.
#include "events/types/ht_construction.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/error.h"
#include "events/core/he_msgbox.h"
#include "events/core/he_pool.h"
#include "events/types/ht_common.h"
#include "events/types/ht_hooks.h"
#include "hud/io_text.h"
#include "events/hooks/snd_event_hooks.h"
#include "events/hooks/sv_he_types_hooks.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_scenefile.h"
#include "units/d3/d3_transform.h"
#include "units/d3/d3_types.h"
#include "units/d3_tools/d3t_motion.h"
#include "units/d3_tools/d3t_place.h"
#include "world/cm_building.h"
#include "world/cm_delta.h"
#include "world/cm_events.h"
#include "world/cm_markt.h"
#include "world/cm_money.h"
#include "world/cm_queue.h"
#include "world/cm_session.h"
#include "world/gm_favour.h"
#include "world/gm_gebaeude.h"
#include "world/gm_homes.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/gm_time.h"
#include "world/hooks/lc_setup_hooks.h"

namespace {

constexpr int kTown = 0;
// localCmd: the payment's, then the allocation's send slot (word 8 of the type data
// keeps what the request gave: a slot is this machine's own number).
constexpr int kPaySlot = 0;
// W_PRICE serves twice: it is the price until payment, and from the end of state 6 the work
// minutes left over from the last stage. Position and rotation take three words each (10 to 12 and
// 14 to 16), and the model file starts right behind them at byte 68, which is word 17.
enum { W_PAYER = 0, W_PROT = 1, W_PRICE = 2, W_BUILDING = 3, W_SCRIPT2 = 4, W_PER_STAGE = 5, W_STAGES = 6,
       W_STAGE = 7, W_PAY_CMD = 8, W_BUILDERS = 9, W_POS = 10, W_ROT = 14, B_MODEL_FILE = 68,
       MODEL_FILE_MAX = 64, SITE_PARTS = 64 };

// One site model serves up to three prototypes; -1 fills the unused places.
struct SiteRow {
    int prots[3];
    const char* group;
};

const SiteRow kSites[] = {
    {{8, 9, 10}, "*bau_BRUNNEN_a.ogr"}, {{5, -1, -1}, "*bau_BUERGERHAUS_a.ogr"},
    {{17, -1, -1}, "*bau_GEFAENGNIS_a.ogr"}, {{18, 19, -1}, "*bau_GEFAENGNIS_b.ogr"},
    {{50, 51, 52}, "*bau_HANDWERK_b.ogr"}, {{33, 34, 35}, "*bau_WIRTSHAUS_a.ogr"},
    {{14, 15, 16}, "*bau_WIRTSHAUS_a.ogr"}, {{41, 42, 43}, "*bau_WIRTSHAUS_a.ogr"},
    {{26, 27, 28}, "*bau_HANDWERK_d.ogr"}, {{4, 2, -1}, "*bau_HAUS_a.ogr"}, {{3, 1, -1}, "*bau_HAUS_a.ogr"},
    {{22, -1, -1}, "*bau_KIRCHE_GROSS_a.ogr"}, {{20, -1, -1}, "*bau_KIRCHE_KLEIN_a.ogr"},
    {{21, -1, -1}, "*bau_KIRCHE_MITTEL_a.ogr"}, {{44, -1, -1}, "*bau_STADTWACHE_a.ogr"},
    {{45, -1, -1}, "*bau_STADTWACHE_b.ogr"}, {{46, -1, -1}, "*bau_STADTWACHE_b.ogr"},
    {{11, 12, 13}, "*bau_STADTWACHE_b.ogr"}, {{23, 24, 25}, "*bau_WIRTSHAUS_a.ogr"},
    {{47, 48, 49}, "*bau_WIRTSHAUS_a.ogr"}, {{53, 54, 55}, "*bau_WIRTSHAUS_a.ogr"},
    {{6, 7, -1}, "*bau_WOHNSITZ_GROSS_a.ogr"}, {{57, 58, 56}, "*bau_ZUNFTHAUS_a.ogr"},
    {{60, 61, 59}, "*bau_ZUNFTHAUS_a.ogr"}, {{63, 64, 62}, "*bau_ZUNFTHAUS_a.ogr"},
    {{66, 67, 65}, "*bau_ZUNFTHAUS_a.ogr"}, {{75, -1, -1}, "*bau_DOMIZIL_LANDSITZ.ogr"},
    {{76, -1, -1}, "*bau_DOMIZIL_BURG.ogr"}, {{77, -1, -1}, "*bau_DOMIZIL_SCHLOSS.ogr"},
    {{84, 85, 86}, "*bau_BRUNNEN_a.ogr"}, {{81, -1, -1}, "*bau_HANDWERK_SCHNEIDER_a.ogr"},
    {{82, 83, -1}, "*bau_HANDWERK_SCHNEIDER_b.ogr"}, {{79, 78, 80}, "*bau_ZIGEUNER_ZIGEUNER_a.ogr"},
    {{72, -1, -1}, "*bau_FRIEDHOF_TOTENFELD.ogr"}, {{73, -1, -1}, "*bau_FRIEDHOF_GOTTESACKER.ogr"},
    {{74, -1, -1}, "*bau_FRIEDHOF_FRIEDHOF.ogr"},
};

// The site's and the building model's names in the scene.
void siteName(const HeEvent* e, char out[32])
{
    std::snprintf(out, 32, "he_%i", int(e->serial));
}
void modelName(const HeEvent* e, char out[32])
{
    std::snprintf(out, 32, "he_%i_geb", int(e->serial));
}

// Runs f in the town universe and puts the current one back.
template <class F>
void inTown(F f)
{
    // With no universe loaded, or with the town already selected, f still runs but nothing is
    // switched. Nested use is therefore harmless: the inner call finds universe 0 and leaves it
    // selected.
    const int before = d3_CurrentUniverse;
    const bool swap = d3_Universe && before != 0;
    if (swap)
        d3_SelectUniverse(0, 1);
    f();
    if (swap)
        d3_SelectUniverse(before, 1);
}

D3SceneObject* findNamed(const char* name)
{
    // Without a loaded universe the answer is null, the same as for a missing object, so callers
    // need just one test.
    return d3_Universe ? d3_FindObject(nullptr, D3M_ALL, nullptr, name) : nullptr;
}

struct PartList {
    D3SceneObject* part[SITE_PARTS];
    int count;
};

int8_t collect(D3SceneObject* o, void* user)
{
    PartList* l = static_cast<PartList*>(user);
    l->part[l->count++] = o;
    // Returning 0 ends the walk once the array is full; without it the next object would be
    // written past the end. Parts beyond the 64th take no part in counting or showing.
    return l->count < SITE_PARTS ? 1 : 0;
}

void collectSite(D3SceneObject* site, PartList* out)
{
    out->count = 0;
    if (site)
        d3_ForEachObject(nullptr, site, D3M_ALL | D3M_ONLY, collect, out);
}

GebaeudeInst* buildingOf(const HeEvent* e)
{
    return gm_GetGebaeude(he_DataWord(e, W_BUILDING));
}

// Asks for a new state without writing it here: e->state changes when the command is executed.
// Type data that should travel with the state must be set before this call, as state 3 does with
// the building id.
void requestState(HeEvent* e, int state)
{
    e->pendingCmd = cm_RequestSetHE(state, he_Handle(e));
}

bool owner(const HeEvent* e)
{
    // Stricter than ht_Owns, which tests the network flag alone: a record marked as a copy is
    // never treated as the owner's here.
    return (e->flags & HE_F_NETWORK) && !(e->flags & HE_F_COPY);
}

void stopSecondBuilder(HeEvent* e)
{
    const int32_t s = e->localScript;
    if (s != -1 && ht_BuildHooks.stopScript)
        ht_BuildHooks.stopScript(s);
    // Cleared even when no hook is set, so a second call does not stop the same script again.
    e->localScript = -1;
}

// The door ("dummy_TUER") of another building nearest to a point of the town; the
// event's own site and model have none of theirs counted.
struct DoorSearch {
    D3Vector at;
    D3SceneObject* best;
    float bestDistance;
    D3SceneObject* own[2];
};

bool inside(const D3SceneObject* o, const D3SceneObject* root)
{
    // The object itself counts as inside its root. The loop ends before comparing a null object,
    // so a null root, such as a model that is not loaded yet, matches nothing.
    for (; o; o = o->parent)
        if (o == root)
            return true;
    return false;
}

int8_t nearerDoor(D3SceneObject* o, void* user)
{
    DoorSearch* d = static_cast<DoorSearch*>(user);
    if (std::strcmp(o->name, "dummy_TUER") != 0 || inside(o, d->own[0]) || inside(o, d->own[1]))
        return 1;
    D3Vector w;
    // Doors hang under different parents, so their local positions cannot be compared until they
    // are in world coordinates.
    d3_ParentToWorld(o, &o->position, &w);
    const float dx = w.x - d->at.x, dy = w.y - d->at.y, dz = w.z - d->at.z;
    // The squared distance is enough to find the nearest door and saves the root.
    const float dist = dx * dx + dy * dy + dz * dz;
    if (!d->best || dist < d->bestDistance) {
        d->best = o;
        d->bestDistance = dist;
    }
    return 1;
}

// Searches the universe that is selected at the moment, so callers go through inTown first. Null
// means no universe or no suitable door.
D3SceneObject* nearestDoor(const HeEvent* e, const float at[3])
{
    if (!d3_Universe)
        return nullptr;
    char site[32], model[32];
    siteName(e, site);
    modelName(e, model);
    DoorSearch d{{at[0], at[1], at[2]}, nullptr, 0.0f, {findNamed(site), findNamed(model)}};
    d3_ForEachObject(nullptr, nullptr, D3M_ALL, nearerDoor, &d);
    return d.best;
}

// The builder figures under the site (meshes, hidden or not), at most 32; the site's
// parts, which carry stage numbers, are not among them.
struct Builders {
    D3SceneObject* figure[32];
    int count;
};

int8_t collectBuilder(D3SceneObject* o, void* user)
{
    Builders* b = static_cast<Builders*>(user);
    int first = 0, second = 0;
    // The stage number is what tells parts from figures: a mesh named with an ending like _3 is a
    // part and stays out of the list, and he_RemoveBuilders then leaves it standing.
    if (he_StageNumbers(o->name, &first, &second) != 0)
        return 1;
    b->figure[b->count++] = o;
    return b->count < 32 ? 1 : 0;
}

void collectBuilders(const HeEvent* e, Builders* out)
{
    out->count = 0;
    char name[32];
    siteName(e, name);
    if (D3SceneObject* site = findNamed(name))
        d3_ForEachObject(nullptr, site, D3M_MESH | D3M_HIDDEN | D3M_ONLY, collectBuilder, out);
}

void sysMessage12()
{
    uint8_t msg[124] = {};
    cm_RequestSysMessage(12, msg);
}

// Runs on every machine when the stage passes the last one. Scene and home are changed locally on
// each, while flags, founding time and messages come from the owner alone. The event is freed at
// the end, so the caller must return at once.
void finish(HeEvent* e, GebaeudeInst* g)
{
    stopSecondBuilder(e);
    D3SceneObject* model = nullptr;
    inTown([&] {
        char name[32];
        modelName(e, name);
        model = findNamed(name);
        if (model)
            model->flagsB |= 0x01;
        // One stage beyond the last makes the update show the building's model and remove the
        // site. The model is looked up first, because finishScene needs it afterwards.
        he_SetDataWord(e, W_STAGE, he_DataWord(e, W_STAGES) + 1);
        he_UpdateConstructionModel(e);
    });
    if (ht_BuildHooks.finishScene)
        ht_BuildHooks.finishScene(g->id, model);
    const int prot = g->prot;
    Spieler* boss = gm_SpielerAt(g->besitzer);
    if (owner(e)) {
        cm_RequestSetFlags(g->id, int(offsetof(GebaeudeInst, flagWort)), 2, 0, 0x01);
        if (prot >= 4 && prot <= 7) {
            // The residence's founding time.
            const int32_t tag = Jetzt.tag, minute = Jetzt.minute, sekunde = Jetzt.sekunde;
            const uint16_t stunde = Jetzt.stunde;
            // The offsets follow the field widths without gaps: the day takes 4 bytes, the hour 2,
            // so the minute starts at 4 + 2 = 6 and the second at 6 + 4 = 10. The hour must
            // therefore stay a 16-bit value.
            cm_DeltaBegin(g, g->id);
            cm_DeltaSet(4, 1, GEB_GRUENDUNG, &tag);
            cm_DeltaSet(2, 1, GEB_GRUENDUNG + 4, &stunde);
            cm_DeltaSet(4, 1, GEB_GRUENDUNG + 6, &minute);
            cm_DeltaSet(4, 1, GEB_GRUENDUNG + 10, &sekunde);
            cm_RequestSetValues();
        }
        char text[HE_BOX_TEXT_MAX];
        // The message box appears only if the building belongs to the player of the owner's
        // machine.
        if (boss && boss->index == AktSpieler) {
            if (snd_EventHooks.playInterface)
                snd_EventHooks.playInterface("NeuesGebaeude_s");
            const bool home = prot >= 4 && prot <= 7;
            if (io_FormatText(text, sizeof text, home ? 7215 : 7207, {g}) < 0)
                text[0] = 0;
            he_MessageBoxQuickjump(boss->id, g->id, text, home ? HE_BOX_BIG : 0, 1526, g->id, -1, "",
                                   "_NACHRICHTEN_HS_49");
        }
        if (boss && (boss->art == 5 || boss->art == 6))
            for (int i = 0; i < GM_MAX_SPIELER; ++i) {
                const Spieler* sp = gm_SpielerAt(uint16_t(i));
                if (!sp || sp == boss || sp->index == 0xFFFF || (sp->art != 6 && sp->art != 7))
                    continue;
                // The building's name is found by its prototype, 14 text ids apart: prototype 5
                // gives 14 * 5 + 1166 = 1236.
                if (io_FormatText(text, sizeof text, 7216, {io_Person(boss->index), io_Id(14 * prot + 1166)}) < 0)
                    text[0] = 0;
                he_MessageBoxQuickjump(sp->id, g->id, text, 0, 1543, g->id, -1, "", "_NACHRICHTEN_HS_50");
            }
        sysMessage12();
    }
    if (prot >= 4 && prot <= 7 && boss) {
        const GebaeudeInst* home = gm_GebaeudeOfHandle(boss->hWohnung);
        // The person moves in when there is no home yet or the old one has no higher prototype
        // number: from 5 to a new 6 he moves, from 7 to a new 5 he stays. No command is needed,
        // since every machine gets here by itself.
        if (!home || home->prot <= prot)
            gm_SetWohnung(boss, g);
    }
    he_Free(e);
}

// Ends a construction that failed at some step. The stage count is still 0 if no site was set up;
// then the update finds no site and does nothing. The owner alone asks for the building's removal,
// and only if one was allocated.
void abort(HeEvent* e)
{
    stopSecondBuilder(e);
    inTown([&] {
        he_SetDataWord(e, W_STAGE, he_DataWord(e, W_STAGES) + 1);
        he_UpdateConstructionModel(e);
    });
    if (owner(e)) {
        if (GebaeudeInst* g = buildingOf(e))
            cm_RequestRemoveGeb(g->id);
        sysMessage12();
    }
    he_Free(e);
}

}  // namespace

const char* he_SiteModelGroup(int prot)
{
    for (const SiteRow& r : kSites)
        for (int p : r.prots)
            if (p == prot)
                return r.group;
    // Prototypes without a row in the table, such as 0, get the small house's site.
    return "*bau_HAUS_a.ogr";
}

// Returns how many numbers were found and writes only those, so callers preset both. Reading runs
// from the end backwards: wall_2_5 finds 5, then 2, and gives a = 2, b = 5. wall_3 gives a = 3 and
// leaves b alone. wall_123 gives 0, because the two digits read are not preceded by an underscore.
int he_StageNumbers(const char* name, int* a, int* b)
{
    // Up to two numbers of at most two digits, each behind an underscore, at the end.
    int nums[2];
    int count = 0;
    int end = int(std::strlen(name));
    while (count < 2) {
        int i = end;
        while (i > 0 && end - i < 2 && std::isdigit(static_cast<unsigned char>(name[i - 1])))
            --i;
        if (i == end || i == 0 || name[i - 1] != '_')
            break;
        int v = 0;
        for (int k = i; k < end; ++k)
            v = v * 10 + (name[k] - '0');
        nums[count++] = v;
        end = i - 1;
    }
    if (count == 1) {
        *a = nums[0];
    } else if (count == 2) {
        *a = nums[1];
        *b = nums[0];
    }
    return count;
}

// With one number a part appears at that stage and stays; with two it shows from the first to the
// second inclusive, so wall_2_5 is visible at 2 and 5 but not at 6. -1 means the name has no stage
// and the part is to be left as it is.
int he_PartVisibleAt(const char* name, int stage)
{
    int a = 0, b = 0;
    switch (he_StageNumbers(name, &a, &b)) {
    case 1: return stage >= a;
    case 2: return stage >= a && stage <= b;
    default: return -1;
    }
}

int32_t he_MinutesPerStage(uint32_t buildTime, int stages)
{
    if (stages < 1)
        stages = 1;
    // The product is formed in 64 bits, since a large build time would overflow 32. A build time
    // of 2 over 8 stages gives 2040 / 8 = 255 minutes. The result is at least 1, because state 7
    // divides by it.
    const int64_t m = int64_t(buildTime) * 1020 / stages;
    return m < 1 ? 1 : int32_t(m);
}

// Sends the visible figures to the nearest door and returns how many scripts really started. That
// count becomes localBuilders, which he_BuilderArrived counts down, so a figure whose script fails
// must not be included or the wait in state 6 would not end.
int he_StartBuilders(HeEvent* e)
{
    if (!ht_BuildHooks.runScript)
        return 0;
    const float at[3] = {ht_DataFloat(e, W_POS), ht_DataFloat(e, W_POS + 1), ht_DataFloat(e, W_POS + 2)};
    D3SceneObject* door = nearestDoor(e, at);
    if (!door)
        return 0;
    Builders b;
    collectBuilders(e, &b);
    int started = 0;
    for (int i = 0; i < b.count; ++i)
        if (b.figure[i]->type != D3_HIDDEN &&
            ht_BuildHooks.runScript("SpecialEvents\\Hausbau.esc", door, b.figure[i], 0, e) != -1)
            ++started;
    return started;
}

void he_RemoveBuilders(HeEvent* e)
{
    Builders b;
    // The figures are gathered first and removed afterwards, so that the tree does not change
    // while it is being walked. Hidden figures go as well.
    collectBuilders(e, &b);
    for (int i = 0; i < b.count; ++i)
        d3_RemoveObject(b.figure[i]);
}

// Corrects the caller's stage count in place and returns the minutes for one stage. Missing stage
// numbers or a missing build time are logged but do not stop the construction.
int32_t he_StagePlan(int* stages, uint32_t buildTime, int32_t building, int prot)
{
    char line[128];
    if (*stages < 1) {
        std::snprintf(line, sizeof line,
                      "he_RunGebaeudeBauen: site of building %d has no stage numbers, built in one stage",
                      int(building));
        err_Message(line);
        *stages = 1;
    }
    if (buildTime == 0) {
        std::snprintf(line, sizeof line, "he_RunGebaeudeBauen: building kind %d has no build time, one minute a stage",
                      prot);
        err_Message(line);
    }
    return he_MinutesPerStage(buildTime, *stages);
}

// Brings the scene in line with the stage word: below 0 the parts are hidden, below the stage
// count they show by their numbers, above it the finished model replaces the site. At exactly the
// stage count nothing changes and the last look stays. The site is gone after the final step, so a
// later call returns early.
void he_UpdateConstructionModel(HeEvent* e)
{
    char name[32];
    siteName(e, name);
    D3SceneObject* site = findNamed(name);
    if (!site)
        return;
    const int stage = he_DataWord(e, W_STAGE);
    const int stages = he_DataWord(e, W_STAGES);
    PartList parts;
    collectSite(site, &parts);
    if (stage < 0) {
        // The site's stage parts go; what carries no stage number (the builder
        // figures) stays as loaded, so the builders can come out.
        for (int i = 1; i < parts.count; ++i)
            if (he_PartVisibleAt(parts.part[i]->name, 0) >= 0)
                d3_ShowObject(parts.part[i], 0);
        d3_ShowObject(site, 0);
    } else if (stage < stages) {
        d3_ShowObject(site, 1);
        for (int i = 1; i < parts.count; ++i) {
            const int v = he_PartVisibleAt(parts.part[i]->name, stage);
            if (v >= 0)
                d3_ShowObject(parts.part[i], v);
        }
    } else if (stage > stages) {
        char mname[32];
        modelName(e, mname);
        if (D3SceneObject* model = findNamed(mname))
            d3_ShowTree(model, 1);
        d3_RemoveObject(site);
    }
}

float he_ConstructionShare(const HeEvent* e)
{
    const int32_t stages = e ? he_DataWord(e, W_STAGES) : 0;
    if (stages <= 0)
        return 0.0f;
    const int32_t stage = he_DataWord(e, W_STAGE);
    // Stage 3 of 12 gives 0.25; the limits keep the result between 0 and 1 even at stage -1 or
    // past the end.
    return stage <= 0 ? 0.0f : stage >= stages ? 1.0f : float(stage) / float(stages);
}

int he_CountConstructionParts(HeEvent* e)
{
    char name[32];
    siteName(e, name);
    PartList parts;
    collectSite(findNamed(name), &parts);
    int best = 0;
    for (int i = 1; i < parts.count; ++i) {
        int a = 0, b = 0;
        const int n = he_StageNumbers(parts.part[i]->name, &a, &b);
        // The highest number in a part's name counts, so wall_2_5 and roof_8 together give 8
        // stages. Without numbered parts the result is 0, which he_StagePlan turns into 1.
        const int last = n == 2 ? b : (n == 1 ? a : 0);
        if (last > best)
            best = last;
    }
    return best;
}

// Loads both models hidden and names them after the event, which is how later steps find them
// again. Returns null on failure and leaves nothing behind: if the building's model cannot be
// loaded, the site is taken out again. Runs in the town universe, as state 4 arranges.
D3SceneObject* he_PrepareConstructionSite(const float rot[3], const float pos[3], int32_t building,
                                          const char* modelFile, HeEvent* e)
{
    GebaeudeInst* g = gm_GetGebaeude(building);
    if (!g || !d3_Universe)
        return nullptr;
    D3SceneObject* site = d3_LoadGroup(he_SiteModelGroup(g->prot), nullptr, nullptr);
    if (!site)
        return nullptr;
    d3_SetPosition3f(site, pos[0], pos[1], pos[2]);
    d3_SetRotation3f(site, rot[0], rot[1], rot[2]);
    d3_ShowObject(site, 0);
    siteName(e, site->name);
    D3SceneObject* model = modelFile && modelFile[0] ? d3_LoadGroup(modelFile, nullptr, nullptr) : nullptr;
    if (!model) {
        d3_RemoveObject(site);
        return nullptr;
    }
    d3_SetPosition3f(model, pos[0], pos[1], pos[2]);
    d3_SetRotation3f(model, rot[0], rot[1], rot[2]);
    // Set on the ground, but never below the site.
    d3t_PlaceOnGround(model, 0, 0, 0);
    if (model->position.y < pos[1])
        d3_SetPosition3f(model, model->position.x, pos[1], model->position.z);
    d3_ShowTree(model, 0);
    modelName(e, model->name);
    // Stage -1 hides the numbered parts but leaves the builder figures visible, and
    // he_StartBuilders needs them that way.
    he_SetDataWord(e, W_STAGE, -1);
    e->localScript = -1;
    he_UpdateConstructionModel(e);
    return model;
}

void he_AfterLoadConstruction(HeEvent* e)
{
    // No figure of the saved game is out any more; the shared words are neutral.
    he_SetDataWord(e, W_SCRIPT2, -1);
    he_SetDataWord(e, W_BUILDERS, 0);
    // With -1 the wait in state 6 counts as over, so a game saved while builders were out goes on
    // with the next run.
    e->localScript = e->localBuilders = -1;
    inTown([&] { he_UpdateConstructionModel(e); });
}

void he_BuilderArrived(D3SceneObject* figure, HeEvent* e)
{
    if (figure) {
        const D3Vector to{figure->position.x + 1.47f, figure->position.y, figure->position.z};
        d3t_MoveObject(figure, &to, &figure->rotation, 70, 32);
    }
    // An arrival after the wait has ended finds -1 and leaves it, so the mark for removed builders
    // is kept.
    if (e && e->localBuilders > 0)
        --e->localBuilders;
}

// Checks a new request before any money moves; a refused one is freed on the spot. It needs no
// other construction still below state 5, a group file of the prototype and a free plot that the
// search finds from the requested position.
void he_AllocGebaeudeBauen(HeEvent* e)
{
    HeSearch s{};
    const int32_t pairs[2] = {HE_KEY_TYPE, HE_GEBAEUDE_BAUEN};
    for (HeEvent* o = he_FindFirstIn(&s, 1, pairs); o; o = he_FindNextIn(&s))
        if (o != e && o->state < 5) {
            he_Free(e);
            return;
        }
    e->runTime = e->startTime;
    ht_AddMinutes(&e->runTime, 1);
    he_SetDataWord(e, W_STAGES, 0);
    he_SetDataWord(e, W_STAGE, 0);
    const int prot = e->data[4 * W_PROT];
    // The group file travels as text: only one of the prototype's own groups loads.
    char file[MODEL_FILE_MAX];
    std::memcpy(file, e->data + B_MODEL_FILE, MODEL_FILE_MAX);
    // The text may fill all 64 bytes without a zero, so the last one is forced before it is used
    // as a string.
    file[MODEL_FILE_MAX - 1] = 0;
    if (!gm_IsGebaeudeGroupFile(prot, file)) {
        char line[160];
        std::snprintf(line, sizeof line, "he_AllocGebaeudeBauen(): refused the group file '%.63s' for prototype %d...",
                      file, prot);
        err_Message(line);
        he_Free(e);
        return;
    }
    char kind[64] = "";
    uint32_t plots[64];
    // Missing setup hooks count as no free plot and end the event below.
    const int n = lc_SetupHooks.gebaeudeKindName && lc_SetupHooks.collectFreeBauplaetze &&
                          lc_SetupHooks.gebaeudeKindName(prot, kind)
                      ? lc_SetupHooks.collectFreeBauplaetze(kind, plots, 64)
                      : 0;
    int32_t sites[64];
    for (int i = 0; i < n && i < 64; ++i)
        sites[i] = int32_t(plots[i]);
    float pos[3];
    for (int i = 0; i < 3; ++i)
        pos[i] = ht_DataFloat(e, W_POS + i);
    if (n <= 0 || lc_FindNearestObject(pos, sites, n < 64 ? n : 64) == -1) {
        he_Free(e);
        return;
    }
    e->pendingCmd = -1;
}

// Steps: 0 pays, 1 waits for the payment, 2 allocates the building, 3 waits for it, 4 sets up the
// site, 5 sends the builders out, 6 waits for them, 7 grows the building. Failures go to -1, which
// aborts on the next run. In 0 to 3 and 6 the owner decides and command 29 carries the result; 4,
// 5 and 7 run on every machine by itself.
void he_RunGebaeudeBauen(HeEvent* e)
{
    if (e->pendingCmd != -1) {
        // While the last command is open the record still shows the old state; running it again
        // would, for example, pay twice.
        if (cm_GetCmdState(e->pendingCmd) == 0)
            return;
        e->pendingCmd = -1;
    }
    const bool copy = (e->flags & HE_F_COPY) != 0;
    // Payment, allocation and the end of the builders' wait (its figures are its own
    // machine's) are the owner's: its changes travel by command 29.
    std::optional<HtOwnerRun> run;
    if (owner(e) && ((e->state >= 0 && e->state <= 3) || e->state == 6))
        run.emplace(e);
    switch (e->state) {
    case 0: {
        if (!owner(e) || ht_Before(Jetzt, e->runTime))
            return;
        const int32_t payer = he_DataWord(e, W_PAYER);
        const int32_t price = he_DataWord(e, W_PRICE);
        const Spieler* town = ht_TownPerson();
        if (town && payer == town->id) {
            // The slot is kept outside the type data, so HtOwnerRun does not put it back and state
            // 1 can still read it.
            e->localCmd[kPaySlot] = gm_CityTreasuryPay(price);
        } else {
            if (!gm_GetSpieler(payer)) {
                requestState(e, -1);
                return;
            }
            e->localCmd[kPaySlot] = cm_RequestPayChecked(-1, payer, kTown, price);
        }
        requestState(e, 1);
        return;
    }
    case 1: {
        if (copy)
            return;
        const int st = cm_GetCmdState(e->localCmd[kPaySlot]);
        if (st == 0)
            return;
        // Only result 1 means paid; any other settled result aborts before a building is
        // allocated.
        requestState(e, st == 1 ? 2 : -1);
        return;
    }
    case 2:
        if (!owner(e))
            return;
        e->localCmd[kPaySlot] = cm_RequestAllocGeb(e->data[4 * W_PROT], he_DataWord(e, W_PAYER), nullptr, 1);
        requestState(e, 3);
        return;
    case 3: {
        if (copy)
            return;
        const int32_t slot = e->localCmd[kPaySlot];
        const int st = cm_GetCmdState(slot);
        if (st == 0)
            return;
        // The result is fetched only after success and checked for null, so a building that was
        // not created leads to the abort.
        const GebaeudeInst* g = st == 1 ? static_cast<const GebaeudeInst*>(cm_GetCmdResult(slot)) : nullptr;
        if (!g) {
            requestState(e, -1);
            return;
        }
        // The id must be in the record before the request, because the other machines learn it
        // from this command and look the building up in state 4.
        he_SetDataWord(e, W_BUILDING, g->id);
        e->value = g->id;
        requestState(e, 4);
        return;
    }
    case 4: {
        GebaeudeInst* g = buildingOf(e);
        if (!g) {
            e->state = -1;
            return;
        }
        e->value = g->id;
        float pos[3], rot[3];
        for (int i = 0; i < 3; ++i) {
            pos[i] = ht_DataFloat(e, W_POS + i);
            rot[i] = ht_DataFloat(e, W_ROT + i);
        }
        char file[MODEL_FILE_MAX];
        std::memcpy(file, e->data + B_MODEL_FILE, MODEL_FILE_MAX);
        file[MODEL_FILE_MAX - 1] = 0;
        bool ok = false;
        int stages = 0;
        inTown([&] {
            ok = he_PrepareConstructionSite(rot, pos, g->id, file, e) != nullptr;
            stages = ok ? he_CountConstructionParts(e) : 0;
        });
        if (!ok) {
            e->state = -1;
            return;
        }
        const GebaeudeProt* gp = gm_GebProt(g->prot);
        // The count comes from the model's part names and the time from the prototype, so machines
        // with the same files reach the same plan without a command.
        const int32_t perStage = he_StagePlan(&stages, gp ? gp->bauArbeit : 0, g->id, g->prot);
        he_SetDataWord(e, W_STAGES, stages);
        he_SetDataWord(e, W_PER_STAGE, perStage);
        he_SetDataWord(e, W_STAGE, 0);
        ht_AddMinutes(&e->runTime, 1);
        e->state = 5;
        return;
    }
    case 5: {
        GebaeudeInst* g = buildingOf(e);
        if (!g) {
            e->state = -1;
            return;
        }
        int builders = 0;
        if (ht_BuildHooks.runScript && lc_GetGebaeudeBauplatz(g->id) != -1)
            inTown([&] { builders = he_StartBuilders(e); });
        e->localBuilders = builders;
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 10);
        e->state = 6;
        return;
    }
    case 6:
        if (copy)
            return;
        // The next look is moved 20 minutes on before the test, so waiting is spread out; when the
        // builders are done, the time is set anew below.
        ht_AddMinutes(&e->runTime, 20);
        if (e->localBuilders > 0)
            return;
        e->localBuilders = -1;
        inTown([&] { he_RemoveBuilders(e); });
        e->stepTime = Jetzt;
        e->runTime = Jetzt;
        ht_AddMinutes(&e->runTime, 10);
        // From here on the word carries leftover work, and the price in it would count as minutes
        // already worked.
        he_SetDataWord(e, W_PRICE, 0);
        e->state = 7;
        return;
    case 7: {
        GebaeudeInst* g = buildingOf(e);
        if (!g) {
            e->state = -1;
            return;
        }
        if (e->localBuilders != -1) {
            // The owner ended the wait: this machine's builders go too.
            e->localBuilders = -1;
            inTown([&] { he_RemoveBuilders(e); });
        }
        // A damaged or empty value counts as 1, which keeps the divisions below from dividing by
        // zero.
        const int32_t per = he_DataWord(e, W_PER_STAGE) > 0 ? he_DataWord(e, W_PER_STAGE) : 1;
        // Working time since stepTime plus the rest of the last stage. With 300 minutes a stage,
        // 650 worked minutes advance 2 stages and carry 50 over.
        const int32_t worked = gm_AddWerkzeit(&e->stepTime, &Jetzt) + he_DataWord(e, W_PRICE);
        if (worked < per) {
            ht_AddMinutes(&e->runTime, 30);
            return;
        }
        e->stepTime = e->runTime;
        int stage = he_DataWord(e, W_STAGE);
        // The second builder comes once the site has passed stage 1. If the script does not start,
        // localScript stays -1 and the next advance tries again.
        if (e->localScript == -1 && stage > 1 && ht_BuildHooks.runScript)
            inTown([&] {
                char name[32];
                siteName(e, name);
                const float at[3] = {ht_DataFloat(e, W_POS), ht_DataFloat(e, W_POS + 1),
                                     ht_DataFloat(e, W_POS + 2)};
                e->localScript = ht_BuildHooks.runScript("SpecialEvents\\Hausbau_2.esc", nearestDoor(e, at),
                                                         findNamed(name), 2, e);
            });
        stage += worked / per;
        he_SetDataWord(e, W_STAGE, stage);
        he_SetDataWord(e, W_PRICE, worked % per);
        ht_AddMinutes(&e->runTime, per);
        const int stages = he_DataWord(e, W_STAGES);
        // Past the last stage finish does the update itself, because it needs the model before the
        // site is removed.
        if (stage <= stages)
            inTown([&] { he_UpdateConstructionModel(e); });
        if (stage == 2 && owner(e))
            sysMessage12();
        if (stage > stages)
            finish(e, g);
        return;
    }
    case -1:
    case -2:
        abort(e);
        return;
    default:
        return;
    }
}

void he_AllocObjektBauen(HeEvent* e)
{
    e->runTime = e->startTime;
    ht_AddMinutes(&e->runTime, 1);
    for (int w = 4; w <= 6; ++w)
        he_SetDataWord(e, w, 0);
}

// Buys one object by command and keeps its id in word 3. The command slot waits in word 7 between
// states 0 and 1; a failed purchase, or one without a result, frees the event.
void he_RunObjektBauen(HeEvent* e)
{
    switch (e->state) {
    case 0:
        if (ht_Before(Jetzt, e->runTime))
            return;
        he_SetDataWord(e, 7, cm_RequestSellObjekt(he_DataWord(e, 0), -1, he_DataWord(e, 2), 1, kTown, 0));
        e->state = 1;
        return;
    case 1: {
        const int32_t slot = he_DataWord(e, 7);
        const int st = cm_GetCmdState(slot);
        if (st == 0)
            return;
        const ObjektInst* o = st == 1 ? static_cast<const ObjektInst*>(cm_GetCmdResult(slot)) : nullptr;
        if (!o) {
            he_Free(e);
            return;
        }
        he_SetDataWord(e, 3, o->id);
        he_SetDataWord(e, 5, 32);
        he_SetDataWord(e, 6, 0);
        ht_AddMinutes(&e->runTime, 1);
        e->state = 2;
        return;
    }
    case 2:
        // Catches up in whole minutes until the next run is no longer in the past: from 10:02:00
        // at a clock of 10:05:30 it stops at 10:06:00.
        while (ht_Before(e->runTime, Jetzt))
            ht_AddMinutes(&e->runTime, 1);
        if (he_DataWord(e, 5) < he_DataWord(e, 6))
            he_Free(e);
        return;
    case -1:
    case -2:
        he_Free(e);
        return;
    default:
        return;
    }
}

void he_AllocMauerBauen(HeEvent*) {}
void he_RunMauerBauen(HeEvent*) {}
