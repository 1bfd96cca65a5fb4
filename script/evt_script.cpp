// Script slots: loading, starting, stepping, stopping and the error ring.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "base/error.h"
#include "base/memory.h"
#include "base/random.h"
#include "base/timebase.h"
#include "base/vfs.h"
#include "script/evt.h"
#include "script/evt_handle.h"
#include "script/evt_host.h"
#include "script/evt_internal.h"

EvtState g_evt;
// evt_LoadScript copies this into the script's owner field, so it has to be set before the load.
// The step and stop code look the value up as an EVH_CHARACTER handle.
int32_t evt_CurrentOwner = 0;

namespace {

EvtHost g_host{};
void (*g_stepObserver)(const EvtScript*) = nullptr;
// Lets evt_Init install the defaults only when evt_SetHost has not been called before it.
bool g_hostSet = false;
const char kScriptsPrefix[] = "x:\\engine\\gfx\\scripts\\";
constexpr int32_t kPrefixLen = sizeof kScriptsPrefix - 1;  // 22
constexpr int32_t kErrorEntries = 32;
constexpr int32_t kErrorUsed = 31;

// errorNext is the entry written next, so the oldest line is overwritten once 31 are held.
// errorCount runs on past that size, and the readers cap it at kErrorUsed.
void recordLine(int32_t line, const char* text) {
  if (!g_evt.errors) return;
  EvtErrorLine& e = g_evt.errors[g_evt.errorNext];
  e.line = line;
  evt_CopyText(e.text, text, sizeof e.text);
  g_evt.errorNext = (g_evt.errorNext + 1) % kErrorUsed;
  g_evt.errorCount++;
}

// Does not test the depth itself: callers check that g_evt.depth is below 32. The serial is saved
// beside the pointer because a slot can be unloaded and filled again while it is suspended, which
// the pointer alone would not show.
void push(EvtScript* sc) {
  g_evt.saved[g_evt.depth++] = {g_evt.cur, g_evt.curSerial};
  g_evt.cur = sc;
  g_evt.curSerial = sc ? sc->serial : 0;
}

void pop() {
  --g_evt.depth;
  g_evt.cur = g_evt.saved[g_evt.depth].sc;
  g_evt.curSerial = g_evt.saved[g_evt.depth].serial;
}

// Makes sc the current script for the lifetime of the guard (start operations).
struct Current {
  // Remembers whether the constructor pushed, so that the destructor does not pop an entry it did
  // not add.
  bool pushed;
  explicit Current(EvtScript* sc) : pushed(g_evt.depth < 32) {
    if (pushed) push(sc);
  }
  ~Current() {
    if (pushed) pop();
  }
};

// Back to a loaded script: no frames, nothing pending, empty value stack.
void resetRun(EvtScript* sc) {
  evt_FreeSaved(sc);
  sc->pending = nullptr;
  sc->yield = nullptr;
  std::memset(sc->frames, 0, sizeof sc->frames);
  sc->frame = nullptr;
  sc->stackTop = 0;
  sc->flags = 0;
  sc->pos = 0;
}

int32_t enterMain(EvtScript* sc, EvtFunction* main) {
  uint32_t serial = sc->serial;
  {
    Current cur(sc);
    evt_EnterFunction(sc, main, false);
  }
  // A changed serial means the slot was unloaded during the entry; another frame than the first
  // means main was not entered. EVT_RUNNING stays clear in both cases, since evt_UpdateScripts
  // steps every slot that has it.
  if (sc->serial != serial || sc->frame != &sc->frames[0]) return 0;
  sc->flags |= EVT_RUNNING;
  char text[300];
  std::snprintf(text, sizeof text, "Run script: %s", sc->name);
  recordLine(0, text);
  return 1;
}

}  // namespace

