// The hover of the 3D view (what the mouse rests on, named beside the pointer),
// the floating texts above characters and the remarks of clicked persons.
#include "town/sv_cursor_text.h"

#include <cstdio>
#include <cstring>

#include "base/input.h"
#include "base/random.h"
#include "base/texts.h"
#include "base/timebase.h"
#include "characters/ch_character.h"
#include "characters/d3_model_bind.h"
#include "events/core/he_pool.h"
#include "hud/d2_gui_pending.h"
#include "hud/hud_hooks.h"
#include "hud/io_person.h"
#include "hud/io_text.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_pick.h"
#include "units/d3/d3_view.h"
#include "world/gm_beruf.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_rechte.h"
#include "world/gm_records.h"
#include "world/gm_spieler.h"
#include "world/hooks/d3_model_hooks.h"
#include "world/stat_city.h"

// Filled by sv_HoverSceneObject and read by sv_DrawCursorText. The mouse position in it comes from
// sv_UpdateCursorText, which therefore has to run before the drawing.
SvHover sv_Hover = {};
SpeechText sv_SpeechTexts[SV_SPEECH_TEXTS] = {};

namespace {

constexpr uint32_t kObjectsFlag = 0x10;
constexpr int kFont = 84;
constexpr uint32_t kCursorTextFlags = 168, kSpeechFlags = 40;
constexpr int kBoxWidth = 160, kBoxHeight = 96;
constexpr int kOrdersText = 16717, kEnterText = 131, kLeaveText = 132;
constexpr int kBuildingKindNames = 1166, kObjectNames = 2472;
constexpr int kRoomKind = 2, kSitePlaceKind = 6, kSitePlace = 253;
constexpr int32_t kRightEnter = 0x1, kRightOrders = 0x800, kRightUse = 0x4000;
constexpr int kWaitingEmployee = 28;
constexpr uint32_t kNoHint = 0x40;
// Things a scene object stands for.
enum Thing { kNothing = 0, kObject = 1, kBuilding = 2, kPerson = 3 };
constexpr int kFigureKind = 2;     // a character's body

const char* text(int id)
{
    // An id out of range or an unset text gives an empty string, so callers can pass the result to
    // a format or a draw call without a null test.
    return id >= 0 && id < TXT_MAX_TEXTS && txt_Text[id] ? txt_Text[id] : "";
}

Spieler* player()
{
    if (AktSpieler >= GM_MAX_SPIELER || SpielerTab[AktSpieler].index == GM_NO_SPIELER)
        return nullptr;
    return &SpielerTab[AktSpieler];
}

int playerIndex()
{
    // Without a valid current player the index is -1, and the rights queries below are made with
    // that value.
    const Spieler* p = player();
    return p ? p->index : -1;
}

const char* kindName(const GebaeudeInst* b)
{
    // Each building type takes 14 texts, of which the first is the kind name: type 3 has text 1166
    // + 42 = 1208.
    return text(kBuildingKindNames + 14 * b->prot);
}

// What the object (or its nearest ancestor that says) stands for: a person by the
// figure's user word, an object or building by the binding and the bound identifier.
Thing thingOf(D3SceneObject* o, Spieler** person, GebaeudeInst** building, ObjektInst** object)
{
    // A hit on a part of a model climbs to the parent that carries the meaning. The limit of 16
    // levels bounds the walk.
    for (int depth = 0; o && depth < 16; o = o->parent, ++depth) {
        // The top byte marks a figure and the lower 24 bits hold the person's index: 0x03000005 is
        // person 5. A figure whose index is unused ends the search; its parents are not asked.
        if ((o->ownerWord2 >> 24) == uint32_t(kPerson)) {
            const uint32_t index = o->ownerWord2 & 0xFFFFFF;
            if (index < GM_MAX_SPIELER && SpielerTab[index].index != GM_NO_SPIELER) {
                *person = &SpielerTab[index];
                return kPerson;
            }
            return kNothing;
        }
        const uint32_t node = d3mb_Handle(o);
        const int32_t binding = d3_ModelHooks.binding ? d3_ModelHooks.binding(node) : -1;
        const int32_t id = d3_ModelHooks.bound ? d3_ModelHooks.bound(node) : -1;
        // An unbound node, or a missing hook, which also gives -1, sends the walk on to the
        // parent.
        if (binding == -1 || id == -1)
            continue;
        // The kind in the top byte must agree with what the identifier lookup finds. A bound node
        // settles the search: on a mismatch the answer is nothing, even if a parent is bound too.
        const uint32_t kind = uint32_t(binding) >> 24;
        GebaeudeInst* g = nullptr;
        ObjektInst* obj = nullptr;
        const int found = gm_FindById(&g, &obj, nullptr, id);
        if (kind == uint32_t(kBuilding) && found == GM_FOUND_GEBAEUDE && g && g->prot) {
            *building = g;
            return kBuilding;
        }
        if (kind == uint32_t(kObject) && found == GM_FOUND_OBJEKT && obj && obj->prot) {
            *object = obj;
            return kObject;
        }
        return kNothing;
    }
    return kNothing;
}

bool guiUnderMouse()
{
    return d2_ObjectUnderMouse >= 0 || d2_WindowUnderMouse >= 0;
}

bool insideView(int32_t x, int32_t y)
{
    // The border itself is outside: in a view from 0 to 800 only x 1 to 799 counts.
    return x > d3_View.left && x < d3_View.right && y > d3_View.top && y < d3_View.bottom;
}

void setSymbol(int symbol)
{
    d2_Cursor.frame = uint16_t(symbol);
}

void setText(const char* t)
{
    std::snprintf(sv_Hover.text, sizeof sv_Hover.text, "%s", t ? t : "");
}

void namePerson(Spieler* s)
{
    SvHover& h = sv_Hover;
    h.person = s;
    h.personRights = h.rights = gm_GetRechte(playerIndex(), nullptr, nullptr, s);
    io_PersonName(s->index, 1, 4, h.text, sizeof h.text);
    // A waiting employee the player may order gets the orders text in place of the plain name. The
    // name written above is overwritten, so this test has to come after it.
    if (s->dienerArt == kWaitingEmployee && (s->status & 0x1) && (h.rights & kRightOrders) &&
        d3_CurrentUniverse != 0) {
        io_FormatText(h.text, sizeof h.text, kOrdersText, {io_Person(s->index)});
        setSymbol(SV_CURSOR_ORDERS);
    }
}

void nameBuilding(GebaeudeInst* b)
{
    SvHover& h = sv_Hover;
    h.building = b;
    // The building and its rights are recorded before the flag test ends the method, so nameDoor
    // can still use them.
    h.buildingRights = h.rights = gm_GetRechte(playerIndex(), b, nullptr, nullptr);
    if (b->flags & 0x1)
        return;
    if (b->name[0])
        std::snprintf(h.text, sizeof h.text, "%s >%s<", kindName(b), b->name);
    else
        setText(kindName(b));
}

void nameObject(ObjektInst* o)
{
    SvHover& h = sv_Hover;
    h.object = o;
    GebaeudeInst* site = sv_CurSite;
    h.objectRights = h.rights = gm_GetRechte(playerIndex(), site, o, nullptr);
    const int kind = gm_ObjArt(o->prot);
    // Object names lie two texts apart: type 5 has text 2472 + 10 = 2482.
    const char* name = text(kObjectNames + 2 * o->prot);
    // Both the kind and the use right are needed for the enter hint; anything else can only be
    // looked at.
    if ((kind == kSitePlaceKind || kind == kRoomKind) && (h.rights & kRightUse)) {
        std::snprintf(h.text, sizeof h.text, "%s %s", name, text(kEnterText));
        setSymbol(SV_CURSOR_USE);
    } else {
        setText(name);
        setSymbol(SV_CURSOR_LOOK);
    }
}

bool startsWith(const char* s, const char* prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// The gate of a room under the mouse; false when the object is no gate: a gate whose
// name is too short to hold a room, or that leads to none here, is a plain contact.
bool nameGate(D3SceneObject* picked)
{
    SvHover& h = sv_Hover;
    // Here the site wins over the building. Without either, no gate can be resolved.
    GebaeudeInst* place = sv_CurSite ? sv_CurSite : sv_CurBuilding;
    if (!place || !startsWith(picked->name, "contact_gate_"))
        return false;
    ObjektInst* room = sv_GateRoomObject(picked->name);
    if (!room)
        return false;
    h.gateRoom = room;
    // The place is passed to the rights query only for an object of the room kind; for others the
    // query gets the object alone.
    GebaeudeInst* where = gm_ObjArt(room->prot) == kRoomKind ? place : nullptr;
    h.rights = gm_GetRechte(playerIndex(), where, room, nullptr);
    // A gate the player may not enter still counts as handled: true keeps nameDoor and nameContact
    // from running, and clearing gateRoom leaves no room to enter. The text stays as the earlier
    // naming left it.
    if (!(h.rights & kRightEnter)) {
        h.gateRoom = nullptr;
        return true;
    }
    setSymbol(SV_CURSOR_USE);
    // This gate leads out, so the text names what is being left: the current room, or the kind of
    // the place when no room is set.
    if (room->prot == kSitePlace) {
        const char* name = sv_CurRoom ? text(kObjectNames + 2 * sv_CurRoom->prot) : kindName(place);
        std::snprintf(h.text, sizeof h.text, "%s %s", name, text(kLeaveText));
    } else {
        std::snprintf(h.text, sizeof h.text, "%s %s", text(kObjectNames + 2 * room->prot), text(kEnterText));
    }
    return true;
}

bool nameDoor(D3SceneObject* picked)
{
    SvHover& h = sv_Hover;
    GebaeudeInst* b = h.building;
    if (std::strcmp(picked->name, "tp_TUER") != 0 || !b)
        return false;
    // The rights are those nameBuilding stored for this building. nameGate changes them only when
    // it returns true, and then this method is not called.
    const bool enter = (h.rights & kRightEnter) != 0;
    if (enter)
        setSymbol(SV_CURSOR_USE);
    if (b->name[0] && enter)
        std::snprintf(h.text, sizeof h.text, "%s >%s< %s", kindName(b), b->name, text(kEnterText));
    else if (enter)
        std::snprintf(h.text, sizeof h.text, "%s %s", kindName(b), text(kEnterText));
    else if (b->name[0])
        std::snprintf(h.text, sizeof h.text, "%s >%s<", kindName(b), b->name);
    else
        setText(kindName(b));
    return true;
}

void nameContact(D3SceneObject* picked)
{
    // A registered contact overrides the text and symbol set from the binding; an object not in
    // the table keeps them.
    for (const StatusObject& e : sv_StatusObjects)
        if (e.object && e.object == picked) {
            setText(e.text);
            setSymbol(e.symbol);
        }
}

}  // namespace

void sv_UpdateCursorText()
{
    SvHover& h = sv_Hover;
    h.sceneObject = sv_HoveredObject = nullptr;
    // With the cursor frame at 1 to 8 nothing is picked. The last text and named things stay, and
    // only the hovered object has been dropped.
    if (d2_Cursor.frame >= 1 && d2_Cursor.frame <= 8)
        return;
    h.mouseX = in_Mouse.x;
    h.mouseY = in_Mouse.y;
    D3SceneObject* picked = nullptr;
    if (insideView(h.mouseX, h.mouseY) && !guiUnderMouse()) {
        // Points are tried first and meshes only when no point is hit, so a contact point is not
        // lost to the mesh around it.
        picked = d3_PickObject(h.mouseX, h.mouseY, D3M_POINT, 1);
        if (!picked)
            picked = d3_PickObject(h.mouseX, h.mouseY, D3M_MESH, 1);
    }
    if (!picked) {
        const D2Object* under = d2_Obj(d2_ObjectUnderMouse);
        // An interface object with style bit 0x40 keeps the current text, so a text it set for
        // itself is not wiped each frame.
        if (!under || !(under->style & kNoHint))
            h.text[0] = 0;
        h.object = nullptr;
        h.building = nullptr;
        h.person = nullptr;
        setSymbol(0);
        return;
    }
    sv_HoverSceneObject(picked);
}

void sv_HoverSceneObject(D3SceneObject* picked)
{
    SvHover& h = sv_Hover;
    const uint32_t flags = hud_Hooks.flagWord ? hud_Hooks.flagWord() : 0;
    // When the view does not take objects or the interface has the mouse, the method leaves the
    // hover as it is.
    if (!picked || !(flags & kObjectsFlag) || d2_Gui.mouseBusy || guiUnderMouse())
        return;
    h.sceneObject = sv_HoveredObject = picked;
    // Each naming method fills only its own fields, so everything from the previous object is
    // cleared first. Otherwise a person could be shown with the rights of the building hovered
    // before.
    h.rights = h.buildingRights = h.objectRights = h.personRights = 0;
    setSymbol(0);
    h.object = nullptr;
    h.building = nullptr;
    h.person = nullptr;
    h.gateRoom = nullptr;
    Spieler* person = nullptr;
    GebaeudeInst* building = nullptr;
    ObjektInst* object = nullptr;
    switch (thingOf(picked, &person, &building, &object)) {
    case kPerson: namePerson(person); break;
    case kBuilding: nameBuilding(building); break;
    case kObject: nameObject(object); break;
    default: h.text[0] = 0; break;
    }
    // The building the player is already in front of shows the use symbol anywhere on its body,
    // not just at the door. It is set before the gate, door and contact tests, which may replace
    // it.
    if (h.building && h.building == sv_LocationBuilding && (h.buildingRights & kRightEnter) &&
        !(h.building->flags & 0x1))
        setSymbol(SV_CURSOR_USE);
    // The first match wins: a gate is not tested as a door, and the contact table is asked only
    // when the object is neither.
    if (!nameGate(picked) && !nameDoor(picked))
        nameContact(picked);
    // Not cleared when the mouse leaves the object, unlike sceneObject, so it still tells what was
    // hovered last.
    h.lastSceneObject = picked;
}

void sv_CursorTextBox(int32_t x, int32_t y, int32_t box[4])
{
    // The box lies below the pointer and reaches to both sides of it: a pointer at 300,200 gives
    // 246,252 with size 160 by 96.
    box[0] = x - 54;
    box[1] = y + 52;
    box[2] = kBoxWidth;
    box[3] = kBoxHeight;
}

void sv_DrawCursorText()
{
    const SvHover& h = sv_Hover;
    // The setting is on unless the program says otherwise.
    const bool shown = !hud_TurnHooks.setting || hud_TurnHooks.setting(HUD_SET_CURSOR_TEXT) != 0;
    if (!h.text[0] || !shown)
        return;
    int32_t box[4];
    sv_CursorTextBox(h.mouseX, h.mouseY, box);
    d2_SetFont(kFont);
    d2_DrawText(box[0], box[1], box[2], box[3], d2_State.screen, h.text, kCursorTextFlags);
}

// ---- Floating texts -------------------------------------------------------------------

namespace {

// For each character slot, the delete hook the character had before characterGone took its place.
void (*s_chained[CH_MAX_CHARACTERS])(ChCharacter*) = {};

void characterGone(ChCharacter* c);

void freeEntry(SpeechText& e)
{
    e.character = nullptr;
    e.text[0] = 0;
    e.textId = 0;
}

void characterGone(ChCharacter* c)
{
    for (SpeechText& e : sv_SpeechTexts)
        if (e.character == c)
            freeEntry(e);
    const int slot = c->slot;
    // The chain is undone only while this method is still the installed hook; a hook set over it
    // later is left alone. The old hook is put back and the slot emptied before the old hook runs,
    // and the character is not touched after that call.
    if (c->deleteHook == characterGone) {
        void (*next)(ChCharacter*) = slot >= 0 && slot < CH_MAX_CHARACTERS ? s_chained[slot] : nullptr;
        c->deleteHook = next;
        if (slot >= 0 && slot < CH_MAX_CHARACTERS)
            s_chained[slot] = nullptr;
        if (next)
            next(c);
    }
}

bool visible(const ChCharacter* c)
{
    if (!c->body || (c->flags & CHF_HIDDEN))
        return false;
    // A hidden body still counts as visible when its first child is shown.
    return c->body->type != D3_HIDDEN || (c->body->child && c->body->child->type != D3_HIDDEN);
}

int32_t now()
{
    return int32_t(tb_Tick.load());
}

}  // namespace

bool sv_AddSpeechText(ChCharacter* c, int32_t id, const char* t)
{
    if (!c || c->slot < 0 || c->universe != d3_Universe)
        return false;
    // One text per character: a new one is refused while the old one runs, rather than replacing
    // it.
    for (const SpeechText& e : sv_SpeechTexts)
        if (e.character == c)
            return false;
    SpeechText* free = nullptr;
    for (SpeechText& e : sv_SpeechTexts)
        if (!e.character) {
            free = &e;
            break;
        }
    const int32_t tick = now();
    // With all entries taken, the search runs from the end and takes the first one started before
    // the current tick, not the oldest. If all of them started in this tick, the new text is
    // refused.
    for (int i = SV_SPEECH_TEXTS - 1; !free && i >= 0; --i)
        if (sv_SpeechTexts[i].tick < tick)
            free = &sv_SpeechTexts[i];
    if (!free)
        return false;
    if (free->character)
        freeEntry(*free);
    free->textId = id;
    free->tick = tick;
    free->character = c;
    std::snprintf(free->text, sizeof free->text, "%s", t ? t : "");
    // The hook stays installed after a text has expired, so a character that speaks again already
    // has it. Without this test characterGone would be stored as its own successor and the
    // original hook would be lost.
    if (c->deleteHook != characterGone) {
        if (c->slot < CH_MAX_CHARACTERS)
            s_chained[c->slot] = c->deleteHook;
        c->deleteHook = characterGone;
    }
    return true;
}

const char* sv_SpeechTextOf(const SpeechText& e)
{
    // A text given directly wins; the id is looked up only when that text is empty.
    return e.text[0] ? e.text : text(e.textId);
}

void sv_DrawSpeechTexts()
{
    const int32_t tick = now();
    // Expired entries go before anything is drawn. A text started at tick t is still shown at t +
    // SV_SPEECH_TICKS and is freed one tick later.
    for (SpeechText& e : sv_SpeechTexts)
        if (e.character && e.tick + SV_SPEECH_TICKS < tick)
            freeEntry(e);
    d2_SetFont(kFont);
    for (SpeechText& e : sv_SpeechTexts) {
        ChCharacter* c = e.character;
        int32_t r[4];
        // A character that is hidden, in another universe or off the screen is only skipped. Its
        // entry keeps ageing and shows again if the character comes back in time.
        if (!c || c->universe != d3_Universe || !visible(c) || !d3_ObjectToScreen(c->body, r))
            continue;
        const char* shown = sv_SpeechTextOf(e);
        // The box is centred over the figure: a body from x 300 to 340 with its top at 200 gives
        // 300 + 20 - 80 = 240 and y 136.
        if (*shown)
            d2_DrawText(r[0] + (r[2] - r[0]) / 2 - kBoxWidth / 2, r[1] - 64, kBoxWidth, kBoxHeight, d2_State.screen,
                        shown, kSpeechFlags);
    }
}

void sv_ClearSpeechTexts()
{
    // The characters keep their delete hook. When one is deleted later, characterGone finds no
    // entry and passes on to the hook stored before it.
    for (SpeechText& e : sv_SpeechTexts)
        freeEntry(e);
}
