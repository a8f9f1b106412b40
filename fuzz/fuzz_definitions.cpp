// Fuzz entry: definition scripts of game materials and physics object types
// (SetActiveMaterial, DefineQMaterial, DefineGameMaterial,
// DefinePhysicsObjType, DefineMagicObj) run as statements, with effect,
// physics and magic-object types that parse parameter blocks from the
// arguments, and a type that extends its physics types with the grenade's
// own handlers. The program starts once through its own start-up lists in a
// private folder; scripts name the entry's types by their TASKTYPE_FUZZ
// constants.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "world/gamematerial.h"
#include "world/magicobj.h"
#include "world/physicsobjtype.h"
#include "weapons/grenade.h"
#include "fuzz_live.h"
#include "fuzz_quiet.h"

namespace {

void EffectSize(QTask*, void* data) { *static_cast<int32_t*>(data) = 12; }
// Reads up to three arguments wherever the definition says its parameters start.
void EffectParse(QTask*, void* data) {
    EffectParseRecord* r = static_cast<EffectParseRecord*>(data);
    int32_t* block = static_cast<int32_t*>(r->block);
    for (int i = 0; i < 3; i++) {
        block[i] = Script_GetIntArg(r->first + i, r->args);
    }
    r->count = 3;
}
void PhysicsSize(QTask*, void* data) { *static_cast<int32_t*>(data) = 8; }
uint16_t fuzz_grenadeType = QTASK_TYPE_UNDEFINED;
void MagicSize(QTask*, void* data) { *static_cast<int32_t*>(data) = 12; }
void MagicParse(QTask*, void* data) {
    MagicObjParseRecord* r = static_cast<MagicObjParseRecord*>(data);
    static_cast<float*>(r->block)[0] = static_cast<float>(Script_GetRealArg(r->first, r->args));
    static_cast<int32_t*>(r->block)[2] = Script_GetIntArg(r->first + 2, r->args);
}
void PhysicsParse(QTask*, void* data) {
    PhysicsObjTypeParseRecord* r = static_cast<PhysicsObjTypeParseRecord*>(data);
    static_cast<float*>(r->block)[0] = static_cast<float>(Script_GetRealArg(r->first, r->args));
}

void Start() {
    fuzzfolder::StartQuietTool("tv_fuzz_definitions");
    // Scripts name the entry's types by the constants TASKTYPE_FUZZEFFECT (effect parameters),
    // TASKTYPE_FUZZPHYSICS (physics parameters), TASKTYPE_FUZZMAGIC (magic-object parameters) and
    // TASKTYPE_FUZZGRENADE (physics types extended as a grenade does, with the grenade's own handlers).
    uint16_t effect = TaskType_Create(0, sizeof(QTask), "FuzzEffect", QTask_GetTypeID());
    uint16_t physics = TaskType_Create(0, sizeof(QTask), "FuzzPhysics", QTask_GetTypeID());
    TaskType_SetHandler(effect, GetEffectParametersSize_Event, EffectSize);
    TaskType_SetHandler(effect, ParseEffectParameters_Event, EffectParse);
    TaskType_SetHandler(physics, GetPhysicsObjTypeSize_Event, PhysicsSize);
    TaskType_SetHandler(physics, ParsePhysicsObjType_Event, PhysicsParse);
    uint16_t magic = TaskType_Create(0, sizeof(QTask), "FuzzMagic", QTask_GetTypeID());
    TaskType_SetHandler(magic, GetMagicObjParameterSize_Event, MagicSize);
    TaskType_SetHandler(magic, GetParseMagicObjParameters_Event, MagicParse);
    uint16_t grenade = TaskType_Create(0, sizeof(QTask), "FuzzGrenade", QTask_GetTypeID());
    TaskType_SetHandler(grenade, GetPhysicsObjTypeSize_Event, Grenade_PhysicsTypeSize);
    TaskType_SetHandler(grenade, ParsePhysicsObjType_Event, Grenade_ParsePhysicsType);
    fuzz_grenadeType = grenade;
    Script_RegisterIntConstant("TASKTYPE_FUZZEFFECT", effect);
    Script_RegisterIntConstant("TASKTYPE_FUZZPHYSICS", physics);
    Script_RegisterIntConstant("TASKTYPE_FUZZMAGIC", magic);
    Script_RegisterIntConstant("TASKTYPE_FUZZGRENADE", grenade);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Script_InterpretText(text.data(), static_cast<int>(text.size()), "definitions.qsc");
    } catch (const tv::FatalCaught&) {
        // A 101st type, a model defined twice or a 1025th magic object: fatal by design.
    }
    // Every string field stays terminated; the tables stay within their sizes.
    for (int i = 0; i < GAMEMATERIAL_COUNT; i++) {
        const GameMaterial* m = GameMaterial_Get(i);
        if (std::memchr(m->name, '\0', sizeof(m->name)) == nullptr ||
            std::memchr(m->text, '\0', sizeof(m->text)) == nullptr) {
            __builtin_trap();
        }
    }
    if (PhysicsObjType_GetCount() > PHYSICSOBJTYPE_MAX) {
        __builtin_trap();
    }
    for (int i = 0; i < PhysicsObjType_GetCount(); i++) {
        const PhysicsObjType* t = PhysicsObjType_Get(i);
        if (t->contactCount < 0 || t->contactCount > PHYSICSOBJTYPE_MAX_CONTACTS ||
            std::memchr(t->modelName, '\0', sizeof(t->modelName)) == nullptr) {
            __builtin_trap();
        }
        // A grenade's extension always names one of the three explosion kinds.
        if (t->taskType == fuzz_grenadeType && t->parameters != nullptr) {
            const GrenadePhysicsExtension* ext = static_cast<const GrenadePhysicsExtension*>(t->parameters);
            if (ext->explosionType < GRENADE_EXPLOSIONTYPE_NORMAL || ext->explosionType > GRENADE_EXPLOSIONTYPE_SMOKE) {
                __builtin_trap();
            }
        }
    }
    if (MagicObjDef_GetCount() > MAGICOBJDEF_MAX) {
        __builtin_trap();
    }
    for (int i = 0; i < MagicObjDef_GetCount(); i++) {
        const MagicObjDef* d = MagicObjDef_Get(i);
        if (std::memchr(d->name, '\0', sizeof(d->name)) == nullptr ||
            std::memchr(d->modelName, '\0', sizeof(d->modelName)) == nullptr) {
            __builtin_trap();
        }
    }
    GameMaterial_FreeAll();
    PhysicsObjType_DeleteAll();
    MagicObjDef_FreeRows();
    Script_SetBreakRequest(0);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
