// The network clock: network time, PING and PONG, the sorted round-trip list and the speed check.
#include "net/netclock.h"

#include "core/flowclock.h"
#include "net/networkclient.h"

namespace {
NetClockState netclock_state;
NetClockObserver netclock_observer;
}  // namespace

const NetClockState* NetClock_GetState() { return &netclock_state; }

int32_t NetManager_GetNetTime() {
    return int32_t(Flow_GetTime() - uint32_t(netclock_state.localTimeAtSync) + uint32_t(netclock_state.serverTimeAtSync));
}

void NetManager_SetNetTime(int32_t ms) {
    netclock_state.serverTimeAtSync = ms;
    netclock_state.localTimeAtSync = int32_t(Flow_GetTime());
}

void NetManager_InitClockSync() {}
void NetManager_SyncToServerTime(int32_t) {}
void NetClock_ResetClientState() {}
void NetManager_SendPing() {}
int NetClock_AnswerPing(int32_t, const uint8_t*, int32_t) { return 0; }
void NetManager_ClockSyncOnPong(const uint8_t*, int32_t, NetworkClientStats*) {}
void NetClock_TakePong(int32_t, int32_t, int32_t, NetworkClientStats*) {}
int NetClock_SpeedStep(int32_t, int32_t*) { return 0; }
int NetManager_CheckSpeedhack(int32_t) { return 0; }
void NetManager_SetClockObserver(NetClockObserver observer) { netclock_observer = observer; }
