// Fuzz entry: arbitrary bytes as a magic-object configuration file, loaded
// as the start-up loads "magicobjconfig.qsc" (configurations register their
// definitions and the editor's magic-object type builds its block from their
// tag items), written back, loaded from what was written and written again
// (the two written files agree), and then used: a configured name made into
// a magic object. The engine starts once; after an input that ended in a
// fatal error the shared recovery of the object entries takes the input's
// tasks, rows and files, and the engine starts again only when that fails
// or many cut-off blocks have gathered.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/app.h"
#include "core/file.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "engine_start.h"
#include "fuzz_quiet.h"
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
#include "fatal_guard.h"
#include "fuzz_blocks.h"
#include "fuzz_live.h"
#include "fuzz_objects_support.h"

namespace {

using fuzzobj::Fatal;

// The files an input becomes.
constexpr std::initializer_list<const char*> kFiles = {"RAM:magicobjconfig.qsc", "RAM:out.qsc", "RAM:again.qsc"};

constexpr unsigned kParts = tv::ENGINE_CORE | tv::ENGINE_OBJECT_LAYER;

void RegisterWorld() {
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
}

// The bytes of a RAM: file.
std::string ReadRamFile(const char* name) {
    size_t size = 0;
    void* data = File_Load(name, &size);
    if (data == nullptr) {
        return std::string();
    }
    std::string text(static_cast<const char*>(data), size);
    File_Free(data);
    return text;
}

void WriteRamFile(const char* name, const uint8_t* data, size_t size) {
    if (File_Exists(name)) {
        File_Delete(name);
    }
    FileHandle* file = File_Open("w", name);
    if (file != nullptr) {
        if (size > 0) {
            File_Write(file, data, size);
        }
        File_Close(file);
    }
}

void Start() {
    fuzzblocks::Watch();
    App_ResetState();
    App_SetCompileScripts(0);
    tv::Engine_Start(kParts);
    fuzzlive::Epoch()++;
    tv::FatalGuard_InstallQuiet();  // no one reads warnings: they go unformatted
    Script_SetErrorHandler(fuzzquiet::ScriptError, nullptr);
    Script_SetWarningHandler(nullptr, nullptr);
    Script_SetMessageHandler(nullptr, nullptr);
    Script_SetLoopLimit(20000);
    RegisterWorld();
}

void Stop() {
    Script_SetBreakRequest(0);
    UnregisterWorld();
    tv::Engine_Stop(kParts);
}

// Loads a configuration file under a new root, and writes it to `out`.
QTask* LoadAndSave(const char* in, const char* out, std::string* written) {
    QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    QTask* container = MagicObjConfigContainer_Load(in, root);
    if (container == nullptr) {
        __builtin_trap();  // a file that yields nothing still gives a container
    }
    // A file the writer refuses (its top task not a savable container) has nothing to read back.
    *written = MagicObjConfigContainer_Save(container, out) ? ReadRamFile(out) : std::string();
    return root;
}

void DeleteFiles();

void DeleteFiles() {
    for (const char* name : kFiles) {
        if (File_Exists(name)) {
            File_Delete(name);
        }
    }
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    fuzzblocks::BeginInput();
    QTask* root = nullptr;
    bool reloading = false;
    try {
        WriteRamFile("RAM:magicobjconfig.qsc", data, size);
        std::string first;
        root = LoadAndSave("RAM:magicobjconfig.qsc", "RAM:out.qsc", &first);
        Task_Delete(root);
        root = nullptr;
        MagicObjDef_FreeRows();
        // What was written loads, and writes the same file again.
        if (!File_Exists("RAM:out.qsc")) {
            DeleteFiles();
            Script_SetBreakRequest(0);
            return 0;
        }
        reloading = true;
        std::string second;
        root = LoadAndSave("RAM:out.qsc", "RAM:again.qsc", &second);
        reloading = false;
        if (second != first) {
            std::fprintf(stderr, "written:\n%s\nloaded and written again:\n%s\n", first.c_str(), second.c_str());
            __builtin_trap();
        }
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
        root = nullptr;
        MagicObjDef_FreeRows();
        DeleteFiles();
    } catch (const Fatal&) {
        if (reloading) {
            __builtin_trap();  // a file the writer made does not load
        }
        // The shared recovery: the input's tasks, its definition rows and its files.
        if (!fuzzobj::Recover(root, kFiles, MagicObjDef_FreeRows)) {
            // What the input left cannot all be named: everything starts again
            // (a step of the stop may meet what the script left half made).
            try {
                Stop();
            } catch (const Fatal&) {
                tv::Engine_Stop(kParts);
            }
            Start();
        }
    }
    Script_SetBreakRequest(0);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
