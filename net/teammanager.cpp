// The team manager: scores, the fair choice of a team and the rebalancing.
#include "net/teammanager.h"

#include <cstdio>
#include <cstdlib>

#include "core/flowclock.h"
#include "core/pc_error.h"
#include "net/bandwidth.h"
#include "net/localmode.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/networkcommand.h"
#include "net/networkconfig.h"
#include "net/replication.h"
#include "net/session.h"
#include "script/debugconsole.h"

// Keeps two team scores in a task under the network manager and evens out the team sizes. The
// score functions look that task up through TeamManager_Get on every call, so they do nothing or
// return -1 while it is absent. Sizes are not stored: GetFairTeam counts the client list afresh,
// and both the choice for a joining player and the rebalancing decide from that count.
// TeamManager_Register has to run first, since it creates the type and seeds the generator used
// for a draw.
uint16_t TeamManager_Type = QTASK_TYPE_UNDEFINED;

namespace {

RandomState teammanager_generator;

void TeamManager_CreateHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(TeamManager_Type, QTASK_EVENT_CREATE, task, data);
    TeamManager* manager = reinterpret_cast<TeamManager*>(task);
    manager->teamScore0 = 0;
    manager->teamScore1 = 0;
}

// The task does nothing per run; scores and teams change only through calls from outside.
void TeamManager_RunHandler(QTask*, void*) {}

}  // namespace

// --- Registration ---------------------------------------------------------------------

void TeamManager_SeedGenerator(uint32_t t) {
    // All three words derive from t alone, so an equal t gives an equal state. The arithmetic is
    // unsigned and wraps.
    teammanager_generator.s0 = t ^ 0xC8FB1A07u;
    teammanager_generator.s1 = (t << 15) + 0x39EA7756u;
    teammanager_generator.s2 = 0x7FF13CCDu - (t << 9);
}

RandomState* TeamManager_GetGenerator() { return &teammanager_generator; }

void TeamManager_Register() {
    TeamManager_Type = TaskType_Create(0, int32_t(sizeof(TeamManager)), "TeamManager", QTask_GetTypeID());
    TaskType_SetHandler(TeamManager_Type, QTASK_EVENT_CREATE, TeamManager_CreateHandler);
    TaskType_SetHandlerNoArg(TeamManager_Type, QTASK_EVENT_RUN, TeamManager_RunHandler);
    TeamManager_SeedGenerator(Flow_GetTime());
}

void TeamManager_DeleteType() { TaskType_DeleteAndClear(&TeamManager_Type); }

TeamManager* TeamManager_Get() {
    NetManager* net = NetManager_Get();
    // Before registration there is no type to search for, so the lookup stops here.
    if (net == nullptr || TeamManager_Type == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<TeamManager*>(Task_FindChild(&net->header, TeamManager_Type));
}

// --- Scores --------------------------------------------------------------------------------

void TeamManager_ResetScores() {
    // Clears the scores without a broadcast, unlike TeamManager_AddScore.
    if (TeamManager* manager = TeamManager_Get()) {
        manager->teamScore0 = 0;
        manager->teamScore1 = 0;
    }
}

void TeamManager_AddScore(int32_t points, int32_t team) {
    TeamManager* manager = TeamManager_Get();
    if (manager == nullptr) return;
    int32_t& score = team == 1 ? manager->teamScore1 : manager->teamScore0;
    // Summed in 64 bits so the addition cannot overflow before the clamp: score 3 with -5 points
    // gives -2 and is stored as 0, while INT32_MAX plus 1 stays INT32_MAX.
    const int64_t sum = int64_t(score) + points;
    const int32_t next = sum < 0 ? 0 : sum > INT32_MAX ? INT32_MAX : int32_t(sum);
    // Compared after clamping, so taking points from a score of 0 sends no message.
    if (next == score) return;
    score = next;
    NetManager_BroadcastTeamScore();
}

int32_t TeamManager_GetScore(int32_t team) {
    const TeamManager* manager = TeamManager_Get();
    if (manager == nullptr) return -1;
    return team == 1 ? manager->teamScore1 : manager->teamScore0;
}

// Sends nothing to the clients; a caller that wants them told must broadcast the score itself.
void TeamManager_SetScore(int32_t team, int32_t score) {
    TeamManager* manager = TeamManager_Get();
    if (manager == nullptr) return;
    (team == 1 ? manager->teamScore1 : manager->teamScore0) = score < 0 ? 0 : score;
}

int32_t TeamManager_GetMaxScore() {
    const TeamManager* manager = TeamManager_Get();
    if (manager == nullptr) return -1;
    return manager->teamScore0 > manager->teamScore1 ? manager->teamScore0 : manager->teamScore1;
}

// --- Choosing and balancing ------------------------------------------------------------------

int32_t TeamManager_CountPlayers(int32_t team) {
    int32_t count = 0;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        // An exact match, so passing -1 counts the players without a team.
        if (c->team == team) count++;
    }
    return count;
}

