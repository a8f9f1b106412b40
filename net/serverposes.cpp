// The server's pose passes and connection checks.
#include "net/serverposes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/flowclock.h"
#include "core/qtask_core.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "menus/language.h"
#include "menus/statusscreen.h"
#include "net/bandwidth.h"
#include "net/humanremote.h"
#include "net/netclock.h"
#include "net/netconnect.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkconfig.h"
#include "net/session.h"

namespace {

// The pass's work space: each player's entry built at most once a pass.
struct PosePassScratch {
    NetworkClient* clients[SERVERPOSES_MAX_ENTRIES + 1];
    NetPoseEntry entries[SERVERPOSES_MAX_ENTRIES + 1];
    bool built[SERVERPOSES_MAX_ENTRIES + 1];
    NetPoseEntry nearList[SERVERPOSES_MAX_ENTRIES];
    NetPoseEntry farList[SERVERPOSES_MAX_ENTRIES];
    uint8_t message[NETMESSAGE_MAX_BYTES];
};

PosePassScratch serverposes_scratch;
uint32_t serverposes_lastPass;
ServerPoseSink serverposes_sink;

constexpr float SERVERPOSES_WORLD_UNITS_PER_METRE = 4096.0f;
constexpr double SERVERPOSES_BAD_LOSS_FACTOR = 0.8;
constexpr int32_t SERVERPOSES_BAD_MIN = 200;
constexpr int32_t SERVERPOSES_BAD_MAX = 500;

int32_t Since(uint32_t now, uint32_t then) { return int32_t(now - then); }

// The player's human is in play: a remote human's own flag, or the flag
// the local player's pose carries.
bool ServerPoses_InPlay(const NetworkClient* client) {
    QTask* human = QTaskRef_GetTask(client->human);
    if (human == nullptr) return false;
    if (HumanRemote_Type < QTASK_MAX_TYPES && TaskType_IsA(human->type, HumanRemote_Type)) {
        return HumanRemote_IsInPlay(human) != 0;
    }
    const uint16_t playerType = HumanPlayer_GetTypeID();
    if (playerType < QTASK_MAX_TYPES && TaskType_IsA(human->type, playerType)) {
        return reinterpret_cast<const HumanPlayer*>(human)->isDisplayPlayer != 0;
    }
    return false;
}

const NetPoseEntry* ServerPoses_Entry(PosePassScratch* s, int32_t index) {
    if (!s->built[index]) {
        uint8_t bytes[NETWORKCLIENT_POSE_ENTRY_BYTES];
        NetworkClient_BuildPoseEntry(s->clients[index], bytes);
        NetPoseEntry_Read(bytes, &s->entries[index]);
        s->built[index] = true;
    }
    return &s->entries[index];
}

void ServerPoses_Send(NetworkClient* receiver, const NetPoseEntry* list, int32_t count, PosePassScratch* s) {
    const int32_t size = Server_WritePoseList(list, count, NetManager_GetNetTime(), s->message, NETMESSAGE_MAX_BYTES);
    if (size <= 0) return;
    NetManager_SendMessage(s->message, size, 0, receiver->id, NETMESSAGE_UNGUARANTEED);
    if (serverposes_sink != nullptr) serverposes_sink(receiver->id, s->message, size);
}

// A language text with its two values; without a text for the key, the key and the values as they are.
void ServerPoses_Format(const char* key, char* out, size_t size, const char* first, const char* second) {
    if (Language_FindText(key) != nullptr) {
        Language_FormatText(key, out, int(size), first, second, nullptr);
        return;
    }
    std::snprintf(out, size, "%s %s%s%s", key, first != nullptr ? first : "", second != nullptr ? " " : "",
                  second != nullptr ? second : "");
}

}  // namespace

// --- Pose lists -----------------------------------------------------------------------------

int32_t Server_WritePoseList(const NetPoseEntry* entries, int32_t count, int32_t netTime, uint8_t* out, int32_t room) {
    if (entries == nullptr || count <= 0 || out == nullptr) return 0;
    if (count == 1) return NetPoseUpdate_Write(netTime, entries, 1, out, room);
    return NetPackedPoseUpdate_Write(netTime, entries, count, out, room);
}

void Server_SetPoseSink(ServerPoseSink sink) { serverposes_sink = sink; }

