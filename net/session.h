// Sessions and joining: the session record a server announces and a client
// copies, the session list and the server search, the checks before a client
// may join, the server's answer to a connect request, the start of a server
// or a client, the creation of the local player's record, the per-frame
// connection checks, idle-client removal, and leaving and closing.
#pragma once

#include <cstdint>

#include "net/network.h"

// --- The session record (204 bytes on the wire, little-endian) ---------------------------------
constexpr int32_t NETSESSION_INFO_BYTES = 204;
constexpr int32_t NETSESSION_NAME_SIZE = 64;
constexpr int32_t NETSESSION_VERSION_SIZE = 10;
constexpr int32_t NETSESSION_OBJECTIVES = 8;  // objective numbers 1..8
constexpr int32_t NETSESSION_MAX_SESSIONS = 64;
// The version this program announces and accepts.
constexpr const char* NETSESSION_VERSION = "0.0";
// A reply that did not carry a record of the right size gets this version.
constexpr const char* NETSESSION_NO_VERSION = "NO_VER";
// The join password field of a connect request.
constexpr int32_t NETSESSION_PASSWORD_BYTES = 16;

// Wire offsets of the record's fields.
enum NetworkSessionOffset : int32_t {
    NETSESSION_OFS_NAME = 0,
    NETSESSION_OFS_VERSION = 64,
    NETSESSION_OFS_MAPID = 76,
    NETSESSION_OFS_PASSWORD = 80,
    NETSESSION_OFS_PLAYERS = 81,
    NETSESSION_OFS_MAXPLAYERS = 82,
    NETSESSION_OFS_OBJECTIVE = 83,
    NETSESSION_OFS_SCORES = 84,
    NETSESSION_OFS_JOINING = 86,
    NETSESSION_OFS_RESULTS = 87,
    NETSESSION_OFS_TIMES = 96,
    NETSESSION_OFS_ROUND = 128,
    NETSESSION_OFS_ROUNDLIMIT = 129,
    NETSESSION_OFS_SCORELIMIT = 130,
    NETSESSION_OFS_MISSIONFIELD = 132,
    NETSESSION_OFS_MISSIONSTART = 136,
    NETSESSION_OFS_OBJTIME = 140,
    NETSESSION_OFS_MISSIONEND = 144,
    NETSESSION_OFS_WARMUP = 148,
    NETSESSION_OFS_MAPEND = 152,
    NETSESSION_OFS_TIMELIMIT = 156,
    NETSESSION_OFS_SPAWNAREA = 160,
    NETSESSION_OFS_SPAWNTIMER = 164,
    NETSESSION_OFS_SPAWNCOST = 168,
    NETSESSION_OFS_MEDIPACKSALE = 172,
    NETSESSION_OFS_TEAMDAMAGE = 173,
    NETSESSION_OFS_AUTOBALANCE = 174,
    NETSESSION_OFS_SPECMODE = 176,
    NETSESSION_OFS_SERVERTIME = 180,
    NETSESSION_OFS_AUTOKICK = 184,
    NETSESSION_OFS_BOMBREPOSTIME = 188,
    NETSESSION_OFS_FORCEFIRSTSPEC = 192,
    NETSESSION_OFS_SPAWNSAFETIMER = 196,
    NETSESSION_OFS_SNIPERRIFLES = 200,
};

// The record as the program holds it; the texts are always NUL-terminated.
struct NetworkSessionInfo {
    char serverName[NETSESSION_NAME_SIZE];
    char version[NETSESSION_VERSION_SIZE];
    int32_t mapId;
    uint8_t passwordFlag;
    uint8_t players;
    uint8_t maxPlayers;
    uint8_t currentObjective;             // 255: no game runs
    uint8_t teamScore[2];                 // 255: no game runs
    uint8_t joining;                      // hosts in the load queue
    uint8_t objectiveResult[NETSESSION_OBJECTIVES];  // 255: none
    int32_t objectiveTime[NETSESSION_OBJECTIVES];    // -1: none
    uint8_t roundNumber;
    uint8_t roundLimit;
    uint8_t teamScoreLimit;
    int32_t missionField;                 // -1: none
    int32_t missionStartTime;             // net time, -1: none
    int32_t objectiveTimeSetting;         // objtime
    int32_t missionEndTime;               // net time, -1: none
    int32_t warmup;
    int32_t mapEndTime;                   // net time
    int32_t timeLimit;
    int32_t spawnAreaId;                  // -1: none
    int32_t spawnTimer;
    int32_t spawnCost;
    uint8_t medipackSale;
    uint8_t teamDamage;
    uint8_t autoBalance;
    int32_t specMode;
    int32_t serverTime;                   // application ms when filled
    int32_t autoKick;                     // seconds
    int32_t bombReposTime;
    uint8_t forceFirstSpec;
    int32_t spawnSafeTimer;
    uint8_t allowSniperRifles;
};

// Writes the 204 bytes field by field; padding bytes are zero.
void NetworkSessionInfo_Write(const NetworkSessionInfo* info, uint8_t out[NETSESSION_INFO_BYTES]);
// Reads 204 bytes field by field; the texts are cut at their last byte so
// that they end within their width. False (record untouched) below 204 bytes.
bool NetworkSessionInfo_Read(const uint8_t* bytes, int32_t size, NetworkSessionInfo* info);
// The record of a machine with no game: empty name, version "0.0", objective,
// scores and results 255, times and ids -1.
void NetworkSessionInfo_Clear(NetworkSessionInfo* info);

