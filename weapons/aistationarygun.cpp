// Automatic gun emplacements: the holder with its detector and its gun (see aistationarygun.h).
#include "weapons/aistationarygun.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "environment/sector.h"
#include "game/game.h"
#include "game/computerobject.h"
#include "game/gamestate.h"
#include "net/netmanager.h"
#include "humans/human.h"
#include "humans/humanquery.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "weapons/stationarygun.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weaponmagicobj.h"
#include "weapons/weapontype.h"
#include "world/boneobj.h"
#include "world/cubeworld.h"
#include "world/magicobj.h"
#include "world/magicobjconfig.h"
#include "world/magicobjcontainer.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/qobj.h"

// Runs automatic gun emplacements as two cooperating tasks. The holder owns the parameter block,
// the detector and the view cone; on each step it evaluates its expressions, runs detection from
// the gun's muzzle and then runs its children, so the gun acts on fresh results. The gun asks its
// owner for the block and the detector through events, picks a target, turns, places its barrel
// child and works a weapon handler. It keeps a pointer to the holder's block, not a copy. The
// gun's event and type have to be registered before the holder's, whose handler table reads the
// event id.
uint16_t AIStationaryGunGetGunParams_Event = QTASK_EVENT_UNDEFINED;
uint16_t AIStationaryGun_Type = QTASK_TYPE_UNDEFINED;
uint16_t AIStationaryGunHolder_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t AIGUN_PARAM_FLAGS = 7;
constexpr float AIGUN_PI = 3.14159265f;
// Scales the cone length from the parameter's metres to world units: the default length of 10
// becomes 40960.
constexpr double AIGUN_UNITS_PER_METRE = 4096.0;
constexpr float AIGUN_MIN_DISTANCE = 0.1f;  // closer than this the elevation is 0
// Detector set-up: view test every 4 steps, sight test every 8.
constexpr int32_t AIGUN_VIEW_STEPS = 4;
constexpr int32_t AIGUN_SIGHT_STEPS = 8;
// The team a freshly initialised detector starts with; AIStationaryGunHolder_Detect hands the
// holder's own team to each detection pass.
constexpr int32_t AIGUN_DETECTOR_TEAM = 1;
ParamList* aigun_holderParams;
// Every holder in the level, for the map computer's markers.
constexpr int AIGUN_HOLDER_LIST_CAPACITY = 128;
// Made by AIStationaryGunHolder_Register and NULL again after Unregister, so the create and delete
// handlers test it before use.
QTaskList* aigun_holders;
// The turning part: a rigid object that never blocks its own gun's (or anyone's) sight
// tests, since the detection looks out from its muzzle.
uint16_t aigun_barrelType = QTASK_TYPE_UNDEFINED;

// A plain cast without a type check. Handlers may use it because they are bound to the type; other
// callers go through the _FromTask functions, which check first.
AIStationaryGunHolder* AIGun_Holder(QTask* task) { return reinterpret_cast<AIStationaryGunHolder*>(task); }
AIStationaryGun* AIGun_Gun(QTask* task) { return reinterpret_cast<AIStationaryGun*>(task); }
QTask* AIGun_HolderTask(AIStationaryGunHolder* h) { return &h->rigid.model.base.obj.task; }
QTask* AIGun_GunTask(AIStationaryGun* g) { return &g->magic.rigid.model.base.obj.task; }
bool AIGun_Finite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// NaN fails both comparisons and comes out unchanged, so values from the parameter block pass
// through AIGun_Finite before they are clamped.
float AIGun_Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
float AIGun_Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// The defaults of a holder's gun parameter block.
void AIGun_DefaultParams(AIStationaryGunParams* p) {
    // The clear also leaves rotationSound empty, and AIStationaryGun_Update creates no sound for
    // an empty name.
    std::memset(p, 0, sizeof(*p));
    std::snprintf(p->barrelModel, sizeof(p->barrelModel), "%s", AISTATIONARYGUN_DEFAULT_BARREL);
    p->minAlpha = -90.0f;
    p->maxAlpha = -90.0f;
    p->maxGamma = 360.0f;
    p->ammo = 10000;
    p->alphaSpeed = 360.0f;
    p->gammaSpeed = 360.0f;
    p->betaSpeed = 1000.0f;
    p->accuracy = 0.3f;
    std::snprintf(p->weaponId, sizeof(p->weaponId), "%s", AISTATIONARYGUN_DEFAULT_WEAPON);
}

// --- The gun ---------------------------------------------------------------------------------

void AIGun_DeleteBarrel(AIStationaryGun* g) {
    // The pointer is cleared with the deletion, so a second call does nothing and AIGun_Muzzle
    // falls back to the pivot.
    if (g->barrel != nullptr) {
        Task_Delete(g->barrel);
        g->barrel = nullptr;
    }
}

void AIGun_StopSound(AIStationaryGun* g) {
    if (g->rotationSound != nullptr) {
        // The sound task may already have ended by itself, so it is looked up through the
        // reference. The reference is released in either case, and clearing the pointer lets the
        // next turn start a new sound.
        if (QTask* sound = QTaskRef_GetTask(g->rotationSound)) Task_Delete(sound);
        Task_ReleaseRef(g->rotationSound);
        g->rotationSound = nullptr;
    }
}

// The muzzle (the barrel's magic vertex 2), else the pivot.
Vec3d AIGun_Muzzle(AIStationaryGun* g) {
    // The pivot is set first and replaced only by a finite vertex, so a missing barrel, a model
    // without that vertex or a bad result still gives a usable point.
    Vec3d out = g->pivot;
    Vec3d muzzle{};
    if (g->barrel != nullptr && Obj_GetMagicVertexWorld(&muzzle, g->barrel, AISTATIONARYGUN_MUZZLE_VERTEX) &&
        AIGun_Finite(muzzle)) {
        out = muzzle;
    }
    return out;
}

/*
AIGun_Place: the gun turns with the azimuth on its mount, the aim adds the
elevation; the pivot is the gun's magic vertex 0 (its mount position
without a model) and the barrel goes there.
*/
void AIGun_Place(AIStationaryGun* g) {
    ModelObj& m = g->magic.rigid.model;
    Matrix33 turn, lift, turned, aim;
    Matrix_SetRotationZ(&turn, g->azimuth);
    // The azimuth is applied in the mount's frame, before the elevation. The gun's own model takes
    // the azimuth alone, while the aim, and with it the barrel, takes both; the gun body therefore
    // does not tilt.
    Matrix_Multiply(g->mountOrientation, turn, &turned);
    Matrix_SetRotationX(&lift, g->elevation);
    Matrix_Multiply(turned, lift, &aim);
    // Assigning the matrix replaces the counter as well, so the next value is derived from the old
    // orientation's counter before that is overwritten. The aim below is treated the same way.
    turned.counter = Math_NextCounter(m.orientation.counter, 0);
    m.orientation = turned;
    aim.counter = Math_NextCounter(g->aim.counter, 0);
    g->aim = aim;
    Vec3d pivot{};
    // Looked up after the new orientation is stored, because the vertex's world position depends
    // on how the model is turned. Taken earlier, the pivot would trail the azimuth by one call.
    g->pivot = (m.model != nullptr && Obj_GetMagicVertexWorld(&pivot, AIGun_GunTask(g), 0) && AIGun_Finite(pivot))
                   ? pivot
                   : g->mountPosition;
    if (g->barrel != nullptr) {
        // The barrel is moved by an event and not by writing its fields, so that its own type's
        // handler carries out the move.
        SetPositionRecord record{g->pivot, g->aim};
        Task_SendEvent(g->barrel, QTASK_EVENT_SETPOSITION, &record);
    }
}

