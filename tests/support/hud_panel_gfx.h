// A packed graphics file for the top panel, tooltip and hotkey suites: the
// GUI fixture's entries grown to the numbers the HUD uses (fonts 83 to 86,
// the loading slider, object and building pictures, the panel style with its
// three regions, clock hands and compass needle of 48 frames, corner shapes,
// crests and ground plan markers), each in a colour of its own.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/support/gui_gfx.h"

// The frame colours of the 48-frame banks: minute hand, hour hand, needle.
GgColour hpg_MinuteColour(int frame);
GgColour hpg_HourColour(int frame);
// Hand shapes: the minute hand 30 x 3, the hour hand 3 x 30.
constexpr int HPG_HAND_LONG = 30, HPG_HAND_THIN = 3;
// The regions of the panel graphic's first shape (screen-sized): right
// column, bottom right corner, top bar; the rest is transparent.
constexpr GgColour HPG_RIGHT = {0, 0, 255};
constexpr GgColour HPG_CORNER = {255, 0, 0};
constexpr GgColour HPG_TOP = {0, 255, 0};
constexpr GgColour HPG_MARKER = {255, 0, 255};   // every ground plan marker, 6 x 6
constexpr GgColour HPG_PICTURE = {0, 255, 255};  // building and object pictures, 16 x 16
// The graphic "_STADTWAPPEN_" + HPG_CITY.
constexpr const char* HPG_CITY = "OSTRAND";
constexpr int32_t HPG_TOWN_CREST = 1460;

// The file for a screen of w x h.
std::vector<uint8_t> hpg_Build(int w, int h);
