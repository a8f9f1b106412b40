// Security cameras: holder, lens, view cone and the control terminal (see scamera.h).
#include "objects/scamera.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "ai/aidetection.h"
#include "ai/aievent.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "environment/sector.h"
#include "game/computer.h"
#include "game/computerobject.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "humans/humansoldier.h"
#include "humans/humanview.h"
#include "menus/config.h"
#include "objects/levelobjects.h"
#include "render/draw2d.h"
#include "render/mtp.h"
#include "render/sprite.h"
#include "render/transcontext.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "weapons/ammotype.h"
#include "weapons/explosion.h"
#include "weapons/gunshot.h"
#include "world/cubeworld.h"
#include "world/editorobj.h"
#include "world/gamematerial.h"
#include "world/magicobj.h"
#include "world/magicobjconfig.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/tagitem.h"
#include "world/worldquery.h"
#include "game/netmission.h"

// Runs a security camera as two tasks: a holder with the level parameters and status flags, and a
// child lens that owns the head, detector, sounds and drawing. The holder runs its children first,
// so the lens works with the isOn of the holder's previous run and writes detection flags and the
// countdown back to it. Hits add up in the lens, and its next run turns a full count into the
// holder's isDestroyed, which switches the camera off. A separate terminal type turns an
// expression into a detection flag. The types, class bit and lens list must be registered before
// tasks are created.
uint16_t SCamera_Type = QTASK_TYPE_UNDEFINED;
uint16_t SCameraLens_Type = QTASK_TYPE_UNDEFINED;
uint16_t SCameraLensViewCone_Type = QTASK_TYPE_UNDEFINED;
uint16_t SCameraControl_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t SCAMERA_PARAM_FLAGS = 7;
constexpr double SCAMERA_PI = 3.14159265358979323846;
constexpr double SCAMERA_DEG = SCAMERA_PI / 180.0;
// Parameters are in metres and positions in world units, so the default view length of 10 m
// becomes 40960 units.
constexpr double SCAMERA_UNITS_PER_METRE = 4096.0;
constexpr float SCAMERA_STEPS_PER_SECOND = 30.0f;
constexpr int32_t SCAMERA_VIEW_STEPS = 4;
constexpr int32_t SCAMERA_SIGHT_STEPS = 8;
constexpr int32_t SCAMERA_TIMER_RESET = 7;          // glow size and map frame change every 8 steps
constexpr int SCAMERA_TARGET_REGISTRY = 0;          // the explosion-target list
constexpr float SCAMERA_DESTROYED_RANGE = 40960.0f; // 10 m
constexpr int32_t SCAMERA_DESTROYED_FLAGS = 131;
// The glow: half a side (world units, before the depth) big and small.
constexpr float SCAMERA_GLOW_BIG = 1024.0f;
constexpr float SCAMERA_GLOW_SMALL = 512.0f;
constexpr const char* SCAMERA_GLOW_SPRITE = "alarmlight.spr";
// The head's blast.
constexpr float SCAMERA_BLAST_DAMAGE = 0.25f;
constexpr float SCAMERA_BLAST_RADIUS = 2048.0f;
constexpr int32_t SCAMERA_BLAST_FRAGMENTS = 7;
constexpr int32_t SCAMERA_BLAST_FIREBALLS = 3;
constexpr int32_t SCAMERA_BLAST_AI_FLAGS = 0x402;
constexpr float SCAMERA_BLAST_AI_RANGE = 49152.0f;  // 12 m
// The map computer's cone: rays, the step past a see-through surface, the
// camera sprites in the highlight table.
constexpr int SCAMERA_CONE_RAYS = 12;
// In world units: 20.48 / 4096 is 5 mm, enough to start the next trace behind the pane just hit
// without skipping much space.
constexpr double SCAMERA_CONE_PASS = 20.48;
constexpr int SCAMERA_CONE_PASSES = 8;
constexpr float SCAMERA_CONE_ALPHA = 0.35f;
constexpr int SCAMERA_SPRITE_ON = 17;
constexpr int SCAMERA_SPRITE_OFF = 18;

ParamList* scamera_params;
ParamList* scamera_saved;
ParamList* scamera_lensSaved;
ParamList* scamera_controlParams;
ParamList* scamera_controlSaved;
QTaskList* scamera_lenses;
uint32_t scamera_class;

// The cast holds because the task is the innermost first part of the structure, as SCamera_TaskOf
// shows for the way back. The type is not checked here, so handlers use it on their own tasks,
// while tasks of unknown type go through SCamera_FromTask.
SCamera* SCamera_Of(QTask* task) { return reinterpret_cast<SCamera*>(task); }
SCameraLens* SCameraLens_Of(QTask* task) { return reinterpret_cast<SCameraLens*>(task); }
QTask* SCamera_TaskOf(SCamera* c) { return &c->rigid.model.base.obj.task; }
QTask* SCameraLens_TaskOf(SCameraLens* l) { return &l->rigid.model.base.obj.task; }

bool SCamera_IsMultiplayer() { return Game_IsMultiplayer() != 0; }

// The team of the camera's detector: the defending team in a network game, else 1.
int32_t SCamera_Team() {
    if (!SCamera_IsMultiplayer()) return 1;
    const int32_t attacking = NetworkMission_GetAttackingTeam();
    // Attacking team 0 gives 1 and attacking team 1 gives 0; any other answer falls back to 1, the
    // same team as in single player.
    return attacking == 0 ? 1 : (attacking == 1 ? 0 : 1);
}

// An angle wrapped by whole turns into -pi..pi; what is no finite number is 0.
float SCamera_WrapPi(float a) {
    // This test comes first because fmod of an infinity is NaN, which would then spread into the
    // orientation matrix.
    if (!std::isfinite(a)) return 0.0f;
    // fmod keeps the sign and leaves less than one whole turn, so a single correction by 2 pi is
    // enough: 270 degrees becomes -90, and -200 becomes 160.
    double d = std::fmod(double(a), 2.0 * SCAMERA_PI);
    if (d > SCAMERA_PI) d -= 2.0 * SCAMERA_PI;
    if (d < -SCAMERA_PI) d += 2.0 * SCAMERA_PI;
    return float(d);
}

// Moves by at most one step and returns the goal itself once it is within reach, so callers may
// compare with == to learn that they have arrived. From 0 to 1 with step 0.4 the values are 0.4,
// 0.8, 1. The step must not be negative, or the value would move away from the goal.
float SCamera_Towards(float current, float goal, float step) {
    const float d = goal - current;
    if (d > step) return current + step;
    if (d < -step) return current - step;
    return goal;
}

// An expression's value truncated to an integer and kept in 8 bits; a value no integer holds is 0.
uint8_t SCamera_ExpressionByte(LevelExpression* e, QTask* owner) {
    const double v = LevelExpression_Evaluate(e, owner);
    // The 2.0e9 bound lies just inside the int32 range, since converting a larger double is
    // undefined in C++. Only the low 8 bits survive: 0.5 gives 0, -1 gives 255, and 256 gives 0,
    // which reads as off.
    return std::isfinite(v) && std::fabs(v) < 2.0e9 ? uint8_t(int32_t(v)) : 0;
}

// Tells whether there is a usable expression at all. When there is none the callers leave their
// flag as it stands, so a camera with a blank "On Expression" keeps the 0 from creation or the
// value from a saved game.
bool SCamera_HasExpression(const LevelExpression* e) {
    return e->source != nullptr && e->source[0] != '\0' && LevelExpression_IsValid(e);
}

// The world position of a magic vertex of the object's model (the object's position without one).
Vec3d SCamera_MagicVertex(QTask* object, int32_t index) {
    Vec3d out{};
    if (!Obj_GetMagicVertexWorld(&out, object, index)) {
        // The fallback reads the position through a cast, so the object passed in must be built on
        // RigidDynCubeObj, as the holder and the lens are.
        out = reinterpret_cast<RigidDynCubeObj*>(object)->model.base.obj.position;
    }
    return out;
}

// The buffer is a fixed-size parameter, so it is terminated before it is used as a string. An
// empty name means no model, and the model is set only when it differs, which lets updates call
// this again at little cost.
void SCamera_SetModelByName(RigidDynCubeObj* r, char* name) {
    name[SCAMERA_NAME_SIZE - 1] = '\0';
    VirModel* model = name[0] != '\0' ? MTP_GetVirModel(name) : nullptr;
    if (model != r->model.model) ModelObj_SetModel(model, &r->model, 0);
}

// Files the object at a point (moving it when filed) and registers it with its room.
void SCamera_Place(QTask* task, RigidDynCubeObj* r, const Vec3d& at) {
    ModelObj& m = r->model;
    // Without a world there is nothing to file the object in, so just the position is kept; a
    // later call with a world does the filing.
    if (m.world == nullptr) {
        m.base.obj.position = at;
        return;
    }
    // A filed object is moved and an unfiled one inserted, and the room call is paired to match.
    // The room call is handed the object's stored position rather than the argument, so it has to
    // follow the world call.
    if (DynCubeObj_IsFiled(&m.base)) {
        CubeWorld_Move(&at, &m.base, m.world, RigidObj_GetRadius(r));
        Sector_ReRegisterObject(task, m.world, &m.base.obj.position);
    } else {
        CubeWorld_Insert(&m.base, &at, m.world, RigidObj_GetRadius(r));
        Sector_RegisterObject(task, nullptr, m.world, &m.base.obj.position);
    }
}

