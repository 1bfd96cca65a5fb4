/*
 * Builds the graphics file as a list whose index is the entry number, starting from the GUI
 * fixture's entries. The put helper places an entry at a given number and fills gaps below it with
 * small raw blocks, so hpg_Build can jump from one number to the next; gfxw_Build then packs the
 * list. Panel regions and animation frames differ by colour, so a drawn pixel can tell which of
 * them it came from.
 */
#include "tests/support/hud_panel_gfx.h"

#include <string>

#include "tests/support/gfxfile_writer.h"
#include "tests/support/shape_writer.h"

namespace {

std::vector<uint8_t> solid(int w, int h, GgColour c)
{
    return shpw_Solid(uint16_t(w), uint16_t(h), c.r, c.g, c.b);
}

// w and h describe one shape, not the bank: 48 needle frames of 4 x 4 still give 4 and 4.
GfxwEntry entry(const std::string& name, int32_t type, std::vector<std::vector<uint8_t>> shapes, int w, int h)
{
    GfxwEntry e;
    e.name = name;
    e.type = type;
    e.data = shpw_Bank(shapes, name, 2, 2);
    e.width = int16_t(w);
    e.height = int16_t(h);
    return e;
}

// Grows the list to n entries; a list already that long is left alone.
void fillTo(std::vector<GfxwEntry>& es, size_t n)
{
    std::vector<uint8_t> raw(16, 0);
    raw[12] = 1;
    raw[14] = 1;
    while (es.size() < n) {
        GfxwEntry e;
        e.name = "FILL_" + std::to_string(es.size());
        e.type = 17;
        e.data = raw;
        es.push_back(e);
    }
}

// After the fill, n is either the next free index or an existing one. Going up from 1336 to 1340
// appends fillers 1337 to 1339 and then the entry; going back down, as from 565 to 242, replaces a
// filler in place and moves no other entry.
void put(std::vector<GfxwEntry>& es, size_t n, GfxwEntry e)
{
    fillTo(es, n);
    if (es.size() == n)
        es.push_back(std::move(e));
    else
        es[n] = std::move(e);
}

std::vector<uint8_t> panelShape(int w, int h)
{
    const uint8_t key[3] = {1, 2, 3};
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Starts as the key colour, so whatever no region claims below stays transparent.
            GgColour c = {key[0], key[1], key[2]};
            // The first match wins. At 800 x 600 the right column is x 672 to 799 above y 472, the
            // corner x 544 to 799 from y 472 down, and the top bar x 10 to 609 above y 40. At 640
            // wide the column starts at 512 and cuts the bar off there.
            if (x >= w - 128 && y < h - 128)
                c = HPG_RIGHT;
            else if (x >= w - 256 && y >= h - 128)
                c = HPG_CORNER;
            else if (y < 40 && x >= 10 && x < 10 + 600)
                c = HPG_TOP;
            uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    return shpw_FromPixels(uint16_t(w), uint16_t(h), rgb, key);
}

}  // namespace

GgColour hpg_MinuteColour(int frame)
{
    // The last of the 48 frames gives 47 * 5 = 235, so each has its own value within a byte.
    return {uint8_t(frame * 5), 255, 128};
}

GgColour hpg_HourColour(int frame)
{
    return {255, uint8_t(frame * 5), 64};
}

