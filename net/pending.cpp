// Neutral stand-ins for the services of multiplayer, until the multiplayer subsystem is built.
#include "net/pending.h"

#include "core/qtask.h"
#include "humans/human.h"
#include "core/qtask_core.h"
#include "humans/humanplayer.h"
#include "humans/humanplayernet.h"
#include "weapons/weaponhandler.h"
#include "weapons/bomb.h"
#include "net/networkconfig.h"
#include <cmath>
#include <cstdarg>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdarg>
#include <ctime>
#include "core/byteorder.h"
#include "core/file.h"
#include <string>
#include <vector>
#include "core/param.h"
#include "core/pc_error.h"
#include "core/timer.h"
#include "net/netconnect.h"
#include "net/netmessage.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "core/mem.h"
#include "game/pending.h"
#include "game/netmission.h"
#include "weapons/c4bomb.h"
#include "weapons/c4bombarea.h"

uint16_t NetManager_Type = QTASK_TYPE_UNDEFINED;
uint16_t NetworkClient_Type = QTASK_TYPE_UNDEFINED;




void NetManager_ClearGameRunning(QTask* manager) {}

// --- Game messages, the clock and the client records ------------------------------
static int32_t net_connectionState = NETMANAGER_CONNECTION_NONE;
static int32_t net_timeDead = 0;
static int32_t net_spawnWait = NETMANAGER_SPAWN_WAIT_GRANTED;
static int32_t net_isServer;

int NetManager_IsServer() { return net_isServer; }
void NetManager_SetServer(int flag) { net_isServer = flag != 0; }

// Forgets the client records and the other stand-ins' state (the network
// manager's registration and removal call it).
void NetManager_ResetPendingRecords() {
    NetClock_ResetClientState();
    net_isServer = 0;
    LocalMode_Reset();
    SlotSelector_Deselect();
    net_connectionState = NETMANAGER_CONNECTION_NONE;
    net_timeDead = 0;
    net_spawnWait = NETMANAGER_SPAWN_WAIT_GRANTED;
    NetManager_ResetSession();
    Bandwidth_Reset();
}

// --- Start-up and shutdown steps --------------------------------------------------
// The steps of the start-up and shutdown lists that act on this module's stored
// identifiers one at a time rather than through its register or unregister
// function. A deleted type or event reads "not created" afterwards.


// --- The local client's connection record (the waiting state's reads) ---------------------
int32_t NetManager_GetConnectionState() { return net_connectionState; }
void NetManager_SetConnectionState(int32_t state) { net_connectionState = state; }
bool NetManager_IsConnectionIdle() {
    return net_connectionState == NETMANAGER_CONNECTION_NONE || net_connectionState == NETMANAGER_CONNECTION_IDLE;
}
int32_t NetManager_GetTimeDead() { return net_timeDead; }
void NetManager_SetTimeDead(int32_t steps) { net_timeDead = steps; }
int32_t NetManager_GetSpawnWait() { return net_spawnWait; }
void NetManager_SetSpawnWait(int32_t value) { net_spawnWait = value; }

// --- The remote console's neighbours ----------------------------------------------------

// --- Damage, kill and drop-request messages ------------------------------------------------
void NetDamage_Write(const NetDamageMessage* m, uint8_t out[NETMSG_DAMG_BYTES]) {
    std::memset(out, 0, size_t(NETMSG_DAMG_BYTES));
    Byte_WriteU32LE(out, NETMSG_DAMG_CODE);
    Byte_WriteU32LE(out + 4, uint32_t(m->netTime));
    Byte_WriteF32LE(out + 8, m->damage);
    Byte_WriteU32LE(out + 12, uint32_t(m->bodyPart));
    Byte_WriteU32LE(out + 16, uint32_t(m->cause));
    Byte_WriteU32LE(out + 20, uint32_t(m->victim));
    Byte_WriteU32LE(out + 24, uint32_t(m->shooter));
    Byte_WriteF64LE(out + 32, m->point.x);
    Byte_WriteF64LE(out + 40, m->point.y);
    Byte_WriteF64LE(out + 48, m->point.z);
    Byte_WriteF32LE(out + 56, m->direction.x);
    Byte_WriteF32LE(out + 60, m->direction.y);
    Byte_WriteF32LE(out + 64, m->direction.z);
    Byte_WriteU32LE(out + 68, uint32_t(m->weaponId));
}

