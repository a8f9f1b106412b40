// The LightmapInfo task type: a level designer's handle on the static
// lightmaps of a part of the level (its parent's subtree). It collects the
// lightmap items of the rigid objects below its parent, loads them after the
// level is loaded, and on its buttons reloads or blanks them and counts their
// texels. Also the light calculation's progress window.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/ptrarray.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/timer.h"
#include "environment/lightmap.h"
#include "environment/sector.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/renderobjects.h"
#include "render/light.h"
#include "render/textobj.h"
#include "world/editorobj.h"
#include "world/magicobj.h"
#include "world/modelobj.h"
#include "world/rigidobj.h"

// Finds the lightmapped objects around a task by sending them an event, then loads what they
// report. Lightmap_Enumerate fills a record and sends it to the asking task's parent; plain tasks
// relay it to their children, while rigid objects add items and adjust the record for what lies
// below them. LightmapInfo_Load walks the resulting list, on a parameter update as well as after a
// level load, and stores the totals in the task. Registration has to come after that of the rigid
// object types, which otherwise get no handler. The progress window shares no state with the rest.
uint16_t LightmapInfo_Type = QTASK_TYPE_UNDEFINED;
uint16_t EnumerateLightmapVirModels_Event = QTASK_EVENT_UNDEFINED;
uint16_t GetNumberOfFormFactors_Event = QTASK_EVENT_UNDEFINED;
uint16_t CalculateFormFactors_Event = QTASK_EVENT_UNDEFINED;
uint16_t EmitRadiosity_Event = QTASK_EVENT_UNDEFINED;

namespace {

ParamList* lightmapinfo_params;
PtrArray* lightmapinfo_list;  // every LightmapInfo task

// Passes the record on to each child of `parent`.
void LightmapInfo_PassToChildren(QTask* parent, LightmapEnumRecord* record) {
    // Callers pass a magic container or a building's interior unchecked, so null means there is
    // nothing to enumerate.
    if (parent == nullptr) {
        return;
    }
    for (QTask* child = Task_GetFirstChild(parent); child != nullptr;) {
        // Fetched before the event is sent, so the walk does not depend on the child's links once
        // its handler has run.
        QTask* next = Task_GetNextSibling(child);
        Task_SendEvent(child, EnumerateLightmapVirModels_Event, record);
        child = next;
    }
}

void LightmapInfo_EnumerateChildren(QTask* task, void* data) {
    // Plain tasks contribute no items but must relay the record, or rigid objects deeper in the
    // tree would not be reached.
    LightmapInfo_PassToChildren(task, static_cast<LightmapEnumRecord*>(data));
}

/*
RigidDynCubeObj_EnumerateLightmap: an object collects its own items and
passes the record on to its magic objects, a building's rooms (with the
building's indoor ambient) and its children. An object with a LightmapInfo
of its own, other than the one that asks, belongs to that one and is
skipped with everything below it.
*/
void RigidDynCubeObj_EnumerateLightmap(QTask* task, void* data) {
    LightmapEnumRecord* incoming = static_cast<LightmapEnumRecord*>(data);
    // Only direct children are looked at. The asking task is itself a child of the object where
    // the enumeration starts, so without the exemption that object would turn down its own
    // request.
    for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
        if (child->type == LightmapInfo_Type && child != incoming->task) {
            return;
        }
    }
    LightmapEnumRecord own;
    LightmapEnumRecord* record = incoming;
    const int id = LevelQTaskID_Find(task);
    // An object with a level id numbers its subtree afresh in a copy, so the caller's count is
    // untouched for later siblings. The items pointer is copied too, so everything still lands in
    // one list. Example: an object with id 7 collects with count 0, its first child without an id
    // with count 1 and the next such child with count 2.
    if (id >= 0) {
        own = *incoming;
        own.levelId = id;
        own.count = 0;
        own.letter = 0;
        record = &own;
    }
    RigidDynCubeObj* object = reinterpret_cast<RigidDynCubeObj*>(task);
    Lightmap_CollectFileNames(object->lightmapSets, task, object->model.model, record);
    object->lightmapSet = object->lightmapSets[0];
    // Advanced after the object's own items are collected and before anything below it is visited,
    // so descendants sharing the record see the next number.
    record->count++;
    LightmapInfo_PassToChildren(object->model.magicContainer, record);
    if (Sector_IsBuilding(task)) {
        SectorObject* building = SectorObject_From(task);
        // The record may be the caller's own, so the outer ambient has to be put back after the
        // rooms are done; otherwise the building's children and later siblings would be lit with
        // the indoor value.
        const float saved[3] = {record->ambient[0], record->ambient[1], record->ambient[2]};
        std::memcpy(record->ambient, building->ambient, sizeof(record->ambient));
        LightmapInfo_PassToChildren(building->interior, record);
        std::memcpy(record->ambient, saved, sizeof(record->ambient));
    }
    LightmapInfo_PassToChildren(task, record);
}

