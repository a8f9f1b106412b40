// Server-list reporting: the reporting tasks, the two query protocols, the
// heartbeats and the limits on answers (see serverlist.h).
#include "net/serverlist.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/flow.h"
#include "core/app.h"
#include "core/byteorder.h"
#include "core/file.h"
#include "core/timer.h"
#include "game/mission.h"
#include "net/mapcontrol.h"
#include "net/netconnect.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/session.h"
#include "net/teammanager.h"
#include "platform/net.h"
#include "game/netmission.h"

// Both type ids stay undefined until their Register function runs. The task creators at the end of
// the file test for that value, and the handlers pass the id on when they call the base handler,
// so registration has to come before any task is created.
uint16_t GameSpy_Type = QTASK_TYPE_UNDEFINED;
uint16_t ASE_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr const char* SERVERLIST_GAME_VERSION = "0.0";
constexpr const char* SERVERLIST_GAME_TYPE = "Team match";
constexpr const char* SERVERLIST_EYE_GAME_TYPE = "teams";
constexpr const char* SERVERLIST_NO_MAP = "?No map name";
constexpr const char* SERVERLIST_BAD_NAME = "?BAD NAME";
constexpr int32_t SERVERLIST_NAME_MAX = 64;      // longer player names are reported as "?BAD NAME"
// Together with the terminator this sizes the value buffer in SLReply_Add, so a change here moves
// both limits at once.
constexpr int32_t SERVERLIST_VALUE_MAX = 255;    // a reported value is cut here
constexpr int32_t SERVERLIST_REPLY_BYTES = 32768;
constexpr int32_t SERVERLIST_REPLY_PAIRS = 512;
// Applies to the echo text and the challenge alike: the parser keeps the first 64 characters and
// drops the rest, and SLQuery holds one byte more for the terminator.
constexpr int32_t SERVERLIST_ECHO_MAX = 64;
// Upper bound on the loop in ASE_RunHandler, so a flood on the eye socket cannot hold up a run of
// the task. Datagrams that it rejects count towards the bound too.
constexpr int32_t SERVERLIST_EYE_POLL = 64;
// Shortest gap between a heartbeat and a following one that tells of a changed player count or
// map.
constexpr int32_t SERVERLIST_STATE_HEARTBEAT_MS = 10000;      // datagrams read from the eye socket per run

// Reloaded whenever a GameSpy task is created. The key in it also goes into the answer to a
// "secure" query, whether or not a master is in use.
ServerListSettings serverlist_settings;
const char* serverlist_gameMode = "exiting";
// The task that owns the query hook, or null. The hook answers nothing while this is null, and the
// reported host port comes from here when it is set.
GameSpy* serverlist_live;
// Raised once per answer, so the datagrams of one answer share an id and differ in the packet
// number after the dot.
uint32_t serverlist_queryId;

// --- SLLimits ---------------------------------------------------------------------------------

struct SLLimitEntry {
    // The IP part alone identifies an entry; the port stored with it is just that of the datagram
    // that opened the entry.
    NetAddress address;
    float tokens;
    // In milliseconds, and refreshed by refused queries as well. It therefore serves both as the
    // start of the next refill and as the age by which an entry is replaced.
    uint32_t last;  // when the tokens were counted
    int32_t used;
};
// Two limits side by side: a token count per IP address for incoming queries, and one byte budget
// per clock second shared by the answers of both protocols. The "has" flags mark whether the time
// beside them was ever set, since 0 is a valid clock value.
struct SLLimits {
    SLLimitEntry entries[SERVERLIST_LIMIT_ADDRESSES];
    int32_t count;
    int32_t bytesLeft;
    uint32_t bytesSecond;  // the second the byte budget belongs to
    int32_t hasBytesSecond;
    int32_t dropped;       // since the last drop line
    int32_t droppedTotal;
    uint32_t lastDropLog;
    int32_t hasDropLog;
};
SLLimits serverlist_limits;

// Counts a refusal and keeps the log from filling up. The first drop is logged at once with a
// count of 1; if five more follow inside the interval they are only counted, and the next drop
// after the interval logs 6. The total for ServerList_GetDropped is not cleared by logging.
void ServerList_NoteDrop(uint32_t now) {
    SLLimits& l = serverlist_limits;
    l.dropped++;
    l.droppedTotal++;
    // The signed difference stays right when the 32-bit millisecond clock wraps, which a plain
    // comparison of the two times would not.
    if (!l.hasDropLog || int32_t(now - l.lastDropLog) >= SERVERLIST_DROP_LOG_MS) {
        NetManager_Log("Server list: %d queries dropped by the answer limits in the last %d s\n", l.dropped,
                       SERVERLIST_DROP_LOG_MS / 1000);
        l.dropped = 0;
        l.lastDropLog = now;
        l.hasDropLog = 1;
    }
}

// --- SLReply text -----------------------------------------------------------------------------

// The pairs of an answer: "\key\value" one after another, with where each ends.
struct SLReply {
    // The pairs lie back to back without separators of their own. Pair i covers the bytes from
    // ends[i - 1] (0 for the first) up to ends[i], which lets ServerList_AnswerQuery split an
    // answer between pairs and never inside one.
    char text[SERVERLIST_REPLY_BYTES];
    int32_t length;
    int32_t ends[SERVERLIST_REPLY_PAIRS];
    int32_t count;
};
// One shared buffer, as it is too large to put on the stack lightly. ServerList_WritePairs and
// ServerList_AnswerQuery both start by resetting it, so neither may run while the other is still
// reading from it.
SLReply serverlist_reply;

// A value as the backslash format can carry it: backslashes become full
// stops, control characters blanks, and it is cut at 255 characters.
void SLReply_Clean(const char* value, char* out, int32_t size) {
    int32_t n = 0;
    for (; value[n] != '\0' && n < size - 1 && n < SERVERLIST_VALUE_MAX; n++) {
        const unsigned char c = static_cast<unsigned char>(value[n]);
        // A backslash left in a value would be read as the start of the next key, so a server
        // named a\b is reported as a.b. Bytes from 128 up pass unchanged.
        out[n] = c == '\\' ? '.' : (c < 32 ? ' ' : char(c));
    }
    out[n] = '\0';
}

