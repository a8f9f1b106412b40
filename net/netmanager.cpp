// The network manager task: creation and deletion, the Run handler, the
// network step, the main update and its periodic duties, the network
// interrupt and the buffering stack.
#include "net/netmanager.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/flow.h"
#include "core/flowclock.h"
#include "core/timer.h"
#include "game/gamestate.h"
#include "net/bandwidth.h"
#include "net/gameitem.h"
#include "net/limiter.h"
#include "net/localmode.h"
#include "net/mapcontrol.h"
#include "net/netadmin.h"
#include "net/netclock.h"
#include "game/radiocom.h"
#include "net/netconnect.h"
#include "net/netlog.h"
#include "net/netmessage.h"
#include "net/netshop.h"
#include "net/networkcommand.h"
#include "net/networkconfig.h"
#include "net/replication.h"
#include "net/server.h"
#include "net/session.h"
#include "net/slotselector.h"
#include "net/spybrowser.h"
#include "net/teammanager.h"
#include "script/debugconsole.h"
#include "script/telnet.h"

namespace {

uint16_t netmanager_type = QTASK_TYPE_UNDEFINED;
// The local client's connection record and the server flag.
int32_t netmanager_connectionState = NETMANAGER_CONNECTION_NONE;
int32_t netmanager_timeDead = 0;
int32_t netmanager_spawnWait = NETMANAGER_SPAWN_WAIT_GRANTED;
int32_t netmanager_isServer = 0;
NetManager* netmanager_current;
// Pushes refused beyond the stack's depth: the pops that pair with them
// come off this count first, so the stack stays balanced.
int32_t netmanager_overflowPushes;
// The flow step whose statistics the client last sent.
int netmanager_lastStatsStep = -1;

constexpr int32_t NETMANAGER_FIRST_SLOTS = 10;
constexpr uint32_t NETMANAGER_TEN_SECONDS = 10000;
constexpr uint32_t NETMANAGER_TWENTYFIVE_SECONDS = 25000;
constexpr int32_t NETMANAGER_TRAFFIC_START_MS = 20000;     // traffic control once the game has run this long
constexpr uint32_t NETMANAGER_THIRTY_SECONDS = 30000;
constexpr uint32_t NETMANAGER_SAMPLE_MS = 33;  // more than 33.33 ms: 30 samples a second
constexpr uint32_t NETMANAGER_ID_RECLAIM_MS = 180000;

// Since `earlier`, in ms (times compared by signed difference).
int32_t NetManager_Since(uint32_t now, uint32_t earlier) { return Timer_Diff(now, earlier); }

// Creates a child of a type that exists (a type not registered in this start-up is skipped).
void NetManager_CreateChild(uint16_t type, QTask* parent, void* data) {
    if (type < QTASK_MAX_TYPES && TaskType_IsDefined(type)) {
        Task_Create(type, parent, data);
    }
}

void NetManager_LogStatisticsLine(const char* text) { NetManager_Log("%s", text); }

/*
NetManager_CountTrafficHook: every message sent or received is counted into
the log module's SEND or RECEIVE period by its code; a send's log line goes
to the "NetworkInfo Send Log" channel.
*/
void NetManager_CountTrafficHook(int direction, uint32_t code, int32_t bytes, const char* logLine) {
    NetManager_CountMessage(direction != 0 ? NetManager_GetSendStats() : NetManager_GetReceiveStats(),
                            static_cast<int32_t>(code), bytes);
    const int32_t channel = NetworkInfo_GetSendChannel();
    if (direction != 0 && logLine != nullptr && channel != 0 && DebugConsole_Push(channel) != 0) {
        DebugConsole_Print(logLine);
        DebugConsole_Pop();
    }
}

/*
NetManager_CreateHandler: the manager's state at rest (no connection, no
client id, an empty buffering stack that the root task pushes 0 onto), the
receive buffer of 10 slots, and the children that live as long as it.
*/
void NetManager_CreateHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(netmanager_type, QTASK_EVENT_CREATE, task, data);
    NetManager* manager = reinterpret_cast<NetManager*>(task);
    std::memset(reinterpret_cast<uint8_t*>(manager) + sizeof(QTask), 0, sizeof(NetManager) - sizeof(QTask));
    netmanager_current = manager;
    netmanager_overflowPushes = 0;
    manager->inInterrupt = 0;
    NetManager_LogVersion();
    Network_StartSockLib();

