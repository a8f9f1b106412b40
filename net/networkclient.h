// The connected player: one task of type "NetworkClient" per player of a
// multiplayer game, a child of the network manager on every machine (the
// local player's own included; on a listen server the local player is id 0).
// It keeps the player's identity, team, names, money, score counters and
// connection statistics, owns the player's human (the local HumanPlayer, a
// HumanRemote for everybody else), holds the pose codec (update intervals by
// bandwidth, relevance, pose entries and their quantisation statistics) and
// answers the game messages that concern its own player.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "net/netlog.h"

struct HumanPlayerNetPose;

// Limits, with their reasons.
constexpr int32_t NETWORKCLIENT_WEAPON_SLOTS = 13;     // the weapon handler's slots as CRPL carries them
constexpr int32_t NETWORKCLIENT_NAME_BYTES = 64;       // player name, NUL included (CRPL, SETT)
constexpr int32_t NETWORKCLIENT_MODEL_BYTES = 16;      // model name "%s%d_1", NUL included (CRPL)
constexpr int32_t NETWORKCLIENT_BASENAME_BYTES = 32;   // a team's model base name
constexpr int32_t NETWORKCLIENT_STATS_BYTES = 72;      // the statistics block on the wire (STAT)
constexpr int32_t NETWORKCLIENT_CHAT_ROOM = 256;       // the chat line's buffer, and CHAT's text field
constexpr int32_t NETWORKCLIENT_CHAT_MAX = 191;        // characters of a chat line kept, prefix included
constexpr int32_t NETWORKCLIENT_POSE_RING = 5;         // receive times of the last poses
constexpr int32_t NETWORKCLIENT_POSE_ENTRY_BYTES = 32; // a pose entry (HNUP)
constexpr int32_t NETWORKCLIENT_POSE_PACKED_BYTES = 14;// a pose entry without its position (ZNUP)
constexpr int32_t NETWORKCLIENT_BANDWIDTH_MAX = 1000;
constexpr int32_t NETWORKCLIENT_DEFAULT_POSE_INTERVAL = 90;  // ms until five poses arrived

// Creation-data flags.
constexpr uint32_t NETWORKCLIENT_FLAG_LOCAL = 1;  // bit 0: this machine's own player

// The statistics block (72 bytes on the wire, little-endian 32-bit fields in this order).
struct NetworkClientStats {
    int32_t id;
    int32_t rttLatest;         // ms
    int32_t rttLow;
    int32_t rttMiddle;
    int32_t rttHigh;           // 3000 until samples exist
    float lossPercent;
    int32_t messagesSent;      // game messages sent to this player
    int32_t messagesReceived;  // game messages received from this player
    int32_t lost;              // gaps in the sequence numbers
    int32_t duplicates;
    int32_t outOfOrder;
    int32_t otherCount;        // a further message counter, 0
    int32_t bytesSent;
    int32_t bytesReceived;
    int32_t bandwidth;         // 0..1000
    int32_t frags;
    int32_t deaths;
    int32_t objectives;
};
void NetworkClientStats_Write(const NetworkClientStats* stats, uint8_t out[NETWORKCLIENT_STATS_BYTES]);
// False (record untouched) when fewer than 72 bytes are given.
bool NetworkClientStats_Read(const uint8_t* bytes, int32_t size, NetworkClientStats* stats);

