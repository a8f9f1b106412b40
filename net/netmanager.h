// The network manager: the one task of type "NetManager" under the root task.
// It runs the network step (at most once a millisecond), the main update
// (at most every 16 ms, never while loading) with its 10-, 25- and
// 30-second duties, the network interrupt between slow phases, and keeps the
// buffering stack that decides whether received game messages are dispatched
// or held.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "net/network.h"
#include "net/netmessage.h"

// Limits, with their reasons.
constexpr int32_t NETMANAGER_BUFFER_DEPTH = 10;        // nesting of loads and interrupts
constexpr int32_t NETMANAGER_LATE_RING = 30;           // late runs averaged
constexpr int32_t NETMANAGER_LATE_GAP_MS = 20;         // a gap above this is a late run
constexpr int32_t NETMANAGER_MAIN_UPDATE_MS = 16;      // main update at most this often
constexpr int32_t NETMANAGER_LATE_LOADING_MS = 1000;   // late-step log threshold while loading
constexpr int32_t NETMANAGER_LATE_RUNNING_MS = 200;    // and otherwise
constexpr int32_t NETMANAGER_TRAFFIC_COUNTERS = 18;
constexpr int32_t NETMANAGER_TRAFFIC_HISTORY = 256;
constexpr int32_t NETMANAGER_MAX_CLIENT_ID = 34;
constexpr int32_t NETMANAGER_HIGH_INPUT = 60;          // packets in one server poll worth a log line

// The per-step traffic counters (sampled into the history at most 30 times a second).
enum NetTrafficCounter : int32_t {
    NETTRAFFIC_MESSAGES_SENT = 0,
    NETTRAFFIC_BYTES_SENT = 1,
    NETTRAFFIC_MESSAGES_RECEIVED = 2,
    NETTRAFFIC_BYTES_RECEIVED = 3,
    NETTRAFFIC_LOST = 4,
    NETTRAFFIC_DUPLICATES = 5,
    NETTRAFFIC_OUT_OF_ORDER = 6,
    NETTRAFFIC_DROPPED = 7,     // refused by the identity, code or length checks
    NETTRAFFIC_HELD = 8,        // held while loading
    NETTRAFFIC_DISCARDED = 9,   // unguaranteed, dropped while loading
    NETTRAFFIC_UNKNOWN = 10,    // unbound codes
};

// A held message: its length (prefix, code and body) and bytes.
struct NetReceiveSlot {
    int32_t length;
    uint8_t bytes[NETMESSAGE_MAX_BYTES];
};

// The instance record of the network manager.
struct NetManager {
    QTask header;
    NetworkContext* serverConnection;  // null unless this machine is a server
    NetworkContext* clientConnection;  // null unless this machine is a client
    int32_t localClientID;             // -1 none, 0 server
    int32_t spectatedClientID;
    int32_t multiplayer;               // the network runs only when set
    int32_t gameStarted;
    int32_t quitRequest;
    int32_t inInterrupt;
    uint32_t lastReceiveTime;
    // Timing: valid flags beside the 32-bit times (-1 in the ring: no entry).
    uint32_t lastMainUpdate;
    uint32_t lastNetworkStep;
    int32_t hasMainUpdate;
    int32_t hasNetworkStep;
    int64_t lateRing[NETMANAGER_LATE_RING];
    int32_t lateIndex;
    uint32_t last10s, last25s, last30s, lastClientCheck, lastTrafficSample, gameStartTime;
    int32_t announceCount;
    float sendRate;
    // Traffic.
    int32_t traffic[NETMANAGER_TRAFFIC_COUNTERS];
    int32_t trafficHistory[NETMANAGER_TRAFFIC_HISTORY][NETMANAGER_TRAFFIC_COUNTERS];
    int32_t trafficIndex;
    // Buffering stack: the top says whether arriving messages are held.
    int8_t bufferingStack[NETMANAGER_BUFFER_DEPTH];
    int32_t bufferingDepth;  // index of the top, -1 empty
    // Receive buffer: held messages in arrival order (first .. first+count-1).
    NetReceiveSlot* slots;
    int32_t slotCapacity;
    int32_t slotFirst;
    int32_t slotCount;
    int32_t stepCount;       // network steps run (for tests and the status page)
    int32_t mainUpdates;     // main updates run
};

