// The limiter of unauthenticated traffic (see limiter.h).
#include "net/limiter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "net/netlog.h"
#include "script/telnet.h"

namespace {

// A token bucket: `tokens` as of `last`.
struct LimiterBucket {
    float tokens;
    uint32_t last;
};

struct LimiterRecord {
    uint8_t ip[4];
    int32_t used;              // 0: free
    uint32_t seen;             // last time the IP was heard of (for replacement)
    LimiterBucket connects;
    LimiterBucket lines;
    int32_t connectsLogged;    // the first refused connect of a burst was logged
    int32_t connectsHeld;      // refused connects after it
    int32_t linesHeld;         // stranger lines held back since the last report
    int32_t failures;          // password failures in the current window
    uint32_t windowStart;
    int32_t locked;
    uint32_t lockedUntil;
    int32_t lockedHeld;        // attempts refused during the lock-out
};

struct LimiterState {
    std::mutex mutex;
    LimiterRecord records[LIMITER_ADDRESSES];
    LimiterBucket allLines;
    int32_t allLinesStarted;
    LimiterCounts counts;
    std::vector<std::string> waiting;  // lines written by another thread, for the main thread
    NetAddress stranger;
    int32_t hasStranger;
    int32_t rateLimitsOff;
};

LimiterState& Limiter_State() {
    static LimiterState state;
    return state;
}

const char* const LIMITER_PATH_NAMES[LIMITER_PATH_COUNT] = {"rcon", "Consoled", "telnet", "connect"};

void Limiter_FormatIp(const uint8_t ip[4], char* out, size_t size) {
    std::snprintf(out, size, "%u.%u.%u.%u", unsigned(ip[0]), unsigned(ip[1]), unsigned(ip[2]), unsigned(ip[3]));
}

// Takes `cost` from the bucket when it holds that much, after adding what the time since its last use gave.
bool Limiter_Take(LimiterBucket* bucket, float burst, float perSecond, uint32_t now) {
    const int32_t elapsed = int32_t(now - bucket->last);
    if (elapsed > 0) {
        bucket->tokens = std::min(burst, bucket->tokens + float(elapsed) * 0.001f * perSecond);
    }
    bucket->last = now;
    if (bucket->tokens < 1.0f) {
        return false;
    }
    bucket->tokens -= 1.0f;
    return true;
}

// The IP's record, or a free (or the least recently heard) one taken for it.
LimiterRecord* Limiter_Find(LimiterState& s, const uint8_t ip[4], uint32_t now, bool take) {
    LimiterRecord* victim = nullptr;
    for (LimiterRecord& r : s.records) {
        if (r.used && std::memcmp(r.ip, ip, 4) == 0) {
            if (take) r.seen = now;  // a look-up alone does not keep a record from replacement
            return &r;
        }
        if (!take) continue;
        if (!r.used) {
            if (victim == nullptr || victim->used) victim = &r;
        } else if (victim == nullptr || (victim->used && int32_t(r.seen - victim->seen) < 0)) {
            victim = &r;
        }
    }
    if (!take) return nullptr;
    *victim = LimiterRecord{};
    std::memcpy(victim->ip, ip, 4);
    victim->used = 1;
    victim->seen = now;
    victim->connects = LimiterBucket{LIMITER_CONNECT_BURST, now};
    victim->lines = LimiterBucket{LIMITER_LOG_BURST, now};
    return victim;
}


// A line of the limiter's own. It waits in the record, since the telnet
// thread may be the one asking; the main thread writes it (Limiter_Flush).
void Limiter_Line(LimiterState& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Limiter_Line(LimiterState& s, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (s.waiting.size() < 64) s.waiting.emplace_back(text);
}

// Writes the waiting lines; on the main thread, without the lock held.
void Limiter_Flush() {
    LimiterState& s = Limiter_State();
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        lines.swap(s.waiting);
    }
    // The limiter's own lines are not a stranger's.
    const int32_t stranger = s.hasStranger;
    s.hasStranger = 0;
    for (const std::string& line : lines) {
        NetManager_Log("%s", line.c_str());
    }
    s.hasStranger = stranger;
}

// Reports what ended for the record: a lock-out, a held-back flood of lines or of connects. The lock held.
void Limiter_ReportEnded(LimiterState& s, LimiterRecord& r, uint32_t now) {
    char ip[20];
    Limiter_FormatIp(r.ip, ip, sizeof(ip));
    if (r.locked && int32_t(now - r.lockedUntil) >= 0) {
        Limiter_Line(s, "Limiter: lock-out of %s ended, %d more like this suppressed\n", ip, r.lockedHeld);
        r.locked = 0;
        r.lockedHeld = 0;
        r.failures = 0;
    }
    if (r.linesHeld > 0 && int32_t(now - r.lines.last) >= 1000) {
        Limiter_Line(s, "Network: %d more like this suppressed (from %s)\n", r.linesHeld, ip);
        r.linesHeld = 0;
    }
    if (r.connectsLogged && int32_t(now - r.connects.last) >= 1000) {
        if (r.connectsHeld > 0) {
            Limiter_Line(s, "Network: connects from %s refused, %d more like this suppressed\n", ip, r.connectsHeld);
        }
        r.connectsLogged = 0;
        r.connectsHeld = 0;
    }
}

bool Limiter_LockedLocked(LimiterState& s, const uint8_t ip[4], uint32_t now) {
    LimiterRecord* r = Limiter_Find(s, ip, now, false);
    if (r == nullptr || !r->locked) return false;
    if (int32_t(now - r->lockedUntil) >= 0) {
        Limiter_ReportEnded(s, *r, now);
        return false;
    }
    r->lockedHeld++;
    s.counts.lockedAttempts++;
    return true;
}

void Limiter_FailureLocked(LimiterState& s, const uint8_t ip[4], LimiterPath path, const char* who, uint32_t now) {
    LimiterRecord* r = Limiter_Find(s, ip, now, true);
    s.counts.failures++;
    if (r->failures == 0 || int32_t(now - r->windowStart) > int32_t(LIMITER_FAILURE_WINDOW_MS)) {
        r->windowStart = now;
        r->failures = 0;
    }
    r->failures++;
    char text[20];
    Limiter_FormatIp(ip, text, sizeof(text));
    const char* name = LIMITER_PATH_NAMES[path >= 0 && path < LIMITER_PATH_COUNT ? path : 0];
    Limiter_Line(s, "%s: wrong password from %s%s%s (failure %d of %d)\n", name, text, who != nullptr ? " " : "",
                 who != nullptr ? who : "", r->failures, LIMITER_FAILURES);
    if (r->failures >= LIMITER_FAILURES) {
        r->locked = 1;
        r->lockedUntil = now + LIMITER_LOCKOUT_MS;
        r->lockedHeld = 0;
        Limiter_Line(s, "Limiter: %d failed logins from %s within %u s, locked out for %u s\n", r->failures, text,
                     unsigned(LIMITER_FAILURE_WINDOW_MS / 1000), unsigned(LIMITER_LOCKOUT_MS / 1000));
    }
}

void Limiter_SuccessLocked(LimiterState& s, const uint8_t ip[4]) {
    LimiterRecord* r = Limiter_Find(s, ip, 0, false);
    if (r != nullptr) {
        r->failures = 0;
    }
}

}  // namespace

