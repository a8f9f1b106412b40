// Humans: the player functions for callers outside the player's own step:
// creation and respawn for the multiplayer client, position prediction for
// the camera and the pose update, the pose record and its layout on the
// wire, the send rates, the spotted count for the AI squads, and the save
// battery and save permission for the map computer.
#include "humans/humanplayernet.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/byteorder.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "game/gamestate.h"
#include "net/localmode.h"
#include "net/networkclient.h"
#include "net/netlog.h"
#include "net/replication.h"
#include "net/spawnarea.h"
#include "humans/human.h"
#include "humans/humancamera.h"
#include "humans/humanplayer.h"
#include "humans/humanview.h"
#include "humans/humanplayerinput.h"
#include "menus/config.h"
#include "world/cubeworld.h"

namespace {

constexpr float HUMANPLAYERNET_STEPS_PER_MS = 0.03f;   // 30 steps a second
constexpr float HUMANPLAYERNET_STEPS_PER_SECOND = 30.0f;
constexpr double HUMANPLAYERNET_UNITS_PER_METRE = 4096.0;
constexpr float HUMANPLAYERNET_TWO_PI = 6.2831855f;
constexpr float HUMANPLAYERNET_PI = 3.1415927f;
constexpr int32_t HUMANPLAYERNET_SIGNAL_FIRE_HELD = 0x200;
constexpr int32_t HUMANPLAYERNET_RATE_SAMPLE_MS = 3;   // rates are sampled at most this often

QTask* HumanPlayerNet_Task(HumanPlayer* player) { return &player->human.bone.model.base.obj.task; }

// The game time in ms that the step and the respawn stamp.
int32_t HumanPlayerNet_Now() { return int32_t(Flow_GetTime()); }

void HumanPlayerNet_ReleaseRef(QTaskRef** ref) {
    if (*ref != nullptr) {
        Task_ReleaseRef(*ref);
        *ref = nullptr;
    }
}

// Allowed saves per mission at a difficulty: 0 means none at all.
int32_t HumanPlayerNet_AllowedSaves(int32_t difficulty) {
    switch (difficulty) {
        case 0: return 5;
        case 1: return 3;
        case 2: return 0;
        default: return 5;
    }
}

}  // namespace

// --- The pose record on the wire ------------------------------------------------------------
bool HumanPlayerNetPose_Write(const HumanPlayerNetPose* pose, uint8_t* bytes, size_t size) {
    if (bytes == nullptr || size < size_t(HUMANPLAYER_NETPOSE_SIZE)) {
        return false;
    }
    bytes[0] = pose->clientId;
    std::memcpy(bytes + 1, pose->reserved1, 3);
    for (int i = 0; i < 3; i++) {
        Byte_WriteU32LE(bytes + 4 + 4 * i, uint32_t(pose->position[i]));
    }
    std::memcpy(bytes + 16, pose->velocity, 3);
    bytes[19] = pose->reserved19;
    Byte_WriteU16LE(bytes + 20, pose->pitch);
    Byte_WriteU16LE(bytes + 22, pose->heading);
    bytes[24] = pose->pitchRate;
    bytes[25] = pose->headingRate;
    bytes[26] = pose->mainAnimKind;
    bytes[27] = pose->upperBody;
    bytes[28] = pose->isDisplayPlayer;
    std::memcpy(bytes + 29, pose->tail, sizeof(pose->tail));
    return true;
}

bool HumanPlayerNetPose_Read(const uint8_t* bytes, size_t size, HumanPlayerNetPose* pose) {
    if (bytes == nullptr || size < size_t(HUMANPLAYER_NETPOSE_SIZE)) {
        return false;
    }
    pose->clientId = bytes[0];
    std::memcpy(pose->reserved1, bytes + 1, 3);
    for (int i = 0; i < 3; i++) {
        pose->position[i] = int32_t(Byte_ReadU32LE(bytes + 4 + 4 * i));
    }
    std::memcpy(pose->velocity, bytes + 16, 3);
    pose->reserved19 = bytes[19];
    pose->pitch = Byte_ReadU16LE(bytes + 20);
    pose->heading = Byte_ReadU16LE(bytes + 22);
    pose->pitchRate = bytes[24];
    pose->headingRate = bytes[25];
    pose->mainAnimKind = bytes[26];
    pose->upperBody = bytes[27];
    pose->isDisplayPlayer = bytes[28];
    std::memcpy(pose->tail, bytes + 29, sizeof(pose->tail));
    return true;
}

