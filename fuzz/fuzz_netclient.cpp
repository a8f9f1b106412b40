// Fuzz entry: the client's dispatch of arbitrary packets, source 0 being the
// server's address and the others strangers (fuzz_netdispatch.h gives the
// input's form). Each input starts a fresh client on 127.0.0.1 in the
// connecting state. A connection comes only from the server's address with a
// client id; guaranteed data reaches the handler in order and once; held
// packets stay bounded; nothing crashes or leaks.
#include <cstddef>
#include <cstdint>

#include "engine_start.h"
#include "fatal_guard.h"
#include "fuzz_live.h"
#include "fuzz_netdispatch.h"
#include "net/bandwidth.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        tv::Engine_Start(tv::ENGINE_MEM);
        Network_Init();
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    netdispatch::Delivery& state = netdispatch::State();
    state = netdispatch::Delivery{};
    NetManager_SetResendBase(1);
    NetAddress server{};
    netdispatch::Address(0, &server);
    const uint8_t ip[4] = {server.ip[0], server.ip[1], server.ip[2], server.ip[3]};
    NetworkContext* search = Network_FindServer(1, netdispatch::Handler, ip, Plat_UdpGetPort(&server), 0);
    if (search == nullptr) {
        __builtin_trap();
    }
    Network_StopEnumeration(search);
    NetworkContext* client = Network_StartClient(&server, netdispatch::Handler, nullptr);
    if (client == nullptr) {
        __builtin_trap();
    }
    size_t at = 0;
    for (;;) {
        int source = 0;
        bool extra = false;
        const size_t used = netdispatch::NextPacket(client, data + at, size - at, &source, &extra);
        if (used == 0) {
            break;
        }
        at += used;
        NetAddress address{};
        netdispatch::Address(source, &address);
        const int32_t stateBefore = client->state;
        Network_ClientHandleReceivedPacket(client, &address);
        if (client->state == NETWORK_STATE_CONNECTED && stateBefore != NETWORK_STATE_CONNECTED) {
            if (source != 0 || Network_FindIDItem(0) == nullptr) {
                __builtin_trap();
            }
            bool clientId = false;
            for (int32_t id = 1; id <= NETWORK_MAX_ID; id++) {
                clientId |= Network_FindIDItem(id) != nullptr;
            }
            if (!clientId) {
                __builtin_trap();
            }
        }
        if (client->state < NETWORK_STATE_IDLE || client->state > NETWORK_STATE_CONNECTED) {
            __builtin_trap();
        }
        if (extra) {
            const uint8_t message[16] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'T', 'S', 'E', 'T'};
            Network_AddPacketToQueue(sizeof(message), 0, source & 1, message);
            Network_HandleSendQueues();
        }
        Network_ReleaseHeldPackets(client);
        netdispatch::CheckInvariants();
    }
    Network_StopClient(client);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
