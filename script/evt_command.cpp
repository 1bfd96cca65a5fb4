// Native commands and imported program variables.
#include <cstdarg>
#include <cstring>

#include "script/evt.h"
#include "script/evt_internal.h"

namespace {

// Keeps the native commands and imported variables that scripts can name, and carries out the
// calls. Commands lie in a fixed array found through a hash table of indexes; evt_ClearCommands
// must have filled that table with -1 before the first import. A call evaluates its arguments from
// the script text, runs the handler and, if the handler yielded, stores the arguments in the
// script as a pending call. evt_ResumeCommand repeats that call until the handler stops yielding,
// with a marker telling the handler that it is being resumed.
constexpr int32_t kHashSize = 512;

// 32-bit FNV-1a; the cast to unsigned char keeps the hash the same whether char is signed or not.
uint32_t hashName(const char* s) {
  uint32_t h = 2166136261u;
  for (; *s; s++) h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
  return h;
}

EvtHandler g_sleepHandler = nullptr;

// Takes only strings made with evt_Alloc, not the stack buffers of evt_CallCommand. The command's
// argument types tell which entries own a text; all eight entries are cleared, so a second pass
// finds no old pointer.
void freeArgStrings(const EvtCommand* cmd, EvtArg* args) {
  for (int32_t i = 0; i < 8; i++) {
    if (cmd && i < cmd->argCount && cmd->argTypes[i] == EVT_STRING)
      evt_Free(const_cast<char*>(args[i].s));
    args[i] = EvtArg{};
  }
}

}  // namespace

void evt_SetSleepHandler(EvtHandler h) { g_sleepHandler = h; }

int32_t evt_ImportCommand(const char* name, EvtHandler handler, int32_t resultType,
                          int32_t argCount, ...) {
  if (!g_evt.open || !handler) return 0;
  size_t len = name ? std::strlen(name) : 0;
  // The terminating NUL must fit as well, so names of 1 to 31 characters pass.
  if (len == 0 || len >= static_cast<size_t>(EVT_NAME_SIZE)) {
    evt_Message("evt_ImportCommand: Commandnamelength is invalid...");
    return 0;
  }
  if (argCount < 0 || argCount > EVT_MAX_ARGS) {
    evt_Message("evt_ImportCommand: Invalid argument count...");
    return 0;
  }
  if (evt_FindCommand(name)) {
    evt_Message("evt_ImportCommand: Commandname already exists...");
    return 0;
  }
  int32_t index = -1;
  for (int32_t i = 0; i < EVT_MAX_COMMANDS; i++)
    if (!g_evt.commands[i].handler) {
      index = i;
      break;
    }
  if (index < 0) {
    evt_Message("evt_ImportCommand: Too many commands!");
    return 0;
  }
  EvtCommand& c = g_evt.commands[index];
  std::memset(&c, 0, sizeof c);
  c.handler = handler;
  c.argCount = argCount;
  c.resultType = resultType;
  va_list ap;
  va_start(ap, argCount);
  // The types must be passed as 32-bit integers, exactly argCount of them, because nothing here
  // can check the variable arguments.
  for (int32_t i = 0; i < argCount; i++) c.argTypes[i] = va_arg(ap, int32_t);
  va_end(ap);
  std::memcpy(c.name, name, len + 1);
  uint32_t h = hashName(name) % kHashSize;
  while (g_evt.commandHash[h] >= 0) h = (h + 1) % kHashSize;
  // Collisions go to the next free slot. With 512 slots for at most 256 commands a -1 remains,
  // which is what ends the search here and in evt_FindCommand.
  g_evt.commandHash[h] = static_cast<int16_t>(index);
  evt_NamesChanged();
  return 1;
}

EvtCommand* evt_FindCommand(const char* name) {
  if (!g_evt.commands || !name) return nullptr;
  uint32_t h = hashName(name) % kHashSize;
  while (g_evt.commandHash[h] >= 0) {
    EvtCommand* c = &g_evt.commands[g_evt.commandHash[h]];
    if (std::strcmp(c->name, name) == 0) return c;
    h = (h + 1) % kHashSize;
  }
  return nullptr;
}

