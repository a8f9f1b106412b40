// Mission timers: the MissionTimer task type and its on-screen clock, the
// MissionTimerDrawTask.
#include "menus/missiontimer.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/flow.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/serialize.h"
#include "render/display.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "script/script_symbols.h"
#include "world/qobj.h"

uint16_t MissionTimer_Type = QTASK_TYPE_UNDEFINED;
uint16_t MissionTimerDrawTask_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr const char* MISSIONTIMER_FONT = "LOCAL:common/fonts/font3.fnt";
// The timer counts simulation steps: 30 a second, 1800 a minute.
constexpr int32_t MISSIONTIMER_TICKS_PER_SECOND = 30;
constexpr int32_t MISSIONTIMER_TICKS_PER_MINUTE = 60 * MISSIONTIMER_TICKS_PER_SECOND;
// Parameter flags of both lists.
constexpr uint8_t MISSIONTIMER_PARAM_FLAGS = 7;
constexpr float MISSIONTIMER_CLOCK_X = 0.5f;
constexpr float MISSIONTIMER_CLOCK_Y = 0.9f;
constexpr int MISSIONTIMER_CLOCK_TEXT = 32;

ParamList* missiontimer_params;
ParamList* missiontimer_saved;

MissionTimer* MissionTimer_Of(QTask* task) { return reinterpret_cast<MissionTimer*>(task); }
MissionTimerDrawTask* MissionTimerDraw_Of(QTask* task) { return reinterpret_cast<MissionTimerDrawTask*>(task); }

// An expression holds when it has text, compiled and evaluates to non-zero.
bool MissionTimer_Holds(LevelExpression* expression, QTask* task) {
    return expression->source != nullptr && expression->source[0] != '\0' && LevelExpression_IsValid(expression) &&
           LevelExpression_Evaluate(expression, task) != 0.0;
}

// The display's size (640 x 480 before a display exists).
void MissionTimer_ScreenSize(float* width, float* height) {
    const DisplayMode* mode = Display_GetMode();
    *width = static_cast<float>(mode != nullptr && mode->width > 0 ? mode->width : 640);
    *height = static_cast<float>(mode != nullptr && mode->height > 0 ? mode->height : 480);
}

// The clock goes with its reference (deleting through the reference deletes the task).
void MissionTimer_DeleteDrawTask(MissionTimer* timer) { Task_DeleteRef(&timer->drawTask); }

// A clock under the task the root flow keeps as the parent of the menus.
void MissionTimer_NewDrawTask(MissionTimer* timer) {
    if (timer->drawTask != nullptr) {
        Task_ReleaseRef(timer->drawTask);
        timer->drawTask = nullptr;
    }
    QTask* draw = Task_Create(MissionTimerDrawTask_Type, Flow_GetScreen(), nullptr);
    timer->drawTask = Task_NewRef(draw);
}

void MissionTimer_Create(QTask* task, void*) {
    MissionTimer* timer = MissionTimer_Of(task);
    LevelExpression_Init(&timer->startExpr);
    LevelExpression_Init(&timer->pauseExpr);
    timer->status = MISSIONTIMER_WAITING;
    timer->timeInSeconds = 0.0f;
    timer->ticksLeft = 0;
    timer->drawTask = nullptr;
}

void MissionTimer_Delete(QTask* task, void*) {
    MissionTimer* timer = MissionTimer_Of(task);
    LevelExpression_Free(&timer->startExpr);
    LevelExpression_Free(&timer->pauseExpr);
    MissionTimer_DeleteDrawTask(timer);
}

