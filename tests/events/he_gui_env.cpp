#include "tests/events/he_gui_env.h"

#include <cstring>

#include "events/hooks/opt_event_hooks.h"
#include "platform/bytes.h"
#include "base/timebase.h"
#include "events/core/he_bar.h"
#include "events/core/he_gfx.h"
#include "events/core/he_msgbox.h"
#include "platform/paths.h"
#include "tests/support/form_writer.h"
#include "events/hooks/sv_event_view.h"
#include "units/d2.v1/d2_windows.h"
#include "events/hooks/d3_event_hooks.h"
#include "world/gm_spieler.h"

HegScene heg_Scene;

namespace {

// One form serves for the seven box names, so the loaded boxes differ by name alone.
std::vector<uint8_t> boxForm()
{
    std::vector<FormwWindow> ws(2);
    ws[0].w = 300;
    ws[0].h = 150;
    ws[0].flags = D2W_TEXT;
    ws[0].tile = "TILE";
    ws[1].x = 10;
    ws[1].y = 10;
    ws[1].w = 280;
    ws[1].h = 30;
    ws[1].flags = D2W_TEXT;
    ws[1].parent = 1;
    return formw_Build(2, ws);
}

std::vector<uint8_t> barForm()
{
    std::vector<FormwWindow> ws(1);
    ws[0].w = 520;
    ws[0].h = 32;
    return formw_Build(2, ws);
}

}  // namespace

// Folders are made from the outside in, and the first file that cannot be written ends it with
// false.
bool heg_WriteForms(const std::string& dir)
{
    path_MakeDir((dir + "forms").c_str());
    path_MakeDir((dir + "forms/misc").c_str());
    path_MakeDir((dir + "forms/Panel").c_str());
    if (!d2t_WriteFile(dir + "forms/Panel/Event_Leiste.form", barForm()))
        return false;
    for (const char* name : {"EventMessagebox", "EventMessagebox_QJ", "EventMessagebox_QJ_BIG", "EventMessagebox_BIG",
                             "EventMsgbox_History", "EventMessagebox_Cutscenes", "EventMessagebox_Help"})
        if (!d2t_WriteFile(dir + "forms/misc/" + name + ".form", boxForm()))
            return false;
    return true;
}

// Numbers count up from 100 and are not used twice within a scene, so 0 stays free to mean no
// node.
uint32_t HegScene::add(float x, float y, float z, float low, float high)
{
    HegNode n;
    n.pos[0] = x;
    n.pos[1] = y;
    n.pos[2] = z;
    n.low = low;
    n.high = high;
    nodes[next] = n;
    return next++;
}

std::vector<uint32_t> HegScene::icons() const
{
    // The map runs by rising number, which is the order of creation. Removed icons are still in
    // the map and are passed over by their live mark.
    std::vector<uint32_t> out;
    for (const auto& [id, n] : nodes)
        if (n.icon && n.live)
            out.push_back(id);
    return out;
}

void heg_InstallScene()
{
    heg_Scene = HegScene{};
    D3EventHooks& h = d3_EventHooks;
    h.currentUniverse = [] { return heg_Scene.universe; };
    h.selectUniverse = [](int u) {
        int before = heg_Scene.universe;
        heg_Scene.universe = u;
        return before;
    };
    // Nodes count as live in universe 0 only, so a caller that has selected another universe sees
    // none of them.
    h.isLive = [](uint32_t node, uint32_t) {
        auto it = heg_Scene.nodes.find(node);
        return it != heg_Scene.nodes.end() && it->second.live && heg_Scene.universe == 0;
    };
    h.findByName = [](const char*) -> uint32_t { return 0; };
    h.worldPosition = [](uint32_t node, float out[3]) {
        auto it = heg_Scene.nodes.find(node);
        if (it == heg_Scene.nodes.end())
            return false;
        std::memcpy(out, it->second.pos, sizeof it->second.pos);
        return true;
    };
    h.heightRange = [](uint32_t node, float* low, float* high) {
        auto it = heg_Scene.nodes.find(node);
        if (it == heg_Scene.nodes.end())
            return false;
        *low = it->second.low;
        *high = it->second.high;
        return true;
    };
    // A new icon is 40 high and stands with its foot on the given point: at y 300 it reaches from
    // 300 to 340.
    h.createIcon = [](const char* model, const float p[3], const D3IconLook*) {
        uint32_t id = heg_Scene.add(p[0], p[1], p[2], p[1], p[1] + 40.0f);
        heg_Scene.nodes[id].icon = true;
        heg_Scene.nodes[id].model = model;
        return id;
    };
    // Here the given point becomes the middle, unlike at creation: an icon 40 high moved to y 320
    // reaches from 300 to 340.
    h.setPosition = [](uint32_t node, const float p[3]) {
        auto it = heg_Scene.nodes.find(node);
        if (it == heg_Scene.nodes.end())
            return;
        const float height = it->second.high - it->second.low;
        std::memcpy(it->second.pos, p, sizeof it->second.pos);
        it->second.low = p[1] - height / 2;
        it->second.high = p[1] + height / 2;
    };
    // The node stays in the map marked as not live, so its number remains known after the removal.
    h.removeNode = [](uint32_t node) { heg_Scene.nodes[node].live = false; };
    h.show = [](uint32_t node, int on) { heg_Scene.nodes[node].shown = on; };
}

void heg_RemoveScene()
{
    // The hooks go first, so none of them leads into the scene while it is emptied.
    d3_EventHooks = D3EventHooks{};
    heg_Scene = HegScene{};
}

void HeGui::SetUp()
{
    het_Open(&town);
    // Comes before the forms are written, because they go into its folder.
    D2FormEnv::SetUp();
    ASSERT_TRUE(heg_WriteForms(dir));
    writeForm("unused", boxForm());     // mounts the folder again
    spieler = SpielerTab[town.spieler].id;
    rivale = SpielerTab[town.rivale].id;
    meister = SpielerTab[town.meister].id;
    sv_EventView = SvEventView{};
    // Boxes wait while no turn runs, so the fixture starts within one.
    sv_EventView.turnFlag = 1;
    tb_Pause.store(0);
    he_BarOpen();
    ASSERT_GT(he_BarState().barForm, 0);
    he_BarShow(town.spieler);
    heg_InstallScene();
    opt_EventHooks.showGebInfo = nullptr;
}

void HeGui::TearDown()
{
    he_BarClose();
    heg_RemoveScene();
    sv_EventView = SvEventView{};
    opt_EventHooks = OptEventHooks{};
    tb_Pause.store(0);
    D2FormEnv::TearDown();
    het_Close();
}

// A type-17 event of a person (the local player by default) made as command 28 makes
// it, with its text.
HeEvent* HeGui::box(int flags, int32_t icon, int32_t personId, const char* text)
{
    // -2 stands for the local player, which leaves -1 free to be passed on as a person.
    HeRequest r = he_Req(HE_MESSAGEBOX, personId == -2 ? spieler : personId, HE_F_LOCAL | HE_F_LISTED);
    by_PutI32(r.data, icon);
    r.data[HE_BOX_FLAGS_BYTE] = uint8_t(flags);
    const int32_t serial = he_NextSerial();
    // The text travels with its closing zero: "Nachricht" is sent as 10 bytes.
    std::string texts(text);
    texts.push_back(0);
    if (het_Exec28(r, true, serial, texts) != 0)
        return nullptr;
    return he_FindSerial(serial);
}
