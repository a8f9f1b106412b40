// Forests: the Forest task type and its parameters, the tree array and its
// k-d tree, the forest data file, and the world queries answered for all
// trees at once. Drawing and lighting live in forestdraw.cpp.
#include "environment/forest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/byteorder.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "environment/forestgrid.h"
#include "environment/hemicube.h"
#include "environment/rain.h"
#include "game/game.h"
#include "render/mesh.h"
#include "render/meshcollision.h"
#include "render/mtp.h"
#include "render/renderobjects.h"
#include "render/rigidobjrender.h"
#include "render/transcontext.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/trianglequery.h"
#include "world/worldquery.h"

uint16_t Forest_Type = QTASK_TYPE_UNDEFINED;

// The older header: six lines of the external woodland tool.
static const char forest_oldHeader[] =
    "************************************************************\n"
    "Woodland Data Maker\n"
    "Tessavoor woodland format\n"
    "Version: 2.1\n"
    "Output: tree record set\n"
    "****************************************************************\n";
static_assert(sizeof(forest_oldHeader) - 1 == FOREST_OLD_HEADER_LENGTH, "the older header is 209 characters");

namespace {

constexpr uint8_t FOREST_PARAM_FLAGS = 7;
constexpr uint8_t FOREST_COUNT_FLAGS = 3;
constexpr int FOREST_PARAMS = 18;
// The bit of an environment-map request that asks for forests.
constexpr int32_t FOREST_ENVMAP_BIT = 8;
constexpr int32_t FOREST_ENVMAP_KIND = 3;

ParamList* forest_params;
RandomState forest_random;
int32_t forest_liveCount;
bool forest_evaluateInstalled;

Forest* AsForest(QTask* task) { return reinterpret_cast<Forest*>(task); }
QTask* TaskOf(Forest* forest) { return &forest->model.base.obj.task; }
QTask* TreeTaskOf(Forest* forest) { return &forest->tree.model.base.obj.task; }
float HalfArea(const Forest* forest) { return forest->areaSize * (FOREST_WORLD_METER * 0.5f); }

void Forest_SeedRandom() {
    forest_random.s0 = 0xC8EF2D10u;
    forest_random.s1 = 0x5575F756u;
    forest_random.s2 = 0x57830ECDu;
}

// --- Trees and the k-d tree ------------------------------------------------------------------

void Forest_FreeKdTree(Forest* forest) {
    ForestGrid_Free(forest->grid);
    forest->grid = nullptr;
    std::free(forest->kdRoot);
    forest->kdRoot = nullptr;
    std::free(forest->walkStack);
    forest->walkStack = nullptr;
    forest->kdDepth = 0;
}

void Forest_FreeTrees(Forest* forest) {
    Forest_FreeKdTree(forest);
    std::free(forest->trees);
    forest->trees = nullptr;
}

/*
Forest_BuildRange: the balanced subtree over trees[lo, hi): sorted by x at
even depths and by y at odd ones, the median becomes the node, the part
below it the lower child and the part above it the upper one.
*/
ForestKdNode* Forest_BuildRange(ForestTree** trees, int32_t lo, int32_t hi, int32_t depth, ForestKdNode* nodes,
                                int32_t* used, int32_t* deepest) {
    if (lo >= hi) {
        return nullptr;
    }
    const int axis = depth & 1;
    std::sort(trees + lo, trees + hi, [axis](const ForestTree* a, const ForestTree* b) {
        const float ka = axis == 0 ? a->position.x : a->position.y;
        const float kb = axis == 0 ? b->position.x : b->position.y;
        return ka < kb || (ka == kb && a < b);
    });
    const int32_t mid = lo + (hi - lo) / 2;
    ForestKdNode* node = &nodes[(*used)++];
    node->tree = trees[mid];
    node->planeMask = 0xFF;
    *deepest = std::max(*deepest, depth);
    node->lower = Forest_BuildRange(trees, lo, mid, depth + 1, nodes, used, deepest);
    node->upper = Forest_BuildRange(trees, mid + 1, hi, depth + 1, nodes, used, deepest);
    return node;
}

void Forest_ZRange(ForestKdNode* node, float height) {
    if (node == nullptr) {
        return;
    }
    const ForestTree* t = node->tree;
    node->minZ = t->position.z;
    node->maxZ = t->position.z + t->scale.z * height;
    for (ForestKdNode* child : {node->lower, node->upper}) {
        if (child != nullptr) {
            Forest_ZRange(child, height);
            node->minZ = std::min(node->minZ, child->minZ);
            node->maxZ = std::max(node->maxZ, child->maxZ);
        }
    }
}

// --- Model measures ----------------------------------------------------------------------------

/*
Forest_MeasureModel: the tree model radius (largest distance of a vertex of
the first level from the model's centre) and height (highest minus lowest
vertex z). The render vertices are measured; a mesh without them (a model
held only for its collision) is measured by its first collision set.
*/
void Forest_MeasureModel(Forest* forest, VirModel* model) {
    forest->modelRadius = 0.0f;
    forest->modelHeight = 0.0f;
    Mesh* mesh = VirModel_GetLevelMesh(model, 0);
    if (mesh == nullptr) {
        return;
    }
    std::vector<Vec3> points;
    const uint32_t stride = mesh->header.kind == MESH_KIND_RIGID         ? MESH_VERTEX_SIZE_RIGID
                            : mesh->header.kind == MESH_KIND_LIGHTMAPPED ? MESH_VERTEX_SIZE_LIGHTMAPPED
                                                                         : 0;
    MeshChunk chunk = mesh->container != nullptr ? Mesh_FindChunk(mesh->container, MESHCHUNK_VRTX) : MeshChunk{};
    if (stride != 0 && chunk.data != nullptr) {
        // A header that counts more vertices than the chunk holds is cut to the chunk.
        const int64_t count = std::min<int64_t>(std::max(mesh->header.vertexCount, 0), chunk.length / stride);
        for (int64_t i = 0; i < count; i++) {
            const uint8_t* p = chunk.data + size_t(i) * stride;
            points.push_back({Byte_ReadF32LE(p), Byte_ReadF32LE(p + 4), Byte_ReadF32LE(p + 8)});
        }
    } else if (const CollisionSet* set = MeshCollision_GetSet(mesh, 0); set != nullptr) {
        for (int32_t i = 0; i < set->vertexCount; i++) {
            points.push_back({set->vertices[i].x, set->vertices[i].y, set->vertices[i].z});
        }
    }
    if (points.empty()) {
        return;
    }
    const float* c = mesh->header.sphereCentre;
    float lowest = points[0].z, highest = points[0].z, radius = 0.0f;
    for (const Vec3& p : points) {
        const float dx = p.x - c[0], dy = p.y - c[1], dz = p.z - c[2];
        radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dz * dz));
        lowest = std::min(lowest, p.z);
        highest = std::max(highest, p.z);
    }
    forest->modelRadius = radius;
    forest->modelHeight = highest - lowest;
}

