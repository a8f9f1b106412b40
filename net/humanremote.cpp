// Remote humans: the Human of every other player, moved by its pose updates
// through two cubic segments (position and angles), animated by the remote
// player's states, labelled for teammates and, on the server, the place
// where hits on other players are judged.
#include "net/humanremote.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/byteorder.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "core/timer.h"
#include "environment/water.h"
#include "game/computerobject.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/humanmove.h"
#include "humans/humanplayer.h"
#include "humans/humanplayernet.h"
#include "humans/humanprobe.h"
#include "humans/humanview.h"
#include "menus/statusscreen.h"
#include "net/localmode.h"
#include "net/netclock.h"
#include "net/netgamemsgs.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkconfig.h"
#include "net/replication.h"
#include "net/server.h"
#include "objects/ladder.h"
#include "objects/levelobjects.h"
#include "weapons/bomb.h"
#include "weapons/explosion.h"
#include "weapons/flashbang.h"
#include "weapons/gunshot.h"
#include "weapons/humanhit.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/animcontroller.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/worldquery.h"

uint16_t HumanRemote_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr double HR_kPi = 3.14159265358979323846;
constexpr double HR_kTwoPi = 2.0 * HR_kPi;
// The marks on a remote human's held weapon object: bit 0 and 100 m on a
// client at creation, bit 2 and 50 m whenever its internal data is updated.
constexpr uint32_t HR_HELD_FIRE_BIT = 1u;
constexpr uint32_t HR_HELD_REMOTE_BIT = 4u;
constexpr float HR_HELD_CLIENT_DISTANCE = 100.0f;
constexpr float HR_HELD_REMOTE_DISTANCE = 50.0f;
// Animation ticks per game step with which a movement animation runs (backwards for state 46).
constexpr int32_t REMOTE_ANIM_STEP = 160;
// The movement states with their own handling.
constexpr int32_t REMOTE_STATE_JUMP = 36;
constexpr int32_t REMOTE_STATE_LADDER = 45;
constexpr int32_t REMOTE_STATE_BACKWARD = 46;
// The ground probe: 1 m up, then 10 m down (or up when nothing is below).
constexpr double REMOTE_GROUND_RAISE = 4096.0;
constexpr double REMOTE_GROUND_REACH = 40960.0;
// A ladder's frame follows the height over its rung start: one cycle per 0.6 m.
constexpr double REMOTE_LADDER_CYCLE = 2457.6;
// Labels: 2 m over the feet, depth taken 1 m over them, names shown within 150 m.
constexpr double REMOTE_LABEL_HEIGHT = 8192.0;
constexpr double REMOTE_LABEL_DEPTH_HEIGHT = 4096.0;
constexpr double REMOTE_LABEL_RANGE = 614400.0;
// Screens are 4:3: the vertical half-field is three quarters of the horizontal one.
constexpr float REMOTE_SCREEN_ASPECT = 0.75f;
// Bone callback shares of the aim pitch (upper, middle, lower spine) for pitch >= 0 and < 0.
constexpr float REMOTE_SHARE_UP[3] = {0.3235294f, 0.33529413f, 0.24705882f};
constexpr float REMOTE_SHARE_DOWN[3] = {0.5f, 0.31111112f, 0.17777778f};
// Labels are drawn white at the text objects' full intensity (128).
constexpr float HR_LABEL_RGB = 128.0f;

HumanRemote* HR_AsRemote(QTask* task) { return reinterpret_cast<HumanRemote*>(task); }
QTask* HR_TaskOf(HumanRemote* r) { return reinterpret_cast<QTask*>(r); }
Vec3d& HR_PositionOf(Human* h) { return h->bone.model.base.obj.position; }

bool HR_Finite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Segment reads and restarts at the application time now.
void HR_ReadSegment(const Spline* spline, uint32_t now, Vec3d* value, Vec3d* derivative) {
    Spline_EvalByReadType(spline, now, HumanRemote_ReadType(), value, derivative);
}

void HR_RestSegments(HumanRemote* r, const Vec3d& position, double heading, uint32_t now) {
    const Vec3d zero{0.0, 0.0, 0.0};
    const Vec3d angles{0.0, 0.0, heading};
    Spline_Initialize(&r->tPosSpline, HUMANREMOTE_REST_MS, &position, &zero, &position, &zero, now);
    Spline_Initialize(&r->tAngleSpline, HUMANREMOTE_REST_MS, &angles, &zero, &angles, &zero, now);
}

// A line from `from` to `to` through the world's objects, the human itself left out.
bool HR_LineBlocked(Human* h, const Vec3d& from, const Vec3d& to) {
    CubeWorld* world = h->bone.model.world != nullptr ? h->bone.model.world : Game_GetCurrentWorld();
    if (world == nullptr) return false;
    ObjectCollisionRecord filter{1, reinterpret_cast<QTask*>(h)};
    TraceResult result{};
    World_TraceLines(world, &from, &to, &result, 1, ObjectCollisionEvaluate_Event, &filter, 0xFFFFFFFFu);
    return result.hit != 0;
}

// The way from the sampled place to the last reported one at the pose's height.
bool HR_WayBlocked(HumanRemote* r, const Vec3d& sampled) {
    const double height = HumanRemote_PoseHeight(r->human.ePose);
    const Vec3d from{sampled.x, sampled.y, sampled.z + height};
    const Vec3d to{r->tLastPos.x, r->tLastPos.y, r->tLastPos.z + height};
    return HR_LineBlocked(&r->human, from, to);
}

void HR_Refile(Human* h, const Vec3d& position) {
    if (h->bone.model.world != nullptr && DynCubeObj_IsFiled(&h->bone.model.base)) {
        CubeWorld_Move(&position, &h->bone.model.base, h->bone.model.world, Human_GetFilingRadius(h));
    } else {
        HR_PositionOf(h) = position;
    }
    h->Position = position;
}

HumanView* HR_ViewOf(Human* h) { return reinterpret_cast<HumanView*>(h->pHumanView); }

