// Train: the task type of a locomotive and its wagons on a rail path (see train.h).
#include "vehicles/train.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/flowclock.h"
#include "core/input.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "game/game.h"
#include "render/mtp.h"
#include "sound/sounddef.h"
#include "world/animtask.h"
#include "world/cubeworld.h"
#include "world/magicobjcontainer.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/physicsobjtype.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/splineobj.h"
#include "world/tagitem.h"

// Moves a chain of cars along a spline, with the head as a task and its wagons as direct child
// tasks. Animation channels set the target thrust; Train_ApplyChannels turns it into a speed and a
// distance along the rail, and Train_Place derives the pose of each car from that distance. Wagons
// therefore do not steer themselves: they are placed by their head and take its thrust for their
// sound. Keyframes and saved state hold thrust, speed and distance, from which the poses can be
// worked out again. Model, car length and parts must be set up by the update of internal data
// before the spacing of the cars means anything.
uint16_t Train_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t TRAIN_PARAM_FLAGS = 7;
constexpr float TRAIN_UNITS_PER_METRE = 4096.0f;
// Marks a thrust channel without a value; the previous target thrust then stays in force.
constexpr float TRAIN_CHANNEL_NONE = -1.0f;
constexpr const char* TRAIN_SOUND_LOCOMOTIVE = "train_loop_1";
constexpr const char* TRAIN_SOUND_WAGON = "train_loop_2";
constexpr const char* TRAIN_CAMERA_LABEL = "Train";

// Key codes of the input layer's key array.
constexpr int TRAIN_KEY_GRAVE = 0x29;
constexpr int TRAIN_KEY_1 = 0x02;  // 1 to 9 and 0 follow in order
constexpr int TRAIN_KEY_LCONTROL = 0x1D;
constexpr int TRAIN_KEY_RCONTROL = 0x9D;
constexpr int TRAIN_KEY_LSHIFT = 0x2A;
constexpr int TRAIN_KEY_RSHIFT = 0x36;

// Train_OnChannelDescription indexes this table by channel number, so the order of the entries is
// part of the channel layout.
constexpr AnimChannelDescription TRAIN_CHANNEL_DESCRIPTIONS[TRAIN_CHANNELS] = {{"Thrust", 0.0f, 0.0f, 1.0f},
                                                                               {"PilotAnim", 0.0f, 0.0f, 16.0f}};

// The acceleration is the share of the gap to the target thrust closed per step: 0 never reacts
// and 1 gets there in one step.
const ParamRange train_accelerationRange{0.0, 1.0};
// In metres; Train_PlaceCar converts to world units.
const ParamRange train_displacementRange{-5.0, 5.0};
ParamList* train_params;
ParamList* train_saved;

QTask* Train_Task(Train* train) { return &train->vehicle.physics.rigid.model.base.obj.task; }
ModelObj& Train_Model(Train* train) { return train->vehicle.physics.rigid.model; }

float Train_GetRadius(Train* train) {
    const ModelObj& model = Train_Model(train);
    // The largest scale axis is used, so the sphere still encloses a model stretched unevenly:
    // scale (1, 2, 1) doubles the radius. Without a model the base radius is 1.
    const float scale = std::fmax(model.scale.x, std::fmax(model.scale.y, model.scale.z));
    return scale * (model.model != nullptr ? VirModel_GetRadius(model.model) : 1.0f);
}

// A car is a wagon exactly when its parent task is a train; any other parent, or none, makes it a
// head.
bool Train_IsHead(Train* train) {
    QTask* parent = Train_Task(train)->parent;
    return parent == nullptr || !TaskType_IsA(parent->type, Train_Type);
}

void Train_DeleteSound(Train* train) {
    if (train->sound == nullptr) return;
    // The sound task may have ended by itself, so it is looked up through the reference. The
    // reference is released in either case.
    if (QTask* sound = QTaskRef_GetTask(train->sound)) Task_Delete(sound);
    Task_ReleaseRef(train->sound);
    train->sound = nullptr;
}

// The part container made again with the model's parts.
void Train_RebuildParts(Train* train) {
    ModelObj& m = Train_Model(train);
    QTask* self = Train_Task(train);
    // The old parts go first, because the new container takes over the model's container pointer.
    Vehicle_DeleteParts(&train->vehicle);
    m.magicContainer = MagicObjContainer_Create(nullptr, self);
    const int flag = RigidObj_GetLodIndex(self) == -1 ? 1 : 0;
    ModelObj_CreateMagicObjs(&m, m.magicContainer, self, flag, DynCubeObj_IsFiled(&m.base) ? 1 : 0);
}

