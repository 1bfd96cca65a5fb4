// Loading of a shared library at run time (the network server): load by a
// full path, find an exported function, free.
#pragma once

struct PlLibrary;

// Loads the library at the path, which must name the file (no search path is
// used); null on failure, with the reason in pl_LibraryError.
PlLibrary* pl_LoadLibrary(const char* path);
// The address of an exported symbol, null when absent.
void* pl_FindSymbol(PlLibrary* library, const char* name);
// Frees the library (nothing for null).
void pl_FreeLibrary(PlLibrary* library);
// The reason of the last failure, "" when none.
const char* pl_LibraryError();
