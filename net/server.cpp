// The server's game logic: the id pool, the handlers of the clients' game
// messages, the spawn, pickup and kill decisions and the periodic run.
//
// Every handler here runs on the server inside the network manager's
// dispatch. A client's message is trusted only about the client itself: the
// transport has already made sure that the sender id is the peer's; the
// handlers make sure that the ids inside the body name that sender too.
#include "net/limiter.h"
#include "net/server.h"

#include <cmath>
#include <cstring>

#include "core/byteorder.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/qtask_core.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/playeraction.h"
#include "net/gameitem.h"
#include "net/localmode.h"
#include "net/netadmin.h"
#include "net/netclock.h"
#include "net/netconnect.h"
#include "net/netgamemsgs.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/netshop.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/replication.h"
#include "net/serverposes.h"
#include "net/session.h"
#include "net/spawnarea.h"
#include "objects/door.h"
#include "objects/generictba.h"
#include "objects/switch.h"
#include "objects/terminal.h"
#include "weapons/firetype.h"
#include "weapons/gun.h"
#include "weapons/gunpickup.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weaponnet.h"
#include "weapons/weapontype.h"
#include "world/qobj.h"

uint16_t NetworkServer_Type = QTASK_TYPE_UNDEFINED;

namespace {

// Message sizes (code and body) and field offsets within the body.
constexpr int32_t SERVER_PING_BYTES = 8;
constexpr int32_t SERVER_SPWN_BYTES = 16;
constexpr int32_t SERVER_SPEC_BYTES = 16;
constexpr int32_t SERVER_RQSW_BYTES = 16;
constexpr int32_t SERVER_PICK_BYTES = 20;
constexpr int32_t SERVER_OBJT_BYTES = 20;
constexpr int32_t SERVER_CHAT_BYTES = 272;
constexpr int32_t SERVER_CHAT_TEXT = 8;
constexpr int32_t SERVER_CHAT_TEXT_BYTES = 256;
constexpr int32_t SERVER_CHAT_TEAM = 264;
constexpr int32_t SERVER_CHAT_ANNOUNCE = 268;
// A player uses objects within this reach of their place (6 m) beyond the object's own radius.
constexpr double SERVER_ACTIVATE_REACH = 6.0 * 4096.0;
// The activation actions that name an object of a type.
constexpr int32_t SERVER_ACTION_SWITCH = 1;
constexpr int32_t SERVER_ACTION_DOOR = 2;
constexpr int32_t SERVER_ACTION_TERMINAL = 4;
constexpr int32_t SERVER_ACTION_GENERIC = 10;
// A loading host is given this many ms per second of the time-out setting.
constexpr int32_t SERVER_LOADING_MS_PER_TIMEOUT_SECOND = 1500;
// Hosts timed out per run at most (the transport's load queue is small; a bound keeps the loop finite).
constexpr int32_t SERVER_LOADING_REMOVALS_MAX = 64;

int32_t server_pool[SERVER_POOL_IDS];
int32_t server_poolCount;
int32_t server_lastBroadcastCount = -1;

int32_t Server_ReadI32(const uint8_t* body, int32_t offset) { return int32_t(Byte_ReadU32LE(body + offset)); }

// The message's code and body (after the sender and sequence words), and its size.
const uint8_t* Server_Body(const NetGameMessageEvent* event, int32_t* size) {
    if (event == nullptr || event->message == nullptr || event->length < NETMESSAGE_HEADER_BYTES) {
        return nullptr;
    }
    *size = event->length - NETMESSAGE_PREFIX_BYTES;
    return event->message + NETMESSAGE_PREFIX_BYTES;
}

// A player with that id under the network manager (bare records are no players).
NetworkClient* Server_Client(int32_t id) { return NetworkClient_FromTask(NetManager_GetClient(id)); }

Human* Server_HumanOf(const NetworkClient* client) {
    QTask* task = client != nullptr ? QTaskRef_GetTask(client->human) : nullptr;
    return task != nullptr && Human_IsHuman(task) ? reinterpret_cast<Human*>(task) : nullptr;
}

int32_t Server_LocalId() { return NetManager_GetLocalClientID(nullptr); }

// A message from a client whose player the server does not hold is nobody's.
bool Server_KnownSender(int32_t sender) { return sender == 0 || Server_Client(sender) != nullptr; }

/*
Server_Relay: a copy of the message (code and body) to every player but the
server's own, leaving out the sender when asked. The copies carry the
sender's id, or the server's when `fromServer` is set.
*/
void Server_Relay(const uint8_t* body, int32_t size, int32_t sender, bool exceptSender, bool fromServer, int32_t kind) {
    const int32_t local = Server_LocalId();
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->id == local || (exceptSender && c->id == sender)) continue;
        NetManager_SendMessage(body, size, fromServer ? 0 : sender, c->id, kind);
    }
}

bool Server_IsA(const QTask* task, uint16_t type) {
    return task != nullptr && type < QTASK_MAX_TYPES && TaskType_IsDefined(type) && TaskType_IsA(task->type, type);
}

