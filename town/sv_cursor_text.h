// What the mouse rests on in the 3D view: the hovered thing with the rights on it,
// the cursor text beside the pointer and the cursor symbol; the texts that float
// above characters and the remarks a clicked person makes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/hook_slots.h"

struct ChCharacter;
struct D3SceneObject;
struct GebaeudeInst;
struct ObjektInst;
struct Spieler;

// Cursor symbols: 1 to 8 the camera's scroll arrows, 11 something to enter or use,
// 22 an object only to look at, 46 an employee that waits for orders.
enum { SV_CURSOR_USE = 11, SV_CURSOR_LOOK = 22, SV_CURSOR_ORDERS = 46 };
enum { SV_CURSOR_TEXT = 256 };

struct SvHover {
    D3SceneObject* sceneObject;     // under the mouse this frame, null none
    D3SceneObject* lastSceneObject; // the last one that was named
    ObjektInst* object;
    GebaeudeInst* building;
    Spieler* person;
    ObjektInst* gateRoom;           // the room behind the gate under the mouse
    int32_t rights;                 // the last rights word computed
    int32_t buildingRights, objectRights, personRights;
    int32_t mouseX, mouseY;
    char text[SV_CURSOR_TEXT];
};
extern SvHover sv_Hover;
// The cursor symbol over a building that a click enters.
enum { SV_CURSOR_ENTER = 11 };

// The hover of the frame: picks what lies under the mouse (nothing while the camera
// scrolls) and names it.
void sv_UpdateCursorText();
// Names a picked scene object: the hovered thing, the rights, the cursor text and
// symbol. Nothing when objects are not handled in this frame or the 2D interface
// holds the mouse.
void sv_HoverSceneObject(D3SceneObject* picked);
// The cursor text in its box beside the mouse pointer, when the setting shows it.
void sv_DrawCursorText();
// The box of the cursor text for a mouse position: x, y, width, height.
void sv_CursorTextBox(int32_t mouseX, int32_t mouseY, int32_t box[4]);

// Texts floating above characters for 300 ticks, one per character.
enum { SV_SPEECH_TEXTS = 64, SV_SPEECH_TICKS = 300, SV_SPEECH_LENGTH = 256 };
struct SpeechText {
    int32_t textId;
    int32_t tick;
    ChCharacter* character;         // null: a free entry
    char text[SV_SPEECH_LENGTH];    // empty: the text of the id
};
extern SpeechText sv_SpeechTexts[SV_SPEECH_TEXTS];
// Puts a text above a character in the current universe: the id's text, or the
// given one (at most 255 characters). False when nothing was added.
bool sv_AddSpeechText(ChCharacter* character, int32_t textId, const char* text);
void sv_DrawSpeechTexts();
void sv_ClearSpeechTexts();
// The text an entry shows.
const char* sv_SpeechTextOf(const SpeechText& entry);

// A left click on a hovered person (or a figure without one) makes him say a remark.
void sv_PersonRemark();
// The remark of a person (null: a figure without one): a text id, or 0 with the
// formatted text about his action in out (empty: no remark). Draws from rnd_Int.
int32_t sv_ChooseRemark(const Spieler* person, char* out, size_t capacity);

// What the remarks read of the history: the current comment label (0 none).
// Fallback: none, so no history comments are made.
struct SvRemarkHooks {
    int32_t (*commentLabel)();
};
inline SvRemarkHooks sv_RemarkHooks{};
inline constexpr HookSlot sv_RemarkHooksSlots[] = {
    {"commentLabel"},
};
static_assert(hook_Covers<SvRemarkHooks>(sv_RemarkHooksSlots));
