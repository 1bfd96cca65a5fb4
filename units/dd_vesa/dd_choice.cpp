// The driver and device tables, the card record and the stored choice.
#include "units/dd_vesa/dd_choice.h"

#include <cstring>

#include "base/guid.h"
#include "base/registry.h"
#include "units/dd_vesa/dd_vesa.h"

// Collects the DirectDraw drivers and Direct3D devices that enumeration reports and settles on one
// of each. The callbacks append to fixed global tables, and for a device they also reduce its
// capability description to the flags and blend factors of a card record. The choosers then match
// the GUID text in the registry against these tables, so a table must be filled before its chooser
// runs. d3d_EnumDevices does both steps for devices and leaves the result in d3d_UsedCard, while
// dd_ChooseDriver relies on a driver table filled beforehand.
const char dd_RegKey[] = "dd_vesa";
const char dd_ZeroGuidText[] = "00000000-0000-0000-0000000000000000";

// An entry's guidPointer points into the same entry, so a copied entry would still refer to the
// table.
DdDriver dd_Drivers[dd_MAX_DRIVERS];
int32_t dd_DriverCount = 0;
D3dCard d3d_Cards[d3d_MAX_CARDS];
int32_t d3d_CardCount = 0;
// A copy, not a pointer into d3d_Cards, so it outlasts the next enumeration that refills the
// table.
D3dCard d3d_UsedCard;
D6Direct3D* d3d_D3D3 = nullptr;
uint8_t d3d_MipMapsAllowed = 0;
uint32_t d3d_ZBufferCaps = 0;

namespace {

void copyText(char (&out)[256], const char* text) {
    // strncpy writes no terminator when the text fills its limit, hence the explicit one. At most
    // 255 characters are kept, and a null text becomes an empty one.
    std::strncpy(out, text ? text : "", sizeof out - 1);
    out[sizeof out - 1] = '\0';
}

enum class Read { None, Zero, Guid };

// The stored value under name: the zero text, a GUID, or nothing usable.
Read readChoice(const char* name, PlGuid* guid) {
    const int key = reg_OpenKey(dd_RegKey, REG_READ);
    if (key == -1) return Read::None;
    char text[128] = {};
    const bool found = reg_ReadString(key, name, text) != 0;
    reg_CloseKey(key);
    if (!found) return Read::None;
    text[sizeof text - 1] = '\0';
    // Compared as text before any parsing, since it counts as an answer of its own and not as a
    // GUID to look up.
    if (std::strcmp(text, dd_ZeroGuidText) == 0) return Read::Zero;
    return dd_TextToGuid(text, guid) ? Read::Guid : Read::None;
}

// The driver the registry names: 0 none, 1 chosen (into out).
bool storedDriver(const PlGuid** out) {
    PlGuid g{};
    const Read r = readChoice("dd_Guid", &g);
    if (r == Read::Zero) {
        *out = nullptr;
        // True with a null pointer: the primary driver was chosen on purpose. False means that no
        // usable choice is stored, and the caller goes on asking.
        return true;
    }
    if (r != Read::Guid) return false;
    bool chosen = false;
    for (int32_t i = 0; i < dd_DriverCount; i++)
        if (dd_Drivers[i].guidPointer && dd_Drivers[i].guid == g) {   // a later match replaces an earlier one
            *out = dd_Drivers[i].guidPointer;
            chosen = true;
        }
    // Still false when the stored GUID belongs to a driver that is no longer in the table.
    return chosen;
}

// The device record the registry names, or -1.
int32_t storedDevice() {
    PlGuid g{};
    // The zero text names no device, so here it counts the same as a missing value.
    if (readChoice("d3d_Guid", &g) != Read::Guid) return -1;
    int32_t chosen = -1;
    for (int32_t i = 0; i < d3d_CardCount; i++)
        if (d3d_Cards[i].guid == g) chosen = i;
    return chosen;
}

// Yields a bool because the results go into one-bit fields: a masked value such as 0x10 stored
// there directly would keep only its lowest bit, 0.
bool has(uint32_t caps, uint32_t bit) { return (caps & bit) != 0; }

}  // namespace

