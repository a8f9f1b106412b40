// The Car and Wheel blocks of physics-object type definitions.
#include "vehicles/carblocks.h"

#include <cstring>

#include "core/qtask.h"
#include "script/script_symbols.h"
#include "vehicles/vehicle.h"
#include "vehicles/car.h"
#include "vehicles/vehicleparts.h"
#include "vehicles/carai.h"
#include "vehicles/genericphysicsobj.h"
#include "vehicles/train.h"
#include "vehicles/plane.h"
#include "vehicles/planeparts.h"
#include "vehicles/heli.h"
#include "vehicles/heliparts.h"
#include "world/physicsobjtype.h"

namespace {

// Reads the values at the end of a physics-object type definition into a fixed-size block and
// later hands that block out by task type. A parse handler opens a value source on the record it
// is given, a reader takes the values strictly in order, and a reader's 0 becomes the record's
// refused mark. The size handlers report the size of the same structs the parse handlers cast to,
// so the two must change together. The getters check the task type before they cast the stored
// parameters.
constexpr float CARBLOCKS_UNITS_PER_METRE = 4096.0f;

// One wheel entry; 0 when it is to be skipped (reported as a warning).
int CarBlocks_ReadWheel(VehicleValueSource* source, int32_t contacts, int entry, CarWheelEntry* wheel) {
    // Every value of the entry is read before any test, so an entry dropped below has still used
    // up its values and the next one starts in the right place.
    wheel->steering = uint8_t(VehicleValues_Int(source));
    wheel->driven = uint8_t(VehicleValues_Int(source));
    wheel->steeringRange = VehicleValues_Real(source);
    wheel->contactIndex = VehicleValues_Int(source);
    // Metres become world units here: 0.25 m is stored as 1024.
    wheel->suspensionLength = VehicleValues_Real(source) * CARBLOCKS_UNITS_PER_METRE;
    wheel->springFactor = VehicleValues_Real(source);
    // A missing value gives no warning here; the caller finds the same flag set after its loop and
    // refuses the whole definition.
    if (source->failed) return 0;
    // Contacts count from 0, so a body with 4 contacts accepts 0 to 3, while the message counts
    // entries from 1.
    if (wheel->contactIndex < 0 || wheel->contactIndex >= contacts) {
        Script_Warning("DefinePhysicsObjType: type %s: wheel entry %d: contact %d is not one of the %d contacts; "
                       "entry skipped\n",
                       source->typeName, entry + 1, int(wheel->contactIndex), int(contacts));
        return 0;
    }
    // Written as a negated comparison so that a NaN is dropped along with zero and negative
    // lengths; the spring force later divides by this length.
    if (!(wheel->suspensionLength > 0.0f)) {
        Script_Warning("DefinePhysicsObjType: type %s: wheel entry %d: suspension length %g; entry skipped\n",
                       source->typeName, entry + 1, double(wheel->suspensionLength / CARBLOCKS_UNITS_PER_METRE));
        return 0;
    }
    return 1;
}

// Whether a physics type belongs to the task type or one derived from it (which
// inherits its block handlers), and holds a block.
bool CarBlocks_IsOfType(const PhysicsObjType* type, uint16_t taskType) {
    // The null tests come first because the later ones read through the pointer. An undefined task
    // type on either side gives false before the ancestry is looked up.
    return type != nullptr && type->parameters != nullptr && taskType != QTASK_TYPE_UNDEFINED &&
           TaskType_IsDefined(type->taskType) && TaskType_IsA(type->taskType, taskType);
}

}  // namespace

/*
Car_ReadPhysicsParameters: the block holds 16 wheel entries and 10
explosion vertices; a count outside that room refuses the definition before
any entry of it is read. Skipped wheel entries are read and dropped, so the
values after them stay in place.
*/
int Car_ReadPhysicsParameters(VehicleValueSource* source, CarPhysicsBlock* block) {
    // The vehicle values stand first in the definition, so they must be consumed before the next
    // value can be taken as the wheel count.
    if (!Vehicle_ReadPhysicsParameters(source, &block->vehicle)) return 0;
    const int32_t wheels = VehicleValues_Int(source);
    // Tested before the range, so that a missing count is not reported as a bad one.
    if (source->failed) return 0;
    // The count bounds the loop that fills the 16-entry array; 0 wheels is accepted.
    if (wheels < 0 || wheels > CAR_MAX_WHEELS) {
        Script_Error("DefinePhysicsObjType: type %s: %d wheel entries (0 to %d)\n", source->typeName, int(wheels),
                     CAR_MAX_WHEELS);
        return 0;
    }
    const int32_t contacts = VehicleValues_ContactCount(source);
    // Counts the entries kept, not those read. If the second of 4 is skipped, the count ends at 3
    // and the third entry lands in slot 1, so a slot number need not match the position in the
    // definition.
    block->wheelCount = 0;
    for (int i = 0; i < wheels; i++) {
        CarWheelEntry wheel{};
        if (CarBlocks_ReadWheel(source, contacts, i, &wheel)) block->wheels[block->wheelCount++] = wheel;
    }
    block->rideOffset = VehicleValues_Real(source) * CARBLOCKS_UNITS_PER_METRE;
    block->wheelsByParts = uint8_t(VehicleValues_Int(source));
    block->differential = uint8_t(VehicleValues_Int(source));
    VehicleValues_String(source, block->engineSound, int(sizeof(block->engineSound)));
    const int32_t vertices = VehicleValues_Int(source);
    // Catches a failure in any read since the wheel count, the wheel entries included, before the
    // vertex count is used.
    if (source->failed) return 0;
    if (vertices < 0 || vertices > CAR_MAX_EXPLOSION_VERTICES) {
        Script_Error("DefinePhysicsObjType: type %s: %d explosion vertices (0 to %d)\n", source->typeName,
                     int(vertices), CAR_MAX_EXPLOSION_VERTICES);
        return 0;
    }
    block->explosionVertexCount = vertices;
    for (int i = 0; i < vertices; i++) block->explosionVertices[i] = VehicleValues_Int(source);
    VehicleValues_String(source, block->wreckModel, int(sizeof(block->wreckModel)));
    // Covers the vertices and the wreck model. On 0 the block may already be partly filled, so its
    // contents count only when 1 is returned.
    return source->failed ? 0 : 1;
}

