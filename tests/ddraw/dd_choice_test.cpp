// Driver and device choice: the stored GUIDs, bad registry values, the
// enumeration's filters and the card record's blend and mip-filter rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/guid.h"
#include "base/registry.h"
#include "tests/ddraw/dd_fixture.h"
#include "units/dd_vesa/dd_choice.h"

namespace {

using DdDeviceChoice = DdTest;

// A failed assertion here returns from this helper only; the calling test runs on with nothing
// stored.
void store(const char* name, const std::string& text)
{
    const int key = reg_OpenKey(dd_RegKey, REG_WRITE);
    ASSERT_NE(key, -1);
    reg_WriteString(key, name, text.c_str());
    reg_CloseKey(key);
}

std::string textOf(const PlGuid& g)
{
    char t[40];
    dd_GuidToText(g, t);
    return t;
}

// Only the description of the chosen kind is filled; the other stays zero, which is how an entry
// counts as hardware or emulated. The number a becomes Data1 of the GUID, so a test can tell by it
// which device was chosen. Colour model and blend caps are the same throughout, leaving depth and
// kind as the differences.
D6DeviceEntry device(uint32_t a, bool emulated, uint32_t depths = D6DEPTH_16 | D6DEPTH_32)
{
    D6DeviceEntry e{};
    e.guid = {a, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
    e.description = "device";
    e.name = "name";
    D6DeviceDesc& d = emulated ? e.software : e.hardware;
    d.flags = D6DD_COLORMODEL | D6DD_TRICAPS | D6DD_DEVICEZBUFFERBITDEPTH;
    d.colorModel = D6COLOR_RGB;
    d.renderBitDepth = depths;
    d.triCaps.textureBlendCaps = D6TBLEND_MODULATE;
    return e;
}

// The stored text counts only if there is more than one driver and it names one of them exactly.
// Cut, lengthened, overlong or unknown texts lead to the primary without a message box.
TEST_F(DdDeviceChoice, DriverFromTheRegistryOrThePrimary)
{
    const std::string second = textOf(d6_SecondDriverGuid());
    const std::string stale = textOf(PlGuid{0xdeadbeef, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}});
    struct Case {
        int32_t drivers;
        std::string stored;   // empty: nothing stored
        bool second;          // the second driver chosen (else the primary)
    } cases[] = {
        {1, second, false},               // one driver never asks, whatever the registry holds
        {2, dd_ZeroGuidText, false},      // the zero text: the primary
        {2, second, true},
        {2, stale, false},                // a driver that is gone: the default
        {2, "", false},
        {2, "garbage", false},
        {2, std::string(200, '7'), false},
        {2, second.substr(0, 20), false}, // half a GUID
        {2, second + "00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.drivers) + " drivers, stored " + c.stored);
        // The registry file is deleted for each case, so that a GUID stored by the case before
        // can't decide this one.
        std::remove(regPath.c_str());
        if (!c.stored.empty()) store("dd_Guid", c.stored);
        d6_Knobs().drivers = c.drivers;
        ASSERT_TRUE(dd_CreateDirectDraw(DD_FULLSCREEN, 16, nullptr, nullptr));
        EXPECT_EQ(dd_DriverCount, c.drivers);
        // Both sides are truth values: the object's GUID must be the second driver's exactly when
        // the case says so.
        EXPECT_EQ(dd_DD->guid() == d6_SecondDriverGuid(), c.second);
        EXPECT_TRUE(boxes.empty()) << "no message";
        dd_CloseDisplay();
    }
}

// The order of choice is a stored GUID that is in the list, then the first hardware device, then
// record 0. With an emulated device 1 and hardware devices 2 and 3 and nothing stored, device 2 is
// used though it isn't first.
TEST_F(DdDeviceChoice, DevicesFilteredDefaultedAndStored)
{
    struct Case {
        std::vector<D6DeviceEntry> devices;
        std::string stored;
        int32_t count;
        uint32_t chosen;   // guid.Data1 of the used card
        bool software;
    } cases[] = {
        {{device(1, false)}, "", 1, 1, false},
        {{device(1, false, D6DEPTH_32), device(2, false)}, "", 1, 2, false},   // 32-bit only: not listed at 16
        {{device(1, true), device(2, true)}, "", 2, 1, true},                  // both emulated: record 0
        {{device(1, true), device(2, false), device(3, false)}, "", 3, 2, false},
        {{device(1, false), device(2, false)}, textOf(device(2, false).guid), 2, 2, false},
        {{device(1, false), device(2, false)}, textOf(device(9, false).guid), 2, 1, false},   // stale
        {{device(1, false), device(2, false)}, dd_ZeroGuidText, 2, 1, false},
        {{device(1, false), device(2, false)}, "x", 2, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stored " + c.stored);
        std::remove(regPath.c_str());
        if (!c.stored.empty()) store("d3d_Guid", c.stored);
        d6_Knobs().devices = c.devices;
        ASSERT_TRUE(dd_CreateDirectDraw(DD_FULLSCREEN, 16, nullptr, nullptr));
        ASSERT_TRUE(d3d_EnumDevices(16, nullptr, nullptr));
        EXPECT_EQ(d3d_CardCount, c.count);
        EXPECT_EQ(d3d_UsedCard.guid.Data1, c.chosen);
        EXPECT_EQ(d3d_UsedCard.info.software, c.software ? 1 : 0);
        // An emulated device needs its depth buffer in system memory; a hardware one wants it in
        // video memory.
        EXPECT_EQ(d3d_ZBufferCaps, c.software ? (uint32_t)D6CAPS_SYSTEMMEMORY
                                              : (uint32_t)(D6CAPS_VIDEOMEMORY | D6CAPS_3DDEVICE));
        // The enumeration leaves its Direct3D object in the global, so each round releases it and
        // clears the pointer before the display is closed.
        d3d_D3D3->Release();
        d3d_D3D3 = nullptr;
        dd_CloseDisplay();
    }
    // The loop's last close dropped the DirectDraw object, so this call has nothing to ask for
    // Direct3D and must fail rather than use the old pointer.
    EXPECT_FALSE(d3d_EnumDevices(16, nullptr, nullptr)) << "no DirectDraw object";
    d6_Knobs().devices = {device(1, false, D6DEPTH_32)};
    ASSERT_TRUE(dd_CreateDirectDraw(DD_FULLSCREEN, 16, nullptr, nullptr));
    EXPECT_FALSE(d3d_EnumDevices(16, nullptr, nullptr)) << "no device at the depth";
    // A failed enumeration can still leave a Direct3D object behind: here it was created, but the
    // only device can't do 16 bits. It has to be released just as after a success.
    d3d_D3D3->Release();
    d3d_D3D3 = nullptr;
}

TEST_F(DdDeviceChoice, LongTextsAreCutTo255)
{
    const std::string longText(300, 'd');
    d6_Knobs().devices = {device(1, false)};
    // The entry holds a pointer only, so longText must live until the enumeration has read it.
    d6_Knobs().devices[0].description = longText.c_str();
    ASSERT_TRUE(dd_CreateDirectDraw(DD_FULLSCREEN, 16, nullptr, nullptr));
    ASSERT_TRUE(d3d_EnumDevices(16, nullptr, nullptr));
    EXPECT_EQ(std::strlen(d3d_UsedCard.description), 255u);
    // The callback is called directly with a null GUID, the way DirectDraw reports the primary
    // driver. The new record is the last one, and its pointer must stay null rather than point to
    // a copied GUID.
    dd_EnumDriverCallback(nullptr, longText.c_str(), "n", nullptr, nullptr);
    EXPECT_EQ(std::strlen(dd_Drivers[dd_DriverCount - 1].description), 255u);
    EXPECT_EQ(dd_Drivers[dd_DriverCount - 1].guidPointer, nullptr);
    d3d_D3D3->Release();
    d3d_D3D3 = nullptr;
}

// The card record is worked out from the description alone, so no fixture or display is needed.
// Glow takes ONE for the destination where the card offers it and otherwise the same blend as
// translucency: the first case gives 2 beside 6, the second 6 for both.
TEST(DdCardInfo, BlendAndMipFilterRules)
{
    struct Case {
        uint32_t dest, src, filter;
        uint32_t transDest, transSrc, glowDest, glowSrc, mip;
        bool translucent;
    } cases[] = {
        {D6BLEND_INVSRCALPHA | D6BLEND_ONE, D6BLEND_SRCALPHA | D6BLEND_ONE, D6FILT_LINEAR | D6FILT_LINEARMIPLINEAR,
         6, 5, 2, 2, 3, true},
        {D6BLEND_INVSRCALPHA, D6BLEND_ONE, D6FILT_LINEAR | D6FILT_MIPLINEAR, 6, 2, 6, 2, 2, true},
        {D6BLEND_ONE, D6BLEND_ONE, D6FILT_LINEAR, 2, 2, 2, 2, 1, true},
        {D6BLEND_SRCCOLOR, D6BLEND_ZERO, D6FILT_LINEARMIPNEAREST, 3, 2, 3, 2, 3, true},
        {D6BLEND_DESTCOLOR, 0, D6FILT_MIPNEAREST, 9, 2, 9, 2, 2, true},
        {0, 0, 0, 1, 2, 1, 2, 1, false},   // no destination blend: not translucent
    };
    // For the mip filter the caps that begin with LINEARMIP give 3, those that begin with MIP give
    // 2, and without either it is 1; plain LINEAR doesn't raise it. A source blend of ZERO or none
    // at all still ends as 2.
    for (const Case& c : cases) {
        SCOPED_TRACE("dest " + std::to_string(c.dest) + " src " + std::to_string(c.src));
        D6DeviceDesc d{};
        d.flags = D6DD_TRICAPS | D6DD_MAXBUFFERSIZE;
        d.triCaps.shadeCaps = D6SHADE_ALPHAGOURAUDBLEND;
        d.triCaps.textureBlendCaps = D6TBLEND_ADD;
        d.triCaps.destBlendCaps = c.dest;
        d.triCaps.srcBlendCaps = c.src;
        d.triCaps.textureFilterCaps = c.filter;
        D3dCard card{};
        d3d_FillCardInfo(&d, &card);
        EXPECT_EQ(card.info.trans_destblend, c.transDest);
        EXPECT_EQ(card.info.trans_srcblend, c.transSrc);
        EXPECT_EQ(card.info.glow_destblend, c.glowDest);
        EXPECT_EQ(card.info.glow_srcblend, c.glowSrc);
        EXPECT_EQ(card.info.mipfilter, c.mip);
        EXPECT_EQ(card.info.translucent, c.translucent ? 1 : 0);
        // The description leaves the texture size at zero, which is read as not stated rather than
        // as a limit.
        EXPECT_EQ(card.info.max_texture_width, 1024u) << "0 becomes 1024";
        // No case sets the raster cap for hidden surface removal without a depth buffer, so one is
        // needed; the description further down sets it and gets 0.
        EXPECT_EQ(card.info.needs_zbuffer, 1);
        EXPECT_EQ(card.info.zmode, 1u);
    }
    // Without texturing no blend, size or filter field is filled; software is kept.
    D6DeviceDesc d{};
    d.flags = D6DD_TRICAPS;
    d.triCaps.rasterCaps = D6RAS_ZBUFFERLESSHSR | D6RAS_STIPPLE;
    d.triCaps.textureFilterCaps = D6FILT_LINEAR;
    D3dCard card{};
    // Both fields are set beforehand to show the difference: software is known before the
    // description is read and must survive, while dither is cleared because no cap supports it.
    card.info.software = 1;
    card.info.dither = 1;
    d3d_FillCardInfo(&d, &card);
    EXPECT_EQ(card.info.software, 1);
    EXPECT_EQ(card.info.dither, 0) << "the rest is rebuilt";
    EXPECT_EQ(card.info.mipfilter, 0u);
    // The linear filter cap is reported, yet the field stays 0, because the texture blend caps are
    // empty and the texture fields are then passed over.
    EXPECT_EQ(card.info.linear_filter, 0);
    EXPECT_EQ(card.info.max_texture_width, 0u);
    EXPECT_EQ(card.info.needs_zbuffer, 0);
    EXPECT_EQ(card.info.fake_translucency, 1);
    EXPECT_EQ(card.info.stippled_alpha, 1);
}

}  // namespace
