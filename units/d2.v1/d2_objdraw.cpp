// Drawing of one object by its type: lighting, pictures with their grey
// and lit looks, progress fills, labels, text buttons, texts and bitmaps.
#include "units/d2.v1/d2_objdraw.h"

#include <cstdio>

#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_gfxfile.h"
#include "units/d2.v1/d2_inputicon.h"
#include "units/d2.v1/d2_objects.h"
#include "units/d2.v1/d2_redraw.h"
#include "units/d2.v1/d2_windows.h"
#include "units/d2.v1/gfx_surface.h"
#include "units/d2.v1/plyshp_quad.h"
#include "units/d2.v1/shp_anim.h"
#include "units/d2.v1/shp_shape.h"

namespace {

// Draws one object by switching on its type, with pictures, buttons, texts and bitmaps handled
// here and animations, windows, input icons and sliders passed on to their own modules. For
// pictures, buttons and texts the lit flag is refreshed first, and the drawing then picks its
// shapes and text flags from it. Drawing also writes back: texts update their height and draw
// state, and a hovered bank picture or button can register its hint. The clip rectangle and the
// current font are shared state, so helpers that narrow or switch them for part of a drawing put
// them back.
enum Look { NORMAL, LIT, GREY };

void show(PlyBank* bank, int n, int32_t x, int32_t y, Look look) {
    if (look == LIT) shp_ShowShapeBright(x, y, nullptr, bank, n);
    else if (look == GREY) shp_ShowShapeDark(x, y, nullptr, bank, n);
    else shp_ShowShape(x, y, nullptr, bank, n);
}

// Leaves lit as it was where no branch applies, so a value set elsewhere survives for objects
// without the light styles.
void lighting(D2Object& o) {
    bool hovered = d2_HoveredObject == o.number;
    // While an input icon holds the keyboard focus, text buttons keep the look they had and ignore
    // hovering.
    if (o.type == D2T_TEXTBUTTON && d2_FocusIcon >= 0) return;
    if (o.type == D2T_PICTURE || o.type == D2T_TEXTBUTTON || o.type == D2T_TEXT) {
        if (o.style & D2S_LIGHTTEST) {
            if (o.style & D2S_LIGHT) {
                bool on = hovered || o.state;
                // A disabled picture or text button goes dark even when hovered or switched on;
                // texts skip this test.
                if (o.type != D2T_TEXT) on = on && !o.disabled;
                o.lit = on;
            }
        } else if (o.type == D2T_TEXTBUTTON && o.toggle && !o.disabled) {
            o.lit = o.state != 0;
        }
    } else if (o.type == D2T_BANKPIC || o.type == D2T_BUTTON) {
        if (o.style & D2S_LIGHT) o.lit = hovered || o.state;
    }
}

// Called before the main picture, so the extra shape lies beneath it. Its shape number comes from
// the shared d2_State, not from the object; a negative extra means none.
void drawExtra(const D2Object& o) {
    if (o.extra < 0) return;
    PlyBank* bank = (PlyBank*)d2_GetGraphic(o.extra);
    show(bank, d2_State.shapeIndex, o.x + o.extraX, o.y + o.extraY, NORMAL);
}

// Turns the scale code into a factor: 3 gives 3.0 and -4 gives 0.25, but 2 is a special case
// giving 1.5. Codes -1 to 1 mean full size.
float drawScale(int32_t s) {
    if (s == -2) return 0.5f;
    if (s == 2) return 1.5f;
    if (s > 1) return (float)s;
    if (s < -1) return 1.0f / (float)-s;
    return 1.0f;
}

// Selects a font for a piece of drawing and puts the earlier one back.
struct FontScope {
    // The font to return to. A negative font argument keeps the current one.
    int32_t kept;
    explicit FontScope(int32_t font) : kept(d2_Font.font) {
        if (font >= 0 && font != kept) d2_SetFont(font);
    }
    ~FontScope() {
        if (kept >= 0 && kept != d2_Font.font) d2_SetFont(kept);
    }
};

void drawPicture(D2Object& o) {
    PlyBank* bank = (PlyBank*)o.data;
    drawExtra(o);
    if (o.scale >= -1 && o.scale <= 1) {
        // Without replaceLit the lit or grey shape goes over the normal one. With it just one
        // shape is drawn, lit or normal, and grey has no effect.
        if (!o.replaceLit) show(bank, o.sub, o.x, o.y, NORMAL);
        if (o.lit) show(bank, o.sub, o.x, o.y, LIT);
        else if (o.replaceLit) show(bank, o.sub, o.x, o.y, NORMAL);
        else if (o.grey) show(bank, o.sub, o.x, o.y, GREY);
    } else {
        shp_ShowShapeScaledEx(o.x, o.y, nullptr, bank, o.sub, drawScale(o.scale), o.lit);
    }
}

void drawBankPicture(D2Object& o, GfxSurface* surface) {
    PlyBank* bank = (PlyBank*)o.data;
    drawExtra(o);
    // An object with progress starts from the normal look even when grey, because the grey part is
    // laid over it below.
    Look look = o.lit ? LIT : (o.grey && o.progress == 0.0f) ? GREY : NORMAL;
    if (o.scale >= -1 && o.scale <= 1) show(bank, o.sub, o.x, o.y, look);
    else shp_ShowShapeScaledEx(o.x, o.y, nullptr, bank, o.sub, drawScale(o.scale), look == LIT);
    if (o.progress != 0.0f) {
        float p = o.progress > 1.0f ? 1.0f : o.progress;
        ShpClip keep = shp_Clip;
        // The grey overlay ends here, so colour rises from the bottom: with y 100, h 40 and
        // progress 0.25 the clip bottom is 130, leaving the top 30 rows grey and the last 10
        // coloured.
        int32_t bottom = o.y + (int32_t)((1.0f - p) * (float)o.h);
        if (bottom < shp_Clip.bottom) shp_Clip.bottom = bottom;
        show(bank, o.sub, o.x, o.y, GREY);
        shp_Clip = keep;
        if (d2_HoveredObject != o.number) {
            char text[16];
            std::snprintf(text, sizeof text, "%i%%", (int)(p * 100.0f));
            FontScope f(d2_State.named[D2G_FONT] >= 0 ? d2_State.named[D2G_FONT] + 1 : -1);
            PlyShape* s = plyshp_GetShape(bank, o.sub);
            d2_DrawText(o.x, o.y + o.h - 15, s ? s->width : o.w, d2_Font.lineHeight, surface, text, D2F_CENTRE | D2F_BOX);
        }
    }
    if (o.label[0]) {
        FontScope f(o.font);
        // The hint offsets also place the label; -1 selects the default spot, 6 pixels right of
        // the picture.
        int32_t lx = o.hintX != -1 ? o.x + o.hintX : o.x + o.picW + 6;
        int32_t ly = o.hintY != -1 ? o.y + o.hintY : o.y - 1;
        uint32_t flags = o.lit ? (uint32_t)D2F_LIT : o.grey ? (uint32_t)D2F_GREY : 0u;
        if (o.centred) flags |= D2F_CENTRE;
        if (o.rightAligned) flags |= D2F_RIGHT;
        int32_t bw = o.x + o.w - lx;
        // A label starting at or beyond the right edge has no room left, so it gets the full
        // object width.
        if (bw <= 0) bw = o.w;
        d2_DrawText(lx, ly, bw, d2_Font.lineHeight, surface, o.label, flags);
    }
    if (o.hint[0] && d2_HoveredObject == o.number && d2_FocusIcon < 0 && !(o.style & D2S_NOHINT) && !o.disabled)
        d2_PendingHint = o.number;
}

void drawTextButton(D2Object& o, GfxSurface* surface) {
    PlyBank* bank = (PlyBank*)o.data;
    // Shapes 0 to 2 are the normal left end, right end and middle; 3 to 5 are the lit set.
    int first = o.lit ? 3 : 0;
    PlyShape* left = plyshp_GetShape(bank, first);
    PlyShape* right = plyshp_GetShape(bank, first + 1);
    PlyShape* mid = plyshp_GetShape(bank, first + 2);
    int32_t lw = left ? left->width : 0, rw = right ? right->width : 0;
    show(bank, first, o.x, o.y, NORMAL);
    show(bank, first + 1, o.x + o.w - rw, o.y, NORMAL);
    if (mid && mid->width > 0) {
        ShpClip keep = shp_Clip;
        int32_t l = o.x + lw - 1, r = o.x + o.w - rw;
        if (l > shp_Clip.left) shp_Clip.left = l;
        if (r < shp_Clip.right) shp_Clip.right = r;
        // The half piece rounds the count up generously and the clip trims the excess: a gap of 80
        // with a middle 30 wide gives 3.17, so four pieces are drawn.
        float pieces = (float)(o.w - lw - rw) / (float)mid->width + 0.5f;
        for (int32_t i = 0; (float)i < pieces; i++) show(bank, first + 2, o.x + lw + i * mid->width, o.y, NORMAL);
        shp_Clip = keep;
    }
    FontScope f(o.font);
    uint32_t flags = D2F_CENTRE | (o.lit ? (uint32_t)D2F_LIT : o.grey ? (uint32_t)D2F_GREY : 0u);
    // Centring uses the normal left shape even when lit, so the caption does not shift if the lit
    // shapes differ in height.
    PlyShape* s0 = plyshp_GetShape(bank, 0);
    int32_t ty = o.y + (s0 ? s0->height : 0) / 2 - d2_Font.lineHeight / 2 + 1;
    d2_DrawText(o.x, ty, o.w, d2_Font.lineHeight, surface, o.label, flags);
}

void drawText(D2Object& o, GfxSurface* surface) {
    if (o.drawState <= 0 || o.outOfFlow || !o.text) return;
    lighting(o);
    uint32_t flags = o.lit ? (uint32_t)D2F_LIT : o.grey ? (uint32_t)D2F_GREY : 0u;
    if (o.centred) flags |= D2F_CENTRE;
    if (o.rightAligned) flags |= D2F_RIGHT;
    FontScope f(o.font);
    d2_DrawText(o.x, o.y, o.w, o.h, surface, o.text, flags);
    // Stores the height of the text just laid out, read before the FontScope restores the earlier
    // font.
    o.h = d2_Font.totalHeight;
    // State 2 lasts for one drawing and then becomes the ordinary visible state 1.
    if (o.drawState == 2) o.drawState = 1;
}

void drawBitmap(const D2Object& o) {
    GfxSurface* s = o.surface;
    if (!s || !s->texture) return;
    // The allocated surface size falls back to the object's own size where it is not positive.
    PlyQuad* q = plyshp_DrawSurfaceQuad(o.x, o.y, o.w, o.h, s, s->allocWidth > 0 ? s->allocWidth : o.w,
                                        s->allocHeight > 0 ? s->allocHeight : o.h);
    plyshp_SetQuadColor(q, 255, 255, 255);
}

} // namespace