void GetFairTeam(int32_t* count0, int32_t* count1) {
    int32_t n0 = 0, n1 = 0;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->team == 0) {
            n0++;
        } else if (c->team == 1) {
            n1++;
        } else if (c->team == -1) {
            NetManager_Log("GetFairTeam: Player on TEAM_NONE, player name=%s\n", c->name);
        } else {
            PC_FatalError("Unknown team, teamID=%d, player name=%s", c->team, c->name);
        }
    }
    *count0 = n0;
    *count1 = n1;
}

int32_t TeamManager_ChooseTeam(int32_t preferred) {
    int32_t n0 = 0, n1 = 0;
    GetFairTeam(&n0, &n1);
    // Uneven sizes override the preference: with 3 players on team 0 and 2 on team 1 the answer is
    // 1, even if 0 was preferred.
    if (n1 < n0) {
        NetManager_Log("TeamManager: Selecting BAD to balance\n");
        return 1;
    }
    if (n0 < n1) {
        NetManager_Log("TeamManager: Selecting GOOD to balance\n");
        return 0;
    }
    if (preferred == 0 || preferred == 1) {
        NetManager_Log("TeamManager: Selecting INPUT TEAM (was balanced\n");
        return preferred;
    }
    NetManager_Log("TeamManager: Selecting RANDOM TEAM (was balanced)\n");
    // The lowest bit of the draw is the team, 0 or 1.
    return int32_t(Random_Next(&teammanager_generator) & 1u);
}

int NetManager_IsAutoBalance() {
    if (NetManager_GetLocalClientID(nullptr) <= 0) return NetworkConfig_Get()->autoBalance != 0;
    const NetworkSessionInfo* info = NetManager_GetSessionInfo();
    // A client that has no session info yet counts as having autobalance off.
    return info != nullptr && info->autoBalance != 0;
}

void TeamManager_Rebalance() {
    if (!NetManager_IsAutoBalance()) return;
    int32_t n0 = 0, n1 = 0;
    GetFairTeam(&n0, &n1);
    const int32_t d = std::abs(n0 - n1);
    if (d <= 1) {
        NetManager_Log("TeamManager_Rebalance: Teams are balanced\n");
        return;
    }
    // Each move narrows the gap by two, hence the half: 5 against 2 gives d = 3 and one move,
    // ending at 4 against 3.
    int32_t left = d / 2;
    const int32_t target = n1 < n0 ? 1 : 0;
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr && left > 0; c = NetManager_NextClient(c)) {
        if (c->team == target) continue;
        NetManager_SendTeamChangeRequest(c->id, target);
        // Counts requests sent, not changes confirmed.
        left--;
    }
}

void NetManager_SendTeamChangeRequest(int32_t clientId, int32_t team) {
    // For team 0 or 1 the text is 31 characters, which fits with its terminator.
    char text[40];
    std::snprintf(text, sizeof(text), "NetManager_RequestTeamChange(%d)", team);
    if (clientId == NetManager_GetLocalClientID(nullptr)) {
        // The server's own player takes the request as a client would from its console text.
        NetManager_RequestTeamChange(team);
    } else {
        NetworkCommand_SendText(text, NETWORKCOMMAND_SEND_ONE, clientId);
    }
    NetManager_Log("NetManager_RequestTeamChange: Requesting [%d] to team %d\n", clientId, team);
}

void TeamManager_ListTeams() {
    DebugConsole_Printf("TeamManager: List of clientIDs and teams[T2]\n");
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        // Prints the stored value, so a player without a team shows as -1.
        DebugConsole_Printf(" Player '%s' [id=%d] is on team %d\n", c->name, c->id, c->team);
    }
}
