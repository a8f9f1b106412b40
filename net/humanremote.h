// Remote humans: every player of a network game other than the local one is
// a HumanRemote on each machine, a Human that no input and no brain drives.
// Its motion comes from the pose updates its player's machine sends: each
// update starts a cubic segment for position and one for angles from where
// the human is now to where the player will be at the end of the expected
// interval until the next update, pushed on by the update's age. Each tick
// the human samples both segments, moves there unless a wall is in the way,
// and plays the animation of the remote player's states. On the server the
// remote humans are also where hits are judged and reported (DAMG, KILL),
// and where the poses relayed to the other players are sampled.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "humans/human.h"
#include "net/networkclient.h"
#include "world/spline.h"

struct QTask;

// Heights over the feet at which the segment position is traced, by ePose
// (0.9, 0.3 and 0.1 m): the way from the sampled place to the last reported
// one must be free at that height.
constexpr double HUMANREMOTE_HEIGHT_STANDING = 3686.4;
constexpr double HUMANREMOTE_HEIGHT_CROUCHING = 1228.8;
constexpr double HUMANREMOTE_HEIGHT_LYING = 409.6;
// A fresh segment (creation, a spawn) stands still this long.
constexpr int32_t HUMANREMOTE_REST_MS = 100;
// Ticks a radio label shows; it fades during the last tenth.
constexpr int32_t HUMANREMOTE_RADIO_TICKS = 100;
// Poses this far in the future (ms) are logged before they count as age 0.
constexpr int32_t HUMANREMOTE_FUTURE_LOG_MS = -99;
// Pitch is held within 85 degrees after extrapolation.
constexpr double HUMANREMOTE_MAX_PITCH = 1.4835299054781597;
// Body part and causes of the damage and kill reports.
constexpr int32_t HUMANREMOTE_PART_CHEST = 13;
constexpr int32_t HUMANREMOTE_CAUSE_SHOT = 0;
constexpr int32_t HUMANREMOTE_CAUSE_EXPLOSION = 1;
constexpr int32_t HUMANREMOTE_CAUSE_CLOSE_COMBAT = 3;
constexpr int32_t HUMANREMOTE_CAUSE_MINE = 4;
constexpr int32_t HUMANREMOTE_CAUSE_MINEFIELD = 5;

// The instance record: the Human first, then the remote player's motion.
struct HumanRemote {
    Human human;
    Spline tPosSpline;       // position over application time
    Spline tAngleSpline;     // x pitch, y 0, z yaw + pi
    Vec3d tLastPos;          // position of the last applied pose
    Vec3d tLastAngles;       // (pitch, 0, yaw + pi) of the last applied pose
    int32_t eMoveState;      // of the last pose; -1 none
    int32_t eAppliedMoveState;
    int32_t eActionState;    // of the last pose; -1 none
    int32_t eAppliedActionState;
    float vAimPitch;         // smoothed pitch the spine bones bend by
    uint8_t isInPlay;        // the remote player has spawned
    int32_t nLastPoseTime;   // network time of the last pose; -1 none
    int32_t nRadioTicks;     // ticks left of the radio label; 0 none
    int32_t nRadioTicksTotal;
    int32_t nLadderIndex;    // the level ladder it climbs; -1 none
    uint32_t nLastMoveTime;  // application time of the last pose showing movement
    int32_t tPoseStats[NETWORKCLIENT_POSE_COUNTERS];
    int32_t nClientId;         // its player's network id (the creation data); -1 none
    int32_t nActivationValue;  // the value of its player's last activation
};

// --- Registration ----------------------------------------------------------------------
extern uint16_t HumanRemote_Type;
void HumanRemote_Register();
void HumanRemote_DeleteType();
// The record of a HumanRemote task, else NULL.
HumanRemote* HumanRemote_FromTask(QTask* task);

// --- What the connected player calls ---------------------------------------------------
// Creates the remote human under `parent` with the creation data (the
// player's network id), places it, sends UpdateInternalData through it and
// lets both segments stand still for 100 ms from now.
QTask* HumanRemote_New(QTask* parent, const Vec3d* position, float heading, const char* model, int32_t team,
                       void* creationData);
// Applies one pose update taken at network time `poseTime`; `intervalMs` is
// the expected time until the next one.
void HumanRemote_ApplyPose(QTask* remote, const NetworkClientPose* pose, int32_t intervalMs, int32_t poseTime);
// Fills a pose entry (bytes 1..31; the caller writes the id byte) from the
// human for relaying to the other players.
void HumanRemote_BuildPose(QTask* remote, uint8_t entry[NETWORKCLIENT_POSE_ENTRY_BYTES]);
// A spawn: both segments restart at rest at the place and heading.
void HumanRemote_RestartAt(QTask* remote, const Vec3d* position, float heading);
void HumanRemote_SetActivationValue(QTask* remote, int32_t value);
void HumanRemote_SetLadderIndex(QTask* remote, int32_t index);
// The radio label of a player who transmits: 100 ticks.
void HumanRemote_StartRadio(QTask* remote);
// A frame drawn between two steps: the human moves on to the place its
// position segment gives by now, unless the way from there to the last
// reported place is cut (then it holds, as the step does); 1 when it moved.
int HumanRemote_CollideWithTerrain(QTask* remote);
// 1 when the remote player is in play (spawned), as its last pose said; 0 for any other task.
int HumanRemote_IsInPlay(QTask* remote);
// True when alive, in the world and no moving pose arrived for more than seconds x 1000 ms.
bool HumanRemote_IsIdle(float seconds, QTask* remote);
// Where the segments put the human at a network time (position, and the
// angles pitch, 0, heading): 1 for a remote human, 0 leaves the outputs.
int HumanRemote_EvaluatePose(QTask* remote, int32_t netTime, Vec3d* position, Vec3* angles);

// --- Pieces of the algorithm, for the tick and for tests ------------------------------
// The segment duration for an interval under the "smooth" percentage.
int32_t HumanRemote_SmoothInterval(int32_t intervalMs, int32_t smoothPercent);
// `yaw` moved by whole turns until it lies within pi of `reference`.
double HumanRemote_NearestTurn(double yaw, double reference);
// The height over the feet of a pose (fatal "Illegal pose" for another).
double HumanRemote_PoseHeight(int32_t ePose);
// The radio label's alpha: 1 while at least a tenth of the ticks remains, then linear to 0.
float HumanRemote_RadioAlpha(int32_t ticks, int32_t total);
// The read type of the segments on this machine: after the end on a
// dedicated server, by time elsewhere.
int32_t HumanRemote_ReadType();
// The cause of a kill or damage report: a weapon hit by a blade is close
// combat, any other a shot; an explosion of a Mine or a MineField object
// has its own cause, any other explosion is 1.
int32_t HumanRemote_ExplosionCause(const QTask* source);
// Where a name or radio label goes: the point 2 m above the human seen from
// a camera (position, frame with columns right, forward, up, and the
// tangent of half the horizontal field of view), as screen fractions
// (0..1 across, 0..1 down) and its depth; false when it lies behind.
// Whether a teammate's name label shows: not the spectated player, in
// front, within 150 m (614400 units) unless zoomed, strictly inside the screen.
bool HumanRemote_ShowsNameLabel(bool teammate, bool spectated, bool front, double distance, bool zoomed, float fx,
                                float fy);
bool HumanRemote_LabelPoint(const Vec3d* humanPosition, const Vec3d* camera, const Matrix33* frame, float viewFactor,
                            float* fx, float* fy, float* depth);