// --- Data file ---------------------------------------------------------------------------------

// The header over its L characters is a prefix of the stored text (the
// stored text's terminator counts, so a longer header never matches).
bool Forest_HeaderIs(const uint8_t* header, uint32_t length, const char* text, uint32_t textLength) {
    return length <= textLength && std::memcmp(header, text, length) == 0;
}

void Forest_FileName(char* out, size_t size, const char* format, int32_t number) {
    std::snprintf(out, size, format, number);
}

}  // namespace

// Forest_Image: the header, then one record per tree with its orientation as angles.
std::vector<uint8_t> Forest_Image(const Forest* forest) {
    std::vector<uint8_t> image(4 + FOREST_HEADER_V3_LENGTH + size_t(forest->treeCount) * FOREST_RECORD_V3);
    uint8_t* p = image.data();
    Byte_WriteU32LE(p, FOREST_HEADER_V3_LENGTH);
    std::memcpy(p + 4, FOREST_HEADER_V3, FOREST_HEADER_V3_LENGTH);
    p += 4 + FOREST_HEADER_V3_LENGTH;
    for (int32_t i = 0; i < forest->treeCount; i++, p += FOREST_RECORD_V3) {
        const ForestTree& t = forest->trees[i];
        float a = 0.0f, b = 0.0f, g = 0.0f;
        Matrix_ToAngles(t.orientation, &a, &b, &g);
        const float fields[9] = {t.position.x, t.position.y, t.position.z, a, b, g, t.scale.x, t.scale.y, t.scale.z};
        for (int k = 0; k < 9; k++) {
            Byte_WriteF32LE(p + 4 * k, fields[k]);
        }
        Byte_WriteU32LE(p + 36, t.light);
    }
    return image;
}

