// Shared set-up of the sound-script fuzz entries: the engine core with the
// object layer and every sound type registered as the start-up does (the
// sound layer not started, as on a machine without output), script
// messages silenced, and a fresh sound system per input.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>

#include "core/pc_error.h"
#include "core/qtask.h"
#include "engine_start.h"
#include "fuzz_quiet.h"
#include "fatal_guard.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "sound/sounddefgraph.h"
#include "sound/sounddefgroup.h"
#include "sound/sounddefsound.h"
#include "sound/sounddeftrigger.h"
#include "sound/soundedit.h"
#include "sound/soundobjects.h"
#include "world/tagitem.h"

namespace fuzzsound {

inline void QuietScript(const char*, void*) {}

inline void Start() {
    static bool started = false;
    tv::FatalGuard_InstallQuiet();
    if (started) {
        return;
    }
    started = true;
    tv::Engine_Start(tv::ENGINE_CORE | tv::ENGINE_OBJECT_LAYER);
    AttachEvents_Init();
    SoundObjects_RegisterTypes();
    SoundObjects_RegisterEditorTypes();
    Script_SetErrorHandler(fuzzquiet::ScriptError, nullptr);
    Script_SetWarningHandler(nullptr, nullptr);
    Script_SetMessageHandler(nullptr, nullptr);
    Script_SetLoopLimit(20000);
}

// An empty system (its folder holds no script) under a new root; the four
// natives now create under it. The folder is a RAM: one, so that looking
// for its script costs no search of the disk for every input.
inline QTask* NewSystem(QTask** root) {
    *root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    return Task_GetFirstChild(SoundSys_Create(*root, "RAM:fuzz_no_such_folder/"));
}

// Deletes the input's systems and leaves the walk stack empty for the next input.
inline void Finish(QTask* root, QTask* rootAgain) {
    for (QTask* task : {rootAgain, root}) {
        if (task != nullptr) {
            Task_Delete(task);
        }
    }
    QTask_ResetWalkStack();
}

// Runs script text into a system.
inline void RunText(QTask* system, const std::string& text, const char* name) {
    for (int kind = 0; kind < SOUND_DEFINE_KINDS; kind++) {
        Script_SetSymbolContext(SoundSys_GetNativeName(SoundDefineKind(kind)), system);
    }
    Script_InterpretText(text.data(), static_cast<int>(text.size()), name);
    Script_SetBreakRequest(0);
}

// Every definition of the tree has terminated names and is of a definition type.
inline void CheckTree(QTask* task) {
    for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
        const char* name = nullptr;
        if (TaskType_IsA(child->type, SoundDefSound_Type)) {
            const SoundDefSound* s = reinterpret_cast<const SoundDefSound*>(child);
            if (std::memchr(s->sampleName, '\0', sizeof(s->sampleName)) == nullptr || s->isDefinition != 1) {
                __builtin_trap();
            }
            name = s->name;
        } else if (TaskType_IsA(child->type, SoundDefTriggerOnce_Type)) {
            name = reinterpret_cast<const SoundDefTriggerOnce*>(child)->name;
        } else if (TaskType_IsA(child->type, SoundDefGraph_Type)) {
            name = reinterpret_cast<const SoundDefGraph*>(child)->name;
        } else if (TaskType_IsA(child->type, SoundDefGroup_Type)) {
            name = reinterpret_cast<const SoundDefGroup*>(child)->name;
        } else {
            __builtin_trap();
        }
        if (std::memchr(name, '\0', SOUNDDEF_NAME_SIZE) == nullptr) {
            __builtin_trap();
        }
        CheckTree(child);
    }
}

}  // namespace fuzzsound
