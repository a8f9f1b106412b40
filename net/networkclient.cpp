// The connected player: the NetworkClient task, its statistics, pose codec,
// relevance, spawn cost, chat input and game-message handlers.
#include "net/networkclient.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/timer.h"
#include "core/byteorder.h"
#include "core/flowclock.h"
#include "core/input.h"
#include "core/pc_error.h"
#include "game/game.h"
#include "net/netgamemsgs.h"
#include "net/localmode.h"
#include "net/server.h"
#include "net/gameitem.h"
#include "net/humanremote.h"
#include "net/netclock.h"
#include "net/netshop.h"
#include "net/spawnarea.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/humanplayernet.h"
#include "humans/humanview.h"
#include "humans/playeraction.h"
#include "humans/playerweapon.h"
#include "menus/language.h"
#include "menus/statusscreen.h"
#include "net/netconnect.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkcommand.h"
#include "net/networkconfig.h"
#include "script/debugconsole.h"
#include "net/replication.h"
#include "net/session.h"
#include "objects/levelobjects.h"
#include "render/display.h"
#include "sound/soundinst.h"
#include "weapons/grenade.h"
#include "weapons/gunpickup.h"
#include "weapons/humanhit.h"
#include "weapons/pickup.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weaponnet.h"
#include "weapons/weapontype.h"
#include "world/qobj.h"
#include "game/netmission.h"

// Keeps one task record per player under the net manager and lets game messages act on the human
// that record refers to. NetworkClient_Register creates the task type and binds handlers by
// message code, so it must run before a record can be made; the lookups answer nothing until then.
// A record is made from creation data, which attaches a human. After that the run step ages its
// timers and its body's place in the world, while message handlers change its team, weapons, score
// and spawn state. Lookups walk the manager's children and in some cases fall back to an array of
// records kept outside the tree. Poses, relevance and spawn cost are computed from the same
// record, and NetworkClient_DeleteType must empty the array before the type goes.
uint16_t NetworkClient_Type = QTASK_TYPE_UNDEFINED;

namespace {

// The working copy of the type id; the public NetworkClient_Type is set from it on registration
// and on deletion. Lookups compare it with QTASK_MAX_TYPES first, so an unregistered type yields
// no client instead of reaching TaskType_IsA.
uint16_t networkclient_type = QTASK_TYPE_UNDEFINED;

// A record that stands for a player on a machine without that player (tools
// and tests that drive humans without a session): outside the task tree,
// deleted by NetManager_SetClientHuman (NULL) or the type's deletion.
NetworkClient* networkclient_bare[NETMANAGER_MAX_CLIENT_ID + 1];

// The local player's pending pickup swap (item -1: none).
int32_t networkclient_swapItem = -1;
// Carries meaning only while networkclient_swapItem is 0 or more, because
// NetworkClient_GetPendingSwap decides from the item alone whether a swap is pending.
int32_t networkclient_swapWeapon = -1;

// Distances in metres are multiplied by this before they are compared with positions: a near
// distance of 20 m becomes 81920 units.
constexpr float NETWORKCLIENT_WORLD_UNITS_PER_METRE = 4096.0f;
constexpr int32_t NETWORKCLIENT_CORPSE_MS = 5000;            // a dead body stays in the world this long
constexpr int32_t NETWORKCLIENT_CHAT_BLINK_STEPS = 15;
constexpr int32_t NETWORKCLIENT_PONG_MAX_MS = 3000;
constexpr int32_t NETWORKCLIENT_RTT_NONE = 3000;             // the high round trip until samples exist
constexpr int32_t NETWORKCLIENT_ACCOUNT_TEXT = 40;
constexpr float NETWORKCLIENT_UNZOOMED_SLACK = 0.001f;

// Game-message bodies this file reads and writes (offsets from the code).
constexpr int32_t NETMSG_PING_BYTES = 8;
// Message sizes and field offsets count from the four-byte code, as MessageBody returns it, and
// not from the start of the packet.
constexpr int32_t NETMSG_PONG_BYTES = 12;
constexpr int32_t NETMSG_SPEC_BYTES = 16;
// The player the message is for stands at offset 8 and the spawn number at 12; SPEC has the same
// shape with the followed player at 12.
constexpr int32_t NETMSG_SPWN_BYTES = 16;
// The item stands at offset 8, the weapon at 12 and the player at 16, so the player's place
// differs from the one in SPEC and SPWN.
constexpr int32_t NETMSG_PICK_BYTES = 20;
// The code stands at 0, the network time at 4 and the text from 8 up to the team at 264, which
// leaves 256 bytes for the text with its terminator.
constexpr int32_t NETMSG_CHAT_BYTES = 272;
constexpr int32_t NETMSG_CHAT_TEAM = 264;
constexpr int32_t NETMSG_CHAT_ANNOUNCE = 268;

// One row of the bandwidth table: settings up to `upTo` use these values.
struct NetworkClientBandwidthRow {
    // The bound is inclusive and the first row that reaches the setting wins, so the rows must
    // stay in ascending order.
    int32_t upTo;
    int32_t updateMs;
    int32_t idleMs;
    float threshold;
};
// The last row must reach NETWORKCLIENT_BANDWIDTH_MAX, otherwise a clamped setting could match no
// row and the caller's outputs would stay unset. A setting of 120 passes the rows for 0 and 100
// and takes the one for 150: 110 ms, 900 ms and 200 units. The setting 0 has a row of its own with
// the smallest threshold, while 1 already falls into the slow row up to 100.
constexpr NetworkClientBandwidthRow networkclient_bandwidthRows[] = {
    {0, 30, 450, 3.0f},      {100, 150, 1000, 400.0f}, {150, 110, 900, 200.0f}, {200, 90, 900, 200.0f},
    {250, 80, 800, 200.0f},  {299, 70, 800, 200.0f},   {300, 70, 800, 100.0f},  {350, 60, 700, 100.0f},
    {400, 50, 700, 100.0f},  {450, 45, 600, 100.0f},   {499, 40, 600, 100.0f},  {NETWORKCLIENT_BANDWIDTH_MAX, 30, 550, 50.0f},
};

// An unchecked cast that depends on the task header being the first part of NetworkClient. A null
// task stays null, which NetworkClient_SetRemoteAdminFlag uses to test a lookup and cast it in one
// step. For a task of unknown type use NetworkClient_FromTask.
NetworkClient* AsClient(QTask* task) { return reinterpret_cast<NetworkClient*>(task); }

bool NetworkClient_IsLocal(const NetworkClient* client) { return (client->flags & NETWORKCLIENT_FLAG_LOCAL) != 0; }

// A text copied into a fixed field, always terminated.
void CopyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text != nullptr ? text : ""); }

// The client holds a task reference and not a pointer, so the human is resolved anew on each use.
// Callers must expect null: no human may be attached yet, or the task may have gone.
Human* ClientHuman(const NetworkClient* client) {
    QTask* task = QTaskRef_GetTask(client->human);
    return Human_IsHuman(task) ? reinterpret_cast<Human*>(task) : nullptr;
}

// True for the human type a player on this machine drives; the range test keeps an unregistered
// type id out of TaskType_IsA. Callers cast to HumanPlayer on the strength of this answer.
bool IsHumanPlayer(const QTask* task) {
    const uint16_t type = HumanPlayer_GetTypeID();
    return task != nullptr && type < QTASK_MAX_TYPES && TaskType_IsA(task->type, type);
}

bool IsHumanRemote(const QTask* task) {
    return task != nullptr && HumanRemote_Type < QTASK_MAX_TYPES && TaskType_IsA(task->type, HumanRemote_Type);
}

// The event data of a game message: its body from the code on, and its length.
const uint8_t* MessageBody(void* data, int32_t* length, const NetGameMessageEvent** eventOut) {
    // Rejects a packet shorter than the full header and leaves both outputs untouched then, so
    // handlers must test the returned body before they use the length or the event. The length
    // handed back excludes the prefix and can be compared directly with the NETMSG sizes.
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    if (event == nullptr || event->message == nullptr || event->length < NETMESSAGE_HEADER_BYTES) {
        return nullptr;
    }
    *length = event->length - NETMESSAGE_PREFIX_BYTES;
    if (eventOut != nullptr) *eventOut = event;
    return event->message + NETMESSAGE_PREFIX_BYTES;
}

// Reads four bytes without a bounds test; each handler has to check the message length before it
// calls this.
int32_t ReadI32(const uint8_t* body, int32_t at) { return int32_t(Byte_ReadU32LE(body + at)); }

// The team's pistol: the first team fights with the Makarov, the other with the Glock.
const char* TeamPistol(int32_t team) { return team == 1 ? "WEAPON_ID_MAKAROV" : "WEAPON_ID_GLOCK"; }

WeaponHandler* HumanWeapons(Human* human) { return human != nullptr ? human->pWeaponHandler : nullptr; }

// The "Weapon ID" text of a weapon type id, NULL for an unknown id.
const char* WeaponIdText(int32_t id) {
    // Negative ids stand for an empty slot in the creation data and for no weapon in messages, so
    // they are filtered before the type lookup.
    if (id < 0) return nullptr;
    const WeaponType* type = WeaponType_GetFromID(id);
    return type != nullptr ? type->weaponId : nullptr;
}

// The empty handler gets the knife and the team's pistol (after a death and a change of team).
void GiveBasicWeapons(WeaponHandler* handler, int32_t team) {
    if (handler == nullptr) return;
    WeaponHandler_GiveWeapon(handler, "WEAPON_ID_KNIFE", 1);
    WeaponHandler_GiveWeapon(handler, TeamPistol(team), 1);
}

// Files the human in the current world, or takes it out; the local player's in-play flag follows.
void SetWorldPresence(Human* human, bool present) {
    // Does nothing without a current world, so the caller's next attempt has to do the work;
    // NetworkClient_UpdateWorldPresence retries on each run. The display flag written at the end
    // is the one that function later reads to tell whether the local player has left play.
    QTask* task = reinterpret_cast<QTask*>(human);
    CubeWorld* world = Game_GetCurrentWorld();
    if (world == nullptr) return;
    if (present) {
        DynCubeObjRegisterData record{0, world, 2};
        Task_SendEvent(task, DynCubeObjRegister_Event, &record);
    } else {
        DynCubeObjRemoveData record{world};
        Task_SendEvent(task, DynCubeObjRemove_Event, &record);
    }
    if (IsHumanPlayer(task)) {
        reinterpret_cast<HumanPlayer*>(task)->isDisplayPlayer = present ? 1 : 0;
    }
}

// The parent of the humans the clients make: the level of the current game.
QTask* HumanParent() {
    // Before the level task exists the game task itself serves as parent; null means that no game
    // is running and no human can be created.
    GameTask* game = Game_GetCurrentGame();
    if (game == nullptr) return nullptr;
    return game->level != nullptr ? game->level : &game->task;
}

// The session's settings: the server's own, or what its INIT told a client.
// A server may send any number of seconds: more steps than a counter holds
// protect for as long as it can count.
int32_t SessionSpawnSafeSteps() {
    // The result is in run steps because NetworkClient_RunHandler takes one off spawnProtection
    // per run. Without a session there is no protection.
    const NetworkSessionInfo* session = NetManager_GetSessionInfo();
    if (session == nullptr) return 0;
    return Param_WholeSecondsToSteps(session->spawnSafeTimer);
}

}  // namespace

// --- Statistics block ------------------------------------------------------------------------

void NetworkClientStats_Write(const NetworkClientStats* s, uint8_t out[NETWORKCLIENT_STATS_BYTES]) {
    // The block is eighteen little-endian words, 72 bytes. The sixth word, at offset 20, is the
    // float loss: the loop puts a zero there and the float is written afterwards, so the two steps
    // must not change places. The order of this list has to match the one in
    // NetworkClientStats_Read.
    const int32_t words[] = {s->id,         s->rttLatest,        s->rttLow,     s->rttMiddle,  s->rttHigh,
                             0,             s->messagesSent,     s->messagesReceived, s->lost, s->duplicates,
                             s->outOfOrder, s->otherCount,       s->bytesSent,  s->bytesReceived, s->bandwidth,
                             s->frags,      s->deaths,           s->objectives};
    for (int32_t i = 0; i < 18; i++) {
        Byte_WriteU32LE(out + 4 * i, uint32_t(words[i]));
    }
    Byte_WriteF32LE(out + 20, s->lossPercent);
}