bool NetDamage_Read(const uint8_t* bytes, int32_t size, NetDamageMessage* m) {
    if (bytes == nullptr || size < NETMSG_DAMG_BYTES || Byte_ReadU32LE(bytes) != NETMSG_DAMG_CODE) {
        return false;
    }
    m->netTime = int32_t(Byte_ReadU32LE(bytes + 4));
    m->damage = Byte_ReadF32LE(bytes + 8);
    m->bodyPart = int32_t(Byte_ReadU32LE(bytes + 12));
    m->cause = int32_t(Byte_ReadU32LE(bytes + 16));
    m->victim = int32_t(Byte_ReadU32LE(bytes + 20));
    m->shooter = int32_t(Byte_ReadU32LE(bytes + 24));
    m->point = Vec3d{Byte_ReadF64LE(bytes + 32), Byte_ReadF64LE(bytes + 40), Byte_ReadF64LE(bytes + 48)};
    m->direction = Vec3{Byte_ReadF32LE(bytes + 56), Byte_ReadF32LE(bytes + 60), Byte_ReadF32LE(bytes + 64)};
    m->weaponId = int32_t(Byte_ReadU32LE(bytes + 68));
    return true;
}

void NetKill_Write(const NetKillMessage* m, uint8_t out[NETMSG_KILL_BYTES]) {
    std::memset(out, 0, size_t(NETMSG_KILL_BYTES));
    Byte_WriteU32LE(out, NETMSG_KILL_CODE);
    Byte_WriteU32LE(out + 4, uint32_t(m->netTime));
    Byte_WriteU32LE(out + 8, uint32_t(m->killer));
    Byte_WriteU32LE(out + 12, uint32_t(m->victim));
    Byte_WriteU32LE(out + 16, uint32_t(m->bodyPart));
    Byte_WriteU32LE(out + 20, uint32_t(m->cause));
    Byte_WriteU32LE(out + 24, uint32_t(m->weaponId));
    out[28] = m->spawnKill;
}

bool NetKill_Read(const uint8_t* bytes, int32_t size, NetKillMessage* m) {
    if (bytes == nullptr || size < NETMSG_KILL_BYTES || Byte_ReadU32LE(bytes) != NETMSG_KILL_CODE) {
        return false;
    }
    m->netTime = int32_t(Byte_ReadU32LE(bytes + 4));
    m->killer = int32_t(Byte_ReadU32LE(bytes + 8));
    m->victim = int32_t(Byte_ReadU32LE(bytes + 12));
    m->bodyPart = int32_t(Byte_ReadU32LE(bytes + 16));
    m->cause = int32_t(Byte_ReadU32LE(bytes + 20));
    m->weaponId = int32_t(Byte_ReadU32LE(bytes + 24));
    m->spawnKill = bytes[28];
    return true;
}

/*
NetManager_SendToConnectedClients: a server's message to every connected
player (the clients with a human, id 0 being the server's own). Until the
client list is built the players with a human are the connected ones.
*/
void NetManager_SendToConnectedClients(const void* message, int32_t size, int32_t kind) {
    for (int32_t id = 1; id < NETMANAGER_MAX_CLIENTS; id++) {
        if (NetManager_GetClientHuman(id) != nullptr) {
            NetManager_SendMessage(message, size, 0, id, kind);
        }
    }
}

// --- Network game items, the bomb objective and the clients' teams (pickups' rows) ---
int32_t ServerConfig_GetBombTime() { return NetworkConfig_Get()->bombTime; }
void ServerConfig_SetBombTime(int32_t seconds) { NetworkConfig_Get()->bombTime = seconds; }


void NetworkGameItem_ResetStandIns() {
    NetworkGameItem_ResetTable();
    NetworkClient_SetPendingSwap(-1, -1);
    NetworkMission_SetBombIndicator(nullptr);
    NetworkMission_SetBombResetTime(0);
    NetworkMission_SetAttackingTeam(-1);
}