void AIGun_CreateBarrel(AIStationaryGun* g) {
    // The old barrel goes first, even when no new one can be made. An empty or unknown model name
    // therefore leaves the gun without a barrel, and it aims and fires from its pivot.
    AIGun_DeleteBarrel(g);
    if (g->params == nullptr) return;
    g->params->barrelModel[sizeof(g->params->barrelModel) - 1] = '\0';
    // A gun that has no world of its own yet uses the current one; with neither, no barrel is
    // made.
    CubeWorld* world = g->magic.rigid.model.world != nullptr ? g->magic.rigid.model.world : Game_GetCurrentWorld();
    if (aigun_barrelType == QTASK_TYPE_UNDEFINED || g->params->barrelModel[0] == '\0' || world == nullptr ||
        MTP_GetVirModel(g->params->barrelModel) == nullptr) {
        return;
    }
    ModelObjCreateRecord record{};
    record.modelName = g->params->barrelModel;
    record.world = world;
    record.position = g->pivot;
    record.orientation = g->aim;
    record.attachId = -1;
    Matrix_SetIdentity(&record.relativeOrientation);
    // Created as a child of the gun, so it is deleted along with it; AIGun_OnDelete relies on that
    // and just clears the pointer.
    g->barrel = Task_Create(aigun_barrelType, AIGun_GunTask(g), &record);
    AIGun_Place(g);
}

/*
AIGun_Convert: the accuracy (0..1) goes to the handler; the angle limits
become radians and the speeds radians a step, afresh from the block each
time, so that the block keeps its own units.
*/
void AIGun_Convert(AIStationaryGun* g) {
    const AIStationaryGunParams* p = g->params;
    if (p == nullptr) return;
    // Accuracy is brought into range here because the block may hold anything: 1.5 becomes 1, and
    // a value that is not finite becomes 0. Without a handler this part is skipped and the angles
    // are still converted.
    if (g->handler != nullptr) g->handler->accuracy = AIGun_Clamp(AIGun_Finite(p->accuracy, 0.0f), 0.0f, 1.0f);
    g->minAlpha = AIGun_Finite(p->minAlpha, 0.0f) * AISTATIONARYGUN_DEG;
    g->maxAlpha = AIGun_Finite(p->maxAlpha, 0.0f) * AISTATIONARYGUN_DEG;
    g->maxGamma = AIGun_Finite(p->maxGamma, 0.0f) * AISTATIONARYGUN_DEG;
    // The block gives degrees per second; the second factor turns that into the share of one step,
    // which AIGun_Step uses as the largest change per call.
    g->alphaSpeed = AIGun_Finite(p->alphaSpeed, 0.0f) * AISTATIONARYGUN_DEG * AISTATIONARYGUN_PER_STEP;
    g->gammaSpeed = AIGun_Finite(p->gammaSpeed, 0.0f) * AISTATIONARYGUN_DEG * AISTATIONARYGUN_PER_STEP;
    g->betaSpeed = AIGun_Finite(p->betaSpeed, 0.0f) * AISTATIONARYGUN_DEG * AISTATIONARYGUN_PER_STEP;
}

void AIGun_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(AIStationaryGun_Type, QTASK_EVENT_CREATE, task, data);
    AIStationaryGun* g = AIGun_Gun(task);
    // Clears the gun's own fields behind the MagicObj part, which the base handler has just
    // filled. This relies on MagicObj being the first member, and it leaves barrel, sound and
    // handler NULL for the checks elsewhere.
    std::memset(reinterpret_cast<uint8_t*>(g) + sizeof(MagicObj), 0, sizeof(AIStationaryGun) - sizeof(MagicObj));
    ModelObj& m = g->magic.rigid.model;
    // The pose given at creation is kept as the mount's. The model's orientation is later
    // overwritten with the turned one, so the mount needs fields of its own.
    g->mountPosition = m.base.obj.position;
    g->mountOrientation = m.orientation;
    g->pivot = g->mountPosition;
    g->aim = g->mountOrientation;
    QTask* owner = g->magic.owner;
    AIStationaryGunParamsQuery query{nullptr};
    // The owner is asked only when its type answers the event. Any other owner leaves params NULL;
    // the gun then gets the default weapon, and its update returns early.
    if (owner != nullptr && AIStationaryGunGetGunParams_Event < QTASK_MAX_EVENTS &&
        QTask_GetHandler(AIStationaryGunGetGunParams_Event, owner->type) != nullptr) {
        Task_SendEvent(owner, AIStationaryGunGetGunParams_Event, &query);
    }
    // Points into the holder's own block, so later edits there are seen without another query, but
    // the gun must not use it once the holder is gone.
    g->params = query.answer;
    const int32_t levelId = owner != nullptr ? LevelQTaskID_Find(owner) : -1;
    g->handler = WeaponHandler_Create(task, levelId);
    if (g->handler != nullptr) {
        const char* weapon = g->params != nullptr ? g->params->weaponId : AISTATIONARYGUN_DEFAULT_WEAPON;
        // The text is terminated before WeaponHandler_GiveWeapon reads it; `weapon` already points
        // at this same buffer.
        if (g->params != nullptr) g->params->weaponId[sizeof(g->params->weaponId) - 1] = '\0';
        WeaponHandler_GiveWeapon(g->handler, weapon, 1);
        g->handler->unlimitedAmmo = 1;
    }
    // Comes after the handler is created, since the conversion also writes the accuracy into it.
    AIGun_Convert(g);
}

void AIGun_OnDelete(QTask* task, void* data) {
    AIStationaryGun* g = AIGun_Gun(task);
    AIGun_StopSound(g);
    g->barrel = nullptr;  // a child: deleted with the task
    TaskType_CallBaseHandler(AIStationaryGun_Type, QTASK_EVENT_DELETE, task, data);
}

void AIGun_OnPrepareDelete(QTask* task, void*) {
    AIStationaryGun* g = AIGun_Gun(task);
    // Takes the barrel out of its sector while the pointer is still valid; the delete handler that
    // follows clears it.
    if (g->barrel != nullptr) Sector_RemoveObject(g->barrel);
}

void AIGun_OnUpdateInternalData(QTask* task, void*) {
    AIStationaryGun* g = AIGun_Gun(task);
    // The order matters: the limits come first, then the placing works out pivot and aim, and the
    // new barrel is created at exactly these. The old barrel is replaced each time, as its model
    // name may have changed.
    AIGun_Convert(g);
    AIGun_Place(g);
    AIGun_CreateBarrel(g);
}

