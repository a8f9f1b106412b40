// Forest drawing: the seven view-volume planes, the whole-forest test and
// the near-first k-d walk that hands the visible trees to DrawForest; and
// the lighting of every tree through the hemicube renderer.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/flowclock.h"
#include "environment/forest.h"
#include "environment/globallight.h"
#include "environment/hemicube.h"
#include "environment/lightmap.h"
#include "render/meshrender.h"
#include "render/renderobjects.h"
#include "render/rendermode.h"
#include "render/transcontext.h"

namespace {

// The culling near distance of plane 4.
constexpr float FOREST_CULL_NEAR = 204.8f;
constexpr uint32_t FOREST_NO_PLANE = 0xFFu;
constexpr uint16_t FOREST_INSIDE_SHIFT = 8;
// The hemicube resolution of "Calculate light".
constexpr int32_t FOREST_LIGHT_RESOLUTION = 64;

struct ForestPlanes {
    ForestPlane planes[FOREST_PLANES];
    int32_t count;
    int32_t frame;
    bool built;
};
ForestPlanes forest_planes;
TransContext forest_lastView;
bool forest_haveLastView;
int32_t forest_lastDrawCount;

// A camera-space vector turned into world space (rows: right, down, forward).
Vec3 ToWorld(const TransContext* view, float x, float y, float z) {
    const float* r = view->rotation;
    return {x * r[0] + y * r[3] + z * r[6], x * r[1] + y * r[4] + z * r[7], x * r[2] + y * r[5] + z * r[8]};
}

/*
Forest_BuildPlanes: in camera space the four screen sides and the near
plane, and for modes 0 and 2 the far wedge whose ridge lies on the view
axis at the view cutoff; all turned into world space.
*/
void Forest_BuildPlanes(const TransContext* view, float cutoff, int32_t mode) {
    const float m = view->horizontalTangent, u = view->verticalTangent;
    const float o = 1.0f / std::sqrt(m * m + 1.0f), v = 1.0f / std::sqrt(u * u + 1.0f);
    const float t = std::sqrt((1.0f - o) / 2.0f), w = std::sqrt((1.0f + o) / 2.0f);
    const float ridge = m != 0.0f ? cutoff / m : cutoff;
    struct CameraPlane {
        float point[3];
        float normal[3];
    } planes[FOREST_PLANES] = {
        {{0, 0, 0}, {-o, 0, -m * o}},
        {{0, 0, 0}, {0, v, -u * v}},
        {{0, 0, 0}, {o, 0, -m * o}},
        {{0, 0, 0}, {0, -v, -u * v}},
        {{0, 0, FOREST_CULL_NEAR}, {0, 0, -1}},
        {{0, 0, ridge}, {t, 0, w}},
        {{0, 0, ridge}, {-t, 0, w}},
    };
    forest_planes.count = mode == FOREST_MODE_LIGHTMAP ? FOREST_LIGHTMAP_PLANES : FOREST_PLANES;
    for (int i = 0; i < FOREST_PLANES; i++) {
        const CameraPlane& c = planes[i];
        const Vec3 p = ToWorld(view, c.point[0], c.point[1], c.point[2]);
        forest_planes.planes[i].point = {view->position.x + p.x, view->position.y + p.y, view->position.z + p.z};
        forest_planes.planes[i].normal = ToWorld(view, c.normal[0], c.normal[1], c.normal[2]);
    }
    forest_planes.built = true;
}

// Where a box lies against one plane.
enum BoxSide { BOX_OUTSIDE, BOX_CROSSING, BOX_INSIDE };

BoxSide Forest_BoxAgainst(const ForestPlane& plane, const double lo[3], const double hi[3]) {
    const float n[3] = {plane.normal.x, plane.normal.y, plane.normal.z};
    const double p[3] = {plane.point.x, plane.point.y, plane.point.z};
    double nearest = 0.0, farthest = 0.0;
    for (int k = 0; k < 3; k++) {
        const double a = (lo[k] - p[k]) * n[k], b = (hi[k] - p[k]) * n[k];
        nearest += std::min(a, b);
        farthest += std::max(a, b);
    }
    // Every corner strictly on the outer side rejects the box.
    if (nearest > 0.0) {
        return BOX_OUTSIDE;
    }
    return farthest <= 0.0 ? BOX_INSIDE : BOX_CROSSING;
}

/*
Forest_TestBox: the box against the planes not yet known to hold it,
trying first the plane that rejected this node last time. Returns false
when a plane rejects it (stored in *hint); otherwise *inside gains the
planes that hold the box whole.
*/
bool Forest_TestBox(const double lo[3], const double hi[3], uint16_t* inside, uint32_t* hint) {
    const int count = forest_planes.count;
    const uint32_t first = hint != nullptr ? (*hint & 0xFFu) : FOREST_NO_PLANE;
    if (first < uint32_t(count) && !(*inside & (1u << (first + FOREST_INSIDE_SHIFT)))) {
        if (Forest_BoxAgainst(forest_planes.planes[first], lo, hi) == BOX_OUTSIDE) {
            return false;
        }
    }
    for (int i = 0; i < count; i++) {
        const uint16_t bit = uint16_t(1u << (i + FOREST_INSIDE_SHIFT));
        if (*inside & bit) {
            continue;
        }
        const BoxSide side = Forest_BoxAgainst(forest_planes.planes[i], lo, hi);
        if (side == BOX_OUTSIDE) {
            if (hint != nullptr) {
                *hint = (*hint & ~0xFFu) | uint32_t(i);
            }
            return false;
        }
        if (side == BOX_INSIDE) {
            *inside |= bit;
        }
    }
    return true;
}

// The whole forest lies behind the camera's side view on x or y.
bool Forest_OutOfSight(const Forest* forest, const TransContext* view) {
    const double h = double(forest->areaSize) * FOREST_WORLD_METER * 0.5;
    const float m = view->horizontalTangent;
    const float s = m / std::sqrt(m * m + 1.0f);
    const float* forward = view->rotation + 6;
    const double c[2] = {view->position.x, view->position.y};
    const double p[2] = {forest->position.x, forest->position.y};
    for (int k = 0; k < 2; k++) {
        if ((c[k] > p[k] + h && forward[k] > s) || (c[k] < p[k] - h && forward[k] < -s)) {
            return true;
        }
    }
    return false;
}

void Forest_SendCommand(Forest* forest, const TransContext* view, int32_t mode, int32_t command, uint32_t light) {
    ForestCommand record{&forest->tree, view, forest->treeCount, forest->levelId, forest->windLods, command, mode, light};
    RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), MeshRender_GetDrawForest(), &record);
}

