// EditorMagicObj: the editor's spinning magic object.
#include "world/editormagicobj.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/mem.h"
#include "script/script_symbols.h"
#include "world/cameracube.h"
#include "world/magicobjconfig.h"
#include "world/tagitem.h"

// Defines a magic object whose turn about z is worked out from its parameters alone, for display
// in the editor. The parameters reach it by two routes into the same block layout: parsed from
// script arguments, or read from the tag items of a configuration. At each magic-object Enter the
// angle from that block is applied to the relative orientation, combined with the carrier's, and
// the task is handed to the rigid object's draw handler. Registration comes first, since it
// creates the type and ties the handlers to its events.
uint16_t EditorMagicObj_Type = QTASK_TYPE_UNDEFINED;

namespace {

const char* const EDITORMAGICOBJ_FIRST = "EDITORMAGICOBJ - First Frame";
const char* const EDITORMAGICOBJ_LAST = "EDITORMAGICOBJ - Last Frame";
const char* const EDITORMAGICOBJ_SPEED = "EDITORMAGICOBJ - Rotation Speed";

EditorMagicObj* AsEditor(QTask* task) { return reinterpret_cast<EditorMagicObj*>(task); }

// Always filed, with the scaled model radius; the render data follow the model.
void EditorMagicObj_Create(QTask* task, void* data) {
    EditorMagicObj* object = AsEditor(task);
    object->drawnModel = nullptr;
    // Without setup data the object is only reset: the null parameters written here are what
    // EditorMagicObj_Enter later takes as an angle of 0.
    if (data == nullptr) {
        RigidObj_Reset(&object->magic.rigid, nullptr);
        object->magic.owner = nullptr;
        object->magic.parameters = nullptr;
        object->magic.keyframes = nullptr;
        return;
    }
    MagicObj_Setup(&object->magic, static_cast<const MagicObjInit*>(data), 1);
    object->drawnModel = object->magic.rigid.model.model;
}

void EditorMagicObj_Size(QTask*, void* data) { *static_cast<int32_t*>(data) = int32_t(sizeof(EditorMagicObjParameters)); }

void EditorMagicObj_Parse(QTask*, void* data) {
    MagicObjParseRecord* record = static_cast<MagicObjParseRecord*>(data);
    EditorMagicObjParameters* block = static_cast<EditorMagicObjParameters*>(record->block);
    int argc = Script_GetArgCount(record->args);
    int i = record->first;
    // Arguments are read from record->first on in the order speed, first frame, last frame, and
    // each one past the end becomes 0. With first = 2 and argc = 4, argument 2 is the speed, 3 the
    // first frame, and the last frame is 0 because 4 < 4 fails.
    block->rotationSpeed = i < argc ? static_cast<float>(Script_GetRealArg(i, record->args)) : 0.0f;
    block->firstFrame = i + 1 < argc ? Script_GetIntArg(i + 1, record->args) : 0;
    block->lastFrame = i + 2 < argc ? Script_GetIntArg(i + 2, record->args) : 0;
}

/*
EditorMagicObj_UpdateTagItems: the three tag items of the configuration
(made with 0 when missing) become its new block.
*/
void EditorMagicObj_UpdateTagItems(QTask*, void* data) {
    MagicObjConfig* config = static_cast<MagicObjTagItemsMessage*>(data)->config;
    QTask* holder = &config->task;
    auto* block = static_cast<EditorMagicObjParameters*>(Mem_Alloc(4, sizeof(EditorMagicObjParameters)));
    block->firstFrame = TagItem_GetInt32(EDITORMAGICOBJ_FIRST, holder, 1, 0);
    block->lastFrame = TagItem_GetInt32(EDITORMAGICOBJ_LAST, holder, 1, 0);
    block->rotationSpeed = TagItem_GetReal32(EDITORMAGICOBJ_SPEED, holder, 1, 0.0f);
    MagicObjConfig_ReplaceBlock(config, block);
}

/*
EditorMagicObj_Enter: the carrier's orientation P times the relative
orientation turned about z by the spin; then drawn as a rigid object.
*/
void EditorMagicObj_Enter(QTask* task, void* data) {
    EditorMagicObj* object = AsEditor(task);
    MagicObjEnterMessage message = *static_cast<MagicObjEnterMessage*>(data);
    ModelObj& m = object->magic.rigid.model;
    const auto* parameters = static_cast<const EditorMagicObjParameters*>(object->magic.parameters);
    float angle = parameters != nullptr ? EditorMagicObj_Angle(parameters) : 0.0f;
    // The turn goes into a matrix of its own, so relativeOrientation stays as it was and repeated
    // draws do not add up their angles.
    Matrix33 turned{};
    Matrix_RotateZ(m.relativeOrientation, &turned, angle);
    // Without a carrier orientation the object keeps the one it had, and the turn is not applied.
    if (message.orientation != nullptr) {
        Matrix_Multiply(*message.orientation, turned, &m.orientation);
        m.orientation.counter = message.orientation->counter + m.relativeOrientation.counter + 2;
    }
    // The lightmaps belong to the model they were made for, so they are dropped when another one
    // has been put in since.
    if (m.model != object->drawnModel) {
        std::memset(object->magic.rigid.lightmap, 0, sizeof(object->magic.rigid.lightmap));
        object->magic.rigid.lightmapSet = nullptr;
        object->drawnModel = m.model;
    }
    void* value = nullptr;
    if (message.record != nullptr) {
        std::memcpy(&value, message.record, sizeof(value));
    }
    // The handler is looked up on the rigid type, so the draw does not depend on what this type
    // itself answers to the plain Enter event.
    QTaskHandler draw = QTask_GetHandler(QTASK_EVENT_ENTER, RigidDynCubeObj_Type);
    if (draw != nullptr) {
        draw(task, value);
    }
}

}  // namespace

