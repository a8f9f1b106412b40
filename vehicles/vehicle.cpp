// The Vehicle base type: part container, control state, vehicle block,
// keyframe record, live-vehicle list and the "CRITERIA_VEHICLE" criterion.
#include "vehicles/vehicle.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/pc_error.h"
#include "core/qtask.h"
#include "objects/areaactivate.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "world/animtask.h"
#include "world/magicobjcontainer.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/physicsobjtype.h"
#include "world/rigidobj.h"
#include "world/tagitem.h"

namespace {

// These four hold what Vehicle_Register obtains and Vehicle_Unregister gives back. Their starting
// values mean "not registered": Vehicle_IsVehicle tests the type against QTASK_TYPE_UNDEFINED, and
// Vehicle_Unregister tests the bit against 0.
uint16_t vehicle_type = QTASK_TYPE_UNDEFINED;
uint16_t vehicle_hitZoneDestroyedEvent = QTASK_EVENT_UNDEFINED;
uint16_t vehicle_traceHitZoneEvent = QTASK_EVENT_UNDEFINED;
uint32_t vehicle_criteriaBit = 0;

constexpr const char* VEHICLE_CRITERIA_NAME = "CRITERIA_VEHICLE";
// Arguments of DefinePhysicsObjType: the model name and the contact count.
constexpr int VEHICLE_DEFINITION_MODEL_ARG = 8;
// Both argument indices count from 0, so a call must carry at least ten arguments before the
// contact count can be read.
constexpr int VEHICLE_DEFINITION_CONTACTS_ARG = 9;
constexpr float VEHICLE_UNITS_PER_METRE = 4096.0f;
// Pi / 360 converts degrees to radians and halves the angle in one multiplication: 90 degrees
// becomes about 0.785, which is 45 degrees in radians.
constexpr double VEHICLE_HALF_DEGREE = 3.14159265358979323846 / 360.0;

// The cast holds only while the QTask is the very first thing inside Vehicle, at the start of its
// nested physics member. Nothing may be placed in front of it.
Vehicle* AsVehicle(QTask* task) { return reinterpret_cast<Vehicle*>(task); }

// These three end the program with a message when a derived type is created, run or deleted
// without having installed its own handler.
void Vehicle_CreateHandler(QTask*, void*) { PC_Fatal("Vehicle create handler must be overloaded"); }
void Vehicle_RunHandler(QTask*, void*) { PC_Fatal("Vehicle run handler must be overloaded"); }
void Vehicle_DeleteHandler(QTask*, void*) { PC_Fatal("Vehicle delete handler must be overloaded"); }

/*
Vehicle_GetCameraTarget: position, velocity (in the record's three words),
orientation, and the largest scale factor times the model's bounding radius
(1 without a model). No description text.
*/
void Vehicle_GetCameraTarget(QTask* task, void* data) {
    Vehicle* vehicle = AsVehicle(task);
    CameraTargetRecord* record = static_cast<CameraTargetRecord*>(data);
    if (record == nullptr) return;
    const ModelObj& model = vehicle->physics.rigid.model;
    record->position = model.base.obj.position;
    static_assert(sizeof(record->words) == sizeof(Vec3), "the velocity fills the three words");
    // The words are not declared as a Vec3, so the velocity is copied bytewise. The assertion
    // above stops the build if the two sizes ever differ.
    std::memcpy(record->words, &vehicle->physics.body.velocity, sizeof(Vec3));
    record->orientation = model.orientation;
    const float scale = std::fmax(model.scale.x, std::fmax(model.scale.y, model.scale.z));
    record->radius = scale * (model.model != nullptr ? VirModel_GetRadius(model.model) : 1.0f);
    record->name = nullptr;
}

// Answers yes to whoever asks except the vehicle itself, so a vehicle never collides with its own
// body.
void Vehicle_CollisionEval(QTask* task, void* data) {
    CollisionQuery* query = static_cast<CollisionQuery*>(data);
    if (query != nullptr) query->collides = query->asking != task ? 1 : 0;
}

// Adds to the running total instead of setting it, so other contributions to the same keyframe
// survive. The amount must equal what Vehicle_SaveKeyframeHandler advances the destination by.
void Vehicle_SaveKeyframeSize(QTask*, void* data) {
    if (AnimKeyframeSize* size = static_cast<AnimKeyframeSize*>(data)) size->size += int32_t(sizeof(VehicleKeyframe));
}

}  // namespace

