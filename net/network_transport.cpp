// The network transport: the game socket's start-up and shutdown, the local
// interface list, binding, sending and receiving one frame or datagram, the
// datagram hooks, the added packet loss, the traffic statistics and the
// socket error texts. Every line goes to the network log.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/timer.h"
#include "net/netconnect.h"
#include "net/netlog.h"
#include "net/network.h"
#include "net/networkconfig.h"
#include "script/debugconsole.h"

namespace {

struct NetworkHook {
    NetworkDatagramHook hook;
    int firstByte;
};

int network_socket = PLAT_UDP_NONE;
NetAddress network_localAddress;
NetworkInterfaceList network_interfaces;
NetworkHook network_queryHook;
NetworkHook network_consoleHook;
NetworkStatistics network_stats;

// The added loss's generator: three words and whether they were seeded.
struct NetworkLossRandom {
    uint32_t a, b, c;
    bool seeded;
};
NetworkLossRandom network_lossRandom;

}  // namespace

// ---------------------------------------------------------------------------
// Errors

/*
network_errorNames: the Windows Sockets error numbers and their texts. The
log keeps these texts on every system: the platform layer maps the system's
own errors to these numbers.
*/
static const struct {
    int code;
    const char* text;
} network_errorNames[] = {
    {0, "No error"},
    {10004, "WSAEINTR:Interrupted system call"},
    {10009, "WSAEBADF:Bad file number"},
    {10013, "WSAEACCES:Permission denied"},
    {10014, "WSAEFAULT:Bad address"},
    {10022, "WSAEINVAL:Invalid argument"},
    {10024, "WSAEMFILE:Too many open sockets"},
    {10035, "WSAEWOULDBLOCK:Operation would block"},
    {10036, "WSAEINPROGRESS:Operation now in progress"},
    {10037, "WSAEALREADY:Operation already in progress"},
    {10038, "WSAENOTSOCK:Socket operation on non-socket"},
    {10039, "WSAEDESTADDRREQ:Destination address required"},
    {10040, "WSAEMSGSIZE:Message too long"},
    {10041, "WSAEPROTOTYPE:Protocol wrong type for socket"},
    {10042, "WSAENOPROTOOPT:Bad protocol option"},
    {10043, "WSAEPROTONOSUPPORT:Protocol not supported"},
    {10044, "WSAESOCKTNOSUPPORT:Socket type not supported"},
    {10045, "WSAEOPNOTSUPP:Operation not supported on socket"},
    {10046, "WSAEPFNOSUPPORT:Protocol family not supported"},
    {10047, "WSAEAFNOSUPPORT:Address family not supported"},
    {10048, "WSAEADDRINUSE:Address already in use"},
    {10049, "WSAEADDRNOTAVAIL:Can't assign requested address"},
    {10050, "WSAENETDOWN:Network is down"},
    {10051, "WSAENETUNREACH:Network is unreachable"},
    {10052, "WSAENETRESET:Net connection reset"},
    {10053, "WSAECONNABORTED:Software caused connection abort"},
    {10054, "WSAECONNRESET:Connection reset by peer"},
    {10055, "WSAENOBUFS:No buffer space available"},
    {10056, "WSAEISCONN:Socket is already connected"},
    {10057, "WSAENOTCONN:Socket is not connected"},
    {10058, "WSAESHUTDOWN:Can't send after socket shutdown"},
    {10059, "WSAETOOMANYREFS:Too many references, can't splice"},
    {10060, "WSAETIMEDOUT:Connection timed out"},
    {10061, "WSAECONNREFUSED:Connection refused"},
    {10062, "WSAELOOP:Too many levels of symbolic links"},
    {10063, "WSAENAMETOOLONG:File name too long"},
    {10064, "WSAEHOSTDOWN:Host is down"},
    {10065, "WSAEHOSTUNREACH:No route to host"},
    {10066, "WSAENOTEMPTY:Directory not empty"},
    {10067, "WSAEPROCLIM:Too many processes"},
    {10068, "WSAEUSERS:Too many users"},
    {10069, "WSAEDQUOT:Disc quota exceeded"},
    {10070, "WSAESTALE:Stale NFS file handle"},
    {10071, "WSAEREMOTE:Too many levels of remote in path"},
    {10091, "WSASYSNOTREADY:Network system is unavailable"},
    {10092, "WSAVERNOTSUPPORTED:Winsock version out of range"},
    {10093, "WSANOTINITIALISED:WSAStartup not yet called"},
    {10101, "WSAEDISCON:Graceful shutdown in progress"},
    {11001, "WSAHOST_NOT_FOUND:Host not found"},
    {11004, "WSANO_DATA:No host data of that type was found"},
};

