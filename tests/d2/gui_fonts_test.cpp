// Fonts: selection, text widths with spacing and kerning, one-line drawing,
// and box text with its breaks and alignment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/d2/gui_env.h"
#include "tests/support/gui_gfx.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_shape.h"

namespace {

class D2Fonts : public D2Gui {};

struct Drawn {
    char c;
    int x, y;
};

// The glyphs queued since the queue was emptied, in order.
std::vector<Drawn> glyphs() {
    std::vector<Drawn> out;
    for (int i = 0; i < plyshp_QueueLength; i++) {
        QuadBox b = d2t_QuadBox(i);
        out.push_back({(char)d2t_QuadShape(i, d2_Font.bank), b.left, b.top});
    }
    plyshp_QueueLength = 0;
    return out;
}

// Width by the rule: spacing, then advance + spacing per character but "~",
// the space width for a space, less the kerning after a non-space.
int32_t ruleWidth(const std::string& t, int32_t font, int32_t space) {
    int32_t w = 2;
    for (size_t i = 0; i < t.size(); i++) {
        unsigned char c = (unsigned char)t[i];
        if (c == '~') continue;
        w += gg_Glyph(font, c).width + 2;
        if (c == ' ') w += space;
        size_t p = i;
        while (p > 0 && t[p - 1] == '~') p--;
        if (i > 0 && p == i && t[i - 1] != ' ') w -= gg_Glyph(font, c).left;
        if (i > 0 && p != i && p > 0 && t[p - 1] != ' ') w -= gg_Glyph(font, c).left;
    }
    return w;
}

TEST_F(D2Fonts, SelectionAndSpaceWidths) {
    EXPECT_EQ(d2_SetFont(GG_PIC), nullptr) << "not a font";
    EXPECT_EQ(d2_Font.font, GG_FONT) << "unchanged";
    struct { int32_t font, line, space; } cases[] = {
        {GG_FONT, 10, 8}, {GG_FONT_SMALL, 8, 4}, {GG_FONT_WIDE, 12, 8}};
    for (auto c : cases) {
        ASSERT_NE(d2_SetFont(c.font), nullptr);
        EXPECT_EQ(d2_Font.lineHeight, c.line) << c.font;
        EXPECT_EQ(d2_Font.spaceWidth, c.space) << c.font;
        EXPECT_EQ(d2_Font.spacing, 2);
    }
    d2_ResetFont();
    EXPECT_EQ(d2_Font.font, GG_FONT);
    EXPECT_EQ(d2_Font.lineHeight, 24) << "the end of a frame sets 24";
}

TEST_F(D2Fonts, WidthCountsSpacingAndKerning) {
    EXPECT_EQ(d2_TextWidth("", GG_FONT), 2);
    EXPECT_EQ(d2_TextWidth(nullptr, GG_FONT), 2);
    // 'A' is 4 wide, 'b' 5, both with one blank column.
    EXPECT_EQ(d2_TextWidth("A", GG_FONT), 2 + 4 + 2);
    EXPECT_EQ(d2_TextWidth("Ab", GG_FONT), 2 + 6 + 7 - 1);
    struct { const char* text; int32_t font, space; } cases[] = {
        {"Hello", GG_FONT, 8}, {"A b", GG_FONT, 8}, {"A b", GG_FONT_SMALL, 4}, {"a~b~c", GG_FONT, 8},
        {"x-y z", GG_FONT_WIDE, 8}, {"~~", GG_FONT, 8}};
    for (auto c : cases) EXPECT_EQ(d2_TextWidth(c.text, c.font), ruleWidth(c.text, c.font, c.space)) << c.text;
}

TEST_F(D2Fonts, SimpleLineStepsByAdvancePlusSpacingMinusKerning) {
    d2_DrawTextSimple(100, 50, d2_State.screen, "Ab c", 0);
    std::vector<Drawn> g = glyphs();
    ASSERT_EQ(g.size(), 3u) << "the space is not drawn";
    EXPECT_EQ(g[0].c, 'A');
    EXPECT_EQ(g[0].x, 99) << "the kerning comes off before every glyph";
    EXPECT_EQ(g[0].y, 50);
    EXPECT_EQ(g[1].c, 'b');
    EXPECT_EQ(g[1].x, 99 + 4 + 2 - 1);
    EXPECT_EQ(g[2].c, 'c');
    EXPECT_EQ(g[2].x, 104 + 5 + 2 + 8 - 1) << "a space advances by the space width only";
    EXPECT_EQ(d2_Font.lastWidth, 118 + 6 + 2 - 100);
    EXPECT_EQ(d2_Font.lastHeight, 10);
    // Lit and grey glyphs are tinted.
    d2_DrawTextSimple(0, 0, nullptr, "A", D2F_LIT);
    EXPECT_EQ(d2t_QuadTint(0), 0xFFFFFFu);
    plyshp_QueueLength = 0;
    d2_DrawTextSimple(0, 0, nullptr, "A", D2F_GREY);
    EXPECT_EQ(d2t_QuadTint(0), 0x808080u);
    plyshp_QueueLength = 0;
    d2_DrawTextSimple(630, 0, nullptr, "AAAAAA", 0);
    EXPECT_EQ(plyshp_QueueLength, 2) << "drawing stops at the screen's right edge";
    plyshp_QueueLength = 0;
}

TEST_F(D2Fonts, BoxTextBreaksAtTildesAndAligns) {
    // A word ending in "~" ends its line although more would fit.
    d2_DrawText(10, 20, 300, 100, d2_State.screen, "Ab~ Cd", 0);
    std::vector<Drawn> g = glyphs();
    ASSERT_EQ(g.size(), 4u) << "the tilde is not drawn";
    EXPECT_EQ(g[0].y, 20);
    EXPECT_EQ(g[2].c, 'C');
    EXPECT_EQ(g[2].y, 30) << "a forced break";
    EXPECT_EQ(g[2].x, 10) << "no kerning before a word's first glyph";
    EXPECT_EQ(d2_Font.totalHeight, 20);

    // A long word breaks at the last "~" that still fits, shown as "-".
    // "AAAA~BBBB~CCCC": each glyph 6 (4 + 2) after the first less 1.
    d2_DrawText(0, 0, 60, 100, d2_State.screen, "AAAA~BBBB~CCCC", 0);
    g = glyphs();
    std::string line1, line2;
    for (const Drawn& d : g) (d.y == 0 ? line1 : line2) += d.c;
    EXPECT_EQ(line1, "AAAABBBB-");
    EXPECT_EQ(line2, "CCCC");
    EXPECT_EQ(d2_Font.totalHeight, 20);

    // Without a break point that fits, the last word moves to the next line;
    // a single over-long word stays whole.
    d2_DrawText(0, 0, 40, 100, nullptr, "AAAA BBBBBBBBBBBB", 0);
    EXPECT_EQ(d2_Font.totalHeight, 20);
    EXPECT_EQ(plyshp_QueueLength, 0) << "measuring draws nothing";

    // Alignment: the line "Ab" is 2 + 6 + 7 - 1 - 2 = 12 wide as drawn
    // words (no leading spacing).
    int32_t lw = 4 + 2 + 5 + 2 - 1;
    struct { uint32_t flags; int x; } al[] = {{0, 100}, {D2F_CENTRE, 100 + (80 - lw) / 2}, {D2F_RIGHT, 100 + 80 - lw}};
    for (auto a : al) {
        d2_DrawText(100, 0, 80, 20, d2_State.screen, "Ab", a.flags);
        g = glyphs();
        ASSERT_EQ(g.size(), 2u);
        EXPECT_EQ(g[0].x, a.x) << "flags " << a.flags;
        EXPECT_EQ(d2_Font.leftmost, a.x);
        EXPECT_EQ(d2_Font.rightExtent, a.x + lw - 100);
    }
}

TEST_F(D2Fonts, AnOnScreenBoxMovesTheText) {
    // "Abc" is 6 + 6 + 7 = 19 wide: moved to end at the right edge, and up
    // to end at the bottom.
    d2_DrawText(630, 475, 100, 10, d2_State.screen, "Abc", D2F_BOXONSCREEN);
    std::vector<Drawn> g = glyphs();
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].x, 640 - 19);
    EXPECT_EQ(g[0].y, 470);
    d2_DrawText(630, 475, 100, 10, d2_State.screen, "Abc", D2F_BOX);
    g = glyphs();
    EXPECT_EQ(g[0].x, 630) << "a plain box stays";
}

TEST_F(D2Fonts, BoxTextBoundsLinesAndWords) {
    // Twenty short words on a wide line: a full line of 16 is flushed.
    std::string twenty;
    for (int i = 0; i < 20; i++) twenty += "A ";
    d2_DrawText(0, 0, 600, 100, nullptr, twenty.c_str(), 0);
    EXPECT_EQ(d2_Font.totalHeight, 20);
    // A word of 200 characters is cut into pieces of 95 that wrap like words.
    std::string longWord(200, 'A');
    d2_DrawText(0, 0, 500, 100, d2_State.screen, longWord.c_str(), 0);
    EXPECT_EQ(d2_Font.totalHeight, 30);
    EXPECT_EQ(plyshp_QueueLength, 200) << "every character drawn once";
    plyshp_QueueLength = 0;
    d2_DrawText(0, 0, 500, 100, d2_State.screen, "", 0);
    EXPECT_EQ(d2_Font.totalHeight, 0);
}

} // namespace
