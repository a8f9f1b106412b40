// Humans: the local player's step. HumanUpdate delivers the channels and
// runs the update (both state machines, water, movement, view, weapon);
// Run queues the player for RunDelayed, which runs after every other task of
// the step (speed and visibility, saves, debug keys, health, breathing and
// equipment sounds, the action menu, the sector) and ends with the Human run.
// The spine callbacks bend the body with the view's pitch.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "app/flow.h"
#include "core/flowclock.h"
#include "core/mathlib.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/rundelayed.h"
#include "environment/water.h"
#include "game/computer.h"
#include "game/gamestate.h"
#include "game/statusmessage.h"
#include "game/game.h"
#include "menus/actionmenu.h"
#include "game/savegame.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/humanmove.h"
#include "humans/humanplayer_update.h"
#include "humans/humanquery.h"
#include "humans/humanview.h"
#include "humans/playerstates.h"
#include "humans/playerweapon.h"
#include "humans/playeractivation.h"
#include "humans/humanprobe.h"
#include "humans/humanplayerinput.h"
#include "humans/humanplayernet.h"
#include "weapons/zoomoverlay.h"
#include "menus/config.h"
#include "sound/sounddef.h"
#include "vehicles/vehicle.h"
#include "vehicles/carblocks.h"
#include "vehicles/car.h"
#include "vehicles/vehicleparts.h"
#include "vehicles/carai.h"
#include "vehicles/genericphysicsobj.h"
#include "vehicles/train.h"
#include "vehicles/plane.h"
#include "vehicles/planeparts.h"
#include "vehicles/heli.h"
#include "vehicles/heliparts.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/boneobj.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

namespace {

// The dead swimmer's tolerance in world units.
constexpr float HPWATER_FLOAT_TOLERANCE = 4.096f;

// Object slopes steeper than 50 degrees cannot be walked.
constexpr float HPSLOPE_MIN_NORMAL_Z = 0.64279f;

HumanPlayer* AsPlayer(QTask* task) { return reinterpret_cast<HumanPlayer*>(task); }
QTask* TaskOf(HumanPlayer* p) { return &p->human.bone.model.base.obj.task; }
Vec3d& PositionOf(HumanPlayer* p) { return p->human.bone.model.base.obj.position; }
HumanView* ViewOf(HumanPlayer* p) { return reinterpret_cast<HumanView*>(p->human.pHumanView); }


bool HumanPlayer_InRange(int32_t state, int32_t first, int32_t last) { return state >= first && state <= last; }

// The body's orientation columns: x side, y forward, z up.
Vec3 HumanPlayer_Column(const Matrix33& m, int c) { return Vec3{m.m[c], m.m[3 + c], m.m[6 + c]}; }
float HumanPlayer_Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Starts a sound under the human view and keeps a reference to it.
QTaskRef* HumanPlayer_StartSound(HumanPlayer* p, const char* name) {
    QTask* parent = p->human.pHumanView != nullptr ? p->human.pHumanView : TaskOf(p);
    QTask* sound = SoundDef_CreateInstance(name, parent);
    return sound != nullptr ? Task_NewRef(sound) : nullptr;
}

// The smoothed pitch of the upper spine; one player is live at a time.
float humanplayer_spinePitch = 0.0f;

}  // namespace

// --- Input delivery --------------------------------------------------------------------
/*
HumanPlayer_HumanUpdateHandler: the data points to a pointer to the step's
63 channels. A locked human keeps both channel vectors (nothing becomes
newly pressed). A channel that is not a finite number reads 0, whichever
driver sent it: a NaN would otherwise spread through steering into the
position.
*/
void HumanPlayer_HumanUpdateHandler(QTask* task, void* data) {
    HumanPlayer* p = AsPlayer(task);
    Human* h = &p->human;
    const float* channels = data != nullptr ? *static_cast<const float* const*>(data) : nullptr;
    if (!h->isLockChannel) {
        std::memcpy(h->avLastChannel, h->avChannel, sizeof(h->avChannel));
        // The vector is cleaned in a local copy: whole-array copies in and
        // out instead of a checked access through a pointer per channel.
        float v[HUMAN_CHANNELS] = {};
        static_assert(sizeof(v) == sizeof(h->avChannel), "one value a channel");
        if (channels != nullptr) std::memcpy(v, channels, sizeof(v));
        for (float& c : v) {
            // c - c is 0 for a finite number and NaN for an infinity or a NaN.
            c = c - c == 0.0f ? c : 0.0f;
        }
        std::memcpy(h->avChannel, v, sizeof(v));
    }
    HumanPlayer_Update(p);
}