    manager->slots = static_cast<NetReceiveSlot*>(std::calloc(NETMANAGER_FIRST_SLOTS, sizeof(NetReceiveSlot)));
    manager->slotCapacity = manager->slots != nullptr ? NETMANAGER_FIRST_SLOTS : 0;
    manager->localClientID = -1;
    manager->spectatedClientID = -1;
    manager->bufferingDepth = -1;
    manager->multiplayer = Game_IsMultiplayer();
    manager->lastReceiveTime = Flow_GetTime();
    manager->gameStartTime = 0;
    NetManager_ResetTiming();
    NetManager_InitStats();
    NetManager_SetTrafficHook(NetManager_CountTrafficHook);

    NetManager_CreateChild(MapControl_Type, task, data);
    Network_ResetStatistics();
    NetManager_CreateChild(NetworkGameItem_Type, task, data);
    NetManager_CreateChild(RadioCom_Type, task, data);
    NetManager_CreateChild(Netshop_Type, task, data);
    NetManager_CreateChild(TeamManager_Type, task, data);
    NetManager_CreateChild(SpyBrowser_Type, task, data);
    // Interpolated frames refresh the spawn view (the draw-interpolate handler).
    QTaskList* drawList = Flow_GetDrawList();
    if (drawList != nullptr && !QTaskList_Find(drawList, task, nullptr)) QTaskList_Add(drawList, task);
    // A network game's telnet administration port: the daemon starts its
    // server only when the game folder holds telnetd.cfg.
    if (manager->multiplayer) NetManager_CreateChild(TelnetDaemon_GetTypeID(), task, data);
}

// Closes what is still open and releases the held messages.
void NetManager_DeleteHandler(QTask* task, void* data) {
    NetManager* manager = reinterpret_cast<NetManager*>(task);
    if (manager->serverConnection != nullptr || manager->clientConnection != nullptr) {
        NetManager_CloseConnection();
    }
    NetMessage_ClearSequences();
    NetManager_SetTrafficHook(nullptr);
    std::free(manager->slots);
    manager->slots = nullptr;
    manager->slotCapacity = manager->slotCount = manager->slotFirst = 0;
    NetManager_Log("Winsock closed and cleaned up\n");
    if (QTaskList* drawList = Flow_GetDrawList()) QTaskList_RemoveIfPresent(drawList, task);
    if (netmanager_current == manager) {
        netmanager_current = nullptr;
    }
    TaskType_CallBaseHandler(netmanager_type, QTASK_EVENT_DELETE, task, data);
}

/*
NetManager_RunHandler: one network step each turn of the frame loop; when
nothing is loading and 16 ms have passed, the main update and a second step.
*/
void NetManager_RunHandler(QTask* task, void*) {
    NetManager* manager = reinterpret_cast<NetManager*>(task);
    // The browser searches in single player too.
    SpyBrowser_Think(SpyBrowser_Get());
    if (!manager->multiplayer) {
        return;
    }
    manager->inInterrupt = 0;
    NetManager_NetworkStep("RunHandler I");
    if (netmanager_current != manager || NetManager_IsBuffering()) {
        return;
    }
    const uint32_t now = Flow_GetTime();
    if (!manager->hasMainUpdate || NetManager_Since(now, manager->lastMainUpdate) >= NETMANAGER_MAIN_UPDATE_MS) {
        manager->lastMainUpdate = now;
        manager->hasMainUpdate = 1;
        NetManager_MainUpdate();
        if (netmanager_current != manager) {
            return;
        }
        manager->inInterrupt = 0;
        NetManager_NetworkStep("RunHandler II");
    }
}