// Takes the object out of its room and then out of the cube world, the latter only if it is filed.
// The world pointer is left set, so SCamera_Place can file the object again.
void SCamera_Leave(QTask* task, RigidDynCubeObj* r) {
    ModelObj& m = r->model;
    Sector_RemoveObject(task);
    if (DynCubeObj_IsFiled(&m.base) && m.world != nullptr) CubeWorld_Remove(m.world, &m.base);
}

// The counter is read before the matrix is rebuilt and its successor written afterwards, so the
// numbering goes on from the old matrix whatever the rebuild puts in that field. Dropping either
// half would break the sequence for code that compares counters.
void SCamera_SetOrientation(RigidDynCubeObj* r, float a, float b, float g) {
    ModelObj& m = r->model;
    const int32_t counter = m.orientation.counter;
    Matrix_FromAngles(&m.orientation, a, b, g);
    m.orientation.counter = Math_NextCounter(counter, 0);
}

void SCamera_DeleteSounds(SCameraLens* l) {
    Task_DeleteRef(&l->moveSound);
    Task_DeleteRef(&l->shortBeep);
    Task_DeleteRef(&l->longBeep);
}

// Returns null when no sound instance could be made. The lens then still holds a null pointer, so
// Track or Beep tries again on a later step while the reason for the sound lasts.
QTaskRef* SCamera_StartSound(const char* name, SCameraLens* l) {
    QTask* sound = SoundDef_CreateInstance(name, SCameraLens_TaskOf(l));
    return sound != nullptr ? Task_NewRef(sound) : nullptr;
}

// A held reference whose sound has ended (the instance went) is dropped.
void SCamera_DropEnded(QTaskRef** ref) {
    // A reference can outlive its sound, so a pointer that is not null does not prove that
    // something is playing. Dropping it lets the null tests in Track and Beep start the sound
    // again, which is what makes the short beep repeat.
    if (*ref != nullptr && QTaskRef_GetTask(*ref) == nullptr) {
        Task_ReleaseRef(*ref);
        *ref = nullptr;
    }
}

// The lens keeps a reference and not a bare task pointer, because the target may be deleted
// between steps. A non-null l->target can therefore still resolve to no task, and readers must
// check QTaskRef_GetTask. Passing null just lets go of the old target.
void SCamera_SetTarget(SCameraLens* l, QTask* target) {
    if (l->target != nullptr) Task_ReleaseRef(l->target);
    l->target = target != nullptr ? Task_NewRef(target) : nullptr;
}

// The event holds the caller's position pointer and is itself a local, so the position must stay
// alive until the call returns.
void SCamera_SendEvent(int32_t code, int32_t team, int32_t flags, float range, const Vec3d* position) {
    AIEvent e{};
    e.type = code;
    e.team = team;
    e.flags = flags;
    e.range = range;
    e.position = position;
    e.object = nullptr;
    e.source = nullptr;
    HumanAI_SendEventToAll(&e);
}

// The point a lens aims at: a human's eye, a camera's holder position.
bool SCamera_AimPoint(QTask* target, Vec3d* out) {
    if (Human_IsHuman(target)) {
        Human_GetEyePosition(reinterpret_cast<const Human*>(target), out);
        return true;
    }
    if (SCamera* c = SCamera_FromTask(target)) {
        *out = c->holderPosition;
        return true;
    }
    // For any other task the caller decides: tracking leaves the head where it is, while the alarm
    // update falls back to the object's own position.
    return false;
}

// --- The lens -------------------------------------------------------------------------------

void SCameraLens_InitDetector(SCameraLens* l) {
    // In a network game the detector looks for live enemies only; in single player it also looks
    // for dead comrades. The class mask covers humans and cameras, so a destroyed camera can be
    // found as a dead comrade by another one.
    const uint32_t categories = SCamera_IsMultiplayer() ? AIDETECTION_ENEMY_ALIVE
                                                        : (AIDETECTION_ENEMY_ALIVE | AIDETECTION_FRIEND_DEAD);
    AIDetection_InitDetector(l->detector, SCamera_Team(), categories, Human_GetDetectionBit() | scamera_class,
                             SCAMERA_VIEW_STEPS, SCAMERA_SIGHT_STEPS);
    // Set after the init call, which prepares the detector afresh. This function runs at creation
    // and again after a load, so the bit is put back both times.
    l->detector->mode |= AIDETECTION_MODE_IGNORE_VISIBILITY;
}

void SCameraLens_OnCreate(QTask* task, void*) {
    SCameraLens* l = SCameraLens_Of(task);
    // The lens, not the holder, joins the explosion-target list, so blasts are measured at the
    // head. The capacity is checked first, and a lens that finds the list full is simply left out.
    if (QTaskList* list = ObjMsg_GetRegistry(SCAMERA_TARGET_REGISTRY)) {
        if (list->count < list->capacity) QTaskList_AddUnique(list, task);
    }
    if (scamera_lenses != nullptr) {
        if (scamera_lenses->count < scamera_lenses->capacity) {
            QTaskList_AddUnique(scamera_lenses, task);
        } else {
            // The camera still works in this case, but code that walks the lens list will not find
            // it.
            PC_Warning("SCamera: more than %d cameras, this one is left off the lens list", SCAMERA_MAX_LENSES);
        }
    }
    RigidObj_Reset(&l->rigid, Game_GetCurrentWorld());
    // Null when the parent is no SCamera. The handlers test for that and return early, so such a
    // lens stays idle.
    l->holder = SCamera_FromTask(task->parent);
    l->vAlpha = l->vGamma = l->vIdealGamma = 0.0f;
    l->nGammaDelay = l->nRotateDirection = 0;
    l->vDamage = 0.0f;
    // A stand-by limit until the holder's update copies its own "Max damage factor" into the lens.
    l->vMaxDamage = 0.5f;
    l->eTeam = 0;
    l->target = nullptr;
    l->nTrackTimeOut = 0;
    l->moveSound = l->shortBeep = l->longBeep = nullptr;
    l->isExplode = 0;
    l->nSizeTimer = l->nFrameTimer = 0;
    l->isBig = l->isShowConeThisFrame = l->isSelected = 0;
    l->nFrame = 0;
    // Mem_Alloc returns raw memory, so the detector and the view record are built in place with
    // zeroed members. Both belong to the lens and are freed in SCameraLens_OnDelete; the detector
    // must exist before SCameraLens_InitDetector is called.
    l->detector = static_cast<AIDetector*>(Mem_Alloc(alignof(AIDetector), sizeof(AIDetector)));
    new (l->detector) AIDetector{};
    l->view = static_cast<AIViewCones*>(Mem_Alloc(alignof(AIViewCones), sizeof(AIViewCones)));
    new (l->view) AIViewCones{};
    SCameraLens_InitDetector(l);
    const Vec3d at = l->holder != nullptr ? l->holder->rigid.model.base.obj.position : Vec3d{0.0, 0.0, 0.0};
    SCamera_Place(task, &l->rigid, at);
}

void SCameraLens_OnDelete(QTask* task, void* data) {
    SCameraLens* l = SCameraLens_Of(task);
    SCamera_DeleteSounds(l);
    SCamera_SetTarget(l, nullptr);
    if (QTaskList* list = ObjMsg_GetRegistry(SCAMERA_TARGET_REGISTRY)) QTaskList_RemoveIfPresent(list, task);
    if (scamera_lenses != nullptr) QTaskList_RemoveIfPresent(scamera_lenses, task);
    if (l->rigid.model.model != nullptr) ModelObj_SetModel(nullptr, &l->rigid.model, 0);
    SCamera_Leave(task, &l->rigid);
    if (l->detector != nullptr) {
        // The detector is cleared before its memory goes, because its lists are held through it
        // and could not be reached afterwards.
        AIDetection_ClearDetector(l->detector);
        Mem_Free(l->detector);
        l->detector = nullptr;
    }
    if (l->view != nullptr) {
        Mem_Free(l->view);
        l->view = nullptr;
    }
    // Holder and lens point at each other, so each clears the other's pointer on deletion and
    // either may go first. The comparison keeps a lens from unhooking a different one.
    if (l->holder != nullptr && l->holder->lens == l) l->holder->lens = nullptr;
    // The base handler comes last, after the lens has given up what it added itself.
    TaskType_CallBaseHandler(SCameraLens_Type, QTASK_EVENT_DELETE, task, data);
}

/*
SCameraLens_OnUpdate: the head's model, its place at magic vertex 0 of the
holder, the rest pitch, the orientation, the viewer record and the holder's
rotate limits taken as 0 where negative.
*/
void SCameraLens_OnUpdate(QTask* task, void*) {
    SCameraLens* l = SCameraLens_Of(task);
    SCamera* c = l->holder;
    // Without a holder there are no parameters to read.
    if (c == nullptr) return;
    SCamera_SetModelByName(&l->rigid, c->cameraModel);
    // The mounting point depends on the holder's model, place and orientation, which is why
    // SCamera_OnUpdate sets those three before it passes the update on to its children.
    SCamera_Place(task, &l->rigid, SCamera_MagicVertex(SCamera_TaskOf(c), 0));
    l->vAlpha = SCamera_WrapPi(c->cameraAlpha);
    SCamera_SetOrientation(&l->rigid, l->vAlpha, 0.0f, c->holderGamma + c->cameraGamma);
    AIViewCones& v = *l->view;
    // The eye is a vertex of the head, so it can be read only after the head's model, position and
    // orientation have been set above.
    v.eye = SCamera_MagicVertex(task, 1);
    v.orientation = l->rigid.model.orientation;
    v.alpha = SCamera_HalfOpening(c->viewAlpha);
    v.gamma = SCamera_HalfOpening(c->viewGamma);
    v.length = std::isfinite(c->viewLength) ? double(c->viewLength) * SCAMERA_UNITS_PER_METRE : 0.0;
    v.alpha2 = v.gamma2 = v.length2 = 0.0;
    v.secondaryEnabled = 0;
    // Tracking uses -left and right as the lower and upper bound of the turn. A left of -10 with a
    // right of 0 would give the range 10..0, which holds no angle.
    if (c->rotateLeft < 0) c->rotateLeft = 0;
    if (c->rotateRight < 0) c->rotateRight = 0;
}