namespace {

// Writes the image to `path`; 1 when every byte went out.
int Forest_WriteImage(const char* path, const std::vector<uint8_t>& image) {
    FileHandle* file = File_Open("w+", path);
    if (file == nullptr) {
        PC_Warning("Forest data file %s cannot be written", path);
        return 0;
    }
    // The devices answer a whole write with non-zero, a failed one with 0.
    const bool written = File_Write(file, image.data(), image.size()) != 0;
    const bool closed = File_Close(file) == 1;
    return written && closed ? 1 : 0;
}

/*
Forest_ConvertOldFile: the older file is read, the data file written and
then read back; only when it holds exactly what was written does the older
file go, so a failed write never loses the trees.
*/
void Forest_ConvertOldFile(Forest* forest) {
    Forest_AllocTrees(forest, forest->treeCount);
    if (!Forest_ReadFile(forest, forest->oldFileName)) {
        return;
    }
    if (!Forest_WriteFile(forest)) {
        return;
    }
    size_t size = 0;
    void* data = File_Load(forest->fileName, &size);
    const std::vector<uint8_t> expected = Forest_Image(forest);
    const bool same = data != nullptr && size == expected.size() && std::memcmp(data, expected.data(), size) == 0;
    File_Free(data);
    if (same) {
        File_Delete(forest->oldFileName);
    } else {
        PC_Warning("Forest data file %s did not read back; %s is kept", forest->fileName, forest->oldFileName);
    }
}

// --- Queries -----------------------------------------------------------------------------------

struct ForestRect {
    double minX, maxX, minY, maxY;
};

/*
Forest_WalkCandidates: the k-d walk over the square for a query rectangle
(relative to Position): only the children whose half-space meets the
rectangle are entered, and a tree whose point widened by 1.5 tree model
radii meets it is handed to `visit`; the walk ends when `visit` says so.
*/
template <typename Visit>
void Forest_WalkCandidates(Forest* forest, const ForestRect& rect, Visit visit) {
    if (forest->kdRoot == nullptr || forest->treeCount <= 0) {
        return;
    }
    const double widen = 1.5 * double(forest->modelRadius);
    ForestKdNode* stack[64];
    int32_t depths[64];
    int top = 0;
    stack[top] = forest->kdRoot;
    depths[top++] = 0;
    while (top > 0) {
        top--;
        ForestKdNode* node = stack[top];
        const int32_t depth = depths[top];
        const Vec3& p = node->tree->position;
        if (p.x + widen >= rect.minX && p.x - widen <= rect.maxX && p.y + widen >= rect.minY &&
            p.y - widen <= rect.maxY) {
            if (!visit(node->tree)) {
                return;
            }
        }
        const double split = (depth & 1) == 0 ? p.x : p.y;
        const double lo = (depth & 1) == 0 ? rect.minX : rect.minY;
        const double hi = (depth & 1) == 0 ? rect.maxX : rect.maxY;
        // A balanced tree of 2^31 trees is 31 deep: the stack never holds more than two per level.
        // A tree beside the split may still reach over it: the halves are widened as the trees are.
        if (node->upper != nullptr && hi + widen >= split && top < 64) {
            stack[top] = node->upper;
            depths[top++] = depth + 1;
        }
        if (node->lower != nullptr && lo - widen <= split && top < 64) {
            stack[top] = node->lower;
            depths[top++] = depth + 1;
        }
    }
}

void Forest_GrowRect(ForestRect* rect, const Vec3d& point, const Vec3d& origin) {
    const double x = point.x - origin.x, y = point.y - origin.y;
    rect->minX = std::min(rect->minX, x);
    rect->maxX = std::max(rect->maxX, x);
    rect->minY = std::min(rect->minY, y);
    rect->maxY = std::max(rect->maxY, y);
}

// The largest of a tree's scales as fmax takes them (a number wins over NaN), inline: asked per candidate.
inline float Forest_Larger(float a, float b) { return a != a ? b : (b != b ? a : (b > a ? b : a)); }
inline float Forest_MaxScale(const Vec3& s) { return Forest_Larger(s.x, Forest_Larger(s.y, s.z)); }

QTaskHandler Forest_RigidHandler(uint16_t event) {
    return RigidDynCubeObj_Type != QTASK_TYPE_UNDEFINED ? QTask_GetHandler(event, RigidDynCubeObj_Type) : nullptr;
}

/*
Forest_TraceGrid: the trace grid of the current trees and model, built on
the first trace after either changed; its ranks are the order in which the
k-d walk over the whole square meets the trees.
*/
ForestGrid* Forest_TraceGrid(Forest* forest) {
    const VirModel* model = forest->tree.model.model;
    const int32_t level = forest->tree.lodIndex;
    if (forest->grid != nullptr && ForestGrid_Matches(forest->grid, model, level)) {
        return forest->grid;
    }
    ForestGrid_Free(forest->grid);
    std::vector<const ForestTree*> order;
    order.reserve(size_t(std::max(forest->treeCount, 0)));
    const ForestRect everywhere{-1e300, 1e300, -1e300, 1e300};
    Forest_WalkCandidates(forest, everywhere, [&](const ForestTree* tree) {
        order.push_back(tree);
        return true;
    });
    forest->grid = ForestGrid_Build(model, level, order.data(), int32_t(order.size()));
    return forest->grid;
}

/*
Forest_NearFirst: the candidates of a..b put in groups that the segment
meets one after the other, nearest group first; within a group they stay in
the k-d walk's order. Two trees whose boxes the segment passes more than
twice the rigid tolerance (and the boxes' margin) apart cannot tie: any hit
of the nearer is nearer by more than the tolerance and takes every field of
the answer, whichever was asked first, so the answer is the one the walk's
order gives, and after a hit the farther groups are left at once.
*/
void Forest_NearFirst(const Vec3d& a, const Vec3d& b, std::vector<ForestGridMeet>* along) {
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(length > 0.0) || !std::isfinite(length)) {
        return;
    }
    const double gap = (2.0 * RIGIDOBJ_TOLERANCE_D + 64.0) / length + 1e-9;
    auto nearer = [](const ForestGridMeet& x, const ForestGridMeet& y) {
        return x.enter < y.enter || (x.enter == y.enter && x.rank < y.rank);
    };
    if (along->size() > 16) {
        std::sort(along->begin(), along->end(), nearer);
    } else {
        ForestGrid_SortShort(along->data(), along->size(), nearer);
    }
    size_t first = 0;
    while (first < along->size()) {
        size_t last = first + 1;
        double reach = (*along)[first].leave;
        while (last < along->size() && (*along)[last].enter <= reach + gap) {
            reach = std::max(reach, (*along)[last].leave);
            last++;
        }
        auto byRank = [](const ForestGridMeet& x, const ForestGridMeet& y) { return x.rank < y.rank; };
        if (last - first > 16) {
            std::sort(along->begin() + long(first), along->begin() + long(last), byRank);
        } else {
            ForestGrid_SortShort(along->data() + first, last - first, byRank);
        }
        first = last;
    }
}