/*
NetManager_DrawInterpolateHandler: a frame drawn between two steps looks from
the chosen spawn area with the mouse read for that frame, so that the spawn
view turns as smoothly as the frames come.
*/
void NetManager_DrawInterpolateHandler(QTask*, void*) {
    if (NetManager_GetLocalMode() == NETMANAGER_MODE_SPAWN) NetManager_UpdateSpawnView();
}

// The server poll: receive and dispatch every waiting datagram.
void NetManager_ServerPoll(NetManager* manager, const char* name) {
    const int packets = Network_RunServer(manager->serverConnection);
    // A flood makes every step's input high: one line a second at most, with the steps it stands for.
    static uint32_t lastHighInput;
    static bool highInputLogged;
    static int32_t highInputHeld;
    if (packets > NETMANAGER_HIGH_INPUT) {
        const uint32_t now = Timer_GetTime();
        if (!highInputLogged || NetManager_Since(now, lastHighInput) >= 1000) {
            if (highInputHeld > 0) {
                NetManager_Log("High input: %d packets (%d more like this suppressed)\n", packets, highInputHeld);
            } else {
                NetManager_Log("High input: %d packets\n", packets);
            }
            lastHighInput = now;
            highInputLogged = true;
            highInputHeld = 0;
        } else {
            highInputHeld++;
        }
    }
    if (netmanager_current == manager && NetManager_IsGameStarted()) {
        NetManager_BroadcastTeamScoreWhenDue(Flow_GetTime());
    }
    // The players' poses go out on every step that neither loads nor interrupts a slow phase.
    if (netmanager_current == manager && !NetManager_IsBuffering() && !manager->inInterrupt) {
        if (NetworkServer* server = NetworkServer_Get()) Server_SendPoseUpdates(server);
    }
    (void)name;
}

// The 10-second duties: the announce window, and on a server the reclaim of
// ids that no player holds and that the transport has known for 3 minutes.
void NetManager_TenSecondDuties(NetManager* manager, uint32_t now) {
    manager->announceCount = 0;
    NetManager_ResetAnnounceCounter();
    if (manager->serverConnection == nullptr || manager->localClientID != 0) {
        return;
    }
    NetManager_CheckIdleClients(now);
    NetManager_CapBandwidths(NetworkConfig_Get()->bandwidth);
    for (int32_t id = 1; id <= NETMANAGER_MAX_CLIENT_ID; id++) {
        if (NetManager_GetClient(id) == nullptr &&
            Network_IsItemIDExisitingAndIsCreatedBefore(id, now - NETMANAGER_ID_RECLAIM_MS)) {
            Network_RemoveIDItem(id);
            Server_PushFreeNID(id);
        }
    }
}

/*
NetManager_FreeUnconfirmedIds: an id given to a connect request on which no
player has been announced (CRPL) within LIMITER_UNCONFIRMED_MS is freed, so
that handshakes alone cannot hold a server's slots. A real client announces
its player as soon as its connect is answered. Checked once a second.
*/
void NetManager_FreeUnconfirmedIds(uint32_t now) {
    static uint32_t lastCheck;
    if (NetManager_Since(now, lastCheck) < 1000 && NetManager_Since(now, lastCheck) >= 0) {
        return;
    }
    lastCheck = now;
    for (int32_t id = 1; id <= NETMANAGER_MAX_CLIENT_ID; id++) {
        const NetworkIDItem* item = Network_FindIDItem(id);
        if (item == nullptr || NetManager_GetClient(id) != nullptr ||
            NetManager_Since(now, item->created) < int32_t(LIMITER_UNCONFIRMED_MS)) {
            continue;
        }
        char text[32];
        Network_GetAddressText(id, int32_t(sizeof(text)), text);
        NetManager_Log("Network: id [%d] of %s freed, no player announced within %u s\n", id, text,
                       unsigned(LIMITER_UNCONFIRMED_MS / 1000));
        Network_RemoveIDItem(id);
        Network_FreeQueuesTo(id);
        Server_PushFreeNID(id);
    }
}

}  // namespace

