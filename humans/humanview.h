// Human view: the eye of a human and, at the same time, its first-person
// model (the hands and weapon the player sees). A HumanView is a bone object
// under its human: each step the human's update turns its pitch input, zoom
// channels, shake and impact jolts into the eye's orientation and position,
// keeps the eye out of walls when it peeks, and, while the view is filed in
// the world, places the first-person model in front of the eye, pulled back
// when a wall is close. The camera and the sound listener read the eye.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/boneobj.h"
#include "world/rigidobj.h"

struct AnimController;
struct Human;
struct QTask;

// The model a view falls back on when its own is missing or not skinned.
constexpr const char* HUMANVIEW_FALLBACK_MODEL = "005_01_1";
// World-object class word of a view, as of a human.
constexpr int32_t HUMANVIEW_OBJECT_CLASS = 9;
// The world-object flag among a model object's trailing words (0: a first-person model).
constexpr int HUMANVIEW_WORLD_OBJECT_FLAG = 0;

// Fields of view are tangents of half the angle: the normal eye sees 45
// degrees either side, the first-person model 30.
constexpr float HUMANVIEW_FOV_ANGLE = 0.7853982f;
constexpr float HUMANVIEW_OBJECT_FOV_ANGLE = 0.5235988f;
// Pitch limit (85 degrees) and heading limit relative to the body (90 degrees).
constexpr float HUMANVIEW_MAX_PITCH = 1.4835299f;
constexpr float HUMANVIEW_MAX_HEADING = 1.5707964f;
// Pitch inputs below this are damped, down to half at zero.
constexpr float HUMANVIEW_DAMP_LIMIT = 0.06f;
// Zoom channel factors per step.
constexpr float HUMANVIEW_ZOOM_IN = 0.96f;
constexpr float HUMANVIEW_ZOOM_OUT = 1.0416667f;
// The impact jolt advances 12 degrees a step; the model rises by this share of it.
constexpr float HUMANVIEW_IMPACT_STEP = 0.20943952f;
constexpr float HUMANVIEW_IMPACT_MODEL_SHARE = 0.075f;
// A peek stops this far (0.05 m) short of what it meets.
constexpr double HUMANVIEW_PEEK_MARGIN = 204.8;
// The first-person model looks 0.5 m ahead for walls; it is pulled back by
// the first rate and comes back by the second (world units a step).
constexpr double HUMANVIEW_RETRACT_REACH = 2048.0;
constexpr float HUMANVIEW_RETRACT_PULL = 113.77778f;
constexpr float HUMANVIEW_RETRACT_RETURN = 75.85185f;

// Eye heights above the human's position by its pose (1.69 m, 1.0 m, 0.3 m).
constexpr double HUMANVIEW_EYE_STANDING = 6922.24;
constexpr double HUMANVIEW_EYE_CROUCHING = 4096.0;
constexpr double HUMANVIEW_EYE_LYING = 1228.8;

// The human's control channels the view reads.
constexpr int HUMANVIEW_CHANNEL_PITCH = 1;
constexpr int HUMANVIEW_CHANNEL_ZOOM_IN = 19;
constexpr int HUMANVIEW_CHANNEL_ZOOM_OUT = 20;
constexpr int HUMANVIEW_CHANNEL_ZOOM_RESET = 21;

// Entries of the published list.
constexpr int HUMANVIEW_PARAM_COUNT = 35;

// The mode of a weapon model that shows a spectated human's weapon.
constexpr int32_t HUMANVIEW_WEAPON_MODEL_SPECTATED = 2;
// Where a weapon model is held relative to its human's eye, in the eye's
// frame (x side, y forward, z up): 0.15 m right, 0.35 m ahead, 0.2 m down.
constexpr float HUMANVIEW_WEAPON_HOLD_SIDE = 614.4f;
constexpr float HUMANVIEW_WEAPON_HOLD_AHEAD = 1433.6f;
constexpr float HUMANVIEW_WEAPON_HOLD_UP = -819.2f;