// The null entry in the field list marks the float word, which the loop skips and the lines after
// it read. On a short or missing block the target stays unchanged and the answer is false.
bool NetworkClientStats_Read(const uint8_t* bytes, int32_t size, NetworkClientStats* s) {
    if (bytes == nullptr || size < NETWORKCLIENT_STATS_BYTES) return false;
    int32_t* fields[] = {&s->id,         &s->rttLatest,    &s->rttLow,   &s->rttMiddle, &s->rttHigh,
                         nullptr,        &s->messagesSent, &s->messagesReceived, &s->lost, &s->duplicates,
                         &s->outOfOrder, &s->otherCount,   &s->bytesSent, &s->bytesReceived, &s->bandwidth,
                         &s->frags,      &s->deaths,       &s->objectives};
    for (int32_t i = 0; i < 18; i++) {
        if (fields[i] != nullptr) *fields[i] = ReadI32(bytes, 4 * i);
    }
    const float loss = Byte_ReadF32LE(bytes + 20);
    // A NaN or infinite loss from the wire becomes 0, so that later arithmetic and display do not
    // carry it on.
    s->lossPercent = std::isfinite(loss) ? loss : 0.0f;
    return true;
}

// Weapon slots start at -1 because 0 passes WeaponIdText as a possible weapon id and zeroed memory
// would hand weapons out. A fresh player starts dead and is announced as new;
// NetworkClient_FillCreateData overrides both when it describes a player who is already in the
// session.
void NetworkClientCreateData_Init(NetworkClientCreateData* data, int32_t id, int local) {
    std::memset(data, 0, sizeof(*data));
    data->id = id;
    data->flags = local ? NETWORKCLIENT_FLAG_LOCAL : 0;
    for (int32_t i = 0; i < NETWORKCLIENT_WEAPON_SLOTS; i++) {
        data->weapons[i] = -1;
    }
    data->currentWeapon = -1;
    data->viewFactor = 1.0f;  // tan(pi/4)
    data->dead = 1;
    data->newPlayer = 1;
}

// --- Bandwidth ---------------------------------------------------------------------------------

int32_t NetworkClient_ClampBandwidth(int32_t bandwidth) {
    // Logs each correction, which suits a value that is set once at creation. The interval lookup
    // clamps on its own without a log line because it runs for the status line of each client on
    // every run.
    if (bandwidth < 0) {
        NetManager_Log("Bandwidth param out of range - clamped to 0\n");
        return 0;
    }
    if (bandwidth > NETWORKCLIENT_BANDWIDTH_MAX) {
        NetManager_Log("Bandwidth param out of range - clamped to %d\n", NETWORKCLIENT_BANDWIDTH_MAX);
        return NETWORKCLIENT_BANDWIDTH_MAX;
    }
    return bandwidth;
}

// Clamping first means that one of the rows matches, provided the table ends at the maximum, so
// all three outputs are written before the return.
void NetworkClient_BandwidthIntervals(int32_t bandwidth, int32_t* updateMs, int32_t* idleMs, float* threshold) {
    const int32_t b = bandwidth < 0 ? 0 : bandwidth > NETWORKCLIENT_BANDWIDTH_MAX ? NETWORKCLIENT_BANDWIDTH_MAX : bandwidth;
    for (const NetworkClientBandwidthRow& row : networkclient_bandwidthRows) {
        if (b <= row.upTo) {
            *updateMs = row.updateMs;
            *idleMs = row.idleMs;
            *threshold = row.threshold;
            return;
        }
    }
}

// A client's bandwidth; NULL: the local player's (the configured client
// bandwidth before the local client exists).
static int32_t NetworkClient_BandwidthOf(QTask* task) {
    // A task that is not a NetworkClient gives null here too and falls back to the configured
    // bandwidth, not to the local player's.
    NetworkClient* client = task != nullptr ? NetworkClient_FromTask(task) : NetManager_GetLocalClient();
    return client != nullptr ? client->stats.bandwidth : NetworkConfig_Get()->bandwidth;
}

// This and the two interval getters below run the same table lookup and keep one of its three
// results; a change to the clamping or the table therefore affects all of them together.
float NetworkClient_GetMoveThreshold(QTask* client) {
    int32_t update, idle;
    float threshold;
    NetworkClient_BandwidthIntervals(NetworkClient_BandwidthOf(client), &update, &idle, &threshold);
    return threshold;
}

int32_t NetworkClient_GetUpdateInterval(QTask* client) {
    int32_t update, idle;
    float threshold;
    NetworkClient_BandwidthIntervals(NetworkClient_BandwidthOf(client), &update, &idle, &threshold);
    return update;
}

int32_t NetworkClient_GetIdleUpdateInterval(QTask* client) {
    int32_t update, idle;
    float threshold;
    NetworkClient_BandwidthIntervals(NetworkClient_BandwidthOf(client), &update, &idle, &threshold);
    return idle;
}

// --- Lookups -----------------------------------------------------------------------------------

uint16_t NetworkClient_GetTypeID() { return networkclient_type; }

// The checked way from a task to a client: null for a null task, for another type, and before
// registration.
NetworkClient* NetworkClient_FromTask(QTask* task) {
    if (task == nullptr || networkclient_type >= QTASK_MAX_TYPES || !TaskType_IsA(task->type, networkclient_type)) {
        return nullptr;
    }
    return AsClient(task);
}

// Pass null to begin and the last result to go on. The walk continues from the previous record's
// place among the manager's children, so that record must still exist when the next one is asked
// for; a loop that deletes clients has to start again from null.
NetworkClient* NetManager_NextClient(NetworkClient* previous) {
    NetManager* manager = NetManager_Get();
    if (manager == nullptr || networkclient_type >= QTASK_MAX_TYPES) return nullptr;
    QTask* task = previous == nullptr ? Task_FindChild(&manager->header, networkclient_type)
                                      : Task_FindNextSibling(&previous->header, networkclient_type);
    return task != nullptr ? AsClient(task) : nullptr;
}

// The same walk backwards, with null meaning the last child.
NetworkClient* NetManager_PrevClient(NetworkClient* next) {
    NetManager* manager = NetManager_Get();
    if (manager == nullptr || networkclient_type >= QTASK_MAX_TYPES) return nullptr;
    QTask* task = next == nullptr ? Task_FindLastChild(&manager->header, networkclient_type)
                                  : Task_FindPrevSibling(&next->header, networkclient_type);
    return task != nullptr ? AsClient(task) : nullptr;
}

// A player of the session first; a bare record only when the session has none with the id.
NetworkClient* NetManager_FindClient(int32_t id) {
    // An id outside 0 to NETMANAGER_MAX_CLIENT_ID can still match a session player, but it must
    // not index the bare array, hence the range test after the loop.
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->id == id) return c;
    }
    if (id >= 0 && id <= NETMANAGER_MAX_CLIENT_ID) return networkclient_bare[id];
    return nullptr;
}

// Leaves the bare records out on purpose of its callers: NetManager_IsClient and
// NetManager_RemoveClient deal with players of the session alone.
QTask* NetManager_GetClient(int id) {
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->id == id) return &c->header;
    }
    return nullptr;
}

int NetManager_IsClient(int32_t id) { return NetManager_GetClient(id) != nullptr; }

// Matches on the id the net manager reports as local and not on the LOCAL flag. It answers null
// while that id is negative and also while no record with the id exists yet.
NetworkClient* NetManager_GetLocalClient() {
    const int32_t local = NetManager_GetLocalClientID(nullptr);
    if (local < 0) return nullptr;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->id == local) return c;
    }
    return nullptr;
}

int32_t NetManager_CountClients() {
    int32_t count = 0;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) count++;
    return count;
}

// The quiet search behind the logged one, for callers to whom an ownerless human is an ordinary
// case, such as the team lookups. Session players are tried before bare records.
static NetworkClient* NetManager_FindClientOfHuman(QTask* human) {
    if (human == nullptr) return nullptr;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (QTaskRef_GetTask(c->human) == human) return c;
    }
    for (NetworkClient* c : networkclient_bare) {
        if (c != nullptr && QTaskRef_GetTask(c->human) == human) return c;
    }
    return nullptr;
}

/*
NetManager_GetClientByHuman: a human that no player owns (an AI soldier, a
human the lookup raced with its removal) is answered with a log line and
none, never by stopping the game: every caller can go on without a player.
*/
NetworkClient* NetManager_GetClientByHuman(QTask* human) {
    NetworkClient* client = NetManager_FindClientOfHuman(human);
    if (client == nullptr) {
        NetManager_Log("NetManager_GetClientByHuman: no player has this human\n");
    }
    return client;
}

int32_t NetManager_GetClientIdByHuman(QTask* human) {
    NetworkClient* client = NetManager_GetClientByHuman(human);
    return client != nullptr ? client->id : -1;
}

QTask* NetManager_GetClientHuman(int32_t id) {
    NetworkClient* client = NetManager_FindClient(id);
    return client != nullptr ? QTaskRef_GetTask(client->human) : nullptr;
}

// Drops the old reference and takes a new one but never deletes the human itself. A caller that
// wants the old body gone must fetch the task before it calls this.
static void NetworkClient_SetHumanRef(NetworkClient* client, QTask* human) {
    if (client->human != nullptr) {
        Task_ReleaseRef(client->human);
        client->human = nullptr;
    }
    if (human != nullptr) client->human = Task_NewRef(human);
}

// The bare record of an id, made when there is none (NULL when it cannot be made).
static NetworkClient* NetworkClient_BareRecord(int32_t id) {
    // The caller must have checked the id against the array's bounds. The reference aliases the
    // array slot, so assigning to it files the new record.
    NetworkClient*& bare = networkclient_bare[id];
    if (bare == nullptr) {
        // Created without a parent and without data: the create handler then stops after the
        // defaults, so the id and the zero flag have to be filled in here.
        QTask* task = Task_Create(networkclient_type, nullptr, nullptr);
        if (task == nullptr) return nullptr;
        bare = AsClient(task);
        bare->id = id;
        bare->isIdZero = id == 0;
    }
    return bare;
}

// A bare record that holds neither a human nor an admin flag goes.
static void NetworkClient_DropBareRecord(int32_t id) {
    // The two reasons to keep a record are independent, so clearing the human leaves it alive
    // while the admin flag is set, and the other way round. The slot is emptied before the delete,
    // so no lookup can find the record while it is being taken down.
    NetworkClient*& bare = networkclient_bare[id];
    if (bare != nullptr && bare->human == nullptr && bare->remoteAdmin == 0) {
        NetworkClient* record = bare;
        bare = nullptr;
        Task_Delete(&record->header);
    }
}

// A session player with the id takes the human directly. Otherwise a human creates or reuses a
// bare record, and null clears the record's reference and then drops it if no admin flag holds it.
// An id out of range is ignored.
void NetManager_SetClientHuman(int32_t id, QTask* human) {
    if (id < 0 || id > NETMANAGER_MAX_CLIENT_ID || networkclient_type >= QTASK_MAX_TYPES) return;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->id == id) {
            NetworkClient_SetHumanRef(c, human);
            return;
        }
    }
    if (human == nullptr) {
        if (networkclient_bare[id] != nullptr) NetworkClient_SetHumanRef(networkclient_bare[id], nullptr);
        NetworkClient_DropBareRecord(id);
        return;
    }
    if (NetworkClient* bare = NetworkClient_BareRecord(id)) NetworkClient_SetHumanRef(bare, human);
}

// Ends the following of one player by all session clients; NetworkClient_IsRelevant would
// otherwise go on treating that player as relevant to them at any distance.
void NetManager_ForgetTarget(int32_t id) {
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->spectatedId == id) c->spectatedId = -1;
    }
}

// The stamp starts both the corpse delay and the falling spawn cost, and it is in network time, as
// are the values it is later subtracted from.
void NetManager_SetDeathTime(int32_t id) {
    if (NetworkClient* c = NetManager_FindClient(id)) c->deathTime = NetManager_GetNetTime();
}

QTask* NetworkClient_GetHuman(QTask* client) {
    NetworkClient* c = NetworkClient_FromTask(client);
    return c != nullptr ? QTaskRef_GetTask(c->human) : nullptr;
}

int NetworkClient_GetNetworkID(QTask* client) {
    NetworkClient* c = NetworkClient_FromTask(client);
    return c != nullptr ? c->id : -1;
}

// A player does not count as following itself, even if its spectatedId names its own id.
int NetworkClient_LocalFollows(QTask* human) {
    NetworkClient* local = NetManager_GetLocalClient();
    NetworkClient* owner = NetManager_FindClientOfHuman(human);
    return local != nullptr && owner != nullptr && local != owner && local->spectatedId == owner->id;
}

// A human without an owner gives 0, the same answer as for a player of team 0; callers that must
// tell these apart need the client record itself.
int32_t NetworkClient_GetTeamOfHuman(QTask* human) {
    NetworkClient* owner = NetManager_FindClientOfHuman(human);
    return owner != nullptr ? owner->team : 0;
}

void NetworkClient_SetTeamOfHuman(QTask* human, int32_t team) {
    if (NetworkClient* owner = NetManager_FindClientOfHuman(human)) owner->team = team;
}

// An item of -1 clears the swap; the weapon is stored as given and is not checked against the
// item.
void NetworkClient_SetPendingSwap(int32_t itemId, int32_t weaponId) {
    networkclient_swapItem = itemId;
    networkclient_swapWeapon = weaponId;
}

