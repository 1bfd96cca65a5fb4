/*
 * Generates small graphics files for GUI tests out of flat-coloured shapes, so a test can tell
 * from a pixel's colour which piece was drawn. Shapes are packed into banks, banks are wrapped in
 * entries, and gfxw_Build turns the entry list into bytes. The list starts with a common base, and
 * the larger variants pad it with fillers until an entry lands on the index its GG_ constant
 * names. Glyph sizes and colours come from the public gg_ functions, which tests can also ask for
 * the expected values.
 */
#include "tests/support/gui_gfx.h"

#include <cstring>

#include "tests/support/gfxfile_writer.h"
#include "tests/support/shape_writer.h"

namespace {

bool hasGlyph(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '%' ||
           c == '.';
}

// A shape of w x h with blank columns before its ink.
std::vector<uint8_t> inked(uint16_t w, uint16_t h, uint16_t left, GgColour c) {
    std::vector<ShpwRow> rows(h);
    for (ShpwRow& row : rows) {
        // Each row is a single run: left skipped columns, then w - left pixels of ink. A shape 4
        // wide with left 1 has three inked columns.
        ShpwRun run{left, {}};
        for (int i = left; i < w; i++) run.rgb.insert(run.rgb.end(), {c.r, c.g, c.b});
        row.push_back(run);
    }
    return shpw_Shape(w, rows, left, 0);
}

std::vector<uint8_t> solid(uint16_t w, uint16_t h, GgColour c) { return shpw_Solid(w, h, c.r, c.g, c.b); }

// Banks stay uncompressed (hint 2), so colours come back as drawn.
std::vector<uint8_t> bank(const std::vector<std::vector<uint8_t>>& shapes, const char* name) {
    return shpw_Bank(shapes, name, 2, 2);
}

std::vector<uint8_t> font(int32_t f) {
    std::vector<std::vector<uint8_t>> glyphs;
    // One shape is made per code from 0 to 127, so a character's code is also its shape index in
    // the bank.
    for (int c = 0; c < 128; c++) {
        GgGlyph g = gg_Glyph(f, (unsigned char)c);
        // Characters without a glyph still need a shape, or all later ones would shift; they get
        // one blank pixel, matching the width 1 from gg_Glyph.
        if (!hasGlyph((unsigned char)c)) glyphs.push_back(shpw_Shape(1, std::vector<ShpwRow>(1, ShpwRow{ShpwRun{1, {}}})));
        else glyphs.push_back(inked((uint16_t)g.width, (uint16_t)gg_LineHeight(f), (uint16_t)g.left, gg_FontColour(f)));
    }
    return bank(glyphs, "font");
}

GfxwEntry entry(const char* name, int32_t type, std::vector<uint8_t> data, int16_t w, int16_t h) {
    GfxwEntry e;
    e.name = name;
    e.type = type;
    e.data = std::move(data);
    e.width = w;
    e.height = h;
    return e;
}

// A sub-entry carries no data of its own; parent is the index of the bank entry in the same list,
// so it must be set again when a bank is copied elsewhere.
GfxwEntry sub(const std::string& name, int32_t parent, int16_t w, int16_t h, int32_t type = 5) {
    GfxwEntry e;
    e.name = name;
    e.type = type;
    e.sub = true;
    e.parent = parent;
    e.width = w;
    e.height = h;
    return e;
}

} // namespace

// Widths vary with the code so that a wrong character or font shows up in measured text. 'B' is
// 66, and 66 % 4 is 2, which gives 5, or 6 in the wide font; the width includes the one blank
// column on the left.
GgGlyph gg_Glyph(int32_t f, unsigned char c) {
    if (c >= 128) return {0, 0};
    if (!hasGlyph(c)) return {1, 0};
    int32_t extra = f == GG_FONT_WIDE ? 1 : 0;
    return {3 + (int32_t)(c % 4) + extra, 1};
}

// These heights are repeated as the entry heights of the three fonts in baseEntries, so change
// both together.
int32_t gg_LineHeight(int32_t f) { return f == GG_FONT_SMALL ? 8 : f == GG_FONT_WIDE ? 12 : 10; }

GgColour gg_FontColour(int32_t f) {
    if (f == GG_FONT_SMALL) return {0, 255, 255};
    if (f == GG_FONT_WIDE) return {255, 128, 0};
    return {255, 255, 0};
}