// The first entry of a detector list with a clear sight mark that passes the filter.
template <typename Filter>
QTask* SCamera_FirstSeen(ListHeader* list, Filter filter) {
    // The first match in list order wins, not the nearest. The filter runs last, so it is never
    // handed a null task or one without a sight mark.
    LIST_FOREACH(node, list) {
        const AIDetectionEntry* entry = AIDetection_EntryOf(node);
        QTask* task = AIDetection_EntryTask(entry);
        if (task != nullptr && AIDetection_EntryHasSight(entry) && filter(task)) return task;
    }
    return nullptr;
}

/*
SCameraLens_Track: the target from the detector's lists (an enemy before a
dead comrade; a dead soldier some camera saw already is skipped while no
countdown runs), the countdown, the turn towards it, or the hold and the
sweep without one, and the move sound.
*/
void SCameraLens_Track(SCameraLens* l) {
    SCamera* c = l->holder;
    const bool multiplayer = SCamera_IsMultiplayer();
    // Both flags are worked out anew on each tracked step, so a detection ends as soon as no
    // target is left.
    c->isDetection = 0;
    c->isDeadFriend = 0;
    QTask* target = SCamera_FirstSeen(&l->detector->friends, [c](QTask* t) {
        HumanSoldier* s = HumanSoldier_FromTask(t);
        // The mark sits on the soldier and is shared by all cameras. The body passes while a
        // countdown runs, or the countdown it started could never end. Once the count is 0 the
        // body is skipped, so if nothing else is in sight it raises a detection for a single step.
        // A destroyed camera is no soldier and keeps passing.
        return !(s != nullptr && s->isSeenDeadByCamera && c->nDetectionTime == 0);
    });
    if (target != nullptr) {
        if (HumanSoldier* s = HumanSoldier_FromTask(target)) s->isSeenDeadByCamera = 1;
        c->isDeadFriend = 1;
    }
    // An enemy replaces the dead comrade as target and clears isDeadFriend, which also decides
    // which long beep is played.
    if (QTask* enemy = SCamera_FirstSeen(&l->detector->enemies, [](QTask*) { return true; })) {
        target = enemy;
        c->isDeadFriend = 0;
    }
    const float before = l->vGamma;
    const float left = float(c->rotateLeft * SCAMERA_DEG), right = float(c->rotateRight * SCAMERA_DEG);
    if (target != nullptr) {
        // The countdown starts only when the target changes. If the old target was deleted its
        // reference gives null, so whatever is seen next counts as new.
        if (target != QTaskRef_GetTask(l->target)) {
            SCamera_SetTarget(l, target);
            c->nDetectionTime = SCamera_DetectionSteps(multiplayer ? 1 : 0, Config_GetActiveDifficulty());
        }
        // Counting down comes before the test, so a count of 3 goes 2, 1, 0 and detects on the
        // third step, the first sighting included. A count of 0, as in a network game, detects at
        // once.
        if (c->nDetectionTime > 0) c->nDetectionTime--;
        if (c->nDetectionTime == 0) c->isDetection = 1;
        Vec3d aim{};
        if (SCamera_AimPoint(target, &aim)) {
            const Vec3d& p = l->rigid.model.base.obj.position;
            const double dx = aim.x - p.x, dy = aim.y - p.y, dz = aim.z - p.z;
            const Matrix33& m = l->rigid.model.orientation;
            // Multiplying by the transposed matrix turns the world offset into the head's own
            // axes, where y is straight ahead. The matrix dates from the end of the lens's
            // previous run, so the bearing is the turn still missing from that pose, not an
            // absolute angle.
            const float lx = float(dx * m.m[0] + dy * m.m[3] + dz * m.m[6]);
            const float ly = float(dx * m.m[1] + dy * m.m[4] + dz * m.m[7]);
            const float bearing = SCamera_WrapPi(Vec2_AngleFromY(lx, ly));
            // Small errors are ignored so that the head does not twitch around its target and the
            // move sound can stop.
            if (std::fabs(bearing) > SCAMERA_FOLLOW_DEADZONE) {
                const float turn = std::fmax(-SCAMERA_FOLLOW_STEP, std::fmin(SCAMERA_FOLLOW_STEP, bearing));
                // The turn is limited per step and the result is kept within the sweep limits. A
                // target beyond a limit holds the head there while the countdown goes on.
                l->vGamma = std::fmax(-left, std::fmin(right, l->vGamma + turn));
            }
        }
    } else {
        // Losing sight throws away the progress made; the next sighting starts a full countdown.
        c->nDetectionTime = 0;
        if (l->target != nullptr) {
            SCamera_SetTarget(l, nullptr);
            // The hold is set once, on the step the target is lost. Until it runs out the head
            // stays where it last looked, and only then does the sweep go on.
            l->nTrackTimeOut = multiplayer ? SCAMERA_TRACK_TIMEOUT_MP : SCAMERA_TRACK_TIMEOUT_SP;
        }
        if (l->nTrackTimeOut > 0) l->nTrackTimeOut--;
        if (l->nTrackTimeOut == 0) {
            // Direction 0 means that the sweep has not begun; it then starts towards the right
            // limit. Later values are 1 for right and -1 for left.
            if (l->nRotateDirection == 0) {
                l->nRotateDirection = 1;
                l->vIdealGamma = right;
            }
            if (l->nGammaDelay > 0) {
                l->nGammaDelay--;
            } else {
                // Turns degrees a second into radians a step: the default 45 gives 1.5 degrees,
                // about 0.026 radians, so the way from the centre to a 45 degree limit takes 30
                // steps. The size is taken without its sign because SCamera_Towards needs a step
                // that is not negative.
                const float speed = float(c->rotateSpeed * SCAMERA_DEG) / SCAMERA_STEPS_PER_SECOND;
                l->vGamma = SCamera_Towards(l->vGamma, l->vIdealGamma, std::fabs(speed));
                // Exact comparison works here because SCamera_Towards returns the goal itself on
                // arrival.
                if (l->vGamma == l->vIdealGamma) {
                    const float delay = c->gammaDelay * SCAMERA_STEPS_PER_SECOND;
                    // The default 1 s becomes 30 steps of rest at the limit. A negative,
                    // non-finite or very large delay becomes 0, and the bound also keeps the
                    // conversion to int32 defined.
                    l->nGammaDelay = std::isfinite(delay) && delay > 0.0f && delay < 2.0e9f ? int32_t(delay) : 0;
                    if (l->nRotateDirection == 1) {
                        l->nRotateDirection = -1;
                        l->vIdealGamma = -left;
                    } else {
                        l->nRotateDirection = 1;
                        l->vIdealGamma = right;
                    }
                }
            }
        }
    }
    // The sound follows actual movement, whatever caused it, so it also stops when the head is
    // held at a limit.
    if (l->vGamma == before) {
        Task_DeleteRef(&l->moveSound);
    } else {
        SCamera_DropEnded(&l->moveSound);
        if (l->moveSound == nullptr) l->moveSound = SCamera_StartSound("camera_move", l);
    }
}

// The beeps: short ones repeating through the countdown, one long one a detection.
void SCameraLens_Beep(SCameraLens* l) {
    SCamera* c = l->holder;
    // An ended short beep is dropped first, so the null test below starts the next one while the
    // countdown runs.
    SCamera_DropEnded(&l->shortBeep);
    if (c->nDetectionTime > 0) {
        l->detector->mode |= AIDETECTION_MODE_RETEST;
        if (l->shortBeep == nullptr) l->shortBeep = SCamera_StartSound("camera_beep_s", l);
    } else {
        l->detector->mode &= ~AIDETECTION_MODE_RETEST;
        Task_DeleteRef(&l->shortBeep);
    }
    if (c->isDetection) {
        // The long beep is deliberately held even after it has ended: the pointer stays set, so it
        // is not started again until isDetection falls and the reference is deleted. Which of the
        // two sounds plays is settled when the detection starts.
        if (l->longBeep == nullptr) l->longBeep = SCamera_StartSound(c->isDeadFriend ? "camera_beep_al" : "camera_beep_l", l);
    } else {
        Task_DeleteRef(&l->longBeep);
    }
}