int NetworkClient_GetPendingSwap(int32_t* itemId, int32_t* weaponId) {
    if (itemId != nullptr) *itemId = networkclient_swapItem;
    if (weaponId != nullptr) *weaponId = networkclient_swapWeapon;
    return networkclient_swapItem >= 0 ? 1 : 0;
}

// Answers -1 when neither a session player nor a bare record has the id, so a caller can tell an
// unknown player from one without the flag.
int NetworkClient_GetRemoteAdminFlag(int32_t id) {
    NetworkClient* c = NetManager_FindClient(id);
    return c != nullptr ? c->remoteAdmin : -1;
}

/*
NetworkClient_SetRemoteAdminFlag: the flag of a connected player; a machine
without that player keeps a bare record for it (the remote console's tests
and tools name players that way); -1 forgets a bare record.
*/
void NetworkClient_SetRemoteAdminFlag(int32_t id, int flag) {
    if (id < 0 || id > NETMANAGER_MAX_CLIENT_ID || networkclient_type >= QTASK_MAX_TYPES) return;
    // A session player's flag is kept as 0 or 1; a negative request clears it, since the record
    // belongs to the session and cannot be forgotten here.
    if (NetworkClient* c = AsClient(NetManager_GetClient(id))) {
        c->remoteAdmin = flag < 0 ? 0 : flag != 0;
        return;
    }
    if (flag < 0) {
        if (networkclient_bare[id] != nullptr) networkclient_bare[id]->remoteAdmin = 0;
        NetworkClient_DropBareRecord(id);
        return;
    }
    if (NetworkClient* bare = NetworkClient_BareRecord(id)) bare->remoteAdmin = flag != 0;
}

/*
NetworkClient_VisitForLog: the player table of the log and the forwarding:
id, team, name, address, ping, loss, minutes since joining, idle time,
guaranteed packets queued and held, bandwidth.
*/
void NetworkClient_VisitForLog(NetLogPlayerVisitor fn, void* user) {
    // The entry is built on the stack for each player, so the visitor must copy what it wants to
    // keep. Minutes are whole ones, rounded down: 119999 ms since joining gives 1. The unsigned
    // difference stays right when the clock wraps.
    const uint32_t now = Flow_GetTime();
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        NetLogPlayer p{};
        p.id = c->id;
        p.team = c->team;
        p.rconAuthorized = int8_t(c->remoteAdmin);
        p.monitor = int8_t(c->monitor != 0);
        CopyText(p.name, sizeof(p.name), c->name);
        Network_GetAddressText(c->id, int32_t(sizeof(p.address)), p.address);
        p.ping = c->stats.rttLatest;
        p.lossPercent = c->stats.lossPercent;
        p.minutesJoined = int32_t(uint32_t(now - c->createTime) / 60000u);
        p.idleMs = Timer_Diff(now, c->lastReceiveTime);
        p.guaranteedOut = Network_CountQueued(c->id);
        p.guaranteedIn = Network_CountHeldPackets(c->id);
        p.bandwidth = c->stats.bandwidth;
        fn(&p, user);
    }
}

// --- The human ---------------------------------------------------------------------------------

/*
NetworkClient_AttachHuman: the local player takes over the game's player
human (or a new one); every other player gets a HumanRemote. Without a
running game there is nothing to attach yet: the flow attaches the humans
once the level is loaded.
*/
void NetworkClient_AttachHuman(NetworkClient* client) {
    // Lets go of the old human without deleting it. NetManager_AttachClientHumans therefore
    // deletes a surviving remote body first, while the local player's body is meant to be found
    // again below.
    NetworkClient_SetHumanRef(client, nullptr);
    Task_DeleteRef(&client->activation);
    QTask* parent = HumanParent();
    QTask* human = nullptr;
    if (NetworkClient_IsLocal(client)) {
        // An existing local body keeps its place and gets the record's model and team; the
        // broadcast then lets the human and its children refresh data that depends on them. The
        // record's team, model and id must be set before this function runs.
        if (HumanPlayer* local = HumanPlayer_GetLocal()) {
            Human_SetModelAndTeam(&local->human, client->model, client->team);
            human = reinterpret_cast<QTask*>(local);
            Task_BroadcastEvent(human, Param_GetUpdateInternalDataEvent(), nullptr);
        } else if (parent != nullptr) {
            const Vec3d origin{0.0, 0.0, 0.0};
            HumanPlayer* made = HumanPlayer_Create(parent, &origin, 0.0f, client->model, client->team, &client->id);
            human = made != nullptr ? reinterpret_cast<QTask*>(made) : nullptr;
        }
    } else if (parent != nullptr) {
        const Vec3d origin{0.0, 0.0, 0.0};
        human = HumanRemote_New(parent, &origin, 0.0f, client->model, client->team, &client->id);
    }
    NetworkClient_SetHumanRef(client, human);
}

/*
NetManager_AttachClientHumans: a remote human that is still there (the
level stayed) is removed first, so that a player never has two bodies in
the world.
*/
void NetManager_AttachClientHumans() {
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        QTask* old = QTaskRef_GetTask(c->human);
        if (old != nullptr && IsHumanRemote(old)) {
            // The reference is released before the body is deleted, so the record never points at
            // a task that is on its way out.
            NetworkClient_SetHumanRef(c, nullptr);
            Task_Delete(old);
        }
        NetworkClient_AttachHuman(c);
        // The record outlives its human, so the new body takes over the dead flag from it; a
        // player who was dead before the level change stays dead.
        if (Human* human = ClientHuman(c)) human->isDead = c->isDead ? 1 : 0;
    }
}

void NetManager_ListClients(void* list) {
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        // A null list sends the players to the status screen, otherwise they go into the given
        // list without duplicates.
        if (list == nullptr) {
            StatusScreen_AddClient(&c->header);
        } else {
            QTaskList_AddUnique(static_cast<QTaskList*>(list), &c->header);
        }
    }
}

// The creation data's human state: dead flag, weapons with their ammo, the drawn weapon, the zoom.
static void NetworkClient_ApplyCreateData(NetworkClient* client, const NetworkClientCreateData* data) {
    // Stored on the record before the human is looked up, so that the state survives when no game
    // is running and NetManager_AttachClientHumans can pass it on later. Weapons and zoom are
    // applied to a human alone and are not kept for that case.
    client->isDead = data->dead != 0;
    Human* human = ClientHuman(client);
    if (human == nullptr) return;
    human->isDead = data->dead != 0;
    if (WeaponHandler* handler = HumanWeapons(human)) {
        for (int32_t i = 0; i < NETWORKCLIENT_WEAPON_SLOTS; i++) {
            const char* id = WeaponIdText(data->weapons[i]);
            if (id == nullptr) continue;
            WeaponHandler_GiveWeapon(handler, id, 0);
            // The ammo comes after the weapon has been given, and a negative count from the
            // creation data becomes 0.
            WeaponHandler_SetWeaponAmmo(id, data->ammo[i] > 0 ? data->ammo[i] : 0, handler, 0, 0);
        }
        if (const char* current = WeaponIdText(data->currentWeapon)) {
            WeaponHandler_Activate(handler, current, 1);
        }
    }
    if (HumanView* view = reinterpret_cast<HumanView*>(human->pHumanView)) {
        // The factor is later used as a divisor in the relevance projection, so a value that is
        // not finite or not above 0 is replaced by 1.
        const float factor = std::isfinite(data->viewFactor) && data->viewFactor > 0.0f ? data->viewFactor : 1.0f;
        // A factor that went through a message may be slightly off 1. Within 0.001, for example
        // 1.0005, it counts as unzoomed and is set to exactly 1; 0.25 switches the zoom on.
        if (std::fabs(factor - 1.0f) <= NETWORKCLIENT_UNZOOMED_SLACK) {
            view->vFOV = view->wantedFOV = 1.0f;                           // tan(pi/4)
            view->vObjectFOV = float(std::tan(MATH_PI / 6.0));
            view->isZoomMode = 0;
        } else {
            view->vFOV = view->wantedFOV = factor;
            view->isZoomMode = 1;
        }
    }
}

// --- Task handlers -----------------------------------------------------------------------------

/*
NetworkClient_CreateHandler: the player from its creation data (NULL: a
bare record without human or announcement). The bandwidth is clamped with a
log line; the money, clock times, pose ring and relevance distances start
afresh.
*/
static void NetworkClient_CreateHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(networkclient_type, QTASK_EVENT_CREATE, task, data);
    NetworkClient* c = AsClient(task);
    // Clears all fields behind the task header, which the task layer has already filled and which
    // must survive. The defaults that are not 0 have to follow this line.
    std::memset(reinterpret_cast<uint8_t*>(c) + sizeof(QTask), 0, sizeof(NetworkClient) - sizeof(QTask));
    const uint32_t now = Flow_GetTime();
    const int32_t netNow = NetManager_GetNetTime();
    c->spectatedId = -1;
    c->kickVote = -1;
    c->mapVote = -1;
    c->deathTime = -1;
    c->lastSnapshotTime = -1;
    c->lastStatTime = -1;
    // Starting money applies to a bare record as well, since the defaults are set before the test
    // for creation data.
    c->account = NetworkConfig_Get()->moneyStart;
    c->createTime = c->lastReceiveTime = now;
    c->lastPingTime = c->clockTimes[0] = c->clockTimes[1] = netNow;
    c->lastSequence = -1;
    c->lastPoseTime = -1;
    // A ring slot of -1 means no pose yet; NetworkClient_GetPoseInterval gives no average until
    // the last of these is overwritten.
    for (int32_t& t : c->poseRing) t = -1;
    c->lastNearUpdate = c->lastFarUpdate = -1;
    c->stats.rttHigh = NETWORKCLIENT_RTT_NONE;
    float nearMetres = 20.0f, farMetres = 100.0f;
    NetworkConfig_GetRelevanceDistances(&nearMetres, &farMetres);
    c->nearDistance = nearMetres * NETWORKCLIENT_WORLD_UNITS_PER_METRE;
    c->farDistance = farMetres * NETWORKCLIENT_WORLD_UNITS_PER_METRE;
    const NetworkClientCreateData* d = static_cast<const NetworkClientCreateData*>(data);
    // A bare record ends here: it has no entry on the status screen, no human, and no identity
    // until NetworkClient_BareRecord writes its id.
    if (d == nullptr) return;
    StatusScreen_AddClient(task);

    c->id = d->id;
    c->flags = d->flags;
    c->isIdZero = d->id == 0;
    c->team = d->team;
    CopyText(c->name, sizeof(c->name), d->name);
    CopyText(c->model, sizeof(c->model), d->model);
    CopyText(c->teamBaseName, sizeof(c->teamBaseName), d->teamBaseName);
    c->stats.id = d->id;
    // Clamped once on entry, so what NetworkClient_FillCreateData passes on to others is already
    // within range.
    c->stats.bandwidth = NetworkClient_ClampBandwidth(d->bandwidth);
    // Needs the flags, id, model and team copied above, because they choose and dress the body.
    // The creation data's weapons and zoom come after it, since they act on that body.
    NetworkClient_AttachHuman(c);
    NetworkClient_ApplyCreateData(c, d);
    // Players copied from a running session come with this flag off, so a newcomer does not see a
    // join message for those who were already there.
    if (d->newPlayer) {
        char text[256];
        Language_FormatText("mp/has_joined_the_game", text, int(sizeof(text)), c->name, nullptr, nullptr);
        StatusScreen_AddStatusMessage(text, 0);
    }
}

/*
NetworkClient_DeleteHandler: the player's human goes with it; its id leaves
the transport's lists and, on a server, returns to the pool, and the
message layer's counts of the id and the kick votes naming it start afresh
for a later player.
*/
static void NetworkClient_DeleteHandler(QTask* task, void* data) {
    NetworkClient* c = AsClient(task);
    StatusScreen_RemoveClient(task);
    // Clears a slot that still names this record, for the case that a bare record is deleted
    // directly and not through the functions that empty the slot first.
    for (NetworkClient*& bare : networkclient_bare) {
        if (bare == c) bare = nullptr;
    }
    // Only a bare record lacks a parent. The test decides below whether the session count, the
    // transport and the id pool are touched at all, as a bare record never entered them.
    const bool bare = (c->header.parent == nullptr);
    if (!bare) {
        NetManager_Log("Client_Deletehandler: Removing [%d]%s\n", c->id, c->name);
    }
    Task_DeleteRef(&c->activation);
    if (c->human != nullptr) {
        // The task is fetched before the reference is released, because afterwards there is no way
        // left to reach the body.
        QTask* human = QTaskRef_GetTask(c->human);
        Task_ReleaseRef(c->human);
        c->human = nullptr;
        // A bare record merely borrowed its human from whoever passed it in, so that human stays.
        if (!bare && human != nullptr) Task_Delete(human);
    }
    if (!bare) {
        NetworkSessionInfo* session = NetManager_GetSessionInfo();
        // The test for a positive count keeps the number of players from dropping below 0.
        if (session != nullptr && session->players > 0) session->players--;
        if (Network_RemoveIDItem(c->id)) {
            NetManager_Log("Client_DeleteHandler: Removed from network queues,id=%d\n", c->id);
        } else {
            NetManager_Log("Client_DeleteHandler: Tried removed but not found in network queues,id=%d\n", c->id);
        }
        Network_FreeQueuesTo(c->id);
        // Votes to kick the leaver end with it: its id goes back to the pool,
        // and the next player given that id must not inherit them.
        for (NetworkClient* other = NetManager_NextClient(nullptr); other != nullptr;
             other = NetManager_NextClient(other)) {
            if (other != c && other->kickVote == c->id) other->kickVote = -1;
        }
        // Id 0 is never handed back, so it cannot be given to a player who joins later.
        if (NetManager_IsServer() && c->id != 0) Server_PushFreeNID(c->id);
        // Comes after the queues are freed and is limited to the valid id range; it lets a later
        // player with the same id start with fresh counts.
        if (c->id >= 0 && c->id <= NETMANAGER_MAX_CLIENT_ID) NetMessage_ResetPeer(c->id);
    }
    TaskType_CallBaseHandler(networkclient_type, QTASK_EVENT_DELETE, task, data);
}

