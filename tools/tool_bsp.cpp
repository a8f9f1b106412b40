// tessavoor-tool bsp: generates a BSP tree from the objects of a level in a
// box and writes it, or reads a BSP file and traces segments through it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/qtask.h"
#include "environment/bsptree.h"
#include "core/app.h"
#include "tools/tool.h"
#include "tools/tool_world.h"
#include "world/worldquery.h"

// Parses the whole command line before any task exists, then takes one of two paths around a fresh
// BspTree task. With a box it starts a level world, generates the tree from it and writes the
// file; without one it reads a tree from a file, answers segment queries and may write the tree
// out again. Once made, the tree is deleted on success and failure alike. The status is 2 for a
// bad command line, 1 when a step of the work fails and 0 otherwise.
int Tool_Bsp(int argc, char** argv);

namespace {

// The number of nodes on the longest path from the root.
int32_t ToolBsp_Depth(const BspTree* tree) {
    // The root is node 1 and a child index of 0 means no child, so fewer than two nodes leave
    // nothing to walk. A root with one childless child pushes depths 1 and 2 and gives 2.
    if (tree->nodeCount < 2) return 0;
    int32_t deepest = 0;
    std::vector<std::pair<uint32_t, int32_t>> stack{{1, 1}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        for (int side = 0; side < 2; side++) {
            uint32_t child = BspNode_Child(tree->nodes[node], side);
            if (child != 0) stack.push_back({child, depth + 1});
        }
    }
    return deepest;
}

// The cast relies on the task being the first part of the tree object. The caller owns the result
// and deletes it through base.obj.task.
BspTree* ToolBsp_NewTree() { return reinterpret_cast<BspTree*>(Task_Create(BspTree_GetTypeID(), nullptr, nullptr)); }

int ToolBsp_Generate(const char* objects, const char* package, const std::vector<double>& box, const char* out) {
    ToolWorld tw{};
    tw.package = package;
    if (!ToolWorld_Start(&tw, objects)) {
        ToolWorld_Stop(&tw);
        return 1;
    }
    BspTree* tree = ToolBsp_NewTree();
    // The first three numbers are the low corner and the last three the high one, taken as given:
    // 0,0,0,10,10,5 makes lo (0,0,0) and hi (10,10,5).
    Vec3d lo{box[0], box[1], box[2]}, hi{box[3], box[4], box[5]};
    int result = 0;
    if (!BspTree_Generate(tree, tw.world, &lo, &hi)) {
        std::fprintf(stderr, "tessavoor-tool bsp: no tree made from the objects in the box\n");
        result = 1;
    } else if (!BspTree_WriteFile(tree, out)) {
        std::fprintf(stderr, "tessavoor-tool bsp: cannot write '%s'\n", out);
        result = 1;
    } else {
        std::printf("nodes %d\nvertices %d\ndepth %d\n", tree->nodeCount, tree->vertexCount, ToolBsp_Depth(tree));
    }
    // Reached on failure too. The tree goes first, while the world it was generated from still
    // exists.
    Task_Delete(&tree->base.obj.task);
    ToolWorld_Stop(&tw);
    return result;
}

int ToolBsp_Trace(const char* file, const std::vector<double>& segments, const char* rewrite) {
    App_SetCompileScripts(0);
    BspTree* tree = ToolBsp_NewTree();
    int result = 0;
    // Printed as it stands when the reader fails without setting a reason of its own.
    const char* reason = "unreadable";
    if (BspTree_ReadFile(tree, file, &reason) != 1) {
        std::fprintf(stderr, "tessavoor-tool bsp: '%s' is no BSP file: %s\n", file, reason);
        result = 1;
    } else {
        // Six numbers make one segment: twelve give passes at i = 0 and i = 6. The caller has
        // already refused a count that is no multiple of six.
        for (size_t i = 0; i + 6 <= segments.size(); i += 6) {
            Vec3d s{segments[i], segments[i + 1], segments[i + 2]}, e{segments[i + 3], segments[i + 4], segments[i + 5]};
            TraceResult r{};
            BspTree_TraceSegment(tree, &s, &e, &r);
            if (r.hit) {
                // Adding zero prints a negative zero component as 0.
                std::printf("hit %.17g %.17g %.17g %.9g %.9g %.9g %.17g\n", r.point.x, r.point.y, r.point.z,
                            r.normal.x + 0.0, r.normal.y + 0.0, r.normal.z + 0.0, r.distance);
            } else {
                std::printf("no hit\n");
            }
        }
        if (rewrite != nullptr && !BspTree_WriteFile(tree, rewrite)) {
            std::fprintf(stderr, "tessavoor-tool bsp: cannot write '%s'\n", rewrite);
            result = 1;
        }
    }
    Task_Delete(&tree->base.obj.task);
    return result;
}

}  // namespace

