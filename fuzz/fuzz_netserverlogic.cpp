// Fuzz entry: random game messages from random senders at the server's
// game logic. The program starts once through its own start-up lists; a
// network manager on a server holds its logic task, three players (0, the
// server's own, 3 and 5) and a spawn area of team 0 with two points. The
// first byte picks the code (every one the server answers, weapon messages
// included) and the sender (0, 3, 5 or 9, a peer without a player); the
// rest is the message body after the code, any length. Each message goes
// through the message layer's checks as the transport hands it on. No
// message may create or remove a player or the server, leave a task or
// reference behind, or move an account, a counter or an id out of its range.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/startup.h"
#include "core/byteorder.h"
#include "core/levelid.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/server.h"
#include "net/spawnarea.h"
#include "weapons/weaponnet.h"

namespace {

constexpr uint32_t netserverfuzz_codes[] = {
    NetMessage_Code("PING"), NetMessage_Code("PONG"), NetMessage_Code("OBJT"), NetMessage_Code("SPWN"),
    NetMessage_Code("SPEC"), NetMessage_Code("ACTI"), NetMessage_Code("CHAT"), NetMessage_Code("SETT"),
    NetMessage_Code("DAMG"), NetMessage_Code("KILL"), NetMessage_Code("RQSW"), NetMessage_Code("RQPU"),
    NetMessage_Code("RQDR"), WEAPONMSG_FIRE,          WEAPONMSG_RELEASE,       WEAPONMSG_RELOAD,
    WEAPONMSG_ZOOM,          WEAPONMSG_ACTIVATE,
};
constexpr int32_t netserverfuzz_codeCount = int32_t(sizeof(netserverfuzz_codes) / sizeof(netserverfuzz_codes[0]));
constexpr int32_t netserverfuzz_ids[] = {0, 3, 5};
constexpr int32_t netserverfuzz_senders[] = {0, 3, 5, 9};
constexpr int32_t netserverfuzz_areaId = 40;

QTask* netserverfuzz_manager;
QTask* netserverfuzz_server;

void NetServerFuzz_Start() {
    fuzzfolder::Make("tv_fuzz_netserverlogic");
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    netserverfuzz_manager = Task_Create(NetManager_GetTypeID(), nullptr, nullptr);
    NetManager_SetLocalClientID(0);
    NetManager_SetServer(1);
    netserverfuzz_server = Task_Create(NetworkServer_GetTypeID(), netserverfuzz_manager, nullptr);
    Server_InitIDPool();
    for (int32_t id : netserverfuzz_ids) {
        NetworkClientCreateData data;
        NetworkClientCreateData_Init(&data, id, id == 0);
        data.team = id == 5 ? 1 : 0;
        data.newPlayer = 0;
        std::snprintf(data.name, sizeof(data.name), "player%d", id);
        NetworkClient_Create(netserverfuzz_manager, &data);
    }
    QTask* area = Task_Create(SpawnArea_Type, netserverfuzz_manager, nullptr);
    SpawnArea_FromTask(area)->team = 0;
    LevelQTaskID_Define(area, netserverfuzz_areaId);
    Task_Create(SpawnPoint_Type, area, nullptr);
    Task_Create(SpawnPoint_Type, area, nullptr);
}

void NetServerFuzz_Check() {
    if (NetManager_CountClients() != 3 || NetworkServer_Get() == nullptr) __builtin_trap();
    if (Server_GetPoolCount() < 0 || Server_GetPoolCount() > SERVER_POOL_IDS) __builtin_trap();
    const int32_t cap = NetworkConfig_Get()->moneyCap;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->account < 0 || c->account > (cap > 0 ? cap : 0)) __builtin_trap();
        if (c->teamKills < 0 || c->stats.deaths < 0) __builtin_trap();
        if (c->spectatedId < -1 || c->spectatedId > NETMANAGER_MAX_CLIENT_ID) __builtin_trap();
    }
}

int TestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (NetServerFuzz_Start(), true);
    (void)started;
    if (size < 1 || size > size_t(NETMESSAGE_MAX_BYTES - NETMESSAGE_HEADER_BYTES) + 1) return 0;
    const uint8_t pick = data[0];
    const uint32_t code = netserverfuzz_codes[pick % netserverfuzz_codeCount];
    const int32_t sender = netserverfuzz_senders[(pick / netserverfuzz_codeCount) % 4];
    static uint8_t message[NETMESSAGE_MAX_BYTES];
    const int32_t length = int32_t(size - 1) + NETMESSAGE_HEADER_BYTES;
    Byte_WriteU32LE(message, uint32_t(sender));
    Byte_WriteU32LE(message + 4, 0xFFFFFFFFu);
    Byte_WriteU32LE(message + 8, code);
    std::memcpy(message + NETMESSAGE_HEADER_BYTES, data + 1, size - 1);
    NetManager_ClearSent();
    NetManager_ReceiveGameMessage(message, length, sender, 1);
    Server_Run(reinterpret_cast<NetworkServer*>(netserverfuzz_server), int64_t(pick) * 1000);
    NetServerFuzz_Check();
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
