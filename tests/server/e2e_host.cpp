// A hosting program for the end-to-end suite: loads the server library that lies beside
// it, starts the server for a new network game of argv[1] players and then follows the
// lines on its standard input ("exit": calls Exit, tells how many threads are left,
// unloads the library and ends). Every step is reported on standard output.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The leak checker of a sanitizer build (absent otherwise).
extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace {

std::string programDir()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    buf[n] = 0;
    std::string p(buf);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

int threadCount()
{
    DIR* d = opendir("/proc/self/task");
    if (!d)
        return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    closedir(d);
    return n;
}

void say(const char* text, long value = 0)
{
    std::printf("%s %ld\n", text, value);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    int players = argc > 1 ? std::atoi(argv[1]) : 2;
    std::string lib = programDir() + "/libserver.so";
    void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::printf("error %s\n", dlerror());
        return 2;
    }
    using InitFn = int (*)(const void*);
    using ExitFn = int (*)();
    auto init = reinterpret_cast<InitFn>(dlsym(h, "Init"));
    auto exitFn = reinterpret_cast<ExitFn>(dlsym(h, "Exit"));
    if (!init || !exitFn) {
        std::printf("error no exports\n");
        return 2;
    }
    // The set-up record of a new network game; it lives as long as the session.
    static uint8_t setup[106];
    setup[0] = 1;
    setup[2] = 1;       // mode: new network game
    setup[4] = 106;
    std::snprintf(reinterpret_cast<char*>(setup + 6), 32, "Teststadt");
    setup[38] = uint8_t(players);
    say("init", init(setup));
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "exit", 4) == 0) {
            say("exit", exitFn());
            say("threads", threadCount());
            // Leaks are looked for while the library is still mapped: what its
            // globals hold is reachable until then, and unknown after dlclose.
            if (__lsan_do_leak_check)
                __lsan_do_leak_check();
            dlclose(h);
            say("unloaded", 1);
            return 0;
        }
    }
    // The test went away: end as a host that leaves does.
    exitFn();
    dlclose(h);
    return 0;
}