void HumanPlayerNetPose_WriteMessage(const HumanPlayerNetPose* pose, int32_t netTime,
                                     uint8_t message[HUMANPLAYER_NETPOSE_MESSAGE_SIZE]) {
    Byte_WriteU32LE(message, HUMANPLAYER_NETPOSE_CODE);
    Byte_WriteU32LE(message + 4, uint32_t(netTime));
    message[8] = 1;
    message[9] = message[10] = message[11] = 0;
    HumanPlayerNetPose_Write(pose, message + HUMANPLAYER_NETPOSE_OFFSET, HUMANPLAYER_NETPOSE_SIZE);
}

/*
=============
HumanPlayer_Create

The multiplayer client's player: the creation data marks a human made by
the network code. The placement is set before UpdateInternalData, which
loads the model and builds the view for the whole subtree, the input task
included.
=============
*/
HumanPlayer* HumanPlayer_Create(QTask* parent, const Vec3d* position, float gamma, const char* model, int32_t team,
                                void* creationData) {
    QTask* task = Task_Create(HumanPlayer_GetTypeID(), parent, creationData);
    if (task == nullptr) {
        return nullptr;
    }
    HumanPlayer* player = reinterpret_cast<HumanPlayer*>(task);
    Human* h = &player->human;
    h->Position = *position;
    h->Gamma = gamma;
    h->Team = team;
    // The model name is copied, cut to the field's size.
    std::snprintf(h->Model, sizeof(h->Model), "%s", model != nullptr ? model : "");
    Task_Create(HumanPlayerInput_Type, task, nullptr);
    Task_BroadcastEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    return player;
}

/*
=============
HumanPlayer_RespawnAt

Brings a dead multiplayer player back at the numbered spawn point: motion
and locks cleared, the camera back on the player in first person, the
local mode to play and the movement machine to standing. The caller has
cleared the dead state already. The server names only existing points;
an unknown number changes nothing (a stale or forged message must not
move the player to the origin) and is logged.
=============
*/
void HumanPlayer_RespawnAt(HumanPlayer* player, int32_t spawnNumber) {
    Human* h = &player->human;
    QTask* task = HumanPlayerNet_Task(player);
    SpawnPoint* point = SpawnPoint_FindByNumber(spawnNumber);
    if (point == nullptr) {
        PC_DebugPrintf("HumanPlayer_RespawnAt: no spawn point %d, the player stays\n", int(spawnNumber));
        NetManager_Log("HumanPlayer_RespawnAt: no spawn point %d\n", int(spawnNumber));
        return;
    }
    // 1. The signal word to restore after the state change.
    const int32_t signals = h->State.bStateSignal;
    // 2. View and camera back to the player's eyes.
    HumanView* view = reinterpret_cast<HumanView*>(h->pHumanView);
    if (view != nullptr) {
        view->isOverride = 0;
    }
    h->eHumanCameraMode = 1;
    if (QTask* camera = Game_GetHumanCamera()) {
        HumanCamera_SetTarget(reinterpret_cast<HumanCamera*>(camera), h);
    }
    // 3. Motion and settling.
    for (Vec3* v : {&h->tSpeed, &h->tImpactSpeed, &h->tTotalSpeed, &h->tDeltaTranslation, &h->tSlidingSpeed,
                    &h->stepMovement, &h->lastDisplacement, &h->deadBodyPush}) {
        *v = Vec3{0.0f, 0.0f, 0.0f};
    }
    h->isObjectCollision = 1;
    h->isBodySettled = 0;
    h->isDeathAnimationDone = 0;
    player->isSwimming = 0;
    // 4. Killer, locks and weapon cycling.
    HumanPlayerNet_ReleaseRef(&player->killer);
    h->isRotateUpperBody = 1;
    player->isLockAction = 0;
    if (view != nullptr) {
        view->isLockOrientation = 0;
    }
    h->isLockOrientation = 0;
    player->nWeaponCycle = 0;
    player->nChangeWeaponID = -1;
    // 5. The spawn point's heading and position.
    Vec3d at{};
    SpawnPoint_GetPosition(point, &at, &h->vIdealGamma);
    if (h->bone.model.world != nullptr) {
        const Vec3& c = h->bone.rootOffset;
        const float radius = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) + h->bone.boundingRadius;
        CubeWorld_Move(&at, &h->bone.model.base, h->bone.model.world, radius);
    } else {
        h->bone.model.base.obj.position = at;
    }
    // 6. No longer standing on what it stood on.
    if (QTaskRef_GetTask(h->ptGroundQTaskRef) != nullptr) {
        HumanPlayerNet_ReleaseRef(&h->ptGroundQTaskRef);
        h->isGroundRigidObj = 0;
    }
    // 7. Prediction measures from here.
    player->lastUpdateTime = HumanPlayerNet_Now();
    // 8. The local mode becomes play (or what the mode rule makes of it).
    NetManager_SetLocalMode(NETMANAGER_MODE_PLAY);
    // 9. Fire held and death do not carry over.
    h->State.bStateSignal = signals & ~(HUMANPLAYERNET_SIGNAL_FIRE_HELD | HUMAN_SIGNAL_DEAD);
    player->eWeaponStatus = 0;
    player->returnWeapon = nullptr;
    // 10. Standing.
    StateRecord_SetState(&h->State, task, HUMANPLAYER_STATE_STAND);
}