void d2_DrawObject(D2Object* o, GfxSurface* surface) {
    if (!o || !o->inUse) return;
    switch (o->type) {
    case D2T_PICTURE:
        lighting(*o);
        drawPicture(*o);
        break;
    case D2T_BANKPIC:
    case D2T_BUTTON:
        lighting(*o);
        drawBankPicture(*o, surface);
        break;
    case D2T_TEXTBUTTON:
        lighting(*o);
        drawTextButton(*o, surface);
        break;
    // The meaning of sub depends on the type: a shape number for pictures, a slot for animations,
    // a window for window objects.
    case D2T_ANIM: shp_DrawAnimSlot(o->sub, surface); break;
    case D2T_WINDOW:
        if (o->drawState > 0) d2_DrawWindow(o->sub, surface);
        break;
    case D2T_INPUT: d2_DrawInputIcon(o); break;
    case D2T_TEXT: drawText(*o, surface); break;
    case D2T_SLIDER:
        // A slider belonging to a window is confined to that window's rectangle.
        if (o->window) d2_SetClip(o->window->x, o->window->y, o->window->x + o->window->w, o->window->y + o->window->h);
        d2_DrawSlider(o);
        break;
    case D2T_BITMAP: drawBitmap(*o); break;
    default: break;
    }
}