// --- The update ----------------------------------------------------------------------------
/*
HumanPlayer_LimitLyingView: a lying player cannot look through the ground
0.5 m ahead, nor up through a surface above it; the pitch is held at the
angle of what the vertical trace there finds.
*/
void HumanPlayer_LimitLyingView(HumanPlayer* p) {
    Human* h = &p->human;
    HumanView* view = ViewOf(p);
    CubeWorld* world = Game_GetCurrentWorld();
    if (h->ePose != 2 || view == nullptr || world == nullptr) return;
    Vec3 u = HumanPlayer_Column(h->bone.model.orientation, 1);
    const float ul = std::sqrt(HumanPlayer_Dot(u, u));
    if (!(ul > 0.0f)) return;
    u = Vec3{u.x / ul, u.y / ul, u.z / ul};
    Vec3d eye = PositionOf(p);
    Human_GetEyePosition(h, &eye);
    const Vec3d ahead{eye.x + 2048.0 * u.x, eye.y + 2048.0 * u.y, eye.z + 2048.0 * u.z};
    const Vec3d starts[2] = {ahead, ahead};
    const double offsets[2] = {-4096.0, 4096.0};
    TraceResult results[2] = {};
    GroundEvaluateRecord record{1, TaskOf(p)};
    World_TraceVertical2(world, results, starts, 2, offsets, ObjMsg_GetGetNextZEvaluateEvent(), &record,
                         0xFFFFFFFFu);
    // The angle between the forward axis and the way from the eye to a hit point.
    auto angleTo = [&](const TraceResult& r) {
        Vec3 d{float(r.point.x - eye.x), float(r.point.y - eye.y), float(r.point.z - eye.z)};
        const float l = std::sqrt(HumanPlayer_Dot(d, d));
        const float c = l > 0.0f ? HumanPlayer_Dot(u, d) / l : 1.0f;
        return std::acos(c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c);
    };
    auto settle = [&]() {
        view->vOffsetViewAlpha = 0.0f;
        view->vViewAlpha = view->vIdealViewAlpha;
        HumanView_UpdateAngles(view, h);
    };
    const TraceResult& down = results[0];
    if (down.hit && down.normal.z > 0.0f) {
        const float a = -angleTo(down);
        if (a >= view->vIdealViewAlpha) {
            view->vIdealViewAlpha = a;
            if (h->avChannel[HPCHANNEL_PITCH] < 0.0f) h->avChannel[HPCHANNEL_PITCH] = 0.0f;
            settle();
        }
    }
    const TraceResult& up = results[1];
    if (up.hit) {
        const float b = angleTo(up);
        if (up.normal.z < 0.0f && view->vIdealViewAlpha >= b) {
            view->vIdealViewAlpha = b;
            if (h->avChannel[HPCHANNEL_PITCH] > 0.0f) h->avChannel[HPCHANNEL_PITCH] = 0.0f;
            settle();
        } else if (up.normal.z > 0.0f && view->vIdealViewAlpha < b) {
            view->vIdealViewAlpha = b;
            if (h->avChannel[HPCHANNEL_PITCH] < 0.0f) h->avChannel[HPCHANNEL_PITCH] = 0.0f;
            settle();
        }
    }
}

// Each damage flash fades over 45 steps.
void HumanPlayer_DecayDamageFlash(HumanPlayer* p) {
    for (float* flash : {&p->avDamageFlash0, &p->avDamageFlash1, &p->avDamageFlash2, &p->avDamageFlash3}) {
        if (*flash != 0.0f) {
            *flash -= 0.022222223f;
            if (*flash < 0.0f) *flash = 0.0f;
        }
    }
}

