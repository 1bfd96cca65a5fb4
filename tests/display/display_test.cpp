// Display adapters, mode choice, device creation, colours and the overlay.
#include "base/display.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/memory.h"
#include "base/registry.h"
#include "platform/regstore.h"
#include "tests/support/registry_fixture.h"

namespace {

// The adapter number goes into the last GUID byte, the description and the driver name, so a test
// can tell from Data4[7] which adapters an enumeration kept. The fake accepts D24X8 and D16 but
// not D32, and its desktop is X8R8G8B8.
D8FakeAdapter adapter(uint32_t guidByte, std::vector<D8DisplayMode> modes) {
    D8FakeAdapter a{};
    std::snprintf(a.id.Description, sizeof a.id.Description, "Adapter %u", guidByte);
    std::snprintf(a.id.Driver, sizeof a.id.Driver, "drv%u", guidByte);
    a.id.DeviceIdentifier = {0x12345678u, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, (uint8_t)guidByte}};
    a.caps = d8_DefaultCaps();
    a.modes = std::move(modes);
    a.desktop = {1024, 768, 60, D8FMT_X8R8G8B8};
    a.depthFormats = {D8FMT_D24X8, D8FMT_D16};
    return a;
}

class Display : public RegistryTest {
protected:
    Display() : RegistryTest("display") {}
    void SetUp() override {
        RegistryTest::SetUp();
        d8_ForceNullDevice(true);
    }
    void TearDown() override {
        dd_FreeAdapters();
        dd_Close();
        d8_ClearFakeAdapters();
        d8_ForceNullDevice(false);
        RegistryTest::TearDown();
    }
};

// Six modes in no order: 320x200 lies below the 640x480 that most tests ask for, and 800x600 in
// R5G6B5 appears at both 60 and 75 Hz. Dropping the small one and merging those two leaves four.
const std::vector<D8DisplayMode> kModes = {
    {800, 600, 60, D8FMT_R5G6B5},  {640, 480, 60, D8FMT_X8R8G8B8}, {800, 600, 75, D8FMT_R5G6B5},
    {1024, 768, 60, D8FMT_X8R8G8B8}, {320, 200, 60, D8FMT_R5G6B5}, {800, 600, 60, D8FMT_X8R8G8B8},
};

TEST_F(Display, EnumerationDropsRepeatsAndSmallModesAndSorts) {
    d8_SetFakeAdapters({adapter(1, kModes), adapter(2, {{320, 200, 60, D8FMT_R5G6B5}})});
    ASSERT_EQ(dd_EnumAdapters(640, 480, 0), 1u); // the second has no mode of that size
    const DdAdapterInfo& a = dd_Adapters[0];
    ASSERT_EQ(a.modeCount, 4u);
    // At 800x600 the two formats stay separate modes, R5G6B5 ahead of X8R8G8B8; a different
    // refresh rate does not make a mode of its own.
    const uint32_t want[4][2] = {{640, D8FMT_X8R8G8B8}, {800, D8FMT_R5G6B5}, {800, D8FMT_X8R8G8B8}, {1024, D8FMT_X8R8G8B8}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(a.modes[i].width, want[i][0]) << i;
        EXPECT_EQ(a.modes[i].format, want[i][1]) << i;
        EXPECT_EQ(a.modes[i].depthFormat, (uint32_t)D8FMT_D24X8) << "first accepted of D32, D24X8, D16";
    }
    EXPECT_STREQ(a.id.Description, "Adapter 1");
    ASSERT_NE(m_FindGroup("dd:"), nullptr);
}

TEST_F(Display, EnumerationInAWindowKeepsDesktopFormatAndWindowCapableAdapters) {
    D8FakeAdapter noWindow = adapter(2, kModes);
    noWindow.caps.Caps2 = 0;
    D8FakeAdapter noDepth = adapter(3, kModes);
    noDepth.caps.RasterCaps |= D8PRASTERCAPS_ZBUFFERLESSHSR;
    noDepth.windowFormats = {D8FMT_X8R8G8B8, D8FMT_R5G6B5};
    d8_SetFakeAdapters({adapter(1, kModes), noWindow, noDepth});
    ASSERT_EQ(dd_EnumAdapters(0, 0, 1), 2u);
    EXPECT_EQ(dd_Adapters[0].id.DeviceIdentifier.Data4[7], 1);
    EXPECT_EQ(dd_Adapters[1].id.DeviceIdentifier.Data4[7], 3);
    for (uint32_t i = 0; i < dd_Adapters[0].modeCount; i++) EXPECT_EQ(dd_Adapters[0].modes[i].format, (uint32_t)D8FMT_X8R8G8B8);
    // The adapter that needs no depth buffer gets none.
    EXPECT_EQ(dd_Adapters[1].modes[0].depthFormat, 0u);
}

