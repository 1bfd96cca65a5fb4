// The person bar at the right edge of a workshop: the workers with portrait, health and
// the symbols of what they do; a click selects one, a button sends the selected away.
#pragma once
#include <cstdint>

struct GebaeudeInst;

enum { SV_BAR_ROWS = 32, SV_BAR_ROW_STEP = 78, SV_BAR_FREE = 0xFFFF, SV_BAR_SEND_AWAY = 1309 };

struct SvBarRow {
    int32_t text;               // name and health
    int32_t portrait;           // button carrying the person
    int32_t frame;
    int32_t symbols[2];
    int32_t symbolGraphic[2];
    uint16_t person;            // SV_BAR_FREE
    int32_t relation;           // window of the comparison bars, -1 none
    uint8_t selected;
};

struct SvPlayerBar {
    int32_t form;               // -1 closed
    int32_t mode;               // 0 the workers, 1 the guards, else everyone working there
    int32_t list;               // the scrolling window
    int32_t sendAway;
    SvBarRow rows[SV_BAR_ROWS];
};
extern SvPlayerBar sv_PlayerBar;

void hud_OpenPlayerBar(int mode);
void hud_ClosePlayerBar();
bool sv_PlayerBarOpen();
// Frame step: rows freed and added, clicks taken, texts and symbols renewed.
void sv_UpdatePersonList(GebaeudeInst* building);