void SLReply_Add(SLReply* r, const char* key, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Formats the value, cleans it and appends one pair. The key is written as it stands, so callers
// must pass keys without backslashes. A pair beyond the pair limit or the buffer's room is dropped
// whole and without a message.
void SLReply_Add(SLReply* r, const char* key, const char* format, ...) {
    if (r->count >= SERVERLIST_REPLY_PAIRS) return;
    char raw[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(raw, sizeof(raw), format, args);
    va_end(args);
    char value[SERVERLIST_VALUE_MAX + 1];
    SLReply_Clean(raw, value, int32_t(sizeof(value)));
    const int32_t room = SERVERLIST_REPLY_BYTES - r->length;
    const int n = std::snprintf(r->text + r->length, size_t(room), "\\%s\\%s", key, value);
    // snprintf returns the length it wanted to write, so n >= room means that the pair was cut.
    // Putting the terminator back at the old length removes the partial pair, and neither the
    // length nor the count moves.
    if (n < 0 || n >= room) {
        r->text[r->length] = '\0';
        return;
    }
    r->length += n;
    r->ends[r->count++] = r->length;
}

}  // namespace

void ServerList_PlayerName(const char* name, char* out, int32_t size) {
    // The count stops at 65, so a name of exactly 64 characters is still reported and one of 65 is
    // replaced. Callers here give a buffer of 65 bytes, which holds the longest accepted name with
    // its terminator.
    if (strnlen(name, size_t(SERVERLIST_NAME_MAX) + 1) > size_t(SERVERLIST_NAME_MAX)) {
        std::snprintf(out, size_t(size), "%s", SERVERLIST_BAD_NAME);
        return;
    }
    SLReply_Clean(name, out, size);
}

namespace {

const char* ServerList_MapName() {
    const MissionDef* mission = Mission_Find(NetManager_GetSessionInfo()->mapId);
    return mission != nullptr ? mission->name : SERVERLIST_NO_MAP;
}

float ServerList_MaxOut() {
    const NetworkConfig* config = NetworkConfig_Get();
    // The percentage becomes a factor that is never below 0.01. With a fill of 80 and a choke of
    // 10000 the result is 8000; with a fill of 0 it is 100 rather than 0.
    const float fill = std::max(float(config->fillPercent) * 0.01f, 0.01f);
    return fill * float(config->choke);
}

void ServerList_Basic(SLReply* r) {
    SLReply_Add(r, "gamename", "%s", SERVERLIST_GAME_NAME);
    SLReply_Add(r, "gamever", "%s", SERVERLIST_GAME_VERSION);
    SLReply_Add(r, "location", "%d", 0);
}

void ServerList_Info(SLReply* r) {
    const NetworkSessionInfo* info = NetManager_GetSessionInfo();
    const NetworkConfig* config = NetworkConfig_Get();
    NetManager* manager = NetManager_Get();
    // The port that the live task was created with takes precedence, so that queries and
    // heartbeats name the same one.
    const int32_t hostPort = serverlist_live != nullptr ? serverlist_live->hostPort : NetManager_GetServerPort();
    SLReply_Add(r, "hostname", "%s", info->serverName);
    SLReply_Add(r, "hostport", "%d", hostPort);
    SLReply_Add(r, "mapname", "%s", ServerList_MapName());
    SLReply_Add(r, "gametype", "%s", SERVERLIST_GAME_TYPE);
    // Players still in the load queue are counted here but have no entry in the player list, so
    // this number can be higher than the count of "player_" keys. The eye answer leaves the queue
    // out.
    SLReply_Add(r, "numplayers", "%d", NetManager_CountClients() + Network_GetLoadQueueCount());
    SLReply_Add(r, "maxplayers", "%d", int32_t(info->maxPlayers));
    SLReply_Add(r, "gamemode", "%s", serverlist_gameMode);
    SLReply_Add(r, "bwidth", "%d", config->bandwidth);
    SLReply_Add(r, "maxout", "%.1f", double(ServerList_MaxOut()));
    const uint32_t started = manager != nullptr ? manager->gameStartTime : Timer_GetTime();
    // Whole minutes, rounded down: 150000 ms gives 2. Unsigned subtraction keeps the difference
    // right across a wrap of the clock, and without a manager the start is taken as now, which
    // gives 0.
    SLReply_Add(r, "uptime", "%d", int32_t((Timer_GetTime() - started) / 60000u));
    char text[128];
    NetMission_FormatServerStatus(text, int32_t(sizeof(text)));
    SLReply_Add(r, "timeleft", "%s", text);
    MapControl_GetReportText(text, int32_t(sizeof(text)));
    SLReply_Add(r, "mapstat", "%s", text);
}

void ServerList_Rules(SLReply* r) {
    const NetworkSessionInfo* info = NetManager_GetSessionInfo();
    const NetworkConfig* config = NetworkConfig_Get();
    // Milliseconds to whole minutes, so 90000 is reported as 1. The eye protocol's "maptime" sends
    // the undivided value of the same field.
    SLReply_Add(r, "timelimit", "%d", info->timeLimit / 60000);
    SLReply_Add(r, "autobalance", "%d", info->autoBalance != 0);
    SLReply_Add(r, "teamdamage", "%d", info->teamDamage != 0);
    SLReply_Add(r, "sniper", "%d", info->allowSniperRifles != 0);
    SLReply_Add(r, "bombrepos", "%d", info->bombReposTime / 60);
    SLReply_Add(r, "specmode", "%d", info->specMode);
    SLReply_Add(r, "pingmax", "%d", config->pingMax);
    // The setting is held in tenths: a stored 25 is reported as 2.5.
    SLReply_Add(r, "plossmax", "%.1f", double(float(config->plossMax) * 0.1f));
    SLReply_Add(r, "bwidth", "%d", config->bandwidth);
    SLReply_Add(r, "maxout", "%.1f", double(ServerList_MaxOut()));
    SLReply_Add(r, "dedicated", "%d", App_IsDedicated() != 0);
    SLReply_Add(r, "password", "%d", config->joinPassword[0] != '\0');
}

void ServerList_Players(SLReply* r) {
    NetManager* manager = NetManager_Get();
    // The scores are asked for only when a team manager task hangs under the network manager;
    // otherwise both teams report -1, which a browser can tell from a real score of 0.
    const bool teams = manager != nullptr && Task_FindChild(&manager->header, TeamManager_Type) != nullptr;
    SLReply_Add(r, "team_t0", "%s", SERVERLIST_TEAM_NAMES[0]);
    SLReply_Add(r, "team_t1", "%s", SERVERLIST_TEAM_NAMES[1]);
    SLReply_Add(r, "score_t0", "%d", teams ? TeamManager_GetScore(0) : -1);
    SLReply_Add(r, "score_t1", "%d", teams ? TeamManager_GetScore(1) : -1);
    // The detail shrinks with the player count, so that the answer stays small.
    // Players are numbered 0, 1, 2... in the answer, as browsers read them
    // (one that meets "player_1" first takes it for no player at all); the
    // network id is not what a browser needs.
    const int32_t players = NetManager_CountClients();
    char key[32];
    char name[SERVERLIST_NAME_MAX + 1];
    int32_t n = -1;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        n++;
        ServerList_PlayerName(c->name, name, int32_t(sizeof(name)));
        std::snprintf(key, sizeof(key), "player_%d", n);
        SLReply_Add(r, key, "%s", name);
        // Up to 14 players each entry has name, frags, deaths, ping and team; from 15 to 22 frags
        // and deaths go; above 22 only the name is left. With 20 players that makes 3 pairs each,
        // 60 in all after the four team pairs.
        if (players <= 14) {
            std::snprintf(key, sizeof(key), "frags_%d", n);
            SLReply_Add(r, key, "%d", c->stats.frags);
            std::snprintf(key, sizeof(key), "deaths_%d", n);
            SLReply_Add(r, key, "%d", c->stats.deaths);
        }
        if (players <= 22) {
            std::snprintf(key, sizeof(key), "ping_%d", n);
            SLReply_Add(r, key, "%d", c->stats.rttLatest);
            std::snprintf(key, sizeof(key), "team_%d", n);
            SLReply_Add(r, key, "%d", c->team);
        }
    }
}

// --- The backslash query ------------------------------------------------------------------------

enum SLQueryBits : uint32_t {
    // One bit per group of pairs, so a query may name several groups, or one twice, and each group
    // is still written once and in the fixed order of ServerList_AnswerQuery.
    QUERY_BASIC = 1,
    QUERY_INFO = 2,
    QUERY_RULES = 4,
    QUERY_PLAYERS = 8,
};

// The flags beside the texts are needed because an empty echo or challenge is still a request and
// gets its pair in the answer.
struct SLQuery {
    uint32_t bits;
    char echo[SERVERLIST_ECHO_MAX + 1];
    int32_t hasEcho;
    char challenge[SERVERLIST_ECHO_MAX + 1];
    int32_t hasChallenge;
};

/*
ServerList_ParseQuery: the datagram as backslash-separated words. A word
is understood only when a backslash closes it; the value words of "echo",
"secure" and "pad" may end with the datagram. Unknown words are passed over.
*/
bool ServerList_ParseQuery(const uint8_t* bytes, int32_t length, SLQuery* q) {
    *q = SLQuery{};
    // The first byte has to be a backslash. From there on each closing backslash also opens the
    // next word, so "\basic\info\" gives two words, while "\status" without a closing backslash
    // gives none and the query is refused.
    if (length < 1 || bytes[0] != '\\') return false;
    int32_t at = 1;
    auto word = [&](int32_t* start, int32_t* size, bool mayEnd) {
        *start = at;
        while (at < length && bytes[at] != '\\') at++;
        *size = at - *start;
        if (at < length) {
            at++;  // the closing backslash
            return true;
        }
        // The datagram ended before a backslash. The caller decides whether such a word counts: a
        // keyword does not, since it may have been cut short, but a value does.
        return mayEnd;
    };
    auto is = [&](int32_t start, int32_t size, const char* text) {
        return size_t(size) == std::strlen(text) && std::memcmp(bytes + start, text, size_t(size)) == 0;
    };
    while (at < length) {
        int32_t start = 0;
        int32_t size = 0;
        if (!word(&start, &size, false)) break;
        if (is(start, size, "basic")) {
            q->bits |= QUERY_BASIC;
        } else if (is(start, size, "info")) {
            q->bits |= QUERY_INFO;
        } else if (is(start, size, "rules")) {
            q->bits |= QUERY_RULES;
        } else if (is(start, size, "players")) {
            q->bits |= QUERY_PLAYERS;
        } else if (is(start, size, "status")) {
            // Same as asking for the four groups by name.
            q->bits |= QUERY_BASIC | QUERY_INFO | QUERY_RULES | QUERY_PLAYERS;
        } else if (is(start, size, "echo") || is(start, size, "secure") || is(start, size, "pad")) {
            const bool echo = is(start, size, "echo");
            const bool secure = is(start, size, "secure");
            int32_t vstart = 0;
            int32_t vsize = 0;
            // The value is consumed for "pad" as well, though nothing is kept of it. Otherwise
            // padding that happened to read "info" would be taken for a request.
            word(&vstart, &vsize, true);
            if (echo || secure) {
                char* out = echo ? q->echo : q->challenge;
                const int32_t n = std::min(vsize, SERVERLIST_ECHO_MAX);
                for (int32_t i = 0; i < n; i++) {
                    const uint8_t c = bytes[vstart + i];
                    // Only printable ASCII goes back to the asker. The words were split at
                    // backslashes, so none can be in here, and the echo cannot add a pair to the
                    // answer.
                    out[i] = c < 32 || c >= 127 ? '.' : char(c);
                }
                out[n] = '\0';
                (echo ? q->hasEcho : q->hasChallenge) = 1;
            }
        }
    }
    // A datagram with nothing understood in it returns false, and ServerList_AnswerQuery then
    // sends nothing at all.
    return q->bits != 0 || q->hasEcho || q->hasChallenge;
}

// The answer's closing pairs of packet k: "\queryid\q.k" and, on the last, "\final\".
int32_t ServerList_Trailer(char* out, int32_t size, uint32_t id, int32_t packet, bool final) {
    // For query 7, packet 2, this writes "\queryid\7.2", followed by "\final\" on the last packet.
    // The length returned is capped to what really stands in the buffer, so callers can copy that
    // many bytes.
    const int n = std::snprintf(out, size_t(size), "\\queryid\\%u.%d%s", id, packet, final ? "\\final\\" : "");
    return n < 0 ? 0 : std::min(n, size - 1);
}

}  // namespace

