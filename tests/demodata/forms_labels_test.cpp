// The demo data set's forms and label texts as the screens use them: every form the
// game loads, with the windows and objects its screen asks for, the words of every
// form's text objects, and the texts the menus find by label or number.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/texts.h"
#include "base/vfs.h"
#include "platform/paths.h"
#include "tests/base_io/log_capture.h"
#include "tests/d2/d2_env.h"
#include "tests/support/texts_fixture.h"
#include "tools/demodata/dd_generate.h"
#include "tools/writers/proto_writer.h"
#include "units/d2.v1/d2_forms.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_windows.h"

namespace fs = std::filesystem;

namespace {

// The build's set (made once per build by the generator); only read.
struct FormSet {
    std::string out, error;
};

const FormSet& formSet()
{
    static const FormSet set = [] {
        FormSet s{OST_DEMO_DATA, ""};
        if (!fs::exists(s.out + "forms"))
            s.error = "the build's demo data set is missing: " + s.out;
        return s;
    }();
    return set;
}

// The interface and the texts opened on the generated set.
class DemoForms : public D2Env {
protected:
    void SetUp() override
    {
        D2Env::SetUp();
        const FormSet& set = formSet();
        ASSERT_EQ(set.error, "");
        ASSERT_EQ(vfs_init(set.out.c_str(), VFS_MODE_UPPER), 1);
        txt_SetLanguage(DD_LANGUAGE);
        ASSERT_EQ(txt_OpenDefinition((set.out + DD_TEXT_DEFINITION).c_str()), 1);
        ASSERT_EQ(d2_Open(nullptr, 800, 600, set.out.c_str(), "zelme_add_on_" DD_LANGUAGE ".gfx"), 1);
    }
    void TearDown() override
    {
        d2_Close();
        vfs_exit(0);
        txtfix_Reset();
        D2Env::TearDown();
    }
};

const D2Object* objectOf(int32_t form, int window, int n)
{
    return d2_Obj(d2_GetWinObject(form, window, n));
}

// What a screen takes from a window's object n.
enum Need { SLIDER, TOGGLE, BUTTON, INPUT };
struct Want {
    int window, object;
    Need need;
};
struct FormCase {
    const char* name;           // as the code writes it
    int windows;
    std::vector<Want> objects;
};

std::string describe(const D2Object* o)
{
    if (!o)
        return "no object";
    return "type " + std::to_string(o->type) + (o->button ? " button" : "") + (o->toggle ? " toggle" : "");
}

bool fits(const D2Object* o, Need need)
{
    if (!o)
        return false;
    switch (need) {
    case SLIDER: return o->type == D2T_SLIDER;
    case TOGGLE: return o->toggle && !o->button;
    case BUTTON: return o->button != 0;
    case INPUT: return o->type == D2T_INPUT;
    }
    return false;
}

std::vector<Want> run(int window, int first, int last, Need need)
{
    std::vector<Want> out;
    for (int n = first; n <= last; n++)
        out.push_back({window, n, need});
    return out;
}

std::vector<Want> join(std::initializer_list<std::vector<Want>> parts)
{
    std::vector<Want> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const char* needName(Need n)
{
    static const char* const names[] = {"a slider", "a toggle", "a button", "an input field"};
    return names[n];
}

} // namespace

TEST_F(DemoForms, EveryFormTheScreensLoadHasTheirWindowsAndObjects)
{
    const std::vector<Want> confirmCancel = run(3, 0, 1, BUTTON);
    const FormCase cases[] = {
        {"menu\\options", 1, {}},
        {"menu\\options_game", 4,
         join({run(1, 0, 3, SLIDER), run(1, 4, 6, TOGGLE), run(1, 9, 9, SLIDER), run(1, 10, 12, TOGGLE),
               confirmCancel})},
        {"menu\\options_gfx", 4,
         join({run(1, 0, 3, SLIDER), run(1, 4, 5, TOGGLE), run(1, 6, 8, SLIDER), run(3, 0, 2, BUTTON)})},
        {"menu\\options_advance_gfx", 4, join({run(1, 0, 11, SLIDER), confirmCancel})},
        {"menu\\options_sfx", 4, join({run(1, 0, 4, SLIDER), confirmCancel})},
        {"menu\\loadgame_new", 3, {}},
        {"Menu\\CHOOSENETWORK", 1, {}},
        {"Menu\\CHOOSE_PLAYERCOUNT", 3, {{0, 0, INPUT}}},
        {"Menu\\CHOOSENETWORK_IP", 3, {{0, 0, INPUT}}},
        {"Menu\\SEARCH_NETWORK", 4, {}},
        {"menu\\netlobby", 9, {{0, 0, INPUT}}},
        {"misc\\chatconsole", 4, {}},
        {"misc\\quickchat", 1, {}},
        {"misc\\advancegame", 1, {}},
        {"menu\\messagefilter", 3, {}},
        {"special\\geb_hotkeys", 4, {}},
        {"ToolTip\\ToolTip_Gebaeude", 5, {}},
        {"ToolTip\\ToolTip_Objekte_Handelsgut", 5, {}},
        {"ToolTip\\ToolTip_Objekte_Waffen", 5, {}},
        {"ToolTip\\ToolTip_Objekte_Upgrades", 5, {}},
        {"ToolTip\\ToolTip_Contact", 3, {}},
        {"ToolTip\\ToolTip_Personen", 5, {}},
        {"misc\\routing", 1, run(0, 0, 2, BUTTON)},
        {"misc\\routing_settings", 1, join({run(0, 0, 2, BUTTON), run(0, 3, 3, SLIDER)})},
        {"misc/routing_edit_point", 3, run(0, 0, 1, BUTTON)},
        {"misc\\routing_choose_good_enhanced", 1, {}},
        {"misc\\statistics_taxes", 2, {}},
        {"Panel\\Event_Leiste", 1, {}},
        {"panel\\infopanel_gebaeude", 1, {}},
        {"panel\\infopanel_standard", 1, {}},
        {"panel\\infopanel_personen", 1, {}},
        {"panel\\infopanel_transporter", 3, {}},
        {"Misc\\PlayerBar", 2, {}},
        {"Misc\\PlayerBar_1", 2, {}},
        {"misc\\EventMessagebox", 2, {}},
        {"Misc\\EventMessagebox", 2, {}},
        {"misc\\EventMessagebox_BIG", 2, {}},
        {"misc\\EventMessagebox_QJ", 2, {}},
        {"misc\\EventMessagebox_QJ_BIG", 2, {}},
        {"misc\\EventMsgbox_History", 2, {}},
        {"misc\\EventMessagebox_Cutscenes", 2, {}},
        {"misc\\EventMessagebox_Help", 2, {}},
    };
    for (const FormCase& c : cases) {
        const int32_t form = d2_LoadForm(0, 0, c.name);
        ASSERT_GT(form, 0) << c.name << ": " << logcap_Take();
        EXPECT_GE(d2_GetFormWindow(form, c.windows - 1), 0) << c.name << ": fewer than " << c.windows << " windows";
        EXPECT_LT(d2_GetFormWindow(form, c.windows), 0) << c.name << ": more than " << c.windows << " windows";
        for (const Want& w : c.objects) {
            const D2Object* o = objectOf(form, w.window, w.object);
            EXPECT_TRUE(fits(o, w.need)) << c.name << " window " << w.window << " object " << w.object << ": wanted "
                                         << needName(w.need) << ", found " << describe(o);
        }
        // Every window lies on an 800 x 600 screen.
        for (int n = 0; n < c.windows; n++)
            if (const D2Window* win = d2_Win(d2_GetFormWindow(form, n))) {
                EXPECT_GE(win->x, 0) << c.name << " window " << n;
                EXPECT_GE(win->y, 0) << c.name << " window " << n;
                EXPECT_LE(win->x + win->w, 800) << c.name << " window " << n;
                EXPECT_LE(win->y + win->h, 600) << c.name << " window " << n;
            }
        d2_CloseForm(form);
    }
}

// A text object whose label the texts lack is left out silently: every form file's
// text objects must all be made.
TEST_F(DemoForms, EveryTextObjectOfEveryFormFindsItsLabel)
{
    const fs::path forms = fs::path(formSet().out) / "forms";
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(forms)) {
        if (!e.is_regular_file() || e.path().extension() != ".form")
            continue;
        ++files;
        std::ifstream in(e.path(), std::ios::binary);
        const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(b.size(), 8u) << e.path();
        ASSERT_EQ(b[3], '2') << e.path() << ": the generator writes version 2";
        int32_t count;
        std::memcpy(&count, &b[4], 4);
        ASSERT_EQ(b.size(), 8u + size_t(count) * 4124) << e.path();
        std::string name = fs::relative(e.path(), forms).replace_extension().generic_string();
        const int32_t form = d2_LoadForm(0, 0, name.c_str());
        ASSERT_GT(form, 0) << name << ": " << logcap_Take();
        for (int w = 0; w < count; w++) {
            const uint8_t* rec = &b[8 + size_t(w) * 4124];
            int16_t objects;
            std::memcpy(&objects, rec + 204, 2);
            std::vector<std::string> labels;
            for (int k = 0; k < objects; k++) {
                int32_t type;
                std::memcpy(&type, rec + 208 + 4 * k, 4);
                const char* label = reinterpret_cast<const char*>(rec + 400 + 64 * k);
                if (type == D2T_TEXT && label[0])
                    labels.emplace_back(label, strnlen(label, 64));
            }
            int made = 0;
            const D2Window* win = d2_Win(d2_GetFormWindow(form, w));
            ASSERT_NE(win, nullptr) << name << " window " << w;
            for (int k = 0; k < win->objectCount; k++)
                if (const D2Object* o = d2_Obj(win->objects[k]); o && o->type == D2T_TEXT)
                    ++made;
            EXPECT_EQ(made, int(labels.size())) << name << " window " << w << ": a label is missing among "
                                                << ::testing::PrintToString(labels);
        }
        d2_CloseForm(form);
    }
    EXPECT_GT(files, 40);
}