void HR_StepController(AnimController* c) {
    if (c == nullptr) return;
    const int64_t p = int64_t{c->position} + c->step;
    AnimController_SetPosition(c, p > INT32_MAX ? INT32_MAX : p < INT32_MIN ? INT32_MIN : int32_t(p));
}

// The network id of the player whose human this is; -1 for any other task.
int32_t HR_ClientIdOf(QTask* human) {
    if (human == nullptr) return -1;
    for (int32_t id = 0; id <= SERVER_MAX_NID; id++) {
        if (NetManager_GetClientHuman(id) == human) return id;
    }
    return -1;
}

int32_t HR_HeldWeaponId(QTask* human) {
    if (human == nullptr || !Human_IsHuman(human)) return -1;
    const WeaponHandler* handler = reinterpret_cast<Human*>(human)->pWeaponHandler;
    return handler != nullptr && handler->active != nullptr ? handler->active->weaponTypeId : -1;
}

// --- Animation by states ---------------------------------------------------------------------
void HR_ApplyMoveState(HumanRemote* r) {
    Human* h = &r->human;
    if (r->eMoveState == r->eAppliedMoveState || r->eMoveState == -1) return;
    AnimController* main = h->anim.pMainAnimController;
    if (r->eMoveState == REMOTE_STATE_BACKWARD) {
        HumanAnim_PlayWeaponAnimAtEnd(REMOTE_STATE_BACKWARD, h, 0.0f);
        if (main != nullptr) main->step = -REMOTE_ANIM_STEP;
    } else {
        HumanAnim_PlayWeaponAnim(r->eMoveState, h, 0.0f, 0.2f);
        if (main != nullptr) main->step = REMOTE_ANIM_STEP;
    }
    if (r->eMoveState == REMOTE_STATE_JUMP) {
        if (HumanView* view = HR_ViewOf(h)) Human_PlaySoundAt("jump_1", h, &view->tPos);
    }
    r->eAppliedMoveState = r->eMoveState;
}

void HR_ApplyActionState(HumanRemote* r) {
    Human* h = &r->human;
    const int32_t action = r->eActionState;
    if (action == 0) {
        HumanAnim_ReleaseUpperBody(h, 0.4f);
        h->ePose = 2;
        return;
    }
    if (action == 8) {
        // The held weapon's kind 7 on the first-person controller, from its start at the weapons' speed 1.
        HumanView* view = HR_ViewOf(h);
        if (view != nullptr && view->controller != nullptr) {
            view->controller->step = REMOTE_ANIM_STEP;
            AnimController_SetPositionFraction(view->controller, 0.0f);
        }
    }
    const int32_t m = r->eMoveState;
    if (m >= 3 && m <= 10) {
        h->ePose = 0;
        h->isRunning = 1;
    } else if ((m >= 23 && m <= 35) || m == 68) {
        h->ePose = 1;
    } else if ((m >= 75 && m <= 82) || m == 90 || m == 91) {
        HumanAnim_ReleaseUpperBody(h, 0.0f);
        h->ePose = 2;
        return;
    } else {
        h->ePose = 0;
    }
    int32_t kind = 0;
    switch (action) {
    case 6: kind = 83; break;
    case 8: kind = 84; break;
    case 9: kind = 85; break;
    case 10: kind = 86; break;
    case 11: kind = 88; break;
    case 12: kind = 87; break;
    default: break;
    }
    HumanAnim_BlendWeaponAnim(kind, h, 0.0f, 0.2f);
}

// --- The per-tick update (also HumanUpdate's) ------------------------------------------------
void HR_GroundProbe(HumanRemote* r) {
    Human* h = &r->human;
    CubeWorld* world = h->bone.model.world != nullptr ? h->bone.model.world : Game_GetCurrentWorld();
    if (world == nullptr) return;
    const Vec3d& at = HR_PositionOf(h);
    const Vec3d start{at.x, at.y, at.z + REMOTE_GROUND_RAISE};
    GroundEvaluateRecord record{1, HR_TaskOf(r)};
    TraceResult hit{};
    double offset = -REMOTE_GROUND_REACH;
    World_TraceVertical(world, &hit, &start, 1, &offset, ObjMsg_GetGetNextZEvaluateEvent(), &record, 0xFFFFFFFFu);
    if (!hit.hit) {
        hit = TraceResult{};
        offset = REMOTE_GROUND_REACH;
        World_TraceVertical(world, &hit, &start, 1, &offset, ObjMsg_GetGetNextZEvaluateEvent(), &record, 0xFFFFFFFFu);
    }
    if (hit.hit && std::isfinite(hit.point.z)) {
        h->tShadowPos.z += (hit.point.z - h->tShadowPos.z) * 0.5;
    }
}

void HR_LadderFrame(HumanRemote* r) {
    Human* h = &r->human;
    AnimController* main = h->anim.pMainAnimController;
    QTask* ladder = r->nLadderIndex >= 0 ? Ladder_FromIndex(r->nLadderIndex) : nullptr;
    Vec3d rung{};
    const int32_t frames = main != nullptr ? AnimController_GetLength(main) : 0;
    if (r->eMoveState != REMOTE_STATE_LADDER || ladder == nullptr || frames <= 0 ||
        !Obj_GetMagicVertexWorld(&rung, ladder, 2)) {
        HR_StepController(main);
        return;
    }
    const double raw = (HR_PositionOf(h).z - rung.z) * double(frames) / REMOTE_LADDER_CYCLE;
    int64_t frame = std::isfinite(raw) && raw > 0.0 ? int64_t(raw > 4.0e18 ? 4.0e18 : raw) : 0;
    frame %= frames;
    const int64_t current = main->position;
    if (frame - current > frames / 2) {
        frame -= frames;
    } else if (current - frame > frames / 2) {
        frame += frames;
    }
    AnimController_SetPosition(main, int32_t(frame));
}

