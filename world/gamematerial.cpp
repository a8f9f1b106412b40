// Game materials: the table, its three definition functions, the material
// script and the effect messages.
#include "world/gamematerial.h"

#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "script/debugconsole.h"
#include "script/script_load.h"
#include "script/script_symbols.h"
#include "world/cubeworld.h"

// Keeps a fixed table of surface materials that a script fills and the cube world refers to. The
// script selects an entry, and the two define functions then write into that shared selection.
// Effects stay opaque here: three events let a task type report the size of its parameter block,
// parse script arguments into it and later create the effect. GameMaterial_Init has to come before
// GameMaterial_LoadParameters, because it registers the script functions and creates those events.
// Task types used as effects must also be defined by then, or their parameters are not parsed.
uint16_t GetEffectParametersSize_Event = QTASK_EVENT_UNDEFINED;
uint16_t ParseEffectParameters_Event = QTASK_EVENT_UNDEFINED;
uint16_t CreateEffect_Event = QTASK_EVENT_UNDEFINED;

// Static storage keeps each entry at one address for the whole run, so pointers handed out by
// GameMaterial_Get and GameMaterial_FillWorldTable survive a reload of the script.
static GameMaterial gamematerial_table[GAMEMATERIAL_COUNT];
// The entry the definition functions fill; -1 until a valid SetActiveMaterial.
static int gamematerial_active = -1;

// An effect's parameter block is the size its type reports; a size past this is refused.
static constexpr int32_t GAMEMATERIAL_MAX_EFFECT_BLOCK = 1 << 20;

// Sets the integer, real and string members alike, so the result does not depend on which one is
// read. The refusal paths return it too, so a script cannot detect a failed definition from the
// return value.
static ScriptValue* GameMaterial_Return(ScriptValue* result) {
    result->i = 1;
    result->r = 1.0;
    result->s = "";
    return result;
}

// A missing argument counts as 0. SetActiveMaterial without arguments therefore selects entry 0,
// and a DefineGameMaterial call that ends before the second effect gets type 0 for it.
static int32_t GameMaterial_IntArg(int i, ScriptCallContext* ctx) {
    return Script_HasArg(i, ctx) ? Script_GetIntArg(i, ctx) : 0;
}

// The field must have room for GAMEMATERIAL_NAME bytes. It is emptied first so that a missing
// argument does not leave text from an earlier definition, and the last byte is forced to zero,
// which limits a name to 31 characters.
static void GameMaterial_StringArg(int i, ScriptCallContext* ctx, char* field) {
    field[0] = '\0';
    if (Script_HasArg(i, ctx)) {
        Script_GetStringArg(i, ctx, field, GAMEMATERIAL_NAME);
        field[GAMEMATERIAL_NAME - 1] = '\0';
    }
}

// The active entry, or NULL (with a script error naming the function) when none is active.
static GameMaterial* GameMaterial_Active(const char* function) {
    if (gamematerial_active < 0 || gamematerial_active >= GAMEMATERIAL_COUNT) {
        Script_Error("%s: no active material (SetActiveMaterial with an index 0 to 63 first)\n", function);
        return nullptr;
    }
    return &gamematerial_table[gamematerial_active];
}

// ---------------------------------------------------------------------------
// Script functions

static ScriptValue* GameMaterial_SetActiveNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    int32_t index = GameMaterial_IntArg(0, ctx);
    // The table has 64 entries: any other index leaves no entry active.
    if (index < 0 || index >= GAMEMATERIAL_COUNT) {
        Script_Error("SetActiveMaterial: index %d is outside 0 to %d\n", index, GAMEMATERIAL_COUNT - 1);
        // Dropping the selection makes the definitions that follow fail with an error instead of
        // overwriting the entry selected before.
        gamematerial_active = -1;
    } else {
        gamematerial_active = index;
    }
    return GameMaterial_Return(result);
}

