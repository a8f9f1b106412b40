// Radios (see radio.h).
#include "objects/radio.h"

#include <cstddef>
#include <cstdio>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "game/game.h"
#include "objects/generator.h"
#include "objects/terminal.h"
#include "world/modelobj.h"

uint16_t Radio_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t RADIO_PARAM_FLAGS = 7;

ParamList* radio_params;
// The numbers drawn while no game runs (the tools).
RandomState radio_random;
bool radio_randomSeeded;

Radio* Radio_Of(QTask* task) { return reinterpret_cast<Radio*>(task); }
const Vec3d* Radio_Position(QTask* task) { return &reinterpret_cast<ModelObj*>(task)->base.obj.position; }

// The current game's numbers, so that a replay of the game hears the same programme.
RandomState* Radio_Random() {
    if (GameTask* game = Game_GetCurrentGame()) return &game->random;
    if (!radio_randomSeeded) {
        Random_Seed(&radio_random);
        radio_randomSeeded = true;
    }
    return &radio_random;
}

void Radio_OnCreate(QTask* task, void* data) {
    ExplodeObject_OnCreate(task, data);
    Radio* r = Radio_Of(task);
    r->sound = nullptr;
    r->pause = 0;
    r->isOn = 0;
    r->isSymbolsRegistered = 0;
    r->symbolPrefix[0] = '\0';
    LevelExpression_Init(&r->onExpression);
    for (char* name : r->sounds) name[0] = '\0';
    r->shutdownSound[0] = '\0';
}

void Radio_OnUpdate(QTask* task, void* data) {
    ExplodeObject_OnUpdate(task, data);
    Radio* r = Radio_Of(task);
    for (char* name : r->sounds) name[RADIO_NAME_SIZE - 1] = '\0';
    r->shutdownSound[RADIO_NAME_SIZE - 1] = '\0';
    r->isOn = 0;
    r->pause = 0;
    LevelExpression_Compile(&r->onExpression, task);
}

/*
Radio_OnRun: the exploding object runs; an exploded radio is off, any
other follows its expression (when it compiled). Off: the programme stops
and, on the step it went off, the shutdown sound plays. On: while a sound
plays nothing happens; after it the pause counts down; then a random one
of the four sounds starts and a new pause of 150 to 299 steps is drawn,
also when the sound could not be made.
*/
void Radio_OnRun(QTask* task, void* data) {
    Radio* r = Radio_Of(task);
    const uint8_t wasOn = r->isOn;
    ExplodeObject_OnRun(task, data);
    r->isOn = Device_OnValue(task, &r->onExpression, r->isOn);
    if (r->isOn == 0) {
        Device_SwitchedOff(task, &r->sound, wasOn, r->shutdownSound);
        return;
    }
    if (r->sound != nullptr) {
        if (QTaskRef_GetTask(r->sound) != nullptr) return;
        Task_ReleaseRef(r->sound);
        r->sound = nullptr;
    }
    if (r->pause > 0) {
        r->pause--;
        return;
    }
    RandomState* random = Radio_Random();
    const uint32_t pick = Random_Next(random) & uint32_t(RADIO_SOUNDS - 1);
    r->pause = int32_t(Random_Next(random) % uint32_t(RADIO_PAUSE_SPAN)) + RADIO_PAUSE_MIN;
    r->sound = Task_NewRef(Device_PlaySound(r->sounds[pick], task, Radio_Position(task)));
}

void Radio_OnDelete(QTask* task, void* data) {
    Radio* r = Radio_Of(task);
    Task_DeleteRef(&r->sound);
    LevelExpression_Free(&r->onExpression);
    ExplodeObject_OnDelete(task, data);
}

void Radio_Symbols(QTask* task, bool publish) {
    Radio* r = Radio_Of(task);
    const TimedActionVariable variables[] = {{".isOn", &r->isOn, 1}};
    TimedAction_Symbols(task, Radio_Type, &r->isSymbolsRegistered, r->symbolPrefix, variables, 1, publish);
}
void Radio_OnRegisterSymbols(QTask* task, void*) { Radio_Symbols(task, true); }
void Radio_OnRemoveSymbols(QTask* task, void*) { Radio_Symbols(task, false); }

void Radio_OnGetParameterList(QTask*, void* data) {
    if (data != nullptr) *static_cast<ParamList**>(data) = radio_params;
}

}  // namespace

Radio* Radio_FromTask(QTask* task) {
    if (task == nullptr || Radio_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, Radio_Type)) return nullptr;
    return Radio_Of(task);
}

/*
Radio_Register: the type on the exploding object, whose parameter list it
extends with the four sounds, the shutdown sound and the expression.
*/
void Radio_Register() {
    const uint16_t t = TaskType_Create(0, int32_t(sizeof(Radio)), "Radio", ExplodeObject_Type);
    Radio_Type = t;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, Radio_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, Radio_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, Radio_OnDelete);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), Radio_OnGetParameterList);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), Radio_OnUpdate);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), Radio_OnRegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), Radio_OnRemoveSymbols);
    TaskType_SetAllowSaveAll(t);

    const uint8_t f = RADIO_PARAM_FLAGS;
    ParamList* list = ParamList_CopyExtend(ExplodeObject_GetParameterList(), RADIO_SOUNDS + 2);
    static char labels[RADIO_SOUNDS][16];
    for (int i = 0; i < RADIO_SOUNDS; i++) {
        std::snprintf(labels[i], sizeof(labels[i]), "Radio sound %d", i);
        ParamList_Add(list, labels[i], ParamType_GetString16(), int(offsetof(Radio, sounds) + size_t(i) * RADIO_NAME_SIZE),
                      f, nullptr);
    }
    ParamList_Add(list, "Shutdown sound", ParamType_GetString16(), int(offsetof(Radio, shutdownSound)), f, nullptr);
    ParamList_Add(list, "On expression", ParamType_GetVarString(), int(offsetof(Radio, onExpression.source)), f,
                  nullptr);
    radio_params = list;
}

void Radio_Unregister() {
    ParamList_Free(radio_params);
    radio_params = nullptr;
    TaskType_DeleteAndClear(&Radio_Type);
}
