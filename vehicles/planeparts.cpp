// The plane's parts: rudders, the canopy and the afterburner (see planeparts.h).
#include "vehicles/planeparts.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "environment/hazinglayers.h"
#include "render/light.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "script/script_symbols.h"
#include "vehicles/plane.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicleparts.h"
#include "world/cubeworld.h"
#include "world/magicobjconfig.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/tagitem.h"

// Registers three task types for parts hung on an aircraft and drives them from the state of the
// carrier in `owner`. Run handlers advance the slow values, canopy angle and flame intensity,
// while update handlers turn a part by an angle and place it on its carrier. A rudder keeps no
// angle of its own and works it out anew from the carrier's controls at each update. Afterburners
// share one random stream and one record of the last draw, and their enter handler queues the
// flame for drawing. A type must be registered before parts of it are created, and its delete
// function gives back what registration took.
uint16_t Rudder_Type = QTASK_TYPE_UNDEFINED;
uint16_t CockpitShield_Type = QTASK_TYPE_UNDEFINED;
uint16_t Afterburner_Type = QTASK_TYPE_UNDEFINED;
ParamList* Rudder_ParamList;
// -1 means no render method is held; deletion frees only ids from 0 upwards and then puts -1 back.
int32_t Afterburner_RenderMethod = -1;