static ScriptValue* GameMaterial_DefineQNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    GameMaterial* m = GameMaterial_Active("DefineQMaterial");
    if (m == nullptr) {
        return GameMaterial_Return(result);
    }
    // Checked before any write, so a short call leaves the entry as it was. Arguments beyond the
    // sixth are ignored.
    if (Script_GetArgCount(ctx) < QMATERIAL_ARGS) {
        Script_Error("DefineQMaterial: %d arguments, %d needed\n", Script_GetArgCount(ctx), QMATERIAL_ARGS);
        return GameMaterial_Return(result);
    }
    m->q.transparency = static_cast<float>(Script_GetRealArg(0, ctx));
    // Arguments follow the value numbers, not the member order: QMaterial declares value3 ahead of
    // value2.
    m->q.value2 = static_cast<float>(Script_GetRealArg(1, ctx));
    m->q.value3 = static_cast<float>(Script_GetRealArg(2, ctx));
    for (int i = 0; i < 3; i++) {
        // The script passes fixed-point integers with 20 fraction bits: 524288 becomes 0.5 and
        // 1048576 becomes 1.0.
        m->q.fractions[i] = static_cast<float>(Script_GetIntArg(3 + i, ctx)) / 1048576.0f;
    }
    return GameMaterial_Return(result);
}

// Clearing the pointers keeps a later redefinition or GameMaterial_FreeAll from freeing the same
// blocks twice.
static void GameMaterial_FreeEffects(GameMaterial* m) {
    Mem_Free(m->effect1Params);
    Mem_Free(m->effect2Params);
    m->effect1Params = nullptr;
    m->effect2Params = nullptr;
}

/*
GameMaterial_ParseEffect: reads an effect's type at an argument and lets the
type parse its parameter block from the arguments after it. Returns the
index after the parameters the type read.
*/
static int GameMaterial_ParseEffect(ScriptCallContext* ctx, int index, uint16_t* type, void** block) {
    int32_t value = GameMaterial_IntArg(index, ctx);
    *type = static_cast<uint16_t>(value);
    *block = nullptr;
    int next = index + 1;
    // Without a defined type and a size handler, only the type argument is consumed, so the caller
    // looks for the next effect directly after it. The event id is range-checked before it is used
    // for the handler lookup.
    if (!TaskType_IsDefined(*type) || GetEffectParametersSize_Event >= QTASK_MAX_EVENTS ||
        QTask_GetHandler(GetEffectParametersSize_Event, *type) == nullptr) {
        return next;
    }
    // Starting at 0 means a handler that writes nothing is taken as having no parameters: no
    // block, no parse call and no error.
    int32_t size = 0;
    TaskType_CallHandler(GetEffectParametersSize_Event, *type, &size);
    // A size the type cannot mean (negative or past the cap) gets no block.
    if (size <= 0 || size > GAMEMATERIAL_MAX_EFFECT_BLOCK) {
        if (size != 0) {
            Script_Error("DefineGameMaterial: effect type %d reports a parameter size of %d\n", value, size);
        }
        return next;
    }
    *block = Mem_Alloc(4, static_cast<size_t>(size));
    // Members that the parse handler does not set read as zero.
    std::memset(*block, 0, static_cast<size_t>(size));
    // The count starts at 0, so a handler that does not report one consumes no arguments. The
    // record lives on the stack and is valid only during the call.
    EffectParseRecord record{*block, ctx, next, 0};
    TaskType_CallHandler(ParseEffectParameters_Event, *type, &record);
    // A count below 0 (a handler's slip) reads nothing.
    return next + (record.count > 0 ? record.count : 0);
}