bool Server_DamageFinite(const NetDamageMessage& m) {
    return std::isfinite(m.damage) && m.damage >= 0.0f && std::isfinite(m.point.x) && std::isfinite(m.point.y) &&
           std::isfinite(m.point.z) && std::isfinite(m.direction.x) && std::isfinite(m.direction.y) &&
           std::isfinite(m.direction.z);
}

// Why a player's activation may not be carried out; NULL when it may.
const char* Server_ActivateFault(const NetActivateMessage& m, int32_t sender) {
    if (m.action == SERVER_ACTION_TRIGGER_COUNT) return "action 14 is the server's";
    if (m.clientId != sender) return "names another player";
    if (m.levelIndex < -1 || m.levelIndex >= SERVER_LEVEL_TASKS) return "level id out of range";
    uint16_t type = QTASK_TYPE_UNDEFINED;
    switch (m.action) {
    case SERVER_ACTION_SWITCH: type = Switch_Type; break;
    case SERVER_ACTION_DOOR: type = Door_Type; break;
    case SERVER_ACTION_TERMINAL: type = Terminal_Type; break;
    case SERVER_ACTION_GENERIC: type = GenericTBA_Type; break;
    default: return nullptr;
    }
    QTask* object = m.levelIndex >= 0 ? LevelQTaskID_GetTask(m.levelIndex) : nullptr;
    if (!Server_IsA(object, type)) return "the object is not of the action's type";
    Human* human = Server_HumanOf(Server_Client(sender));
    if (human == nullptr || !Server_IsA(object, QObj_GetTypeID())) return "no human or no place to measure";
    const QObj* obj = reinterpret_cast<const QObj*>(object);
    const Vec3d* at = Human_GetPosition(human);
    const double dx = at->x - obj->position.x, dy = at->y - obj->position.y, dz = at->z - obj->position.z;
    const double radius = std::isfinite(obj->radius) && obj->radius > 0.0f ? double(obj->radius) : 0.0;
    const double reach = SERVER_ACTIVATE_REACH + radius;
    if (!(dx * dx + dy * dy + dz * dz <= reach * reach)) return "the object is out of reach";
    return nullptr;
}

// Why a message of a player may not be carried out or passed on; NULL when it may.
const char* Server_ClientMessageFault(const uint8_t* body, int32_t size, int32_t sender) {
    const uint32_t code = Byte_ReadU32LE(body);
    if (code == NETMSG_KILL_CODE) {
        NetKillMessage m{};
        if (!NetKill_Read(body, size, &m)) return "short";
        return m.killer == sender && m.victim == sender ? nullptr : "a kill of another player";
    }
    if (code == NETMSG_DAMG_CODE) {
        NetDamageMessage m{};
        if (!NetDamage_Read(body, size, &m)) return "short";
        if (m.victim != sender) return "damage of another player";
        if (!Server_DamageFinite(m)) return "values not finite or negative";
        if (m.bodyPart < 0 || m.bodyPart >= HUMANBODYPART_COUNT) return "no such body part";
        return nullptr;
    }
    if (code == NetMessage_Code("ACTI")) {
        NetActivateMessage m{};
        if (!NetActivate_Read(body, size < NETMSG_ACTI_BYTES ? size : NETMSG_ACTI_BYTES, &m)) return "short";
        return Server_ActivateFault(m, sender);
    }
    if (code == NetMessage_Code("SPEC")) {
        if (size < SERVER_SPEC_BYTES) return "short";
        const int32_t target = Server_ReadI32(body, 12);
        if (Server_ReadI32(body, 8) != sender) return "names another player";
        if (target < -1 || target > NETMANAGER_MAX_CLIENT_ID) return "target out of range";
        return target != -1 && NetManager_FindClient(target) == nullptr ? "unknown target" : nullptr;
    }
    if (code == NetMessage_Code("CHAT")) {
        if (size < SERVER_CHAT_BYTES) return "short";
        // Only the server announces; a player speaks to all or to its own team.
        const NetworkClient* c = Server_Client(sender);
        const int32_t team = Server_ReadI32(body, SERVER_CHAT_TEAM);
        if (body[SERVER_CHAT_ANNOUNCE] != 0) return "an announcement";
        return team == -1 || (c != nullptr && team == c->team) ? nullptr : "to another team";
    }
    // Objectives are decided by the server alone: a player's word on one is never passed on.
    if (code == NetMessage_Code("OBJT")) return "only the server decides objectives";
    if (code == NetMessage_Code("GMIM")) return "only the server sends game items";
    if (code == NetMessage_Code("RQSW")) {
        if (size < SERVER_RQSW_BYTES) return "short";
        return Server_ReadI32(body, 8) == sender ? nullptr : "a spawn of another player";
    }
    if (code == NetMessage_Code("RQPU")) {
        if (size < GUNPICKUP_REQUEST_SIZE) return "short";
        return Server_ReadI32(body, 16) == sender ? nullptr : "a pickup for another player";
    }
    if (code == NetMessage_Code("SETT")) {
        NetSettingsMessage m{};
        if (NetSettings_Read(body, size, &m) != NETREPL_OK) return "unreadable";
        return m.clientId == sender && m.team >= 0 && m.team <= 1 ? nullptr : "another player or no team";
    }
    if (WeaponMsg_ExpectedLength(code) != 0) {
        if (size < int32_t(WEAPONMSG_HEADER)) return "short";
        return body[16] == 1 && Server_ReadI32(body, 8) == sender ? nullptr : "names another player";
    }
    return nullptr;
}