void HR_Water(HumanRemote* r) {
    Human* h = &r->human;
    float depth = 0.0f;
    int index = -1;
    if (Water_FindContaining(&HR_PositionOf(h), &depth, &index)) {
        h->waterBody = index;
        h->wadingDepth = depth;
        const bool onFoot = r->eMoveState >= 3 && r->eMoveState <= 10;
        Water_Disturb(&HR_PositionOf(h), index, onFoot ? 1 : 0);
    } else {
        h->waterBody = -1;
        h->wadingDepth = 0.0f;
    }
}

void HR_Update(HumanRemote* r) {
    Human* h = &r->human;
    HR_GroundProbe(r);
    Human_UpdateOrientation(h);
    Human_Die(h);
    HumanView* view = HR_ViewOf(h);
    if (view != nullptr) Human_GetEyePosition(h, &view->tPos);
    if (h->ePose == 2) {
        Human_TraceGround(h);
        Human_FollowGroundObject(h, 1, 1);
        Human_UpdateAttachments(h);
    }
    HR_LadderFrame(r);
    if (view != nullptr) HumanView_Update(view, h, 0);
    Human_NotifyObjects(h);
    HR_Water(r);
}

void HR_Finish(HumanRemote* r) {
    Human* h = &r->human;
    Human_UpdateAttachments(h);
    if (r->nRadioTicks > 0) r->nRadioTicks--;
    if (CubeWorld* world = Game_GetCurrentWorld()) {
        CameraSectorRecord record{};
        record.cameraPosition = &HR_PositionOf(h);
        CubeWorld_EventAtPoint(world, GetSector_Event, &record, &HR_PositionOf(h), 0xFFFFFFFFu);
        h->sector = record.sector;
    }
}

// --- Bone callbacks --------------------------------------------------------------------------
void HR_Bend(BoneDynCubeObj* object, BoneRecord* bone, int share) {
    HumanRemote* r = reinterpret_cast<HumanRemote*>(object);
    if (r->human.isDead || bone == nullptr) return;
    const float p = r->vAimPitch;
    HumanPlayer_BendBone(bone, p * (p >= 0.0f ? REMOTE_SHARE_UP[share] : REMOTE_SHARE_DOWN[share]));
}

// The first callback also moves the smoothed pitch toward the angle segment's
// pitch while aiming (kinds 0 and 83); the bone's animated rotation against
// its parent is bent as it is.
void HR_AimFirst(BoneDynCubeObj* object, BoneRecord* parent, BoneRecord* bone) {
    HumanRemote* r = reinterpret_cast<HumanRemote*>(object);
    Human* h = &r->human;
    if (h->isDead || bone == nullptr) return;
    const int32_t kind = h->anim.nMainAnimKind;
    float target = 0.0f;
    if (kind == 0 || kind == 83) {
        Vec3d angles, rates;
        HR_ReadSegment(&r->tAngleSpline, Timer_GetTime(), &angles, &rates);
        if (std::isfinite(angles.x)) target = float(angles.x);
    }
    r->vAimPitch += (target - r->vAimPitch) * 0.2f;
    HR_Bend(object, bone, 0);
}

void HR_AimSecond(BoneDynCubeObj* object, BoneRecord*, BoneRecord* bone) { HR_Bend(object, bone, 1); }
void HR_AimThird(BoneDynCubeObj* object, BoneRecord*, BoneRecord* bone) { HR_Bend(object, bone, 2); }

// --- Labels ----------------------------------------------------------------------------------
void HR_DrawLabels(HumanRemote* r) {
    NetworkClient* local = NetManager_GetLocalClient();
    if (local == nullptr) return;
    Human* viewer = reinterpret_cast<Human*>(QTaskRef_GetTask(local->human));
    const bool human = viewer != nullptr && Human_IsHuman(reinterpret_cast<QTask*>(viewer));
    HumanView* view = human ? HR_ViewOf(viewer) : nullptr;
    if (view == nullptr) return;
    const float viewFactor = std::isfinite(view->vFOV) && view->vFOV > 0.0f ? view->vFOV : 1.0f;
    float fx = 0.0f, fy = 0.0f, depth = 0.0f;
    const bool front = HumanRemote_LabelPoint(&HR_PositionOf(&r->human), &view->tPos, &view->tOrientation, viewFactor,
                                              &fx, &fy, &depth);
    NetworkClient* self = NetManager_FindClient(r->nClientId);
    const char* name = self != nullptr ? self->name : "";
    QTask* screen = StatusScreen_Get();
    const Vec3d& at = HR_PositionOf(&r->human);
    const double dx = at.x - view->tPos.x, dy = at.y - view->tPos.y, dz = at.z - view->tPos.z;
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (HumanRemote_ShowsNameLabel(r->human.Team == local->team, local->spectatedId == r->nClientId, front, distance,
                                   view->isZoomMode != 0, fx, fy)) {
        StatusScreen_PlaceLabel(name, screen, fx, fy, 1.0f, HR_LABEL_RGB, HR_LABEL_RGB, HR_LABEL_RGB);
    }
    if (r->nRadioTicks >= 1) {
        const float alpha = HumanRemote_RadioAlpha(r->nRadioTicks, r->nRadioTicksTotal);
        if (front && fx > 0.05f && fx < 0.95f && fy > 0.05f && fy < 0.95f) {
            StatusScreen_PlaceLabel("RADIO", screen, fx, 0.9f * fy, alpha, HR_LABEL_RGB, HR_LABEL_RGB, HR_LABEL_RGB);
        } else {
            char line[NETWORKCLIENT_NAME_BYTES + 8];
            std::snprintf(line, sizeof(line), "RADIO:%s", name);
            const float* m = view->tOrientation.m;
            const double right = m[0] * dx + m[3] * dy + m[6] * dz;
            StatusScreen_PlaceLabel(line, screen, right > 0.0 ? 0.9f : 0.1f, 0.5f, alpha, HR_LABEL_RGB, HR_LABEL_RGB,
                                    HR_LABEL_RGB);
        }
    }
}