/*
Server_PosePass: for each player other than the server's own, the others
in play go out in a near list (relevant ones, at the update interval) and a
far list (the rest, at the idle interval); when both are due the near list
holds everybody and counts as the far update too. While the server's outgoing rate is over its budget no near
update leaves, and the whole list goes out at the idle interval instead.
*/
void Server_PosePass(uint32_t now) {
    PosePassScratch* s = &serverposes_scratch;
    const int congested = NetManager_IsOutboundCongested();
    Bandwidth_CountPosePass(congested);
    const NetworkConfig* config = NetworkConfig_Get();
    const float nearDistance = float(config->nearDistance) * SERVERPOSES_WORLD_UNITS_PER_METRE;
    const float farDistance = float(config->farDistance) * SERVERPOSES_WORLD_UNITS_PER_METRE;

    int32_t count = 0;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr && count <= SERVERPOSES_MAX_ENTRIES;
         c = NetManager_NextClient(c)) {
        s->clients[count] = c;
        s->built[count] = false;
        count++;
    }
    bool inPlay[SERVERPOSES_MAX_ENTRIES + 1];
    for (int32_t i = 0; i < count; i++) inPlay[i] = ServerPoses_InPlay(s->clients[i]);

    for (int32_t r = 0; r < count; r++) {
        NetworkClient* receiver = s->clients[r];
        if (receiver->id == 0) continue;
        const int32_t t = int32_t(now);
        bool nearDue = receiver->lastNearUpdate == -1 ||
                       Since(now, uint32_t(receiver->lastNearUpdate)) > NetworkClient_GetUpdateInterval(&receiver->header);
        const bool farDue = receiver->lastFarUpdate == -1 ||
                            Since(now, uint32_t(receiver->lastFarUpdate)) >
                                NetworkClient_GetIdleUpdateInterval(&receiver->header);
        if (congested) {
            if (nearDue) receiver->lastNearUpdate = t;
            nearDue = false;
        }
        const bool full = farDue && (nearDue || congested);
        if (!nearDue && !farDue) continue;

        int32_t nearCount = 0, farCount = 0;
        for (int32_t o = 0; o < count; o++) {
            if (o == r || !inPlay[o]) continue;
            if (full) {
                s->nearList[nearCount++] = *ServerPoses_Entry(s, o);
                continue;
            }
            const int relevant =
                NetworkClient_IsRelevant(&s->clients[o]->header, &receiver->header, nearDistance, farDistance);
            if (relevant && nearDue) {
                s->nearList[nearCount++] = *ServerPoses_Entry(s, o);
            } else if (!relevant && farDue) {
                s->farList[farCount++] = *ServerPoses_Entry(s, o);
            }
        }
        if (congested) {
            if (full) {
                ServerPoses_Send(receiver, s->nearList, nearCount, s);
                receiver->lastFarUpdate = t;
            }
            continue;
        }
        if (nearDue) {
            ServerPoses_Send(receiver, s->nearList, nearCount, s);
            receiver->lastNearUpdate = t;
            // A full list holds the far players too: it is their update, or
            // with near updates due on every pass every pass would be full.
            if (full) receiver->lastFarUpdate = t;
        }
        if (farDue && !full) {
            ServerPoses_Send(receiver, s->farList, farCount, s);
            receiver->lastFarUpdate = t;
        }
    }
    serverposes_lastPass = now;
}

void Server_GetPosePassCounts(int32_t* congested, int32_t* clear) { Bandwidth_GetChokeCounters(congested, clear); }

// --- Connection checks ----------------------------------------------------------------------

void Server_SendDestroyPlayer(NetworkClient* client, int32_t reason) {
    if (client == nullptr) return;
    NetDestroyPlayerMessage m{};
    m.netTime = NetManager_GetNetTime();
    m.clientId = client->id;
    m.reason = uint8_t(reason);
    uint8_t message[NETMESSAGE_PREFIX_BYTES + NETMSG_DEPL_BYTES] = {};
    Byte_WriteU32LE(message, 0);
    Byte_WriteU32LE(message + 4, uint32_t(-1));
    NetDestroyPlayer_Write(&m, message + NETMESSAGE_PREFIX_BYTES);
    // The server hands itself the DEPL as from id 0, so that its own handler
    // tells everybody and removes the player in order with what it holds.
    NetManager_ReceiveGameMessage(message, int32_t(sizeof(message)), 0, 1);
}

/*
Server_CheckIncomingData: a player silent for longer than the time-out is
removed, unless the server has heard nobody for half of it (then the
silence is the server's own). One player at most per call.
*/
int Server_CheckIncomingData(uint32_t now) {
    const NetManager* manager = NetManager_Get();
    if (manager == nullptr || !NetManager_IsGameStarted() ||
        Since(now, manager->gameStartTime) <= SERVERPOSES_STARTUP_MS) {
        return 0;
    }
    const int32_t timeout = NetworkConfig_Get()->timeOut;
    const int64_t limit = int64_t(timeout) * 1000;
    const int64_t serverSilence = int64_t(timeout) * 500;
    if (Since(now, NetManager_GetLastReceiveTime(-1)) >= serverSilence) return 0;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->id == 0 || Since(now, c->lastReceiveTime) <= limit) continue;
        char who[96], seconds[16], text[256];
        std::snprintf(who, sizeof(who), "[%d][%s]", c->id, c->name);
        std::snprintf(seconds, sizeof(seconds), "%d", timeout);
        ServerPoses_Format("mp/NO_INCOMING_DATA_ONSERVER", text, sizeof(text), who, seconds);
        StatusScreen_AddStatusMessage(text, 0);
        NetManager_Log("%s\r\n", text);
        Server_SendDestroyPlayer(c, NETREPL_REASON_LOST);
        return 1;
    }
    return 0;
}

