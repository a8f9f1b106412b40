// Heli: the task type of a helicopter placed in a level (see heli.h).
#include "vehicles/heli.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/input.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "game/computermap.h"
#include "game/game.h"
#include "humans/human.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "vehicles/heliparts.h"
#include "vehicles/vehicleparts.h"
#include "world/animtask.h"
#include "world/cubeworld.h"
#include "world/magicobj.h"
#include "world/magicobjcontainer.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/physicsobjtype.h"
#include "world/worldquery.h"

// Flies a helicopter that stands in a level as a task. The flight runs on animation ticks, not on
// the task's run event: key presses become channels, the channels become thrust and control
// targets, and a step turns those into forces on a rigid body and integrates it. The run event
// handles the engine sound, the door and the downward-looking detector, steered by level
// expressions. Thrust, controls and wheel contacts are kept in the Heli between steps, and the
// steering reads the contacts of the step before. Registration has to come first, because the
// handlers, the casts and the physics block check depend on the type number.
uint16_t Heli_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t HELI_PARAM_FLAGS = 7;
constexpr float HELI_DEG_TO_RAD = 0.017453292f;
constexpr double HELI_UNITS_PER_METRE = 4096.0;
constexpr int HELI_EXPLOSION_REGISTRY = 0;
constexpr float HELI_BANK_FACTOR = 0.7f;
constexpr float HELI_BANK_RATE = 0.0002908882086657217f;  // pi / 10800
constexpr float HELI_PITCH_TORQUE = 0.8f;
constexpr float HELI_PITCH_LEVER = 819.2f;
constexpr float HELI_ROLL_LEVER = 409.6f;
constexpr float HELI_YAW_TORQUE = 0.08f;
constexpr float HELI_YAW_LEVER = 12288.0f;
// Compared with the current thrust, not the target: at or above it the thrust changes by
// coefficient 8 per step, below it by coefficient 9.
constexpr float HELI_THRUST_RATE_LIMIT = 0.8f;
constexpr float HELI_THRUST_SNAP = 0.001f;
// Thrust above this sets the second sound channel to 1, otherwise that channel is 0.
constexpr float HELI_RUNNING_THRUST = 0.01f;
constexpr const char* HELI_ENGINE_SOUND = "helicopter_1";
// The detector: team, living enemies, view and sight periods.
constexpr int32_t HELI_TEAM = 1;
constexpr uint32_t HELI_DETECTOR_FLAGS = 4;
constexpr int32_t HELI_DETECTOR_VIEW_STEPS = 4;
constexpr int32_t HELI_DETECTOR_SIGHT_STEPS = 8;
constexpr float HELI_LOOK_DOWN = -1.5707963f;

// Keyboard key codes of the input layer's key array.
constexpr int HELI_KEY_GRAVE = 0x29;
constexpr int HELI_KEY_1 = 0x02;  // 1 to 9 and 0 follow in order
constexpr int HELI_KEY_A = 0x1E;
constexpr int HELI_KEY_Z = 0x2C;
constexpr int HELI_KEY_X = 0x2D;
constexpr int HELI_KEY_N = 0x31;
constexpr int HELI_KEY_M = 0x32;
constexpr int HELI_KEY_LCONTROL = 0x1D;
constexpr int HELI_KEY_RCONTROL = 0x9D;
constexpr int HELI_KEY_UP = 0xC8;
constexpr int HELI_KEY_DOWN = 0xD0;
constexpr int HELI_KEY_LEFT = 0xCB;
constexpr int HELI_KEY_RIGHT = 0xCD;
// Indexed by key code minus HELI_KEY_1, so entry 0 belongs to the key 1 and entry 9 to the key 0.
constexpr float HELI_DIGIT_THRUST[10] = {0.84f, 0.88f, 0.92f, 0.96f, 1.00f, 1.04f, 1.08f, 1.12f, 1.16f, 1.20f};
// Bounds for the N and M keys. They also pull in a thrust that lies outside them: N at a target of
// 0.5 gives 0.8, and M at a target of 1.3 gives 1.25.
constexpr float HELI_NUDGE_LOW = 0.8f;
constexpr float HELI_NUDGE_HIGH = 1.25f;

// Heli_OnChannelDescription indexes this table by channel number, so the rows must stay in the
// order of the channel numbers.
constexpr AnimChannelDescription HELI_CHANNEL_DESCRIPTIONS[HELI_CHANNELS] = {
    {"dAlpha", 0.0f, -360.0f, 360.0f}, {"dBeta", 0.0f, -360.0f, 360.0f}, {"dGamma", 0.0f, -360.0f, 360.0f},
    {"Thrust", 0.0f, 0.0f, 1.0f},      {"PilotAnim", 0.0f, 0.0f, 16.0f}};

// The keyframe: the vehicle record and one zero byte.
constexpr size_t HELI_KEYFRAME_SIZE = sizeof(VehicleKeyframe) + 1;

// The ranges have static storage because the parameter list is handed their addresses rather than
// their values.
const ParamRange heli_thrustRange{0.0, 2.0};
const ParamRange heli_viewLengthRange{0.0, 1000.0};
// Built once by Heli_Register and shared by the helicopters; Heli_GetParameterList hands out this
// pointer, and Heli_Unregister frees the list and clears it.
ParamList* heli_params;

// Goes from the Heli to the task embedded in its vehicle. The handlers cast the other way with
// reinterpret_cast, which holds as long as that task sits at the very start of the Heli; a field
// placed before the vehicle would break them.
QTask* Heli_Task(Heli* heli) { return &heli->vehicle.physics.rigid.model.base.obj.task; }
ModelObj& Heli_Model(Heli* heli) { return heli->vehicle.physics.rigid.model; }

float Heli_Radius(Heli* heli) { return Vehicle_GetRadius(&heli->vehicle); }

// The position is stored in either case, but the world is told of the move when the object is
// filed in it. Code that changes the position should come through here, or the world would still
// have the helicopter filed at its old place.
void Heli_MoveTo(Heli* heli, const Vec3d& position) {
    ModelObj& m = Heli_Model(heli);
    m.base.obj.position = position;
    if (m.world != nullptr && DynCubeObj_IsFiled(&m.base)) CubeWorld_Move(&position, &m.base, m.world, Heli_Radius(heli));
}