// --- Handlers --------------------------------------------------------------------------------
/*
HumanRemote_CreateHandler: the Human's creation, then the pose and state
fields at their "none" values, the player's id from the creation data, the
body filed in the world, a fresh damage record with the multiplayer body
part multipliers, the player's animation-kind table and the knife.
*/
void HumanRemote_CreateHandler(QTask* task, void* data) {
    HumanRemote* r = HR_AsRemote(task);
    std::memset(reinterpret_cast<uint8_t*>(r) + sizeof(Human), 0, sizeof(HumanRemote) - sizeof(Human));
    TaskType_CallBaseHandler(HumanRemote_Type, QTASK_EVENT_CREATE, task, data);
    Human* h = &r->human;
    r->nLastPoseTime = -1;
    r->nLadderIndex = -1;
    r->nLastMoveTime = Timer_GetTime();
    r->nClientId = data != nullptr ? *static_cast<const int32_t*>(data) : -1;
    if (h->bone.model.world != nullptr && !DynCubeObj_IsFiled(&h->bone.model.base)) {
        CubeWorld_Insert(&h->bone.model.base, &HR_PositionOf(h), h->bone.model.world, Human_GetFilingRadius(h));
    }
    h->damage.maxDamage = 1.0f;
    h->damage.hitTable = HumanPlayer_GetMultiplayerHitTable();
    HumanHit_Reset(&h->damage);
    h->damage.lastHitBodyPart = -1;
    h->pAnimKindTable = HumanPlayer_GetAnimKindTable();
    // On a client the held weapon object of a remote player is marked as
    // firing at 100 m: its effects are those of a shot seen from afar.
    if (!NetManager_IsServer()) {
        WeaponHandler_MarkHeldWeapon(h->pWeaponHandler, HR_HELD_FIRE_BIT, HR_HELD_CLIENT_DISTANCE);
    }
    if (h->pWeaponHandler != nullptr) WeaponHandler_GiveWeapon(h->pWeaponHandler, "WEAPON_ID_KNIFE", 1);
    HR_RestSegments(r, HR_PositionOf(h), 0.0, Timer_GetTime());
}

void HumanRemote_RunHandler(QTask* task, void*) { RunDelayed_Queue(task); }

/*
HumanRemote_RunDelayedHandler: the Human's run, then the move to the
position segment's place (held when a wall lies between it and the last
reported place), the view's animation, the states' animations and the
per-tick update.
*/
void HumanRemote_RunDelayedHandler(QTask* task, void* data) {
    HumanRemote* r = HR_AsRemote(task);
    Human* h = &r->human;
    // The Human's run deletes a human without a model (or marked for
    // deletion): nothing of it may be touched after that.
    const bool leaving = h->isDelete || h->bone.model.model == nullptr;
    TaskType_CallBaseHandler(HumanRemote_Type, QTASK_EVENT_RUN, task, data);
    if (leaving) return;
    const uint32_t now = Timer_GetTime();
    Vec3d place, speed;
    HR_ReadSegment(&r->tPosSpline, now, &place, &speed);
    if (HR_Finite(place) && !HR_WayBlocked(r, place)) {
        HR_Refile(h, place);
        Vec3d angles, rates;
        HR_ReadSegment(&r->tAngleSpline, now, &angles, &rates);
        if (HumanView* view = HR_ViewOf(h); view != nullptr && std::isfinite(angles.x)) {
            view->vIdealViewAlpha = float(angles.x);
        }
        if (std::isfinite(angles.z)) h->vIdealGamma = float(angles.z);
    }
    if (HumanView* view = HR_ViewOf(h)) HR_StepController(view->controller);
    HR_ApplyMoveState(r);
    const WeaponHandler* handler = h->pWeaponHandler;
    const bool refire =
        r->eActionState == 6 && h->anim.isUpperBodyAnim && handler != nullptr && handler->firingState != 0;
    if (r->eActionState != r->eAppliedActionState || refire) {
        HR_ApplyActionState(r);
        r->eAppliedActionState = r->eActionState;
    }
    HR_Update(r);
    HR_Finish(r);
}

// HumanUpdate: the channels of this step (unless locked), then the per-tick update.
void HumanRemote_HumanUpdateHandler(QTask* task, void* data) {
    HumanRemote* r = HR_AsRemote(task);
    Human* h = &r->human;
    const HumanUpdateData* update = static_cast<const HumanUpdateData*>(data);
    if (!h->isLockChannel) {
        std::memcpy(h->avLastChannel, h->avChannel, sizeof(h->avChannel));
        for (int i = 0; i < HUMAN_CHANNELS; i++) {
            const float v = update != nullptr && update->channels != nullptr ? update->channels[i] : 0.0f;
            h->avChannel[i] = std::isfinite(v) ? v : 0.0f;
        }
    }
    HR_Update(r);
}

// A remote player who is not in play is invisible: neither body nor labels.
void HumanRemote_EnterHandler(QTask* task, void* data) {
    HumanRemote* r = HR_AsRemote(task);
    if (!r->isInPlay) return;
    HR_DrawLabels(r);
    TaskType_CallBaseHandler(HumanRemote_Type, QTASK_EVENT_ENTER, task, data);
}

void HumanRemote_UpdateInternalDataHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(HumanRemote_Type, Param_GetUpdateInternalDataEvent(), task, data);
    HumanRemote* r = HR_AsRemote(task);
    Human* h = &r->human;
    // Until its first pose the human stands still where it was placed.
    if (r->nLastPoseTime == -1) HR_RestSegments(r, HR_PositionOf(h), 0.0, Timer_GetTime());
    // The held weapon object carries the remote mark and a 50 m distance.
    WeaponHandler_MarkHeldWeapon(h->pWeaponHandler, HR_HELD_REMOTE_BIT, HR_HELD_REMOTE_DISTANCE);
    if (h->bone.model.model == nullptr) return;
    const struct {
        int32_t bone;
        BoneCallback callback;
    } spine[3] = {{h->anim.nShouldersBone, HR_AimFirst}, {h->anim.nUpperBodyBone, HR_AimSecond},
                  {h->anim.nLowerBodyBone, HR_AimThird}};
    for (const auto& s : spine) {
        if (s.bone >= 0) BoneObj_SetBoneCallback(s.bone, &h->bone, s.callback);
    }
}

