// Fuzz entry: arbitrary datagrams at the server-list answers. The program
// starts once through its own start-up lists; a network manager on a server
// holds three players, one with a backslash in its name. The first byte
// picks the protocol (even: the backslash query, odd: the eye query) and
// the player count's detail (up to 28 more players); the rest is the
// datagram. Every answer datagram fits 1400 bytes, the answers together
// stay within SERVERLIST_ANSWER_MAX, a backslash answer's last datagram
// ends with "\final\" and an eye answer starts with "EYE1"; nothing the
// input made outlives it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/startup.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/serverlist.h"

namespace {

QTask* serverlistfuzz_manager;
int32_t serverlistfuzz_total;
int32_t serverlistfuzz_last;
bool serverlistfuzz_final;

void ServerListFuzz_AddPlayer(int32_t id, const char* name) {
    NetworkClientCreateData data;
    NetworkClientCreateData_Init(&data, id, id == 0);
    data.newPlayer = 0;
    std::snprintf(data.name, sizeof(data.name), "%s", name);
    NetworkClient_Create(serverlistfuzz_manager, &data);
}

void ServerListFuzz_Start() {
    fuzzfolder::Make("tv_fuzz_serverlist");
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    serverlistfuzz_manager = Task_Create(NetManager_GetTypeID(), nullptr, nullptr);
    NetManager_SetLocalClientID(0);
    NetManager_SetServer(1);
    ServerListFuzz_AddPlayer(0, "host");
    ServerListFuzz_AddPlayer(3, "a\\b");
    ServerListFuzz_AddPlayer(5, "cleo");
}

void ServerListFuzz_Sink(const uint8_t* bytes, int32_t length, const NetAddress*, void*) {
    if (length <= 0 || length > SERVERLIST_DATAGRAM_MAX || bytes[0] != '\\') __builtin_trap();
    serverlistfuzz_total += length;
    serverlistfuzz_last = length;
    serverlistfuzz_final = length >= 7 && std::memcmp(bytes + length - 7, "\\final\\", 7) == 0;
}

int TestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (ServerListFuzz_Start(), true);
    (void)started;
    if (size < 2 || size > size_t(NETWORK_RECEIVE_MAX) + 1) return 0;
    const uint8_t pick = data[0];
    // More players for the smaller details (ids 6 up to the highest, 34).
    const int32_t more = (pick >> 1) % (NETMANAGER_MAX_CLIENT_ID - 5);
    for (int32_t i = 0; i < more; i++) {
        char name[16];
        std::snprintf(name, sizeof(name), "p%d", i);
        ServerListFuzz_AddPlayer(6 + i, name);
    }
    const uint8_t* datagram = data + 1;
    const int32_t length = int32_t(size - 1);
    if ((pick & 1) == 0) {
        NetAddress from{};
        serverlistfuzz_total = 0;
        serverlistfuzz_last = 0;
        serverlistfuzz_final = false;
        const int32_t sent = ServerList_AnswerQuery(datagram, length, &from, ServerListFuzz_Sink, nullptr);
        if (sent != serverlistfuzz_total || sent > SERVERLIST_ANSWER_MAX) __builtin_trap();
        if (sent > 0 && !serverlistfuzz_final) __builtin_trap();
    } else {
        static uint8_t answer[SERVERLIST_DATAGRAM_MAX];
        const int32_t n = ServerList_AnswerEye(datagram, length, 26001, answer, int32_t(sizeof(answer)));
        if (n < 0 || n > SERVERLIST_DATAGRAM_MAX) __builtin_trap();
        if (n > 0 && std::memcmp(answer, "EYE1", 4) != 0) __builtin_trap();
    }
    for (int32_t i = 0; i < more; i++) {
        NetworkClient* client = NetManager_FindClient(6 + i);
        if (client == nullptr) __builtin_trap();
        Task_Delete(&client->header);
    }
    if (NetManager_CountClients() != 3) __builtin_trap();
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
