// The family choice in the player-choice scene (universe 1): father and
// mother among nine figures, the talent screen, then the profession list and
// the 3D choice of the character model.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "app/menus_player.h"
#include "app/new_player.h"
#include "app/spine.h"
#include "app/spine_entry.h"
#include "base/error.h"
#include "base/input.h"
#include "characters/ch_action.h"
#include "characters/ch_anim.h"
#include "characters/ch_character.h"
#include "world/hooks/ch_model_hooks.h"
#include "cutscenes/cut_services.h"
#include "hud/d2_gui_pending.h"
#include "hud/hud_hooks.h"
#include "hud/io_text.h"
#include "script/evt.h"
#include "town/sv_players_hooks.h"
#include "app/sv_players_widgets.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_textwin.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_events.h"
#include "units/d3/d3_lightphase.h"
#include "units/d3/d3_objects.h"
#include "units/d3/d3_pick.h"
#include "units/d3/d3_supermap.h"
#include "units/d3/d3_transform.h"
#include "units/d3_tools/d3t_motion.h"
#include "world/gm_beruf.h"
#include "world/gm_looks.h"

// Runs the family choice of a new game as a chain of nested frame loops. menu_ChooseParents sets
// up the scene, takes a father and then a mother, and calls the talent screen, the profession list
// and the model choice in that order. Leaving the list or the model choice returns to the talents;
// leaving the talents ends the whole choice. The picked groups travel in menu_TalentPicks, the
// results in main_NewPlayer. The loops have no break: each ends when MASTER returns 0 after
// leave(), so a done flag keeps further input out meanwhile.
TalentPicks menu_TalentPicks;

