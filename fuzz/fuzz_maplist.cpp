// Fuzz entry: the map cycle's menu functions and console commands with
// random ids, after the program's whole start-up with four maps defined.
// Each input is a run of five-byte steps (an operation, then an id); after
// each step the cycle holds only defined maps and the next map is one of
// its maps. A cycle without duplicates is written as the configuration
// writes it, replayed through the local console, and must come back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/file.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "game/mission.h"
#include "net/mapcontrol.h"
#include "net/menunatives.h"
#include "net/networkcommand.h"
#include "script/script_expr.h"

namespace {

void MapListFuzz_Start() {
    fuzzfolder::StartQuietTool("tv_fuzz_maplist");
    const int ids[] = {30, 31, 7, 12};
    const char* kinds[] = {"MULT", "MULT", "MULT", "TWNX"};
    for (int i = 0; i < 4; i++) {
        const std::string folder = "maplist/m" + std::to_string(i);
        std::filesystem::create_directories(folder);
        std::ofstream out(folder + "/mission.qsc");
        out << "DefineMission(" << ids[i] << ", ";
        for (int k = 0; k < 4; k++) out << '"' << kinds[i][k] << "\", ";
        out << "\"Map\", \"Text\", \"t8\", \"missions/x\", \"locations/town\", \"levels/terrain\", \"town\", "
               "\"terrain\", \"pic.jpg\");\n";
    }
    Mission_LoadFolder("LOCAL:maplist");
    MapList_BuildAvailable();
}

std::vector<int32_t> MapListFuzz_Cycle() {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < NetManager_GetActiveMapCount(); i++) ids.push_back(NetManager_GetActiveMapID(i));
    return ids;
}

void MapListFuzz_Check() {
    const std::vector<int32_t> cycle = MapListFuzz_Cycle();
    for (int32_t id : cycle) {
        if (Mission_Find(id) == nullptr) __builtin_trap();
    }
    const MissionDef* next = NetManager_GetNextMapID();
    if ((next == nullptr) != cycle.empty()) __builtin_trap();
    if (next != nullptr && !MapList_IsActive(next->missionID)) __builtin_trap();
}

// The cycle written and replayed: only a cycle without duplicates replays ("activatemap" refuses them).
void MapListFuzz_RoundTrip() {
    const std::vector<int32_t> cycle = MapListFuzz_Cycle();
    for (size_t i = 0; i < cycle.size(); i++) {
        for (size_t j = i + 1; j < cycle.size(); j++) {
            if (cycle[i] == cycle[j]) return;
        }
    }
    FileHandle* file = File_Open("w", "maplist.cfg");
    if (file == nullptr) return;
    NetManager_WriteActiveMaps("activatemap", file);
    File_Close(file);
    MapList_ClearActive();
    std::ifstream in("maplist.cfg");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        NetworkCommand_RunLine(line.c_str());
    }
    if (MapListFuzz_Cycle() != cycle) __builtin_trap();
}

int TestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (MapListFuzz_Start(), true);
    (void)started;
    if (size > 5 * 64) return 0;
    static const char* const calls[] = {
        "NetManager_MoveItemToActiveList(%d)", "NetManager_MoveItemToAvailableList(%d)",
        "NetManager_MoveActiveListItemUp(%d)", "NetManager_MoveActiveListItemDown(%d)",
        "NetManager_ClearActiveList()",       "activatemap(%d)",
        "deactivatemap(%d)",                  "NetManager_GetActiveMapCount()",
        "NetManager_GetRandom(%d)",
    };
    constexpr int kCalls = int(sizeof(calls) / sizeof(calls[0]));
    MapList_ClearActive();
    NetworkCommand_SetCaller(-1);
    for (size_t at = 0; at + 5 <= size; at += 5) {
        // Ids near the defined ones most of the time, any 32-bit value otherwise.
        int32_t id = int32_t(uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8 | uint32_t(data[at + 3]) << 16 |
                             uint32_t(data[at + 4]) << 24);
        if ((data[at] & 0x80) == 0) id = (id & 31) + 1;
        char expression[96];
        std::snprintf(expression, sizeof(expression), calls[(data[at] & 0x7F) % kCalls], id);
        double value = 0.0;
        Script_EvalRealText(expression, &value);
        MapListFuzz_Check();
    }
    MapListFuzz_RoundTrip();
    MapList_ClearActive();
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