// --- Registration -------------------------------------------------------------------------
// The "NetManager" type while registered (QTASK_TYPE_UNDEFINED otherwise).
extern uint16_t NetManager_Type;
void NetManager_Register();
void NetManager_Unregister();
uint16_t NetManager_GetTypeID();

// The one network manager (NULL when none exists).
NetManager* NetManager_Get();

// --- Running ------------------------------------------------------------------------------
// One network step named for its log lines; returns 1 when it ran, 0 when a
// step already ran this millisecond (or there is no manager).
int NetManager_NetworkStep(const char* name);
void NetManager_MainUpdate();
// One network step between slow phases, only in multiplayer with the
// buffering top 0; messages that arrive then are held, the pose-type ones
// handled at once.
void NetManager_RunNetworkInterrupt();
// Runs network steps (no main update) for `seconds`, sleeping between them.
void BlockRunNetwork(float seconds, float sleepSeconds);

// --- Buffering stack -------------------------------------------------------------------------
// A push beyond NETMANAGER_BUFFER_DEPTH or a pop of an empty stack is refused
// with a log line. manager NULL: the one manager.
void NetManager_PushInterruptState(QTask* manager, int state);
void NetManager_PopInterruptState(QTask* manager);
// 1 while the top of the buffering stack is non-zero.
int NetManager_IsBuffering();
int32_t NetManager_GetBufferingDepth();

// --- Timing -------------------------------------------------------------------------------
void NetManager_ResetTiming();
// The average gap of the last 30 late runs in ms, -1 until 30 are recorded.
float NetManager_GetLateRunAverage();
void NetManager_LogVersion();

// --- State ---------------------------------------------------------------------------------
int NetManager_GetLocalClientID(QTask* manager);
void NetManager_SetLocalClientID(int32_t id);
int32_t NetManager_GetSpectatedClientID();
// The transport contexts of this machine's role (the session start sets them).
void NetManager_SetConnections(NetworkContext* server, NetworkContext* client);
int NetManager_HasConnection(QTask* manager);
void NetManager_SetMultiplayer(int flag);
int NetManager_IsMultiplayer();
// The next main update leaves the game first.
void NetManager_RequestQuit();
// Adds to a per-step traffic counter.
void NetManager_CountTraffic(int32_t counter, int32_t amount);
// The flow's end of a running game: the manager keeps nothing to clear.
void NetManager_ClearGameRunning(QTask* manager);
// Forgets the records kept beside the manager (the client clock, the server
// flag, the local mode, the slot selection, the connection record, the
// session and the bandwidth counters): the registration and removal call it.
void NetManager_ResetPendingRecords();

// 1 on the server of a network game (also a listen server).
int NetManager_IsServer();
void NetManager_SetServer(int flag);

// --- The local client's connection record ----------------------------------------------------
// As the waiting state reads it: its state (NETMANAGER_CONNECTION_IDLE when
// idle; NETMANAGER_CONNECTION_NONE when there is no record, which counts as
// idle), the steps the client has been dead, and the spawn wait value of the
// multiplayer game.
// Nothing counts the spawn wait down, so it starts granted: at 0 a player
// waiting in the spawn choice would be sent to spectate at its next step and
// could never pick a spawn area; AlternateFire still leaves the choice.
constexpr int32_t NETMANAGER_SPAWN_WAIT_GRANTED = 1;
constexpr int32_t NETMANAGER_CONNECTION_NONE = -1;
constexpr int32_t NETMANAGER_CONNECTION_IDLE = 10;
int32_t NetManager_GetConnectionState();
void NetManager_SetConnectionState(int32_t state);
bool NetManager_IsConnectionIdle();
int32_t NetManager_GetTimeDead();
void NetManager_SetTimeDead(int32_t steps);
int32_t NetManager_GetSpawnWait();
void NetManager_SetSpawnWait(int32_t value);