// The check of a handler: the server's own messages pass; a player's is refused with a line.
bool Server_Accepts(const uint8_t* body, int32_t size, int32_t sender) {
    if (sender == 0) return true;
    const char* fault = Server_ClientMessageFault(body, size, sender);
    if (fault == nullptr) return true;
    char letters[5] = {};
    const uint32_t code = Byte_ReadU32LE(body);
    for (int i = 0; i < 4; i++) {
        const char c = char(code >> (24 - 8 * i));
        letters[i] = c >= 32 && c < 127 ? c : '?';
    }
    NetManager_Log("Server: refused %s from [%d]: %s\n", letters, sender, fault);
    return false;
}

// --- Handlers -------------------------------------------------------------------------------

void Server_PingHandler(QTask*, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    int32_t size = 0;
    const uint8_t* body = Server_Body(event, &size);
    if (body == nullptr || size < SERVER_PING_BYTES || event->sender == Server_LocalId() ||
        Server_Client(event->sender) == nullptr) {
        return;
    }
    NetClock_AnswerPing(event->sender, body, size);
}

void Server_ObjectiveHandler(QTask*, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    int32_t size = 0;
    const uint8_t* body = Server_Body(event, &size);
    if (body == nullptr || size < SERVER_OBJT_BYTES || !Server_KnownSender(event->sender) ||
        !Server_Accepts(body, size, event->sender)) {
        return;
    }
    Server_Relay(body, SERVER_OBJT_BYTES, event->sender, false, false, NETMESSAGE_GUARANTEED);
}

void Server_SpawnRelayHandler(QTask*, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    int32_t size = 0;
    const uint8_t* body = Server_Body(event, &size);
    // Only the server grants spawns (the message layer drops a client's SPWN already).
    if (body == nullptr || size < SERVER_SPWN_BYTES || event->sender != 0) return;
    Server_Relay(body, SERVER_SPWN_BYTES, 0, false, true, NETMESSAGE_GUARANTEED);
}

// A game-item snapshot the server addressed to itself goes on to every player, as the server's.
void Server_GameItemRelayHandler(QTask*, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    int32_t size = 0;
    const uint8_t* body = Server_Body(event, &size);
    if (body == nullptr || size < NETWORKGAMEITEM_MESSAGE_HEAD || event->sender != 0) return;
    Server_Relay(body, size, 0, false, true, NETMESSAGE_GUARANTEED);
}

void Server_SpectateHandler(QTask*, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    int32_t size = 0;
    const uint8_t* body = Server_Body(event, &size);
    if (body == nullptr || size < SERVER_SPEC_BYTES || !Server_KnownSender(event->sender) ||
        !Server_Accepts(body, size, event->sender)) {
        return;
    }
    const int32_t target = Server_ReadI32(body, 12);
    if (NetworkClient* c = Server_Client(Server_ReadI32(body, 8))) {
        c->spectatedId = target >= -1 && target <= NETMANAGER_MAX_CLIENT_ID ? target : -1;
    }
    Server_Relay(body, SERVER_SPEC_BYTES, event->sender, true, false, NETMESSAGE_GUARANTEED);
}

/*
Server_ActivateHandler: a player's use of a level object, passed on when
the object is of the action's type and within the player's reach; the
trigger-area count (action 14) comes only from the server itself.
*/
void Server_ActivateHandler(QTask*, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    int32_t size = 0;
    const uint8_t* body = Server_Body(event, &size);
    if (body == nullptr || size < NETMSG_ACTI_BYTES || !Server_KnownSender(event->sender) ||
        !Server_Accepts(body, size, event->sender)) {
        return;
    }
    const bool fromServer = Server_ReadI32(body, 8) == SERVER_ACTION_TRIGGER_COUNT;
    Server_Relay(body, NETMSG_ACTI_BYTES, event->sender, false, fromServer, NETMESSAGE_GUARANTEED);
}

void Server_ChatHandler(QTask*, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    int32_t size = 0;
    const uint8_t* body = Server_Body(event, &size);
    if (body == nullptr || size < SERVER_CHAT_BYTES || !Server_KnownSender(event->sender) ||
        !Server_Accepts(body, size, event->sender)) {
        return;
    }
    uint8_t copy[SERVER_CHAT_BYTES];
    std::memcpy(copy, body, sizeof(copy));
    copy[SERVER_CHAT_TEXT + SERVER_CHAT_TEXT_BYTES - 1] = 0;
    if (Server_Client(0) == nullptr) {
        // One line in the log, whatever line ends or escape bytes the player put in.
        char text[SERVER_CHAT_TEXT_BYTES];
        Net_CleanCopy(reinterpret_cast<const char*>(copy + SERVER_CHAT_TEXT), SERVER_CHAT_TEXT_BYTES, text,
                      int32_t(sizeof(text)));
        NetManager_Log("%s\n", text);
    }
    Server_Relay(copy, SERVER_CHAT_BYTES, event->sender, true, false, NETMESSAGE_GUARANTEED);
}