void AIGun_OnAfterLoad(QTask* task, void*) {
    AIStationaryGun* g = AIGun_Gun(task);
    if (g->barrel != nullptr && g->magic.rigid.model.world != nullptr) {
        ModelObj* barrel = reinterpret_cast<ModelObj*>(g->barrel);
        // The barrel has its own sector registration, separate from the gun's, so it is renewed
        // here from the barrel's own position.
        Sector_ReRegisterObject(g->barrel, g->magic.rigid.model.world, &barrel->base.obj.position);
    }
}

void AIGun_OnDeSerializeDone(QTask* task, void* data) {
    AIGun_OnAfterLoad(task, data);
    // A sound that was playing does not carry over; if the gun is still turning, the next update
    // creates a new one.
    AIGun_StopSound(AIGun_Gun(task));
}

void AIGun_OnUpdateAttachment(QTask* task, void* data) {
    TaskType_CallBaseHandler(AIStationaryGun_Type, UpdateAttachment_Event, task, data);
    AIStationaryGun* g = AIGun_Gun(task);
    // Only the position is taken over. The model's orientation already contains the azimuth, so
    // mountOrientation keeps its last value.
    g->mountPosition = g->magic.rigid.model.base.obj.position;
    Task_RunChildren(task);
    AIGun_Place(g);
}

/*
AIGun_OnUpdateMagicObj: the gun is a magic object of its holder's mount; it
follows the mount's model to its place (the mount's pivot) and takes that
place and the mount's turn as its own.
*/
void AIGun_OnUpdateMagicObj(QTask* task, void* data) {
    TaskType_CallBaseHandler(AIStationaryGun_Type, UpdateMagicObj_Event, task, data);
    AIStationaryGun* g = AIGun_Gun(task);
    // Both values must be read before AIGun_Place, which writes the turned orientation back into
    // the same model field. Read afterwards, the azimuth would be added to the mount again at each
    // call.
    g->mountPosition = g->magic.rigid.model.base.obj.position;
    g->mountOrientation = g->magic.rigid.model.orientation;
    AIGun_Place(g);
}

void AIGun_OnParameterSize(QTask*, void* data) {
    if (data != nullptr) *static_cast<int32_t*>(data) = int32_t(sizeof(AIStationaryGunParams));
}

void AIGun_OnLineOfSight(QTask*, void* data) {
    // Bound to both the gun and the barrel type, so neither one counts as an obstacle in a sight
    // test.
    if (AIDetectionSightQuery* q = static_cast<AIDetectionSightQuery*>(data)) q->takesPart = 0;
}

void AIGun_OnGetParentParameters(QTask* task, void* data) {
    WeaponParentParameters* out = static_cast<WeaponParentParameters*>(data);
    if (out == nullptr) return;
    AIStationaryGun* g = AIGun_Gun(task);
    // Rounds start at the muzzle and follow the aim, which includes the elevation; the gun model's
    // own orientation would leave that out.
    const Vec3d muzzle = AIGun_Muzzle(g);
    out->position[0] = muzzle.x;
    out->position[1] = muzzle.y;
    out->position[2] = muzzle.z;
    out->orientation = g->aim;
}

void AIGun_OnSoundParameters(QTask* task, void* data) {
    SoundParameterAnswer* answer = static_cast<SoundParameterAnswer*>(data);
    if (answer == nullptr) return;
    AIStationaryGun* g = AIGun_Gun(task);
    // Hands out pointers into the gun, not copies, so the answer follows the gun's movement and
    // holds only as long as the gun exists.
    answer->position = &g->pivot;
    answer->orientation = g->aim.m;
    answer->channels = nullptr;
}

void AIGun_OnGetWeaponObject(QTask* task, void* data) {
    if (HumanWeaponObjectQuery* q = static_cast<HumanWeaponObjectQuery*>(data)) q->answer = AIGun_Gun(task)->barrel;
}

void AIGun_OnRun(QTask* task, void*) {
    // The gun is updated before its children, so the barrel and the sound run at the place set in
    // this step.
    AIStationaryGun_Update(AIGun_Gun(task));
    Task_RunChildren(task);
}

// The point of a target: a human's aim bone, else its position.
bool AIGun_TargetPoint(QTask* target, Vec3d* out) {
    if (Human_IsHuman(target)) {
        Human* h = reinterpret_cast<Human*>(target);
        *out = h->bone.model.base.obj.position;
        // The object's position is written first and stays as the answer for a human with no
        // centre bone (a negative index).
        if (h->anim.nCenterBone >= 0) BoneObj_GetBoneWorldPos(h->anim.nCenterBone, &h->bone, out);
        return AIGun_Finite(*out);
    }
    // A task that is neither a human nor a QObj has no position to read, and a position that is
    // not finite is refused; the update then treats the step as one without a target.
    if (!TaskType_IsA(target->type, QObj_GetTypeID())) return false;
    *out = reinterpret_cast<QObj*>(target)->position;
    return AIGun_Finite(*out);
}

// The first detected enemy in sight with a task, NULL when none.
QTask* AIGun_FirstTarget(AIDetector* detector) {
    // Goes by list order, not by distance. Entries whose task is gone or that are out of sight are
    // passed over.
    LIST_FOREACH(node, &detector->enemies) {
        const AIDetectionEntry* entry = AIDetection_EntryOf(node);
        QTask* task = AIDetection_EntryTask(entry);
        if (task != nullptr && AIDetection_EntryHasSight(entry)) return task;
    }
    return nullptr;
}

float AIGun_Step(float wanted, float current, float speed) {
    // Moves towards the wanted value by at most `speed` and lands on it without overshooting: from
    // 0.2 towards 1.0 at 0.3 it gives 0.5, then 0.8, then 1.0.
    return current + AIGun_Clamp(wanted - current, -speed, speed);
}

float AIGun_WrapPi(float a) {
    if (!std::isfinite(a)) return 0.0f;
    // fmod leaves a value within one full turn either way, so one correction is enough: 200
    // degrees becomes -160, and -200 becomes 160. A value that is not finite gives 0.
    a = std::fmod(a, AISTATIONARYGUN_TWO_PI);
    if (a > AIGUN_PI) a -= AISTATIONARYGUN_TWO_PI;
    if (a < -AIGUN_PI) a += AISTATIONARYGUN_TWO_PI;
    return a;
}

// --- The holder -----------------------------------------------------------------------------

void AIHolder_Enter(AIStationaryGunHolder* h) {
    // The flag makes a second call harmless, so the holder is not inserted twice. It is set even
    // when there is no world, and AIHolder_Leave checks the world again for that reason.
    if (h->inWorld) return;
    ModelObj& m = h->rigid.model;
    if (m.world != nullptr) {
        // The cube world needs a real position, so one that is not finite is replaced by the
        // origin.
        const Vec3d at = AIGun_Finite(h->position) ? h->position : Vec3d{0.0, 0.0, 0.0};
        CubeWorld_Insert(&m.base, &at, m.world, RigidObj_GetRadius(&h->rigid));
        Sector_RegisterObject(AIGun_HolderTask(h), nullptr, m.world, &m.base.obj.position);
    }
    h->inWorld = 1;
}

