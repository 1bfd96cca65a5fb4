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

void main_OpenLoadingScreen();
void main_CloseLoadingScreen();
void main_SetLoadingProgress(int percent);
void main_LoadingProgressCallback(int phase, int done, int total);
// 1 when the definition file was read to its end, else 0.
int main_PreloadSound(const char* path);
void main_FreePreloadedSounds();
void main_PlayIntro();
void main_PlayOutro();
