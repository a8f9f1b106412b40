// Alarm controls and alarm lights (see alarm.h).
#include "objects/alarm.h"

#include <cmath>

#include "world/modelobj.h"

uint16_t AlarmControl_Type = QTASK_TYPE_UNDEFINED;
uint16_t AlarmLight_Type = QTASK_TYPE_UNDEFINED;
uint16_t AlarmLightReflector_Type = QTASK_TYPE_UNDEFINED;

namespace {
QTask* alarmcontrol_current;
}  // namespace

AlarmControl* AlarmControl_FromTask(QTask* task) {
    if (task == nullptr || AlarmControl_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, AlarmControl_Type)) {
        return nullptr;
    }
    return reinterpret_cast<AlarmControl*>(task);
}
int32_t AlarmControl_IsAlarm(QTask* control) {
    const AlarmControl* a = AlarmControl_FromTask(control);
    return a != nullptr ? a->isAlarm : 0;
}
int32_t AlarmControl_IsLastAlarm(QTask* control) {
    const AlarmControl* a = AlarmControl_FromTask(control);
    return a != nullptr ? a->isLastAlarm : 0;
}
bool AlarmControl_IsAlarmOn(QTask* control) { return AlarmControl_IsAlarm(control) != 0; }
bool AlarmControl_GetPosition(QTask* control, Vec3d* out) {
    if (AlarmControl_FromTask(control) == nullptr || out == nullptr) return false;
    *out = reinterpret_cast<ModelObj*>(control)->base.obj.position;
    return true;
}
QTask* AlarmControl_GetCurrent() { return alarmcontrol_current; }

void AlarmControl_Register() {
    AlarmControl_Type = TaskType_Create(0, int32_t(sizeof(AlarmControl)), "AlarmControl", Terminal_Type);
}
void AlarmControl_Unregister() { TaskType_DeleteAndClear(&AlarmControl_Type); }

AlarmLight* AlarmLight_FromTask(QTask* task) {
    if (task == nullptr || AlarmLight_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, AlarmLight_Type)) {
        return nullptr;
    }
    return reinterpret_cast<AlarmLight*>(task);
}
AlarmLight* AlarmLightReflector_GetLight(QTask*) { return nullptr; }
float AlarmLight_GlowIntensity(float angle) {
    const float pi = 3.14159265f;
    return std::fabs(std::fmod(angle, pi) / pi - 0.5f) * 2.0f * 128.0f;
}
void AlarmLight_Register() {
    AlarmLight_Type = TaskType_Create(0, int32_t(sizeof(AlarmLight)), "AlarmLight", EditRigidObj_Type);
}
void AlarmLight_Unregister() { TaskType_DeleteAndClear(&AlarmLight_Type); }