// Ends the sound if its task still exists, then gives the reference back. The two are separate
// because the reference can outlast the sound. The pointer is cleared, so a second call does
// nothing; the remove handler, the delete handler and the "Play sound" expression can each get
// here.
void Heli_DeleteSound(Heli* heli) {
    if (heli->engineSound == nullptr) return;
    if (QTask* sound = QTaskRef_GetTask(heli->engineSound)) Task_Delete(sound);
    Task_ReleaseRef(heli->engineSound);
    heli->engineSound = nullptr;
}

// Used at creation, after a parameter change and after "Can fire" falls to 0, so that the three
// start the detector with the same settings.
void Heli_InitDetector(Heli* heli) {
    AIDetection_InitDetector(&heli->detector, HELI_TEAM, HELI_DETECTOR_FLAGS, Human_GetDetectionBit(),
                             HELI_DETECTOR_VIEW_STEPS, HELI_DETECTOR_SIGHT_STEPS);
}

// Every part follows the helicopter's pose.
void Heli_UpdateParts(Heli* heli) {
    // Nothing is sent without a part container, or while the update event has no valid number. The
    // message holds pointers to the live position and orientation, so it is good for the length of
    // this call.
    QTask* parts = Vehicle_GetPartContainer(&heli->vehicle);
    if (parts == nullptr || UpdateMagicObj_Event >= QTASK_MAX_EVENTS) return;
    ModelObj& m = Heli_Model(heli);
    MagicObjUpdateMessage message{&m.base.obj.position, &m.orientation, Heli_Task(heli)};
    Task_SendEventToChildren(parts, UpdateMagicObj_Event, &message);
}

// A new part container filled from the model, in place of the old one.
void Heli_RecreateParts(Heli* heli) {
    // The old parts go first, because the next step overwrites the container pointer and they
    // could no longer be reached through it. The new parts are also told whether the helicopter is
    // filed in the world at this moment.
    Vehicle_DeleteParts(&heli->vehicle);
    ModelObj& m = Heli_Model(heli);
    QTask* self = Heli_Task(heli);
    m.magicContainer = MagicObjContainer_Create(nullptr, self);
    const int flag = RigidObj_GetLodIndex(self) == -1 ? 1 : 0;
    ModelObj_CreateMagicObjs(&m, m.magicContainer, self, flag, DynCubeObj_IsFiled(&m.base) ? 1 : 0);
}

// Clears the targets along with the smoothed values. With a target left standing, the smoothing in
// Heli_FlightStep would draw the control back towards it on the next step.
void Heli_ClearControls(Vehicle& v) {
    for (int i = 0; i < 3; i++) v.controls[i] = v.controlTargets[i] = 0.0f;
    v.brake = 0;
}

// Gives a new helicopter its defaults before parameters arrive: thrust 1.0 and a view cone of 90
// by 90 degrees, 60 m long. It is inserted into the world at the origin and moved to its start
// position by Heli_OnUpdateInternalData. What is acquired here, namely the world entry, the sound
// channels, the live list and the explosion registry, is given back in Heli_OnDelete, so additions
// belong in both.
void Heli_OnCreate(QTask* task, void*) {
    Heli* heli = reinterpret_cast<Heli*>(task);
    ModelObj& m = Heli_Model(heli);
    RigidObj_Reset(&heli->vehicle.physics.rigid, Game_GetCurrentWorld());
    const Vec3d origin{0.0, 0.0, 0.0};
    if (m.world != nullptr) CubeWorld_Insert(&m.base, &origin, m.world, Heli_Radius(heli));
    heli->soundChannels = new HeliSoundChannels{2, {0, 0}};
    heli->engineSound = nullptr;
    heli->vehicle.physics.modelName[0] = '\0';
    Vehicle_InitBase(&heli->vehicle);
    heli->vehicle.originalThrust = 1.0f;
    heli->canFireState = 0;
    heli->groundContacts = 0;
    heli->detectorResets = 0;
    LevelExpression_Init(&heli->openDoor);
    LevelExpression_Init(&heli->canFire);
    LevelExpression_Init(&heli->playSound);
    heli->viewAlpha = 90.0f;
    heli->viewGamma = 90.0f;
    heli->viewLength = 60.0f;
    // The memory is zeroed before Heli_InitDetector fills it in, so this has to stay ahead of that
    // call.
    std::memset(&heli->detector, 0, sizeof(heli->detector));
    std::memset(&heli->detectorView, 0, sizeof(heli->detectorView));
    Heli_InitDetector(heli);
    heli->vehicle.physics.startPosition = origin;
    Matrix_SetIdentity(&heli->vehicle.physics.startOrientation);
    Matrix_SetIdentity(&m.orientation);
    // The answer is written into the model's attach record, and the relative transform is stored
    // after it, once the orientation has been set to identity as well.
    if (Attach_Event < QTASK_MAX_EVENTS) Task_SendEventUp(task, Attach_Event, &m.attach);
    ModelObj_StoreRelativeTransform(&m);
    Vehicle_AddLive(&heli->vehicle);
    if (QTaskList* list = ObjMsg_GetRegistry(HELI_EXPLOSION_REGISTRY)) QTaskList_Add(list, task);
}