void Train_ClearControls(Vehicle& v) {
    for (int i = 0; i < 3; i++) v.controls[i] = v.controlTargets[i] = 0.0f;
}

// The body's velocity along the car's forward axis, signed by the direction of travel.
void Train_SetBodySpeed(Train* train) {
    // Elements 1, 4 and 7 are the forward column that Train_PlaceCar writes.
    const Matrix33& o = Train_Model(train).orientation;
    const float s = train->flip ? -train->vSpeed : train->vSpeed;
    PhysicsBody& body = train->vehicle.physics.body;
    body.velocity = Vec3{o.m[1] * s, o.m[4] * s, o.m[7] * s};
    // Follows the write to the velocity, since it works on the body's new value.
    PhysicsMotion_SplitVelocity(&body);
}

// The physics-object type defined for the model (by its whole name), else the
// default box; a car without a type does not step.
void Train_ApplyType(Train* train) {
    PhysicsObj& body = train->vehicle.physics;
    // The search uses the train's full name, not the copy in the physics object, which is cut to
    // 15 characters.
    PhysicsObjType* type = train->modelName[0] != '\0' ? PhysicsObjType_Find(train->modelName) : nullptr;
    PhysicsObj_SetType(&body, type);
}

// Sets one car's pose from its two coupling points and re-files it.
void Train_PlaceCar(Train* head, Train* car, const Vec3d& p, const Vec3d& q) {
    ModelObj& m = Train_Model(car);
    Matrix33& o = m.orientation;
    const Vec3 d{float(p.x - q.x), float(p.y - q.y), float(p.z - q.z)};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Coinciding couplings, as with a car of length 0, give no direction; the identity avoids a
    // division by zero.
    if (length == 0.0f) {
        Matrix_SetIdentity(&o);
    } else {
        const Vec3 f{d.x / length, d.y / length, d.z / length};
        const Vec3 up{0.0f, 0.0f, 1.0f};
        // Builds a right-handed frame. On a level run with f = (0, 1, 0), the side axis a is (1,
        // 0, 0) and u comes out as (0, 0, 1).
        Vec3 a = Vec3_Cross(f, up);
        float al = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        // A vertical run has no sideways axis from the world's up: keep the x axis.
        a = al > 0.0f ? Vec3{a.x / al, a.y / al, a.z / al} : Vec3{1.0f, 0.0f, 0.0f};
        Vec3 u = Vec3_Cross(a, f);
        const float ul = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
        if (ul > 0.0f) u = Vec3{u.x / ul, u.y / ul, u.z / ul};
        const Vec3 axes[3] = {a, f, u};
        // The axes become the columns: sideways in column 0, forward in column 1, up in column 2.
        // Train_SetBodySpeed and the displacement below depend on this layout.
        for (int j = 0; j < 3; j++) {
            o.m[j] = axes[j].x;
            o.m[3 + j] = axes[j].y;
            o.m[6 + j] = axes[j].z;
        }
    }
    // The displacement is along the car's own axes: 0.5 metres in X shifts the car 2048 units
    // sideways whichever way the rail turns.
    const double dx = double(car->displacementX) * TRAIN_UNITS_PER_METRE;
    const double dz = double(car->displacementZ) * TRAIN_UNITS_PER_METRE;
    Vec3d& at = m.base.obj.position;
    at.x = p.x + dx * o.m[0] + dz * o.m[2];
    at.y = p.y + dx * o.m[3] + dz * o.m[5];
    at.z = p.z + dx * o.m[6] + dz * o.m[8];
    // The car is filed again at its new position, with a radius that follows its current model and
    // scale.
    if (m.world != nullptr) CubeWorld_Move(&at, &m.base, m.world, Train_GetRadius(car));
    if (!head->positioned) car->positioned = 0;
    QTask* task = Train_Task(car);
    // A car placed before only has its attachments updated; the heavier refresh of children below
    // belongs to the first placing.
    if (car->positioned) {
        DynCubeObj_UpdateAttachments(task, m.magicContainer, UpdateAttachment_Event);
        return;
    }
    // Set before the events go out, so that a placing caused by them takes the short way above.
    car->positioned = 1;
    Task_SendEventToChildren(task, Param_GetUpdateInternalDataEvent(), nullptr);
    if (m.magicContainer != nullptr) {
        Task_SendEventToChildren(m.magicContainer, Param_GetUpdateInternalDataEvent(), nullptr);
    }
}

