// The connected player: the NetworkClient task, its statistics, pose codec,
// relevance, spawn cost, chat input and game-message handlers.
#include "net/networkclient.h"

#include <cstring>

#include "net/pending.h"

void NetworkClientStats_Write(const NetworkClientStats*, uint8_t out[NETWORKCLIENT_STATS_BYTES]) {
    std::memset(out, 0, size_t(NETWORKCLIENT_STATS_BYTES));
}
bool NetworkClientStats_Read(const uint8_t*, int32_t, NetworkClientStats*) { return false; }
void NetworkClientCreateData_Init(NetworkClientCreateData* data, int32_t id, int local) {
    std::memset(data, 0, sizeof(*data));
    data->id = id;
    data->flags = local ? NETWORKCLIENT_FLAG_LOCAL : 0;
}
uint16_t NetworkClient_GetTypeID() { return NetworkClient_Type; }
NetworkClient* NetworkClient_Create(QTask*, const NetworkClientCreateData*) { return nullptr; }
NetworkClient* NetworkClient_FromTask(QTask*) { return nullptr; }
void NetworkClient_FillCreateData(const NetworkClient*, NetworkClientCreateData*) {}
int NetManager_RemoveClient(int32_t) { return 0; }
void NetManager_RemoveAllClients() {}
NetworkClient* NetManager_FindClient(int32_t) { return nullptr; }
int NetManager_IsClient(int32_t) { return 0; }
NetworkClient* NetManager_GetLocalClient() { return nullptr; }
NetworkClient* NetManager_NextClient(NetworkClient*) { return nullptr; }
NetworkClient* NetManager_PrevClient(NetworkClient*) { return nullptr; }
int32_t NetManager_CountClients() { return 0; }
NetworkClient* NetManager_GetClientByHuman(QTask*) { return nullptr; }
void NetManager_ForgetTarget(int32_t) {}
void NetManager_SetDeathTime(int32_t) {}
void NetworkClient_AttachHuman(NetworkClient*) {}
void NetworkClient_BandwidthIntervals(int32_t, int32_t* updateMs, int32_t* idleMs, float* threshold) {
    *updateMs = 0;
    *idleMs = 0;
    *threshold = 0.0f;
}
int32_t NetworkClient_ClampBandwidth(int32_t bandwidth) { return bandwidth; }
void NetworkClient_UnpackPose(const uint8_t*, NetworkClientPose* pose) { *pose = NetworkClientPose{}; }
void NetworkClient_PoseFromPacked(const uint8_t*, const int32_t*, uint8_t entry[NETWORKCLIENT_POSE_ENTRY_BYTES]) {
    std::memset(entry, 0, size_t(NETWORKCLIENT_POSE_ENTRY_BYTES));
}
void NetworkClient_BuildPoseEntry(NetworkClient*, uint8_t entry[NETWORKCLIENT_POSE_ENTRY_BYTES]) {
    std::memset(entry, 0, size_t(NETWORKCLIENT_POSE_ENTRY_BYTES));
}
void NetworkClient_ReceivePose(NetworkClient*, int32_t, int32_t, const uint8_t*) {}
int32_t NetworkClient_GetPoseInterval(const NetworkClient*) { return -1; }
int32_t NetworkClient_ComputeSpawnCost(int32_t, int32_t, int, int32_t, int32_t, int32_t) { return 0; }
int32_t NetworkClient_GetSpawnCost(NetworkClient*) { return 0; }
int NetworkClient_CanAffordSpawn(NetworkClient*) { return 1; }
int NetworkClient_PaySpawn(NetworkClient*) { return 1; }
void SpawnInfo(NetworkClient*, const char*) {}
void NetworkClient_HandleChatInput(NetworkClient*) {}
void NetworkClient_StopChatInput(NetworkClient*) {}
void NetManager_StopLocalChatInput() {}
void NetworkClient_SendAccount(NetworkClient*, const char*) {}
void NetworkClient_PrintStatus(NetworkClient*) {}
