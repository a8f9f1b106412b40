// Fuzz entry: a cover file's image read into an AI graph of nodes 0 to 15
// (the odd ones used): every record it keeps names a used node, no more
// records than the image has chunks; the records written back and read again
// are the same records in the same order, none of them taken.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ai/aigraph.h"
#include "core/file.h"
#include "core/qtask.h"
#include "app/startup.h"
#include "fuzz_gamefolder.h"
#include "fatal_guard.h"
#include "world/tagitem.h"
#include "fuzz_live.h"

namespace {


void Start() {
    fuzzfolder::Make("tv_fuzz_aicover");  // a game folder the whole start-up can run in
    App_StartProfile(APP_PROFILE_TOOL);
    File_RegisterAlias("MISSION:", "LOCAL:");
    if (mkdir("graphs", 0700) != 0) {
        __builtin_trap();
    }
}

struct Kept {
    int32_t node;
    int32_t masks[AIGRAPH_COVER_DIRECTIONS];
};

std::vector<Kept> Records(AIGraph* graph) {
    std::vector<Kept> out;
    LIST_FOREACH(n, &graph->covers) {
        const CoverRecord* r = reinterpret_cast<const CoverRecord*>(n);
        if (r->flags != 0 || Graph_GetNode(r->nodeId, &graph->graph) == nullptr) {
            __builtin_trap();
        }
        Kept k{r->nodeId, {}};
        std::memcpy(k.masks, r->masks, sizeof(k.masks));
        out.push_back(k);
    }
    return out;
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
    auto* graph = reinterpret_cast<AIGraph*>(Task_Create(AIGraph_GetTypeID(), root, nullptr));
    graph->graph.levelId = 3;
    for (int32_t id = 1; id < 16; id += 2) {
        const Vec3d at{4096.0 * id, 0.0, 0.0};
        Graph_CreateNode("", &graph->graph, id, &at, 0.0f, 1.0f, nullptr, 0.0f, 0);
    }
    // The reader works in place: give it a copy aligned as a loaded file is.
    std::vector<uint64_t> image((size + 7) / 8 + 1, 0);
    if (size > 0) std::memcpy(image.data(), data, size);
    if (AIGraph_ReadCoverImage(graph, image.data(), size)) {
        const std::vector<Kept> first = Records(graph);
        if (first.size() * (KZFF_CHUNK_HEADER + AIGRAPH_COVER_NODE_BYTES) > size) {
            __builtin_trap();
        }
        AIGraph_SaveCover(graph);
        AIGraph_FreeCover(graph);
        AIGraph_LoadCover(graph);
        const std::vector<Kept> second = Records(graph);
        if (second.size() != first.size()) __builtin_trap();
        for (size_t i = 0; i < first.size(); i++) {
            if (first[i].node != second[i].node || std::memcmp(first[i].masks, second[i].masks, sizeof(first[i].masks)) != 0) {
                __builtin_trap();
            }
        }
        unlink("graphs/graphcover3.dat");
    }
    Task_Delete(root);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
