// A blocking TCP connection to a port of 127.0.0.1, tried for about five seconds (the
// listener may still be starting). Header only: the hosting program of the server suites
// links nothing of the suites' support.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

// The connected socket, or -1; buffer > 0: its send and receive buffers (set before the
// connect, so that the window follows).
inline int tp_ConnectLoopback(int port, int buffer = 0)
{
    for (int tries = 0; tries < 100; ++tries) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd >= 0 && buffer > 0) {
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        ::usleep(50000);
    }
    return -1;
}