TEST_F(Display, StoredChoiceParsesBackAndPartialTextsCountAsAbsent) {
    d8_SetFakeAdapters({adapter(1, kModes), adapter(2, kModes)});
    ASSERT_EQ(dd_EnumAdapters(640, 480, 0), 2u);
    // A start value of 7 shows that a failed read really writes -1.
    int32_t ad = 7;
    DdModeInfo m{};
    EXPECT_FALSE(dd_ReadChoice(&ad, &m)) << "no key yet";
    EXPECT_EQ(ad, -1);
    // The depth format stands before the colour format in DdModeInfo, so this is a D16 depth
    // buffer with R5G6B5 colour.
    DdModeInfo stored = {800, 600, D8FMT_D16, D8FMT_R5G6B5};
    ASSERT_TRUE(dd_StoreChoice(1, &stored));
    ASSERT_TRUE(dd_ReadChoice(&ad, &m));
    EXPECT_EQ(ad, 1);
    EXPECT_EQ(m.width, 800u);
    EXPECT_EQ(m.height, 600u);
    EXPECT_EQ(m.format, (uint32_t)D8FMT_R5G6B5);
    EXPECT_EQ(m.depthFormat, (uint32_t)D8FMT_D16);
    int key = reg_OpenKey("d8_vesa", REG_WRITE);
    char text[40];
    dd_GuidToText(dd_Adapters[1].id.DeviceIdentifier, text);
    EXPECT_STREQ(text, "12345678-9abc-def0-0102030405060702");
    // The mode text lacks its fourth field while the GUID is still whole: the read fails, yet the
    // adapter index comes back as 1.
    reg_WriteString(key, "d8_Mode", "800x600x23");
    reg_CloseKey(key);
    EXPECT_FALSE(dd_ReadChoice(&ad, &m)) << "three fields";
    EXPECT_EQ(ad, 1);
    key = reg_OpenKey("d8_vesa", REG_WRITE);
    // A GUID text has three leading fields and eight bytes, eleven in total. With the last byte
    // cut off ten remain, no adapter is found and the index falls back to -1.
    reg_WriteString(key, "d8_Guid", "12345678-9abc-def0-01020304050607");
    reg_CloseKey(key);
    EXPECT_FALSE(dd_ReadChoice(&ad, &m)) << "ten fields";
    EXPECT_EQ(ad, -1);
}

// The creation flags in the order they were tried. The list has to begin afresh with a new open,
// as the second half of the next test expects a lone 0x20.
std::vector<uint32_t> attemptFlags() {
    std::vector<uint32_t> v;
    for (const D8CreateAttempt& a : d3d_D3D->Attempts()) v.push_back(a.flags);
    return v;
}

TEST_F(Display, DeviceCreationTriesPureThenHardwareThenSoftware) {
    D8FakeAdapter a = adapter(1, kModes);
    // Pure (0x50) and hardware (0x40) creation fail, so both are tried with two back buffers and
    // again with the corrected count of one; 0x20 then succeeds at once, which makes five
    // attempts.
    a.failCreateFlags = {0x50, 0x40};
    a.correctBackBuffers = 1;
    d8_SetFakeAdapters({a});
    ASSERT_EQ(dd_EnumAdapters(640, 480, 0), 1u);
    ASSERT_TRUE(dd_Open(nullptr, nullptr, 0, 1));
    EXPECT_EQ(attemptFlags(), (std::vector<uint32_t>{0x50, 0x50, 0x40, 0x40, 0x20}));
    const auto& at = d3d_D3D->Attempts();
    EXPECT_EQ(at[0].backBufferCount, 2u);
    EXPECT_EQ(at[1].backBufferCount, 1u) << "the corrected count is tried again";
    EXPECT_EQ(at[2].backBufferCount, 2u) << "then put back";
    EXPECT_EQ(d3d_Device->CreationFlags(), 0x20u);
    dd_Close();

    // Without the light caps only software processing is tried; no extra buffer: once each.
    a.caps.MaxActiveLights = 4;
    // Software is the one kind left to try here, so its failure fails the open, and d3d_Device has
    // to be null afterwards.
    a.failCreateFlags = {0x20};
    d8_SetFakeAdapters({a});
    ASSERT_EQ(dd_EnumAdapters(640, 480, 0), 1u);
    EXPECT_FALSE(dd_Open(nullptr, nullptr, 0, 0));
    EXPECT_EQ(attemptFlags(), (std::vector<uint32_t>{0x20}));
    EXPECT_EQ(d3d_Device, nullptr);
}

