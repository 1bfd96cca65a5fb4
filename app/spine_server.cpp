// The server library of a hosting client: found beside the program (never on
// the search path), started with the session-long set-up record, and stopped
// with Exit before it is freed.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/spine_entry.h"
#include "app/spine_session.h"
#include "base/error.h"
#include "platform/library.h"
#include "platform/paths.h"

srv_SetupRecord main_SetupRecord = {};

namespace {

typedef int (*InitFn)(const void* setup);
typedef int (*ExitFn)();

// Set together with s_exit, and only once the server has accepted its set-up, so a non-null
// library means a started server. s_exit can still be null then.
PlLibrary* s_library = nullptr;
ExitFn s_exit = nullptr;

}  // namespace

// Relative names are tied to the program directory: "bin\server.so" becomes "bin/server.so" and
// then gets the directory in front. An absolute path is kept.
void main_ServerLibraryPath(char* out, size_t size)
{
    if (!out || size == 0)
        return;
    std::string name = main_Start.serverPath[0] ? main_Start.serverPath : "libserver.so";
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (name[0] != '/')
        name = std::string(path_ProgramDir()) + "/" + name;
    std::snprintf(out, size, "%s", path_Resolve(name.c_str()).c_str());
}

// Gives 0 when the server runs or already ran, 1 when the library could not be loaded, 2 when Init
// is absent or refuses. hostServer treats 1 and 2 differently.
int main_StartServer()
{
    if (s_library)
        return 0;
    char path[MAIN_PATH_SIZE * 2];
    main_ServerLibraryPath(path, sizeof path);
    PlLibrary* lib = pl_LoadLibrary(path);
    if (!lib) {
        char line[MAIN_PATH_SIZE * 3];
        std::snprintf(line, sizeof line, "main_StartServer(): %s: %s", path, pl_LibraryError());
        err_LogText(line);
        return 1;
    }
    const InitFn init = reinterpret_cast<InitFn>(pl_FindSymbol(lib, "Init"));
    const ExitFn exit = reinterpret_cast<ExitFn>(pl_FindSymbol(lib, "Exit"));
    uint8_t setup[SRV_SETUP_SIZE];
    srv_PackSetup(&main_SetupRecord, setup);
    if (!init || !init(setup)) {
        err_LogText(init ? "main_StartServer(): the server refused its set-up" : "main_StartServer(): no Init");
        // Exit gets its chance to tidy up even after a refused start, while its code is still
        // loaded.
        if (exit)
            exit();
        pl_FreeLibrary(lib);
        return 2;
    }
    s_library = lib;
    s_exit = exit;
    return 0;
}

void main_StopServer()
{
    if (!s_library)
        return;
    if (s_exit)
        s_exit();
    pl_FreeLibrary(s_library);
    s_library = nullptr;
    s_exit = nullptr;
}

bool main_ServerLoaded()
{
    return s_library != nullptr;
}
