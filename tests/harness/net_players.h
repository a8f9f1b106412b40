// Players of a network game for tests, benchmarks and fuzz entries: a
// NetworkClient under a network manager, named "p<id>", with the common
// package's model and the team given (not a new player).
#pragma once

#include <cstdio>

#include "net/networkclient.h"

namespace tv {

inline NetworkClient* NetPlayers_Make(QTask* manager, int32_t id, int32_t team, int local) {
    NetworkClientCreateData data;
    NetworkClientCreateData_Init(&data, id, local);
    data.team = team;
    data.newPlayer = 0;
    std::snprintf(data.name, sizeof(data.name), "p%d", id);
    std::snprintf(data.model, sizeof(data.model), "velko_1");
    return NetworkClient_Create(manager, &data);
}

}  // namespace tv
