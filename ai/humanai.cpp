// The brain of an AI soldier (HumanAI): registration, creation, parameters,
// the per-step run (head, view, eye, first update, events, actions,
// perception, the hand-over of the control record), saved states and death.
#include "ai/humanai.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "ai/aiconstants.h"
#include "ai/aigraph.h"
#include "ai/ainatives.h"
#include "ai/graph.h"
#include "ai/aievent.h"
#include "ai/aisquad.h"
#include "ai/aisquadcommands.h"
#include "ai/aimoveactions.h"
#include "ai/aireactionactions.h"
#include "ai/aidetection.h"
#include "ai/actionstack.h"
#include "core/file.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "core/serialize.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanaiconfig.h"
#include "humans/humanplayer.h"
#include "humans/humansoldier.h"
#include "humans/humanview.h"
#include "menus/config.h"
#include "objects/levelobjects.h"
#include "script/script_expr.h"
#include "script/script_load.h"
#include "script/script_symbols.h"
#include "weapons/gunshot.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/boneobj.h"
#include "world/gamematerial.h"
#include "world/objmessages.h"

uint16_t HumanAI_Type = QTASK_TYPE_UNDEFINED;

const char* const HumanAI_TypeNames[HUMANAI_TYPE_COUNT] = {
    "HUMANAI_TYPE_C1_NORMAL_SOLDIER", "HUMANAI_TYPE_C1_TOUGH_SOLDIER", "HUMANAI_TYPE_C2_NORMAL_SOLDIER",
    "HUMANAI_TYPE_C2_TOUGH_SOLDIER",  "HUMANAI_TYPE_C3_NORMAL_SOLDIER", "HUMANAI_TYPE_C3_TOUGH_SOLDIER"};

namespace {

// Creation values.
constexpr double HUMANAI_CONE_ALPHA = MATH_PI / 4.0;
constexpr double HUMANAI_CONE1_GAMMA = 50.0 * MATH_PI / 180.0;
constexpr double HUMANAI_CONE2_GAMMA = 80.0 * MATH_PI / 180.0;
constexpr double HUMANAI_CONE_LENGTH = 4096.0;
constexpr float HUMANAI_TURN_RATE = 0.0814487f;
constexpr int32_t HUMANAI_DEFAULT_ANIM_TYPE = 2;
constexpr const char* HUMANAI_DEFAULT_ANIM_TEXT = "HUMANAI_ANIMTYPE_SOLDIER_RIFLE";
constexpr const char* HUMANAI_STAND_ANIMATION = "stand";
constexpr const char* HUMANAI_DEFAULT_SCRIPT = "LOCAL:common/ai/default.qsc";
constexpr const char* HUMANAI_SCRIPT_FORMAT = "MISSION:AI/%d.qsc";
// Detector set-up: the same team's dead and the other teams' living; view every 4 steps, sight every 8.
constexpr uint32_t HUMANAI_DETECTOR_CATEGORIES = AIDETECTION_FRIEND_DEAD | AIDETECTION_ENEMY_ALIVE;
constexpr int32_t HUMANAI_DETECTOR_VIEW_STEPS = 4;
constexpr int32_t HUMANAI_DETECTOR_SIGHT_STEPS = 8;
// Head turn: 1 degree a step, pitch within 10 degrees, yaw within 45, a pause of 150 steps.
constexpr float HUMANAI_DEGREE = float(MATH_PI / 180.0);
constexpr float HUMANAI_LOOK_PITCH_LIMIT = 10.0f * HUMANAI_DEGREE;
constexpr float HUMANAI_LOOK_YAW_LIMIT = 45.0f * HUMANAI_DEGREE;
constexpr int32_t HUMANAI_LOOK_PAUSE = 150;
constexpr int32_t HUMANAI_LOOK_PITCH_STEP[4] = {0, -1, 0, 1};
constexpr int32_t HUMANAI_LOOK_YAW_STEP[4] = {1, 0, -1, 0};
// Perception.
constexpr double HUMANAI_REACTION_DISTANCE = 40960.0;   // 10 m: no reaction delay nearer
constexpr double HUMANAI_CLOSE_DISTANCE = 10240.0;      // 2.5 m: detected at once
constexpr int32_t HUMANAI_REACTION_DELAY_MAX = 60;
constexpr int32_t HUMANAI_ALERTNESS_STEPS = 150;
constexpr int32_t HUMANAI_FORGET_STEPS = 300;
constexpr float HUMANAI_RELOAD_FRACTION = 0.9f;
constexpr uint32_t HUMANAI_HUMAN_HOLD_HEAD = 1u << 24;
// Human states the perception reads.
constexpr int32_t HUMANAI_STATE_THROWING = 12;
constexpr int32_t HUMANAI_PLAYER_CROUCH_STATE = 23;
constexpr int32_t HUMANAI_PLAYER_PRONE_STATE_A = 75;
constexpr int32_t HUMANAI_PLAYER_PRONE_STATE_B = 80;
// Control channels the run handler and the perception read or write.
constexpr int HUMANAI_CH_CLEARED = 22;
constexpr int HUMANAI_CH_COMBAT_VIEW = 29;
constexpr int HUMANAI_CH_ALERT = 30;
constexpr int HUMANAI_CH_GRENADE = 32;
// Animation ticks a step: 4800 / GAME_FREQUENCY.
constexpr float HUMANAI_ANIMATION_TICKS = 160.0f;

ParamList* humanai_params;
ParamList* humanai_saved;
ScriptProgram* humanai_defaultScript;
uint16_t humanai_communicateEvent = QTASK_EVENT_UNDEFINED;
uint16_t humanai_findActivateEvent = QTASK_EVENT_UNDEFINED;
int32_t humanai_nEvent = -1;
uint32_t humanai_sidekickBit;
bool humanai_sidekickRegistered;

// The shared node-reservation pool.
HumanAINodeReservation humanai_reservationPool[HUMANAI_RESERVATION_POOL];
ListHeader humanai_freeReservations;

// Names of actions by start handler, for the play tool.
constexpr int HUMANAI_ACTION_NAMES = 64;
constexpr int HUMANAI_ACTION_NAME_SIZE = 48;
struct HumanAIActionName {
    AIActionHandler start;
    char name[HUMANAI_ACTION_NAME_SIZE];
};
HumanAIActionName humanai_actionNames[HUMANAI_ACTION_NAMES];
int humanai_actionNameCount;

Vec3d HumanAI_Sub(const Vec3d& a, const Vec3d& b) { return Vec3d{a.x - b.x, a.y - b.y, a.z - b.z}; }
double HumanAI_Length(const Vec3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// An offset in a frame: (side, forward, up), the frame's columns being its axes.
Vec3d HumanAI_ToFrame(const Matrix33& m, const Vec3d& d) {
    return Vec3d{m.m[0] * d.x + m.m[3] * d.y + m.m[6] * d.z, m.m[1] * d.x + m.m[4] * d.y + m.m[7] * d.z,
                 m.m[2] * d.x + m.m[5] * d.y + m.m[8] * d.z};
}

// Moves value toward target by at most step.
float HumanAI_Approach(float value, float target, float step) {
    if (value < target) return value + step < target ? value + step : target;
    if (value > target) return value - step > target ? value - step : target;
    return value;
}

bool HumanAI_InLevel(QTask* human) {
    QTaskList* list = Human_GetList();
    return human != nullptr && list != nullptr && QTaskList_Find(list, human, nullptr);
}

bool HumanAI_HasLevelId(QTask* task) { return LevelQTaskID_FindDefined(task) >= 0; }

QTask* HumanAI_Task(HumanAI* ai) { return &ai->task; }

}  // namespace

// --- Type, ids and small services ------------------------------------------------------------

uint16_t HumanAI_GetTypeID() { return HumanAI_Type; }

// HumanAI_GetFindActivateEventID: the id of HumanAIFindActivate, made on first use.
uint16_t HumanAI_GetFindActivateEventID() {
    if (humanai_findActivateEvent == QTASK_EVENT_UNDEFINED) {
        humanai_findActivateEvent = TaskEvent_Create(QTask_GetTypeID(), "HumanAIFindActivate");
    }
    return humanai_findActivateEvent;
}

// HumanAI_GetCheckFirePathEventID: the id of HumanAICheckFirePath, made on first use.
uint16_t HumanAI_GetCheckFirePathEventID() {
    if (HumanAICheckFirePath_Event == QTASK_EVENT_UNDEFINED) {
        HumanAICheckFirePath_Event = TaskEvent_Create(QTask_GetTypeID(), "HumanAICheckFirePath");
    }
    return HumanAICheckFirePath_Event;
}

uint16_t HumanAI_GetCommunicateEventID() { return humanai_communicateEvent; }

HumanAI* HumanAI_FromTask(QTask* task) {
    if (task == nullptr || HumanAI_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, HumanAI_Type)) {
        return nullptr;
    }
    return reinterpret_cast<HumanAI*>(task);
}

Human* HumanAI_GetHuman(HumanAI* ai) {
    if (ai == nullptr || !Human_IsHuman(ai->task.parent)) return nullptr;
    return reinterpret_cast<Human*>(ai->task.parent);
}

QTask* HumanAI_GetSquad(HumanAI* ai) {
    Human* h = HumanAI_GetHuman(ai);
    return h != nullptr ? reinterpret_cast<QTask*>(h)->parent : nullptr;
}