// --- Settings -------------------------------------------------------------------------------------

int ServerListSettings_Load(const char* path, ServerListSettings* out, char* why, int whySize) {
    *out = ServerListSettings{};
    // Set before the file is looked at, so the default port holds for a missing file and for a
    // master line without a port.
    out->masterPort = SERVERLIST_HEARTBEAT_PORT;
    why[0] = '\0';
    size_t size = 0;
    char* data = File_Exists(path) ? static_cast<char*>(File_Load(path, &size)) : nullptr;
    // A missing file counts as success, and so does one that File_Load returns null for: the host
    // stays empty and no reason is given.
    if (data == nullptr) return 1;  // no file: no master, no key
    std::string text(data, size);
    File_Free(data);
    bool ok = true;
    size_t position = 0;
    int line = 0;
    while (ok && position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string::npos) end = text.size();
        std::string row = text.substr(position, end - position);
        position = end + 1;
        line++;
        while (!row.empty() && std::isspace(static_cast<unsigned char>(row.back()))) row.pop_back();
        // Blanks are stripped at both ends before the row is judged, which also removes the
        // carriage return of files with Windows line ends.
        size_t first = 0;
        while (first < row.size() && std::isspace(static_cast<unsigned char>(row[first]))) first++;
        row = row.substr(first);
        if (row.empty() || row[0] == '#' || row.compare(0, 2, "//") == 0) continue;
        const size_t split = row.find_first_of(" \t");
        const std::string key = row.substr(0, split);
        std::string value = split == std::string::npos ? std::string() : row.substr(split);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value[0]))) value.erase(0, 1);
        if (key == "master") {
            std::string host = value;
            int32_t port = SERVERLIST_HEARTBEAT_PORT;
            // The part after the last colon must be a whole decimal number from 1 to 65535:
            // "host:80x" and "host:" are both refused, the first for the leftover "x" and the
            // second because no digit was read.
            const size_t colon = value.rfind(':');
            if (colon != std::string::npos) {
                host = value.substr(0, colon);
                char* rest = nullptr;
                const long p = std::strtol(value.c_str() + colon + 1, &rest, 10);
                if (rest == value.c_str() + colon + 1 || *rest != '\0' || p < 1 || p > 65535) {
                    std::snprintf(why, size_t(whySize), "bad master port in \"%s\" line %d", path, line);
                    ok = false;
                    break;
                }
                port = int32_t(p);
            }
            // A host that would not fit is refused rather than cut, since a shortened name could
            // resolve to a different machine.
            if (host.empty() || host.size() >= sizeof(out->masterHost) ||
                host.find_first_of(" \t\\") != std::string::npos) {
                std::snprintf(why, size_t(whySize), "bad master host in \"%s\" line %d", path, line);
                ok = false;
                break;
            }
            std::snprintf(out->masterHost, sizeof(out->masterHost), "%s", host.c_str());
            out->masterPort = port;
        } else if (key == "key") {
            // The length must match exactly, one less than the buffer because of the terminator,
            // and every character must be a letter or digit.
            bool good = value.size() == size_t(SERVERLIST_KEY_SIZE - 1);
            for (char c : value) good = good && std::isalnum(static_cast<unsigned char>(c));
            if (!good) {
                // The value is never shown: it is the secret.
                std::snprintf(why, size_t(whySize), "the key in \"%s\" line %d is not six letters and digits", path,
                              line);
                ok = false;
                break;
            }
            std::snprintf(out->key, sizeof(out->key), "%s", value.c_str());
        } else {
            // An unknown word is an error and not skipped, so a misspelt setting shows up in the
            // log instead of silently doing nothing.
            std::snprintf(why, size_t(whySize), "unknown setting in \"%s\" line %d", path, line);
            ok = false;
        }
    }
    std::fill(text.begin(), text.end(), '\0');
    if (!ok) {
        // A broken file reports nowhere rather than to half of what it meant.
        *out = ServerListSettings{};
        out->masterPort = SERVERLIST_HEARTBEAT_PORT;
    }
    return ok ? 1 : 0;
}