// What the network manager creates a player from (the joining client's
// connect answer, a CRPL, the listen server's own player).
struct NetworkClientCreateData {
    int32_t id;
    uint32_t flags;                               // NETWORKCLIENT_FLAG_LOCAL
    int32_t team;                                 // 0 or 1
    char name[NETWORKCLIENT_NAME_BYTES];
    char model[NETWORKCLIENT_MODEL_BYTES];
    char teamBaseName[NETWORKCLIENT_BASENAME_BYTES];
    uint8_t dead;                                 // the human starts dead (1 for a newly joining player)
    uint8_t newPlayer;                            // announce "mp/has_joined_the_game"
    int32_t weapons[NETWORKCLIENT_WEAPON_SLOTS];  // -1 empty
    int32_t ammo[NETWORKCLIENT_WEAPON_SLOTS];
    int32_t currentWeapon;                        // -1 none
    int32_t bandwidth;                            // clamped to 0..1000 at creation
    float viewFactor;                             // tan of half the field of view; 1.0 unzoomed
};
// A new player's data: no weapons, ammo 0, current weapon -1, view factor
// tan(pi/4), dead, new-player flag set; names empty.
void NetworkClientCreateData_Init(NetworkClientCreateData* data, int32_t id, int local);

// The instance record.
struct NetworkClient {
    QTask header;
    // Identity.
    int32_t id;
    uint32_t flags;
    int32_t isIdZero;
    int32_t team;
    int32_t body;          // 0..2
    int32_t skin;
    char name[NETWORKCLIENT_NAME_BYTES];
    char model[NETWORKCLIENT_MODEL_BYTES];
    char teamBaseName[NETWORKCLIENT_BASENAME_BYTES];
    int32_t spectatedId;   // -1 none (SPEC)
    int32_t remoteAdmin;   // remote-console admin flag
    int32_t monitor;       // the server's log lines are forwarded to this player
    int32_t kickVote;      // network id this player votes to kick, -1 none
    int32_t mapVote;       // mission id this player votes for, -1 none
    // The human and the sound or effect of the last activation.
    QTaskRef* human;
    QTaskRef* activation;
    // Money and life.
    int32_t account;
    int32_t deathTime;          // network time of the last death, -1 none
    int32_t isDead;             // the player's life: from the creation data, SPWN and KILL
    int32_t spawnProtection;    // simulation steps left
    int32_t teamKill;           // the last kill was a team kill
    int32_t teamKills;
    int32_t lastSpawnCost;      // the local player's cost seen on the previous step
    // Timing (application clock unless named network time).
    uint32_t createTime;
    uint32_t lastReceiveTime;
    int32_t lastPingTime;       // network time
    int32_t clockTimes[2];
    int32_t lastSequence;       // highest sequence number seen, -1
    int32_t lastPoseTime;       // network time of the last applied pose, -1
    int32_t poseRing[NETWORKCLIENT_POSE_RING];
    int32_t poseRingIndex;
    // Pose distribution (server).
    int32_t lastNearUpdate;
    int32_t lastFarUpdate;
    float nearDistance;         // world units
    float farDistance;
    // Server bookkeeping.
    int32_t warningCount;
    int32_t lastSnapshotTime;
    int32_t lastStatTime;
    // Chat input (local player).
    int32_t chatTeam;
    int32_t chatAll;
    int32_t chatCursor;
    int32_t chatPrefixLength;
    int32_t chatBlink;
    char chatLine[NETWORKCLIENT_CHAT_ROOM];
    NetworkClientStats stats;
};

// --- Registration -------------------------------------------------------------------------
// The "NetworkClient" type while registered (QTASK_TYPE_UNDEFINED otherwise).
extern uint16_t NetworkClient_Type;
void NetworkClient_Register();
void NetworkClient_DeleteType();
uint16_t NetworkClient_GetTypeID();