// One test at the end is enough, since no value read here serves as a count or an index for the
// others.
int Wheel_ReadPhysicsParameters(VehicleValueSource* source, WheelPhysicsBlock* block) {
    VehicleValues_String(source, block->name, int(sizeof(block->name)));
    block->radius = VehicleValues_Real(source) * CARBLOCKS_UNITS_PER_METRE;
    block->suspensionTravel = VehicleValues_Real(source) * CARBLOCKS_UNITS_PER_METRE;
    return source->failed ? 0 : 1;
}

// A null record or block is left alone without being marked refused. The mark is only ever set
// here, not cleared.
void Car_ParsePhysicsObjTypeHandler(QTask*, void* data) {
    PhysicsObjTypeParseRecord* parse = static_cast<PhysicsObjTypeParseRecord*>(data);
    if (parse == nullptr || parse->block == nullptr) return;
    VehicleValueSource source;
    VehicleValues_Open(&source, parse->args, parse->first);
    if (!Car_ReadPhysicsParameters(&source, static_cast<CarPhysicsBlock*>(parse->block))) parse->refused = 1;
}

void Car_GetPhysicsObjTypeSizeHandler(QTask*, void* data) {
    if (int32_t* size = static_cast<int32_t*>(data)) *size = int32_t(sizeof(CarPhysicsBlock));
}

void Wheel_ParsePhysicsObjTypeHandler(QTask*, void* data) {
    PhysicsObjTypeParseRecord* parse = static_cast<PhysicsObjTypeParseRecord*>(data);
    if (parse == nullptr || parse->block == nullptr) return;
    VehicleValueSource source;
    VehicleValues_Open(&source, parse->args, parse->first);
    if (!Wheel_ReadPhysicsParameters(&source, static_cast<WheelPhysicsBlock*>(parse->block))) parse->refused = 1;
}

void Wheel_GetPhysicsObjTypeSizeHandler(QTask*, void* data) {
    if (int32_t* size = static_cast<int32_t*>(data)) *size = int32_t(sizeof(WheelPhysicsBlock));
}

// Returns the type's own parameters, not a copy. A type derived from Car passes too, so its
// parameters must begin with a CarPhysicsBlock.
const CarPhysicsBlock* Car_GetPhysicsBlock(const PhysicsObjType* type) {
    if (!CarBlocks_IsOfType(type, Car_Type)) return nullptr;
    return static_cast<const CarPhysicsBlock*>(type->parameters);
}

const WheelPhysicsBlock* Wheel_GetPhysicsBlock(const PhysicsObjType* type) {
    if (!CarBlocks_IsOfType(type, Wheel_Type)) return nullptr;
    return static_cast<const WheelPhysicsBlock*>(type->parameters);
}

/*
Wheel_SetPhysicsObjTypeHandlers: the Wheel type's handlers for the events
that parse a physics-object type and give its size.
*/
void Wheel_SetPhysicsObjTypeHandlers() {
    // Both handlers rest on WheelPhysicsBlock: one gives its size, the other fills a block as that
    // struct.
    TaskType_SetHandler(Wheel_Type, ParsePhysicsObjType_Event, Wheel_ParsePhysicsObjTypeHandler);
    TaskType_SetHandler(Wheel_Type, GetPhysicsObjTypeSize_Event, Wheel_GetPhysicsObjTypeSizeHandler);
}

/*
Car_SetPhysicsObjTypeHandlers: the Car type's handlers for the events that
parse a physics-object type and give its size.
*/
void Car_SetPhysicsObjTypeHandlers() {
    TaskType_SetHandler(Car_Type, ParsePhysicsObjType_Event, Car_ParsePhysicsObjTypeHandler);
    TaskType_SetHandler(Car_Type, GetPhysicsObjTypeSize_Event, Car_GetPhysicsObjTypeSizeHandler);
}