void Server_SettingsHandler(QTask*, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    int32_t size = 0;
    const uint8_t* body = Server_Body(event, &size);
    if (body == nullptr || size < NETMSG_SETT_BYTES || !Server_KnownSender(event->sender) ||
        !Server_Accepts(body, size, event->sender)) {
        return;
    }
    Server_Relay(body, NETMSG_SETT_BYTES, event->sender, true, false, NETMESSAGE_GUARANTEED);
}

/*
Server_DamageHandler: a player's report of its own damage (a fall, the
environment); hits on other players are judged by the server's own humans,
so a report about anybody else is refused. The victim's human takes it;
reaching the maximum is a death by falling. The server's own reports are
applied where they arise.
*/
void Server_DamageHandler(QTask*, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    int32_t size = 0;
    const uint8_t* body = Server_Body(event, &size);
    NetDamageMessage m{};
    if (body == nullptr || event->sender == 0 || !NetDamage_Read(body, size, &m)) return;
    if (NetManager_GetLocalMode() == NETMANAGER_MODE_HOLD) return;
    NetworkClient* victim = Server_Client(event->sender);
    if (victim == nullptr || !Server_Accepts(body, size, event->sender)) return;
    if (Human* human = Server_HumanOf(victim)) {
        const bool wasDead = human->isDead != 0;
        Human_AddBodyPartDamage(human, m.bodyPart, m.damage);
        Human_Die(human);
        if (!wasDead && human->damage.damage >= human->damage.maxDamage) {
            NetKillMessage kill{};
            kill.netTime = NetManager_GetNetTime();
            kill.killer = victim->id;
            kill.victim = victim->id;
            kill.bodyPart = m.bodyPart;
            kill.cause = SERVER_KILL_CAUSE_FALL;
            kill.weaponId = -1;
            kill.spawnKill = 0;
            uint8_t bytes[NETMSG_KILL_BYTES];
            NetKill_Write(&kill, bytes);
            NetManager_SendMessage(bytes, NETMSG_KILL_BYTES, 0, 0, NETMESSAGE_GUARANTEED);
        }
    }
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->id != 0) NetManager_SendMessage(body, NETMSG_DAMG_BYTES, event->sender, c->id, NETMESSAGE_GUARANTEED);
    }
}

/*
Server_KillHandler: a death. From a player only its own fall or suicide
(killer = victim = sender) counts; the server's own deaths (sender 0) come
from its judging of hits.
*/
void Server_KillHandler(QTask*, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    int32_t size = 0;
    const uint8_t* body = Server_Body(event, &size);
    NetKillMessage m{};
    if (body == nullptr || !NetKill_Read(body, size, &m) || !Server_KnownSender(event->sender)) return;
    if (NetManager_GetLocalMode() == NETMANAGER_MODE_HOLD) return;
    if (!Server_Accepts(body, size, event->sender) || Server_Client(m.victim) == nullptr) return;
    Server_ScoreKill(m.killer, m.victim, m.spawnKill);
    Server_Relay(body, NETMSG_KILL_BYTES, event->sender, false, false, NETMESSAGE_GUARANTEED);
}

void Server_RequestSpawnHandler(QTask*, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    int32_t size = 0;
    const uint8_t* body = Server_Body(event, &size);
    if (body == nullptr || size < SERVER_RQSW_BYTES || !Server_Accepts(body, size, event->sender)) return;
    Server_DecideSpawn(Server_ReadI32(body, 8), Server_ReadI32(body, 12));
}

void Server_SendPick(int32_t itemId, int32_t weaponId, int32_t clientId, int32_t destination) {
    uint8_t pick[SERVER_PICK_BYTES] = {};
    Byte_WriteU32LE(pick, NetMessage_Code("PICK"));
    Byte_WriteU32LE(pick + 4, uint32_t(NetManager_GetNetTime()));
    Byte_WriteU32LE(pick + 8, uint32_t(itemId));
    Byte_WriteU32LE(pick + 12, uint32_t(weaponId));
    Byte_WriteU32LE(pick + 16, uint32_t(clientId));
    if (destination >= 0) {
        NetManager_SendMessage(pick, SERVER_PICK_BYTES, 0, destination, NETMESSAGE_GUARANTEED);
        return;
    }
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->id != 0) NetManager_SendMessage(pick, SERVER_PICK_BYTES, 0, c->id, NETMESSAGE_GUARANTEED);
    }
}

