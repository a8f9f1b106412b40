// The bomb placement relay between the planting or defusing player, the server and the clients.
#include "net/netbomb.h"

#include <cmath>
#include <cstdio>

#include "core/levelid.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "weapons/c4bomb.h"
#include "weapons/c4bombarea.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"

static char netbomb_statusText[32];
// A defuser is taken within 2 m of the bomb and 1 m of slack for the time the record travelled.
static constexpr double NETBOMB_DEFUSE_REACH = 12288.0;
// The longest time a record may set: a day.
static constexpr float NETBOMB_MAX_SECONDS = 86400.0f;

const char* NetManager_GetLastStatusText() { return netbomb_statusText; }
void NetManager_ClearStatusText() { netbomb_statusText[0] = '\0'; }

static void NetBomb_ShowStatus(const char* key) { std::snprintf(netbomb_statusText, sizeof(netbomb_statusText), "%s", key); }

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
NetBomb_ServerCarry: a plant only at a site that has latched active, by a
player who carries the C4 and stands inside the site; a defuse only of a
live bomb, by a player within reach of it. Without these checks any client
could put a bomb into a site the mission has not opened, or plant one it
never had. The record carried out is passed on.
*/
static int NetBomb_ServerCarry(C4BombArea* site, BombPlacement* record, QTask* human) {
    BombPlacement& p = *record;
    if (!Human_IsHuman(human)) return 0;
    Human* h = reinterpret_cast<Human*>(human);
    const Vec3d* at = Human_GetPosition(h);
    if (p.defuse != 0) {
        if (!C4BombArea_IsBombLive(site)) return 0;
        const Vec3d& bomb = site->placement.position;
        const double dx = at->x - bomb.x, dy = at->y - bomb.y, dz = at->z - bomb.z;
        if (!(dx * dx + dy * dy + dz * dz <= NETBOMB_DEFUSE_REACH * NETBOMB_DEFUSE_REACH)) return 0;
    } else {
        if (!site->isActive || !C4BombArea_IsInside(site, at)) return 0;
        if (h->pWeaponHandler == nullptr ||
            WeaponHandler_FindWeaponByCategory(h->pWeaponHandler, nullptr, WEAPONCATEGORY_C4) == nullptr) {
            return 0;
        }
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

void NetBomb_UnbindCode() { netbomb_statusText[0] = '\0'; }