namespace {

// Defaults: the runtime base's file system, time base, generator and warnings.
int32_t vfsReadScript(const char* path, char* buf, int32_t max) {
  // "x:\engine\gfx\" stands for the root of the file system (the GfxPath folder).
  static const char kGfx[] = "x:\\engine\\gfx\\";
  const char* rel = path;
  if (strncasecmp(path, kGfx, sizeof kGfx - 1) == 0) rel = path + sizeof kGfx - 1;
  VfsFile* f = vfs_Tfopen(rel, "rb");
  if (!f) return -1;
  int n = vfs_fread(buf, 1, static_cast<size_t>(max), f);
  vfs_fclose(f);
  // A failed read counts as an empty file; -1 is kept for a file that does not open.
  return n < 0 ? 0 : n;
}
uint32_t baseTick() { return tb_Tick.load(); }
// The time base's period; the game's 14 ms before a time base was opened.
int32_t basePeriod() {
  uint32_t p = tb_Period();
  return p ? static_cast<int32_t>(p) : 14;
}
// One draw modulo n (rnd_Int itself takes only the low 16 bits of n).
int32_t baseRandom(int32_t n) {
  // The unsigned division keeps the result within 0..n-1 even when the draw has its top bit set.
  return n > 0 ? static_cast<int32_t>(static_cast<uint32_t>(rnd_Draw()) % static_cast<uint32_t>(n)) : 0;
}
void baseMessage(const char* text) { err_Message(text); }
void baseScriptLog(const char* script, int32_t line, const char* text) {
  err_LogLine(script, static_cast<unsigned long>(line < 0 ? 0 : line), text, ERR_CH_SCRIPT);
}

EvtHost defaults() {
  EvtHost h{};
  h.readScript = vfsReadScript;
  h.message = baseMessage;
  h.scriptLog = baseScriptLog;
  h.tick = baseTick;
  h.tickPeriodMs = basePeriod;
  h.random = baseRandom;
  return h;
}

}  // namespace

// Copies the table, so the caller's struct need not outlive the call. Six hooks fall back to
// defaults when null; the universe and character hooks have none and can stay null, so code that
// calls them has to test them first.
void evt_SetHost(const EvtHost* host) {
  g_hostSet = true;
  EvtHost d = defaults();
  g_host = host ? *host : d;
  if (!g_host.readScript) g_host.readScript = d.readScript;
  if (!g_host.message) g_host.message = d.message;
  if (!g_host.scriptLog) g_host.scriptLog = d.scriptLog;
  if (!g_host.tick) g_host.tick = d.tick;
  if (!g_host.tickPeriodMs) g_host.tickPeriodMs = d.tickPeriodMs;
  if (!g_host.random) g_host.random = d.random;
}
const EvtHost* evt_GetHost() { return &g_host; }

void* evt_Alloc(size_t size, const char* tag) { return m_alloc_debug(size ? size : 1, tag); }

void evt_Free(void* p) { m_free(p); }

void evt_Message(const char* fmt, ...) {
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (g_host.message) g_host.message(text);
}

int32_t evt_Init() {
  if (g_evt.open) evt_Close();
  if (!g_hostSet) evt_SetHost(nullptr);
  EvtState& s = g_evt;
  s = EvtState{};
  s.stepLimit = EVT_STEP_LIMIT;
  s.nameGen = 1;
  s.commands = static_cast<EvtCommand*>(
      evt_Alloc(sizeof(EvtCommand) * EVT_MAX_COMMANDS, "evt:command_entry"));
  s.commandHash = static_cast<int16_t*>(evt_Alloc(sizeof(int16_t) * 512, "evt:command_hash"));
  for (int32_t i = 0; i < 512; i++) s.commandHash[i] = -1;
  s.mainArgs = static_cast<int32_t*>(evt_Alloc(32, "evt:commandLine"));
  s.mainStrings = static_cast<char(*)[EVT_STRING_SIZE]>(
      evt_Alloc(8 * EVT_STRING_SIZE, "evt:commandLine"));
  s.errors = static_cast<EvtErrorLine*>(
      evt_Alloc(sizeof(EvtErrorLine) * kErrorEntries, "evt:errorline"));
  s.slots = static_cast<EvtScript*>(evt_Alloc(sizeof(EvtScript) * EVT_MAX_SCRIPTS, "evt:script"));
  // Set before the check below, because evt_Close returns at once while open is false and would
  // leave the blocks already obtained.
  s.open = true;
  if (!s.commands || !s.commandHash || !s.mainArgs || !s.mainStrings || !s.errors || !s.slots) {
    evt_Close();
    return 0;
  }
  // An id of -1 marks a free slot. Ids given to scripts start at 1, and evt_Alive accepts only ids
  // above 0.
  for (int32_t i = 0; i < EVT_MAX_SCRIPTS; i++) s.slots[i].id = -1;
  s.context = -1;
  s.nextId = 1;
  s.open = true;
  return 1;
}

