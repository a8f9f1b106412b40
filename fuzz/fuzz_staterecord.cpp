// Fuzz entry: arbitrary bytes as a state script over a fixed tree of tasks
// with ids, saved fields of every serializer type and references; half of
// the inputs are taken as the arguments of one DefineTaskState record. The
// restored tree is written out again as a state file, which restored into a
// fresh tree and written again gives the same file (once per written text:
// one restored before is not restored again).
#include <cstdio>

#include "fuzz_objects_support.h"
#include "fuzz_live.h"
#include "fuzz_seen.h"
#include "script/serialize_load.h"

namespace {

// Level 1 with FuzzObj 7 and 8 (8 holding two FuzzObj children without ids).
QTask* BuildTree() {
    uint16_t type = fuzzobj::GetState().type;
    QTask* level = Level_Create(nullptr);
    QTask* a = Task_Create(type, level, nullptr);
    LevelQTaskID_Define(a, 7);
    QTask* b = Task_Create(type, level, nullptr);
    LevelQTaskID_Define(b, 8);
    Task_Create(type, b, nullptr);
    Task_Create(type, b, nullptr);
    reinterpret_cast<fuzzobj::FuzzObj*>(a)->ref = Task_NewRef(Task_GetFirstChild(b));
    return level;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool restart = false;
    fuzzobj::Begin(restart);
    restart = false;
    QTask* level = nullptr;
    bool reloading = false;
    try {
        level = BuildTree();
        if (size > 0 && (data[0] & 1) != 0) {
            std::string text = "DefineTaskState(" + std::string(reinterpret_cast<const char*>(data) + 1, size - 1) + ");";
            fuzzobj::WriteRamFile("RAM:state.qsc", reinterpret_cast<const uint8_t*>(text.data()), text.size());
        } else {
            fuzzobj::WriteRamFile("RAM:state.qsc", data, size);
        }
        Serialize_DeSerialize("RAM:state.qsc", level);
        if (Script_GetSymbolFilter() != nullptr) {
            __builtin_trap();  // the restriction outlived the state script
        }
        Serialize_Serialize("RAM:state_out.qsc", level);
        const std::string first = fuzzobj::ReadRamFile("RAM:state_out.qsc");
        Task_Delete(level);
        level = nullptr;
        LevelQTaskID_ClearAllDefined();
        // A state file restored once before needs no second restoring.
        if (!fuzzseen::SeenBefore(first)) {
            level = BuildTree();
            reloading = true;
            Serialize_DeSerialize("RAM:state_out.qsc", level);
            reloading = false;
            Serialize_Serialize("RAM:state_again.qsc", level);
            const std::string second = fuzzobj::ReadRamFile("RAM:state_again.qsc");
            if (second != first) {
                std::fprintf(stderr, "written:\n%s\nrestored and written again:\n%s\n", first.c_str(),
                             second.c_str());
                __builtin_trap();
            }
            Task_Delete(level);
            level = nullptr;
            LevelQTaskID_ClearAllDefined();
        }
        fuzzobj::DeleteRamFiles({"RAM:state.qsc", "RAM:state_out.qsc", "RAM:state_again.qsc"});
    } catch (const fuzzobj::Fatal&) {
        if (reloading) {
            __builtin_trap();  // a state file the writer made does not restore
        }
        // When the input's traces cannot all be undone, the engine starts again before the next input.
        restart = !fuzzobj::Recover(level, {"RAM:state.qsc", "RAM:state_out.qsc", "RAM:state_again.qsc"});
    }
    Script_SetBreakRequest(0);
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NORMAL);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
