// The server's error handler: its own channel files and crash log, log files only.
#pragma once
#include "base/error.h"

// Opens the handler with the server's files ("__server.log", "zelme_server.log",
// "__dbg.log", crash reports in "__crashdump.log") and writes files only: a warning on
// the server thread must never wait for a box to be closed. The fatal signals stay the
// host's: handlers of a library would outlive its unloading.
void srv_OpenErrorHandler(ErrExitProc exitProc);
void srv_CloseErrorHandler();
