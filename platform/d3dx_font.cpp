// The debug font: a small built-in bitmap font (5 x 7 cells, lower case
// drawn as upper case), drawn as pre-transformed textured quads.
#include "platform/d3dx.h"

#include <cstring>
#include <vector>

namespace {
// Rows top to bottom, bit 4 the leftmost pixel.
struct Glyph { char c; uint8_t rows[7]; };
// Each number is one row of five pixels: 14 is 01110, the middle three, and 17 is 10001, the two
// edges. Lower case needs no entries because glyphRows folds it before searching.
const Glyph kGlyphs[] = {
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},   {'2', {14, 17, 1, 2, 4, 8, 31}},
    {'3', {30, 1, 1, 14, 1, 1, 30}},     {'4', {2, 6, 10, 18, 31, 2, 2}},  {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},    {'8', {14, 17, 17, 14, 17, 17, 14}},
    {'9', {14, 17, 17, 15, 1, 2, 12}},   {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
    {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {30, 17, 17, 17, 17, 17, 30}}, {'E', {31, 16, 16, 30, 16, 16, 31}},
    {'F', {31, 16, 16, 30, 16, 16, 16}}, {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'J', {7, 2, 2, 2, 2, 18, 12}},   {'K', {17, 18, 20, 24, 20, 18, 17}},
    {'L', {16, 16, 16, 16, 16, 16, 31}}, {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 25, 21, 19, 17, 17, 17}},
    {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}},
    {'R', {30, 17, 17, 30, 20, 18, 17}}, {'S', {15, 16, 16, 14, 1, 1, 30}}, {'T', {31, 4, 4, 4, 4, 4, 4}},
    {'U', {17, 17, 17, 17, 17, 17, 14}}, {'V', {17, 17, 17, 17, 17, 10, 4}}, {'W', {17, 17, 17, 21, 21, 21, 10}},
    {'X', {17, 17, 10, 4, 10, 17, 17}},  {'Y', {17, 17, 10, 4, 4, 4, 4}},  {'Z', {31, 1, 2, 4, 8, 16, 31}},
    {'.', {0, 0, 0, 0, 0, 12, 12}},      {',', {0, 0, 0, 0, 12, 4, 8}},    {':', {0, 12, 12, 0, 12, 12, 0}},
    {'-', {0, 0, 0, 31, 0, 0, 0}},       {'+', {0, 4, 4, 31, 4, 4, 0}},    {'=', {0, 0, 31, 0, 31, 0, 0}},
    {'/', {1, 1, 2, 4, 8, 16, 16}},      {'(', {2, 4, 8, 8, 8, 4, 2}},     {')', {8, 4, 2, 2, 2, 4, 8}},
    {'%', {24, 25, 2, 4, 8, 19, 3}},     {'!', {4, 4, 4, 4, 4, 0, 4}},     {'?', {14, 17, 1, 2, 4, 0, 4}},
    {'_', {0, 0, 0, 0, 0, 0, 31}},       {'#', {10, 10, 31, 10, 31, 10, 10}}, {'*', {0, 4, 21, 14, 21, 4, 0}},
    {'<', {2, 4, 8, 16, 8, 4, 2}},       {'>', {8, 4, 2, 1, 2, 4, 8}},     {'[', {14, 8, 8, 8, 8, 8, 14}},
    {']', {14, 2, 2, 2, 2, 2, 14}},      {'\'', {4, 4, 8, 0, 0, 0, 0}},    {'"', {10, 10, 0, 0, 0, 0, 0}},
};
// A cell is larger than its 5 x 7 glyph: column 5 and rows 0 and 8 stay blank, which separates
// neighbouring letters and lines. The whole atlas is 96 x 54 texels.
constexpr int kCellW = 6, kCellH = 9, kCols = 16; // atlas of 16 x 6 cells for 32..127
// Returns null for a character without a glyph, the space included; callers test for that.
const uint8_t* glyphRows(unsigned char c) {
    if (c >= 'a' && c <= 'z') c = (unsigned char)(c - 32);
    for (const Glyph& g : kGlyphs)
        if ((unsigned char)g.c == c) return g.rows;
    return nullptr;
}
// Shared by TextWidth and DrawText so that measured and drawn widths agree. A space moves 4 pixels
// and everything else 6, so "A B" is 16 wide.
int advance(unsigned char c) { return c == ' ' ? 4 : glyphRows(c) ? 6 : 6; }