// --- Registration -----------------------------------------------------------------

/*
Vehicle_Register: the abstract type under PhysicsObj, its two named events
and the criterion. Filing in and taking out of the world is the rigid
object's: the vehicle first and then its parts, the parts before the
vehicle when it leaves, once each.
*/
void Vehicle_Register() {
    // The parent's id is read here, so PhysicsObj has to be registered before Vehicle.
    vehicle_type = TaskType_Create(0, int32_t(sizeof(Vehicle)), "Vehicle", PhysicsObj_GetTypeID());
    TaskType_SetHandler(vehicle_type, QTASK_EVENT_CREATE, Vehicle_CreateHandler);
    TaskType_SetHandlerNoArg(vehicle_type, QTASK_EVENT_RUN, Vehicle_RunHandler);
    TaskType_SetHandlerNoArg(vehicle_type, QTASK_EVENT_DELETE, Vehicle_DeleteHandler);
    TaskType_SetHandler(vehicle_type, QTASK_EVENT_GETCAMERATARGET, Vehicle_GetCameraTarget);
    TaskType_SetHandler(vehicle_type, QTASK_EVENT_COLLISIONEVAL, Vehicle_CollisionEval);
    // A vehicle moves by itself and never follows a parent object.
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) TaskType_SetHandlerNoArg(vehicle_type, UpdateAttachment_Event, nullptr);
    // An event id below QTASK_MAX_EVENTS is one that has been created; handlers are filed only for
    // such ids.
    if (AnimTask_GetSaveKeyframeEvent() < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(vehicle_type, AnimTask_GetSaveKeyframeEvent(), Vehicle_SaveKeyframeHandler);
        TaskType_SetHandler(vehicle_type, AnimTask_GetKeyframeSizeEvent(), Vehicle_SaveKeyframeSize);
    }
    if (ParsePhysicsObjType_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(vehicle_type, ParsePhysicsObjType_Event, Vehicle_ParsePhysicsObjTypeHandler);
        TaskType_SetHandler(vehicle_type, GetPhysicsObjTypeSize_Event, Vehicle_GetPhysicsObjTypeSizeHandler);
    }
    // Both events are created on the base QTask type, not on Vehicle.
    vehicle_hitZoneDestroyedEvent = TaskEvent_Create(QTask_GetTypeID(), "HitZoneDestroyed");
    vehicle_traceHitZoneEvent = TaskEvent_Create(QTask_GetTypeID(), "TraceHitZone");
    vehicle_criteriaBit = AreaActivate_RegisterCriteria(VEHICLE_CRITERIA_NAME, Vehicle_CriteriaTest);
}

void Vehicle_Unregister() {
    // Taken down in the reverse order of Vehicle_Register: criterion, events, then the type.
    // Clearing the bit makes a second call skip the criterion.
    if (vehicle_criteriaBit != 0) {
        AreaActivate_UnregisterCriteria(vehicle_criteriaBit);
        vehicle_criteriaBit = 0;
    }
    TaskEvent_DeleteAndClear(&vehicle_traceHitZoneEvent);
    TaskEvent_DeleteAndClear(&vehicle_hitZoneDestroyedEvent);
    TaskType_DeleteAndClear(&vehicle_type);
}

uint16_t Vehicle_GetTypeID() { return vehicle_type; }
uint32_t Vehicle_GetCriteriaBit() { return vehicle_criteriaBit; }
uint16_t Vehicle_GetHitZoneDestroyedEvent() { return vehicle_hitZoneDestroyedEvent; }
uint16_t Vehicle_GetTraceHitZoneEvent() { return vehicle_traceHitZoneEvent; }