namespace {

enum : uint32_t { KEY_ENTER = 28, KEY_NUM_MINUS = 74, KEY_NUM_PLUS = 78 };
constexpr uint32_t kSceneFlags = 0x12d6;
constexpr uint32_t kFadeFlags = 0xc6;
constexpr uint32_t kDummyMask = D3M_GROUP;
constexpr int kUniverse = 1;
constexpr int kCameraSteps = 80, kCameraMode = 8;
// Start values, pool and maximum are all multiples of the step (63 = 3 x 21, 126 = 6 x 21), so
// testing "above 0" or "below the maximum" before a step is enough to stay within 0..126. A start
// value or pool that is no multiple of 21 would break this, and confirming needs a pool of exactly
// 0.
constexpr int kTalents = 5, kPool = 126, kStep = 21, kParentPoints = 63, kTalentMax = 126;
constexpr int kHeadIconBase = 1593;
constexpr int kModels = 16;
// Frames a fade or a figure's leaving may take before the screen goes on without it.
constexpr int kMaxWaitFrames = 2000;

// One selectable figure: the scene dummy it stands at, its character model, and what picking it
// means.
struct Figure {
    const char* dummy;
    const char* model;
    // Added to TXT_FAMILY_FIGURES for the hover text; 0..8, each used once in the table.
    int label;
    // A TALENT_ value, which also indexes the talent values and the two parent profession tables.
    int group;
    bool male;
};
const Figure kFigures[9] = {
    {"dummy_NACHT_UND_NEBEL_MANN", "dieb_MANN2", 0, TALENT_STEALTH, true},
    {"dummy_NACHT_UND_NEBEL_FRAU", "zigeunerin_FRAU", 8, TALENT_STEALTH, false},
    {"dummy_HANDWERKSKUNST_MANN", "handwerker_MANN", 1, TALENT_CRAFT, true},
    {"dummy_HANDWERKSKUNST_FRAU", "handwerkerin2_FRAU", 7, TALENT_CRAFT, false},
    {"dummy_KAMPF_MANN", "offizier_SOLDAT", 4, TALENT_COMBAT, true},
    {"dummy_VERHANDELN_MANN", "buerger3_DICKER", 3, TALENT_NEGOTIATION, true},
    {"dummy_VERHANDELN_FRAU", "buergerin2_FRAU", 5, TALENT_NEGOTIATION, false},
    {"dummy_RHETORIK_MANN", "priester_KUTTE", 2, TALENT_RHETORIC, true},
    {"dummy_RHETORIK_FRAU", "buergerin_FRAU", 6, TALENT_RHETORIC, false},
};
// In the order of the PICK_ values, so a pick indexes it directly: PICK_FATHER (4) gives
// dummy_VATER.
const char* const kFamilyDummies[6] = {
    "dummy_GROSSVATER_VAETERLICH", "dummy_GROSSMUTTER_VAETERLICH", "dummy_GROSSVATER_MUETTERLICH",
    "dummy_GROSSMUTTER_MUETTERLICH", "dummy_VATER", "dummy_MUTTER",
};
// Indexed by talent group: a father picked for TALENT_CRAFT (1) gets profession code 49.
const uint8_t kFatherProfession[kTalents] = {28, 49, 4, 55, 16};
// The 0 at TALENT_COMBAT means no profession; the figure table has no woman in that group, so the
// family choice does not reach it.
const uint8_t kMotherProfession[kTalents] = {28, 37, 4, 0, 73};
// Both model lists are indexed by the same number and must keep kModels entries. A name may occur
// twice, as at 0 and 9 here, so two positions can show the same model.
const char* const kMaleModels[kModels] = {
    "patrizier_MANN2", "wirt_DICKER", "arbeiter_MANN", "wirt3_MANN", "wirt2_DICKER", "buerger_MANN",
    "wissenschaftler_KUTTE2", "domherr_KUTTE", "buerger3_DICKER", "patrizier_MANN2", "offizier_SOLDAT",
    "DIEB2_KUTTE", "raeubermeister_SOLDAT", "Nekromant_MEISTER", "zigeunermeister_MANN3", "schneider3_DICKER",
};
const char* const kFemaleModels[kModels] = {
    "patrizierin_FRAU", "handwerkerin3_FRAU", "handwerkerin2_FRAU", "handwerkerin_FRAU", "magd_FRAU",
    "buergerin3_FRAU", "Bauerin_FRAU", "minerin2_FRAU", "buergerin2_FRAU", "buergerin2_FRAU", "buergerin_FRAU",
    "arbeiterin_FRAU", "minerin_FRAU", "feldarbeiterin_FRAU", "zigeunerin_FRAU", "schneiderin3_FRAU",
};

// Asks for the end of the innermost frame loop only. The count of 1 lets an outer screen's loop
// run on, which is how menu_ChooseParents continues after the talent screen closes.
void leave()
{
    main_Master.unwindCount = 1;
}

bool clicked(int32_t object)
{
    // The test for 0 and above keeps a button that was not built (-1) from matching.
    return object >= 0 && d2_ClickedObject && d2_ClickedObject->number == object;
}

// A shape that answers clicks whatever kind of graphic it shows (window -1: on the screen).
int32_t clickableShape(int32_t x, int32_t y, int32_t graphic, int32_t window)
{
    const int32_t s = window < 0 ? d2_AddShape(x, y, graphic) : d2_WinAddShape(x, y, graphic, window);
    if (D2Object* o = d2_Obj(s))
        o->button = 1;
    return s;
}

D3SceneObject* findDummy(const char* name)
{
    return d3_FindObject(nullptr, kDummyMask, nullptr, name);
}

D3Vector worldPosition(D3SceneObject* object)
{
    // A missing object yields the world origin, so callers need no check of their own.
    D3Vector out = {0, 0, 0};
    // The position is relative to the parent, so it has to be converted from the parent's space.
    if (object)
        d3_ParentToWorld(object, &object->position, &out);
    return out;
}

// The scene object clicked in this frame: the scene view's, else the mesh
// under the mouse when the left button went down.
D3SceneObject* clickedSceneObject()
{
    if (D3SceneObject* o = sv_PlayersHooks.clickedObject ? sv_PlayersHooks.clickedObject() : nullptr)
        return o;
    if (!in_Mouse.lpressed || !d3_Running)
        return nullptr;
    return d3_PickObject(in_Mouse.x, in_Mouse.y, D3M_MESHES, 0);
}

// Takes the pointer by reference and clears it, so a second call on the same slot does nothing.
void deleteCharacter(ChCharacter*& c)
{
    if (c)
        ch_Delete(c);
    c = nullptr;
}

// The family choice's figures and state.
struct Family {
    ChCharacter* figures[9] = {};
    int parentOf[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};   // PICK_FATHER, PICK_MOTHER or -1
};

int figureOf(const Family& f, const D3SceneObject* object)
{
    // The picked object may be a mesh deep inside a figure, so the search climbs the parents until
    // it meets a figure's body. Figures that could not be placed are null and skipped.
    for (const D3SceneObject* o = object; o; o = o->parent)
        for (int i = 0; i < 9; ++i)
            if (f.figures[i] && f.figures[i]->body == o)
                return i;
    return -1;
}

// The script of the player-choice scene that runs in it, -1 none.
int32_t sceneScript()
{
    // The first running script bound to this universe wins; slots without a positive id are passed
    // over.
    for (int32_t i = 0; i < EVT_MAX_SCRIPTS; ++i) {
        const EvtScript* sc = evt_ScriptSlot(i);
        if (sc && sc->id > 0 && (sc->flags & EVT_RUNNING) && sc->universeBound && sc->universe == kUniverse)
            return sc->id;
    }
    return -1;
}

void fireUniverseEvent(int id)
{
    if (d3_Universe && d3_Universe->events)
        d3e_FireEvent(d3_Universe->events, d3_Universe, id);
}

// The camera to a stored view: the parents' views are kept in the camera's
// pairs 0 (father) and 1 (mother); a view never set (all zero) keeps the camera.
void moveCamera(const D3Vector& position, const D3Vector& angles)
{
    if (!d3_ActiveCamera)
        return;
    const bool unset = position.x == 0 && position.y == 0 && position.z == 0 && angles.x == 0 && angles.y == 0 &&
                       angles.z == 0;
    if (!unset)
        d3t_MoveObject(d3_ActiveCamera, &position, &angles, kCameraSteps, kCameraMode);
}

// The waiting box the new-game chain opened: the form it named, else any
// message box form still open.
void closeWaitBox()
{
    if (menu_WaitBoxForm > 0) {
        d2_CloseForm(menu_WaitBoxForm);
        menu_WaitBoxForm = 0;
        return;
    }
    for (const D2Form& f : d2_Forms)
        if (f.inUse && strcasestr(f.name, "messagebox"))
            d2_CloseForm(f.number);
}

// With parent -1 no pick line is written after the opening code; a header form that cannot be
// selected is left alone.
void writeHeader(int32_t form, int parent)
{
    if (!d2_SetForm(form, 0))
        return;
    io_Text("$C");
    if (parent >= 0)
        io_Text(TXT_FAMILY_PICK, {io_Id(parent == PICK_FATHER ? TXT_FAMILY_FATHER : TXT_FAMILY_MOTHER)});
}

// The talent screen's objects.
struct TalentScreen {
    int32_t form = 0;
    int32_t minus[kTalents] = {-1, -1, -1, -1, -1};
    int32_t plus[kTalents] = {-1, -1, -1, -1, -1};
    int32_t values[kTalents] = {};
    // What the parents gave; the minus buttons cannot take a talent below it.
    int32_t minimum[kTalents] = {};
    int32_t pool = kPool;
};

// Runs at the start and again after each changed value. It makes the buttons anew, so the object
// numbers in minus and plus hold only until the next call.
void buildTalents(TalentScreen& t)
{
    if (!d2_SetForm(t.form, 1))
        return;
    const int32_t win = d2_CurrentWindow;
    // The text first, then the bars and buttons at their fixed places.
    io_Text("$C$A");
    for (int i = 0; i < kTalents; ++i)
        io_Text("%s:$N", {io_Id(TXT_TALENT_NAMES + i)});
    io_Text(TXT_TALENT_POOL);
    const D2Window* w = d2_Win(win);
    // Remembers where the window's object list ends, so that only objects added by the confirm
    // line are switched below.
    const int32_t before = w ? w->objectCount : 0;
    io_Text(TXT_TALENT_CONFIRM);
    // The confirm line's objects exist once the text is laid out.
    const int32_t measuring = d2_Measuring;
    // The layout runs in measuring mode to create the objects, and the former mode is put back
    // afterwards.
    d2_Measuring = 1;
    d2_LayoutWindowText(d2_State.screen, win);
    d2_Measuring = measuring;
    w = d2_Win(win);
    if (!w)
        return;
    for (int32_t k = before; k < w->objectCount; ++k)
        if (const D2Object* o = d2_Obj(w->objects[k]); o && o->inUse && o->type == D2T_TEXTBUTTON)
            d2_EnableObject(o->number, t.pool == 0 ? 1 : 0);
    const int32_t width = w->w;
    for (int i = 0; i < kTalents; ++i) {
        // Rows lie 37 apart from 28: 28, 65, 102, 139 and 176. The pool's bar follows at 236.
        const int32_t y = 28 + 37 * i;
        sv_DrawBar(210, y, t.values[i], GFX_TALENT_BAR);
        t.minus[i] = clickableShape(width - 44, y, GFX_TALENT_MINUS, win);
        t.plus[i] = clickableShape(width - 24, y, GFX_TALENT_PLUS, win);
        d2_EnableObject(t.minus[i], t.values[i] > t.minimum[i] ? 1 : 0);
        d2_EnableObject(t.plus[i], t.pool > 0 && t.values[i] < kTalentMax ? 1 : 0);
    }
    sv_DrawBar(210, 236, t.pool, GFX_TALENT_BAR);
}

}  // namespace