/*
HumanAI_TypeFromText: the slot of an "AI Type" text: one of the six names,
or a whole number 0..5 written as digits; -1 for anything else.
*/
int32_t HumanAI_TypeFromText(const char* text) {
    if (text == nullptr) return -1;
    for (int32_t i = 0; i < HUMANAI_TYPE_COUNT; i++) {
        if (std::strcmp(text, HumanAI_TypeNames[i]) == 0) return i;
    }
    if (text[0] >= '0' && text[0] <= '9' && text[1] == '\0') {
        const int32_t v = text[0] - '0';
        return v < HUMANAI_TYPE_COUNT ? v : -1;
    }
    return -1;
}

/*
HumanAI_SetChannels: a driver's channels for the next step. A driven brain
(tests, the world command's --drive) hands them over instead of deciding.
*/
void HumanAI_SetChannels(HumanAI* ai, const float* channels) {
    if (ai == nullptr || channels == nullptr) return;
    std::memcpy(ai->avChannel, channels, sizeof(ai->avChannel));
    ai->isDriven = 1;
}

int HumanAI_IsInvulnerable(QTask* task) {
    const HumanAI* ai = HumanAI_FromTask(task);
    return ai != nullptr ? ai->isInvulnerable : 0;
}

QTask* HumanAI_GetNearestTarget(QTask* task) {
    HumanAI* ai = HumanAI_FromTask(task);
    return ai != nullptr && ai->isDetectorReady ? HumanAI_GetNearestTarget(ai, true) : nullptr;
}

GraphNodeRecord* HumanAI_GetGraphNode(HumanAI* ai, int32_t index) {
    if (ai == nullptr || ai->pGraph == nullptr || index < 0) return nullptr;
    return Graph_GetNode(index, reinterpret_cast<const Graph*>(ai->pGraph));
}

bool HumanAI_IsHumanDead(HumanAI* ai) {
    Human* h = HumanAI_GetHuman(ai);
    return h != nullptr && h->isDead != 0;
}

// --- Nodes and reservations -------------------------------------------------------------------

// Adds (or takes off, never below 0) the reservation cost on a node of the AI's graph.
static void HumanAI_AddOccupancy(HumanAI* ai, int32_t node, float amount) {
    GraphNodeRecord* record = HumanAI_GetGraphNode(ai, node);
    if (record == nullptr) return;
    record->occupancy += amount;
    if (record->occupancy < 0.0f) record->occupancy = 0.0f;
}

/*
HumanAI_SetCurrentNode: with a graph, a new current node moves the
reservation cost from the old node to the new one.
*/
void HumanAI_SetCurrentNode(HumanAI* ai, int32_t node) {
    if (ai == nullptr || ai->pGraph == nullptr || node == ai->nCurrentNodeIndex) return;
    HumanAI_AddOccupancy(ai, ai->nCurrentNodeIndex, -HUMANAI_NODE_RESERVATION_COST);
    ai->nCurrentNodeIndex = node;
    ai->pCurrentNode = HumanAI_GetGraphNode(ai, node);
    HumanAI_AddOccupancy(ai, node, HUMANAI_NODE_RESERVATION_COST);
}

// HumanAI_AddNodeReservation: an entry of the shared pool on the AI's list (NULL when the pool is empty).
HumanAINodeReservation* HumanAI_AddNodeReservation(HumanAI* ai) {
    if (ai == nullptr || humanai_freeReservations.head == nullptr || List_IsEmpty(&humanai_freeReservations)) {
        return nullptr;
    }
    HumanAINodeReservation* entry = reinterpret_cast<HumanAINodeReservation*>(List_RemHead(&humanai_freeReservations));
    entry->nodeId = -1;
    entry->graph = ai->pGraph;
    List_AddTail(&entry->link, &ai->reservations);
    return entry;
}

// HumanAI_ReleaseNodeReservation: the node loses the cost (while the AI has its graph); the entry goes back.
void HumanAI_ReleaseNodeReservation(HumanAI* ai, HumanAINodeReservation* entry) {
    if (ai == nullptr || entry == nullptr) return;
    if (ai->pGraph != nullptr && entry->nodeId >= 0) HumanAI_AddOccupancy(ai, entry->nodeId, -HUMANAI_NODE_RESERVATION_COST);
    List_Remove(&entry->link);
    entry->nodeId = -1;
    entry->graph = nullptr;
    List_AddTail(&entry->link, &humanai_freeReservations);
}

void HumanAI_ReleaseNodeReservations(HumanAI* ai) {
    if (ai == nullptr || ai->reservations.head == nullptr) return;
    while (!List_IsEmpty(&ai->reservations)) {
        HumanAI_ReleaseNodeReservation(ai, reinterpret_cast<HumanAINodeReservation*>(List_Head(&ai->reservations)));
    }
}

// HumanAI_ResetDoorCheck: no door to check; the door's reference is released.
void HumanAI_ResetDoorCheck(HumanAI* ai) {
    if (ai == nullptr) return;
    ai->isDoorCheck = 0;
    // Only the reference goes: the door stays in the level.
    if (ai->doorRef != nullptr) Task_ReleaseRef(ai->doorRef);
    ai->doorRef = nullptr;
}

// --- Patrols -------------------------------------------------------------------------------------

static void HumanAI_ClearPatrolSlot(HumanAIPatrolSlot* slot) {
    std::memset(&slot->cursor, 0, sizeof(slot->cursor));
    slot->nPathID = -1;
    slot->nCurrentCommandID = -1;
    slot->nLastEndCommandID = -1;
}

// HumanAI_PushPatrolPath: a cursor on the path in the next slot; the stack grows when the path was found.
void HumanAI_PushPatrolPath(HumanAI* ai, int32_t pathId) {
    if (ai == nullptr || ai->nPatrolPathStackPos < 0 || ai->nPatrolPathStackPos >= HUMANAI_PATROL_STACK) return;
    HumanAIPatrolSlot* slot = &ai->patrol[ai->nPatrolPathStackPos];
    PatrolPath_Start(&slot->cursor, pathId, 0);
    if (slot->cursor.path != nullptr) ai->nPatrolPathStackPos++;
}

// HumanAI_PopPatrolPath: the top slot loses its path and commands.
void HumanAI_PopPatrolPath(HumanAI* ai) {
    if (ai == nullptr || ai->nPatrolPathStackPos <= 0) return;
    ai->nPatrolPathStackPos--;
    HumanAIPatrolSlot* slot = &ai->patrol[ai->nPatrolPathStackPos];
    slot->cursor.path = nullptr;
    slot->cursor.current = nullptr;
    slot->cursor.loopMarker = nullptr;
}

// --- Voice ----------------------------------------------------------------------------------------

// HumanAI_QueueVoice: the name waits (cut to 31 characters) while fewer than 5 wait; else it is dropped.
void HumanAI_QueueVoice(HumanAI* ai, const char* name) {
    if (ai == nullptr || name == nullptr || ai->nVoiceQueueCount >= HUMANAI_VOICE_QUEUE) return;
    std::snprintf(ai->aszVoiceQueue[ai->nVoiceQueueCount], HUMANAI_VOICE_NAME_SIZE, "%s", name);
    ai->nVoiceQueueCount++;
}

// HumanAI_PlayQueuedVoice: once the voice timer ran out, the first waiting name is said.
void HumanAI_PlayQueuedVoice(HumanAI* ai) {
    if (ai == nullptr || ai->nVoiceQueueCount <= 0 || ai->nVoiceTimer != 0) return;
    char name[HUMANAI_VOICE_NAME_SIZE];
    std::memcpy(name, ai->aszVoiceQueue[0], sizeof(name));
    for (int32_t i = 1; i < ai->nVoiceQueueCount; i++) {
        std::memcpy(ai->aszVoiceQueue[i - 1], ai->aszVoiceQueue[i], HUMANAI_VOICE_NAME_SIZE);
    }
    ai->nVoiceQueueCount--;
    HumanAI_PlayVoice(name, ai, 0);
}

// --- Views ----------------------------------------------------------------------------------------

/*
HumanAI_InViewCones: whether a point lies in cone 1 or cone 2 of the AI's
cone-test eye; with anglesOnly the lengths are not tested.
*/
bool HumanAI_InViewCones(const Vec3d& point, const HumanAI* ai, bool anglesOnly) {
    if (ai == nullptr) return false;
    const Vec3d d = HumanAI_ToFrame(ai->tConeOrientation, HumanAI_Sub(point, ai->tConeEyePosition));
    if (d.y < 0.0) return false;
    const double pitch = std::fabs(Vec2_AngleFromX(float(d.y), float(d.z)));
    const double yaw = std::fabs(Vec2_AngleFromY(float(d.x), float(d.y)));
    const double distance = HumanAI_Length(d);
    if ((anglesOnly || distance <= ai->vView1Length) && pitch < ai->vView1Alpha && yaw < ai->vView1Gamma) return true;
    if (!anglesOnly && distance > ai->vView2Length) return false;
    return pitch < ai->vView2Alpha && yaw < ai->vView2Gamma;
}

// HumanAI_GetPitchOffset: the pitch of the orientation's forward axis in the frame.
float HumanAI_GetPitchOffset(const Matrix33& orientation, const Matrix33& frame) {
    const Vec3d forward{orientation.m[1], orientation.m[4], orientation.m[7]};
    const Vec3d d = HumanAI_ToFrame(frame, forward);
    return Vec2_AngleFromX(float(std::sqrt(d.x * d.x + d.y * d.y)), float(d.z));
}

// --- Head turn ---------------------------------------------------------------------------------------

