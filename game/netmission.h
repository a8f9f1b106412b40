// Multiplayer missions: the map's Network_Mission task and its
// Network_Objective children. The attackers complete the objectives in
// order of their numbers; the defenders hold them until the time runs out.
// The server evaluates the objectives, pays money, hands the C4 bomb to an
// attacker (EQUI), announces every result (OBJT and the radio) and ends
// rounds and maps through the map control; every machine runs the mission
// for its clock, its local mode and the state text that the HUD and the
// server list show. A map load with a warm-up configured alternates a
// warm-up round with the real round.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"

struct NetworkClient;

// Steps from a round's end (or the map's) until the map control moves on.
constexpr int32_t NETMISSION_END_COUNTDOWN = 600;
// The network manager's round-end countdown when the time ran out, and when
// the objective chain ended.
constexpr int32_t NETMISSION_ROUND_END_TIMEOUT = 150;
constexpr int32_t NETMISSION_ROUND_END_CHAIN = 240;
// The HUD's objective flash, steps: a completed objective, a failed one.
constexpr int32_t NETMISSION_FLASH_COMPLETED = 150;
constexpr int32_t NETMISSION_FLASH_FAILED = 300;
// The objective number that is announced without a radio message.
constexpr int32_t NETMISSION_SILENT_OBJECTIVE = 3;
// Automatic radio kinds the mission sends (the radio's numbering).
constexpr int32_t NETMISSION_RADIO_OBJECTIVE = 1;
constexpr int32_t NETMISSION_RADIO_MISSION = 2;
// The radio's sender id of mission control.
constexpr int32_t NETMISSION_MISSION_CONTROL = -1;
// The number of C4 bombs an attacker is given (the EQUI amount).
constexpr int32_t NETMISSION_BOMB_AMOUNT = 2;
// Script symbol names: "%s" and a suffix, the task's unique name being at most 63 characters.
constexpr int NETMISSION_SYMBOL_SIZE = 96;

// The objective message (OBJT, 20 bytes, little-endian): 0 code, 4 network
// time, 8 the objective's LevelQTaskID, 12 the client who did it (-1
// none), 16 the attack byte (1 completed, 0 failed), 17..19 zero.
constexpr int32_t NETMISSION_OBJT_BYTES = 20;
struct NetObjectiveMessage {
    int32_t netTime;
    int32_t levelId;
    int32_t whoDidIt;
    uint8_t attack;
};
void NetObjective_WriteMessage(const NetObjectiveMessage* m, uint8_t out[NETMISSION_OBJT_BYTES]);
// False (record untouched) for fewer than 20 bytes or another code.
bool NetObjective_ReadMessage(const uint8_t* bytes, int32_t size, NetObjectiveMessage* m);

struct Network_Mission {
    QTask task;
    int32_t words[2];
    int32_t endTime;        // network time at which the round ends; 0 until the first step
    int32_t warmupEnd;      // network time at which the warm-up ends
    int32_t endCountdown;   // steps until the map control moves on; 0 when none runs
    int32_t started;
    int32_t isMissionComplete;  // "%s.isMissionComplete": the defenders won
    int32_t isMissionFailed;    // "%s.isMissionFailed": the attackers won, or the map is over
    int32_t decided;
    int32_t symbolsRegistered;
    int32_t needsBomb;          // some objective needs the C4 bomb
    QTaskRef* bombHilight;      // the map-computer highlight shown to attackers
    Vec3d startCameraPosition;          // "Start Camera Position"
    Matrix33 startCameraOrientation;    // "Start Camera Orientation"
    LevelExpression violated;           // "Mission Violated Expression"
    int32_t mapOverApplied;     // the map-end mode was applied for this map
    char symbolComplete[NETMISSION_SYMBOL_SIZE];
    char symbolFailed[NETMISSION_SYMBOL_SIZE];
};

struct Network_Objective {
    QTask task;
    LevelExpression objective;  // "Objective Expression"
    LevelExpression failed;     // "Objective Failed Expression"
    int32_t orderNumber;        // "Order number for objective"
    int32_t team;               // "Team this objective is for": the attacking team, -1 at creation
    int32_t time;               // "Time for objective"
    int32_t word;
    int32_t whoDidIt;           // client id, -1 none
    uint8_t needsBomb;          // "Is the c4 bomb required for this objective"
    int32_t bombGiven;
    int32_t isObjectiveComplete;  // "%s.isObjectiveComplete", sticky
    int32_t isObjectiveFailed;    // "%s.isObjectiveFailed", sticky
    int32_t symbolsRegistered;
    char symbolComplete[NETMISSION_SYMBOL_SIZE];
    char symbolFailed[NETMISSION_SYMBOL_SIZE];
};