/*
Forest_SegmentQuery: TraceLines and GetNextZ, the rigid answer per candidate
tree re-attributed to the forest. Each segment looks up its own candidates
in the trace grid: the trees whose box (their collision geometry as they
stand) it passes through, in the k-d walk's order, so that the trees answer
it as they would if all of them were asked, and the rigid answer keeps only
a strictly nearer hit; a traced segment asks the groups of trees it meets
one after the other nearest first (Forest_NearFirst). The rigid trace leaves a tree at once when the
segment's ends lie beyond one face of the box of its radius about its
position; that test is made here too, before the tree is posed (after the
box and plane tests, which leave out more trees for less). A trace
that hit only looks further at trees whose box it passes through before
that hit, and asks only those whose triangles' planes the segment crosses
before it: the rigid answer keeps only a strictly nearer hit, so a tree
beyond it cannot answer. With exhaustive traces set every tree answers the
whole batch instead.
*/
void Forest_SegmentQuery(Forest* forest, SegmentQuery* q, uint16_t event) {
    QTaskHandler handler = Forest_RigidHandler(event);
    if (q == nullptr || q->count <= 0 || handler == nullptr || forest->tree.model.model == nullptr) {
        return;
    }
    QTask* treeTask = TreeTaskOf(forest);
    if (World_GetExhaustiveTraces()) {
        const ForestRect everywhere{-1e300, 1e300, -1e300, 1e300};
        Forest_WalkCandidates(forest, everywhere, [&](const ForestTree* tree) {
            Forest_PoseTreeObject(forest, tree);
            handler(treeTask, q);
            for (int i = 0; i < q->count; i++) {
                if (q->results[i].object == treeTask) {
                    q->results[i].object = TaskOf(forest);
                }
            }
            return true;
        });
        return;
    }
    if (forest->kdRoot == nullptr || forest->treeCount <= 0) {
        return;
    }
    ForestGrid* grid = Forest_TraceGrid(forest);
    const bool shrink = event == QTASK_EVENT_TRACELINES;
    const bool boxFirst = handler == RigidObj_TraceLines;
    // The rigid trace's collision set is the same for every tree (one model, level and variant): it is
    // looked up once, and each tree is traced as posed, its tag and box tests made here, as the rigid
    // trace would make them. Without a set to trace no tree answers.
    RigidTraceSet traceSet{};
    if (boxFirst && !RigidObj_TraceSet(treeTask, q->variant, &traceSet)) {
        return;
    }
    // The rigid trace's early-out box, as it measures it.
    const float modelReach = TriangleQuery_ModelReach(forest->tree.model.model);
    const Vec3d& origin = forest->position;
    auto relative = [&](const Vec3d& p) { return Vec3d{p.x - origin.x, p.y - origin.y, p.z - origin.z}; };
    std::vector<ForestGridMeet> meets;
    for (int i = 0; i < q->count; i++) {
        SegmentQuery one = *q;
        one.starts = q->starts + i;
        one.ends = q->ends + i;
        one.results = q->results + i;
        one.count = 1;
        TraceResult& R = q->results[i];
        // A trace's point is its end until something hit it, then the nearest hit.
        const Vec3d from = relative(q->starts[i]);
        const Vec3d to = relative(shrink && R.hit ? R.point : q->ends[i]);
        ForestGrid_Lookup(grid, from, to, &meets);
        if (shrink && meets.size() > 1) {
            Forest_NearFirst(from, to, &meets);
        }
        bool hitHere = false;
        ForestGridSegment beforeHit{};  // from..the hit, while hitHere
        for (const ForestGridMeet& meet : meets) {
            const int32_t rank = meet.rank;
            const ForestTree* tree = grid->trees[size_t(rank)];
            if (hitHere && !ForestGrid_SegmentMeets(grid, rank, beforeHit)) {
                continue;
            }
            if (!ForestGrid_MayHit(grid, rank, from, hitHere ? relative(R.point) : to)) {
                continue;
            }
            if (boxFirst) {
                const Vec3& p = tree->position;
                const Vec3& scale = tree->scale;
                const Vec3d at{origin.x + p.x, origin.y + p.y, origin.z + p.z};
                const float radius = modelReach * Forest_MaxScale(scale);
                if (TriangleQuery_OutsideBox(at, double(radius), q->starts[i], q->ends[i])) {
                    continue;
                }
            }
            Forest_PoseTreeObject(forest, tree);
            if (!boxFirst) {
                handler(treeTask, &one);
            } else if (TriangleQuery_TagAllows(treeTask, q->tag, q->data)) {
                RigidObj_TracePosed(treeTask, traceSet, q, i);
            }
            if (R.object == treeTask) {
                R.object = TaskOf(forest);
                hitHere = shrink;
                beforeHit = ForestGrid_Segment(grid, from, relative(R.point));
            }
        }
    }
}

void Forest_TraceLines(QTask* task, void* data) {
    Forest_SegmentQuery(AsForest(task), static_cast<SegmentQuery*>(data), QTASK_EVENT_TRACELINES);
}

// GetNextZ asks the forest itself first: a tag handler that says no keeps every tree out.
void Forest_GetNextZ(QTask* task, void* data) {
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    if (q == nullptr || !TriangleQuery_TagAllows(task, q->tag, q->data)) {
        return;
    }
    Forest_SegmentQuery(AsForest(task), q, QTASK_EVENT_GETNEXTZ);
}

/*
Forest_LineOfSight: the trees the sight line may cut, asked in the k-d
walk's order until one stops the sight: those whose box the line passes
through (the trace grid's lookup, in rank order) and whose triangles' planes
it crosses inside their box; a tree left out has no triangle the line cuts,
so asking it would change nothing. With exhaustive traces set every tree
in the line's rectangle is asked instead.
*/
void Forest_LineOfSight(QTask* task, void* data) {
    Forest* forest = AsForest(task);
    SightQuery* q = static_cast<SightQuery*>(data);
    QTaskHandler handler = Forest_RigidHandler(QTASK_EVENT_LINEOFSIGHT);
    if (q == nullptr || handler == nullptr || forest->tree.model.model == nullptr) {
        return;
    }
    if (World_GetExhaustiveTraces()) {
        ForestRect rect{1e300, -1e300, 1e300, -1e300};
        Forest_GrowRect(&rect, *q->from, forest->position);
        Forest_GrowRect(&rect, *q->to, forest->position);
        Forest_WalkCandidates(forest, rect, [&](const ForestTree* tree) {
            Forest_PoseTreeObject(forest, tree);
            handler(TreeTaskOf(forest), q);
            return !(q->blocked && q->visibility == 0.0f);
        });
        return;
    }
    if (forest->kdRoot == nullptr || forest->treeCount <= 0 || (q->blocked && q->visibility == 0.0f)) {
        return;
    }
    ForestGrid* grid = Forest_TraceGrid(forest);
    const Vec3d& origin = forest->position;
    const Vec3d from{q->from->x - origin.x, q->from->y - origin.y, q->from->z - origin.z};
    const Vec3d to{q->to->x - origin.x, q->to->y - origin.y, q->to->z - origin.z};
    std::vector<ForestGridMeet> meets;
    ForestGrid_Lookup(grid, from, to, &meets);
    for (const ForestGridMeet& meet : meets) {
        if (!ForestGrid_MayHit(grid, meet.rank, from, to)) {
            continue;
        }
        Forest_PoseTreeObject(forest, grid->trees[size_t(meet.rank)]);
        handler(TreeTaskOf(forest), q);
        if (q->blocked && q->visibility == 0.0f) {
            return;
        }
    }
}