uint16_t NetManager_Type = QTASK_TYPE_UNDEFINED;

// --- Registration -------------------------------------------------------------------------

/*
NetManager_Register: the "NetManager" type with its handlers, and the game
messages' events and codes. The records kept beside the manager restart with it.
*/
void NetManager_Register() {
    netmanager_type = TaskType_Create(0, int32_t(sizeof(NetManager)), "NetManager", QTask_GetTypeID());
    NetManager_Type = netmanager_type;
    Limiter_InstallTelnetGuard();
    TaskType_SetHandler(netmanager_type, QTASK_EVENT_CREATE, NetManager_CreateHandler);
    TaskType_SetHandlerNoArg(netmanager_type, QTASK_EVENT_RUN, NetManager_RunHandler);
    TaskType_SetHandlerNoArg(netmanager_type, QTASK_EVENT_DELETE, NetManager_DeleteHandler);
    if (Flow_GetDrawInterpolateEvent() != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandlerNoArg(netmanager_type, Flow_GetDrawInterpolateEvent(), NetManager_DrawInterpolateHandler);
    }
    NetMessage_RegisterCodes(netmanager_type);
    NetReplication_RegisterHandlers(netmanager_type);
    if (NetManager_GetGameMessageEvent(NETWORKCOMMAND_CODE) != NETMESSAGE_NO_EVENT) {
        TaskType_SetHandler(netmanager_type, NetManager_GetGameMessageEvent(NETWORKCOMMAND_CODE),
                            NetworkCommand_MessageHandler);
    }
    NetLog_RegisterCommands();
    Bandwidth_RegisterCommands();
    NetAdmin_RegisterCommands();
    LocalMode_RegisterScript();
    NetManager_ResetPendingRecords();
}

void NetManager_Unregister() {
    NetLog_UnregisterCommands();
    Bandwidth_UnregisterCommands();
    NetAdmin_UnregisterCommands();
    LocalMode_UnregisterScript();
    NetMessage_UnregisterCodes();
    NetManager_ResetPendingRecords();
    TaskType_DeleteAndClear(&netmanager_type);
    NetManager_Type = netmanager_type;
    netmanager_current = nullptr;
}

uint16_t NetManager_GetTypeID() { return netmanager_type; }

void NetManager_ClearGameRunning(QTask*) {}

void NetManager_ResetPendingRecords() {
    NetClock_ResetClientState();
    netmanager_isServer = 0;
    LocalMode_Reset();
    SlotSelector_Deselect();
    netmanager_connectionState = NETMANAGER_CONNECTION_NONE;
    netmanager_timeDead = 0;
    netmanager_spawnWait = NETMANAGER_SPAWN_WAIT_GRANTED;
    NetManager_ResetSession();
    Bandwidth_Reset();
}

int NetManager_IsServer() { return netmanager_isServer; }
void NetManager_SetServer(int flag) { netmanager_isServer = flag != 0; }

// --- The local client's connection record (the waiting state's reads) ---------------------
int32_t NetManager_GetConnectionState() { return netmanager_connectionState; }
void NetManager_SetConnectionState(int32_t state) { netmanager_connectionState = state; }
bool NetManager_IsConnectionIdle() {
    return netmanager_connectionState == NETMANAGER_CONNECTION_NONE ||
           netmanager_connectionState == NETMANAGER_CONNECTION_IDLE;
}
int32_t NetManager_GetTimeDead() { return netmanager_timeDead; }
void NetManager_SetTimeDead(int32_t steps) { netmanager_timeDead = steps; }
int32_t NetManager_GetSpawnWait() { return netmanager_spawnWait; }
void NetManager_SetSpawnWait(int32_t value) { netmanager_spawnWait = value; }

