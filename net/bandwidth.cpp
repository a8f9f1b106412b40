// Bandwidth settings, traffic control, the congestion test, resend delays and receive times.
#include "net/bandwidth.h"

#include "core/timer.h"
#include "net/netlog.h"
#include "net/pending.h"

namespace {
uint32_t bandwidth_resendBase = 1000;
uint32_t bandwidth_lastReceive[SERVER_MAX_NID + 1];
uint32_t bandwidth_managerLastReceive;
}  // namespace

void NetManager_SetLocalBandwidth(int32_t) {}
void NetManager_ChangeLocalBandwidthPercent(int32_t) {}
int NetManager_SetBandwidthFromRemote(int32_t, int) { return 0; }
int32_t Bandwidth_Reduced(int32_t bandwidth, float, int32_t, int32_t) { return bandwidth; }
void NetManager_SendBandwidthToClient(NetworkClient*, int32_t) {}
void NetManager_ReduceClientBandwidth(NetworkClient*, float, int32_t, int32_t) {}
void NetManager_ReduceBandwidths(float, int32_t, int32_t) {}
void NetManager_CapBandwidths(int32_t) {}
void TrafficControl() {}
void Bandwidth_CountPosePass(int) {}
void Bandwidth_GetChokeCounters(int32_t* held, int32_t* sent) {
    *held = 0;
    *sent = 0;
}
void Bandwidth_ResetChokeCounters() {}
int NetManager_IsOutboundCongested() { return 0; }
void Bandwidth_RegisterCommands() {}
void Bandwidth_UnregisterCommands() {}
int32_t NetManager_GetPing(int32_t) { return -1; }

uint32_t NetManager_GetResendDelay(int32_t, int32_t sends) {
    if (sends <= 0) {
        return 0;
    }
    const int32_t shift = sends > 8 ? 7 : sends - 1;
    return bandwidth_resendBase << shift;
}

void NetManager_SetResendBase(uint32_t ms) { bandwidth_resendBase = ms > 0 && ms <= 1000000 ? ms : 1000; }

void NetManager_NoteReceive(int32_t id) {
    const uint32_t now = Timer_GetTime();
    if (id >= 0 && id <= SERVER_MAX_NID) {
        bandwidth_lastReceive[id] = now;
    }
    bandwidth_managerLastReceive = now;
}

uint32_t NetManager_GetLastReceiveTime(int32_t id) {
    if (id >= 0 && id <= SERVER_MAX_NID) {
        return bandwidth_lastReceive[id];
    }
    return bandwidth_managerLastReceive;
}

void Bandwidth_Reset() { bandwidth_resendBase = 1000; }
