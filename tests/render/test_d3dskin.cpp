// CPU skinning, morph targets and spline bending.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine_test.h"
#include "model_files.h"
#include "render/d3dskin.h"
#include "world/boneobj.h"
#include "world/splinesegment.h"
#include "render/renderobjects.h"

namespace {

// A skinned mesh of `n` vertices over `bones` bones, built as the loader
// leaves it: rest positions, packed bones and weights, counters and the file
// vertices relative to their bone.
struct SkinFixture {
    std::vector<D3DMeshSkinnedVertex> vertices;
    std::vector<D3DMeshBoneVertex> fileVertices;
    std::vector<uint32_t> counters;
    std::vector<float> rest;
    std::vector<BoneRecord> records;
    D3DMeshSkinning skinning{};
    D3DSkinBones bones{};

    SkinFixture(int32_t n, int32_t boneCount) {
        vertices.resize(size_t(n));
        fileVertices.resize(size_t(n));
        counters.assign(size_t(n / 16 + 1), 0);
        rest.assign(size_t(3 * boneCount), 0.0f);
        records.resize(size_t(boneCount));
        for (BoneRecord& r : records) {
            r = {};
            r.rotation = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        }
        Bind();
    }
    void Bind() {
        skinning.vertices = vertices.data();
        skinning.boneVertices = fileVertices.data();
        skinning.counters = counters.data();
        skinning.counterWords = int32_t(counters.size());
        skinning.vertexCount = int32_t(vertices.size());
        skinning.boneRest = rest.data();
        skinning.boneCount = int32_t(records.size());
        bones = {records.data(), int32_t(records.size()), rest.data(), int32_t(records.size())};
    }
    void SetCounter(int32_t v, uint32_t c) {
        counters[size_t(v >> 4)] = (counters[size_t(v >> 4)] & ~(3u << ((v & 15) * 2))) | (c << ((v & 15) * 2));
    }
    // Vertex v at `position` (object space at rest) on bone b with its file record.
    void SetVertex(int32_t v, std::array<float, 3> position, uint32_t b, std::array<float, 3> normal = {0, 0, 1}) {
        D3DMeshSkinnedVertex& s = vertices[size_t(v)];
        std::memcpy(s.position, position.data(), 12);
        std::memcpy(s.normal, normal.data(), 12);
        s.u = 0.25f;
        s.v = 0.75f;
        s.bones = b;
        s.weights = 100;  // influence 0's own byte, which a counter of 0 ignores
        D3DMeshBoneVertex& f = fileVertices[size_t(v)];
        for (int i = 0; i < 3; i++) f.position[i] = position[size_t(i)] - rest[size_t(3 * b + i)];
        std::memcpy(f.normal, normal.data(), 12);
        f.u = s.u;
        f.v = s.v;
    }
    void SetBone(uint32_t b, std::array<float, 3> restPosition, std::array<float, 3> translation, Matrix33 rotation) {
        std::memcpy(&rest[3 * b], restPosition.data(), 12);
        records[b].position = {translation[0], translation[1], translation[2]};
        records[b].rotation = rotation;
    }
};

const Matrix33 kTurnZ = {{0, -1, 0, 1, 0, 0, 0, 0, 1}, 0};  // x to y

}  // namespace

