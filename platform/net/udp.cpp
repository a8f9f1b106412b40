// The game's UDP socket over POSIX datagram sockets.
#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Gives the game a datagram socket over POSIX calls, with failures kept as one number per thread
// in the Windows Sockets numbering. Addresses cross between the 16-byte record and the system's
// own form in two small converters, used by bind, send, receive and the local address query.
// Sending and receiving never wait, even on a socket left blocking, and start again when a signal
// interrupts them. A success leaves the stored number as it was, so it means something only after
// a failure or a reset.
static thread_local int plat_udpError;

/*
Plat_UdpErrorFromErrno: the Windows Sockets number of a system error, so the
network log keeps one set of error texts whatever the system. A number with
no counterpart is passed on as it is (the log then calls it unknown).
*/
static int Plat_UdpErrorFromErrno(int code) {
    struct Row {
        int system;
        int sockets;
    };
    // Several system errors may share one number: EMFILE and ENFILE both give 10024, ENOBUFS and
    // ENOMEM both 10055. EAGAIN gives 10035, which is PLAT_WSAEWOULDBLOCK.
    static const Row rows[] = {
        {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},          {EFAULT, 10014},
        {EINVAL, 10022},       {EMFILE, 10024},          {ENFILE, 10024},          {EAGAIN, 10035},
        {EINPROGRESS, 10036},  {EALREADY, 10037},        {ENOTSOCK, 10038},        {EDESTADDRREQ, 10039},
        {EMSGSIZE, 10040},     {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},     {EPROTONOSUPPORT, 10043},
        {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046},    {EAFNOSUPPORT, 10047},
        {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},        {ENETUNREACH, 10051},
        {ENETRESET, 10052},    {ECONNABORTED, 10053},    {ECONNRESET, 10054},      {ENOBUFS, 10055},
        {ENOMEM, 10055},       {EISCONN, 10056},         {ENOTCONN, 10057},        {ESHUTDOWN, 10058},
        {ETOOMANYREFS, 10059}, {ETIMEDOUT, 10060},       {ECONNREFUSED, 10061},    {ELOOP, 10062},
        {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064},       {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},
        {EUSERS, 10068},       {EDQUOT, 10069},          {ESTALE, 10070},          {EREMOTE, 10071},
    };
    for (const Row& row : rows) {
        if (row.system == code) {
            return row.sockets;
        }
    }
    return code;
}

// Has to follow the failed call directly, before anything else changes errno.
static void Plat_UdpFail() { plat_udpError = Plat_UdpErrorFromErrno(errno); }

int Plat_UdpLastError() { return plat_udpError; }

void Plat_UdpSetLastError(int code) { plat_udpError = code; }

// Port 5000 is 0x1388, stored as 0x13 and then 0x88 whatever the machine's byte order. Only the
// low 16 bits of the port are kept. The record is zeroed first because records are compared whole,
// and stray bytes at the end would make equal addresses differ.
void Plat_UdpMakeAddress(PlatUdpAddress* out, const uint8_t ip[4], int port) {
    std::memset(out, 0, sizeof(*out));
    out->family = PLAT_UDP_FAMILY_IPV4;
    out->port[0] = static_cast<uint8_t>((port >> 8) & 0xFF);
    out->port[1] = static_cast<uint8_t>(port & 0xFF);
    std::memcpy(out->ip, ip, 4);
}

// Undoes the split above: 0x13 and 0x88 give 19 * 256 + 136 = 5000.
int Plat_UdpGetPort(const PlatUdpAddress* address) { return (address->port[0] << 8) | address->port[1]; }

// Our address record to the system's and back; the system's family number
// need not be 2, so it is translated rather than copied.
static sockaddr_in Plat_UdpToSystem(const PlatUdpAddress* address) {
    sockaddr_in out;
    std::memset(&out, 0, sizeof(out));
    out.sin_family = AF_INET;
    // Port and address are in network order on both sides, so the bytes are copied without a swap.
    std::memcpy(&out.sin_port, address->port, 2);
    std::memcpy(&out.sin_addr, address->ip, 4);
    return out;
}

// Clears the trailing bytes too, so that a received address equals one built by
// Plat_UdpMakeAddress for the same host and port.
static void Plat_UdpFromSystem(const sockaddr_in* in, PlatUdpAddress* out) {
    std::memset(out, 0, sizeof(*out));
    out->family = PLAT_UDP_FAMILY_IPV4;
    std::memcpy(out->port, &in->sin_port, 2);
    std::memcpy(out->ip, &in->sin_addr, 4);
}

int Plat_UdpOpen() {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (s < 0) {
        Plat_UdpFail();
        return PLAT_UDP_NONE;
    }
    return s;
}

int Plat_UdpSetBroadcast(int socket) {
    int on = 1;
    if (setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
        Plat_UdpFail();
        return -1;
    }
    return 0;
}

int Plat_UdpSetNonBlocking(int socket) {
    // The present flags are read first, since F_SETFL replaces the whole set and would drop the
    // others.
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0) {
        Plat_UdpFail();
        return -1;
    }
    return 0;
}