/*
NetworkClient_UpdateWorldPresence: a dead body leaves the world 5000 ms of
network time after the death (or when it left play); a living human that is
not in the world is put back.
*/
static void NetworkClient_UpdateWorldPresence(NetworkClient* c) {
    Human* human = ClientHuman(c);
    if (human == nullptr) return;
    const bool local = IsHumanPlayer(reinterpret_cast<QTask*>(human));
    // A dead player without a stamp, such as one who joined dead, is left as it is. With a death
    // at 10000 ms the body goes on the first run after 15000 ms; exactly 15000 is not yet enough.
    // A local player who has left play does not wait.
    if (human->isDead && human->isInWorld && c->deathTime != -1) {
        const bool outOfPlay = local && reinterpret_cast<HumanPlayer*>(human)->isDisplayPlayer == 0;
        if (NetManager_GetNetTime() - c->deathTime > NETWORKCLIENT_CORPSE_MS || outOfPlay) {
            SetWorldPresence(human, false);
        }
    } else if (!human->isDead && !human->isInWorld) {
        SetWorldPresence(human, true);
    }
}

// The body's place is settled first. The cost and chat steps follow for the local player alone,
// and the item snapshot for remote players on the server.
static void NetworkClient_RunHandler(QTask* task, void*) {
    NetworkClient* c = AsClient(task);
    NetworkClient_UpdateWorldPresence(c);
    if (c->spawnProtection > 0) c->spawnProtection--;
    if (NetworkClient_IsLocal(c)) {
        const int32_t cost = NetworkClient_GetSpawnCost(c);
        // Plays when the cost has changed since the last run, not on each run. As the cost falls
        // in steps of 50 after a death, the sound repeats at those steps and switches from
        // respawn_01 to respawn_02 once the account covers the cost.
        if (cost > 0 && cost != c->lastSpawnCost) {
            Sound_PlaySample(nullptr, 0, c->account < cost ? "respawn_01" : "respawn_02");
        }
        c->lastSpawnCost = cost;
        NetworkClient_HandleChatInput(c);
    }
    // The server keeps each remote player's game items in step.
    if (c->id != 0 && NetManager_GetLocalClientID(nullptr) == 0) {
        NetworkGameItem_SendSnapshotIfDue(c->id, &c->lastSnapshotTime, Flow_GetTime());
    }
    NetworkClient_PrintStatus(c);
}

// --- Creation and removal ----------------------------------------------------------------------

NetworkClient* NetworkClient_Create(QTask* manager, const NetworkClientCreateData* data) {
    // A null manager means the current one; with neither there is no parent, and creating a task
    // without one would produce a bare record by accident.
    if (manager == nullptr) {
        NetManager* current = NetManager_Get();
        manager = current != nullptr ? &current->header : nullptr;
    }
    if (manager == nullptr || data == nullptr || networkclient_type >= QTASK_MAX_TYPES || data->id < 0 ||
        data->id > NETMANAGER_MAX_CLIENT_ID) {
        return nullptr;
    }
    // The const is cast away for the task interface alone; the create handler reads the data and
    // does not write to it.
    QTask* task = Task_Create(networkclient_type, manager, const_cast<NetworkClientCreateData*>(data));
    return task != nullptr ? AsClient(task) : nullptr;
}

// The counterpart of NetworkClient_ApplyCreateData, used to describe a player to another machine.
// The local flag is therefore left off, even for this machine's own player. Without a human the
// data keeps the defaults: dead, unarmed and unzoomed.
void NetworkClient_FillCreateData(const NetworkClient* client, NetworkClientCreateData* data) {
    NetworkClientCreateData_Init(data, client->id, 0);
    data->team = client->team;
    data->bandwidth = client->stats.bandwidth;
    data->newPlayer = 0;
    CopyText(data->name, sizeof(data->name), client->name);
    CopyText(data->model, sizeof(data->model), client->model);
    CopyText(data->teamBaseName, sizeof(data->teamBaseName), client->teamBaseName);
    Human* human = ClientHuman(client);
    if (human == nullptr) return;
    data->dead = human->isDead ? 1 : 0;
    if (WeaponHandler* handler = HumanWeapons(human)) {
        const int32_t count = WeaponHandler_GetItemCount(handler);
        int32_t slot = 0;
        for (int32_t i = 0; i < count && slot < NETWORKCLIENT_WEAPON_SLOTS; i++) {
            WeaponItem* item = WeaponHandler_GetItemAt(handler, i);
            // Items that are listed but not carried use no slot, so the slots fill without gaps;
            // carried weapons beyond the last slot are left out.
            if (item == nullptr || !item->carried) continue;
            data->weapons[slot] = item->weaponTypeId;
            // The first clip count alone is passed on. It is also what the receiving side sets
            // through WeaponHandler_SetWeaponAmmo.
            data->ammo[slot] = item->clip[0];
            slot++;
        }
        if (handler->active != nullptr) data->currentWeapon = handler->active->weaponTypeId;
    }
    if (const HumanView* view = reinterpret_cast<const HumanView*>(human->pHumanView)) {
        data->viewFactor = view->vFOV;
    }
}

// Looks among session players alone; the answer is 1 when a player was removed and 0 when none has
// the id.
int NetManager_RemoveClient(int32_t id) {
    QTask* task = NetManager_GetClient(id);
    if (task == nullptr) return 0;
    Task_Delete(task);
    return 1;
}

void NetManager_RemoveAllClients() {
    // Starts from the first child each time, because the record just deleted can no longer lead to
    // its neighbour. The loop ends only because Task_Delete takes the record out of the manager's
    // children.
    while (NetworkClient* c = NetManager_NextClient(nullptr)) {
        Task_Delete(&c->header);
    }
}

// --- Pose codec ----------------------------------------------------------------------------------

/*
NetworkClient_CountPoseErrors: quantises each value as the wire does and
counts what the receiver would see off by more than the allowed loss.
*/
void NetworkClient_CountPoseErrors(int32_t counters[NETWORKCLIENT_POSE_COUNTERS], const Vec3* velocity, float pitch,
                                   float pitchRate, float heading, float headingRate) {
    // In world units this is 409.6 per second, the same unit as the velocity components it is
    // compared with.
    constexpr float velocityLoss = 0.1f * NETWORKCLIENT_WORLD_UNITS_PER_METRE;  // 0.1 m/s
    constexpr float angleLoss = 0.034906585f;                                    // 2 degrees
    constexpr float rateLoss = 1.0f;                                             // radians per second
    counters[NETWORKCLIENT_POSE_SAMPLES]++;
    const float v[3] = {velocity->x, velocity->y, velocity->z};
    for (float component : v) {
        if (NetManager_ByteQuantizationError(component, HUMANPLAYER_NETPOSE_VELOCITY_RANGE) > velocityLoss) {
            counters[NETWORKCLIENT_POSE_VELOCITY]++;
            // One bad component is enough: the velocity counter rises by at most 1 per sample, so
            // it can be set against the sample counter as a share.
            break;
        }
    }
    if (NetManager_WordQuantizationError(pitch, HUMANPLAYER_NETPOSE_PITCH_RANGE) > angleLoss) {
        counters[NETWORKCLIENT_POSE_PITCH]++;
    }
    if (NetManager_WordQuantizationError(heading, HUMANPLAYER_NETPOSE_HEADING_RANGE) > angleLoss) {
        counters[NETWORKCLIENT_POSE_HEADING]++;
    }
    if (NetManager_ByteQuantizationError(pitchRate, HUMANPLAYER_NETPOSE_PITCH_RATE_RANGE) > rateLoss) {
        counters[NETWORKCLIENT_POSE_PITCH_RATE]++;
    }
    if (NetManager_ByteQuantizationError(headingRate, HUMANPLAYER_NETPOSE_HEADING_RATE_RANGE) > rateLoss) {
        counters[NETWORKCLIENT_POSE_HEADING_RATE]++;
    }
}

// Fills just the quantised motion values; position and state fields are left as the caller had
// them. Each range must be the one NetworkClient_UnpackPose uses, or the receiver scales the value
// wrongly.
void NetworkClient_PackPose(HumanPlayerNetPose* pose, const Vec3* velocity, float pitch, float pitchRate,
                            float heading, float headingRate) {
    pose->velocity[0] = NetManager_QuantizeToByte(velocity->x, HUMANPLAYER_NETPOSE_VELOCITY_RANGE);
    pose->velocity[1] = NetManager_QuantizeToByte(velocity->y, HUMANPLAYER_NETPOSE_VELOCITY_RANGE);
    pose->velocity[2] = NetManager_QuantizeToByte(velocity->z, HUMANPLAYER_NETPOSE_VELOCITY_RANGE);
    pose->pitch = NetManager_QuantizeToWord(pitch, HUMANPLAYER_NETPOSE_PITCH_RANGE);
    pose->heading = NetManager_QuantizeToWord(heading, HUMANPLAYER_NETPOSE_HEADING_RANGE);
    pose->pitchRate = NetManager_QuantizeToByte(pitchRate, HUMANPLAYER_NETPOSE_PITCH_RATE_RANGE);
    pose->headingRate = NetManager_QuantizeToByte(headingRate, HUMANPLAYER_NETPOSE_HEADING_RATE_RANGE);
}

void NetworkClient_UnpackPose(const uint8_t entry[NETWORKCLIENT_POSE_ENTRY_BYTES], NetworkClientPose* pose) {
    // Positions travel as whole hundredths of a metre. A wire value of 250 is 2.5 m and becomes
    // 250 x 40.96 = 10240 world units.
    const double toUnits = 0.01 * double(NETWORKCLIENT_WORLD_UNITS_PER_METRE);
    pose->position = Vec3d{double(ReadI32(entry, 4)) * toUnits, double(ReadI32(entry, 8)) * toUnits,
                           double(ReadI32(entry, 12)) * toUnits};
    pose->velocity = Vec3{NetManager_DequantizeByte(entry[16], HUMANPLAYER_NETPOSE_VELOCITY_RANGE),
                          NetManager_DequantizeByte(entry[17], HUMANPLAYER_NETPOSE_VELOCITY_RANGE),
                          NetManager_DequantizeByte(entry[18], HUMANPLAYER_NETPOSE_VELOCITY_RANGE)};
    // Byte 19 is skipped so that the two words start at an even offset;
    // NetworkClient_PoseFromPacked leaves the same gap.
    pose->pitch = NetManager_DequantizeWord(Byte_ReadU16LE(entry + 20), HUMANPLAYER_NETPOSE_PITCH_RANGE);
    pose->heading = NetManager_DequantizeWord(Byte_ReadU16LE(entry + 22), HUMANPLAYER_NETPOSE_HEADING_RANGE);
    pose->pitchRate = NetManager_DequantizeByte(entry[24], HUMANPLAYER_NETPOSE_PITCH_RATE_RANGE);
    pose->headingRate = NetManager_DequantizeByte(entry[25], HUMANPLAYER_NETPOSE_HEADING_RATE_RANGE);
    pose->moveState = entry[26];
    pose->actionState = entry[27];
    pose->inPlay = entry[28];
}

// The packed form: id, three velocity bytes, pitch and yaw words, five state bytes, a zero byte.
void NetworkClient_PoseFromPacked(const uint8_t packed[NETWORKCLIENT_POSE_PACKED_BYTES], const int32_t position[3],
                                  uint8_t entry[NETWORKCLIENT_POSE_ENTRY_BYTES]) {
    // Clears the entry first, so that the gap at byte 19 and the bytes behind 28 are zero. The
    // position arrives separately because the packed form does not hold it. The three copies below
    // turn packed bytes 1 to 3, 4 to 7 and 8 to 12 into entry bytes 16 to 18, 20 to 23 and 24 to
    // 28, where NetworkClient_UnpackPose reads them.
    std::memset(entry, 0, size_t(NETWORKCLIENT_POSE_ENTRY_BYTES));
    entry[0] = packed[0];
    for (int i = 0; i < 3; i++) {
        Byte_WriteU32LE(entry + 4 + 4 * i, uint32_t(position[i]));
    }
    std::memcpy(entry + 16, packed + 1, 3);
    std::memcpy(entry + 20, packed + 4, 4);
    std::memcpy(entry + 24, packed + 8, 5);
}

