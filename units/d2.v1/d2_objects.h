// GUI objects: the table of 512 object records (511 handed out), the
// creators, setters, deletion and the hit test. Screens read and write the
// record's fields directly, so its layout is shared.
#pragma once
#include <cstdint>

struct D2Window;
struct D2Form;
struct GfxSurface;

constexpr int D2_OBJECTS = 512;       // records in the table
constexpr int D2_LAST_OBJECT = 510;   // the highest number handed out
constexpr int D2_WIN_OBJECTS = 384;   // objects of one window

enum : int32_t {
    D2T_PICTURE = 1, D2T_ANIM = 4, D2T_BANKPIC = 5, D2T_BUTTON = 8, D2T_TEXTBUTTON = 9, D2T_RAW = 17,
    D2T_WINDOW = 64, D2T_INPUT = 65, D2T_TEXT = 67, D2T_SLIDER = 69, D2T_TEXTITEM = 70, D2T_BITMAP = 71,
};

// Style flags.
enum : uint32_t {
    D2S_LIGHT = 1,       // lit while hovered or set
    D2S_LIGHTTEST = 2,   // enables that lighting (types 1, 9, texts)
    D2S_HINTBELOW = 4,
    D2S_HINTBOX = 8,
    D2S_ANSWER1 = 16,    // a text button answers 1, else 2
    D2S_HINTSHADE = 32,
    D2S_NOHINT = 64,
};

struct D2Object {
    int32_t number;
    int32_t inUse;
    int32_t graphic;
    void* data;                 // converted bank, window record, icon record
    int32_t x, y, w, h;
    int32_t type;
    int32_t drawState;
    int32_t clipX0, clipX1, clipY0, clipY1;
    int32_t state;
    int32_t lit;
    D2Window* window;
    int32_t hidden;
    int32_t disabled;
    D2Form* form;
    int32_t toggle;
    int32_t button;
    int32_t grey;
    int32_t hoverTarget;
    int32_t replaceLit;
    int32_t centred;
    int32_t rightAligned;
    int32_t outOfFlow;
    int32_t scale;
    int32_t font;
    int32_t sub;                // shape, anim slot, window or icon number
    uint32_t style;
    char hint[256];
    int32_t hintFont;           // 0: the font after "_FONT"
    int32_t hintX, hintY;       // -1: defaults
    int32_t picW, picH;
    int32_t extra, extraX, extraY;
    int32_t scrolls;            // the window a scroll button scrolls, -1 none
    float progress;
    char label[64];
    char* text;                 // the 257-byte buffer of a text object
    // Sliders.
    int32_t value, minimum, maximum;
    uint32_t sliderFlags;
    int32_t length, marker, sliderGraphic;
    char caption[64];
    char names[228];
    int32_t dragging;           // the input step holds the knob this frame
    uint8_t hoverLeft, hoverRight;  // end buttons under the mouse
    int32_t textPlace, textLength;  // a text item's piece of its window's text
    GfxSurface* surface;        // a bitmap's surface
    // The game record a screen attached: its kind (D2L_*) and table index.
    int32_t linkKind;
    int32_t linkIndex;
};

// Kinds of the game record attached to an object.
enum : int32_t {
    D2L_NONE = 0, D2L_PERSON, D2L_BUILDING, D2L_BUILDING_PROT, D2L_OBJECT, D2L_OBJECT_PROT,
};

extern D2Object* d2_Objects;        // 512 records, "d2:obj"
extern int32_t d2_HoveredObject;    // enabled object under the mouse, -1 none
extern int32_t d2_ObjectUnderMouse; // also when disabled, -1 none
extern int32_t d2_WindowUnderMouse;
extern int32_t d2_ScrollTarget;     // window under the mouse that scrolls by lines
extern int32_t d2_HighestObject;    // highest number handed out, -1 none

// The tables of objects, z-order and windows, numbered (from d2_Open); 0
// when out of memory.
int d2_OpenObjects();
// Deletes the windows in use and objects 0..510 (from d2_Close).
void d2_DeleteAllObjects();
void d2_FreeObjectTables();

// The record of a number, null outside 0..511.
D2Object* d2_Obj(int32_t object);
// Whether the object lies on a form drawn onto textures.
int d2_OnTextureForm(const D2Object* o);

int32_t d2_AllocObject();
int32_t d2_AddShape(int32_t x, int32_t y, int32_t graphic);
int32_t d2_WinAddShape(int32_t x, int32_t y, int32_t graphic, int32_t window);
int32_t d2_WinAddShapeFrame(int32_t x, int32_t y, int32_t graphic, int32_t window, int32_t scale);
int32_t d2_AddTextButton(int32_t x, int32_t y, int32_t graphic, const char* text);
int32_t d2_WinAddTextButton(int32_t x, int32_t y, int32_t graphic, const char* text, int32_t window);
int32_t d2_WinAddText(int32_t x, int32_t y, const char* text, int32_t window);
int32_t d2_AddTextAt(int32_t x, int32_t y, const char* text);
int32_t d2_AddBitmap(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels);
int32_t d2_WinAddBitmap(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, int32_t window);
int d2_AttachToWindow(int32_t object, int32_t window);

void d2_SetObjectGraphic(int32_t object, int32_t graphic);
void d2_SetObjectPos(int32_t x, int32_t y, int32_t object);
void d2_CenterObjectX(int32_t object);
void d2_CenterObject(int32_t object, int32_t width);
void d2_ShowObject(int32_t object, int show);
void d2_EnableObject(int32_t object, int enable);
void d2_ScaleObject(int32_t object, int32_t factor);
void d2_SetText(int32_t object, const char* text);
void d2_SetButtonText(int32_t object, const char* text);
void d2_SetTooltip(int32_t object, const char* text);
void d2_SetObjectLines(int32_t object, int count, ...);
void d2_GetObjectLine(int32_t object, int n, char* out);
void d2_SetObjectData(int32_t object, uint32_t value);
void d2_SetObjectFont(int32_t object, int32_t font);
// Attaches a game record (kind and table index) to an object; D2L_NONE removes it.
void d2_SetObjectLink(int32_t object, int32_t kind, int32_t index);
int d2_GetObjectGraphicSize(int32_t object, int32_t* w, int32_t* h);

void d2_DeleteObject(int32_t object);
void d2_RemoveObject(int32_t object);

int32_t d2_HitTest(int32_t x, int32_t y);
int32_t d2_WindowAt(int32_t x, int32_t y);
// The pick of a point on a texture that form hits go through (the engine's
// d3_PickTexturePoint; tests may put their own in).
typedef int (*D2TexturePick)(int32_t x, int32_t y, struct D3SceneObject* root, struct D3TextureEntry* texture,
                             float* u, float* v);
extern D2TexturePick d2_TexturePick;
int32_t d2_HitTestFormTexture(int32_t x, int32_t y);