/*
MissionTimer_Run: waiting, the start expression starts the countdown and
makes the clock; running, the clock is made again when it is missing (a
loaded game), and unless paused one tick goes, or with none left the timer
expires. The clock shows the ticks left; an expired timer drops it.
*/
void MissionTimer_Run(QTask* task, void*) {
    MissionTimer* timer = MissionTimer_Of(task);
    if (timer->status == MISSIONTIMER_WAITING) {
        if (MissionTimer_Holds(&timer->startExpr, task)) {
            timer->status = MISSIONTIMER_RUNNING;
            MissionTimer_NewDrawTask(timer);
        }
    } else if (timer->status == MISSIONTIMER_RUNNING) {
        if (QTaskRef_GetTask(timer->drawTask) == nullptr) {
            MissionTimer_NewDrawTask(timer);
        }
        if (!MissionTimer_Holds(&timer->pauseExpr, task)) {
            if (timer->ticksLeft > 0) {
                timer->ticksLeft -= 1;
            } else {
                timer->status = MISSIONTIMER_EXPIRED;
            }
        }
    }
    QTask* draw = QTaskRef_GetTask(timer->drawTask);
    if (draw != nullptr) {
        MissionTimerDraw_Of(draw)->ticks = timer->ticksLeft;
    }
    if (timer->status == MISSIONTIMER_EXPIRED) {
        MissionTimer_DeleteDrawTask(timer);
    }
}

// UpdateInternalData: the expressions are compiled; the countdown is set from the seconds.
void MissionTimer_UpdateInternalData(QTask* task, void*) {
    MissionTimer* timer = MissionTimer_Of(task);
    LevelExpression_Compile(&timer->startExpr, task);
    LevelExpression_Compile(&timer->pauseExpr, task);
    timer->ticksLeft =
        Script_RealToInt(static_cast<double>(timer->timeInSeconds) * static_cast<double>(MISSIONTIMER_TICKS_PER_SECOND));
}

// DeSerialize: the clock goes (a running timer makes it again at its next step), then the saved fields.
void MissionTimer_DeSerialize(QTask* task, void* data) {
    MissionTimer_DeleteDrawTask(MissionTimer_Of(task));
    TaskType_CallBaseHandler(MissionTimer_Type, Serialize_GetDeSerializeEvent(), task, data);
}

void MissionTimer_OnRemove(QTask* task, void*) { MissionTimer_DeleteDrawTask(MissionTimer_Of(task)); }

void MissionTimer_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = missiontimer_params; }
void MissionTimer_GetSerializeParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = missiontimer_saved;
}

// The clock's viewport: one draw queue over the whole display.
void MissionTimerDraw_Create(QTask* task, void*) {
    MissionTimerDrawTask* d = MissionTimerDraw_Of(task);
    d->text = nullptr;
    d->font = nullptr;
    d->ticks = 0;
    std::memset(&d->viewport, 0, sizeof(d->viewport));
    Viewport_Setup(&d->viewport, 1);
    float width = 0.0f;
    float height = 0.0f;
    MissionTimer_ScreenSize(&width, &height);
    ViewportRect rect{0.0f, 0.0f, width, height};
    Viewport_SetRect(&d->viewport, &rect);
}

void MissionTimerDraw_Delete(QTask* task, void*) {
    MissionTimerDrawTask* d = MissionTimerDraw_Of(task);
    if (d->font != nullptr) {
        Font_Release(d->font);
        d->font = nullptr;
    }
    if (d->text != nullptr) {
        TextObj_Free(d->text);
        d->text = nullptr;
    }
    Viewport_Free(&d->viewport);
}

/*
MissionTimerDraw_Draw: the clock's viewport joins the renderer's list; on
first use the font and the text object are made; the time left is drawn
centred at half the width, nine tenths down.
*/
void MissionTimerDraw_Draw(QTask* task, void*) {
    MissionTimerDrawTask* d = MissionTimerDraw_Of(task);
    Viewport_Submit(&d->viewport, 1);
    if (d->font == nullptr) {
        d->font = Font_Get(MISSIONTIMER_FONT);
        if (d->font == nullptr) {
            // The reference is counted even when the font fails: it is given back, and the next draw tries again.
            Font_ReleaseByName(MISSIONTIMER_FONT);
            return;
        }
        d->text = TextObj_Create(d->font, 0.0f, 0.0f, "Test");
    }
    if (d->text == nullptr) {
        return;
    }
    char clock[MISSIONTIMER_CLOCK_TEXT];
    MissionTimer_FormatClock(d->ticks, clock, sizeof(clock));
    TextObj_SetText(d->text, clock);
    float width = 0.0f;
    float height = 0.0f;
    MissionTimer_ScreenSize(&width, &height);
    const int32_t x = static_cast<int32_t>(MISSIONTIMER_CLOCK_X * width) - TextObj_GetWidth(d->text) / 2;
    const int32_t y = static_cast<int32_t>(MISSIONTIMER_CLOCK_Y * height);
    TextObj_SetPosition(d->text, static_cast<float>(x), static_cast<float>(y));
    TextObj_Draw(d->text);
}

}  // namespace

