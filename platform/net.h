// Networking: HTTP fetches for the REMOTE: file device, and TCP sockets.
#pragma once

#include <cstddef>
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
// Accepts one waiting client; -1 on failure.
int Plat_TcpAccept(int listener);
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