/*
Server_RequestPickupHandler: a player asks for a weapon lying in the level.
Granted when the item exists and the player's human, where the server sees
it, may take it; then every client hears PICK and a weapon the player
carried in the same category is dropped. Refused: PICK with item -1 to the
asker only.
*/
void Server_RequestPickupHandler(QTask*, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    int32_t size = 0;
    const uint8_t* body = Server_Body(event, &size);
    GunPickupTakeRequest request{};
    if (body == nullptr || size < GUNPICKUP_REQUEST_SIZE) return;
    NetworkClient* client = Server_Client(event->sender);
    if (client == nullptr || !Server_Accepts(body, size, event->sender)) return;
    if (!GunPickup_ReadTakeRequest(body, GUNPICKUP_REQUEST_SIZE, &request) || request.clientId != client->id) {
        Server_SendPick(-1, -1, client->id, event->sender);
        return;
    }
    Human* human = Server_HumanOf(client);
    int32_t swapped = -1;
    if (human != nullptr && human->pWeaponHandler != nullptr) {
        const WeaponType* wanted = WeaponType_GetFromID(request.weaponId);
        WeaponItem* held = wanted != nullptr ? WeaponHandler_FindItemByCategory(human->pWeaponHandler, wanted->category)
                                             : nullptr;
        if (held != nullptr && held->carried && held->weaponTypeId != request.weaponId) swapped = held->weaponTypeId;
    }
    if (human == nullptr ||
        !GunPickup_HandleTakeRequest(body, GUNPICKUP_REQUEST_SIZE, reinterpret_cast<QTask*>(human), client->team)) {
        Server_SendPick(-1, -1, client->id, event->sender);
        return;
    }
    HumanPlayer* local = HumanPlayer_GetLocal();
    if (local != nullptr && &local->human == human) local->weaponValues[HPWEAPON_PICKUP_REQUEST] = 2;
    Server_SendPick(request.itemId, request.weaponId, client->id, -1);
    if (swapped >= 0) NetManager_DropWeapon(client->id, swapped);
}

void Server_RequestDropHandler(QTask*, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    int32_t size = 0;
    const uint8_t* body = Server_Body(event, &size);
    NetRequestDropMessage m{};
    if (body == nullptr || !NetRequestDrop_Read(body, size, &m) || Server_Client(event->sender) == nullptr) return;
    // The message layer has checked that the named player is the sender.
    NetManager_DropWeapon(m.clientId, m.weaponId);
}

/*
Server_WeaponHandler: the weapon messages go on to the players for whom
they matter. A shot is relayed to those who can see or hear the shooter
(either way; a gun's shot is heard as far as its fire type says), to all
for the second fire mode, and to the shooter itself for thrown and placed
weapons; grenade throws are passed on with their network id by the weapon
layer itself.
*/
void Server_WeaponHandler(QTask*, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    int32_t size = 0;
    const uint8_t* body = Server_Body(event, &size);
    if (body == nullptr || size < int32_t(WEAPONMSG_HEADER) || !Server_KnownSender(event->sender)) return;
    const uint32_t code = Byte_ReadU32LE(body);
    const int32_t expected = int32_t(WeaponMsg_ExpectedLength(code));
    if (expected == 0 || size < expected || !Server_Accepts(body, size, event->sender)) return;
    uint8_t copy[WEAPONMSG_MAX] = {};
    std::memcpy(copy, body, size_t(expected));
    const NetworkConfig* config = NetworkConfig_Get();
    const float nearDistance = float(config->nearDistance2) * 4096.0f;
    float farDistance = float(config->farDistance2) * 4096.0f;
    const WeaponType* type = nullptr;
    int32_t fireMode = -1;
    NetworkClient* shooter = copy[16] == 1 ? Server_Client(Server_ReadI32(copy, 8)) : nullptr;
    if (code == WEAPONMSG_FIRE) {
        fireMode = int32_t(int8_t(copy[21]));
        Human* human = Server_HumanOf(shooter);
        if (human != nullptr && human->pWeaponHandler != nullptr) {
            const WeaponItem* item = WeaponHandler_GetItemAt(human->pWeaponHandler, int32_t(copy[20]));
            type = item != nullptr ? item->weapon : nullptr;
        }
        if (type != nullptr && type->weaponClass == WEAPONTYPE_GRENADE) return;
        const bool gun = type != nullptr && (type->weaponClass == WEAPONTYPE_GUN ||
                                             type->weaponClass == WEAPONTYPE_PISTOL ||
                                             type->weaponClass == WEAPONTYPE_SHOTGUN);
        const float audible = gun ? Gun_GetAudibleRange(WeaponType_GetSlotObject(type, fireMode)) : -1.0f;
        if (audible >= 0.0f) farDistance = audible;
    }
    int32_t kind = NETMESSAGE_GUARANTEED;
    if (code == WEAPONMSG_FIRE && type != nullptr && fireMode != 1 && type->category == 2 &&
        type->roundsInSuccession[0] == 1) {
        kind = NETMESSAGE_UNGUARANTEED;
    }
    const int32_t local = Server_LocalId();
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->id == local) continue;
        bool send = true;
        if (code == WEAPONMSG_FIRE && shooter != nullptr) {
            const bool thrownOrPlaced = type != nullptr && type->category >= 4 && type->category <= 7;
            send = fireMode == 1 || (c == shooter && thrownOrPlaced) ||
                   (c != shooter &&
                    (NetworkClient_IsRelevant(&shooter->header, &c->header, nearDistance, farDistance) != 0 ||
                     NetworkClient_IsRelevant(&c->header, &shooter->header, nearDistance, farDistance) != 0));
        }
        if (send) NetManager_SendMessage(copy, expected, 0, c->id, kind);
    }
}

}  // namespace