float EditorMagicObj_Angle(const EditorMagicObjParameters* parameters) {
    // The last frame counts only in this test. With first 10, last 20 and speed 0.1 the angle is
    // 10 x 0.1 = 1 radian; with first 10 and last 10 it is 0.
    if (parameters->firstFrame == parameters->lastFrame) {
        return 0.0f;
    }
    return float(parameters->firstFrame) * parameters->rotationSpeed;
}

void EditorMagicObj_Register() {
    // MagicObj_Type is read here as the base, so it has to be registered before this runs.
    EditorMagicObj_Type = TaskType_Create(0, int32_t(sizeof(EditorMagicObj)), "EditorMagicObj", MagicObj_Type);
    uint16_t type = EditorMagicObj_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, EditorMagicObj_Create);
    TaskType_SetHandler(type, GetMagicObjParameterSize_Event, EditorMagicObj_Size);
    TaskType_SetHandler(type, GetParseMagicObjParameters_Event, EditorMagicObj_Parse);
    TaskType_SetHandler(type, MagicObjUpdateTagItems_Event, EditorMagicObj_UpdateTagItems);
    TaskType_SetHandler(type, MagicObjEnter_Event, EditorMagicObj_Enter);
    // Traces, material queries and vertex picking never see it.
    for (uint16_t event : {uint16_t(QTASK_EVENT_TRACELINES), uint16_t(QTASK_EVENT_GETNEXTZ),
                           uint16_t(QTASK_EVENT_GETMATERIAL), GetClosestVertex_Event}) {
        TaskType_SetHandler(type, event, nullptr);
    }
    Script_RegisterIntConstant("TASKTYPE_EDITORMAGICOBJ", type);
    MagicObjConfig_AddTaskTypeChoice("TASKTYPE_EDITORMAGICOBJ");
}

void EditorMagicObj_Unregister() {
    Script_RemoveSymbol("TASKTYPE_EDITORMAGICOBJ");
    TaskType_DeleteAndClear(&EditorMagicObj_Type);
}