// A flash grenade's white-out fades fast above 1, then slowly.
void HumanPlayer_DecayFlashBang(HumanPlayer* p) {
    if (p->vFlashBangFlash != 0.0f) {
        p->vFlashBangFlash -= p->vFlashBangFlash > 1.0f ? 0.016666668f : 0.008333334f;
        if (p->vFlashBangFlash < 0.0f) p->vFlashBangFlash = 0.0f;
    }
}

/*
HumanPlayer_Update: the player's work of one step in its fixed order; see
the numbered comments.
*/
void HumanPlayer_Update(HumanPlayer* p) {
    Human* h = &p->human;
    QTask* task = TaskOf(p);
    StateRecord& state = h->State;
    // 1. No jump until 15 steps on the ground without a hit.
    HumanPlayer_UpdateJumpWait(p);
    // 2-4. Death, activation target, weapon choice.
    Human_Die(h);
    Human_UpdateActivation(h);
    HumanPlayer_RequestWeaponByCategory(p);
    if (!(Computer_GetOpen() != nullptr &&
          (HPState_Held(h, HPCHANNEL_NEXT_WEAPON) || HPState_Held(h, HPCHANNEL_PREVIOUS_WEAPON)))) {
        HumanPlayer_CycleWeapon(p, 0);
    }
    // 5. Scripts may forbid activating.
    if (p->isPlayerActivateLocked) h->avChannel[HPCHANNEL_ACTIVATE] = 0.0f;
    // 6. Water: depth, ripples, the poses the depth forbids, the swimming signal.
    float depth = 0.0f;
    int water = -1;
    if (Water_FindContaining(&PositionOf(p), &depth, &water) == 0) depth = 0.0f;
    h->wadingDepth = depth;
    h->waterBody = water;
    if (water >= 0 && state.nStateState != HPSTATE_STAND) {
        const bool still = state.nStateState == HPSTATE_SWIM_TREAD || state.nStateState == HPSTATE_TURN;
        Water_Disturb(&PositionOf(p), water, still ? 0 : int(h->isRunning));
    }
    HumanPlayer_ApplyWadingDepth(p, depth);
    // 7. The map computer needs firm footing.
    h->mapFlag = (h->attachObject == nullptr && !p->isSwimming) ? 1 : 0;
    // 8. No walking on an object's slope steeper than 50 degrees.
    if (h->ptGroundQTaskRef != nullptr && h->groundProbe.tGroundNormal.z < HPSLOPE_MIN_NORMAL_Z) {
        h->avChannel[HPCHANNEL_FORWARDS] = 0.0f;
        h->avChannel[HPCHANNEL_BACKWARDS] = 0.0f;
    }
    // 9. No lying with a missile launcher.
    if (HumanPlayer_HoldsMissileWeapon(p)) h->poseRoomMask &= uint8_t(~HPROOM_LIE);
    // 10. A map-computer key suppresses fire.
    for (int channel : {35, 44, 45, 46}) {
        if (HPState_Held(h, channel)) h->avChannel[HPCHANNEL_FIRE] = 0.0f;
    }
    // 11. Both machines.
    StateRecord_Step(&state, task);
    StateRecord_Step(&p->Action, task);
    // 12-13. The walk toggle; no running while crouched or lying.
    if (HPState_Pressed(h, HPCHANNEL_WALK)) p->isWalk = p->isWalk ? 0 : 1;
    if (h->ePose == 1 || h->ePose == 2) h->isRunning = 0;
    // The third-person key, read once a step here (the camera asks every frame).
    Human_UpdateThirdPersonToggle(h);
    // 14. Climbing and sliding.
    if (p->isInitClimbLadder || p->isClimbLadder) HumanPlayer_UpdateLadder(p);
    if (p->isInitClimbFence || p->isClimbFence) HumanPlayer_UpdateFence(p);
    if (p->isInitClimbWire || p->isClimbWire) HumanPlayer_UpdateWireClimb(p);
    if (p->isInitSlideWire || p->isSlideWire) HumanPlayer_UpdateWireSlide(p);
    // 15-16. The hit signal lasts one step; orientation and view angles.
    state.bStateSignal &= ~HPSIGNAL_DAMAGED;
    Human_UpdateOrientation(h);
    if (HumanView* view = ViewOf(p)) HumanView_UpdateAngles(view, h);
    HumanPlayer_LimitLyingView(p);
    // 17. The configured speed scale.
    if (!h->isDisableDeltaTranslationScale) {
        const float scale = HumanPlayer_GetSpeedScale();
        h->tDeltaTranslation = Vec3{h->tDeltaTranslation.x * scale, h->tDeltaTranslation.y * scale,
                                    h->tDeltaTranslation.z * scale};
    }
    // 18. A dead swimmer floats at 1.4 m.
    if (h->isDead && p->isSwimming && std::fabs(h->wadingDepth - HPWADE_DEEP) > HPWATER_FLOAT_TOLERANCE) {
        Vec3d to = PositionOf(p);
        to.z += double(h->wadingDepth) - double(HPWADE_DEEP);
        Human_MoveTo(h, &to);
        h->tSpeed = Vec3{0.0f, 0.0f, 0.0f};
        h->tImpactSpeed = Vec3{0.0f, 0.0f, 0.0f};
        p->steeredVelocity = Vec3{0.0f, 0.0f, 0.0f};
    }
    // 19. Movement, unless waiting to be spawned.
    if (state.nStateState != HPSTATE_MP_WAIT && state.nStateState != HPSTATE_MP_FLY) {
        if (h->attachObject != nullptr) {
            Human_CollideAttached(h, &PositionOf(p), &state.bStateSignal, HPWADE_NO_LIE);
            Human_MoveAttached(h);
        } else {
            if ((state.bStateSignal & HPSIGNAL_ON_GROUND) != 0 && !h->isDead) {
                h->tDeltaTranslation.x += p->steeredVelocity.x;
                h->tDeltaTranslation.y += p->steeredVelocity.y;
                h->tDeltaTranslation.z += p->steeredVelocity.z;
            } else {
                p->steeredVelocity = Vec3{0.0f, 0.0f, 0.0f};
            }
            Human_UpdateMovement(h);
        }
    }
    // 20. A lying body follows the ground it lies on (a train moves it itself).
    if (h->ePose == 2) {
        QTask* ground = Human_GetGroundObject(h);
        if (ground == nullptr || Train_Type == QTASK_TYPE_UNDEFINED || ground->type != Train_Type) {
            Human_TraceGround(h);
            Human_FollowGroundObject(h, 0, 0);
            Human_UpdateAttachments(h);
        }
    }
    // 21. The main animation advances with the bone object's run, which runs
    // its controllers at their speed; advancing it here as well would play it
    // twice as fast.
    // 22. The eye and the first-person model.
    if (HumanView* view = ViewOf(p)) HumanView_Update(view, h, 1);
    // 23-24. Fire; release the trigger state.
    if (h->pWeaponHandler != nullptr) {
        if (p->isFire) WeaponHandler_Fire(h->pWeaponHandler, p->nFireType);
        WeaponHandler_Release(h->pWeaponHandler);
    }
    if (p->isFire) {
        p->isFire = 0;
        p->nPerfectShotTimer = 0;
    }
    // 25. Objects near the human; what can be activated.
    Human_NotifyObjects(h);
    HumanPlayer_ScanActivatables(p);
    // 26-27. Screen flashes fade; the electric fence's timeout.
    HumanPlayer_DecayDamageFlash(p);
    HumanPlayer_DecayFlashBang(p);
    if (p->nElectricDamageTimeOut != 0) p->nElectricDamageTimeOut--;
    // 28. The view's kick wears away by its damping.
    if (HumanView* view = ViewOf(p)) HumanView_DampKick(view);
    // 29. The time of this update, for position prediction.
    p->lastUpdateTime = int32_t(Flow_GetTime());
}