const ServerListSettings* ServerList_GetSettings() { return &serverlist_settings; }

/*
ServerList_Validate: FNV-1a over the key, a zero byte and the challenge,
mixed once more per character, each character taken from 62 letters and
digits.
*/
void ServerList_Validate(const char* challenge, const char* key, char out[SERVERLIST_VALIDATE_CHARS + 1]) {
    // 62 entries, matching the modulus below; a change to one needs the same change to the other.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&](unsigned char c) {
        h ^= c;
        h *= 0x100000001b3ull;
    };
    for (const char* p = key; *p != '\0'; p++) mix(static_cast<unsigned char>(*p));
    // The zero byte marks where the key ends. Without it the key "ab" with the challenge "c" would
    // give the same text as the key "a" with "bc".
    mix(0);
    for (const char* p = challenge; *p != '\0'; p++) mix(static_cast<unsigned char>(*p));
    for (int i = 0; i < SERVERLIST_VALIDATE_CHARS; i++) {
        // Mixing in the position changes the hash before each character is taken, so the output
        // does not repeat a single letter.
        mix(static_cast<unsigned char>(i));
        out[i] = alphabet[(h >> 17) % 62u];
    }
    out[SERVERLIST_VALIDATE_CHARS] = '\0';
}

// --- SLLimits -----------------------------------------------------------------------------------------