// The colour depends on the piece index: 0 to 3 share red, a few single pieces have a colour of
// their own, and the rest are grey.
GgColour gg_BorderColour(int s) {
    if (s <= 3) return {255, 0, 0};
    if (s == 5) return {0, 0, 255};
    if (s == 8) return {0, 255, 0};
    if (s == 11) return {255, 0, 255};
    if (s == 13) return {0, 255, 255};
    if (s == 16) return {255, 255, 255};
    return {128, 128, 128};
}

// The red and blue groups follow the size groups in baseEntries: 0 to 3 are 20 x 20, and 4 to 7
// are 16 x 6.
GgColour gg_BigBorderColour(int s) {
    if (s <= 3) return {255, 0, 0};
    if (s <= 7) return {0, 0, 255};
    if (s == 8) return {0, 255, 0};
    if (s == 9) return {255, 255, 0};
    return {0, 255, 255};
}

namespace {

// Position matters here: the GG_ constants serve as indices into this list, both as parents and in
// lookups such as es[GG_SLIDER]. Inserting or moving an entry shifts all that follow it, so the
// constants must change with it.
std::vector<GfxwEntry> baseEntries() {
    std::vector<GfxwEntry> es;
    es.push_back(entry("_FONT", 7, font(GG_FONT), 0, 10));
    es.push_back(entry("_FONT_SMALL", 7, font(GG_FONT_SMALL), 0, 8));
    es.push_back(entry("_FONT_WIDE", 7, font(GG_FONT_WIDE), 0, 12));
    es.push_back(entry("_WIN_ICONS", 5,
                       bank({solid(8, 8, {255, 0, 0}), solid(8, 8, {0, 255, 0}), solid(8, 8, {0, 0, 255})}, "icons"), 8, 8));
    es.push_back(sub("_WIN_ICONS_1", GG_ICONS, 8, 8));
    es.push_back(sub("_WIN_ICONS_2", GG_ICONS, 8, 8));
    for (const char* name : {"_WIN_BORDER", "_WIN_BORDER_PERGA"}) {
        std::vector<std::vector<uint8_t>> pieces;
        for (int s = 0; s < 17; s++) pieces.push_back(solid(8, 8, gg_BorderColour(s)));
        es.push_back(entry(name, 5, bank(pieces, "border"), 8, 8));
    }
    std::vector<std::vector<uint8_t>> big;
    for (int s = 0; s < 14; s++) {
        uint16_t w = s <= 3 ? 20 : s <= 7 ? 16 : 6, h = s <= 3 ? 20 : s <= 7 ? 6 : 16;
        big.push_back(solid(w, h, gg_BigBorderColour(s)));
    }
    es.push_back(entry("BIGBORDER", 5, bank(big, "bigborder"), 20, 20));
    // Starts at 1 because the bank entry already has the size of piece 0. The sizes repeat the
    // choice made for the shapes above and must stay equal to it.
    for (int s = 1; s < 14; s++) {
        int16_t w = s <= 3 ? 20 : s <= 7 ? 16 : 6, h = s <= 3 ? 20 : s <= 7 ? 6 : 16;
        es.push_back(sub("BIGBORDER_" + std::to_string(s), GG_BIGBORDER, w, h));
    }
    es.push_back(entry("TILE", 1, bank({solid(16, 16, GG_TILE_COLOUR)}, "tile"), 16, 16));
    es.push_back(entry("BUTTON", 8, bank({solid(24, 24, GG_BUTTON_COLOUR), solid(24, 24, {0, 128, 128})}, "button"), 24, 24));
    es.push_back(sub("BUTTON_1", GG_BUTTON, 24, 24, 8));
    es.push_back(entry("TEXTBUTTON", 5,
                       bank({solid(6, 20, {255, 0, 0}), solid(6, 20, {0, 0, 255}), solid(10, 20, {0, 255, 0}),
                             solid(6, 20, {255, 128, 128}), solid(6, 20, {128, 128, 255}), solid(10, 20, {128, 255, 128})},
                            "textbutton"),
                       6, 20));
    es.push_back(entry("_MOUSE_CURSOR", 5, bank({solid(12, 16, GG_CURSOR_COLOUR)}, "cursor"), 12, 16));
    es.push_back(entry("ANIM", 4,
                       bank({solid(8, 8, {255, 0, 0}), solid(8, 8, {0, 255, 0}), solid(8, 8, {0, 0, 255}),
                             solid(8, 8, {255, 255, 0})},
                            "anim"),
                       8, 8));
    es.push_back(entry("PIC", 1, bank({solid(20, 20, {128, 128, 255})}, "pic"), 20, 20));
    std::vector<uint8_t> raw(16, 0);
    raw[12] = 30;
    raw[14] = 12;
    es.push_back(entry("RAW", 17, raw, 0, 0));
    es.push_back(entry("SYMBOL", 5, bank({solid(16, 16, {255, 128, 0})}, "symbol"), 16, 16));
    es.push_back(entry("_BUTTON_PULLDOWN", 5,
                       bank({solid(4, 12, {255, 0, 0}), solid(4, 12, {0, 0, 255}), solid(8, 12, GG_PULLDOWN_MIDDLE)},
                            "pulldown"),
                       4, 12));
    es.push_back(entry("_SLIDER_INPUT", 5,
                       bank({solid(16, 8, {255, 0, 0}), solid(16, 8, {0, 0, 255}), solid(16, 100, {0, 128, 0}),
                             solid(12, 8, {255, 255, 255})},
                            "sliderinput"),
                       16, 8));
    std::vector<std::vector<uint8_t>> extra;
    for (int s = 0; s < 9; s++) extra.push_back(solid(4, 10, {255, 255, 255}));
    es.push_back(entry("_EXTRA_SYMBOLS", 5, bank(extra, "extra"), 4, 10));
    for (int s = 1; s < 9; s++) es.push_back(sub("_EXTRA_SYMBOLS_" + std::to_string(s), GG_EXTRA, 4, 10));
    // Track pieces with a transparent middle, so that a coloured bar shows.
    std::vector<ShpwRow> trackRows(12, ShpwRow{ShpwRun{10, {}}});
    // Only the top and bottom rows get colour; rows 1 to 10 keep the ten skipped pixels.
    for (int r : {0, 11}) {
        ShpwRun run{0, {}};
        for (int i = 0; i < 10; i++) run.rgb.insert(run.rgb.end(), {GG_SLIDER_TRACK.r, GG_SLIDER_TRACK.g, GG_SLIDER_TRACK.b});
        trackRows[r] = ShpwRow{run};
    }
    es.push_back(entry("SLIDER", 5,
                       bank({solid(8, 12, GG_SLIDER_END), shpw_Shape(10, trackRows), solid(10, 12, GG_SLIDER_FILL),
                             solid(6, 16, GG_SLIDER_KNOB), solid(10, 12, GG_SLIDER_MARKER), solid(8, 12, {255, 0, 255}),
                             solid(8, 12, {255, 255, 255}), solid(8, 12, {255, 255, 255})},
                            "slider"),
                       8, 12));
    // Sub-entries 1 to 3 give the sizes of the bank's shapes 1 to 3: track, fill and knob. They
    // must directly follow the bank, since gg_BuildSpine finds them at GG_SLIDER + i.
    es.push_back(sub("SLIDER_1", GG_SLIDER, 10, 12));
    es.push_back(sub("SLIDER_2", GG_SLIDER, 10, 12));
    es.push_back(sub("SLIDER_3", GG_SLIDER, 6, 16));
    es.push_back(entry("_BUTTON_RED", 5,
                       bank({solid(6, 20, {255, 0, 0}), solid(6, 20, {0, 0, 255}), solid(10, 20, {0, 255, 0}),
                             solid(6, 20, {255, 128, 128}), solid(6, 20, {128, 128, 255}), solid(10, 20, {128, 255, 128})},
                            "buttonred"),
                       6, 20));
    return es;
}

// Small raw entries standing for graphics a suite never draws.
void fillTo(std::vector<GfxwEntry>& es, size_t n) {
    // Pads the list up to length n, so the next entry pushed gets index n. A list already that
    // long is left alone, so callers must go through their target indices in ascending order.
    std::vector<uint8_t> raw(16, 0);
    raw[12] = 1;
    raw[14] = 1;
    while (es.size() < n) es.push_back(entry(("FILL_" + std::to_string(es.size())).c_str(), 17, raw, 0, 0));
}

} // namespace