// --- Creation, removal and lookups --------------------------------------------------------
// Creates a player under the network manager (`manager` NULL: the one
// manager); NULL when there is no manager, the type is missing or the id is
// outside 0..34. The caller counts the player into the session.
NetworkClient* NetworkClient_Create(QTask* manager, const NetworkClientCreateData* data);
// The record of a task of type NetworkClient, else NULL.
NetworkClient* NetworkClient_FromTask(QTask* task);
// Describes an existing player for a newcomer: id, team, bandwidth, names,
// its human's dead flag, weapons, ammo, current weapon and view factor;
// new-player flag 0, is-local 0.
void NetworkClient_FillCreateData(const NetworkClient* client, NetworkClientCreateData* data);
// Deletes the player with that id (its human with it); 0 when none.
int NetManager_RemoveClient(int32_t id);
// Deletes every player (leaving or closing a session).
void NetManager_RemoveAllClients();
// The player with that id (NULL none), as task or record.
QTask* NetManager_GetClient(int id);
NetworkClient* NetManager_FindClient(int32_t id);
int NetManager_IsClient(int32_t id);
// The local player's record (the manager's local client id), NULL none.
NetworkClient* NetManager_GetLocalClient();
// Walks the players in child order: NULL gives the first (last), the last gives NULL.
NetworkClient* NetManager_NextClient(NetworkClient* previous);
NetworkClient* NetManager_PrevClient(NetworkClient* next);
int32_t NetManager_CountClients();
// The player whose attached human is `human`; without a match a log line and NULL (-1).
NetworkClient* NetManager_GetClientByHuman(QTask* human);
int32_t NetManager_GetClientIdByHuman(QTask* human);
// The human of the player with that id, NULL none.
QTask* NetManager_GetClientHuman(int32_t id);
// Attaches `human` (NULL detaches) to the player with that id; a machine
// without that player keeps a bare record for it (tools and tests drive
// humans this way without a session).
void NetManager_SetClientHuman(int32_t id, QTask* human);
// Sets every player's spectated id that names `id` back to -1.
void NetManager_ForgetTarget(int32_t id);
// Stamps the player's death with the network time now.
void NetManager_SetDeathTime(int32_t id);

// --- The human ----------------------------------------------------------------------------
// Gives the client its human: the local HumanPlayer (made when the game has
// none), a HumanRemote for other players.
void NetworkClient_AttachHuman(NetworkClient* client);
// Every player takes its human again (after a level load: the old humans
// went with the old level); a player that has not spawned stays dead.
void NetManager_AttachClientHumans();
// Appends every player's task to a task list (a QTaskList; NULL: the status screen's scoreboard list).
void NetManager_ListClients(void* list);
QTask* NetworkClient_GetHuman(QTask* client);
int NetworkClient_GetNetworkID(QTask* client);
// Non-zero when the local player's client is another than this human's and follows it.
int NetworkClient_LocalFollows(QTask* human);
int32_t NetworkClient_GetTeamOfHuman(QTask* human);
void NetworkClient_SetTeamOfHuman(QTask* human, int32_t team);

// --- Pose codec ---------------------------------------------------------------------------
// The intervals and threshold of a bandwidth setting (any value; out of
// range is clamped first).
void NetworkClient_BandwidthIntervals(int32_t bandwidth, int32_t* updateMs, int32_t* idleMs, float* threshold);
// Clamps a bandwidth to 0..1000, logging "Bandwidth param out of range - clamped to %d".
int32_t NetworkClient_ClampBandwidth(int32_t bandwidth);
// A client's intervals; NULL: the local player's.
float NetworkClient_GetMoveThreshold(QTask* client);
int32_t NetworkClient_GetUpdateInterval(QTask* client);
int32_t NetworkClient_GetIdleUpdateInterval(QTask* client);
// The six pose statistics counters in this order.
constexpr int NETWORKCLIENT_POSE_COUNTERS = 6;
enum NetworkClientPoseCounter : int {
    NETWORKCLIENT_POSE_VELOCITY = 0,
    NETWORKCLIENT_POSE_PITCH = 1,
    NETWORKCLIENT_POSE_HEADING = 2,
    NETWORKCLIENT_POSE_PITCH_RATE = 3,
    NETWORKCLIENT_POSE_HEADING_RATE = 4,
    NETWORKCLIENT_POSE_SAMPLES = 5,
};
void NetworkClient_CountPoseErrors(int32_t counters[NETWORKCLIENT_POSE_COUNTERS], const Vec3* velocity, float pitch,
                                   float pitchRate, float heading, float headingRate);