/*
HumanAI_MayLookAround: while the AI patrols or idles (or does nothing, or
its squad patrols), sees no target and its human does not hold the head.
*/
bool HumanAI_MayLookAround(HumanAI* ai) {
    Human* h = HumanAI_GetHuman(ai);
    if (h == nullptr) return false;
    const AIActionEntry* top = HumanAI_GetTopAction(ai);
    const bool quiet = top == nullptr || top->start == AIAction_PatrolStart || top->start == AIAction_IdleStart ||
                       AISquad_GetStateId(HumanAI_GetSquad(ai)) == AISQUAD_STATE_PATROL;
    return quiet && ai->isDetection == 0 && (Human_GetAIFlags(h) & HUMANAI_HUMAN_HOLD_HEAD) == 0;
}

/*
HumanAI_UpdateHeadTurn: looking around, the head follows a pattern of
targets (right to 45 degrees, down to 10, left to -45, up to 10) at one
degree a step, then pauses 150 steps; otherwise it turns back to straight.
*/
void HumanAI_UpdateHeadTurn(HumanAI* ai) {
    if (ai == nullptr) return;
    bool looking = HumanAI_MayLookAround(ai);
    if (ai->nLookPause > 0) {
        ai->nLookPause--;
        looking = false;
    }
    if (!looking) {
        ai->vHeadPitch = HumanAI_Approach(ai->vHeadPitch, 0.0f, HUMANAI_DEGREE);
        ai->vHeadAngle = HumanAI_Approach(ai->vHeadAngle, 0.0f, HUMANAI_DEGREE);
        return;
    }
    const int32_t step = ai->nLookStep & 3;
    bool limit = false;
    if (HUMANAI_LOOK_PITCH_STEP[step] != 0) {
        float t = ai->vHeadPitchTarget + float(HUMANAI_LOOK_PITCH_STEP[step]) * HUMANAI_DEGREE;
        if (t >= HUMANAI_LOOK_PITCH_LIMIT - 1e-5f) t = HUMANAI_LOOK_PITCH_LIMIT, limit = true;
        if (t <= -HUMANAI_LOOK_PITCH_LIMIT + 1e-5f) t = -HUMANAI_LOOK_PITCH_LIMIT, limit = true;
        ai->vHeadPitchTarget = t;
    }
    if (HUMANAI_LOOK_YAW_STEP[step] != 0) {
        float t = ai->vHeadYawTarget + float(HUMANAI_LOOK_YAW_STEP[step]) * HUMANAI_DEGREE;
        if (t >= HUMANAI_LOOK_YAW_LIMIT - 1e-5f) t = HUMANAI_LOOK_YAW_LIMIT, limit = true;
        if (t <= -HUMANAI_LOOK_YAW_LIMIT + 1e-5f) t = -HUMANAI_LOOK_YAW_LIMIT, limit = true;
        ai->vHeadYawTarget = t;
    }
    ai->vHeadPitch = HumanAI_Approach(ai->vHeadPitch, ai->vHeadPitchTarget, HUMANAI_DEGREE);
    ai->vHeadAngle = HumanAI_Approach(ai->vHeadAngle, ai->vHeadYawTarget, HUMANAI_DEGREE);
    if (limit) {
        if (step == 3) {
            ai->nLookPause = HUMANAI_LOOK_PAUSE;
            ai->nLookStep = 0;
        } else {
            ai->nLookStep = step + 1;
        }
    }
}

/*
HumanAI_UpdateNodeSector: between two legal nodes the sector they share
(none, between sectors, when they differ); otherwise the current node's.
*/
void HumanAI_UpdateNodeSector(HumanAI* ai) {
    if (ai == nullptr) return;
    if (ai->uselegalnodes != 0) {
        const GraphNodeRecord* a = HumanAI_GetGraphNode(ai, ai->legalnode1);
        const GraphNodeRecord* b = HumanAI_GetGraphNode(ai, ai->legalnode2);
        QTask* sa = a != nullptr ? a->sector : nullptr;
        QTask* sb = b != nullptr ? b->sector : nullptr;
        ai->isBetweenSectors = sa != sb ? 1 : 0;
        ai->pSector = sa == sb ? sa : nullptr;
        return;
    }
    const GraphNodeRecord* node = HumanAI_GetGraphNode(ai, ai->nCurrentNodeIndex);
    ai->pSector = node != nullptr ? node->sector : nullptr;
    ai->isBetweenSectors = 0;
}

// --- Grenades ----------------------------------------------------------------------------------------

// HumanAI_CheckGrenades: a human carrying a "WEAPON_ID_GRENADE" makes the AI a grenade carrier.
void HumanAI_CheckGrenades(HumanAI* ai) {
    Human* h = HumanAI_GetHuman(ai);
    if (h == nullptr || h->pWeaponHandler == nullptr) return;
    WeaponItem* item = WeaponHandler_FindWeapon(h->pWeaponHandler, "WEAPON_ID_GRENADE");
    if (item == nullptr) return;
    ai->isGrenadeCarrier = 1;
    ai->nGrenadeWeaponID = item->weaponTypeId;
}

// --- Perception -----------------------------------------------------------------------------------

