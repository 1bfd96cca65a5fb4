// Settings store in place of the system registry: keys (backslash paths,
// case-insensitive) holding named 32-bit integer and string values, kept in
// one small text file under the user's config folder.
#pragma once
#include <cstdint>

enum { RS_KIND_STRING = 1, RS_KIND_DWORD = 4 };

// Results of the store calls.
enum { RS_OK = 0, RS_NOT_FOUND = 2, RS_DENIED = 5, RS_BAD_HANDLE = 6, RS_MORE_DATA = 234 };

// The store's file; null or "" restores the default
// ($XDG_CONFIG_HOME or ~/.config, then "ostrand/registry.txt").
void rs_SetPath(const char* path);
const char* rs_GetPath();

// Opens a key; with create set a missing key is made (and stored). Returns
// a handle (>= 0) or -1.
int rs_OpenKey(const char* key, int create);
int rs_CloseKey(int handle);
// Reads a value: kind and data; *size is the room on entry and the value's
// size on return (RS_MORE_DATA when the room is too small, nothing copied).
int rs_QueryValue(int handle, const char* name, int* kind, void* data, uint32_t* size);
// Stores a value and writes the file (a temporary name, then rename).
int rs_SetValue(int handle, const char* name, int kind, const void* data, uint32_t size);
// Removes a key and its values (for tests and clean-up).
int rs_DeleteKey(const char* key);