int Vehicle_IsVehicle(const QTask* task) {
    // The test for an undefined type keeps the answer 0 before registration and after
    // Vehicle_Unregister, without asking TaskType_IsA about an invalid id.
    return task != nullptr && vehicle_type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, vehicle_type) ? 1 : 0;
}

// --- For the concrete types ---------------------------------------------------------

/*
Vehicle_InitBase: a container made while the model was set (with the model
object as its owner) is replaced, so that the parts are made once, under a
container the vehicle owns.
*/
void Vehicle_InitBase(Vehicle* vehicle) {
    PhysicsObj_InitBody(&vehicle->physics);
    ModelObj* model = &vehicle->physics.rigid.model;
    QTask* self = &model->base.obj.task;
    if (model->magicContainer != nullptr) {
        Task_Delete(model->magicContainer);
        // The pointer is cleared at once, so it does not refer to the deleted container while the
        // new one is being created.
        model->magicContainer = nullptr;
    }
    model->magicContainer = MagicObjContainer_Create(nullptr, self);
    // The flag is 1 only when the object has no LOD index (-1). The last argument of the call
    // below tells whether the vehicle is already filed in the cube world.
    const int flag = RigidObj_GetLodIndex(self) == -1 ? 1 : 0;
    ModelObj_CreateMagicObjs(model, model->magicContainer, self, flag, DynCubeObj_IsFiled(&model->base) ? 1 : 0);
    // Current and target thrust both start at 0, while originalThrust is left alone for the
    // concrete type to use after this call.
    vehicle->vRealThrust = 0.0f;
    vehicle->vIdealThrust = 0.0f;
    for (int i = 0; i < 3; i++) {
        vehicle->controls[i] = 0.0f;
        vehicle->controlTargets[i] = 0.0f;
    }
    vehicle->brake = 0;
    vehicle->warnedNoType = 0;
}

QTask* Vehicle_GetPartContainer(const Vehicle* vehicle) {
    return vehicle != nullptr ? vehicle->physics.rigid.model.magicContainer : nullptr;
}

void Vehicle_DeleteParts(Vehicle* vehicle) {
    // A reference to the model's own field, so clearing it below also makes
    // Vehicle_GetPartContainer return null and a second call do nothing.
    QTask*& container = vehicle->physics.rigid.model.magicContainer;
    if (container != nullptr) {
        Task_Delete(container);
        container = nullptr;
    }
}

// The type is looked at on every call, so a vehicle that receives one later may step from then on.
// Only the warning is remembered, in warnedNoType, which Vehicle_InitBase resets.
int Vehicle_CanStep(Vehicle* vehicle) {
    if (vehicle->physics.type != nullptr) return 1;
    if (!vehicle->warnedNoType) {
        vehicle->warnedNoType = 1;
        const char* name = vehicle->physics.modelName[0] != '\0' ? vehicle->physics.modelName : "(no model)";
        PC_Warning("Vehicle %.16s has no physics object type and does not move\n", name);
    }
    return 0;
}

float Vehicle_GetRadius(const Vehicle* vehicle) {
    const ModelObj& model = vehicle->physics.rigid.model;
    // The largest of the three scales is used so that the sphere still encloses a model stretched
    // unevenly: scale (1, 2, 1.5) and model radius 300 give 600. Without a model the radius of 1
    // is scaled too, giving 2 here.
    const float scale = std::fmax(model.scale.x, std::fmax(model.scale.y, model.scale.z));
    return scale * (model.model != nullptr ? VirModel_GetRadius(model.model) : 1.0f);
}