namespace {

// The eye of the AI's human this step: the overriding view's, else the body's eye point.
void HumanAI_BodyEye(HumanAI* ai, Human* h, Vec3d* eye, Matrix33* orientation, bool* overridden) {
    HumanView* view = reinterpret_cast<HumanView*>(h->pHumanView);
    if (view != nullptr && view->isOverride) {
        *eye = view->tOverridePos;
        *orientation = view->overrideOrientation;
        *overridden = true;
        return;
    }
    *overridden = false;
    QTask* task = reinterpret_cast<QTask*>(h);
    if (HumanSoldier* soldier = HumanSoldier_FromTask(task)) {
        HumanSoldier_GetEyeOffset(soldier, eye, nullptr);
    } else {
        Human_GetEyePosition(h, eye);
    }
    *orientation = *Human_GetOrientation(h);
    (void)ai;
}

// A target's sample points and state; false when it does not answer.
bool HumanAI_TargetInfo(QTask* target, AIDetectionInfo* info) {
    std::memset(info, 0, sizeof(*info));
    if (target == nullptr) return false;
    Task_SendEvent(target, AIDetection_GetDetectionInfoEvent(), info);
    return true;
}

int HumanAI_FirstSightPoint(const AIDetectionEntry* e) {
    for (int i = 0; i < AIDETECTION_POINTS; i++) {
        if (e->sight[i]) return i;
    }
    return -1;
}

bool HumanAI_AnySight(const AIDetectionEntry* e) { return HumanAI_FirstSightPoint(e) >= 0; }

/*
HumanAI_ShootsThrough: whether the held weapon's first fire type fires
bullets with a penetration at least the obstacle's. Without a known
bullet, an obstacle blocks.
*/
bool HumanAI_ShootsThrough(Human* h, const QMaterial* obstacle) {
    WeaponHandler* handler = h->pWeaponHandler;
    if (handler == nullptr || handler->active == nullptr || handler->active->weapon == nullptr) return false;
    if (GunShotParameters_Type == QTASK_TYPE_UNDEFINED) return false;
    const WeaponType* weapon = handler->active->weapon;
    QTask* parameters = QTaskRef_GetTask(weapon->slots[0].parameters);
    const GunShotParameters* shot = nullptr;
    if (parameters != nullptr && TaskType_IsA(parameters->type, GunShotParameters_Type)) {
        shot = reinterpret_cast<const GunShotParameters*>(parameters);
    } else if (parameters != nullptr) {
        for (ListNode* n = parameters->children.head; n != nullptr && n->ptNext != nullptr; n = n->ptNext) {
            QTask* child = reinterpret_cast<QTask*>(n);
            if (TaskType_IsA(child->type, GunShotParameters_Type)) {
                shot = reinterpret_cast<const GunShotParameters*>(child);
                break;
            }
        }
    }
    if (shot == nullptr) return false;
    const float needed = obstacle != nullptr ? reinterpret_cast<const GameMaterial*>(obstacle)->penetration : 0.0f;
    return shot->penetration >= needed;
}

// The reaction delay of an entry (steps, at most 60).
int32_t HumanAI_ReactionDelay(HumanAI* ai, const AIDetectionEntry* e, QTask* target, double d, bool tense) {
    int32_t delay = 0;
    if (d > HUMANAI_REACTION_DISTANCE && (!tense || e->reported)) {
        delay = int32_t(d / HUMANAI_REACTION_DISTANCE * double(ai->difficulty.vDetectionTimeDistanceFactor) * 30.0);
        if (Human_IsHuman(target)) {
            const float visibility = reinterpret_cast<Human*>(target)->vVisibilityFactor;
            delay += int32_t((1.0f - visibility) * 30.0f);
        }
        const int difficulty = Config_GetActiveDifficulty();
        if (difficulty == 0) delay = int32_t(double(delay) * 1.3);
        if (difficulty == 1) delay = int32_t(double(delay) * 1.15);
        if (delay > HUMANAI_REACTION_DELAY_MAX) delay = HUMANAI_REACTION_DELAY_MAX;
    }
    return delay;
}

// A player keeping low far away goes unnoticed by the suspicion branch.
bool HumanAI_IsHiddenPlayer(QTask* target, double d) {
    if (d <= HUMANAI_CLOSE_DISTANCE || HumanPlayer_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(target->type, HumanPlayer_Type)) {
        return false;
    }
    const Human* h = reinterpret_cast<const Human*>(target);
    const int32_t state = h->State.nStateState;
    return (h->ePose == 1 && state == HUMANAI_PLAYER_CROUCH_STATE) ||
           (h->ePose == 2 && (state == HUMANAI_PLAYER_PRONE_STATE_A || state == HUMANAI_PLAYER_PRONE_STATE_B));
}

// The event an entry sends the AI itself.
void HumanAI_SendDetection(HumanAI* ai, int32_t code, QTask* target, const AIDetectionInfo& info,
                           const AIDetectionEntry* e) {
    AIEvent event{};
    event.type = code;
    event.team = info.team;
    event.flags = 0;
    event.range = 0.0f;
    event.position = &e->lastSeen;
    // The direction carries whether each sample point's sight line met an obstacle.
    event.direction = Vec3{e->sightResult[0] != nullptr ? 1.0f : 0.0f, e->sightResult[1] != nullptr ? 1.0f : 0.0f,
                           e->sightResult[2] != nullptr ? 1.0f : 0.0f};
    event.object = target;
    event.source = target;
    HumanAI_SendEvent(HumanAI_Task(ai), &event);
}

/*
HumanAI_PerceiveEnemy: one enemy entry: its reaction delay, the close
rule, the reacted flag and target position while the delay runs, and the
event it gives: seen-something until the delay ran out, then detection
(with or without a line of fire).
*/
void HumanAI_PerceiveEnemy(HumanAI* ai, Human* h, AIDetectionEntry* e, bool tense, int32_t squadType) {
    QTask* target = AIDetection_EntryTask(e);
    AIDetectionInfo info;
    const bool answered = HumanAI_TargetInfo(target, &info);
    if (squadType == AISQUAD_TYPE_ONVEHICLE && answered && !HumanAI_AnySight(e)) e->lastSeen = info.eye;
    const double d = HumanAI_Length(HumanAI_Sub(*Human_GetPosition(h), e->lastSeen));
    const int32_t delay = HumanAI_ReactionDelay(ai, e, target, d, tense);
    if (d < HUMANAI_CLOSE_DISTANCE) {
        for (int i = 0; i < AIDETECTION_POINTS; i++) {
            e->inView[i] = 1;
            e->sight[i] = 1;
            e->sightResult[i] = nullptr;
        }
    }
    const int32_t now = AIDetection_GetLevelTick();
    const bool waiting = now - (e->firstSeenTick + delay) < 0;
    const int first = HumanAI_FirstSightPoint(e);
    if (e->seen && answered && waiting) {
        e->reacted = 1;
        if (e->reported) {
            ai->tTargetPosition = e->lastSeen;
        } else if (first >= 0) {
            ai->tTargetPosition = AIDetection_SamplePoint(info, first);
        }
        ai->tReferencePosition = ai->tTargetPosition;
    }
    if (first < 0 || !answered || !info.alive) return;
    bool detect = d < HUMANAI_CLOSE_DISTANCE;
    if (!detect) {
        ai->detectorView.secondaryEnabled = 0;
        for (int i = 0; i < AIDETECTION_POINTS && !detect; i++) {
            detect = e->sight[i] && AIDetection_TestViewCone(AIDetection_SamplePoint(info, i), ai->detectorView);
        }
        ai->detectorView.secondaryEnabled = 1;
        detect = detect || e->reported;
    }
    const bool onVehicle = squadType == AISQUAD_TYPE_ONVEHICLE;
    int32_t code = -1;
    if ((detect && !waiting) || (onVehicle && !detect)) {
        e->reacted = 0;
        for (int i = 0; i < AIDETECTION_POINTS; i++) {
            if (e->sightResult[i] != nullptr && !HumanAI_ShootsThrough(h, e->sightResult[i])) e->sight[i] = 0;
        }
        if (HumanAI_AnySight(e)) {
            code = AIEVENT_ENEMYDETECTION;
            ai->nIgnoreVisibilityFactorTimer = HUMANAI_ALERTNESS_STEPS;
        } else {
            code = AIEVENT_ENEMYDETECTION_NO_LOF;
        }
    } else if (onVehicle) {
        // An on-vehicle squad's detection branch waits for the delay but never turns to suspicion.
        return;
    } else {
        if (HumanAI_IsHiddenPlayer(target, d)) return;
        code = AIEVENT_SEENSOMETHING;
        if (!e->reported) {
            for (int i = 0; i < AIDETECTION_POINTS; i++) e->sight[i] = 0;
        }
    }
    if (onVehicle && HumanPlayer_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(target->type, HumanPlayer_Type)) {
        e->kept = 1;
    }
    HumanAI_SendDetection(ai, code, target, info, e);
}

// A dead friend in sight gives the AI the friendly-detection event.
void HumanAI_PerceiveFriend(HumanAI* ai, AIDetectionEntry* e) {
    QTask* target = AIDetection_EntryTask(e);
    AIDetectionInfo info;
    if (HumanAI_FirstSightPoint(e) < 0 || !HumanAI_TargetInfo(target, &info) || info.alive) return;
    Vec3d position = Human_IsHuman(target) ? *Human_GetPosition(reinterpret_cast<Human*>(target)) : info.feet;
    AIEvent event{};
    event.type = AIEVENT_FRIENDLYDETECTION;
    event.team = info.team;
    event.flags = AIEVENT_FLAG_NOTSELF;
    event.position = &position;
    event.object = target;
    event.source = target;
    HumanAI_SendEvent(HumanAI_Task(ai), &event);
}

// The target memory: the position of the nearest sighted target, else the squad's, else forgotten in time.
void HumanAI_UpdateTargetMemory(HumanAI* ai, Human* h) {
    QTask* target = HumanAI_GetNearestTarget(ai, true);
    if (target != nullptr) {
        AIDetectionInfo info;
        HumanAI_TargetInfo(target, &info);
        if (Human_IsHuman(target)) {
            if (AIDetectionEntry* e = AIDetection_FindInList(&ai->detector.enemies, target)) {
                const int first = HumanAI_FirstSightPoint(e);
                if (e->reported) {
                    ai->tTargetPosition = e->lastSeen;
                } else if (first >= 0) {
                    ai->tTargetPosition = AIDetection_SamplePoint(info, first);
                }
            }
        } else {
            ai->tTargetPosition = info.body;
        }
        ai->tReferencePosition = ai->tTargetPosition;
        ai->isTargetLive = 1;
        ai->nForgetCounter = 0;
        return;
    }
    ai->isTargetLive = 0;
    WeaponHandler* handler = h->pWeaponHandler;
    if (handler != nullptr && handler->active != nullptr) {
        WeaponFireTypeInfo fire{};
        WeaponHandler_GetFireTypeInfo(handler, handler->active, 0, &fire);
        if (float(fire.clip) < float(fire.clipSize) * HUMANAI_RELOAD_FRACTION) WeaponHandler_Reload(handler);
    }
    if (h->State.nStateState == HUMANAI_STATE_THROWING || ai->avChannel[HUMANAI_CH_GRENADE] != 0.0f) return;
    Vec3d squadTarget{};
    if (AISquad_GetFirstTargetPosition(HumanAI_GetSquad(ai), &squadTarget)) {
        ai->tTargetPosition = squadTarget;
        ai->tReferencePosition = squadTarget;
        ai->nForgetCounter = 0;
        return;
    }
    ai->nForgetCounter++;
    if (ai->nForgetCounter > HUMANAI_FORGET_STEPS && ai->avChannel[HUMANAI_CH_ALERT] == 0.0f) {
        ai->tTargetPosition = Vec3d{0.0, 0.0, 0.0};
        ai->tReferencePosition = Vec3d{0.0, 0.0, 0.0};
    }
}

}  // namespace

/*
HumanAI_UpdatePerception: the detector looks along the turned head (or
toward the target when the human asks), and each detection entry becomes
an event the AI sends itself: seen-something while its reaction delay
runs, detection afterwards; dead friends in sight are reported; the
target position is kept or, after 300 steps without a target, forgotten.
*/
void HumanAI_UpdatePerception(HumanAI* ai) {
    Human* h = HumanAI_GetHuman(ai);
    if (h == nullptr || h->isDead || !ai->isDetectorReady) return;
    Vec3d eye{};
    Matrix33 orientation{};
    bool overridden = false;
    HumanAI_BodyEye(ai, h, &eye, &orientation, &overridden);
    if (!overridden) {
        Matrix33 head{};
        Matrix_FromAngles(&head, ai->vHeadPitch, 0.0f, ai->vHeadAngle);
        Matrix_Multiply(orientation, head, &orientation);
        if (Human_GetTurnToTarget(h) != 0.0f || (Human_GetAIFlags(h) & HUMANAI_HUMAN_HOLD_HEAD) != 0) {
            Vec3d target{};
            HumanAI_GetTargetPosition(ai, &target);
            const Matrix33& body = *Human_GetOrientation(h);
            const Vec3d local = HumanAI_ToFrame(body, HumanAI_Sub(target, eye));
            const float yaw = Vec2_AngleFromY(float(local.x), float(local.y));
            const float pitch =
                Vec2_AngleFromX(float(std::sqrt(local.x * local.x + local.y * local.y)), float(local.z));
            Matrix33 turn{};
            Matrix_FromAngles(&turn, pitch, 0.0f, yaw);
            Matrix_Multiply(body, turn, &orientation);
        }
    }
    AIViewCones& view = ai->detectorView;
    view.eye = eye;
    view.orientation = orientation;
    view.alpha = ai->vView1Alpha;
    view.gamma = ai->vView1Gamma;
    view.length = ai->vView1Length;
    view.alpha2 = ai->vView2Alpha;
    view.gamma2 = ai->vView2Gamma;
    view.length2 = ai->vView2Length;
    view.secondaryEnabled = 1;
    if (ai->nIgnoreVisibilityFactorTimer > 0) {
        ai->detector.mode |= AIDETECTION_MODE_IGNORE_VISIBILITY;
        ai->nIgnoreVisibilityFactorTimer--;
    } else {
        ai->detector.mode &= ~AIDETECTION_MODE_IGNORE_VISIBILITY;
    }
    QTask* human = reinterpret_cast<QTask*>(h);
    AIDetection_Update(&ai->detector, &view, human, h->Team);
    QTask* squad = HumanAI_GetSquad(ai);
    const bool tense = (ai->Flags & HUMANAI_FLAG_TENSE) != 0;
    const int32_t squadType = AISquad_GetSquadType(squad);
    for (ListNode* n = ai->detector.enemies.head; n != nullptr && n->ptNext != nullptr;) {
        ListNode* next = n->ptNext;
        HumanAI_PerceiveEnemy(ai, h, AIDetection_EntryOf(n), tense, squadType);
        n = next;
    }
    for (ListNode* n = ai->detector.friends.head; n != nullptr && n->ptNext != nullptr;) {
        ListNode* next = n->ptNext;
        HumanAI_PerceiveFriend(ai, AIDetection_EntryOf(n));
        n = next;
    }
    HumanAI_UpdateTargetMemory(ai, h);
}