/*
=============
HumanPlayer_PredictPosition

The position extrapolated along the last step's displacement for the time
since that step (0.03 steps a millisecond). A player at a wall or on a
moving ground object stays where it is. A query only: the step's time is
left alone, so every frame between two steps measures from the same step
and the view moves smoothly instead of creeping from frame to frame.
=============
*/
Vec3d HumanPlayer_PredictPosition(HumanPlayer* player) {
    const Human* h = &player->human;
    const Vec3d& at = h->bone.model.base.obj.position;
    const int32_t elapsed = HumanPlayerNet_Now() - player->lastUpdateTime;
    const bool atWall = (h->State.bStateSignal & HUMAN_SIGNAL_WALL) != 0;
    const bool riding = h->isGroundRigidObj && h->isPlatformMoving;
    if (atWall || riding || elapsed <= 0) {
        return at;
    }
    const float steps = float(elapsed) * HUMANPLAYERNET_STEPS_PER_MS;
    const Vec3& d = h->lastDisplacement;
    return Vec3d{at.x + double(d.x * steps), at.y + double(d.y * steps), at.z + double(d.z * steps)};
}

/*
=============
HumanPlayer_GetNetPose

The predicted position in metres, the last step's displacement as a
velocity per second, the view's pitch, the heading brought into 0..2pi
less pi, the sampled rates and three state bytes. What quantising loses is
counted before the values are packed. The sender's bytes stay as set.
=============
*/
void HumanPlayer_GetNetPose(HumanPlayer* player, HumanPlayerNetPose* pose) {
    Human* h = &player->human;
    // 1. Position.
    const Vec3d p = HumanPlayer_PredictPosition(player);
    const Vec3d metres{p.x / HUMANPLAYERNET_UNITS_PER_METRE, p.y / HUMANPLAYERNET_UNITS_PER_METRE,
                       p.z / HUMANPLAYERNET_UNITS_PER_METRE};
    NetManager_PackPosition(&metres, pose->position);
    // 2. Velocity per second.
    const Vec3& d = h->lastDisplacement;
    const Vec3 velocity{d.x * HUMANPLAYERNET_STEPS_PER_SECOND, d.y * HUMANPLAYERNET_STEPS_PER_SECOND,
                        d.z * HUMANPLAYERNET_STEPS_PER_SECOND};
    // 3. Heading in 0..2pi, then less pi. The remainder first: for a huge
    //    value adding or subtracting 2pi changes nothing and the loops would
    //    never end; a value that is not finite is sent as heading pi.
    float heading = h->vIdealGamma;
    heading = std::isfinite(heading) ? std::fmod(heading, HUMANPLAYERNET_TWO_PI) : HUMANPLAYERNET_PI;
    while (heading < 0.0f) heading += HUMANPLAYERNET_TWO_PI;
    while (heading > HUMANPLAYERNET_TWO_PI) heading -= HUMANPLAYERNET_TWO_PI;
    heading -= HUMANPLAYERNET_PI;
    // 4. State bytes.
    pose->mainAnimKind = uint8_t(h->anim.nMainAnimKind & 0xFF);
    pose->upperBody = uint8_t(player->eCurrentUpperBody & 0xFF);
    pose->isDisplayPlayer = player->isDisplayPlayer;
    // 5-6. Statistics, then the packed values.
    const HumanView* view = reinterpret_cast<const HumanView*>(h->pHumanView);
    const float pitch = view != nullptr ? view->vViewAlpha : 0.0f;
    const HumanPlayerNetSend& rates = player->netSend;
    NetworkClient_CountPoseErrors(player->poseStatistics, &velocity, pitch, rates.alphaRate, heading, rates.betaRate);
    NetworkClient_PackPose(pose, &velocity, pitch, rates.alphaRate, heading, rates.betaRate);
}

