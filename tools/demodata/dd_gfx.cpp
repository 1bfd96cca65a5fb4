// The packed interface graphics file of the demo data set: plain shapes, banks and
// fonts drawn from the small glyph table, and grey placeholders between the entries
// the screens name.
#include "tools/demodata/dd_parts.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "tools/demodata/dd_generate.h"
#include "tools/demodata/dd_source.h"
#include "tools/textcomp/textcomp.h"
#include "tools/writers/gfxfile_writer.h"
#include "tools/writers/shape_writer.h"

namespace {

enum { GFX_MAX_ENTRIES = 2048 };

typedef std::map<char, std::vector<std::string>> Glyphs;

Glyphs readGlyphs(const std::string& dataDir)
{
    Glyphs g;
    for (DdLine l : dd_ReadSource(dataDir, "gfx/font.txt")) {
        l.only_keys({});
        if (!l.words.empty())
            l.words[0] = tc_ToCp1252(l.words[0]);  // the texts' code page
        if (l.words.size() != 6 || l.words[0].size() != 1)
            l.fail("expected: CHARACTER and five rows of three pixels");
        for (size_t i = 1; i < 6; i++)
            if (l.words[i].size() != 3 || l.words[i].find_first_not_of("01") != std::string::npos)
                l.fail("row '" + l.words[i] + "' is not three pixels of 0 and 1");
        if (g.count(l.words[0][0]))
            l.fail("glyph '" + l.words[0] + "' given twice");
        g[l.words[0][0]] = std::vector<std::string>(l.words.begin() + 1, l.words.end());
    }
    return g;
}

const uint8_t kKey[3] = {0, 0, 0};

std::vector<uint8_t> blank(uint16_t w, uint16_t h)
{
    return shpw_Shape(w, std::vector<ShpwRow>(h, ShpwRow{ShpwRun{w, {}}}));
}

// Glyphs 0-254 of height h (a bank holds at most 255 shapes): the 3 x 5 designs
// scaled, one blank column after each; dot > 0 makes a design pixel that many pixels
// wide (a narrower font of the same height), else as wide as it is high.
std::vector<uint8_t> font(const Glyphs& glyphs, int h, int dot, uint8_t r, uint8_t g, uint8_t b)
{
    const int s = std::max(1, h / 6);
    const int sx = dot > 0 ? dot : s;
    const uint16_t w = static_cast<uint16_t>(3 * sx + 1);
    std::vector<std::vector<uint8_t>> shapes;
    for (int c = 0; c < 255; c++) {
        // Character 17 is the money sign, drawn as the glyph of "~"; character 22 is the
        // percent sign that a text's "%%" becomes, drawn as the glyph of "%".
        const char stand = c == 17 ? '~' : c == 22 ? '%' : 0;
        if (c <= 32 && !(stand && glyphs.count(stand))) {
            shapes.push_back(blank(c == 32 ? static_cast<uint16_t>(2 * sx + 1) : 1, static_cast<uint16_t>(h)));
            continue;
        }
        // Small letters (also the accented ones of the code page) take the capital's glyph.
        const bool small = (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
        char key = static_cast<char>(stand ? stand : small ? c - 32 : c);
        auto it = glyphs.find(key);
        static const std::vector<std::string> box = {"000", "111", "101", "111", "000"};
        const std::vector<std::string>& rows = it == glyphs.end() ? box : it->second;
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3, 0);
        const int top = h - 5 * s - (h >= 10 ? s : 0);
        for (int y = 0; y < 5 * s; y++)
            for (int x = 0; x < 3 * sx; x++)
                if (rows[y / s][x / sx] == '1' && top + y >= 0 && top + y < h) {
                    uint8_t* p = &px[(static_cast<size_t>(top + y) * w + x) * 3];
                    p[0] = r, p[1] = g, p[2] = b;
                }
        shapes.push_back(shpw_FromPixels(w, static_cast<uint16_t>(h), px, kKey));
    }
    return shpw_Bank(shapes, "font");
}

// A frame of the colour, border pixels wide, its inside left clear (the screen behind
// shows through).
std::vector<uint8_t> frame(uint16_t w, uint16_t h, uint16_t border, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<ShpwRow> rows(h);
    for (int y = 0; y < h; y++) {
        auto pixels = [&](int n) {
            std::vector<uint8_t> px;
            for (int i = 0; i < n; i++)
                px.insert(px.end(), {r, g, b});
            return px;
        };
        if (y < border || y >= h - border)
            rows[size_t(y)].push_back(ShpwRun{0, pixels(w)});
        else
            rows[size_t(y)] = {ShpwRun{0, pixels(border)}, ShpwRun{uint32_t(w - 2 * border), pixels(border)}};
    }
    return shpw_Shape(w, rows);
}

// The mouse pointer: an arrow of the colour with a dark outline, its tip at the
// top left corner; the rest of the 12 x 16 shape is clear.
std::vector<uint8_t> arrow(uint8_t r, uint8_t g, uint8_t b)
{
    static const char* const kRows[16] = {
        "B...........", "BB..........", "BWB.........", "BWWB........", "BWWWB.......", "BWWWWB......",
        "BWWWWWB.....", "BWWWWWWB....", "BWWWWWWWB...", "BWWWWWWWWB..", "BWWWWWBBBBB.", "BWWBWWB.....",
        "BWB.BWWB....", "BB..BWWB....", "B....BWWB...", ".....BBBB...",
    };
    std::vector<uint8_t> px;
    for (const char* row : kRows)
        for (const char* c = row; *c; ++c) {
            if (*c == 'W')
                px.insert(px.end(), {r, g, b});
            else if (*c == 'B')
                px.insert(px.end(), {20, 14, 8});
            else
                px.insert(px.end(), {kKey[0], kKey[1], kKey[2]});
        }
    return shpw_FromPixels(12, 16, px, kKey);
}

// A plain shape of the colour with a label in dark glyphs, centred, broken at blanks
// into as many lines as the width needs; twice the glyph size where it fits.
std::vector<uint8_t> labelled(const Glyphs& glyphs, uint16_t w, uint16_t h, uint8_t r, uint8_t g, uint8_t b,
                              const std::string& label)
{
    std::vector<std::string> words, lines;
    for (size_t p = 0; p <= label.size();) {
        const size_t e = std::min(label.find(' ', p), label.size());
        if (e > p)
            words.push_back(label.substr(p, e - p));
        p = e + 1;
    }
    auto layout = [&](int s) {
        lines.clear();
        // n glyphs take 4 s n - s pixels: the last one has no gap after it.
        const size_t room = size_t(std::max(1, (w - 4 + s) / (4 * s)));
        for (const std::string& word : words)
            if (!lines.empty() && lines.back().size() + 1 + word.size() <= room)
                lines.back() += " " + word;
            else
                lines.push_back(word);
        size_t widest = 0;
        for (const std::string& l : lines)
            widest = std::max(widest, l.size());
        return widest <= room && int(lines.size()) * 6 * s <= h - 2;
    };
    const int s = layout(2) ? 2 : (layout(1), 1);
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; i++)
        px.insert(px.end(), {r, g, b});
    const int top = (h - int(lines.size()) * 6 * s + s) / 2;
    for (size_t li = 0; li < lines.size(); li++) {
        const std::string& line = lines[li];
        const int left = (w - int(line.size()) * 4 * s + s) / 2;
        for (size_t ci = 0; ci < line.size(); ci++) {
            const int c = static_cast<unsigned char>(line[ci]);
            const bool small = (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
            const auto it = glyphs.find(static_cast<char>(small ? c - 32 : c));
            if (it == glyphs.end())
                continue;
            for (int y = 0; y < 5 * s; y++)
                for (int x = 0; x < 3 * s; x++) {
                    const int px_x = left + int(ci) * 4 * s + x, px_y = top + int(li) * 6 * s + y;
                    if (it->second[size_t(y / s)][size_t(x / s)] != '1' || px_x < 0 || px_x >= w || px_y < 0 ||
                        px_y >= h)
                        continue;
                    uint8_t* p = &px[(size_t(px_y) * w + size_t(px_x)) * 3];
                    p[0] = 30, p[1] = 20, p[2] = 10;
                }
        }
    }
    return shpw_FromPixels(w, h, px, kKey);
}

// A check box: a dark frame two pixels wide around a light well with a darker rim at
// its top and left (sunk into the parchment). The engine lights a set box (it draws it
// brighter), so the well's colour shows the state.
std::vector<uint8_t> checkBox(uint16_t w, uint16_t h, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> px;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const bool edge = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
            const bool rim = !edge && (x == 2 || y == 2);
            if (edge)
                px.insert(px.end(), {40, 28, 16});
            else if (rim)
                px.insert(px.end(), {uint8_t(r / 2), uint8_t(g / 2), uint8_t(b / 2)});
            else
                px.insert(px.end(), {r, g, b});
        }
    return shpw_FromPixels(w, h, px, kKey);
}

