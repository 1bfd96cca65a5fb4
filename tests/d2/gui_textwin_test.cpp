// Text windows: line codes (A, N, Y), justification and its remainders,
// colours (FF), tabs, buttons made once and aligned, flow around objects,
// breaks at "-" and "~", text items and icons from the slots, and the
// bounds of words, lines, slots and the text buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/d2/form_env.h"
#include "tests/support/gui_gfx.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_textwin.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/plyshp_quad.h"

namespace {

struct Glyph { int x, y; uint32_t tint; };

class D2TextWindow : public D2FormEnv {
protected:
    void SetUp() override {
        D2FormEnv::SetUp();
        d2_Measuring = 0;
    }
    int32_t open(int w, const char* text, uint32_t flags = 0) {
        int32_t win = d2_CreateWindow(20, 20, w, 300, D2W_TEXT | flags);
        EXPECT_GE(win, 0);
        std::snprintf(d2_Windows[win].text, D2_WIN_TEXT, "%s", text);
        return win;
    }
    // Lays the window out and returns the glyphs drawn, in order.
    std::vector<Glyph> layout(int32_t win) {
        plyshp_QueueLength = 0;
        d2_LayoutWindowText(d2_State.screen, win);
        std::vector<Glyph> g;
        for (int i = 0; i < plyshp_QueueLength; i++) g.push_back({d2t_QuadBox(i).left, d2t_QuadBox(i).top, d2t_QuadTint(i)});
        return g;
    }
    static int width(const char* word) { return d2_TextWidth(word, GG_FONT); }
};

constexpr int LEFT = 24, TOP = 24, LH = 10, SPACE = 8;

TEST_F(D2TextWindow, LineEndsMoveDownByTheirHeights) {
    struct { const char* text; int dy; } cases[] = {
        {"One$ATwo", LH}, {"One%ATwo", LH}, {"One$3ATwo", 3 * LH}, {"One$NTwo", LH * 3 / 2}, {"One$YTwo", LH / 2},
    };
    for (auto c : cases) {
        int32_t win = open(300, c.text);
        auto g = layout(win);
        ASSERT_EQ(g.size(), 6u) << c.text;
        EXPECT_EQ(g[3].y - g[0].y, c.dy) << c.text;
        EXPECT_EQ(g[3].x, g[0].x) << c.text << ": back to the left edge";
        d2_DeleteWindow(win);
    }
}

TEST_F(D2TextWindow, AfterATextButtonTheLineFeedIsTheButtonsHeightPlusSeven) {
    int32_t win = open(300, "Go $ia[Ok]$AAfter");
    auto g = layout(win);
    ASSERT_EQ(g.size(), 7u);
    EXPECT_EQ(g[2].y - g[0].y, 20 + 7);
    EXPECT_STREQ(d2_Windows[win].text, "Go $ia$AAfter") << "the label left the text";
    int32_t button = d2_Windows[win].values[0];
    ASSERT_GE(button, 0);
    EXPECT_EQ(d2_Objects[button].type, D2T_TEXTBUTTON);
    EXPECT_STREQ(d2_Objects[button].label, "Ok");
    EXPECT_EQ(d2_Objects[button].graphic, GG_BUTTON_RED);
    EXPECT_EQ(d2_Objects[button].w, 128) << "aligned: at least 128";
    EXPECT_EQ(d2_Objects[button].x, 20 + (300 - 128) / 2) << "centred in the window";
    int count = d2_Windows[win].objectCount;
    layout(win);
    layout(win);
    EXPECT_EQ(d2_Windows[win].objectCount, count) << "a second layout makes no second button";
    EXPECT_EQ(d2_Windows[win].values[0], button);
    // "in" answers 1.
    int32_t other = open(300, "$in[Yes]");
    layout(other);
    EXPECT_TRUE(d2_Objects[d2_Windows[other].values[0]].style & D2S_ANSWER1);
}

TEST_F(D2TextWindow, JustifiedLinesSpreadTheRemainderOverTheFirstGaps) {
    const char* words[] = {"abc", "de", "fgh", "ij", "klmno"};
    // A width that wraps the text and leaves a remainder on the first line.
    int32_t win = -1, first = 0, gap = 0, rem = 0, total = 0;
    for (int ww = 90; ww < 160 && win < 0; ww++) {
        int right = 20 + ww - 4, x = LEFT, n = 0;
        while (n < 5 && x + width(words[n]) <= right) x += SPACE + width(words[n++]);
        if (n < 3 || n >= 5) continue;
        int t = 0;
        for (int i = 0; i < n; i++) t += width(words[i]);
        int room = right - t - LEFT;
        if (room % (n - 1) == 0) continue;
        first = n;
        total = t;
        gap = room / (n - 1);
        rem = room % (n - 1);
        win = open(ww, "$Babc de fgh ij klmno");
    }
    ASSERT_GE(win, 0);
    (void)total;
    auto g = layout(win);
    size_t at = 0;
    int want = g[0].x;
    for (int i = 0; i < first; i++) {
        EXPECT_EQ(g[at].x, want) << "word " << words[i];
        // The glyphs advance by the measured width less its leading spacing.
        want += width(words[i]) - 2 + gap + (i < rem ? 1 : 0);
        at += std::strlen(words[i]);
    }
    // The last line is not justified: its words follow with the space width.
    int lastStart = (int)at;
    EXPECT_GT(g[lastStart].y, g[0].y);
    EXPECT_EQ(g[lastStart].x, g[0].x);
    if (5 - first > 1) { EXPECT_EQ(g[lastStart + std::strlen(words[first])].x, g[0].x + width(words[first]) - 2 + SPACE); }
}

TEST_F(D2TextWindow, ColourCodeFFColoursTheFollowingWords) {
    int32_t win = open(300, "ab $3FFcd ef $9FFgh");
    auto g = layout(win);
    ASSERT_EQ(g.size(), 8u);
    uint32_t normal = g[0].tint;
    EXPECT_EQ(g[2].tint, 0xFFFF00u) << "yellow";
    EXPECT_EQ(g[5].tint, 0xFFFF00u);
    EXPECT_EQ(g[6].tint, normal) << "digit 9 ends the colour";
    // A line end clears the colour too.
    int32_t other = open(300, "$1FFab$Acd");
    g = layout(other);
    EXPECT_EQ(g[0].tint, 0x00DC00u);
    EXPECT_EQ(g[2].tint, normal);
}

TEST_F(D2TextWindow, TabsAndIndents) {
    int mW = width("M") - 2;
    int32_t win = open(300, "a$2Tb");
    auto g = layout(win);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[1].x - g[0].x, 3 * 2 * mW);
    int32_t ind = open(300, "$2>x");
    g = layout(ind);
    EXPECT_EQ(g[0].x - (20 + 4 + 2 * 2 * mW), g[0].x - LEFT - 4 * mW);
    int32_t plain = open(300, "x");
    auto p = layout(plain);
    EXPECT_EQ(g[0].x - p[0].x, 4 * mW);
}