void AIHolder_Leave(AIStationaryGunHolder* h) {
    if (!h->inWorld) return;
    ModelObj& m = h->rigid.model;
    Sector_RemoveObject(AIGun_HolderTask(h));
    // The object is removed from the cube world only if it is filed there; the sector entry is
    // dropped before that in any case.
    if (DynCubeObj_IsFiled(&m.base) && m.world != nullptr) CubeWorld_Remove(m.world, &m.base);
    h->inWorld = 0;
}

void AIHolder_InitDetector(AIStationaryGunHolder* h) {
    AIDetection_InitDetector(h->detector, AIGUN_DETECTOR_TEAM, AIDETECTION_ENEMY_ALIVE, Human_GetDetectionBit(),
                             AIGUN_VIEW_STEPS, AIGUN_SIGHT_STEPS);
}

void AIHolder_SetGun(AIStationaryGunHolder* h, QTask* gun) {
    // The old reference is released before the new one is taken, so the holder has at most one.
    // Passing NULL just lets go, as the delete handler does.
    if (h->gunRef != nullptr) Task_ReleaseRef(h->gunRef);
    h->gunRef = gun != nullptr ? Task_NewRef(gun) : nullptr;
}

// Its gun: the first AIStationaryGun among its magic objects or its children.
QTask* AIHolder_FindGun(AIStationaryGunHolder* h) {
    QTask* container = h->rigid.model.magicContainer;
    // The magic container is searched first, so a gun carried by the model wins over one created
    // directly on the holder. The container is NULL for a model without magic objects.
    for (QTask* parent : {container, AIGun_HolderTask(h)}) {
        if (parent == nullptr) continue;
        for (QTask* c = Task_GetFirstChild(parent); c != nullptr; c = Task_GetNextSibling(c)) {
            if (AIStationaryGun_FromTask(c) != nullptr) return c;
        }
    }
    return nullptr;
}

void AIHolder_OnCreate(QTask* task, void*) {
    AIStationaryGunHolder* h = AIGun_Holder(task);
    // Sets up the rigid object and its world here; this handler does not call the base type's
    // create handler.
    RigidObj_Reset(&h->rigid, Game_GetCurrentWorld());
    h->position = Vec3d{0.0, 0.0, 0.0};
    Matrix_SetIdentity(&h->placedOrientation);
    std::memset(h->holderModel, 0, sizeof(h->holderModel));
    h->viewAlpha = 30.0f;
    h->viewGamma = 30.0f;
    h->viewLength = 10.0f;
    LevelExpression_Init(&h->onExpression);
    LevelExpression_Init(&h->teamExpression);
    AIGun_DefaultParams(&h->gun);
    h->isOn = 0;
    h->team = 0;
    h->detector = static_cast<AIDetector*>(Mem_Alloc(alignof(AIDetector), sizeof(AIDetector)));
    // Mem_Alloc gives raw memory, so the detector is constructed in place before it is
    // initialised.
    new (h->detector) AIDetector{};
    AIHolder_InitDetector(h);
    h->view = AIViewCones{};
    h->gunRef = nullptr;
    // Must be 0 before AIHolder_Enter, which would otherwise take the holder for already entered.
    // The position has been set above for the same call, which files the holder there.
    h->inWorld = 0;
    AIHolder_Enter(h);
    if (aigun_holders != nullptr) {
        // A holder beyond the capacity still works in full; it is missing from the list alone,
        // hence RemoveIfPresent on deletion.
        if (aigun_holders->count < aigun_holders->capacity) {
            QTaskList_AddUnique(aigun_holders, task);
        } else {
            PC_Warning("AIStationaryGunHolder: more than %d emplacements, this one is left off the map",
                        AIGUN_HOLDER_LIST_CAPACITY);
        }
    }
}

void AIHolder_OnDelete(QTask* task, void* data) {
    AIStationaryGunHolder* h = AIGun_Holder(task);
    LevelExpression_Free(&h->onExpression);
    LevelExpression_Free(&h->teamExpression);
    if (h->rigid.model.model != nullptr) ModelObj_SetModel(nullptr, &h->rigid.model, 0);
    // Leaves the world before the base handler tears the object down, because leaving still needs
    // its world and its filing.
    AIHolder_Leave(h);
    if (h->detector != nullptr) {
        // The detector's contents are let go before its memory is freed, and the pointer is
        // cleared afterwards.
        AIDetection_ClearDetector(h->detector);
        Mem_Free(h->detector);
        h->detector = nullptr;
    }
    AIHolder_SetGun(h, nullptr);
    if (aigun_holders != nullptr) QTaskList_RemoveIfPresent(aigun_holders, task);
    TaskType_CallBaseHandler(AIStationaryGunHolder_Type, QTASK_EVENT_DELETE, task, data);
}

void AIHolder_OnRun(QTask* task, void*) {
    AIStationaryGunHolder* h = AIGun_Holder(task);
    // Detection runs before the gun, so the gun's update in this step sees the new enemies. The
    // view comes from the muzzle and aim the gun left behind in the step before.
    AIStationaryGunHolder_Detect(h);
    Task_RunChildren(task);
    // A gun carried by the model lives in the container, which is run separately here; a gun made
    // on the holder was already run with its children.
    if (QTask* container = h->rigid.model.magicContainer) Task_RunChildren(container);
}

/*
AIHolder_OnUpdateInternalData: model, world and room; both expressions
compiled; the cone in radians and world units; a fresh detector; then its
magic objects. A model that carries no gun gets one on the holder itself.
*/
void AIHolder_OnUpdateInternalData(QTask* task, void* data) {
    AIStationaryGunHolder* h = AIGun_Holder(task);
    ModelObj& m = h->rigid.model;
    h->holderModel[sizeof(h->holderModel) - 1] = '\0';
    VirModel* model = h->holderModel[0] != '\0' ? MTP_GetVirModel(h->holderModel) : nullptr;
    // The model is exchanged only when it differs, so applying parameters again without a new name
    // leaves it and its magic container alone.
    if (model != m.model) ModelObj_SetModel(model, &m, 0);
    const int32_t counter = m.orientation.counter;
    m.orientation = h->placedOrientation;
    m.orientation.counter = Math_NextCounter(counter, 0);
    if (AIGun_Finite(h->position)) {
        // A filed object must be moved through the cube world, and its sector renewed from the new
        // position. An object that is not filed just stores the position. A position that is not
        // finite is ignored and the old one stays.
        if (h->inWorld && m.world != nullptr && DynCubeObj_IsFiled(&m.base)) {
            CubeWorld_Move(&h->position, &m.base, m.world, RigidObj_GetRadius(&h->rigid));
            Sector_ReRegisterObject(task, m.world, &m.base.obj.position);
        } else {
            m.base.obj.position = h->position;
        }
    }
    LevelExpression_Compile(&h->onExpression, task);
    LevelExpression_Compile(&h->teamExpression, task);
    // The clamped length is written back to the parameter itself. 800 becomes 500, which gives a
    // cone of 2048000 world units below; a negative value becomes 0.
    h->viewLength = AIGun_Clamp(AIGun_Finite(h->viewLength, 0.0f), 0.0f, 500.0f);
    h->view.alpha = double(AIGun_Finite(h->viewAlpha, 0.0f) * AISTATIONARYGUN_DEG);
    h->view.gamma = double(AIGun_Finite(h->viewGamma, 0.0f) * AISTATIONARYGUN_DEG);
    h->view.length = double(h->viewLength) * AIGUN_UNITS_PER_METRE;
    h->view.secondaryEnabled = 0;
    // Entries found with the old cone are dropped, and the detector is set up again with its start
    // values.
    AIDetection_ClearDetector(h->detector);
    AIHolder_InitDetector(h);
    if (m.magicContainer != nullptr) {
        // The mount's magic objects (its gun) take their places on the placed model first.
        MagicObj_PassOnUpdate(&m);
        Task_SendEventToChildren(m.magicContainer, Param_GetUpdateInternalDataEvent(), data);
    }
    QTask* gun = AIHolder_FindGun(h);
    if (gun == nullptr) {
        // AIStationaryGun_Create sends the update event itself, and a gun in the container has
        // received it above. The branch below is therefore left to a gun that is already a child
        // of the holder, so a gun is updated once per call.
        gun = AIGun_GunTask(AIStationaryGun_Create(task, &m.base.obj.position, &m.orientation));
    } else if (gun->parent == task) {
        Task_SendEvent(gun, Param_GetUpdateInternalDataEvent(), data);
    }
    AIHolder_SetGun(h, gun);
}

