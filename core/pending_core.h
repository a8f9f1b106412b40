// Temporary stand-ins for engine-core functions whose own modules are being
// built beside this one (input, crash
// report, object files, level ids, parameter lists). Each goes when its
// module lands; the bodies are neutral.
#pragma once

#include <cstdint>

struct QTask;
struct ParamList;


// Input devices and ports.
struct InputBinding {
    uint32_t flags;
    int32_t source;
    int32_t code;
};
void DirectInput_Init();
void DirectInput_Shutdown();
void Mouse_Create();
void Mouse_Release();
void Mouse_Poll();
int Mouse_IsPresent();
void Joystick_InitAll();
void Joystick_ReleaseAll();
int Keyboard_IsAvailable();
int Keyboard_IsDown(int code);
int Keyboard_WasDown(int code);
extern uint16_t InputPort_Type;
void InputPort_Register();
void InputPort_Unregister();
void InputPort_DefinePort(int port, const InputBinding* bindings, int count, int analogueSource, float maximum,
                          float rampStep, float decayStep);
void InputPort_SetDefined(int port, int flag);
void InputPort_UpdateAllButtons();

// Object files, level ids and parameter lists.
QTask* Task_LoadObjectFile(const char* name, QTask* parent, int createFirst);
void LevelQTaskID_ClearDefined(QTask* task);
void ParamList_Free(ParamList* list);