std::vector<uint8_t> gg_Build() { return gfxw_Build(baseEntries()); }

std::vector<uint8_t> gg_BuildSpine() {
    std::vector<GfxwEntry> es = baseEntries();
    // The slider bank again at 131, its sub-entries behind it.
    fillTo(es, GG_SPINE_SLIDER);
    // Taken as a copy, because a reference into es could dangle once push_back moves the storage.
    GfxwEntry slider = es[GG_SLIDER];
    es.push_back(slider);
    for (int i = 1; i <= 3; i++) {
        GfxwEntry s = es[GG_SLIDER + i];
        // Without the new parent the copied sub-entries would still point at the first slider
        // bank.
        s.parent = GG_SPINE_SLIDER;
        s.name = "SPINE_SLIDER_" + std::to_string(i);
        es.push_back(s);
    }
    // Toggle buttons of the message categories, each named after its text label.
    fillTo(es, GG_SPINE_TOGGLES);
    for (int i = 0; i < 9; i++)
        es.push_back(entry(("_MSG_CATEGORY_" + std::to_string(i + 1)).c_str(), 8,
                           bank({solid(24, 24, GG_BUTTON_COLOUR), solid(24, 24, {0, 128, 128})}, "toggle"), 24, 24));
    // Each backdrop is placed by its own padding, so the gap before it may change with the
    // constants as long as their order holds.
    fillTo(es, GG_SPINE_BACKDROP_A);
    es.push_back(entry("BACKDROP_A", 1, bank({solid(32, 32, GG_BACKDROP_A)}, "backdropa"), 32, 32));
    fillTo(es, GG_SPINE_BACKDROP_B);
    es.push_back(entry("BACKDROP_B", 1, bank({solid(32, 32, GG_BACKDROP_B)}, "backdropb"), 32, 32));
    return gfxw_Build(es);
}