int Server_IsConnectionGood(NetworkClient* client, char* reason, size_t room, uint32_t now) {
    char scratch[256];
    if (reason == nullptr || room == 0) {
        reason = scratch;
        room = sizeof(scratch);
    }
    if (client->id == 0) {
        std::snprintf(reason, room, "SERVER_ALWAYS_OK");
        return 1;
    }
    const NetworkConfig* config = NetworkConfig_Get();
    const NetworkClientStats& st = client->stats;
    const int32_t ping = st.rttHigh == 0 || st.rttHigh == NETCLOCK_EMPTY_SAMPLE_MS || st.rttHigh == -1 ? -1 : st.rttLow;
    const float loss = std::isfinite(st.lossPercent) ? st.lossPercent : 100.0f;
    const double perMilleValue = double(loss) * 10.0 + 0.5;
    const int32_t perMille = perMilleValue > 1e6 ? 1000000 : perMilleValue < -1e6 ? -1000000 : int32_t(perMilleValue);
    const int32_t idle = Since(now, NetManager_GetLastReceiveTime(client->id));
    const int32_t queue = Network_CountQueued(client->id);
    const bool badPing = ping > config->pingMax;
    const bool badLoss = perMille > config->plossMax;
    const bool badIdle = idle > config->idleMax;
    const bool badQueue = queue > config->goutMax;
    if (!badPing && !badLoss && !badIdle && !badQueue) {
        std::snprintf(reason, room, "OK");
        return 1;
    }
    NetManager_Log("Server_IsConnectionGood: Connection not good[%d]:\n", client->id);
    NetManager_Log("  IDLE : now %dms max %dms\n", idle, config->idleMax);
    NetManager_Log("  PING : now %dms max %dms\n", ping, config->pingMax);
    NetManager_Log("  PLOSS: now %d pr1000 max %d pr1000\n", perMille, config->plossMax);
    NetManager_Log("  GOUT : now %d max %d\n", queue, config->goutMax);
    if (badPing) {
        std::snprintf(reason, room, "PING: %dms>%dms", ping, config->pingMax);
    } else if (badLoss) {
        std::snprintf(reason, room, "PLOSS: %.1f%% > %.1f%%", perMille * 0.1, config->plossMax * 0.1);
    } else if (badIdle) {
        std::snprintf(reason, room, "IDLE: %dms > %dms", idle, config->idleMax);
    } else {
        std::snprintf(reason, room, "QUEUE: %d > %d", queue, config->goutMax);
    }
    return 0;
}

/*
Server_RunBadConnectCheck: after a grace time from the game's start, a
player whose connection is bad is warned and slowed to 80 % (within
200..500); still bad at the next check, it is removed.
*/
int Server_RunBadConnectCheck(uint32_t now, int32_t checkIntervalMs) {
    const NetManager* manager = NetManager_Get();
    if (manager == nullptr) return 0;
    const int64_t grace = 2 * (int64_t(NetworkConfig_Get()->timeOut) * 500 + checkIntervalMs);
    if (!NetManager_IsGameStarted()) {
        NetManager_Log("Server_RunBadConnectCheck: No strict regime: Game not started\n");
        return 0;
    }
    if (Since(now, manager->gameStartTime) < grace) return 0;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->id == 0 || Since(now, c->createTime) < grace) continue;
        char reason[256];
        if (Server_IsConnectionGood(c, reason, sizeof(reason), now)) {
            c->warningCount = 0;
            continue;
        }
        c->warningCount++;
        char text[320];
        ServerPoses_Format("mp/SERVER_WARNING", text, sizeof(text), reason, nullptr);
        NetManager_SendNotice(c->id, text);
        if (c->warningCount > 1) {
            Server_SendDestroyPlayer(c, NETREPL_REASON_LOST);
            return 1;
        }
        NetManager_Log("Server reducing bandwidth for [%d]\n", c->id);
        NetManager_ReduceClientBandwidth(c, float(SERVERPOSES_BAD_LOSS_FACTOR), SERVERPOSES_BAD_MIN, SERVERPOSES_BAD_MAX);
    }
    return 0;
}

int Server_CheckConnections(uint32_t now) {
    int removed = Server_CheckIncomingData(now);
    if (!removed) removed = Server_RunBadConnectCheck(now, SERVERPOSES_CHECK_MS);
    return removed;
}