TEST_F(DemoForms, LabelsAndTextsOfTheMenusResolve)
{
    auto text = [](int id) { return id >= 0 && id < TXT_MAX_TEXTS && txt_Text[id] ? txt_Text[id] : ""; };
    // By label: the main menu, the town choice and the opponents, the options menu,
    // the load and save menus and the game search.
    for (const char* label :
         {"_HAUPTMENUE_NEU", "_HAUPTMENUE_LADEN", "_HAUPTMENUE_TUTORIAL", "_HAUPTMENUE_NETZWERK", "_HAUPTMENUE_SPIEL",
          "_HAUPTMENUE_GRAFIK", "_HAUPTMENUE_SOUND", "_HAUPTMENUE_ABSPANN", "_HAUPTMENUE_ENDE", "_STADTAUSWAHL_OK",
          "_STADTAUSWAHL_GEGNER", "_GEGNER", "_GEGNER_STAERKE+0", "_GEGNER_STAERKE+4", "_BITTE_WARTEN", "opt_load",
          "opt_save", "opt_game", "opt_gfx", "opt_sound", "opt_quit", "opt_back", "opt_empty_slot",
          "opt_load_in_turn", "opt_overwrite", "opt_saving", "opt_save_failed", "opt_no_net_save", "opt_only_host",
          "opt_net_wait", "opt_net_save_aborted", "_NETZ_BEITRETEN", "_NETZ_AKTUALISIEREN", "_NETZ_PER_ADRESSE",
          "_NETZ_SUCHE_LAEUFT"})
        EXPECT_STRNE(text(txt_FindLabel(label)), "") << label;
    // The name tables the model draws from: a label and its count of names after it.
    struct Names { const char* label; int count; };
    for (const Names& n : {Names{"_VORNAMEN_M", 191}, Names{"_VORNAMEN_W", 112}, Names{"_FAMILIENNAMEN", 149}}) {
        const int first = txt_FindLabel(n.label);
        ASSERT_GE(first, 0) << n.label;
        for (int i = 0; i < n.count; i++)
            EXPECT_STRNE(text(first + i), "") << n.label << " + " << i;
    }
    // By number: option, load and save screens, network set-up and lobby, chat, the
    // morning scroll, the hotkeys, the player form's buttons.
    std::vector<int> ids = {76,   79,   129,  130,  134,  135,  136,  137,  197,  5573, 6837, 6869, 6870, 6872,
                            6873, 7255, 7256, 7257, 7258, 7259, 7332, 7363, 7365, 7366, 7367, 7929, 7930, 7931,
                            7932, 7933, 7934, 7935, 8196, 8273, 8283, 8285, 8298, 8299, 16353};
    for (int id = 7333; id <= 7358; id++)
        if (id != 7355)
            ids.push_back(id);
    for (int id = 6896; id <= 6904; id++)
        ids.push_back(id);
    for (int id = 6907; id <= 6917; id++)
        ids.push_back(id);
    for (int id = 8286; id <= 8296; id++)
        ids.push_back(id);
    // The tooltips, the event boxes' titles and the top panel.
    for (int id = 31; id <= 53; id++)
        ids.push_back(id);
    for (int id : {55, 116, 117, 118, 119, 120, 122, 1158, 1159, 1165, 1572, 6722, 7073, 7074, 7075, 7936, 8002,
                   8008, 16344})
        ids.push_back(id);
    for (int id : ids)
        EXPECT_STRNE(text(id), "") << "text " << id;
    // Profession names by code (82 belongs to no line), for men and women, in the
    // slots and in the lobby.
    for (int code = 1; code <= 94; code++) {
        if (code == 82)
            continue;
        for (int base : {304, 399, 7400, 7500})
            EXPECT_STRNE(text(base + code), "") << "profession " << code << " at " << base;
    }
    // Articles by gender: four cases in the singular, the plural from the fifth string.
    for (int id = 56; id <= 64; id++) {
        ASSERT_STRNE(text(id), "") << "article " << id;
        EXPECT_STREQ(txt_GetVariant(txt_Text[id], 1, 4), text(id)) << "article " << id;
        EXPECT_STRNE(txt_GetVariant(txt_Text[id], 4, 4), "") << "article " << id << ", fourth case";
    }
    EXPECT_STREQ(txt_GetVariant(txt_Text[56], 2, 8), "der") << "the plural genitive";
    // The slots show the label of 2 + difficulty.
    for (int d = 0; d < 5; d++)
        EXPECT_STRNE(txt_Label[2 + d], "") << "difficulty " << d;
    // The message filter names each category's toggle by the label of its graphic.
    for (int c = 1541; c <= 1549; c++) {
        ASSERT_LT(c, d2_State.count);
        EXPECT_STRNE(text(txt_FindLabel(d2_State.entries[c].name)), "") << "filter category " << c;
    }
    // Screens that wait for a click on a line need selectable lines in their texts.
    for (int id : {7332, 7334, 7335, 7336, 7337, 7338, 7344})
        EXPECT_NE(std::strstr(text(id), "%ia["), nullptr) << "text " << id << ": " << text(id);
    for (const char* label : {"opt_load_in_turn", "opt_overwrite"}) {
        const char* t = text(txt_FindLabel(label));
        EXPECT_TRUE(std::strstr(t, "%ia[") && std::strstr(t, "%in[")) << label << ": " << t;
    }
}
