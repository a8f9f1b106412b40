// Fuzz entry: a graph file (either form) loaded into a fresh graph, written
// back, and the written file loaded and written again: the two written files
// are the same bytes and the two graphs hold the same nodes and links. A
// fatal report (a node id used twice, a field type above 10) ends the input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ai/graph.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/qtask.h"
#include "engine_start.h"
#include "fatal_guard.h"
#include "world/tagitem.h"
#include "fuzz_live.h"

namespace {

constexpr unsigned kParts = tv::ENGINE_CORE | tv::ENGINE_OBJECT_LAYER;

void Start() {
    char pattern[] = "/tmp/tv_fuzz_graph_XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) {
        __builtin_trap();
    }
    tv::Engine_Start(kParts);
    AttachEvents_Init();
    Graph_Register();
    for (const char* name : {"NODECRITERIA_VEHICLE", "NODECRITERIA_DOOR", "NODECRITERIA_VIEW", "NODECRITERIA_STAIR"}) {
        NodeCriteria_Register(name);
    }
}

std::string ReadAll(const char* path) {
    size_t size = 0;
    void* data = File_Load(path, &size);
    std::string bytes = data != nullptr ? std::string(static_cast<const char*>(data), size) : std::string();
    if (data != nullptr) File_Free(data);
    return bytes;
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
        if (std::memcmp(&x->position, &y->position, sizeof(Vec3d)) != 0 || x->criteria != y->criteria ||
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
        Graph_SaveFile("one.dat", first);
        std::string one = ReadAll("one.dat");
        Graph* second = reinterpret_cast<Graph*>(Task_Create(Graph_GetTypeID(), root, nullptr));
        Graph_LoadFile("one.dat", second);
        Graph_SaveFile("two.dat", second);
        if (one != ReadAll("two.dat")) {
            __builtin_trap();
        }
        SameGraphs(first, second);
    } catch (const tv::FatalCaught&) {
    }
    Task_Delete(root);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