std::vector<uint8_t> hpg_Build(int w, int h)
{
    std::vector<GfxwEntry> es = gg_BaseEntries();
    // The loading slider at 131.
    {
        GfxwEntry slider = es[GG_SLIDER];
        slider.name = "HUD_SLIDER";
        put(es, 131, slider);
        // put left 131 as the last entry, so the three pushes land on 132 to 134, right behind the
        // parent they name.
        for (int i = 1; i <= 3; i++) {
            GfxwEntry s = es[GG_SLIDER + i];
            s.parent = 131;
            s.name = "HUD_SLIDER_" + std::to_string(i);
            es.push_back(s);
        }
    }
    // Fonts 83 to 86: the fixture's font.
    for (int f = 83; f <= 86; ++f) {
        GfxwEntry font = es[GG_FONT];
        font.name = "HUD_FONT_" + std::to_string(f);
        put(es, size_t(f), font);
    }
    // Object pictures 223 + p for the prototypes the suites hover.
    for (int p : {100, 101, 341, 342, 19, 20, 21})
        put(es, size_t(223 + p), entry("OBJ_" + std::to_string(p), 1, {solid(16, 16, HPG_PICTURE)}, 16, 16));
    // Five numbers get a picture: 1104 to 1107 and 1123.
    for (int b = 0; b < 88; ++b)
        if (b == 41 || b == 42 || b == 43 || b == 44 || b == 60)
            put(es, size_t(1063 + b), entry("GEB_" + std::to_string(b), 1, {solid(16, 16, HPG_PICTURE)}, 16, 16));
    put(es, 1314, entry("AP_ICON", 5, {solid(10, 10, {200, 200, 0})}, 10, 10));
    // The panel styles: 1332 with its three regions and its strip at + 3.
    put(es, 1332, entry("PANEL_A", 5, {panelShape(w, h)}, w, h));
    put(es, 1335, entry("PANEL_A_STRIP", 5, {solid(40, 20, {128, 64, 0})}, 40, 20));
    put(es, 1336, entry("PANEL_B", 5, {solid(8, 8, {9, 9, 9})}, 8, 8));
    put(es, 1340, entry("PANEL_C", 5, {solid(8, 8, {9, 9, 9})}, 8, 8));
    put(es, 1344, entry("PANEL_D", 5, {solid(8, 8, {9, 9, 9})}, 8, 8));
    put(es, 1348, entry("EXPAND", 8, {solid(24, 24, {100, 0, 100}), solid(24, 24, {0, 100, 100})}, 24, 24));
    {
        std::vector<std::vector<uint8_t>> needle, minute, hour;
        for (int f = 0; f < 48; ++f) {
            needle.push_back(solid(4, 4, {uint8_t(f * 5), 0, 200}));
            minute.push_back(solid(HPG_HAND_LONG, HPG_HAND_THIN, hpg_MinuteColour(f)));
            hour.push_back(solid(HPG_HAND_THIN, HPG_HAND_LONG, hpg_HourColour(f)));
        }
        put(es, 1361, entry("NEEDLE", 5, needle, 4, 4));
        put(es, 1409, entry("MINUTES", 5, minute, HPG_HAND_LONG, HPG_HAND_THIN));
        put(es, 1410, entry("HOURS", 5, hour, HPG_HAND_THIN, HPG_HAND_LONG));
    }
    put(es, 1411, entry("CORNER_A", 5, {solid(12, 12, {50, 50, 50})}, 12, 12));
    put(es, 1412, entry("CORNER_C", 5, {solid(12, 12, {60, 60, 60})}, 12, 12));
    put(es, 1413, entry("SIGN", 5, {solid(8, 8, {70, 70, 70})}, 8, 8));
    for (int c = 1434; c <= 1441; ++c)
        put(es, size_t(c), entry("CREST_" + std::to_string(c), 5, {solid(20, 20, {uint8_t(c - 1400), 0, 0})}, 20, 20));
    put(es, 1459, entry("CREST_NONE", 5, {solid(20, 20, {90, 90, 90}), solid(20, 20, {91, 91, 91})}, 20, 20));
    put(es, size_t(HPG_TOWN_CREST),
        entry(std::string("_STADTWAPPEN_") + HPG_CITY, 5, {solid(20, 20, {0, 90, 0}), solid(20, 20, {0, 91, 0})}, 20,
              20));
    // Ground plan markers 1550 + offset.
    for (int m = 0; m < 43; ++m)
        put(es, size_t(1550 + m), entry("MARKER_" + std::to_string(m), 5, {solid(6, 6, HPG_MARKER)}, 6, 6));
    for (int k = 0; k < 11; ++k)
        put(es, size_t(1897 + k), entry("HOTKEY_" + std::to_string(k), 5, {solid(24, 24, {0, 0, 90})}, 24, 24));
    // The highest number, so the finished list has 2010 entries.
    put(es, 2009, entry("CORNER_B", 5, {solid(12, 12, {40, 40, 40})}, 12, 12));
    return gfxw_Build(es);
}
