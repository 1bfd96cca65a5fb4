// The server library's two exports.
#include "server/srv_thread.h"

extern "C" __attribute__((visibility("default"))) int Init(const void* setup)
{
    return srv_Init(setup);
}

extern "C" __attribute__((visibility("default"))) int Exit()
{
    return srv_Exit();
}

// A host that unloads the library without Exit (it leaves the lobby) must not leave the
// thread running in unmapped code.
__attribute__((destructor)) static void srv_Unload()
{
    srv_Exit();
}