namespace {

constexpr float PLANEPARTS_DEG_TO_RAD = 0.017453292f;
constexpr float AFTERBURNER_START = 0.81f;
constexpr float AFTERBURNER_GAIN = 2.2727273f;
constexpr const char* AFTERBURNER_METHOD_NAME = "AfterburnerPrimitive";

const char* const RUDDER_MAX_ANGLE = "RUDDER - Max angle";
const char* const RUDDER_TYPE = "RUDDER - Rudder type";
const char* const COCKPITSHIELD_MAX_ANGLE = "COCKPITSHIELD - Max angle";
// The position in this array becomes the value of the script constant, so the order has to match
// RUDDER_AILERON (0) to RUDDER_GAMMA (3).
const char* const RUDDER_CONSTANTS[4] = {"RUDDER_AILERON", "RUDDER_TAILERON_LEFT", "RUDDER_TAILERON_RIGHT",
                                         "RUDDER_GAMMA"};

ParamEnumeration rudderTypeChoices;
// Keeps the choices from being filled twice when Rudder_Register runs again without a deletion in
// between.
bool rudderTypeChoicesReady;
// One stream serves all afterburners: each run step and each placed flame draws from it, so the
// order in which burners are handled decides which number each one gets.
RandomState afterburnerRandom;
AfterburnerDrawRecord afterburnerLast;
bool afterburnerDrawn;

// An event number outside the handler table is skipped without a report, and the type then has no
// handler of its own for that event.
void PlaneParts_SetHandler(uint16_t type, uint16_t event, QTaskHandler handler) {
    if (event < QTASK_MAX_EVENTS) TaskType_SetHandler(type, event, handler);
}

// `i` counts from 0, so a call with three arguments answers index 2 from the script and index 3
// with the fallback. This lets definitions leave out trailing values.
float PlaneParts_ArgReal(const MagicObjParseRecord* record, int i, float fallback) {
    return i < Script_GetArgCount(record->args) ? float(Script_GetRealArg(i, record->args)) : fallback;
}
int32_t PlaneParts_ArgInt(const MagicObjParseRecord* record, int i, int32_t fallback) {
    return i < Script_GetArgCount(record->args) ? Script_GetIntArg(i, record->args) : fallback;
}

// The carrier's control values (all 0 on a carrier that is no vehicle) and
// the cap of its physics block's second number (no cap without a block).
void PlaneParts_Controls(const MagicObj* part, float* pitch, float* roll, float* yaw, float* limit) {
    *pitch = *roll = *yaw = 0.0f;
    *limit = INFINITY;
    // The outputs are filled before this test, so a part without a vehicle gets controls of 0 and
    // an infinite cap, which leaves any finite angle as it is under fmin.
    if (part->owner == nullptr || !Vehicle_IsVehicle(part->owner)) return;
    const Vehicle* v = reinterpret_cast<const Vehicle*>(part->owner);
    *pitch = v->controls[0];
    *roll = v->controls[1];
    *yaw = v->controls[2];
    // Both the type and its parameter block may be absent; the cap then stays infinite.
    const PhysicsObjType* type = v->physics.type;
    if (type != nullptr && type->parameters != nullptr) {
        *limit = static_cast<const VehiclePhysicsBlock*>(type->parameters)->coefficients[1];
    }
}

// Places a part turned about one of its own axes (0 x, 1 y) by `angle`.
void PlaneParts_PlaceTurned(MagicObj* part, const void* data, int axis, float angle) {
    Vec3d position{};
    Matrix33 orientation{};
    // Without a carrier pose nothing is placed or passed on, so the part keeps the pose it had.
    if (!VehiclePart_CarrierPose(part, data, &position, &orientation)) return;
    Matrix33 joint{};
    // Any axis other than 0 turns about y; the callers here pass 0 for rudder and canopy and 1 for
    // the flame.
    if (axis == 0) {
        Matrix_SetRotationX(&joint, angle);
    } else {
        Matrix_SetRotationY(&joint, angle);
    }
    // The joint turn is combined with the part's mounting first, and the result is placed relative
    // to the carrier's pose at the part's own relative position.
    VehiclePart_Place(part, position, orientation, part->rigid.model.relativePosition,
                      VehiclePart_Mounted(part, joint));
    // Comes after the placing, so that whatever receives the update finds the part's new pose.
    MagicObj_PassOnUpdate(&part->rigid.model);
}

// --- Rudder -----------------------------------------------------------------------
void Rudder_OnCreate(QTask* task, void* data) {
    // Works on the init record before the base handler receives that same record.
    VehiclePart_MarkMissingModel(static_cast<const MagicObjInit*>(data));
    TaskType_CallBaseHandler(Rudder_Type, QTASK_EVENT_CREATE, task, data);
}

void Rudder_OnRun(QTask* task, void*) { Task_RunChildren(task); }

// The angle is not eased: it follows the carrier's control values directly, so any smoothing has
// to be in those values already.
void Rudder_OnUpdate(QTask* task, void* data) {
    Rudder* rudder = reinterpret_cast<Rudder*>(task);
    float pitch, roll, yaw, limit;
    PlaneParts_Controls(&rudder->magic, &pitch, &roll, &yaw, &limit);
    const RudderParameters* block = static_cast<const RudderParameters*>(rudder->magic.parameters);
    PlaneParts_PlaceTurned(&rudder->magic, data, 0, Rudder_Angle(block, pitch, roll, yaw, limit));
}

void Rudder_OnSize(QTask*, void* data) { *static_cast<int32_t*>(data) = int32_t(sizeof(RudderParameters)); }

// The script gives the rudder type first and the largest angle second, counted from `first`.
// Missing values become an aileron with 10 degrees.
void Rudder_OnParse(QTask*, void* data) {
    const MagicObjParseRecord* record = static_cast<const MagicObjParseRecord*>(data);
    RudderParameters* block = static_cast<RudderParameters*>(record->block);
    block->rudderType = PlaneParts_ArgInt(record, record->first, RUDDER_AILERON);
    block->maxAngle = PlaneParts_ArgReal(record, record->first + 1, 10.0f);
}

// Builds the same block from tag items instead of script arguments. The defaults repeat those of
// Rudder_OnParse and should be changed together with them.
void Rudder_OnTagItems(QTask*, void* data) {
    MagicObjConfig* config = static_cast<MagicObjTagItemsMessage*>(data)->config;
    QTask* holder = &config->task;
    auto* block = static_cast<RudderParameters*>(Mem_Alloc(4, sizeof(RudderParameters)));
    block->maxAngle = TagItem_GetReal32(RUDDER_MAX_ANGLE, holder, 1, 10.0f);
    block->rudderType = TagItem_GetInt32(RUDDER_TYPE, holder, 1, RUDDER_AILERON);
    // The new block is handed to the config and is not freed here.
    MagicObjConfig_ReplaceBlock(config, block);
}

// --- CockpitShield ----------------------------------------------------------------
void CockpitShield_OnCreate(QTask* task, void* data) {
    VehiclePart_MarkMissingModel(static_cast<const MagicObjInit*>(data));
    // The base handler runs before the angle is worked out, because CockpitShield_Target reads the
    // owner and the parameter block of the finished object.
    TaskType_CallBaseHandler(CockpitShield_Type, QTASK_EVENT_CREATE, task, data);
    CockpitShield* shield = reinterpret_cast<CockpitShield*>(task);
    // Starts at the target itself, so a canopy created on a plane that is already open appears
    // open instead of easing up from 0.
    shield->angle = CockpitShield_Target(shield);
    // No update message exists at creation, hence the null data.
    PlaneParts_PlaceTurned(&shield->magic, nullptr, 0, shield->angle);
}

// Changes only the stored angle; the model turns at the next update, when CockpitShield_OnUpdate
// places it.
void CockpitShield_OnRun(QTask* task, void*) { CockpitShield_Step(reinterpret_cast<CockpitShield*>(task)); }

void CockpitShield_OnUpdate(QTask* task, void* data) {
    CockpitShield* shield = reinterpret_cast<CockpitShield*>(task);
    PlaneParts_PlaceTurned(&shield->magic, data, 0, shield->angle);
}

void CockpitShield_OnSize(QTask*, void* data) {
    *static_cast<int32_t*>(data) = int32_t(sizeof(CockpitShieldParameters));
}

void CockpitShield_OnParse(QTask*, void* data) {
    const MagicObjParseRecord* record = static_cast<const MagicObjParseRecord*>(data);
    static_cast<CockpitShieldParameters*>(record->block)->maxAngle = PlaneParts_ArgReal(record, record->first, 60.0f);
}

// Shares its default of 60 degrees with CockpitShield_OnParse.
void CockpitShield_OnTagItems(QTask*, void* data) {
    MagicObjConfig* config = static_cast<MagicObjTagItemsMessage*>(data)->config;
    auto* block = static_cast<CockpitShieldParameters*>(Mem_Alloc(4, sizeof(CockpitShieldParameters)));
    block->maxAngle = TagItem_GetReal32(COCKPITSHIELD_MAX_ANGLE, &config->task, 1, 60.0f);
    MagicObjConfig_ReplaceBlock(config, block);
}

// --- Afterburner ------------------------------------------------------------------
float Afterburner_CarrierThrust(const Afterburner* burner) {
    const QTask* owner = burner->magic.owner;
    if (owner == nullptr || !Vehicle_IsVehicle(owner)) return 0.0f;
    return reinterpret_cast<const Vehicle*>(owner)->vRealThrust;
}

void Afterburner_OnCreate(QTask* task, void* data) {
    VehiclePart_MarkMissingModel(static_cast<const MagicObjInit*>(data));
    TaskType_CallBaseHandler(Afterburner_Type, QTASK_EVENT_CREATE, task, data);
    reinterpret_cast<Afterburner*>(task)->intensity = 0.0f;
    // Reseeding touches the shared stream, so creating one burner also changes the numbers that
    // burners already present get next.
    Random_Seed(&afterburnerRandom);
}

void Afterburner_OnRun(QTask* task, void*) {
    Afterburner* burner = reinterpret_cast<Afterburner*>(task);
    // The intensity and length are renewed before the children run.
    Afterburner_Step(burner, Afterburner_CarrierThrust(burner));
    Task_RunChildren(task);
}

void Afterburner_OnUpdate(QTask* task, void* data) {
    Afterburner* burner = reinterpret_cast<Afterburner*>(task);
    // Spins the flame by a random angle in radians at each update. The turn is about y, the axis
    // Afterburner_Step stretches, so the flame's direction stays put while its sides flicker.
    PlaneParts_PlaceTurned(&burner->magic, data, 1, float(Random_Fraction(&afterburnerRandom)));
}

// The flame's look is the render mode's: no mode draws one yet.
int Afterburner_DrawNothing(void*) { return 0; }

}  // namespace

