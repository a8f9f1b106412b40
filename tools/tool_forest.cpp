// tessavoor-tool forest: loads a level's object file as the level loader
// does (MISSION: set to its folder), presses the forests' buttons, prints
// each forest's trees, k-d depth and z range, answers ground and segment
// queries, and saves the forests' data files after a button was pressed.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/levelid.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "environment/forest.h"
#include "tools/tool.h"
#include "tools/tool_world.h"
#include "world/cubeworld.h"
#include "world/worldquery.h"

// Runs a level's forests from the command line and prints what they answer. All options are parsed
// first into a list of presses and a list of queries, so a bad option returns 2 before any world
// is started. The mission folder is set before ToolWorld_Start, and ToolForest_Collect then
// gathers the forests from the level's task tree. Presses come before the printing and the
// queries, which therefore see the forests as the buttons left them. A failure in the later stages
// sets result to 1, which skips the remaining work but still reaches ToolWorld_Stop.
int Tool_Forest(int argc, char** argv);

namespace {

// A vertical query runs from here down through the whole world.
constexpr double TOOLFOREST_TOP = 2147483648.0;

// Walks depth first and adds a forest before looking below it; task itself is not tested. This
// order is also the order of presses, printed lines and saved files.
void ToolForest_Collect(QTask* task, std::vector<Forest*>* out) {
    for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
        if (TaskType_IsA(child->type, Forest_GetTypeID())) {
            out->push_back(reinterpret_cast<Forest*>(child));
        }
        ToolForest_Collect(child, out);
    }
}

// The root's minZ and maxZ are relative to the forest's position: z 100 with -5 and 40 prints 95
// and 140. Without a k-d root both columns show the position's own z.
void ToolForest_Print(Forest* f) {
    const bool any = f->kdRoot != nullptr;
    std::printf("forest %d trees %d depth %d z %.9g %.9g model %s\n", LevelQTaskID_Find(&f->model.base.obj.task),
                f->treeCount, f->kdDepth, any ? f->position.z + f->kdRoot->minZ : f->position.z,
                any ? f->position.z + f->kdRoot->maxZ : f->position.z, f->modelName[0] != '\0' ? f->modelName : "-");
    if (any) {
        // The root's tree: a point the queries can aim at.
        const Vec3& p = f->kdRoot->tree->position;
        // Seventeen digits carry a double through text unchanged, so the point can be given back
        // to --z or --trace exactly.
        std::printf("tree %.17g %.17g %.17g\n", f->position.x + p.x, f->position.y + p.y, f->position.z + p.z);
    }
}

const char* ToolForest_Answerer(const TraceResult& r) {
    return r.object != nullptr ? TaskType_GetName(r.object->type) : "-";
}

}  // namespace

int Tool_Forest(int argc, char** argv) {
    if (argc < 1) {
        Tool_UsageError("forest");
        return 2;
    }
    // A bare file name has an empty parent path, which becomes the current folder. --mission
    // replaces either.
    std::string mission = std::filesystem::path(argv[0]).parent_path().string();
    if (mission.empty()) mission = ".";
    const char* package = nullptr;
    std::vector<std::string> presses;
    std::vector<std::vector<double>> queries;  // two numbers: ground; six: a segment
    for (int i = 1; i < argc; i++) {
        const char* option = argv[i];
        // Every option takes one value, so a last word standing alone is refused, and the i++
        // below steps over the value.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        std::vector<double> n;
        if (value == nullptr) {
            std::fprintf(stderr, "tessavoor-tool forest: %s needs a value\n", option);
            Tool_UsageError("forest");
            return 2;
        }
        i++;
        if (std::strcmp(option, "--mission") == 0) {
            mission = value;
        } else if (std::strcmp(option, "--package") == 0 && ToolWorld_PackageName(value)) {
            package = value;
        } else if (std::strcmp(option, "--press") == 0) {
            presses.push_back(value);
        } else if (std::strcmp(option, "--z") == 0 && ToolWorld_Numbers(value, n, 2, 2)) {
            queries.push_back(n);
        } else if (std::strcmp(option, "--trace") == 0 && ToolWorld_Numbers(value, n, 6, 6)) {
            queries.push_back(n);
        } else {
            std::fprintf(stderr, "tessavoor-tool forest: bad option %s %s\n", option, value);
            Tool_UsageError("forest");
            return 2;
        }
    }
    if (!ToolWorld_SetMission(mission, "forest")) {
        return 1;
    }
    ToolWorld tw{};
    tw.package = package;
    // ToolWorld_Stop is called after a failed start as well.
    if (!ToolWorld_Start(&tw, argv[0])) {
        ToolWorld_Stop(&tw);
        return 1;
    }
    std::vector<Forest*> forests;
    ToolForest_Collect(tw.level, &forests);
    int result = 0;
    if (forests.empty()) {
        std::fprintf(stderr, "tessavoor-tool forest: %s holds no Forest\n", argv[0]);
        result = 1;
    }
    // Each button goes to every forest before the next button is pressed. The first failure leaves
    // the inner loop by break and the outer one through result.
    for (size_t p = 0; p < presses.size() && result == 0; p++) {
        for (Forest* f : forests) {
            if (!ToolWorld_Press(&f->model.base.obj.task, presses[p].c_str(), "forest")) {
                result = 1;
                break;
            }
        }
    }
    if (result == 0) {
        for (Forest* f : forests) {
            ToolForest_Print(f);
        }
        for (const std::vector<double>& q : queries) {
            TraceResult r{};
            if (q.size() == 2) {
                // The ray starts at 2147483648 and moves by -4294967296, so it ends at
                // -2147483648. The result's point is set to that end before the call.
                Vec3d start{q[0], q[1], TOOLFOREST_TOP};
                const double down = -2.0 * TOOLFOREST_TOP;
                r.point = {start.x, start.y, start.z + down};
                World_TraceVertical2(tw.world, &r, &start, 1, &down, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
                if (r.hit) {
                    std::printf("z %.17g %.17g height %.17g by %s\n", q[0], q[1], r.point.z, ToolForest_Answerer(r));
                } else {
                    std::printf("z %.17g %.17g none\n", q[0], q[1]);
                }
            } else {
                Vec3d from{q[0], q[1], q[2]}, to{q[3], q[4], q[5]};
                r.point = to;
                World_TraceLines(tw.world, &from, &to, &r, 1, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
                if (r.hit) {
                    // Adding 0.0 turns a negative zero into plain zero, so a flat component prints
                    // as 0 and not -0.
                    std::printf("hit %.17g %.17g %.17g %.9g %.9g %.9g %.17g by %s\n", r.point.x, r.point.y, r.point.z,
                                r.normal.x + 0.0, r.normal.y + 0.0, r.normal.z + 0.0, r.distance,
                                ToolForest_Answerer(r));
                } else {
                    std::printf("miss %.17g %.17g %.17g\n", r.point.x, r.point.y, r.point.z);
                }
            }
        }
    }
    // Runs after the queries and only if a button was pressed, so a run that just asks questions
    // writes no forest file.
    if (result == 0 && !presses.empty()) {
        for (Forest* f : forests) {
            if (Forest_WriteFile(f)) {
                std::printf("wrote %s\n", f->fileName);
            }
        }
    }
    // Pushes the buffered answers out before the world is taken down.
    std::fflush(stdout);
    ToolWorld_Stop(&tw);
    return result;
}