void HumanRemote_DynRemoveHandler(QTask* task, void* data) {
    Human* h = &HR_AsRemote(task)->human;
    if (!h->isInWorld) return;
    h->isInWorld = 0;
    TaskType_CallBaseHandler(HumanRemote_Type, DynCubeObjRemove_Event, task, data);
}

// Remote humans are not blinded: the player's own machine judges that.
void HumanRemote_FlashBangHandler(QTask*, void*) {}

void HumanRemote_DeleteHandler(QTask* task, void* data) {
    Human* h = &HR_AsRemote(task)->human;
    if (h->bone.model.world != nullptr && DynCubeObj_IsFiled(&h->bone.model.base)) {
        CubeWorld_Remove(h->bone.model.world, &h->bone.model.base);
    }
    TaskType_CallBaseHandler(HumanRemote_Type, QTASK_EVENT_DELETE, task, data);
}

/*
HumanRemote_DrawComputerObjectHandler: on the map computer a teammate in
play (anyone in single player) shows where it stands and looks.
*/
void HumanRemote_DrawComputerObjectHandler(QTask* task, void* data) {
    HumanRemote* r = HR_AsRemote(task);
    ComputerObjectDrawInfo* info = static_cast<ComputerObjectDrawInfo*>(data);
    if (info == nullptr) return;
    if (Game_GetMode() == 1 && (!r->isInPlay || r->human.Team != NetManager_GetLocalTeam())) return;
    ComputerObject_DrawCameraCone(info, HR_PositionOf(&r->human), r->human.bone.model.orientation,
                                  r->human.bone.boundingRadius, MARKER_DIAMOND, MARKER_COLOR_GREEN);
}

// --- Hits (server) ---------------------------------------------------------------------------
bool HR_JudgesHits(Human* h) { return NetManager_IsServer() && h->isInWorld && !h->isDead; }

void HR_SendDamage(const NetDamageMessage& m, int32_t victim, int32_t shooter) {
    uint8_t bytes[NETMSG_DAMG_BYTES];
    NetDamage_Write(&m, bytes);
    if (victim >= 0) NetManager_SendMessage(bytes, NETMSG_DAMG_BYTES, 0, victim, NETMESSAGE_GUARANTEED);
    if (shooter >= 0 && shooter != victim) {
        NetManager_SendMessage(bytes, NETMSG_DAMG_BYTES, 0, shooter, NETMESSAGE_GUARANTEED);
    }
}

void HR_SendKillIfDead(HumanRemote* r, int32_t killer, int32_t part, int32_t cause, int32_t weaponId) {
    Human* h = &r->human;
    if (!(h->damage.damage >= h->damage.maxDamage)) return;
    PC_DebugPrintf("HumanRemote.WeaponHitHandler: Setting up kill message on client %d\n", r->nClientId);
    NetKillMessage kill{};
    kill.netTime = NetManager_GetNetTime();
    kill.killer = killer;
    kill.victim = r->nClientId;
    kill.bodyPart = part;
    kill.cause = cause;
    kill.weaponId = weaponId;
    const NetworkClient* victim = NetManager_FindClient(r->nClientId);
    kill.spawnKill = victim != nullptr && victim->spawnProtection > 0 && Human_IsInOwnSpawnArea(h) ? 1 : 0;
    uint8_t bytes[NETMSG_KILL_BYTES];
    NetKill_Write(&kill, bytes);
    NetManager_SendMessage(bytes, NETMSG_KILL_BYTES, 0, 0, NETMESSAGE_GUARANTEED);
}

/*
HumanRemote_WeaponHitHandler: a shot or a blade on another player's human,
judged here on the server: a teammate's hit without team damage counts for
nothing; otherwise the part hit takes the damage times its multiplier, the
victim and the shooter hear of it (DAMG) and a death goes to the server's
own kill handling (KILL to id 0).
*/
void HumanRemote_WeaponHitHandler(QTask* task, void* data) {
    HumanRemote* r = HR_AsRemote(task);
    Human* h = &r->human;
    const WeaponHitInfo* hit = static_cast<const WeaponHitInfo*>(data);
    if (!HR_JudgesHits(h) || hit == nullptr || hit->trace == nullptr || !std::isfinite(hit->damage)) return;
    const NetworkConfig* config = NetworkConfig_Get();
    const int32_t shooter = Human_IsHuman(hit->shooter) ? HR_ClientIdOf(hit->shooter) : -1;
    if (shooter >= 0 && hit->shooter != task && Human_GetTeam(reinterpret_cast<Human*>(hit->shooter)) == h->Team &&
        (config == nullptr || config->teamDamage == 0)) {
        return;
    }
    Vec3 direction = hit->direction;
    int32_t part = Human_GetHitZone(task, &direction, hit->trace);
    if (part < 0 || part >= HUMANBODYPART_COUNT) part = HUMANREMOTE_PART_CHEST;
    Human_AddBodyPartDamage(h, part, hit->damage);
    Human_Die(h);
    const bool blade = hit->weapon != nullptr && hit->weapon->category == WEAPONCATEGORY_KNIFE;
    NetDamageMessage m{};
    m.netTime = NetManager_GetNetTime();
    m.damage = hit->damage;
    m.bodyPart = part;
    m.cause = blade ? HUMANREMOTE_CAUSE_CLOSE_COMBAT : HUMANREMOTE_CAUSE_SHOT;
    m.victim = r->nClientId;
    m.shooter = shooter;
    m.point = hit->trace->point;
    m.direction = hit->direction;
    m.weaponId = hit->weapon != nullptr ? hit->weapon->id : -1;
    HR_SendDamage(m, r->nClientId, shooter);
    HR_SendKillIfDead(r, shooter, part, m.cause, m.weaponId);
}