void LightmapInfo_Create(QTask* task, void*) {
    LightmapInfo* info = LightmapInfo_From(task);
    info->update = info->updateAllAndSave = info->calculate = info->calculateAllAndSave = info->propagate = 0;
    info->showTexelNormals = 0;
    info->resolution = 150;
    info->texelsAllocated = info->blankTexels = info->statisticA = info->statisticB = 0;
    info->indoorAmbient[0] = info->indoorAmbient[1] = info->indoorAmbient[2] = 0.0f;
    info->filename[0] = '\0';
    // The list exists only between LightmapInfo_Register and LightmapInfo_Unregister.
    if (lightmapinfo_list != nullptr) {
        PtrArray_Add(lightmapinfo_list, task);
    }
}

void LightmapInfo_Delete(QTask* task, void*) {
    // The list holds task pointers, so a task has to leave it on deletion. After unregistration
    // the pointer is null and there is nothing to remove from.
    if (lightmapinfo_list != nullptr) {
        PtrArray_Remove(lightmapinfo_list, task);
    }
}

// Texels of an item's set.
int32_t LightmapInfo_Texels(const LightmapItem* item) {
    int32_t total = 0;
    if (item->set != nullptr) {
        for (int32_t i = 0; i < item->set->header.count; i++) {
            // Sizes are stored in pairs, two entries per lightmap: a set of two with sizes 8, 8,
            // 16, 4 gives 64 + 64 = 128. An item without a set counts as 0.
            total += int32_t(item->set->sizes[2 * i]) * int32_t(item->set->sizes[2 * i + 1]);
        }
    }
    return total;
}

/*
LightmapInfo_Load: collects the scope's items and loads each; with
`afterLoad` the numbered fallback counts only objects with a level id,
magic objects and rooms. Totals the texels and the statistics.
*/
void LightmapInfo_Load(QTask* task, int force, bool afterLoad) {
    LightmapInfo* info = LightmapInfo_From(task);
    info->texelsAllocated = 0;
    info->blankTexels = 0;
    int32_t unused;
    // Both results of this call are dropped; the values kept in the task come from the call after
    // the loop.
    Lightmap_TakeStatistics(&unused);
    PtrArray* items = Lightmap_Enumerate(task);
    int32_t numbered = 0;
    for (int32_t i = 0; i < PtrArray_Count(items); i++) {
        LightmapItem* item = static_cast<LightmapItem*>(PtrArray_Get(items, i));
        int32_t number = i;
        // On a button press the number is simply the list index. After a level load only counted
        // owners advance it and the others get -1: for an object with an id, a plain object and a
        // room the numbers are 0, -1, 1 instead of 0, 1, 2.
        if (afterLoad) {
            QTask* owner = item->owner;
            const bool counted = LevelQTaskID_Find(owner) >= 0 ||
                                 (MagicObj_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(owner->type, MagicObj_Type)) ||
                                 Sector_IsRoom(owner);
            number = counted ? numbered++ : -1;
        }
        Lightmap_LoadFile(force, item, 0, info->filename, number);
        const int32_t texels = LightmapInfo_Texels(item);
        info->texelsAllocated += texels;
        // A forced load counts every item as blank; otherwise only the items that did not come
        // from a file are added.
        if (force || !item->fromFile) {
            info->blankTexels += texels;
        }
    }
    // Lightmap_Enumerate creates the list and leaves its release to the caller.
    PtrArray_Destroy(items);
    info->statisticA = Lightmap_TakeStatistics(&info->statisticB);
}