// --- Death ------------------------------------------------------------------------------------------

/*
HumanAI_HandleDeath: once the human died: every action ends, the script
runs for the death, the detector and the events are cleared and the cover
at the current node is free again; once the body lies still, the node
reservations, the door check and the claims go.
*/
void HumanAI_HandleDeath(HumanAI* ai) {
    Human* h = HumanAI_GetHuman(ai);
    if (h == nullptr || !h->isDead) return;
    if (!ai->isDeathHandled) {
        HumanAI_ClearAllActions(ai);
        HumanAI_RunSyntheticEvent(ai, AIEVENT_DEAD, HumanAI_GetEventRank(ai, AIEVENT_DEAD));
        ai->isDeathHandled = 1;
        if (ai->isDetectorReady) AIDetection_ClearDetector(&ai->detector);
        if (ai->pGraph != nullptr && AIGraph_GetTypeID() != QTASK_TYPE_UNDEFINED &&
            TaskType_IsA(ai->pGraph->type, AIGraph_GetTypeID()) && ai->nCurrentNodeIndex >= 0) {
            AIGraph_ReleaseCover(reinterpret_cast<AIGraph*>(ai->pGraph), ai->nCurrentNodeIndex);
        }
        HumanAI_FlushEvents(ai);
    }
    if (HumanAI_InLevel(reinterpret_cast<QTask*>(h)) && h->isDeathAnimationDone) {
        HumanAI_ReleaseNodeReservations(ai);
        HumanAI_ResetDoorCheck(ai);
        for (HumanAIClaim*& claim : ai->apClaim) {
            if (claim != nullptr) HumanAI_ReleaseClaim(claim);
            claim = nullptr;
        }
    }
}

// --- Handlers ----------------------------------------------------------------------------------------

// Attaches the brain to its parent human (when the parent is one) and the human to the brain.
static void HumanAI_Attach(HumanAI* ai) {
    QTask* parent = ai->task.parent;
    if (ai->human != nullptr && ai->human != parent && Human_IsHuman(ai->human)) {
        Human* old = reinterpret_cast<Human*>(ai->human);
        if (old->pHumanAI == &ai->task) Human_SetAI(old, nullptr);
    }
    ai->human = Human_IsHuman(parent) ? parent : nullptr;
    if (ai->human != nullptr) Human_SetAI(reinterpret_cast<Human*>(ai->human), &ai->task);
}

/*
HumanAI_CreateHandler: the brain joins its human and takes the defaults:
the two view cones, empty lists, all events and records free, the turn
rates, no nodes, no graph, hearing 1, the "stand" animation.
*/
static void HumanAI_CreateHandler(QTask* task, void*) {
    HumanAI* ai = reinterpret_cast<HumanAI*>(task);
    std::memset(reinterpret_cast<uint8_t*>(ai) + sizeof(QTask), 0, sizeof(HumanAI) - sizeof(QTask));
    std::snprintf(ai->szAnimationName, sizeof(ai->szAnimationName), "%s", HUMANAI_STAND_ANIMATION);
    Matrix_SetIdentity(&ai->tEyeOrientation);
    Matrix_SetIdentity(&ai->tConeOrientation);
    Matrix_SetIdentity(&ai->tAimOrientation);
    ai->vView1Alpha = HUMANAI_CONE_ALPHA;
    ai->vView1Gamma = HUMANAI_CONE1_GAMMA;
    ai->vView1Length = HUMANAI_CONE_LENGTH;
    ai->vView2Alpha = HUMANAI_CONE_ALPHA;
    ai->vView2Gamma = HUMANAI_CONE2_GAMMA;
    ai->vView2Length = HUMANAI_CONE_LENGTH;
    List_Init(&ai->reservations);
    PathSearch_Init(&ai->route);
    ai->legalnode1 = -1;
    ai->legalnode2 = -1;
    HumanAI_InitEvents(ai);
    ai->nPriorityCount = 0;
    HumanAI_InitActions(ai);
    for (HumanAIPatrolSlot& slot : ai->patrol) HumanAI_ClearPatrolSlot(&slot);
    ai->nGunnerID = -1;
    ai->nDeathAnimation = -1;
    ai->eAIType = 0;
    ai->eAnimType = HUMANAI_DEFAULT_ANIM_TYPE;
    std::snprintf(ai->aiTypeText, sizeof(ai->aiTypeText), "%s", HumanAI_TypeNames[0]);
    std::snprintf(ai->animTypeText, sizeof(ai->animTypeText), "%s", HUMANAI_DEFAULT_ANIM_TEXT);
    ai->graphID = -1;
    ai->nCurrentNodeIndex = -1;
    ai->nDestinationNode = -1;
    ai->nCurrentStartNode = -1;
    ai->nHomeNode = -1;
    ai->nPreviousNode = -1;
    ai->cover.node = -1;
    ai->vHearingFactor = 1.0f;
    ai->vPitchRate = HUMANAI_TURN_RATE;
    ai->vYawRate = HUMANAI_TURN_RATE;
    ai->nGrenadeWeaponID = -1;
    HumanAI_Attach(ai);
}

/*
HumanAI_UpdateInternalDataHandler: the AI type and animation type from
their texts, the AI script "MISSION:AI/<level id>.qsc" (whatever "Script
File" said; a reload forgets the codes the old script accepted and their
order), and the detector.
*/
static void HumanAI_UpdateInternalDataHandler(QTask* task, void*) {
    HumanAI* ai = reinterpret_cast<HumanAI*>(task);
    AIScript_Context.ai = ai;
    HumanAI_Attach(ai);
    ai->aiTypeText[sizeof(ai->aiTypeText) - 1] = '\0';
    ai->animTypeText[sizeof(ai->animTypeText) - 1] = '\0';
    int32_t type = HumanAI_TypeFromText(ai->aiTypeText);
    if (type < 0) type = Script_EvalIntText(ai->aiTypeText);
    if (type < 0 || type >= HUMANAI_TYPE_COUNT) {
        std::fprintf(stderr, "HumanAI: unknown AI Type '%s', using %s\n", ai->aiTypeText, HumanAI_TypeNames[0]);
        type = 0;
    }
    ai->eAIType = type;
    ScriptSymbol* symbol = nullptr;
    const char* anim = ai->animTypeText;
    const bool number = anim[0] >= '0' && anim[0] <= '9';
    ai->eAnimType = (number || Script_FindSymbol(anim, &symbol)) ? Script_EvalIntText(anim) : HUMANAI_DEFAULT_ANIM_TYPE;
    if (ai->pScript != nullptr) {
        Script_Free(ai->pScript);
        ai->pScript = nullptr;
    }
    const int id = LevelQTaskID_FindDefined(task);
    if (id >= 0) {
        std::snprintf(ai->szScriptFile, sizeof(ai->szScriptFile), HUMANAI_SCRIPT_FORMAT, id);
        ai->pScript = Script_Load(ai->szScriptFile);
        if (ai->pScript == nullptr) std::fprintf(stderr, "HumanAI: cannot load the AI script %s\n", ai->szScriptFile);
        ai->nPriorityCount = 0;
        std::memset(ai->events.accepted, 0, sizeof(ai->events.accepted));
    }
    Human* h = HumanAI_GetHuman(ai);
    if (ai->isDetectorReady) AIDetection_ClearDetector(&ai->detector);
    AIDetection_InitDetector(&ai->detector, h != nullptr ? h->Team : 0, HUMANAI_DETECTOR_CATEGORIES,
                             Human_GetDetectionBit(), HUMANAI_DETECTOR_VIEW_STEPS, HUMANAI_DETECTOR_SIGHT_STEPS);
    ai->isDetectorReady = 1;
    // The bodies read the graph before the level is placed; the home node waits for the load.
    Graph* graph = ai->graphID >= 0 ? Graph_FindByID(ai->graphID) : nullptr;
    ai->pGraph = reinterpret_cast<QTask*>(graph);
    HumanAIConfig_ApplyDifficulty(task);
}

