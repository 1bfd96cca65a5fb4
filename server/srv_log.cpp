// The server's error handler set-up.
#include "server/srv_log.h"

namespace {
// Names the server's log files to the error handler before opening it, and takes them back only
// after the handler is closed.
const char* const kFiles[] = {"__server.log", "zelme_server.log", "__dbg.log"};
}

void srv_OpenErrorHandler(ErrExitProc exitProc)
{
    err_SetChannelFiles(kFiles, 3, "__crashdump.log");
    err_Open(exitProc, nullptr, nullptr, ERR_FILES | ERR_NO_CRASH);
}

void srv_CloseErrorHandler()
{
    err_Close();
    err_SetChannelFiles(nullptr, 0, nullptr);
}