// The forest is ground for everything but rain, which falls through the trees.
void Forest_GetNextZEvaluate(QTask*, void* data) {
    GroundEvaluateRecord* record = static_cast<GroundEvaluateRecord*>(data);
    if (record == nullptr) {
        return;
    }
    const uint16_t rain = Rain_GetTypeID();
    const bool isRain = record->asking != nullptr && rain != QTASK_TYPE_UNDEFINED && TaskType_IsA(record->asking->type, rain);
    record->answer = isRain ? 0 : 1;
}

// --- Handlers ----------------------------------------------------------------------------------

void Forest_SetDefaults(Forest* f) {
    f->position = {0.0, 0.0, 0.0};
    f->modelName[0] = '\0';
    f->areaSize = 300.0f;
    f->randomize = f->update = f->calculateLight = 0;
    f->density = 0.0f;
    f->rotationRange = f->scaleRangeX = f->scaleRangeY = f->scaleRangeZ = 0.0f;
    f->isotropic = 0;
    f->treeCount = 0;
    f->brushSize = 10.0f;
    f->brushDraw = 1;
    f->viewCutoff = 500.0f;
    f->normalizeToGround = 0;
    f->windLods = 0;
}

/*
Forest_OnCreate: the forest and its embedded tree object start reset; the
forest is filed small (it grows to its area with the first update), takes
its level id and the next live-forest number, which names the older file.
*/
void Forest_OnCreate(QTask* task, void*) {
    Forest* forest = AsForest(task);
    forest->world = Game_GetCurrentWorld();
    ModelObj_Reset(&forest->model, forest->world);
    // The tree object is no task of the tree of tasks: a bare header of the rigid type.
    std::memset(&forest->tree, 0, sizeof(forest->tree));
    RigidObj_Reset(&forest->tree, forest->world);
    QTask* treeTask = TreeTaskOf(forest);
    treeTask->type = RigidDynCubeObj_Type;
    List_Init(&treeTask->children);
    List_Init(&treeTask->refs);
    forest->kdRoot = nullptr;
    forest->walkStack = nullptr;
    forest->trees = nullptr;
    forest->grid = nullptr;
    Forest_SetDefaults(forest);
    forest->builtAreaSize = forest->areaSize;
    forest->viewCutoffUnits = forest->viewCutoff * FOREST_WORLD_METER;
    forest->modelRadius = forest->modelHeight = 0.0f;
    forest->kdDepth = 0;
    forest->skipSave = 0;
    if (forest->world != nullptr) {
        const Vec3& s = forest->model.scale;
        const float radius = std::max({s.x, s.y, s.z}) * VirModel_GetRadius(forest->model.model);
        CubeWorld_Insert(&forest->model.base, &forest->position, forest->world, radius);
    }
    forest->levelId = LevelQTaskID_Find(task);
    forest_liveCount++;
    Forest_FileName(forest->oldFileName, sizeof(forest->oldFileName), "MISSION:forest%d.dat", forest_liveCount);
    Forest_FileName(forest->fileName, sizeof(forest->fileName), "MISSION:forest_%d.dat", forest->levelId);
    forest->oldFilePresent = File_Exists(forest->oldFileName) ? 1 : 0;
    forest->loadPending = 1;
}

void Forest_OnDelete(QTask* task, void*) {
    Forest* forest = AsForest(task);
    if (forest->skipSave) {
        forest->skipSave = 0;
    } else if (forest->treeCount > 0 && forest->trees != nullptr) {
        Forest_FileName(forest->fileName, sizeof(forest->fileName), "MISSION:forest_%d.dat", LevelQTaskID_Find(task));
        if (!File_Exists(forest->fileName)) {
            Forest_WriteFile(forest);
        }
    }
    Forest_FreeTrees(forest);
    forest->tree.model.model = nullptr;
    if (DynCubeObj_IsFiled(&forest->model.base) && forest->world != nullptr) {
        CubeWorld_Remove(forest->world, &forest->model.base);
    }
    forest_liveCount--;
}

/*
Forest_UpdateInternalData: filing over the whole area, the model and its
measures, the first load of the trees, the buttons, a rebuild when the area
changed, the view cutoff and the model's level factors.
*/
void Forest_UpdateInternalData(QTask* task, void*) {
    Forest* forest = AsForest(task);
    if (!forest_evaluateInstalled && GetNextZEvaluate_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(Forest_Type, GetNextZEvaluate_Event, Forest_GetNextZEvaluate);
        forest_evaluateInstalled = true;
    }
    // A count from an object file beyond any real forest would ask for gigabytes before the file is read.
    if (forest->treeCount > FOREST_MAX_TREES) {
        PC_Warning("Forest: \"Number of trees\" %d is above %d; no trees are read", forest->treeCount,
                   FOREST_MAX_TREES);
        forest->treeCount = 0;
    }
    forest->treeCount = std::max(forest->treeCount, 0);
    forest->modelName[sizeof(forest->modelName) - 1] = '\0';
    if (forest->world != nullptr && DynCubeObj_IsFiled(&forest->model.base)) {
        Forest_File(forest);
    } else {
        forest->model.base.obj.position = forest->position;
    }
    if (forest->isotropic) {
        forest->scaleRangeX = forest->scaleRangeY = forest->scaleRangeZ;
    }
    VirModel* model = forest->modelName[0] != '\0' ? MTP_GetVirModel(forest->modelName) : nullptr;
    if (model == nullptr) {
        return;
    }
    if (model != forest->tree.model.model) {
        // Set directly: the tree object is no task, so it gets no magic objects.
        forest->tree.model.model = model;
        forest->tree.lodIndex = 0;
        Forest_MeasureModel(forest, model);
    }
    if (forest->loadPending) {
        const int32_t id = LevelQTaskID_Find(task);
        forest->levelId = id;
        Forest_FileName(forest->fileName, sizeof(forest->fileName), "MISSION:forest_%d.dat", id);
        if (File_Exists(forest->fileName)) {
            Forest_AllocTrees(forest, forest->treeCount);
            Forest_ReadFile(forest, forest->fileName);
            Forest_BuildKdTree(forest);
        } else if (forest->oldFilePresent) {
            Forest_ConvertOldFile(forest);
            Forest_BuildKdTree(forest);
        } else {
            // Without a file there are no trees to hold, whatever the object file counted.
            Forest_AllocTrees(forest, 0);
            forest->treeCount = 0;
        }
        forest->oldFilePresent = 0;
        forest->loadPending = 0;
    }
    if (forest->randomize) {
        Forest_RandomizeArea(forest);
    }
    if (forest->update) {
        Forest_ComputeZRanges(forest);
    }
    if (forest->calculateLight) {
        Forest_CalculateLight(forest);
    }
    if (forest->areaSize != forest->builtAreaSize) {
        Forest_BuildKdTree(forest);
    }
    forest->viewCutoffUnits = forest->viewCutoff * FOREST_WORLD_METER;
    const int32_t last = model->levelCount - 1;
    for (int32_t i = std::max(last, 0); i < 4; i++) {
        model->lodDistances[i] = model->lodDistances[4];
    }
}

