// Services of game session and missions that the engine core calls before the game subsystem is built:
// the register and unregister steps of the start-up and shutdown lists, and
// the services the root task and the start-up use.
#pragma once

#include <cstdint>

#include "core/qtask.h"

// --- Registration -----------------------------------------------------------------
extern uint16_t Network_Mission_Type;
// A multiplayer mission's objective, bare until the multiplayer missions are
// built: made and removed with Network_Mission's registration.
extern uint16_t Network_Objective_Type;
struct Network_Objective {
    QTask task;
    int32_t completedBy;       // the player who completed it (valid once a flag is set)
    uint8_t attackCompleted;
    uint8_t defenceCompleted;
    int32_t orderNumber;       // "Order number for objective": 1, 2, 3
};
// Marks the objective completed by a player for the attack (attack 1) or the defence.
void NetObjective_Complete(QTask* objective, int32_t clientId, int32_t attack);
// Announces a completed objective (a status line once the missions are built).
void NetMission_AnnounceObjective(QTask* objective);
void Network_Mission_Register();
void Network_Mission_Unregister();