void LightmapInfo_UpdateInternalData(QTask* task, void*) {
    LightmapInfo* info = LightmapInfo_From(task);
    // Only a building that is the direct parent takes the colour. It is stored before the load
    // below, because the enumeration reads the building's ambient when it descends into the rooms.
    if (task->parent != nullptr && Sector_IsBuilding(task->parent)) {
        std::memcpy(SectorObject_From(task->parent)->ambient, info->indoorAmbient, sizeof(info->indoorAmbient));
    }
    // Calculate takes precedence over update: with both set there is a single, forced load. The
    // texel normals switch is not cleared afterwards, so while it is on every parameter update
    // reloads.
    if (App_GetObjectLightmapsEnabled() && (info->calculate || info->update || info->showTexelNormals)) {
        LightmapInfo_Load(task, info->calculate ? 1 : 0, false);
    }
    // Cleared even when object lightmaps are disabled, so a press is not carried over to a later
    // update.
    info->calculate = 0;
    info->update = 0;
}

void LightmapInfo_AfterLoad(QTask* task, void*) {
    LightmapInfo* info = LightmapInfo_From(task);
    // Reset outside the condition, so the displayed count is 0 when lightmaps are disabled.
    info->texelsAllocated = 0;
    if (App_GetObjectLightmapsEnabled()) {
        LightmapInfo_Load(task, 0, true);
    }
}

// Hands out the shared list itself, not a copy; it stays owned here and is freed in
// LightmapInfo_Unregister.
void LightmapInfo_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = lightmapinfo_params; }

void LightmapInfo_BuildParams() {
    // The size equals the number of entries added below, so change both together. Each entry ties
    // a label to a byte offset in LightmapInfo, and its parameter type has to match the field
    // found there.
    ParamList* p = ParamList_Create(10);
    ParamList_Add(p, "Hemicube resolution", ParamType_GetInt32(), offsetof(LightmapInfo, resolution), 7, nullptr);
    ParamList_Add(p, "Indoors ambient light", ParamType_GetRGB(), offsetof(LightmapInfo, indoorAmbient), 7, nullptr);
    ParamList_Add(p, "Update lightmaps", ParamType_GetPushButton(), offsetof(LightmapInfo, update), 6, nullptr);
    ParamList_Add(p, "Update all lightmaps and save", ParamType_GetPushButton(),
                  offsetof(LightmapInfo, updateAllAndSave), 6, nullptr);
    ParamList_Add(p, "Calculate lightmaps", ParamType_GetPushButton(), offsetof(LightmapInfo, calculate), 6, nullptr);
    ParamList_Add(p, "Calculate all lightmaps and save", ParamType_GetPushButton(),
                  offsetof(LightmapInfo, calculateAllAndSave), 6, nullptr);
    ParamList_Add(p, "Propagate lightmap info", ParamType_GetPushButton(), offsetof(LightmapInfo, propagate), 6,
                  nullptr);
    ParamList_Add(p, "Show texel normals", ParamType_GetBool8(), offsetof(LightmapInfo, showTexelNormals), 6, nullptr);
    ParamList_Add(p, "Texels allocated", ParamType_GetInt32(), offsetof(LightmapInfo, texelsAllocated), 2, nullptr);
    ParamList_Add(p, "Filename", ParamType_GetString16(), offsetof(LightmapInfo, filename), 1, nullptr);
    lightmapinfo_params = p;
}

}  // namespace

// The cast checks nothing: the caller must know that the task is of this type.
LightmapInfo* LightmapInfo_From(QTask* task) { return reinterpret_cast<LightmapInfo*>(task); }

PtrArray* Lightmap_Enumerate(QTask* task) {
    LightmapEnumRecord record{};
    record.task = task;
    // These starting values hold until an object with a level id replaces them in its copy.
    // Without such an object the first one collects with count -1, the next with 0.
    record.letter = -1;
    record.levelId = -1;
    record.count = -1;
    record.items = PtrArray_Create(LIGHTMAP_LIST_START, LIGHTMAP_LIST_STEP, 1);
    const SceneLights* scene = Scene_GetLights();
    std::memcpy(record.ambient, scene->ambient, sizeof(record.ambient));
    // A task without a parent yields an empty list, not null, so callers can loop over and destroy
    // the result in either case.
    if (task->parent != nullptr) {
        Task_SendEvent(task->parent, EnumerateLightmapVirModels_Event, &record);
    }
    return record.items;
}

