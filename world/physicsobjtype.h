// Physics object types: the physical definition of one model (mass, box
// sides, contact points on the model's magic vertices, rest thresholds and a
// block of parameters of the task type that uses it), written as calls of
// DefinePhysicsObjType in the scripts of "LOCAL:physicsobj" and found by
// model name.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct ScriptCallContext;
struct VirModelMagicVertex;

constexpr int PHYSICSOBJTYPE_MAX = 100;
constexpr int PHYSICSOBJTYPE_MAX_CONTACTS = 16;
// Model coordinates are world units; the stored sides are metres.
constexpr float PHYSICSOBJTYPE_UNITS_PER_METRE = 4096.0f;

struct PhysicsContactDef {
    int32_t magicVertex;
    int32_t a;
    int32_t b;
    float restitution;
    float c;
    float friction;
};

struct PhysicsObjType {
    uint16_t taskType;
    int32_t value;
    float mass;
    float dimensions[3];    // box sides in metres
    char name[32];
    char text[256];
    char modelName[16];
    int32_t contactCount;
    PhysicsContactDef contacts[PHYSICSOBJTYPE_MAX_CONTACTS];
    float restSpeed;
    float restSpin;
    void* parameters;
};

// ParsePhysicsObjType data.
struct PhysicsObjTypeParseRecord {
    void* block;
    ScriptCallContext* args;
    int32_t first;
    int32_t refused = 0;  // set by a handler that refuses the definition: it is not stored
};
// PhysicsObjTypeDelete data.
struct PhysicsObjTypeDeleteRecord {
    PhysicsObjType* type;
};

extern uint16_t ParsePhysicsObjType_Event;
extern uint16_t GetPhysicsObjTypeSize_Event;
extern uint16_t PhysicsObjTypeDelete_Event;

void PhysicsObjType_Register();
void PhysicsObjType_Unregister();
// Loads, runs and frees one definition script; a script that cannot be loaded is fatal.
void PhysicsObjType_ParseConfigFile(const char* path);
// Runs every script of a folder.
void PhysicsObjType_ParseConfigFiles(const char* directory);
PhysicsObjType* PhysicsObjType_Find(const char* modelName);
float* PhysicsObjType_GetDimensions(PhysicsObjType* type);
// Recomputes all three sides from the contact points on the type's model.
void PhysicsObjType_ComputeBounds(PhysicsObjType* type);
// The same measure on given magic vertices (a contact whose vertex is not
// among the `count` given sits at the origin).
void PhysicsObjType_MeasureContacts(PhysicsObjType* type, const VirModelMagicVertex* vertices, int32_t count);
void PhysicsObjType_DeleteAll();
PhysicsObjType* PhysicsObjType_Get(int index);
int PhysicsObjType_GetCount();
