// Fuzz entry: a mission script run with DefineMission and
// DefineMissionListItem bound, as the start-up runs them. A repeated id is
// the program's fatal error; otherwise the definitions have terminated
// texts and unique ids, and every list item names a definition.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_live.h"
#include "fuzz_options_support.h"

static void CheckMissions() {
    for (int i = 0; i < Mission_GetCount(); i++) {
        const MissionDef* m = Mission_GetDefinition(i);
        if (m->name[MISSION_NAME_SIZE - 1] != '\0' || m->description[MISSION_TEXT_SIZE - 1] != '\0' ||
            m->picture[MISSION_NAME_SIZE - 1] != '\0' || Mission_Find(m->missionID) != m) {
            __builtin_trap();
        }
    }
    for (int i = 0; i < Mission_GetListCount(); i++) {
        const MissionListItem* item = Mission_GetListItem(i);
        if (item->mission == nullptr || Mission_Find(item->missionID) != item->mission ||
            Mission_GetListIndex(Mission_FindListItem(item->missionID)) > i) {
            __builtin_trap();
        }
    }
}

static int TestOneInput(const uint8_t* data, size_t size) {
    fuzzoptions::Start();
    std::string text(reinterpret_cast<const char*>(data), size);
    Mission_Unregister();
    try {
        Script_InterpretText(text.data(), static_cast<int>(text.size()), "mission.qsc");
    } catch (const tv::FatalCaught& fatal) {
        if (fatal.text.find("not unique") == std::string::npos) {
            __builtin_trap();
        }
    }
    Script_SetBreakRequest(0);
    CheckMissions();
    Mission_Unregister();
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
