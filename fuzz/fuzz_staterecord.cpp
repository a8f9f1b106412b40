// Fuzz entry: arbitrary bytes as a state script over a fixed tree of tasks
// with ids, saved fields of every serializer type and references; half of
// the inputs are taken as the arguments of one DefineTaskState record. The
// restored tree is written out again as a state file.
#include "fuzz_objects_support.h"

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

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzobj::NoLeakRuns(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool restart = false;
    fuzzobj::Begin(restart);
    restart = false;
    QTask* level = nullptr;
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
        Task_Delete(level);
        level = nullptr;
        LevelQTaskID_ClearAllDefined();
    } catch (const fuzzobj::Fatal&) {
        // When the input's traces cannot all be undone, the engine starts again before the next input.
        restart = !fuzzobj::Recover(level, {"RAM:state.qsc", "RAM:state_out.qsc"});
    }
    Script_SetBreakRequest(0);
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NORMAL);
    return 0;
}
