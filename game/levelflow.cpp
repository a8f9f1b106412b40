// The level flow: the LevelFlow task type, its script natives and
// variables, and the mission score shown at completion.
#include "game/levelflow.h"

#include <cstddef>
#include <cstdio>
#include <initializer_list>

#include "core/flowclock.h"
#include "core/input.h"
#include "core/core.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "game/loadingscreen.h"
#include "game/gamestate.h"
#include "game/game.h"
#include "humans/human.h"
#include "menus/config.h"
#include "menus/missionscore.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "world/editorobj.h"

uint16_t LevelFlow_Type = QTASK_TYPE_UNDEFINED;

namespace {

// The editor's model of a level flow, reserved when the type is registered.
constexpr const char* LEVELFLOW_EDITOR_MODEL = "306_01_1";
// DirectInput scan codes: Escape, and the top-row digits 1 to 9 then 0.
constexpr int LEVELFLOW_KEY_ESCAPE = 0x01;
constexpr int LEVELFLOW_DIGIT_KEYS[LEVELFLOW_KEYS] = {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
constexpr float LEVELFLOW_SECONDS_PER_HOUR = 3600.0f;
// The load font of the score table's title and cells.
constexpr const char* LEVELFLOW_SCORE_FONT_SIZE = "big";
constexpr int LEVELFLOW_FONT_NAME_SIZE = 260;

LevelFlow* levelflow_current;
ParamList* levelflow_params;
ParamList* levelflow_saved;
int8_t levelflow_keys[LEVELFLOW_KEYS];

// An expression counts only when it has both a source text and a compiled form.
bool LevelFlow_HasExpression(const LevelExpression* expression) {
    return expression->source != nullptr && expression->source[0] != '\0' && LevelExpression_IsValid(expression);
}

// An expression's value as the flow keeps it: converted to an integer, then narrowed to 8 bits.
int8_t LevelFlow_Narrow(double value) { return static_cast<int8_t>(static_cast<int32_t>(value)); }

void LevelFlow_RemoveSymbols(QTask* task, void*) {
    LevelFlow* flow = reinterpret_cast<LevelFlow*>(task);
    if (!flow->symbolsRegistered) {
        return;
    }
    static const char* const fields[] = {"isComplete", "isFailed", "nTick", "nTimeOfDayTick", "eDifficulty"};
    char name[QTASK_UNIQUE_NAME_SIZE + 32];
    for (const char* field : fields) {
        std::snprintf(name, sizeof(name), "%s.%s", flow->symbolName, field);
        Script_RemoveSymbol(name);
    }
    for (int i = 0; i < LEVELFLOW_KEYS; i++) {
        std::snprintf(name, sizeof(name), "Key%d.isPressed", i);
        Script_RemoveSymbol(name);
    }
    flow->symbolsRegistered = 0;
}

/*
LevelFlow_RegisterSymbols: once per level flow (the guard byte), its
per-instance variables under its unique name and the ten digit-key bytes
that level scripts read.
*/
void LevelFlow_RegisterSymbols(QTask* task, void*) {
    LevelFlow* flow = reinterpret_cast<LevelFlow*>(task);
    if (flow->symbolsRegistered) {
        return;
    }
    QTask_GetUniqueName(task, flow->symbolName, sizeof(flow->symbolName));
    char name[QTASK_UNIQUE_NAME_SIZE + 32];
    std::snprintf(name, sizeof(name), "%s.isComplete", flow->symbolName);
    Script_RegisterBoolVariable(name, &flow->complete);
    std::snprintf(name, sizeof(name), "%s.isFailed", flow->symbolName);
    Script_RegisterBoolVariable(name, &flow->failed);
    std::snprintf(name, sizeof(name), "%s.nTick", flow->symbolName);
    Script_RegisterTaskIntVariable(name, &flow->tick);
    std::snprintf(name, sizeof(name), "%s.nTimeOfDayTick", flow->symbolName);
    Script_RegisterTaskIntVariable(name, &flow->timeOfDayTick);
    std::snprintf(name, sizeof(name), "%s.eDifficulty", flow->symbolName);
    Script_RegisterTaskIntVariable(name, &flow->difficulty);
    for (int i = 0; i < LEVELFLOW_KEYS; i++) {
        std::snprintf(name, sizeof(name), "Key%d.isPressed", i);
        Script_RegisterBoolVariable(name, &levelflow_keys[i]);
    }
    flow->symbolsRegistered = 1;
}

/*
LevelFlow_Create: the new flow is the level's; the level starts (the game
seeds its random states, binds the player and makes the camera), then the
fields take their defaults and the active profile's difficulty.
*/
void LevelFlow_Create(QTask* task, void*) {
    LevelFlow* flow = reinterpret_cast<LevelFlow*>(task);
    levelflow_current = flow;
    Game_BeginLevel();
    flow->position = {0, 0, 0};
    Matrix_SetIdentity(&flow->orientation);
    flow->complete = 0;
    flow->failed = 0;
    flow->previousFailed = 0;
    flow->difficulty = Config_GetActiveDifficulty();
    flow->timeOfDayTick = 0;
    flow->tick = 0;
    flow->startTime = 0.0f;
    flow->interfaceTimerEnabled = 0;
    flow->maxLevelPlayTime = 0.0f;
    flow->symbolsRegistered = 0;
    flow->symbolName[0] = '\0';
    LevelExpression_Init(&flow->completeExpr);
    LevelExpression_Init(&flow->failedExpr);
}

/*
LevelFlow_Delete: the level ends with its flow; the flow's variables go
with it (only a flow placed with a level id published them).
*/
void LevelFlow_Delete(QTask* task, void*) {
    LevelFlow* flow = reinterpret_cast<LevelFlow*>(task);
    if (levelflow_current == flow) {
        levelflow_current = nullptr;
    }
    Game_EndLevel();
    if (LevelQTaskID_Find(task) >= 0) {
        LevelFlow_RemoveSymbols(task, nullptr);
    }
    LevelExpression_Free(&flow->completeExpr);
    LevelExpression_Free(&flow->failedExpr);
}

/*
LevelFlow_Run: one simulation step. The children run first; then both
expressions are evaluated, also after the mission ended, and each true
value sets the mission state again (complete shows the score). Failed
wins over complete in the same step. The counters advance and the digit
keys are read for the scripts of the next step.
*/
void LevelFlow_Run(QTask* task, void*) {
    const EditorState* editor = EditorState_Get();
    if (editor->active && !editor->playing) {
        return;
    }
    LevelFlow* flow = reinterpret_cast<LevelFlow*>(task);
    flow->previousFailed = flow->failed;
    Task_RunChildren(task);
    if (LevelFlow_HasExpression(&flow->completeExpr)) {
        flow->complete = LevelFlow_Narrow(LevelExpression_Evaluate(&flow->completeExpr, task));
        if (flow->complete != 0) {
            Game_SetMissionState(1);
            Game_ShowMissionScore();
        }
    }
    if (LevelFlow_HasExpression(&flow->failedExpr)) {
        flow->failed = LevelFlow_Narrow(LevelExpression_Evaluate(&flow->failedExpr, task));
        if (flow->failed != 0) {
            Game_SetMissionState(2);
        }
    }
    if (flow->failed != 0) {
        flow->complete = 0;
    }
    flow->tick += 1;
    flow->timeOfDayTick += 1;
    for (int i = 0; i < LEVELFLOW_KEYS; i++) {
        levelflow_keys[i] = Keyboard_IsDown(LEVELFLOW_DIGIT_KEYS[i]) ? LEVELFLOW_KEY_HELD : 0;
    }
}

void LevelFlow_UpdateInternalData(QTask* task, void*) {
    LevelFlow* flow = reinterpret_cast<LevelFlow*>(task);
    LevelExpression_Compile(&flow->completeExpr, task);
    LevelExpression_Compile(&flow->failedExpr, task);
}

void LevelFlow_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = levelflow_params; }
void LevelFlow_GetSerializeParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = levelflow_saved; }