uint32_t dd_DepthFlag(int32_t depth) {
    switch (depth) {
    case 8: return D6DEPTH_8;
    case 16: return D6DEPTH_16;
    case 24: return D6DEPTH_24;
    case 32: return D6DEPTH_32;
    // An unknown depth such as 15 gives no flag, so the test in d3d_EnumDeviceCallback then
    // rejects every device.
    default: return 0;
    }
}

int32_t dd_EnumDriverCallback(const PlGuid* guid, const char* description, const char* name, void*, void*) {
    if (dd_DriverCount >= dd_MAX_DRIVERS) return D6_ENUM_CANCEL;
    DdDriver& d = dd_Drivers[dd_DriverCount++];
    // Clears what an earlier enumeration left in the slot. guidPointer thus stays null for the
    // primary driver, which is reported without a GUID.
    d = DdDriver{};
    if (guid) {
        d.guid = *guid;
        // Points to the entry's own copy, so the entry does not depend on the enumerator's memory.
        d.guidPointer = &d.guid;
    }
    copyText(d.description, description);
    copyText(d.name, name);
    // Stops right after the eighth entry instead of waiting for a ninth call.
    return dd_DriverCount < dd_MAX_DRIVERS ? D6_ENUM_CONTINUE : D6_ENUM_CANCEL;
}

D6Result d3d_EnumDeviceCallback(const PlGuid* guid, const char* description, const char* name,
                                const D6DeviceDesc* hardware, const D6DeviceDesc* software, void* context) {
    if (d3d_CardCount >= d3d_MAX_CARDS) return D6_ENUM_CANCEL;
    // The context is the depth itself, packed into the pointer by d3d_EnumDevices, and must not be
    // dereferenced.
    const int32_t depth = (int32_t)(intptr_t)context;
    // A hardware description with colour model 0 counts as no hardware, and the software
    // description is used.
    const bool emulated = !hardware || hardware->colorModel == 0;
    const D6DeviceDesc* desc = emulated ? software : hardware;
    if (!desc || !guid) return D6_ENUM_CONTINUE;
    // Passes over devices that cannot render at this depth, know only the mono colour model or
    // describe no triangle capabilities. They do not end the enumeration.
    if (!(desc->renderBitDepth & dd_DepthFlag(depth)) || desc->colorModel == D6COLOR_MONO ||
        !(desc->flags & D6DD_TRICAPS))
        return D6_ENUM_CONTINUE;
    D3dCard& c = d3d_Cards[d3d_CardCount++];
    c = D3dCard{};
    c.guid = *guid;
    copyText(c.description, description);
    copyText(c.name, name);
    c.desc = *desc;
    // Must be set before d3d_FillCardInfo, which keeps this flag and denies multitexturing to
    // software devices.
    c.info.software = emulated ? 1 : 0;
    d3d_FillCardInfo(desc, &c);
    return d3d_CardCount < d3d_MAX_CARDS ? D6_ENUM_CONTINUE : D6_ENUM_CANCEL;
}