void Limiter_Reset() {
    LimiterState& s = Limiter_State();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (LimiterRecord& r : s.records) r = LimiterRecord{};
    s.allLinesStarted = 0;
    s.counts = LimiterCounts{};
    s.waiting.clear();
    s.hasStranger = 0;
    s.rateLimitsOff = 0;
}

void Limiter_SetRateLimits(int on) { Limiter_State().rateLimitsOff = on ? 0 : 1; }

bool Limiter_AllowConnect(const NetAddress* source, int32_t pending, uint32_t now) {
    LimiterState& s = Limiter_State();
    if (s.rateLimitsOff) return true;
    bool allowed;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        LimiterRecord* r = Limiter_Find(s, source->ip, now, true);
        allowed = pending < LIMITER_PENDING_PER_ADDRESS &&
                  Limiter_Take(&r->connects, LIMITER_CONNECT_BURST, LIMITER_CONNECT_PER_SECOND, now);
        if (!allowed) {
            s.counts.connectsRefused++;
            if (r->connectsLogged) {
                r->connectsHeld++;
            } else {
                char ip[20];
                Limiter_FormatIp(r->ip, ip, sizeof(ip));
                Limiter_Line(s, "Network: too many connects from %s (%d ids unconfirmed), refused\n", ip, pending);
                r->connectsLogged = 1;
            }
        }
    }
    Limiter_Flush();
    return allowed;
}