void Train_OnCreate(QTask* task, void*) {
    Train* train = reinterpret_cast<Train*>(task);
    // Counts this car on its parent; Train_OnDelete takes it off again. The wagonCount cleared
    // further down is this car's own.
    if (Train* parent = Train_FromTask(task->parent)) parent->wagonCount++;
    Vehicle& v = train->vehicle;
    v.originalThrust = 0.0f;
    train->vSpeed = 0.0f;
    train->vPos = 0.0f;
    train->startPos = 0.0f;
    train->maxSpeed = 200.0f;
    train->acceleration = 0.05f;
    train->railId = -1;
    train->wagonCount = 0;
    train->flip = 0;
    train->positioned = 0;
    train->displacementX = 0.0f;
    train->displacementZ = 0.0f;
    train->carLength = 0.0f;
    train->modelName[0] = '\0';
    v.physics.modelName[0] = '\0';
    ModelObj& m = Train_Model(train);
    // Orientation and position get defined values before the object is filed in the world below.
    Matrix_SetIdentity(&m.orientation);
    m.base.obj.position = Vec3d{0.0, 0.0, 0.0};
    RigidObj_Reset(&v.physics.rigid, Game_GetCurrentWorld());
    const Vec3d origin{0.0, 0.0, 0.0};
    if (m.world != nullptr) CubeWorld_Insert(&m.base, &origin, m.world, Train_GetRadius(train));
    // The leading 2 matches the two values Train_OnRun fills. The record belongs to the train and
    // is deleted with it.
    train->soundChannels = new TrainSoundChannels{2, {0, 0}};
    Vehicle_InitBase(&v);
    train->sound = nullptr;
    // Stands for no step run yet, so the first run is not taken for a repeat.
    train->lastRunStep = -1;
    LevelExpression_Init(&train->playSound);
}

void Train_OnDelete(QTask* task, void*) {
    Train* train = reinterpret_cast<Train*>(task);
    ModelObj& m = Train_Model(train);
    // The sound goes first, because Train_OnSoundParameters hands out pointers to this train's
    // position and channel record.
    Train_DeleteSound(train);
    Vehicle_DeleteParts(&train->vehicle);
    // Only the pointer is dropped; the type is looked up by name and not owned by the car.
    train->vehicle.physics.type = nullptr;
    PhysicsBody_FreeForces(&train->vehicle.physics.body);
    if (Train* parent = Train_FromTask(task->parent)) parent->wagonCount--;
    LevelExpression_Free(&train->playSound);
    // An object no longer filed must not be removed a second time.
    if (m.world != nullptr && DynCubeObj_IsFiled(&m.base)) CubeWorld_Remove(m.world, &m.base);
    delete train->soundChannels;
    train->soundChannels = nullptr;
}

void Train_OnUpdateInternalData(QTask* task, void*) {
    Train* train = reinterpret_cast<Train*>(task);
    Vehicle& v = train->vehicle;
    PhysicsObj& body = v.physics;
    // Editing any parameter puts the train back at its start position.
    train->vPos = train->startPos;
    Train_ClearControls(v);
    train->modelName[sizeof(train->modelName) - 1] = '\0';
    // The physics object keeps at most 15 characters: "locomotive_large_01" becomes
    // "locomotive_larg".
    std::snprintf(body.modelName, sizeof(body.modelName), "%.15s", train->modelName);
    VirModel* model = train->modelName[0] != '\0' ? MTP_GetVirModel(train->modelName) : nullptr;
    // Skipped when the model is unchanged. It has to precede the reading of the vertices and the
    // rebuilding of the parts, which both work from the model.
    if (model != Train_Model(train).model) RigidObj_SetModel(model, &body.rigid);
    Vec3 v0{}, v1{};
    // Magic vertices 0 and 1 are the couplings, and their distance is the car length. Both start
    // at zero, so points that are not filled in give length 0.
    Obj_GetMagicVertexLocal(0, &v0, task);
    Obj_GetMagicVertexLocal(1, &v1, task);
    const Vec3 d{v1.x - v0.x, v1.y - v0.y, v1.z - v0.z};
    train->carLength = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    Train_ApplyType(train);
    Train_RebuildParts(train);
    // A wagon waits for its head, which alone knows the rail and the distance.
    if (Train_IsHead(train)) Train_Place(train);
    // Compiles the text entered as "Play Sound", which Train_Sound evaluates on each run.
    LevelExpression_Compile(&train->playSound, task);
}