// --- Script natives -------------------------------------------------------------------

ScriptValue* LevelFlow_NativeBreakCutSceneKey(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(result, Keyboard_IsDown(LEVELFLOW_KEY_ESCAPE) ? 128 : 0);
}

ScriptValue* LevelFlow_NativeLevelFailed(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(result, levelflow_current != nullptr ? levelflow_current->failed : 0);
}

ScriptValue* LevelFlow_NativeIsCountryUSA(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(result, 0);
}

// LevelFlow_SetTimeOfDay (hours): the time-of-day ticks for that hour; nothing without an hour or a flow.
ScriptValue* LevelFlow_NativeSetTimeOfDay(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (levelflow_current != nullptr && Script_GetArgCount(ctx) >= 1) {
        double hours = Script_GetRealArg(0, ctx);
        // An hour beyond the tick range (a script's typo) saturates instead of wrapping.
        levelflow_current->timeOfDayTick =
            Script_RealToInt(hours * LEVELFLOW_SECONDS_PER_HOUR * static_cast<double>(GAME_FREQUENCY));
    }
    return Script_SetIntValue(result, 0);
}

}  // namespace

LevelFlow* LevelFlow_GetCurrent() { return levelflow_current; }

int LevelFlow_IsLevelFailed() { return levelflow_current != nullptr ? levelflow_current->failed : 0; }