// The head goes: the destroyed model and a small blast at the head.
void SCameraLens_Destroy(SCameraLens* l) {
    SCamera* c = l->holder;
    // The request is cleared and isDestroyed set together, so the blast happens once; the hit
    // handlers ignore a destroyed camera. The holder's own run follows in the same step and then
    // switches the camera off.
    l->isExplode = 0;
    c->isDestroyed = 1;
    SCamera_SetModelByName(&l->rigid, c->destroyedModel);
    ExplosionRequest r{};
    r.centre = l->rigid.model.base.obj.position;
    r.detonations = 1;
    r.delay = 0;
    r.damage = SCAMERA_BLAST_DAMAGE;
    r.radius = SCAMERA_BLAST_RADIUS;
    r.falloff = 0.0f;
    r.scorchSize = 0.0f;
    r.fragments = SCAMERA_BLAST_FRAGMENTS;
    r.fireballs = SCAMERA_BLAST_FIREBALLS;
    r.surface = nullptr;
    r.fragmentModel = EXPLODEOBJECT_DEBRIS;
    r.sound = "explo_camera";
    r.aiEvent = EXPLOSION_AIEVENT;
    r.aiFlags = SCAMERA_BLAST_AI_FLAGS;
    r.aiRange = SCAMERA_BLAST_AI_RANGE;
    r.extraWord = 0;
    r.owner = nullptr;
    r.falloffKind = 0;
    Explosion_Spawn(&r);
}

void SCameraLens_OnRun(QTask* task, void*) {
    SCameraLens* l = SCameraLens_Of(task);
    SCamera* c = l->holder;
    if (c == nullptr) return;
    // Reloading 7 and counting down to 0 puts a change on every eighth run, so a full big and
    // small cycle takes 16 steps, a little over half a second.
    if (l->nSizeTimer == 0) {
        l->nSizeTimer = SCAMERA_TIMER_RESET;
        l->isBig = l->isBig ? 0 : 1;
    } else {
        l->nSizeTimer--;
    }
    if (l->nFrameTimer == 0) {
        l->nFrameTimer = SCAMERA_TIMER_RESET;
        const ComputerResources* res = ComputerMenu_GetResources();
        const Sprite* on = res != nullptr ? res->hilight[SCAMERA_SPRITE_ON] : nullptr;
        // Without the sprite the count is taken as 1, which keeps nFrame at 0. With 4 frames the
        // sequence is 0, 1, 2, 3, 0.
        const int32_t frames = on != nullptr ? int32_t(on->frameCount) : 1;
        l->nFrame = l->nFrame + 1 >= frames ? 0 : l->nFrame + 1;
    } else {
        l->nFrameTimer--;
    }
    // isDetection still holds the result of the previous run here, and isLastDetection the one
    // before it. The event therefore goes out once, one step after a detection begins, and carries
    // the place where the target is now.
    if (c->isDetection && !c->isLastDetection && AlarmControl_WasCurrentAlarmOn() && l->target != nullptr) {
        Vec3d at{};
        if (QTask* target = QTaskRef_GetTask(l->target)) {
            if (!SCamera_AimPoint(target, &at)) at = reinterpret_cast<RigidDynCubeObj*>(target)->model.base.obj.position;
            SCamera_SendEvent(AIEVENT_CAMERAALARMUPDATE, l->eTeam, 0, 0.0f, &at);
        }
    }
    // Must come after the test above and before tracking overwrites isDetection, or the start of a
    // detection would be missed.
    c->isLastDetection = c->isDetection;
    l->vAlpha = SCamera_WrapPi(l->vAlpha);
    // A camera that is off does no detecting: its head tilts to the off pitch step by step, its
    // detection flag is held at 0 and its sounds stop.
    if (!c->isOn) {
        l->vAlpha = SCamera_Towards(l->vAlpha, SCAMERA_OFF_ALPHA, SCAMERA_ALPHA_STEP);
        c->isDetection = 0;
        SCamera_DeleteSounds(l);
    } else {
        l->vAlpha = SCamera_Towards(l->vAlpha, c->cameraAlpha, SCAMERA_ALPHA_STEP);
        AIViewCones& v = *l->view;
        // The eye and orientation are refreshed each step because the head turns; the opening
        // angles and length stay as SCameraLens_OnUpdate set them.
        v.eye = SCamera_MagicVertex(task, 1);
        v.orientation = l->rigid.model.orientation;
        v.secondaryEnabled = 0;
        // The holder is passed as the observer, and SCamera_OnLineOfSight relies on that to let
        // the camera see past its own parts. The update must come first, then Track, which reads
        // the detector's lists, then Beep, which reads the flags Track sets.
        AIDetection_Update(l->detector, l->view, SCamera_TaskOf(c), SCamera_Team());
        SCameraLens_Track(l);
        SCameraLens_Beep(l);
    }
    if (l->isExplode) SCameraLens_Destroy(l);
    // The heading is the sweep angle plus the holder's and the head's fixed angles. It is applied
    // after tracking, so the new pose is used for sight from the next step on.
    SCamera_SetOrientation(&l->rigid, l->vAlpha, 0.0f, l->vGamma + c->holderGamma + c->cameraGamma);
    Task_RunChildren(task);
}

void SCameraLens_OnWeaponHit(QTask* task, void* data) {
    const WeaponHitInfo* hit = static_cast<const WeaponHitInfo*>(data);
    SCameraLens* l = SCameraLens_Of(task);
    if (hit == nullptr || l->holder == nullptr || l->holder->isDestroyed) return;
    // Damage adds up over hits, so with the default limit of 0.5 two hits of 0.25 destroy the
    // head. Non-finite values are left out because one NaN would make every later comparison with
    // the limit fail.
    if (std::isfinite(hit->damage) && hit->damage > 0.0f) l->vDamage += hit->damage;
    // Just a mark: the model change and the blast wait for the lens's next run.
    if (l->vDamage >= l->vMaxDamage) l->isExplode = 1;
    const uint16_t hitByYou = Human_GetHitByYouEvent();
    // The shooter hears of the hit only when the ammunition counts towards accuracy and the event
    // number is in range. The damage done plays no part in it.
    if (hit->shooter != nullptr && hit->ammo != nullptr && hit->ammo->accuracyScore && hitByYou < QTASK_MAX_EVENTS) {
        HumanVictimData victim{task};
        Task_SendEvent(hit->shooter, hitByYou, &victim);
    }
}

void SCameraLens_OnExplosionHit(QTask* task, void* data) {
    const ExplosionHitInfo* info = static_cast<const ExplosionHitInfo*>(data);
    SCameraLens* l = SCameraLens_Of(task);
    if (info == nullptr || info->record.centre == nullptr || l->holder == nullptr || l->holder->isDestroyed) return;
    const Vec3d at = l->rigid.model.base.obj.position;
    // The head's radius goes into the calculation, so it is treated as a body with some size and
    // not as a bare point.
    const float damage = Explosion_DamageAtPoint(&info->record, &at, task, RigidObj_GetRadius(&l->rigid));
    if (std::isfinite(damage) && damage > 0.0f) l->vDamage += damage;
    // A limit of 0 is allowed, and the running total always reaches it. The second test keeps a
    // blast that does no damage from destroying such a camera.
    if (l->vDamage >= l->vMaxDamage && damage > 0.0f) l->isExplode = 1;
}

// Holder and lens block every sight line but those of a query their own camera takes part in.
void SCamera_OnLineOfSight(QTask* task, void* data) {
    AIDetectionSightQuery* q = static_cast<AIDetectionSightQuery*>(data);
    if (q == nullptr) return;
    // The handler serves both types: a holder stands for itself and a lens for its parent. Since
    // the detector's observer is the holder, both parts of a camera step out of its own sight
    // lines.
    QTask* holder = SCamera_FromTask(task) != nullptr ? task : task->parent;
    q->takesPart = (q->observer == holder || q->observerAgain == holder) ? 0 : 1;
}

// The glow: red while detecting or counting down, else yellow on a "313" head or green.
void SCameraLens_OnEnter(QTask* task, void* data) {
    SCameraLens* l = SCameraLens_Of(task);
    SCamera* c = l->holder;
    const TransContext* camera = TransContext_GetActive();
    if (c != nullptr && c->isOn && camera != nullptr) {
        const Vec3d at = SCamera_MagicVertex(task, 0);
        float x = 0.0f, y = 0.0f, depth = 0.0f;
        const Sprite* glow = Precache_FindSprite(SCAMERA_GLOW_SPRITE);
        // Points that cannot be projected are skipped, and the depth must be positive because the
        // size is divided by it below.
        if (glow != nullptr && TransContext_Project(&at, camera, &x, &y, &depth) && depth > 0.0f) {
            const float half = l->isBig ? SCAMERA_GLOW_BIG : SCAMERA_GLOW_SMALL;
            // Dividing by depth shrinks the glow with distance: with a scaleX of 400, the big half
            // side of 1024 units covers 100 pixels at a depth of 4096 and 50 at 8192.
            const float hx = half * camera->scaleX / depth, hy = half * camera->scaleY / depth;
            const float points[8] = {x - hx, y - hy, x + hx, y - hy, x - hx, y + hy, x + hx, y + hy};
            // Colours are on a scale of 255 and are divided down at the draw call. Only the idle
            // colours are halved in the small phase, so green drops from 128 to 64 while the red
            // alert keeps its strength and changes in size alone.
            float rgb[3] = {0.0f, 128.0f, 0.0f};
            if (c->isDetection || c->nDetectionTime > 0) {
                rgb[0] = 128.0f;
                rgb[1] = 0.0f;
            } else {
                if (std::strncmp(c->cameraModel, "313", 3) == 0) rgb[0] = rgb[1] = 100.0f;
                if (!l->isBig) {
                    for (float& v : rgb) v *= 0.5f;
                }
            }
            Draw2D_SpriteQuadAlphaDepth(glow, points, rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 0.5f, depth, 0,
                                        0, 0);
        }
    }
    // Called whether or not the glow was drawn, so the rest of the object's enter handling still
    // takes place.
    TaskType_CallBaseHandler(SCameraLens_Type, QTASK_EVENT_ENTER, task, data);
}