/*
Heli_OnUpdateInternalData: the parameters applied. A model that is not
there is written back as "** name **" once; such a helicopter has no
physics type and does not fly.
*/
void Heli_OnUpdateInternalData(QTask* task, void*) {
    Heli* heli = reinterpret_cast<Heli*>(task);
    PhysicsObj& body = heli->vehicle.physics;
    ModelObj& m = Heli_Model(heli);
    VirModel* model = Vehicle_FindModel(&heli->vehicle);
    if (model == nullptr) {
        Heli_ApplyType(heli, nullptr);
    } else {
        if (model != m.model) {
            RigidObj_SetModel(model, &body.rigid);
            // The attach answer was obtained for the previous model, so it is emptied when the
            // model changes; an unchanged model keeps it.
            m.attach = AttachAnswer{};
        }
        Heli_ApplyType(heli, PhysicsObjType_Find(body.modelName));
    }
    // The level gives degrees and metres, the detector takes radians and world units: 90 degrees
    // become about 1.571 and 60 m become 245760.
    heli->detectorView.alpha = double(heli->viewAlpha * HELI_DEG_TO_RAD);
    heli->detectorView.gamma = double(heli->viewGamma * HELI_DEG_TO_RAD);
    heli->detectorView.length = double(heli->viewLength) * HELI_UNITS_PER_METRE;
    Heli_InitDetector(heli);
    // Must follow Heli_ApplyType, which sets both thrusts to 0. Real and ideal thrust start equal,
    // so the helicopter begins at its thrust instead of building up to it.
    heli->vehicle.vRealThrust = heli->vehicle.vIdealThrust = heli->vehicle.originalThrust;
    Heli_MoveTo(heli, body.startPosition);
    m.orientation = body.startOrientation;
    // The parts are made after the pose is set, then they apply their own parameters, and last
    // they are moved to the pose. Sending the pose earlier would reach the old parts, which are
    // deleted here.
    Heli_RecreateParts(heli);
    if (QTask* parts = Vehicle_GetPartContainer(&heli->vehicle)) {
        Task_SendEventToChildren(parts, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    Heli_UpdateParts(heli);
    LevelExpression_Compile(&heli->openDoor, task);
    LevelExpression_Compile(&heli->canFire, task);
    LevelExpression_Compile(&heli->playSound, task);
    heli->canFireState = 0;
}

// The engine sound plays unless "Play sound" reads 0; a stopped one starts anew.
void Heli_EngineSound(Heli* heli) {
    // The value is cut to a whole number before the test, so 0.5 also counts as 0 and silences the
    // engine. Without a valid expression the sound plays.
    if (LevelExpression_IsValid(&heli->playSound) &&
        int32_t(LevelExpression_Evaluate(&heli->playSound, Heli_Task(heli))) == 0) {
        Heli_DeleteSound(heli);
        return;
    }
    if (QTaskRef_GetTask(heli->engineSound) != nullptr) return;
    // The reference is still held but its sound has ended. It is released before a new one is
    // stored over it, or it would leak.
    if (heli->engineSound != nullptr) {
        Task_ReleaseRef(heli->engineSound);
        heli->engineSound = nullptr;
    }
    if (QTask* sound = SoundDef_CreateInstance(HELI_ENGINE_SOUND, Heli_Task(heli))) {
        heli->engineSound = Task_NewRef(sound);
    }
}

// The per-frame work outside of flight; the body itself is moved by Heli_ApplyChannels. The door
// is set before the children run, and without a valid expression it is left as it is.
void Heli_OnRun(QTask* task, void*) {
    Heli* heli = reinterpret_cast<Heli*>(task);
    Heli_EngineSound(heli);
    if (LevelExpression_IsValid(&heli->openDoor)) {
        const int32_t value = int32_t(LevelExpression_Evaluate(&heli->openDoor, task));
        if (HeliDoor* door = HeliDoor_FindFirst(task)) door->open = uint8_t(value);
    }
    Heli_RunDetector(heli);
    Task_RunChildren(task);
}

// Undoes Heli_OnCreate. The world entry is removed under a filed check, since the helicopter may
// have been taken out of the world earlier, and the registry entry is removed if present. Pointers
// that are released here are cleared.
void Heli_OnDelete(QTask* task, void*) {
    Heli* heli = reinterpret_cast<Heli*>(task);
    ModelObj& m = Heli_Model(heli);
    Vehicle_DeleteParts(&heli->vehicle);
    heli->vehicle.physics.type = nullptr;
    PhysicsBody_FreeForces(&heli->vehicle.physics.body);
    if (m.world != nullptr && DynCubeObj_IsFiled(&m.base)) CubeWorld_Remove(m.world, &m.base);
    if (QTaskList* list = ObjMsg_GetRegistry(HELI_EXPLOSION_REGISTRY)) QTaskList_RemoveIfPresent(list, task);
    delete heli->soundChannels;
    heli->soundChannels = nullptr;
    Heli_DeleteSound(heli);
    LevelExpression_Free(&heli->openDoor);
    LevelExpression_Free(&heli->canFire);
    LevelExpression_Free(&heli->playSound);
    Vehicle_RemoveLive(&heli->vehicle);
    AIDetection_ClearDetector(&heli->detector);
}

void Heli_OnUpdateAnimData(QTask* task, void* data) {
    AnimUpdateData* update = static_cast<AnimUpdateData*>(data);
    if (update == nullptr || update->channels == nullptr) return;
    Heli_ApplyChannels(reinterpret_cast<Heli*>(task), update->tick, update->channels);
}

// A channel number outside the table gets a null description, so the asker can tell that the
// helicopter has no such channel.
void Heli_OnChannelDescription(QTask*, void* data) {
    AnimChannelQuery* query = static_cast<AnimChannelQuery*>(data);
    if (query == nullptr) return;
    query->description = query->channel >= 0 && query->channel < HELI_CHANNELS
                             ? &HELI_CHANNEL_DESCRIPTIONS[query->channel]
                             : nullptr;
}

// Adds to the size instead of setting it, so contributions add up. The size, the bytes written by
// Heli_OnSaveKeyframe and the bytes skipped by Heli_OnRestoreKeyframe must agree, or whatever
// follows in the stream is read from the wrong place.
void Heli_OnKeyframeSize(QTask*, void* data) {
    if (AnimKeyframeSize* size = static_cast<AnimKeyframeSize*>(data)) size->size += int32_t(HELI_KEYFRAME_SIZE);
}

void Heli_OnSaveKeyframe(QTask* task, void* data) {
    AnimSaveKeyframe* save = static_cast<AnimSaveKeyframe*>(data);
    if (save == nullptr || save->destination == nullptr) return;
    // The vehicle record is written first, and the extra byte then goes to where that handler left
    // the destination pointer.
    Vehicle_SaveKeyframeHandler(task, data);
    *save->destination = 0;
    save->destination += 1;
}

/*
Heli_OnRestoreKeyframe: motion, orientation, thrusts and controls come
back, and the helicopter moves to the record's position as a car does.
*/
void Heli_OnRestoreKeyframe(QTask* task, void* data) {
    AnimRestoreKeyframe* restore = static_cast<AnimRestoreKeyframe*>(data);
    if (restore == nullptr || restore->source == nullptr) return;
    Heli* heli = reinterpret_cast<Heli*>(task);
    VehicleKeyframe k;
    // Copied out instead of read in place: with the extra byte after a record, the next one may
    // start at an address that does not suit its type.
    std::memcpy(&k, restore->source, sizeof(k));
    Vehicle_RestoreKeyframe(&k, &heli->vehicle);
    Heli_MoveTo(heli, k.position);
    // Skips the extra byte too, although nothing is read from it.
    restore->source += HELI_KEYFRAME_SIZE;
}

void Heli_OnReadChannels(QTask* task, void* data) {
    AnimUpdateData* read = static_cast<AnimUpdateData*>(data);
    if (read == nullptr || read->channels == nullptr) return;
    const KeyboardState* keyboard = Keyboard_Get();
    if (keyboard == nullptr) return;
    Heli_KeysToChannels(reinterpret_cast<Heli*>(task), keyboard->current, keyboard->previous, read->channels);
}

// Answers with pointers into the helicopter, so the sound follows the current position and sees
// the channel values that Heli_SoundChannels writes after a flight step.
void Heli_OnSoundParameters(QTask* task, void* data) {
    Heli* heli = reinterpret_cast<Heli*>(task);
    SoundParameterAnswer* answer = static_cast<SoundParameterAnswer*>(data);
    if (answer == nullptr) return;
    answer->position = &Heli_Model(heli).base.obj.position;
    answer->orientation = nullptr;
    answer->channels = reinterpret_cast<uintptr_t*>(heli->soundChannels);
}

// The base type's handler runs first, then the engine sound is stopped. If the helicopter still
// gets run events afterwards, Heli_EngineSound starts a new sound.
void Heli_OnDynCubeObjRemove(QTask* task, void* data) {
    TaskType_CallBaseHandler(Heli_Type, DynCubeObjRemove_Event, task, data);
    Heli_DeleteSound(reinterpret_cast<Heli*>(task));
}

// The helicopter is in the way of a sight line unless it is one of its ends.
void Heli_OnLineOfSight(QTask* task, void* data) {
    AIDetectionSightQuery* query = static_cast<AIDetectionSightQuery*>(data);
    if (query == nullptr) return;
    const bool end = query->observer == task || query->observerAgain == task || query->target == task;
    query->takesPart = end ? 0 : 1;
}

void Heli_OnGetDetector(QTask* task, void* data) {
    Heli* heli = reinterpret_cast<Heli*>(task);
    if (AIDetectorAndView* answer = static_cast<AIDetectorAndView*>(data)) {
        answer->detector = &heli->detector;
        answer->view = &heli->detectorView;
    }
}

void Heli_OnComputerMapFollow(QTask*, void* data) {
    if (data != nullptr) *static_cast<int32_t*>(data) = 1;
}

void Heli_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = heli_params; }

// Gives the size of the block that Heli_OnTypeParse fills. Heli_GetPhysicsBlock later casts to the
// same struct, so the three must name the same type.
void Heli_OnTypeSize(QTask*, void* data) {
    if (int32_t* size = static_cast<int32_t*>(data)) *size = int32_t(sizeof(HeliPhysicsBlock));
}

// One of the two lists: its count, then that many values (refused above `room`).
bool Heli_ReadList(VehicleValueSource* source, int32_t* count, int32_t* values, int32_t room, const char* which) {
    *count = VehicleValues_Int(source);
    if (source->failed) return false;
    // Checked before the loop, since the loop writes as many values as the count says. With room
    // for 3, a count of 4 fails here and no value of that list is stored; a count of 0 is a valid
    // empty list.
    if (*count < 0 || *count > room) {
        Script_Error("DefinePhysicsObjType: type %s: list %s holds %d values (0 to %d)\n", source->typeName, which,
                     int(*count), int(room));
        source->failed = 1;
        return false;
    }
    for (int32_t i = 0; i < *count; i++) values[i] = VehicleValues_Int(source);
    return !source->failed;
}

/*
Heli_OnTypeParse: the vehicle block, then list A (count, values; room for
3) and list B (room for 10). A count beyond its room is refused rather
than written past the block.
*/
void Heli_OnTypeParse(QTask*, void* data) {
    PhysicsObjTypeParseRecord* parse = static_cast<PhysicsObjTypeParseRecord*>(data);
    if (parse == nullptr || parse->block == nullptr) return;
    HeliPhysicsBlock* block = static_cast<HeliPhysicsBlock*>(parse->block);
    VehicleValueSource source;
    VehicleValues_Open(&source, parse->args, parse->first);
    // The values come from one running source, so the order of these reads is the order in the
    // script. The first failure skips the remaining reads, and the type is marked as refused.
    const bool ok = Vehicle_ReadPhysicsParameters(&source, &block->vehicle) &&
                    Heli_ReadList(&source, &block->countA, block->listA, HELI_MAX_LIST_A, "A") &&
                    Heli_ReadList(&source, &block->countB, block->listB, HELI_MAX_LIST_B, "B");
    if (!ok) parse->refused = 1;
}

void Heli_BuildParameterList() {
    // The capacity matches the 13 rows below; a new row needs a higher number here.
    ParamList* list = ParamList_Create(13);
    const uint8_t f = HELI_PARAM_FLAGS;
    const ParamRange* any = nullptr;
    struct Row {
        const char* name;
        int type;
        size_t offset;
        const ParamRange* range;
    };
    const Row rows[] = {
        {"Position", ParamType_GetObjectPos(), offsetof(Heli, vehicle.physics.startPosition), any},
        {"Orientation", ParamType_GetReal32x9(), offsetof(Heli, vehicle.physics.startOrientation), any},
        {"Original Thrust", ParamType_GetReal32(), offsetof(Heli, vehicle.originalThrust), &heli_thrustRange},
        {"Speed", ParamType_GetReal32x3(), offsetof(Heli, vehicle.physics.startSpeed), any},
        {"Model", ParamType_GetString16(), offsetof(Heli, vehicle.physics.modelName), any},
        {"Collision detection", ParamType_GetBool8(), offsetof(Heli, vehicle.physics.collisionDetection), any},
        {"Force Z", ParamType_GetBool8(), offsetof(Heli, vehicle.physics.forceZ), any},
        {"Open door", ParamType_GetVarString(), offsetof(Heli, openDoor.source), any},
        {"Can fire", ParamType_GetVarString(), offsetof(Heli, canFire.source), any},
        {"Play sound", ParamType_GetVarString(), offsetof(Heli, playSound.source), any},
        {"ViewCone Alpha (degrees)", ParamType_GetDegrees(), offsetof(Heli, viewAlpha), any},
        {"ViewCone Gamma (degrees)", ParamType_GetDegrees(), offsetof(Heli, viewGamma), any},
        {"ViewCone Length (meter)", ParamType_GetReal32(), offsetof(Heli, viewLength), &heli_viewLengthRange},
    };
    for (const Row& row : rows) {
        ParamList_Add(list, row.name, row.type, int(row.offset), f,
                      const_cast<void*>(static_cast<const void*>(row.range)));
    }
    heli_params = list;
}

void Heli_SetHandlerIf(uint16_t event, QTaskHandler handler) {
    if (event < QTASK_MAX_EVENTS) TaskType_SetHandler(Heli_Type, event, handler);
}

// The HeliWheel parts, at most four, in their order.
int Heli_Wheels(Heli* heli, HeliWheel** wheels) {
    QTask* parts = Vehicle_GetPartContainer(&heli->vehicle);
    int count = 0;
    if (parts == nullptr || HeliWheel_Type == QTASK_TYPE_UNDEFINED) return 0;
    for (QTask* c = Task_GetFirstChild(parts); c != nullptr && count < HELI_MAX_WHEELS; c = Task_GetNextSibling(c)) {
        if (TaskType_IsA(c->type, HeliWheel_Type)) wheels[count++] = reinterpret_cast<HeliWheel*>(c);
    }
    return count;
}

/*
Heli_WheelContact: each wheel is traced straight down from 2 m above it; a
wheel on the ground pushes the body up at its place, harder once its
spring is pressed in, and the touch slows the body. The deepest pressed
spring lifts the helicopter out of the ground.
*/
void Heli_WheelContact(Heli* heli, CubeWorld* world) {
    // Cleared before the early return, so a helicopter without wheels or without a world counts as
    // airborne.
    heli->groundContacts = 0;
    HeliWheel* wheels[HELI_MAX_WHEELS];
    const int count = Heli_Wheels(heli, wheels);
    if (count == 0 || world == nullptr) return;
    PhysicsObj& body = heli->vehicle.physics;
    Vec3d starts[HELI_MAX_WHEELS], ends[HELI_MAX_WHEELS];
    float lengths[HELI_MAX_WHEELS];
    for (int i = 0; i < count; i++) {
        const Vec3d& at = wheels[i]->magic.rigid.model.base.obj.position;
        // The trace reaches one wheel radius below the wheel's centre, so a hit within this length
        // means that the tyre touches the ground.
        lengths[i] = HELI_TRACE_ABOVE + HeliWheel_WheelRadius(wheels[i]);
        starts[i] = {at.x, at.y, at.z + HELI_TRACE_ABOVE};
        ends[i] = {at.x, at.y, starts[i].z - lengths[i]};
    }
    TraceResult results[HELI_MAX_WHEELS];
    std::memset(results, 0, sizeof(results));
    CollisionQuery query{0, Heli_Task(heli)};
    World_TraceLines(world, starts, ends, results, count, QTASK_EVENT_COLLISIONEVAL, &query, 0xFFFFFFFFu);
    const float m = body.type != nullptr ? body.type->mass : body.body.mass;
    float deepest = 0.0f;
    for (int i = 0; i < count; i++) {
        if (!results[i].hit) continue;
        const float d = float(starts[i].z - results[i].point.z);
        if (d > lengths[i]) continue;
        const float w = HeliWheel_WheelRadius(wheels[i]);
        const float s = HeliWheel_SpringRadius(wheels[i]);
        // The distance at which the ground reaches the spring radius. With a wheel radius of 1000
        // and a spring radius of 600, this is 8192 + 600 = 8792.
        const float top = HELI_TRACE_ABOVE + s;
        float f;
        if (d >= top) {
            // The tyre alone carries the load, growing from 0 at first touch. With the wheel's
            // centre 800 above the ground and a radius of 1000, the share is (1000 - 800) / 1000 =
            // 0.2 of mass times HELI_WHEEL_LOAD. A radius of 0 gives no force instead of a
            // division by zero.
            f = w > 0.0f ? (w - (d - HELI_TRACE_ABOVE)) / w * m * HELI_WHEEL_LOAD : 0.0f;
        } else {
            // The spring is pressed in, and the share starts at 1 and rises slowly. With a top of
            // 8792 and a centre 500 above the ground, d is 8692 and the share is 100 / 8792 + 1,
            // about 1.011; the depth of 100 is a candidate for the lift below.
            f = ((top - d) / top + 1.0f) * m * HELI_WHEEL_LOAD;
            if (top - d > deepest) deepest = top - d;
        }
        const Vec3 force{0.0f, 0.0f, f};
        // The force points along the body's own z axis and acts at the wheel's place relative to
        // the helicopter, so uneven contact also tilts the body.
        const Vec3 lever = wheels[i]->magic.rigid.model.relativePosition;
        PhysicsBody_AddForce(&body.body, &force, &lever);
        heli->groundContacts++;
        // Applied once per touching wheel, so the slowing multiplies: four wheels leave 0.95 to
        // the fourth power, about 0.81, of the level speed in one step.
        body.body.velocity.x *= 0.95f;
        body.body.velocity.y *= 0.95f;
        body.body.velocity.z *= 0.97f;
        body.body.angularMomentum = {body.body.angularMomentum.x * 0.98f, body.body.angularMomentum.y * 0.98f,
                                     body.body.angularMomentum.z * 0.98f};
        body.body.angularVelocity = {body.body.angularVelocity.x * 0.98f, body.body.angularVelocity.y * 0.98f,
                                     body.body.angularVelocity.z * 0.98f};
    }
    // The velocity was scaled in place, so the values split from it have to be renewed, as after
    // the restart in Heli_ApplyChannels.
    PhysicsMotion_SplitVelocity(&body.body);
    if (deepest > 0.0f) {
        // Lifts by the deepest spring alone, not by the sum, since one rise clears the others too.
        // It goes through Heli_MoveTo to keep the world entry in step.
        Vec3d lifted = Heli_Model(heli).base.obj.position;
        lifted.z += deepest;
        Heli_MoveTo(heli, lifted);
    }
}

// The channels hold the bit patterns of floats in integer slots, so the values are copied as bits;
// a plain assignment would cut a thrust of 0.9 down to 0.
void Heli_SoundChannels(Heli* heli) {
    if (heli->soundChannels == nullptr) return;
    const float values[2] = {heli->vehicle.vRealThrust, heli->vehicle.vRealThrust > HELI_RUNNING_THRUST ? 1.0f : 0.0f};
    for (int i = 0; i < 2; i++) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof(bits));
        heli->soundChannels->values[i] = bits;
    }
}

}  // namespace