TEST(D3DSkin, CounterZeroMovesByTheOwnBoneWithWeightOne) {
    SkinFixture f(1, 2);
    f.SetBone(1, {100, 0, 0}, {500, 0, 0}, kTurnZ);
    f.SetVertex(0, {110, 0, 0}, 1);
    D3DSkinColouredVertex weighted{};
    D3DSkin_Weighted(&f.skinning, f.vertices.data(), 0, 1, &f.bones, nullptr, &weighted);
    // R (v - rb) + T: (10, 0, 0) turned to (0, 10, 0), plus (500, 0, 0).
    EXPECT_FLOAT_EQ(weighted.position[0], 500.0f);
    EXPECT_FLOAT_EQ(weighted.position[1], 10.0f);
    EXPECT_EQ(weighted.diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(weighted.u, 0.25f);
    D3DSkinVertex primary{};
    D3DSkin_Primary(f.vertices.data(), 0, 1, &f.bones, &primary);
    EXPECT_FLOAT_EQ(primary.position[0], 500.0f);
    EXPECT_FLOAT_EQ(primary.position[1], 10.0f);
}

TEST(D3DSkin, TheLastInfluenceTakesTheWeightTheOthersLeave) {
    SkinFixture f(1, 3);
    f.SetBone(0, {0, 0, 0}, {0, 0, 0}, {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0});
    f.SetBone(1, {0, 0, 0}, {255, 0, 0}, {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0});
    f.SetBone(2, {0, 0, 0}, {0, 255, 0}, {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0});
    f.SetVertex(0, {0, 0, 0}, 0);
    f.vertices[0].bones = 0 | (1 << 8) | (2 << 16);
    f.vertices[0].weights = 128 | (64 << 8) | (64 << 16);  // the last byte is not used
    f.SetCounter(0, 2);
    float w[4];
    int32_t n = 0;
    D3DSkin_GetWeights(&f.skinning, f.vertices.data(), 0, w, &n);
    ASSERT_EQ(n, 3);
    EXPECT_FLOAT_EQ(w[0], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(w[1], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(w[2], 1.0f - 192.0f / 255.0f);
    f.vertices[0].weights = 128 | (64 << 8) | (200 << 16);
    D3DSkinColouredVertex out{};
    uint32_t colour = 0x12345678;
    D3DSkin_Weighted(&f.skinning, f.vertices.data(), 0, 1, &f.bones, &colour, &out);
    EXPECT_NEAR(out.position[0], 64.0f, 1e-3f);   // 64/255 of 255
    EXPECT_NEAR(out.position[1], 63.0f, 1e-3f);   // (1 - 192/255) of 255
    EXPECT_EQ(out.diffuse, 0x12345678u);
}

TEST(D3DSkin, TheSSEPathGivesThePlainPathsVertices) {
    SkinFixture f(40, 3);
    f.SetBone(0, {0, 0, 0}, {10, 20, 30}, kTurnZ);
    f.SetBone(1, {100, 0, 0}, {-50, 7.5f, 2}, {{0, 0, 1, 0, 1, 0, -1, 0, 0}, 0});
    f.SetBone(2, {100, 200, 0}, {3, 4, 5}, {{0.6f, -0.8f, 0, 0.8f, 0.6f, 0, 0, 0, 1}, 0});
    for (int32_t v = 0; v < 40; v++) {
        uint32_t b = uint32_t(v % 3);
        f.SetVertex(v, {f.rest[3 * b] + v * 1.5f, f.rest[3 * b + 1] - v * 0.25f, float(v)}, b, {0, 1, 0});
    }
    std::vector<D3DSkinVertex> plain(40), sse(40);
    D3DSkin_Primary(f.vertices.data(), 0, 40, &f.bones, plain.data());
    D3DSkin_PrimarySSE(&f.skinning, 0, 40, &f.bones, sse.data());
    for (int32_t v = 0; v < 40; v++) {
        SCOPED_TRACE(v);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(plain[size_t(v)].position[i], sse[size_t(v)].position[i]);
            EXPECT_EQ(plain[size_t(v)].normal[i], sse[size_t(v)].normal[i]);
        }
        EXPECT_EQ(plain[size_t(v)].u, sse[size_t(v)].u);
    }
    // A range: the output starts at the range's first vertex.
    D3DSkinVertex part[2];
    D3DSkin_PrimarySSE(&f.skinning, 7, 2, &f.bones, part);
    EXPECT_EQ(part[1].position[0], plain[8].position[0]);
}

TEST(D3DSkin, BonesWithoutRecordsKeepTheRestPose) {
    SkinFixture f(1, 2);
    f.SetBone(1, {100, 0, 0}, {500, 0, 0}, kTurnZ);
    f.SetVertex(0, {110, 5, 0}, 1);
    f.bones.count = 1;  // the object holds bone 0 only
    D3DSkinVertex out{};
    D3DSkin_Primary(f.vertices.data(), 0, 1, &f.bones, &out);
    EXPECT_FLOAT_EQ(out.position[0], 110.0f);
    EXPECT_FLOAT_EQ(out.position[1], 5.0f);
}

TEST(D3DSkin, MorphTargetsMoveTheirVerticesByTheWeight) {
    SkinFixture f(3, 1);
    for (int32_t v = 0; v < 3; v++) f.SetVertex(v, {float(v), 0, 0}, 0);
    tv::Blob mrph;
    for (int t = 0; t < 16; t++) mrph.U32(t == 2 ? 3 : 0);
    mrph.I32(1).F32(10).F32(20).F32(30);
    mrph.I32(7).F32(1).F32(1).F32(1);   // no such vertex: passed over
    mrph.I32(-1).F32(1).F32(1).F32(1);  // nor this
    const uint8_t* data = reinterpret_cast<const uint8_t*>(mrph.bytes.data());
    uint32_t length = uint32_t(mrph.bytes.size());
    std::vector<D3DMeshSkinnedVertex> scratch(D3DSKIN_MORPH_VERTICES);
    float weights[16] = {};
    weights[5] = 1.0f;  // a weight on a target without records
    EXPECT_EQ(D3DSkin_Morph(&f.skinning, data, length, weights, scratch.data()), f.vertices.data());
    weights[2] = 0.5f;
    const D3DMeshSkinnedVertex* morphed = D3DSkin_Morph(&f.skinning, data, length, weights, scratch.data());
    ASSERT_EQ(morphed, scratch.data());
    EXPECT_FLOAT_EQ(morphed[1].position[0], 6.0f);
    EXPECT_FLOAT_EQ(morphed[1].position[2], 15.0f);
    EXPECT_FLOAT_EQ(morphed[0].position[0], 0.0f);
    EXPECT_FLOAT_EQ(f.vertices[1].position[0], 1.0f);  // the mesh's own are untouched
    // A count that runs past the chunk ends the targets.
    EXPECT_EQ(D3DSkin_Morph(&f.skinning, data, 4 * 16 + 8, weights, scratch.data())[1].position[0], 1.0f);
    // More vertices than the scratch holds: no morph.
    f.skinning.vertexCount = D3DSKIN_MORPH_VERTICES + 1;
    EXPECT_EQ(D3DSkin_Morph(&f.skinning, data, length, weights, scratch.data()), f.vertices.data());
}

namespace {
// A spline of two segments over x in [0, 200]: frame k at (0, 0, 1000 k), frame 2 turned.
struct SplineFixture {
    SplineObjSegment object{};
    SplineFixture() {
        for (int k = 0; k < 3; k++) {
            object.points[k] = {0, 0, 1000.0f * k};
            object.frames[k] = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        }
        object.frames[2] = kTurnZ;
        object.spanCount = 2;
        object.extentMin = 0;
        object.extentMax = 200;
        object.rigid.model.orientation = kTurnZ;
    }
};
}  // namespace

TEST(D3DSkin, SplineParameterAndBending) {
    SplineFixture s;
    struct Case {
        float x;
        bool reversed;
        int32_t segment;
        float fraction;
    };
    const Case cases[] = {
        {0, false, 0, 0.0f},   {50, false, 0, 0.5f},   {100, false, 1, 0.0f}, {200, false, 1, 1.0f},
        {-50, false, 0, 0.0f}, {400, false, 1, 1.0f},  // outside the range: held to the end frames
        {200, true, 0, 0.0f},  {0, true, 1, 1.0f},     {150, true, 0, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        s.object.flip = c.reversed;
        int32_t segment = -1;
        float fraction = -1;
        SplineObjSegment_SpanAt(&s.object, c.x, &segment, &fraction);
        EXPECT_EQ(segment, c.segment);
        EXPECT_FLOAT_EQ(fraction, c.fraction);
    }
    s.object.flip = 0;
    // x = b: segment N - 1 with f = 1, so frame N's origin and rotation.
    float point[3] = {200, 10, 0};
    float normal[3] = {1, 0, 0};
    float out[3];
    float outNormal[3];
    D3DSkin_Bend(&s.object, point, normal, out, outNormal);
    EXPECT_FLOAT_EQ(out[0], -10.0f);  // (0, 10, 0) turned by frame 2
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    EXPECT_FLOAT_EQ(out[2], 2000.0f);
    EXPECT_FLOAT_EQ(outNormal[0], 1.0f);  // segment 1's rotation is the identity
    // Halfway along segment 0.
    float mid[3] = {50, 0, 4};
    D3DSkin_Bend(&s.object, mid, nullptr, out, nullptr);
    EXPECT_FLOAT_EQ(out[2], 504.0f);
    // Straight: the object's orientation about the range's middle, normal unchanged.
    s.object.straight = 1;
    D3DSkin_Bend(&s.object, point, normal, out, outNormal);
    EXPECT_FLOAT_EQ(out[0], -10.0f);
    EXPECT_FLOAT_EQ(out[1], 100.0f);
    EXPECT_FLOAT_EQ(outNormal[0], 1.0f);
    EXPECT_FLOAT_EQ(outNormal[1], 0.0f);
}

// The colours live in the object: white at first, kept while the skin's
// vertex count holds, and gone with the object's model, so that another
// object (even one at the same address) starts white.
class SkinColours : public EngineTest {};

TEST_F(SkinColours, LiveInTheObject) {
    BoneDynCubeObj object;
    std::memset(&object, 0, sizeof(object));
    uint32_t* colours = BoneObj_GetVertexColours(&object, 3);
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(object.vertexColours, colours);
    EXPECT_EQ(colours[2], 0xFFFFFFFFu);
    colours[1] = D3DSKIN_HIT_COLOUR;
    EXPECT_EQ(BoneObj_GetVertexColours(&object, 3)[1], D3DSKIN_HIT_COLOUR);
    EXPECT_EQ(BoneObj_GetVertexColours(&object, 4)[1], 0xFFFFFFFFu);
    EXPECT_EQ(BoneObj_GetVertexColours(&object, 0), nullptr);
    BoneObj_GetVertexColours(&object, 4)[0] = D3DSKIN_HIT_COLOUR;
    BoneObj_FreeVertexColours(&object);
    EXPECT_EQ(object.vertexColours, nullptr);
    EXPECT_EQ(BoneObj_GetVertexColours(&object, 4)[0], 0xFFFFFFFFu);
    BoneObj_FreeVertexColours(&object);
}