int ServerList_AllowQuery(const NetAddress* source, uint32_t now) {
    SLLimits& l = serverlist_limits;
    SLLimitEntry* entry = nullptr;
    for (int32_t i = 0; i < l.count; i++) {
        // One record per IP: another source port is the same asker.
        if (std::memcmp(l.entries[i].address.ip, source->ip, 4) == 0) {
            entry = &l.entries[i];
            break;
        }
    }
    if (entry == nullptr) {
        if (l.count < SERVERLIST_LIMIT_ADDRESSES) {
            entry = &l.entries[l.count++];
        } else {
            // The address heard from least recently gives its place up.
            entry = &l.entries[0];
            for (int32_t i = 1; i < l.count; i++) {
                // Ages are compared by signed difference so that the order holds across a clock
                // wrap.
                if (int32_t(l.entries[i].last - entry->last) < 0) entry = &l.entries[i];
            }
        }
        entry->address = *source;
        // A new address starts with a full bucket and then takes the common path below, where the
        // elapsed time is 0 and the first query takes its token.
        entry->tokens = SERVERLIST_LIMIT_BURST;
        entry->last = now;
    }
    // A time that seems to lie before the last one counts as no time passed. Without this test the
    // unsigned difference would be huge and fill the bucket at once.
    const float elapsed = float(int32_t(now - entry->last) > 0 ? now - entry->last : 0u) * 0.001f;
    entry->tokens = std::min(SERVERLIST_LIMIT_BURST, entry->tokens + elapsed * SERVERLIST_LIMIT_RATE);
    entry->last = now;
    if (entry->tokens < 1.0f) {
        ServerList_NoteDrop(now);
        return 0;
    }
    entry->tokens -= 1.0f;
    return 1;
}

// The budget belongs to one clock second and is not carried over. A datagram larger than what is
// left is refused without using anything up, so a smaller one in the same second can still go out.
int ServerList_AllowBytes(int32_t bytes, uint32_t now) {
    SLLimits& l = serverlist_limits;
    const uint32_t second = now / 1000u;
    if (!l.hasBytesSecond || second != l.bytesSecond) {
        l.bytesSecond = second;
        l.hasBytesSecond = 1;
        l.bytesLeft = SERVERLIST_LIMIT_BYTES;
    }
    if (bytes > l.bytesLeft) {
        ServerList_NoteDrop(now);
        return 0;
    }
    l.bytesLeft -= bytes;
    return 1;
}

int32_t ServerList_GetDropped() { return serverlist_limits.droppedTotal; }

// Resetting the count and the flags is enough: the entries, the byte budget and the log time
// behind them are written again before they are next read.
void ServerList_ResetLimits() {
    serverlist_limits.count = 0;
    serverlist_limits.hasBytesSecond = 0;
    serverlist_limits.dropped = 0;
    serverlist_limits.droppedTotal = 0;
    serverlist_limits.hasDropLog = 0;
}

// --- The backslash protocol -------------------------------------------------------------------------

int32_t ServerList_WritePairs(const char* which, char* out, int32_t size) {
    SLReply* r = &serverlist_reply;
    r->length = 0;
    r->count = 0;
    r->text[0] = '\0';
    if (std::strcmp(which, "basic") == 0) ServerList_Basic(r);
    if (std::strcmp(which, "info") == 0) ServerList_Info(r);
    if (std::strcmp(which, "rules") == 0) ServerList_Rules(r);
    if (std::strcmp(which, "players") == 0) ServerList_Players(r);
    std::snprintf(out, size_t(size), "%s", r->text);
    return r->length;
}

/*
ServerList_AnswerQuery: the pairs asked for in the order basic, info,
rules, players, then the echo and the validation, packed into datagrams of
at most 1400 bytes, each closed by its query id and the last by "\final\".
The datagrams together stay within SERVERLIST_ANSWER_MAX bytes (far above
a full status of 32 players): pairs that do not fit are left out from the
first that does not. Reflection is bounded by the per-IP and global rate
limits, not by the query's size, so the short queries browsers send get
whole answers.
*/
int32_t ServerList_AnswerQuery(const uint8_t* query, int32_t length, const NetAddress* source, ServerListSend send,
                               void* user) {
    SLQuery q;
    if (!ServerList_ParseQuery(query, length, &q)) return 0;
    SLReply* r = &serverlist_reply;
    r->length = 0;
    r->count = 0;
    // Refreshed first because the info and rules pairs read the session information directly.
    if ((q.bits & (QUERY_INFO | QUERY_RULES)) != 0) NetManager_UpdateServerInfo();
    if (q.bits & QUERY_BASIC) ServerList_Basic(r);
    if (q.bits & QUERY_INFO) ServerList_Info(r);
    if (q.bits & QUERY_RULES) ServerList_Rules(r);
    if (q.bits & QUERY_PLAYERS) ServerList_Players(r);
    if (q.hasEcho) SLReply_Add(r, "echo", "%s", q.echo);
    if (q.hasChallenge) {
        char validate[SERVERLIST_VALIDATE_CHARS + 1];
        ServerList_Validate(q.challenge, serverlist_settings.key, validate);
        SLReply_Add(r, "validate", "%s", validate);
    }
    const int32_t budget = SERVERLIST_ANSWER_MAX;
    const uint32_t id = ++serverlist_queryId;
    // Reused for each datagram, so a send callback has to be done with the bytes when it returns.
    static uint8_t packet[SERVERLIST_DATAGRAM_MAX];
    char trailer[64];
    int32_t total = 0;
    int32_t packetNumber = 1;
    int32_t pair = 0;
    for (;;) {
        int32_t used = 0;
        // Room is always kept for the longer, final close, because it is not yet known whether
        // this datagram will be the last.
        const int32_t finalSize = ServerList_Trailer(trailer, int32_t(sizeof(trailer)), id, packetNumber, true);
        bool more = false;
        while (pair < r->count) {
            const int32_t start = pair == 0 ? 0 : r->ends[pair - 1];
            const int32_t size = r->ends[pair] - start;
            if (total + used + size + finalSize > budget) break;  // the answer ends here
            // With 1350 bytes used, a pair of 60 and a close of 20, the sum of 1430 is over 1400,
            // so the pair has to move to the next datagram.
            if (used + size + finalSize > SERVERLIST_DATAGRAM_MAX) {
                // Another datagram, when the budget still holds its close.
                const int32_t nextFinal = ServerList_Trailer(trailer, int32_t(sizeof(trailer)), id, packetNumber + 1,
                                                             true);
                const int32_t close = ServerList_Trailer(trailer, int32_t(sizeof(trailer)), id, packetNumber, false);
                // A further datagram is begun only if this one's close, the waiting pair and the
                // next final close fit the budget together, so it will never go out empty or
                // unclosed. The test used > 0 stops the loop when a single pair is too big for an
                // empty datagram; it would otherwise repeat without end.
                more = used > 0 && total + used + close + size + nextFinal <= budget;
                break;
            }
            std::memcpy(packet + used, r->text + start, size_t(size));
            used += size;
            pair++;
        }
        // Written again because the trials above left other text in the buffer.
        const int32_t close = ServerList_Trailer(trailer, int32_t(sizeof(trailer)), id, packetNumber, !more);
        if (total + used + close > budget) break;  // not even the close fits: no answer
        std::memcpy(packet + used, trailer, size_t(close));
        used += close;
        send(packet, used, source, user);
        total += used;
        if (!more) break;
        packetNumber++;
    }
    return total;
}