int32_t evt_CommandCount() {
  int32_t n = 0;
  if (g_evt.commands)
    for (int32_t i = 0; i < EVT_MAX_COMMANDS; i++) n += g_evt.commands[i].handler != nullptr;
  return n;
}

void evt_ClearCommands() {
  if (g_evt.commands) std::memset(g_evt.commands, 0, sizeof(EvtCommand) * EVT_MAX_COMMANDS);
  if (g_evt.commandHash)
    for (int32_t i = 0; i < kHashSize; i++) g_evt.commandHash[i] = -1;
  g_sleepHandler = nullptr;
  evt_NamesChanged();
}

EvtSymbol* evt_ImportVariable(const char* name, void* address, int32_t type) {
  if (!g_evt.open || !name || !address) return nullptr;
  if (g_evt.importCount == g_evt.importCap) {
    int32_t cap = g_evt.importCap + 16;
    // The table holds pointers and grows by 16, so symbols handed out earlier keep their address
    // when it moves.
    auto** t = static_cast<EvtSymbol**>(evt_Alloc(sizeof(EvtSymbol*) * cap, "evt:t"));
    if (!t) return nullptr;
    for (int32_t i = 0; i < g_evt.importCount; i++) t[i] = g_evt.imports[i];
    evt_Free(g_evt.imports);
    g_evt.imports = t;
    g_evt.importCap = cap;
  }
  auto* s = static_cast<EvtSymbol*>(evt_Alloc(sizeof(EvtSymbol), "evt:t"));
  if (!s) return nullptr;
  s->type = type;
  evt_CopyText(s->name, name, sizeof s->name);
  s->count = 1;
  s->local = 0;
  // The storage remains the caller's: it must outlive the import, and evt_ClearImports frees the
  // symbol but not this memory.
  s->storage = address;
  g_evt.imports[g_evt.importCount++] = s;
  evt_NamesChanged();
  return s;
}

void evt_ClearImports() {
  for (int32_t i = 0; i < g_evt.importCount; i++) evt_Free(g_evt.imports[i]);
  evt_Free(g_evt.imports);
  g_evt.imports = nullptr;
  g_evt.importCount = 0;
  g_evt.importCap = 0;
  evt_NamesChanged();
}