void Train_OnUpdateInternalDataAfterLoad(QTask* task, void*) {
    Train* train = reinterpret_cast<Train*>(task);
    if (!Train_IsHead(train)) return;
    // Clearing the flag sends the head through the first-time branch of Train_PlaceCar again, so
    // its children refresh their data.
    train->positioned = 0;
    Train_Place(train);
}

void Train_OnGetCameraTarget(QTask* task, void* data) {
    Train* train = reinterpret_cast<Train*>(task);
    CameraTargetRecord* record = static_cast<CameraTargetRecord*>(data);
    if (record == nullptr) return;
    const ModelObj& m = Train_Model(train);
    record->position = m.base.obj.position;
    std::memset(record->words, 0, sizeof(record->words));
    // A quarter turn about z (-pi / 2) lies between the car's axes and the orientation given to
    // the camera.
    Matrix_RotateZ(m.orientation, &record->orientation, -1.5707963f);
    record->radius = Train_GetRadius(train);
    // Copies the terminating zero as well, so `name` needs room for 6 bytes.
    if (record->name != nullptr) std::memcpy(record->name, TRAIN_CAMERA_LABEL, std::strlen(TRAIN_CAMERA_LABEL) + 1);
}

void Train_Sound(Train* train) {
    // An expression that is invalid or evaluates to 0 silences the car, including a sound already
    // playing.
    if (!LevelExpression_IsValid(&train->playSound) ||
        LevelExpression_Evaluate(&train->playSound, Train_Task(train)) == 0.0) {
        Train_DeleteSound(train);
        return;
    }
    // A sound still alive is left alone, so the choice of name below is made only when a new one
    // starts.
    if (QTaskRef_GetTask(train->sound) != nullptr) return;
    // The reference outlived its task and is released before a new one is stored.
    if (train->sound != nullptr) {
        Task_ReleaseRef(train->sound);
        train->sound = nullptr;
    }
    // A car with wagons of its own gets the locomotive sound; a wagon, or a head running alone,
    // gets the other one.
    const char* name = train->wagonCount > 0 ? TRAIN_SOUND_LOCOMOTIVE : TRAIN_SOUND_WAGON;
    if (QTask* sound = SoundDef_CreateInstance(name, Train_Task(train))) train->sound = Task_NewRef(sound);
}

// Carries the bit pattern of the float in an integer slot: 1.0 becomes 0x3F800000. A plain
// conversion would turn 0.8 into 0.
uintptr_t Train_FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

void Train_OnRun(QTask* task, void*) {
    Train* train = reinterpret_cast<Train*>(task);
    const int32_t step = Flow_GetStepCount();
    // Lets each car run once per flow step, even if the run event reaches it again in the same
    // step.
    if (step == train->lastRunStep) return;
    train->lastRunStep = step;
    Train_Sound(train);
    // Wagons use the head's thrust, so the whole train sounds alike.
    const float t = Train_GetHead(train)->vehicle.vRealThrust;
    // Five times the thrust, kept within 0.8 to 1: a thrust of 0.1 gives 0.8, 0.18 gives 0.9, and
    // 0.2 or more gives 1. Negative thrust stays at 0.8.
    train->soundChannels->values[0] = Train_FloatBits(std::clamp(5.0f * t, 0.8f, 1.0f));
    // Acts as a switch: 1 while the thrust is above 0.001, otherwise 0, also when running in
    // reverse.
    train->soundChannels->values[1] = Train_FloatBits(t > 0.001f ? 1.0f : 0.0f);
    Task_RunChildren(task);
    // Cars without wagons run their part container here; Train_ApplyChannels sends the run event
    // to the container of the train it steps.
    if (train->wagonCount == 0) {
        if (QTask* parts = Vehicle_GetPartContainer(&train->vehicle)) Task_RunChildren(parts);
    }
}