// --- Run and RunDelayed ----------------------------------------------------------------
// HumanPlayer_RunHandler: the rest of the step runs after every other task.
void HumanPlayer_RunHandler(QTask* task, void*) { RunDelayed_Queue(task); }

/*
HumanPlayer_UpdateVisibility: how easily the AI sees the player: the light
on the player (or the flash light), less crouched or lying, more moving.
*/
void HumanPlayer_UpdateVisibility(HumanPlayer* p) {
    Human* h = &p->human;
    float v = 1.0f;
    if (h->flashLightCounter == 0) {
        float light = h->vLightLevel * 0.5f;
        light = light < 0.0f ? 0.0f : light > 1.0f ? 1.0f : light;
        v = std::pow(light, p->visibilityGamma);
    }
    if (h->ePose == 1) v *= 0.8f;
    if (h->ePose == 2) v *= 0.6f;
    const int32_t s = h->State.nStateState;
    if (s == HPSTATE_TURN || s == HPSTATE_KNEEL_TURN || s == HPSTATE_CRAWL) {
        v += 0.05f;
    } else if (HumanPlayer_InRange(s, HPSTATE_RUN_FORWARD, HPSTATE_RUN_LEFT)) {
        v += 0.15f;
    } else if (HumanPlayer_InRange(s, HPSTATE_WALK_FORWARD, HPSTATE_WALK_LEFT) ||
               HumanPlayer_InRange(s, HPSTATE_KNEEL_FORWARD, HPSTATE_KNEEL_LEFT)) {
        v += 0.1f;
    }
    if (v < p->visibilityMinimum) {
        v = p->visibilityMinimum;
    } else if (v > p->visibilityMaximum) {
        v = p->visibilityMaximum;
    }
    h->vVisibilityFactor = v;
}

