// The server library's two exports. The server thread is not built yet, so Init refuses
// every set-up and the hosting client frees the library again.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int Init(const void* setup)
{
    (void)setup;
    return 0;
}

extern "C" __attribute__((visibility("default"))) void Exit()
{
}
