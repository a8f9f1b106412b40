// TCP sockets over POSIX.
#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

// Wraps the POSIX stream socket calls so that each gives a plain result and failures leave a
// readable reason in a buffer of the calling thread. Listening and connecting turn a dotted
// address into a system record first, then close the descriptor again if a later step fails. Both
// waits share one poll helper. A success does not clear the buffer, so the reason is to be read on
// the same thread right after a failure.
static thread_local char plat_tcpError[256];

// Reads errno, so it has to run before close() or another call can change it.
static void Plat_TcpSetError(const char* what) {
    std::snprintf(plat_tcpError, sizeof(plat_tcpError), "%s: %s", what, std::strerror(errno));
}

const char* Plat_TcpLastError() { return plat_tcpError; }

// An empty or null address becomes the wildcard, which for a listener means every local interface.
static bool Plat_TcpAddress(const char* address, int port, sockaddr_in* out) {
    std::memset(out, 0, sizeof(*out));
    out->sin_family = AF_INET;
    out->sin_port = htons(static_cast<uint16_t>(port));
    if (address == nullptr || address[0] == '\0') {
        out->sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    if (inet_pton(AF_INET, address, &out->sin_addr) != 1) {
        std::snprintf(plat_tcpError, sizeof(plat_tcpError), "not an IPv4 address: %s", address);
        return false;
    }
    return true;
}

int Plat_TcpListen(const char* address, int port, int backlog, int* outPort) {
    sockaddr_in where;
    if (port < 0 || port > 65535) {
        std::snprintf(plat_tcpError, sizeof(plat_tcpError), "port out of range: %d", port);
        return -1;
    }
    if (!Plat_TcpAddress(address, port, &where)) {
        return -1;
    }
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        Plat_TcpSetError("socket");
        return -1;
    }
    int on = 1;
    // Lets a restarted server bind its port while connections of the previous run still linger in
    // the system. The result is not checked, as bind reports a port that stays unavailable.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (bind(s, reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0) {
        Plat_TcpSetError("bind");
        close(s);
        return -1;
    }
    if (listen(s, backlog) != 0) {
        Plat_TcpSetError("listen");
        close(s);
        return -1;
    }
    // Asking the system back is what reveals the port when 0 was passed. If this query fails the
    // socket is still returned and outPort keeps its old value.
    socklen_t length = sizeof(where);
    if (outPort != nullptr && getsockname(s, reinterpret_cast<sockaddr*>(&where), &length) == 0) {
        *outPort = ntohs(where.sin_port);
    }
    return s;
}

int Plat_TcpConnect(const char* address, int port) {
    sockaddr_in where;
    if (!Plat_TcpAddress(address, port, &where)) {
        return -1;
    }
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        Plat_TcpSetError("socket");
        return -1;
    }
    if (connect(s, reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0) {
        Plat_TcpSetError("connect");
        close(s);
        return -1;
    }
    return s;
}

int Plat_TcpConnectTimeout(const char* address, int port, int timeoutMs) {
    sockaddr_in where;
    if (!Plat_TcpAddress(address, port, &where)) {
        return -1;
    }
    // Opened non-blocking so that connect returns at once and the wait can be bounded by poll.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) {
        Plat_TcpSetError("socket");
        return -1;
    }
    // A connection made at once skips the wait; EINPROGRESS means that it is still under way.
    if (connect(s, reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0) {
        if (errno != EINPROGRESS) {
            Plat_TcpSetError("connect");
            close(s);
            return -1;
        }
        pollfd p{s, POLLOUT, 0};
        int ready = poll(&p, 1, timeoutMs);
        // Writability only says that the attempt has ended. SO_ERROR tells how: 0 for connected,
        // or an error number such as ECONNREFUSED.
        int failure = 0;
        socklen_t length = sizeof(failure);
        if (ready <= 0 || getsockopt(s, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) {
            // Neither a refusal nor a time-out sets errno by itself, so the number is put there
            // for the message. On a time-out getsockopt is never reached and failure stays 0.
            if (failure != 0) errno = failure;
            if (ready == 0) errno = ETIMEDOUT;
            Plat_TcpSetError("connect");
            close(s);
            return -1;
        }
    }
    // Back to blocking: the callers wait with Plat_TcpWait before each receive.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL, 0) & ~O_NONBLOCK);
    return s;
}

int Plat_TcpAccept(int listener) {
    int s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) {
        Plat_TcpSetError("accept");
        return -1;
    }
    return s;
}

int Plat_TcpPeerIPv4(int socket, uint8_t ip[4]) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET) {
        return 0;
    }
    std::memcpy(ip, &address.sin_addr.s_addr, 4);
    return 1;
}

int Plat_TcpSetSendBuffer(int socket, int bytes) {
    if (setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes)) != 0) {
        Plat_TcpSetError("setsockopt SO_SNDBUF");
        return 0;
    }
    return 1;
}

// Polls one socket for the events; 1 when one of them (or a failure) is
// signalled, 0 on time-out, -1 on error.
static int Plat_TcpPoll(int socket, short events, int timeoutMs) {
    pollfd entry = {socket, events, 0};
    int r = poll(&entry, 1, timeoutMs);
    if (r < 0) {
        // A signal cuts the wait short and looks like a time-out, so a caller that needs the full
        // time has to ask again.
        if (errno == EINTR) {
            return 0;
        }
        Plat_TcpSetError("poll");
        return -1;
    }
    if (r == 0) {
        return 0;
    }
    // The descriptor is not open. Other failures, such as a hang-up, give 1 and show up in the
    // next receive or send.
    if ((entry.revents & POLLNVAL) != 0) {
        return -1;
    }
    return 1;
}

int Plat_TcpWait(int socket, int timeoutMs) { return Plat_TcpPoll(socket, POLLIN, timeoutMs); }

int Plat_TcpWaitWritable(int socket, int timeoutMs) { return Plat_TcpPoll(socket, POLLOUT, timeoutMs); }

// One send may take only part of the data: of 1000 bytes it may accept 600, and the loop goes on
// with the other 400. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that
// would end the process.
int Plat_TcpSend(int socket, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = send(socket, p, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            Plat_TcpSetError("send");
            return -1;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int Plat_TcpSendSome(int socket, const void* data, size_t size) {
    if (size > static_cast<size_t>(INT_MAX)) {
        size = static_cast<size_t>(INT_MAX);  // the count must fit the result
    }
    for (;;) {
        // MSG_DONTWAIT makes this one call non-blocking and leaves the socket's own mode alone.
        ssize_t n = send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            return static_cast<int>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        Plat_TcpSetError("send");
        return -1;
    }
}

// Retried after a signal, so -1 stands for a real failure and 0 for the peer's orderly close.
int Plat_TcpRecv(int socket, void* buffer, size_t size) {
    for (;;) {
        ssize_t n = recv(socket, buffer, size, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            Plat_TcpSetError("recv");
            return -1;
        }
        return static_cast<int>(n);
    }
}

void Plat_TcpClose(int socket) {
    if (socket >= 0) {
        close(socket);
    }
}

int Plat_GetHostName(char* out, size_t size) {
    if (size == 0) {
        return 0;
    }
    if (gethostname(out, size) != 0) {
        std::snprintf(out, size, "localhost");
        return 0;
    }
    // A name cut to fit may come without its terminator, so the last byte is always set.
    out[size - 1] = '\0';
    return 1;
}