// Requires a human: without one, or with one of an unknown type, the game stops with an error.
// Check for a human before calling this for a player who may have none, for instance before the
// level is loaded.
void NetworkClient_BuildPoseEntry(NetworkClient* client, uint8_t entry[NETWORKCLIENT_POSE_ENTRY_BYTES]) {
    QTask* human = QTaskRef_GetTask(client->human);
    if (human == nullptr) PC_Fatal("No human attached to client");
    std::memset(entry, 0, size_t(NETWORKCLIENT_POSE_ENTRY_BYTES));
    if (IsHumanRemote(human)) {
        HumanRemote_BuildPose(human, entry);
    } else if (IsHumanPlayer(human)) {
        HumanPlayerNetPose pose{};
        HumanPlayer_GetNetPose(reinterpret_cast<HumanPlayer*>(human), &pose);
        uint8_t bytes[HUMANPLAYER_NETPOSE_SIZE];
        HumanPlayerNetPose_Write(&pose, bytes, sizeof(bytes));
        std::memcpy(entry, bytes, size_t(NETWORKCLIENT_POSE_ENTRY_BYTES));
    } else {
        PC_Fatal("Unknown human type");
    }
    // Written last, because both branches above fill the whole entry and would overwrite it. The
    // id has a single byte here.
    entry[0] = uint8_t(client->id);
}

int32_t NetworkClient_GetPoseInterval(const NetworkClient* client) {
    // The index names the slot that is written next. In a full ring that slot holds the oldest
    // time and the one before it the newest; adding the ring size before the modulo keeps the
    // index from going negative at 0.
    const int32_t newest = client->poseRing[(client->poseRingIndex + NETWORKCLIENT_POSE_RING - 1) % NETWORKCLIENT_POSE_RING];
    const int32_t oldest = client->poseRing[client->poseRingIndex];
    for (int32_t t : client->poseRing) {
        // One unused slot is enough to answer -1, since oldest and newest do not yet span a full
        // ring.
        if (t == -1) return -1;
    }
    // A ring of n times spans n - 1 gaps. If five times ran from 1000 to 1200 ms, the average
    // would be 200 / 4 = 50 ms.
    return (newest - oldest) / (NETWORKCLIENT_POSE_RING - 1);
}

void NetworkClient_ReceivePose(NetworkClient* client, int32_t receiveTime, int32_t poseTime,
                               const uint8_t entry[NETWORKCLIENT_POSE_ENTRY_BYTES]) {
    // A pose older than the last one is dropped before it touches the ring, so it neither moves
    // the body back nor distorts the interval. An equal time is accepted. The signed difference is
    // what makes the comparison.
    if (client->lastPoseTime != -1 && poseTime - client->lastPoseTime < 0) return;
    QTask* human = QTaskRef_GetTask(client->human);
    if (!IsHumanRemote(human)) PC_Fatal("No human remote attached to remote client");
    client->lastPoseTime = poseTime;
    // The ring takes the arrival time and not the pose time, so the interval reflects how often
    // updates really reach this machine.
    client->poseRing[client->poseRingIndex] = receiveTime;
    client->poseRingIndex = (client->poseRingIndex + 1) % NETWORKCLIENT_POSE_RING;
    int32_t interval = NetworkClient_GetPoseInterval(client);
    // Covers both an unfilled ring (-1) and poses that all arrived at the same time (0); the
    // interval handed to the remote human is therefore positive as long as the default is.
    if (interval <= 0) interval = NETWORKCLIENT_DEFAULT_POSE_INTERVAL;
    NetworkClientPose pose{};
    NetworkClient_UnpackPose(entry, &pose);
    HumanRemote_ApplyPose(human, &pose, interval, poseTime);
}

// --- Relevance ------------------------------------------------------------------------------------

// The viewer's eye: position, orientation (second column forward) and zoom factor.
static void NetworkClient_ViewOf(Human* viewer, Vec3d* eye, Matrix33* frame, float* zoom, bool* zoomed) {
    const HumanView* view = reinterpret_cast<const HumanView*>(viewer->pHumanView);
    // A human without a view looks from its own position and orientation, unzoomed. A view factor
    // that is not finite or not above 0 becomes 1, because the relevance test divides by it.
    if (view != nullptr) {
        *eye = view->tPos;
        *frame = view->tOrientation;
        *zoom = std::isfinite(view->vFOV) && view->vFOV > 0.0f ? view->vFOV : 1.0f;
        *zoomed = view->isZoomMode != 0;
    } else {
        *eye = *Human_GetPosition(viewer);
        *frame = *Human_GetOrientation(viewer);
        *zoom = 1.0f;
        *zoomed = false;
    }
}

// Asks whether the viewer should get updates about the subject, and the answer can differ when the
// two are swapped. The tests run from cheap to costly: the subject must be in the world, then
// following, then distance, and finally a projection onto the viewer's screen. It tests the
// subject's position as a single point and takes no account of walls.
int NetworkClient_IsRelevant(QTask* subjectTask, QTask* viewerTask, float nearDistance, float farDistance) {
    NetworkClient* s = NetworkClient_FromTask(subjectTask);
    NetworkClient* v = NetworkClient_FromTask(viewerTask);
    if (s == nullptr || v == nullptr) return 0;
    Human* sh = ClientHuman(s);
    Human* vh = ClientHuman(v);
    if (sh == nullptr || !sh->isInWorld) return 0;
    // Comes before the viewer's own body is tested, so a dead player whose body has left the world
    // still gets the player it follows.
    if (v->spectatedId == s->id) return 1;
    if (vh == nullptr || !vh->isInWorld) return 0;
    const Vec3d* sp = Human_GetPosition(sh);
    const Vec3d* vp = Human_GetPosition(vh);
    const double dx = sp->x - vp->x, dy = sp->y - vp->y, dz = sp->z - vp->z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Close players count in every direction, also behind the viewer, since they can come into
    // view at once.
    if (d < double(nearDistance)) return 1;
    Vec3d eye;
    Matrix33 frame;
    float f;
    bool zoomed;
    NetworkClient_ViewOf(vh, &eye, &frame, &f, &zoomed);
    // Zooming narrows the view and extends the range by the same factor: at 100 m and a factor of
    // 0.25 the limit is 400 m.
    const double limit = zoomed ? double(farDistance) / double(f) : double(farDistance);
    // Written as a negated comparison so that a distance that is not a number is rejected as well.
    if (!(d < limit)) return 0;
    // Into view space: x along the first column, y down (minus the third), depth along the second.
    const double rx = sp->x - eye.x, ry = sp->y - eye.y, rz = sp->z - eye.z;
    const float* m = frame.m;
    const double x = rx * m[0] + ry * m[3] + rz * m[6];
    const double z = rx * m[1] + ry * m[4] + rz * m[7];
    const double y = -(rx * m[2] + ry * m[5] + rz * m[8]);
    // A point at or behind the eye has no place on the screen, and the divisions by z below need
    // it above 0.
    if (!(z > 0.0)) return 0;
    // A dedicated server and a machine without a display mode use a 4:3 screen, for which the
    // correction k is 1. Otherwise this machine's own mode is used, not the viewer's.
    double w = 640.0, h = 480.0, k = 1.0;
    if (!App_IsDedicated() && Display_IsModeSet()) {
        const DisplayMode* mode = Display_GetMode();
        if (mode != nullptr && mode->width > 0 && mode->height > 0) {
            w = mode->width;
            h = mode->height;
            // Makes up for screens that are not 4:3. At 1280 x 720 it is 2880 / 3840 = 0.75, and
            // the visible height then stays at 0.75 of the width in view space, just as at 640 x
            // 480.
            k = h * 4.0 / (w * 3.0);
        }
    }
    // The factor f is the tangent of half the horizontal view, so x / z = f lands exactly on the
    // right edge. With a width of 1280, f = 1 and x / z = 0.5 the result is 640 + 320 = 960.
    const double sx = w / 2.0 + (x / z) * (w / 2.0) / f;
    const double sy = h / 2.0 + (y / z) * (w / 2.0) * k / f;
    return sx > 0.0 && sx < w && sy > 0.0 && sy < h ? 1 : 0;
}

int NetManager_IsAnyClientRelevant(float nearDistance, float farDistance) {
    NetworkClient* local = NetManager_GetLocalClient();
    if (local == nullptr) return 0;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        // The local player is the subject and the others are the viewers: the question is whether
        // someone else can see this player, not whom this player sees.
        if (c != local && NetworkClient_IsRelevant(&local->header, &c->header, nearDistance, farDistance)) return 1;
    }
    return 0;
}

// --- Spawn cost -----------------------------------------------------------------------------------

/*
NetworkClient_ComputeSpawnCost: base x (team kills + 1), 70 % for the
defending team; free for a first spawn; after a death it falls linearly to
0 over the spawn timer x (team kills + 1), rounded down to a multiple of 50.
A timer of 0 makes every respawn free (the division would be by zero).
*/
int32_t NetworkClient_ComputeSpawnCost(int32_t base, int32_t teamKills, int defending, int32_t timerSeconds,
                                       int32_t deaths, int32_t sinceDeathMs) {
    // The products are formed in 64 bits, because base, kills and milliseconds multiplied together
    // can exceed 32. With base 1000 and one team kill the full cost is 2000.
    const int64_t factor = int64_t(teamKills) + 1;
    int64_t cost = int64_t(base) * factor;
    if (defending) cost = int64_t(double(cost) * 0.7);
    // The first spawn costs nothing, and so does a cost of 0. A negative cost is handed back
    // unchanged, without the timer.
    if (deaths <= 0 || cost <= 0) return int32_t(cost < 0 ? cost : 0);
    // Team kills stretch the waiting time as well as the price: a timer of 30 s with one team kill
    // takes 60000 ms to reach 0.
    const int64_t total = int64_t(timerSeconds) * factor * 1000;
    if (total <= 0 || int64_t(sinceDeathMs) > total) return 0;
    int64_t v = cost - int64_t(sinceDeathMs) * cost / total;
    // Keeps the hundreds and adds 50 when the rest reaches it. For a cost of 2000 over 60000 ms,
    // 10000 ms after the death leaves 2000 - 333 = 1667, so 1650; after 20000 ms it is 1334, so
    // 1300.
    v = v / 100 * 100 + (v % 100 >= 50 ? 50 : 0);
    return int32_t(v < 0 ? 0 : v > cost ? cost : v);
}

int32_t NetworkClient_GetSpawnCost(NetworkClient* client) {
    const int32_t attacking = NetworkMission_GetAttackingTeam();
    // A negative attacking team means the mission has none, and then nobody gets the defender's
    // discount.
    const int defending = attacking >= 0 && client->team != attacking;
    // Without a stamp the time since death counts as 0, so a player with earlier deaths pays the
    // full price.
    const int32_t since = client->deathTime == -1 ? 0 : NetManager_GetNetTime() - client->deathTime;
    return NetworkClient_ComputeSpawnCost(NetManager_GetSpawnCost(), client->teamKills, defending,
                                          NetManager_GetSpawnTimer(), client->stats.deaths, since);
}

int NetworkClient_CanAffordSpawn(NetworkClient* client) {
    return client->account >= NetworkClient_GetSpawnCost(client) ? 1 : 0;
}

int NetworkClient_PaySpawn(NetworkClient* client) {
    // The cost falls with time, so it is worked out anew here, and this one value is both tested
    // and charged. An earlier answer from NetworkClient_CanAffordSpawn may have used a higher
    // price.
    const int32_t cost = NetworkClient_GetSpawnCost(client);
    if (client->account < cost) return 0;
    Netshop_AddMoney(client, -cost);
    return 1;
}

void SpawnInfo(NetworkClient* client, const char* text) {
    const int32_t since = client->deathTime == -1 ? 0 : NetManager_GetNetTime() - client->deathTime;
    NetManager_Log("SpawnInfo: %s: nID=%d, sinceDead=%d, nDeaths=%d, cost=%d\n", text != nullptr ? text : "",
                   client->id, since, client->stats.deaths, NetworkClient_GetSpawnCost(client));
}

// --- Chat input ------------------------------------------------------------------------------------

int NetManager_IsTypingChat() {
    // Looks at the local player alone and reads the two mode flags, of which
    // NetworkClient_StartChatInput sets exactly one.
    NetworkClient* local = NetManager_GetLocalClient();
    return local != nullptr && (local->chatTeam || local->chatAll);
}