// Scripts are unloaded first because that works on the slots freed further down. Their exit
// functions are not run. The host hooks and the step observer live outside g_evt and stay set for
// the next evt_Init.
void evt_Close() {
  if (!g_evt.open) return;
  evt_UnloadAllScripts();
  if (g_evt.commands) evt_ClearCommands();
  evt_ClearImports();
  evt_Free(g_evt.commands);
  evt_Free(g_evt.commandHash);
  evt_Free(g_evt.mainArgs);
  evt_Free(g_evt.mainStrings);
  evt_Free(g_evt.errors);
  evt_Free(g_evt.slots);
  evh_Clear();
  evt_ClearLayouts();
  g_evt = EvtState{};
}

// Reads and preprocesses the text and fills a free slot, but neither compiles nor starts it;
// evt_RunScript does that. Each failure path frees what was obtained so far and leaves the slot
// free.
EvtScript* evt_LoadScript(const char* path) {
  if (!g_evt.open || !path) return nullptr;
  char* tmp = static_cast<char*>(evt_Alloc(EVT_MAX_SOURCE + 1, "ect_LoadScript:tmp"));
  if (!tmp) return nullptr;
  int32_t n = g_host.readScript ? g_host.readScript(path, tmp, EVT_MAX_SOURCE) : -1;
  if (n < 0) {
    evt_Free(tmp);
    evt_Message("evt_LoadScript: Could not open t_vfs_file: %s!", path);
    return nullptr;
  }
  tmp[n > EVT_MAX_SOURCE ? EVT_MAX_SOURCE : n] = 0;
  EvtScript* sc = nullptr;
  for (int32_t i = 0; i < EVT_MAX_SCRIPTS && !sc; i++)
    if (g_evt.slots[i].id == -1) sc = &g_evt.slots[i];
  if (!sc) {
    evt_Free(tmp);
    evt_Message(
        "evt_LoadScript: Could not load script %s, because too many scripts are currently in "
        "memory!",
        path);
    return nullptr;
  }
  char* out = static_cast<char*>(evt_Alloc(EVT_MAX_SOURCE + 1, "ect_LoadScript:output"));
  if (!out) {
    evt_Free(tmp);
    return nullptr;
  }
  int32_t lines[EVT_MAX_LINES + 1];
  int32_t lineCount = 0;
  int32_t len = evt_Preprocess(tmp, out, lines, &lineCount);
  evt_Free(tmp);

  // The serial belongs to the slot, not to the script, so it is carried over the clearing;
  // otherwise a stale reference could match again.
  uint32_t serial = sc->serial;
  std::memset(sc, 0, sizeof *sc);
  sc->serial = serial;
  sc->src = static_cast<char*>(evt_Alloc(len + 1, "evt_LoadScript:sc->SourceCode"));
  // A negative count from evt_Preprocess signals too many lines: the table is then kept at its
  // full EVT_MAX_LINES entries and lineOverflow is set.
  int32_t lineEntries = lineCount < 0 ? EVT_MAX_LINES : lineCount;
  sc->lines = static_cast<int32_t*>(evt_Alloc(sizeof(int32_t) * lineEntries, "evt:debuginfo"));
  sc->stack = static_cast<uint8_t*>(evt_Alloc(EVT_STACK_SIZE, "evt:stack"));
  if (!sc->src || !sc->lines || !sc->stack) {
    evt_Free(out);
    evt_Free(sc->src);
    evt_Free(sc->lines);
    evt_Free(sc->stack);
    std::memset(sc, 0, sizeof *sc);
    sc->id = -1;
    sc->serial = serial + 1;
    return nullptr;
  }
  std::memcpy(sc->src, out, len + 1);
  // Counts the closing zero, so readable positions lie below srcLen - 1, the bound evt_CachedAt
  // tests.
  sc->srcLen = len + 1;
  evt_Free(out);
  sc->lineOverflow = lineCount < 0;
  sc->lineCount = lineEntries;
  std::memcpy(sc->lines, lines, sizeof(int32_t) * sc->lineCount);
  // The name is the path below the scripts folder; other paths keep their whole text.
  const char* name = path;
  // Compares without regard to case and takes "/" for "\", but the name keeps the path's own
  // spelling: "X:/Engine/GFX/Scripts/a/b" is named "a/b".
  if (std::strlen(path) >= static_cast<size_t>(kPrefixLen)) {
    bool same = true;
    for (int32_t i = 0; i < kPrefixLen && same; i++) {
      char a = path[i], b = kScriptsPrefix[i];
      if (a == '/') a = '\\';
      same = (a >= 'A' && a <= 'Z' ? a + 32 : a) == b;
    }
    if (same) name = path + kPrefixLen;
  }
  evt_CopyText(sc->name, name, sizeof sc->name);
  sc->universe = g_host.currentUniverse ? g_host.currentUniverse() : 0;
  sc->context = g_evt.context;
  sc->owner = evt_CurrentOwner;
  sc->id = g_evt.nextId++;
  // With a full handle table this is 0; the script is still loaded and can run.
  sc->handle = evh_Add(EVH_SCRIPT, sc);
  return sc;
}