// --- Steps ----------------------------------------------------------------------------

/*
Rudder_Angle: ailerons and the rudder proper turn against pitch and yaw;
the two tailerons turn together with the roll and apart with the pitch,
capped from above. A rudder type outside the four does not turn.
*/
float Rudder_Angle(const RudderParameters* block, float pitch, float roll, float yaw, float limit) {
    // A part without a parameter block stays unturned.
    if (block == nullptr) return 0.0f;
    const float b = block->maxAngle * PLANEPARTS_DEG_TO_RAD;
    switch (block->rudderType) {
        // With a largest angle of 10 degrees, roll 1 and pitch 0.5, b is about 0.175: the left
        // taileron turns 0.087 and the right one 0.262. A limit of 0.2 would cut the right one to
        // 0.2. Negative angles are not limited.
        case RUDDER_TAILERON_LEFT: return std::fmin(b * roll - b * pitch, limit);
        case RUDDER_TAILERON_RIGHT: return std::fmin(b * roll + b * pitch, limit);
        case RUDDER_AILERON: return -(b * pitch);
        case RUDDER_GAMMA: return -(b * yaw);
        default: return 0.0f;
    }
}

// The canopy opens to its largest angle while its plane's canopy is open; on any other carrier it stays shut.
float CockpitShield_Target(const CockpitShield* shield) {
    const CockpitShieldParameters* block = static_cast<const CockpitShieldParameters*>(shield->magic.parameters);
    const Plane* plane = Plane_FromTask(shield->magic.owner);
    // A missing block, a carrier that is no plane and a closed canopy all lead to the shut angle
    // of 0.
    if (block == nullptr || plane == nullptr || !plane->canopyOpen) return 0.0f;
    return block->maxAngle * PLANEPARTS_DEG_TO_RAD;
}