// HumanPlayer_CanUseWeapon: the poses and states in which a weapon can be used.
bool HumanPlayer_CanUseWeapon(HumanPlayer* p) {
    const Human* h = &p->human;
    const int32_t s = h->State.nStateState;
    bool movement = s == HPSTATE_STAND || s == HPSTATE_TURN || HumanPlayer_InRange(s, HPSTATE_WALK_FORWARD, HPSTATE_WALK_LEFT) ||
                    s == HPSTATE_KNEEL || s == HPSTATE_KNEEL_TURN ||
                    HumanPlayer_InRange(s, HPSTATE_KNEEL_FORWARD, HPSTATE_KNEEL_LEFT) || s == HPSTATE_LIE;
    if (s == HPSTATE_CRAWL) {
        movement = true;
        for (int channel = 2; channel <= 5; channel++) {
            if (HPState_Held(h, channel)) movement = false;
        }
    }
    const int32_t a = p->Action.nStateState;
    return movement && ((a >= 1 && a <= 4) || a == 9);
}

// HumanPlayer_UpdateProbeOffsets: the ground probes of Human by pose (legs tucked in a jump).
void HumanPlayer_UpdateProbeOffsets(HumanPlayer* p) {
    Human* h = &p->human;
    if (h->ePose == 2) {
        h->wallProbeExtraHeight = 0.0f;
        QTask* ground = Human_GetGroundObject(h);
        const bool train = ground != nullptr && Train_Type != QTASK_TYPE_UNDEFINED && ground->type == Train_Type;
        h->groundProbeStartOffset = train ? 4096.0f : 1228.8f;
    } else if ((h->State.bStateSignal & HPSIGNAL_CROUCH) != 0 && h->State.nStateState == HPSTATE_JUMP) {
        h->wallProbeExtraHeight = 2048.0f;
        h->groundProbeStartOffset = 6144.0f;
    } else {
        h->wallProbeExtraHeight = 0.0f;
        h->groundProbeStartOffset = 4096.0f;
    }
}