/*
Server_CheckClientMessage: the message layer asks before it dispatches a
player's message on the server, so that a refused claim reaches neither
these handlers nor the players' own records here.
*/
int Server_CheckClientMessage(const uint8_t* body, int32_t size, int32_t sender) {
    // Without the server's logic (a bare network manager) nobody decides here.
    if (body == nullptr || size < 4 || NetworkServer_Get() == nullptr) return 1;
    return Server_Accepts(body, size, sender) ? 1 : 0;
}

namespace {

// --- The task ---------------------------------------------------------------------------------

void NetworkServer_CreateHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(NetworkServer_Type, QTASK_EVENT_CREATE, task, data);
    NetworkServer* server = reinterpret_cast<NetworkServer*>(task);
    const NetworkServerCreateData* create = static_cast<const NetworkServerCreateData*>(data);
    server->checkInterval =
        create != nullptr && create->checkInterval > 0 ? create->checkInterval : SERVER_CHECK_INTERVAL_MS;
    server->voteInterval = create != nullptr && create->voteInterval > 0 ? create->voteInterval : SERVER_VOTE_INTERVAL_MS;
    server->lastPosePass = -1;
    server->lastCheck = -1;
    server->lastVote = -1;
    server->congestedPasses = 0;
    server->clearPasses = 0;
}

void NetworkServer_RunHandler(QTask* task, void*) { Server_Run(reinterpret_cast<NetworkServer*>(task), Flow_GetTime()); }

void NetworkServer_DeleteHandler(QTask* task, void* data) {
    server_poolCount = 0;
    TaskType_CallBaseHandler(NetworkServer_Type, QTASK_EVENT_DELETE, task, data);
}

void NetworkServer_Bind(uint16_t event, QTaskHandler handler) {
    if (event < QTASK_MAX_EVENTS) TaskType_SetHandler(NetworkServer_Type, event, handler);
}

}  // namespace

// --- The id pool ------------------------------------------------------------------------------

void Server_InitIDPool() {
    for (int32_t i = 0; i < SERVER_POOL_IDS; i++) {
        server_pool[i] = i + 1;
    }
    server_poolCount = SERVER_POOL_IDS;
    NetManager_Log("Added IDs to the pool, [1]-[%d]\n", SERVER_POOL_IDS);
}

int32_t Server_PopFreeNID() {
    if (server_poolCount == 0) {
        NetManager_Log("Server_PopFreeNID failed, no items pooled\n");
        return -1;
    }
    const int32_t id = server_pool[0];
    std::memmove(&server_pool[0], &server_pool[1], sizeof(server_pool[0]) * size_t(server_poolCount - 1));
    server_poolCount--;
    return id;
}

void Server_PushFreeNID(int32_t id) {
    if (id < 1 || id > SERVER_POOL_IDS) {
        return;
    }
    for (int32_t i = 0; i < server_poolCount; i++) {
        if (server_pool[i] == id) {
            return;
        }
    }
    server_pool[server_poolCount++] = id;
}

int Server_TakeNID(int32_t id) {
    for (int32_t i = 0; i < server_poolCount; i++) {
        if (server_pool[i] == id) {
            std::memmove(&server_pool[i], &server_pool[i + 1], sizeof(server_pool[0]) * size_t(server_poolCount - i - 1));
            server_poolCount--;
            return 1;
        }
    }
    return 0;
}

// An id is in use when a player holds it or the transport knows it (a peer
// that connected and has not announced its player yet).
void Server_ResynchPool() {
    const int32_t before = server_poolCount;
    server_poolCount = 0;
    for (int32_t id = 1; id <= SERVER_POOL_IDS; id++) {
        if (Network_FindIDItem(id) == nullptr && NetManager_GetClient(id) == nullptr) {
            server_pool[server_poolCount++] = id;
        }
    }
    NetManager_Log("Server_ResynchPool: Retrieved %d ID(s)\n", server_poolCount - before);
}

int32_t Server_GetPoolCount() { return server_poolCount; }

int32_t Server_GetPoolIDs(int32_t* out) {
    std::memcpy(out, server_pool, sizeof(server_pool[0]) * size_t(server_poolCount));
    return server_poolCount;
}

// --- Messages the server sends on its own -------------------------------------------------------

void Server_BroadcastActivate(QTask* area, int32_t count, int32_t clientId) {
    server_lastBroadcastCount = count;
    NetActivateMessage m{};
    m.netTime = NetManager_GetNetTime();
    m.action = SERVER_ACTION_TRIGGER_COUNT;
    m.levelIndex = area != nullptr ? LevelQTaskID_Find(area) : -1;
    if (m.levelIndex < 0 || m.levelIndex >= SERVER_LEVEL_TASKS) m.levelIndex = -1;
    m.clientId = clientId;
    m.value = count;
    uint8_t bytes[NETMSG_ACTI_BYTES];
    if (NetActivate_Write(&m, bytes, NETMSG_ACTI_BYTES) != NETMSG_ACTI_BYTES) return;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->id != 0) NetManager_SendMessage(bytes, NETMSG_ACTI_BYTES, 0, c->id, NETMESSAGE_GUARANTEED);
    }
}