TEST_F(Display, OpenUsesNearestStoredModeOrTheChooser) {
    D8FakeAdapter a = adapter(1, kModes);
    a.caps.MaxActiveLights = 2;
    d8_SetFakeAdapters({a});
    ASSERT_EQ(dd_EnumAdapters(640, 480, 0), 1u);
    // The adapter has no X1R5G5B5 mode but has 800x600 in two other formats; of these the 16-bit
    // R5G6B5 is taken rather than the 32-bit one.
    DdModeInfo gone = {800, 600, 0, D8FMT_X1R5G5B5};
    ASSERT_TRUE(dd_StoreChoice(0, &gone));
    ASSERT_TRUE(dd_Open(nullptr, nullptr, 1, 1));
    EXPECT_EQ(dd_CurrentMode.width, 800u);
    EXPECT_EQ(dd_CurrentMode.format, (uint32_t)D8FMT_R5G6B5) << "same size, nearest format";
    EXPECT_EQ(dd_Caps.MaxActiveLights, 8u);
    EXPECT_EQ(dd_PresentParams.BackBufferCount, 2u);
    EXPECT_EQ(dd_PresentParams.EnableAutoDepthStencil, 1);
    EXPECT_EQ(dd_PresentParams.AutoDepthStencilFormat, (uint32_t)D8FMT_D24X8);
    EXPECT_EQ(dd_PresentParams.Windowed, 1);
    EXPECT_EQ(dd_PresentParams.SwapEffect, (uint32_t)D8SWAPEFFECT_DISCARD);
    dd_Close();

    ASSERT_EQ(dd_EnumAdapters(640, 480, 0), 1u);
    // The chooser receives the sorted list and returns an index into it: 1024 is the last of four,
    // index 3. For a list of another shape it returns -1, which names no mode.
    ASSERT_TRUE(dd_Open(nullptr, [](uint32_t n, DdModeInfo* m) { return n == 4 && m[3].width == 1024 ? 3 : -1; }, 0, 0));
    EXPECT_EQ(dd_CurrentMode.width, 1024u);
    dd_Close();
    ASSERT_EQ(dd_EnumAdapters(640, 480, 0), 1u);
    // Returning the count is one past the last index (4 for modes 0 to 3), which the open has to
    // refuse without leaving a device.
    EXPECT_FALSE(dd_Open(nullptr, [](uint32_t n, DdModeInfo*) { return (int)n; }, 0, 0));
    EXPECT_EQ(d3d_Device, nullptr);
}