const char* Network_WSAErrorName(int code) {
    for (const auto& row : network_errorNames) {
        if (row.code == code) {
            return row.text;
        }
    }
    return "Unknown error code";
}

/*
Network_LogSocketError: a refused datagram of an earlier send comes back as
a connection reset on a UDP socket; it says nothing about this call and is
never logged.
*/
void Network_LogSocketError(int code, const char* text) {
    if (code != PLAT_WSAECONNRESET) {
        NetManager_Log("\n%s:error code=%d, desc=%s\n", text, code, Network_WSAErrorName(code));
    }
    Plat_UdpSetLastError(0);
}

// ---------------------------------------------------------------------------
// Start-up, shutdown and the game socket

/*
Network_StartSockLib: the socket library needs no starting on this system;
the start lines stay in the log so that a log reads the same everywhere
(version 1.1 wanted and in use).
*/
int Network_StartSockLib() {
    NetManager_Log("Winsock %d %d started\n", 0x0101, 0x0101);
    NetManager_Log("Winsock description: '%s'\n", "BSD sockets");
    NetManager_Log("Winsock system status: '%s'\n", "Running");
    return 1;
}

void Network_Init() {
    std::memset(network_stats.sendRing, 0, sizeof(network_stats.sendRing));
    std::memset(network_stats.receiveRing, 0, sizeof(network_stats.receiveRing));
    network_stats.sendIndex = 0;
    network_stats.receiveIndex = 0;
    network_interfaces.count = 0;
    if (!Network_StartSockLib()) {
        return;
    }
    Network_ListLocalAddresses();
    Network_ClearSockets();
    Network_ResetLossRandom();
    Network_FreeBannedList();
}

/*
Network_ClearSockets: at shutdown the hooks go, and a game socket a role
left open is closed, so that an engine started again in the same process
finds its ports free.
*/
void Network_ClearSockets() {
    network_queryHook = NetworkHook{nullptr, 0};
    network_consoleHook = NetworkHook{nullptr, 0};
    if (network_socket != PLAT_UDP_NONE) {
        Network_CloseUDPSocket();
    }
}

void Network_CloseUDPSocket() {
    if (network_socket == PLAT_UDP_NONE) {
        NetManager_Log("Network_CloseUDPSocket: Socket was invalid\n");
        return;
    }
    Plat_UdpClose(network_socket);
    network_socket = PLAT_UDP_NONE;
    NetManager_Log("Network_CloseUDPSocket: Socket closed\n");
}

int Network_GetSocket() { return network_socket; }

void Network_SetSocket(int socket) { network_socket = socket; }

void Network_FreeInterfaceList() { network_interfaces.count = 0; }

const NetworkInterfaceList* Network_GetInterfaceList() { return &network_interfaces; }

const NetworkInterface* Network_GetInterface(int number) {
    if (number < 0 || number >= network_interfaces.count) {
        return nullptr;
    }
    return &network_interfaces.entries[number];
}

static void Network_AddInterface(const uint8_t ip[4]) {
    if (network_interfaces.count >= NETWORK_MAX_INTERFACES) {
        return;
    }
    NetworkInterface* entry = &network_interfaces.entries[network_interfaces.count++];
    std::memset(entry, 0, sizeof(*entry));
    entry->family = PLAT_UDP_FAMILY_IPV4;
    entry->length = 4;
    std::memcpy(entry->address, ip, 4);
}

