// The world command's AI options: a detector looking from a point (--detect)
// and the cover data of an AI graph (--cover).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/aidetection.h"
#include "ai/aigraph.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "humans/human.h"
#include "tools/tool_world.h"

namespace {

// The view a brain looks with when idle under the default AI configuration:
// primary alpha = gamma = 20 degrees, 40 m; secondary 90 degrees, 5 m. (The
// 1 m cones it is created with are replaced on its first step, and no human,
// whose bounding radius passes 1 m, would get past detection's range test.)
constexpr double TOOLWORLDAI_DEGREE = 0.017453292;
constexpr double TOOLWORLDAI_CONE_ANGLE = 20.0 * TOOLWORLDAI_DEGREE;
constexpr double TOOLWORLDAI_CONE_LENGTH = 40.0 * 4096.0;
constexpr double TOOLWORLDAI_CONE2_ANGLE = 90.0 * TOOLWORLDAI_DEGREE;
constexpr double TOOLWORLDAI_CONE2_LENGTH = 5.0 * 4096.0;
// Dead friends and living enemies, cones every 4 steps and sight every 8, as a brain's detector.
constexpr uint32_t TOOLWORLDAI_CATEGORIES = AIDETECTION_FRIEND_DEAD | AIDETECTION_ENEMY_ALIVE;

void ToolWorldAI_PrintEntries(const char* kind, ListHeader* list) {
    LIST_FOREACH(node, list) {
        const AIDetectionEntry* e = AIDetection_EntryOf(node);
        QTask* task = AIDetection_EntryTask(e);
        std::printf("%s %d %d %d %d %d %d %d %d %.9g\n", kind, task != nullptr ? LevelQTaskID_Find(task) : -1,
                    e->inView[0], e->inView[1], e->inView[2], e->sight[0], e->sight[1], e->sight[2], e->seen,
                    e->distance);
    }
}

}  // namespace

/*
ToolWorld_Detect: a detector as a brain makes one, with its idle view, its eye at the point
turned by the angles (Rz(G) Ry(B) Rx(A) in radians: forward +y, up +z at
0,0,0), run for STEPS steps (default 4) on its own step counter; on each
step of its phase it prints what it tracks.
*/
int ToolWorld_Detect(const char* value) {
    std::vector<double> n;
    if (!ToolWorld_Numbers(value != nullptr ? value : "", n, 7, 8) ||
        (n.size() == 8 && !(n[7] >= 0 && n[7] <= TOOLWORLD_MAX_STEPS))) {
        std::fprintf(stderr, "tessavoor-tool world: --detect needs X,Y,Z,A,B,G,TEAM[,STEPS] (STEPS 0 to 1000000)\n");
        return 2;
    }
    auto* detector = static_cast<AIDetector*>(Mem_Alloc(alignof(AIDetector), sizeof(AIDetector)));
    AIViewCones view{};
    view.eye = {n[0], n[1], n[2]};
    Matrix_FromAngles(&view.orientation, float(n[3]), float(n[4]), float(n[5]));
    view.alpha = view.gamma = TOOLWORLDAI_CONE_ANGLE;
    view.length = TOOLWORLDAI_CONE_LENGTH;
    view.alpha2 = view.gamma2 = TOOLWORLDAI_CONE2_ANGLE;
    view.length2 = TOOLWORLDAI_CONE2_LENGTH;
    view.secondaryEnabled = 1;
    const int32_t team = int32_t(n[6]);
    AIDetection_InitDetector(detector, team, TOOLWORLDAI_CATEGORIES, Human_GetDetectionBit(), 4, 8);
    const int steps = n.size() == 8 ? int(n[7]) : 4;
    std::printf("detector %d phase %d\n", team, detector->phase);
    int32_t step = 0;
    uint32_t offset = 0;
    FlowClock_Attach(&step, &offset);
    for (step = 0; step < steps; step++) {
        AIDetection_Update(detector, &view, nullptr, team);
        if (step % 4 == detector->phase) {
            std::printf("pass %d enemies %d friends %d\n", step, List_Count(&detector->enemies),
                        List_Count(&detector->friends));
            ToolWorldAI_PrintEntries("enemy", &detector->enemies);
            ToolWorldAI_PrintEntries("friend", &detector->friends);
        }
    }
    FlowClock_Attach(nullptr, nullptr);
    AIDetection_ClearDetector(detector);
    Mem_Free(detector);
    return 0;
}

/*
ToolWorld_Cover: the cover data of the AI graph with that level id, computed
as the editor's Update button does: per cover record its node and its 32
direction masks, then the count; with WRITE 1 the cover file is written.
*/
int ToolWorld_Cover(const char* value) {
    std::vector<double> n;
    if (!ToolWorld_Numbers(value != nullptr ? value : "", n, 1, 2) || n[0] < 0 || n[0] > 4095) {
        std::fprintf(stderr, "tessavoor-tool world: --cover needs ID[,WRITE] (ID 0 to 4095)\n");
        return 2;
    }
    QTask* task = LevelQTaskID_GetTask(int(n[0]));
    if (task == nullptr || !TaskType_IsA(task->type, AIGraph_GetTypeID())) {
        std::fprintf(stderr, "tessavoor-tool world: no AI graph with id %d\n", int(n[0]));
        return 1;
    }
    AIGraph* graph = reinterpret_cast<AIGraph*>(task);
    if (graph->graph.levelId < 0) {
        graph->graph.levelId = int32_t(n[0]);
    }
    AIGraph_ComputeCover(graph);
    LIST_FOREACH(node, &graph->covers) {
        const CoverRecord* record = reinterpret_cast<const CoverRecord*>(node);
        std::printf("cover %d", record->nodeId);
        for (int32_t mask : record->masks) {
            std::printf(" %d", mask);
        }
        std::printf("\n");
    }
    std::printf("covers %d\n", AIGraph_CoverCount(graph));
    if (n.size() == 2 && n[1] != 0.0) {
        char path[256];
        AIGraph_GetCoverPath(graph, path, sizeof(path));
        AIGraph_SaveCover(graph);
        std::printf("wrote %s\n", path);
    }
    return 0;
}