void LightmapInfo_Register() {
    LightmapInfo_Type = TaskType_Create(0, int32_t(sizeof(LightmapInfo)), "LightmapInfo", QTask_GetTypeID());
    EnumerateLightmapVirModels_Event = TaskEvent_Create(LightmapInfo_Type, "EnumerateLightmapVirModels");
    GetNumberOfFormFactors_Event = TaskEvent_Create(QTASK_TYPE_UNDEFINED, "GetNumberOfFormFactors");
    CalculateFormFactors_Event = TaskEvent_Create(QTASK_TYPE_UNDEFINED, "CalculateFormFactors");
    EmitRadiosity_Event = TaskEvent_Create(QTASK_TYPE_UNDEFINED, "EmitRadiosity");
    TaskType_SetHandler(LightmapInfo_Type, QTASK_EVENT_CREATE, LightmapInfo_Create);
    TaskType_SetHandlerNoArg(LightmapInfo_Type, QTASK_EVENT_DELETE, LightmapInfo_Delete);
    TaskType_SetHandler(LightmapInfo_Type, Param_GetUpdateInternalDataEvent(), LightmapInfo_UpdateInternalData);
    TaskType_SetHandler(LightmapInfo_Type, Param_GetParameterListEvent(), LightmapInfo_GetParameterList);
    TaskType_SetHandlerNoArg(LightmapInfo_Type, QTask_GetUpdateInternalDataAfterLoadEvent(), LightmapInfo_AfterLoad);
    TaskType_SetHandler(QTask_GetTypeID(), EnumerateLightmapVirModels_Event, LightmapInfo_EnumerateChildren);
    // LightmapInfo gets its own entry for the event instead of the relay set on the base type
    // above.
    TaskType_SetHandler(LightmapInfo_Type, EnumerateLightmapVirModels_Event, QTask_Nothing);
    // These checks see the types as they are now; a type registered later would not receive its
    // handler here.
    if (EditorRigidObj_Type != QTASK_TYPE_UNDEFINED) {
        TaskType_SetHandler(EditorRigidObj_Type, EnumerateLightmapVirModels_Event, LightmapInfo_EnumerateChildren);
    }
    if (RigidDynCubeObj_Type != QTASK_TYPE_UNDEFINED) {
        TaskType_SetHandler(RigidDynCubeObj_Type, EnumerateLightmapVirModels_Event, RigidDynCubeObj_EnumerateLightmap);
    }
    LightmapInfo_BuildParams();
    lightmapinfo_list = PtrArray_Create(16, 16, 1);
    LightHemicube_InitTables();
}

void LightmapInfo_Unregister() {
    LightHemicube_FreeTables();
    PtrArray_Destroy(lightmapinfo_list);
    // Cleared because the create and delete handlers test this pointer before using the list.
    lightmapinfo_list = nullptr;
    ParamList_Free(lightmapinfo_params);
    lightmapinfo_params = nullptr;
    TaskEvent_DeleteAndClear(&EmitRadiosity_Event);
    TaskEvent_DeleteAndClear(&CalculateFormFactors_Event);
    TaskEvent_DeleteAndClear(&GetNumberOfFormFactors_Event);
    TaskEvent_DeleteAndClear(&EnumerateLightmapVirModels_Event);
    TaskType_DeleteAndClear(&LightmapInfo_Type);
}

// ---------------------------------------------------------------------------
// The progress window

struct LightProgress {
    int32_t x, y;
    // Both stay null when the font cannot be loaded; the text exists only together with the font
    // it was made from.
    Sprite* font;
    TextObj* text;
    // Milliseconds, as LightProgress_FormatText divides the difference by 1000 to get seconds.
    uint32_t start;
};