// A round token of the colour with a dark outline; the corners stay clear.
std::vector<uint8_t> disc(uint16_t w, uint16_t h, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> px;
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, rad = std::min(w, h) / 2.0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const double d = std::hypot(x - cx, y - cy);
            if (d > rad)
                px.insert(px.end(), {kKey[0], kKey[1], kKey[2]});
            else if (d > rad - 1.5)
                px.insert(px.end(), {40, 28, 16});
            else if (x - cx + y - cy < -rad / 2)
                px.insert(px.end(), {uint8_t(std::min(255, r + 50)), uint8_t(std::min(255, g + 50)),
                                     uint8_t(std::min(255, b + 50))});
            else
                px.insert(px.end(), {r, g, b});
        }
    return shpw_FromPixels(w, h, px, kKey);
}

uint8_t lighter(long c, int i)
{
    return static_cast<uint8_t>(std::min<long>(255, c + 12 * i));
}

GfxwEntry placeholder(int n)
{
    GfxwEntry e;
    e.name = "_BILD_" + std::to_string(n);
    e.type = 1;
    e.width = e.height = 4;
    e.data = shpw_Bank({shpw_Solid(4, 4, 128, 128, 128)}, e.name);
    return e;
}

} // namespace

void dd_WriteGfx(const std::string& dataDir, const std::string& outDir)
{
    const Glyphs glyphs = readGlyphs(dataDir);
    std::map<long, GfxwEntry> entries;
    long count = -1;
    for (const DdLine& l : dd_ReadSource(dataDir, "gfx/interface.txt")) {
        const std::string& op = l.words.at(0);
        if (op == "count") {
            l.only_keys({});
            if (l.words.size() != 2)
                l.fail("expected: count N");
            count = l.number_at(1, 1, GFX_MAX_ENTRIES);
            continue;
        }
        if (op != "entry")
            l.fail("unknown command '" + op + "'");
        if (count < 0)
            l.fail("entry before the count");
        l.only_keys({"flags", "frame", "arrow", "label", "clear_top", "check", "disc"});
        if (l.words.size() != 10)
            l.fail("expected: entry NUMBER NAME TYPE SHAPES WIDTH HEIGHT R G B");
        long n = l.number_at(1, 0, count - 1);
        if (entries.count(n))
            l.fail("entry " + std::to_string(n) + " given twice");
        GfxwEntry e;
        e.name = l.words[2];
        if (e.name.empty() || e.name.size() > 47)
            l.fail("name '" + e.name + "' must have 1 to 47 characters");
        e.type = static_cast<int32_t>(l.number_at(3, 1, 17));
        e.flags = static_cast<uint32_t>(l.key("flags", 0, 0, 3));
        long shapes = l.number_at(4, 0, 256);
        long w = l.number_at(5, 0, 1024), h = l.number_at(6, 1, 1024);
        long r = l.number_at(7, 0, 255), g = l.number_at(8, 0, 255), b = l.number_at(9, 0, 255);
        if (e.type == 7) {
            e.data = font(glyphs, static_cast<int>(h), static_cast<int>(w), uint8_t(r), uint8_t(g), uint8_t(b));
            e.height = static_cast<int16_t>(h);
        } else {
            if (shapes < 1 || w < 1)
                l.fail("a picture needs at least one shape of width 1");
            const long border = l.key("frame", 0, 0, std::min(w, h) / 2);
            const bool pointer = l.key("arrow", 0, 0, 1) != 0;
            const bool box = l.key("check", 0, 0, 1) != 0;
            const bool round = l.key("disc", 0, 0, 1) != 0;
            if ((box || round) && (w < 6 || h < 6))
                l.fail("a check box or a disc needs at least 6 x 6 pixels");
            if (pointer && (w != 12 || h != 16))
                l.fail("an arrow is 12 x 16 pixels");
            const auto labelKey = l.keys.find("label");
            const std::string label = labelKey == l.keys.end() ? "" : tc_ToCp1252(labelKey->second);
            std::vector<std::vector<uint8_t>> s;
            for (int i = 0; i < shapes; i++)
                s.push_back(!label.empty() ? labelled(glyphs, uint16_t(w), uint16_t(h), lighter(r, i), lighter(g, i),
                                                      lighter(b, i), label)
                            : pointer ? arrow(uint8_t(r), uint8_t(g), uint8_t(b))
                            : box     ? checkBox(uint16_t(w), uint16_t(h), lighter(r, i), lighter(g, i), lighter(b, i))
                            : round   ? disc(uint16_t(w), uint16_t(h), lighter(r, i), lighter(g, i), lighter(b, i))
                            : border ? frame(uint16_t(w), uint16_t(h), uint16_t(border), lighter(r, i), lighter(g, i),
                                           lighter(b, i))
                                   : shpw_Solid(uint16_t(w), uint16_t(h), lighter(r, i), lighter(g, i), lighter(b, i)));
            // A picture under a line of text (the town's crest under its name) leaves its
            // top rows clear.
            if (const long clear = l.key("clear_top", 0, 0, h - 1)) {
                if (label.empty() && !pointer && !border && !box && !round)
                    for (int i = 0; i < shapes; i++) {
                        std::vector<uint8_t> px;
                        for (long y = 0; y < h; y++)
                            for (long x = 0; x < w; x++)
                                if (y < clear)
                                    px.insert(px.end(), {kKey[0], kKey[1], kKey[2]});
                                else
                                    px.insert(px.end(), {lighter(r, i), lighter(g, i), lighter(b, i)});
                        s[size_t(i)] = shpw_FromPixels(uint16_t(w), uint16_t(h), px, kKey);
                    }
                else
                    l.fail("clear_top is for plain pictures");
            }
            e.data = shpw_Bank(s, e.name);
            e.width = static_cast<int16_t>(w);
            e.height = static_cast<int16_t>(h);
        }
        entries[n] = std::move(e);
    }
    if (count < 0)
        throw DdError("gfx/interface.txt:0: no count");
    std::vector<GfxwEntry> all;
    for (long n = 0; n < count; n++)
        all.push_back(entries.count(n) ? entries[n] : placeholder(static_cast<int>(n)));
    dd_WriteFile(outDir, "gfx/zelme_add_on_" DD_LANGUAGE ".gfx", gfxw_Build(all));

    // The head icon names: 128-byte records, read from the graphics path's root.
    std::string names;
    for (const DdLine& l : dd_ReadSource(dataDir, "gfx/character_names.txt")) {
        l.only_keys({});
        if (l.words.size() != 1 || l.words[0].size() > 47)
            l.fail("expected one file name of at most 47 characters");
        std::string rec = l.words[0];
        rec.resize(128, '\0');
        names += rec;
    }
    dd_WriteFile(outDir, "Character_Names.dat", names);
}