void Heli_Register() {
    // The type comes first because the handler calls below use its number. It is based on the
    // vehicle type, whose handlers stand behind those set here.
    Heli_Type = TaskType_Create(0, int32_t(sizeof(Heli)), "Heli", Vehicle_GetTypeID());
    TaskType_SetHandler(Heli_Type, QTASK_EVENT_CREATE, Heli_OnCreate);
    TaskType_SetHandler(Heli_Type, QTASK_EVENT_RUN, Heli_OnRun);
    TaskType_SetHandler(Heli_Type, QTASK_EVENT_DELETE, Heli_OnDelete);
    TaskType_SetHandler(Heli_Type, Param_GetParameterListEvent(), Heli_GetParameterList);
    TaskType_SetHandler(Heli_Type, Param_GetUpdateInternalDataEvent(), Heli_OnUpdateInternalData);
    Heli_SetHandlerIf(UpdateSoundParameterList_Event, Heli_OnSoundParameters);
    // Hits and explosions get an empty handler, so they do not push the body as they do with a
    // GenericPhysicsObj.
    Heli_SetHandlerIf(ObjMsg_GetWeaponHitEvent(), QTask_Nothing);
    Heli_SetHandlerIf(ObjMsg_GetExplosionHitEvent(), QTask_Nothing);
    Heli_SetHandlerIf(AnimTask_GetUpdateAnimDataEvent(), Heli_OnUpdateAnimData);
    Heli_SetHandlerIf(AnimTask_GetChannelDescriptionEvent(), Heli_OnChannelDescription);
    Heli_SetHandlerIf(AnimTask_GetKeyframeSizeEvent(), Heli_OnKeyframeSize);
    Heli_SetHandlerIf(AnimTask_GetSaveKeyframeEvent(), Heli_OnSaveKeyframe);
    Heli_SetHandlerIf(AnimTask_GetRestoreKeyframeEvent(), Heli_OnRestoreKeyframe);
    Heli_SetHandlerIf(AnimTask_GetReadChannelsEvent(), Heli_OnReadChannels);
    Heli_SetHandlerIf(AIDetection_GetLineOfSightEvent(), Heli_OnLineOfSight);
    Heli_SetHandlerIf(AIDetection_GetDetectorEvent(), Heli_OnGetDetector);
    Heli_SetHandlerIf(DynCubeObjRemove_Event, Heli_OnDynCubeObjRemove);
    Heli_SetHandlerIf(ComputerMapFollowQTask_Event, Heli_OnComputerMapFollow);
    Heli_SetHandlerIf(ParsePhysicsObjType_Event, Heli_OnTypeParse);
    Heli_SetHandlerIf(GetPhysicsObjTypeSize_Event, Heli_OnTypeSize);
    TaskType_SetAllowSaveAll(Heli_Type);
    Heli_BuildParameterList();
    Script_RegisterIntConstant("TASKTYPE_HELI", Heli_Type);
}