/*
HumanPlayer_UpdateBreathing: the breath level rises slowly while running and
falls faster otherwise; above 0.7 a breathing loop plays louder with the
level, and when the level starts to fall the loop gives way to a breath-stop.
*/
void HumanPlayer_UpdateBreathing(HumanPlayer* p) {
    const int32_t s = p->human.State.nStateState;
    const float target = HumanPlayer_InRange(s, HPSTATE_RUN_FORWARD, HPSTATE_RUN_LEFT) ? 1.0f : 0.0f;
    const float before = p->breathLevel;
    if (target > p->breathLevel) {
        p->breathLevel = std::fmin(target, p->breathLevel + 0.0016666667f);
    } else if (target < p->breathLevel) {
        p->breathLevel = std::fmax(target, p->breathLevel - 0.006666667f);
    }
    const bool fell = p->breathLevel < before;
    if (!fell) {
        const float volume = (p->breathLevel - 0.7f) * 3.3333333f;
        if (volume < 0.0f) {
            Task_DeleteRef(&p->breathingSound);
            return;
        }
        if (QTaskRef_GetTask(p->breathingSound) == nullptr) {
            Task_DeleteRef(&p->breathingSound);
            Task_DeleteRef(&p->breathStopSound);
            p->breathingSound = HumanPlayer_StartSound(p, "breathe_loop");
        }
        if (QTask* sound = QTaskRef_GetTask(p->breathingSound)) {
            SoundDef_SetVolume(sound, volume, 1.0f);
            float pitch = 1.0f;
            Task_SendEvent(sound, SetSoundPitch_Event, &pitch);
        }
    } else if (QTaskRef_GetTask(p->breathingSound) != nullptr) {
        Task_DeleteRef(&p->breathingSound);
        Task_DeleteRef(&p->breathStopSound);
        p->breathStopSound = HumanPlayer_StartSound(p, "breathe_stop");
    }
}

// HumanPlayer_UpdateEquipmentSound: the rattle of the equipment while running.
void HumanPlayer_UpdateEquipmentSound(HumanPlayer* p) {
    if (HumanPlayer_InRange(p->human.State.nStateState, HPSTATE_RUN_FORWARD, HPSTATE_RUN_LEFT)) {
        if (QTaskRef_GetTask(p->equipmentSound) == nullptr) {
            Task_DeleteRef(&p->equipmentSound);
            p->equipmentSound = HumanPlayer_StartSound(p, "equipment_01");
        }
    } else {
        Task_DeleteRef(&p->equipmentSound);
    }
}

namespace {

// Saves and loads the map computer asked for, and the quick-load key.
void HumanPlayer_DoSaves(HumanPlayer* p) {
    Human* h = &p->human;
    if (p->loadRequest != 0) {
        if (Game_LoadFromSlot(p->loadRequest - 1) != 0) {
            h->nGameLoads++;
            Game_ReleaseStatusNode();
        }
        p->loadRequest = 0;
    }
    if (p->saveRequest != 0) {
        Game_SaveToSlot(p->saveRequest - 1);
        p->saveRequest = 0;
        p->savePending = 0;
    }
    if (HumanPlayerInput_IsQuickLoadDown() && p->newestSaveSlot != 0) {
        if (Game_LoadFromSlot(p->newestSaveSlot - 1) != 0) {
            h->nGameLoads++;
            Game_ReleaseStatusNode();
        }
    }
}

// The debug keys: each acts while its channel is non-zero in this step.
void HumanPlayer_DebugKeys(HumanPlayer* p) {
    Human* h = &p->human;
    if (HPState_Held(h, HPCHANNEL_INVINCIBLE)) {
        p->isInvincible = p->isInvincible ? 0 : 1;
        PC_DebugPrintf("HumanPlayer %sinvincible.\n", p->isInvincible ? "" : "not ");
    }
    if (HPState_Held(h, HPCHANNEL_INVISIBLE)) {
        p->isInvisible = p->isInvisible ? 0 : 1;
        PC_DebugPrintf("HumanPlayer %svisible.\n", p->isInvisible ? "in" : "");
    }
    if (HPState_Held(h, HPCHANNEL_PRINT_POSITION)) p->isPrintPlayerPosition = p->isPrintPlayerPosition ? 0 : 1;
    if (HPState_Held(h, HPCHANNEL_REFILL) && h->pWeaponHandler != nullptr) WeaponHandler_RefillAll(h->pWeaponHandler);
    if (HPState_Held(h, HPCHANNEL_UNLIMITED_AMMO)) {
        p->isUnlimitedAmmo = p->isUnlimitedAmmo ? 0 : 1;
        PC_DebugPrintf("HumanPlayer %slimited ammo.\n", p->isUnlimitedAmmo ? "un" : "");
        if (h->pWeaponHandler != nullptr) h->pWeaponHandler->unlimitedAmmo = p->isUnlimitedAmmo;
    }
    if (HPState_Held(h, HPCHANNEL_SUICIDE)) {
        PC_DebugPrintf("HumanPlayer committed suicide.\n");
        h->State.bStateSignal |= HPSIGNAL_DIED;
        h->damage.lastHitBodyPart = HUMANBODYPART_HEAD;
        // Death comes when the damage reaches the limit.
        if (h->damage.damage < h->damage.maxDamage) h->damage.damage = h->damage.maxDamage;
        Human_Die(h);
    }
    if (HPState_Pressed(h, HPCHANNEL_HUD)) {
        if (PlayerProfile* profile = Config_GetActivePlayerProfile()) profile->hideInventory = profile->hideInventory ? 0 : 1;
    }
}

}  // namespace