// Stands the figure at the dummy's world position and turns it the way the dummy faces. A label
// outside 0..8 gives a figure without hover text. The caller owns the character and must delete
// it.
ChCharacter* menu_PlaceFigure(const char* dummy, const char* model, int label)
{
    D3SceneObject* d = findDummy(dummy);
    if (!d)
        return nullptr;
    const D3Vector at = worldPosition(d);
    ChCharacter* c = ch_New(model, &at);
    if (!c)
        return nullptr;
    if (c->body) {
        const D3Vector forward = {0, 0, 1};
        D3Vector dir = {0, 0, 1};
        // The dummy's own forward axis is carried into world space; its angle to the world's z
        // axis becomes the body's turn about y.
        d3_DirToWorld(d, &forward, &dir);
        const float angle = d3_VecAngleWrapped(&dir, &forward);
        d3_SetRotation3f(c->body, 0, angle, 0);
    }
    ch_IsOnWalkableCell(c, 1);
    const char* walk[] = {"bewegung/gehen"};
    ch_PreloadAnimations(c, 1, walk);
    c->speedFactor = 0.7f;
    if (sv_PlayersHooks.registerStatusText && c->body && label >= 0 && label < 9) {
        char text[128];
        if (io_FormatText(text, sizeof text, TXT_FAMILY_FIGURES + label) >= 0)
            sv_PlayersHooks.registerStatusText(c->body, text, 0);
    }
    return c;
}