int32_t LevelFlow_GetTicksLeft() {
    if (levelflow_current == nullptr) {
        return 0;
    }
    // A play time beyond the tick range saturates; the difference is taken in 64 bits.
    int64_t limit = Script_RealToInt(static_cast<double>(levelflow_current->maxLevelPlayTime) * GAME_FREQUENCY);
    int64_t left = limit - levelflow_current->tick;
    return left > 0 ? static_cast<int32_t>(left) : 0;
}

float LevelFlow_GetTimeOfDay() {
    if (levelflow_current == nullptr) {
        return 0.0f;
    }
    return static_cast<float>(levelflow_current->timeOfDayTick) /
               (static_cast<float>(GAME_FREQUENCY) * LEVELFLOW_SECONDS_PER_HOUR) +
           levelflow_current->startTime;
}

int8_t LevelFlow_GetKeyByte(int n) { return n >= 0 && n < LEVELFLOW_KEYS ? levelflow_keys[n] : 0; }

void LevelFlow_Register() {
    LevelFlow_Type = TaskType_Create(0, sizeof(LevelFlow), "LevelFlow", EditorRigidObj_GetTypeID());
    TaskType_SetHandlerNoArg(LevelFlow_Type, QTASK_EVENT_CREATE, LevelFlow_Create);
    TaskType_SetHandlerNoArg(LevelFlow_Type, QTASK_EVENT_RUN, LevelFlow_Run);
    TaskType_SetHandlerNoArg(LevelFlow_Type, QTASK_EVENT_DELETE, LevelFlow_Delete);
    TaskType_SetHandler(LevelFlow_Type, Param_GetUpdateInternalDataEvent(), LevelFlow_UpdateInternalData);
    TaskType_SetHandler(LevelFlow_Type, Param_GetParameterListEvent(), LevelFlow_GetParameterList);
    TaskType_SetHandler(LevelFlow_Type, Serialize_GetSerializeParameterListEvent(),
                        LevelFlow_GetSerializeParameterList);
    TaskType_SetHandler(LevelFlow_Type, QTask_GetRegisterLevelScriptSymbolsEvent(), LevelFlow_RegisterSymbols);
    TaskType_SetHandler(LevelFlow_Type, QTask_GetRemoveLevelScriptSymbolsEvent(), LevelFlow_RemoveSymbols);
    TaskType_SetHandler(LevelFlow_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    levelflow_params = ParamList_Create(7);
    ParamList_Add(levelflow_params, "Position", ParamType_GetObjectPos(), offsetof(LevelFlow, position), PARAM_FLAG_SAVE,
                  nullptr);
    ParamList_Add(levelflow_params, "Orientation", ParamType_GetReal32x9(), offsetof(LevelFlow, orientation),
                  PARAM_FLAG_SAVE, nullptr);
    ParamList_AddRanged(levelflow_params, offsetof(LevelFlow, startTime), ParamType_GetReal32(), "Start time",
                        PARAM_FLAG_SAVE, 0.0, 100.0);
    ParamList_Add(levelflow_params, "Complete", ParamType_GetVarString(), offsetof(LevelFlow, completeExpr.source),
                  PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(levelflow_params, "Failed", ParamType_GetVarString(), offsetof(LevelFlow, failedExpr.source),
                  PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(levelflow_params, "Interface timer enabled", ParamType_GetBool8(),
                  offsetof(LevelFlow, interfaceTimerEnabled), PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(levelflow_params, "Max level play time", ParamType_GetReal32(), offsetof(LevelFlow, maxLevelPlayTime),
                  PARAM_FLAG_SAVE, nullptr);
    levelflow_saved = ParamList_Create(2);
    ParamList_Add(levelflow_saved, "Tick", ParamType_GetInt32(), offsetof(LevelFlow, tick), PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(levelflow_saved, "nTimeOfDayTick", ParamType_GetInt32(), offsetof(LevelFlow, timeOfDayTick),
                  PARAM_FLAG_SAVE, nullptr);
    MTP_NewVirModel(LEVELFLOW_EDITOR_MODEL);
    Script_RegisterIntConstant("TASKTYPE_LEVELFLOW", LevelFlow_Type);
    Script_RegisterIntFunction("LevelFlow_GetBreakCutSceneKey", LevelFlow_NativeBreakCutSceneKey, 0);
    Script_RegisterIntFunction("LevelFlow_LevelFailed", LevelFlow_NativeLevelFailed, 0);
    Script_RegisterIntFunction("LevelFlow_IsCountryUSA", LevelFlow_NativeIsCountryUSA, 0);
    Script_RegisterIntFunction("LevelFlow_SetTimeOfDay", LevelFlow_NativeSetTimeOfDay, -1);
    for (int8_t& key : levelflow_keys) {
        key = 0;
    }
}

void LevelFlow_Unregister() {
    for (const char* name : {"TASKTYPE_LEVELFLOW", "LevelFlow_GetBreakCutSceneKey", "LevelFlow_LevelFailed",
                             "LevelFlow_IsCountryUSA", "LevelFlow_SetTimeOfDay"}) {
        Script_RemoveSymbol(name);
    }
    // A table kept after the last mission goes with the program.
    Game_DeleteMissionScoreScreen();
    ParamList_Free(levelflow_saved);
    ParamList_Free(levelflow_params);
    levelflow_saved = levelflow_params = nullptr;
    TaskType_DeleteAndClear(&LevelFlow_Type);
}

// --- Mission score at completion ------------------------------------------------------

/*
Game_ShowMissionScore: the score table of the mission just completed, for
the player's statistics and the level's targets, in the "big" load font of
the screen width. It has no parent: it outlives the level, and the loading
screen of the next mission draws it. A table shown before in this level
(Complete stays true until the game moves on, and a Failed expression true
in the same step keeps the level running) is deleted once the new one
holds the fonts, rather than only let go: let go, every step would leave
one more table behind.
*/
void Game_ShowMissionScore() {
    QTask* previous = Game_GetMissionScoreScreen();
    QTask* screen = nullptr;
    QTask* player = LevelQTaskID_GetTask(0);
    if (!Game_IsMultiplayer() && player != nullptr && TaskType_IsA(player->type, Human_GetTypeID())) {
        char font[LEVELFLOW_FONT_NAME_SIZE];
        Game_MakeLoadFontName(font, sizeof(font), LEVELFLOW_SCORE_FONT_SIZE, MenuWindow_ScreenWidth());
        MissionScoreSettings* settings = MissionScore_FindSettings();
        MissionScoreRecord record;
        MissionScore_FromHuman(reinterpret_cast<const Human*>(player), &record);
        screen = MissionScoreScreen_New(MISSIONSCORESCREEN_NO_BOX, nullptr, &record,
                                        settings != nullptr ? &settings->targets[0][0] : nullptr, 0, 0, 0, 0, font,
                                        font);
    }
    Game_SetMissionScoreScreen(screen);
    if (previous != nullptr) {
        Task_Delete(previous);
    }
}