bool Limiter_IsLockedOut(const uint8_t ip[4], uint32_t now) {
    LimiterState& s = Limiter_State();
    bool locked;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        locked = Limiter_LockedLocked(s, ip, now);
    }
    Limiter_Flush();
    return locked;
}

void Limiter_NoteFailure(const uint8_t ip[4], LimiterPath path, const char* who, uint32_t now) {
    LimiterState& s = Limiter_State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        Limiter_FailureLocked(s, ip, path, who, now);
    }
    Limiter_Flush();
}

void Limiter_NoteSuccess(const uint8_t ip[4]) {
    LimiterState& s = Limiter_State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Limiter_SuccessLocked(s, ip);
}

// The telnet server's guard, called from its thread: its lines wait for Limiter_Run.
int Limiter_TelnetLocked(const uint8_t ip[4], uint32_t now) {
    LimiterState& s = Limiter_State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return Limiter_LockedLocked(s, ip, now) ? 1 : 0;
}

void Limiter_TelnetFailure(const uint8_t ip[4], uint32_t now) {
    LimiterState& s = Limiter_State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Limiter_FailureLocked(s, ip, LIMITER_PATH_TELNET, nullptr, now);
}

void Limiter_TelnetSuccess(const uint8_t ip[4]) { Limiter_NoteSuccess(ip); }

void Limiter_InstallTelnetGuard() {
    static const TelnetGuard guard{Limiter_TelnetLocked, Limiter_TelnetFailure, Limiter_TelnetSuccess};
    Telnet_SetGuard(&guard);
}

void Limiter_BeginStranger(const NetAddress* source) {
    LimiterState& s = Limiter_State();
    s.stranger = *source;
    s.hasStranger = 1;
}

void Limiter_EndStranger() { Limiter_State().hasStranger = 0; }

/*
Limiter_AllowStrangerLine: outside a stranger's datagram every line is let
through. Inside, the line takes a token from the IP's bucket and from the
bucket of all strangers; a line without both is held back and counted.
Called by the log writer on the main thread; it writes nothing itself.
*/
bool Limiter_AllowStrangerLine(uint32_t now) {
    LimiterState& s = Limiter_State();
    if (!s.hasStranger || s.rateLimitsOff) return true;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.allLinesStarted) {
        s.allLines = LimiterBucket{LIMITER_LOG_ALL_BURST, now};
        s.allLinesStarted = 1;
    }
    LimiterRecord* r = Limiter_Find(s, s.stranger.ip, now, true);
    // The global bucket is asked only when the IP's allows, so one noisy IP does not spend it.
    bool allowed = Limiter_Take(&r->lines, LIMITER_LOG_BURST, LIMITER_LOG_PER_SECOND, now) &&
                   Limiter_Take(&s.allLines, LIMITER_LOG_ALL_BURST, LIMITER_LOG_ALL_PER_SECOND, now);
    if (!allowed) {
        r->linesHeld++;
        s.counts.linesSuppressed++;
    }
    return allowed;
}

void Limiter_Run(uint32_t now) {
    LimiterState& s = Limiter_State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (LimiterRecord& r : s.records) {
            if (r.used && (r.locked || r.linesHeld > 0 || r.connectsLogged)) Limiter_ReportEnded(s, r, now);
        }
    }
    Limiter_Flush();
}

LimiterCounts Limiter_GetCounts() {
    LimiterState& s = Limiter_State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.counts;
}

// --- Texts from peers ------------------------------------------------------------------------------

char* Net_CleanText(char* text) {
    for (char* p = text; *p != '\0'; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c == 127) *p = ' ';
    }
    return text;
}

void Net_CleanCopy(const char* text, int32_t length, char* out, int32_t size) {
    if (size <= 0) return;
    int32_t n = 0;
    for (; n < length && n < size - 1 && text[n] != '\0'; n++) out[n] = text[n];
    out[n] = '\0';
    Net_CleanText(out);
}
