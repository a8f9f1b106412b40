// Fuzz entry: a graph file (either form) loaded into a fresh graph, written
// back (to memory), and the written file loaded and written again: the two
// written files are the same bytes (or, where the input held a signed zero
// or a signalling NaN the first reader kept, the next write is) and the
// graphs hold the same nodes and links. A fatal report (a node id used twice, a field type above 10)
// ends the input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ai/graph.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/qtask.h"
#include "app/startup.h"
#include "fuzz_gamefolder.h"
#include "fatal_guard.h"
#include "world/tagitem.h"
#include "fuzz_live.h"

namespace {


void Start() {
    // The program's start-up brings the graph types and the AI graph's
    // four node criteria.
    fuzzfolder::Make("tv_fuzz_graph");  // a game folder the whole start-up can run in
    App_StartProfile(APP_PROFILE_TOOL);
}

std::string ReadAll(const char* path) {
    size_t size = 0;
    void* data = File_Load(path, &size);
    std::string bytes = data != nullptr ? std::string(static_cast<const char*>(data), size) : std::string();
    if (data != nullptr) File_Free(data);
    return bytes;
}

// Equal values: -0 and +0 are one coordinate, and so are any two NaNs (a
// reader's arithmetic may turn the sign of a zero or quieten a NaN).
bool SameCoordinate(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

void SameGraphs(const Graph* a, const Graph* b) {
    if (a->capacity != b->capacity || a->nodeCount != b->nodeCount || a->linkCount != b->linkCount) {
        __builtin_trap();
    }
    for (int32_t id = 0; id < a->capacity; id++) {
        const GraphNodeRecord* x = Graph_GetNode(id, a);
        const GraphNodeRecord* y = Graph_GetNode(id, b);
        if ((x == nullptr) != (y == nullptr)) __builtin_trap();
        if (x == nullptr) continue;
        if (!SameCoordinate(x->position.x, y->position.x) || !SameCoordinate(x->position.y, y->position.y) ||
            !SameCoordinate(x->position.z, y->position.z) || x->criteria != y->criteria ||
            std::strcmp(x->criteriaText, y->criteriaText) != 0 || x->onTerrain != y->onTerrain) {
            __builtin_trap();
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
    QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    try {
        Graph* first = reinterpret_cast<Graph*>(Task_Create(Graph_GetTypeID(), root, nullptr));
        std::vector<uint8_t> copy(data, data + size);  // the reader sees nothing past the input
        Graph_LoadBytes(copy.data(), copy.size(), "fuzz.dat", first);
        // The written files live on the RAM: device, whose "w" keeps the old
        // length: each is deleted first, so that it holds only this input's.
        File_Delete("RAM:one.dat");
        Graph_SaveFile("RAM:one.dat", first);
        std::string one = ReadAll("RAM:one.dat");
        Graph* second = reinterpret_cast<Graph*>(Task_Create(Graph_GetTypeID(), root, nullptr));
        Graph_LoadFile("RAM:one.dat", second);
        File_Delete("RAM:two.dat");
        Graph_SaveFile("RAM:two.dat", second);
        std::string two = ReadAll("RAM:two.dat");
        SameGraphs(first, second);
        if (one != two) {
            // Only a signed zero or a NaN's bits the first reader kept may
            // differ: the graphs hold the same values, and the second write
            // is the reader's fixed point.
            Graph* third = reinterpret_cast<Graph*>(Task_Create(Graph_GetTypeID(), root, nullptr));
            Graph_LoadFile("RAM:two.dat", third);
            File_Delete("RAM:three.dat");
            Graph_SaveFile("RAM:three.dat", third);
            if (two != ReadAll("RAM:three.dat")) {
                __builtin_trap();
            }
            SameGraphs(second, third);
        }
    } catch (const tv::FatalCaught&) {
    }
    Task_Delete(root);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
