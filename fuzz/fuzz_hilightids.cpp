// Fuzz entry: "TaskID" texts of a map highlight through the real parameter
// path: the text goes into a ComputerHilight's field, its UpdateInternalData
// parses it, and the highlight draws (asking the listed tasks, none of which
// exist). The list never holds more than 64 ids, every id is a whole number
// within the parser's limit, and the ids written back as a text parse to the
// same list (read-write-read). Nothing is left behind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/startup.h"
#include "core/param.h"
#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "game/computerhilight.h"
#include "game/computerobject.h"

namespace {

void Start() {
    fuzzfolder::Make("tv_fuzz_hilightids");
    App_StartProfile(APP_PROFILE_TOOL);
}

int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    try {
        ComputerHilight* h = reinterpret_cast<ComputerHilight*>(Task_Create(ComputerHilight_Type, root, nullptr));
        // The field holds what the object file gives it: at most 255 characters.
        const size_t n = size < sizeof(h->taskIds) - 1 ? size : sizeof(h->taskIds) - 1;
        std::memcpy(h->taskIds, data, n);
        h->taskIds[n] = '\0';
        Task_SendEvent(&h->task, Param_GetUpdateInternalDataEvent(), nullptr);
        if (h->idCount < 0 || h->idCount > COMPUTERHILIGHT_MAX_IDS) __builtin_trap();
        std::string written;
        for (int32_t i = 0; i < h->idCount; ++i) {
            if (h->ids[i] < 0 || h->ids[i] > 1000000) __builtin_trap();
            written += std::to_string(h->ids[i]) + " ";
        }
        int32_t again[COMPUTERHILIGHT_MAX_IDS];
        const int32_t count = ComputerHilight_ParseIds(written.c_str(), again, COMPUTERHILIGHT_MAX_IDS);
        if (count != h->idCount || std::memcmp(again, h->ids, sizeof(int32_t) * static_cast<size_t>(count)) != 0) {
            __builtin_trap();
        }
        h->highlighted = 1;
        ComputerObjectDrawInfo info;
        Matrix33 identity;
        Matrix_SetIdentity(&identity);
        ComputerObject_StartRecord(&info, Vec3d{}, identity, 1.0f);
        Task_SendEvent(&h->task, DrawComputerObject_Event, &info);
    } catch (const tv::FatalCaught&) {
        __builtin_trap();  // no id text may stop the program
    }
    Task_Delete(root);
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