// --- The activation message ('ACTI') ------------------------------------------------------------
/*
NetActivate_Write: the 24 bytes of an activation message, each field
written little-endian in its place; nothing when the room is short.
*/
int32_t NetActivate_Write(const NetActivateMessage* message, uint8_t* out, int32_t room) {
    if (message == nullptr || out == nullptr || room < NETMSG_ACTI_BYTES) return 0;
    Byte_WriteU32LE(out, NetMessage_Code("ACTI"));
    Byte_WriteU32LE(out + 4, uint32_t(message->netTime));
    Byte_WriteU32LE(out + 8, uint32_t(message->action));
    Byte_WriteU32LE(out + 12, uint32_t(message->levelIndex));
    Byte_WriteU32LE(out + 16, uint32_t(message->clientId));
    Byte_WriteU32LE(out + 20, uint32_t(message->value));
    return NETMSG_ACTI_BYTES;
}

// NetActivate_Read: the fields of an activation message of exactly 24 bytes.
int NetActivate_Read(const uint8_t* data, int32_t size, NetActivateMessage* out) {
    if (data == nullptr || out == nullptr || size != NETMSG_ACTI_BYTES ||
        Byte_ReadU32LE(data) != NetMessage_Code("ACTI")) {
        return 0;
    }
    out->netTime = int32_t(Byte_ReadU32LE(data + 4));
    out->action = int32_t(Byte_ReadU32LE(data + 8));
    out->levelIndex = int32_t(Byte_ReadU32LE(data + 12));
    out->clientId = int32_t(Byte_ReadU32LE(data + 16));
    out->value = int32_t(Byte_ReadU32LE(data + 20));
    return 1;
}


// --- The bomb placement relay -------------------------------------------------------------------

static char net_statusText[32];
// A defuser is taken within 2 m of the bomb and 1 m of slack for the time the record travelled.
static constexpr double NETBOMB_DEFUSE_REACH = 12288.0;
// The longest time a record may set: a day.
static constexpr float NETBOMB_MAX_SECONDS = 86400.0f;

const char* NetManager_GetLastStatusText() { return net_statusText; }
void NetManager_ClearStatusText() { net_statusText[0] = '\0'; }

static void NetBomb_ShowStatus(const char* key) { std::snprintf(net_statusText, sizeof(net_statusText), "%s", key); }

static float NetBomb_Seconds(float value) {
    if (!std::isfinite(value) || value < 0.0f) return 0.0f;
    return value > NETBOMB_MAX_SECONDS ? NETBOMB_MAX_SECONDS : value;
}

/*
NetBomb_Carry: the checked record on this machine: a defuse disarms the
site's live bomb; a plant puts the bomb into the named site with the C4
weapon's model and, on the server, the server's own times and radii.
*/
static int NetBomb_Carry(C4BombArea* site, BombPlacement* p, int onServer) {
    if (p->defuse != 0) {
        if (!C4BombArea_IsBombLive(site)) return 0;
        C4BombArea_Disarm(site);
        NetBomb_ShowStatus("mp/BOMB_DISARMED");
        return 1;
    }
    if (!C4BombArea_IsInside(site, &p->position) || !std::isfinite(p->position.x) ||
        !std::isfinite(p->position.y) || !std::isfinite(p->position.z)) {
        return 0;
    }
    std::snprintf(p->model, sizeof(p->model), "%s", C4Bomb_GetFixedModel());
    if (onServer) {
        const C4Bomb* c4 = C4Bomb_GetCurrentParameters();
        if (c4 == nullptr) return 0;
        const NetworkConfig* config = NetworkConfig_Get();
        p->armTime = c4->armTime;
        p->explodeTime = float(config != nullptr ? config->bombTime : 90);
        p->explosionRadius = c4->effectiveRange;
        p->falloffRadius = c4->explosionRadius;
    }
    p->armTime = NetBomb_Seconds(p->armTime);
    p->explodeTime = NetBomb_Seconds(p->explodeTime);
    if (!std::isfinite(p->explosionRadius) || !std::isfinite(p->falloffRadius)) return 0;
    for (float& v : p->orientation.m) {
        if (!std::isfinite(v)) return 0;
    }
    if (C4BombArea_PlaceBombAt(site, p) == nullptr) return 0;
    NetBomb_ShowStatus("mp/BOMB_PLACED");
    return 1;
}

