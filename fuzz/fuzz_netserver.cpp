// Fuzz entry: the server's dispatch of arbitrary packets from four sources
// (fuzz_netdispatch.h gives the input's form). Each input starts a fresh
// server on 127.0.0.1; the handler answers connects with a code from the
// input's first byte. Guaranteed data must reach the handler in order and
// once per id, held packets stay bounded, and nothing crashes or leaks.
#include <cstddef>
#include <cstdint>

#include "engine_start.h"
#include "fatal_guard.h"
#include "fuzz_live.h"
#include "fuzz_netdispatch.h"
#include "net/bandwidth.h"
#include "net/server.h"
#include "net/session.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        tv::Engine_Start(tv::ENGINE_MEM);
        Network_Init();
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    if (size < 1) {
        return 0;
    }
    netdispatch::Delivery& state = netdispatch::State();
    state = netdispatch::Delivery{};
    state.connectAnswer = data[0] % 9;
    NetManager_SetGameStarted(data[0] & 0x10);
    NetManager_SetMaxPlayers(1 + (data[0] >> 5));
    NetManager_SetResendBase(1);
    Server_InitIDPool();
    NetworkServerStart start{1, 0, data, int32_t(size < 204 ? size : 204)};
    NetworkContext* server = Network_StartServer(&start, netdispatch::Handler, nullptr);
    if (server == nullptr) {
        __builtin_trap();
    }
    size_t at = 1;
    for (;;) {
        int source = 0;
        bool extra = false;
        const size_t used = netdispatch::NextPacket(server, data + at, size - at, &source, &extra);
        if (used == 0) {
            break;
        }
        at += used;
        NetAddress address{};
        netdispatch::Address(source, &address);
        const NetworkIDItem* before = Network_FindIDItemByAddress(&address);
        const int32_t idBefore = before != nullptr ? before->id : -1;
        Network_ServerHandleReceivedPacket(server, &address);
        const NetworkIDItem* after = Network_FindIDItemByAddress(&address);
        if (after != nullptr && after->id != idBefore) {
            state.last[after->id] = 0;  // a new id starts its numbers again
        }
        if (extra) {
            switch (data[at - used] >> 5 & 3) {
            case 0: Network_ReleaseHeldPackets(server); break;
            case 1: Network_HandleSendQueues(); break;
            case 2: Network_RemoveTimedOutLoadingHost(0); break;
            default: {
                const uint8_t message[16] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'T', 'S', 'E', 'T'};
                Network_AddPacketToQueue(sizeof(message), source, source & 1, message);
                Network_HandleSendQueues();
                break;
            }
            }
        }
        Network_ReleaseHeldPackets(server);
        netdispatch::CheckInvariants();
    }
    Network_StopServer(server);
    NetManager_SetGameStarted(0);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