// The caller gets its own list and can alter or extend it before passing it to gfxw_Build.
std::vector<GfxwEntry> gg_BaseEntries() { return baseEntries(); }

std::vector<uint8_t> gg_BuildEventIcons() {
    std::vector<GfxwEntry> es = baseEntries();
    fillTo(es, GG_EVENT_ICONS);
    // The last index is included, and i matches the entry's position in the list because the
    // padding stopped at GG_EVENT_ICONS.
    for (int i = GG_EVENT_ICONS; i <= GG_EVENT_ICONS_LAST; i++)
        es.push_back(entry(("_EVENT_ICON_" + std::to_string(i)).c_str(), 8,
                           bank({solid(24, 24, GG_BUTTON_COLOUR), solid(24, 24, {0, 128, 128})}, "toggle"), 24, 24));
    return gfxw_Build(es);
}

std::vector<uint8_t> gg_BuildRoomPanel() {
    std::vector<GfxwEntry> es = baseEntries();
    fillTo(es, GG_ROOM_PICTURES);
    for (int i = 0; i < 5; i++)
        es.push_back(entry(("ROOM_" + std::to_string(i)).c_str(), 1, bank({solid(46, 46, GG_ROOM_COLOUR)}, "room"),
                           46, 46));
    fillTo(es, GG_ROOM_NOT_POSSIBLE);
    es.push_back(entry("ROOM_NOT_POSSIBLE", 1, bank({solid(46, 46, GG_ROOM_NOT_POSSIBLE_COLOUR)}, "notpossible"),
                       46, 46));
    // Pushed without padding, so it sits at GG_ROOM_NOT_POSSIBLE + 1; the three frames below
    // likewise take consecutive indices from GG_ROOM_FRAME_BUILT.
    es.push_back(entry("ROOM_IN_WORK", 1, bank({solid(46, 6, GG_ROOM_IN_WORK_COLOUR)}, "inwork"), 46, 6));
    fillTo(es, GG_ROOM_FRAME_BUILT);
    es.push_back(entry("FRAME_BUILT", 1, bank({solid(54, 54, GG_FRAME_BUILT)}, "built"), 54, 54));
    es.push_back(entry("FRAME_BUILDABLE", 1, bank({solid(54, 54, GG_FRAME_BUILDABLE)}, "buildable"), 54, 54));
    es.push_back(entry("FRAME_NOT_POSSIBLE", 1, bank({solid(54, 54, GG_FRAME_NOT_POSSIBLE)}, "notpossible"), 54, 54));
    fillTo(es, GG_ROUTE_MARKERS);
    // The red channel tells the markers apart: marker 0 has 0, marker 3 has 96 and marker 7 has
    // 224, which still fits a byte.
    for (int i = 0; i < 8; i++)
        es.push_back(entry(("ROUTE_MARKER_" + std::to_string(i)).c_str(), 1,
                           bank({solid(64, 64, {uint8_t(32 * i), 255, 255})}, "marker"), 64, 64));
    return gfxw_Build(es);
}