int32_t evt_CallCommand(EvtCommand* cmd) {
  EvtScript* sc = g_evt.cur;
  EvtScript* ts = evt_TextOf(sc);
  if (sc->pos < ts->srcLen - 1) sc->pos++;  // the "(" right after the name
  int32_t value = -99;
  EvtArg args[8] = {};
  char strings[8][EVT_STRING_SIZE];
  int32_t n = cmd->argCount;
  for (int32_t i = 0; i < n; i++) {
    int32_t v = evt_Evaluate(-1);
    // Evaluating an argument can end the script, after which its fields must not be used.
    if (!evt_Alive()) return 0;
    switch (cmd->argTypes[i]) {
      // The low byte is sign-extended: 200 arrives as -56.
      case EVT_BYTE: args[i].i = static_cast<int8_t>(v & 0xFF); break;
      case EVT_STRING:
        // The text is copied at once because the next argument's evaluation may reuse the shared
        // register.
        evt_CopyText(strings[i], g_evt.reg, EVT_STRING_SIZE);
        args[i].i = v;
        args[i].s = strings[i];
        break;
      default: args[i].i = v; break;
    }
  }
  if (n > 0) {
    // The last evaluation must have stopped at the closing bracket; with one declared argument, a
    // call with two stops at the comma and ends the script.
    if (g_evt.lastOp != OP_RPAREN) {
      evt_Error(nullptr, 0, "Expecting ')'...possible wrong parameter-count");
      evt_StopCurrent();
      return 0;
    }
  } else {
    // Without arguments nothing has been evaluated, so the bracket is looked for by hand, past
    // spaces only.
    const char* src = ts->src;
    int32_t p = sc->pos;
    while (src[p] == ' ') p++;
    if (src[p] != ')') {
      evt_Error(nullptr, 0, "Expecting ')'...possible wrong parameter-count");
      evt_StopCurrent();
      return 0;
    }
    sc->pos = p + 1;
  }
  // The serial grows when the slot is freed, so a changed value shows that the handler ended this
  // script, even if the slot holds another one by now.
  uint32_t serial = sc->serial;
  sc->yield = nullptr;
  value = cmd->handler(args);
  // A handler can only return an integer; a float result comes from the register set by
  // evt_SetFloatResult, with its bits kept in value.
  if (cmd->resultType == EVT_FLOAT) std::memcpy(&value, &g_evt.floatReg, 4);
  if (sc->serial != serial || sc->id <= 0) return value;  // the handler ended the script
  if (sc->yield && (sc->stepMode == 1 || sc->yield == g_sleepHandler)) {
    evt_FreeSaved(sc);
    bool ok = true;
    for (int32_t i = 0; i < n; i++) {
      sc->saved[i] = args[i];
      if (cmd->argTypes[i] == EVT_STRING) {
        // The texts lie on this function's stack and would be gone at the resume, so the script
        // gets its own copies.
        char* copy = ok ? static_cast<char*>(evt_Alloc(EVT_STRING_SIZE, "evt:saved_string")) : nullptr;
        if (copy) evt_CopyText(copy, args[i].s, EVT_STRING_SIZE);
        else ok = false;
        sc->saved[i].s = copy;
      }
    }
    if (ok) {
      sc->pending = cmd;
    } else {  // without its texts the call cannot wait
      for (int32_t i = 0; i < n; i++)
        if (cmd->argTypes[i] == EVT_STRING) evt_Free(const_cast<char*>(sc->saved[i].s));
      for (auto& a : sc->saved) a = EvtArg{};
      sc->yield = nullptr;
    }
  } else {
    sc->yield = nullptr;
  }
  return value;
}

void evt_ResumeCommand(EvtScript* sc) {
  EvtCommand* cmd = sc->pending;
  sc->pending = nullptr;
  sc->yield = nullptr;
  if (!cmd) return;
  EvtArg args[8];
  // The arguments and pending are taken out of the script first, so that freeing its saved call
  // while the handler runs does not release texts still in use.
  std::memcpy(args, sc->saved, sizeof args);
  for (auto& a : sc->saved) a = EvtArg{};
  EvtCommand* marker = g_evt.resumeMarker;
  g_evt.resumeMarker = cmd;
  uint32_t serial = sc->serial;
  cmd->handler(args);
  // If the handler yielded again, the texts go back to the script; otherwise, or when the script
  // has ended, they are freed here. The handler's return value is dropped.
  if (sc->serial == serial && sc->id > 0 && sc->yield) {
    evt_FreeSaved(sc);
    std::memcpy(sc->saved, args, sizeof args);
    sc->pending = cmd;
  } else {
    freeArgStrings(cmd, args);
  }
  // Restoring the former marker keeps an outer resume valid when calls nest.
  g_evt.resumeMarker = marker;
}

void evt_FreeSaved(EvtScript* sc) {
  // pending decides which entries are strings, so it must still name the command that belongs to
  // the saved arguments.
  if (sc->pending) freeArgStrings(sc->pending, sc->saved);
  else
    for (auto& a : sc->saved) a = EvtArg{};
}

void evt_SetYield(EvtHandler mark) {
  if (g_evt.cur) g_evt.cur->yield = mark;
}

const EvtCommand* evt_ResumeMarker() { return g_evt.resumeMarker; }

bool evt_Resuming(EvtHandler self) {
  // Handlers are compared, not commands, so commands that share one handler cannot be told apart
  // by this.
  return g_evt.resumeMarker && g_evt.resumeMarker->handler == self;
}

void evt_SetFloatResult(float value) { g_evt.floatReg = value; }