/*
Network_ListLocalAddresses: entry 0 is the any-address (a server on it hears
every interface, and a client on it reaches a server through whichever one
routes), then the loopback addresses, then the host's other IPv4 addresses in
the system's order. IPv6 addresses are not listed: the game socket is IPv4.
A host whose interfaces cannot be read still gets the any-address.
*/
void Network_ListLocalAddresses() {
    network_interfaces.count = 0;
    static const uint8_t any[4] = {0, 0, 0, 0};
    Network_AddInterface(any);
    uint8_t found[NETWORK_MAX_INTERFACES][4];
    int count = Plat_UdpListIPv4(found, NETWORK_MAX_INTERFACES);
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < count; i++) {
            bool loopback = found[i][0] == 127;
            bool any4 = found[i][0] == 0 && found[i][1] == 0 && found[i][2] == 0 && found[i][3] == 0;
            if (!any4 && loopback == (pass == 0)) {
                Network_AddInterface(found[i]);
            }
        }
    }
    for (int i = 0; i < network_interfaces.count; i++) {
        const uint8_t* ip = network_interfaces.entries[i].address;
        NetManager_Log("Network: Interface [%d]: %d.%d.%d.%d\n", i, ip[0], ip[1], ip[2], ip[3]);
    }
}

static void Network_EntryAddress(const NetworkInterface* entry, int port, NetAddress* out) {
    Plat_UdpMakeAddress(out, entry->address, port);
}

/*
Network_OpenServerSocket: the server's port is never varied: a port in use
is a failure, reported to the caller with no socket left open.
*/
int Network_OpenServerSocket(const NetworkInterface* entry, int port) {
    if (network_socket != PLAT_UDP_NONE) {
        Network_CloseUDPSocket();  // one game socket at a time
    }
    network_socket = Plat_UdpOpen();
    if (network_socket == PLAT_UDP_NONE) {
        Network_LogSocketError(Plat_UdpLastError(), "Network_StartServer:socket()");
        return 0;
    }
    if (Plat_UdpSetNonBlocking(network_socket) != 0) {
        Network_LogSocketError(Plat_UdpLastError(), "Network_StartServer:ictlsocket(..FIONBIO..)");
        Network_CloseUDPSocket();
        return 0;
    }
    if (entry == nullptr || entry->family != PLAT_UDP_FAMILY_IPV4 || port < 0 || port > 65535) {
        NetManager_Log("Network: No local address found\n");
        Network_CloseUDPSocket();
        return 0;
    }
    NetAddress where;
    Network_EntryAddress(entry, port, &where);
    if (Plat_UdpBind(network_socket, &where) != 0) {
        Network_LogSocketError(Plat_UdpLastError(), "Network_StartServer:bind()");
        Network_CloseUDPSocket();
        return 0;
    }
    Network_StoreLocalAddress();
    return 1;
}

int Network_ClientBindGlobalUDPSocket(const NetworkInterface* entry, int port) {
    if (entry == nullptr || entry->family != PLAT_UDP_FAMILY_IPV4) {
        NetManager_Log("Network: No local address found\n");
        return -1;
    }
    for (int p = port; p <= port + 10; p++) {
        if (p < 0 || p > 65535) {
            break;  // no port past the range exists to try
        }
        NetAddress where;
        Network_EntryAddress(entry, p, &where);
        if (Plat_UdpBind(network_socket, &where) == 0) {
            NetManager_Log("Client successfully bound to port %d.\n", p);
            Network_StoreLocalAddress();
            return p;
        }
        Network_LogSocketError(Plat_UdpLastError(), "Network_ClientBindGlobalUDPSocket: bind()");
    }
    return -1;
}

int Network_OpenClientSocket(const NetworkInterface* entry, int port) {
    if (network_socket != PLAT_UDP_NONE) {
        Network_CloseUDPSocket();
    }
    network_socket = Plat_UdpOpen();
    if (network_socket == PLAT_UDP_NONE) {
        Network_LogSocketError(Plat_UdpLastError(), "Network_FindServer:socket()");
        return -1;
    }
    int bound = Network_ClientBindGlobalUDPSocket(entry, port);
    if (bound < 0) {
        NetManager_Log("Failed to bind to client socket\n");
        Network_CloseUDPSocket();
        return -1;
    }
    return bound;
}

