// Sound definition groups and their instances.
#include "sound/sounddefgroup.h"

#include <cstdio>

#include "script/script_symbols.h"

// Bundles several sound definitions under one name so that they can be found and played together.
// DefineGroup creates a group task and makes it the context of the nested definition calls, whose
// tasks become its children. Events then travel down to those children, while their parameter
// questions travel up through the group to the owner. A definition group stays when it has no
// children, whereas an instance deletes itself.
uint16_t SoundDefGroup_Type = QTASK_TYPE_UNDEFINED;

namespace {

SoundDefGroup* AsGroup(QTask* task) { return reinterpret_cast<SoundDefGroup*>(task); }

// The children run; an instance whose sounds have all ended ends too.
void SoundDefGroup_Run(QTask* task, void*) {
    Task_RunChildren(task);
    if (Task_GetFirstChild(task) == nullptr && AsGroup(task)->isDefinition == 0) {
        Task_Delete(task);
    }
}

// Asks upward first and fills in only what is still open, so the outermost position wins: in a
// group inside a group, the inner one finds the outer one's position already set. The answer
// points into the group task and holds only while that task lives.
void SoundDefGroup_UpdateParameters(QTask* task, void* data) {
    SoundParameterAnswer* answer = static_cast<SoundParameterAnswer*>(data);
    if (task->parent != nullptr) {
        Task_SendEvent(task->parent, UpdateSoundParameterList_Event, data);
    }
    if (answer->position == nullptr) {
        answer->position = &AsGroup(task)->position;
    }
}

// Searches depth first, and the first match stays because later groups return at once when a
// result is set. A group tests its own name before its children, so it hides a child of the same
// name.
void SoundDefGroup_Find(QTask* task, void* data) {
    SoundFindRequest* request = static_cast<SoundFindRequest*>(data);
    if (request->result != nullptr) {
        return;
    }
    if (std::strcmp(AsGroup(task)->name, request->name) == 0) {
        request->result = task;
        return;
    }
    Task_SendEventToChildren(task, FindSoundDef_Event, data);
}

// Kept here and not passed on; children get it when they ask through
// SoundDefGroup_UpdateParameters.
void SoundDefGroup_SetPosition(QTask* task, void* data) { AsGroup(task)->position = *static_cast<const Vec3d*>(data); }

// The children all receive the same data pointer, so for the radius and length queries they work
// on one shared record.
void SoundDefGroup_PassOn(QTask* task, void* data, uint16_t event) { Task_SendEventToChildren(task, event, data); }
void SoundDefGroup_PassVolume(QTask* task, void* data) { SoundDefGroup_PassOn(task, data, SetSoundVolume_Event); }
void SoundDefGroup_PassPitch(QTask* task, void* data) { SoundDefGroup_PassOn(task, data, SetSoundPitch_Event); }
void SoundDefGroup_PassRelative(QTask* task, void* data) {
    SoundDefGroup_PassOn(task, data, SetSoundRelativeToMicrophone_Event);
}
void SoundDefGroup_PassRadius(QTask* task, void* data) { SoundDefGroup_PassOn(task, data, GetSoundRadius_Event); }
void SoundDefGroup_PassLength(QTask* task, void* data) { SoundDefGroup_PassOn(task, data, GetSoundLength_Event); }

/*
SoundDefGroup_Save: the head line, the children one level deeper each on
its own line, and the closing after the last child (or after the name for
an empty group).
*/
void SoundDefGroup_Save(QTask* task, void* data) {
    SoundSaveData* save = static_cast<SoundSaveData*>(data);
    char name[SOUNDSAVE_QUOTED_SIZE];
    SoundSave_Begin(save, "%s(%s", "DefineGroup", SoundSave_Quote(name, AsGroup(task)->name));
    // Raised only around the children: a group at depth 0 has them begin at 1, and SoundSave_End
    // must see 0 again.
    save->depth++;
    if (Task_GetFirstChild(task) != nullptr) {
        save->text->append(",\r\n");
        Task_SendEventToChildren(task, SaveSounds_Event, data);
    }
    save->depth--;
    SoundSave_End(save, task);
}

/*
SoundDefGroup_Define: DefineGroup(name, definitions...). The group becomes
the context of the four natives while its further arguments (the nested
definition calls) are evaluated, so they create the group's children; the
previous context comes back afterwards.
*/
int32_t SoundDefGroup_Define(QTask* context, ScriptCallContext* call) {
    int count = Script_GetArgCount(call);
    if (count < 1) {
        SoundDef_CheckArgCount(context, call, "DefineGroup", 1);
        return 0;
    }
    // Refused before its arguments are evaluated: nothing deeper is created.
    int depth = 1;
    // Counts the new group as 1 and adds one for each group directly above: inside two nested
    // groups the new one is at 3. With the limit of 16, a seventeenth level is refused.
    for (QTask* task = context; task != nullptr && TaskType_IsA(task->type, SoundDefGroup_Type); task = task->parent) {
        depth++;
    }
    if (depth > SOUNDDEF_MAX_GROUP_DEPTH) {
        // A compiled script carries no lines: then the file alone is named.
        int line = Script_GetArgLine(0, call);
        if (line > 0) {
            Script_Error("DefineGroup(): groups nested deeper than %d in line %d of file '%s'",
                         SOUNDDEF_MAX_GROUP_DEPTH, line, SoundDef_ScriptOf(context));
        } else {
            Script_Error("DefineGroup(): groups nested deeper than %d in file '%s'", SOUNDDEF_MAX_GROUP_DEPTH,
                         SoundDef_ScriptOf(context));
        }
        return 0;
    }
    SoundDefGroup record{};
    SoundDef_ReadName(call, 0, "DefineGroup", record.name);
    SoundDefCreateData data{&record.header, 1};
    QTask* group = Task_Create(SoundSys_GetTypes()->group, context, &data);
    // This includes DefineGroup itself, so a nested group finds this one as its context and counts
    // its depth through it.
    for (int kind = 0; kind < SOUND_DEFINE_KINDS; kind++) {
        Script_SetSymbolContext(SoundSys_GetNativeName(SoundDefineKind(kind)), group);
    }
    // The values are dropped; reading an argument is what runs the nested definition call.
    // Argument 0, the name, has been read already.
    for (int i = 1; i < count; i++) {
        Script_GetIntArg(i, call);
    }
    // Without this, definitions written after the group would still land in it. For a nested group
    // the context is the outer group, so each level returns to its own.
    for (int kind = 0; kind < SOUND_DEFINE_KINDS; kind++) {
        Script_SetSymbolContext(SoundSys_GetNativeName(SoundDefineKind(kind)), context);
    }
    return count;
}

}  // namespace

