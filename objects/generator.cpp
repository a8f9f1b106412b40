// Power generators (see generator.h).
#include "objects/generator.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "sound/sounddef.h"
#include "objects/terminal.h"
#include "world/modelobj.h"

uint16_t Generator_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t GENERATOR_PARAM_FLAGS = 7;
// The longest backup countdown (a level file may say anything).
constexpr float GENERATOR_MAX_BACKUP_STEPS = 2.0e9f;

ParamList* generator_params;

Generator* Generator_Of(QTask* task) { return reinterpret_cast<Generator*>(task); }
const Vec3d* Generator_Position(QTask* task) { return &reinterpret_cast<ModelObj*>(task)->base.obj.position; }

// The countdown of a backup time in seconds, truncated; no finite positive time is none.
int32_t Generator_BackupSteps(float seconds) {
    const int32_t steps = Param_SecondsToSteps(seconds);
    if (steps <= 0) return 0;
    return steps > int32_t(GENERATOR_MAX_BACKUP_STEPS) ? int32_t(GENERATOR_MAX_BACKUP_STEPS) : steps;
}

/*
Generator_OnCreate: an exploding object that is off, without sounds or
expression, with the default backup of 10 s and no countdown started.
*/
void Generator_OnCreate(QTask* task, void* data) {
    ExplodeObject_OnCreate(task, data);
    Generator* g = Generator_Of(task);
    g->runSound = nullptr;
    g->isOn = 0;
    g->isSymbolsRegistered = 0;
    g->symbolPrefix[0] = '\0';
    LevelExpression_Init(&g->onExpression);
    g->runSoundName[0] = g->shutdownSound[0] = '\0';
    g->backupSeconds = GENERATOR_DEFAULT_BACKUP;
    g->useBackupTimer = 1;
    g->nBackupTimer = GENERATOR_NO_BACKUP;
}

void Generator_OnUpdate(QTask* task, void* data) {
    ExplodeObject_OnUpdate(task, data);
    Generator* g = Generator_Of(task);
    g->runSoundName[GENERATOR_NAME_SIZE - 1] = '\0';
    g->shutdownSound[GENERATOR_NAME_SIZE - 1] = '\0';
    LevelExpression_Compile(&g->onExpression, task);
}

/*
Generator_OnRun: the exploding object runs; an exploded generator is off,
any other follows its expression (when it compiled). With the backup timer
a generator found off starts the countdown once; a finished countdown
keeps it on from then on. Off: the run sound stops and, on the step it
went off, the shutdown sound plays; on: the run sound loops.
*/
void Generator_OnRun(QTask* task, void* data) {
    Generator* g = Generator_Of(task);
    const uint8_t wasOn = g->isOn;
    ExplodeObject_OnRun(task, data);
    g->isOn = Device_OnValue(task, &g->onExpression, g->isOn);
    if (g->useBackupTimer) {
        if (g->isOn == 0 && g->nBackupTimer == GENERATOR_NO_BACKUP) g->nBackupTimer = Generator_BackupSteps(g->backupSeconds);
        if (g->nBackupTimer < 1) {
            g->isOn = 1;
        } else {
            g->nBackupTimer--;
        }
    }
    if (g->isOn == 0) {
        Device_SwitchedOff(task, &g->runSound, wasOn, g->shutdownSound);
        return;
    }
    if (QTaskRef_GetTask(g->runSound) != nullptr || g->runSoundName[0] == '\0') return;
    Task_ReleaseRef(g->runSound);
    g->runSound = Task_NewRef(Device_PlaySound(g->runSoundName, task, Generator_Position(task)));
}

void Generator_OnDelete(QTask* task, void* data) {
    Generator* g = Generator_Of(task);
    Task_DeleteRef(&g->runSound);
    ExplodeObject_OnDelete(task, data);
    LevelExpression_Free(&g->onExpression);
}

void Generator_Symbols(QTask* task, bool publish) {
    Generator* g = Generator_Of(task);
    const TimedActionVariable variables[] = {{".isOn", &g->isOn, 1}, {".nBackupTimer", &g->nBackupTimer, 4}};
    TimedAction_Symbols(task, Generator_Type, &g->isSymbolsRegistered, g->symbolPrefix, variables, 2, publish);
}
void Generator_OnRegisterSymbols(QTask* task, void*) { Generator_Symbols(task, true); }
void Generator_OnRemoveSymbols(QTask* task, void*) { Generator_Symbols(task, false); }

void Generator_OnGetParameterList(QTask*, void* data) {
    if (data != nullptr) *static_cast<ParamList**>(data) = generator_params;
}

}  // namespace

QTask* Device_PlaySound(const char* name, QTask* parent, const Vec3d* at) {
    if (name == nullptr || name[0] == '\0') return nullptr;
    QTask* sound = SoundDef_CreateInstance(name, parent);
    if (sound != nullptr && at != nullptr) SoundDef_SetPosition(sound, at);
    return sound;
}

uint8_t Device_Truncate8(double value) {
    return std::isfinite(value) && std::fabs(value) < 2.0e9 ? uint8_t(int32_t(value)) : 0;
}

uint8_t Device_OnValue(QTask* device, LevelExpression* expression, uint8_t current) {
    const ExplodeObject* e = ExplodeObject_FromTask(device);
    if (e != nullptr && e->isExploded) return 0;
    if (!LevelExpression_IsValid(expression)) return current;
    return Device_Truncate8(LevelExpression_Evaluate(expression, device));
}

void Device_SwitchedOff(QTask* device, QTaskRef** playing, uint8_t wasOn, const char* shutdownSound) {
    Task_DeleteRef(playing);
    if (wasOn) Device_PlaySound(shutdownSound, device, &reinterpret_cast<ModelObj*>(device)->base.obj.position);
}

Generator* Generator_FromTask(QTask* task) {
    if (task == nullptr || Generator_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, Generator_Type)) {
        return nullptr;
    }
    return Generator_Of(task);
}

/*
Generator_Register: the type on the exploding object, whose parameter list
it extends with its sounds, expression and backup timer.
*/
void Generator_Register() {
    const uint16_t t = TaskType_Create(0, int32_t(sizeof(Generator)), "Generator", ExplodeObject_Type);
    Generator_Type = t;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, Generator_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, Generator_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, Generator_OnDelete);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), Generator_OnGetParameterList);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), Generator_OnUpdate);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), Generator_OnRegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), Generator_OnRemoveSymbols);
    TaskType_SetAllowSaveAll(t);

    const uint8_t f = GENERATOR_PARAM_FLAGS;
    ParamList* list = ParamList_CopyExtend(ExplodeObject_GetParameterList(), 5);
    ParamList_Add(list, "Run sound", ParamType_GetString16(), int(offsetof(Generator, runSoundName)), f, nullptr);
    ParamList_Add(list, "Shutdown sound", ParamType_GetString16(), int(offsetof(Generator, shutdownSound)), f, nullptr);
    ParamList_Add(list, "On expression", ParamType_GetVarString(), int(offsetof(Generator, onExpression.source)), f,
                  nullptr);
    ParamList_Add(list, "Use backup timer", ParamType_GetBool8(), int(offsetof(Generator, useBackupTimer)), f, nullptr);
    ParamList_Add(list, "Seconds until power backup", ParamType_GetReal32(), int(offsetof(Generator, backupSeconds)), f,
                  nullptr);
    generator_params = list;
}

void Generator_Unregister() {
    ParamList_Free(generator_params);
    generator_params = nullptr;
    TaskType_DeleteAndClear(&Generator_Type);
}
