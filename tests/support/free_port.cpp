/*
 * Has the kernel pick the port by binding a short-lived socket and reading its address back.
 */
#include "tests/support/free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int tp_FreeLoopbackPort(int type)
{
    const int fd = socket(AF_INET, type, 0);
    if (fd < 0)
        return 0;
    // Zeroing leaves sin_port 0, which asks bind for any unused port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    // If either call fails, port stays 0.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}