void CockpitShield_Step(CockpitShield* shield) {
    const float target = CockpitShield_Target(shield);
    // Each step covers about 2 percent of the remaining way, so about half the gap is left after
    // 34 steps. Opening to 60 degrees (1.047 radians) from 0 moves about 0.021 in the first step,
    // and later steps get smaller.
    if (shield->angle != target) shield->angle = target * COCKPITSHIELD_FOLLOW + shield->angle * 0.98f;
}

// A thrust of 0.81 or less gives no flame; a thrust of 1 gives 0.19 * 2.2727273, about 0.43. The
// result has no upper bound here.
float Afterburner_Goal(float thrust) {
    return thrust > AFTERBURNER_START ? (thrust - AFTERBURNER_START) * AFTERBURNER_GAIN : 0.0f;
}

/*
Afterburner_Step: the flame eases towards its goal and stretches along its
own y axis with it, flickering by up to a fifth.
*/
void Afterburner_Step(Afterburner* burner, float thrust) {
    const float goal = Afterburner_Goal(thrust);
    // Eases at the canopy's rate, so changing COCKPITSHIELD_FOLLOW alters both parts; the 0.98
    // beside it is its complement and has to change with it.
    if (burner->intensity != goal) burner->intensity = goal * COCKPITSHIELD_FOLLOW + burner->intensity * 0.98f;
    // The length grows only once the intensity passes 1 / 1.4, about 0.71; below that the flame
    // keeps length 1. Intensity 1 gives 1.4 before the flicker is added.
    const float stretch = std::fmax(1.0f, burner->intensity * 1.4f);
    burner->magic.rigid.model.scale.y = stretch + float(Random_Fraction(&afterburnerRandom)) * 0.2f;
}

RandomState* Afterburner_Random() { return &afterburnerRandom; }

const AfterburnerDrawRecord* Afterburner_LastRecord() { return afterburnerDrawn ? &afterburnerLast : nullptr; }