int Network_SetNonBlocking(const char* failText) {
    if (network_socket == PLAT_UDP_NONE || Plat_UdpSetNonBlocking(network_socket) != 0) {
        Network_LogSocketError(Plat_UdpLastError(), failText);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Addresses

/*
Network_StoreLocalAddress: the address self-sends are recognised by. Bound
to the any-address, the socket hears loopback, so the stored address is
127.0.0.1 with the bound port: a listen server's sends to its own player then
go through loopback and still count as sends to itself.
*/
void Network_StoreLocalAddress() {
    std::memset(&network_localAddress, 0, sizeof(network_localAddress));
    NetAddress bound;
    if (Plat_UdpGetLocalAddress(network_socket, &bound) != 0) {
        Network_LogSocketError(Plat_UdpLastError(), "Network_StoreLocalAddress -getsockname\n");
        return;
    }
    if (bound.ip[0] == 0 && bound.ip[1] == 0 && bound.ip[2] == 0 && bound.ip[3] == 0) {
        static const uint8_t loopback[4] = {127, 0, 0, 1};
        std::memcpy(bound.ip, loopback, 4);
    }
    network_localAddress = bound;
    char text[32];
    Network_FormatAddress(&network_localAddress, text, sizeof(text));
    NetManager_Log("Network: Bound to [%s]\n", text);
}

const NetAddress* Network_GetLocalAddress() { return &network_localAddress; }

int Network_SameAddress(const NetAddress* a, const NetAddress* b) {
    return a->family == b->family && std::memcmp(a->port, b->port, 2) == 0 && std::memcmp(a->ip, b->ip, 4) == 0;
}

int Network_IsLocalAddress(const NetAddress* address) {
    return Network_SameAddress(address, &network_localAddress);
}

void Network_FormatAddress(const NetAddress* address, char* text, int size) {
    if (text == nullptr || size <= 0) {
        return;
    }
    std::snprintf(text, static_cast<size_t>(size), "%d.%d.%d.%d:%d", address->ip[0], address->ip[1], address->ip[2],
                  address->ip[3], Plat_UdpGetPort(address));
}

void Network_GetAddressParts(const NetAddress* address, uint8_t ip[4], int* port) {
    std::memcpy(ip, address->ip, 4);
    *port = Plat_UdpGetPort(address);
}

// ---------------------------------------------------------------------------
// Sending and receiving

void Network_SendPacket(int kind, NetPacket* packet, const NetAddress* address, int freeAfter) {
    if (packet == nullptr) {
        return;
    }
    Network_StampChecksum(packet);
    if (kind >= 0 && kind < 4) {
        network_stats.kindCount[kind]++;
    }
    if (Network_IsLocalAddress(address) || !Network_LosePacket()) {
        network_stats.handedToSocket++;
        Network_Send(packet->bytes, packet->size, address);
    } else {
        network_stats.lossDropped++;
    }
    if (freeAfter) {
        Network_FreePacket(packet);
    }
}

/*
Network_Send: one datagram, never waiting: a socket that cannot take it now
drops it and counts an error. Every attempt counts its bytes with the IP and
UDP header, failed ones included.
*/
int Network_Send(const uint8_t* bytes, int length, const NetAddress* address) {
    NetworkRingEntry* entry = &network_stats.sendRing[network_stats.sendIndex];
    network_stats.sendIndex = (network_stats.sendIndex + 1) % NETWORK_RING_SIZE;
    int sent = 0;
    int ready = Plat_UdpPollWritable(network_socket);
    if (ready < 0) {
        entry->status = NETWORK_RING_SELECT_FAILED;
        entry->error = Plat_UdpLastError();
        Network_LogSocketError(entry->error, "Network_Send: DROPPING DATA. select():");
        network_stats.sendErrors++;
    } else if (ready == 0) {
        entry->status = NETWORK_RING_NOT_WRITABLE;
        entry->error = 0;
        network_stats.sendErrors++;
    } else {
        int n = Plat_UdpSendTo(network_socket, bytes, length, address);
        if (n < 0) {
            entry->status = NETWORK_RING_SENDTO_FAILED;
            entry->error = Plat_UdpLastError();
            Network_LogSocketError(entry->error, "Network_Send():sendto");
            network_stats.sendErrors++;
        } else {
            if (n < length) {
                NetManager_Log("Network_Send():incomplete packet sent (%d/%d)\n", n, length);
            }
            entry->status = NETWORK_RING_OK;
            entry->error = 0;
            network_stats.sendOk++;
            sent = 1;
        }
    }
    network_stats.bytesSent += length + NETWORK_HEADER_BYTES;
    entry->bytes = length + NETWORK_HEADER_BYTES;
    entry->time = Timer_GetTime();
    return sent;
}

static NetworkRingEntry* Network_TakeReceiveEntry() {
    NetworkRingEntry* entry = &network_stats.receiveRing[network_stats.receiveIndex];
    network_stats.receiveIndex = (network_stats.receiveIndex + 1) % NETWORK_RING_SIZE;
    entry->time = Timer_GetTime();
    entry->bytes = 0;
    entry->status = NETWORK_RING_OK;
    entry->error = 0;
    return entry;
}

int Network_Receive(int socket, uint8_t* buffer, NetAddress* from) {
    int ready = Plat_UdpPollReadable(socket);
    if (ready < 0) {
        NetworkRingEntry* entry = Network_TakeReceiveEntry();
        entry->status = NETWORK_RING_SELECT_FAILED;
        entry->error = Plat_UdpLastError();
        Network_LogSocketError(entry->error, "Network_Receive: select():");
        return -1;
    }
    if (ready == 0) {
        return -2;
    }
    uint32_t before = Timer_GetTime();
    int n = Plat_UdpRecvFrom(socket, buffer, NETWORK_RECEIVE_MAX, from);
    int32_t took = Timer_Diff(Timer_GetTime(), before);
    if (took > 10) {
        NetManager_Log("Network_receive: Slow recvfrom(): %dms\n", took);
    }
    if (n < 0) {
        int code = Plat_UdpLastError();
        if (code == PLAT_WSAECONNRESET) {
            Plat_UdpSetLastError(0);
            return 0;
        }
        NetworkRingEntry* entry = Network_TakeReceiveEntry();
        entry->status = NETWORK_RING_RECVFROM_FAILED;
        entry->error = code;
        Network_LogSocketError(code, "Network_receive:recvfrom");
        return -1;
    }
    if (n == 0) {
        NetworkRingEntry* entry = Network_TakeReceiveEntry();
        entry->status = NETWORK_RING_ZERO_BYTES;
        NetManager_Log("Network_Receive(): Got 0 bytes but no error\n");
        return -1;
    }
    NetworkRingEntry* entry = Network_TakeReceiveEntry();
    entry->bytes = n + NETWORK_HEADER_BYTES;
    return n;
}

void Network_SendQuit(const NetAddress* address) {
    NetPacket* packet = Network_NewPacket(NETPACKET_QUIT_SIZE, NETWORKPACKET_TYPE_QUIT);
    Network_SetPacketNumber(packet, 0);
    Network_SetPacketIndex(packet, 0);
    Network_SendPacket(NETWORK_SEND_EXT, packet, address, 1);
}

/*
Network_SendConsoleText: the text's length and bytes without a terminator;
a text too long for one frame is cut to what a frame carries.
*/
int Network_SendConsoleText(const char* text, const NetAddress* address) {
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    size_t length = std::strlen(text);
    if (length > static_cast<size_t>(NETPACKET_MAX_PAYLOAD - 4)) {
        length = static_cast<size_t>(NETPACKET_MAX_PAYLOAD - 4);
    }
    NetPacket* packet = Network_NewPacket(static_cast<int>(length) + 4, NETWORKPACKET_TYPE_CONSOLE);
    uint8_t* payload = Network_PacketPayload(packet);
    payload[0] = static_cast<uint8_t>(length);
    payload[1] = static_cast<uint8_t>(length >> 8);
    payload[2] = static_cast<uint8_t>(length >> 16);
    payload[3] = static_cast<uint8_t>(length >> 24);
    std::memcpy(payload + 4, text, length);
    Network_SendPacket(NETWORK_SEND_EXT, packet, address, 1);
    return 1;
}

// ---------------------------------------------------------------------------
// Hooks

void Network_SetQueryHook(NetworkDatagramHook hook, int firstByte) {
    network_queryHook = NetworkHook{hook, hook != nullptr ? firstByte : 0};
}

void Network_SetConsoleHook(NetworkDatagramHook hook, int firstByte) {
    network_consoleHook = NetworkHook{hook, hook != nullptr ? firstByte : 0};
}

/*
Network_ApplyHooks: each hook whose first byte the datagram starts with gets
it with a zero byte written after it (the receive leaves room for that byte).
The datagram is not consumed: it is scanned for frames afterwards.
*/
void Network_ApplyHooks(uint8_t* buffer, int length, const NetAddress* source) {
    if (buffer == nullptr || length <= 0 || length > NETWORK_RECEIVE_MAX) {
        return;
    }
    for (const NetworkHook* hook : {&network_queryHook, &network_consoleHook}) {
        if (hook->hook != nullptr && buffer[0] == hook->firstByte) {
            buffer[length] = 0;
            hook->hook(buffer, length, source);
        }
    }
}

// ---------------------------------------------------------------------------
// Added packet loss

void Network_ResetLossRandom() { network_lossRandom.seeded = false; }

/*
Network_LossDraw: one step of the loss generator, seeded with its own fixed
words on first use, and the step's value as a non-negative number where it
can be one: 0x80000000 has no positive counterpart and stays negative, as
the remainders below expect.
*/
static int32_t Network_LossDraw() {
    NetworkLossRandom* r = &network_lossRandom;
    if (!r->seeded) {
        r->a = 0xD1CA0312u;
        r->b = 0xC674F756u;
        r->c = 0x1DBF12CDu;
        r->seeded = true;
    }
    r->c ^= r->a >> 7;
    r->b ^= r->c;
    r->a += r->b;
    int32_t v = static_cast<int32_t>(r->a);
    if (v < 0 && v != INT32_MIN) {
        v = -v;
    }
    return v;
}

int Network_LosePacket() {
    int setting = ServerConfig_GetPacketLoss();
    if (setting <= 0) {
        return 0;
    }
    if (setting >= 1000) {
        return 1;
    }
    return Network_LossDraw() % 1000 < setting ? 1 : 0;
}

int Network_OneInThree() { return Network_LossDraw() % 3 == 0 ? 1 : 0; }

// ---------------------------------------------------------------------------
// Statistics

NetworkStatistics* Network_GetStatistics() { return &network_stats; }

void Network_ResetStatistics() {
    network_stats.sendOk = 0;
    network_stats.sendErrors = 0;
    network_stats.bytesSent = 0;
    network_stats.maxSend50 = 0;
    network_stats.maxSend100 = 0;
    network_stats.maxReceive50 = 0;
    network_stats.maxReceive100 = 0;
    std::memset(network_stats.kindCount, 0, sizeof(network_stats.kindCount));
    network_stats.quitCount = 0;
    network_stats.resetTime = Timer_GetTime();
}

void Network_ZeroStatistics() {
    std::memset(&network_stats, 0, sizeof(network_stats));
}

void Network_PrintStatistics(NetworkPrintFn print) {
    if (print == nullptr) {
        return;
    }
    char line[256];
    const NetworkStatistics& s = network_stats;
    print("\n");
    std::snprintf(line, sizeof(line), "out [all %d][new %d][re %d][ack %d][ext %d][ok %d][err %d]\n",
                  s.sendOk + s.sendErrors, s.kindCount[0], s.kindCount[1], s.kindCount[2], s.kindCount[3], s.sendOk,
                  s.sendErrors);
    print(line);
    std::snprintf(line, sizeof(line), "out [max50 %d][max100 %d]  in [max50 %d][max100 %d]\n", s.maxSend50,
                  s.maxSend100, s.maxReceive50, s.maxReceive100);
    print(line);
}

void Network_PrintPacketLoss() {
    int setting = ServerConfig_GetPacketLoss();
    if (setting > 0) {
        DebugConsole_Print("\nADDED PACKET LOSS ON SEND");
        DebugConsole_Printf("\nLosing %d/1000. Sent=%d. Lost=%d\n", setting, network_stats.handedToSocket,
                            network_stats.lossDropped);
    } else {
        DebugConsole_Print("\nNO ADDED PACKET LOSS ON SEND");
    }
    DebugConsole_Print("\nNO ADDED PACKET LOSS ON RECEIVE");
}

/*
Network_Rate: the bytes of the ring's entries younger than the window, and
the 50 ms and 100 ms maxima of the direction raised to the short sums.
*/
static float Network_Rate(const NetworkRingEntry* ring, int windowMs, int32_t* max50, int32_t* max100) {
    uint32_t now = Timer_GetTime();
    int64_t sum = 0;
    int64_t sum50 = 0;
    int64_t sum100 = 0;
    for (int i = 0; i < NETWORK_RING_SIZE; i++) {
        int32_t age = Timer_Diff(now, ring[i].time);
        if (age < windowMs) {
            sum += ring[i].bytes;
        }
        if (age < 50) {
            sum50 += ring[i].bytes;
        }
        if (age < 100) {
            sum100 += ring[i].bytes;
        }
    }
    if (sum50 > *max50) {
        *max50 = static_cast<int32_t>(sum50);
    }
    if (sum100 > *max100) {
        *max100 = static_cast<int32_t>(sum100);
    }
    if (windowMs <= 0) {
        return 0.0f;  // no window holds a rate
    }
    return static_cast<float>((static_cast<double>(sum) / 1024.0) / (windowMs * 0.001));
}

float Network_GetSendRate(int windowMs) {
    return Network_Rate(network_stats.sendRing, windowMs, &network_stats.maxSend50, &network_stats.maxSend100);
}

float Network_GetReceiveRate(int windowMs) {
    return Network_Rate(network_stats.receiveRing, windowMs, &network_stats.maxReceive50,
                        &network_stats.maxReceive100);
}

float Network_GetAverageSendRate(int minimumPackets, int minimumMs) {
    int sends = network_stats.sendOk + network_stats.sendErrors;
    int32_t elapsed = Timer_Diff(Timer_GetTime(), network_stats.resetTime);
    if (sends < minimumPackets || elapsed < minimumMs || elapsed <= 0) {
        return -1.0f;
    }
    return static_cast<float>(network_stats.bytesSent / (elapsed * 0.001) * 0.001);
}

int Network_IsSendErrorPercentReached(int minimumPackets, float percent) {
    int sends = network_stats.sendOk + network_stats.sendErrors;
    if (sends < minimumPackets || sends <= 0) {
        return 0;
    }
    float errorPercent = static_cast<float>(network_stats.sendErrors) * 100.0f / static_cast<float>(sends);
    if (errorPercent > 0.0f) {
        NetManager_Log("Network: Error send percent: %.1f\n", errorPercent);
    }
    return errorPercent >= percent ? 1 : 0;
}

int Network_HasNoSendErrors(int minimumPackets) {
    int sends = network_stats.sendOk + network_stats.sendErrors;
    return (sends >= minimumPackets && network_stats.sendErrors == 0) ? 1 : 0;
}

int Network_GetQuitCount(int n) { return network_stats.quitCount >= n ? 1 : 0; }

const NetworkRingEntry* Network_GetSendRing(int* writeIndex, int* size) {
    *writeIndex = network_stats.sendIndex;
    *size = NETWORK_RING_SIZE;
    return network_stats.sendRing;
}

const NetworkRingEntry* Network_GetReceiveRing(int* writeIndex, int* size) {
    *writeIndex = network_stats.receiveIndex;
    *size = NETWORK_RING_SIZE;
    return network_stats.receiveRing;
}