// Serves definitions and instances alike: name and flag come from the source, the position starts
// at the origin, and children are not copied here. Without a source the group is an unnamed
// definition.
void SoundDefGroup_Create(QTask* task, void* data) {
    SoundDefGroup* group = AsGroup(task);
    const SoundDefCreateData* create = static_cast<const SoundDefCreateData*>(data);
    group->position = Vec3d{0, 0, 0};
    group->isDefinition = 1;
    group->name[0] = '\0';
    if (create != nullptr && create->definition != nullptr) {
        std::memcpy(group->name, AsGroup(create->definition)->name, sizeof(group->name));
        group->name[SOUNDDEF_NAME_SIZE - 1] = '\0';
        group->isDefinition = create->isDefinition != 0 ? 1 : 0;
    }
}

void SoundDefGroup_Register() {
    SoundDefGroup_Type = TaskType_Create(0, sizeof(SoundDefGroup), "SoundDefGroup", QTask_GetTypeID());
    uint16_t type = SoundDefGroup_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, SoundDefGroup_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, SoundDefGroup_Run);
    TaskType_SetHandler(type, UpdateSoundParameterList_Event, SoundDefGroup_UpdateParameters);
    TaskType_SetHandler(type, FindSoundDef_Event, SoundDefGroup_Find);
    TaskType_SetHandler(type, RequestSoundDef_Event, SoundDef_RequestHandler<SoundDefGroup>);
    TaskType_SetHandler(type, SetSoundPosition_Event, SoundDefGroup_SetPosition);
    TaskType_SetHandler(type, SetSoundVolume_Event, SoundDefGroup_PassVolume);
    TaskType_SetHandler(type, SetSoundPitch_Event, SoundDefGroup_PassPitch);
    TaskType_SetHandler(type, SetSoundRelativeToMicrophone_Event, SoundDefGroup_PassRelative);
    TaskType_SetHandler(type, GetSoundRadius_Event, SoundDefGroup_PassRadius);
    TaskType_SetHandler(type, GetSoundLength_Event, SoundDefGroup_PassLength);
    TaskType_SetHandler(type, SaveSounds_Event, SoundDefGroup_Save);
    SoundSys_GetTypes()->group = type;
    SoundSys_SetDefineHandler(SOUND_DEFINE_GROUP, SoundDefGroup_Define);
}

// Undoes the registration in reverse: the native goes first, so that no script call can create a
// group while its type is being removed.
void SoundDefGroup_Unregister() {
    SoundSys_SetDefineHandler(SOUND_DEFINE_GROUP, nullptr);
    SoundSys_GetTypes()->group = QTASK_TYPE_UNDEFINED;
    TaskType_DeleteAndClear(&SoundDefGroup_Type);
}