void AIHolder_OnAfterLoad(QTask* task, void*) {
    AIStationaryGunHolder* h = AIGun_Holder(task);
    ModelObj& m = h->rigid.model;
    if (h->inWorld && m.world != nullptr) Sector_ReRegisterObject(task, m.world, &m.base.obj.position);
    // The gun reference is rebuilt by searching, since the tasks may be different ones after
    // loading.
    AIHolder_SetGun(h, AIHolder_FindGun(h));
}

void AIHolder_OnDeSerializeDone(QTask* task, void* data) {
    AIStationaryGunHolder* h = AIGun_Holder(task);
    // The event is passed on to the gun by hand, wherever it hangs, so that it renews its barrel's
    // sector and stops its sound before the base handler runs.
    if (AIStationaryGun* g = AIStationaryGunHolder_GetGun(h)) {
        Task_SendEvent(AIGun_GunTask(g), Serialize_GetDeSerializeDoneEvent(), data);
    }
    TaskType_CallBaseHandler(AIStationaryGunHolder_Type, Serialize_GetDeSerializeDoneEvent(), task, data);
}

void AIHolder_OnUpdateAttachment(QTask* task, void* data) {
    TaskType_CallBaseHandler(AIStationaryGunHolder_Type, UpdateAttachment_Event, task, data);
    AIStationaryGunHolder* h = AIGun_Holder(task);
    // The new pose is copied back into the parameters. Without this, the next update of the
    // internal data would put the holder back at its old place.
    h->position = h->rigid.model.base.obj.position;
    h->placedOrientation = h->rigid.model.orientation;
}

void AIHolder_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = aigun_holderParams; }

void AIHolder_OnGetGunParams(QTask* task, void* data) {
    // Gives the address of the holder's own block; the gun stores this pointer in its create
    // handler.
    if (AIStationaryGunParamsQuery* q = static_cast<AIStationaryGunParamsQuery*>(data)) q->answer = &AIGun_Holder(task)->gun;
}

void AIHolder_OnGetDetector(QTask* task, void* data) {
    AIDetectorAndView* out = static_cast<AIDetectorAndView*>(data);
    if (out == nullptr) return;
    out->detector = AIGun_Holder(task)->detector;
    out->view = &AIGun_Holder(task)->view;
}

void AIHolder_OnLineOfSight(QTask* task, void* data) {
    AIDetectionSightQuery* q = static_cast<AIDetectionSightQuery*>(data);
    if (q == nullptr) return;
    // The holder is left out of a sight test that starts or ends at itself, as its own model would
    // block it. In a test between two other tasks it takes part as an obstacle.
    q->takesPart = (q->observer == task || q->observerAgain == task || q->target == task) ? 0 : 1;
}

/*
AIHolder_OnDrawComputerObject: its sign on the map computer at its place, as
large as its model's largest extent times the model's scale.
*/
void AIHolder_OnDrawComputerObject(QTask* task, void* data) {
    ComputerObjectDrawInfo* info = static_cast<ComputerObjectDrawInfo*>(data);
    if (info == nullptr) return;
    AIStationaryGunHolder* h = AIGun_Holder(task);
    const ModelObj& m = h->rigid.model;
    // The largest of the three scales counts: 1, 2 and 1.5 give 2. A result of zero or less is
    // replaced by 1 below, so the marker keeps a size.
    const float scale = std::fmax(m.scale.x, std::fmax(m.scale.y, m.scale.z));
    info->objectPosition = m.base.obj.position;
    info->objectOrientation = m.orientation;
    info->objectSize = VirModel_GetRadius(m.model) * (scale > 0.0f ? scale : 1.0f);
    ComputerObject_DrawMarker(info);
}

void AIHolder_DynRemove(QTask* task, void*) { AIHolder_Leave(AIGun_Holder(task)); }
// The children are told after the holder itself has entered. Both calls can be repeated without
// harm, since Enter and Leave test inWorld.
void AIHolder_DynRegister(QTask* task, void* data) {
    AIHolder_Enter(AIGun_Holder(task));
    Task_SendEventToChildren(task, DynCubeObjRegister_Event, data);
}

}  // namespace

AIStationaryGunHolder* AIStationaryGunHolder_FromTask(QTask* task) {
    // A type id outside the table, as when the type is not registered, is turned away before
    // TaskType_IsA is asked. The gun's counterpart below does the same.
    if (task == nullptr || AIStationaryGunHolder_Type >= QTASK_MAX_TYPES ||
        !TaskType_IsA(task->type, AIStationaryGunHolder_Type)) {
        return nullptr;
    }
    return AIGun_Holder(task);
}

AIStationaryGun* AIStationaryGun_FromTask(QTask* task) {
    if (task == nullptr || AIStationaryGun_Type >= QTASK_MAX_TYPES || !TaskType_IsA(task->type, AIStationaryGun_Type)) {
        return nullptr;
    }
    return AIGun_Gun(task);
}

AIStationaryGun* AIStationaryGunHolder_GetGun(AIStationaryGunHolder* holder) {
    // The reference is resolved afresh at each call and the type is checked, so a holder whose gun
    // is gone gets NULL and not a stale pointer.
    return holder != nullptr ? AIStationaryGun_FromTask(QTaskRef_GetTask(holder->gunRef)) : nullptr;
}

// Creates a gun as a child of `owner` at the given pose. Position and orientation are read without
// a check and must not be NULL; an unregistered type or a NULL owner gives NULL.
AIStationaryGun* AIStationaryGun_Create(QTask* owner, const Vec3d* position, const Matrix33* orientation) {
    if (AIStationaryGun_Type >= QTASK_MAX_TYPES || owner == nullptr) return nullptr;
    MagicObjInit init{};
    init.config = MagicObjDef_Find(AISTATIONARYGUN_DEFINITION);
    init.world = Game_GetCurrentWorld();
    init.creator = owner;
    init.attachId = -1;
    init.position = *position;
    init.orientation = *orientation;
    init.definitionName = AISTATIONARYGUN_DEFINITION;
    QTask* task = Task_Create(AIStationaryGun_Type, owner, &init);
    if (task == nullptr) return nullptr;
    // The create handler makes no barrel; this event converts the limits again, places the gun and
    // creates the barrel, so the gun is complete on return.
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    return AIGun_Gun(task);
}