/*
HumanPlayer_RunDelayedHandler: what runs after every task of the step; the
in-world part only while the human is in the world. Ends with the Human run.
*/
void HumanPlayer_RunDelayedHandler(QTask* task, void* data) {
    HumanPlayer* p = AsPlayer(task);
    Human* h = &p->human;
    // 1. The multiplayer scores key.
    if (Game_IsMultiplayer()) HumanPlayer_UpdateScoresKey(p);
    if (h->isInWorld) {
        // 3. Scope sway; a player filed in the world with no map computer
        //    open asks the flow for frames between the steps.
        HumanPlayer_UpdateScopeSway(p);
        if (h->bone.model.base.cube != nullptr && Computer_GetCurrent() == nullptr) Flow_SetInterpolation(1);
        // 4. Speed by the weapon's handling, halved while a jump waits; infrared by the weapon class.
        float modifier = h->pWeaponHandler != nullptr ? WeaponHandler_GetSpeedModifier(h->pWeaponHandler) : 0.0f;
        if (!(modifier <= 0.5f)) modifier = 0.5f;
        p->vMovementSpeedScale = 1.0f - modifier;
        if (p->nJumpWaitTimer != 0) p->vMovementSpeedScale *= 0.5f;
        h->vVisibilityFactor = 1.0f;
        const WeaponItem* held = h->pWeaponHandler != nullptr ? h->pWeaponHandler->active : nullptr;
        InfraredViewFlag = (held != nullptr && held->weapon != nullptr && held->weapon->weaponClass == WEAPONTYPE_SPECIAL)
                               ? 1
                               : 0;
        // 5. Precision smoothing.
        p->vActualModifiedPrecision += (p->vIdealModifiedPrecision - p->vActualModifiedPrecision) * 0.7f;
        p->vActualWeaponPrecision += (p->vIdealWeaponPrecision - p->vActualWeaponPrecision) * p->vCrossHairDamping;
        // 6-8. Visibility, saves and loads, debug keys.
        HumanPlayer_UpdateVisibility(p);
        HumanPlayer_DoSaves(p);
        HumanPlayer_DebugKeys(p);
        // 9. Zoom, health, the shot timer, sounds and probes.
        if (!HumanPlayer_CanUseWeapon(p)) HumanPlayer_LeaveZoom(p);
        h->nHealth = HumanPlayer_ComputeHealth(h->damage.damage, h->damage.maxDamage);
        p->nPerfectShotTimer++;
        HumanPlayer_UpdateEquipmentSound(p);
        HumanPlayer_UpdateBreathing(p);
        HumanPlayer_UpdateProbeOffsets(p);
        if (Game_IsMultiplayer()) HumanPlayer_UpdateSendRates(p);
    }
    // 11. The action menu offers the activation target.
    if (!h->isLockActivate) {
        if (QTask* target = QTaskRef_GetTask(h->activationTarget)) ActionMenu_SetAction(target, 0, nullptr);
    }
    ActionMenu_Update();
    // 12. The sector the human is in.
    if (CubeWorld* world = Game_GetCurrentWorld()) {
        CameraSectorRecord record{};
        record.cameraPosition = &PositionOf(p);
        CubeWorld_EventAtPoint(world, GetSector_Event, &record, &PositionOf(p), 0xFFFFFFFFu);
        h->sector = record.sector;
    }
    // 13. The Human run.
    TaskType_CallBaseHandler(HumanPlayer_Type, QTASK_EVENT_RUN, task, data);
}