// --- The eye protocol ---------------------------------------------------------------------------------

namespace {

struct SLEyeWriter {
    uint8_t* out;
    int32_t size;
    int32_t used;
    // Stays set after the first field that does not fit, so later, shorter fields cannot slip in
    // behind a gap and shift the order the reader relies on. It also lets a caller write many
    // fields and test once.
    bool full;
};

// One field: its length + 1 in a byte, then the text (cut at 254 bytes).
bool Eye_Field(SLEyeWriter* w, const char* text) {
    // The cut at 254 keeps the length byte within 255. "teams" becomes the byte 6 and five
    // letters, and an empty text becomes a single byte 1.
    const int32_t n = int32_t(std::min<size_t>(strnlen(text, 254), 254));
    if (w->full || w->used + 1 + n > w->size) {
        w->full = true;
        return false;
    }
    w->out[w->used++] = uint8_t(n + 1);
    std::memcpy(w->out + w->used, text, size_t(n));
    w->used += n;
    return true;
}

const char* Eye_TeamText(int32_t team) {
    if (team == -1) return "NONE";
    if (team == 0 || team == 1) return SERVERLIST_TEAM_NAMES[team];
    return "???";
}

}  // namespace

/*
ServerList_AnswerEye: "EYE1", then the server record (game, port, name,
type, map, version, password, players, maximum), the rules with an empty
field after them, and per player a flags byte (name, team, score, ping)
and those fields. What does not fit the answer's room is left out from
the first rule or player that does not fit, the answer still closing its
rules with the empty field; an answer without room for the server record
is not sent.
*/
int32_t ServerList_AnswerEye(const uint8_t* query, int32_t length, int32_t gamePort, uint8_t* out, int32_t size) {
    if (length < 1 || query[0] != 's') return 0;
    NetManager_UpdateServerInfo();
    const NetworkSessionInfo* info = NetManager_GetSessionInfo();
    const NetworkConfig* config = NetworkConfig_Get();
    SLEyeWriter w{out, size, 0, false};
    if (w.size < 4) return 0;
    std::memcpy(out, "EYE1", 4);
    w.used = 4;
    char text[128];
    Eye_Field(&w, SERVERLIST_GAME_NAME);
    std::snprintf(text, sizeof(text), "%d", gamePort);
    Eye_Field(&w, text);
    SLReply_Clean(info->serverName, text, int32_t(sizeof(text)));
    Eye_Field(&w, text);
    Eye_Field(&w, SERVERLIST_EYE_GAME_TYPE);
    SLReply_Clean(ServerList_MapName(), text, int32_t(sizeof(text)));
    Eye_Field(&w, text);
    SLReply_Clean(info->version, text, int32_t(sizeof(text)));
    Eye_Field(&w, text);
    Eye_Field(&w, config->joinPassword[0] != '\0' ? "1" : "0");
    std::snprintf(text, sizeof(text), "%d", NetManager_CountClients());
    Eye_Field(&w, text);
    std::snprintf(text, sizeof(text), "%d", int32_t(info->maxPlayers));
    Eye_Field(&w, text);
    // One test covers the nine fields above, as the flag does not clear itself. The extra byte is
    // for the empty field that has to follow the rules.
    if (w.full || w.used + 1 > w.size) return 0;
    // The rules; one byte is kept for the empty field that ends them.
    w.size--;
    const struct {
        const char* key;
        int32_t value;
    } rules[] = {{"maptime", info->timeLimit},
                 {"autobalance", info->autoBalance != 0},
                 {"dedicated", App_IsDedicated() != 0},
                 {"teamdamage", info->teamDamage != 0}};
    for (const auto& rule : rules) {
        const int32_t mark = w.used;
        std::snprintf(text, sizeof(text), "%d", rule.value);
        if (!Eye_Field(&w, rule.key) || !Eye_Field(&w, text)) {
            // Going back to the mark also removes a rule name whose value no longer fitted, so
            // names and values stay in pairs.
            w.used = mark;
            break;
        }
    }
    w.size++;
    // The flag may be left over from a rule that did not fit; the player loop would not start
    // while it is set.
    w.full = false;
    // An empty field written by hand: length 0 plus 1. The byte held back above guarantees its
    // place.
    out[w.used++] = 1;
    if (w.used == w.size) return w.used;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr && !w.full; c = NetManager_NextClient(c)) {
        const int32_t mark = w.used;
        if (w.used + 1 > w.size) break;
        // The reader finds the fields by these bits, so they must agree with the four fields
        // written below and with their order.
        out[w.used++] = 0x01 | 0x02 | 0x08 | 0x10;  // name, team, score, ping
        char name[SERVERLIST_NAME_MAX + 1];
        ServerList_PlayerName(c->name, name, int32_t(sizeof(name)));
        char team[5];
        // Buffers of five bytes hold four characters: a longer team name is cut, while the numbers
        // are clamped to ranges that fit, such as -1500 frags becoming -999.
        std::snprintf(team, sizeof(team), "%s", Eye_TeamText(c->team));
        char score[5];
        std::snprintf(score, sizeof(score), "%d", std::clamp(c->stats.frags, -999, 9999));
        char ping[5];
        std::snprintf(ping, sizeof(ping), "%d", std::clamp(c->stats.rttLatest, 0, 9999));
        if (!Eye_Field(&w, name) || !Eye_Field(&w, team) || !Eye_Field(&w, score) || !Eye_Field(&w, ping)) {
            // Drops the half-written player together with its flags byte, so the answer ends after
            // the last complete one.
            w.used = mark;
            break;
        }
    }
    return w.used;
}