/*
HumanAI_UpdateInternalDataAfterLoadHandler: the graph and the node
nearest the human (current and home), the home facing, the AI type's
settings at the current difficulty, a first look pause drawn from the
game's random generator, and the leader's alert times for its squad.
*/
static void HumanAI_UpdateInternalDataAfterLoadHandler(QTask* task, void*) {
    HumanAI* ai = reinterpret_cast<HumanAI*>(task);
    Human* h = HumanAI_GetHuman(ai);
    if (ai->graphID != -1) {
        Graph* graph = Graph_FindByID(ai->graphID);
        ai->pGraph = reinterpret_cast<QTask*>(graph);
        GraphNodeRecord* node = nullptr;
        if (graph != nullptr && h != nullptr && AIGraph_FindNearestNode(graph, &node, Human_GetPosition(h), 1) &&
            node != nullptr) {
            HumanAI_SetCurrentNode(ai, node->id);
            ai->nHomeNode = node->id;
        }
    }
    if (h != nullptr) {
        const Matrix33& m = *Human_GetOrientation(h);
        ai->tHomeFacing = Vec3{m.m[1], m.m[4], m.m[7]};
    }
    HumanAIConfig_ApplyDifficulty(task);
    if (RandomState* random = Game_GetLevelRandom()) ai->nLookPause = int32_t(Random_Next(random) % 150u);
    QTask* squad = HumanAI_GetSquad(ai);
    if (squad != nullptr && h != nullptr && AISquad_GetLeader(squad) == reinterpret_cast<QTask*>(h)) {
        AISquad_SetAlertTimes(squad, ai->difficulty.vDangerTimeout, ai->difficulty.vInquireTimeout);
    }
}

// Hands the control record to the human and clears it.
static void HumanAI_HandOver(HumanAI* ai) {
    std::memcpy(ai->avLastChannel, ai->avChannel, sizeof(ai->avLastChannel));
    HumanUpdateData update{ai->avChannel};
    Task_SendEvent(ai->human, Human_GetUpdateEvent(), &update);
    std::memset(ai->avChannel, 0, sizeof(ai->avChannel));
}

// The AI's eye this step: the overriding view's, else the body's eye point and the human's orientation.
static void HumanAI_UpdateEye(HumanAI* ai, Human* h) {
    Vec3d eye{};
    Matrix33 orientation{};
    bool overridden = false;
    HumanAI_BodyEye(ai, h, &eye, &orientation, &overridden);
    ai->tEyePosition = eye;
    ai->tConeEyePosition = eye;
    ai->tEyeOrientation = orientation;
    ai->tConeOrientation = orientation;
}

/*
HumanAI_RunHandler: one step of the brain: head, sector, animation speed,
timers, the view, the eye; then, with a script and a graph, the first
update (with the creation run) or death handling and the idle event, the
events, the actions, perception, and the control record handed over.
*/
static void HumanAI_RunHandler(QTask* task, void*) {
    HumanAI* ai = reinterpret_cast<HumanAI*>(task);
    Human* h = HumanAI_GetHuman(ai);
    if (h == nullptr) return;
    if (ai->isDriven) {
        HumanAI_UpdateEye(ai, h);
        HumanAI_HandOver(ai);
        return;
    }
    HumanAI_UpdateHeadTurn(ai);
    HumanAI_UpdateNodeSector(ai);
    Human_SetAnimationTicks(h, int32_t(ai->difficulty.vAnimSpeed * HUMANAI_ANIMATION_TICKS));
    if (ai->nDodgeTimer > 0) ai->nDodgeTimer--;
    if (ai->nVoiceTimer > 0) ai->nVoiceTimer--;
    if (ai->nAimMoveHold > 0) ai->nAimMoveHold--;
    ai->isDetection = ai->isDetectorReady && HumanAI_GetNearestTarget(ai, true) != nullptr ? 1 : 0;
    ai->nFlankTimer++;
    ai->avChannel[HUMANAI_CH_CLEARED] = 0.0f;
    HumanAI_PlayQueuedVoice(ai);
    QTask* squad = HumanAI_GetSquad(ai);
    if (AISquad_GetTenseTimer(squad) > 0) {
        ai->Flags |= HUMANAI_FLAG_TENSE;
    } else {
        ai->Flags &= ~HUMANAI_FLAG_TENSE;
    }
    bool combat = (ai->Flags & HUMANAI_FLAG_TENSE) != 0;
    if (!combat && ai->isDetectorReady) {
        for (ListNode* n = ai->detector.enemies.head; n != nullptr && n->ptNext != nullptr; n = n->ptNext) {
            if (AIDetection_EntryOf(n)->reacted) {
                combat = HumanAI_IsEnemyInPrimaryCone(ai);
                break;
            }
        }
    }
    if (combat) {
        HumanAI_UseCombatView(ai);
        ai->avChannel[HUMANAI_CH_COMBAT_VIEW] = 1.0f;
        ai->nViewMode = HUMANAI_VIEW_COMBAT;
    } else {
        HumanAI_UseIdleView(ai);
        ai->nViewMode = HUMANAI_VIEW_IDLE;
    }
    HumanAI_UpdateEye(ai, h);
    if (ai->pScript == nullptr || ai->pGraph == nullptr) return;
    bool handedOver = false;
    if (!ai->FirstUpdate) {
        HumanAI_HandOver(ai);
        handedOver = true;
        HumanAI_CheckGrenades(ai);
        ai->FirstUpdate = 1;
        HumanAI_RunSyntheticEvent(ai, AIEVENT_CREATE, -1);
    }
    HumanAI_HandleDeath(ai);
    if (HumanAI_GetTopAction(ai) == nullptr) HumanAI_SendIdleEvent(ai);
    HumanAI_ProcessEvents(ai);
    HumanAI_UpdateActions(ai);
    HumanAI_UpdatePerception(ai);
    // The first update already handed the record over this step: the human steps once a step.
    if (!handedOver && HumanAI_InLevel(ai->human)) HumanAI_HandOver(ai);
}

/*
HumanAI_DeleteHandler: the brain lets go of everything it holds: graph
(so releases no longer touch node costs), route, reservations, door,
script, events, claims, its script variable, its actions and detector.
*/
static void HumanAI_DeleteHandler(QTask* task, void*) {
    HumanAI* ai = reinterpret_cast<HumanAI*>(task);
    ai->pGraph = nullptr;
    Graph_ResetPathSearch(&ai->route);
    ai->nDestinationNode = ai->nCurrentNodeIndex;
    HumanAI_ReleaseNodeReservations(ai);
    HumanAI_ResetDoorCheck(ai);
    if (ai->pScript != nullptr) Script_Free(ai->pScript);
    ai->pScript = nullptr;
    HumanAI_FlushEvents(ai);
    for (HumanAIClaim*& claim : ai->apClaim) {
        if (claim != nullptr) HumanAI_ReleaseClaim(claim);
        claim = nullptr;
    }
    if (HumanAI_HasLevelId(task)) Task_SendEvent(task, QTask_GetRemoveLevelScriptSymbolsEvent(), nullptr);
    HumanAI_ClearAllActions(ai);
    if (ai->isDetectorReady) AIDetection_ClearDetector(&ai->detector);
    ai->isDetectorReady = 0;
    if (AIScript_Context.ai == ai) AIScript_Context = AIScriptContext{};
    if (ai->human != nullptr && Human_IsHuman(ai->human)) {
        Human* h = reinterpret_cast<Human*>(ai->human);
        if (h->pHumanAI == task) Human_SetAI(h, nullptr);
    }
    ai->human = nullptr;
}

static void HumanAI_ParentChangedHandler(QTask* task, void*) { HumanAI_Attach(reinterpret_cast<HumanAI*>(task)); }

static void HumanAI_GetParameterListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = humanai_params; }
static void HumanAI_GetSerializeParameterListHandler(QTask*, void* data) {
    *static_cast<ParamList**>(data) = humanai_saved;
}
static void HumanAI_CommunicateHandler(QTask*, void*) {}

// "%s.isDetection": the per-instance script variable of the has-detected-target value.
static void HumanAI_SymbolName(QTask* task, char* out, size_t size) {
    char unique[128];
    QTask_GetUniqueName(task, unique, sizeof(unique));
    std::snprintf(out, size, "%s.isDetection", unique);
}

static void HumanAI_RegisterSymbolsHandler(QTask* task, void*) {
    HumanAI* ai = reinterpret_cast<HumanAI*>(task);
    if (ai->isDetectionSymbol) return;
    char name[160];
    HumanAI_SymbolName(task, name, sizeof(name));
    ScriptSymbol* existing = nullptr;
    if (Script_FindSymbol(name, &existing)) return;
    if (Script_RegisterIntVariable(name, &ai->isDetection) != nullptr) ai->isDetectionSymbol = 1;
}

static void HumanAI_RemoveSymbolsHandler(QTask* task, void*) {
    HumanAI* ai = reinterpret_cast<HumanAI*>(task);
    if (!ai->isDetectionSymbol) return;
    char name[160];
    HumanAI_SymbolName(task, name, sizeof(name));
    ScriptSymbol* existing = nullptr;
    if (Script_FindSymbol(name, &existing)) Script_RemoveSymbol(name);
    ai->isDetectionSymbol = 0;
}

// The level id of a task, -1 for none.
static int32_t HumanAI_IdOf(QTask* task) { return task != nullptr ? LevelQTaskID_FindDefined(task) : -1; }

