// The status line and the label displays of the scene view: the registered contact
// points' texts over their objects, the gate labels and the room's object names.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/texts.h"
#include "characters/d3_model_bind.h"
#include "base/timebase.h"
#include "hud/hud_hooks.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_view.h"
#include "world/gm_objekt.h"
#include "world/gm_proto.h"
#include "world/gm_records.h"

// Shows two kinds of text over the scene: one timed status line, and labels placed above scene
// objects. sv_SetStatusText stores a text with the current tick, and sv_DrawStatusText draws it
// until its time has run out. Every label goes through drawLabel, which takes its place from
// sv_LabelBox and relies on the caller having set the font. Gate labels start from the mesh name:
// sv_GateRoomName cuts out the room, sv_GateRoomObject finds it in the current site or building,
// and sv_GateLabel puts the words together. A current site goes before a current building
// throughout.
SvStatusLine sv_StatusLine = {};

namespace {

constexpr int kStatusFont = 83, kLabelFont = 84;
constexpr uint32_t kTextFlags = 40;
constexpr uint32_t kCombatView = 0x8000;
constexpr int kLabelWidth = 160, kLabelHeight = 96;
// "contact_gate_" and three more characters come before the room's name.
constexpr size_t kGatePrefix = 16;
constexpr int kRoomText = 131, kPlaceText = 132;
// The object that holds a site's own place, and the kinds of rooms and site places.
constexpr int kPlaceProt = 253;
constexpr int kRoomKind = 2, kSiteKind = 6;
constexpr int kObjectNames = 2472, kBuildingKindNames = 1166;
constexpr int kDepth = 16;

// The loop ends with the shorter string, so the last comparison is true only when both ended
// together: "Tor" and "TORE" stop at the terminator against 'E' and differ. The casts are needed
// because tolower is undefined for negative char values such as umlauts.
bool sameIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

const char* protName(int prot)
{
    const ObjektProt* p = gm_ObjProt(prot);
    return p ? p->name : "";
}

ObjektInst* rootOf(GebaeudeInst* b)
{
    return b ? gm_ObjektOfHandle(b->hObjekte) : nullptr;
}

// The first object at any depth below the list whose prototype has the kind and
// whose name is the room's, ignoring case.
ObjektInst* findNamed(ObjektInst* first, int kind, const char* room, int depth)
{
    // Siblings are walked in the loop and children by recursion, so an object is tested before its
    // children and they before its next sibling. The depth limit bounds only the nesting, not the
    // length of a list.
    for (ObjektInst* o = first; o && depth < kDepth; o = gm_ObjektOfHandle(o->hNext)) {
        if (gm_ObjArt(o->prot) == kind && sameIgnoringCase(protName(o->prot), room))
            return o;
        if (ObjektInst* f = findNamed(gm_ObjektOfHandle(o->hKind), kind, room, depth + 1))
            return f;
    }
    return nullptr;
}

bool onScreenMesh(const D3SceneObject* o)
{
    return o && (o->chosen || o->ownerState == 0);
}

// An identifier out of range or without a text gives "", so callers can pass numbers calculated
// from a prototype without checking them.
const char* text(int id)
{
    return id >= 0 && id < TXT_MAX_TEXTS && txt_Text[id] ? txt_Text[id] : "";
}

void drawLabel(D3SceneObject* o, const char* label)
{
    int32_t box[4];
    if (label && *label && sv_LabelBox(o, box))
        d2_DrawText(box[0], box[1], box[2], box[3], d2_State.screen, label, kTextFlags);
}

// The search for "gate" is only a cheap first filter; sv_GateLabel still refuses names that are
// too short or lead to no room.
int8_t gateLabel(D3SceneObject* o, void*)
{
    char label[SV_STATUS_TEXT];
    if (std::strstr(o->name, "gate") && sv_GateLabel(o->name, label, sizeof label))
        drawLabel(o, label);
    return 1;
}

}  // namespace

// The text is copied and cut to the buffer; null empties the line. The display time starts anew
// with each call, even for the same text.
void sv_SetStatusText(const char* t)
{
    std::snprintf(sv_StatusLine.text, sizeof sv_StatusLine.text, "%s", t ? t : "");
    sv_StatusLine.tick = tb_Tick.load();
}

const char* sv_GetStatusText()
{
    return sv_StatusLine.text;
}

void sv_DrawStatusText()
{
    SvStatusLine& s = sv_StatusLine;
    if (!s.text[0])
        return;
    const uint32_t flags = hud_Hooks.flagWord ? hud_Hooks.flagWord() : 0;
    d2_SetFont(kStatusFont);
    d2_DrawText(d2_State.screenWidth / 2 - 300, sv_StatusTop(flags), 600, 24, d2_State.screen, s.text, kTextFlags);
    // The age is tested after drawing, so a text appears at least once even if it was already too
    // old at the first draw.
    if (tb_Tick.load() - s.tick >= uint32_t(SV_STATUS_TICKS))
        s.text[0] = 0;
}

// The line's top is given for a screen 800 wide and scaled by the width alone: at 1600 it is 1150,
// or 1010 with the combat bit set.
int sv_StatusTop(uint32_t flags)
{
    const float scale = float(d2_State.screenWidth) / 800.0f;
    return int(float((flags & kCombatView) ? 505 : 575) * scale);
}

