// One run of a loop through Lua 5.4 (compiled before the clock starts).
#pragma once
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench/script/loops.h"

namespace loops {

inline int luaAppend(lua_State* L) {
  const char* s = luaL_checkstring(L, 1);
  lua_Integer round = luaL_checkinteger(L, 2);
  lua_pushinteger(L, append(s, static_cast<int32_t>(round)));
  return 1;
}

inline double runLua(const Loop& loop) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_register(L, "append", luaAppend);
  double s = -1;
  if (luaL_loadstring(L, loop.lua) == LUA_OK) {
    double t0 = cpuNow();
    int rc = lua_pcall(L, 0, 0, 0);
    double t1 = cpuNow();
    if (rc == LUA_OK) s = t1 - t0;
  }
  lua_close(L);
  return s;
}

}  // namespace loops