NetManager* NetManager_Get() { return netmanager_current; }

// --- Running ------------------------------------------------------------------------------

/*
NetManager_NetworkStep: at most once a millisecond. Late steps are logged
(1000 ms while loading, 200 ms otherwise) and gaps above 20 ms enter the
late-run ring; then the role's connection is polled and the held messages
and send queues drained.
*/
int NetManager_NetworkStep(const char* name) {
    NetManager* manager = netmanager_current;
    if (manager == nullptr) {
        return 0;
    }
    const uint32_t now = Flow_GetTime();
    if (manager->hasNetworkStep && now == manager->lastNetworkStep) {
        return 0;
    }
    if (manager->hasNetworkStep) {
        const int32_t gap = NetManager_Since(now, manager->lastNetworkStep);
        if (NetManager_IsBuffering()) {
            if (gap > NETMANAGER_LATE_LOADING_MS) {
                NetManager_Log("Late network (> %dms): %dms\n", NETMANAGER_LATE_LOADING_MS, gap);
            }
        } else if (gap > NETMANAGER_LATE_RUNNING_MS) {
            NetManager_Log("Late network(> %dms): %dms\n", NETMANAGER_LATE_RUNNING_MS, gap);
        }
        const int32_t newest = (manager->lateIndex + NETMANAGER_LATE_RING - 1) % NETMANAGER_LATE_RING;
        const int64_t last = manager->lateRing[newest];
        if (last == -1 || NetManager_Since(now, uint32_t(last)) > NETMANAGER_LATE_GAP_MS) {
            manager->lateRing[manager->lateIndex] = now;
            manager->lateIndex = (manager->lateIndex + 1) % NETMANAGER_LATE_RING;
        }
    }
    manager->lastNetworkStep = now;
    manager->hasNetworkStep = 1;
    manager->stepCount = int32_t(uint32_t(manager->stepCount) + 1u);  // a server runs for months

    if (manager->serverConnection != nullptr) {
        NetManager_ServerPoll(manager, name);
    } else if (manager->clientConnection != nullptr) {
        Network_RunClient(manager->clientConnection);
    }
    manager = netmanager_current;
    if (manager != nullptr && (manager->serverConnection != nullptr || manager->clientConnection != nullptr)) {
        NetManager_DrainReceiveBuffer();
        Network_HandleSendQueues();
    }
    return 1;
}