VirModel* Vehicle_FindModel(Vehicle* vehicle) {
    PhysicsObj& body = vehicle->physics;
    // The terminator is forced first, because the name is then used as a C string by the lookup
    // and the formatting.
    body.modelName[sizeof(body.modelName) - 1] = '\0';
    VirModel* model = body.modelName[0] != '\0' ? MTP_GetVirModel(body.modelName) : nullptr;
    if (model != nullptr) return model;
    // A second character of '*' marks a name that was already wrapped, so repeated lookups do not
    // wrap it again.
    if (body.modelName[0] != '\0' && body.modelName[1] != '*') {
        // The name is formatted from a copy because snprintf must not read from the buffer it
        // writes. At most nine characters are kept: "locomotive" becomes "** locomotiv **".
        char old[sizeof(body.modelName)];
        std::memcpy(old, body.modelName, sizeof(old));
        std::snprintf(body.modelName, sizeof(body.modelName), "** %.9s **", old);
    }
    if (body.rigid.model.model != nullptr) RigidObj_SetModel(nullptr, &body.rigid);
    return nullptr;
}

QTaskList* Vehicle_GetLiveList() { return ObjMsg_GetRegistry(VEHICLE_LIVE_REGISTRY); }

void Vehicle_AddLive(Vehicle* vehicle) {
    if (QTaskList* list = Vehicle_GetLiveList()) QTaskList_Add(list, &vehicle->physics.rigid.model.base.obj.task);
}

void Vehicle_RemoveLive(Vehicle* vehicle) {
    // Removing a vehicle that was never added, or was already removed, is harmless; so is a call
    // while there is no list.
    if (QTaskList* list = Vehicle_GetLiveList()) {
        QTaskList_RemoveIfPresent(list, &vehicle->physics.rigid.model.base.obj.task);
    }
}

void Vehicle_SaveKeyframeHandler(QTask* task, void* data) {
    Vehicle* vehicle = AsVehicle(task);
    AnimSaveKeyframe* save = static_cast<AnimSaveKeyframe*>(data);
    if (save == nullptr || save->destination == nullptr) return;
    VehicleKeyframe record;
    // Zeroing the whole record gives the unused word and any padding a fixed value, so equal
    // states produce equal bytes.
    std::memset(&record, 0, sizeof(record));
    record.velocity = vehicle->physics.body.velocity;
    record.position = vehicle->physics.rigid.model.base.obj.position;
    record.orientation = vehicle->physics.rigid.model.orientation;
    record.realThrust = vehicle->vRealThrust;
    record.idealThrust = vehicle->vIdealThrust;
    for (int i = 0; i < 3; i++) {
        record.controls[i] = vehicle->controls[i];
        record.controlTargets[i] = vehicle->controlTargets[i];
    }
    // The record is built locally and copied, so the destination needs no particular alignment.
    // Advancing it afterwards lets the next writer continue right behind.
    std::memcpy(save->destination, &record, sizeof(record));
    save->destination += sizeof(record);
    if (save->positionCopy != nullptr) *save->positionCopy = record.position;
}

void Vehicle_RestoreKeyframe(const VehicleKeyframe* record, Vehicle* vehicle) {
    if (record == nullptr || vehicle == nullptr) return;
    VehicleKeyframe state;
    std::memcpy(&state, record, sizeof(state));
    PhysicsBody& body = vehicle->physics.body;
    body.velocity = state.velocity;
    // Speed and direction are not stored in the keyframe but derived from the velocity, and must
    // be renewed with it. Velocity (3, 0, 4) gives speed 5 and direction (0.6, 0, 0.8); at rest
    // the direction is zero, which avoids dividing by 0.
    body.speed = Vec3_FastLength(state.velocity);
    if (body.speed > 0.0f) {
        body.direction = {state.velocity.x / body.speed, state.velocity.y / body.speed, state.velocity.z / body.speed};
    } else {
        body.direction = {0.0f, 0.0f, 0.0f};
    }
    vehicle->physics.rigid.model.orientation = state.orientation;
    vehicle->vRealThrust = state.realThrust;
    vehicle->vIdealThrust = state.idealThrust;
    for (int i = 0; i < 3; i++) {
        vehicle->controls[i] = state.controls[i];
        vehicle->controlTargets[i] = state.controlTargets[i];
    }
}

void Vehicle_AnswerChannelDescription(void* data, const AnimChannelDescription* table, int count) {
    AnimChannelQuery* query = static_cast<AnimChannelQuery*>(data);
    if (query == nullptr) return;
    // The count must be the table's real length, as it is the only bound on the index. A negative
    // channel also gets null.
    query->description = query->channel >= 0 && query->channel < count ? &table[query->channel] : nullptr;
}

