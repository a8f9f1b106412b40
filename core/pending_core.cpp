// Temporary neutral stand-ins for engine-core functions whose modules are
// being built beside this one.
#include "core/pending_core.h"

#include "core/qtask.h"
#include "platform/window.h"


void DirectInput_Init() {}
void DirectInput_Shutdown() {}
void Mouse_Create() {}
void Mouse_Release() {}
void Mouse_Poll() {}
int Mouse_IsPresent() { return 0; }
void Joystick_InitAll() {}
void Joystick_ReleaseAll() {}
int Keyboard_IsAvailable() { return 0; }
int Keyboard_IsDown(int code) { return 0; }
int Keyboard_WasDown(int code) { return 0; }

uint16_t InputPort_Type = QTASK_TYPE_UNDEFINED;
void InputPort_Register() { InputPort_Type = TaskType_Create(0, sizeof(QTask), "InputPort", QTask_GetTypeID()); }
void InputPort_Unregister() {
    TaskType_Delete(InputPort_Type);
    InputPort_Type = QTASK_TYPE_UNDEFINED;
}
void InputPort_DefinePort(int port, const InputBinding* bindings, int count, int analogueSource, float maximum,
                          float rampStep, float decayStep) {}
void InputPort_SetDefined(int port, int flag) {}
void InputPort_UpdateAllButtons() {}

QTask* Task_LoadObjectFile(const char* name, QTask* parent, int createFirst) { return nullptr; }
void LevelQTaskID_ClearDefined(QTask* task) {}
void ParamList_Free(ParamList* list) {}