/*
HumanAI_SerializeHandler: each patrol cursor's path, current command and
last end command are kept by level id; then the saved-state list is
written. Actions and events are not saved.
*/
static void HumanAI_SerializeHandler(QTask* task, void* data) {
    HumanAI* ai = reinterpret_cast<HumanAI*>(task);
    for (HumanAIPatrolSlot& slot : ai->patrol) {
        slot.nPathID = slot.cursor.path != nullptr ? slot.cursor.path->levelId : -1;
        if (slot.cursor.path != nullptr && slot.nPathID < 0) {
            slot.nPathID = HumanAI_IdOf(reinterpret_cast<QTask*>(slot.cursor.path));
        }
        slot.nCurrentCommandID = slot.cursor.current != nullptr ? HumanAI_IdOf(&slot.cursor.current->task) : -1;
        slot.nLastEndCommandID = slot.cursor.loopMarker != nullptr ? HumanAI_IdOf(&slot.cursor.loopMarker->task) : -1;
    }
    TaskType_CallBaseHandler(HumanAI_Type, Serialize_GetSerializeEvent(), task, data);
}

// A patrol command of a level id, NULL when the id names none.
static PatrolPathCommand* HumanAI_CommandOf(int32_t id) {
    QTask* task = id >= 0 ? LevelQTaskID_GetTask(id) : nullptr;
    if (task == nullptr || PatrolPathCommand_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(task->type, PatrolPathCommand_Type)) {
        return nullptr;
    }
    return reinterpret_cast<PatrolPathCommand*>(task);
}

/*
HumanAI_DeSerializeHandler: back to the state before the first update,
keeping node, alertness, flags and patrol cursors: the detector, events
and actions are cleared, the saved list read, the creation run comes
again; a patrol under way is offered again and its route searched anew.
*/
static void HumanAI_DeSerializeHandler(QTask* task, void* data) {
    HumanAI* ai = reinterpret_cast<HumanAI*>(task);
    if (ai->isDetectorReady) AIDetection_ClearDetector(&ai->detector);
    HumanAI_FlushEvents(ai);
    HumanAI_ClearAllActions(ai);
    HumanAI_AddOccupancy(ai, ai->nCurrentNodeIndex, -HUMANAI_NODE_RESERVATION_COST);
    TaskType_CallBaseHandler(HumanAI_Type, Serialize_GetDeSerializeEvent(), task, data);
    ai->FirstUpdate = 0;
    if (ai->nPatrolPathStackPos < 0) ai->nPatrolPathStackPos = 0;
    if (ai->nPatrolPathStackPos > HUMANAI_PATROL_STACK) ai->nPatrolPathStackPos = HUMANAI_PATROL_STACK;
    ai->pCurrentNode = HumanAI_GetGraphNode(ai, ai->nCurrentNodeIndex);
    HumanAI_AddOccupancy(ai, ai->nCurrentNodeIndex, HUMANAI_NODE_RESERVATION_COST);
    const int32_t savedDestination = ai->nDestinationNode;
    for (int32_t c = 0; c <= AICHANNEL_APPROACH; c++) HumanAI_SetChannel(ai, c, 0.0f);
    HumanAI_UseIdleView(ai);
    ai->detector.mode &= ~AIDETECTION_MODE_IGNORE_VISIBILITY;
    Graph_ResetPathSearch(&ai->route);
    ai->nDestinationNode = ai->nCurrentNodeIndex;
    HumanAI_ReleaseNodeReservations(ai);
    HumanAI_ResetDoorCheck(ai);
    ai->nVoiceQueueCount = 0;
    ai->uselegalnodes = 0;
    for (HumanAIPatrolSlot& slot : ai->patrol) {
        slot.cursor.path = slot.nPathID >= 0 ? PatrolPath_Find(slot.nPathID) : nullptr;
        slot.cursor.current = HumanAI_CommandOf(slot.nCurrentCommandID);
        slot.cursor.loopMarker = HumanAI_CommandOf(slot.nLastEndCommandID);
    }
    if (ai->nPatrolPathStackPos > 0 && ai->nCurrentNodeIndex >= 0 && savedDestination != -1) {
        AIActionEntry* entry = HumanAI_AllocAction(ai);
        AIActionRecord* record = entry != nullptr ? HumanAI_TakeActionRecord(ai) : nullptr;
        if (entry != nullptr) {
            entry->start = AIAction_PatrolStart;
            entry->eventPriority = HumanAI_GetEventRank(ai, AIEVENT_SQUADCOMMAND);
            entry->flags = AIACTIONFLAG_NONE;
            entry->record = record;
            if (record != nullptr) {
                // The top cursor's path from its first command: a cursor that
                // still has a current command goes on there instead.
                AIPatrolArgs* args = AINatives_Args<AIPatrolArgs>(record);
                args->pathId = ai->patrol[ai->nPatrolPathStackPos - 1].nPathID;
                args->startIndex = 0;
                args->facing = 0;
            }
            HumanAI_OfferAction(ai, entry);
        }
        const int32_t graphId = ai->graphID;
        if (ai->pGraph != nullptr &&
            Graph_FindPath(ai->nCurrentNodeIndex, &ai->route, graphId, savedDestination, -1)) {
            ai->nDestinationNode = savedDestination;
            ai->nCurrentStartNode = ai->nCurrentNodeIndex;
        }
    }
}

// --- The sidekick criterion ---------------------------------------------------------------------

/*
HumanAI_SidekickCriterion: counts the humans whose brain is a sidekick
and whose body's centre lies in the area's box.
*/
static int HumanAI_SidekickTest(QTask*, void* data) {
    AreaActivateCount* record = static_cast<AreaActivateCount*>(data);
    if (record == nullptr) return 0;
    QTaskList* list = Human_GetList();
    for (int32_t i = 0; list != nullptr && i < list->count; i++) {
        Human* h = reinterpret_cast<Human*>(list->items[i]);
        const HumanAI* ai = HumanAI_FromTask(h->pHumanAI);
        if (ai == nullptr || (ai->Flags & HUMANAI_FLAG_SIDEKICK) == 0) continue;
        Vec3d centre{};
        BoneObj_GetCentreWorld(&h->bone, &centre);
        if (AreaActivate_Contains(record, &centre)) record->count++;
    }
    return record->count;
}

int32_t HumanAI_SidekickCriterion(QTask* area) {
    (void)area;
    return int32_t(humanai_sidekickBit);
}

// --- Registration ----------------------------------------------------------------------------------

/*
HumanAI_Register: the type and its handlers, the two parameter lists, the
AI type constants, the shared pools, the default handler script, the
sidekick criterion and the HumanAI_nEvent variable.
*/
ScriptProgram* HumanAI_GetDefaultScript() { return humanai_defaultScript; }