int Plat_UdpBind(int socket, const PlatUdpAddress* address) {
    sockaddr_in where = Plat_UdpToSystem(address);
    if (bind(socket, reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0) {
        Plat_UdpFail();
        return -1;
    }
    return 0;
}

// After a bind to port 0 this is how the port the system chose is learnt. On failure out is left
// untouched.
int Plat_UdpGetLocalAddress(int socket, PlatUdpAddress* out) {
    sockaddr_in where;
    socklen_t length = sizeof(where);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
        Plat_UdpFail();
        return -1;
    }
    if (where.sin_family != AF_INET) {
        plat_udpError = 10047;  // not an IPv4 socket
        return -1;
    }
    Plat_UdpFromSystem(&where, out);
    return 0;
}

/*
Plat_UdpPoll: asks once, without waiting, whether the socket is ready. An
interrupted ask counts as not ready (the caller asks again next step); a
socket the system does not know is a failure.
*/
static int Plat_UdpPoll(int socket, short events) {
    pollfd entry = {socket, events, 0};
    int r = poll(&entry, 1, 0);
    if (r < 0) {
        if (errno == EINTR) {
            return 0;
        }
        Plat_UdpFail();
        return -1;
    }
    if (r == 0) {
        return 0;
    }
    // poll counts a closed or unknown descriptor as signalled and does not set errno, so the
    // number is set by hand.
    if ((entry.revents & POLLNVAL) != 0) {
        plat_udpError = 10038;  // not a socket
        return -1;
    }
    // A pending error counts as ready, so the caller goes on to its send or receive and collects
    // the error there.
    return (entry.revents & (events | POLLERR | POLLHUP)) != 0 ? 1 : 0;
}

int Plat_UdpPollReadable(int socket) { return Plat_UdpPoll(socket, POLLIN); }

int Plat_UdpPollWritable(int socket) { return Plat_UdpPoll(socket, POLLOUT); }

int Plat_UdpSendTo(int socket, const void* data, int size, const PlatUdpAddress* to) {
    // A negative size would turn into a huge one when converted to size_t, so it is refused as an
    // invalid argument.
    if (size < 0) {
        plat_udpError = 10022;
        return -1;
    }
    sockaddr_in where = Plat_UdpToSystem(to);
    ssize_t n;
    do {
        // With MSG_DONTWAIT a full send buffer fails at once, and the caller finds
        // PLAT_WSAEWOULDBLOCK as the last error.
        n = sendto(socket, data, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT,
                   reinterpret_cast<sockaddr*>(&where), sizeof(where));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        Plat_UdpFail();
        return -1;
    }
    return static_cast<int>(n);
}

/*
Plat_UdpRecvFrom: one datagram. A refusal report of an earlier send (which
Linux gives only on connected sockets, but may) is the sockets' "connection
reset", which the game treats as "receive again".
*/
int Plat_UdpRecvFrom(int socket, void* buffer, int size, PlatUdpAddress* from) {
    if (size < 0) {
        plat_udpError = 10022;
        return -1;
    }
    sockaddr_in where;
    socklen_t length;
    ssize_t n;
    do {
        // recvfrom overwrites the length with the size of the address it stored, so both are set
        // again before each try.
        length = sizeof(where);
        std::memset(&where, 0, sizeof(where));
        n = recvfrom(socket, buffer, static_cast<size_t>(size), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&where),
                     &length);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        plat_udpError = errno == ECONNREFUSED ? PLAT_WSAECONNRESET : Plat_UdpErrorFromErrno(errno);
        return -1;
    }
    // A caller that does not need the sender may pass null.
    if (from != nullptr) {
        Plat_UdpFromSystem(&where, from);
    }
    return static_cast<int>(n);
}

void Plat_UdpClose(int socket) {
    if (socket >= 0) {
        close(socket);
    }
}

int Plat_UdpListIPv4(uint8_t (*out)[4], int max) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        Plat_UdpFail();
        return -1;
    }
    int count = 0;
    // Stops at max, so out is never written past its end; a max of 0 gives 0. An interface with
    // several IPv4 addresses takes one place for each, and the loopback address is listed like the
    // rest.
    for (ifaddrs* entry = list; entry != nullptr && count < max; entry = entry->ifa_next) {
        // Some interfaces have no address at all, so the pointer is tested before its family is
        // read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        std::memcpy(out[count], &in->sin_addr, 4);
        count++;
    }
    freeifaddrs(list);
    return count;
}

// Failure is told by the result alone: the stored error number is not touched, and neither is out.
int Plat_ResolveIPv4(const char* host, uint8_t out[4]) {
    if (host == nullptr || host[0] == '\0') return 0;
    in_addr dotted{};
    // A dotted address is taken as it stands, which spares the resolver and its possible wait.
    if (inet_pton(AF_INET, host, &dotted) == 1) {
        std::memcpy(out, &dotted.s_addr, 4);
        return 1;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing each address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return 0;
    const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // Copied before the list is freed, because the address lies inside it.
    std::memcpy(out, &address->sin_addr.s_addr, 4);
    freeaddrinfo(found);
    return 1;
}
