// Message-box events (type 17): the request functions every module uses to tell a
// human player something, the box's handlers, and the two small tables beside the
// events: notices and ap events.
#pragma once
#include <cstdint>

#include "events/core/he_records.h"

// Box flags (type data byte 68).
enum : uint8_t {
    HE_BOX_BIG = 0x01, HE_BOX_QUICKJUMP = 0x02, HE_BOX_CUTSCENE = 0x04, HE_BOX_SELECT = 0x08,
    HE_BOX_VOICE = 0x10, HE_BOX_HISTORY = 0x20, HE_BOX_HELP = 0x40,
};
enum : int {
    HE_BOX_FLAGS_BYTE = 68, HE_BOX_TEXT_MAX = 774,      // text and voice name with their zero bytes
    HE_CONTACT_NAME = 48, HE_NOTICES = 256, HE_AP_EVENTS = 256,
};

// Command 28 for a box: the send slot, or -1 (person missing or not human; nothing sent).
int he_MessageBox(int32_t personId, int32_t value, const char* text, int boxFlags, int32_t icon,
                  const char* voiceName);
int he_MessageBoxQuickjump(int32_t personId, int32_t value, const char* text, int boxFlags, int32_t icon,
                           int32_t building, int32_t contact, const char* contactName, const char* voiceName);
void he_RegisterMessageBoxType();
void he_AllocMessagebox(HeEvent* event);
void he_RunMessagebox(HeEvent* event);
// The form a box of these flags shows, and the text identifier of its title (0 none).
const char* he_BoxForm(int boxFlags);
int he_BoxTitle(const HeEvent* event);

// ---- Notices --------------------------------------------------------------------------
struct HeNotice {
    HeEvent* event;             // null: free
    uint8_t countdown;
    int32_t constant;           // always 1
    int32_t value;
    int32_t secondValue;
    GameTime time;
    char text[128];
    int32_t serial;             // of the event, kept for the savegame
};
const HeNotice* he_Notice(int n);
void he_AddNotice(HeEvent* event, int32_t value, const char* text, int32_t secondValue, const GameTime* time);
void he_AgeNotices();
void he_ClearNotices();

// ---- Ap events ------------------------------------------------------------------------
struct ApEvent {
    uint8_t countdown;
    int32_t personIndex;
    int32_t actionPoints;
    int32_t money;
    char text[64];
};
const ApEvent* he_ApEvent(int n);
bool he_ApEventInUse(const ApEvent* a);
ApEvent* he_RegisterApEvent(int32_t personIndex, const char* text, int32_t actionPoints, int32_t money);
void he_AgeApEvents();
int32_t he_SumApEventsByKey(int32_t personIndex);
int32_t he_SumApEventsByOwner(int32_t personIndex);
void he_ClearApEvents();

// Savegame access of the two tables (he_hooks.cpp).
HeNotice* he_NoticeSlot(int n);
ApEvent* he_ApEventSlot(int n);
