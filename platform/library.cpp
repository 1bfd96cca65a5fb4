// The dynamic loader under the server library's binding: dlopen with every
// symbol bound at once and kept local to the library.
#include "platform/library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

struct PlLibrary {
    void* handle;
};

namespace {
char s_error[512] = "";

void setError(const char* text)
{
    std::snprintf(s_error, sizeof s_error, "%s", text ? text : "");
}
}  // namespace

PlLibrary* pl_LoadLibrary(const char* path)
{
    if (!path || !*path) {
        setError("no library path");
        return nullptr;
    }
    // dlopen searches the system's folders for a name without a slash.
    if (!std::strchr(path, '/')) {
        setError("the library path names no folder");
        return nullptr;
    }
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        setError(dlerror());
        return nullptr;
    }
    setError("");
    return new PlLibrary{h};
}

void* pl_FindSymbol(PlLibrary* library, const char* name)
{
    if (!library || !name)
        return nullptr;
    dlerror();
    void* p = dlsym(library->handle, name);
    if (!p)
        setError(dlerror());
    return p;
}

void pl_FreeLibrary(PlLibrary* library)
{
    if (!library)
        return;
    dlclose(library->handle);
    delete library;
}

const char* pl_LibraryError()
{
    return s_error;
}
