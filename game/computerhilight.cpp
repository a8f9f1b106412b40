// Map computer highlights: the ComputerHilight type, its id-list parser and
// the highlight list the map's markers walk.
#include "game/computerhilight.h"

#include <cstddef>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "game/computer.h"
#include "game/computerobject.h"
#include "script/script_expr.h"
#include "world/editorobj.h"
#include "world/rigidobj.h"

uint16_t ComputerHilight_Type = QTASK_TYPE_UNDEFINED;

namespace {

QTaskList* hilight_list = nullptr;
ParamList* hilight_params = nullptr;
// Numbers are read whole; larger values than any level task id saturate here.
constexpr int64_t HILIGHT_NUMBER_LIMIT = 1000000;

ComputerHilight* Hilight_Of(QTask* task) { return reinterpret_cast<ComputerHilight*>(task); }

void Hilight_Copy(char* out, size_t size, const char* text) {
    std::strncpy(out, text, size - 1);
    out[size - 1] = '\0';
}

/*
Hilight_Create: empty expression and id list, no sprite, shape and colour
none, no labels, no objective; the highlight joins the list (a 33rd is the
list's fatal error).
*/
void Hilight_Create(QTask* task, void*) {
    ComputerHilight* h = Hilight_Of(task);
    LevelExpression_Init(&h->expression);
    h->taskIds[0] = '\0';
    h->spriteName[0] = '\0';
    Hilight_Copy(h->shapeText, sizeof(h->shapeText), "MARKER_NONE");
    Hilight_Copy(h->colourText, sizeof(h->colourText), "MARKER_COLOR_NONE");
    h->titleKey[0] = '\0';
    h->infoKey[0] = '\0';
    h->objective = -1;
    h->idCount = 0;
    h->spriteIndex = -1;
    h->shape = MARKER_NONE;
    h->colour = MARKER_COLOR_NONE;
    h->highlighted = 0;
    if (hilight_list != nullptr) QTaskList_Add(hilight_list, task);
}

void Hilight_Delete(QTask* task, void*) {
    ComputerHilight* h = Hilight_Of(task);
    LevelExpression_Free(&h->expression);
    if (hilight_list != nullptr) QTaskList_RemoveIfPresent(hilight_list, task);
}

/*
Hilight_Run: while the expression has a text and a compiled form, its value
(truncated to an integer) is the highlighted flag.
*/
void Hilight_Run(QTask* task, void*) {
    ComputerHilight* h = Hilight_Of(task);
    if (h->expression.source != nullptr && h->expression.source[0] != '\0' && h->expression.compiled != nullptr) {
        h->highlighted = static_cast<int32_t>(LevelExpression_Evaluate(&h->expression, task));
    }
}

/*
Hilight_UpdateInternalData: the id list parsed, the sprite found by name,
shape and colour evaluated as integer expressions (marker constants or
plain numbers), the expression compiled.
*/
void Hilight_UpdateInternalData(QTask* task, void*) {
    ComputerHilight* h = Hilight_Of(task);
    h->taskIds[sizeof(h->taskIds) - 1] = '\0';
    h->idCount = ComputerHilight_ParseIds(h->taskIds, h->ids, COMPUTERHILIGHT_MAX_IDS);
    h->spriteName[sizeof(h->spriteName) - 1] = '\0';
    h->spriteIndex = ComputerHilight_FindSprite(h->spriteName);
    h->shapeText[sizeof(h->shapeText) - 1] = '\0';
    h->colourText[sizeof(h->colourText) - 1] = '\0';
    h->shape = h->shapeText[0] != '\0' ? Script_EvalIntText(h->shapeText) : MARKER_NONE;
    h->colour = h->colourText[0] != '\0' ? Script_EvalIntText(h->colourText) : MARKER_COLOR_NONE;
    LevelExpression_Compile(&h->expression, task);
}

void Hilight_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = hilight_params; }

/*
Hilight_DrawComputerObject: when highlighted, the record gets the sprite,
shape, colour and labels and every listed task that exists draws itself
with them; with an empty list the sprite stands at the highlight's own
position.
*/
}  // namespace

void ComputerHilight_DrawComputerObject(QTask* task, void* data) {
    ComputerHilight* h = Hilight_Of(task);
    ComputerObjectDrawInfo* info = static_cast<ComputerObjectDrawInfo*>(data);
    if (info == nullptr || !h->highlighted) return;
    const Sprite* sprite = nullptr;
    if (h->spriteIndex >= 0 && h->spriteIndex < COMPUTER_HILIGHT_SPRITES) {
        if (ComputerResources* resources = ComputerMenu_GetResources()) sprite = resources->hilight[h->spriteIndex];
    }
    info->sprite = sprite;
    info->shape = h->shape;
    info->colour = h->colour;
    info->titleKey = h->titleKey;
    info->infoKey = h->infoKey;
    for (int32_t i = 0; i < h->idCount; ++i) {
        if (QTask* listed = LevelQTaskID_GetTask(h->ids[i])) Task_SendEvent(listed, DrawComputerObject_Event, info);
    }
    if (h->idCount == 0 && sprite != nullptr) {
        info->objectPosition = h->position;
        ComputerObject_DrawMarker(info);
    }
}