void NetworkClient_StartChatInput(NetworkClient* client, int teamChat) {
    const char* prefix = Language_GetText(teamChat ? "mp/SAY_TEAM" : "mp/SAY_ALL");
    client->chatTeam = teamChat ? 1 : 0;
    client->chatAll = teamChat ? 0 : 1;
    std::snprintf(client->chatLine, size_t(NETWORKCLIENT_CHAT_MAX + 1), "%s", prefix);
    // The prefix is part of the edited line, and its length is measured after any cut by the
    // buffer. Cursor and prefix length start equal, which is how an empty message is recognised
    // later.
    client->chatCursor = client->chatPrefixLength = int32_t(std::strlen(client->chatLine));
    client->chatBlink = 0;
    StatusScreen_SetChatInputColour(1.0f, 1.0f, teamChat ? 0.0f : 1.0f);
    StatusScreen_SetChatInput(client->chatLine);
}

void NetworkClient_StopChatInput(NetworkClient* client) {
    // Remembered before the flags are cleared. Client_Kill calls this at each death of the local
    // player, and without the test a player who was not typing would read that a message was
    // cancelled.
    const bool wasTyping = client->chatTeam || client->chatAll;
    client->chatTeam = client->chatAll = 0;
    client->chatLine[0] = '\0';
    client->chatCursor = client->chatPrefixLength = 0;
    StatusScreen_SetChatInput("");
    if (wasTyping) StatusScreen_AddStatusMessage(Language_GetText("mp/MESSAGE_CANCELED"), 0);
}

void NetManager_StopLocalChatInput() {
    if (NetworkClient* local = NetManager_GetLocalClient()) NetworkClient_StopChatInput(local);
}

// Sends the typed line: shown at once on a client, to the server as CHAT.
static void NetworkClient_SendChat(NetworkClient* client) {
    char line[NETWORKCLIENT_CHAT_ROOM];
    std::snprintf(line, sizeof(line), "%s: %s\n", client->name, client->chatLine + client->chatPrefixLength);
    const int teamChat = client->chatTeam;
    // A client shows its own line at once. The server does not do so here, as the line would
    // otherwise risk appearing twice when its own message arrives.
    if (!NetManager_IsServer()) StatusScreen_AddChatLine(line, teamChat ? 7 : 5);
    uint8_t message[NETMSG_CHAT_BYTES] = {};
    Byte_WriteU32LE(message, NetMessage_Code("CHAT"));
    Byte_WriteU32LE(message + 4, uint32_t(NetManager_GetNetTime()));
    // The terminator is not copied: the message was filled with zeros, and that also leaves the
    // announcement word at 0.
    std::memcpy(message + 8, line, std::strlen(line));
    // A team of -1 addresses everyone, and Client_Chat tests for exactly that value.
    Byte_WriteU32LE(message + NETMSG_CHAT_TEAM, uint32_t(teamChat ? client->team : -1));
    NetManager_SendMessage(message, NETMSG_CHAT_BYTES, client->id, 0, NETMESSAGE_GUARANTEED);
    // Resets the input directly and not through NetworkClient_StopChatInput, which would report
    // the sent message as cancelled.
    client->chatTeam = client->chatAll = 0;
    client->chatLine[0] = '\0';
    client->chatCursor = client->chatPrefixLength = 0;
    StatusScreen_SetChatInput("");
}

/*
NetworkClient_HandleChatInput: the typed characters of this frame. A line
keeps at most 191 characters, its prefix included; further characters are
lost. Backspace never deletes into the prefix (it cancels there), Enter on
an empty line cancels.
*/
void NetworkClient_HandleChatInput(NetworkClient* client) {
    if (!client->chatTeam && !client->chatAll) return;
    for (;;) {
        // Takes everything typed since the last run until the queue answers 0. The branches that
        // end the input return at once and leave later characters in the queue. Code -8 cancels,
        // -5 deletes one character and -7 sends.
        const int32_t code = Keyboard_PopChar();
        if (code == 0) break;
        if (code == -8) {
            NetworkClient_StopChatInput(client);
            return;
        }
        if (code == -5) {
            if (client->chatCursor <= client->chatPrefixLength) {
                NetworkClient_StopChatInput(client);
                return;
            }
            client->chatLine[--client->chatCursor] = '\0';
            continue;
        }
        if (code == -7) {
            if (client->chatCursor <= client->chatPrefixLength) {
                NetworkClient_StopChatInput(client);
            } else {
                NetworkClient_SendChat(client);
            }
            return;
        }
        // Accepts printable codes of a single byte, without the delete code 127. The limit leaves
        // room for the terminator written after each character.
        if (code >= 32 && code < 256 && code != 127 && client->chatCursor < NETWORKCLIENT_CHAT_MAX) {
            client->chatLine[client->chatCursor++] = char(code);
            client->chatLine[client->chatCursor] = '\0';
        }
    }
    client->chatBlink++;
    char shown[NETWORKCLIENT_CHAT_ROOM];
    // Fifteen runs with the cursor, fifteen without: counts 1 to 14 show it, 15 to 29 hide it, and
    // 30 shows it again.
    const bool cursorOn = (client->chatBlink / NETWORKCLIENT_CHAT_BLINK_STEPS) % 2 == 0;
    std::snprintf(shown, sizeof(shown), "%s%s", client->chatLine, cursorOn ? "_" : "");
    StatusScreen_SetChatInput(shown);
}

// --- Status and account ------------------------------------------------------------------------------

void NetworkClient_PrintStatus(NetworkClient* client) {
    // Bare records have no parent and no connection, so they get no status line.
    if (client->header.parent == nullptr) return;
    int32_t update, idle;
    float threshold;
    NetworkClient_BandwidthIntervals(client->stats.bandwidth, &update, &idle, &threshold);
    char letter = '-';
    if (NetManager_IsServer()) {
        // On a server the letter tells whether this player matters to the host's view: N without a
        // host record, H when relevant, L when not. A client shows a dash, as the test is not made
        // there.
        NetworkClient* host = AsClient(NetManager_GetClient(0));
        letter = host == nullptr ? 'N'
                 : NetworkClient_IsRelevant(&client->header, &host->header, client->nearDistance, client->farDistance)
                     ? 'H'
                     : 'L';
    }
    const int32_t poseInterval = NetworkClient_GetPoseInterval(client);
    char line[256];
    if (NetworkClient_IsLocal(client)) {
        std::snprintf(line, sizeof(line), "L:%c[%d]%s:[posdt= %d ms][b %d %d-%d]\n", letter, client->id, client->name,
                      poseInterval, client->stats.bandwidth, update, idle);
    } else {
        std::snprintf(line, sizeof(line), "R:%c[%d]%s:[pdt=%3d ms][since=%3d][%s][g_o %d][g_i %d][b %d %d-%d]\n",
                      letter, client->id, client->name, poseInterval, Timer_Diff(Flow_GetTime(), client->lastReceiveTime),
                      "----", Network_CountQueued(client->id), Network_CountHeldPackets(client->id),
                      client->stats.bandwidth, update, idle);
    }
    NetManager_PrintToStatus(line);
}

// Remote console command 10 to the player: the account in its answer field, the text as its one entry.
void NetworkClient_SendAccount(NetworkClient* client, const char* text) {
    // The one command buffer is shared by all calls, so it is cleared on each use and must not be
    // needed after the next call.
    static NetworkCommand command;
    NetworkCommand_Clear(&command, NETWORKCOMMAND_ACCOUNT);
    command.answerer = client->account;
    // At most 40 characters of the text are sent; a longer one is cut.
    char cut[NETWORKCLIENT_ACCOUNT_TEXT + 1];
    CopyText(cut, sizeof(cut), text);
    NetworkCommand_SetText(&command, 0, cut);
    NetManager_SendListTo(&command, client->id);
}

// --- Game-message handlers -----------------------------------------------------------------------------

// The local player's client acts on "local only" messages.
static bool IsLocalTarget(const NetworkClient* c, const NetGameMessageEvent* event) {
    // The event of a message reaches the records of all players. For messages that concern the
    // machine and not a named player, this makes a single record act, so the effect happens once.
    return NetworkClient_IsLocal(c) && c->id == event->localClient;
}

static void Client_Ping(QTask* task, void* data) {
    NetworkClient* c = AsClient(task);
    int32_t length = 0;
    const NetGameMessageEvent* event = nullptr;
    const uint8_t* body = MessageBody(data, &length, &event);
    // The body test must come first, since the event is set only together with it. The server does
    // not answer here.
    if (body == nullptr || length < NETMSG_PING_BYTES || !IsLocalTarget(c, event) || NetManager_IsServer()) return;
    c->lastPingTime = NetManager_GetNetTime();
    uint8_t pong[NETMSG_PONG_BYTES];
    Byte_WriteU32LE(pong, NetMessage_Code("PONG"));
    Byte_WriteU32LE(pong + 4, Flow_GetTime());
    // The sender's time goes back unchanged, so the sender can measure the round trip with its own
    // clock alone. The answer is unguaranteed, because a repeated one would arrive late and say
    // nothing useful about the delay.
    Byte_WriteU32LE(pong + 8, Byte_ReadU32LE(body + 4));
    NetManager_SendMessage(pong, NETMSG_PONG_BYTES, c->id, 0, NETMESSAGE_UNGUARANTEED);
}

/*
Client_Pong: the round trip of the local player's PING. A value outside
0..2999 ms (a clock jump, a forged echo) is skipped so that the clock keeps
its samples.
*/
static void Client_Pong(QTask* task, void* data) {
    NetworkClient* c = AsClient(task);
    int32_t length = 0;
    const NetGameMessageEvent* event = nullptr;
    const uint8_t* body = MessageBody(data, &length, &event);
    if (body == nullptr || length < NETMSG_PONG_BYTES || !IsLocalTarget(c, event) || NetManager_IsServer()) return;
    // Subtracting as unsigned values and converting afterwards keeps a short round trip correct
    // when the clock wraps in between.
    const int32_t rtt = int32_t(Flow_GetTime() - Byte_ReadU32LE(body + 4));
    if (rtt < 0 || rtt >= NETWORKCLIENT_PONG_MAX_MS) {
        NetManager_Log("Client_Pong: Skipping round trip value out of range: %d ms\n", rtt);
        return;
    }
    // Stored before the clock synchronisation, which receives the same statistics block.
    c->stats.rttLatest = rtt;
    NetManager_ClockSyncOnPong(body, length, &c->stats);
}

static void Client_Settings(QTask* task, void* data) {
    NetworkClient* c = AsClient(task);
    int32_t length = 0;
    const uint8_t* body = MessageBody(data, &length, nullptr);
    NetSettingsMessage m{};
    if (body == nullptr || NetSettings_Read(body, length, &m) != NETREPL_OK || m.clientId != c->id) return;
    // Teams 0 and 1 are the valid ones. Anything else is dropped before a field changes, so a bad
    // message leaves the player as it was.
    if (m.team < 0 || m.team > 1) return;
    Human* human = ClientHuman(c);
    // Has to run before the record's team is overwritten below, as the comparison needs the old
    // one.
    if (NetworkClient_IsLocal(c) && m.team != c->team) {
        NetManager_SetLocalTeam(m.team);
        NetManager_RemoveLocalOverlay();
    }
    char model[NETWORKCLIENT_MODEL_BYTES];
    // The new name is formed in a copy, so that it can be compared with the current model before
    // that is replaced.
    CopyText(model, sizeof(model), c->model);
    NetManager_FormatModelName(m.skin, m.body, model, m.team);
    // The body leaves the world before its model changes. A living one is put back by
    // NetworkClient_UpdateWorldPresence on a later run.
    if (human != nullptr && std::strcmp(model, c->model) != 0 && human->isInWorld) {
        SetWorldPresence(human, false);
    }
    c->team = m.team;
    c->body = m.body;
    c->skin = m.skin;
    if (WeaponHandler* handler = HumanWeapons(human)) {
        // The weapons are reset on each settings message, even when just the name has changed; the
        // pistol given then follows the new team.
        WeaponHandler_Clear(handler);
        GiveBasicWeapons(handler, m.team);
    }
    CopyText(c->model, sizeof(c->model), model);
    CopyText(c->name, sizeof(c->name), m.name);
    CopyText(c->teamBaseName, sizeof(c->teamBaseName), NetManager_TeamBaseName(m.team));
    if (human != nullptr) Human_SetModelAndTeam(human, c->model, c->team);
}

static void Client_Chat(QTask* task, void* data) {
    NetworkClient* c = AsClient(task);
    int32_t length = 0;
    const NetGameMessageEvent* event = nullptr;
    const uint8_t* body = MessageBody(data, &length, &event);
    if (body == nullptr || length < NETMSG_CHAT_BYTES || !IsLocalTarget(c, event)) return;
    char text[NETWORKCLIENT_CHAT_ROOM];
    std::memcpy(text, body + 8, sizeof(text));
    // The sender may have left out the terminator, so it is forced here before the text is used as
    // a string.
    text[sizeof(text) - 1] = '\0';
    const int32_t team = ReadI32(body, NETMSG_CHAT_TEAM);
    // An announcement is shown whatever the team field says. Otherwise -1 reaches everyone, the
    // player's own team number reaches this player, and a line for the other team is dropped
    // silently.
    if (body[NETMSG_CHAT_ANNOUNCE] != 0) {
        StatusScreen_AddLoggedMessage(text, 5);
        if (c->id != 0) NetManager_Log("SERVER ANNOUNCE: %s\n", text);
    } else if (team == -1) {
        StatusScreen_AddChatLine(text, 5);
    } else if (team == c->team) {
        StatusScreen_AddChatLine(text, 7);
    }
}