void Forest_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = forest_params; }

void Forest_SaveTask(QTask* task, void*) { Forest_WriteFile(AsForest(task)); }

void Forest_Enter(QTask* task, void*) {
    Forest* forest = AsForest(task);
    if (Render_GetCamera()->objectDrawing && forest->treeCount > 0) {
        Forest_Draw(forest, TransContext_GetActive(), FOREST_MODE_NORMAL);
    }
}

void Forest_DrawEnvmap(QTask* task, void*) { Forest_Draw(AsForest(task), nullptr, FOREST_MODE_ENVMAP); }

void Forest_EnumerateEnvmap(QTask* task, void* data) {
    EnvmapEnumeration* record = static_cast<EnvmapEnumeration*>(data);
    if (record != nullptr && record->entries != nullptr && (record->flags & FOREST_ENVMAP_BIT)) {
        EnvmapEntryList_Append(record->entries, task, FOREST_ENVMAP_KIND);
    }
}

/*
Forest_DrawLightmap: a hemicube face drawn for some other sample sees the
trees as blockers, in mode 1 with a 90-degree view from the face's position
and orientation; not while the forest's own light is being calculated.
*/
void Forest_DrawLightmap(QTask* task, void* data) {
    Forest* forest = AsForest(task);
    const DrawLightmapArgs* args = static_cast<const DrawLightmapArgs*>(data);
    if (forest->calculateLight || args == nullptr) {
        return;
    }
    TransContext view{};
    TransContext_Setup(&view, &args->orientation, &args->position, 1.0f);
    Forest_Draw(forest, &view, FOREST_MODE_LIGHTMAP);
}

// The hemicube collects the forest as one object that blocks light.
void Forest_EnumerateLightmap(QTask* task, void* data) {
    EnumerateLightmapArgs* args = static_cast<EnumerateLightmapArgs*>(data);
    if (AsForest(task)->calculateLight || args == nullptr || args->list == nullptr) {
        return;
    }
    args->list->items.push_back(task);
}

void Forest_AddParam(ParamList* list, const char* name, int type, size_t offset, uint8_t flags = FOREST_PARAM_FLAGS) {
    ParamList_Add(list, name, type, int(offset), flags, nullptr);
}

void Forest_AddRanged(ParamList* list, const char* name, int type, size_t offset, double lo, double hi) {
    ParamList_AddRanged(list, int(offset), type, name, FOREST_PARAM_FLAGS, lo, hi);
}

}  // namespace

// ---------------------------------------------------------------------------
// Trees

void Forest_AllocTrees(Forest* forest, int32_t count) {
    Forest_FreeTrees(forest);
    count = std::clamp(count, 0, FOREST_MAX_TREES);
    forest->trees = count > 0 ? static_cast<ForestTree*>(std::calloc(size_t(count), sizeof(ForestTree))) : nullptr;
    for (int32_t i = 0; i < count; i++) {
        ForestTree& t = forest->trees[i];
        Matrix_SetIdentity(&t.orientation);
        t.scale = {1.0f, 1.0f, 1.0f};
        t.light = 0x00FFFFFFu;
    }
}

/*
Forest_RandomizeArea: area x density x area new trees (truncated), each at
x = (r / 65536 - 0.5) x area and y likewise with the next draw, z = 2048000;
the module's generator is never reseeded.
*/
void Forest_RandomizeArea(Forest* forest) {
    // Single precision, as the parameters are: 100 x 0.02 x 100 is 200 here, 199.99.. in double.
    const float wanted = forest->areaSize * forest->density * forest->areaSize;
    const int32_t count = wanted > 0.0f ? int32_t(std::min(wanted, float(FOREST_MAX_TREES))) : 0;
    Forest_AllocTrees(forest, count);
    forest->treeCount = count;
    const float side = forest->areaSize * FOREST_WORLD_METER;
    for (int32_t i = 0; i < count; i++) {
        ForestTree& t = forest->trees[i];
        const float rx = float(Random_Next(&forest_random) & 0xFFFFu);
        const float ry = float(Random_Next(&forest_random) & 0xFFFFu);
        t.position = {(rx / 65536.0f - 0.5f) * side, (ry / 65536.0f - 0.5f) * side, FOREST_RANDOM_Z};
    }
    Forest_BuildKdTree(forest);
}