// Field order and sizes must match the vertex format DrawText sets: position with rhw, diffuse
// colour, then one texture coordinate pair.
struct FontVertex { float x, y, z, rhw; uint32_t color; float u, v; };
} // namespace

// OnResetDevice builds the atlas here. If it fails, the destructor releases a texture that was
// already created. The device is stored without taking a reference, so it must outlive the font.
D8Result dx_CreateStockFont(D8Device* dev, DxFont** out) {
    if (out) *out = nullptr;
    if (!dev || !out) return D8ERR_INVALIDCALL;
    DxFont* f = new DxFont;
    f->dev_ = dev;
    if (d8_Failed(f->OnResetDevice())) {
        delete f;
        return D8ERR_OUTOFMEMORY;
    }
    *out = f;
    return D8_OK;
}

DxFont::~DxFont() {
    if (glyphs_) glyphs_->Release();
}

uint32_t DxFont::Release() {
    if (refs_ == 0) return 0;
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Keeps the atlas and just sets the flag; until OnResetDevice clears it, DrawText returns 0, even
// for DX_DT_CALCRECT.
D8Result DxFont::OnLostDevice() {
    lost_ = true;
    return D8_OK;
}

D8Result DxFont::OnResetDevice() {
    lost_ = false;
    if (glyphs_) return D8_OK;
    // The atlas is managed: it survives a reset.
    if (d8_Failed(dev_->CreateTexture(kCols * kCellW, 6 * kCellH, 1, 0, D8FMT_A8R8G8B8, D8POOL_MANAGED, &glyphs_)))
        return D8ERR_OUTOFMEMORY;
    D8LockedRect lr;
    if (d8_Failed(glyphs_->LockRect(0, &lr, nullptr, 0))) return D8ERR_OUTOFMEMORY;
    for (int c = 32; c < 128; c++) {
        const uint8_t* rows = glyphRows((unsigned char)c);
        if (!rows) continue;
        // Cells run left to right, 16 to a row: 'A' is 65, index 33, so column 1 of row 2, with
        // its corner at texel (6, 18).
        int cx = ((c - 32) % kCols) * kCellW, cy = ((c - 32) / kCols) * kCellH;
        // Mask 16 >> x walks from the leftmost bit to the right. Pitch counts bytes, hence the
        // byte pointer for the row step before the cast back to texels.
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < 5; x++)
                if (rows[y] & (16 >> x))
                    ((uint32_t*)((uint8_t*)lr.pBits + (size_t)(cy + 1 + y) * lr.Pitch))[cx + x] = 0xFFFFFFFFu;
    }
    glyphs_->UnlockRect(0);
    return D8_OK;
}

int32_t DxFont::TextWidth(const char* text, int32_t count) const {
    if (!text) return 0;
    int32_t n = count < 0 ? (int32_t)std::strlen(text) : count, w = 0;
    for (int32_t i = 0; i < n; i++) w += advance((unsigned char)text[i]);
    return w;
}

