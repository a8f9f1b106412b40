// Remote humans: the Human of every other player, moved by its pose updates.
#include "net/humanremote.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "net/pending.h"

uint16_t HumanRemote_Type = QTASK_TYPE_UNDEFINED;

void HumanRemote_Register() {
    HumanRemote_Type = TaskType_Create(0, int32_t(sizeof(HumanRemote)), "HumanRemote", Human_GetTypeID());
}

void HumanRemote_DeleteType() { TaskType_DeleteAndClear(&HumanRemote_Type); }

HumanRemote* HumanRemote_FromTask(QTask* task) {
    if (task == nullptr || HumanRemote_Type >= QTASK_MAX_TYPES || !TaskType_IsA(task->type, HumanRemote_Type)) {
        return nullptr;
    }
    return reinterpret_cast<HumanRemote*>(task);
}

QTask* HumanRemote_New(QTask* parent, const Vec3d* position, float heading, const char* model, int32_t team,
                       void* creationData) {
    if (parent == nullptr || HumanRemote_Type >= QTASK_MAX_TYPES) return nullptr;
    QTask* task = Task_Create(HumanRemote_Type, parent, creationData);
    if (task == nullptr) return nullptr;
    Human* h = reinterpret_cast<Human*>(task);
    h->Position = *position;
    h->Gamma = heading;
    h->Team = team;
    std::snprintf(h->Model, sizeof(h->Model), "%s", model != nullptr ? model : "");
    Task_BroadcastEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    return task;
}

void HumanRemote_ApplyPose(QTask* remote, const NetworkClientPose* pose, int32_t, int32_t) {
    Human* h = reinterpret_cast<Human*>(remote);
    h->Position = *Human_GetPosition(h) = pose->position;
    h->Gamma = pose->heading + 3.1415927f;
}

void HumanRemote_BuildPose(QTask*, uint8_t*) {}
void HumanRemote_RestartAt(QTask* remote, const Vec3d* position, float heading) {
    Human* h = reinterpret_cast<Human*>(remote);
    h->Position = *Human_GetPosition(h) = *position;
    h->Gamma = heading;
}
void HumanRemote_SetActivationValue(QTask*, int32_t) {}
void HumanRemote_SetLadderIndex(QTask*, int32_t) {}
void HumanRemote_StartRadio(QTask*) {}
bool HumanRemote_IsIdle(float, QTask*) { return false; }
int HumanRemote_EvaluatePose(QTask*, int32_t, Vec3d*, Vec3*) { return 0; }
int32_t HumanRemote_SmoothInterval(int32_t intervalMs, int32_t) { return intervalMs; }
double HumanRemote_NearestTurn(double yaw, double) { return yaw; }
double HumanRemote_PoseHeight(int32_t) { return 0.0; }
float HumanRemote_RadioAlpha(int32_t, int32_t) { return 0.0f; }
int32_t HumanRemote_ReadType() { return SPLINE_READ_BY_TIME; }