EvtScript* evt_LoadScriptFile(const char* name) {
  if (!name) return nullptr;
  char path[512];
  std::snprintf(path, sizeof path, "%s%s", kScriptsPrefix, name);
  return evt_LoadScript(path);
}

// A script that fails to compile is unloaded here, while one without main stays loaded. After a 0
// the caller therefore can't rely on sc still holding its script.
int32_t evt_RunScript(EvtScript* sc) {
  if (!sc || sc->id == -1) return 0;
  resetRun(sc);
  if (!evt_Compile(sc)) {
    evt_UnloadScript(sc);
    return 0;
  }
  EvtFunction* main = evt_FindFunction(sc, "main");
  if (!main) {
    evt_Error(sc, 0, "evt_RunScript:No entrypoint(main) found in script...");
    return 0;
  }
  sc->stepMode = 0;
  return enterMain(sc, main);
}

int32_t evt_RunScriptArgs(EvtScript* sc, int32_t n, const EvtArg* values) {
  if (!sc || sc->id == -1) return 0;
  int32_t mode = sc->stepMode;
  resetRun(sc);
  sc->stepMode = mode;
  if (!evt_Compile(sc)) return 0;
  EvtFunction* main = evt_FindFunction(sc, "main");
  if (!main) {
    evt_Error(sc, 0, "evt_RunScript:No entrypoint(main) found in script...");
    return 0;
  }
  // Checked before the values are copied, as n indexes both the caller's array and the fixed
  // argument areas.
  if (main->paramCount != n || n < 0 || n > EVT_MAX_PARAMS) {
    evt_Error(sc, 0, "evt_RunScript:Wrong parameter count...");
    evt_StopScript(sc);
    return 0;
  }
  for (int32_t i = 0; i < n; i++) {
    // The type main declares decides which field of the value is read, not what the caller meant
    // to pass.
    switch (main->paramTypes[i]) {
      case EVT_STRING: evt_CopyText(g_evt.mainStrings[i], values[i].s, EVT_STRING_SIZE); break;
      // Bytes are signed in the argument words: 200 is stored as -56.
      case EVT_BYTE: g_evt.mainArgs[i] = static_cast<int8_t>(values[i].i & 0xFF); break;
      default: g_evt.mainArgs[i] = values[i].i; break;
    }
  }
  return enterMain(sc, main);
}

// Splits the line at spaces and passes the words to main; a line without words runs the script
// plainly. The string arguments point into the local words array, which works because
// evt_RunScriptArgs copies them before returning.
void evt_RunScriptLine(EvtScript* sc, const char* text) {
  if (!sc) return;
  char copy[256];
  evt_CopyText(copy, text ? text : "", sizeof copy);
  char words[8][64];
  int32_t count = 0;
  for (char* p = copy; *p;) {
    while (*p == ' ') p++;
    if (!*p) break;
    char* w = p;
    while (*p && *p != ' ') p++;
    if (count < 8) {
      size_t len = std::min<size_t>(static_cast<size_t>(p - w), 63);
      std::memcpy(words[count], w, len);
      words[count][len] = 0;
    }
    count++;
  }
  if (count == 0) {
    evt_RunScript(sc);
    return;
  }
  // Eight or more words start nothing. The loop above counts them all but stores only the first
  // eight, so the array is not overrun.
  if (count >= 8) return;
  EvtArg args[8] = {};
  for (int32_t i = 0; i < count; i++) {
    if (words[i][0] >= '0' && words[i][0] <= '9') {
      uint32_t v = 0;
      // Only the leading digits count, so "12ab" gives 12. Unsigned arithmetic makes a long number
      // wrap instead of overflowing a signed value.
      for (const char* p = words[i]; *p >= '0' && *p <= '9'; p++) v = v * 10u + (*p - '0');
      args[i].i = static_cast<int32_t>(v);
    } else {
      args[i].s = words[i];
      args[i].i = 1;
    }
  }
  evt_RunScriptArgs(sc, count, args);
}