void Heli_Unregister() {
    if (Heli_Type != QTASK_TYPE_UNDEFINED) Script_RemoveSymbol("TASKTYPE_HELI");
    ParamList_Free(heli_params);
    heli_params = nullptr;
    TaskType_DeleteAndClear(&Heli_Type);
}

// The checked way from a task to a Heli: null, a task of another kind, or a call before
// registration gives null. Types derived from Heli are accepted.
Heli* Heli_FromTask(QTask* task) {
    if (task == nullptr || Heli_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, Heli_Type)) return nullptr;
    return reinterpret_cast<Heli*>(task);
}

// The cast is valid because the block was sized and filled by this type's own handlers, hence the
// exact comparison of the task type. Null here is what grounds the helicopter in Heli_ApplyType
// and Heli_FlightStep.
const HeliPhysicsBlock* Heli_GetPhysicsBlock(const PhysicsObjType* type) {
    if (type == nullptr || type->parameters == nullptr || Heli_Type == QTASK_TYPE_UNDEFINED ||
        type->taskType != Heli_Type) {
        return nullptr;
    }
    return static_cast<const HeliPhysicsBlock*>(type->parameters);
}

const HeliPhysicsBlock* Heli_GetBlock(const Heli* heli) {
    return heli != nullptr ? Heli_GetPhysicsBlock(heli->vehicle.physics.type) : nullptr;
}

