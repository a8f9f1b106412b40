// Fuzz entry: arbitrary bytes as an object file, loaded under a Level task
// through Task_LoadObjectFile, then written back by the object-file writer
// and loaded again.
#include "fuzz_objects_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool restart = false;
    fuzzobj::Begin(restart);
    restart = false;
    QTask* level = nullptr;
    try {
        fuzzobj::WriteRamFile("RAM:fuzz.qsc", data, size);
        level = Level_Create(nullptr);
        Task_LoadObjectFile("RAM:fuzz.qsc", level, 0);
        Task_SetUseLevelQTaskIDs(1);
        if (Task_SaveObjectFile("RAM:fuzz_out.qsc", level, 0, 1)) {
            Level_DeleteObjects();
            Task_LoadObjectFile("RAM:fuzz_out.qsc", level, 0);
        }
        Task_Delete(level);
        LevelQTaskID_ClearAllDefined();
    } catch (const fuzzobj::Fatal&) {
        // The engine is started again before the next input.
        restart = true;
    }
    Script_SetBreakRequest(0);
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NORMAL);
    return 0;
}