// Ends a script in up to two passes. If it has an exit function, the first call enters that, steps
// it and returns 0; a call made once EVT_RUNNING_EXIT is set skips this part and unloads the slot.
// A result of 1 means this very call did the unloading.
int32_t evt_StopScript(EvtScript* sc) {
  if (!sc || sc->id == -1) return 0;
  evt_FreeSaved(sc);
  // Dropped before exit is entered, because evt_StepScript would otherwise resume the interrupted
  // command first.
  sc->pending = nullptr;
  sc->yield = nullptr;
  if (!(sc->flags & EVT_RUNNING_EXIT)) {
    if (EvtFunction* ex = evt_FindFunction(sc, "exit")) {
      sc->flags |= EVT_RUNNING | EVT_RUNNING_EXIT;
      uint32_t serial = sc->serial;
      {
        Current cur(sc);
        evt_EnterFunction(sc, ex, false);
      }
      // The slot was unloaded while exit was being entered and may hold another script by now, so
      // it is left alone.
      if (sc->serial != serial) return 0;
      if (sc->frame && sc->frame->function == ex) {
        // Mode 2 makes evt_StepScript run statement after statement instead of one per call.
        sc->stepMode = 2;
        evt_StepScript(sc);
        return 0;
      }
      // No frame was free for exit: the script ends without it.
    }
  }
  if (sc->owner > 0) {
    if (void* ch = evh_Get(sc->owner, EVH_CHARACTER))
      if (g_host.setOwnerScriptId) g_host.setOwnerScriptId(ch, -1);
  }
  sc->id = 0;
  sc->flags = 0;
  recordLine(0, "Script done...");
  evt_UnloadScript(sc);
  return 1;
}

// Releases the slot at once, without running exit or resetting the owner's script id;
// evt_StopScript does those. A slot that is already free gives 1.
int32_t evt_UnloadScript(EvtScript* sc) {
  if (!sc) return 0;
  if (sc->id == -1 && !sc->src) return 1;
  evt_FreeSaved(sc);
  evt_FreeTables(sc);
  evt_Free(sc->src);
  evt_Free(sc->lines);
  evt_Free(sc->stack);
  evt_FreeTokenCache(sc);
  // Resolved names kept in token caches may refer to the tables just freed; the new generation
  // forces them to be looked up again.
  evt_NamesChanged();
  evh_Remove(sc->handle);
  // Raising the serial tells whoever remembered the old one, such as the saved entries and
  // evt_Alive, that the slot has changed hands.
  uint32_t serial = sc->serial + 1;
  std::memset(sc, 0, sizeof *sc);
  sc->id = -1;
  sc->serial = serial;
  return 1;
}

void evt_UnloadAllScripts() {
  if (!g_evt.slots) return;
  for (int32_t i = 0; i < EVT_MAX_SCRIPTS; i++)
    if (g_evt.slots[i].id != -1 || g_evt.slots[i].src) evt_UnloadScript(&g_evt.slots[i]);
}

EvtScript* evt_FindScriptById(int32_t id) {
  // Free slots carry -1, so searching for it would return an empty slot.
  if (id == -1 || !g_evt.slots) return nullptr;
  for (int32_t i = 0; i < EVT_MAX_SCRIPTS; i++)
    if (g_evt.slots[i].id == id) return &g_evt.slots[i];
  return nullptr;
}