extern uint16_t Network_Mission_Type;
extern uint16_t Network_Objective_Type;
// Script-visible "NetMission_eCurrentObjective": the current objective's
// number, 0 when the mission is over.
extern int32_t NetMission_eCurrentObjective;

// --- Registration ---------------------------------------------------------------------------
// The two types, their parameters, "NetMission_eCurrentObjective" and
// "NetObjective_NotifyWhoDidIt".
void Network_Mission_Register();
void Network_Mission_Unregister();

// --- The mission ------------------------------------------------------------------------------
Network_Mission* NetMission_GetCurrent();
// The current mission's objective with that number, NULL when none.
Network_Objective* NetMission_FindObjective(int32_t orderNumber);
// Seconds until the round's end, 0 when over (or not known).
int32_t NetMission_GetTimeLeft();
// Seconds until the warm-up's end, negative when over.
int32_t NetMission_GetSecondsLeft();
// The warm-up flag becomes (network time < time).
void NetMission_SetEndTime(int32_t time);
// A joining client: the times of the session's record, with the warm-up flag
// they give kept through the first map load.
void NetMission_TakeJoinTimes(int32_t start, int32_t end);
int NetMission_IsWarmup();
// The server takes a changed "warmup" setting: 0 ends a running warm-up
// with a map restart, more moves its end to that many seconds from now.
void NetMission_ApplyWarmup();
// On a map restart: the chain starts again, every C4 bomb is given up and
// the local player's team and mode are set for the new round.
void NetMission_ResetPlayerItems();
// The HUD's and the server list's mission texts.
void NetMission_FormatStatus(char* text, int32_t size);
void NetMission_FormatServerStatus(char* text, int32_t size);
// The start camera; 0 (outputs untouched) while there is no mission.
int NetMission_GetStartCamera(Vec3d* position, Matrix33* orientation);

// A bomb site holds a live bomb (armed, neither disarmed nor exploded).
bool NetMission_IsBombInPlay();
// The placed multiplayer bomb (the live one of the first site holding one), NULL none.
QTask* PlacedBomb_GetPlaced();

// --- Objectives ---------------------------------------------------------------------------------
// Decides an objective (once): complete (attack 1) or failed; the client
// who did it counts one objective more; the next objective becomes
// current, or the chain ends.
void NetObjective_Complete(QTask* objective, int32_t clientId, int32_t attack);
// What every machine shows of a decided objective: the HUD's flash and, for
// a machine on neither team, a network log line.
void NetMission_AnnounceObjective(QTask* objective);
// A received OBJT body (the code first): taken from the server only, about
// an objective of the current mission that is not decided yet. 1 when taken.
int NetMission_ReceiveObjective(const uint8_t* body, int32_t size, int32_t sender);
// "NetObjective_NotifyWhoDidIt" as the level scripts call it: refused from a
// remote command; an unknown number changes nothing.
void NetObjective_NotifyWhoDidIt(int32_t orderNumber, int32_t clientId);

// --- The teams, the clock and the announced times ------------------------------------------------
// The attacking team of the current objective (-1: none) and the defending one.
int32_t NetworkMission_GetAttackingTeam();
void NetworkMission_SetAttackingTeam(int32_t team);
int32_t NetworkMission_GetDefendingTeam();
int32_t NetMission_GetCurrentObjective();
void NetMission_SetCurrentObjective(int32_t objective);
// The times the server announces: the warm-up end during a warm-up round,
// else the round's start, and the round's end (network time, -1: none).
// Returns 0 when neither is known.
int NetMission_GetTimes(int32_t* start, int32_t* end);
// A client takes the server's times: the mission's end time and the warm-up flag.
void NetMission_SetTimes(int32_t start, int32_t end);
// The network manager's round-end countdown (steps; 0 when none runs).
int32_t NetMission_GetRoundEndCountdown();
// The HUD's objective flash (steps left).
int32_t NetMission_GetObjectiveFlash();

// The bomb's indicator object over a lying or placed bomb (NULL: none) and
// the time after which a lying bomb goes back to the attackers (seconds, 0 never).
QTask* NetworkMission_GetBombIndicator();
void NetworkMission_SetBombIndicator(QTask* object);
int32_t NetworkMission_GetBombResetTime();
void NetworkMission_SetBombResetTime(int32_t seconds);

// --- The radio ------------------------------------------------------------------------------------
// Where the mission's automatic radio events go: (sender, team, kind, extra
// client). NULL restores the default, the radio's automatic messages.
using NetMissionRadioSink = void (*)(int32_t sender, int32_t team, int32_t kind, int32_t extra);
void NetMission_SetRadioSink(NetMissionRadioSink sink);

// Back to no mission: the chain, the teams, the warm-up and the announced
// times (a session's end, and tests).
void NetMission_Reset();