int32_t Server_GetLastBroadcastCount() { return server_lastBroadcastCount; }

// --- Decisions --------------------------------------------------------------------------------------

void Server_ScoreKill(int32_t killerId, int32_t victimId, int spawnKill) {
    NetworkClient* victim = Server_Client(victimId);
    if (victim == nullptr) return;
    NetworkClient* killer = killerId >= 0 ? Server_Client(killerId) : nullptr;
    const NetworkConfig* config = NetworkConfig_Get();
    if (killer != nullptr && killer != victim) {
        if (killer->team != victim->team && spawnKill == 0) {
            killer->stats.frags++;
            Netshop_AddMoney(killer, config->moneyKill);
        } else {
            killer->stats.frags--;
            killer->teamKills++;
            killer->teamKill = 1;
            Netshop_AddMoney(killer, config->moneyTeamKill);
        }
    }
    victim->stats.deaths++;
    if (victim->teamKill == 0) victim->teamKills = 0;
    NetManager_SetDeathTime(victim->id);
    if (killer != victim) Netshop_AddMoney(victim, config->moneyStart);
    NetManager* manager = NetManager_Get();
    if (manager != nullptr && victim->id == manager->localClientID && killer != nullptr) {
        const NetworkSessionInfo* info = NetManager_GetSessionInfo();
        const bool everyone = info != nullptr && info->specMode == 2;
        manager->spectatedClientID = everyone || killer->team == victim->team ? killer->id : -1;
    }
}

/*
Server_DecideSpawn: a player asks to enter play in a spawn area. The area
must be a spawn area of the player's team and the player must afford the
spawn; the least recently used point of the area is granted to every
client as SPWN (sent to the server itself, whose relay tells the others).
*/
int Server_DecideSpawn(int32_t clientId, int32_t areaLevelId) {
    NetworkClient* client = Server_Client(clientId);
    if (client == nullptr) {
        NetManager_Log("Server_GameMessageRequestSpawnHandler: No client found at input networkID\n");
        return 0;
    }
    QTask* task = areaLevelId >= 0 && areaLevelId < SERVER_LEVEL_TASKS ? LevelQTaskID_GetTask(areaLevelId) : nullptr;
    SpawnArea* area = SpawnArea_FromTask(task);
    if (area == nullptr || SpawnArea_GetTeam(area) != client->team) {
        NetManager_Log("Server: Client tried to spawn in opponents spawn area. BUG or CHEAT\n");
        return 0;
    }
    const int32_t cost = NetworkClient_GetSpawnCost(client);
    if (client->account < cost) {
        NetManager_Log("Server: Client could not afford spawning\n");
        return 0;
    }
    SpawnPoint* point = SpawnArea_ChooseSpawnPoint(area);
    if (point == nullptr) {
        NetManager_Log("Server: spawn area [%d] has no spawn point\n", areaLevelId);
        return 0;
    }
    Netshop_AddMoney(client, -cost);
    SpawnPoint_MarkUsed(point);
    uint8_t spawn[SERVER_SPWN_BYTES] = {};
    Byte_WriteU32LE(spawn, NetMessage_Code("SPWN"));
    Byte_WriteU32LE(spawn + 4, uint32_t(NetManager_GetNetTime()));
    Byte_WriteU32LE(spawn + 8, uint32_t(client->id));
    Byte_WriteU32LE(spawn + 12, uint32_t(point->number));
    NetManager_SendMessage(spawn, SERVER_SPWN_BYTES, 0, 0, NETMESSAGE_GUARANTEED);
    return 1;
}

// --- The run ------------------------------------------------------------------------------------

/*
Server_DropOverfullPeers: a player whose game restarted at the same address
(it asked to connect again) is dropped, so that its next request joins a
new player. A peer whose guaranteed queue met its bound does not
acknowledge what it is sent; it is dropped too, the reason logged. A peer
that never announced a player just leaves the transport's lists.
*/
static void Server_DropOverfullPeers() {
    for (int32_t id = NetManager_TakeRestartedPlayer(); id >= 0; id = NetManager_TakeRestartedPlayer()) {
        NetworkClient* client = Server_Client(id);
        if (client == nullptr) continue;
        NetManager_Log("Server: dropping [%d][%s]: its address connected again\n", id, client->name);
        Network_FreeQueuesTo(id);
        Server_SendDestroyPlayer(client, NETREPL_REASON_LOST);
    }
    for (int32_t id = Network_TakeOverfullPeer(); id >= 0; id = Network_TakeOverfullPeer()) {
        if (id == 0) continue;
        NetworkClient* client = Server_Client(id);
        NetManager_Log("Server: dropping [%d][%s]: %d guaranteed messages (%lld bytes) unacknowledged\n", id,
                       client != nullptr ? client->name : "", Network_CountQueued(id),
                       static_cast<long long>(Network_CountQueuedBytes(id)));
        // What waits for it is freed first, so that the leave message does not meet the bound again.
        Network_FreeQueuesTo(id);
        if (client != nullptr) {
            Server_SendDestroyPlayer(client, NETREPL_REASON_LOST);
        } else {
            Network_RemoveIDItem(id);
            Server_PushFreeNID(id);
        }
    }
}