// --- The vehicle block --------------------------------------------------------------

void VehicleValues_Open(VehicleValueSource* source, ScriptCallContext* args, int32_t first) {
    source->args = args;
    source->index = first;
    source->failed = 0;
    // The name used in messages stays "?" when the call is too short to hold a model name. It is
    // read from its fixed place, independent of where the values start.
    std::strcpy(source->typeName, "?");
    if (args != nullptr && Script_GetArgCount(args) > VEHICLE_DEFINITION_MODEL_ARG) {
        Script_GetStringArg(VEHICLE_DEFINITION_MODEL_ARG, args, source->typeName, int(sizeof(source->typeName)));
        source->typeName[sizeof(source->typeName) - 1] = '\0';
    }
}

// The index of the next value, or -1 (reported once) when the definition has no more.
static int VehicleValues_Next(VehicleValueSource* source) {
    // After the first missing value each later read ends here without a second message. A caller
    // can therefore read a whole block and test failed once at the end.
    if (source->failed) return -1;
    if (source->args == nullptr || source->index < 0 || source->index >= Script_GetArgCount(source->args)) {
        // The message counts from 1: a source standing at index 12 reports value 13.
        Script_Error("DefinePhysicsObjType: type %s: value %d missing\n", source->typeName, int(source->index) + 1);
        source->failed = 1;
        return -1;
    }
    return source->index++;
}

int32_t VehicleValues_Int(VehicleValueSource* source) {
    const int i = VehicleValues_Next(source);
    return i < 0 ? 0 : Script_GetIntArg(i, source->args);
}

float VehicleValues_Real(VehicleValueSource* source) {
    const int i = VehicleValues_Next(source);
    if (i < 0) return 0.0f;
    const double value = Script_GetRealArg(i, source->args);
    // An infinite or NaN argument reads as 0 but does not set failed, so it does not cause the
    // definition to be refused.
    return std::isfinite(value) ? float(value) : 0.0f;
}

void VehicleValues_String(VehicleValueSource* source, char* field, int size) {
    // Emptied first, so a missing value leaves a valid empty string. The size must be at least 1.
    field[0] = '\0';
    const int i = VehicleValues_Next(source);
    if (i < 0) return;
    Script_GetStringArg(i, source->args, field, size);
    field[size - 1] = '\0';
}

// Reads from a fixed place and leaves index and failed untouched, so it can be called at any point
// between the sequential reads. A call too short to hold the count gives 0.
int32_t VehicleValues_ContactCount(const VehicleValueSource* source) {
    if (source->args == nullptr || Script_GetArgCount(source->args) <= VEHICLE_DEFINITION_CONTACTS_ARG) return 0;
    return Script_GetIntArg(VEHICLE_DEFINITION_CONTACTS_ARG, source->args);
}