// --- The tasks ------------------------------------------------------------------------------------------

namespace {

// Each datagram of an answer is reckoned against the second's byte budget; what is over it is not sent.
void ServerList_SendOnGameSocket(const uint8_t* bytes, int32_t length, const NetAddress* to, void*) {
    if (ServerList_AllowBytes(length, Timer_GetTime())) {
        Network_Send(bytes, length, to);
    }
}

// The query hook of the game socket: every datagram that starts with a backslash.
void ServerList_ReceiveQuery(uint8_t* bytes, int length, const NetAddress* source) {
    if (serverlist_live == nullptr || bytes == nullptr || source == nullptr || length <= 0) return;
    const uint32_t now = Timer_GetTime();
    // Asked before parsing, so a datagram that turns out to be meaningless still costs its sender
    // a token.
    if (!ServerList_AllowQuery(source, now)) return;
    ServerList_AnswerQuery(bytes, length, source, ServerList_SendOnGameSocket, nullptr);
}

// State 0 is the plain periodic message, 1 tells of a change and 2 of the shutdown; a state other
// than 0 is appended as "\statechanged\". Nothing is sent without a resolved master.
void GameSpy_SendHeartbeat(GameSpy* spy, int32_t state) {
    if (!spy->hasMaster) return;
    char text[160];
    int n = std::snprintf(text, sizeof(text), "\\heartbeat\\%d\\gamename\\%s", spy->hostPort, SERVERLIST_GAME_NAME);
    if (state != 0) {
        n += std::snprintf(text + n, sizeof(text) - size_t(n), "\\statechanged\\%d", state);
    }
    Network_Send(reinterpret_cast<const uint8_t*>(text), n, &spy->master);
    spy->lastHeartbeat = Timer_GetTime();
    spy->hasHeartbeat = 1;
    // The baseline for GameSpy_RunHandler: it compares with what was last told, not with the
    // previous run, so a change held back by the time limit is still seen later.
    spy->lastPlayers = NetManager_CountClients();
    spy->lastMapId = NetManager_GetSessionInfo()->mapId;
}

void GameSpy_CreateHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(GameSpy_Type, QTASK_EVENT_CREATE, task, data);
    GameSpy* spy = reinterpret_cast<GameSpy*>(task);
    const GameSpyCreateData* create = static_cast<const GameSpyCreateData*>(data);
    serverlist_gameMode = "openplaying";
    spy->isPublic = create != nullptr ? create->isPublic : 0;
    spy->hostPort = create != nullptr ? create->port : NetManager_GetServerPort();
    spy->hasMaster = 0;
    spy->hasHeartbeat = 0;
    char why[256];
    // A faulty file leaves the settings empty, so the task goes on without a master and still
    // answers queries.
    if (!ServerListSettings_Load(SERVERLIST_SETTINGS_FILE, &serverlist_settings, why, int(sizeof(why)))) {
        NetManager_Log("Server list: %s; no master is used\n", why);
    }
    if (spy->isPublic && serverlist_settings.masterHost[0] != '\0') {
        uint8_t ip[4];
        // Resolved once at creation; the heartbeats use the stored address from then on.
        if (Plat_ResolveIPv4(serverlist_settings.masterHost, ip)) {
            Plat_UdpMakeAddress(&spy->master, ip, serverlist_settings.masterPort);
            spy->hasMaster = 1;
        } else {
            NetManager_Log("Error starting Q&R SDK\n");
        }
    }
    serverlist_live = spy;
    // Installed for private servers too: being private stops the heartbeats, not the answers to
    // direct queries.
    Network_SetQueryHook(ServerList_ReceiveQuery, '\\');
    NetManager_Log(spy->isPublic ? "Gamespy (public mode) link created\n" : "Gamespy (private mode) link created\n");
    if (spy->isPublic) GameSpy_SendHeartbeat(spy, 0);
}

void GameSpy_RunHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(GameSpy_Type, QTASK_EVENT_RUN, task, data);
    GameSpy* spy = reinterpret_cast<GameSpy*>(task);
    if (!spy->isPublic || !spy->hasMaster) return;
    const uint32_t now = Timer_GetTime();
    const bool changed =
        NetManager_CountClients() != spy->lastPlayers || NetManager_GetSessionInfo()->mapId != spy->lastMapId;
    // A changed state is told at once, but not more often than every 10 s.
    if (changed && (!spy->hasHeartbeat || int32_t(now - spy->lastHeartbeat) >= SERVERLIST_STATE_HEARTBEAT_MS)) {
        GameSpy_SendHeartbeat(spy, 1);
    } else if (!spy->hasHeartbeat || int32_t(now - spy->lastHeartbeat) >= SERVERLIST_HEARTBEAT_MS) {
        GameSpy_SendHeartbeat(spy, 0);
    }
}

void GameSpy_DeleteHandler(QTask* task, void* data) {
    GameSpy* spy = reinterpret_cast<GameSpy*>(task);
    serverlist_gameMode = "exiting";
    // Only the task that owns the hook removes it, so deleting an older task does not silence a
    // newer one.
    if (serverlist_live == spy) {
        Network_SetQueryHook(nullptr, '\\');
        serverlist_live = nullptr;
    }
    // Sent while the task's fields are still valid; the base handler runs last for the same
    // reason.
    if (spy->isPublic) GameSpy_SendHeartbeat(spy, 2);
    NetManager_Log("Gamespy was shut down\n");
    TaskType_CallBaseHandler(GameSpy_Type, QTASK_EVENT_DELETE, task, data);
}

