// The session's loading screen and its progress, the sample banks preloaded
// from a definition file, and the intro and outro movies.
#pragma once
#include <cstdint>

enum { MAIN_PRELOAD_BANKS = 128, MAIN_LOADING_RANGE = 582 };

struct SbBank;
extern SbBank* main_Preloaded[MAIN_PRELOAD_BANKS];
// The loading form (-1 closed) and its progress slider's value.
extern int32_t main_LoadingForm;
extern int32_t main_LoadingValue;

// Moves the form's first window 48 pixels above the bottom of the screen.
void main_PlaceLoadingWindow(int32_t form);
// Fades the whole screen to black over the steps, running frames with the
// flag word until the fade is done; the fade (0 none), left for the caller
// to remove. A fade that stops moving for a second (the time base stopped,
// no frame drawn) ends the wait.
int main_FadeScreen(int32_t steps, uint32_t flags);
void main_OpenLoadingScreen();
void main_CloseLoadingScreen();
void main_SetLoadingProgress(int percent);
void main_LoadingProgressCallback(int phase, int done, int total);
// 1 when the definition file was read to its end, else 0.
int main_PreloadSound(const char* path);
void main_FreePreloadedSounds();
void main_PlayIntro();
void main_PlayOutro();
