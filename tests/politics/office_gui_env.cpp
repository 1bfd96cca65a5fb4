// The office screens' graphics file (the fixture's, grown to the rows' and council
// buttons' numbers) and their forms, for the suites that open them.
#include "tests/politics/office_gui_env.h"

#include "platform/paths.h"
#include "tests/d2/d2_env.h"
#include "tests/support/form_writer.h"
#include "tests/support/gfxfile_writer.h"
#include "tests/support/gui_gfx.h"
#include "tests/support/shape_writer.h"
#include "units/d2.v1/d2_windows.h"

namespace {

GfxwEntry picture(const std::string& name, uint16_t w, uint16_t h, uint8_t r, uint8_t g, uint8_t b)
{
    GfxwEntry e;
    e.name = name;
    e.type = 1;
    e.data = shpw_Bank({shpw_Solid(w, h, r, g, b)}, name.c_str(), 2, 2);
    e.width = int16_t(w);
    e.height = int16_t(h);
    return e;
}

void put(std::vector<GfxwEntry>& es, size_t at, GfxwEntry e)
{
    std::vector<uint8_t> raw(16, 0);
    raw[12] = 1;
    raw[14] = 1;
    while (es.size() <= at) {
        GfxwEntry f;
        f.name = "FILL_" + std::to_string(es.size());
        f.type = 17;
        f.data = raw;
        es.push_back(f);
    }
    es[at] = std::move(e);
}

}  // namespace

std::vector<uint8_t> ofg_BuildGfx()
{
    std::vector<GfxwEntry> es = gg_BaseEntries();
    const std::vector<GfxwEntry> base = es;
    // The favour slider: a copy of the fixture's slider bank and its sub-entries.
    for (int i = 0; i < 4; ++i) {
        GfxwEntry e = base[GG_SLIDER + i];
        e.name = "FAVOUR_" + std::to_string(i);
        if (e.sub)
            e.parent = 1090;
        put(es, 1090 + i, e);
    }
    put(es, 1275, picture("PLACEHOLDER", 48, 56, 90, 90, 90));
    for (int g = 1417; g <= 1433; ++g)
        put(es, g, picture("COUNCIL_" + std::to_string(g), 100, 90, uint8_t(10 * (g - 1410)), 60, 160));
    put(es, 1498, picture("ROW_FRAME", 80, 80, 120, 80, 30));
    put(es, 1499, picture("PERSON_BUTTON", 70, 70, 120, 80, 30));
    for (int g = 1737; g <= 1747; ++g)
        put(es, g, picture("ICON_" + std::to_string(g), 12, 12, 200, uint8_t(10 * (g - 1730)), 0));
    return gfxw_Build(es);
}

namespace {

// A form of windows given as (x, y, w, h); the first is the parent of the others.
std::vector<uint8_t> form(const std::vector<std::vector<int>>& rects)
{
    std::vector<FormwWindow> ws;
    for (size_t i = 0; i < rects.size(); ++i) {
        FormwWindow w;
        w.x = int16_t(rects[i][0]), w.y = int16_t(rects[i][1]);
        w.w = int16_t(rects[i][2]), w.h = int16_t(rects[i][3]);
        w.flags = D2W_TEXT;
        w.tile = "TILE";
        w.parent = i == 0 ? 0 : 1;
        ws.push_back(w);
    }
    return formw_Build(2, ws);
}

}  // namespace

bool ofg_WriteForms(const std::string& dir)
{
    for (const char* d : {"forms", "forms/special", "forms/gesetze"})
        path_MakeDir((dir + d).c_str());
    // The chooser: councils (1), title (2), list button (3).
    const std::vector<std::vector<int>> amt1 = {{0, 0, 620, 460}, {4, 30, 612, 380}, {4, 4, 612, 24}, {4, 420, 200, 30}};
    // The office-holder chooser: rows (1), header (2), title (3).
    const std::vector<std::vector<int>> amt2 = {{0, 0, 640, 480}, {0, 60, 640, 420}, {4, 4, 612, 24}, {4, 30, 612, 24}};
    // The list: title (1), rows (2), a spare (3), the category buttons (4).
    const std::vector<std::vector<int>> amt3 = {
        {0, 0, 620, 460}, {4, 4, 612, 24}, {160, 30, 456, 420}, {4, 30, 150, 20}, {4, 30, 150, 420}};
    // The persons of a building: title (1), rows (2).
    const std::vector<std::vector<int>> auswahl = {{0, 0, 400, 300}, {4, 4, 392, 24}, {4, 30, 392, 260}};
    // The agenda: council (1), motions (2), elections (3); the description: text (1),
    // name (2).
    const std::vector<std::vector<int>> agenda = {
        {0, 0, 620, 460}, {4, 4, 612, 24}, {4, 40, 300, 400}, {316, 40, 300, 400}};
    const std::vector<std::vector<int>> info = {{0, 0, 500, 300}, {4, 40, 492, 250}, {4, 4, 492, 30}};
    return d2t_WriteFile(dir + "forms/special/tagesordnung.form", form(agenda)) &&
           d2t_WriteFile(dir + "forms/special/amtinfo.form", form(info)) &&
           d2t_WriteFile(dir + "forms/special/amt1.form", form(amt1)) &&
           d2t_WriteFile(dir + "forms/special/amt2.form", form(amt2)) &&
           d2t_WriteFile(dir + "forms/special/amt3.form", form(amt3)) &&
           d2t_WriteFile(dir + "forms/gesetze/Auswahl2.form", form(auswahl));
}
