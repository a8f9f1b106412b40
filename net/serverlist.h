// Server-list reporting: the two reporting tasks a server runs under the
// network manager while a network game is on, and the two query protocols
// they answer.
//
// `GameSpy` answers backslash queries that arrive on the game socket
// ("\basic\", "\info\", "\rules\", "\players\", "\status\", "\echo\<text>",
// the master's "\secure\<challenge>"; a "\pad\<bytes>" pair only makes the
// query longer) with "\key\value" pairs, each answer datagram ending in
// "\queryid\<q>.<k>" and the last also in "\final\". In public mode it sends
// heartbeats "\heartbeat\<port>\gamename\<game>" to the master named in
// "serverlist.cfg" every 300 s, with "\statechanged\1" when the map or the
// player count changed and "\statechanged\2" when it goes.
//
// `ASE` answers the datagram "s" on its own socket at the game port + 123
// with "EYE1" and length-prefixed fields: the server record, the rules
// (ended by an empty field) and a record per player.
//
// The short, unpadded queries real browsers send get whole answers (at most
// 16 KiB; an eye answer one datagram, cut at a whole pair or field and still
// ending as its protocol ends). Reflection is bounded by rates instead: each
// source IP (whatever its port) gets at most 4 answers a second (bursts of
// 8), at most 64 KiB leave a second in all, and the dropped queries are
// logged once per 10 s.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "net/network.h"

constexpr const char* SERVERLIST_GAME_NAME = "hollowquay2r";
constexpr const char* SERVERLIST_SETTINGS_FILE = "serverlist.cfg";
constexpr int32_t SERVERLIST_HEARTBEAT_PORT = 27900;   // the master's port when the settings name none
constexpr int32_t SERVERLIST_HEARTBEAT_MS = 300000;
constexpr int32_t SERVERLIST_ASE_PORT_OFFSET = 123;
constexpr int32_t SERVERLIST_DATAGRAM_MAX = 1400;      // bytes of one answer datagram
constexpr int32_t SERVERLIST_ANSWER_MAX = 16384;       // bytes of one whole answer, whatever asked
constexpr int32_t SERVERLIST_KEY_SIZE = 7;             // six letters and digits and the NUL
constexpr int32_t SERVERLIST_HOST_SIZE = 256;
constexpr int32_t SERVERLIST_VALIDATE_CHARS = 8;

// Team names both protocols report.
constexpr const char* SERVERLIST_TEAM_NAMES[2] = {"VARNEX", "ZIR"};

// --- Settings ("serverlist.cfg": `master HOST[:PORT]`, `key SECRET`) --------------------------
struct ServerListSettings {
    char masterHost[SERVERLIST_HOST_SIZE];  // empty: no master
    int32_t masterPort;
    char key[SERVERLIST_KEY_SIZE];          // never shown or logged
};
// Reads the file (a missing file gives no master and no key): 1, or 0 with
// the reason (file and line, never the key's value) in why.
int ServerListSettings_Load(const char* path, ServerListSettings* out, char* why, int whySize);
// The settings the running reporting task and the browser use.
const ServerListSettings* ServerList_GetSettings();

// The validation answer to a master's challenge: eight characters from the
// challenge and the key (the master computes the same to check the key).
void ServerList_Validate(const char* challenge, const char* key, char out[SERVERLIST_VALIDATE_CHARS + 1]);

// --- Limits on answers --------------------------------------------------------------------------
constexpr int32_t SERVERLIST_LIMIT_ADDRESSES = 256;
constexpr float SERVERLIST_LIMIT_RATE = 4.0f;    // answers a second per address
constexpr float SERVERLIST_LIMIT_BURST = 8.0f;
constexpr int32_t SERVERLIST_LIMIT_BYTES = 65536;  // answer bytes a second in all
constexpr int32_t SERVERLIST_DROP_LOG_MS = 10000;

// 1 when a query from the address may be answered now (its token taken);
// a refused one is counted as dropped.
int ServerList_AllowQuery(const NetAddress* source, uint32_t now);
// 1 when `bytes` more may leave now (taken from the second's budget).
int ServerList_AllowBytes(int32_t bytes, uint32_t now);
// Logs the dropped count once per 10 s; the count since the last line.
int32_t ServerList_GetDropped();
void ServerList_ResetLimits();

// --- The backslash protocol ---------------------------------------------------------------------
// Sends the answer datagrams through `send` (at most one per call); the
// number of bytes sent in all. The query is the whole datagram.
using ServerListSend = void (*)(const uint8_t* bytes, int32_t length, const NetAddress* to, void* user);
int32_t ServerList_AnswerQuery(const uint8_t* query, int32_t length, const NetAddress* source, ServerListSend send,
                               void* user);
// A player's name as both protocols report it: "?BAD NAME" when longer than
// 64 characters, every backslash a full stop.
void ServerList_PlayerName(const char* name, char* out, int32_t size);
// The pairs of one kind of reply, for tests: "basic", "info", "rules" or "players".
int32_t ServerList_WritePairs(const char* which, char* out, int32_t size);

// --- The eye protocol ---------------------------------------------------------------------------
// The answer to one datagram at the eye port (nothing unless it is "s",
// optionally followed by padding); its length, 0 for no answer.
int32_t ServerList_AnswerEye(const uint8_t* query, int32_t length, int32_t gamePort, uint8_t* out, int32_t size);

// --- The tasks ----------------------------------------------------------------------------------
struct GameSpyCreateData {
    int32_t socket;
    int32_t port;
    int32_t isPublic;
};
struct GameSpy {
    QTask header;
    int32_t isPublic;
    int32_t hostPort;
    uint32_t lastHeartbeat;
    int32_t hasHeartbeat;
    int32_t lastPlayers;     // what the last heartbeat saw, for "\statechanged\1"
    int32_t lastMapId;
    NetAddress master;
    int32_t hasMaster;
};
struct ASECreateData {
    int32_t socket;
    int32_t port;
};
struct ASE {
    QTask header;
    int32_t isActive;
    int32_t socket;  // the eye socket, PLAT_UDP_NONE when none
    int32_t port;
};

extern uint16_t GameSpy_Type;
extern uint16_t ASE_Type;
void GameSpy_Register();
void GameSpy_DeleteType();
void ASE_Register();
void ASE_DeleteType();
// The game mode text the reports carry: "openplaying" while a task runs, "exiting" once it went.
const char* ServerList_GetGameMode();

// Creates the tasks under the network manager on a server (the flow, after the level loaded).
void NetManager_CreateGameSpyTask();
void NetManager_CreateASETask();