void Train_OnSoundParameters(QTask* task, void* data) {
    Train* train = reinterpret_cast<Train*>(task);
    SoundParameterAnswer* answer = static_cast<SoundParameterAnswer*>(data);
    if (answer == nullptr) return;
    ModelObj& m = Train_Model(train);
    // Hands out the address rather than a copy, so the sound can follow the car as it moves.
    answer->position = &m.base.obj.position;
    answer->orientation = nullptr;
    answer->channels = reinterpret_cast<uintptr_t*>(train->soundChannels);
}

void Train_OnUpdateAnimData(QTask* task, void* data) {
    AnimUpdateData* update = static_cast<AnimUpdateData*>(data);
    if (update == nullptr || update->channels == nullptr) return;
    Train_ApplyChannels(reinterpret_cast<Train*>(task), update->tick, update->channels);
}

void Train_OnChannelDescription(QTask*, void* data) {
    AnimChannelQuery* query = static_cast<AnimChannelQuery*>(data);
    if (query == nullptr) return;
    query->description = query->channel >= 0 && query->channel < TRAIN_CHANNELS
                             ? &TRAIN_CHANNEL_DESCRIPTIONS[query->channel]
                             : nullptr;
}

void Train_OnKeyframeSize(QTask*, void* data) {
    // Adds to the size instead of setting it, since the count is a running total.
    // Train_OnSaveKeyframe and Train_OnRestoreKeyframe have to move their pointers by this same
    // amount.
    if (AnimKeyframeSize* size = static_cast<AnimKeyframeSize*>(data)) size->size += int32_t(sizeof(TrainKeyframe));
}

void Train_OnSaveKeyframe(QTask* task, void* data) {
    AnimSaveKeyframe* save = static_cast<AnimSaveKeyframe*>(data);
    if (save == nullptr || save->destination == nullptr) return;
    Train* train = reinterpret_cast<Train*>(task);
    // The order of the values has to follow the fields of TrainKeyframe, which
    // Train_OnRestoreKeyframe reads back by name.
    const TrainKeyframe k{train->vSpeed, train->vPos, train->vehicle.vRealThrust, train->vehicle.vIdealThrust};
    // Copied as bytes, so the keyframe buffer needs no particular alignment.
    std::memcpy(save->destination, &k, sizeof(k));
    if (save->positionCopy != nullptr) *save->positionCopy = Train_Model(train).base.obj.position;
    // Leaves the pointer behind this train's data, where the next writer continues.
    save->destination += sizeof(TrainKeyframe);
}

void Train_OnRestoreKeyframe(QTask* task, void* data) {
    AnimRestoreKeyframe* restore = static_cast<AnimRestoreKeyframe*>(data);
    if (restore == nullptr || restore->source == nullptr) return;
    Train* train = reinterpret_cast<Train*>(task);
    TrainKeyframe k;
    std::memcpy(&k, restore->source, sizeof(k));
    train->vSpeed = k.speed;
    train->vPos = k.pos;
    train->vehicle.vRealThrust = k.realThrust;
    train->vehicle.vIdealThrust = k.idealThrust;
    restore->source += sizeof(TrainKeyframe);
    // Poses are not restored but derived again from vPos. The call goes through the head, because
    // a wagon's place depends on the head's distance.
    Train_Place(Train_GetHead(train));
}

void Train_OnReadChannels(QTask*, void* data) {
    AnimUpdateData* read = static_cast<AnimUpdateData*>(data);
    if (read == nullptr || read->channels == nullptr) return;
    const KeyboardState* keyboard = Keyboard_Get();
    // Without a keyboard the channels keep what they held.
    if (keyboard == nullptr) return;
    Train_KeysToChannels(keyboard->current, keyboard->previous, read->channels);
}

void Train_OnDynCubeObjRemove(QTask* task, void* data) {
    TaskType_CallBaseHandler(Train_Type, DynCubeObjRemove_Event, task, data);
    // A car taken out of the world falls silent; Train_Sound can start a new sound on a later run.
    Train_DeleteSound(reinterpret_cast<Train*>(task));
}

void Train_OnDeSerialize(QTask* task, void* data) {
    Train* train = reinterpret_cast<Train*>(task);
    // The sound belongs to the state being replaced, so it is dropped before the base handler
    // loads the new one.
    Train_DeleteSound(train);
    // The loaded game may stand at the step last run here, and that step must not be skipped.
    train->lastRunStep = -1;
    TaskType_CallBaseHandler(Train_Type, Serialize_GetDeSerializeEvent(), task, data);
}

void Train_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = train_params; }
void Train_GetSavedList(QTask*, void* data) { *static_cast<ParamList**>(data) = train_saved; }