int32_t DxFont::DrawText(const char* text, int32_t count, D8Rect* rect, uint32_t format, uint32_t color) {
    if (!text || !rect || lost_ || !glyphs_) return 0;
    int32_t n = count < 0 ? (int32_t)std::strlen(text) : count;
    // Measures without drawing and without counting in draws_. "FPS 60" at left 10 is 5 x 6 + 4 =
    // 34 wide, so right becomes 44 and bottom becomes top + 9.
    if (format & DX_DT_CALCRECT) {
        rect->right = rect->left + TextWidth(text, n);
        rect->bottom = rect->top + kCellH;
        return kCellH;
    }
    draws_++;
    std::vector<FontVertex> v;
    // Half a pixel up and left: each pixel samples its texel's centre.
    float x = (float)rect->left - 0.5f, y = (float)rect->top - 0.5f;
    const float tw = (float)(kCols * kCellW), th = (float)(6 * kCellH);
    for (int32_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c == '\n') break;
        int a = advance(c);
        // Clipping drops whole characters from the right edge on; the bottom is not tested. The
        // extra pixel allows for the blank last column: with left 0 and right 11, the second
        // letter ends at 11.5 and is still drawn.
        if (!(format & DX_DT_NOCLIP) && x + a > rect->right + 1) break;
        if (c >= 'a' && c <= 'z') c = (unsigned char)(c - 32);
        // A character without a glyph adds no quad but still advances x, leaving a gap.
        if (c > 32 && c < 128 && glyphRows(c)) {
            // The row uses integer division, so it must come before the division by th. For 'A',
            // u0 is 6 / 96 and v0 is 18 / 54.
            float u0 = ((c - 32) % kCols) * kCellW / tw, v0 = ((c - 32) / kCols) * kCellH / th;
            float u1 = u0 + kCellW / tw, v1 = v0 + kCellH / th;
            FontVertex q[6] = {{x, y, 0, 1, color, u0, v0},           {x + kCellW, y, 0, 1, color, u1, v0},
                               {x, y + kCellH, 0, 1, color, u0, v1},  {x + kCellW, y, 0, 1, color, u1, v0},
                               {x + kCellW, y + kCellH, 0, 1, color, u1, v1}, {x, y + kCellH, 0, 1, color, u0, v1}};
            v.insert(v.end(), q, q + 6);
        }
        x += (float)a;
    }
    // Blank text leaves the device untouched but still reports one line of height.
    if (v.empty()) return kCellH;
    // Draw with states of its own and put the old ones back.
    uint32_t old[6];
    // The save and restore loops both walk this list, so a state added to the changes below must
    // be added here too, with the array sizes and loop bounds.
    const D8RenderState st[6] = {D8RS_AlphaBlend, D8RS_SrcBlend, D8RS_DestBlend, D8RS_DepthMode, D8RS_AlphaTest,
                                 D8RS_CullMode};
    for (int i = 0; i < 6; i++) dev_->GetRenderState(st[i], &old[i]);
    uint32_t oldFvf = dev_->GetVertexShader();
    // GetTexture hands over a reference, dropped only after the texture is bound again. With
    // nothing bound this stays null, and the restore empties the stage.
    D8Texture* oldTex = nullptr;
    dev_->GetTexture(0, &oldTex);
    uint32_t ops[4];
    dev_->GetTextureStageState(0, D8TSS_ColorOp, &ops[0]);
    dev_->GetTextureStageState(0, D8TSS_AlphaOp, &ops[1]);
    dev_->GetTextureStageState(0, D8TSS_MagFilter, &ops[2]);
    dev_->GetTextureStageState(0, D8TSS_MinFilter, &ops[3]);
    dev_->SetRenderState(D8RS_AlphaBlend, 1);
    dev_->SetRenderState(D8RS_SrcBlend, D8BLEND_SRCALPHA);
    dev_->SetRenderState(D8RS_DestBlend, D8BLEND_INVSRCALPHA);
    dev_->SetRenderState(D8RS_DepthMode, D8ZB_FALSE);
    dev_->SetRenderState(D8RS_AlphaTest, 0);
    dev_->SetRenderState(D8RS_CullMode, D8CULL_NONE);
    dev_->SetTexture(0, glyphs_);
    // The set texels are opaque white, so modulating gives the text exactly the vertex colour and
    // alpha.
    dev_->SetTextureStageState(0, D8TSS_ColorOp, D8TOP_MODULATE);
    dev_->SetTextureStageState(0, D8TSS_AlphaOp, D8TOP_MODULATE);
    // Point sampling goes with the half-pixel shift to copy texels one to one; linear filtering
    // could blend neighbours.
    dev_->SetTextureStageState(0, D8TSS_MagFilter, D8TEXF_POINT);
    dev_->SetTextureStageState(0, D8TSS_MinFilter, D8TEXF_POINT);
    dev_->SetVertexShader(D8FVF_XYZRHW | D8FVF_DIFFUSE | D8FVF_TEX1);
    dev_->DrawPrimitiveUP(D8PT_TRIANGLELIST, (uint32_t)v.size() / 3, v.data(), sizeof(FontVertex));
    for (int i = 0; i < 6; i++) dev_->SetRenderState(st[i], old[i]);
    dev_->SetTextureStageState(0, D8TSS_ColorOp, ops[0]);
    dev_->SetTextureStageState(0, D8TSS_AlphaOp, ops[1]);
    dev_->SetTextureStageState(0, D8TSS_MagFilter, ops[2]);
    dev_->SetTextureStageState(0, D8TSS_MinFilter, ops[3]);
    dev_->SetTexture(0, oldTex);
    if (oldTex) oldTex->Release();
    dev_->SetVertexShader(oldFvf);
    return kCellH;
}
