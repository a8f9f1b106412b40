// CPU skinning of a 4000-vertex mesh (the largest a skinned model may have)
// per frame: weighted skinning with a morph target (level 0), primary-bone
// skinning on the plain path and on the SSE path (the other levels). The
// figure is the time per frame; the ratios compare the forms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_start.h"
#include "core/mathlib.h"
#include "render/d3dskin.h"
#include "world/boneobj.h"

namespace {

constexpr int32_t kVertices = D3DSKIN_MAX_VERTICES;
constexpr int32_t kBones = 24;

// A mesh over a chain of bones, a third of its vertices with two or three
// influences, posed with every bone turned a little.
struct SkinBench {
    // These positions are in model space; fileVertices holds the same points relative to each
    // vertex's first bone.
    std::vector<D3DMeshSkinnedVertex> vertices;
    std::vector<D3DMeshBoneVertex> fileVertices;
    std::vector<uint32_t> counters;
    std::vector<float> rest;
    std::vector<BoneRecord> records;
    std::vector<uint32_t> colours;
    std::vector<uint8_t> morph;
    float weights[D3DSKIN_MORPH_TARGETS] = {};
    // Holds raw pointers into the vectors above, as `bones` does. A copied SkinBench would still
    // point into its source, and growing one of those vectors would leave a pointer dangling.
    D3DMeshSkinning skinning{};
    D3DSkinBones bones{};

    // The vectors start zeroed, which the |= on the counters and the unset x and y of the rest
    // positions rely on. The counters take one word per 16 vertices, plus one.
    SkinBench()
        : vertices(kVertices), fileVertices(kVertices), counters(kVertices / 16 + 1), rest(3 * kBones),
          records(kBones), colours(kVertices, 0xFFFFFFFFu) {
        for (int32_t b = 0; b < kBones; b++) {
            // The bones rest on the z axis 400 apart: bone 2 lies at 800.
            rest[3 * b + 2] = 400.0f * b;
            BoneRecord& r = records[size_t(b)];
            std::memset(&r, 0, sizeof(r));
            // The turn grows along the chain: bone 0 stays unturned and bone 23 gets 1.15 and
            // 0.46.
            Matrix_FromAngles(&r.rotation, 0.05f * b, 0.02f * b, 0.0f);
            r.position = Vec3{10.0f * b, 0, 400.0f * b};
        }
        for (int32_t v = 0; v < kVertices; v++) {
            const uint32_t b = uint32_t(v % kBones);
            D3DMeshSkinnedVertex& s = vertices[size_t(v)];
            s.position[0] = float(v % 50) * 20.0f - 500.0f;
            s.position[1] = float(v % 7) * 30.0f;
            s.position[2] = rest[3 * b + 2] + float(v % 13);
            s.normal[0] = 0.0f;
            s.normal[1] = 0.001f;
            s.normal[2] = 0.0f;
            s.u = s.v = 0.5f;
            s.bones = b;
            s.weights = 255;
            uint32_t c = 0;
            // Every third vertex is blended: odd ones store 2 in the counter, even ones 1, the
            // rest 0. Vertex 3 gets bones 3, 4 and 5, one per byte from the lowest, with weights
            // 128, 64 and 64. The modulo keeps the indices in range; with 24 bones, b is at most
            // 21 here, so nothing wraps.
            if (v % 3 == 0) {
                c = 1 + uint32_t(v % 2);
                s.bones |= ((b + 1) % kBones) << 8 | ((b + 2) % kBones) << 16;
                s.weights = 128 | 64 << 8 | 64 << 16;
            }
            // Two bits per vertex, 16 vertices per word: vertex 39 has 2, stored in word 2 at bit
            // 14.
            counters[size_t(v >> 4)] |= c << ((v & 15) * 2);
            D3DMeshBoneVertex& f = fileVertices[size_t(v)];
            for (int i = 0; i < 3; i++) {
                // The rest pose has no rotation, so a subtraction is enough. Vertex 27 belongs to
                // bone 3 and has z 1,201, which becomes 1.
                f.position[i] = s.position[i] - rest[3 * b + i];
                f.normal[i] = s.normal[i];
            }
            f.u = s.u;
            f.v = s.v;
        }
        // Target 0 moves every tenth vertex.
        morph.assign(4 * D3DSKIN_MORPH_TARGETS, 0);
        const uint32_t moved = kVertices / 10;
        std::memcpy(morph.data(), &moved, 4);
        for (uint32_t k = 0; k < moved; k++) {
            const int32_t v = int32_t(k * 10);
            const float d[3] = {0.0f, 50.0f, 0.0f};
            // Each record is 16 bytes, the vertex index and then three floats, appended straight
            // after the counts. The data is copied bytewise, so the vector needs no alignment for
            // it.
            morph.insert(morph.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4);
            morph.insert(morph.end(), reinterpret_cast<const uint8_t*>(d), reinterpret_cast<const uint8_t*>(d) + 12);
        }
        weights[0] = 0.5f;
        // The pointers are taken last, when the vectors have their final size.
        skinning.vertices = vertices.data();
        skinning.boneVertices = fileVertices.data();
        skinning.counters = counters.data();
        skinning.counterWords = int32_t(counters.size());
        skinning.vertexCount = kVertices;
        skinning.boneRest = rest.data();
        skinning.boneCount = kBones;
        bones = {records.data(), kBones, rest.data(), kBones};
    }
};

// The morph runs inside the loop, so its cost is part of the frame time. The weighted pass reads
// the pointer that D3DSkin_Morph returns, not `scratch` directly.
void BM_SkinWeightedLevel0(benchmark::State& state) {
    SkinBench mesh;
    std::vector<D3DMeshSkinnedVertex> scratch(D3DSKIN_MORPH_VERTICES);
    std::vector<D3DSkinColouredVertex> out(kVertices);
    for (auto _ : state) {
        const D3DMeshSkinnedVertex* v = D3DSkin_Morph(&mesh.skinning, mesh.morph.data(),
                                                      uint32_t(mesh.morph.size()), mesh.weights, scratch.data());
        D3DSkin_Weighted(&mesh.skinning, v, 0, kVertices, &mesh.bones, mesh.colours.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SkinWeightedLevel0)->Unit(benchmark::kMicrosecond);

// Output is allocated before the loop, so only skinning is timed. Bones, vertex range and output
// type match the SSE benchmark, which makes the two figures comparable.
void BM_SkinPrimaryPlain(benchmark::State& state) {
    SkinBench mesh;
    std::vector<D3DSkinVertex> out(kVertices);
    for (auto _ : state) {
        D3DSkin_Primary(mesh.skinning.vertices, 0, kVertices, &mesh.bones, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SkinPrimaryPlain)->Unit(benchmark::kMicrosecond);

// Unlike the plain form, this call takes the whole skinning record instead of the vertex array,
// which is why SkinBench fills both vertex forms.
void BM_SkinPrimarySSE(benchmark::State& state) {
    SkinBench mesh;
    std::vector<D3DSkinVertex> out(kVertices);
    for (auto _ : state) {
        D3DSkin_PrimarySSE(&mesh.skinning, 0, kVertices, &mesh.bones, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SkinPrimarySSE)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN_STARTING(tv::ENGINE_MEM)
