// Telnet administration server.
#include "script/telnet.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/byteorder.h"
#include "core/file.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/timer.h"
#include "platform/net.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"

constexpr int TELNET_CHANNEL_LINES = 100;
constexpr int TELNET_BACKLOG = 5;
// What the system holds for a client that has not read it yet: enough for
// any command's output, small enough that a client that does not read is
// noticed (by the send time-out) after a little output, not megabytes.
constexpr int TELNET_SEND_BUFFER_BYTES = 64 * 1024;
constexpr size_t TELNET_COMMAND_LOG_MAX = 512;  // characters of command names noted per received piece
constexpr int TELNET_IAC = 255;
constexpr int TELNET_DONT = 254;
constexpr int TELNET_DO = 253;
constexpr int TELNET_WONT = 252;
constexpr int TELNET_WILL = 251;
constexpr int TELNET_SB = 250;
constexpr int TELNET_SE = 240;

static TelnetServer telnet_server;
static int32_t telnet_channel;
static uint16_t telnet_daemonType = QTASK_TYPE_UNDEFINED;
static ParamList* telnet_daemonParams;

// ---------------------------------------------------------------------------
// Settings

static void Telnet_Trim(std::string& text) {
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) start++;
    size_t end = text.size();
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) end--;
    text = text.substr(start, end - start);
}

int TelnetSettings_Load(const char* path, TelnetSettings* out, char* why, int whySize) {
    std::memset(out, 0, sizeof(*out));
    std::snprintf(out->bind, sizeof(out->bind), "%s", TELNET_DEFAULT_BIND);
    out->port = TELNET_DEFAULT_PORT;
    out->loginTimeout = TELNET_DEFAULT_LOGIN_TIMEOUT;
    out->idleTimeout = TELNET_DEFAULT_IDLE_TIMEOUT;
    out->sendTimeout = TELNET_DEFAULT_SEND_TIMEOUT;
    size_t size = 0;
    char* data = File_Exists(path) ? static_cast<char*>(File_Load(path, &size)) : nullptr;
    if (data == nullptr) {
        std::snprintf(why, static_cast<size_t>(whySize), "no password set (no \"%s\" in the game folder)", path);
        return 0;
    }
    std::string text(data, size);
    File_Free(data);
    bool ok = true;
    size_t position = 0;
    int lineNumber = 0;
    while (ok && position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(position, end - position);
        position = end + 1;
        lineNumber++;
        Telnet_Trim(line);
        if (line.empty() || line[0] == '#' || line.compare(0, 2, "//") == 0) {
            continue;
        }
        // A NUL would cut a value short unseen (a bind address of nothing, say).
        if (line.find('\0') != std::string::npos) {
            std::snprintf(why, static_cast<size_t>(whySize), "NUL character in \"%s\" line %d", path, lineNumber);
            ok = false;
            break;
        }
        size_t split = line.find_first_of(" \t");
        std::string key = line.substr(0, split);
        std::string value = split == std::string::npos ? std::string() : line.substr(split);
        Telnet_Trim(value);
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == "user" || key == "password") {
            if (value.size() >= TELNET_LOGIN_SIZE) {
                std::snprintf(why, static_cast<size_t>(whySize), "the %s in \"%s\" is longer than %d characters",
                              key.c_str(), path, TELNET_LOGIN_SIZE - 1);
                ok = false;
                break;
            }
            std::snprintf(key == "user" ? out->user : out->password, TELNET_LOGIN_SIZE, "%s", value.c_str());
        } else if (key == "port") {
            char* rest = nullptr;
            long port = std::strtol(value.c_str(), &rest, 10);
            if (value.empty() || *rest != '\0' || port < 0 || port > 65535) {
                std::snprintf(why, static_cast<size_t>(whySize), "bad port in \"%s\" line %d", path, lineNumber);
                ok = false;
            }
            out->port = static_cast<int32_t>(port);
        } else if (key == "login_timeout" || key == "idle_timeout" || key == "send_timeout") {
            // Whole seconds; a send time-out of 0 would let a client that
            // never reads hold the server, so it has none.
            int32_t lowest = key == "send_timeout" ? 1 : 0;
            char* rest = nullptr;
            long seconds = std::strtol(value.c_str(), &rest, 10);
            if (value.empty() || *rest != '\0' || seconds < lowest || seconds > TELNET_MAX_TIMEOUT) {
                std::snprintf(why, static_cast<size_t>(whySize), "bad %s in \"%s\" line %d (seconds, %d to %d)",
                              key.c_str(), path, lineNumber, lowest, TELNET_MAX_TIMEOUT);
                ok = false;
            }
            int32_t* field = key == "login_timeout"  ? &out->loginTimeout
                             : key == "idle_timeout" ? &out->idleTimeout
                                                     : &out->sendTimeout;
            *field = static_cast<int32_t>(seconds);
        } else if (key == "bind") {
            if (value.empty() || value.size() >= sizeof(out->bind)) {
                std::snprintf(why, static_cast<size_t>(whySize), "bad bind address in \"%s\" line %d", path, lineNumber);
                ok = false;
            }
            std::snprintf(out->bind, sizeof(out->bind), "%s", value.c_str());
        } else {
            // The line is not shown: a mistyped one ("password=...") may hold the secret.
            std::snprintf(why, static_cast<size_t>(whySize), "unknown setting in \"%s\" line %d", path, lineNumber);
            ok = false;
        }
    }
    // The file's text held the secret: wipe the copy.
    std::fill(text.begin(), text.end(), '\0');
    if (ok && out->password[0] == '\0') {
        std::snprintf(why, static_cast<size_t>(whySize), "no password set in \"%s\"", path);
        ok = false;
    }
    if (!ok) {
        std::memset(out->password, 0, sizeof(out->password));
    }
    return ok ? 1 : 0;
}