TEST_F(D2TextWindow, WordsFlowAroundObjects) {
    int32_t win = open(300, "aaa bbb ccc");
    int32_t pic = d2_WinAddShape(30, 4, GG_PIC, win);  // 20 x 20 on the first line, from x 50
    ASSERT_GE(pic, 0);
    auto g = layout(win);
    ASSERT_EQ(g.size(), 9u);
    EXPECT_EQ(g[0].y, g[3].y);
    int picRight = d2_Objects[pic].x + d2_Objects[pic].w;
    EXPECT_GE(g[3].x, picRight + 6) << "bbb passes the picture";
    EXPECT_LT(g[0].x, d2_Objects[pic].x);
}

TEST_F(D2TextWindow, BreaksAtHyphenAndTilde) {
    // A narrow window: the long word must break at its last fitting break.
    int32_t win = open(60, "xy abcd-efgh-ijkl");
    auto g = layout(win);
    // Glyphs: x y | a b c d - e f g h - i j k l ; find where the line changes.
    size_t second = 0;
    while (second < g.size() && g[second].y == g[0].y) second++;
    ASSERT_LT(second, g.size());
    EXPECT_EQ(g[second].x, g[0].x) << "the rest starts at the left edge";
    int onFirst = (int)second;
    EXPECT_TRUE(onFirst == 2 + 5 || onFirst == 2 + 10) << onFirst << " glyphs on the first line end at a \"-\"";
    // "~" breaks with a "-" shown and is not drawn itself.
    int32_t tilde = open(60, "abcdef~ghij");
    g = layout(tilde);
    ASSERT_EQ(g.size(), 7u + 4u) << "a b c d e f - | g h i j";
    EXPECT_EQ(g[6].y, g[0].y);
    EXPECT_GT(g[7].y, g[0].y);
    // A word ending in "~" is drawn with no gap before the next.
    int32_t glue = open(300, "ab~ cd");
    g = layout(glue);
    ASSERT_EQ(g.size(), 4u);
    int32_t spaced = open(300, "ab cd");
    auto s = layout(spaced);
    EXPECT_EQ(s[2].x - g[2].x, SPACE);
}