void NetworkClient_PackPose(HumanPlayerNetPose* pose, const Vec3* velocity, float pitch, float pitchRate,
                            float heading, float headingRate);
// A pose entry's restored values: position in world units, velocity in
// units per second, pitch, pitch rate, heading and heading rate, and the
// three state bytes.
struct NetworkClientPose {
    Vec3d position;
    Vec3 velocity;
    float pitch, pitchRate, heading, headingRate;
    uint8_t moveState, actionState, inPlay;
};
void NetworkClient_UnpackPose(const uint8_t entry[NETWORKCLIENT_POSE_ENTRY_BYTES], NetworkClientPose* pose);
// Rebuilds a 32-byte entry from the 14-byte packed form and a position in hundredths.
void NetworkClient_PoseFromPacked(const uint8_t packed[NETWORKCLIENT_POSE_PACKED_BYTES], const int32_t position[3],
                                  uint8_t entry[NETWORKCLIENT_POSE_ENTRY_BYTES]);
// The client's pose entry from its human (fatal without one).
void NetworkClient_BuildPoseEntry(NetworkClient* client, uint8_t entry[NETWORKCLIENT_POSE_ENTRY_BYTES]);
// A received pose for a remote player; older than the last applied one is dropped.
void NetworkClient_ReceivePose(NetworkClient* client, int32_t receiveTime, int32_t poseTime,
                               const uint8_t entry[NETWORKCLIENT_POSE_ENTRY_BYTES]);
// (newest - oldest of the last five receive times) / 4; -1 until five arrived.
int32_t NetworkClient_GetPoseInterval(const NetworkClient* client);

// --- Relevance ----------------------------------------------------------------------------
int NetworkClient_IsRelevant(QTask* subject, QTask* viewer, float nearDistance, float farDistance);
int NetManager_IsAnyClientRelevant(float nearDistance, float farDistance);

// --- Spawn cost ---------------------------------------------------------------------------
// The cost rule on plain values: base cost, team kills, defending team,
// spawn timer in seconds, deaths so far, ms since the last death.
int32_t NetworkClient_ComputeSpawnCost(int32_t base, int32_t teamKills, int defending, int32_t timerSeconds,
                                       int32_t deaths, int32_t sinceDeathMs);
int32_t NetworkClient_GetSpawnCost(NetworkClient* client);
int NetworkClient_CanAffordSpawn(NetworkClient* client);
int NetworkClient_PaySpawn(NetworkClient* client);
void SpawnInfo(NetworkClient* client, const char* text);

// --- Chat input (local player) ------------------------------------------------------------
// Opens a line to the team (teamChat 1) or to all; a line already open starts again.
void NetworkClient_StartChatInput(NetworkClient* client, int teamChat);
// The characters typed this frame (Keyboard_PopChar), then the blinking cursor.
void NetworkClient_HandleChatInput(NetworkClient* client);
void NetworkClient_StopChatInput(NetworkClient* client);
void NetManager_StopLocalChatInput();
int NetManager_IsTypingChat();

// --- Other ---------------------------------------------------------------------------------
// Sends the player's account with a text (up to 40 characters).
void NetworkClient_SendAccount(NetworkClient* client, const char* text);
void NetworkClient_PrintStatus(NetworkClient* client);
// The connected players as the log's player table sees them.
void NetworkClient_VisitForLog(NetLogPlayerVisitor fn, void* user);
int NetworkClient_GetRemoteAdminFlag(int32_t id);
void NetworkClient_SetRemoteAdminFlag(int32_t id, int flag);
// The local player's pending pickup swap (item -1: none).
void NetworkClient_SetPendingSwap(int32_t itemId, int32_t weaponId);
int NetworkClient_GetPendingSwap(int32_t* itemId, int32_t* weaponId);
