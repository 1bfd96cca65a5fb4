// Program entry, start-up and shut-down of the client: the start settings
// and switches, the single instance, the layers opened in order and closed
// top-down, and the window procedure.
#pragma once
#include <cstdint>

struct PlMessage;

enum { MAIN_TOWN_SIZE = 64, MAIN_HOST_SIZE = 128, MAIN_PATH_SIZE = 260 };

// What win_main reads of game.INI and the command line.
struct StartSettings {
    char serverPath[MAIN_PATH_SIZE];
    int32_t textureDivider;
    int32_t musicOn, soundOn, weatherOn;
    int32_t windowed;
    char gfxPath[MAIN_PATH_SIZE];
    char gamePath[MAIN_PATH_SIZE];
    char moviePath[MAIN_PATH_SIZE];
    char language[64];
    int32_t showIntro;
    int32_t curRes;                 // 0..2
    char town[MAIN_TOWN_SIZE];
    char host[MAIN_HOST_SIZE];
    int32_t port;
    int32_t moneyFlag;              // MO_MONEY
    int32_t ipSwitch;               // IP="..." stood: one network game, no menu
};
extern StartSettings main_Start;

// Screen sizes by cur_res.
extern const int32_t main_ResWidth[3], main_ResHeight[3];

// The program's state beside the settings.
extern int32_t main_DisplayOpen;
extern int32_t main_ReopenDisplay;
extern int32_t main_SessionFlag;
extern char main_IniPath[MAIN_PATH_SIZE];
// The script the last scene event started, -1 none.
extern int32_t main_LastEventScript;

// The command line from argv, arguments joined by blanks; a NAME=value
// argument whose value lost its quotes in the shell gets them back.
void main_BuildCommandLine(int argc, char** argv, char* out, int size);
// Reads the settings of the INI file and the switches of the command line
// in their order. A cur_res outside 0..2 becomes 0 and is written back.
void main_ReadStartSettings(const char* iniPath, const char* commandLine, StartSettings* out);
// Chooses among the driver's modes: the chosen size in pixel format 23, 24,
// 25, 26 in that order, else the first of that size, else -1.
struct DdModeInfo;
int main_ChooseMode(uint32_t count, DdModeInfo* modes);

// The lock file beside the settings store. 0 new, 1 another instance runs, -1 failure.
int main_SingleInstance();
int main_CreateWindow(void* instance, int show, int windowed);
int main_OpenSystem();
int main_OpenDisplay(int windowed);
int main_OpenEngine();
void main_Shutdown();
void main_CloseGame();
void main_CloseEngine();
void main_CloseSystem();

// The game model's texts (gm_Hooks.text) over the loaded text resources:
// building names from text 1166 on, the name lists after their labels.
const char* main_ModelText(int group, int index);

// 1 after a normal end, 0 when a layer failed; a second instance exits with 1.
int win_main(void* instance, void* previous, const char* commandLine, int show);
// Fills the command layer's speed and filter entries and the rain of the sound
// (main_InstallAll calls it).
void main_InstallEntryHooks();

// The program window (null while none exists).
struct PlWindow;
PlWindow* main_Window();

// Window messages of the program window.
void main_WndProc(const PlMessage* message);
// Times a deactivation released keyboard, mouse and sound.
extern int32_t main_DeviceReleases;
// An activation that found the device lost retries here on later frames.
void main_RetryActivation();