static ScriptValue* GameMaterial_DefineNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    GameMaterial* m = GameMaterial_Active("DefineGameMaterial");
    if (m == nullptr) {
        return GameMaterial_Return(result);
    }
    // Refusing here, before the old blocks are freed, keeps the earlier definition of the entry
    // intact.
    if (Script_GetArgCount(ctx) < GAMEMATERIAL_FIXED_ARGS) {
        Script_Error("DefineGameMaterial: %d arguments, at least %d needed\n", Script_GetArgCount(ctx),
                     GAMEMATERIAL_FIXED_ARGS);
        return GameMaterial_Return(result);
    }
    // A redefined entry releases the blocks of its earlier definition.
    GameMaterial_FreeEffects(m);
    m->inUse = 1;
    // The running index ties the order of these reads to the script's argument order: 0 to 5 name
    // and numbers, 6 to 13 walk, 14 to 21 run, 22 landing, 23 to 25 dead body, 26 rain, 27 to 32
    // bullet, 33 and 34 grenade, 35 text. Moving one read shifts the meaning of those after it.
    int a = 0;
    GameMaterial_StringArg(a++, ctx, m->name);
    m->penetration = static_cast<float>(Script_GetRealArg(a++, ctx));
    m->maxRicochetAngle = static_cast<float>(Script_GetRealArg(a++, ctx));
    m->minThickness = static_cast<float>(Script_GetRealArg(a++, ctx));
    m->walkThrough = static_cast<uint8_t>(Script_GetIntArg(a++, ctx));
    m->aiEventRange = static_cast<float>(Script_GetRealArg(a++, ctx));
    for (char* s : m->walkSounds) {
        GameMaterial_StringArg(a++, ctx, s);
    }
    for (char* s : m->runSounds) {
        GameMaterial_StringArg(a++, ctx, s);
    }
    GameMaterial_StringArg(a++, ctx, m->landSound);
    for (char* s : m->deadBodyLandSounds) {
        GameMaterial_StringArg(a++, ctx, s);
    }
    GameMaterial_StringArg(a++, ctx, m->rainSound);
    for (char* s : m->bulletHitSounds) {
        GameMaterial_StringArg(a++, ctx, s);
    }
    for (char* s : m->grenadeHitSounds) {
        GameMaterial_StringArg(a++, ctx, s);
    }
    GameMaterial_StringArg(a++, ctx, m->text);
    // The index is 36 here, the last fixed argument. If the first effect reads three parameters,
    // 37 to 39, the call returns 40 and the second effect's type is read there.
    int next = GameMaterial_ParseEffect(ctx, a, &m->effect1Type, &m->effect1Params);
    GameMaterial_ParseEffect(ctx, next, &m->effect2Type, &m->effect2Params);
    return GameMaterial_Return(result);
}

// ---------------------------------------------------------------------------
// Table

void GameMaterial_Init() {
    for (GameMaterial& m : gamematerial_table) {
        m.inUse = 0;
    }
    // No entry is selected until the script picks one, so a definition made too early is reported
    // and dropped.
    gamematerial_active = -1;
    uint16_t root = QTask_GetTypeID();
    GetEffectParametersSize_Event = TaskEvent_Create(root, "GetEffectParametersSize");
    ParseEffectParameters_Event = TaskEvent_Create(root, "ParseEffectParameters");
    CreateEffect_Event = TaskEvent_Create(root, "CreateEffect");
    Script_RegisterFunction("SetActiveMaterial", GameMaterial_SetActiveNative, -1);
    Script_RegisterFunction("DefineQMaterial", GameMaterial_DefineQNative, -1);
    Script_RegisterFunction("DefineGameMaterial", GameMaterial_DefineNative, -1);
}

void GameMaterial_DeleteEvents() {
    TaskEvent_DeleteAndClear(&GetEffectParametersSize_Event);
    TaskEvent_DeleteAndClear(&ParseEffectParameters_Event);
    TaskEvent_DeleteAndClear(&CreateEffect_Event);
}

void GameMaterial_Quit() {
    GameMaterial_FreeAll();
    GameMaterial_DeleteEvents();
}

// Only DefineGameMaterial allocates blocks, and it also sets inUse, so skipping the other entries
// misses nothing. Names, numbers and the QMaterial part keep their old values until they are
// defined again.
void GameMaterial_FreeAll() {
    for (GameMaterial& m : gamematerial_table) {
        if (m.inUse) {
            GameMaterial_FreeEffects(&m);
            m.inUse = 0;
        }
    }
}