/*
HumanRemote_ExplosionHitHandler: a blast's damage at the human on the
chest, judged on the server and reported to the victim; a mine's or a
mine field's blast names its own cause.
*/
void HumanRemote_ExplosionHitHandler(QTask* task, void* data) {
    HumanRemote* r = HR_AsRemote(task);
    Human* h = &r->human;
    const ExplosionHitInfo* blast = static_cast<const ExplosionHitInfo*>(data);
    if (!HR_JudgesHits(h) || blast == nullptr || blast->record.centre == nullptr) return;
    h->damage.lastHitBodyPart = HUMANREMOTE_PART_CHEST;
    const float radius = Human_GetFilingRadius(h) / 3.0f;
    const float damage = Explosion_DamageAtPoint(&blast->record, &HR_PositionOf(h), task, radius);
    if (damage == 0.0f || !std::isfinite(damage)) return;
    Human_AddBodyPartDamage(h, HUMANREMOTE_PART_CHEST, damage);
    Human_Die(h);
    const int32_t killer = Human_IsHuman(blast->owner) ? HR_ClientIdOf(blast->owner) : -1;
    NetDamageMessage m{};
    m.netTime = NetManager_GetNetTime();
    m.damage = damage;
    m.bodyPart = HUMANREMOTE_PART_CHEST;
    m.cause = HumanRemote_ExplosionCause(blast->owner);
    m.victim = r->nClientId;
    m.shooter = killer;
    m.weaponId = -1;
    HR_SendDamage(m, r->nClientId, -1);
    HR_SendKillIfDead(r, killer, HUMANREMOTE_PART_CHEST, m.cause,
                   killer >= 0 ? HR_HeldWeaponId(NetManager_GetClientHuman(killer)) : -1);
}

}  // namespace

// --- Registration ----------------------------------------------------------------------------
void HumanRemote_Register() {
    HumanRemote_Type = TaskType_Create(0, int32_t(sizeof(HumanRemote)), "HumanRemote", Human_GetTypeID());
    const uint16_t type = HumanRemote_Type;
    TaskType_SetFlags(type, 1);
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, HumanRemote_CreateHandler);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, HumanRemote_RunHandler);
    TaskType_SetHandlerNoArg(type, RunDelayed_Event, HumanRemote_RunDelayedHandler);
    TaskType_SetHandler(type, Human_GetUpdateEvent(), HumanRemote_HumanUpdateHandler);
    TaskType_SetHandler(type, QTASK_EVENT_ENTER, HumanRemote_EnterHandler);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), HumanRemote_UpdateInternalDataHandler);
    TaskType_SetHandler(type, DynCubeObjRemove_Event, HumanRemote_DynRemoveHandler);
    TaskType_SetHandler(type, ObjMsg_GetWeaponHitEvent(), HumanRemote_WeaponHitHandler);
    TaskType_SetHandler(type, ObjMsg_GetExplosionHitEvent(), HumanRemote_ExplosionHitHandler);
    if (FlashBang_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(type, FlashBang_Event, HumanRemote_FlashBangHandler);
    if (DrawComputerObject_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, DrawComputerObject_Event, HumanRemote_DrawComputerObjectHandler);
    }
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, HumanRemote_DeleteHandler);
}

void HumanRemote_DeleteType() { TaskType_DeleteAndClear(&HumanRemote_Type); }

HumanRemote* HumanRemote_FromTask(QTask* task) {
    if (task == nullptr || HumanRemote_Type >= QTASK_MAX_TYPES || !TaskType_IsA(task->type, HumanRemote_Type)) {
        return nullptr;
    }
    return HR_AsRemote(task);
}

// --- What the connected player calls ---------------------------------------------------------
QTask* HumanRemote_New(QTask* parent, const Vec3d* position, float heading, const char* model, int32_t team,
                       void* creationData) {
    if (parent == nullptr || HumanRemote_Type >= QTASK_MAX_TYPES) return nullptr;
    QTask* task = Task_Create(HumanRemote_Type, parent, creationData);
    if (task == nullptr) return nullptr;
    HumanRemote* r = HR_AsRemote(task);
    Human* h = &r->human;
    h->Position = *position;
    h->Gamma = heading;
    h->Team = team;
    std::snprintf(h->Model, sizeof(h->Model), "%s", model != nullptr ? model : "");
    Task_BroadcastEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    HR_RestSegments(r, *position, 0.0, Timer_GetTime());
    return task;
}