void AIStationaryGun_GetBarrelPosition(AIStationaryGun* gun, Vec3d* out) { *out = AIGun_Muzzle(gun); }

/*
AIStationaryGunHolder_Detect: the expressions decide team and on; while on,
one detection pass looks from the gun's muzzle (its pivot without a barrel,
the holder without a gun) along the gun's aim; switched off, the detector
is emptied.
*/
void AIStationaryGunHolder_Detect(AIStationaryGunHolder* h) {
    // The state before the expressions are evaluated is kept, so that switching off empties the
    // detector once and not on each step spent off.
    const int32_t wasOn = h->isOn;
    if (LevelExpression_IsValid(&h->teamExpression)) {
        const double team = LevelExpression_Evaluate(&h->teamExpression, AIGun_HolderTask(h));
        // Converting a double that does not fit an int32_t is undefined, so such values and those
        // that are not finite give 0. Fractions are cut off: 1.7 gives 1. Without a valid
        // expression the last value stays.
        h->team = std::isfinite(team) && std::fabs(team) < 2147483647.0 ? int32_t(team) : 0;
    }
    if (LevelExpression_IsValid(&h->onExpression)) {
        const double on = LevelExpression_Evaluate(&h->onExpression, AIGun_HolderTask(h));
        // Cut off in the same way, so 0.5 counts as off, and any nonzero whole part, negative ones
        // included, as on.
        h->isOn = std::isfinite(on) && std::fabs(on) < 2147483647.0 ? int32_t(on) : 0;
    }
    if (h->isOn) {
        if (AIStationaryGun* g = AIStationaryGunHolder_GetGun(h)) {
            h->view.eye = AIGun_Muzzle(g);
            h->view.orientation = g->aim;
        } else {
            h->view.eye = h->rigid.model.base.obj.position;
            h->view.orientation = h->rigid.model.orientation;
        }
        AIDetection_Update(h->detector, &h->view, AIGun_HolderTask(h), h->team);
    } else if (wasOn) {
        AIDetection_ClearDetector(h->detector);
        AIHolder_InitDetector(h);
    }
}

/*
AIStationaryGun_Update: one step of the gun.
 1. no detector or no block: nothing; the handler takes the detector's team;
 2. the target is the first enemy in sight; its point in the mount's frame
    gives the wanted azimuth and elevation;
 3. a target lost starts a hold of 90 steps on the stored angles;
 4. past a full turn of limit the wanted azimuth takes the short way round;
 5. both angles turn at their speeds, the azimuth wraps into +-pi, then
    the limits (a turn limit of 358.2 degrees or more limits nothing);
 6. the barrel is placed;
 7. within 5 degrees in both angles it fires (only the server does in a
    network game), an empty handler reloads, the barrel spins;
 8. off target after firing, or a finished burst, lets go of the trigger;
 9. more than 2 degrees to turn keeps the rotation sound playing;
10. the handler finishes its trigger step.
*/
void AIStationaryGun_Update(AIStationaryGun* g) {
    QTask* owner = g->magic.owner;
    // Cleared before the early returns, so a gun without a block or detector does not report a
    // state from an earlier step.
    g->onTarget = 0;
    g->turning = 0;
    if (owner == nullptr || g->params == nullptr || AIDetection_eGetAIDetectionEvent_Event >= QTASK_MAX_EVENTS ||
        QTask_GetHandler(AIDetection_eGetAIDetectionEvent_Event, owner->type) == nullptr) {
        return;
    }
    AIDetectorAndView answer{nullptr, nullptr};
    Task_SendEvent(owner, AIDetection_eGetAIDetectionEvent_Event, &answer);
    AIDetector* detector = answer.detector;
    if (detector == nullptr) return;
    WeaponHandler* handler = g->handler;
    // Set before any firing below, so that the handler already has the team the last detection
    // pass left in the detector.
    if (handler != nullptr) handler->team = detector->ownerTeam;
    // 2. the target
    QTask* target = AIGun_FirstTarget(detector);
    // The current angles are the default, so a gun with no target and no hold stays where it
    // points.
    float wantedElevation = g->elevation, wantedAzimuth = g->azimuth;
    Vec3d point{};
    if (target != nullptr && AIGun_TargetPoint(target, &point)) {
        // The difference is taken in double and cut to float only after the rotation, since world
        // coordinates are large compared with the distance to a target.
        const double dx = point.x - g->mountPosition.x, dy = point.y - g->mountPosition.y,
                     dz = point.z - g->mountPosition.z;
        const Matrix33& m = g->mountOrientation;
        // Multiplies by the transposed mount matrix, which for a rotation is its inverse, and so
        // gives the target in the mount's own frame. The angles are thereby relative to the mount
        // however it is placed.
        const float lx = float(dx * m.m[0] + dy * m.m[3] + dz * m.m[6]);
        const float ly = float(dx * m.m[1] + dy * m.m[4] + dz * m.m[7]);
        const float lz = float(dx * m.m[2] + dy * m.m[5] + dz * m.m[8]);
        wantedAzimuth = Vec2_AngleFromY(lx, ly);
        const float distance = std::sqrt(lx * lx + ly * ly + lz * lz);
        // For a target at (0, 3, 4) in the mount's frame the distance is 5 and the ratio 0.8, an
        // elevation of about 53 degrees. The clamp keeps rounding from pushing the ratio outside
        // asin's range.
        wantedElevation = distance > AIGUN_MIN_DISTANCE ? std::asin(AIGun_Clamp(lz / distance, -1.0f, 1.0f)) : 0.0f;
    } else {
        target = nullptr;
    }
    // 3. the hold
    if (target != nullptr) {
        g->holdSteps = 0;
        // Stored on each step with a target, so the last aim is at hand when the target is lost.
        g->heldElevation = wantedElevation;
        g->heldAzimuth = wantedAzimuth;
    } else {
        // hadTarget still describes the step before, so the hold starts just once per loss. The
        // counter is used in the same step, which gives 90 steps in all, the last one starting
        // from 1.
        if (g->hadTarget) g->holdSteps = AISTATIONARYGUN_HOLD_STEPS;
        if (g->holdSteps > 0) {
            wantedElevation = g->heldElevation;
            wantedAzimuth = g->heldAzimuth;
            g->holdSteps--;
        }
    }
    // 4. the short way round past a full turn of limit
    if (g->maxGamma > AISTATIONARYGUN_TWO_PI && std::fabs(wantedAzimuth - g->azimuth) > AIGUN_PI) {
        wantedAzimuth += AISTATIONARYGUN_TWO_PI;
    }
    // 5. turning and limits
    g->elevation = AIGun_Step(wantedElevation, g->elevation, g->alphaSpeed);
    // Wrapped before the limit is applied, so the clamp below compares an angle within half a turn
    // either way.
    g->azimuth = AIGun_WrapPi(AIGun_Step(wantedAzimuth, g->azimuth, g->gammaSpeed));
    // Ordered by size, so the two limits may be given either way round: 45 and -10 allow -10 to
    // 45.
    const float lowest = std::fmin(g->minAlpha, g->maxAlpha), highest = std::fmax(g->minAlpha, g->maxAlpha);
    g->elevation = AIGun_Clamp(g->elevation, lowest, highest);
    const bool limited = g->maxGamma < AISTATIONARYGUN_UNLIMITED;
    // The limit is symmetric about the mount's forward direction and its sign does not matter: 60
    // and -60 both allow -60 to 60 degrees.
    if (limited) g->azimuth = AIGun_Clamp(g->azimuth, -std::fabs(g->maxGamma), std::fabs(g->maxGamma));
    g->wantedElevation = wantedElevation;
    g->wantedAzimuth = wantedAzimuth;
    // 6.
    AIGun_Place(g);
    // 7. firing
    const bool aiming = target != nullptr;
    if (aiming) {
        bool on = std::fabs(wantedElevation - g->elevation) < AISTATIONARYGUN_ON_TARGET &&
                  std::fabs(AIGun_WrapPi(wantedAzimuth - g->azimuth)) < AISTATIONARYGUN_ON_TARGET;
        if (Game_GetMode() == 1 && !NetManager_IsServer()) on = false;
        g->onTarget = on ? 1 : 0;
        if (handler != nullptr) {
            // Reloading comes before firing and needs a target but not an aim on it, so the gun
            // can reload while it is still turning.
            if (handler->firingState == WEAPONSTATE_NO_AMMO) {
                WeaponHandler_Reload(handler);
            } else if (on) {
                WeaponHandler_Fire(handler, 0);
            }
        }
        if (on) g->spin = std::fmod(g->spin + g->betaSpeed, AISTATIONARYGUN_TWO_PI);
    }
    // 8. letting go
    if (handler != nullptr &&
        ((g->firedLast && !g->onTarget) || handler->firingState == WEAPONSTATE_BURST_DONE)) {
        WeaponHandler_SetReleasePending(handler, 0);
    }
    // 9. the rotation sound
    const float reachableElevation = AIGun_Clamp(wantedElevation, lowest, highest);
    const float reachableAzimuth =
        limited ? AIGun_Clamp(wantedAzimuth, -std::fabs(g->maxGamma), std::fabs(g->maxGamma)) : wantedAzimuth;
    g->turning = (std::fabs(g->elevation - reachableElevation) > AISTATIONARYGUN_SOUND_MARGIN ||
                  std::fabs(AIGun_WrapPi(g->azimuth - reachableAzimuth)) > AISTATIONARYGUN_SOUND_MARGIN)
                     ? 1
                     : 0;
    if (g->turning) {
        // Covers both a sound not yet started and one that has ended. AIGun_StopSound first
        // releases the leftover reference, so that the new one does not overwrite it.
        if (QTaskRef_GetTask(g->rotationSound) == nullptr) {
            AIGun_StopSound(g);
            g->params->rotationSound[sizeof(g->params->rotationSound) - 1] = '\0';
            if (g->params->rotationSound[0] != '\0') {
                if (QTask* sound = SoundDef_CreateInstance(g->params->rotationSound, AIGun_GunTask(g))) {
                    g->rotationSound = Task_NewRef(sound);
                }
            }
        }
        // The sound is moved to the pivot on each turning step, so it follows a mount that moves.
        if (QTask* sound = QTaskRef_GetTask(g->rotationSound)) SoundDef_SetPosition(sound, &g->pivot);
    } else {
        AIGun_StopSound(g);
    }
    // 10.
    if (handler != nullptr) WeaponHandler_Release(handler);
    // Written last, because steps 3 and 8 above need the values of the step before.
    g->hadTarget = aiming ? 1 : 0;
    g->firedLast = g->onTarget;
}