static int NetBomb_ServerCarry(C4BombArea* site, BombPlacement* record, QTask* human);

int NetBomb_Receive(const uint8_t* data, int32_t size, int32_t sender, int onServer, int32_t localClient) {
    BombPlacement p{};
    if (Game_GetMode() != 1 || !BombPlacement_Read(data, size, &p)) return 0;
    C4BombArea* site = C4BombArea_FromTask(LevelQTaskID_GetTask(p.siteLevelId));
    if (site == nullptr) return 0;
    if (!onServer) {
        // Only the server's word counts on a client.
        if (sender != 0 || localClient == 0) return 0;
        return NetBomb_Carry(site, &p, 0);
    }
    if (p.clientId != sender) return 0;
    return NetBomb_ServerCarry(site, &p, NetManager_GetClientHuman(sender));
}

/*
NetBomb_ServerCarry: the planter's human must stand inside the site (a
defuser within reach of its bomb); the record carried out is passed on.
*/
static int NetBomb_ServerCarry(C4BombArea* site, BombPlacement* record, QTask* human) {
    BombPlacement& p = *record;
    if (!Human_IsHuman(human)) return 0;
    const Vec3d* at = Human_GetPosition(reinterpret_cast<Human*>(human));
    if (p.defuse != 0) {
        const Vec3d& bomb = site->placement.position;
        const double dx = at->x - bomb.x, dy = at->y - bomb.y, dz = at->z - bomb.z;
        if (!(dx * dx + dy * dy + dz * dz <= NETBOMB_DEFUSE_REACH * NETBOMB_DEFUSE_REACH)) return 0;
    } else if (!C4BombArea_IsInside(site, at)) {
        return 0;
    }
    if (!NetBomb_Carry(site, record, 1)) return 0;
    uint8_t relay[BOMBPLACEMENT_BYTES];
    BombPlacement_Write(&p, relay);
    NetManager_SendToConnectedClients(relay, BOMBPLACEMENT_BYTES, NETMESSAGE_GUARANTEED);
    return 1;
}

/*
NetBomb_Send: to the server; a machine that is its own server (client id
0, or a network game without a network manager) carries the local
player's record out at once and passes it on.
*/
void NetBomb_Send(const uint8_t* data, int32_t size) {
    const int32_t client = NetManager_GetLocalClientID(nullptr);
    NetManager_SendMessage(data, size, client, 0, NETMESSAGE_GUARANTEED);
    if (client > 0 || Game_GetMode() != 1) return;
    BombPlacement p{};
    if (!BombPlacement_Read(data, size, &p)) return;
    C4BombArea* site = C4BombArea_FromTask(LevelQTaskID_GetTask(p.siteLevelId));
    HumanPlayer* local = HumanPlayer_GetLocal();
    if (site == nullptr || local == nullptr) return;
    NetBomb_ServerCarry(site, &p, reinterpret_cast<QTask*>(&local->human));
}

// The network manager's answer to a received 'BOMB': the record begins after the sender and sequence words.
static void NetBomb_MessageHandler(QTask*, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    if (event == nullptr || event->message == nullptr || event->length < NETMESSAGE_PREFIX_BYTES) return;
    NetBomb_Receive(event->message + NETMESSAGE_PREFIX_BYTES, event->length - NETMESSAGE_PREFIX_BYTES, event->sender,
                    event->localClient == 0 ? 1 : 0, event->localClient);
}

void NetBomb_BindCode() {
    const uint16_t event = NetManager_GetGameMessageEvent(BOMBPLACEMENT_CODE);
    if (NetManager_Type == QTASK_TYPE_UNDEFINED || event >= QTASK_MAX_EVENTS) return;
    TaskType_SetHandler(NetManager_Type, event, NetBomb_MessageHandler);
}

void NetBomb_UnbindCode() { net_statusText[0] = '\0'; }

// --- Stand-ins the connected player calls -------------------------------------------------------


// --- Neighbours of the local player's modes ------------------------------------------------------