/*
NetManager_MainUpdate: leaving the game first when asked; the transport's
rates, the traffic sample, the 10-, 25- and 30-second duties and the
children's Run handlers.
*/
void NetManager_MainUpdate() {
    NetManager* manager = netmanager_current;
    if (manager == nullptr) {
        return;
    }
    if (manager->quitRequest) {
        manager->quitRequest = 0;
        LeaveGame();
        NetManager_Quit();
        return;
    }
    manager->mainUpdates = int32_t(uint32_t(manager->mainUpdates) + 1u);
    const uint32_t now = Flow_GetTime();
    manager->sendRate = Network_GetSendRate(500);
    Network_GetReceiveRate(500);
    if (manager->localClientID > 0) {
        NetManager_SendPing();
    }

    if (NetManager_Since(now, manager->lastTrafficSample) > int32_t(NETMANAGER_SAMPLE_MS)) {
        std::memcpy(manager->trafficHistory[manager->trafficIndex], manager->traffic, sizeof(manager->traffic));
        manager->trafficIndex = (manager->trafficIndex + 1) % NETMANAGER_TRAFFIC_HISTORY;
        std::memset(manager->traffic, 0, sizeof(manager->traffic));
        manager->lastTrafficSample = now;
    }
    if (manager->serverConnection != nullptr && manager->localClientID == 0) {
        NetManager_FreeUnconfirmedIds(Timer_GetTime());
    }
    Limiter_Run(Timer_GetTime());
    if (NetManager_Since(now, manager->last10s) > int32_t(NETMANAGER_TEN_SECONDS)) {
        manager->last10s = now;
        NetManager_TenSecondDuties(manager, now);
    }
    if (NetManager_Since(now, manager->last30s) > int32_t(NETMANAGER_THIRTY_SECONDS)) {
        manager->last30s = now;
        NetManager_LogPlayers();
    }
    if (NetManager_Since(now, manager->last25s) > int32_t(NETMANAGER_TWENTYFIVE_SECONDS)) {
        if (NetManager_IsGameStarted() && NetManager_Since(now, manager->gameStartTime) > NETMANAGER_TRAFFIC_START_MS) {
            TrafficControl();
        }
        Network_PrintStatistics(NetManager_LogStatisticsLine);
        manager->last25s = now;
        Network_ResetStatistics();
    }
    // The "NetworkInfo" channel is cleared and rebuilt each update; the periods that are due close.
    NetManager_WriteStatusPage();
    NetManager_ApplyLocalSettings();
    Task_SendEventToChildren(&manager->header, QTASK_EVENT_RUN, nullptr);
    if (netmanager_current == manager) {
        NetManager_RunClientCheck(now);
    }
    if (netmanager_current != manager) {
        return;
    }
    if (manager->localClientID == 0) {
        NetManager_SendServerStats();
    } else if (manager->localClientID > 0 && Flow_GetStepCount() % 60 == 0 &&
               Flow_GetStepCount() != netmanager_lastStatsStep) {
        netmanager_lastStatsStep = Flow_GetStepCount();  // once per such step, however many updates it holds
        NetManager_SendClientStats();
    }
}

void NetManager_RunNetworkInterrupt() {
    NetManager* manager = netmanager_current;
    if (manager == nullptr || !manager->multiplayer || NetManager_IsBuffering()) {
        return;
    }
    NetManager_PushInterruptState(&manager->header, 1);
    manager->inInterrupt = 1;
    NetManager_NetworkStep("NetManager_RunNetworkInterrupt");
    if (netmanager_current == manager) {
        manager->inInterrupt = 0;
        NetManager_PopInterruptState(&manager->header);
    }
}

// Steps without the main update for a while, as waits for the server do.
void BlockRunNetwork(float seconds, float sleepSeconds) {
    const uint32_t start = Flow_GetTime();
    const int32_t total = int32_t(seconds * 1000.0f);
    const uint32_t sleep = sleepSeconds > 0.0f ? uint32_t(sleepSeconds * 1000.0f) : 0;
    while (netmanager_current != nullptr && NetManager_Since(Flow_GetTime(), start) < total) {
        netmanager_current->inInterrupt = 0;
        NetManager_NetworkStep("BlockRunNetwork");
        Flow_Sleep(sleep);
    }
}

// --- Buffering stack -------------------------------------------------------------------------

void NetManager_PushInterruptState(QTask* task, int state) {
    NetManager* manager = task != nullptr ? reinterpret_cast<NetManager*>(task) : netmanager_current;
    if (manager == nullptr) {
        return;
    }
    if (manager->bufferingDepth + 1 >= NETMANAGER_BUFFER_DEPTH) {
        netmanager_overflowPushes++;
        NetManager_Log("NetManager_PushInterruptState: stack full (%d entries), push of %d ignored\n",
                       NETMANAGER_BUFFER_DEPTH, state);
        return;
    }
    manager->bufferingStack[++manager->bufferingDepth] = int8_t(state != 0);
}

void NetManager_PopInterruptState(QTask* task) {
    NetManager* manager = task != nullptr ? reinterpret_cast<NetManager*>(task) : netmanager_current;
    if (manager == nullptr) {
        return;
    }
    if (netmanager_overflowPushes > 0) {
        netmanager_overflowPushes--;
        return;
    }
    if (manager->bufferingDepth < 0) {
        NetManager_Log("NetManager_PopInterruptState: stack empty, pop ignored\n");
        return;
    }
    manager->bufferingDepth--;
}