void Server_Run(NetworkServer* server, int64_t now) {
    if (server == nullptr) return;
    Server_DropOverfullPeers();
    if (server->lastVote < 0 || now - server->lastVote > server->voteInterval) {
        NetManager_CountMapVotesCB();
        NetManager_CountKickVotes();
        server->lastVote = now;
    }
    if (server->lastCheck < 0 || now - server->lastCheck > server->checkInterval) {
        Server_CheckConnections(uint32_t(now));
        const int32_t timeoutSeconds = NetworkConfig_Get()->timeOut;
        const uint32_t loading = uint32_t(timeoutSeconds > 0 ? timeoutSeconds : 0) * SERVER_LOADING_MS_PER_TIMEOUT_SECOND;
        for (int32_t i = 0; i < SERVER_LOADING_REMOVALS_MAX && Network_RemoveTimedOutLoadingHost(loading) != 0; i++) {
        }
        server->lastCheck = now;
    }
}

void Server_SendPoseUpdates(NetworkServer* server) {
    const uint32_t now = Flow_GetTime();
    Server_PosePass(now);
    if (server != nullptr) {
        Server_GetPosePassCounts(&server->congestedPasses, &server->clearPasses);
        server->lastPosePass = now;
    }
}

// --- Registration -----------------------------------------------------------------------------

NetworkServer* NetworkServer_Get() {
    NetManager* manager = NetManager_Get();
    if (manager == nullptr || NetworkServer_Type >= QTASK_MAX_TYPES) return nullptr;
    QTask* task = Task_FindChild(&manager->header, NetworkServer_Type);
    return task != nullptr ? reinterpret_cast<NetworkServer*>(task) : nullptr;
}

void NetworkServer_Register() {
    NetworkServer_Type = TaskType_Create(0, int32_t(sizeof(NetworkServer)), "NetworkServer", QTask_GetTypeID());
    TaskType_SetHandler(NetworkServer_Type, QTASK_EVENT_CREATE, NetworkServer_CreateHandler);
    TaskType_SetHandlerNoArg(NetworkServer_Type, QTASK_EVENT_RUN, NetworkServer_RunHandler);
    TaskType_SetHandlerNoArg(NetworkServer_Type, QTASK_EVENT_DELETE, NetworkServer_DeleteHandler);
    NetworkServer_Bind(NetManager_GetGameMessageEvent(NetMessage_Code("PING")), Server_PingHandler);
    NetworkServer_Bind(NetManager_GetGameMessageEvent(NetMessage_Code("OBJT")), Server_ObjectiveHandler);
    NetworkServer_Bind(NetManager_GetGameMessageEvent(NetMessage_Code("SPWN")), Server_SpawnRelayHandler);
    NetworkServer_Bind(NetManager_GetGameMessageEvent(NetMessage_Code("SPEC")), Server_SpectateHandler);
    NetworkServer_Bind(NetManager_GetGameMessageEvent(NetMessage_Code("ACTI")), Server_ActivateHandler);
    NetworkServer_Bind(NetManager_GetGameMessageEvent(NetMessage_Code("CHAT")), Server_ChatHandler);
    NetworkServer_Bind(NetManager_GetGameMessageEvent(NetMessage_Code("SETT")), Server_SettingsHandler);
    NetworkServer_Bind(NetManager_GetGameMessageEvent(NETMSG_DAMG_CODE), Server_DamageHandler);
    NetworkServer_Bind(NetManager_GetGameMessageEvent(NETMSG_KILL_CODE), Server_KillHandler);
    NetworkServer_Bind(NetManager_GetGameMessageEvent(NetMessage_Code("RQSW")), Server_RequestSpawnHandler);
    NetworkServer_Bind(NetManager_GetGameMessageEvent(NetMessage_Code("RQPU")), Server_RequestPickupHandler);
    NetworkServer_Bind(NetManager_GetGameMessageEvent(NETMSG_RQDR_CODE), Server_RequestDropHandler);
    NetworkServer_Bind(NetManager_FindGameMessage(NetMessage_Code("GMIM")), Server_GameItemRelayHandler);
    const uint32_t weaponCodes[] = {WEAPONMSG_FIRE, WEAPONMSG_RELEASE, WEAPONMSG_RELOAD, WEAPONMSG_ZOOM,
                                    WEAPONMSG_ACTIVATE};
    for (uint32_t code : weaponCodes) {
        NetworkServer_Bind(NetManager_FindGameMessage(code), Server_WeaponHandler);
    }
}

void NetworkServer_Unregister() { TaskType_DeleteAndClear(&NetworkServer_Type); }
void NetworkServer_DeleteType() { TaskType_DeleteAndClear(&NetworkServer_Type); }
uint16_t NetworkServer_GetTypeID() { return NetworkServer_Type; }
