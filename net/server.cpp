// The server's game logic: the id pool, the handlers of the clients' game
// messages, the spawn, pickup and kill decisions and the periodic run.
#include "net/server.h"

#include <cstring>

#include "core/flowclock.h"
#include "core/qtask_core.h"
#include "net/netconnect.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/pending.h"

uint16_t NetworkServer_Type = QTASK_TYPE_UNDEFINED;

// --- The id pool ------------------------------------------------------------------------------
static int32_t server_pool[SERVER_POOL_IDS];
static int32_t server_poolCount;
static int32_t server_lastBroadcastCount = -1;

void Server_InitIDPool() {
    for (int32_t i = 0; i < SERVER_POOL_IDS; i++) {
        server_pool[i] = i + 1;
    }
    server_poolCount = SERVER_POOL_IDS;
    NetManager_Log("Added IDs to the pool, [1]-[%d]\n", SERVER_POOL_IDS);
}

int32_t Server_PopFreeNID() {
    if (server_poolCount == 0) {
        NetManager_Log("Server_PopFreeNID failed, no items pooled\n");
        return -1;
    }
    const int32_t id = server_pool[0];
    std::memmove(&server_pool[0], &server_pool[1], sizeof(server_pool[0]) * size_t(server_poolCount - 1));
    server_poolCount--;
    return id;
}

void Server_PushFreeNID(int32_t id) {
    if (id < 1 || id > SERVER_POOL_IDS) {
        return;
    }
    for (int32_t i = 0; i < server_poolCount; i++) {
        if (server_pool[i] == id) {
            return;
        }
    }
    server_pool[server_poolCount++] = id;
}

int Server_TakeNID(int32_t id) {
    for (int32_t i = 0; i < server_poolCount; i++) {
        if (server_pool[i] == id) {
            std::memmove(&server_pool[i], &server_pool[i + 1], sizeof(server_pool[0]) * size_t(server_poolCount - i - 1));
            server_poolCount--;
            return 1;
        }
    }
    return 0;
}

void Server_ResynchPool() {
    const int32_t before = server_poolCount;
    server_poolCount = 0;
    for (int32_t id = 1; id <= SERVER_POOL_IDS; id++) {
        if (Network_FindIDItem(id) == nullptr && NetManager_FindClient(id) == nullptr) {
            server_pool[server_poolCount++] = id;
        }
    }
    NetManager_Log("Server_ResynchPool: Retrieved %d ID(s)\n", server_poolCount - before);
}

int32_t Server_GetPoolCount() { return server_poolCount; }

int32_t Server_GetPoolIDs(int32_t* out) {
    std::memcpy(out, server_pool, sizeof(server_pool[0]) * size_t(server_poolCount));
    return server_poolCount;
}

// --- Stubs until the handlers land ---------------------------------------------------------------
void Server_BroadcastActivate(QTask*, int32_t count, int32_t) { server_lastBroadcastCount = count; }
int32_t Server_GetLastBroadcastCount() { return server_lastBroadcastCount; }
void Server_ScoreKill(int32_t, int32_t, int) {}
int Server_DecideSpawn(int32_t, int32_t) { return 0; }
void Server_Run(NetworkServer*, int64_t) {}
void Server_SendPoseUpdates(NetworkServer*) {}

NetworkServer* NetworkServer_Get() { return nullptr; }

void NetworkServer_Register() {
    NetworkServer_Type = TaskType_Create(0, int32_t(sizeof(NetworkServer)), "NetworkServer", QTask_GetTypeID());
}

void NetworkServer_Unregister() { TaskType_DeleteAndClear(&NetworkServer_Type); }
void NetworkServer_DeleteType() { TaskType_DeleteAndClear(&NetworkServer_Type); }
uint16_t NetworkServer_GetTypeID() { return NetworkServer_Type; }