LightProgress* LightProgress_Create(int32_t x, int32_t y) {
    LightProgress* window = new LightProgress{x, y, nullptr, nullptr, Timer_GetTime()};
    // A missing font is no failure: the window is still returned and drawn, just without text.
    window->font = Font_Load("LOCAL:debug.fnt");
    if (window->font != nullptr) {
        window->text = TextObj_New(window->font, 47, 12);
        TextObj_SetPosition(window->text, float(x + 10), float(y + 10));
    }
    return window;
}

void LightProgress_FormatText(char* out, size_t size, float fraction, uint64_t elapsedMs, const char* title) {
    // Written as a negated comparison so that NaN also becomes 0.
    if (!(fraction > 0.0f)) {
        fraction = 0.0f;
    }
    if (fraction > 1.0f) {
        fraction = 1.0f;
    }
    const uint64_t elapsed = elapsedMs / 1000;
    // Extrapolates linearly: 30000 ms at fraction 0.25 gives a total of 120 s, so 90 s are left,
    // shown as 0:01:30. At fraction 0 no estimate is possible and the time left is 0. The
    // comparison on the next line keeps the unsigned subtraction from wrapping.
    const uint64_t total = fraction > 0.0f ? uint64_t(double(elapsedMs) / double(fraction)) / 1000 : elapsed;
    const uint64_t left = fraction > 0.0f && total > elapsed ? total - elapsed : 0;
    // Percentages are cut, not rounded, so 0.999 shows 99%. Hours wrap at 24: 90000 s appears as
    // 1:00:00.
    std::snprintf(out, size,
                  "%s\n\n%d%% complete\n\nElapsed time:         %2d:%02d:%02d\nEstimated time left:  %2d:%02d:%02d\n\n"
                  "Press and hold Ctrl+Shift+C to cancel\n",
                  title, int(fraction * 100.0f), int(elapsed / 3600 % 24), int(elapsed / 60 % 60), int(elapsed % 60),
                  int(left / 3600 % 24), int(left / 60 % 60), int(left % 60));
}

void LightProgress_Draw(LightProgress* window, float fraction, const char* title) {
    if (window == nullptr) {
        return;
    }
    if (!(fraction > 0.0f)) fraction = 0.0f;
    if (fraction > 1.0f) fraction = 1.0f;
    const float x = float(window->x), y = float(window->y);
    const float g128 = 128.0f / 255.0f, g40 = 40.0f / 255.0f, g80 = 80.0f / 255.0f;
    // Order matters: each rectangle covers part of the one before. What remains is a light edge at
    // the top and left and a dark one at the bottom and right, which makes the panel look raised.
    // The bar's trough swaps the two shades and looks sunken.
    Draw2D_Rect(x, y, 399, 119, g128, g128, g128, 0, 0);
    Draw2D_Rect(x + 1, y + 1, 399, 119, g40, g40, g40, 0, 0);
    Draw2D_Rect(x + 1, y + 1, 398, 118, g80, g80, g80, 0, 0);
    Draw2D_Rect(x + 10, y + 90, 379, 19, g40, g40, g40, 0, 0);
    Draw2D_Rect(x + 11, y + 91, 379, 19, g128, g128, g128, 0, 0);
    Draw2D_Rect(x + 11, y + 91, 378, 18, g80, g80, g80, 0, 0);
    // The filled part grows over the trough's 378 units: fraction 0.5 gives 189.
    Draw2D_Rect(x + 11, y + 91, fraction * 378.0f, 18, 0, 0, g80, 0, 0);
    if (window->text != nullptr) {
        char text[512];
        // Subtracting in 32 bits before widening keeps the result right when the timer wraps:
        // start 4294967290 and now 10 give 16 ms.
        LightProgress_FormatText(text, sizeof(text), fraction, uint64_t(uint32_t(Timer_GetTime() - window->start)),
                                 title);
        TextObj_SetRGB(window->text, 128, 128, 128);
        TextObj_SetText(window->text, text);
        TextObj_Draw(window->text);
    }
}

void LightProgress_Free(LightProgress* window) {
    if (window == nullptr) {
        return;
    }
    // The text was built on the font, so it goes first.
    if (window->text != nullptr) {
        TextObj_Free(window->text);
    }
    if (window->font != nullptr) {
        Font_Free(window->font);
    }
    delete window;
}