int menu_ChooseTalents()
{
    TalentPicks& p = menu_TalentPicks;
    TalentScreen t;
    // Each parent adds 63 to the talent of their group. Craft and stealth start at 63 each; two
    // craft parents start craft at 126, already the maximum, so neither of its buttons works and
    // the whole pool goes to the other four.
    for (int parent : {PICK_FATHER, PICK_MOTHER})
        if (p.picks[parent] >= 0 && p.picks[parent] < kTalents)
            t.values[p.picks[parent]] += kParentPoints;
    for (int i = 0; i < kTalents; ++i)
        t.minimum[i] = t.values[i];
    t.form = d2_LoadForm(0, 0, "menu\\choosecharacter_talent");
    if (t.form <= 0) {
        err_LogText("menu_ChooseTalents(): form menu\\choosecharacter_talent not loaded");
        return 0;
    }
    d2_CenterForm(t.form);
    const int32_t widget = d2_GetFormWindow(t.form, 0);
    if (sv_PlayersHooks.updateWidget)
        sv_PlayersHooks.updateWidget(widget);
    else if (hud_Hooks.widget)
        hud_Hooks.widget(widget);
    if (d2_SetForm(t.form, 2))
        io_Text(TXT_TALENT_HEAD);

    int result = 0;
    bool done = false, changed = false;
    buildTalents(t);
    d2_ResetClick();
    // A step changes values and pool at once, but bars and buttons are rebuilt on the next frame.
    // Nothing reaches main_NewPlayer before the confirmation, so leaving discards the
    // distribution.
    while (MASTER(menu_ChooseTalents, kSceneFlags)) {
        if (done)
            continue;
        if (changed) {
            buildTalents(t);
            changed = false;
        }
        if (in_Mouse.rclick) {
            done = true;
            leave();
            continue;
        }
        const int32_t code = d2_ClickedGraphic;
        for (int i = 0; i < kTalents; ++i) {
            // The graphic tells plus from minus, the object number tells the row. The limits are
            // checked here as well as through the enabled state.
            if (code == GFX_TALENT_PLUS && clicked(t.plus[i]) && t.pool > 0 && t.values[i] < kTalentMax) {
                t.values[i] += kStep;
                t.pool -= kStep;
                changed = true;
            } else if (code == GFX_TALENT_MINUS && clicked(t.minus[i]) && t.values[i] > t.minimum[i]) {
                t.values[i] -= kStep;
                t.pool += kStep;
                changed = true;
            }
        }
        if (code == 2 && t.pool == 0) {
            for (int i = 0; i < kTalents; ++i) {
                // Fits a byte, since no talent exceeds 126.
                main_NewPlayer.talents[i] = uint8_t(t.values[i]);
                p.values[i] = t.values[i];
            }
            const int father = p.picks[PICK_FATHER], mother = p.picks[PICK_MOTHER];
            main_NewPlayer.fatherProfession = father >= 0 && father < kTalents ? kFatherProfession[father] : 0;
            main_NewPlayer.motherProfession = mother >= 0 && mother < kTalents ? kMotherProfession[mother] : 0;
            result = 1;
            done = true;
            leave();
        } else if (code == 1) {
            done = true;
            leave();
        }
    }
    d2_CloseForm(t.form);
    return result;
}