/*
HumanRemote_ApplyPose: one pose update. The segment duration is the
expected interval, shortened by the "smooth" setting; the target is where
the player will be at its end, pushed on by the pose's age (a pose from
the future counts as age 0, logged when more than 99 ms ahead); the yaw
target is taken the short way round from the current angle.
*/
void HumanRemote_ApplyPose(QTask* remote, const NetworkClientPose* pose, int32_t intervalMs, int32_t poseTime) {
    HumanRemote* r = HumanRemote_FromTask(remote);
    if (r == nullptr || pose == nullptr) return;
    const NetworkConfig* config = NetworkConfig_Get();
    const int32_t interval =
        HumanRemote_SmoothInterval(intervalMs, config != nullptr ? config->smoothPercent : 100);
    int32_t age = int32_t(uint32_t(NetManager_GetNetTime()) - uint32_t(poseTime));
    if (age < HUMANREMOTE_FUTURE_LOG_MS) NetManager_Log("nNetTime == %d\n", age);
    if (age < 0) age = 0;
    const uint32_t now = Timer_GetTime();
    Vec3d current, currentRate;
    HR_ReadSegment(&r->tAngleSpline, now, &current, &currentRate);

    // Drop what cannot be a place or a speed: a broken value must not spread into the segments.
    const Vec3d position = pose->position;
    const Vec3 v = pose->velocity;
    if (!HR_Finite(position) || !std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) ||
        !std::isfinite(pose->pitch) || !std::isfinite(pose->heading) || !std::isfinite(pose->pitchRate) ||
        !std::isfinite(pose->headingRate)) {
        return;
    }
    r->tLastPos = position;
    const double speed = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    if (r->nLastPoseTime == -1 || speed > 0.1 || std::fabs(pose->pitchRate) > 0.01f ||
        std::fabs(pose->headingRate) > 0.01f) {
        r->nLastMoveTime = now;
    }
    const double ahead = double(interval) + double(age);
    const Vec3d perMs{double(v.x) * 0.001, double(v.y) * 0.001, double(v.z) * 0.001};
    const Vec3d target{position.x + perMs.x * ahead, position.y + perMs.y * ahead, position.z + perMs.z * ahead};
    Spline_SetTarget(&r->tPosSpline, HumanRemote_ReadType(), now, &target, &perMs, interval);

    r->tLastAngles = Vec3d{double(pose->pitch), 0.0, double(pose->heading) + HR_kPi};
    auto clampRate = [](double rate) { return rate > HR_kPi ? HR_kPi : rate < -HR_kPi ? -HR_kPi : rate; };
    const Vec3d rates{clampRate(double(pose->pitchRate) * 0.001), 0.0, clampRate(double(pose->headingRate) * 0.001)};
    double pitch = double(pose->pitch) + double(age) * rates.x;
    pitch = std::clamp(pitch, -HUMANREMOTE_MAX_PITCH, HUMANREMOTE_MAX_PITCH);
    const double yaw = HumanRemote_NearestTurn(double(pose->heading) + HR_kPi + double(age) * rates.z,
                                               std::isfinite(current.z) ? current.z : 0.0);
    const Vec3d angles{pitch, 0.0, yaw};
    Spline_SetTarget(&r->tAngleSpline, HumanRemote_ReadType(), now, &angles, &rates, interval);

    // A state byte is an index into the player's animation-kind table: one
    // beyond it names no animation and counts as none, as 255 does.
    r->eMoveState = pose->moveState < HUMANPLAYER_STATE_COUNT ? pose->moveState : -1;
    r->eActionState = pose->actionState < HUMANPLAYER_STATE_COUNT ? pose->actionState : -1;
    r->nLastPoseTime = poseTime;
    r->isInPlay = pose->inPlay;
}

/*
HumanRemote_BuildPose: the pose relayed to the other players, sampled at
the end of both segments: the extrapolated place unless a wall lies
between it and the last reported one (then where the human stands), the
yaw brought into -pi..pi.
*/
void HumanRemote_BuildPose(QTask* remote, uint8_t entry[NETWORKCLIENT_POSE_ENTRY_BYTES]) {
    HumanRemote* r = HumanRemote_FromTask(remote);
    if (r == nullptr || entry == nullptr) return;
    const uint32_t now = Timer_GetTime();
    Vec3d place, speed;
    Spline_EvalByReadType(&r->tPosSpline, now, SPLINE_READ_AFTER_END, &place, &speed);
    if (!HR_Finite(place) || HR_WayBlocked(r, place)) place = HR_PositionOf(&r->human);
    HumanPlayerNetPose pose{};
    const Vec3d metres{place.x / 4096.0, place.y / 4096.0, place.z / 4096.0};
    NetManager_PackPosition(&metres, pose.position);
    Vec3d angles, rates;
    Spline_EvalByReadType(&r->tAngleSpline, now, SPLINE_READ_AFTER_END, &angles, &rates);
    double yaw = std::isfinite(angles.z) ? std::fmod(angles.z, HR_kTwoPi) : HR_kPi;
    if (yaw < 0.0) yaw += HR_kTwoPi;
    const Vec3 velocity{float(speed.x * 1000.0), float(speed.y * 1000.0), float(speed.z * 1000.0)};
    const float pitch = std::isfinite(angles.x) ? float(angles.x) : 0.0f;
    const float heading = float(yaw - HR_kPi);
    const float pitchRate = float(rates.x * 1000.0), headingRate = float(rates.z * 1000.0);
    NetworkClient_CountPoseErrors(r->tPoseStats, &velocity, pitch, pitchRate, heading, headingRate);
    NetworkClient_PackPose(&pose, &velocity, pitch, pitchRate, heading, headingRate);
    pose.mainAnimKind = uint8_t(r->eMoveState & 0xFF);
    pose.upperBody = uint8_t(r->eActionState & 0xFF);
    pose.isDisplayPlayer = r->isInPlay;
    uint8_t bytes[HUMANPLAYER_NETPOSE_SIZE];
    HumanPlayerNetPose_Write(&pose, bytes, sizeof(bytes));
    std::memcpy(entry + 1, bytes + 1, size_t(NETWORKCLIENT_POSE_ENTRY_BYTES) - 1);
}

// A spawn: the human stands at the spawn point, both segments at rest there.
void HumanRemote_RestartAt(QTask* remote, const Vec3d* position, float heading) {
    HumanRemote* r = HumanRemote_FromTask(remote);
    if (r == nullptr || position == nullptr || !HR_Finite(*position) || !std::isfinite(heading)) return;
    Human* h = &r->human;
    HR_Refile(h, *position);
    h->Gamma = heading;
    h->vIdealGamma = heading;
    r->tLastPos = *position;
    r->tLastAngles = Vec3d{0.0, 0.0, double(heading)};
    HR_RestSegments(r, *position, double(heading), Timer_GetTime());
}

void HumanRemote_SetActivationValue(QTask* remote, int32_t value) {
    if (HumanRemote* r = HumanRemote_FromTask(remote)) r->nActivationValue = value;
}

void HumanRemote_SetLadderIndex(QTask* remote, int32_t index) {
    if (HumanRemote* r = HumanRemote_FromTask(remote)) r->nLadderIndex = index;
}

void HumanRemote_StartRadio(QTask* remote) {
    if (HumanRemote* r = HumanRemote_FromTask(remote)) {
        r->nRadioTicks = HUMANREMOTE_RADIO_TICKS;
        r->nRadioTicksTotal = HUMANREMOTE_RADIO_TICKS;
    }
}