void HumanAI_Register() {
    HumanAI_Type = TaskType_Create(0, sizeof(HumanAI), "HumanAI", QTask_GetTypeID());
    humanai_communicateEvent = TaskEvent_Create(QTask_GetTypeID(), "HumanAICommunicateEvent");
    const uint16_t sendEvent = HumanAI_GetSendEventID();
    TaskType_SetHandler(HumanAI_Type, QTASK_EVENT_CREATE, HumanAI_CreateHandler);
    TaskType_SetHandlerNoArg(HumanAI_Type, QTASK_EVENT_RUN, HumanAI_RunHandler);
    TaskType_SetHandlerNoArg(HumanAI_Type, QTASK_EVENT_DELETE, HumanAI_DeleteHandler);
    TaskType_SetHandler(HumanAI_Type, QTASK_EVENT_ENTER, nullptr);
    TaskType_SetHandlerNoArg(HumanAI_Type, QTASK_EVENT_PARENTCHANGED, HumanAI_ParentChangedHandler);
    TaskType_SetHandler(HumanAI_Type, sendEvent, HumanAI_SendEventHandler);
    TaskType_SetHandler(HumanAI_Type, humanai_communicateEvent, HumanAI_CommunicateHandler);
    TaskType_SetHandler(HumanAI_Type, Param_GetParameterListEvent(), HumanAI_GetParameterListHandler);
    TaskType_SetHandler(HumanAI_Type, Param_GetUpdateInternalDataEvent(), HumanAI_UpdateInternalDataHandler);
    TaskType_SetHandler(HumanAI_Type, QTask_GetUpdateInternalDataAfterLoadEvent(),
                        HumanAI_UpdateInternalDataAfterLoadHandler);
    TaskType_SetHandler(HumanAI_Type, QTask_GetRegisterLevelScriptSymbolsEvent(), HumanAI_RegisterSymbolsHandler);
    TaskType_SetHandler(HumanAI_Type, QTask_GetRemoveLevelScriptSymbolsEvent(), HumanAI_RemoveSymbolsHandler);
    TaskType_SetAllowSaveNoChildren(HumanAI_Type);
    TaskType_SetHandler(HumanAI_Type, Serialize_GetSerializeParameterListEvent(),
                        HumanAI_GetSerializeParameterListHandler);
    TaskType_SetHandler(HumanAI_Type, Serialize_GetSerializeEvent(), HumanAI_SerializeHandler);
    TaskType_SetHandler(HumanAI_Type, Serialize_GetDeSerializeEvent(), HumanAI_DeSerializeHandler);

    humanai_params = ParamList_Create(4);
    ParamList_Add(humanai_params, "AI Type", ParamType_GetString32(), int(offsetof(HumanAI, aiTypeText)), 7, nullptr);
    ParamList_Add(humanai_params, "Anim Type", ParamType_GetString32(), int(offsetof(HumanAI, animTypeText)), 7,
                  nullptr);
    ParamList_Add(humanai_params, "Graph ID", ParamType_GetInt32(), int(offsetof(HumanAI, graphID)), 7, nullptr);
    ParamList_Add(humanai_params, "Script File", ParamType_GetScriptFile(), int(offsetof(HumanAI, szScriptFile)), 2,
                  nullptr);

    humanai_saved = ParamList_Create(34);
    ParamList_Add(humanai_saved, "Flags", ParamType_GetInt32(), int(offsetof(HumanAI, Flags)), 7, nullptr);
    ParamList_Add(humanai_saved, "FirstUpdate", ParamType_GetBool8(), int(offsetof(HumanAI, FirstUpdate)), 7, nullptr);
    ParamList_Add(humanai_saved, "nIgnoreVisibilityFactorTimer", ParamType_GetInt32(),
                  int(offsetof(HumanAI, nIgnoreVisibilityFactorTimer)), 7, nullptr);
    const struct {
        const char* name;
        int offset;
    } nodes[] = {{"CurrentNode", int(offsetof(HumanAI, nCurrentNodeIndex))},
                 {"nCurrentStartNode", int(offsetof(HumanAI, nCurrentStartNode))},
                 {"nDestinationNode", int(offsetof(HumanAI, nDestinationNode))},
                 {"legalnode1", int(offsetof(HumanAI, legalnode1))},
                 {"legalnode2", int(offsetof(HumanAI, legalnode2))},
                 {"uselegalnodes", int(offsetof(HumanAI, uselegalnodes))},
                 {"nPatrolPathStackPos", int(offsetof(HumanAI, nPatrolPathStackPos))}};
    for (const auto& n : nodes) ParamList_Add(humanai_saved, n.name, ParamType_GetInt32(), n.offset, 2, nullptr);
    // The list keeps the names it is given: they live as long as the program.
    static char names[HUMANAI_PATROL_STACK][3][32];
    for (int i = 0; i < HUMANAI_PATROL_STACK; i++) {
        const int slot = int(offsetof(HumanAI, patrol)) + i * int(sizeof(HumanAIPatrolSlot));
        std::snprintf(names[i][0], sizeof(names[i][0]), "nCurrentCommandQTaskID%d", i);
        std::snprintf(names[i][1], sizeof(names[i][1]), "nLastEndCommandQTaskID%d", i);
        std::snprintf(names[i][2], sizeof(names[i][2]), "nPatroPath%d", i);
        ParamList_Add(humanai_saved, names[i][0], ParamType_GetInt32(),
                      slot + int(offsetof(HumanAIPatrolSlot, nCurrentCommandID)), 7, nullptr);
        ParamList_Add(humanai_saved, names[i][1], ParamType_GetInt32(),
                      slot + int(offsetof(HumanAIPatrolSlot, nLastEndCommandID)), 7, nullptr);
        ParamList_Add(humanai_saved, names[i][2], ParamType_GetInt32(),
                      slot + int(offsetof(HumanAIPatrolSlot, nPathID)), 7, nullptr);
    }

    // The natives name the actions they queue: the table starts empty before them.
    humanai_actionNameCount = 0;
    AINatives_Register();
    AISquadCommands_NameActions();
    AIConstants_Register();
    List_Init(&humanai_freeReservations);
    for (HumanAINodeReservation& entry : humanai_reservationPool) {
        entry.nodeId = -1;
        entry.graph = nullptr;
        List_AddTail(&entry.link, &humanai_freeReservations);
    }
    HumanAI_InitClaims();
    // A game folder without the default handler (a tool's work folder, a
    // folder of models) has no brains to serve: only a handler that is there
    // and does not load is worth a word.
    humanai_defaultScript = File_Exists(HUMANAI_DEFAULT_SCRIPT) ? Script_Load(HUMANAI_DEFAULT_SCRIPT) : nullptr;
    if (humanai_defaultScript == nullptr && File_Exists(HUMANAI_DEFAULT_SCRIPT)) {
        std::fprintf(stderr, "HumanAI: cannot load the default handler script %s\n", HUMANAI_DEFAULT_SCRIPT);
    }
    humanai_sidekickBit = AreaActivate_RegisterCriteria("CRITERIA_HUMANAI_SIDEKICK", HumanAI_SidekickTest);
    humanai_sidekickRegistered = true;
    humanai_nEvent = -1;
    Script_RegisterIntVariable("HumanAI_nEvent", &humanai_nEvent);
}

void HumanAI_Unregister() {
    ScriptSymbol* symbol = nullptr;
    if (Script_FindSymbol("HumanAI_nEvent", &symbol)) Script_RemoveSymbol("HumanAI_nEvent");
    if (humanai_sidekickRegistered) AreaActivate_RemoveCriteria("CRITERIA_HUMANAI_SIDEKICK");
    humanai_sidekickRegistered = false;
    humanai_sidekickBit = 0;
    if (humanai_defaultScript != nullptr) Script_Free(humanai_defaultScript);
    humanai_defaultScript = nullptr;
    AIConstants_Unregister();
    AINatives_Unregister();
    if (humanai_saved != nullptr) ParamList_Free(humanai_saved);
    if (humanai_params != nullptr) ParamList_Free(humanai_params);
    humanai_saved = humanai_params = nullptr;
    if (humanai_findActivateEvent != QTASK_EVENT_UNDEFINED) TaskEvent_DeleteAndClear(&humanai_findActivateEvent);
    if (humanai_communicateEvent != QTASK_EVENT_UNDEFINED) TaskEvent_DeleteAndClear(&humanai_communicateEvent);
    TaskType_DeleteAndClear(&HumanAI_Type);
    humanai_actionNameCount = 0;
}

// --- What the play tool prints ----------------------------------------------------------------------

void HumanAI_TraceEvent(HumanAI* ai, int32_t code, int32_t verdict) {
    if (ai == nullptr) return;
    HumanAITrace& t = ai->trace;
    if (t.count >= 0 && t.count < HUMANAI_TRACE_EVENTS) {
        t.code[t.count] = code;
        t.verdict[t.count] = verdict;
    }
    if (t.count < INT32_MAX) t.count++;
}

void HumanAI_TraceScriptRun(HumanAI* ai, int32_t code) {
    if (ai == nullptr) return;
    HumanAITrace& t = ai->trace;
    if (t.scriptCount >= 0 && t.scriptCount < HUMANAI_TRACE_EVENTS) t.scriptCode[t.scriptCount] = code;
    if (t.scriptCount < INT32_MAX) t.scriptCount++;
}

void HumanAI_ClearTrace(HumanAI* ai) {
    if (ai != nullptr) ai->trace = HumanAITrace{};
}

const char* HumanAI_VerdictName(int32_t verdict, char* buffer, int size) {
    switch (verdict) {
        case HUMANAI_VERDICT_QUEUED: return "queued";
        case HUMANAI_VERDICT_IGNORED: return "ignored";
        case HUMANAI_VERDICT_NOT_ACCEPTED: return "not-accepted";
        case HUMANAI_VERDICT_SEEN_DEAD: return "seen-dead";
        case HUMANAI_VERDICT_OWN_CRY: return "own-cry";
        case HUMANAI_VERDICT_FULL: return "full";
        case HUMANAI_VERDICT_BAD_CODE: return "bad-code";
        default: break;
    }
    std::snprintf(buffer, size_t(size > 0 ? size : 0), "0x%03x", unsigned(verdict));
    return buffer;
}

/*
HumanAI_ActionLabel: the printed form of an action's name: a native's name
loses its "AIAction_" and its words are joined by dashes in lower case
("AIAction_EnemyDetection" is "enemy-detection"), as the other names are
written ("walk-to-node", "patrol").
*/
static void HumanAI_ActionLabel(const char* name, char* out, size_t size) {
    constexpr std::string_view prefix = "AIAction_";
    if (std::string_view(name).substr(0, prefix.size()) == prefix) name += prefix.size();
    size_t n = 0;
    for (const char* c = name; *c != '\0' && n + 2 < size; c++) {
        const bool upper = *c >= 'A' && *c <= 'Z';
        if (upper && c != name && n > 0 && out[n - 1] != '-') out[n++] = '-';
        out[n++] = upper ? char(*c - 'A' + 'a') : *c;
    }
    out[n] = '\0';
}

void HumanAI_NameAction(AIActionHandler start, const char* name) {
    if (start == nullptr || name == nullptr) return;
    HumanAIActionName* slot = nullptr;
    for (int i = 0; i < humanai_actionNameCount && slot == nullptr; i++) {
        if (humanai_actionNames[i].start == start) slot = &humanai_actionNames[i];
    }
    if (slot == nullptr) {
        if (humanai_actionNameCount >= HUMANAI_ACTION_NAMES) return;
        slot = &humanai_actionNames[humanai_actionNameCount++];
        slot->start = start;
    }
    HumanAI_ActionLabel(name, slot->name, sizeof(slot->name));
}

// The name of the entry's action; "action" for one that was never named.
const char* HumanAI_GetActionName(const AIActionEntry* entry) {
    if (entry == nullptr) return "none";
    for (int i = 0; i < humanai_actionNameCount; i++) {
        if (humanai_actionNames[i].start == entry->start) return humanai_actionNames[i].name;
    }
    return "action";
}