TEST_F(D2TextWindow, TextItemsAndIconsFromTheSlots) {
    setLabel(0, "L0", "first");
    setLabel(1, "L1", "second");
    int32_t win = open(300, "A %l B $2mt C $m D %t E");
    d2_SetWindowValueText(win, 0, "inserted");
    d2_SetWindowValue(win, 1, 0);   // choice labels 0..1, current 1
    d2_SetWindowValue(win, 2, 1);
    d2_SetWindowValueLabel(win, 4, 0);
    layout(win);
    D2Window& w = d2_Windows[win];
    EXPECT_NE(std::strstr(w.text, "%linserted B"), nullptr) << w.text;
    EXPECT_NE(std::strstr(w.text, "$2mtsecond C"), nullptr) << w.text;
    EXPECT_EQ(w.values[0], -1);
    int32_t choice = w.values[2];
    D2InputIcon* ic = d2_IconOf(choice);
    ASSERT_NE(ic, nullptr);
    EXPECT_EQ(ic->flags, (uint32_t)D2I_CHOICE);
    EXPECT_EQ(ic->choiceCurrent, 1);
    EXPECT_EQ(ic->choiceCount, 2);
    D2InputIcon* number = d2_IconOf(w.values[3]);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->flags, (uint32_t)(D2I_NUMBER | D2I_STEPPED));
    int32_t textIcons = 0;
    for (int i = 0; i < w.objectCount; i++)
        if (D2InputIcon* t = d2_IconOf(w.objects[i]); t && (t->flags & D2I_TEXT)) {
            textIcons++;
            EXPECT_STREQ(t->text, "first") << "a label slot";
        }
    EXPECT_EQ(textIcons, 1);
    int count = w.objectCount;
    layout(win);
    EXPECT_EQ(w.objectCount, count) << "a second layout makes nothing new";
    // The choice moves on: its piece of the text is replaced, the text behind it moves.
    d2_SetInputIconLabel(ic->number, 0);
    EXPECT_NE(std::strstr(w.text, "$2mtfirst C"), nullptr) << w.text;
    // The text item's piece likewise.
    int32_t item = -1;
    for (int i = 0; i < w.objectCount; i++)
        if (d2_Objects[w.objects[i]].type == D2T_TEXTITEM) item = w.objects[i];
    ASSERT_GE(item, 0);
    EXPECT_TRUE(d2_Objects[item].outOfFlow);
    d2_SetTextItem(item, "x");
    EXPECT_NE(std::strstr(w.text, "%lx B $2mtfirst C"), nullptr) << w.text;
}

TEST_F(D2TextWindow, BoundsOfWordsLinesSlotsAndTheBuffer) {
    // 40 words on one wide line: none is lost.
    std::string many;
    for (int i = 0; i < 40; i++) many += "ab ";
    int32_t wide = d2_CreateWindow(0, 0, 630, 100, D2W_TEXT);
    std::snprintf(d2_Windows[wide].text, D2_WIN_TEXT, "%s", many.c_str());
    auto g = layout(wide);
    EXPECT_EQ(g.size(), 80u);
    // A word of 400 characters, 300 lines, 70 slot codes, an open "[".
    std::string text(400, 'a');
    for (int i = 0; i < 300; i++) text += "$Ax";
    for (int i = 0; i < 70; i++) text += " $ib %l";
    int32_t win = open(200, text.c_str());
    layout(win);
    EXPECT_LE(d2_Windows[win].lineCount, 127);
    int32_t open1 = open(200, "$ia[never closed");
    layout(open1);
    EXPECT_STREQ(d2_Objects[d2_Windows[open1].values[0]].label, "never closed");
    EXPECT_STREQ(d2_Windows[open1].text, "$ia");
    // Inserts are cut at the end of the buffer.
    int32_t full = open(200, "");
    std::string big(D2_WIN_TEXT - 20, 'b');
    std::snprintf(d2_Windows[full].text, D2_WIN_TEXT, "%s%%l", big.c_str());
    d2_SetWindowValueText(full, 0, std::string(500, 'c').c_str());
    layout(full);
    EXPECT_EQ(std::strlen(d2_Windows[full].text), (size_t)D2_WIN_TEXT - 1);
}

} // namespace
