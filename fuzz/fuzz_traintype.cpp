// Fuzz entry: physics-object type definitions of train cars, and a train
// taking them. The program starts once through its own start-up lists in a
// private folder. An input's first byte picks the owning task type the
// sample scripts give a train car's type (none, 0) or the Train type itself
// (whose definition reads the vehicle block it inherits); the rest is the
// text of the values after it, run as a DefinePhysicsObjType statement. A
// stored type holds at most 16 contacts and terminated names, and a Train
// type's vehicle block at most its surface records. A locomotive with a
// wagon is then made for every model the input defined, takes its type and
// is stepped from the start of a track and once more; the train and the
// types are deleted after each input.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/startup.h"
#include "core/app.h"
#include "core/param.h"
#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "vehicles/train.h"
#include "world/animtask.h"
#include "world/physicsobjtype.h"
#include "fuzz_live.h"
#include "fuzz_physicstype.h"
#include "fuzz_quiet.h"

namespace {

void Start() { fuzzfolder::StartQuietTool("tv_fuzz_traintype"); }

bool Terminated(const char* field, size_t size) { return std::memchr(field, '\0', size) != nullptr; }

void CheckType(const PhysicsObjType* type) {
    if (!Terminated(type->name, sizeof(type->name)) || !Terminated(type->text, sizeof(type->text)) ||
        !Terminated(type->modelName, sizeof(type->modelName)) || type->contactCount < 0 ||
        type->contactCount > PHYSICSOBJTYPE_MAX_CONTACTS) {
        __builtin_trap();
    }
    if (type->taskType == Train_Type && type->parameters != nullptr) {
        const VehiclePhysicsBlock* block = static_cast<const VehiclePhysicsBlock*>(type->parameters);
        if (block->surfaceCount < 0 || block->surfaceCount > VEHICLE_MAX_SURFACES) __builtin_trap();
    }
}

Train* MakeCar(QTask* parent, const char* model) {
    Train* car = Train_FromTask(Task_Create(Train_Type, parent, nullptr));
    if (car == nullptr) __builtin_trap();
    std::snprintf(car->modelName, sizeof(car->modelName), "%s", model);
    Task_SendEvent(&car->vehicle.physics.rigid.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
    return car;
}

// A locomotive and its wagon of the model, from a track's start and one step on.
void RunTrain(const char* model) {
    QTask* holder = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    Train* head = MakeCar(holder, model);
    QTask* headTask = &head->vehicle.physics.rigid.model.base.obj.task;
    MakeCar(headTask, model);
    head->vehicle.originalThrust = 0.5f;
    float channels[ANIMTASK_CHANNELS] = {-1.0f, -1.0f};
    Train_ApplyChannels(head, 0, channels);
    channels[TRAIN_CHANNEL_THRUST] = 1.0f;
    Train_ApplyChannels(head, 1, channels);
    // A car that took a type steps; one without stays where it was.
    if (head->vehicle.physics.type == nullptr && head->vPos != head->startPos) __builtin_trap();
    Task_Delete(holder);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    if (size < 1) return 0;
    const uint16_t type = (data[0] & 1) ? Train_Type : 0;
    fuzzphys::DefineAndCheck(std::to_string(type) + ", ", data + 1, size - 1, "train.qsc",
                             [](const PhysicsObjType* t) {
                                 CheckType(t);
                                 RunTrain(t->modelName);
                             });
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