struct HumanView {
    BoneDynCubeObj bone;      // the first-person model's object
    uint8_t isObjectEnabled;  // the model may be filed in the world
    uint8_t isObjectRegistered;  // the model is filed in the world
    Vec3d tPos;               // the eye
    Matrix33 tOrientation;    // the eye's frame: forward is the second column
    float vViewAlpha, vIdealViewAlpha, vOffsetViewAlpha;  // pitch, radians
    float vViewGamma, vIdealViewGamma, vOffsetViewGamma;  // heading relative to the body
    float vSecondViewAlpha;   // a second pitch offset
    uint8_t isLockOrientation;  // pitch input ignored
    uint8_t isCropOffset;     // 1 at creation; read by others
    uint8_t isOverride;       // a scripted camera position is in force
    Vec3d tOverridePos;
    Matrix33 overrideOrientation;
    Vec3 tPeekOffset;         // eye offset in the eye's horizontal frame (x side, y forward, z up)
    Vec3 tPeekSpeed;
    float vShakeFactor, vShakeRange, vShakeAngle, vShakeTime;
    float vImpactOffset, vImpactAngle;  // a vertical jolt played as one half sine
    float vObjectAlpha, vIdealObjectAlpha, vStepAlpha;  // first-person model pitch against the eye
    float vObjectGamma, vIdealObjectGamma, vStepGamma;  // and heading
    float vFOV;               // the eye's field of view
    float wantedFOV;          // what the zoom moves vFOV toward while isZoomMode
    float zoomRate;           // per step
    float vObjectFOV;         // the first-person model's field of view
    uint8_t isZoomMode;
    AnimController* controller;  // the first-person model's animation controller
    Vec3 tTranslation, tDeltaTranslation;
    Vec3d weaponPos;          // where the first-person model holds the weapon
    Matrix33 weaponOrientation;
    Vec3 weaponMove;          // the weapon point's movement in the last run
    float vRetractIdeal, vRetractReal;  // how far the model is pulled back toward the eye (<= 0)
    QTask* weaponModel;       // a HumanViewWeapon child showing another human's weapon; NULL none
    int32_t weaponModelMode;  // HUMANVIEW_WEAPON_MODEL_SPECTATED while it shows one
    // The recoil's kick of the eye (radians, pitch up and heading), added to
    // the eye's frame and worn away by the damping's share each step.
    float vKickAlpha, vKickGamma;
    float vKickDamping;
};

// A weapon model in a view: a rigid model of a human's held weapon, kept in
// front of that human's eye and drawn only while the camera being drawn looks
// through that eye. Shots, objects, the ground and sight tests pass through
// it, it is never a camera target and never follows its parent: world queries
// never return it.
struct HumanViewWeapon {
    RigidDynCubeObj rigid;
    QTaskRef* source;  // the human whose weapon it shows
    int32_t mode;
};

// --- Registration ---------------------------------------------------------------
extern uint16_t HumanView_Type;
// The weapon-model type, registered and deleted with the view's.
extern uint16_t HumanViewWeapon_Type;
void HumanView_Register();
void HumanView_Unregister();
uint16_t HumanView_GetTypeID();

// --- Operations ---------------------------------------------------------------------
// A view under the human with the model name as its creation data.
QTask* HumanView_Create(Human* human, const char* viewModelName);
// Once a step before the human moves: pitch input, zoom channels, limits.
void HumanView_UpdateAngles(HumanView* view, Human* human);
// Once a step after the human moved: the eye, and the first-person model
// while filed (its animation advanced when `advance` is set).
void HumanView_Update(HumanView* view, Human* human, int advance);
// The eye and the first-person model placed where the human now is, for a
// frame drawn between two steps or a query: the same placement as the step's
// update from the values as they stand, but nothing that runs on the step's
// clock moves on (shake, impact, retraction, the model's turn and animation,
// the level's random numbers), so the steps play the same however many
// frames are drawn or queries asked between them.
void HumanView_UpdatePlace(HumanView* view, Human* human);
// The eye above the human's position by its pose; any other pose leaves
// `out` as it was.
void Human_GetEyePosition(const Human* human, Vec3d* out);
void HumanView_GetPosition(const HumanView* view, Vec3d* out);
void HumanView_GetOrientation(const HumanView* view, Matrix33* out);
void HumanView_ResetZoom(HumanView* view);
// Files the first-person model in the world and attaches it to its ancestors.
void HumanView_Attach(HumanView* view);
void HumanView_MoveObject(HumanView* view);
void HumanView_LockOrientation(HumanView* view);
void HumanView_UnlockOrientation(HumanView* view);
void HumanView_ClearAngles(HumanView* view);
void HumanView_ResetOrientation(HumanView* view);
void HumanView_SetIdealObjectAngles(HumanView* view, float idealAlpha, float stepAlpha, float idealGamma,
                                    float stepGamma);
void HumanView_SetObjectAngles(HumanView* view, float alpha, float gamma);
// A shot's kick (radians): adds to the eye's kick, which from now on loses
// `damping` of itself a step.
void HumanView_AddKick(HumanView* view, float alpha, float gamma, float damping);
// One step of the kick's damping.
void HumanView_DampKick(HumanView* view);
// A zoom toward `wanted` by `rate` a step (run by the view's Run).
void HumanView_SetZoom(HumanView* view, float wanted, float rate);

// The view's weapon model of `source`'s held weapon in `mode` (its "Fixed
// Model"); a model already there for another human or weapon is replaced.
// None (and NULL) when the human holds no weapon or its model is missing.
QTask* HumanView_ShowWeaponModel(HumanView* view, Human* source, int32_t mode);
// Deletes the view's weapon model, if any.
void HumanView_DropWeaponModel(HumanView* view);
// The human whose weapon the view's weapon model shows (NULL: none, or gone).
Human* HumanView_GetWeaponModelSource(const HumanView* view);
// Keeps the weapon model in front of its human's eye (refiled in its world).
void HumanView_PlaceWeaponModel(HumanView* view);

// The global switch that keeps first-person models from being drawn.
void HumanView_SetFirstPersonBlock(int on);
int HumanView_GetFirstPersonBlock();
// The published list's entries (tests, tools).
const struct ParamList* HumanView_GetParameterList();
