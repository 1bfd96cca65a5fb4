// The status line and the label displays of the scene view: the registered contact
// points' texts over their objects, the gate labels and the room's object names.
#include <cstdio>
#include <cstring>

#include "base/texts.h"
#include "base/timebase.h"
#include "hud/hud_hooks.h"
#include "town/sv_contacts_menus.h"
#include "town/sv_frame.h"
#include "town/sv_location.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d3/d3_engine.h"
#include "units/d3/d3_view.h"
#include "world/gm_proto.h"

SvStatusLine sv_StatusLine = {};

namespace {

constexpr int kStatusFont = 83, kLabelFont = 84;
constexpr uint32_t kTextFlags = 40;
constexpr uint32_t kCombatView = 0x8000;
constexpr int kLabelWidth = 160, kLabelHeight = 96;
// "contact_gate_" and three more characters come before the room's name.
constexpr size_t kGatePrefix = 16;
constexpr int kRoomText = 131;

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

int8_t gateLabel(D3SceneObject* o, void*)
{
    if (!std::strstr(o->name, "gate"))
        return 1;
    const char* room = sv_GateRoomName(o->name);
    if (!room)
        return 1;
    const int prot = gm_GetObjektProt(room);
    if (prot <= 0)
        return 1;
    char label[SV_STATUS_TEXT];
    std::snprintf(label, sizeof label, "%s %s", text(2472 + 2 * prot), text(kRoomText));
    drawLabel(o, label);
    return 1;
}

}  // namespace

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
    if (tb_Tick.load() - s.tick >= uint32_t(SV_STATUS_TICKS))
        s.text[0] = 0;
}

int sv_StatusTop(uint32_t flags)
{
    const float scale = float(d2_State.screenWidth) / 800.0f;
    return int(float((flags & kCombatView) ? 505 : 575) * scale);
}

const char* sv_GateRoomName(const char* name)
{
    if (!name || std::strlen(name) <= kGatePrefix)
        return nullptr;
    return name + kGatePrefix;
}

bool sv_LabelBox(D3SceneObject* o, int32_t box[4])
{
    int32_t r[4];
    if (!o || !d3_ObjectToScreen(o, r))
        return false;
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
        if (e.object)
            drawLabel(e.object, e.text);
    if (sv_CurBuilding || sv_CurSite)
        d3_ForEachObject(nullptr, nullptr, D3M_POINT, gateLabel, nullptr);
}

void sv_DrawRoomObjectLabels()
{
    // The names of the shown room's objects come with the room's object lists.
}
