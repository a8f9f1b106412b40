// Networking: HTTP fetches for the REMOTE: file device, and TCP sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// --- HTTP ------------------------------------------------------------------------------
struct PlatHttpLimits {
    long connectTimeoutMs;
    long totalTimeoutMs;
    size_t maxBytes;  // a larger body fails the fetch
};

// Starts and stops the HTTP client library; Plat_HttpInit gives 0 on failure.
int Plat_HttpInit();
void Plat_HttpShutdown();
// Fetches the whole body of an http:// or https:// URL (TLS verified, at most
// a few redirects, to http or https only). Gives 1 and the body, or 0 and a
// reason in error. An HTTP status of 400 or more, a body cut short or one
// past the size cap is a failure.
int Plat_HttpGet(const char* url, const PlatHttpLimits& limits, std::vector<unsigned char>* body, char* error,
                 size_t errorSize);

// --- TCP -------------------------------------------------------------------------------
// TCP sockets, as the telnet administration server uses them: a listening
// socket, one client at a time, waits with a time-out so that the server
// thread can notice a stop. Sockets are plain descriptors; -1 is none.
constexpr int PLAT_SOCKET_NONE = -1;

// Binds a listening socket to the dotted address and port (0: any free
// port) with the backlog; the bound port in *outPort. -1 on failure, with
// the reason in Plat_TcpLastError().
int Plat_TcpListen(const char* address, int port, int backlog, int* outPort);
// Connects to the dotted address and port (for clients in tests); -1 on failure.
int Plat_TcpConnect(const char* address, int port);
// The same, giving up after timeoutMs (the socket is blocking afterwards).
int Plat_TcpConnectTimeout(const char* address, int port, int timeoutMs);
// Accepts one waiting client; -1 on failure.
int Plat_TcpAccept(int listener);
// The IPv4 address of a connected socket's peer in ip; 0 when it has none.
int Plat_TcpPeerIPv4(int socket, uint8_t ip[4]);
// Fixes the socket's send buffer at about `bytes` (the system otherwise
// grows it to megabytes); 0 when the system refused.
int Plat_TcpSetSendBuffer(int socket, int bytes);
// Waits until the socket is readable (or a listener has a client): 1, 0 on
// time-out, -1 on error.
int Plat_TcpWait(int socket, int timeoutMs);
// Waits until the socket can take more bytes to send (or has failed, which
// the next send reports): 1, 0 on time-out, -1 on error.
int Plat_TcpWaitWritable(int socket, int timeoutMs);
// Sends all bytes, waiting as long as the peer needs: 0, or -1 when the
// connection failed.
int Plat_TcpSend(int socket, const void* data, size_t size);
// Sends what the socket takes at once without waiting: the count sent (0
// when its buffer is full), or -1 when the connection failed.
int Plat_TcpSendSome(int socket, const void* data, size_t size);
// Receives up to size bytes: the count, 0 when the peer closed, -1 on error.
int Plat_TcpRecv(int socket, void* buffer, size_t size);
void Plat_TcpClose(int socket);
// The host's name; 0 on failure (out then holds "localhost").
int Plat_GetHostName(char* out, size_t size);
const char* Plat_TcpLastError();

// --- UDP -------------------------------------------------------------------------------
// The game's one datagram socket. Nothing here waits: readiness is asked with
// a zero time-out before every send and receive. Failures leave an error code
// in the Windows Sockets numbering (Plat_UdpLastError), so that the network
// log names them with the game's own texts.
#include <cstdint>

// A 16-byte IPv4 socket address in the layout the game's records keep and
// compare whole: the family (2), the port in network order, the four address
// bytes in order, eight zero bytes.
struct PlatUdpAddress {
    uint16_t family;
    uint8_t port[2];  // big-endian
    uint8_t ip[4];
    uint8_t zero[8];
};
static_assert(sizeof(PlatUdpAddress) == 16, "the game compares socket addresses as 16 bytes");
constexpr uint16_t PLAT_UDP_FAMILY_IPV4 = 2;
constexpr int PLAT_UDP_NONE = -1;

// The Windows Sockets numbers the error mapping gives (the rest lie between).
constexpr int PLAT_WSAEINTR = 10004;
constexpr int PLAT_WSAEWOULDBLOCK = 10035;
constexpr int PLAT_WSAEADDRINUSE = 10048;
constexpr int PLAT_WSAECONNRESET = 10054;
constexpr int PLAT_WSANOTINITIALISED = 10093;

// Fills an address from four bytes and a host-order port; the port back.
void Plat_UdpMakeAddress(PlatUdpAddress* out, const uint8_t ip[4], int port);
int Plat_UdpGetPort(const PlatUdpAddress* address);

// An IPv4 datagram socket (blocking until Plat_UdpSetNonBlocking), or -1.
// No address reuse: binding a port another socket holds fails.
int Plat_UdpOpen();
int Plat_UdpSetNonBlocking(int socket);  // 0, or -1
int Plat_UdpSetBroadcast(int socket);    // may send to 255.255.255.255: 0, or -1
int Plat_UdpBind(int socket, const PlatUdpAddress* address);  // 0, or -1
int Plat_UdpGetLocalAddress(int socket, PlatUdpAddress* out);  // 0, or -1
// Zero time-out readiness: 1 ready, 0 not, -1 failure.
int Plat_UdpPollReadable(int socket);
int Plat_UdpPollWritable(int socket);
// One datagram: the bytes sent, or -1.
int Plat_UdpSendTo(int socket, const void* data, int size, const PlatUdpAddress* to);
// One datagram of at most size bytes (a longer one is cut): the count (0 for
// an empty datagram), or -1.
int Plat_UdpRecvFrom(int socket, void* buffer, int size, PlatUdpAddress* from);
void Plat_UdpClose(int socket);
// The last failure's Windows Sockets number (0: none), and its reset.
int Plat_UdpLastError();
void Plat_UdpSetLastError(int code);
// The host's IPv4 interface addresses in the system's order, at most max of
// them (four bytes each); the count, or -1 when they cannot be listed.
int Plat_UdpListIPv4(uint8_t (*out)[4], int max);
// The IPv4 address of a host name or dotted address (the first the system
// gives): 1, or 0 when it has none. A name is looked up through the system's
// resolver, which may wait on the network.
int Plat_ResolveIPv4(const char* host, uint8_t out[4]);