int Telnet_SecretEquals(const char* a, const char* b) {
    char left[TELNET_LOGIN_SIZE] = {};
    char right[TELNET_LOGIN_SIZE] = {};
    std::snprintf(left, sizeof(left), "%s", a);
    std::snprintf(right, sizeof(right), "%s", b);
    volatile unsigned difference = 0;
    for (int i = 0; i < TELNET_LOGIN_SIZE; i++) {
        difference = difference | static_cast<unsigned>(static_cast<unsigned char>(left[i]) ^
                                                        static_cast<unsigned char>(right[i]));
    }
    std::memset(left, 0, sizeof(left));
    std::memset(right, 0, sizeof(right));
    return difference == 0;
}

// ---------------------------------------------------------------------------
// Names

const char* Telnet_CommandName(int code) {
    static const char* const names[16] = {"TELNET_SE", "TELNET_NOP", "TELNET_DM",   "TELNET_BRK",
                                          "TELNET_IP", "TELNET_AO",  "TELNET_AYT",  "TELNET_EC",
                                          "TELNET_EL", "TELNET_GA",  "TELNET_SB",   "TELNET_WILL",
                                          "TELNET_WONT", "TELNET_DO", "TELNET_DONT", "TELNET_IAC"};
    return code >= TELNET_SE && code <= TELNET_IAC ? names[code - TELNET_SE] : "TELNET_UNKNOWN";
}

const char* Telnet_OptionName(int code) {
    switch (code) {
        case 1: return "TELNET_OPTION_ECHO";
        case 3: return "TELNET_OPTION_SUPPRESS_GO_AHEAD";
        case 5: return "TELNET_OPTION_STATUS";
        case 6: return "TELNET_OPTION_TIMING_MARK";
        case 24: return "TELNET_OPTION_TERMINAL_TYPE";
        case 31: return "TELNET_OPTION_WINDOW_SIZE";
        case 32: return "TELNET_OPTION_TERMINAL_SPEED";
        case 33: return "TELNET_OPTION_REMOTE_FLOW_CONTROL";
        case 34: return "TELNET_OPTION_LINEMODE";
        case 36: return "TELNET_OPTION_ENVIRONMENT_VARIABLES";
        default: return "TELNET_OPTION_UNKNOWN";
    }
}

// ---------------------------------------------------------------------------
// The log (written by the server thread, printed by the main thread's poll)

static void TelnetServer_LogText(TelnetServer* server, const char* text) {
    size_t length = std::strlen(text);
    if (length > TELNET_BUFFER_SIZE - 1) {
        length = TELNET_BUFFER_SIZE - 1;  // one message longer than the buffer is cut
    }
    if (static_cast<size_t>(server->logLength) + length > TELNET_BUFFER_SIZE - 1) {
        server->logLength = 0;  // does not fit behind: the earlier text is lost
    }
    std::memcpy(server->log + server->logLength, text, length);
    server->logLength += static_cast<int32_t>(length);
    server->log[server->logLength] = '\0';
}