void SCameraLens_OnDrawComputerObject(QTask* task, void* data) {
    ComputerObjectDrawInfo* info = static_cast<ComputerObjectDrawInfo*>(data);
    SCameraLens* l = SCameraLens_Of(task);
    SCamera* c = l->holder;
    if (info == nullptr || c == nullptr || !SCamera_IsMultiplayer() || c->isDestroyed || !c->visibleOnComputer) return;
    const ComputerResources* res = ComputerMenu_GetResources();
    if (res == nullptr) return;
    const Sprite* sprite = res->hilight[c->isOn ? SCAMERA_SPRITE_ON : SCAMERA_SPRITE_OFF];
    if (sprite == nullptr) return;
    const ComputerObjectScreenPoint p = ComputerObject_ProjectPoint(info, l->rigid.model.base.obj.position);
    float red = 0.0f, green = 128.0f;
    // A held target shows as steady red. While the hold after losing it runs, the marker pulses,
    // and otherwise it is green.
    if (l->target != nullptr) {
        red = 128.0f;
        green = 0.0f;
    } else if (l->nTrackTimeOut > 0) {
        const int32_t phase = Game_GetStepCount() % 30;
        // One pulse takes 30 steps, or one second. The sine is shifted and scaled to 0..128: phase
        // 0 gives 64, the peak comes near phase 7 and the low near phase 22.
        red = float((std::sin(2.0 * SCAMERA_PI * phase / 30.0) + 1.0) * 64.0);
        green = 0.0f;
    }
    Draw2D_SpriteAlphaDepth(sprite, c->isOn ? l->nFrame : 0, p.x, p.y, red / 255.0f, green / 255.0f, 0.0f, 1.0f,
                            COMPUTEROBJECT_DEPTH, 0, 0);
}