/*
HumanRemote_CollideWithTerrain: between two steps the position segment is
read at the frame's time, so that a remote player the camera follows moves
on smoothly; the same wall test as the step's keeps it from passing through
what stands between there and the last reported place. Its turn, animations
and states wait for the step.
*/
int HumanRemote_CollideWithTerrain(QTask* remote) {
    HumanRemote* r = HumanRemote_FromTask(remote);
    if (r == nullptr || r->human.bone.model.model == nullptr) return 0;
    Vec3d place, speed;
    HR_ReadSegment(&r->tPosSpline, Timer_GetTime(), &place, &speed);
    if (!HR_Finite(place) || HR_WayBlocked(r, place)) return 0;
    HR_Refile(&r->human, place);
    return 1;
}

int HumanRemote_IsInPlay(QTask* remote) {
    const HumanRemote* r = HumanRemote_FromTask(remote);
    return r != nullptr && r->isInPlay ? 1 : 0;
}

bool HumanRemote_IsIdle(float seconds, QTask* remote) {
    HumanRemote* r = HumanRemote_FromTask(remote);
    if (r == nullptr || r->human.isDead || !r->human.isInWorld || !std::isfinite(seconds)) return false;
    const double limit = double(seconds) * 1000.0;
    return double(int32_t(Timer_GetTime() - r->nLastMoveTime)) > limit;
}

int HumanRemote_EvaluatePose(QTask* remote, int32_t netTime, Vec3d* position, Vec3* angles) {
    HumanRemote* r = HumanRemote_FromTask(remote);
    if (r == nullptr) return 0;
    const uint32_t at = Timer_GetTime() + uint32_t(netTime - NetManager_GetNetTime());
    Vec3d place, speed, a, rates;
    HR_ReadSegment(&r->tPosSpline, at, &place, &speed);
    HR_ReadSegment(&r->tAngleSpline, at, &a, &rates);
    if (!HR_Finite(place) || !HR_Finite(a)) return 0;
    if (position != nullptr) *position = place;
    if (angles != nullptr) *angles = Vec3{float(a.x), 0.0f, float(a.z)};
    return 1;
}

// --- Pieces of the algorithm -----------------------------------------------------------------
int32_t HumanRemote_SmoothInterval(int32_t intervalMs, int32_t smoothPercent) {
    if (smoothPercent >= 100) return intervalMs;
    if (smoothPercent <= 0) return 1;
    const float scaled = float(smoothPercent) * float(intervalMs) * -0.01f;
    const int64_t shortened = 1 - int64_t(scaled);
    return shortened < intervalMs ? int32_t(shortened) : intervalMs;
}

double HumanRemote_NearestTurn(double yaw, double reference) {
    if (!std::isfinite(yaw) || !std::isfinite(reference)) return std::isfinite(reference) ? reference : 0.0;
    // remainder() gives the offset within -pi..pi in one step, however many turns apart.
    return reference + std::remainder(yaw - reference, HR_kTwoPi);
}

double HumanRemote_PoseHeight(int32_t ePose) {
    switch (ePose) {
    case 0: return HUMANREMOTE_HEIGHT_STANDING;
    case 1: return HUMANREMOTE_HEIGHT_CROUCHING;
    case 2: return HUMANREMOTE_HEIGHT_LYING;
    default: PC_Fatal("Illegal pose");
    }
    return 0.0;
}

float HumanRemote_RadioAlpha(int32_t ticks, int32_t total) {
    if (ticks <= 0 || total <= 0) return 0.0f;
    return StatusScreen_GetFadeFactor(float(ticks), float(total));
}

int32_t HumanRemote_ReadType() { return App_IsDedicated() ? SPLINE_READ_AFTER_END : SPLINE_READ_BY_TIME; }

int32_t HumanRemote_ExplosionCause(const QTask* source) {
    if (source != nullptr && Mine_Type < QTASK_MAX_TYPES && TaskType_IsA(source->type, Mine_Type)) {
        return HUMANREMOTE_CAUSE_MINE;
    }
    if (source != nullptr && MineField_Type < QTASK_MAX_TYPES && TaskType_IsA(source->type, MineField_Type)) {
        return HUMANREMOTE_CAUSE_MINEFIELD;
    }
    return HUMANREMOTE_CAUSE_EXPLOSION;
}

bool HumanRemote_ShowsNameLabel(bool teammate, bool spectated, bool front, double distance, bool zoomed, float fx,
                                float fy) {
    return teammate && !spectated && front && (distance < REMOTE_LABEL_RANGE || zoomed) && fx > 0.0f && fx < 1.0f &&
           fy > 0.0f && fy < 1.0f;
}

bool HumanRemote_LabelPoint(const Vec3d* humanPosition, const Vec3d* camera, const Matrix33* frame, float viewFactor,
                            float* fx, float* fy, float* depth) {
    const float* m = frame->m;
    auto project = [&](double height, double* x, double* y, double* z) {
        const double dx = humanPosition->x - camera->x, dy = humanPosition->y - camera->y;
        const double dz = humanPosition->z + height - camera->z;
        *x = m[0] * dx + m[3] * dy + m[6] * dz;
        *y = m[1] * dx + m[4] * dy + m[7] * dz;
        *z = m[2] * dx + m[5] * dy + m[8] * dz;
    };
    double right, forward, up;
    project(REMOTE_LABEL_HEIGHT, &right, &forward, &up);
    double r1, f1, u1;
    project(REMOTE_LABEL_DEPTH_HEIGHT, &r1, &f1, &u1);
    *depth = float(f1);
    if (!(forward > 0.0) || !(viewFactor > 0.0f)) {
        *fx = *fy = -1.0f;
        return false;
    }
    *fx = float(0.5 + 0.5 * right / (forward * viewFactor));
    *fy = float(0.5 - 0.5 * up / (forward * viewFactor * REMOTE_SCREEN_ASPECT));
    return std::isfinite(*fx) && std::isfinite(*fy);
}
