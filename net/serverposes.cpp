// The server's pose passes and connection checks.
#include "net/serverposes.h"

void Server_PosePass(uint32_t) {}
int Server_CheckConnections(uint32_t) { return 0; }
int Server_CheckIncomingData(uint32_t) { return 0; }
int Server_RunBadConnectCheck(uint32_t, int32_t) { return 0; }
int Server_IsConnectionGood(NetworkClient*, char* reason, size_t room, uint32_t) {
    if (reason != nullptr && room > 0) reason[0] = '\0';
    return 1;
}
void Server_SendDestroyPlayer(NetworkClient*, int32_t) {}
int32_t Server_WritePoseList(const NetPoseEntry*, int32_t, int32_t, uint8_t*, int32_t) { return 0; }
void Server_GetPosePassCounts(int32_t* congested, int32_t* clear) {
    *congested = 0;
    *clear = 0;
}