// The result points into the given name and lives only as long as it does.
// "contact_gate_01_Keller" gives "Keller"; a name of 16 characters or fewer gives null, so a
// returned room name is not empty.
const char* sv_GateRoomName(const char* name)
{
    if (!name || std::strlen(name) <= kGatePrefix)
        return nullptr;
    return name + kGatePrefix;
}

ObjektInst* sv_GateRoomObject(const char* gate)
{
    const char* room = sv_GateRoomName(gate);
    GebaeudeInst* place = sv_CurSite ? sv_CurSite : sv_CurBuilding;
    if (!room || !place)
        return nullptr;
    ObjektInst* root = rootOf(place);
    ObjektInst* found = findNamed(root, sv_CurSite ? kSiteKind : kRoomKind, room, 0);
    // Only a site has this second choice: when no place in it bears the gate's name, the gate
    // stands for the site's own place object. In a building an unknown name gives null.
    if (!found && sv_CurSite)
        found = gm_FindInBaum(root, kPlaceProt);
    return found;
}

// On false the buffer is left as it was, so the caller must test the result before using it.
bool sv_GateLabel(const char* gate, char* out, size_t capacity)
{
    GebaeudeInst* place = sv_CurSite ? sv_CurSite : sv_CurBuilding;
    ObjektInst* found = out && capacity ? sv_GateRoomObject(gate) : nullptr;
    if (!found)
        return false;
    // The site's own place has no name of its own to show, so the current room's name is used, or
    // without a room that of the building kind. Texts lie 2 apart for object prototypes and 14
    // apart for building prototypes: object prototype 10 reads text 2492, building prototype 3
    // reads text 1208.
    if (found->prot == kPlaceProt) {
        const char* name = sv_CurRoom ? text(kObjectNames + 2 * sv_CurRoom->prot)
                                      : text(kBuildingKindNames + 14 * place->prot);
        std::snprintf(out, capacity, "%s %s", name, text(kPlaceText));
    } else {
        std::snprintf(out, capacity, "%s %s", text(kObjectNames + 2 * found->prot), text(kRoomText));
    }
    return true;
}

bool sv_LabelBox(D3SceneObject* o, int32_t box[4])
{
    int32_t r[4];
    if (!o || !d3_ObjectToScreen(o, r))
        return false;
    // The result is left, top, width and height, while r holds the corners. The box is centred
    // over the object: with r from x 100 to 200 the left edge is 100 + 50 - 80 = 70.
    box[0] = r[0] + (r[2] - r[0]) / 2 - kLabelWidth / 2;
    box[1] = r[1];
    box[2] = kLabelWidth;
    box[3] = kLabelHeight;
    return true;
}

void sv_DrawObjectLabels()
{
    d2_SetFont(kLabelFont);
    for (StatusObject& e : sv_StatusObjects)
        if (onScreenMesh(e.object))
            drawLabel(e.object, e.text);
    // Gate names are looked up in the current place, so without one the walk over the points could
    // not give a label.
    if (sv_CurBuilding || sv_CurSite)
        d3_ForEachObject(nullptr, nullptr, D3M_POINT, gateLabel, nullptr);
}

namespace {

bool roomOrPlace(const ObjektInst* o)
{
    const int k = gm_ObjArt(o->prot);
    return k == kRoomKind || k == kSiteKind;
}

// Appends behind the *n entries already there and stops at max. It goes down into every object,
// not only into rooms, so a room inside another object is found too.
void roomsBelow(const ObjektInst* first, int depth, const ObjektInst** out, int max, int* n)
{
    for (const ObjektInst* o = first; o && depth < kDepth && *n < max; o = gm_ObjektOfHandle(o->hNext)) {
        if (roomOrPlace(o))
            out[(*n)++] = o;
        roomsBelow(gm_ObjektOfHandle(o->hKind), depth + 1, out, max, n);
    }
}

}  // namespace

int sv_RoomLabelObjects(const ObjektInst** out, int max)
{
    // The root: the room's own list; without a room the site's place object, else its root.
    ObjektInst* siteRoot = rootOf(sv_CurSite);
    const ObjektInst* holder = sv_CurRoom;
    if (!holder && siteRoot)
        holder = gm_FindInBaum(siteRoot, kPlaceProt);
    const ObjektInst* first = holder ? gm_ObjektOfHandle(holder->hKind) : siteRoot;
    int n = 0;
    if (!first || !out)
        return 0;
    // Two passes fill the list: first the direct children that are neither room nor place, then
    // the rooms and places at any depth. As the first pass leaves out what the second collects, no
    // object is entered by both.
    for (const ObjektInst* o = first; o && n < max; o = gm_ObjektOfHandle(o->hNext))
        if (!roomOrPlace(o))
            out[n++] = o;
    roomsBelow(sv_CurRoom ? gm_ObjektOfHandle(sv_CurRoom->hKind) : siteRoot, 0, out, max, &n);
    return n;
}

void sv_DrawRoomObjectLabels()
{
    const ObjektInst* list[SV_ROOM_LABELS];
    const int n = sv_RoomLabelObjects(list, SV_ROOM_LABELS);
    if (n == 0)
        return;
    d2_SetFont(kLabelFont);
    // Objects without a node have nothing on screen to hang a label on and are passed over.
    for (int i = 0; i < n; ++i)
        if (list[i]->hNode)
            drawLabel(d3mb_Object(list[i]->hNode), text(kObjectNames + 2 * list[i]->prot));
}
