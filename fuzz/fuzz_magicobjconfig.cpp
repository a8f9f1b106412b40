// Fuzz entry: arbitrary bytes as a magic-object configuration file, loaded
// as the start-up loads "magicobjconfig.qsc" (configurations register their
// definitions and the editor's magic-object type builds its block from their
// tag items), written back, and then used: a configured name made into a
// magic object. The engine starts afresh for every input.
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "core/app.h"
#include "core/file.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "engine_start.h"
#include "environment/bsptree.h"
#include "render/mtp.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "world/editormagicobj.h"
#include "world/magicobj.h"
#include "world/magicobjconfig.h"
#include "world/magicobjcontainer.h"
#include "world/physicsmagicobj.h"
#include "world/physicsobj.h"
#include "world/physicsobjtype.h"
#include "world/rigidobj.h"
#include "world/qobj.h"
#include "world/tagitem.h"

namespace {

struct Fatal {};
void Quiet(const char*) {}
void AfterFatal(const char*, va_list) { throw Fatal{}; }
void ScriptQuiet(const char*, void*) {}

constexpr unsigned kParts = tv::ENGINE_CORE | tv::ENGINE_OBJECT_LAYER;

void RegisterWorld() {
    FirstPerson_Init();
    MTP_Init();
    AttachEvents_Init();
    BspTree_Register();
    ModelObj_Register();
    RigidDynCubeObj_Register();
    ModelObj_RegisterWorldParams();
    TagItem_Register();
    MagicObjConfigContainer_Register();
    MagicObjConfig_Register();
    MagicObjLayer_Register();
    EditorMagicObj_Register();
}

// One step of the shutdown; a script may have removed what a step removes (a fatal there ends only that step).
void Step(void (*step)()) {
    try {
        step();
    } catch (const Fatal&) {
    }
}

// In reverse; module state that outlives a run (type ids, lists, the TaskType choices) is left clean.
void UnregisterWorld() {
    Step(MagicObjDef_FreeRows);  // the rows' blocks go before memory does
    Step(EditorMagicObj_Unregister);
    Step(PhysicsMagicObj_Unregister);
    Step(MagicObjContainer_Unregister);
    Step(MagicObj_Unregister);
    Step(MagicObjDef_FreeAll);
    Step(PhysicsObj_Unregister);
    Step(PhysicsObjType_Unregister);
    Step(MagicObjConfig_Unregister);
    Step(MagicObjConfigContainer_Unregister);
    Step(TagItem_Unregister);
    Step(ModelObj_FreeWorldParams);
    Step(RigidDynCubeObj_Unregister);
    Step(ModelObj_Unregister);
    Step(BspTree_Unregister);
    Step(AttachEvents_Quit);
    Step(MTP_Quit);
    Step(FirstPerson_Quit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App_ResetState();
    App_SetCompileScripts(0);
    tv::Engine_Start(kParts);
    PC_SetAllHandlers(Quiet, AfterFatal);
    Script_SetErrorHandler(ScriptQuiet, nullptr);
    Script_SetWarningHandler(ScriptQuiet, nullptr);
    Script_SetMessageHandler(ScriptQuiet, nullptr);
    Script_SetLoopLimit(20000);
    try {
        RegisterWorld();
        FileHandle* file = File_Open("w", "RAM:magicobjconfig.qsc");
        if (file != nullptr) {
            if (size > 0) {
                File_Write(file, data, size);
            }
            File_Close(file);
        }
        QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        QTask* container = MagicObjConfigContainer_Load("RAM:magicobjconfig.qsc", root);
        if (container == nullptr) {
            __builtin_trap();  // a file that yields nothing still gives a container
        }
        MagicObjConfigContainer_Save(container, "RAM:out.qsc");
        for (int i = 0; i < MagicObjDef_GetCount(); i++) {
            MagicObjDef* row = MagicObjDef_Get(i);
            if (row->name[0] == '\0') {
                continue;
            }
            MagicObjInit init{};
            init.definitionName = row->name;
            init.attachId = -1;
            Matrix_SetIdentity(&init.orientation);
            MagicObj_CreateFromDefinition(root, &init);
        }
        Task_Delete(root);
    } catch (const Fatal&) {
    }
    Script_SetBreakRequest(0);
    UnregisterWorld();
    tv::Engine_Stop(kParts);
    return 0;
}