void d3d_FillCardInfo(const D6DeviceDesc* desc, D3dCard* card) {
    D3dCardInfo& in = card->info;
    // The reset below would wipe the one field that the caller sets, so it is carried across. With
    // a null description it is all that remains.
    const uint8_t software = in.software;
    in = D3dCardInfo{};
    in.software = software;
    if (!desc) return;
    const bool triValid = (desc->flags & D6DD_TRICAPS) != 0;
    const D6PrimCaps& t = desc->triCaps;
    // The texture fields are filled only if the device can modulate or add a texture; otherwise
    // they stay 0, mipfilter included.
    const bool texturing = (desc->flags & (D6DD_DEVICEZBUFFERBITDEPTH | D6DD_MAXBUFFERSIZE)) && triValid &&
                           (has(t.textureBlendCaps, D6TBLEND_MODULATE) || has(t.textureBlendCaps, D6TBLEND_ADD));
    if (triValid) {
        in.translucent = has(t.shadeCaps, D6SHADE_ALPHAFLATBLEND) || has(t.shadeCaps, D6SHADE_ALPHAGOURAUDBLEND);
        in.fake_translucency =
            !in.translucent && (has(t.shadeCaps, D6SHADE_ALPHAFLATSTIPPLED) || has(t.rasterCaps, D6RAS_STIPPLE));
        in.needs_zbuffer = !has(t.rasterCaps, D6RAS_ZBUFFERLESSHSR);
        in.antialias_sortindependent = has(t.rasterCaps, D6RAS_ANTIALIASSORTINDEPENDENT);
        in.dither = has(t.rasterCaps, D6RAS_DITHER);
        // A W buffer replaces a Z buffer, so it matters only where one is needed.
        in.wbuffer = in.needs_zbuffer && has(t.rasterCaps, D6RAS_WBUFFER);
        in.fog_vertex = has(t.rasterCaps, D6RAS_FOGVERTEX);
        in.zmode = in.needs_zbuffer ? 1 : 0;
    }
    in.can_clip = (desc->flags & D6DD_COLORMODEL) && desc->clipping;
    if (texturing) {
        in.perspective_correction = has(t.textureCaps, D6TEX_PERSPECTIVE);
        in.linear_filter = has(t.textureFilterCaps, D6FILT_LINEAR);
        in.subpixel = has(t.rasterCaps, D6RAS_SUBPIXEL);
        in.multitexture =
            desc->maxSimultaneousTextures >= 2 && has(desc->textureOpCaps, D6TOP_MODULATE) && !in.software;
        in.min_texture_width = desc->minTextureWidth;
        in.min_texture_height = desc->minTextureHeight;
        // A device that reports no limit is taken to manage 1024.
        in.max_texture_width = desc->maxTextureWidth ? desc->maxTextureWidth : 1024;
        in.max_texture_height = desc->maxTextureHeight ? desc->maxTextureHeight : 1024;
        const uint32_t d = t.destBlendCaps, s = t.srcBlendCaps;
        if (has(d, D6BLEND_INVSRCALPHA) && has(s, D6BLEND_SRCALPHA)) {
            in.trans_destblend = D3DBLEND_INVSRCALPHA;
            in.trans_srcblend = D3DBLEND_SRCALPHA;
        } else {
            // Without full alpha blending the source is added at full strength, and the first
            // supported destination factor in this order is taken.
            in.trans_srcblend = D3DBLEND_ONE;
            if (has(d, D6BLEND_INVSRCALPHA)) in.trans_destblend = D3DBLEND_INVSRCALPHA;
            else if (has(d, D6BLEND_ONE) && has(s, D6BLEND_ONE)) in.trans_destblend = D3DBLEND_ONE;
            else if (has(d, D6BLEND_SRCCOLOR)) in.trans_destblend = D3DBLEND_SRCCOLOR;
            else if (has(d, D6BLEND_DESTCOLOR)) in.trans_destblend = D3DBLEND_DESTCOLOR;
            else {
                // With a ZERO destination the background vanishes and nothing shows through, so
                // the card no longer counts as translucent.
                in.trans_destblend = D3DBLEND_ZERO;
                in.translucent = 0;
            }
        }
        // Glow adds light to the picture where the device can. Otherwise it borrows the
        // translucency factors, which must therefore be settled first.
        if (has(d, D6BLEND_ONE) && has(s, D6BLEND_ONE)) {
            in.glow_destblend = in.glow_srcblend = D3DBLEND_ONE;
        } else {
            in.glow_destblend = in.trans_destblend;
            in.glow_srcblend = in.trans_srcblend;
        }
        const uint32_t f = t.textureFilterCaps;
        // LINEAR blends two mip levels, POINT takes the nearest one and NONE uses no levels. Which
        // capability bits are asked depends on whether texels within a level are filtered
        // linearly.
        if (in.linear_filter)
            in.mipfilter = has(f, D6FILT_LINEARMIPLINEAR) ? D3DTFP_LINEAR : has(f, D6FILT_MIPLINEAR) ? D3DTFP_POINT : D3DTFP_NONE;
        else
            in.mipfilter = has(f, D6FILT_LINEARMIPNEAREST) ? D3DTFP_LINEAR : has(f, D6FILT_MIPNEAREST) ? D3DTFP_POINT : D3DTFP_NONE;
    }
    // Stippling stands in only where no real blending is left.
    if (triValid) in.stippled_alpha = in.fake_translucency && !in.translucent;
}