// Starts at the list position gm_GetBeruf gives for the profession and steps through the models
// around it, one figure at a time at dummy_SPIELER.
int menu_ChooseModel(int profession)
{
    int index = gm_GetBeruf(profession);
    D3SceneObject* dummy = findDummy("dummy_SPIELER");
    const D3Vector at = worldPosition(dummy);
    // Button places are given for scale 1; at scale 1.5 the next button lies at 720, 555. A scale
    // of 0 or less counts as 1.
    const float s = d2_State.scale > 0 ? d2_State.scale : 1.0f;
    const int32_t next = clickableShape(int32_t(480 * s), int32_t(370 * s), GFX_MODEL_NEXT, -1);
    const int32_t previous = clickableShape(int32_t(330 * s), int32_t(370 * s), GFX_MODEL_PREVIOUS, -1);
    const int32_t confirm = clickableShape(int32_t(400 * s), int32_t(415 * s), GFX_MODEL_CONFIRM, -1);

    ChCharacter* shown = nullptr;
    int result = 0;
    // Starting as changed shows the first model without input; keys and clicks are read only on
    // passes where no model is due.
    bool done = false, changed = true;
    d2_ResetClick();
    while (MASTER(menu_ChooseModel, kSceneFlags)) {
        if (done)
            continue;
        if (!changed) {
            const uint32_t key = in_Key;
            if (in_Mouse.rclick) {
                done = true;
                leave();
                continue;
            }
            if (key == KEY_NUM_PLUS || clicked(next)) {
                ++index;
                changed = true;
            } else if (key == KEY_NUM_MINUS || clicked(previous)) {
                --index;
                changed = true;
            } else if (key == KEY_ENTER || clicked(confirm)) {
                result = 1;
                done = true;
                leave();
                continue;
            }
        }
        if (!changed)
            continue;
        changed = false;
        if (EvtScript* sc = evt_LoadScriptFile("Effekte/choose_character.esc")) {
            const EvtArg args[6] = {{int32_t(at.x), nullptr}, {int32_t(at.y + 20), nullptr}, {int32_t(at.z), nullptr},
                                    {40, nullptr},           {90, nullptr},               {0, ""}};
            evt_RunScriptArgs(sc, 6, args);
        }
        if (shown) {
            ch_QueueAction(shown, CH_ACT_FADE, {0});
            // Keeps frames running until the old figure has finished its queued fade, at most
            // kMaxWaitFrames, and only then deletes it.
            for (int n = 0; shown->actions && n < kMaxWaitFrames; ++n)
                MASTER(nullptr, kSceneFlags);
            deleteCharacter(shown);
        }
        // Wraps at both ends: 16 becomes 0, and -1 stays -1 under the remainder and then becomes
        // 15.
        index %= kModels;
        if (index < 0)
            index += kModels;
        const char* model = main_NewPlayer.sex == 1 ? kFemaleModels[index] : kMaleModels[index];
        // Name and head icon are stored for every model shown, so confirming copies nothing more,
        // and leaving keeps the last one shown in the record.
        std::snprintf(main_NewPlayer.model, sizeof main_NewPlayer.model, "%s", model);
        main_NewPlayer.headIcons[2] = gm_GetHeadIcon(model) + kHeadIconBase;
        shown = ch_New(model, &at);
        if (shown) {
            if (dummy)
                ch_PlaceAtObject(shown, dummy);
            // Hidden first, so that the queued fade brings it in.
            ch_SetVisible(shown, 0);
            ch_QueueAction(shown, CH_ACT_FADE, {1});
        }
    }
    deleteCharacter(shown);
    d2_DeleteObject(next);
    d2_DeleteObject(previous);
    d2_DeleteObject(confirm);
    return result;
}