/*
GameMaterial_LoadParameters: frees every game material and runs the
material script again; the script is required.
*/
void GameMaterial_LoadParameters() {
    static const char* const name = "LOCAL:material/material.qsc";
    // Freeing first means that an entry the script no longer defines ends up not in use.
    GameMaterial_FreeAll();
    ScriptProgram* program = Script_Load(name);
    if (program == nullptr) {
        PC_Fatal("GameMaterial_LoadParameters: Couldn't load script \"%s\"", name);
    }
    Script_Run(program);
    Script_Free(program);
}

// Passes all 64 entries, defined or not, by address. Values that a later script run writes are
// therefore seen through the same pointers.
void GameMaterial_FillWorldTable(CubeWorld* world) {
    for (int i = 0; i < GAMEMATERIAL_COUNT; i++) {
        CubeWorld_SetMaterial(world, i, &gamematerial_table[i].q);
    }
}

// An index outside the table reads entry 0.
GameMaterial* GameMaterial_Get(int index) {
    // The inUse flag is not consulted, so the caller may get an entry that was never defined.
    return &gamematerial_table[index >= 0 && index < GAMEMATERIAL_COUNT ? index : 0];
}

// Leaves out the QMaterial values, the effects and the text member.
void GameMaterial_Print(const GameMaterial* m) {
    DebugConsole_Printf("GameMaterial properties:\n");
    DebugConsole_Printf("  Name: '%s' \n", m->name);
    for (int i = 0; i < 8; i++) {
        DebugConsole_Printf("  Walk sound%d: '%s'\n", i, m->walkSounds[i]);
    }
    for (int i = 0; i < 8; i++) {
        DebugConsole_Printf("  Run sound%d: '%s'\n", i, m->runSounds[i]);
    }
    DebugConsole_Printf("  Land sound: '%s'\n", m->landSound);
    for (const char* s : m->deadBodyLandSounds) {
        DebugConsole_Printf("  Dead Body Land sound: '%s'\n", s);
    }
    for (int i = 0; i < 6; i++) {
        DebugConsole_Printf("  Bullet hit sound%d: '%s'\n", i, m->bulletHitSounds[i]);
    }
    for (int i = 0; i < 2; i++) {
        DebugConsole_Printf("  Grenade hit sound%d: '%s'\n", i, m->grenadeHitSounds[i]);
    }
    DebugConsole_Printf("  Rain sound '%s'\n", m->rainSound);
    DebugConsole_Printf("  AI event range: %f\n", m->aiEventRange);
    DebugConsole_Printf("  Max angle for riccochet: %f\n", m->maxRicochetAngle);
    DebugConsole_Printf("  Min thickness: %f\n", m->minThickness);
    DebugConsole_Printf("  Penetration power %f\n", m->penetration);
    DebugConsole_Printf("  Walk through? : %s\n", m->walkThrough ? "TRUE" : "FALSE");
}

// A type without a CreateEffect handler creates nothing.
void GameMaterial_CreateEffect(int32_t word1, int32_t word2, const Vec3* position, uint16_t effectType, int32_t word3,
                               int32_t word4, int32_t word5) {
    // The initialiser is positional and EffectCreateRecord declares word5, word4, word3 in that
    // order, so the last three parameters go in reversed. The position is copied, but the record
    // itself ends with this call.
    EffectCreateRecord record{word1, word2, position->x, position->y, position->z, word5, word4, word3};
    TaskType_CallHandler(CreateEffect_Event, effectType, &record);
}

uint16_t GameMaterial_GetEffectParametersSizeEvent() { return GetEffectParametersSize_Event; }
uint16_t GameMaterial_GetParseEffectParametersEvent() { return ParseEffectParameters_Event; }
uint16_t GameMaterial_GetCreateEffectEvent() { return CreateEffect_Event; }