/*
Forest_BuildKdTree: trees outside the square (|x| or |y| above half the
area) are dropped and the array compacted; then the balanced tree over the
rest, its depth, the walk stack and the z ranges.
*/
void Forest_BuildKdTree(Forest* forest) {
    Forest_FreeKdTree(forest);
    forest->builtAreaSize = forest->areaSize;
    if (forest->trees == nullptr) {
        forest->treeCount = 0;
        return;
    }
    const float half = HalfArea(forest);
    int32_t kept = 0;
    for (int32_t i = 0; i < forest->treeCount; i++) {
        const Vec3& p = forest->trees[i].position;
        if (std::fabs(p.x) <= half && std::fabs(p.y) <= half) {
            forest->trees[kept++] = forest->trees[i];
        }
    }
    forest->treeCount = kept;
    if (kept == 0) {
        return;
    }
    std::vector<ForestTree*> order(static_cast<size_t>(kept));
    for (int32_t i = 0; i < kept; i++) {
        order[size_t(i)] = &forest->trees[i];
    }
    forest->kdRoot = static_cast<ForestKdNode*>(std::calloc(size_t(kept), sizeof(ForestKdNode)));
    int32_t used = 0, deepest = 0;
    Forest_BuildRange(order.data(), 0, kept, 0, forest->kdRoot, &used, &deepest);
    forest->kdDepth = deepest;
    forest->walkStack = static_cast<ForestWalkEntry*>(std::calloc(size_t(deepest) + 2, sizeof(ForestWalkEntry)));
    Forest_ComputeZRanges(forest);
}

void Forest_ComputeZRanges(Forest* forest) {
    Forest_ZRange(forest->kdRoot, forest->modelHeight);
    Forest_File(forest);
}

/*
Forest_File: files the forest in its world over its real bounds: the sphere
of its area about its position and every tree, from its foot to its top and
as wide as its model. Filed by its area alone, trees standing far above or
below the forest's position (on high ground) are missed by every trace that
does not pass near that position.
*/
void Forest_File(Forest* forest) {
    if (forest->world == nullptr || !DynCubeObj_IsFiled(&forest->model.base)) {
        return;
    }
    const Vec3d& at = forest->position;
    const double area = forest->areaSize * FOREST_WORLD_METER;
    double lo[3] = {-area, -area, -area}, hi[3] = {area, area, area};
    for (int32_t i = 0; forest->trees != nullptr && i < forest->treeCount; i++) {
        const ForestTree& t = forest->trees[i];
        const double wide = double(forest->modelRadius) * std::max(std::fabs(t.scale.x), std::fabs(t.scale.y));
        const double top = double(forest->modelHeight) * std::fabs(t.scale.z);
        lo[0] = std::min(lo[0], t.position.x - wide);
        hi[0] = std::max(hi[0], t.position.x + wide);
        lo[1] = std::min(lo[1], t.position.y - wide);
        hi[1] = std::max(hi[1], t.position.y + wide);
        lo[2] = std::min(lo[2], t.position.z - top);
        hi[2] = std::max(hi[2], t.position.z + top);
    }
    const Vec3d boxMin{at.x + lo[0], at.y + lo[1], at.z + lo[2]}, boxMax{at.x + hi[0], at.y + hi[1], at.z + hi[2]};
    // The sphere about the position that holds the box, for the queries that test spheres.
    double reach = 0.0;
    for (int a = 0; a < 3; a++) {
        const double far = std::max(std::fabs(lo[a]), std::fabs(hi[a]));
        reach += far * far;
    }
    CubeWorld_Remove(forest->world, &forest->model.base);
    CubeWorld_InsertBox(&forest->model.base, &at, forest->world, &boxMin, &boxMax);
    forest->model.base.obj.radius = static_cast<float>(std::sqrt(reach));
}

void Forest_PoseTreeObject(Forest* forest, const ForestTree* tree) {
    ModelObj& m = forest->tree.model;
    m.base.obj.position = {forest->position.x + tree->position.x, forest->position.y + tree->position.y,
                           forest->position.z + tree->position.z};
    m.orientation = tree->orientation;
    m.scale = tree->scale;
}

// ---------------------------------------------------------------------------
// Data file

/*
Forest_ReadImage: the header length and text, then as many records as the
tree count asks and the file holds. A file too small for its header is
ignored; a header of neither form is fatal.
*/
int Forest_ReadImage(Forest* forest, const uint8_t* data, size_t size, const char* name) {
    if (forest->treeCount <= 0 || forest->trees == nullptr || data == nullptr || size <= 4) {
        return 0;
    }
    const uint32_t length = Byte_ReadU32LE(data);
    if (uint64_t(length) + 4 >= size) {
        return 0;
    }
    const uint8_t* header = data + 4;
    int record;
    if (Forest_HeaderIs(header, length, FOREST_HEADER_V3, FOREST_HEADER_V3_LENGTH)) {
        record = FOREST_RECORD_V3;
    } else if (Forest_HeaderIs(header, length, forest_oldHeader, FOREST_OLD_HEADER_LENGTH)) {
        record = FOREST_RECORD_OLD;
    } else {
        PC_Fatal("Forest data file %s version unknown", name);
    }
    const uint64_t rest = uint64_t(size) - length - 4;
    if (rest != uint64_t(forest->treeCount) * uint64_t(record)) {
        forest->treeCount = int32_t(std::min<uint64_t>(rest / uint64_t(record), uint64_t(forest->treeCount)));
    }
    const uint8_t* p = header + length;
    for (int32_t i = 0; i < forest->treeCount; i++, p += record) {
        ForestTree& t = forest->trees[i];
        float f[9];
        for (int k = 0; k < 9; k++) {
            f[k] = Byte_ReadF32LE(p + 4 * k);
        }
        t.position = {f[0], f[1], f[2]};
        Matrix_FromAngles(&t.orientation, f[3], f[4], f[5]);
        t.scale = {f[6], f[7], f[8]};
        if (record == FOREST_RECORD_V3) {
            t.light = Byte_ReadU32LE(p + 36);
        }
    }
    return 1;
}

