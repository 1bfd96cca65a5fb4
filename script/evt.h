// Script interpreter: loading, compiling, slots, stepping and native commands.
#pragma once
#include <cstdint>
#include <cstring>

enum EvtValueType : int32_t {
  EVT_INT = 1,
  EVT_BYTE = 2,  // also "char"
  EVT_VOID = 5,
  EVT_STRING = 6,
  EVT_FLOAT = 7,
};

constexpr int32_t EVT_MAX_SCRIPTS = 128;
constexpr int32_t EVT_MAX_SOURCE = 64000;   // bytes read of a script file
constexpr int32_t EVT_STRING_SIZE = 96;     // a string element: 95 characters and a NUL
constexpr int32_t EVT_NAME_SIZE = 32;       // names: 31 characters and a NUL
constexpr int32_t EVT_MAX_GLOBALS = 128;
constexpr int32_t EVT_MAX_FUNCTIONS = 64;
constexpr int32_t EVT_MAX_PARAMS = 8;
constexpr int32_t EVT_MAX_INCLUDES = 8;
constexpr int32_t EVT_MAX_LINES = 2047;
constexpr int32_t EVT_MAX_FRAMES = 16;
constexpr int32_t EVT_MAX_LEVELS = 8;
constexpr int32_t EVT_MAX_LOCALS = 8;
constexpr int32_t EVT_STACK_SIZE = 1024;
constexpr int32_t EVT_MAX_COMMANDS = 256;
constexpr int32_t EVT_MAX_ARGS = 7;         // arguments passed to a handler

// Slot flags.
constexpr uint32_t EVT_RUNNING = 1;
constexpr uint32_t EVT_RUNNING_EXIT = 2;

// One argument of a native command: the expression word, and for string arguments the text.
struct EvtArg {
  int32_t i;
  const char* s;
  float f() const { float v; std::memcpy(&v, &i, 4); return v; }
};
using EvtHandler = int32_t (*)(const EvtArg* args);

struct EvtSymbol {
  int32_t type;
  char name[EVT_NAME_SIZE];
  int32_t count;
  int32_t local;
  void* storage;
};

struct EvtFunction {
  char name[EVT_NAME_SIZE];
  int32_t body;  // offset of the "{" that opens the body
  int8_t paramCount;
  int32_t paramTypes[EVT_MAX_PARAMS];
  char paramNames[EVT_MAX_PARAMS][EVT_NAME_SIZE];
};

struct EvtCommand {
  char name[EVT_NAME_SIZE];
  int32_t argCount;
  int32_t argTypes[8];
  EvtHandler handler;  // null: free entry
  int32_t resultType;
};

struct EvtLevel {
  int32_t keyword;  // offset of the "while" / "if"
  int32_t cond;
  int32_t kind;     // 1 while, 2 if, 3 else
  uint8_t single;   // body without braces
};

struct EvtScript;
struct EvtTokenCache;
struct EvtCachedToken;

struct EvtFrame {
  EvtFunction* function;
  EvtScript* text;  // the script whose text the function lies in (an include's, or the own)
  int32_t resume;
  int32_t nesting;
  int32_t refused;  // braced bodies run without a level of their own (beyond the eighth)
  int32_t stackTop;
  uint32_t layout;  // id of the names of the locals, in order (resolved names are kept under it)
  EvtSymbol locals[EVT_MAX_LOCALS];  // a free local has an empty name
  EvtLevel levels[EVT_MAX_LEVELS];
  int32_t ifCond[EVT_MAX_LEVELS + 1];  // condition of the last closed if, per depth
  uint8_t ifValid[EVT_MAX_LEVELS + 1];
};