void ASE_CreateHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(ASE_Type, QTASK_EVENT_CREATE, task, data);
    ASE* ase = reinterpret_cast<ASE*>(task);
    const ASECreateData* create = static_cast<const ASECreateData*>(data);
    ase->isActive = 0;
    ase->socket = PLAT_UDP_NONE;
    ase->port = (create != nullptr ? create->port : NetManager_GetServerPort()) + SERVERLIST_ASE_PORT_OFFSET;
    NetAddress local{};
    const int gameSocket = create != nullptr ? create->socket : Network_GetSocket();
    // The eye socket is bound to the game socket's own local address, so without that address
    // there is nothing to bind to. The task stays in place but inactive, and its run handler
    // returns at once.
    if (gameSocket < 0 || Plat_UdpGetLocalAddress(gameSocket, &local) != 0) {
        NetManager_Log("ASE_CreateHandler- getsockname\n");
        return;
    }
    char address[32];
    std::snprintf(address, sizeof(address), "%d.%d.%d.%d", local.ip[0], local.ip[1], local.ip[2], local.ip[3]);
    NetAddress bind = local;
    Plat_UdpMakeAddress(&bind, local.ip, ase->port);
    ase->socket = Plat_UdpOpen();
    // The order matters: each step needs the one before, and the first failure skips the rest.
    // Non-blocking mode keeps a receive from stalling the game if the poll reported data that is
    // no longer there.
    if (ase->socket < 0 || Plat_UdpBind(ase->socket, &bind) != 0 || Plat_UdpSetNonBlocking(ase->socket) != 0) {
        char error[64];
        // The error code is read before the socket is closed, because closing may replace it.
        std::snprintf(error, sizeof(error), "cannot use port %d (error %d)", ase->port, Plat_UdpLastError());
        NetManager_Log("ASE: Error initializing: '%s' at [%s]\n", error, address);
        if (ase->socket >= 0) Plat_UdpClose(ase->socket);
        ase->socket = PLAT_UDP_NONE;
        return;
    }
    ase->isActive = 1;
    NetManager_Log("ASE link created at [%s]\n", address);
}

void ASE_RunHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(ASE_Type, QTASK_EVENT_RUN, task, data);
    ASE* ase = reinterpret_cast<ASE*>(task);
    if (!ase->isActive) return;
    static uint8_t query[NETWORK_RECEIVE_MAX];
    static uint8_t answer[SERVERLIST_DATAGRAM_MAX];
    for (int i = 0; i < SERVERLIST_EYE_POLL; i++) {
        const int ready = Plat_UdpPollReadable(ase->socket);
        if (ready <= 0) {
            if (ready < 0) NetManager_Log("ASEQuery_check() error: '%s'\n", "the eye socket failed");
            return;
        }
        NetAddress from{};
        const int n = Plat_UdpRecvFrom(ase->socket, query, int(sizeof(query)), &from);
        if (n <= 0) continue;
        const uint32_t now = Timer_GetTime();
        // The first byte is tested before the limit, so stray datagrams on this port use up no
        // tokens, unlike on the backslash path.
        if (query[0] != 's' || !ServerList_AllowQuery(&from, now)) continue;
        // Taking the offset off again gives the game port, which is the one players connect to.
        const int32_t size = ServerList_AnswerEye(query, n, ase->port - SERVERLIST_ASE_PORT_OFFSET, answer,
                                                  int32_t(sizeof(answer)));
        if (size > 0 && ServerList_AllowBytes(size, now)) {
            Plat_UdpSendTo(ase->socket, answer, size, &from);
        }
    }
}

void ASE_DeleteHandler(QTask* task, void* data) {
    ASE* ase = reinterpret_cast<ASE*>(task);
    // A task whose set-up failed has no socket, so the close is skipped for it.
    if (ase->socket >= 0) Plat_UdpClose(ase->socket);
    ase->socket = PLAT_UDP_NONE;
    ase->isActive = 0;
    NetManager_Log("ASE was shut down\n");
    TaskType_CallBaseHandler(ASE_Type, QTASK_EVENT_DELETE, task, data);
}

}  // namespace

const char* ServerList_GetGameMode() { return serverlist_gameMode; }

void GameSpy_Register() {
    // The size given covers the whole GameSpy record, which the handlers reach by casting the
    // QTask pointer; the task header must therefore stay its first member.
    GameSpy_Type = TaskType_Create(0, int32_t(sizeof(GameSpy)), "GameSpy", QTask_GetTypeID());
    TaskType_SetHandler(GameSpy_Type, QTASK_EVENT_CREATE, GameSpy_CreateHandler);
    TaskType_SetHandlerNoArg(GameSpy_Type, QTASK_EVENT_RUN, GameSpy_RunHandler);
    TaskType_SetHandlerNoArg(GameSpy_Type, QTASK_EVENT_DELETE, GameSpy_DeleteHandler);
}

void GameSpy_DeleteType() { TaskType_DeleteAndClear(&GameSpy_Type); }

void ASE_Register() {
    ASE_Type = TaskType_Create(0, int32_t(sizeof(ASE)), "ASE", QTask_GetTypeID());
    TaskType_SetHandler(ASE_Type, QTASK_EVENT_CREATE, ASE_CreateHandler);
    TaskType_SetHandlerNoArg(ASE_Type, QTASK_EVENT_RUN, ASE_RunHandler);
    TaskType_SetHandlerNoArg(ASE_Type, QTASK_EVENT_DELETE, ASE_DeleteHandler);
}

void ASE_DeleteType() { TaskType_DeleteAndClear(&ASE_Type); }

void NetManager_CreateGameSpyTask() {
    QTask* manager = Flow_GetNetManager();
    if (manager == nullptr || GameSpy_Type == QTASK_TYPE_UNDEFINED) return;
    // Lives on the stack for the length of the call, which is enough because the create handler
    // copies the values it needs and keeps no pointer.
    GameSpyCreateData create{Network_GetSocket(), NetManager_GetServerPort(), NetworkConfig_Get()->isPublic != 0};
    Task_Create(GameSpy_Type, manager, &create);
}

void NetManager_CreateASETask() {
    QTask* manager = Flow_GetNetManager();
    // Without a network manager or a registered type no task is made and nothing is logged;
    // callers get no result to test.
    if (manager == nullptr || ASE_Type == QTASK_TYPE_UNDEFINED) return;
    ASECreateData create{Network_GetSocket(), NetManager_GetServerPort()};
    Task_Create(ASE_Type, manager, &create);
}