// --- Spine bending ---------------------------------------------------------------------
// Rotates a bone about its pitch axis by `share` of the pitch; the
// quaternion is normalised again after every thousand updates.
void HumanPlayer_BendBone(BoneRecord* bone, float angle) {
    Quat& q = bone->orientation;
    const int32_t counter = q.counter;
    Quat r{};
    Quat_RotateByAngles(q, &r, angle, 0.0f, 0.0f);
    r.counter = counter + 1;
    if (r.counter > 1000) {
        const float l = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
        if (l > 0.0f) {
            r.x /= l;
            r.y /= l;
            r.z /= l;
            r.w /= l;
        }
        r.counter = 0;
    }
    q = r;
}

namespace {

// The view pitch of the human the bone object belongs to; false while dead or without a view.
bool HumanPlayer_SpinePitch(BoneDynCubeObj* object, float* pitch) {
    Human* h = reinterpret_cast<Human*>(object);
    const HumanView* view = reinterpret_cast<const HumanView*>(h->pHumanView);
    if (h->isDead || view == nullptr) return false;
    *pitch = view->vViewAlpha;
    return true;
}

}  // namespace

// The lower and middle spine take their shares of the smoothed pitch, which
// the upper spine's callback moves each pose update.
void HumanPlayer_BendSpineLow(BoneDynCubeObj* object, BoneRecord*, BoneRecord* bone) {
    float p = 0.0f;
    if (!HumanPlayer_SpinePitch(object, &p)) return;
    const float s = humanplayer_spinePitch;
    HumanPlayer_BendBone(bone, (s < 0.0f ? 0.17777778f : 0.24705882f) * s);
}

void HumanPlayer_BendSpineMid(BoneDynCubeObj* object, BoneRecord*, BoneRecord* bone) {
    float p = 0.0f;
    if (!HumanPlayer_SpinePitch(object, &p)) return;
    const float s = humanplayer_spinePitch;
    HumanPlayer_BendBone(bone, (s < 0.0f ? 0.31111112f : 0.33529413f) * s);
}

/*
HumanPlayer_BendSpineHigh: the upper spine follows the view's pitch
smoothly while the aiming animations play (kinds 0 and 83) and straightens
otherwise. It bends the rotation the animations gave the bone against its
parent, as the two lower callbacks do: the walk over the skeleton adds the
parent's own rotation afterwards (an upper-body animation included), so
adding it here as well would turn the shoulders by it once more every frame.
*/
void HumanPlayer_BendSpineHigh(BoneDynCubeObj* object, BoneRecord* parent, BoneRecord* bone) {
    float p = 0.0f;
    if (!HumanPlayer_SpinePitch(object, &p)) return;
    Human* h = reinterpret_cast<Human*>(object);
    const int32_t kind = h->anim.nMainAnimKind;
    const float target = (kind == 0 || kind == 83) ? p : 0.0f;
    humanplayer_spinePitch += (target - humanplayer_spinePitch) * 0.2f;
    const float s = humanplayer_spinePitch;
    HumanPlayer_BendBone(bone, (s < 0.0f ? 0.5f : 0.32352942f) * s);
}