static void Client_Spectate(QTask* task, void* data) {
    NetworkClient* c = AsClient(task);
    int32_t length = 0;
    const uint8_t* body = MessageBody(data, &length, nullptr);
    if (body == nullptr || length < NETMSG_SPEC_BYTES || ReadI32(body, 8) != c->id) return;
    const int32_t target = ReadI32(body, 12);
    // Only a player this machine knows, or nobody.
    if (target != -1 && NetManager_FindClient(target) == nullptr) return;
    c->spectatedId = target;
}

// Knife, the team's pistol when no category-2 weapon is carried, then the category-3 weapon drawn, else category 2.
static void NetworkClient_ArmForSpawn(NetworkClient* c, WeaponHandler* handler) {
    WeaponHandler_GiveWeapon(handler, "WEAPON_ID_KNIFE", 1);
    // Weapons already in the handler are kept. The pistol fills category 2 when it is empty, so
    // the search below finds something to draw even without a category 3 weapon.
    if (WeaponHandler_FindItemByCategory(handler, 2) == nullptr) WeaponHandler_GiveWeapon(handler, TeamPistol(c->team), 1);
    WeaponItem* item = WeaponHandler_FindItemByCategory(handler, 3);
    if (item == nullptr) item = WeaponHandler_FindItemByCategory(handler, 2);
    if (item != nullptr && item->weapon != nullptr) WeaponHandler_Activate(handler, item->weapon->weaponId, 1);
}

static void Client_Spawn(QTask* task, void* data) {
    NetworkClient* c = AsClient(task);
    int32_t length = 0;
    const uint8_t* body = MessageBody(data, &length, nullptr);
    if (body == nullptr || length < NETMSG_SPWN_BYTES || ReadI32(body, 8) != c->id) return;
    const int32_t spawnNumber = ReadI32(body, 12);
    // The record is reset before the human is looked up, so that protection, death stamp and dead
    // flag are right even when no body is attached yet. Clearing the stamp also stops the corpse
    // delay.
    c->spawnProtection = SessionSpawnSafeSteps();
    c->deathTime = -1;
    c->isDead = 0;
    Human* human = ClientHuman(c);
    if (human == nullptr) return;
    Human_ResetDeadState(human);
    if (NetManager* manager = NetManager_Get()) manager->spectatedClientID = -1;
    if (WeaponHandler* handler = HumanWeapons(human)) NetworkClient_ArmForSpawn(c, handler);
    QTask* humanTask = reinterpret_cast<QTask*>(human);
    if (IsHumanPlayer(humanTask)) {
        HumanPlayer_RespawnAt(reinterpret_cast<HumanPlayer*>(human), spawnNumber);
        // Dropped once the local player is back in play, so that the same request is not made a
        // second time.
        NetManager_ClearSpawnRequest();
        NetManager_Log("Client: Local spawned[%d][%s]\n", c->id, c->name);
    } else {
        // With an unknown spawn number the remote body is not restarted here and stays where it
        // was.
        if (SpawnPoint* point = SpawnPoint_FindByNumber(spawnNumber)) {
            Vec3d position;
            float heading = 0.0f;
            SpawnPoint_GetPosition(point, &position, &heading);
            HumanRemote_RestartAt(humanTask, &position, heading);
        }
        NetManager_Log("Client: Remote spawned[%d][%s]\n", c->id, c->name);
    }
}

/*
Client_Kill: the victim dies and keeps only the knife and its pistol; the
line of the death goes to the HUD; on a client the frags, deaths and team
kills are counted as the server counts them and the death time stamped.
*/
static void Client_Kill(QTask* task, void* data) {
    NetworkClient* c = AsClient(task);
    int32_t length = 0;
    const uint8_t* body = MessageBody(data, &length, nullptr);
    NetKillMessage m{};
    if (body == nullptr || !NetKill_Read(body, length, &m) || m.victim != c->id) return;
    // A negative killer means a death without a player behind it. An id that is not known here
    // ends up the same way, as null.
    NetworkClient* killer = m.killer >= 0 ? NetManager_FindClient(m.killer) : nullptr;
    c->isDead = 1;
    if (Human* human = ClientHuman(c)) {
        // Damage is raised to its maximum first, so that the human's own state agrees with the
        // death that follows.
        human->damage.damage = human->damage.maxDamage;
        Human_Die(human);
        if (WeaponHandler* handler = HumanWeapons(human)) {
            WeaponHandler_Clear(handler);
            GiveBasicWeapons(handler, c->team);
        }
    }
    // A half-typed line is thrown away at the player's death.
    if (NetworkClient_IsLocal(c)) NetworkClient_StopChatInput(c);
    NetworkClient* local = NetManager_GetLocalClient();
    const WeaponType* weapon = m.weaponId >= 0 ? WeaponType_GetFromID(m.weaponId) : nullptr;
    NetKillFacts facts{};
    facts.killer = killer != nullptr ? killer->id : -1;
    facts.victim = c->id;
    facts.cause = m.cause;
    facts.bodyPart = m.bodyPart;
    facts.knife = weapon != nullptr && std::strcmp(weapon->weaponId, "WEAPON_ID_KNIFE") == 0;
    facts.spawnKill = m.spawnKill != 0;
    // True when the killer is on the victim's team, and also when the victim is on the local
    // player's team. The result therefore depends on who is looking and not just on the kill.
    facts.sameTeam = (killer != nullptr && killer->team == c->team) || (local != nullptr && local->team == c->team);
    const NetKillText line = NetManager_KillText(&facts);
    char text[256];
    char weaponName[256];
    CopyText(weaponName, sizeof(weaponName), weapon != nullptr ? Language_GetText(weapon->weaponName) : "");
    Language_FormatText(line.key, text, int(sizeof(text)), c->name, killer != nullptr ? killer->name : "", weaponName);
    if (line.messageScroller) {
        StatusScreen_AddStatusMessage(text, line.colour);
    } else {
        StatusScreen_AddChatLine(text, line.colour);
    }
    // The lines below are the client's own bookkeeping; a server stops here so that the same kill
    // is not counted twice.
    if (NetManager_IsServer()) return;
    c->stats.deaths++;
    if (killer != nullptr && killer != c) {
        // A team kill takes a frag away and raises teamKills, which makes both the price and the
        // waiting time in NetworkClient_ComputeSpawnCost grow.
        if (killer->team == c->team) {
            killer->teamKills++;
            killer->teamKill = 1;
            killer->stats.frags--;
        } else {
            killer->stats.frags++;
            killer->teamKill = 0;
        }
    } else {
        // A suicide, or a death without a known killer, costs the victim a frag.
        c->stats.frags--;
    }
    NetManager_ForgetTarget(c->id);
    DebugConsole_Printf("\nClient: Set death timer on client %d\n", c->id);
    NetManager_SetDeathTime(c->id);
}

/*
Client_Damage: the local player's own damage goes to its human as the same
event; the local shooter of another player hears the hit and, for a shot,
sees the blood where it struck.
*/
static void Client_Damage(QTask* task, void* data) {
    NetworkClient* c = AsClient(task);
    int32_t length = 0;
    const NetGameMessageEvent* event = nullptr;
    const uint8_t* body = MessageBody(data, &length, &event);
    NetDamageMessage m{};
    if (body == nullptr || !IsLocalTarget(c, event) || !NetDamage_Read(body, length, &m)) return;
    QTask* human = QTaskRef_GetTask(c->human);
    if (human == nullptr) return;
    // The untouched event is passed on, so the human reads the full message itself. The record
    // merely decides that this machine's player is the one hit.
    if (m.victim == c->id) {
        Task_SendEvent(human, NetManager_GetGameMessageEvent(NETMSG_DAMG_CODE), data);
        return;
    }
    if (m.shooter != c->id) return;
    static const char* const hitSounds[] = {"player_hit_1", "player_hit_2", "player_hit_3"};
    Human_PlayHitSound(reinterpret_cast<Human*>(human), hitSounds, 3);
    // The sound plays for any cause, the blood for cause 0 alone.
    if (m.cause != 0) return;
    // Point and direction come from the wire; one value that is not finite drops the effect, so
    // that it does not reach the particle positions.
    const bool finite = std::isfinite(m.point.x) && std::isfinite(m.point.y) && std::isfinite(m.point.z) &&
                        std::isfinite(m.direction.x) && std::isfinite(m.direction.y) && std::isfinite(m.direction.z);
    QTask* victim = NetManager_GetClientHuman(m.victim);
    if (finite && Human_IsHuman(victim)) {
        Human_SpawnBloodEffects(&reinterpret_cast<Human*>(victim)->damage, &m.direction, &m.point, victim);
    }
}

static void Client_Equip(QTask* task, void* data) {
    NetworkClient* c = AsClient(task);
    int32_t length = 0;
    const uint8_t* body = MessageBody(data, &length, nullptr);
    NetEquipMessage m{};
    if (body == nullptr || NetEquip_Read(body, length, &m) != NETREPL_OK || m.clientId != c->id) return;
    NetManager_Log("Client_EquipHandler[%d] got pickuptype=%d, pickupid=%d,ammo=%d\n", c->id, m.kind, m.value, m.amount);
    Human* human = ClientHuman(c);
    WeaponHandler* handler = HumanWeapons(human);
    const char* weaponId = WeaponIdText(m.value);
    if (handler == nullptr) return;
    if (m.kind == 1) {
        // Kind 1 adds ammunition for a weapon and changes neither what is carried nor what is
        // drawn.
        if (weaponId != nullptr) WeaponHandler_GiveAmmoForWeapon(weaponId, handler, m.amount, 0);
        return;
    }
    if (m.kind != 0) {
        NetManager_Log("Unknown pickuptype\n");
        return;
    }
    if (weaponId == nullptr) return;
    const WeaponType* type = WeaponType_GetFromID(m.value);
    WeaponHandler_GiveWeapon(handler, weaponId, 0);
    // Sets the amount from the message after the weapon is given, so that the weapon's own
    // starting load does not decide it.
    WeaponHandler_SetWeaponAmmo(weaponId, m.amount, handler, 0, 0);
    QTask* humanTask = reinterpret_cast<QTask*>(human);
    if (!IsHumanPlayer(humanTask)) return;
    // Read before the loop removes weapons, so that the test at the end sees what was in the
    // player's hands until then.
    const WeaponType* current = WeaponHandler_GetActiveWeaponType(handler);
    // A different local weapon of the same category gives way.
    for (int32_t i = WeaponHandler_GetItemCount(handler) - 1; i >= 0; i--) {
        // The list is walked from its end, so removing an item does not shift those still to be
        // visited. The new weapon itself is spared by the comparison of types.
        WeaponItem* item = WeaponHandler_GetItemAt(handler, i);
        if (item != nullptr && item->carried && item->weapon != nullptr && item->weapon != type &&
            type != nullptr && item->weapon->category == type->category) {
            WeaponHandler_TakeWeapon(item->weapon->weaponId, handler, 0);
        }
    }
    // Leaves the hands alone when the player is dead, already holds the new weapon, or is looking
    // through binoculars.
    if (!human->isDead && current != type &&
        (current == nullptr || std::strcmp(current->weaponId, "WEAPON_ID_BINOCULARS") != 0)) {
        HumanPlayer_CycleWeapon(reinterpret_cast<HumanPlayer*>(human), 1);
    }
}

static void Client_Pickup(QTask* task, void* data) {
    NetworkClient* c = AsClient(task);
    int32_t length = 0;
    const uint8_t* body = MessageBody(data, &length, nullptr);
    if (body == nullptr || length < NETMSG_PICK_BYTES || ReadI32(body, 16) != c->id) return;
    const int32_t itemId = ReadI32(body, 8);
    const int32_t weaponId = ReadI32(body, 12);
    QTask* human = QTaskRef_GetTask(c->human);
    HumanPlayer* local = IsHumanPlayer(human) ? reinterpret_cast<HumanPlayer*>(human) : nullptr;
    // A weapon of -1 means that nothing is handed over: the local request is marked 3 and the
    // handler ends. In the other case it is marked 2 before the weapon is given.
    if (weaponId == -1) {
        if (local != nullptr) local->weaponValues[HPWEAPON_PICKUP_REQUEST] = 3;
        return;
    }
    if (local != nullptr) local->weaponValues[HPWEAPON_PICKUP_REQUEST] = 2;
    if (human == nullptr) return;
    QTask* pickup = NetworkGameItem_GetObject(itemId);
    if (pickup != nullptr && GunPickup_Type < QTASK_MAX_TYPES && TaskType_IsA(pickup->type, GunPickup_Type)) {
        // The known pickup object hands itself over, which takes its own contents along. The query
        // carries the human and its position.
        PickupQuery query{*Human_GetPosition(reinterpret_cast<Human*>(human)), human, 0, 0};
        GunPickup_GiveToHuman(&query, pickup);
        return;
    }
    NetManager_Log("Warning: Client picked up weapon that did not exist locally, ePickupID=%d\n", itemId);
    // When the item is not a gun pickup here, the weapon named in the message is given directly,
    // so the player is armed as the message says even without the object.
    if (const char* id = WeaponIdText(weaponId)) {
        WeaponHandler_GiveWeapon(HumanWeapons(reinterpret_cast<Human*>(human)), id, 1);
    }
}