void TelnetServer_Log(TelnetServer* server, const char* format, ...) {
    char text[TELNET_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (server->mutex == nullptr) {
        TelnetServer_LogText(server, text);
        return;
    }
    std::lock_guard<std::mutex> lock(*server->mutex);
    TelnetServer_LogText(server, text);
}

// ---------------------------------------------------------------------------
// Wire

int Telnet_ToWire(const char* text, char* out, int outSize) {
    int n = 0;
    char previous = '\0';
    for (const char* c = text; *c != '\0' && n < outSize; c++) {
        if (*c == '\n' && previous != '\r') {
            if (n + 2 > outSize) break;
            out[n++] = '\r';
        }
        out[n++] = *c;
        previous = *c;
    }
    return n;
}

// Where replies to telnet commands are collected; the server sends them
// together once the received bytes are handled.
struct TelnetReplySink {
    char* buffer;
    int capacity;
    int count;
};

// Appends one reply whole, or drops it when it does not fit.
static void Telnet_Reply(TelnetReplySink* sink, const uint8_t* bytes, int size) {
    if (sink->count + size > sink->capacity) {
        return;
    }
    std::memcpy(sink->buffer + sink->count, bytes, static_cast<size_t>(size));
    sink->count += size;
}

/*
Telnet_HandleCommands: from the byte after IAC to the end of the received
data. Every option the client offers or asks for is refused; subnegotiation
only produces log text. The names go to the log.
*/
static void Telnet_HandleCommands(TelnetServer* server, const uint8_t* data, int size, TelnetReplySink* sink) {
    std::string log;
    int i = 0;
    while (i < size) {
        int command = data[i++];
        log += Telnet_CommandName(command);
        log += ' ';
        if (command == TELNET_WILL || command == TELNET_DO || command == TELNET_WONT || command == TELNET_DONT) {
            if (i >= size) {
                break;  // the option byte is missing: no reply
            }
            int option = data[i++];
            log += Telnet_OptionName(option);
            log += ' ';
            if (command == TELNET_WILL || command == TELNET_DO) {
                uint8_t reply[3] = {TELNET_IAC, static_cast<uint8_t>(command == TELNET_WILL ? TELNET_DONT : TELNET_WONT),
                                    static_cast<uint8_t>(option)};
                Telnet_Reply(sink, reply, 3);
            }
        } else if (command == TELNET_SB) {
            if (i >= size) {
                break;
            }
            int option = data[i++];
            if (option == TELNET_IAC && i < size && data[i] == TELNET_IAC) {
                i++;
            }
            log += Telnet_OptionName(option);
            log += ' ';
            std::string sub;
            bool ended = false;
            while (i < size) {
                int b = data[i++];
                if (b == TELNET_IAC) {
                    if (i < size && data[i] == TELNET_IAC) {
                        i++;
                        sub += static_cast<char>(TELNET_IAC);
                        continue;
                    }
                    if (i < size) {
                        i++;  // the byte that ends the data (SE when well formed)
                    }
                    ended = true;
                    break;
                }
                if (sub.size() < 256) {
                    sub += static_cast<char>(b);
                }
            }
            char text[320];
            if (option == 24) {
                if (!sub.empty() && sub[0] == 1) {
                    log += "SEND ";
                } else if (!sub.empty() && sub[0] == 0 && ended) {
                    std::string name;
                    for (size_t k = 1; k < sub.size() && name.size() < 64; k++) {
                        unsigned char c = static_cast<unsigned char>(sub[k]);
                        name += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
                    }
                    std::snprintf(text, sizeof(text), "IS %s ", name.c_str());
                    log += text;
                }
            } else if (option == 31) {
                if (sub.size() >= 4 && ended) {
                    int width = Byte_ReadU16BE(sub.data());
                    int height = Byte_ReadU16BE(sub.data() + 2);
                    std::snprintf(text, sizeof(text), "%dx%d ", width, height);
                    log += text;
                }
            } else {
                std::snprintf(text, sizeof(text), "UNHANDLED OPTION: %02X ", static_cast<unsigned>(option));
                log += text;
            }
        }
    }
    // A flood of commands is noted in one line of bounded length that still
    // ends with its line feed, so that what is logged after it starts a line
    // of its own.
    if (log.size() > TELNET_COMMAND_LOG_MAX) {
        log.resize(TELNET_COMMAND_LOG_MAX);
        log += "...";
    }
    log += '\n';
    TelnetServer_Log(server, "%s", log.c_str());
}

static bool Telnet_IsAccepted(unsigned char c) {
    return c < 128 && (std::isalnum(c) || std::ispunct(c) || std::isspace(c));
}

/*
Telnet_ConsumeLine: takes received bytes from the receive buffer into the
line. True when the line is complete (a line feed, or 8128 characters);
bytes after its end stay for the next read.
*/
static bool Telnet_ConsumeLine(TelnetServer* server, std::string& line, bool logChars, TelnetReplySink* sink) {
    std::string logged;
    bool done = false;
    while (server->recvPending > 0 && !done) {
        unsigned char b = static_cast<unsigned char>(server->recvBuffer[server->recvPosition]);
        server->recvPosition++;
        server->recvPending--;
        if (b == TELNET_IAC) {
            if (server->recvPending > 0 &&
                static_cast<unsigned char>(server->recvBuffer[server->recvPosition]) == TELNET_IAC) {
                // A data byte 255: not a character the server takes.
                server->recvPosition++;
                server->recvPending--;
                continue;
            }
            Telnet_HandleCommands(server, reinterpret_cast<const uint8_t*>(server->recvBuffer + server->recvPosition),
                                  server->recvPending, sink);
            server->recvPosition += server->recvPending;
            server->recvPending = 0;
            continue;
        }
        if (b == 8) {
            if (!line.empty()) {
                line.pop_back();
                if (logChars) logged += "\b \b";
            }
            continue;
        }
        if (!Telnet_IsAccepted(b)) {
            continue;
        }
        if (logChars) logged += static_cast<char>(b);
        if (b != 13 && b != 10) {
            line += static_cast<char>(b);
        }
        if (b == 10 || line.size() >= TELNET_LINE_MAX) {
            done = true;
        }
    }
    if (!logged.empty()) {
        TelnetServer_Log(server, "%s", logged.c_str());
    }
    return done;
}

int TelnetServer_ReadLineFrom(TelnetServer* server, const char* received, int size, char* line, int lineSize,
                              int logChars, char* replies, int repliesSize, int* replyCount) {
    if (size > TELNET_BUFFER_SIZE) size = TELNET_BUFFER_SIZE;
    if (size < 0) size = 0;
    std::memcpy(server->recvBuffer, received, static_cast<size_t>(size));
    server->recvPosition = 0;
    server->recvPending = size;
    TelnetReplySink sink = {replies, replies != nullptr && repliesSize > 0 ? repliesSize : 0, 0};
    std::string text;
    int done = Telnet_ConsumeLine(server, text, logChars != 0, &sink) ? 1 : 0;
    if (lineSize > 0) {
        std::snprintf(line, static_cast<size_t>(lineSize), "%s", text.c_str());
    }
    if (replyCount != nullptr) *replyCount = sink.count;
    return done;
}

// ---------------------------------------------------------------------------
// The server thread

using TelnetClock = std::chrono::steady_clock;

static bool Telnet_StopRequested(TelnetServer* server) { return server->stopRequested.load() != 0; }

// The time `seconds` from now; never when seconds is 0 (a time-out switched off).
static TelnetClock::time_point Telnet_After(int32_t seconds) {
    return seconds > 0 ? TelnetClock::now() + std::chrono::seconds(seconds) : TelnetClock::time_point::max();
}

// The next poll step: TELNET_POLL_MS, or less when the deadline is nearer.
static int Telnet_StepUntil(TelnetClock::time_point deadline) {
    auto now = TelnetClock::now();
    if (deadline <= now) {
        return 0;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    return left < TELNET_POLL_MS ? static_cast<int>(left) : TELNET_POLL_MS;
}

static void Telnet_CloseClient(TelnetServer* server) {
    if (server->client != PLAT_SOCKET_NONE) {
        Plat_TcpClose(server->client);
        server->client = PLAT_SOCKET_NONE;
    }
    server->recvPending = 0;
    server->recvPosition = 0;
}

/*
Telnet_Send: sends all bytes to the client. It never blocks in the socket:
while the client's window is full it waits in poll steps, noticing a stop,
and gives up after the send time-out, so a client that does not read is
disconnected instead of holding the one-client server or a Stop. False
(with the client closed) when the bytes could not all be sent.
*/
static bool Telnet_Send(TelnetServer* server, const char* text, size_t length) {
    if (server->client == PLAT_SOCKET_NONE) {
        return false;
    }
    int32_t seconds = server->settings.sendTimeout > 0 ? server->settings.sendTimeout : TELNET_DEFAULT_SEND_TIMEOUT;
    TelnetClock::time_point deadline = Telnet_After(seconds);
    while (length > 0) {
        int n = Plat_TcpSendSome(server->client, text, length);
        if (n < 0) {
            Telnet_CloseClient(server);
            return false;
        }
        text += n;
        length -= static_cast<size_t>(n);
        if (length == 0) {
            break;
        }
        if (Telnet_StopRequested(server)) {
            Telnet_CloseClient(server);
            return false;
        }
        int step = Telnet_StepUntil(deadline);
        if (step == 0) {
            TelnetServer_Log(server, "telnetd: the client did not read what was sent within %d s; disconnected.\n",
                             static_cast<int>(seconds));
            Telnet_CloseClient(server);
            return false;
        }
        if (Plat_TcpWaitWritable(server->client, step) < 0) {
            Telnet_CloseClient(server);
            return false;
        }
    }
    return true;
}

static bool Telnet_SendText(TelnetServer* server, const char* text) { return Telnet_Send(server, text, std::strlen(text)); }

enum class TelnetWait { Ready, Stopped, TimedOut, Failed };

// Waits until the socket is readable or the deadline passes, in poll steps
// so that a stop is noticed.
static TelnetWait Telnet_WaitReadable(TelnetServer* server, int socket, TelnetClock::time_point deadline) {
    for (;;) {
        if (Telnet_StopRequested(server)) {
            return TelnetWait::Stopped;
        }
        int step = Telnet_StepUntil(deadline);
        if (step == 0) {
            return TelnetWait::TimedOut;
        }
        int r = Plat_TcpWait(socket, step);
        if (r > 0) return TelnetWait::Ready;
        if (r < 0) return TelnetWait::Failed;
    }
}

// Sleeps in short steps so that a stop is noticed.
static void Telnet_Sleep(TelnetServer* server, int milliseconds) {
    for (int waited = 0; waited < milliseconds && !Telnet_StopRequested(server); waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// How long a line read waits for the client: until `when`, which moves
// `renewSeconds` ahead with every piece received when that is above 0 (the
// idle time-out); a login's deadline stays where it is.
struct TelnetDeadline {
    TelnetClock::time_point when;
    int32_t renewSeconds;
};

enum class TelnetRead { Line, Closed, TimedOut };

// Wipes a text that may hold a typed password.
struct TelnetWipe {
    std::string& text;
    ~TelnetWipe() { std::fill(text.begin(), text.end(), '\0'); }
};

/*
Telnet_ReadLine: sends the prompt and reads one line. Closed (the client
closed) on a receive or send failure or a stop; TimedOut with the client
still open when the deadline passed, so that the caller can say why.
*/
static TelnetRead Telnet_ReadLine(TelnetServer* server, const char* prompt, char* out, int size, bool logChars,
                                  TelnetDeadline* deadline) {
    if (prompt[0] != '\0' && !Telnet_SendText(server, prompt)) {
        return TelnetRead::Closed;
    }
    char replies[TELNET_BUFFER_SIZE];
    TelnetReplySink sink = {replies, sizeof(replies), 0};
    std::string line;
    TelnetWipe wipe{line};
    for (;;) {
        bool done = server->recvPending > 0 && Telnet_ConsumeLine(server, line, logChars, &sink);
        // The replies to what the client negotiated go out in one bounded send.
        if (sink.count > 0) {
            bool sent = Telnet_Send(server, replies, static_cast<size_t>(sink.count));
            sink.count = 0;
            if (!sent) {
                return TelnetRead::Closed;
            }
        }
        if (done) {
            break;
        }
        if (server->client == PLAT_SOCKET_NONE) {
            return TelnetRead::Closed;
        }
        TelnetWait wait = Telnet_WaitReadable(server, server->client, deadline->when);
        if (wait == TelnetWait::TimedOut) {
            return TelnetRead::TimedOut;
        }
        if (wait != TelnetWait::Ready) {
            Telnet_CloseClient(server);
            return TelnetRead::Closed;
        }
        int n = Plat_TcpRecv(server->client, server->recvBuffer, TELNET_BUFFER_SIZE);
        if (n < 0) {
            Telnet_CloseClient(server);
            return TelnetRead::Closed;
        }
        if (n == 0) {
            TelnetServer_Log(server, "\r\nConnection closed.\r\n");
            Telnet_CloseClient(server);
            return TelnetRead::Closed;
        }
        server->recvPosition = 0;
        server->recvPending = n;
        if (deadline->renewSeconds > 0) {
            deadline->when = Telnet_After(deadline->renewSeconds);
        }
    }
    std::snprintf(out, static_cast<size_t>(size), "%s", line.c_str());
    return TelnetRead::Line;
}

// Takes the pending output in wire form (under the mutex) and empties it;
// the length written.
static int Telnet_TakePending(TelnetServer* server, char* wire, int wireSize) {
    if (server->pendingLength <= 0) {
        return 0;
    }
    int n = Telnet_ToWire(server->pending, wire, wireSize);
    server->pendingLength = 0;
    server->pending[0] = '\0';
    return n;
}

static std::atomic<const TelnetGuard*> telnet_guard{nullptr};

void Telnet_SetGuard(const TelnetGuard* guard) { telnet_guard.store(guard); }

static void Telnet_Serve(TelnetServer* server) {
    // The whole login, from the connection on, must end within the login time-out.
    TelnetDeadline login = {Telnet_After(server->settings.loginTimeout), 0};
    const TelnetGuard* guard = telnet_guard.load();
    uint8_t ip[4] = {};
    const bool known = Plat_TcpPeerIPv4(server->client, ip) != 0;
    // A locked-out address is turned away at once rather than holding the only slot.
    if (guard != nullptr && known && guard->locked(ip, Timer_GetTime())) {
        Telnet_SendText(server, "Too many failed logins, try again later\r\n");
        return;
    }
    if (!Telnet_SendText(server, "VARNEX2 TELNET SERVER\r\n")) {
        return;
    }
    char user[TELNET_LOGIN_SIZE] = {};
    char password[TELNET_LOGIN_SIZE] = {};
    TelnetRead read = Telnet_ReadLine(server, "username:", user, sizeof(user), true, &login);
    if (read == TelnetRead::Line) {
        read = Telnet_ReadLine(server, "password:", password, sizeof(password), false, &login);
    }
    if (read != TelnetRead::Line) {
        std::memset(password, 0, sizeof(password));
        if (read == TelnetRead::TimedOut) {
            TelnetServer_Log(server, "telnetd: no login within %d s; disconnected.\n",
                             static_cast<int>(server->settings.loginTimeout));
            Telnet_SendText(server, "\r\nLogin timed out.\r\n");
        }
        return;
    }
    bool userMatches = strcasecmp(user, server->settings.user) == 0;
    bool passwordMatches = Telnet_SecretEquals(password, server->settings.password) != 0;
    std::memset(password, 0, sizeof(password));
    if (!userMatches || !passwordMatches) {
        for (char* p = user; *p != '\0'; p++) {
            if (static_cast<unsigned char>(*p) < 32 || *p == 127) *p = ' ';
        }
        TelnetServer_Log(server, "Failed login for user '%s'.\n", user);
        if (guard != nullptr && known) {
            guard->failed(ip, Timer_GetTime());
        }
        // A second's wait makes guessing slow.
        Telnet_Sleep(server, TELNET_FAILED_LOGIN_WAIT_MS);
        Telnet_SendText(server, "Unknown user/password\r\n");
        return;
    }
    if (guard != nullptr && known) {
        guard->succeeded(ip);
    }
    TelnetServer_Log(server, "User '%s' logged in.\n", user);
    if (!Telnet_SendText(server, "Welcome, ") || !Telnet_SendText(server, user) || !Telnet_SendText(server, "\r\n")) {
        return;
    }
    char* line = new char[TELNET_LINE_MAX + 1];
    // Every line feed of the output may double: room for the worst case.
    char* wire = new char[TELNET_BUFFER_SIZE * 2];
    while (!Telnet_StopRequested(server)) {
        // The idle time counts from the prompt and starts again with every piece received.
        TelnetDeadline idle = {Telnet_After(server->settings.idleTimeout), server->settings.idleTimeout};
        read = Telnet_ReadLine(server, ">", line, TELNET_LINE_MAX + 1, true, &idle);
        if (read == TelnetRead::TimedOut) {
            TelnetServer_Log(server, "telnetd: '%s' sent nothing for %d s; disconnected.\n", user,
                             static_cast<int>(server->settings.idleTimeout));
            Telnet_SendText(server, "\r\nIdle time-out, disconnected.\r\n");
            break;
        }
        if (read != TelnetRead::Line || Telnet_StopRequested(server)) {
            break;
        }
        {
            std::lock_guard<std::mutex> lock(*server->mutex);
            size_t used = std::strlen(server->commandLine);
            size_t length = std::strlen(line);
            if (used + length < TELNET_BUFFER_SIZE) {
                std::memcpy(server->commandLine + used, line, length + 1);
                server->busy = 1;
                server->lineReady = 1;
            }
        }
        bool finished = false;
        while (!finished && !Telnet_StopRequested(server)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(TELNET_POLL_MS));
            int n;
            {
                std::lock_guard<std::mutex> lock(*server->mutex);
                finished = server->busy == 0;
                n = Telnet_TakePending(server, wire, TELNET_BUFFER_SIZE * 2);
            }
            // Sent without the mutex, so that the main thread's poll is not
            // held up by a client that reads slowly. When the client is gone
            // the output is dropped; the command still finishes first, so
            // that its output cannot reach the next client.
            if (n > 0) {
                Telnet_Send(server, wire, static_cast<size_t>(n));
            }
        }
        bool quit;
        {
            std::lock_guard<std::mutex> lock(*server->mutex);
            quit = server->quitRequested != 0;
            server->quitRequested = 0;
        }
        if (quit) {
            Telnet_SendText(server, "Bye.\r\n");
            break;
        }
    }
    delete[] wire;
    delete[] line;
}

static void TelnetServer_Thread(TelnetServer* server) {
    Plat_GetHostName(server->hostName, sizeof(server->hostName));
    int boundPort = 0;
    server->listener = Plat_TcpListen(server->settings.bind, server->port, TELNET_BACKLOG, &boundPort);
    if (server->listener == PLAT_SOCKET_NONE) {
        TelnetServer_Log(server, "telnetd: cannot listen on %s port %d: %s\n", server->settings.bind,
                         static_cast<int>(server->port), Plat_TcpLastError());
        server->threadDone.store(1);
        return;
    }
    server->boundPort.store(boundPort);
    std::snprintf(server->addressText, sizeof(server->addressText), "%s:%d", server->settings.bind, boundPort);
    TelnetServer_Log(server, "Listening on port: (%s) %s\n", server->hostName, server->addressText);
    while (!Telnet_StopRequested(server)) {
        if (Telnet_WaitReadable(server, server->listener, TelnetClock::time_point::max()) != TelnetWait::Ready) {
            if (!Telnet_StopRequested(server)) {
                // The listening socket failed: end rather than spin on it.
                TelnetServer_Log(server, "telnetd: waiting for a client failed: %s\n", Plat_TcpLastError());
            }
            break;
        }
        server->client = Plat_TcpAccept(server->listener);
        if (server->client == PLAT_SOCKET_NONE) {
            TelnetServer_Log(server, "telnetd: accept failed: %s\n", Plat_TcpLastError());
            break;
        }
        Plat_TcpSetSendBuffer(server->client, TELNET_SEND_BUFFER_BYTES);  // a refusal only leaves the larger buffer
        Telnet_Serve(server);
        Telnet_CloseClient(server);
        if (!Telnet_StopRequested(server)) {
            TelnetServer_Log(server, "Listening on port: (%s) %s\n", server->hostName, server->addressText);
        }
    }
    Plat_TcpClose(server->listener);
    server->listener = PLAT_SOCKET_NONE;
    server->threadDone.store(1);
}

// ---------------------------------------------------------------------------
// Start, stop and the main thread's poll

// Prints text on the "telnetd" channel. Printed whole, not formatted: a
// formatted print is cut at its buffer's size, which would lose the messages
// the server logged behind a long one (a client's flood of negotiation).
static void Telnet_PrintOnChannel(const char* text) {
    bool pushed = telnet_channel != 0 && DebugConsole_Push(telnet_channel);
    DebugConsole_Print(text);
    if (pushed) {
        DebugConsole_Pop();
    }
}

void TelnetServer_Start(TelnetServer* server) {
    server->client = PLAT_SOCKET_NONE;
    server->listener = PLAT_SOCKET_NONE;
    server->recvPending = 0;
    server->recvPosition = 0;
    server->logLength = 0;
    server->log[0] = '\0';
    server->pendingLength = 0;
    server->pending[0] = '\0';
    server->commandLine[0] = '\0';
    server->busy = 0;
    server->lineReady = 0;
    server->quitRequested = 0;
    server->running = 0;
    server->thread = nullptr;
    server->polling = 0;
    server->stopAfterPoll = 0;
    server->stopRequested.store(0);
    server->threadDone.store(0);
    server->boundPort.store(0);
    char why[256];
    if (!TelnetSettings_Load(TELNET_SETTINGS_FILE, &server->settings, why, sizeof(why))) {
        char text[320];
        std::snprintf(text, sizeof(text), "telnetd: %s; the telnet server does not start.\n", why);
        Telnet_PrintOnChannel(text);
        return;
    }
    server->port = static_cast<uint16_t>(server->settings.port);
    server->mutex = new std::mutex();
    server->running = 1;
    server->thread = new std::thread(TelnetServer_Thread, server);
}

void TelnetServer_Stop(TelnetServer* server) {
    if (server->polling) {
        // Asked for by a command the poll is running: the poll holds the
        // mutex, which the server thread may be waiting for, so joining it
        // now would never end. The poll stops the server when it is done.
        server->stopAfterPoll = 1;
        return;
    }
    if (server->thread != nullptr) {
        server->stopRequested.store(1);
        server->thread->join();
        delete server->thread;
        server->thread = nullptr;
    }
    Telnet_CloseClient(server);
    // What the thread logged after the last poll (such as why it could not
    // listen) still reaches the channel.
    if (server->logLength > 0) {
        Telnet_PrintOnChannel(server->log);
        server->logLength = 0;
        server->log[0] = '\0';
    }
    delete server->mutex;
    server->mutex = nullptr;
    std::memset(server->settings.password, 0, sizeof(server->settings.password));
    server->running = 0;
}

void TelnetServer_ConsoleOutput(const char* text, void* user) {
    TelnetServer* server = static_cast<TelnetServer*>(user);
    size_t length = std::strlen(text);
    if (static_cast<size_t>(server->pendingLength) + length < TELNET_BUFFER_SIZE) {
        std::memcpy(server->pending + server->pendingLength, text, length + 1);
        server->pendingLength += static_cast<int32_t>(length);
    }
}

static void TelnetServer_QuitCommand(int argc, char** argv, void* user) {
    static_cast<TelnetServer*>(user)->quitRequested = 1;
}

void TelnetServer_Poll(TelnetServer* server) {
    if (server->mutex == nullptr) {
        return;
    }
    std::unique_lock<std::mutex> lock(*server->mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        return;  // the server thread holds it: the next tick tries again
    }
    bool pushed = telnet_channel != 0 && DebugConsole_Push(telnet_channel);
    if (server->logLength > 0) {
        DebugConsole_Print(server->log);  // whole, as Telnet_PrintOnChannel
        server->logLength = 0;
        server->log[0] = '\0';
    }
    if (server->lineReady) {
        Console_AddCommand("quit", "", "terminate connection", TelnetServer_QuitCommand, server);
        DebugConsole_SetOutputCallback(TelnetServer_ConsoleOutput, server);
        server->polling = 1;
        Console_Execute(server->commandLine);
        server->polling = 0;
        Console_RemoveCommand("quit");
        DebugConsole_ClearOutputCallback();
        server->commandLine[0] = '\0';
        server->lineReady = 0;
        server->busy = 0;
    }
    if (pushed) {
        DebugConsole_Pop();
    }
    lock.unlock();
    if (server->stopAfterPoll) {
        server->stopAfterPoll = 0;
        TelnetServer_Stop(server);
        return;
    }
    if (server->threadDone.load() && server->thread != nullptr) {
        // The thread could not listen (or accept): the failure was logged;
        // the server no longer runs, so a new TelnetDaemon may try again.
        TelnetServer_Stop(server);
    }
}

void Telnet_Start() {
    if (!telnet_server.running) {
        TelnetServer_Start(&telnet_server);
    }
}

void Telnet_Stop() {
    if (telnet_server.running) {
        TelnetServer_Stop(&telnet_server);
    }
}

void Telnet_Poll() {
    if (telnet_server.running) {
        TelnetServer_Poll(&telnet_server);
    }
}

int Telnet_IsRunning() { return telnet_server.running; }
TelnetServer* Telnet_GetServer() { return &telnet_server; }

void Telnet_CreateChannel() {
    telnet_channel = DebugConsole_Alloc("telnetd", TELNET_CHANNEL_LINES);
    DebugConsole_Push(telnet_channel);
    Console_SetEcho(0);
    DebugConsole_Pop();
}

void Telnet_FreeChannel() {
    if (telnet_channel != 0) {
        DebugConsole_DeAlloc(telnet_channel);
        telnet_channel = 0;
    }
}

int32_t Telnet_GetChannel() { return telnet_channel; }

// ---------------------------------------------------------------------------
// TelnetDaemon

static void TelnetDaemon_Create(QTask* task, void* data) { Telnet_Start(); }
static void TelnetDaemon_Run(QTask* task, void* data) { Telnet_Poll(); }
static void TelnetDaemon_Delete(QTask* task, void* data) { Telnet_Stop(); }
static void TelnetDaemon_UpdateInternalData(QTask* task, void* data) {}
static void TelnetDaemon_GetParameterList(QTask* task, void* data) {
    *static_cast<ParamList**>(data) = telnet_daemonParams;
}

// The instances have no fields of their own: an empty parameter list, and
// the task is written to object files like any other.
void TelnetDaemon_Init() {
    telnet_daemonType = TaskType_Create(0, sizeof(QTask), "TelnetDaemon", QTask_GetTypeID());
    telnet_daemonParams = ParamList_Create(0);
    TaskType_SetHandlerNoArg(telnet_daemonType, QTASK_EVENT_CREATE, TelnetDaemon_Create);
    TaskType_SetHandlerNoArg(telnet_daemonType, QTASK_EVENT_RUN, TelnetDaemon_Run);
    TaskType_SetHandlerNoArg(telnet_daemonType, QTASK_EVENT_DELETE, TelnetDaemon_Delete);
    TaskType_SetHandler(telnet_daemonType, Param_GetUpdateInternalDataEvent(), TelnetDaemon_UpdateInternalData);
    TaskType_SetHandler(telnet_daemonType, Param_GetParameterListEvent(), TelnetDaemon_GetParameterList);
    TaskType_SetHandler(telnet_daemonType, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
}

void TelnetDaemon_Quit() {
    if (telnet_daemonParams != nullptr) {
        ParamList_Free(telnet_daemonParams);
        telnet_daemonParams = nullptr;
    }
    if (telnet_daemonType != QTASK_TYPE_UNDEFINED) {
        TaskType_DeleteAndClear(&telnet_daemonType);
    }
}

uint16_t TelnetDaemon_GetTypeID() { return telnet_daemonType; }