// The tree's own box: its position +- scale x radius in x and y, z up its scaled height.
void Forest_TreeBox(const Forest* forest, const ForestTree* t, double lo[3], double hi[3]) {
    const Vec3d& o = forest->position;
    const double rx = double(t->scale.x) * forest->modelRadius, ry = double(t->scale.y) * forest->modelRadius;
    lo[0] = o.x + t->position.x - rx;
    hi[0] = o.x + t->position.x + rx;
    lo[1] = o.y + t->position.y - ry;
    hi[1] = o.y + t->position.y + ry;
    lo[2] = o.z + t->position.z;
    hi[2] = o.z + t->position.z + double(t->scale.z) * forest->modelHeight;
}

/*
Forest_Walk: in order, nearer side first. At each node the subtree on the
camera's side of the split comes first, then the node's tree, then the
other subtree; a subtree whose box the planes reject is left whole.
*/
void Forest_Walk(Forest* forest, const TransContext* view, int32_t mode) {
    ForestWalkEntry* stack = forest->walkStack;
    if (forest->kdRoot == nullptr || stack == nullptr) {
        return;
    }
    const float half = forest->areaSize * (FOREST_WORLD_METER * 0.5f);
    const double margin = double(forest->modelRadius) * (1.0 + 0.5 * std::max(forest->scaleRangeX, forest->scaleRangeY));
    const Vec3d& o = forest->position;
    const double camera[2] = {view->position.x - o.x, view->position.y - o.y};
    const int32_t capacity = forest->kdDepth + 2;
    int32_t top = 0;
    stack[top++] = {forest->kdRoot, -half, half, -half, half, 0, 0, 0};
    while (top > 0) {
        ForestWalkEntry* e = &stack[top - 1];
        ForestKdNode* node = e->node;
        const int axis = e->depth & 1;
        const float split = axis == 0 ? node->tree->position.x : node->tree->position.y;
        const bool cameraBelow = camera[axis] < double(split);
        ForestKdNode* nearChild = cameraBelow ? node->lower : node->upper;
        ForestKdNode* farChild = cameraBelow ? node->upper : node->lower;
        bool nearIsLower = cameraBelow;
        ForestKdNode* next = nullptr;
        bool nextIsLower = false;
        if (e->stage == 0) {
            const double lo[3] = {o.x + e->minX - margin, o.y + e->minY - margin, o.z + node->minZ};
            const double hi[3] = {o.x + e->maxX + margin, o.y + e->maxY + margin, o.z + node->maxZ};
            if (!Forest_TestBox(lo, hi, &e->insideMask, &node->planeMask)) {
                top--;
                continue;
            }
            e->stage = 1;
            next = nearChild;
            nextIsLower = nearIsLower;
        } else if (e->stage == 1) {
            double lo[3], hi[3];
            Forest_TreeBox(forest, node->tree, lo, hi);
            uint16_t inside = e->insideMask;
            if (Forest_TestBox(lo, hi, &inside, nullptr)) {
                Forest_PoseTreeObject(forest, node->tree);
                forest->tree.model.base.obj.radius = forest->modelRadius;
                Forest_SendCommand(forest, view, mode, FOREST_COMMAND_TREE, node->tree->light);
                forest_lastDrawCount++;
            }
            e->stage = 2;
            next = farChild;
            nextIsLower = !nearIsLower;
        } else {
            top--;
            continue;
        }
        if (next == nullptr || top >= capacity) {
            continue;
        }
        ForestWalkEntry child = *e;
        child.node = next;
        child.depth = uint8_t(e->depth + 1);
        child.stage = 0;
        float& bound = axis == 0 ? (nextIsLower ? child.maxX : child.minX) : (nextIsLower ? child.maxY : child.minY);
        bound = split;
        stack[top++] = child;
    }
}

}  // namespace