// The end of one cone ray: traced through the world, carried on past see-through surfaces.
Vec3d SCamera_ConeRay(CubeWorld* world, const Vec3d& start, const Vec3d& end) {
    Vec3d from = start;
    for (int pass = 0; pass < SCAMERA_CONE_PASSES; pass++) {
        TraceResult hit{};
        World_TraceLines(world, &from, &end, &hit, 1, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
        if (!hit.hit) return end;
        // The front material is preferred, and the back one serves when the surface has no front.
        // With neither, or with one that is not transparent, the ray ends at the hit.
        const QMaterial* material = hit.frontMaterial != nullptr ? hit.frontMaterial : hit.backMaterial;
        if (material == nullptr || !(material->transparency > 0.0f)) return hit.point;
        const double dx = end.x - hit.point.x, dy = end.y - hit.point.y, dz = end.z - hit.point.z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // When less than the step is left the ray has as good as arrived. This also rules out a
        // division by zero below.
        if (length <= SCAMERA_CONE_PASS) return end;
        from = Vec3d{hit.point.x + dx / length * SCAMERA_CONE_PASS, hit.point.y + dy / length * SCAMERA_CONE_PASS,
                     hit.point.z + dz / length * SCAMERA_CONE_PASS};
    }
    // Reached after eight see-through surfaces in a row; the limit keeps one ray from tracing
    // without end, and the cone is cut off just behind the last surface.
    return from;
}

void SCameraLens_OnDrawCameraCone(QTask* task, void* data) {
    ComputerObjectDrawInfo* info = static_cast<ComputerObjectDrawInfo*>(data);
    SCameraLens* l = SCameraLens_Of(task);
    SCamera* c = l->holder;
    if (info == nullptr || c == nullptr || c->isDestroyed) return;
    const bool once = l->isShowConeThisFrame != 0;
    // The request is used up here, so whoever wants the cone shown must ask again before each
    // draw. In a network game a held target shows it without a request.
    l->isShowConeThisFrame = 0;
    if (!(once || (SCamera_IsMultiplayer() && l->target != nullptr))) return;
    CubeWorld* world = l->rigid.model.world != nullptr ? l->rigid.model.world : Game_GetCurrentWorld();
    if (world == nullptr) return;
    const Vec3d start = SCamera_MagicVertex(task, 1);
    const double yaw = double(l->vGamma + c->holderGamma + c->cameraGamma);
    const double half = double(c->viewGamma) * 0.5 * SCAMERA_DEG;
    const double reach = std::isfinite(c->viewLength) ? double(c->viewLength) * SCAMERA_UNITS_PER_METRE : 0.0;
    ComputerObjectScreenPoint ends[SCAMERA_CONE_RAYS];
    for (int i = 0; i < SCAMERA_CONE_RAYS; i++) {
        // Twelve rays leave eleven gaps, hence the divisor. A 90 degree view runs from 45 degrees
        // on one side to 45 on the other in steps of about 8.2.
        const double a = yaw + half - 2.0 * half * i / (SCAMERA_CONE_RAYS - 1);
        // Forward is the y axis turned by the yaw about z.
        const Vec3d end{start.x - std::sin(a) * reach, start.y + std::cos(a) * reach, start.z};
        // The end point has the height of the eye, so the drawn cone is a flat slice at that level
        // and takes no account of the head's pitch.
        ends[i] = ComputerObject_ProjectPoint(info, SCamera_ConeRay(world, start, end));
    }
    const ComputerObjectScreenPoint s = ComputerObject_ProjectPoint(info, start);
    const float coordinates[8] = {};
    // Neighbouring ends share a triangle with the start point, giving eleven triangles for twelve
    // rays.
    for (int i = 0; i + 1 < SCAMERA_CONE_RAYS; i++) {
        // A quad with its first and third corners together draws the triangle.
        const float points[8] = {s.x, s.y, ends[i].x, ends[i].y, s.x, s.y, ends[i + 1].x, ends[i + 1].y};
        Draw2D_TexturedQuad(nullptr, points, coordinates, 1.0f, 0.0f, 0.0f, SCAMERA_CONE_ALPHA, COMPUTEROBJECT_DEPTH, 0,
                            0, 0);
    }
}

void SCameraLens_OnDynRegister(QTask* task, void* data) {
    SCameraLens* l = SCameraLens_Of(task);
    ModelObj& m = l->rigid.model;
    const DynCubeObjRegisterData* reg = static_cast<const DynCubeObjRegisterData*>(data);
    if (!DynCubeObj_IsFiled(&m.base)) {
        // The event's world is taken only if the lens has none yet; without a world SCamera_Place
        // could not file the head.
        if (m.world == nullptr && reg != nullptr) m.world = reg->world;
        // The place is worked out from the holder again, because the holder may have moved while
        // the lens was out of the world.
        const Vec3d at = l->holder != nullptr ? SCamera_MagicVertex(SCamera_TaskOf(l->holder), 0)
                                              : m.base.obj.position;
        SCamera_Place(task, &l->rigid, at);
    }
    Task_SendEventToChildren(task, DynCubeObjRegister_Event, data);
}

void SCameraLens_OnDynRemove(QTask* task, void* data) {
    SCameraLens* l = SCameraLens_Of(task);
    // Nothing is done for a lens already out of the world, so a repeated event is harmless.
    // Otherwise the children hear of the removal while the lens is still filed.
    if (!DynCubeObj_IsFiled(&l->rigid.model.base)) return;
    SCamera_DeleteSounds(l);
    Task_SendEventToChildren(task, DynCubeObjRemove_Event, data);
    SCamera_Leave(task, &l->rigid);
}

void SCameraLens_OnAfterLoad(QTask* task, void*) {
    SCameraLens* l = SCameraLens_Of(task);
    ModelObj& m = l->rigid.model;
    if (m.world != nullptr && DynCubeObj_IsFiled(&m.base)) Sector_ReRegisterObject(task, m.world, &m.base.obj.position);
}

void SCameraLens_OnDeSerialize(QTask* task, void* data) {
    // The base handler restores the saved fields first. The sounds, target and detector are not
    // among the lens's saved rows, so they are dropped or set up afresh, and a target seen after
    // loading starts a new countdown.
    TaskType_CallBaseHandler(SCameraLens_Type, Serialize_GetDeSerializeEvent(), task, data);
    SCameraLens* l = SCameraLens_Of(task);
    SCamera_DeleteSounds(l);
    SCamera_SetTarget(l, nullptr);
    AIDetection_ClearDetector(l->detector);
    SCameraLens_InitDetector(l);
}

void SCameraLens_GetSavedList(QTask*, void* data) { *static_cast<ParamList**>(data) = scamera_lensSaved; }

// --- The holder -----------------------------------------------------------------------------

void SCamera_OnCreate(QTask* task, void*) {
    SCamera* c = SCamera_Of(task);
    RigidObj_Reset(&c->rigid, Game_GetCurrentWorld());
    c->holderPosition = c->rigid.model.base.obj.position;
    c->holderGamma = 0.0f;
    std::snprintf(c->holderModel, sizeof(c->holderModel), "335_01_1");
    c->visibleOnComputer = 1;
    c->cameraAlpha = c->cameraGamma = 0.0f;
    std::snprintf(c->cameraModel, sizeof(c->cameraModel), "335_02_1");
    std::snprintf(c->destroyedModel, sizeof(c->destroyedModel), "335_03_1");
    c->rotateLeft = c->rotateRight = c->rotateSpeed = 45;
    c->gammaDelay = 1.0f;
    c->viewAlpha = c->viewGamma = 90;
    c->viewLength = 10.0f;
    LevelExpression_Init(&c->onExpression);
    c->maxDamage = 0.5f;
    c->isDeadFriend = c->isOn = c->isDetection = c->isLastDetection = 0;
    c->nDetectionTime = 0;
    c->nStimulusTimer = 0;
    c->isDestroyed = 0;
    c->isSymbolsRegistered = 0;
    c->lens = nullptr;
    // The holder is placed before the lens is created, because the lens's create handler reads its
    // parent's position.
    SCamera_Place(task, &c->rigid, c->holderPosition);
    // Detectors see the camera (a destroyed one counts as a dead comrade of its team).
    if (AIDetection_TaskList != nullptr && AIDetection_TaskList->count < AIDetection_TaskList->capacity) {
        QTaskList_AddUnique(AIDetection_TaskList, task);
    }
    // The lens pointer stays null if the task cannot be made, which is why the other handlers test
    // it.
    if (QTask* lens = Task_Create(SCameraLens_Type, task, nullptr)) c->lens = SCameraLens_Of(lens);
}

void SCamera_OnUpdate(QTask* task, void* data) {
    SCamera* c = SCamera_Of(task);
    SCamera_SetModelByName(&c->rigid, c->holderModel);
    // A position with a NaN or an infinity is never filed; the holder stays where it was.
    const bool finite = std::isfinite(c->holderPosition.x) && std::isfinite(c->holderPosition.y) &&
                        std::isfinite(c->holderPosition.z);
    if (finite) SCamera_Place(task, &c->rigid, c->holderPosition);
    if (!std::isfinite(c->holderGamma)) c->holderGamma = 0.0f;
    ModelObj& m = c->rigid.model;
    const int32_t counter = m.orientation.counter;
    Matrix_SetRotationZ(&m.orientation, c->holderGamma);
    m.orientation.counter = Math_NextCounter(counter, 0);
    // The expression is compiled again on each update, so an edited text takes effect. Until it is
    // valid SCamera_HasExpression keeps the run handler from using it.
    LevelExpression_Compile(&c->onExpression, task);
    if (c->lens != nullptr) c->lens->vMaxDamage = c->maxDamage;
    // Comes last because the lens reads the holder's finished pose and parameters in its own
    // update.
    Task_SendEventToChildren(task, Param_GetUpdateInternalDataEvent(), data);
}

void SCamera_OnUpdateAttachment(QTask* task, void* data) {
    TaskType_CallBaseHandler(SCamera_Type, UpdateAttachment_Event, task, data);
    SCamera* c = SCamera_Of(task);
    ModelObj& m = c->rigid.model;
    float a = 0.0f, b = 0.0f, g = 0.0f;
    Matrix_ToAngles(m.orientation, &a, &b, &g);
    // Only the turn about z is kept from the attachment; the matrix is then rebuilt from it, so
    // the holder stays upright. Angle and position are copied into the parameters, or the next
    // update would put the holder back at its old place.
    c->holderGamma = g;
    const int32_t counter = m.orientation.counter;
    Matrix_SetRotationZ(&m.orientation, g);
    m.orientation.counter = Math_NextCounter(counter, 0);
    c->holderPosition = m.base.obj.position;
}

void SCamera_OnAfterLoad(QTask* task, void*) {
    SCamera* c = SCamera_Of(task);
    ModelObj& m = c->rigid.model;
    if (m.world != nullptr && DynCubeObj_IsFiled(&m.base)) Sector_ReRegisterObject(task, m.world, &m.base.obj.position);
}

void SCamera_OnRun(QTask* task, void*) {
    SCamera* c = SCamera_Of(task);
    // The children run first, so a head destroyed in this step is already seen as destroyed by the
    // test below.
    Task_RunChildren(task);
    if (c->isDestroyed) {
        // Set on each run and never taken from the expression again, so a destroyed camera cannot
        // be switched back on by the level script.
        c->isOn = 0;
        if (c->nStimulusTimer > 0) {
            c->nStimulusTimer--;
        } else {
            const Vec3d at = c->holderPosition;
            SCamera_SendEvent(SCAMERA_AIEVENT_DESTROYED_CAMERA, -1, SCAMERA_DESTROYED_FLAGS, SCAMERA_DESTROYED_RANGE,
                              &at);
            // The timer starts at 0, so the first event goes out at once. It is then reloaded and
            // counted down to 0, which puts SCAMERA_STIMULUS_PERIOD + 1 runs between two events.
            c->nStimulusTimer = SCAMERA_STIMULUS_PERIOD;
        }
    } else if (SCamera_HasExpression(&c->onExpression)) {
        c->isOn = SCamera_ExpressionByte(&c->onExpression, task);
    }
}

void SCamera_OnDelete(QTask* task, void* data) {
    SCamera* c = SCamera_Of(task);
    // The symbols were published with addresses inside this object, so they are withdrawn while
    // the object still exists.
    if (LevelQTaskID_Find(task) >= 0) Task_SendEvent(task, QTask_GetRemoveLevelScriptSymbolsEvent(), nullptr);
    LevelExpression_Free(&c->onExpression);
    if (AIDetection_TaskList != nullptr) QTaskList_RemoveIfPresent(AIDetection_TaskList, task);
    if (c->rigid.model.model != nullptr) ModelObj_SetModel(nullptr, &c->rigid.model, 0);
    SCamera_Leave(task, &c->rigid);
    // Leaves the lens without a holder, which its handlers treat as nothing to do, and the lens
    // can then go later without touching the deleted holder.
    if (c->lens != nullptr) c->lens->holder = nullptr;
    c->lens = nullptr;
    TaskType_CallBaseHandler(SCamera_Type, QTASK_EVENT_DELETE, task, data);
}

// One script symbol: the suffix added for the task, where its value lies within SCamera, and its
// size in bytes. The size must match the field, since the symbol is read by address.
struct SCameraVariable {
    const char* suffix;
    size_t offset;
    int32_t size;
};
// Publishing and removing both walk this table, so a row added here is covered by both. Note that
// ".isExploded" reads the field isDestroyed.
const SCameraVariable scamera_variables[] = {
    {".isDetection", offsetof(SCamera, isDetection), 1},
    {".isLastDetection", offsetof(SCamera, isLastDetection), 1},
    {".nDetectionTime", offsetof(SCamera, nDetectionTime), 4},
    {".isExploded", offsetof(SCamera, isDestroyed), 1},
};

void SCamera_OnRegisterSymbols(QTask* task, void*) {
    SCamera* c = SCamera_Of(task);
    // The flag makes repeated registering or removing harmless and keeps the two calls in pairs.
    if (c->isSymbolsRegistered) return;
    for (const SCameraVariable& v : scamera_variables) {
        EditorRigidObj_PublishInt(task, v.suffix, reinterpret_cast<char*>(c) + v.offset, v.size);
    }
    c->isSymbolsRegistered = 1;
}

void SCamera_OnRemoveSymbols(QTask* task, void*) {
    SCamera* c = SCamera_Of(task);
    if (!c->isSymbolsRegistered) return;
    for (const SCameraVariable& v : scamera_variables) EditorRigidObj_RemoveInt(task, v.suffix);
    c->isSymbolsRegistered = 0;
}

void SCamera_OnGetDetectionInfo(QTask* task, void* data) {
    AIDetectionInfo* info = static_cast<AIDetectionInfo*>(data);
    SCamera* c = SCamera_Of(task);
    if (info == nullptr) return;
    info->classBit = scamera_class;
    info->team = SCamera_Team();
    // A destroyed camera reports itself as not alive but keeps its team, which is what turns it
    // into a dead comrade for the detectors of its side.
    info->alive = c->isDestroyed ? 0 : 1;
    info->inWorld = 1;
    // A camera has no body parts to tell apart, so all three points are the holder's position.
    info->eye = info->body = info->feet = c->rigid.model.base.obj.position;
}

// The lens's state is written ahead of the holder's.
void SCamera_OnSerialize(QTask* task, void* data) {
    SCamera* c = SCamera_Of(task);
    SerializeWriter* writer = static_cast<SerializeWriter*>(data);
    if (writer != nullptr && c->lens != nullptr) Serialize_WriteTaskState(writer, SCameraLens_TaskOf(c->lens), task);
    TaskType_CallBaseHandler(SCamera_Type, Serialize_GetSerializeEvent(), task, data);
}

void SCamera_OnDeSerialize(QTask* task, void* data) {
    TaskType_CallBaseHandler(SCamera_Type, Serialize_GetDeSerializeEvent(), task, data);
    SCamera* c = SCamera_Of(task);
    // The flag isDestroyed has to be restored by the base handler before the head's model can be
    // chosen from it, or a wrecked camera would come back with a whole head.
    if (c->lens != nullptr) SCamera_SetModelByName(&c->lens->rigid, c->isDestroyed ? c->destroyedModel : c->cameraModel);
}

void SCamera_GetParameterListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = scamera_params; }
void SCamera_GetSavedListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = scamera_saved; }

// --- The control terminal -------------------------------------------------------------------

SCameraControl* SCameraControl_Of(QTask* task) { return reinterpret_cast<SCameraControl*>(task); }

void SCameraControl_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(SCameraControl_Type, QTASK_EVENT_CREATE, task, data);
    SCameraControl* s = SCameraControl_Of(task);
    s->isDetection = 0;
    s->isSymbolsRegistered = 0;
    s->symbolPrefix[0] = '\0';
    // The expression must be set up before an update compiles it or deletion frees it.
    LevelExpression_Init(&s->detectionExpression);
}

