// netquery: asks a game server for its session record as a joining client
// does, and prints the record field by field.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/network.h"
#include "net/session.h"
#include "tools/tool.h"

namespace {

// HOST:PORT with a dotted IPv4 host; the host text goes into `host`.
bool Netquery_ParseTarget(const char* text, char* host, size_t hostSize, int* port) {
    // Splits at the last colon, so "HOST:26001" gives HOST and 26001. The host is only copied
    // here; its dotted form is not checked.
    const char* colon = std::strrchr(text, ':');
    // Refuses an empty host, and one that leaves no room for the closing zero: a 64-byte buffer
    // takes at most 63 characters.
    if (colon == nullptr || colon == text || size_t(colon - text) >= hostSize) {
        return false;
    }
    std::memcpy(host, text, size_t(colon - text));
    host[colon - text] = '\0';
    // The host has already been written when the port is refused, so the caller must use it only
    // on true.
    return Tool_ParseInt(colon + 1, 1, 65535, port);
}

// Expects a non-null entry. Each value gets its own line after a fixed label, in a fixed order, so
// a script reading the output depends on both.
void Netquery_Print(const NetworkSessionEntry* entry) {
    const NetworkSessionInfo& s = entry->info;
    char address[32];
    Network_FormatAddress(&entry->address, address, int(sizeof(address)));
    std::printf("server %s\n", address);
    std::printf("name %s\n", s.serverName);
    std::printf("version %s\n", s.version);
    std::printf("mapid %d\n", s.mapId);
    std::printf("password %d\n", s.passwordFlag);
    std::printf("players %d\n", s.players);
    std::printf("maxplayers %d\n", s.maxPlayers);
    std::printf("objective %d\n", s.currentObjective);
    std::printf("score0 %d\n", s.teamScore[0]);
    std::printf("score1 %d\n", s.teamScore[1]);
    std::printf("joining %d\n", s.joining);
    for (int32_t i = 0; i < NETSESSION_OBJECTIVES; i++) {
        // Objectives are stored from 0 but printed from 1, so objectiveResult[0] appears as
        // "result 1".
        std::printf("result %d %d\n", i + 1, s.objectiveResult[i]);
    }
    for (int32_t i = 0; i < NETSESSION_OBJECTIVES; i++) {
        std::printf("time %d %d\n", i + 1, s.objectiveTime[i]);
    }
    // Pairs each remaining label with its value, and the order of the rows is the order of the
    // output. A new field needs only a new row.
    const struct {
        const char* name;
        int32_t value;
    } rest[] = {
        {"round", s.roundNumber},          {"roundlimit", s.roundLimit},
        {"scorelimit", s.teamScoreLimit},  {"missionfield", s.missionField},
        {"missionstart", s.missionStartTime}, {"objtime", s.objectiveTimeSetting},
        {"missionend", s.missionEndTime},  {"warmup", s.warmup},
        {"mapend", s.mapEndTime},          {"timelimit", s.timeLimit},
        {"spawnarea", s.spawnAreaId},      {"spawntimer", s.spawnTimer},
        {"spawncost", s.spawnCost},        {"medipacksale", s.medipackSale},
        {"teamdamage", s.teamDamage},      {"autobalance", s.autoBalance},
        {"specmode", s.specMode},          {"servertime", s.serverTime},
        {"autokick", s.autoKick},          {"bombrepostime", s.bombReposTime},
        {"forcefirstspec", s.forceFirstSpec}, {"spawnsafetimer", s.spawnSafeTimer},
        {"sniperrifles", s.allowSniperRifles},
    };
    for (const auto& field : rest) {
        std::printf("%s %d\n", field.name, field.value);
    }
}

}  // namespace

/*
Tool_Netquery: runs the program's server search towards HOST:PORT (the
time-out 25000 ms as the game uses, or --timeout MS) and prints the first
answer's record, one field a line; "no answer" and exit code 1 otherwise.
*/
int Tool_Netquery(int argc, char** argv) {
    char host[64];
    int port = 0;
    int timeout = 25000;
    // The count is tested first, so argv[0] is not parsed when no argument was given. Bad usage
    // ends with code 2, which keeps it distinct from code 1 for no answer.
    if (argc < 1 || !Netquery_ParseTarget(argv[0], host, sizeof(host), &port)) {
        std::fprintf(stderr, "netquery: give the server as HOST:PORT (dotted IPv4 host, port 1 to 65535)\n");
        return 2;
    }
    for (int i = 1; i < argc; i++) {
        // A missing value, a value out of range and an unknown option all fail this one test and
        // share the message below. It names the option itself, so "--timeout 0" reports
        // '--timeout'.
        if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc && Tool_ParseInt(argv[i + 1], 1, 600000, &timeout)) {
            // Steps over the value just read. If the option is repeated, the last one wins.
            i++;
            continue;
        }
        std::fprintf(stderr, "netquery: unknown option or bad value '%s' (--timeout MS, 1 to 600000)\n", argv[i]);
        return 2;
    }
    const int answered = NetManager_FindSession(host, port, timeout);
    // Closed before the result is examined, so both the answered and the unanswered exit leave no
    // socket open.
    Network_CloseUDPSocket();
    // Index 0 is the first entry of the session list, the only one printed even if there are more.
    const NetworkSessionEntry* entry = NetManager_GetSession(0);
    // Both tests are needed before printing, since Netquery_Print reads through the pointer
    // without checking it.
    if (!answered || entry == nullptr) {
        std::printf("no answer\n");
        return 1;
    }
    Netquery_Print(entry);
    return 0;
}
