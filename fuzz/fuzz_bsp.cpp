// Fuzz entry: BSP trees. The first byte chooses the source: even, the rest
// is a BSP file image for the reader; odd, it is a list of triangles (nine
// 16-bit coordinates, x 64 units, and a flag byte each, at most 48) for the
// generator. Whatever tree results is traced with segments between points
// near its vertices, chosen by a generator seeded from the input, and
// written by the program's BSP writer: the file reads back as the same
// nodes and vertices, and writes the same bytes again.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "environment/bsptree.h"
#include "fuzz_support.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"
#include "fuzz_live.h"

namespace {

constexpr size_t kTriangle = 19;
constexpr size_t kMaxTriangles = 48;
constexpr int kTraces = 64;

void Generate(BspTree* tree, const uint8_t* data, size_t size) {
    size_t count = std::min(size / kTriangle, kMaxTriangles);
    std::vector<Vec3d> vertices;
    std::vector<int32_t> indices;
    std::vector<uint8_t> flags;
    std::vector<float> normals;
    for (size_t t = 0; t < count; t++) {
        const uint8_t* p = data + t * kTriangle;
        Vec3d c[3];
        for (int k = 0; k < 3; k++) {
            double xyz[3];
            for (int a = 0; a < 3; a++) xyz[a] = 64.0 * int16_t(p[6 * k + 2 * a] | (p[6 * k + 2 * a + 1] << 8));
            c[k] = {xyz[0], xyz[1], xyz[2]};
            indices.push_back(int32_t(vertices.size()));
            vertices.push_back(c[k]);
        }
        Vec3d n = Vec3d_Cross({c[2].x - c[0].x, c[2].y - c[0].y, c[2].z - c[0].z},
                              {c[1].x - c[0].x, c[1].y - c[0].y, c[1].z - c[0].z});
        Vec3d_Normalize(&n);
        normals.insert(normals.end(), {float(n.x), float(n.y), float(n.z)});
        flags.push_back(p[18]);
    }
    BspListRecord list{vertices.data(), indices.data(), flags.data(), normals.data(), int32_t(vertices.size()),
                       int32_t(indices.size()), int32_t(vertices.size()), int32_t(indices.size())};
    BspTree_GenerateFromList(tree, &list);
}

void Trace(BspTree* tree, const uint8_t* data, size_t size) {
    if (tree->vertexCount == 0) return;
    uint32_t seed = 2166136261u;
    for (size_t i = 0; i < size; i++) seed = (seed ^ data[i]) * 16777619u;
    std::minstd_rand random(seed | 1u);
    std::uniform_int_distribution<int32_t> pick(0, tree->vertexCount - 1);
    std::uniform_real_distribution<double> jitter(-2000.0, 2000.0);
    auto point = [&]() {
        const BspVertex& v = tree->vertices[pick(random)];
        return Vec3d{tree->origin.x + v.x + jitter(random), tree->origin.y + v.y + jitter(random),
                     tree->origin.z + v.z + jitter(random)};
    };
    for (int i = 0; i < kTraces; i++) {
        Vec3d s = point(), e = point();
        TraceResult r{};
        BspTree_TraceSegment(tree, &s, &e, &r);
    }
}

std::string RamBytes(const char* name) {
    size_t size = 0;
    void* data = File_Load(name, &size);
    if (data == nullptr) {
        __builtin_trap();
    }
    std::string bytes(static_cast<const char*>(data), size);
    File_Free(data);
    return bytes;
}

void RoundTrip(const BspTree& tree) {
    if (tree.nodeCount == 0 || !BspTree_WriteFile(&tree, "RAM:first.bsp")) {
        return;
    }
    BspTree again{};
    if (BspTree_ReadFile(&again, "RAM:first.bsp") != 1 || again.nodeCount != tree.nodeCount ||
        again.vertexCount != tree.vertexCount ||
        std::memcmp(again.nodes, tree.nodes, sizeof(BspNode) * size_t(tree.nodeCount)) != 0 ||
        (tree.vertexCount > 0 &&
         std::memcmp(again.vertices, tree.vertices, sizeof(BspVertex) * size_t(tree.vertexCount)) != 0)) {
        __builtin_trap();  // the writer's file does not read back as the tree
    }
    if (!BspTree_WriteFile(&again, "RAM:second.bsp") || RamBytes("RAM:first.bsp") != RamBytes("RAM:second.bsp")) {
        __builtin_trap();
    }
    BspTree_Clear(&again);
    File_Delete("RAM:first.bsp");
    File_Delete("RAM:second.bsp");
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::Begin();
    BspTree tree{};
    if ((data[0] & 1) == 0) {
        std::vector<uint8_t> image(data + 1, data + size);
        BspTree_ReadImage(&tree, image.data(), image.size(), "fuzz.bsp");
    } else {
        Generate(&tree, data + 1, size - 1);
    }
    Trace(&tree, data, size);
    RoundTrip(tree);
    BspTree_Clear(&tree);
    BspTree_SetCurrent(nullptr);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
