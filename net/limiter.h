// The limiter of unauthenticated traffic: one record per source IP (the port
// is not part of the key, so that a peer gains nothing by changing it) that
// every path open to strangers goes through: connect requests, server-info
// and server-list answers, the log lines a stranger's datagrams cause, and
// the password failures of rcon, Consoled and telnet administration.
//
// Rates are token buckets (a burst, then a steady rate). Password failures
// share one count per IP: LIMITER_FAILURES failures within
// LIMITER_FAILURE_WINDOW_MS lock the IP out of every password path for
// LIMITER_LOCKOUT_MS, during which even the right password is refused. Each
// failure is logged once; what the limits hold back is counted and reported
// as "N more like this suppressed" when the IP is heard of next or its
// lock-out ends. The record is guarded by a mutex: the telnet server asks it
// from its own thread (whose lines wait for the main thread's Limiter_Run).
#pragma once

#include <cstdint>

#include "net/network.h"

// Addresses remembered at once; a new one takes the least recently seen record.
constexpr int32_t LIMITER_ADDRESSES = 256;
// Connect requests per IP: a burst for a household behind one address, then this many a second.
constexpr float LIMITER_CONNECT_BURST = 8.0f;
constexpr float LIMITER_CONNECT_PER_SECOND = 2.0f;
// Ids one IP may hold that no player has yet been announced on (CRPL).
constexpr int32_t LIMITER_PENDING_PER_ADDRESS = 8;
// An id with no player announced on it within this time is freed.
constexpr uint32_t LIMITER_UNCONFIRMED_MS = 5000;
// Log lines caused by a stranger's datagrams, per IP and for all strangers
// together (an honest join costs about five lines; several joins from one
// address, a household or a test on loopback, fit the burst).
constexpr float LIMITER_LOG_BURST = 40.0f;
constexpr float LIMITER_LOG_PER_SECOND = 2.0f;
constexpr float LIMITER_LOG_ALL_BURST = 200.0f;
constexpr float LIMITER_LOG_ALL_PER_SECOND = 20.0f;
// Password failures: this many within the window lock the IP out for the lock-out's length.
constexpr int32_t LIMITER_FAILURES = 3;
constexpr uint32_t LIMITER_FAILURE_WINDOW_MS = 60000;
constexpr uint32_t LIMITER_LOCKOUT_MS = 60000;

// The paths a password failure or a refusal is reported for (they name the log lines).
enum LimiterPath : int32_t {
    LIMITER_PATH_RCON = 0,
    LIMITER_PATH_CONSOLED = 1,
    LIMITER_PATH_TELNET = 2,
    LIMITER_PATH_CONNECT = 3,
    LIMITER_PATH_COUNT = 4,
};

// Forgets every record and turns the rate limits on (tests).
void Limiter_Reset();
// Off, connects and strangers' log lines pass whatever their rate
// (in-process tests of the transport's and the session's own rules, whose
// peers all share 127.0.0.1). Password lock-outs stay. On by default.
void Limiter_SetRateLimits(int on);

// A connect request from the IP: within its rate and with fewer than
// LIMITER_PENDING_PER_ADDRESS unconfirmed ids (`pending`) held. A refused
// request is counted, and logged once a burst.
bool Limiter_AllowConnect(const NetAddress* source, int32_t pending, uint32_t now);

// True while the IP is locked out of the password paths; the attempt is counted, not logged.
bool Limiter_IsLockedOut(const uint8_t ip[4], uint32_t now);
// A wrong password on `path` from the IP (`who` names the peer in the log
// line, e.g. "[3]"; may be null): logged, and the failure that reaches the
// limit locks the IP out with a line saying for how long.
void Limiter_NoteFailure(const uint8_t ip[4], LimiterPath path, const char* who, uint32_t now);
// The right password, accepted: the IP's failures are forgotten.
void Limiter_NoteSuccess(const uint8_t ip[4]);

// The log's gate for strangers: while a stranger's datagram is handled
// (Limiter_BeginStranger .. Limiter_EndStranger), each log line asks
// Limiter_AllowStrangerLine, which holds back lines beyond the IP's and the
// global rate and counts them.
void Limiter_BeginStranger(const NetAddress* source);
void Limiter_EndStranger();
bool Limiter_AllowStrangerLine(uint32_t now);

// Main-thread duties (once a step): lines waiting from the telnet thread, and
// "N more like this suppressed" for IPs whose flood or lock-out has ended.
void Limiter_Run(uint32_t now);

// Counts for the status page and tests.
struct LimiterCounts {
    int32_t connectsRefused;
    int32_t lockedAttempts;   // password attempts refused during a lock-out
    int32_t failures;         // wrong passwords
    int32_t linesSuppressed;  // stranger log lines held back
};
LimiterCounts Limiter_GetCounts();

// --- Texts from peers ------------------------------------------------------------------------------
// A text a peer sent, made safe to log, print or draw: every control byte
// (below 32, and 127) becomes a blank, so that no escape sequence, carriage
// return or line end of a peer reaches a terminal or forges a log line.
// Cleans in place; returns the text.
char* Net_CleanText(char* text);
// The same into `out` (at most size - 1 characters, always terminated); the
// source may hold up to `length` bytes and ends at its first zero.
void Net_CleanCopy(const char* text, int32_t length, char* out, int32_t size);

// The telnet server's guard (its thread): locked-out test, failure, success.
int Limiter_TelnetLocked(const uint8_t ip[4], uint32_t now);
void Limiter_TelnetFailure(const uint8_t ip[4], uint32_t now);
void Limiter_TelnetSuccess(const uint8_t ip[4]);
// Puts telnet administration under the limiter (at the network layer's registration).
void Limiter_InstallTelnetGuard();