// Serves a human using a StationaryGun, the manned type and not the one in this module. On 0 the
// two outputs are left untouched.
int AIStationaryGun_GetEye(QTask* human, Vec3d* position, Matrix33* orientation) {
    if (human == nullptr || !Human_IsHuman(human)) return 0;
    StationaryGun* gun = StationaryGun_FromTask(Human_GetActivatedObject(reinterpret_cast<Human*>(human)));
    if (gun == nullptr) return 0;
    *position = gun->pivot;
    *orientation = gun->aim;
    return 1;
}

WeaponHandler* AIStationaryGun_GetWeaponHandler(QTask* human) {
    if (human == nullptr || !Human_IsHuman(human)) return nullptr;
    StationaryGun* gun = StationaryGun_FromTask(Human_GetActivatedObject(reinterpret_cast<Human*>(human)));
    return gun != nullptr ? gun->handler : nullptr;
}

void AIStationaryGun_Register() {
    // The event is created first, as the holder's registration binds a handler to this id and the
    // gun's create handler sends it.
    AIStationaryGunGetGunParams_Event = TaskEvent_Create(QTask_GetTypeID(), "AIStationaryGunGetGunParams");
    AIStationaryGun_Type = TaskType_Create(0, int32_t(sizeof(AIStationaryGun)), "AIStationaryGun", MagicObj_Type);
    const uint16_t t = AIStationaryGun_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, AIGun_OnCreate);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_PREPAREDELETE, AIGun_OnPrepareDelete);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_RUN, AIGun_OnRun);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_DELETE, AIGun_OnDelete);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), AIGun_OnUpdateInternalData);
    TaskType_SetHandlerNoArg(t, QTask_GetUpdateInternalDataAfterLoadEvent(), AIGun_OnAfterLoad);
    TaskType_SetHandler(t, Serialize_GetDeSerializeDoneEvent(), AIGun_OnDeSerializeDone);
    TaskType_SetHandlerNoArg(t, UpdateAttachment_Event, AIGun_OnUpdateAttachment);
    if (UpdateMagicObj_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, UpdateMagicObj_Event, AIGun_OnUpdateMagicObj);
    // These events belong to other modules. The table copies their ids as they are at this moment,
    // so those modules must have registered theirs before; an id out of range is skipped without a
    // message.
    struct {
        uint16_t event;
        QTaskHandler handler;
    } const optional[] = {
                {GetMagicObjParameterSize_Event, AIGun_OnParameterSize},
        {AIDetection_LineOfSight_Event, AIGun_OnLineOfSight},
        {WeaponGetParentParameters_Event, AIGun_OnGetParentParameters},
        {UpdateSoundParameterList_Event, AIGun_OnSoundParameters},
        {GetWeaponObject_Event, AIGun_OnGetWeaponObject},
    };
    for (const auto& row : optional) {
        if (row.event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, row.event, row.handler);
    }
    // Adds no data to its parent type, hence the same size. It exists so that the sight test
    // handler below applies to barrels and not to all rigid objects.
    aigun_barrelType = TaskType_Create(0, int32_t(sizeof(RigidDynCubeObj)), "AIStationaryGunBarrel",
                                       RigidDynCubeObj_Type);
    if (AIDetection_LineOfSight_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(aigun_barrelType, AIDetection_LineOfSight_Event, AIGun_OnLineOfSight);
    }
    Script_RegisterIntConstant("TASKTYPE_AISTATIONARYGUN", t);
    MagicObjConfig_AddTaskTypeChoice("TASKTYPE_AISTATIONARYGUN");
}