namespace {

/*
Hilight_TaskPosition: a listed task's position for the objective pointers:
the camera target it answers, else its place as a world object.
*/
bool Hilight_TaskPosition(QTask* task, Vec3d* out) {
    if (QTask_GetHandler(QTASK_EVENT_GETCAMERATARGET, task->type) == nullptr) return false;
    CameraTargetRecord target{};
    Task_SendEvent(task, QTASK_EVENT_GETCAMERATARGET, &target);
    *out = target.position;
    return true;
}

}  // namespace

/*
ComputerHilight_ParseIds: character by character; numbers are read whole;
a minus after an id marks a range whose end adds the ids strictly between
(counting up from the previous id) and then itself; a minus before any id
is ignored; anything else but a blank cancels the pending range. Stops when
the list is full.
*/
int32_t ComputerHilight_ParseIds(const char* text, int32_t* ids, int32_t capacity) {
    int32_t count = 0;
    bool range = false;
    if (text == nullptr || ids == nullptr) return 0;
    const char* p = text;
    while (*p != '\0' && count < capacity) {
        const char c = *p;
        if (c == ' ') {
            ++p;
        } else if (c == '-') {
            range = true;
            ++p;
        } else if (c >= '0' && c <= '9') {
            int64_t value = 0;
            while (*p >= '0' && *p <= '9') {
                if (value < HILIGHT_NUMBER_LIMIT) value = value * 10 + (*p - '0');
                ++p;
            }
            if (value > HILIGHT_NUMBER_LIMIT) value = HILIGHT_NUMBER_LIMIT;
            const int32_t number = static_cast<int32_t>(value);
            if (range && count > 0) {
                for (int32_t id = ids[count - 1] + 1; id < number && count < capacity; ++id) ids[count++] = id;
            }
            if (count < capacity) ids[count++] = number;
            range = false;
        } else {
            range = false;
            ++p;
        }
    }
    return count;
}

int32_t ComputerHilight_FindSprite(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < COMPUTER_HILIGHT_SPRITES; ++i) {
        if (std::strcmp(name, COMPUTER_HILIGHT_NAMES[i]) == 0) return i;
    }
    return -1;
}

QTaskList* ComputerHilight_GetList() { return hilight_list; }

int32_t ComputerHilight_GetPositionsById(Vec3d* first, Vec3d* second, int32_t objective) {
    int32_t count = 0;
    if (hilight_list == nullptr) return 0;
    for (int32_t i = 0; i < hilight_list->count; ++i) {
        ComputerHilight* h = Hilight_Of(hilight_list->items[i]);
        if (h->objective != objective || h->idCount == 0) continue;
        QTask* task = LevelQTaskID_GetTask(h->ids[0]);
        Vec3d position{};
        if (task == nullptr || !Hilight_TaskPosition(task, &position)) continue;
        Vec3d* out = count == 0 ? first : second;
        if (out != nullptr) *out = position;
        ++count;
    }
    return count;
}

void ComputerHilight_SetSprite(QTask* hilight, const char* spriteName) {
    if (hilight == nullptr) return;
    ComputerHilight* h = Hilight_Of(hilight);
    h->highlighted = 1;
    Hilight_Copy(h->spriteName, sizeof(h->spriteName), spriteName != nullptr ? spriteName : "");
    h->spriteIndex = ComputerHilight_FindSprite(h->spriteName);
}

/*
ComputerHilight_Register: the type under the editor objects, its parameter
list, the highlight list of 32.
*/
void ComputerHilight_Register() {
    const uint16_t type = TaskType_Create(0, sizeof(ComputerHilight), "ComputerHilight", EditorRigidObj_GetTypeID());
    ComputerHilight_Type = type;
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_CREATE, Hilight_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, Hilight_Delete);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, Hilight_Run);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), Hilight_GetParameterList);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), Hilight_UpdateInternalData);
    // The marker event may come later in the start-up; ComputerObject_Register then installs the handler.
    if (DrawComputerObject_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, DrawComputerObject_Event, ComputerHilight_DrawComputerObject);
    }
    hilight_list = QTaskList_New(COMPUTERHILIGHT_CAPACITY);
    hilight_params = ParamList_Create(9);
    struct Row {
        const char* name;
        int type;
        size_t offset;
    };
    const Row rows[] = {
        {"Position", ParamType_GetReal64x3(), offsetof(ComputerHilight, position)},
        {"Hilight", ParamType_GetVarString(), offsetof(ComputerHilight, expression.source)},
        {"TaskID", ParamType_GetString256(), offsetof(ComputerHilight, taskIds)},
        {"Click to select sprite", ParamType_GetString256(), offsetof(ComputerHilight, spriteName)},
        {"Marker mesh", ParamType_GetString32(), offsetof(ComputerHilight, shapeText)},
        {"Marker color", ParamType_GetString32(), offsetof(ComputerHilight, colourText)},
        {"Title text resource", ParamType_GetString256(), offsetof(ComputerHilight, titleKey)},
        {"Info text resource", ParamType_GetString256(), offsetof(ComputerHilight, infoKey)},
        {"Objective", ParamType_GetInt32(), offsetof(ComputerHilight, objective)},
    };
    for (const Row& r : rows) {
        ParamList_Add(hilight_params, r.name, r.type, static_cast<int>(r.offset), PARAM_FLAG_SAVE, nullptr);
    }
}

void ComputerHilight_Unregister() {
    TaskType_DeleteAndClear(&ComputerHilight_Type);
    if (hilight_list != nullptr) {
        QTaskList_Delete(hilight_list);
        hilight_list = nullptr;
    }
    if (hilight_params != nullptr) {
        ParamList_Free(hilight_params);
        hilight_params = nullptr;
    }
}
