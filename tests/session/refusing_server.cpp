// A server library that refuses every set-up; Exit counts its calls in a file
// named by the environment, so the host's order of Exit and unloading shows.
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int Init(const void*)
{
    return 0;
}

extern "C" __attribute__((visibility("default"))) int Exit()
{
    if (const char* path = std::getenv("OST_SESSION_EXIT_MARK"))
        if (FILE* f = std::fopen(path, "a")) {
            std::fputs("exit\n", f);
            std::fclose(f);
        }
    return 1;
}