void AIStationaryGunHolder_Register() {
    // Uses the sector interior type as parent when it is registered and the plain rigid object
    // otherwise, so that type has to be registered before this call to have an effect.
    const uint16_t parent = SectorInteriorObject_Type != QTASK_TYPE_UNDEFINED ? SectorInteriorObject_Type
                                                                               : RigidDynCubeObj_Type;
    AIStationaryGunHolder_Type =
        TaskType_Create(0, int32_t(sizeof(AIStationaryGunHolder)), "AIStationaryGunHolder", parent);
    const uint16_t t = AIStationaryGunHolder_Type;
    TaskType_SetHandler(t, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, AIHolder_OnCreate);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_RUN, AIHolder_OnRun);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_DELETE, AIHolder_OnDelete);
    // Position events are ignored: the holder's place comes from its parameters and is applied
    // when the internal data is updated.
    TaskType_SetHandler(t, QTASK_EVENT_SETPOSITION, QTask_Nothing);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), AIHolder_GetParameterList);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), AIHolder_OnUpdateInternalData);
    TaskType_SetHandlerNoArg(t, QTask_GetUpdateInternalDataAfterLoadEvent(), AIHolder_OnAfterLoad);
    TaskType_SetHandler(t, Serialize_GetDeSerializeDoneEvent(), AIHolder_OnDeSerializeDone);
    TaskType_SetHandlerNoArg(t, UpdateAttachment_Event, AIHolder_OnUpdateAttachment);
    TaskType_SetHandler(t, DynCubeObjRemove_Event, AIHolder_DynRemove);
    TaskType_SetHandler(t, DynCubeObjRegister_Event, AIHolder_DynRegister);
    struct {
        uint16_t event;
        QTaskHandler handler;
    } const optional[] = {
        {AIStationaryGunGetGunParams_Event, AIHolder_OnGetGunParams},
        {AIDetection_eGetAIDetectionEvent_Event, AIHolder_OnGetDetector},
        {AIDetection_LineOfSight_Event, AIHolder_OnLineOfSight},
        {DrawComputerObject_Event, AIHolder_OnDrawComputerObject},
    };
    for (const auto& row : optional) {
        if (row.event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, row.event, row.handler);
    }
    const uint8_t f = AIGUN_PARAM_FLAGS;
    const int s32 = ParamType_GetString32(), r32 = ParamType_GetReal32();
    auto at = [](size_t offset) { return int(offset); };
    // The number matches the entries added below, eight of the holder and eleven of its gun block;
    // raise it along with any new entry.
    ParamList* list = ParamList_Create(19);
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), at(offsetof(AIStationaryGunHolder, position)), f, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), at(offsetof(AIStationaryGunHolder, placedOrientation)),
                  f, nullptr);
    ParamList_Add(list, "Holder model", s32, at(offsetof(AIStationaryGunHolder, holderModel)), f, nullptr);
    ParamList_Add(list, "Viewcone Alpha", ParamType_GetDegrees(), at(offsetof(AIStationaryGunHolder, viewAlpha)), f,
                  nullptr);
    ParamList_Add(list, "Viewcone Gamma", ParamType_GetDegrees(), at(offsetof(AIStationaryGunHolder, viewGamma)), f,
                  nullptr);
    ParamList_AddRanged(list, at(offsetof(AIStationaryGunHolder, viewLength)), r32, "Viewcone Length", f, 0.0, 500.0);
    ParamList_Add(list, "On expression", ParamType_GetVarString(),
                  at(offsetof(AIStationaryGunHolder, onExpression.source)), f, nullptr);
    ParamList_Add(list, "Team expression", ParamType_GetVarString(),
                  at(offsetof(AIStationaryGunHolder, teamExpression.source)), f, nullptr);
    // The gun's values lie in a block nested in the holder, so their offsets are the block's own
    // offset plus the field's offset within it.
    const size_t gun = offsetof(AIStationaryGunHolder, gun);
    ParamList_Add(list, "Barrel model", s32, at(gun + offsetof(AIStationaryGunParams, barrelModel)), f, nullptr);
    ParamList_Add(list, "Rotationsound", s32, at(gun + offsetof(AIStationaryGunParams, rotationSound)), f, nullptr);
    ParamList_AddRanged(list, at(gun + offsetof(AIStationaryGunParams, minAlpha)), r32, "Min Alpha (deg)", f, -360.0,
                        360.0);
    ParamList_AddRanged(list, at(gun + offsetof(AIStationaryGunParams, maxAlpha)), r32, "Max Alpha (deg)", f, -360.0,
                        360.0);
    ParamList_AddRanged(list, at(gun + offsetof(AIStationaryGunParams, maxGamma)), r32, "Max Gamma (deg)", f, -360.0,
                        360.0);
    ParamList_AddRanged(list, at(gun + offsetof(AIStationaryGunParams, ammo)), ParamType_GetInt32(), "Ammo", f, 0.0,
                        500.0);
    ParamList_Add(list, "Alpha speed (deg/sec)", r32, at(gun + offsetof(AIStationaryGunParams, alphaSpeed)), f,
                  nullptr);
    ParamList_Add(list, "Gamma speed (deg/sec)", r32, at(gun + offsetof(AIStationaryGunParams, gammaSpeed)), f,
                  nullptr);
    ParamList_Add(list, "Beta speed (deg/sec)", r32, at(gun + offsetof(AIStationaryGunParams, betaSpeed)), f, nullptr);
    ParamList_Add(list, "Accuracy (0..1)", r32, at(gun + offsetof(AIStationaryGunParams, accuracy)), f, nullptr);
    ParamList_Add(list, "WeaponID", s32, at(gun + offsetof(AIStationaryGunParams, weaponId)), f, nullptr);
    aigun_holderParams = list;
    aigun_holders = QTaskList_New(AIGUN_HOLDER_LIST_CAPACITY);
}

QTaskList* AIStationaryGunHolder_GetList() { return aigun_holders; }

void AIStationaryGunHolder_Unregister() {
    ParamList_Free(aigun_holderParams);
    aigun_holderParams = nullptr;
    // The pointer is cleared as well, because holder handlers test it before touching the list.
    if (aigun_holders != nullptr) {
        QTaskList_Delete(aigun_holders);
        aigun_holders = nullptr;
    }
    TaskType_DeleteAndClear(&AIStationaryGunHolder_Type);
}

void AIStationaryGunGetGunParams_DeleteEvent() { TaskEvent_DeleteAndClear(&AIStationaryGunGetGunParams_Event); }

// Removes the script constant, then the barrel type and the gun type. The ids are cleared, which
// the checks in AIGun_CreateBarrel and AIStationaryGun_Create look at.
void AIStationaryGun_DeleteType() {
    Script_RemoveSymbol("TASKTYPE_AISTATIONARYGUN");
    TaskType_DeleteAndClear(&aigun_barrelType);
    TaskType_DeleteAndClear(&AIStationaryGun_Type);
}
