// Services of multiplayer that the engine core calls before the multiplayer subsystem is built:
// the register and unregister steps of the start-up and shutdown lists, and
// the services the root task and the start-up use.
#pragma once

#include <cstdint>

#include "core/list.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "net/netlog.h"
#include "net/consoled.h"
#include "net/network.h"
#include "net/netmanager.h"
#include "net/networkconfig.h"
#include "net/networkcommand.h"
#include "net/netshop.h"
#include "net/slotselector.h"
#include "net/session.h"
#include "net/networkclient.h"
#include "net/replication.h"
#include "net/server.h"
#include "net/netclock.h"
#include "net/bandwidth.h"
#include "net/serverposes.h"
#include "net/humanremote.h"
#include "net/spawnarea.h"
#include "net/serverlist.h"
#include "net/spybrowser.h"
#include "net/teammanager.h"
#include "net/localmode.h"
#include "net/gameitem.h"
#include "net/netadmin.h"
#include "net/mapcontrol.h"

struct QTask;

// --- Registration -----------------------------------------------------------------
extern uint16_t NetManager_Type;
extern uint16_t NetworkServer_Type;
extern uint16_t NetworkClient_Type;
void NetworkServer_Register();

void Network_FreeBannedList();

// --- Transport: stand-ins of the network manager and configuration it calls -----------
// Network_Init, Network_ClearSockets, Network_FreeInterfaceList and
// Network_CloseUDPSocket are the transport's own (net/network.h).
// This machine's network id: 0 on a server, the id the server gave on a
// client, -1 without a session (0 until set: the stand-ins run as a server).
void NetManager_ClearGameRunning(QTask* manager);
// Forgets the stand-ins' records (client humans, clock, mode, maximum players).
void NetManager_ResetPendingRecords();

constexpr int NETMANAGER_SENT_MAX = 8192;
// 1 on the server of a network game (also a listen server).
int NetManager_IsServer();
void NetManager_SetServer(int flag);
constexpr int NETMANAGER_MAX_CLIENTS = 32;
// A server's message (the code, then the body) to every connected client,
// guaranteed unless kind is NETMESSAGE_UNGUARANTEED ('UPGR' updates).
void NetManager_SendToConnectedClients(const void* message, int32_t size, int32_t kind);

// Steps of the start-up and shutdown lists that act on stored identifiers one at a time.


// --- Player pose, spawn points and local mode (the player's multiplayer functions) ---
struct HumanPlayerNetPose;

// The local multiplayer mode (net/localmode.h).
constexpr int32_t NETMANAGER_MODE_SELECTTEAM = 0;
constexpr int32_t NETMANAGER_MODE_SELECTSKIN = 1;
constexpr int32_t NETMANAGER_MODE_SPECTATE = 2;
constexpr int32_t NETMANAGER_MODE_SHOP = 3;
constexpr int32_t NETMANAGER_MODE_SPAWN = 5;
constexpr int32_t NETMANAGER_MODE_PLAY = 7;
constexpr int32_t NETMANAGER_MODE_DEAD = 8;
// The mode from which Fire goes back to choosing a team (the player input
// and the waiting state name it by number).
constexpr int32_t NETMANAGER_MODE_RESELECT = 10;
// The local client's connection record as the waiting state reads it: its
// state (NETMANAGER_CONNECTION_IDLE when idle; NETMANAGER_CONNECTION_NONE
// when there is no record, which counts as idle), the steps the client has
// been dead, and the spawn wait value of the multiplayer game. Until the
// clients are built these are kept here and set by tests and tools.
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

// --- Stand-ins the connected player calls until their own modules exist ------------------

// --- Connections: the network manager's and server logic's services the transport calls ---
int NetManager_IsGameStarted();
// The server is full counting the hosts that are loading: players (ids 1..34
// in the transport's ID list) + hosts in its load queue >= maximum players.
int NetManager_IsServerFull();
void NetManager_SetMaxPlayers(int32_t count);  // 16 unless set
constexpr int32_t SERVER_MAX_NID = 34;
// The server's id pool: net/server.h.