void SCameraControl_OnUpdate(QTask* task, void* data) {
    TaskType_CallBaseHandler(SCameraControl_Type, Param_GetUpdateInternalDataEvent(), task, data);
    LevelExpression_Compile(&SCameraControl_Of(task)->detectionExpression, task);
}

void SCameraControl_OnRun(QTask* task, void* data) {
    TaskType_CallBaseHandler(SCameraControl_Type, QTASK_EVENT_RUN, task, data);
    SCameraControl* s = SCameraControl_Of(task);
    if (s->terminal.explode.isExploded) {
        // An exploded terminal reports no detection, whatever its expression says.
        s->isDetection = 0;
    } else if (SCamera_HasExpression(&s->detectionExpression)) {
        s->isDetection = SCamera_ExpressionByte(&s->detectionExpression, task);
    }
}

// One function serves both directions, so the list of variables published and the list removed
// cannot drift apart.
void SCameraControl_Symbols(QTask* task, bool publish) {
    SCameraControl* s = SCameraControl_Of(task);
    const TimedActionVariable variables[] = {{".isDetection", &s->isDetection, 1}};
    TimedAction_Symbols(task, SCameraControl_Type, &s->isSymbolsRegistered, s->symbolPrefix, variables, 1, publish);
}
void SCameraControl_OnRegisterSymbols(QTask* task, void*) { SCameraControl_Symbols(task, true); }
void SCameraControl_OnRemoveSymbols(QTask* task, void*) { SCameraControl_Symbols(task, false); }

void SCameraControl_OnDelete(QTask* task, void* data) {
    SCameraControl* s = SCameraControl_Of(task);
    TaskType_CallBaseHandler(SCameraControl_Type, QTASK_EVENT_DELETE, task, data);
    if (LevelQTaskID_Find(task) >= 0) SCameraControl_Symbols(task, false);
    LevelExpression_Free(&s->detectionExpression);
}

void SCameraControl_GetParameterListHandler(QTask*, void* data) {
    *static_cast<ParamList**>(data) = scamera_controlParams;
}
void SCameraControl_GetSavedListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = scamera_controlSaved; }

// The two arrays run in parallel and count must fit both. An event number outside the table means
// that the event is not available, and its handler is left out instead of being written out of
// range.
void SCamera_SetOptionalHandlers(uint16_t type, const uint16_t* events, const QTaskHandler* handlers, int count) {
    for (int i = 0; i < count; i++) {
        if (events[i] < QTASK_MAX_EVENTS) TaskType_SetHandler(type, events[i], handlers[i]);
    }
}

}  // namespace

// --- Module ---------------------------------------------------------------------------------

SCamera* SCamera_FromTask(QTask* task) {
    // The type number is tested before the type check, so the function also answers null before
    // registration and after unregistering.
    if (task == nullptr || SCamera_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, SCamera_Type)) {
        return nullptr;
    }
    return SCamera_Of(task);
}

SCameraLens* SCameraLens_FromTask(QTask* task) {
    if (task == nullptr || SCameraLens_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, SCameraLens_Type)) {
        return nullptr;
    }
    return SCameraLens_Of(task);
}

SCameraControl* SCameraControl_FromTask(QTask* task) {
    if (task == nullptr || SCameraControl_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(task->type, SCameraControl_Type)) {
        return nullptr;
    }
    return SCameraControl_Of(task);
}

// The same list is handed out under two names. It is null before SCamera_Register and after
// SCamera_Unregister, so callers must test it.
QTaskList* SCamera_GetLensList() { return scamera_lenses; }
uint32_t SCamera_GetDetectionClass() { return scamera_class; }
QTaskList* SecurityCamera_GetList() { return scamera_lenses; }

void SCameraLens_ShowConeThisFrame(QTask* lens) {
    // Sets a request that the next cone draw uses up; tasks of another type are ignored.
    if (SCameraLens* l = SCameraLens_FromTask(lens)) l->isShowConeThisFrame = 1;
}

void SCamera_SetSelected(QTask* lens, int selected) {
    if (SCameraLens* l = SCameraLens_FromTask(lens)) l->isSelected = selected ? 1 : 0;
}

int32_t SCamera_DetectionSteps(int multiplayer, int difficulty) {
    if (multiplayer) return 0;
    // Easier levels give the player longer: a base of 30 steps would become 37, 30 and 22 for
    // difficulty 0, 1 and 2, fractions being cut off. Values below 0 count as 0 and those above 2
    // as 2.
    const double factor = difficulty <= 0 ? 1.25 : (difficulty == 1 ? 1.0 : 0.75);
    return int32_t(SCAMERA_DETECTION_STEPS * factor);
}

// The division is done in whole degrees, so 90 and 91 both give 45 degrees, about 0.785 radians.
double SCamera_HalfOpening(int16_t degrees) { return double(degrees / 2) * SCAMERA_DEG; }

