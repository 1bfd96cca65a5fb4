// Cutscene services: what a cutscene's main calls to show and sound anything. Each
// presenting service returns at once, with a neutral result, on a machine that runs
// the current cutscene silently, so every machine runs the same logic and commands.
#pragma once
#include <cstdint>

#include "hud/io_text.h"

struct ChCharacter;
struct D3Sky;
struct D3SkyLayer;
struct D3Vector;
struct GebaeudeInst;
struct SbBank;

enum : int { CUT_CHARACTERS = 16 };
// Added to the cutscene flag word by the waits; the flag word of the waits that draw
// nothing; the cutscene flag word of a running cutscene.
enum : uint32_t { CUT_WAIT_BITS = 0x8000, CUT_NODRAW_FLAGS = 0x79706, CUT_FLAGS = 0x717c6 };

// The characters made for the running cutscene (null free), the scenes loaded and not
// unloaded, the script the last scene started and the one the last script start gave.
extern ChCharacter* cut_Characters[CUT_CHARACTERS];
extern int cut_SceneDepth;
extern int32_t cut_SceneScript;
extern int32_t cut_LastScript;
// The cutscene sky and its layer, and the last fade a service started (0 none).
extern D3Sky* cut_Sky;
extern D3SkyLayer* cut_SkyLayer;
extern int32_t cut_Fade;

// A skip function's answer for its argument.
typedef int (*CutSkipFn)(int32_t argument);

// Scripts: the id, -1 when the file can not be loaded (silent: -1).
int32_t cut_RunScript(const char* name);
// Started with the words of the text (digits integers, others strings).
int32_t cut_RunScriptArgs(const char* name, const char* args);
void cut_WaitScript(int32_t id);
// A click ends the wait with the skip function's answer (1 without one); 0 when the
// script ended or the loop was ended.
int cut_WaitScriptSkippable(int32_t id, CutSkipFn skip, int32_t argument);
void cut_WaitScriptNoDraw(int32_t id);
void cut_StopScript(int32_t id);
// Every running script of the scene ends; then frames without drawing until none runs.
void cut_StopSceneScripts();
void cut_WaitSceneScripts();

// Shows or hides every object of the form; silent: hides.
void cut_ShowForm(int32_t form, int show);

// The scene "scenes\...\<name>" in a fresh universe, faded in from black; its scripts
// are the scene's.
void cut_LoadScene(const char* name);
void cut_UnloadScene();
// The whole screen to black, frames until it is.
void cut_FadeOut();
// Back to a building's room (its detail view), faded in from black.
void cut_ReturnToLocation(GebaeudeInst* building, int roomProt);
// The season of the current game time on the current universe (silent or not).
void cut_ApplySeason();

// Characters of the cutscene: each kept in a free slot; silent: none.
ChCharacter* cut_NewCharacter(const char* typeName, const D3Vector* position);
// Silent: 1.
int cut_DeleteCharacter(ChCharacter* character);
// Forgets the slots; deletes their characters (silent or not).
void cut_ClearCharacters();
void cut_DeleteCharacters();

// Voices and music; silent: none, 0.
SbBank* cut_LoadVoiceBank(const char* name, int flags);
int cut_UnloadSampleBank(SbBank* bank);
uint32_t cut_PlayVoice(int speaker, SbBank* bank, const char* entry, int variant);
uint32_t cut_PlayVoiceQueued(int speaker, SbBank* bank, const char* entry, int variant, uint32_t value);
void cut_PlayMusic(const char* file);
void cut_EndMusic();

// The cutscene sky of one layer with the texture; removed with the sky.
void cut_SetSky(const char* texture);
void cut_RemoveSky();
// Rain of the cutscene (kept in cut_RainEffect); at most one.
void cut_StartRain(int density);
void cut_StopRain();

// Waits: frames with the damage labels and the decisions received printed. Silent:
// at once, 0.
int cut_WaitBeats(int n);
void cut_Wait(int ms);
int cut_WaitSkippable(int ms, CutSkipFn skip, int32_t argument);

// The message box; the same on every machine, silent or not.
int cut_MessageBox(IoTextRef text, uint32_t flags);