// Gives 0 for a task that is not a helicopter, which reads the same as a helicopter in the air.
int32_t Heli_GetGroundContacts(QTask* task) {
    const Heli* heli = Heli_FromTask(task);
    return heli != nullptr ? heli->groundContacts : 0;
}

/*
Heli_ApplyType: a type that is not a helicopter's is not taken (the
helicopter then has none and does not fly).
*/
void Heli_ApplyType(Heli* heli, PhysicsObjType* type) {
    Vehicle& v = heli->vehicle;
    // Thrust and controls are cleared even when the type is refused. A caller that wants a
    // starting thrust sets it afterwards.
    v.vRealThrust = v.vIdealThrust = 0.0f;
    Heli_ClearControls(v);
    if (Heli_GetPhysicsBlock(type) == nullptr) {
        v.physics.type = nullptr;
        return;
    }
    PhysicsObj_SetType(&v.physics, type);
}

// The entry to flight. A tick above 0 takes the targets from the channels and makes one step; a
// tick of 0 or less puts the helicopter back to its start and overwrites the channels with neutral
// values. A thrust channel of -1 means "no change", which is what Heli_KeysToChannels sends when
// no thrust key is used.
void Heli_ApplyChannels(Heli* heli, int32_t tick, float* channels) {
    Vehicle& v = heli->vehicle;
    if (channels[HELI_CHANNEL_THRUST] != -1.0f) v.vIdealThrust = channels[HELI_CHANNEL_THRUST];
    for (int i = 0; i < 3; i++) v.controlTargets[i] = channels[HELI_CHANNEL_ALPHA + i];
    if (tick > 0) {
        // The parts run before the step, so whatever they do in this tick precedes the integration
        // of the body.
        if (QTask* parts = Vehicle_GetPartContainer(&v)) Task_SendEvent(parts, QTASK_EVENT_RUN, nullptr);
        Heli_FlightStep(heli);
        return;
    }
    PhysicsObj& body = v.physics;
    Heli_MoveTo(heli, body.startPosition);
    channels[HELI_CHANNEL_THRUST] = -1.0f;
    channels[HELI_CHANNEL_PILOT] = -2.0f;
    for (int i = 0; i < 3; i++) channels[HELI_CHANNEL_ALPHA + i] = 0.0f;
    body.rigid.model.orientation = body.startOrientation;
    // Sets the type it already has, to set the body up anew. The start velocity is assigned
    // further down, after this call.
    if (body.type != nullptr) PhysicsObj_SetType(&body, body.type);
    v.vRealThrust = v.originalThrust;
    Heli_ClearControls(v);
    v.vIdealThrust = v.originalThrust;
    Heli_RecreateParts(heli);
    // The start speed is given in the helicopter's own frame and turned into the world by the
    // start orientation, unlike a GenericPhysicsObj, which takes it as it stands.
    body.body.velocity = Matrix_Transform(body.startOrientation, body.startSpeed);
    PhysicsMotion_SplitVelocity(&body.body);
    Heli_UpdateParts(heli);
}