const PlGuid* dd_ChooseDriver(int32_t depth, PlWindow* window, void* instance) {
    if (dd_DriverCount <= 0) return nullptr;
    // With a single driver there is nothing to choose, so the registry is not read.
    if (dd_DriverCount == 1) return dd_Drivers[0].guidPointer;
    const PlGuid* chosen = nullptr;
    if (storedDriver(&chosen)) return chosen;
    // The dialog returns nothing, so an answer could only come through the registry, which is read
    // once more.
    dd_SetupDialog(depth, instance, window, 0, nullptr);
    if (storedDriver(&chosen)) return chosen;
    return nullptr;   // the primary display driver
}

bool d3d_EnumDevices(int32_t depth, PlWindow* window, void* instance) {
    if (!dd_DD) return false;
    // A repeated call drops the interface of the previous one before asking for a new one.
    if (d3d_D3D3) d3d_D3D3->Release();
    d3d_D3D3 = nullptr;
    DD_CHECK(dd_DD->QueryDirect3D(&d3d_D3D3));
    if (dd_LastResult != D6_OK || !d3d_D3D3) {
        d3d_D3D3 = nullptr;
        return false;
    }
    // The callback only appends, so the count has to restart here.
    d3d_CardCount = 0;
    DD_CHECK(d3d_D3D3->EnumDevices(d3d_EnumDeviceCallback, (void*)(intptr_t)depth));
    if (dd_LastResult != D6_OK || d3d_CardCount == 0) return false;
    int32_t chosen = 0;
    // Counting down leaves the lowest hardware index: for software, hardware, hardware it picks 1.
    // With software devices only, entry 0 stays.
    for (int32_t i = d3d_CardCount - 1; i >= 0; i--)
        if (!d3d_Cards[i].info.software) chosen = i;
    if (d3d_CardCount >= 2) {
        int32_t stored = storedDevice();
        if (stored < 0) {
            dd_SetupDialog(depth, instance, window, 1, d3d_D3D3);
            stored = storedDevice();
        }
        // A stored choice outranks the hardware preference, even if it names a software device.
        if (stored >= 0) chosen = stored;
    }
    d3d_UsedCard = d3d_Cards[chosen];
    // Only POINT (2) and LINEAR (3) pass. NONE and the 0 of a card without texturing switch
    // mipmaps off.
    d3d_MipMapsAllowed = d3d_UsedCard.info.mipfilter > 1 ? 1 : 0;
    // A software device needs its Z buffer in system memory, where the processor draws; hardware
    // needs it in video memory.
    d3d_ZBufferCaps = d3d_UsedCard.info.software ? (uint32_t)D6CAPS_SYSTEMMEMORY
                                                 : (uint32_t)(D6CAPS_VIDEOMEMORY | D6CAPS_3DDEVICE);
    return true;
}

void dd_SetupDialog(int32_t, void*, PlWindow*, uint8_t, D6Direct3D*) {
    // The dialog's template lives in a resource library this build does not have:
    // nothing is asked, and the callers keep their stored or default choice.
}
