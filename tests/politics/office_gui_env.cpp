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

std::vector<uint8_t> form(int windows, int w0, int h0)
{
    std::vector<FormwWindow> ws;
    for (int i = 0; i < windows; ++i) {
        FormwWindow w;
        w.x = 0, w.y = 0, w.w = int16_t(w0), w.h = int16_t(h0);
        if (i > 0)
            w.x = 4, w.y = int16_t(i == 1 ? 30 : 4), w.w = int16_t(w0 - 8), w.h = int16_t(i == 1 ? h0 - 40 : 24);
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
    return d2t_WriteFile(dir + "forms/special/amt1.form", form(4, 620, 460)) &&
           d2t_WriteFile(dir + "forms/special/amt2.form", form(4, 620, 460)) &&
           d2t_WriteFile(dir + "forms/special/amt3.form", form(5, 620, 460)) &&
           d2t_WriteFile(dir + "forms/gesetze/Auswahl2.form", form(3, 400, 300));
}