int Forest_ReadFile(Forest* forest, const char* path) {
    if (forest->treeCount <= 0 || !File_Exists(path)) {
        return 0;
    }
    size_t size = 0;
    // Freed however the read ends, a fatal unknown header included.
    std::unique_ptr<void, void (*)(void*)> data(File_Load(path, &size), File_Free);
    return Forest_ReadImage(forest, static_cast<const uint8_t*>(data.get()), size, path);
}

int Forest_WriteFile(Forest* forest) {
    if (forest->trees == nullptr || forest->treeCount <= 0) {
        return 0;
    }
    forest->levelId = LevelQTaskID_Find(TaskOf(forest));
    Forest_FileName(forest->fileName, sizeof(forest->fileName), "MISSION:forest_%d.dat", forest->levelId);
    return Forest_WriteImage(forest->fileName, Forest_Image(forest));
}

// ---------------------------------------------------------------------------
// Registration

void Forest_Register() {
    Forest_SeedRandom();
    forest_liveCount = 0;
    forest_evaluateInstalled = false;
    Forest_Type = TaskType_Create(0, int32_t(sizeof(Forest)), "Forest", DynCubeObj_Type);
    const uint16_t type = Forest_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, Forest_OnCreate);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, Forest_OnDelete);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, QTask_Nothing);
    TaskType_SetHandler(type, QTASK_EVENT_ENTER, Forest_Enter);
    TaskType_SetHandler(type, QTASK_EVENT_LINEOFSIGHT, Forest_LineOfSight);
    TaskType_SetHandler(type, QTASK_EVENT_TRACELINES, Forest_TraceLines);
    TaskType_SetHandler(type, QTASK_EVENT_GETNEXTZ, Forest_GetNextZ);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), Forest_GetParameterList);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), Forest_UpdateInternalData);
    TaskType_SetHandler(type, QTask_GetSaveTaskEvent(), Forest_SaveTask);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    if (DrawEnvmap_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, DrawEnvmap_Event, Forest_DrawEnvmap);
    }
    if (EnumerateEnvmap_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, EnumerateEnvmap_Event, Forest_EnumerateEnvmap);
    }
    // The light-map events come with the hemicube renderer's start-up, when it ran.
    if (LightmapDraw_GetDrawEvent() < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, LightmapDraw_GetDrawEvent(), Forest_DrawLightmap);
    }
    if (LightmapDraw_GetEnumerateEvent() < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, LightmapDraw_GetEnumerateEvent(), Forest_EnumerateLightmap);
    }
    TaskType_ReserveFlag(FOREST_CLASS_FLAG);
    TaskType_SetFlags(type, FOREST_CLASS_FLAG);

    ParamList* list = ParamList_Create(FOREST_PARAMS);
    Forest_AddParam(list, "Position", ParamType_GetObjectPos(), offsetof(Forest, position));
    Forest_AddParam(list, "Model", ParamType_GetString16(), offsetof(Forest, modelName));
    Forest_AddParam(list, "Area size", ParamType_GetReal32(), offsetof(Forest, areaSize));
    Forest_AddParam(list, "Randomize area", ParamType_GetPushButton(), offsetof(Forest, randomize));
    Forest_AddParam(list, "Update", ParamType_GetPushButton(), offsetof(Forest, update));
    Forest_AddParam(list, "Calculate light", ParamType_GetPushButton(), offsetof(Forest, calculateLight));
    Forest_AddParam(list, "Density of trees [1/m^2]", ParamType_GetReal32(), offsetof(Forest, density));
    Forest_AddRanged(list, "Random rotation range", ParamType_GetReal32(), offsetof(Forest, rotationRange), 0, 1);
    Forest_AddRanged(list, "Random X-scale range", ParamType_GetReal32(), offsetof(Forest, scaleRangeX), 0, 1);
    Forest_AddRanged(list, "Random Y-scale range ", ParamType_GetReal32(), offsetof(Forest, scaleRangeY), 0, 1);
    Forest_AddRanged(list, "Random Z-scale range", ParamType_GetReal32(), offsetof(Forest, scaleRangeZ), 0, 1);
    Forest_AddParam(list, "Isotropic scaling", ParamType_GetBool8(), offsetof(Forest, isotropic));
    Forest_AddParam(list, "Number of trees", ParamType_GetInt32(), offsetof(Forest, treeCount), FOREST_COUNT_FLAGS);
    Forest_AddParam(list, "Brush size (m)", ParamType_GetReal32(), offsetof(Forest, brushSize));
    Forest_AddParam(list, "Brush draw/delete", ParamType_GetBool8(), offsetof(Forest, brushDraw));
    Forest_AddParam(list, "View cutoff (m) (limited by object lod settings)", ParamType_GetReal32(),
                    offsetof(Forest, viewCutoff));
    Forest_AddParam(list, "Normalize objects to ground", ParamType_GetBool8(), offsetof(Forest, normalizeToGround));
    Forest_AddRanged(list, "Number of LODs affected by the wind", ParamType_GetInt32(), offsetof(Forest, windLods), 0,
                     FOREST_MAX_WIND_LODS);
    forest_params = list;
}

void Forest_Unregister() {
    ParamList_Free(forest_params);
    forest_params = nullptr;
    TaskType_ReleaseFlag(FOREST_CLASS_FLAG);
    TaskType_DeleteAndClear(&Forest_Type);
    forest_evaluateInstalled = false;
}

uint16_t Forest_GetTypeID() { return Forest_Type; }
uint32_t Forest_GetClassFlag() { return FOREST_CLASS_FLAG; }