// --- The embedded record and the session list --------------------------------------------------
// This machine's record: on a server what it announces, on a client the copy
// of the joined server's (INIT brings it up to date).
NetworkSessionInfo* NetManager_GetSessionInfo();
// The embedded record as the transport sends it (204 bytes, refreshed by
// NetManager_UpdateServerInfo).
const uint8_t* NetManager_GetSessionInfoBytes();

struct NetworkSessionEntry {
    NetAddress address;  // the server as the reply came from it
    NetworkSessionInfo info;
};
int32_t NetManager_GetSessionCount();
const NetworkSessionEntry* NetManager_GetSession(int32_t index);
// Selected index, -1 when none (a server, or no choice yet).
int32_t NetManager_GetSelectedSession();
void NetManager_SelectSession(int32_t index);
void NetManager_ClearSessions();
// A server-info reply's payload (u16 size, then the record) as the search
// adds it to the list; a size other than 204 gives an entry of version
// "NO_VER". Returns 1 when an entry was added.
int NetManager_AddSessionReply(const NetAddress* source, const uint8_t* payload, int32_t length);

// --- Server-side decisions ---------------------------------------------------------------------
// The join password check: with a join password set, the request's whole
// 16-byte field must equal the password's first 16 bytes NUL-padded,
// compared in constant time. Without one every field passes. Never logs the
// password.
int NetManager_IsPasswordCorrect(const uint8_t field[NETSESSION_PASSWORD_BYTES]);
// The answer code to a connect request (0 granted, 1 password, 2 banned,
// 3 full, 4 wrong map, 6 socket in use, 7 already set up, 8 no answer: the
// address's player restarted its game and is removed first) with its log
// lines and the chat line of the key.
int NetManager_AnswerConnect(const NetAddress* source, const uint8_t* payload, int32_t length);
// A player whose address asked to connect again since the last call (its mark is cleared), or -1.
int32_t NetManager_TakeRestartedPlayer();

// Connection handlers given to the transport.
int NetManager_ServerConnectionHandler(void* user, int event, NetworkPacketInfo* info);
int NetManager_ClientHandler(void* user, int event, NetworkPacketInfo* info);

// --- Connection checks -------------------------------------------------------------------------
// The client's check (every 2 s from the main update): QUIT signals, no data
// from the server, a removed local client. Leaves the game when needed;
// returns 1 when it left.
int NetManager_CheckClientConnection(uint32_t now);
// The server's idle check (every 10 s): removes at most one idle player.
// Returns its id, -1 when none was removed.
int32_t NetManager_CheckIdleClients(uint32_t now);
// The no-data warnings counted so far (tests read it).
int32_t NetManager_GetNoDataWarnings();
// The last session-ending text (the formatted key) for tests, "" none.
const char* NetManager_GetLeaveText();

// Leaves a running session as the program ends (a quit signal): a client
// sends DEPL and waits for the server, a server removes every player.
void NetManager_LeaveOnExit();

// --- Joining and the session's life (the flow's join sequence calls them in order) -------------
// The session list is filled from the server at address:port (dotted IPv4);
// 1 when it answered within the time-out. Session 0 is selected.
int NetManager_FindSession(const char* address, int port, int timeoutMs);
int NetManager_IsSessionSelected();
int NetManager_IsSessionPasswordFree();
int NetManager_IsSessionVersionCompatible();
int NetManager_CheckSessionRoom();
// The selected session's version ("" none).
const char* NetManager_GetSessionVersion();
// The selected session's map id, or this server's own when none is selected.
int NetManager_GetSessionMapID();
int32_t NetManager_GetSelectedSessionMapID(int32_t index);
// The game port: the Port switch when above 0, else the configured port.
int NetManager_GetServerPort();
void NetManager_InitServerMap();
void NetManager_UpdateServerInfo();
// Players and joining hosts reach the maximum players.
int NetManager_IsServerFull();
void NetManager_SetMaxPlayers(int32_t count);
void NetManager_StartServer(int port);
void NetManager_StartClient();
void NetManager_ResetClientState();
void NetManager_ClearPending();
// The two request counters: the current value, then one on; the second can be set.
int32_t NetManager_NextRequestNumber();
int32_t NetManager_NextRequestNumber2();
void NetManager_SetRequestNumber(int32_t value);
// Accessors of the session: a connection is up; the spawn timer and cost of the record.
int NetManager_IsConnectionUp();
int32_t NetManager_GetSpawnTimer();
int32_t NetManager_GetSpawnCost();
void NetManager_CreateLocalServerPlayer();
// The game-started flag; the transport answers server-info requests only while it is set.
void NetManager_SetGameStarted(int flag);
int NetManager_IsGameStarted();
void NetManager_ResetReceiveTimes();
int NetManager_IsClientConnected();
// The last connect answer's code (8: none).
int NetManager_GetRefusalCode();
int ClientConnect(float timeoutSeconds, int retryMs);
void LeaveGame();
void NetManager_Quit();
void NetManager_CloseConnection();
// The client's check from the main update, at most every 2 s.
void NetManager_RunClientCheck(uint32_t now);
// The session's state at rest (the network manager's registration calls it).
void NetManager_ResetSession();