// Moves by a fixed rate and stops at the target instead of swinging around it: 0.95 towards 1.0 at
// a rate of 0.1 gives 1.05, which is cut to 1.0. The rate is expected to be positive. Near a
// target of 0 the rest below 0.001 is dropped.
float Heli_ThrustStep(float current, float target, float rate) {
    if (current < target) {
        current += rate;
        if (current > target) current = target;
    } else if (current > target) {
        current -= rate;
        if (current < target) current = target;
    }
    if (current < HELI_THRUST_SNAP && target == 0.0f) current = 0.0f;
    return current;
}

/*
Heli_BankingTurn: a helicopter leaning to one side turns that way: the
orientation is turned about its own x axis by the lean of its up axis
towards its level right axis. With the x axis vertical there is no level
right axis and the turn is 0; the change counter grows all the same.
*/
void Heli_BankingTurn(Matrix33* orientation, float b5) {
    Matrix33& o = *orientation;
    // The x axis is the first column of the matrix; leaving out its z part makes it level. Its dot
    // product with the up axis in the third column is the sine of the lean.
    Vec3 h{o.m[0], o.m[3], 0.0f};
    float angle = 0.0f;
    if (h.x != 0.0f || h.y != 0.0f) {
        h = Vec3_Normalised(h);
        float s = Vec3_Dot(h, Vec3{o.m[2], o.m[5], o.m[8]});
        s *= o.m[8] > 0.0f ? -HELI_BANK_FACTOR : HELI_BANK_FACTOR;
        // For a lean of 30 degrees with the up axis pointing upwards, s is 0.5 * -0.7 = -0.35.
        // With b5 at 60 the angle is about -0.0061 radians, or -0.35 degrees per step. Upside
        // down, the sign is reversed.
        angle = s * b5 * HELI_BANK_RATE;
    }
    const float c = std::cos(angle), sn = std::sin(angle);
    for (int r = 0; r < 3; r++) {
        // The old y and z are kept in locals because both new values need both old ones. The x
        // column is left alone, as it is the axis of the turn.
        const float y = o.m[r * 3 + 1], z = o.m[r * 3 + 2];
        o.m[r * 3 + 1] = y * c + z * sn;
        o.m[r * 3 + 2] = z * c - y * sn;
    }
    o.counter = Math_NextCounter(o.counter, 0);
}

/*
Heli_FlightStep: one step of flight. Without a helicopter type it does
not fly (one warning).
*/
void Heli_FlightStep(Heli* heli) {
    Vehicle& v = heli->vehicle;
    if (!Vehicle_CanStep(&v)) return;
    const HeliPhysicsBlock* block = Heli_GetBlock(heli);
    // Past this point the body is known to have a type, because Heli_GetBlock gives null without
    // one; the mass below is read on that ground.
    if (block == nullptr) return;
    const float* b = block->vehicle.coefficients;
    PhysicsObj& body = v.physics;
    ModelObj& model = body.rigid.model;
    const float m = body.type->mass;

    const float rate = v.vRealThrust >= HELI_THRUST_RATE_LIMIT ? b[8] : b[9];
    v.vRealThrust = Heli_ThrustStep(v.vRealThrust, v.vIdealThrust, rate);
    for (int i = 0; i < 3; i++) {
        // Coefficients 2, 4 and 6 are the shares of the old control that are kept. With 0.9 and a
        // target of 1, the control goes 0, 0.1, 0.19, 0.271; a released stick fades out the same
        // way.
        const float k = b[2 + 2 * i];
        v.controls[i] = k * v.controls[i] + (1.0f - k) * v.controlTargets[i];
    }
    // Reads the contacts counted in an earlier step, since Heli_WheelContact runs further down. A
    // body at rest skips that call and keeps its last count.
    const bool airborne = heli->groundContacts == 0;
    // On the ground the controls have no effect until the speed passes HELI_STEER_SPEED, so a
    // parked helicopter does not turn on the spot.
    if ((v.controls[0] != 0.0f || v.controls[1] != 0.0f || v.controls[2] != 0.0f) &&
        (airborne || body.body.speed > HELI_STEER_SPEED)) {
        // Turning is made from forces set off from the centre: y force at a z lever pitches about
        // x, x force at a z lever rolls about y, and x force at a y lever yaws about z. The mass
        // factor makes the response independent of weight. Yaw also grows with the real thrust, so
        // with the thrust at 0 there is none.
        const Vec3 pitch{0.0f, -HELI_PITCH_TORQUE * v.controls[0] * b[1] * m, 0.0f};
        const Vec3 pitchAt{0.0f, 0.0f, HELI_PITCH_LEVER};
        const Vec3 roll{v.controls[1] * b[3] * m, 0.0f, 0.0f};
        const Vec3 rollAt{0.0f, 0.0f, HELI_ROLL_LEVER};
        const Vec3 yaw{v.controls[2] * b[5] * v.vRealThrust * m * HELI_YAW_TORQUE, 0.0f, 0.0f};
        const Vec3 yawAt{0.0f, HELI_YAW_LEVER, 0.0f};
        PhysicsBody_AddForce(&body.body, &pitch, &pitchAt);
        PhysicsBody_AddForce(&body.body, &roll, &rollAt);
        PhysicsBody_AddForce(&body.body, &yaw, &yawAt);
    }
    // Turns the orientation directly, without a force, and shares coefficient 5 with the yaw.
    if (airborne && body.body.speed > HELI_STEER_SPEED) Heli_BankingTurn(&model.orientation, b[5]);
    if (!PhysicsObj_IsAtRest(&body)) {
        Heli_WheelContact(heli, model.world);
        // The count comes from the type's data, so it is limited to the size of the local array.
        const int n = block->vehicle.surfaceCount < VEHICLE_MAX_SURFACES ? block->vehicle.surfaceCount
                                                                           : VEHICLE_MAX_SURFACES;
        if (n > 0) {
            PhysicsSurface records[VEHICLE_MAX_SURFACES];
            for (int i = 0; i < n; i++) {
                const VehicleSurface& s = block->vehicle.surfaces[i];
                records[i] = PhysicsSurface{s.coefficient, s.direction, s.point};
            }
            // The air is taken as still, so the wind on the body is its own velocity reversed.
            const Vec3 wind{-body.body.velocity.x, -body.body.velocity.y, -body.body.velocity.z};
            PhysicsBody_AddSurfaceForces(&body.body, &wind, &model.orientation, records, n, HELI_AIR_COEFFICIENT);
        }
        if (model.world != nullptr) {
            CollisionQuery query{0, Heli_Task(heli)};
            // Linear damping is 1, that is none; the slowing comes from the surface forces and the
            // touching wheels. Without a world the body is integrated with the same values but
            // meets nothing.
            PhysicsObj_Step(&body, HELI_GRAVITY, 1.0f, HELI_ANGULAR_DAMPING, model.world, QTASK_EVENT_COLLISIONEVAL,
                            &query);
        } else {
            PhysicsObj_Integrate(&body, HELI_GRAVITY, 1.0f, HELI_ANGULAR_DAMPING);
        }
    }
    // Comes after the integration so that the parts get the final pose of the step, and also runs
    // for a body at rest.
    Heli_UpdateParts(heli);
    Heli_SoundChannels(heli);
}