/*
Vehicle_ReadPhysicsParameters: the block has room for eight surface
records; a definition with more (or a negative count) is refused before any
record is read.
*/
int Vehicle_ReadPhysicsParameters(VehicleValueSource* source, VehiclePhysicsBlock* block) {
    // The source is a cursor, so the order of the reads below is the argument format: ten
    // coefficients, the count, seven values per surface, the length, two angles. A definition with
    // two surfaces takes 10 + 1 + 14 + 1 + 2 = 28 values.
    for (float& c : block->coefficients) c = VehicleValues_Real(source);
    const int32_t count = VehicleValues_Int(source);
    // Checked before the count is used, since a missing count reads as 0 and would otherwise pass
    // for a body without surfaces.
    if (source->failed) return 0;
    if (count < 0 || count > VEHICLE_MAX_SURFACES) {
        Script_Error("DefinePhysicsObjType: type %s: %d surface records (0 to %d)\n", source->typeName, int(count),
                     VEHICLE_MAX_SURFACES);
        return 0;
    }
    // Only the first count records are written below; readers must stop at surfaceCount.
    block->surfaceCount = count;
    for (int i = 0; i < count; i++) {
        VehicleSurface& s = block->surfaces[i];
        s.coefficient = VehicleValues_Real(source);
        Vec3 point;
        point.x = VehicleValues_Real(source);
        point.y = VehicleValues_Real(source);
        point.z = VehicleValues_Real(source);
        Vec3 direction;
        direction.x = VehicleValues_Real(source);
        direction.y = VehicleValues_Real(source);
        direction.z = VehicleValues_Real(source);
        // Points are given in metres: 2 becomes 8192 world units.
        s.point = {point.x * VEHICLE_UNITS_PER_METRE, point.y * VEHICLE_UNITS_PER_METRE,
                   point.z * VEHICLE_UNITS_PER_METRE};
        // Directions may be given at any length and are normalised here, in double precision: (0,
        // 3, 4) has length 5 and becomes (0, 0.6, 0.8). A zero direction stays zero instead of
        // dividing by 0.
        const double length = std::sqrt(double(direction.x) * direction.x + double(direction.y) * direction.y +
                                         double(direction.z) * direction.z);
        if (length > 0.0 && std::isfinite(length)) {
            s.direction = {float(direction.x / length), float(direction.y / length), float(direction.z / length)};
        } else {
            s.direction = {0.0f, 0.0f, 0.0f};
        }
    }
    block->length = VehicleValues_Real(source) * VEHICLE_UNITS_PER_METRE;
    for (float& angle : block->halfAngle) angle = float(VehicleValues_Real(source) * VEHICLE_HALF_DEGREE);
    // A value missing anywhere after the count is noticed only here. The block is then partly
    // filled with zeros, and the caller must discard it.
    return source->failed ? 0 : 1;
}

void Vehicle_ParsePhysicsObjTypeHandler(QTask*, void* data) {
    PhysicsObjTypeParseRecord* parse = static_cast<PhysicsObjTypeParseRecord*>(data);
    if (parse == nullptr || parse->block == nullptr) return;
    VehicleValueSource source;
    VehicleValues_Open(&source, parse->args, parse->first);
    // refused is only ever set here, never cleared, so a refusal noted earlier in the record
    // stands.
    if (!Vehicle_ReadPhysicsParameters(&source, static_cast<VehiclePhysicsBlock*>(parse->block))) parse->refused = 1;
}

void Vehicle_GetPhysicsObjTypeSizeHandler(QTask*, void* data) {
    // Sets the size outright, unlike the keyframe size handler, which adds. The parse handler
    // writes a whole VehiclePhysicsBlock, so the block it is given must have at least this size.
    if (int32_t* size = static_cast<int32_t*>(data)) *size = int32_t(sizeof(VehiclePhysicsBlock));
}

// --- The criterion ------------------------------------------------------------------

int Vehicle_CriteriaTest(QTask* area, void* data) {
    AreaActivateCount* record = static_cast<AreaActivateCount*>(data);
    if (record == nullptr) return 0;
    const QTaskList* list = Vehicle_GetLiveList();
    // The area passed in takes precedence; the record's own area is used when there is none.
    const AreaActivate* box = AreaActivate_FromTask(area != nullptr ? area : record->area);
    if (list != nullptr) {
        for (int i = 0; i < list->count; i++) {
            // Everything on the live list is taken to be a Vehicle without a check, so nothing
            // else may be added to that registry.
            const Vehicle* vehicle = reinterpret_cast<const Vehicle*>(list->items[i]);
            const Vec3d& position = vehicle->physics.rigid.model.base.obj.position;
            // Only the vehicle's position is tested, not its extent, so one that merely overlaps
            // the edge is not counted. When no AreaActivate can be obtained, the record itself
            // decides through AreaActivate_Contains.
            const bool inside =
                box != nullptr ? AreaActivate_IsPointInside(&position, box) != 0 : AreaActivate_Contains(record, &position);
            if (inside) record->count++;
        }
    }
    // The count continues from what the record already held: 2 before the call and one vehicle
    // inside return 3. Without a live list it comes back unchanged.
    return record->count;
}
