// Fuzz entry: the header check of save slots on mutated slot files. The
// input is a slot file; the real check (SaveGameInfo_Read, check only)
// validates the image and runs its header with nothing but the header call
// and the stop point visible. Whatever the bytes, the check returns the
// record's own valid flag, never restores anything (no task changes), and
// leaves no engine block behind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_live.h"
#include "fuzz_options_support.h"
#include "game/savegame.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    fuzzoptions::Start();
    fuzzoptions::WriteFile("RAM:slot.varnex2save", std::string(reinterpret_cast<const char*>(data), size));
    try {
        const int tasks = Task_GetCount();
        SaveGameInfoRecord record;
        int valid = SaveGameInfo_Read(&record, "RAM:slot.varnex2save", 1, nullptr);
        if (valid != record.valid || (valid && record.version <= SAVEGAME_OLDEST_INVALID_VERSION) ||
            Task_GetCount() != tasks) {
            __builtin_trap();
        }
        // The header check reads the same record twice over.
        SaveGameInfoRecord again;
        if (SaveGameInfo_Read(&again, "RAM:slot.varnex2save", 1, nullptr) != valid ||
            again.version != record.version || again.missionID != record.missionID ||
            again.missionTime != record.missionTime) {
            __builtin_trap();
        }
        fuzzoptions::DeleteFiles({"RAM:slot.varnex2save"});
    } catch (const tv::FatalCaught&) {
        __builtin_trap();  // no slot file may stop the program
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