static void Client_Drop(QTask* task, void* data) {
    NetworkClient* c = AsClient(task);
    int32_t length = 0;
    const uint8_t* body = MessageBody(data, &length, nullptr);
    NetDropMessage m{};
    if (body == nullptr || NetDrop_Read(body, length, &m) != NETREPL_OK || m.clientId != c->id) return;
    WeaponType* type = m.weaponId >= 0 ? WeaponType_GetFromID(m.weaponId) : nullptr;
    if (type == nullptr) return;
    // The preset makes the pickup created below take the id from the message, so that later
    // messages about the item find it. It is a shared setting and not an argument, so it has to
    // surround the create call.
    GunPickup_SetPresetItemID(m.itemId);
    GunPickupRequest request{};
    request.weaponType = type;
    request.position = m.position;
    Matrix_FromAngles(&request.orientation, m.angles[0], m.angles[1], m.angles[2]);
    request.yaw = m.yaw;
    request.falling = 1;
    request.clip = m.loadedRounds;
    request.ammo[0] = m.ammo[0];
    request.ammo[1] = m.ammo[1];
    GunPickup_Create(&request);
    // Reset at once, or the next pickup made on this machine would take the same id.
    GunPickup_SetPresetItemID(-1);
    // The pickup is created before the weapon is taken from the player; a player without a handler
    // still leaves the pickup in the world.
    if (WeaponHandler* handler = HumanWeapons(ClientHuman(c))) WeaponHandler_TakeWeapon(type->weaponId, handler, 1);
}

/*
Client_Activate: what another player's activation does to the object it
names, by action. The object must be of the action's type; a message about
any other object changes nothing.
*/
static void Client_Activate(QTask* task, void* data) {
    NetworkClient* c = AsClient(task);
    int32_t length = 0;
    const uint8_t* body = MessageBody(data, &length, nullptr);
    NetActivateMessage m{};
    if (body == nullptr || !NetActivate_Read(body, length, &m)) return;
    // Action 14 is carried out by the local player's record, whichever player it names. Every
    // other action belongs to the record of the player named in it.
    if (m.action == 14 ? !NetworkClient_IsLocal(c) : m.clientId != c->id) return;
    QTask* human = QTaskRef_GetTask(c->human);
    if (IsHumanRemote(human)) HumanRemote_SetActivationValue(human, m.value);
    // One activation sound per player is remembered, so the one still running is ended before the
    // next begins. The reference is dropped even when its sound has already gone.
    if (QTask* previous = QTaskRef_GetTask(c->activation)) Task_Delete(previous);
    Task_DeleteRef(&c->activation);
    QTask* object = m.levelIndex >= 0 ? LevelQTaskID_GetTask(m.levelIndex) : nullptr;
    Human* at = Human_IsHuman(human) ? reinterpret_cast<Human*>(human) : nullptr;
    QTask* sound = nullptr;
    auto isA = [](QTask* t, uint16_t type) { return t != nullptr && type < QTASK_MAX_TYPES && TaskType_IsA(t->type, type); };
    // A timed action completed (value 1) becomes pending with the player's id; its start plays its sound.
    auto completeOrSound = [&](int32_t* request, const char* soundName) {
        // The id is stored plus one: player 0 gives 1, which can be told from a field left at 0.
        // Any value other than 1 plays the sound, provided the player has a body to place it at.
        if (m.value == 1) {
            *request = m.clientId + 1;
        } else if (at != nullptr) {
            sound = Human_PlaySoundAt(soundName, at, Human_GetPosition(at));
        }
    };
    switch (m.action) {
    case 1:
        if (isA(object, Switch_Type)) Switch_Press(object, m.clientId);
        break;
    case 2:
        if (!isA(object, Door_Type)) break;
        if (m.value == 1) {
            Door* door = reinterpret_cast<Door*>(object);
            door->isPicked = 1;
            // With a body the door is toggled relative to the player's position. Without one there
            // is no position, so the door's state is flipped and marked as changed directly.
            if (at != nullptr) {
                Door_Toggle(object, Human_GetPosition(at));
            } else {
                door->isOpenDoor = !door->isOpenDoor;
                door->isOpenDoorChanged = 1;
            }
        } else if (at != nullptr) {
            sound = Human_PlaySoundAt(reinterpret_cast<Door*>(object)->activateSound, at, Human_GetPosition(at));
        }
        break;
    case 4:
        if (isA(object, Terminal_Type)) {
            Terminal* terminal = reinterpret_cast<Terminal*>(object);
            completeOrSound(&terminal->completionRequest, terminal->activateSound);
        }
        break;
    case 8:
        // The value is a ladder index here and not the start or completion of an action, and it
        // concerns remote bodies alone.
        if (IsHumanRemote(human)) HumanRemote_SetLadderIndex(human, m.value);
        break;
    case 10:
        if (isA(object, GenericTBA_Type)) {
            GenericTBA* action = reinterpret_cast<GenericTBA*>(object);
            completeOrSound(&action->completionRequest, action->activateSound);
        }
        break;
    case 11:
        if (m.value == 0 && at != nullptr) sound = Human_PlaySoundAt("tba_placec4_2", at, Human_GetPosition(at));
        break;
    default:
        break;
    }
    // Kept so that the next activation can end this sound early; nothing is stored when the action
    // played none.
    if (sound != nullptr) c->activation = Task_NewRef(sound);
}

static void Client_Objective(QTask* task, void* data) {
    NetworkClient* c = AsClient(task);
    int32_t length = 0;
    const NetGameMessageEvent* event = nullptr;
    const uint8_t* body = MessageBody(data, &length, &event);
    if (body == nullptr || !IsLocalTarget(c, event) || NetManager_IsServer()) return;
    // Objectives are taken over on clients alone. The sender goes along, so that the mission layer
    // can judge where the message came from.
    NetMission_ReceiveObjective(body, length, event->sender);
}

static void Client_GrenadeUpdate(QTask* task, void* data) {
    NetworkClient* c = AsClient(task);
    int32_t length = 0;
    const NetGameMessageEvent* event = nullptr;
    const uint8_t* body = MessageBody(data, &length, &event);
    if (body == nullptr || !IsLocalTarget(c, event) || NetManager_IsServer()) return;
    // Read from the packet's prefix and not from the body, since the sequence number belongs to
    // the message layer.
    const int32_t sequence = ReadI32(event->message, 4);
    NetworkClient* sender = NetManager_FindClient(event->sender);
    // The sender's own record is asked first, then the message layer's counts for that id. With
    // neither the answer is -1, so a first update with a sequence of 0 or more gets through.
    const int32_t seen = sender != nullptr ? sender->lastSequence : NetMessage_GetPeerCounts(event->sender) != nullptr
                                                                        ? NetMessage_GetPeerCounts(event->sender)->lastSequence
                                                                        : -1;
    // An equal number passes, since this is the number last seen and may belong to this very
    // packet. A lower one is out of date and would move the grenade back.
    if (sequence < seen) {
        NetManager_Log("Client: UPGR: Dropping old packet\r\n");
        return;
    }
    Grenade_ReceiveUpdate(body, size_t(length));
}

/*
Client_WeaponAction: a weapon message goes to the weapon of the player it
names (the first client acts when no player has that id, so that a message
about a level object's gun is still carried out once); the weapon layer
checks the rest.
*/
static void Client_WeaponAction(QTask* task, void* data) {
    NetworkClient* c = AsClient(task);
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    if (event == nullptr || event->message == nullptr ||
        event->length < int32_t(WEAPONMSG_GAME_PREFIX + WEAPONMSG_HEADER)) {
        return;
    }
    // Offsets count from the packet's start here, because the weapon layer expects the whole
    // message with its prefix. That is why MessageBody is not used.
    const int32_t named = ReadI32(event->message, int32_t(WEAPONMSG_GAME_PREFIX) + 8);
    NetworkClient* actor = NetManager_FindClient(named);
    // A bare record is not in the tree and receives no event, so it is treated like an unknown
    // player and the first session client steps in. All records choose the same actor, and the
    // next line lets that one alone go on.
    if (actor == nullptr || actor->header.parent == nullptr) actor = NetManager_NextClient(nullptr);
    if (actor != c) return;
    WeaponNet_Receive(event->message, size_t(event->length), event->sender, NetManager_IsServer(), event->localClient);
}

// --- Registration -------------------------------------------------------------------------------

static void NetworkClient_BindCode(uint32_t code, QTaskHandler handler) {
    const uint16_t event = NetManager_GetGameMessageEvent(code);
    // A code without a usable event number is left unbound, and messages with that code then have
    // no effect on clients.
    if (event < QTASK_MAX_EVENTS) TaskType_SetHandler(networkclient_type, event, handler);
}

static void NetworkClient_BindWeaponCode(uint32_t code) {
    // The weapon codes are looked up by a different call from the other codes, and they share one
    // handler, which leaves it to WeaponNet_Receive to tell them apart.
    const uint16_t event = NetManager_FindGameMessage(code);
    if (event < QTASK_MAX_EVENTS) TaskType_SetHandler(networkclient_type, event, Client_WeaponAction);
}

void NetworkClient_Register() {
    // The type must exist before a handler is bound to it, and the public copy is set right away
    // for code that tests against NetworkClient_Type.
    networkclient_type = TaskType_Create(0, int32_t(sizeof(NetworkClient)), "NetworkClient", QTask_GetTypeID());
    NetworkClient_Type = networkclient_type;
    TaskType_SetHandler(networkclient_type, QTASK_EVENT_CREATE, NetworkClient_CreateHandler);
    TaskType_SetHandlerNoArg(networkclient_type, QTASK_EVENT_RUN, NetworkClient_RunHandler);
    TaskType_SetHandlerNoArg(networkclient_type, QTASK_EVENT_DELETE, NetworkClient_DeleteHandler);
    NetworkClient_BindCode(NetMessage_Code("PING"), Client_Ping);
    NetworkClient_BindCode(NetMessage_Code("PONG"), Client_Pong);
    NetworkClient_BindCode(NetMessage_Code("SETT"), Client_Settings);
    NetworkClient_BindCode(NetMessage_Code("CHAT"), Client_Chat);
    NetworkClient_BindCode(NetMessage_Code("SPEC"), Client_Spectate);
    NetworkClient_BindCode(NetMessage_Code("SPWN"), Client_Spawn);
    NetworkClient_BindCode(NetMessage_Code("KILL"), Client_Kill);
    NetworkClient_BindCode(NetMessage_Code("DAMG"), Client_Damage);
    NetworkClient_BindCode(NetMessage_Code("EQUI"), Client_Equip);
    NetworkClient_BindCode(NetMessage_Code("PICK"), Client_Pickup);
    NetworkClient_BindCode(NetMessage_Code("DROP"), Client_Drop);
    NetworkClient_BindCode(NetMessage_Code("ACTI"), Client_Activate);
    NetworkClient_BindCode(NetMessage_Code("OBJT"), Client_Objective);
    NetworkClient_BindCode(NetMessage_Code("UPGR"), Client_GrenadeUpdate);
    NetworkClient_BindWeaponCode(WEAPONMSG_FIRE);
    NetworkClient_BindWeaponCode(WEAPONMSG_RELEASE);
    NetworkClient_BindWeaponCode(WEAPONMSG_RELOAD);
    NetworkClient_BindWeaponCode(WEAPONMSG_ZOOM);
    NetworkClient_BindWeaponCode(WEAPONMSG_ACTIVATE);
    // Starts with no pending swap, so one left over from an earlier registration cannot be picked
    // up again.
    NetworkClient_SetPendingSwap(-1, -1);
}

// The bare records go first: they stand outside the tree, so nothing else deletes them.
void NetworkClient_DeleteType() {
    for (NetworkClient*& bare : networkclient_bare) {
        if (bare != nullptr) {
            // The slot is emptied before the delete, as in NetworkClient_DropBareRecord. The type
            // must still be registered at this point, because the delete handler uses it to call
            // its base handler.
            NetworkClient* record = bare;
            bare = nullptr;
            Task_Delete(&record->header);
        }
    }
    TaskType_DeleteAndClear(&networkclient_type);
    // Copies the cleared id, so that the public and the private one agree again.
    NetworkClient_Type = networkclient_type;
}