// Compares with the name below the scripts folder, ignoring case but not the kind of slash. Of
// several copies the one in the lowest slot is found.
EvtScript* evt_FindScriptByName(const char* name) {
  if (!name || !g_evt.slots) return nullptr;
  for (int32_t i = 0; i < EVT_MAX_SCRIPTS; i++) {
    EvtScript* sc = &g_evt.slots[i];
    if (sc->id != -1 && strcasecmp(sc->name, name) == 0) return sc;
  }
  return nullptr;
}

// Gives free slots too, so the caller has to look at the id.
EvtScript* evt_ScriptSlot(int32_t index) {
  if (!g_evt.slots || index < 0 || index >= EVT_MAX_SCRIPTS) return nullptr;
  return &g_evt.slots[index];
}

// Flags are read as the loop reaches each slot: a script started during the pass is stepped in the
// same pass if its slot lies ahead, and in the next one otherwise.
void evt_UpdateScripts() {
  if (!g_evt.slots) return;
  for (int32_t i = 0; i < EVT_MAX_SCRIPTS; i++) {
    EvtScript* sc = &g_evt.slots[i];
    if (sc->flags & EVT_RUNNING) evt_StepScript(sc);
  }
  g_evt.cur = nullptr;
}

// Runs one turn of a script if its place allows it, with sc as the current script. The slot array
// outlives the script, so sc can still be read after a statement has unloaded it; it is then a
// cleared slot with id -1.
void evt_StepScript(EvtScript* sc) {
  if (!sc || sc->id == -1 || g_evt.depth >= 32) return;
  push(sc);
  bool gate = sc->context == -1 || sc->context == g_evt.context || sc->universeBound ||
              (sc->flags & EVT_RUNNING_EXIT);
  // A location script also follows its character; exit, once begun, runs to its end.
  if (gate && sc->owner > 0 && !(sc->flags & EVT_RUNNING_EXIT)) {
    if (void* ch = evh_Get(sc->owner, EVH_CHARACTER)) {
      int32_t building = -1, room = -1;
      if (g_host.ownerPlace) g_host.ownerPlace(ch, &building, &room);
      // Narrows the gate further: with context 12, an owner in building 12, room 40 lets the
      // script run, and one in building 13, room 41 holds it.
      gate = sc->context == building || sc->context == room;
    } else {
      sc->owner = 0;  // the character is gone: the script keeps only its context
    }
  }
  if (gate) {
    bool universe = sc->universeBound || (sc->flags & EVT_RUNNING_EXIT);
    int32_t previous = 0;
    if (universe && g_host.selectUniverse) {
      previous = g_host.currentUniverse ? g_host.currentUniverse() : 0;
      g_host.selectUniverse(sc->universe, 1);
    }
    // Saved because a script stopped from inside an expression steps its exit function here,
    // within the outer step. That inner step counts from 0, and the outer one then goes on with
    // its own figures.
    int64_t budget = g_evt.stepBudget;
    int32_t evalDepth = g_evt.evalDepth;  // a nested step (a stop from inside an expression)
    g_evt.stepBudget = 0;
    g_evt.evalDepth = 0;
    if (sc->yield) evt_ResumeCommand(sc);
    // The resumed command may have ended the script or may still be waiting; no statement is run
    // in either case.
    if (evt_Alive() && !sc->yield) {
      evt_ExecStep(sc);
      while (evt_Alive() && sc->stepMode == 2) evt_ExecStep(sc);
    }
    g_evt.stepBudget = budget;
    g_evt.evalDepth = evalDepth;
    if (universe && g_host.selectUniverse) g_host.selectUniverse(previous, 1);
  }
  pop();
  // Called for scripts held back by the gate as well, and after pop, so sc is no longer made
  // current by this step.
  if (g_stepObserver) g_stepObserver(sc);
}

int32_t evt_LineOf(EvtScript* sc, int32_t pos) {
  int32_t line = 0;
  if (sc && sc->id != -1) {
    EvtScript* text = evt_TextOf(sc);
    if (text->lines)
      for (int32_t i = 0; i < text->lineCount; i++)
        if (text->lines[i] <= pos) line++;
  }
  return line;
}

