// The team manager: one task under the network manager that keeps the two
// team scores, picks a fair team for a joining player and asks players to
// change sides when the teams drift apart at a map change. Teams are 0 and
// 1; -1 is no team. Logs call team 0 GOOD and team 1 BAD.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "core/random.h"

struct TeamManager {
    QTask header;
    int32_t teamScore0;  // never below 0
    int32_t teamScore1;
};

// --- Registration ---------------------------------------------------------------------
// Creates the "TeamManager" type and seeds the team generator from the clock.
extern uint16_t TeamManager_Type;
void TeamManager_Register();
void TeamManager_DeleteType();
// The one team manager (the network manager's child), NULL when none.
TeamManager* TeamManager_Get();

// --- Scores --------------------------------------------------------------------------------
void TeamManager_ResetScores();
// Adds points to team 1 for team 1, else to team 0 (a negative sum becomes 0);
// a change goes out to the clients in the team-score message.
void TeamManager_AddScore(int32_t points, int32_t team);
// Team 1's score for 1, else team 0's; -1 without a team manager.
int32_t TeamManager_GetScore(int32_t team);
void TeamManager_SetScore(int32_t team, int32_t score);
// The higher score, -1 without a team manager.
int32_t TeamManager_GetMaxScore();

// --- Choosing and balancing ------------------------------------------------------------------
int32_t TeamManager_CountPlayers(int32_t team);
// The players on team 0 and team 1; players without a team are logged and
// left out. A team value other than -1, 0, 1 is an internal error (fatal):
// the network messages never store one.
void GetFairTeam(int32_t* count0, int32_t* count1);
// The smaller team; on equal teams the preference (0 or 1), else a draw.
int32_t TeamManager_ChooseTeam(int32_t preferred);
// With "autobalance" on, asks |count0 - count1| / 2 players to change to the
// smaller team (none when the teams differ by at most one).
void TeamManager_Rebalance();
// Asks a client (by console text) to move to a team.
void NetManager_SendTeamChangeRequest(int32_t clientId, int32_t team);
void TeamManager_ListTeams();
// The team generator's state (tests re-seed it to make draws repeatable).
RandomState* TeamManager_GetGenerator();
void TeamManager_SeedGenerator(uint32_t milliseconds);
// The session's "autobalance" setting: the server's own setting on the server
// (and without a session), the joined server's announced one on a client.
int NetManager_IsAutoBalance();