// --- Damage, kill and drop-request messages (little-endian, written field by field) -------
// DAMG (72 bytes): 0 code, 4 net time, 8 damage (float, before the body
// part's multiplier), 12 body part, 16 cause, 20 victim id, 24 shooter id
// (-1: not a player), 28 reserved, 32 hit point (three doubles), 56 shot
// direction (three floats), 68 the weapon type id (-1: none).
constexpr uint32_t NETMSG_DAMG_CODE = 0x44414D47u;  // 'DAMG'
constexpr int32_t NETMSG_DAMG_BYTES = 72;
struct NetDamageMessage {
    int32_t netTime;
    float damage;
    int32_t bodyPart;
    int32_t cause;
    int32_t victim;
    int32_t shooter;
    Vec3d point;
    Vec3 direction;
    int32_t weaponId;
};
void NetDamage_Write(const NetDamageMessage* m, uint8_t out[NETMSG_DAMG_BYTES]);
// False (record untouched) for fewer than 72 bytes or another code.
bool NetDamage_Read(const uint8_t* bytes, int32_t size, NetDamageMessage* m);
// KILL (32 bytes): 0 code, 4 net time, 8 killer id (-1 none), 12 victim id,
// 16 body part, 20 cause, 24 weapon id (-1 none), 28 spawn-kill byte, 29..31 zero.
constexpr uint32_t NETMSG_KILL_CODE = 0x4B494C4Cu;  // 'KILL'
constexpr int32_t NETMSG_KILL_BYTES = 32;
struct NetKillMessage {
    int32_t netTime;
    int32_t killer;
    int32_t victim;
    int32_t bodyPart;
    int32_t cause;
    int32_t weaponId;
    uint8_t spawnKill;
};
void NetKill_Write(const NetKillMessage* m, uint8_t out[NETMSG_KILL_BYTES]);
bool NetKill_Read(const uint8_t* bytes, int32_t size, NetKillMessage* m);
// The local multiplayer mode in which damage is not taken (a round's hold).
constexpr int32_t NETMANAGER_MODE_HOLD = 6;

// --- Network game items, the bomb objective and the clients' teams ---------------------
// The server's bomb time (the "bombtime" setting, whole seconds, 90 by
// default): how long a planted bomb counts down to its explosion.
int32_t ServerConfig_GetBombTime();
void ServerConfig_SetBombTime(int32_t seconds);
// Forgets the items, the bomb objective, the attacking team, the teams and the pending swap.
void NetworkGameItem_ResetStandIns();

// --- The activation message ('ACTI', 24 bytes, little-endian, field by field) ------------------
// {code, net time, action, level task index (-1: none), client id, value}:
// a client's use of a switch, door or ladder, sent to the server. The
// server's handling (and its reach check with its own positions) comes with
// the network game; until then the last one received is kept for tests.
constexpr int32_t NETMSG_ACTI_BYTES = 24;
struct NetActivateMessage {
    int32_t netTime;
    int32_t action;
    int32_t levelIndex;
    int32_t clientId;
    int32_t value;
};
// Writes the message (code first) into `out`; the bytes written, 0 when `room` is short.
int32_t NetActivate_Write(const NetActivateMessage* message, uint8_t* out, int32_t room);
// Reads a message of exactly 24 bytes with the code; 0 for anything else.
int NetActivate_Read(const uint8_t* data, int32_t size, NetActivateMessage* out);


// --- The bomb placement relay ('BOMB', 136 bytes: weapons/c4bombarea.h) ------------------------
// A planting or defusing player's record goes to the server, which carries
// it out and passes it on to every client. The server takes a record only
// from the client it names, about a bomb site whose box holds that client's
// human; a planted bomb's position must lie in that site; the server puts in
// its own arm time, explode time and radii and the model name of the C4
// weapon. A client takes records from the server only and never uses the
// wire's model name. Returns 1 when the record was carried out.
int NetBomb_Receive(const uint8_t* data, int32_t size, int32_t sender, int onServer, int32_t localClient);
// The local player's record: sent to the server; on the server (local client
// id 0) carried out at once and passed on.
void NetBomb_Send(const uint8_t* data, int32_t size);
// The network manager answers the 'BOMB' game message with the relay; the reverse forgets the status line.
void NetBomb_BindCode();
void NetBomb_UnbindCode();
// The status line the last bomb record showed ("mp/BOMB_PLACED", "mp/BOMB_DISARMED";
// "" none); kept here until the status display shows network texts.
const char* NetManager_GetLastStatusText();
void NetManager_ClearStatusText();