// One entry of a parameter list; the offset is counted in bytes from the start of Train, and a
// null range sets no bounds.
struct TrainRow {
    const char* name;
    int type;
    size_t offset;
    const ParamRange* range;
};

void Train_BuildParameterLists() {
    const TrainRow rows[] = {
        {"Position", ParamType_GetReal32(), offsetof(Train, startPos), nullptr},
        {"Original thrust", ParamType_GetReal32(), offsetof(Train, vehicle.originalThrust), nullptr},
        {"RailroadQTaskID", ParamType_GetInt32(), offsetof(Train, railId), nullptr},
        {"Model", ParamType_GetString256(), offsetof(Train, modelName), nullptr},
        {"Acceleration", ParamType_GetReal32(), offsetof(Train, acceleration), &train_accelerationRange},
        {"MaxSpeed", ParamType_GetReal32(), offsetof(Train, maxSpeed), nullptr},
        {"Flip Direction", ParamType_GetBool8(), offsetof(Train, flip), nullptr},
        {"Displacement X", ParamType_GetReal32(), offsetof(Train, displacementX), &train_displacementRange},
        {"Displacement Z", ParamType_GetReal32(), offsetof(Train, displacementZ), &train_displacementRange},
        {"Play Sound", ParamType_GetVarString(), offsetof(Train, playSound.source), nullptr},
    };
    // The list is created for exactly as many entries as the table has, so a new row needs no
    // other change.
    train_params = ParamList_Create(int(std::size(rows)));
    for (const TrainRow& row : rows) {
        ParamList_Add(train_params, row.name, row.type, int(row.offset), TRAIN_PARAM_FLAGS,
                      const_cast<void*>(static_cast<const void*>(row.range)));
    }
    // The saved state: the model object's entries, then the motion along the rail.
    ParamList* inherited = nullptr;
    const uint16_t listEvent = Serialize_GetSerializeParameterListEvent();
    // The list of the base type is obtained by calling its handler directly, without a task; the
    // handler only has to write a pointer to `inherited`.
    QTaskHandler parentList = listEvent < QTASK_MAX_EVENTS ? QTask_GetHandler(listEvent, RigidDynCubeObj_Type) : nullptr;
    if (parentList != nullptr) parentList(nullptr, &inherited);
    const TrainRow state[] = {
        {"vRealThrust", ParamType_GetReal32(), offsetof(Train, vehicle.vRealThrust), nullptr},
        {"vIdealThrust", ParamType_GetReal32(), offsetof(Train, vehicle.vIdealThrust), nullptr},
        {"vSpeed", ParamType_GetReal32(), offsetof(Train, vSpeed), nullptr},
        {"vPos", ParamType_GetReal32(), offsetof(Train, vPos), nullptr},
    };
    // The inherited list is copied with room for the new entries, so the base type's list is not
    // altered. If there is none, the saved state consists of these four values.
    train_saved = inherited != nullptr ? ParamList_CopyExtend(inherited, int(std::size(state)))
                                       : ParamList_Create(int(std::size(state)));
    for (const TrainRow& row : state) {
        ParamList_Add(train_saved, row.name, row.type, int(row.offset), TRAIN_PARAM_FLAGS, nullptr);
    }
}

// Event numbers of other modules are known only at run time; one outside the handler table is left
// out.
void Train_SetHandlerIf(uint16_t event, QTaskHandler handler) {
    if (event < QTASK_MAX_EVENTS) TaskType_SetHandler(Train_Type, event, handler);
}

}  // namespace