/*
Forest_Draw: the planes (rebuilt once a frame in mode 0, for every draw in
modes 1 and 2), the whole-forest test, then a begin command, the walk and
an end command. Mode 2 draws with the view last handed to DrawForest.
*/
void Forest_Draw(Forest* forest, const TransContext* view, int32_t mode) {
    forest_lastDrawCount = 0;
    if (mode == FOREST_MODE_ENVMAP || view == nullptr) {
        if (!forest_haveLastView) {
            return;
        }
        view = &forest_lastView;
    }
    if (forest->treeCount <= 0 || forest->tree.model.model == nullptr) {
        return;
    }
    const int32_t frame = Render_GetCamera()->frame;
    if (mode != FOREST_MODE_NORMAL || !forest_planes.built || forest_planes.frame != frame ||
        forest_planes.count != FOREST_PLANES) {
        Forest_BuildPlanes(view, forest->viewCutoffUnits, mode);
        forest_planes.frame = frame;
    }
    if (Forest_OutOfSight(forest, view)) {
        return;
    }
    if (view != &forest_lastView) {
        forest_lastView = *view;
        forest_haveLastView = true;
    }
    Forest_SendCommand(forest, view, mode, FOREST_COMMAND_BEGIN, 0);
    Forest_Walk(forest, view, mode);
    Forest_SendCommand(forest, view, mode, FOREST_COMMAND_END, 0);
}

int32_t Forest_GetLastDrawCount() { return forest_lastDrawCount; }
const ForestPlane* Forest_GetPlanes() { return forest_planes.planes; }

/*
Forest_CalculateLight: with the flow's timing suspended, one hemicube
gather per tree at its middle (Position + tree position + half the model
height up) with the tree's orientation; the tree's light colour is the
gathered texel's low 24 bits. The global light's radiosity settings shape
the result (intensity 0, gamma 1, fadeout 1, softness 0.18 without one).
*/
void Forest_CalculateLight(Forest* forest) {
    if (forest->trees == nullptr || forest->treeCount <= 0) {
        return;
    }
    Flow_SuspendTiming();
    LightHemicube* hemicube = LightHemicube_Create(FOREST_LIGHT_RESOLUTION);
    float intensity = 0.0f, gamma = 1.0f, fadeout = 1.0f, softness = 0.18f;
    if (const GlobalLight* light = GlobalLight_GetCurrent(); light != nullptr) {
        intensity = light->radiosityIntensity;
        gamma = light->radiosityGamma;
        fadeout = light->radiosityFadeout;
        softness = light->radiositySoftness;
    }
    QTask* root = &forest->model.base.obj.task;
    while (root->parent != nullptr) {
        root = root->parent;
    }
    HemicubeRenderer_Begin(Scene_GetLights()->ambient, FOREST_LIGHT_RESOLUTION, root, intensity, gamma, fadeout,
                           softness, hemicube->topFactors, hemicube->sideFactors, 1, nullptr);
    // The texels are written one gather late: each tree's goes into its own word.
    std::vector<uint32_t> texels(size_t(forest->treeCount), 0xFFFFFFFFu);
    for (int32_t i = 0; i < forest->treeCount; i++) {
        const ForestTree& t = forest->trees[i];
        const Vec3d at{forest->position.x + t.position.x, forest->position.y + t.position.y,
                       forest->position.z + t.position.z + 0.5 * forest->modelHeight};
        HemicubeRenderer_Gather(t.orientation, &texels[size_t(i)], at);
    }
    HemicubeRenderer_End();
    for (int32_t i = 0; i < forest->treeCount; i++) {
        forest->trees[i].light = texels[size_t(i)] & 0x00FFFFFFu;
    }
    LightHemicube_Free(hemicube);
    Flow_ResumeTiming();
}