void evt_ScriptLog(const char* text) {
  EvtScript* sc = g_evt.cur;
  if (!g_host.scriptLog) return;
  if (!sc) {
    g_host.scriptLog("", 0, text);
    return;
  }
  // A function of an included script reads that script's text: its lines are counted there.
  EvtScript* ts = evt_TextOf(sc);
  char buf[400];
  if (ts != sc) {
    std::snprintf(buf, sizeof buf, "%s (in %s)", text, ts->name);
    text = buf;
  }
  g_host.scriptLog(sc->name, evt_LineOf(sc, sc->pos), text);
}

void evt_Error(EvtScript* sc, int32_t pos, const char* msg) {
  if (!sc) {
    sc = g_evt.cur;
    pos = sc ? sc->pos : 0;
  }
  int32_t line = evt_LineOf(sc, pos);
  if (line >= 1) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "Line %i:%s", static_cast<int>(line), msg);
    recordLine(line, buf);
  } else {
    recordLine(line, msg);
  }
}

// Takes 0 for the newest line and counts backwards. The pointer leads into the ring, so its text
// changes once that entry is overwritten.
const char* evt_ErrorText(int32_t back) {
  int32_t have = g_evt.errorCount < kErrorUsed ? g_evt.errorCount : kErrorUsed;
  if (!g_evt.errors || back < 0 || back >= have) return nullptr;
  // The remainder of a negative number is negative in C++, hence the added kErrorUsed: with
  // errorNext 0 and back 0, -1 becomes 30, the last used entry.
  return g_evt.errors[((g_evt.errorNext - 1 - back) % kErrorUsed + kErrorUsed) % kErrorUsed].text;
}

int32_t evt_ErrorLineNumber(int32_t back) {
  int32_t have = g_evt.errorCount < kErrorUsed ? g_evt.errorCount : kErrorUsed;
  if (!g_evt.errors || back < 0 || back >= have) return -1;
  return g_evt.errors[((g_evt.errorNext - 1 - back) % kErrorUsed + kErrorUsed) % kErrorUsed].line;
}

// Worked out from counts, not from the blocks allocated. Two variables of 1 and 3 elements, one
// function and a srcLen of 100 give 3224 + 96 + 332 + 100 + 16 = 3768; an element counts 4
// whatever its type.
int32_t evt_ScriptMemory(EvtScript* sc) {
  if (!sc) return 0;
  int32_t bytes = 3224 + 48 * sc->varCount + 332 * sc->functionCount + sc->srcLen;
  for (int32_t i = 0; i < sc->varCount; i++) bytes += 4 * sc->vars[i].count;
  return bytes;
}

int32_t evt_CountScripts() {
  if (!g_evt.slots) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < EVT_MAX_SCRIPTS; i++) {
    const EvtScript& sc = g_evt.slots[i];
    // Loaded scripts with a name count even when they are not running.
    if ((sc.name[0] && sc.id != -1) || (sc.flags & EVT_RUNNING)) n++;
  }
  return n;
}

void evt_ResetContext() { g_evt.context = -1; }
// Works in two ways: scripts loaded from now on take this context as their own, and evt_StepScript
// compares it with the context of those already loaded.
void evt_SetContext(int32_t context) { g_evt.context = context; }
int32_t evt_GetContext() { return g_evt.context; }

int evt_RunSceneScript(void* object, int kind, const char* text, int zero) {
  (void)object;
  (void)kind;
  (void)zero;
  EvtScript* sc = evt_LoadScriptFile(text);
  if (!sc) return -1;
  // Taken before the run, which can unload the slot and reset its id. The id returned may thus
  // belong to a script that has already ended.
  int32_t id = sc->id;
  evt_RunScript(sc);
  return id;
}

// Kept in g_evt, so evt_Init puts the default back; a different limit has to be set after it.
void evt_SetStepLimit(int64_t statements) { g_evt.stepLimit = statements; }
void evt_SetStepObserver(void (*observer)(const EvtScript*)) { g_stepObserver = observer; }
int64_t evt_StatementCount() { return g_evt.statements; }

EvtScript* evt_CurrentScript() { return g_evt.cur; }
int32_t evt_CurrentPos() { return g_evt.cur ? g_evt.cur->pos : 0; }

void evt_StopCurrent() {
  EvtScript* sc = g_evt.cur;
  // The serial test keeps a script that was since loaded into the same slot from being stopped in
  // place of the one that was current.
  if (sc && sc->serial == g_evt.curSerial && sc->id > 0) evt_StopScript(sc);
}
