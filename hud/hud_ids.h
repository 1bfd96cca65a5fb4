// The fixed graphic and text numbers of the top panel, the location corner,
// the tooltips and the hotkeys.
#pragma once
#include <cstdint>

// Graphics.
enum : int32_t {
    HUD_G_PANEL_A = 1332, HUD_G_PANEL_B = 1336, HUD_G_PANEL_C = 1340, HUD_G_PANEL_D = 1344,
    HUD_G_EXPAND = 1348,
    HUD_G_ACTION_ICON = 1314,
    HUD_G_NEEDLE = 1361,
    HUD_G_MINUTE_HAND = 1409, HUD_G_HOUR_HAND = 1410,
    HUD_G_CORNER_A = 1411, HUD_G_CORNER_C = 1412, HUD_G_SIGN = 1413,
    HUD_G_CREST_NONE = 1459,
    HUD_G_CORNER_B = 2009,
    HUD_G_LOAD_SLIDER = 131,
    HUD_G_OBJECT_PIC = 223,         // + object prototype
    HUD_G_ROOM_PIC = 223,           // + room prototype
    HUD_G_BUILDING_PIC = 1063,      // + building prototype
    HUD_G_BUILDING_LAST = 1150,
    HUD_G_OBJECT_LAST = 1062,
    HUD_G_NO_WORKSHOP = 1092,
    HUD_G_COMPARE_BAR = 1247,
    HUD_G_HOTKEY_KEY = 1897,        // + entry
};

// Fonts.
enum : int32_t { HUD_FONT_83 = 83, HUD_FONT_84 = 84, HUD_FONT_85 = 85, HUD_FONT_86 = 86 };

// Texts.
enum : int32_t {
    HUD_T_SEASON = 76,              // + season
    HUD_T_NO_MONEY = 7936,
    HUD_T_HINT_CORNER_C = 8002, HUD_T_HINT_CORNER_A = 8003, HUD_T_HINT_NAME = 8004, HUD_T_HINT_CREST = 8005,
    HUD_T_HINT_NEEDLE = 8006, HUD_T_HINT_TOWN_CREST = 8007, HUD_T_HINT_ACTION = 8008,
    HUD_T_NOT_HOST = 134,
    HUD_T_HOTKEY_TITLE = 8283, HUD_T_HOTKEY_EMPTY = 8285, HUD_T_HOTKEY_NAME = 8286,  // + entry
    HUD_T_HOTKEY_ASSIGN = 8298, HUD_T_HOTKEY_CLEAR = 8299,
    HUD_T_OBJECT_NAME = 2472,       // + 2 x prototype; description + 1
    HUD_T_BUILDING_NAME = 1166,     // + 14 x prototype; description + 1
    HUD_T_LEVEL_NAME = 39, HUD_T_BUILD_PRICE = 40, HUD_T_BUILD_VALUE = 41, HUD_T_LEVEL = 42,
    HUD_T_PRICE = 31, HUD_T_BASE_TIME = 32, HUD_T_UPGRADE_LEVEL = 33, HUD_T_TIME = 34, HUD_T_UPGRADE_PRICE = 35,
    HUD_T_EFFECT = 36, HUD_T_INGREDIENTS = 37, HUD_T_WORKSHOPS = 38,
    HUD_T_NO_WORKSHOP = 1572,
    HUD_T_EFFECT_3 = 3998, HUD_T_EFFECT_36 = 4064, HUD_T_EFFECT_BASE = 3992,  // + 2 x kind
    HUD_T_AGE = 43, HUD_T_PROFESSION = 44, HUD_T_OFFICES = 45, HUD_T_WEALTH = 46, HUD_T_FAMILY = 47,
    HUD_T_SPOUSE = 48, HUD_T_PROPOSAL = 49, HUD_T_NO_SPOUSE = 50, HUD_T_FAITH = 51, HUD_T_CHILDREN = 52,
    HUD_T_NO_CHILDREN = 53, HUD_T_TITLE = 55, HUD_T_NO_OFFICE = 595,
    HUD_T_TITLE_MALE = 276, HUD_T_TITLE_FEMALE = 286,
    HUD_T_FAITH_NAME = 1158,
    HUD_T_ATTRIBUTE = 5815,
};

// Keys (scan codes).
enum : uint32_t {
    HUD_KEY_ESCAPE = 1, HUD_KEY_Q = 16, HUD_KEY_S = 31, HUD_KEY_LSHIFT = 42, HUD_KEY_F1 = 59, HUD_KEY_F10 = 68,
    HUD_KEY_NUM_MINUS = 74, HUD_KEY_NUM_PLUS = 78, HUD_KEY_F11 = 87, HUD_KEY_F12 = 88,
};

// Prototypes and categories the HUD names.
enum : int32_t {
    HUD_PROT_NO_ROOM = 253,         // the room that stands for none
    HUD_PROT_SECOND_LOCATION = 71,  // buildings shown as the second kind of location
    HUD_PROT_NO_HOTKEY_ROOM = 29,
    HUD_CAT_MARKET = 10, HUD_CAT_TOWN_HALL = 15, HUD_CAT_HOME = 2,
};