/*
SCamera_Register: the holder, the lens and the view-cone types with their
handlers, the holder's parameters and both saved states, the class bit
detectors see cameras by, the glow sprite on the precache list and the list
of lenses.
*/
void SCamera_Register() {
    // The sector object type is preferred as the base; if it is not registered, the plain rigid
    // type serves. The same parent is used below for the saved lists, so the fields they describe
    // fit the type.
    const uint16_t parent = SectorInteriorObject_Type != QTASK_TYPE_UNDEFINED ? SectorInteriorObject_Type
                                                                               : RigidDynCubeObj_Type;
    SCamera_Type = TaskType_Create(0, int32_t(sizeof(SCamera)), "SCamera", parent);
    uint16_t t = SCamera_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, SCamera_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, SCamera_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, SCamera_OnDelete);
    TaskType_SetHandler(t, QTASK_EVENT_SETPOSITION, QTask_Nothing);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), SCamera_GetParameterListHandler);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), SCamera_OnUpdate);
    TaskType_SetHandler(t, QTask_GetUpdateInternalDataAfterLoadEvent(), SCamera_OnAfterLoad);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), SCamera_OnRegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), SCamera_OnRemoveSymbols);
    TaskType_SetHandler(t, Serialize_GetSerializeParameterListEvent(), SCamera_GetSavedListHandler);
    TaskType_SetHandler(t, Serialize_GetSerializeEvent(), SCamera_OnSerialize);
    TaskType_SetHandler(t, Serialize_GetDeSerializeEvent(), SCamera_OnDeSerialize);
    TaskType_SetHandler(t, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    {
        const uint16_t events[] = {UpdateAttachment_Event, AIDetection_GetDetectionInfo_Event,
                                   AIDetection_LineOfSight_Event};
        const QTaskHandler handlers[] = {SCamera_OnUpdateAttachment, SCamera_OnGetDetectionInfo,
                                         SCamera_OnLineOfSight};
        SCamera_SetOptionalHandlers(t, events, handlers, 3);
    }
    // Needs the finished type, and must be done before a lens is created, since each detector
    // takes this bit into its class mask.
    scamera_class = AIDetection_RegisterType(t);

    SCameraLens_Type = TaskType_Create(0, int32_t(sizeof(SCameraLens)), "SCameraLens", parent);
    t = SCameraLens_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, SCameraLens_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, SCameraLens_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, SCameraLens_OnDelete);
    TaskType_SetHandler(t, QTASK_EVENT_ENTER, SCameraLens_OnEnter);
    TaskType_SetHandler(t, QTASK_EVENT_SETPOSITION, QTask_Nothing);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), SCameraLens_OnUpdate);
    TaskType_SetHandler(t, QTask_GetUpdateInternalDataAfterLoadEvent(), SCameraLens_OnAfterLoad);
    TaskType_SetHandler(t, Serialize_GetSerializeParameterListEvent(), SCameraLens_GetSavedList);
    TaskType_SetHandler(t, Serialize_GetDeSerializeEvent(), SCameraLens_OnDeSerialize);
    {
        const uint16_t events[] = {ObjMsg_GetWeaponHitEvent(), ObjMsg_GetExplosionHitEvent(),
                                   AIDetection_LineOfSight_Event, DrawComputerObject_Event, DrawCameraCone_Event,
                                   DynCubeObjRegister_Event, DynCubeObjRemove_Event};
        const QTaskHandler handlers[] = {SCameraLens_OnWeaponHit,         SCameraLens_OnExplosionHit,
                                         SCamera_OnLineOfSight,           SCameraLens_OnDrawComputerObject,
                                         SCameraLens_OnDrawCameraCone,    SCameraLens_OnDynRegister,
                                         SCameraLens_OnDynRemove};
        SCamera_SetOptionalHandlers(t, events, handlers, 7);
    }

    SCameraLensViewCone_Type = TaskType_Create(0, int32_t(sizeof(MagicObj)), "SCameraLensViewCone", MagicObj_Type);
    t = SCameraLensViewCone_Type;
    {
        const uint16_t events[] = {ObjMsg_GetWeaponHitEvent(), ObjMsg_GetExplosionHitEvent(),
                                   AIDetection_LineOfSight_Event, QTASK_EVENT_COLLISIONEVAL, QTASK_EVENT_GETNEXTZ,
                                   QTASK_EVENT_GETMATERIAL, QTASK_EVENT_TRACELINES, QTASK_EVENT_LINEOFSIGHT};
        for (uint16_t e : events) {
            if (e < QTASK_MAX_EVENTS) TaskType_SetHandler(t, e, nullptr);
        }
        // These events get null handlers, in place of whatever the type would take from
        // MagicObj_Type, so the cone does not handle hits, collisions, traces or sight tests
        // itself.
        if (GetClosestVertex_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, GetClosestVertex_Event, nullptr);
    }
    Script_RegisterIntConstant("TASKTYPE_SCAMERALENSVIEWCONE", t);
    MagicObjConfig_AddTaskTypeChoice("TASKTYPE_SCAMERALENSVIEWCONE");

    Precache_AddSprite(SCAMERA_GLOW_SPRITE);
    // The capacity is fixed here; SCameraLens_OnCreate checks it before it adds a lens.
    scamera_lenses = QTaskList_New(SCAMERA_MAX_LENSES);

    const uint8_t f = SCAMERA_PARAM_FLAGS;
    const int s16 = ParamType_GetString16(), ang = ParamType_GetAngle(), i16 = ParamType_GetInt16(),
              r32 = ParamType_GetReal32(), b8 = ParamType_GetBool8();
    auto at = [](size_t offset) { return int(offset); };
    // The number is the room for entries and matches the 17 added below, so it must grow with each
    // new parameter.
    ParamList* list = ParamList_Create(17);
    ParamList_Add(list, "Holder Position", ParamType_GetObjectPos(), at(offsetof(SCamera, holderPosition)), f, nullptr);
    ParamList_Add(list, "Holder Gamma", ang, at(offsetof(SCamera, holderGamma)), f, nullptr);
    ParamList_Add(list, "Holder Model", s16, at(offsetof(SCamera, holderModel)), f, nullptr);
    ParamList_Add(list, "Camera Visible on Computer", b8, at(offsetof(SCamera, visibleOnComputer)), f, nullptr);
    ParamList_Add(list, "Camera Alpha", ang, at(offsetof(SCamera, cameraAlpha)), f, nullptr);
    ParamList_Add(list, "Camera Gamma", ang, at(offsetof(SCamera, cameraGamma)), f, nullptr);
    ParamList_Add(list, "Camera Model", s16, at(offsetof(SCamera, cameraModel)), f, nullptr);
    ParamList_Add(list, "Camera Destroyed Model", s16, at(offsetof(SCamera, destroyedModel)), f, nullptr);
    ParamList_Add(list, "Rotate Gamma Left(d)", i16, at(offsetof(SCamera, rotateLeft)), f, nullptr);
    ParamList_Add(list, "Rotate Gamma Right(d)", i16, at(offsetof(SCamera, rotateRight)), f, nullptr);
    ParamList_Add(list, "Rotate Gamma Speed (d/s)", i16, at(offsetof(SCamera, rotateSpeed)), f, nullptr);
    ParamList_Add(list, "Gamma Delay (s)", r32, at(offsetof(SCamera, gammaDelay)), f, nullptr);
    ParamList_Add(list, "Viewcone Alpha (d)", i16, at(offsetof(SCamera, viewAlpha)), f, nullptr);
    ParamList_Add(list, "Viewcone Gamma (d)", i16, at(offsetof(SCamera, viewGamma)), f, nullptr);
    ParamList_Add(list, "Viewcone length (m)", r32, at(offsetof(SCamera, viewLength)), f, nullptr);
    // The parameter is only the source text within the expression; it has no effect until
    // SCamera_OnUpdate compiles it.
    ParamList_Add(list, "On Expression", ParamType_GetVarString(), at(offsetof(SCamera, onExpression.source)), f,
                  nullptr);
    ParamList_AddRanged(list, at(offsetof(SCamera, maxDamage)), r32, "Max damage factor", f, 0.0, 50.0);
    scamera_params = list;

    ParamList* inherited = Serialize_GetParameterList(parent);
    // The parent's saved list is copied and extended by exactly the six rows below, so its fields
    // are saved along with the camera's. Without a parent list a new one is made.
    ParamList* saved = inherited != nullptr ? ParamList_CopyExtend(inherited, 6) : ParamList_Create(6);
    ParamList_Add(saved, "isDeadFriend", b8, at(offsetof(SCamera, isDeadFriend)), f, nullptr);
    ParamList_Add(saved, "isOn", b8, at(offsetof(SCamera, isOn)), f, nullptr);
    ParamList_Add(saved, "isDetection", b8, at(offsetof(SCamera, isDetection)), f, nullptr);
    ParamList_Add(saved, "isLastDetection", b8, at(offsetof(SCamera, isLastDetection)), f, nullptr);
    ParamList_Add(saved, "nDetectionTime", ParamType_GetInt32(), at(offsetof(SCamera, nDetectionTime)), f, nullptr);
    ParamList_Add(saved, "isDestroyed", b8, at(offsetof(SCamera, isDestroyed)), f, nullptr);
    scamera_saved = saved;

    const int i32 = ParamType_GetInt32();
    // Room for the fifteen rows of the table below. Pointers such as the target, sounds and
    // detector are left out, as they mean nothing in another session.
    ParamList* lens = inherited != nullptr ? ParamList_CopyExtend(inherited, 15) : ParamList_Create(15);
    const struct {
        const char* name;
        int type;
        size_t offset;
    } rows[] = {
        {"vAlpha", r32, offsetof(SCameraLens, vAlpha)},
        {"vGamma", r32, offsetof(SCameraLens, vGamma)},
        {"vIdealGamma", r32, offsetof(SCameraLens, vIdealGamma)},
        {"nGammaDelay", i32, offsetof(SCameraLens, nGammaDelay)},
        {"nRotateDirection", i32, offsetof(SCameraLens, nRotateDirection)},
        {"vDamage", r32, offsetof(SCameraLens, vDamage)},
        {"vMaxDamage", r32, offsetof(SCameraLens, vMaxDamage)},
        {"eTeam", i32, offsetof(SCameraLens, eTeam)},
        {"nTrackTimeOut", i32, offsetof(SCameraLens, nTrackTimeOut)},
        {"isExplode", b8, offsetof(SCameraLens, isExplode)},
        {"nSizeTimer", i32, offsetof(SCameraLens, nSizeTimer)},
        {"nFrameTimer", i32, offsetof(SCameraLens, nFrameTimer)},
        {"isBig", b8, offsetof(SCameraLens, isBig)},
        {"isShowConeThisFrame", b8, offsetof(SCameraLens, isShowConeThisFrame)},
        {"nFrame", i32, offsetof(SCameraLens, nFrame)},
    };
    // Each row gives a type and an offset that must agree with the field, because values are read
    // and written through them without knowledge of SCameraLens.
    for (const auto& r : rows) ParamList_Add(lens, r.name, r.type, at(r.offset), f, nullptr);
    scamera_lensSaved = lens;
}

void SCamera_Unregister() {
    ParamList_Free(scamera_params);
    scamera_params = nullptr;
    ParamList_Free(scamera_saved);
    scamera_saved = nullptr;
    ParamList_Free(scamera_lensSaved);
    scamera_lensSaved = nullptr;
    if (scamera_lenses != nullptr) {
        QTaskList_Delete(scamera_lenses);
        scamera_lenses = nullptr;
    }
    // The class bit is released while the holder's type still exists, and 0 stands for no bit. The
    // types then go in the reverse order of their creation.
    if (scamera_class != 0) AIDetection_ReleaseType(scamera_class);
    scamera_class = 0;
    TaskType_DeleteAndClear(&SCameraLensViewCone_Type);
    TaskType_DeleteAndClear(&SCameraLens_Type);
    TaskType_DeleteAndClear(&SCamera_Type);
}

void SCameraControl_Register() {
    // Terminal_Type must be registered first, since both the type and its two lists are built on
    // it.
    SCameraControl_Type = TaskType_Create(0, int32_t(sizeof(SCameraControl)), "SCameraControl", Terminal_Type);
    const uint16_t t = SCameraControl_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, SCameraControl_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, SCameraControl_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, SCameraControl_OnDelete);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), SCameraControl_GetParameterListHandler);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), SCameraControl_OnUpdate);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), SCameraControl_OnRegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), SCameraControl_OnRemoveSymbols);
    TaskType_SetHandler(t, Serialize_GetSerializeParameterListEvent(), SCameraControl_GetSavedListHandler);
    TaskType_SetHandler(t, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    ParamList* base = ParamList_GetForType(Terminal_Type);
    // One entry is added to a copy of the terminal's parameters, so the control has its parent's
    // settings as well. The copy belongs to this module and is freed in SCameraControl_Unregister.
    scamera_controlParams = base != nullptr ? ParamList_CopyExtend(base, 1) : ParamList_Create(1);
    ParamList_Add(scamera_controlParams, "Detection Expression", ParamType_GetVarString(),
                  int(offsetof(SCameraControl, detectionExpression.source)), SCAMERA_PARAM_FLAGS, nullptr);
    ParamList* saved = Terminal_GetSavedList();
    scamera_controlSaved = saved != nullptr ? ParamList_CopyExtend(saved, 1) : ParamList_Create(1);
    ParamList_Add(scamera_controlSaved, "isDetection", ParamType_GetBool8(), int(offsetof(SCameraControl, isDetection)),
                  SCAMERA_PARAM_FLAGS, nullptr);
}

void SCameraControl_Unregister() {
    // The pointers are cleared after freeing, because the list handlers hand them out as they are.
    ParamList_Free(scamera_controlParams);
    scamera_controlParams = nullptr;
    ParamList_Free(scamera_controlSaved);
    scamera_controlSaved = nullptr;
    TaskType_DeleteAndClear(&SCameraControl_Type);
}