void HumanPlayer_GetNetPose(HumanPlayer* player, uint8_t* message) {
    uint8_t* record = message + HUMANPLAYER_NETPOSE_OFFSET;
    HumanPlayerNetPose pose{};
    HumanPlayerNetPose_Read(record, HUMANPLAYER_NETPOSE_SIZE, &pose);
    HumanPlayer_GetNetPose(player, &pose);
    HumanPlayerNetPose_Write(&pose, record, HUMANPLAYER_NETPOSE_SIZE);
}

/*
=============
HumanPlayer_UpdateSendRates

Multiplayer, every step: the pitch and heading rates are the change since
the previous sample scaled as if it took one step; samples closer than
3 ms apart keep the previous rates.
=============
*/
void HumanPlayer_UpdateSendRates(HumanPlayer* player) {
    HumanPlayerNetSend& s = player->netSend;
    const int32_t now = HumanPlayerNet_Now();
    if (now - s.lastSendTime <= HUMANPLAYERNET_RATE_SAMPLE_MS) {
        return;
    }
    const HumanView* view = reinterpret_cast<const HumanView*>(player->human.pHumanView);
    const float pitch = view != nullptr ? view->vViewAlpha : 0.0f;
    const float heading = player->human.vIdealGamma;
    s.lastSendTime = now;
    s.alphaRate = (pitch - s.lastAlpha) * HUMANPLAYERNET_STEPS_PER_SECOND;
    s.betaRate = (heading - s.lastBeta) * HUMANPLAYERNET_STEPS_PER_SECOND;
    s.lastAlpha = pitch;
    s.lastBeta = heading;
}

// The AI squads spotted the player; a set, compiled DisableSpottedIncrease
// whose value is not 0 keeps the count.
void HumanPlayer_IncreaseSpotted(HumanPlayer* player) {
    LevelExpression* e = &player->DisableSpottedIncrease;
    if (e->source != nullptr && e->source[0] != '\0' && LevelExpression_IsValid(e) &&
        LevelExpression_Evaluate(e, HumanPlayerNet_Task(player)) != 0.0) {
        return;
    }
    player->human.nSpotted++;
}

/*
=============
HumanPlayer_GetSaveBatteryLevel

The share of the difficulty's allowed saves that is left: 5 at easy (and
any unknown difficulty or no profile), 3 at medium, none at hard.
=============
*/
float HumanPlayer_GetSaveBatteryLevel(HumanPlayer* player) {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    const int32_t allowed = HumanPlayerNet_AllowedSaves(profile != nullptr ? profile->difficulty : -1);
    if (allowed == 0) {
        return 0.0f;
    }
    const float level = float(allowed - player->nSavesUsed) / float(allowed);
    // A count below 0 (from a damaged saved state) still reads a full battery.
    return level < 0.0f ? 0.0f : level > 1.0f ? 1.0f : level;
}

// Saving is single player only, and never while an activity holds the
// player or its activation is locked.
bool HumanPlayer_CanSaveGame(HumanPlayer* player) {
    return !player->isPlayerActivateLocked && !player->isLockAction && Game_GetMode() != 1;
}

// HumanPlayer_UpdateScoresKey: nothing shows scores until the score screen is built.
void HumanPlayer_UpdateScoresKey(HumanPlayer*) {}

// HumanPlayer_TakeSendNow: no early pose is asked for yet.
int HumanPlayer_TakeSendNow(HumanPlayer*) { return 0; }
