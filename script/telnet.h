// Telnet administration server: a line-oriented remote console. The server
// thread owns the socket, logs a client in and hands each command line to
// the main thread, which runs it in the "telnetd" console when the
// TelnetDaemon task polls and sends the output back.
//
// Login settings come from "telnetd.cfg" in the game folder, one setting a
// line ("user NAME", "password SECRET", "port 23", "bind 127.0.0.1",
// "login_timeout 15", "idle_timeout 1800", "send_timeout 10"). There is no
// built-in login: without a password the server does not start. The
// password is never printed, logged or published to scripts or consoles.
//
// The server serves one client at a time, so no client may hold it for
// ever: a login must be done within the login time-out, a logged-in client
// that sends nothing for the idle time-out is disconnected, and so is one
// that does not take what the server sends within the send time-out. Every
// wait of the server thread notices a stop within a poll step.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

struct QTask;

constexpr int TELNET_BUFFER_SIZE = 8192;
constexpr int TELNET_LINE_MAX = 8128;
constexpr int TELNET_LOGIN_SIZE = 256;  // 255 characters and the terminator
constexpr int TELNET_DEFAULT_PORT = 23;
constexpr int TELNET_POLL_MS = 100;
constexpr int TELNET_FAILED_LOGIN_WAIT_MS = 1000;
// Time-outs in seconds; 0 switches the login and idle time-outs off.
// An unauthenticated connection holds the server's only client slot: it gets little time.
constexpr int32_t TELNET_DEFAULT_LOGIN_TIMEOUT = 15;
constexpr int32_t TELNET_DEFAULT_IDLE_TIMEOUT = 1800;
constexpr int32_t TELNET_DEFAULT_SEND_TIMEOUT = 10;
constexpr int32_t TELNET_MAX_TIMEOUT = 604800;  // a week
constexpr const char* TELNET_SETTINGS_FILE = "telnetd.cfg";
constexpr const char* TELNET_DEFAULT_BIND = "127.0.0.1";

struct TelnetSettings {
    char user[TELNET_LOGIN_SIZE];
    char password[TELNET_LOGIN_SIZE];
    char bind[64];
    int32_t port;
    int32_t loginTimeout;  // seconds from the connection to a finished login; 0: none
    int32_t idleTimeout;   // seconds a logged-in client may send nothing; 0: none
    int32_t sendTimeout;   // seconds one reply may wait for the client to read (at least 1)
};

struct TelnetServer {
    int client;                // PLAT_SOCKET_NONE when none
    int32_t recvPending;       // received bytes not yet consumed
    int32_t logLength;
    int32_t recvPosition;      // first unconsumed byte of the receive buffer
    char recvBuffer[TELNET_BUFFER_SIZE];
    char log[TELNET_BUFFER_SIZE];
    std::mutex* mutex;
    uint16_t port;
    int32_t pendingLength;
    char pending[TELNET_BUFFER_SIZE];
    char commandLine[TELNET_BUFFER_SIZE];
    int32_t busy;
    int32_t lineReady;
    int32_t running;
    int32_t quitRequested;
    std::thread* thread;
    // Added for a sound shutdown and settings.
    int listener;
    std::atomic<int32_t> stopRequested;
    std::atomic<int32_t> threadDone;
    std::atomic<int32_t> boundPort;   // the port listened on, 0 until listening
    TelnetSettings settings;
    char hostName[1024];
    char addressText[96];
    // Set by the main thread while its poll holds the mutex and runs a
    // command line; a stop asked for by that command waits until the poll
    // has let the mutex go (the server thread may be waiting for it).
    int32_t polling;
    int32_t stopAfterPoll;
};

// Reads the settings file; 1 when it names a password (the server may
// start), else 0 with the reason in `why`.
int TelnetSettings_Load(const char* path, TelnetSettings* out, char* why, int whySize);
// Exact comparison of two texts of at most 255 characters in a time that
// does not depend on where they differ.
int Telnet_SecretEquals(const char* a, const char* b);

// The guard of logins by the client's IP, set by the network layer (its
// limiter): `locked` refuses a client before its login, `failed` and
// `succeeded` report the login's outcome. Called on the telnet thread.
struct TelnetGuard {
    int (*locked)(const uint8_t ip[4], uint32_t now);
    void (*failed)(const uint8_t ip[4], uint32_t now);
    void (*succeeded)(const uint8_t ip[4]);
};
void Telnet_SetGuard(const TelnetGuard* guard);

void TelnetServer_Start(TelnetServer* server);
void TelnetServer_Stop(TelnetServer* server);
void TelnetServer_Poll(TelnetServer* server);
void TelnetServer_Log(TelnetServer* server, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TelnetServer_ConsoleOutput(const char* text, void* server);

// Consumes received bytes into a line as the server does (for tests and
// the fuzz entry): `received` replaces the receive buffer; returns 1 with a
// complete line, 0 when more bytes are needed. Replies to telnet commands
// are collected in `replies` (whole replies up to repliesSize bytes, count
// in *replyCount), as the server collects them to send them together.
int TelnetServer_ReadLineFrom(TelnetServer* server, const char* received, int size, char* line, int lineSize,
                              int logChars, char* replies, int repliesSize, int* replyCount);
// Turns text for the client into wire form (a bare line feed becomes CR LF);
// the length written (at most outSize).
int Telnet_ToWire(const char* text, char* out, int outSize);
const char* Telnet_CommandName(int code);
const char* Telnet_OptionName(int code);

// Module front ends on the one global server record.
void Telnet_Start();
void Telnet_Stop();
void Telnet_Poll();
int Telnet_IsRunning();
TelnetServer* Telnet_GetServer();
void Telnet_CreateChannel();
void Telnet_FreeChannel();
int32_t Telnet_GetChannel();

// The TelnetDaemon task type: creating one starts the server, its Run polls
// it, deleting it stops it.
void TelnetDaemon_Init();
void TelnetDaemon_Quit();
uint16_t TelnetDaemon_GetTypeID();