TEST_F(Display, PackingWhiteInEachFormat) {
    const struct { uint32_t format, white; } cases[] = {
        {D8FMT_R5G6B5, 0xFFFF}, {D8FMT_X1R5G5B5, 0x7FFF}, {D8FMT_A8R8G8B8, 0xFFFFFFFF},
        {D8FMT_X8R8G8B8, 0xFFFFFF00}, {D8FMT_A1R5G5B5, 0xFFFFFFFF}, {D8FMT_A4R4G4B4, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        dd_CurrentMode.format = c.format;
        EXPECT_EQ(dd_PackColor(255, 255, 255), c.white) << c.format;
    }
    dd_CurrentMode.format = D8FMT_X8R8G8B8;
    EXPECT_EQ(dd_PackColor(0x11, 0x22, 0x33), 0x33221100u) << "red in bits 8-15, blue in 24-31";
    uint8_t r = 0, g = 0, b = 0;
    dd_UnpackColor(0x33221100u, &r, &g, &b);
    EXPECT_EQ(r, 0x11);
    EXPECT_EQ(b, 0x33);
    dd_CurrentMode.format = D8FMT_R5G6B5;
    dd_UnpackColor(0xFFFF, &r, &g, &b);
    // Five bits of red shift up to 31 * 8 = 248 and six of green to 63 * 4 = 252; the low bits
    // stay zero instead of being filled up to 255.
    EXPECT_EQ(r, 248);
    EXPECT_EQ(g, 252);
    dd_CurrentMode.format = D8FMT_A4R4G4B4;
    r = 1;
    dd_UnpackColor(0xFFFF, &r, &g, &b);
    EXPECT_EQ(r, 1) << "other formats leave the outputs";
    EXPECT_EQ(dd_FormatBits(28), 0u);
    EXPECT_STREQ(dd_FormatName(28), "");
    EXPECT_STREQ(dd_FormatName(26), "A4R4G4B4");
    EXPECT_EQ(dd_FormatName(32), nullptr);
}

TEST_F(Display, LineBatchRefusesThe33rdLineAndDrawsTheRest) {
    d8_SetFakeAdapters({adapter(1, kModes)});
    ASSERT_EQ(dd_EnumAdapters(640, 480, 0), 1u);
    ASSERT_TRUE(dd_Open(nullptr, nullptr, 0, 0));
    dd_Line(0, 0, 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(boxes, (std::vector<std::string>{"dd_Line called w/o dd_BeginLines!"}));
    EXPECT_EQ(dd_LineCount(), -1) << "nothing added without a batch";
    dd_BeginLines();
    // 33 lines are offered to a batch of 32. The count is in vertices, two a line, so it stops at
    // 64, and the last line brings up one message box.
    for (int i = 0; i < 33; i++) dd_Line(i, 0, i, 10, 0xFFFFFFFF);
    EXPECT_EQ(dd_LineCount(), 64);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "Too many lines in dd_Line(): Increase dd_MAX_LINES in d8_vesa!");
    // Clearing the counters limits the numbers below to what dd_EndLines does: 32 primitives
    // inside a scene it begins itself.
    d3d_Device->ResetCalls();
    dd_EndLines();
    EXPECT_EQ(d3d_Device->PrimitivesDrawn(), 32u);
    EXPECT_EQ(d3d_Device->Calls(D8C_BeginScene), 1u);
    uint32_t stride = 0;
    EXPECT_NE(d3d_Device->StreamSource(&stride), nullptr);
    EXPECT_EQ(stride, 20u);
    EXPECT_EQ(dd_LineCount(), -1);
    dd_EndLines();
    EXPECT_EQ(boxes.back(), "dd_EndLines called w/o dd_BeginLines!");
    dd_BeginLines();
    dd_BeginLines();
    EXPECT_EQ(boxes.back(), "Missing dd_EndLines!");
    dd_EndLines();
}

TEST_F(Display, GammaRampAndDeviceResetCycle) {
    d8_SetFakeAdapters({adapter(1, kModes)});
    ASSERT_EQ(dd_EnumAdapters(640, 480, 0), 1u);
    ASSERT_TRUE(dd_Open(nullptr, nullptr, 0, 0));
    // Blue is raised by half, red has gamma 2 and green stays linear. Red takes the power 1 / 2,
    // so entry 128 is about 0.7085 of full scale; green entry 51 is 51 / 255 = 0.2 of 65535, or
    // 13107.
    const float off[3] = {0, 0, 0.5f}, scale[3] = {1, 1, 1}, gam[3] = {2, 1, 1};
    dd_SetGamma(off, scale, gam);
    D8GammaRamp ramp;
    d3d_Device->GetGammaRamp(&ramp);
    EXPECT_EQ(ramp.red[0], 0);
    EXPECT_EQ(ramp.red[255], 65535);
    EXPECT_NEAR(ramp.red[128], 65535 * std::sqrt(128.0 / 255.0), 2);
    EXPECT_EQ(ramp.green[51], 13107);
    EXPECT_EQ(ramp.blue[200], 65535) << "offset pushes it past 1: limited";

    // The line buffer lives in the default pool: a reset needs it released first.
    EXPECT_FALSE(dd_Reset());
    // This releases the line buffer along with the font, which is why the same reset that was
    // refused a moment ago now succeeds.
    dd_ReleaseFont();
    EXPECT_TRUE(dd_Reset());
    EXPECT_EQ(dd_TestCooperativeLevel(), D8_OK);
    dd_CreateFont();
    ASSERT_NE(dd_Font(), nullptr);
    EXPECT_FALSE(dd_Font()->Lost());
    d3d_Device->GetGammaRamp(&ramp);
    // Half of 65535 is 32767.5; the fraction is cut off, not rounded up.
    EXPECT_EQ(ramp.blue[0], 32767) << "the ramp is applied again";
    dd_Close();
    EXPECT_EQ(d3d_Device, nullptr);
    EXPECT_FALSE(dd_Reset());
    EXPECT_NE(dd_TestCooperativeLevel(), D8_OK);
}

} // namespace
