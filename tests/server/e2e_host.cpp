// A hosting program for the end-to-end suite: loads the server library that lies beside
// it, starts the server for a new network game of argv[1] players (with "saved TOWN
// NAME" after it: for the saved game NAME of that town) and then follows the
// lines on its standard input ("exit": calls Exit, tells how many threads are left,
// unloads the library and ends; "proxy PORT": the hosting client's connection, see
// below). Every step is reported on standard output.
#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/loopback_connect.h"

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

// The hosting client's connection. The server takes for its host only a peer of its own
// process, and the suites' hosting player is a process of its own: it connects to this
// program's proxy port, and each connection it makes there is carried on by a
// connection this process opens to the server. The proxy holds little on the way, so
// that the server's back-pressure reaches that player as it reaches the others (large
// socket buffers would let the server pour more into it than its receive pool takes).
enum { kProxyBuffer = 4096 };

void smallBuffers(int fd)
{
    int n = kProxyBuffer;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &n, sizeof n);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &n, sizeof n);
}

int listenLoopback(int* port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0)
        smallBuffers(fd);       // the accepted connections inherit them
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// Copies one way until either end closes, then closes both ways.
void pump(int from, int to)
{
    char buf[kProxyBuffer];
    for (;;) {
        ssize_t k = ::recv(from, buf, sizeof buf, 0);
        if (k <= 0)
            break;
        for (ssize_t at = 0; at < k;) {
            ssize_t w = ::send(to, buf + at, size_t(k - at), MSG_NOSIGNAL);
            if (w <= 0) {
                k = -1;
                break;
            }
            at += w;
        }
        if (k < 0)
            break;
    }
    ::shutdown(to, SHUT_RDWR);
    ::shutdown(from, SHUT_RDWR);
}

std::thread s_proxy;

// Ends the proxy: no new connection, the one being carried closed (the server's end is
// closed by Exit already).
void endProxy(int listener)
{
    if (listener < 0)
        return;
    ::shutdown(listener, SHUT_RDWR);
    if (s_proxy.joinable())
        s_proxy.join();
    ::close(listener);
}

void proxy(int listener, int serverPort)
{
    for (;;) {
        int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            return;
        int server = tp_ConnectLoopback(serverPort, kProxyBuffer);
        if (server < 0) {
            ::close(client);
            continue;
        }
        std::thread back(pump, server, client);
        pump(client, server);
        back.join();
        ::close(client);
        ::close(server);
    }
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
    // The set-up record of a new network game, or of a saved one; it lives as long as
    // the session.
    static uint8_t setup[106];
    const bool saved = argc > 4 && std::strcmp(argv[2], "saved") == 0;
    setup[0] = 1;
    setup[2] = saved ? 4 : 1;
    setup[4] = 106;
    std::snprintf(reinterpret_cast<char*>(setup + 6), 32, "%s", saved ? argv[3] : "Teststadt");
    setup[38] = uint8_t(players);
    if (saved)
        std::snprintf(reinterpret_cast<char*>(setup + 42), 32, "%s", argv[4]);
    say("init", init(setup));
    char line[64];
    int listener = -1;
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "proxy ", 6) == 0 && listener < 0) {
            int port = 0;
            listener = listenLoopback(&port);
            if (listener >= 0)
                s_proxy = std::thread(proxy, listener, std::atoi(line + 6));
            say("proxy", listener >= 0 ? port : 0);
            continue;
        }
        if (std::strncmp(line, "exit", 4) == 0) {
            say("exit", exitFn());
            endProxy(listener);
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
    endProxy(listener);
    dlclose(h);
    return 0;
}
