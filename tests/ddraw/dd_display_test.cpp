// The display driver over the DirectDraw stand-in: the five modes, the flip
// chain, presentation with lost surfaces, failures and the result reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/ddraw/dd_fixture.h"

namespace {

using DdDisplay = DdTest;

TEST_F(DdDisplay, StartModeIsTheWindowOrFullScreen)
{
    // The Bildmodus key and the command-line words give the windowed flag (StartSettings).
    EXPECT_EQ(dd_StartMode(1), DD_DIRECTWINDOW);
    // Only the two hardware modes come out of this choice; the software ones and the DIB are asked
    // for by number elsewhere in these tests.
    EXPECT_EQ(dd_StartMode(0), DD_FULLSCREEN);
}

// Takes each mode through open, lock, unlock and close. At 16 bits a row of 640 pixels is 1280
// bytes and the picture 1280 * 480 = 614400. The counts of live objects at the end show that the
// close released each surface and DirectDraw object.
TEST_F(DdDisplay, AllFiveModesOpenLockAndCloseClean)
{
    struct Case {
        int32_t mode;
        bool memoryTarget;   // the target is dd_MemBuffer (or the DIB)
        // The mode left behind after the close: a software mode goes back to the hardware mode of
        // its kind, window or full screen, and the other three stay as they are.
        int32_t closedAs;
    } cases[] = {
        {DD_DRAWDIB, true, DD_DRAWDIB},
        {DD_DIRECTWINDOW, false, DD_DIRECTWINDOW},
        {DD_DIRECTWINDOWSOFT, true, DD_DIRECTWINDOW},
        {DD_FULLSCREEN, false, DD_FULLSCREEN},
        {DD_FULLSCREENSOFT, true, DD_FULLSCREEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ASSERT_TRUE(open(c.mode, 16, 0, 640, 480));
        EXPECT_EQ(dd_BytesPerPixel, 2);
        EXPECT_EQ(dd_MemRowSize, 1280);
        EXPECT_EQ(dd_MemSize, 1280 * 480);
        EXPECT_EQ(dd_TargetCleared, 1) << "the open clears the target";
        ASSERT_TRUE(dd_LockTarget());
        if (c.mode == DD_DRAWDIB) {
            // A bottom-up DIB keeps its lowest row first. Row 0 therefore starts at byte 479 *
            // 1280 = 613120, and the negative pitch makes adding it step down the screen as in the
            // other modes.
            EXPECT_EQ(dd_Pitch, -1280);
            EXPECT_EQ(dd_RowPixels, -640);
            EXPECT_EQ(dd_Pixels, dd_Dib + 479 * 1280) << "row 0 is the last row in memory";
        } else if (c.memoryTarget) {
            EXPECT_EQ(dd_Pixels, dd_MemBuffer);
            EXPECT_EQ(dd_Pitch, 1280);
        } else {
            // The surface chooses its own pitch, which may be wider than 1280, so drawing code has
            // to use dd_Pitch and not the row size.
            EXPECT_EQ(dd_Pitch, dd_BackBuffer->pitch()) << "the back buffer's own pitch";
            EXPECT_TRUE(dd_BackBuffer->locked());
        }
        dd_UnlockTarget();
        EXPECT_EQ(dd_Pixels, nullptr);
        // The DIB mode works without DirectDraw surfaces, so the back buffer may only be asked in
        // the other modes.
        if (c.mode != DD_DRAWDIB) {
            EXPECT_FALSE(dd_BackBuffer->locked());
        }
        dd_CloseDisplay();
        EXPECT_EQ(dd_DisplayMode, c.closedAs);
        EXPECT_EQ(dd_DD, nullptr);
        EXPECT_EQ(dd_MemBuffer, nullptr);
        EXPECT_EQ(d6_LiveSurfaces(), 0);
        EXPECT_EQ(d6_LiveDraws(), 0);
    }
}

TEST_F(DdDisplay, FlipPageAlternatesInFullScreenAndStaysInTheMemoryMode)
{
    ASSERT_TRUE(open(DD_FULLSCREEN));
    EXPECT_EQ(dd_FlipPage, 0);
    dd_Present();
    EXPECT_EQ(dd_FlipPage, 1);
    // The page number goes 0, 1, 0, one step for each picture that was really flipped.
    dd_Present();
    EXPECT_EQ(dd_FlipPage, 0);
    EXPECT_EQ(dd_FrontBuffer->flips(), 2);
    dd_CloseDisplay();

    ASSERT_TRUE(open(DD_FULLSCREENSOFT));
    // The two bytes make the pixel 0x1234, low byte first. It has to pass from the memory buffer
    // through the back buffer to the screen, which takes one flip, although the page number stays
    // put.
    dd_MemBuffer[0] = 0x34;
    dd_MemBuffer[1] = 0x12;
    dd_Present();
    EXPECT_EQ(dd_FlipPage, 0) << "mode 4 keeps its page";
    EXPECT_EQ(dd_FrontBuffer->flips(), 1);
    uint16_t shown = 0;
    std::memcpy(&shown, dd_FrontBuffer->pixels(), 2);
    EXPECT_EQ(shown, 0x1234) << "the memory buffer reaches the screen";
}

TEST_F(DdDisplay, TripleBufferFallsBackToOneBackBuffer)
{
    ASSERT_TRUE(open(DD_FULLSCREEN, 16, 1));
    EXPECT_EQ(dd_TripleBuffer, 1);
    dd_Present();
    EXPECT_EQ(dd_FrontBuffer->lastFlipFlags(), (uint32_t)D6FLIP_WAIT);
    dd_CloseDisplay();

    // When the second back buffer is refused, the open goes on with one instead of failing, and
    // clears dd_TripleBuffer so that the flip flags fit. The expected 9 is 1 for waiting plus 8
    // for not waiting on the vertical blank.
    d6_Knobs().noSecondBackBuffer = true;
    ASSERT_TRUE(open(DD_FULLSCREEN, 16, 1));
    EXPECT_EQ(dd_TripleBuffer, 0);
    dd_Present();
    EXPECT_EQ(dd_FrontBuffer->lastFlipFlags(), 9u) << "DDFLIP_WAIT | DDFLIP_NOVSYNC";
}

TEST_F(DdDisplay, ALostSurfaceIsRestoredOnceAndANeverRestoredOneDropsTheFrame)
{
    ASSERT_TRUE(open(DD_FULLSCREEN));
    // The first flip finds the surface lost, the restore succeeds and the second try shows the
    // frame, so exactly one flip is counted.
    dd_FrontBuffer->loseFor(1);
    dd_Present();
    EXPECT_EQ(dd_FrontBuffer->flips(), 1) << "restored and shown";
    EXPECT_EQ(dd_FlipPage, 1);

    dd_FrontBuffer->loseFor(1000);   // lost again after every restore
    dd_Present();
    EXPECT_EQ(dd_FrontBuffer->flips(), 1) << "the frame is dropped";
    // Each try uses up one of the 1000 losses, so the number left tells how many were made. The
    // page number must not move for a dropped frame, or it would no longer match the buffer on
    // screen.
    EXPECT_EQ(dd_FrontBuffer->lostLeft(), 1000 - dd_LOST_TRIES) << "three tries, not for ever";
    EXPECT_EQ(dd_FlipPage, 1);

    // One loss only, so a second try would succeed. That the flip count stays at 1 proves that no
    // second try was made after the failed restore.
    dd_FrontBuffer->loseFor(1);
    d6_Knobs().restoreFails = true;
    dd_Present();
    EXPECT_EQ(dd_FrontBuffer->lostLeft(), 0) << "a failed restore ends the tries at once";
    EXPECT_EQ(dd_FrontBuffer->flips(), 1);
}

TEST_F(DdDisplay, WindowModePresentsIntoTheClientAreaAndTheSoftOneRetries)
{
    ASSERT_TRUE(open(DD_DIRECTWINDOW, 16, 0, 64, 48));
    ASSERT_TRUE(dd_LockTarget());
    // The pixel is written under a lock and read back from the start of the front buffer, where
    // the window's client area begins here.
    reinterpret_cast<uint16_t*>(dd_Pixels)[0] = 0xF800;
    dd_UnlockTarget();
    dd_Present();
    uint16_t shown = 0;
    std::memcpy(&shown, dd_FrontBuffer->pixels(), 2);
    EXPECT_EQ(shown, 0xF800);
    dd_CloseDisplay();

    ASSERT_TRUE(open(DD_DIRECTWINDOWSOFT, 16, 0, 64, 48));
    // Another colour and the second pixel, two bytes in, so that the value left in shown from the
    // first half can't pass for a result.
    reinterpret_cast<uint16_t*>(dd_MemBuffer)[1] = 0x07E0;
    dd_FrontBuffer->loseFor(1);
    dd_Present();
    std::memcpy(&shown, dd_FrontBuffer->pixels() + 2, 2);
    EXPECT_EQ(shown, 0x07E0) << "restored and shown";
}

// The three flags are added up, so 3 means that each size was found at the wanted depth and 0 that
// none was. Every enumeration sets them anew: opening a window after the first call clears them
// again.
TEST_F(DdDisplay, ResolutionFlagsDescribeTheAdapterOnlyAfterFullScreen)
{
    ASSERT_TRUE(dd_EnumModes(DD_FULLSCREEN, 16, nullptr, nullptr));
    EXPECT_EQ(dd_Has800x600 + dd_Has1024x768 + dd_Has1152x864, 3);
    EXPECT_EQ(dd_DD, nullptr) << "the temporary object is dropped again";

    ASSERT_TRUE(open(DD_DIRECTWINDOW));
    EXPECT_EQ(dd_Has800x600 + dd_Has1024x768 + dd_Has1152x864, 0) << "the window modes enumerate with no depth";
    dd_CloseDisplay();
    ASSERT_TRUE(open(DD_FULLSCREEN));
    EXPECT_EQ(dd_Has800x600 + dd_Has1024x768 + dd_Has1152x864, 3);
    dd_CloseDisplay();

    d6_Knobs().only32BitModes = true;
    ASSERT_TRUE(dd_EnumModes(DD_FULLSCREEN, 16, nullptr, nullptr));
    EXPECT_EQ(dd_Has800x600 + dd_Has1024x768 + dd_Has1152x864, 0) << "no mode at the depth";
}

// Makes the DirectDraw calls fail one at a time and checks that the open returns false, leaves
// nothing alive and shows either the expected message or none.
TEST_F(DdDisplay, FailuresCloseWhatExistsAndReportOrStayQuiet)
{
    d6_Knobs().noModes = true;
    // An adapter without modes is no error for the enumeration, which succeeds with the flags at
    // 0; only the open fails, as it has no mode to set.
    ASSERT_TRUE(dd_EnumModes(DD_FULLSCREEN, 16, nullptr, nullptr));
    EXPECT_EQ(dd_Has800x600 + dd_Has1024x768 + dd_Has1152x864, 0);
    EXPECT_FALSE(open(DD_FULLSCREEN)) << "no display mode to set";
    EXPECT_EQ(dd_FrontBuffer, nullptr);
    EXPECT_EQ(dd_DD, nullptr) << "the close released DirectDraw";
    // The reset is needed because the missing modes would otherwise make the full-screen cases
    // below fail before they reach their own fault.
    d6_ResetKnobs();

    // Called without dd_CreateDirectDraw before it, which normally provides the object.
    EXPECT_FALSE(dd_OpenDisplay(800, 600, 16, DD_FULLSCREEN, nullptr, nullptr, 0)) << "no DirectDraw object";

    struct Case {
        uint32_t notImplemented;
        bool restoreFails;
        const char* box;   // the message shown, or null
    } cases[] = {
        {D6NI_ENUMERATE, false, nullptr},
        {D6NI_CREATE, false, "Unable to create DirectDraw-Object"},
        {D6NI_QUERY4, false, nullptr},
        {D6NI_COOPERATIVE, false, nullptr},
        {D6NI_CREATESURFACE, false, nullptr},
        {D6NI_CLIPPER, false, nullptr},
        {0, true, "Could not restore dd_FrontBuffer!"},
    };
    // Seven faults in two modes, less the clipper in full screen, make 13 rounds. The message list
    // is emptied each time, so a box from one round can't count for the next.
    for (int32_t mode : {DD_DIRECTWINDOW, DD_FULLSCREEN})
        for (const Case& c : cases) {
            if (c.notImplemented == D6NI_CLIPPER && mode == DD_FULLSCREEN) continue;   // no clipper there
            SCOPED_TRACE("mode " + std::to_string(mode) + " not implemented " + std::to_string(c.notImplemented));
            boxes.clear();
            d6_Knobs().notImplemented = c.notImplemented;
            d6_Knobs().restoreFails = c.restoreFails;
            EXPECT_FALSE(open(mode));
            // The failed open has already cleaned up, so this close also checks that closing once
            // more does no harm.
            dd_CloseDisplay();
            EXPECT_EQ(d6_LiveSurfaces(), 0);
            EXPECT_EQ(d6_LiveDraws(), 0);
            std::string box = c.box ? c.box : "";
            if (mode == DD_DIRECTWINDOW && c.restoreFails) box = "Could not restore dd_FrontBuffer(window)!";
            if (box.empty()) {
                // The text after the arrows is evaluated only when the check fails, which means
                // the list has an entry and front() is valid.
                EXPECT_TRUE(boxes.empty()) << boxes.front();
            } else {
                // The message must come exactly once: neither lost nor repeated by a caller
                // further up.
                EXPECT_EQ(std::count(boxes.begin(), boxes.end(), box), 1);
            }
        }
    // A surface name that cannot be kept does not stop the display.
    d6_Knobs().notImplemented = D6NI_PRIVATEDATA;
    // The last case of the table left this switched on, and it would make the open fail for
    // another reason.
    d6_Knobs().restoreFails = false;
    EXPECT_TRUE(open(DD_FULLSCREEN));
}

TEST_F(DdDisplay, SurfacesCarryTheirNames)
{
    ASSERT_TRUE(open(DD_FULLSCREEN));
    const PlGuid key = {0x4f737472, 0x616e, 0x6464, {0x73, 0x75, 0x72, 0x66, 0x6e, 0x61, 0x6d, 0x00}};
    char name[32] = {};
    // The size goes in as the room in the buffer and comes back as the length of the data, so it
    // has to be set again before the second call.
    uint32_t size = sizeof name;
    ASSERT_EQ(dd_FrontBuffer->GetPrivateData(key, name, &size), D6_OK);
    EXPECT_STREQ(name, "dd_FrontBuffer");
    // The name has 14 characters, and the zero makes 15.
    EXPECT_EQ(size, 15u) << "with its terminating zero";
    size = sizeof name;
    ASSERT_EQ(dd_BackBuffer->GetPrivateData(key, name, &size), D6_OK);
    EXPECT_STREQ(name, "dd_BackBuffer");
}

// The text is name, colon and description. The rfind calls with position 0 test for a beginning
// only, which leaves the rest of the long descriptions open. Success, the number just past the
// last known code and a code of another kind give an empty text, not a null pointer, so the result
// can be printed unchecked.
TEST(DdErrorText, KnownCodesComposeNameAndDescriptionOthersNothing)
{
    EXPECT_STREQ(dd_ResultText(D6ERR_GENERIC), "DDERR_GENERIC: Generic failure.");
    EXPECT_EQ(std::string(dd_ResultText(D6ERR_SURFACELOST)).rfind("DDERR_SURFACELOST: Access to this surface", 0), 0u);
    EXPECT_EQ(std::string(dd_ResultText(d6_Err(D6E_DEVICEDOESNTOWNSURFACE))).rfind("DDERR_DEVICEDOESNTOWNSURFACE: ", 0), 0u);
    EXPECT_STREQ(dd_ResultText(D6_OK), "");
    EXPECT_STREQ(dd_ResultText(d6_Err(D6E_COUNT)), "");
    EXPECT_STREQ(dd_ResultText(D6_NOTIMPL), "") << "not a DirectDraw code";
}

}  // namespace