/*
Afterburner_Enter: the flame's record goes to the current viewport's draw
queue of its depth along the view axis (at least 1, at most the last
queue), with the light and haze lists of this moment; then what it carries
is entered.
*/
void Afterburner_Enter(QTask* task, void* data) {
    Afterburner* burner = reinterpret_cast<Afterburner*>(task);
    ModelObj& m = burner->magic.rigid.model;
    const float c = burner->intensity * 255.0f;
    AfterburnerDrawRecord record{};
    record.header.next = nullptr;
    record.header.method = Afterburner_RenderMethod;
    record.object = task;
    // All three channels are equal, so the flame's strength is a grey level: intensity 0.5 gives
    // 127.5.
    record.colour[0] = record.colour[1] = record.colour[2] = c;
    record.lights = Light_TakeEntries(&record.lightCount);
    record.hazeLayers = Hazinglayers_TakeGathered(Hazinglayers_GetInUse(), &record.hazeCount);
    float depth = 0.0f;
    if (const TransContext* camera = TransContext_GetActive()) {
        const Vec3d& p = m.base.obj.position;
        const Vec3d& e = camera->position;
        // The offset from camera to flame is projected on the third row of the camera's rotation.
        // Positions are subtracted before narrowing to float, which keeps precision far from the
        // origin.
        depth = float((p.x - e.x) * camera->rotation[6] + (p.y - e.y) * camera->rotation[7] +
                      (p.z - e.z) * camera->rotation[8]);
    }
    // A flame level with or behind the camera has no usable logarithm and takes queue 1.
    int32_t queue = depth > 0.0f ? Math_Log2Eighths(depth) : 1;
    if (queue < 1) queue = 1;
    Viewport* viewport = Viewport_GetCurrent();
    // More than one queue is required, so that the last index, queueCount - 1, is at least 1 and
    // the clamp cannot lead to queue 0.
    if (viewport != nullptr && viewport->queues != nullptr && viewport->queueCount > 1) {
        if (queue > viewport->queueCount - 1) queue = viewport->queueCount - 1;
        record.queue = queue;
        // The queue needs a record that outlives this call, so the local one is copied to scratch
        // memory. If none is available the flame is not queued.
        if (auto* queued = static_cast<AfterburnerDrawRecord*>(RenderScratch_Alloc(sizeof(AfterburnerDrawRecord)))) {
            *queued = record;
            Viewport_PushRecord(queue, &queued->header);
        }
    } else {
        record.queue = queue;
    }
    // Kept even when nothing was queued. It is a copy of the local record, so linking the queued
    // one leaves its `next` null.
    afterburnerLast = record;
    afterburnerDrawn = true;
    MagicObjEnterMessage enter{data, &m.base.obj.position, &m.orientation, 1};
    // Objects in the model's own container are entered before the task's children, all with the
    // same message and the flame's current pose.
    if (m.magicContainer != nullptr) Task_SendEventToChildren(m.magicContainer, MagicObjEnter_Event, &enter);
    Task_SendEventToChildren(task, MagicObjEnter_Event, &enter);
}

// --- Registration ---------------------------------------------------------------------

void Rudder_Register() {
    // The type id has to exist before handlers can be set on it.
    Rudder_Type = VehiclePart_CreateType("Rudder", int32_t(sizeof(Rudder)), "TASKTYPE_RUDDER", Rudder_OnSize,
                                         Rudder_OnParse, Rudder_OnTagItems);
    TaskType_SetHandler(Rudder_Type, QTASK_EVENT_CREATE, Rudder_OnCreate);
    TaskType_SetHandler(Rudder_Type, QTASK_EVENT_RUN, Rudder_OnRun);
    PlaneParts_SetHandler(Rudder_Type, UpdateMagicObj_Event, Rudder_OnUpdate);
    for (int32_t i = 0; i < 4; i++) Script_RegisterIntConstant(RUDDER_CONSTANTS[i], i);
    if (!rudderTypeChoicesReady) {
        Enumeration_Init(&rudderTypeChoices, EnumParam_AllScriptConstants);
        for (const char* name : RUDDER_CONSTANTS) Enumeration_AddPattern(&rudderTypeChoices, name);
        rudderTypeChoicesReady = true;
    }
    // The rudder type with its four choices, as the editor offers it.
    Rudder_ParamList = ParamList_Create(1);
    // The list entry refers to the choices by pointer, so they must stay alive as long as the list
    // does.
    ParamList_Add(Rudder_ParamList, RUDDER_TYPE, EnumParam_GetInt32Type(), int(offsetof(RudderParameters, rudderType)),
                  7, &rudderTypeChoices);
}