int NetManager_IsBuffering() {
    const NetManager* manager = netmanager_current;
    return manager != nullptr && manager->bufferingDepth >= 0 && manager->bufferingStack[manager->bufferingDepth] != 0;
}

int32_t NetManager_GetBufferingDepth() { return netmanager_current != nullptr ? netmanager_current->bufferingDepth : -1; }

// --- Timing -------------------------------------------------------------------------------

void NetManager_ResetTiming() {
    NetManager* manager = netmanager_current;
    if (manager == nullptr) {
        return;
    }
    manager->hasMainUpdate = 0;
    manager->hasNetworkStep = 0;
    for (int64_t& entry : manager->lateRing) {
        entry = -1;
    }
    manager->lateIndex = 0;
}

// The newest and the oldest of the 30 late runs, 29 gaps apart.
float NetManager_GetLateRunAverage() {
    const NetManager* manager = netmanager_current;
    if (manager == nullptr) {
        return -1.0f;
    }
    const int32_t i = manager->lateIndex;
    const int64_t newest = manager->lateRing[(i + NETMANAGER_LATE_RING - 1) % NETMANAGER_LATE_RING];
    const int64_t oldest = manager->lateRing[i];
    if (newest == -1 || oldest == -1) {
        return -1.0f;
    }
    return float(NetManager_Since(uint32_t(newest), uint32_t(oldest))) / float(NETMANAGER_LATE_RING - 1);
}

void NetManager_LogVersion() {
    std::time_t now = std::time(nullptr);
    std::tm gmt{};
    gmtime_r(&now, &gmt);
    char date[32];
    std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M:%S", &gmt);
    NetManager_Log("VARNEX2 v.%s GMT %s\n", "0.0", date);
}

// --- State ---------------------------------------------------------------------------------

int NetManager_GetLocalClientID(QTask* task) {
    const NetManager* manager = task != nullptr ? reinterpret_cast<NetManager*>(task) : netmanager_current;
    return manager != nullptr ? manager->localClientID : -1;
}

void NetManager_SetLocalClientID(int32_t id) {
    if (netmanager_current != nullptr) {
        netmanager_current->localClientID = id;
    }
}

int32_t NetManager_GetSpectatedClientID() {
    return netmanager_current != nullptr ? netmanager_current->spectatedClientID : -1;
}

void NetManager_SetConnections(NetworkContext* server, NetworkContext* client) {
    if (netmanager_current != nullptr) {
        netmanager_current->serverConnection = server;
        netmanager_current->clientConnection = client;
    }
}

int NetManager_HasConnection(QTask* task) {
    const NetManager* manager = task != nullptr ? reinterpret_cast<NetManager*>(task) : netmanager_current;
    return manager != nullptr && (manager->serverConnection != nullptr || manager->clientConnection != nullptr);
}

void NetManager_SetMultiplayer(int flag) {
    if (netmanager_current != nullptr) {
        netmanager_current->multiplayer = flag != 0;
    }
}

int NetManager_IsMultiplayer() { return netmanager_current != nullptr && netmanager_current->multiplayer; }

void NetManager_RequestQuit() {
    if (netmanager_current != nullptr) {
        netmanager_current->quitRequest = 1;
    }
}

void NetManager_CountTraffic(int32_t counter, int32_t amount) {
    if (netmanager_current != nullptr && counter >= 0 && counter < NETMANAGER_TRAFFIC_COUNTERS) {
        // Counters wrap like the 32-bit counts they are (a peer's bytes over a long game).
        int32_t& value = netmanager_current->traffic[counter];
        value = int32_t(uint32_t(value) + uint32_t(amount));
    }
}