void Train_Register() {
    // Deriving from the vehicle type is what allows the casts between Train and its embedded
    // Vehicle.
    Train_Type = TaskType_Create(0, int32_t(sizeof(Train)), "Train", Vehicle_GetTypeID());
    TaskType_SetHandler(Train_Type, QTASK_EVENT_CREATE, Train_OnCreate);
    TaskType_SetHandler(Train_Type, QTASK_EVENT_RUN, Train_OnRun);
    TaskType_SetHandler(Train_Type, QTASK_EVENT_DELETE, Train_OnDelete);
    TaskType_SetHandler(Train_Type, QTASK_EVENT_GETCAMERATARGET, Train_OnGetCameraTarget);
    TaskType_SetHandler(Train_Type, Param_GetParameterListEvent(), Train_GetParameterList);
    TaskType_SetHandler(Train_Type, Param_GetUpdateInternalDataEvent(), Train_OnUpdateInternalData);
    Train_SetHandlerIf(QTask_GetUpdateInternalDataAfterLoadEvent(), Train_OnUpdateInternalDataAfterLoad);
    Train_SetHandlerIf(UpdateSoundParameterList_Event, Train_OnSoundParameters);
    Train_SetHandlerIf(AnimTask_GetUpdateAnimDataEvent(), Train_OnUpdateAnimData);
    Train_SetHandlerIf(AnimTask_GetChannelDescriptionEvent(), Train_OnChannelDescription);
    Train_SetHandlerIf(AnimTask_GetKeyframeSizeEvent(), Train_OnKeyframeSize);
    Train_SetHandlerIf(AnimTask_GetSaveKeyframeEvent(), Train_OnSaveKeyframe);
    Train_SetHandlerIf(AnimTask_GetRestoreKeyframeEvent(), Train_OnRestoreKeyframe);
    Train_SetHandlerIf(AnimTask_GetReadChannelsEvent(), Train_OnReadChannels);
    Train_SetHandlerIf(DynCubeObjRemove_Event, Train_OnDynCubeObjRemove);
    // Sets no handler for this event on the train type; Train_PlaceCar sends attachment updates
    // itself.
    Train_SetHandlerIf(UpdateAttachment_Event, nullptr);
    Train_SetHandlerIf(Serialize_GetSerializeParameterListEvent(), Train_GetSavedList);
    Train_SetHandlerIf(Serialize_GetDeSerializeEvent(), Train_OnDeSerialize);
    TaskType_SetAllowSaveAll(Train_Type);
    // The lists are built once here and then handed out by pointer to whoever asks.
    Train_BuildParameterLists();
}

void Train_Unregister() {
    ParamList_Free(train_params);
    // Cleared after freeing, so the list handlers cannot give out a dead pointer.
    train_params = nullptr;
    ParamList_Free(train_saved);
    train_saved = nullptr;
    TaskType_DeleteAndClear(&Train_Type);
}

// Accepts types derived from Train too. Before registration it answers null, so callers may use it
// as a plain test.
Train* Train_FromTask(QTask* task) {
    if (task == nullptr || Train_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, Train_Type)) return nullptr;
    return reinterpret_cast<Train*>(task);
}

// Looks up one level only: the head has to be the direct parent of its wagons.
Train* Train_GetHead(Train* car) {
    Train* parent = Train_FromTask(Train_Task(car)->parent);
    return parent != nullptr ? parent : car;
}

/*
Train_Place: the head's coupling point stands at vPos; each car's rear
coupling lies one car length further against the direction of travel (with
"Flip Direction", further along the rail). A rail id that names no path
places nothing.
*/
void Train_Place(Train* head) {
    Train* cars[TRAIN_MAX_CARS];
    int count = 0;
    cars[count++] = head;
    // Collects direct children that are trains, in child order, which is therefore the order of
    // the cars. Cars beyond TRAIN_MAX_CARS are left where they are.
    for (QTask* c = Task_GetFirstChild(Train_Task(head)); c != nullptr && count < TRAIN_MAX_CARS;
         c = Task_GetNextSibling(c)) {
        if (Train* wagon = Train_FromTask(c)) cars[count++] = wagon;
    }
    QTask* rail = LevelQTaskID_GetTask(head->railId);
    if (rail == nullptr || !TaskType_IsA(rail->type, SplineObj_GetTypeID())) return;
    float spacings[TRAIN_MAX_CARS];
    for (int i = 0; i < count; i++) spacings[i] = head->flip ? cars[i]->carLength : -cars[i]->carLength;
    // One point more than there are cars, since neighbours share a coupling. With vPos 100 and
    // lengths 10 and 8 the points lie at 100, 90 and 82, or with the flip at 100, 110 and 118.
    Vec3d points[TRAIN_MAX_CARS + 1];
    uint8_t success = 0;
    SplineObj_PlaceAtDistance(head->railId, nullptr, points, &success, head->vPos, count, spacings, nullptr);
    // If the path cannot supply the points, no car is moved, so the train is not torn apart.
    if (!success) return;
    for (int i = 0; i < count; i++) Train_PlaceCar(head, cars[i], points[i], points[i + 1]);
}