/*
Heli_RunDetector: while "Can fire" holds, the detector looks down from the
helicopter; when it falls to 0 the detector is emptied and set up again.
*/
void Heli_RunDetector(Heli* heli) {
    if (!LevelExpression_IsValid(&heli->canFire)) return;
    const uint8_t was = heli->canFireState;
    // The earlier state is saved first because the reset below depends on the change from nonzero
    // to 0; it therefore happens once, not on each run while the value stays 0. The value is cut
    // to a whole number, so 0.5 counts as 0.
    heli->canFireState = uint8_t(int32_t(LevelExpression_Evaluate(&heli->canFire, Heli_Task(heli))));
    if (heli->canFireState != 0) {
        ModelObj& m = Heli_Model(heli);
        heli->detectorView.eye = m.base.obj.position;
        // The result goes into the view's own matrix, a quarter turn about x from the helicopter's
        // orientation. The view therefore tilts with the helicopter.
        Matrix_RotateX(m.orientation, &heli->detectorView.orientation, HELI_LOOK_DOWN);
        heli->detectorView.secondaryEnabled = 0;
        AIDetection_Update(&heli->detector, &heli->detectorView, Heli_Task(heli), HELI_TEAM);
    } else if (was != 0) {
        AIDetection_ClearDetector(&heli->detector);
        Heli_InitDetector(heli);
        heli->detectorResets++;
    }
}

/*
Heli_KeysToChannels: the arrows pitch and roll, Z and X yaw, the digit row
sets the thrust from 0.84 to 1.20, N and M nudge it; a held Ctrl leaves
the stick and the thrust alone. With A held the digits pick a pilot
animation.
*/
void Heli_KeysToChannels(const Heli* heli, const uint8_t* keys, const uint8_t* previous, float* channels) {
    // The top bit of a key's byte marks it as down. "pressed" also needs the key to have been up
    // in the previous state, so it is true for one reading per stroke.
    auto held = [&](int k) { return (keys[k] & 0x80) != 0; };
    auto pressed = [&](int k) { return held(k) && (previous[k] & 0x80) == 0; };
    auto one = [&](int k) { return held(k) ? 1.0f : 0.0f; };
    const bool ctrl = held(HELI_KEY_LCONTROL) || held(HELI_KEY_RCONTROL);
    channels[HELI_CHANNEL_ALPHA] = 0.0f;
    channels[HELI_CHANNEL_BETA] = 0.0f;
    if (!ctrl) {
        // Opposite keys held together cancel to 0.
        channels[HELI_CHANNEL_BETA] = one(HELI_KEY_RIGHT) - one(HELI_KEY_LEFT);
        channels[HELI_CHANNEL_ALPHA] = one(HELI_KEY_DOWN) - one(HELI_KEY_UP);
    }
    // Stands outside the Ctrl test, so Z and X still yaw while Ctrl is held.
    channels[HELI_CHANNEL_GAMMA] = one(HELI_KEY_X) - one(HELI_KEY_Z);
    float thrust = -1.0f;
    if (!ctrl) {
        if (held(HELI_KEY_GRAVE)) thrust = 0.0f;
        for (int i = 0; i < 10; i++) {
            // Later keys win: a digit overrides the grave key's 0, and with several digits held
            // the last in the row counts.
            if (held(HELI_KEY_1 + i)) thrust = HELI_DIGIT_THRUST[i];
        }
        const float target = heli->vehicle.vIdealThrust;
        // Steps from the ideal thrust, not the real one, so quick strokes add up while the engine
        // is still catching up: 0.84 becomes 0.83. One stroke gives one step, and a stroke of N or
        // M overrides a held digit.
        if (pressed(HELI_KEY_N)) thrust = std::fmax(target - 0.01f, HELI_NUDGE_LOW);
        if (pressed(HELI_KEY_M)) thrust = std::fmin(target + 0.01f, HELI_NUDGE_HIGH);
    }
    channels[HELI_CHANNEL_THRUST] = thrust;
    // -2 stands for no choice; the grave key gives -1, the digits 1 to 9 their own number and the
    // key 0 gives 0. Holding A does not switch off the thrust digits above; holding Ctrl as well
    // does.
    float pilot = -2.0f;
    if (held(HELI_KEY_A)) {
        if (pressed(HELI_KEY_GRAVE)) pilot = -1.0f;
        for (int i = 0; i < 9; i++) {
            if (pressed(HELI_KEY_1 + i)) pilot = float(i + 1);
        }
        if (pressed(HELI_KEY_1 + 9)) pilot = 0.0f;
    }
    channels[HELI_CHANNEL_PILOT] = pilot;
}