/*
Tool_Bsp: with --box, OBJECTS.qsc's objects in the box (after the package
named by --package) make the tree written to OUT.bsp; otherwise FILE.bsp
is read, each --trace gives one segment (or several, six numbers each) and
--write writes the tree read back out.
*/
int Tool_Bsp(int argc, char** argv) {
    if (argc < 1) {
        Tool_UsageError("bsp");
        return 2;
    }
    const char* package = nullptr;
    const char* out = nullptr;
    const char* rewrite = nullptr;
    bool haveBox = false;
    std::vector<double> box, segments, numbers;
    for (int i = 1; i < argc; i++) {
        const char* option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(option, "--box") == 0 && value != nullptr) {
            if (!ToolWorld_Numbers(value, box, 6, 6)) {
                std::fprintf(stderr, "tessavoor-tool bsp: --box needs X0,Y0,Z0,X1,Y1,Z1\n");
                return 2;
            }
            haveBox = true;
            // Steps over the value, so one that starts with a minus, such as -5,0,0,5,9,3, is not
            // read as an option.
            i++;
        } else if (std::strcmp(option, "--trace") == 0 && value != nullptr) {
            // size_t(-1) is the largest size_t, so there is no upper limit: 12 numbers pass as two
            // segments, while 9 fail the remainder test.
            if (!ToolWorld_Numbers(value, numbers, 6, size_t(-1)) || numbers.size() % 6 != 0) {
                std::fprintf(stderr, "tessavoor-tool bsp: --trace needs X0,Y0,Z0,X1,Y1,Z1 (six numbers a segment)\n");
                return 2;
            }
            segments.insert(segments.end(), numbers.begin(), numbers.end());
            i++;
        } else if (std::strcmp(option, "--package") == 0 && value != nullptr) {
            if (!ToolWorld_PackageName(value)) {
                std::fprintf(stderr, "tessavoor-tool bsp: --package needs a folder name of the levels folder\n");
                return 2;
            }
            package = value;
            i++;
        } else if (std::strcmp(option, "--write") == 0 && value != nullptr) {
            rewrite = value;
            i++;
        } else if (option[0] != '-' && out == nullptr) {
            // Takes the first plain word only; a second one falls through to the error below.
            out = option;
        } else {
            std::fprintf(stderr, "tessavoor-tool bsp: unknown option or missing value: %s\n", option);
            Tool_UsageError("bsp");
            return 2;
        }
    }
    if (haveBox) {
        if (out == nullptr || !segments.empty() || rewrite != nullptr) {
            Tool_UsageError("bsp");
            return 2;
        }
        return ToolBsp_Generate(argv[0], package, box, out);
    }
    // An output name or a package has a meaning only with a box, so FILE.bsp OUT.bsp ends here
    // with status 2.
    if (out != nullptr || package != nullptr) {
        Tool_UsageError("bsp");
        return 2;
    }
    return ToolBsp_Trace(argv[0], segments, rewrite);
}