int menu_ChooseParents(int)
{
    TalentPicks& p = menu_TalentPicks;
    std::memset(&p, 0, sizeof p);
    // 0 is a valid group (TALENT_NEGOTIATION), so a member not yet picked must be -1.
    for (int32_t& pick : p.picks)
        pick = -1;
    if (sv_PlayersHooks.clearObjectLabels)
        sv_PlayersHooks.clearObjectLabels();
    if (sv_PlayersHooks.clearStatusObjects)
        sv_PlayersHooks.clearStatusObjects();
    d3_SelectUniverse(kUniverse, 1);
    // Reset before the event, so a positive value afterwards comes from a script the event
    // started. Otherwise the running scripts are searched; the id is needed to stop the script at
    // the end.
    main_LastEventScript = -1;
    fireUniverseEvent(D3E_SCENE_ENTER);
    const int32_t script = main_LastEventScript > 0 ? main_LastEventScript : sceneScript();

    Family f;
    // Needs universe 1 selected, since the dummies are looked up in the current one. A figure that
    // fails stays null and cannot be picked.
    for (int i = 0; i < 9; ++i)
        f.figures[i] = menu_PlaceFigure(kFigures[i].dummy, kFigures[i].model, kFigures[i].label);

    const int32_t header = d2_LoadForm(0, 0, "Menu\\CHOOSECITY_HEADER");
    if (header > 0)
        d2_SetFormPosition(header, 1);
    cut_SetSky("Sky_Mittel_02");
    d3_BlendLightPreset(4, 0.0f, 1.0f, 1);
    closeWaitBox();
    d2_Gui.busyScreen = 0;

    // The view to return to for the talents. Without a camera it stays all zero, which moveCamera
    // ignores.
    D3Vector startPosition = {0, 0, 0}, startAngles = {0, 0, 0};
    if (d3_ActiveCamera) {
        startPosition = d3_ActiveCamera->position;
        startAngles = d3_ActiveCamera->rotation;
    }

    int result = 0;
    bool done = false, pickDue = true, talentsDue = false;
    d2_ResetClick();
    while (MASTER(menu_ChooseParents, kSceneFlags)) {
        if (done)
            continue;
        // The next parent follows from the picks alone: father first, then mother, then -1 once
        // both are set.
        const int parent = p.picks[PICK_FATHER] < 0 ? PICK_FATHER : p.picks[PICK_MOTHER] < 0 ? PICK_MOTHER : -1;
        if (pickDue && parent >= 0) {
            pickDue = false;
            writeHeader(header, parent);
            if (d3_ActiveCamera) {
                const int view = parent == PICK_FATHER ? 0 : 1;
                moveCamera(d3_ActiveCamera->pairs[view][0], d3_ActiveCamera->pairs[view][1]);
            }
        }
        if (in_Mouse.rclick) {
            done = true;
            leave();
            continue;
        }
        if (parent >= 0) {
            const int i = figureOf(f, clickedSceneObject());
            if (i >= 0) {
                // Only men fit as father and only women as mother. A click on an unsuitable figure
                // picks nothing but still repeats the header and the camera move.
                const bool fits = parent == PICK_FATHER ? kFigures[i].male : !kFigures[i].male;
                if (f.parentOf[i] < 0 && fits) {
                    p.picks[parent] = kFigures[i].group;
                    f.parentOf[i] = parent;
                    ch_TurnToObject(f.figures[i], findDummy(kFamilyDummies[parent]));
                    if (p.picks[PICK_FATHER] >= 0 && p.picks[PICK_MOTHER] >= 0)
                        talentsDue = true;
                }
                pickDue = true;
            }
            continue;
        }
        // Done once, on the first frame after both picks; later returns to the talents find the
        // header hidden.
        if (talentsDue) {
            talentsDue = false;
            writeHeader(header, -1);
            d2_ShowForm(header, 0);
            moveCamera(startPosition, startAngles);
        }
        if (!menu_ChooseTalents()) {
            done = true;
            // The order matters: the profession is read only after the list has returned 1. If the
            // list or the model choice is left, the talents start again from the parents' points.
            leave();
        } else if (menu_FillProfessionList(kFadeFlags) && menu_ChooseModel(main_NewPlayer.profession)) {
            result = 1;
            done = true;
            leave();
        }
        // Otherwise the talent screen comes again on the next frame.
    }

    D2Fade fade = 0;
    if (result == 1) {
        // Only a finished choice fades to black. The scene is taken down behind the fade, which is
        // removed last; the wait ends when the fade is done, gone or kMaxWaitFrames is reached.
        fade = d2_AddFade(0, 0, d2_State.screenWidth, d2_State.screenHeight, "BLACK", 90, FADE_IN);
        for (int n = 0; n < kMaxWaitFrames; ++n) {
            const FadeInfo* info = d2_GetFade(fade);
            if (!info || (info->flags & FADE_DONE))
                break;
            MASTER(nullptr, kFadeFlags);
        }
    }
    for (ChCharacter*& c : f.figures)
        deleteCharacter(c);
    if (header > 0)
        d2_CloseForm(header);
    // A script that has already ended is no longer found by its id and needs no stop; a running
    // one is stopped and waited for before the scene's map goes.
    if (EvtScript* sc = evt_FindScriptById(script)) {
        if (sc->flags & EVT_RUNNING)
            evt_StopScript(sc);
        sv_WaitScript(script);
    }
    if (d3_Universe) {
        d3sm_Destroy(d3_Universe->superMap);
        // Cleared so the universe does not keep a pointer to the destroyed map.
        d3_Universe->superMap = nullptr;
    }
    cut_RemoveSky();
    fireUniverseEvent(D3E_SCENE_EXIT);
    d3t_EndCameraMotion();
    if (fade)
        d2_RemoveFade(fade);
    return result;
}