void CockpitShield_Register() {
    CockpitShield_Type = VehiclePart_CreateType("CockpitShield", int32_t(sizeof(CockpitShield)),
                                                "TASKTYPE_COCKPITSHIELD", CockpitShield_OnSize, CockpitShield_OnParse,
                                                CockpitShield_OnTagItems);
    TaskType_SetHandler(CockpitShield_Type, QTASK_EVENT_CREATE, CockpitShield_OnCreate);
    TaskType_SetHandler(CockpitShield_Type, QTASK_EVENT_RUN, CockpitShield_OnRun);
    PlaneParts_SetHandler(CockpitShield_Type, UpdateMagicObj_Event, CockpitShield_OnUpdate);
}

void Afterburner_Register() {
    Afterburner_Type = VehiclePart_CreateType("Afterburner", int32_t(sizeof(Afterburner)), "TASKTYPE_AFTERBURNER",
                                              nullptr, nullptr, nullptr);
    TaskType_SetHandler(Afterburner_Type, QTASK_EVENT_CREATE, Afterburner_OnCreate);
    TaskType_SetHandler(Afterburner_Type, QTASK_EVENT_RUN, Afterburner_OnRun);
    TaskType_SetHandler(Afterburner_Type, QTASK_EVENT_ENTER, Afterburner_Enter);
    PlaneParts_SetHandler(Afterburner_Type, UpdateMagicObj_Event, Afterburner_OnUpdate);
    // Sets no handler for this event; the flame is drawn through QTASK_EVENT_ENTER, whose handler
    // sends MagicObjEnter_Event to the children.
    PlaneParts_SetHandler(Afterburner_Type, MagicObjEnter_Event, nullptr);
    Afterburner_RenderMethod = RenderMode_CreateMethod(AFTERBURNER_METHOD_NAME);
    // Gives the new method a function in the render modes, since records carrying its id go into
    // the draw queues.
    RenderMode_SetMethodAll(Afterburner_RenderMethod, Afterburner_DrawNothing);
    Random_Seed(&afterburnerRandom);
    // Makes Afterburner_LastRecord answer null until a flame is entered again.
    afterburnerDrawn = false;
}

void Rudder_DeleteTypeAndParamList() {
    // The list goes before the choices it points to.
    ParamList_Free(Rudder_ParamList);
    Rudder_ParamList = nullptr;
    if (rudderTypeChoicesReady) {
        Enumeration_Free(&rudderTypeChoices);
        rudderTypeChoicesReady = false;
    }
    // The constants are removed only if the type was registered. The test has to precede
    // VehiclePart_DeleteType, which gets the id by address.
    if (Rudder_Type != QTASK_TYPE_UNDEFINED) {
        for (const char* name : RUDDER_CONSTANTS) Script_RemoveSymbol(name);
    }
    VehiclePart_DeleteType(&Rudder_Type, "TASKTYPE_RUDDER");
}

void CockpitShield_DeleteType() { VehiclePart_DeleteType(&CockpitShield_Type, "TASKTYPE_COCKPITSHIELD"); }

void Afterburner_DeleteTypeAndRenderMethod() {
    VehiclePart_DeleteType(&Afterburner_Type, "TASKTYPE_AFTERBURNER");
    if (Afterburner_RenderMethod >= 0) {
        // The function is taken out of the modes while the id is still held; only then is the id
        // freed.
        RenderMode_SetMethodAll(Afterburner_RenderMethod, nullptr);
        RenderMode_FreeMethod(Afterburner_RenderMethod);
    }
    Afterburner_RenderMethod = -1;
    afterburnerDrawn = false;
}
