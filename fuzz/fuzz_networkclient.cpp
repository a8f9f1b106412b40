// Fuzz entry: random game messages at the connected players' handlers. The
// program starts once through its own start-up lists; a network manager
// holds three players (0, the local 3 and 5). The first byte picks the code
// (the ones the players answer, weapon messages included), the sender and
// whether this machine is the server; the rest is the message body after
// the code, any length. No message may create or remove a player, leave a
// task or reference behind, or move a player's fields out of their ranges.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/startup.h"
#include "core/byteorder.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "weapons/weaponnet.h"

namespace {

constexpr uint32_t netclientfuzz_codes[] = {
    NetMessage_Code("PING"), NetMessage_Code("PONG"), NetMessage_Code("SETT"), NetMessage_Code("CHAT"),
    NetMessage_Code("SPEC"), NetMessage_Code("SPWN"), NetMessage_Code("KILL"), NetMessage_Code("DAMG"),
    NetMessage_Code("EQUI"), NetMessage_Code("PICK"), NetMessage_Code("DROP"), NetMessage_Code("ACTI"),
    NetMessage_Code("OBJT"), NetMessage_Code("UPGR"), WEAPONMSG_FIRE,         WEAPONMSG_RELEASE,
};
constexpr int32_t netclientfuzz_codeCount = int32_t(sizeof(netclientfuzz_codes) / sizeof(netclientfuzz_codes[0]));
constexpr int32_t netclientfuzz_ids[] = {0, 3, 5};

QTask* netclientfuzz_manager;

void NetClientFuzz_Start() {
    fuzzfolder::Make("tv_fuzz_networkclient");
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    netclientfuzz_manager = Task_Create(NetManager_GetTypeID(), nullptr, nullptr);
    NetManager_SetLocalClientID(3);
    for (int32_t id : netclientfuzz_ids) {
        NetworkClientCreateData data;
        NetworkClientCreateData_Init(&data, id, id == 3);
        data.newPlayer = 0;
        std::snprintf(data.name, sizeof(data.name), "player%d", id);
        NetworkClient_Create(netclientfuzz_manager, &data);
    }
}

// The players' fields stay what the handlers may make of them.
void NetClientFuzz_Check() {
    if (NetManager_CountClients() != 3) __builtin_trap();
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->team < 0 || c->team > 1 || c->body < 0 || c->body > 2) __builtin_trap();
        if (c->spectatedId < -1 || c->spectatedId > NETMANAGER_MAX_CLIENT_ID) __builtin_trap();
        if (std::memchr(c->name, 0, sizeof(c->name)) == nullptr || std::memchr(c->model, 0, sizeof(c->model)) == nullptr) {
            __builtin_trap();
        }
        if (c->chatCursor < 0 || c->chatCursor > NETWORKCLIENT_CHAT_MAX) __builtin_trap();
    }
}

int TestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (NetClientFuzz_Start(), true);
    (void)started;
    if (size < 1 || size > size_t(NETMESSAGE_MAX_BYTES - NETMESSAGE_HEADER_BYTES) + 1) return 0;
    const uint8_t pick = data[0];
    const uint32_t code = netclientfuzz_codes[pick % netclientfuzz_codeCount];
    const int32_t sender = netclientfuzz_ids[(pick / netclientfuzz_codeCount) % 3];
    const int server = (pick / (netclientfuzz_codeCount * 3)) % 2;
    NetManager_SetServer(server);
    NetManager_SetLocalClientID(server ? 0 : 3);
    static uint8_t message[NETMESSAGE_MAX_BYTES];
    const int32_t length = int32_t(size - 1) + NETMESSAGE_HEADER_BYTES;
    Byte_WriteU32LE(message, uint32_t(sender));
    Byte_WriteU32LE(message + 4, 0xFFFFFFFFu);
    Byte_WriteU32LE(message + 8, code);
    std::memcpy(message + NETMESSAGE_HEADER_BYTES, data + 1, size - 1);
    NetManager_ClearSent();
    NetManager_DispatchGameMessage(message, length);
    NetClientFuzz_Check();
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
