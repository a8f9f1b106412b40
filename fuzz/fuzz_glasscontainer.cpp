// Fuzz entry: arbitrary bytes as the glass container's saved lines over a
// level with four glass panes; half of the inputs are taken as the
// arguments of one GlassContainer line. The panes' states are written out
// again, restored into a fresh level and written once more: the two files
// agree (once per written text: one restored before is not restored again).
#include <cstdio>
#include <string>

#include "fuzz_objects_support.h"
#include "fuzz_live.h"
#include "fuzz_seen.h"
#include "objects/glass.h"
#include "objects/levelobjects.h"
#include "script/serialize_load.h"

namespace {

constexpr const char* kIn = "RAM:glass.qsc";
constexpr const char* kOut = "RAM:glass_out.qsc";
constexpr const char* kAgain = "RAM:glass_again.qsc";

// A level with four panes of one holder.
QTask* BuildLevel() {
    QTask* level = Level_Create(nullptr);
    QTask* holder = Task_Create(QTask_GetTypeID(), level, nullptr);
    for (int i = 0; i < 4; i++) Task_Create(Glass_Type, holder, nullptr);
    return level;
}

// Restores a state file and lets the container take the broken panes out.
void Restore(const char* file, QTask* level) {
    Serialize_DeSerialize(file, level);
    if (Script_GetSymbolFilter() != nullptr) __builtin_trap();  // the restriction outlived the state script
    if (QTask* container = GlassContainer_Get()) Task_SendEvent(container, QTASK_EVENT_RUN, nullptr);
}

std::string Save(const char* file) {
    QTask* container = GlassContainer_Get();
    if (container == nullptr) __builtin_trap();  // the panes made one
    Serialize_Serialize(file, container);
    return fuzzobj::ReadRamFile(file);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool restart = false;
    fuzzobj::FullStartup() = true;
    fuzzobj::Begin(restart);
    restart = false;
    QTask* level = nullptr;
    bool reloading = false;
    try {
        level = BuildLevel();
        if (size > 0 && (data[0] & 1) != 0) {
            std::string text = "GlassContainer(" + std::string(reinterpret_cast<const char*>(data) + 1, size - 1) + ");";
            fuzzobj::WriteRamFile(kIn, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        } else {
            fuzzobj::WriteRamFile(kIn, data, size);
        }
        Restore(kIn, level);
        const std::string first = Save(kOut);
        Task_Delete(level);
        level = nullptr;
        if (GlassContainer_Get() != nullptr) __builtin_trap();  // the container goes with its level
        if (!fuzzseen::SeenBefore(first)) {
            level = BuildLevel();
            reloading = true;
            Restore(kOut, level);
            reloading = false;
            const std::string second = Save(kAgain);
            if (second != first) {
                std::fprintf(stderr, "written:\n%s\nrestored and written again:\n%s\n", first.c_str(), second.c_str());
                __builtin_trap();
            }
            Task_Delete(level);
            level = nullptr;
        }
        fuzzobj::DeleteRamFiles({kIn, kOut, kAgain});
    } catch (const fuzzobj::Fatal&) {
        if (reloading) __builtin_trap();  // a file the container wrote does not restore
        restart = !fuzzobj::Recover(level, {kIn, kOut, kAgain});
    }
    Script_SetBreakRequest(0);
    Script_SetWarningLevel(SCRIPT_WARNINGLEVEL_NORMAL);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