void MissionTimer_FormatClock(int32_t ticks, char* out, int size) {
    std::snprintf(out, static_cast<size_t>(size), "%02d : %02d", ticks / MISSIONTIMER_TICKS_PER_MINUTE,
                  (ticks % MISSIONTIMER_TICKS_PER_MINUTE) / MISSIONTIMER_TICKS_PER_SECOND);
}

MissionTimerDrawTask* MissionTimer_GetDrawTask(MissionTimer* timer) {
    QTask* task = QTaskRef_GetTask(timer->drawTask);
    return task != nullptr ? MissionTimerDraw_Of(task) : nullptr;
}

uint16_t MissionTimer_GetTypeID() { return MissionTimer_Type; }
uint16_t MissionTimerDrawTask_GetTypeID() { return MissionTimerDrawTask_Type; }

void MissionTimer_Register() {
    const uint16_t type = TaskType_Create(0, sizeof(MissionTimer), "MissionTimer", QTask_GetTypeID());
    MissionTimer_Type = type;
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_CREATE, MissionTimer_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, MissionTimer_Delete);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, MissionTimer_Run);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), MissionTimer_UpdateInternalData);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), MissionTimer_GetParameterList);
    TaskType_SetHandler(type, Serialize_GetSerializeParameterListEvent(), MissionTimer_GetSerializeParameterList);
    TaskType_SetHandler(type, Serialize_GetDeSerializeEvent(), MissionTimer_DeSerialize);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    if (DynCubeObjRemove_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, DynCubeObjRemove_Event, MissionTimer_OnRemove);
    }
    const uint16_t draw = TaskType_Create(0, sizeof(MissionTimerDrawTask), "MissionTimerDrawTask", QTask_GetTypeID());
    MissionTimerDrawTask_Type = draw;
    TaskType_SetHandlerNoArg(draw, QTASK_EVENT_CREATE, MissionTimerDraw_Create);
    TaskType_SetHandlerNoArg(draw, QTASK_EVENT_DELETE, MissionTimerDraw_Delete);
    TaskType_SetHandlerNoArg(draw, Screen_GetDrawEvent(), MissionTimerDraw_Draw);
    TaskType_SetHandler(draw, Param_GetUpdateInternalDataEvent(), QTask_Nothing);
    missiontimer_params = ParamList_Create(3);
    ParamList_Add(missiontimer_params, "Start Timer Expression", ParamType_GetVarString(),
                  offsetof(MissionTimer, startExpr.source), MISSIONTIMER_PARAM_FLAGS, nullptr);
    ParamList_Add(missiontimer_params, "Pause Timer Expression", ParamType_GetVarString(),
                  offsetof(MissionTimer, pauseExpr.source), MISSIONTIMER_PARAM_FLAGS, nullptr);
    ParamList_Add(missiontimer_params, "Time In Seconds", ParamType_GetReal32(), offsetof(MissionTimer, timeInSeconds),
                  MISSIONTIMER_PARAM_FLAGS, nullptr);
    missiontimer_saved = ParamList_Create(2);
    ParamList_Add(missiontimer_saved, "nTicksLeft", ParamType_GetInt32(), offsetof(MissionTimer, ticksLeft),
                  MISSIONTIMER_PARAM_FLAGS, nullptr);
    ParamList_Add(missiontimer_saved, "eStatus", ParamType_GetInt32(), offsetof(MissionTimer, status),
                  MISSIONTIMER_PARAM_FLAGS, nullptr);
}

void MissionTimer_Unregister() {
    ParamList_Free(missiontimer_saved);
    ParamList_Free(missiontimer_params);
    missiontimer_saved = missiontimer_params = nullptr;
    TaskType_DeleteAndClear(&MissionTimerDrawTask_Type);
    TaskType_DeleteAndClear(&MissionTimer_Type);
}