/*
Train_ApplyChannels: a channel of -1 holds no value. A step moves the
thrust towards its target, turns it into a speed and advances the train;
tick 0 puts it back at its start with the original thrust.
*/
void Train_ApplyChannels(Train* train, int32_t tick, float* channels) {
    Vehicle& v = train->vehicle;
    if (channels[TRAIN_CHANNEL_THRUST] != TRAIN_CHANNEL_NONE) v.vIdealThrust = channels[TRAIN_CHANNEL_THRUST];
    if (tick != 0) {
        // The new target thrust has been stored by now, so it takes effect once the vehicle may
        // step again.
        if (!Vehicle_CanStep(&v)) return;
        if (train->carLength == 0.0f) train->carLength = 1.0f;
        // Approaches the target by a fixed share of the gap: at 0.05 a thrust going from 0 to 1
        // reads 0.05, then 0.0975.
        v.vRealThrust += (v.vIdealThrust - v.vRealThrust) * train->acceleration;
        train->vSpeed = v.vRealThrust * train->maxSpeed * TRAIN_KMH_TO_UNITS;
        Train_SetBodySpeed(train);
        // With the flip the distance along the rail shrinks, while Train_Place puts the wagons at
        // larger distances, so they still trail.
        train->vPos += train->flip ? -train->vSpeed : train->vSpeed;
        if (QTask* parts = Vehicle_GetPartContainer(&v)) Task_SendEvent(parts, QTASK_EVENT_RUN, nullptr);
        Train_Place(train);
        return;
    }
    channels[TRAIN_CHANNEL_PILOT] = -2.0f;
    train->vPos = train->startPos;
    Train_ApplyType(train);
    Train_ClearControls(v);
    v.brake = 0;
    Train_RebuildParts(train);
    // Makes the placing below count as the first one for the head.
    train->positioned = 0;
    Train_Place(train);
    train->vSpeed = train->maxSpeed * v.originalThrust * TRAIN_KMH_TO_UNITS;
    // Runs after the placing, because the velocity is laid along the orientation that the placing
    // has just set.
    Train_SetBodySpeed(train);
    // Starts without easing, and overrides any thrust the channel brought in at tick 0.
    v.vIdealThrust = v.vRealThrust = v.originalThrust;
}

/*
Train_KeysToChannels: the digit row sets the thrust in tenths (the key left
of 1 stops), negated while Shift is held. With Ctrl held the keys instead
write the pilot channel on a new press.
*/
void Train_KeysToChannels(const uint8_t* keys, const uint8_t* previous, float* channels) {
    // The high bit of a key's byte tells that it is down.
    auto held = [&](int k) { return (keys[k] & 0x80) != 0; };
    auto pressed = [&](int k) { return held(k) && (previous[k] & 0x80) == 0; };
    const bool ctrl = held(TRAIN_KEY_LCONTROL) || held(TRAIN_KEY_RCONTROL);
    // Stays at no value unless a key is held, so letting go of the keys keeps the last target.
    float thrust = TRAIN_CHANNEL_NONE;
    if (!ctrl) {
        if (held(TRAIN_KEY_GRAVE)) thrust = 0.0f;
        // The index runs over the keys 1 to 9 and then 0, giving 0.1 up to 1.0. When several are
        // held the last in the row wins, and any digit overrides the stop key.
        for (int i = 0; i < 10; i++) {
            if (held(TRAIN_KEY_1 + i)) thrust = float(i + 1) / 10.0f;
        }
        // Key 5 with Shift gives -0.5. The test for no value comes first, since the marker itself
        // must not be negated.
        if (thrust != TRAIN_CHANNEL_NONE && (held(TRAIN_KEY_LSHIFT) || held(TRAIN_KEY_RSHIFT))) thrust = -thrust;
    }
    channels[TRAIN_CHANNEL_THRUST] = thrust;
    // -2 means no new pilot key, the same value tick 0 writes into this channel.
    float pilot = -2.0f;
    if (ctrl) {
        if (pressed(TRAIN_KEY_GRAVE)) pilot = -1.0f;
        for (int i = 0; i < 10; i++) {
            // Key 1 gives 1, key 9 gives 9 and key 0 wraps to 0, while the key left of 1 gives -1.
            // A key kept down reports only once.
            if (pressed(TRAIN_KEY_1 + i)) pilot = float((i + 1) % 10);
        }
    }
    channels[TRAIN_CHANNEL_PILOT] = pilot;
}