struct EvtScript {
  char name[256];
  int32_t id;  // -1 free, 0 while being freed
  int32_t context;
  EvtSymbol* vars;
  EvtFunction* functions;
  int32_t functionCount;
  int32_t varCount;
  int32_t pos;  // offset into src
  char* src;
  int32_t srcLen;  // length plus one
  uint32_t flags;
  EvtFrame frames[EVT_MAX_FRAMES];
  EvtFrame* frame;
  int32_t lineCount;
  int32_t* lines;
  int32_t lineOverflow;  // the text had more line starts than the table holds
  uint8_t* stack;
  int32_t stackTop;
  EvtScript* includes[EVT_MAX_INCLUDES];
  EvtCommand* pending;
  EvtHandler yield;
  EvtArg saved[8];
  int32_t stepMode;
  int32_t sleepStart;
  int32_t universeBound;
  int32_t universe;
  int32_t owner;   // character handle (evh), 0 none, EVT_OWNER_SCENE a cutscene scene's
  int32_t handle;  // this slot's script handle (evh)
  uint32_t serial; // grows each time the slot is freed
  EvtTokenCache* cache;  // tokens of this script's text by position, or null
  const EvtCachedToken* const* tokenAt;  // the cache's entry per position (null: not built)
};

// The owner newly loaded scripts get: 0 none, a character handle, or EVT_OWNER_SCENE for
// the scripts of a cutscene's scene. Its setter restores it afterwards.
constexpr int32_t EVT_OWNER_SCENE = -2;
extern int32_t evt_CurrentOwner;

// Interpreter
int32_t evt_Init();
void evt_Close();
EvtScript* evt_LoadScript(const char* path);
EvtScript* evt_LoadScriptFile(const char* name);
int32_t evt_RunScript(EvtScript* sc);
int32_t evt_RunScriptArgs(EvtScript* sc, int32_t n, const EvtArg* values);
void evt_RunScriptLine(EvtScript* sc, const char* text);
int32_t evt_StopScript(EvtScript* sc);
int32_t evt_UnloadScript(EvtScript* sc);
void evt_UnloadAllScripts();
EvtScript* evt_FindScriptById(int32_t id);
EvtScript* evt_FindScriptByName(const char* name);
EvtScript* evt_ScriptSlot(int32_t index);
void evt_UpdateScripts();
void evt_StepScript(EvtScript* sc);
void evt_Error(EvtScript* sc, int32_t pos, const char* msg);
int32_t evt_ScriptMemory(EvtScript* sc);
int32_t evt_CountScripts();
void evt_ResetContext();
void evt_SetContext(int32_t context);
int32_t evt_GetContext();
// Handler of the 3D engine's scene events: loads the script file the text names and starts
// it; the started script's id, or -1 when the file could not be loaded.
int evt_RunSceneScript(void* object, int kind, const char* text, int zero);
// Statements one evt_StepScript call may run (exit included) before the script is reported
// to the script log with its name and line and stopped: an endless loop must not hold the
// game. evt_Init sets EVT_STEP_LIMIT; 0 is no limit.
constexpr int64_t EVT_STEP_LIMIT = 1000000;
void evt_SetStepLimit(int64_t statements);
// Statements run since evt_Init.
int64_t evt_StatementCount();
// The token cache (on by default): each script text keeps what reading at a position gives
// and the names resolved there, so that statements run again are not read character by
// character. Off, every token is read from the text; nothing a script does differs.
void evt_SetTokenCache(bool on);
bool evt_TokenCache();
// Called at the end of every evt_StepScript with its slot; null for none.
void evt_SetStepObserver(void (*observer)(const EvtScript* sc));

// Error ring: back 0 is the latest entry; null when there is none that far back.
const char* evt_ErrorText(int32_t back);
int32_t evt_ErrorLineNumber(int32_t back);

// Compiler stages
int32_t evt_Preprocess(const char* raw, char* out, int32_t* lines, int32_t* lineCount);
int32_t evt_Compile(EvtScript* sc);

// Native commands and imported variables
int32_t evt_ImportCommand(const char* name, EvtHandler handler, int32_t resultType,
                          int32_t argCount, ...);
EvtCommand* evt_FindCommand(const char* name);
// A string variable's address must hold EVT_STRING_SIZE bytes.
EvtSymbol* evt_ImportVariable(const char* name, void* address, int32_t type);
int32_t evt_CommandCount();

// For handlers
EvtScript* evt_CurrentScript();
int32_t evt_CurrentPos();
void evt_SetYield(EvtHandler mark);          // on the current script
const EvtCommand* evt_ResumeMarker();        // the command being called again, or null
bool evt_Resuming(EvtHandler self);          // the resume marker is this handler's command
void evt_SetFloatResult(float value);
