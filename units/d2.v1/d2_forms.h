// Forms: screen layouts of windows and their objects read from ".form"
// files (versions 0 and 2), their placement on the screen, and forms drawn
// into two textures of the 3D scene with the hit test through the pick.
#pragma once
#include <cstdint>

struct GfxSurface;

constexpr int D2_FORMS = 48;          // numbers 1..47 handed out
constexpr int D2_FORM_WINDOWS = 96;
constexpr int D2_FORM_OBJECTS = 48;   // objects of one window record
constexpr int D2_FORM_V0_RECORD = 3796;
constexpr int D2_FORM_V2_RECORD = 4124;
constexpr int D2_FORM_TEXTURE = 256;  // side of a form texture

struct D2Form {
    int32_t number;
    int32_t windows[D2_FORM_WINDOWS];
    int32_t windowCount;
    int32_t inUse;
    int32_t onTextures;
    int32_t input, shown;
    GfxSurface* work[2];
    GfxSurface* clean[2];
    char textures[2][64];
    char name[128];
    void* saved[2];     // texture handles kept by the scene code
};

extern D2Form d2_Forms[D2_FORMS];
extern int32_t d2_CurrentForm;
// The texel under the mouse on a form texture, from the last hit test that
// picked one, and that texture's name.
extern int32_t d2_TextureMouseX, d2_TextureMouseY;
extern char d2_TextureMouseName[64];

// Clears and numbers the records (from d2_Open).
void d2_ResetForms();
// Frees every form's surfaces and clears the records (from d2_Close).
void d2_FreeAllForms();
D2Form* d2_Form(int32_t form);

// Reads a form from bytes (the loader's work after opening the file): -1
// for a refused file, nothing created. Logs what it clamps or refuses.
int32_t d2_LoadFormBytes(int32_t x, int32_t y, const char* name, const uint8_t* bytes, long size);
int32_t d2_LoadForm(int32_t x, int32_t y, const char* name);
void d2_CloseForm(int32_t form);
int d2_SetForm(int32_t form, int32_t n);
int32_t d2_GetFormWindow(int32_t form, int32_t n);
int32_t d2_GetWinObject(int32_t form, int32_t w, int32_t n);
void d2_ShowForm(int32_t form, int show);
void d2_SetFormInput(int32_t form, int enable);
void d2_CenterForm(int32_t form);
void d2_SetWindowPos(int32_t form, uint32_t flags);
void d2_PlaceWindowAt(int32_t window, uint32_t flags);
void d2_SetFormPosition(int32_t form, uint32_t flags);
void d2_PlaceWindow(int32_t window, uint32_t flags);
void d2_BringFormToFront(int32_t form);

int32_t d2_LoadFormAt(int32_t x, int32_t y, const char* name);
int d2_SetFormBackground(int32_t form, const char* name1, const char* name2);
void d2_FreeFormBackground(int32_t form);
void d2_LoadFormBackground(int32_t form, const char* name1, const char* name2);
void d2_DrawFormBackground(int32_t form);
