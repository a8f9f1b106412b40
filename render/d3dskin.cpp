// Skinning, morph targets and spline bending on the CPU.
#include "render/d3dskin.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/byteorder.h"
#include "world/boneobj.h"
#include "world/splinesegment.h"
#include "render/renderobjects.h"

namespace {

// One bone's transform as skinning applies it: rotation rows, translation and rest position.
struct SkinBone {
    const float* r;  // 9, rows
    float t[3];
    float rest[3];
};

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

/*
D3DSkin_BoneOf: a bone number without a record (an object without bones,
or a skeleton smaller than the mesh's) keeps its rest pose: identity
rotation and the rest position as translation.
*/
SkinBone D3DSkin_BoneOf(const D3DSkinBones* bones, uint32_t b) {
    SkinBone out{};
    if (bones->rest != nullptr && b < uint32_t(bones->restCount)) {
        std::memcpy(out.rest, bones->rest + 3 * b, sizeof(out.rest));
    }
    if (bones->records != nullptr && b < uint32_t(bones->count)) {
        const BoneRecord& record = bones->records[b];
        out.r = record.rotation.m;
        out.t[0] = record.position.x;
        out.t[1] = record.position.y;
        out.t[2] = record.position.z;
    } else {
        out.r = kIdentity;
        std::memcpy(out.t, out.rest, sizeof(out.t));
    }
    return out;
}

// R d + T with the sums in a fixed order, so the SSE path (same order) gives the same bits.
inline void D3DSkin_Apply(const SkinBone& bone, const float* d, float* out) {
    for (int row = 0; row < 3; row++) {
        const float* r = bone.r + row * 3;
        out[row] = ((r[0] * d[0] + r[1] * d[1]) + r[2] * d[2]) + bone.t[row];
    }
}

inline void D3DSkin_Rotate(const float* r, const float* n, float* out) {
    for (int row = 0; row < 3; row++) {
        out[row] = (r[row * 3] * n[0] + r[row * 3 + 1] * n[1]) + r[row * 3 + 2] * n[2];
    }
}

}  // namespace

/*
D3DSkin_Morph: targets with weight 0 or no records leave the mesh's own
vertices in use; otherwise a copy gets every listed vertex's rest position
moved by weight x displacement. Records past the chunk or naming a vertex
past the mesh are passed over.
*/
const D3DMeshSkinnedVertex* D3DSkin_Morph(const D3DMeshSkinning* skinning, const uint8_t* morph,
                                          uint32_t morphLength, const float* weights,
                                          D3DMeshSkinnedVertex* scratch) {
    const uint32_t countBytes = 4u * D3DSKIN_MORPH_TARGETS;
    if (morph == nullptr || weights == nullptr || morphLength < countBytes) {
        return skinning->vertices;
    }
    bool any = false;
    for (int t = 0; t < D3DSKIN_MORPH_TARGETS; t++) {
        if (weights[t] != 0.0f && Byte_ReadU32LE(morph + 4 * t) != 0) {
            any = true;
        }
    }
    if (!any || skinning->vertexCount > D3DSKIN_MORPH_VERTICES || scratch == nullptr) {
        return skinning->vertices;
    }
    std::memcpy(scratch, skinning->vertices, sizeof(D3DMeshSkinnedVertex) * size_t(skinning->vertexCount));
    uint64_t at = countBytes;
    for (int t = 0; t < D3DSKIN_MORPH_TARGETS; t++) {
        uint64_t count = Byte_ReadU32LE(morph + 4 * t);
        uint64_t size = count * 16;
        if (at + size > morphLength) {
            break;  // a count that runs past the chunk ends the targets
        }
        if (weights[t] != 0.0f) {
            for (uint64_t k = 0; k < count; k++) {
                const uint8_t* record = morph + at + 16 * k;
                int32_t v = static_cast<int32_t>(Byte_ReadU32LE(record));
                if (v < 0 || v >= skinning->vertexCount) {
                    continue;
                }
                for (int i = 0; i < 3; i++) {
                    float d;
                    std::memcpy(&d, record + 4 + 4 * i, sizeof(d));
                    scratch[v].position[i] += weights[t] * d;
                }
            }
        }
        at += size;
    }
    return scratch;
}

void D3DSkin_Primary(const D3DMeshSkinnedVertex* vertices, int32_t first, int32_t count,
                     const D3DSkinBones* bones, D3DSkinVertex* out) {
    for (int32_t i = 0; i < count; i++) {
        const D3DMeshSkinnedVertex& v = vertices[first + i];
        SkinBone bone = D3DSkin_BoneOf(bones, v.bones & 0xFF);
        float d[3] = {v.position[0] - bone.rest[0], v.position[1] - bone.rest[1], v.position[2] - bone.rest[2]};
        D3DSkin_Apply(bone, d, out[i].position);
        D3DSkin_Rotate(bone.r, v.normal, out[i].normal);
        out[i].u = v.u;
        out[i].v = v.v;
    }
}

/*
D3DSkin_PrimarySSE: the file position is already relative to its bone, so
no rest position is taken off; the rotation's columns are multiplied by the
position's components and summed in the plain path's order.
*/
void D3DSkin_PrimarySSE(const D3DMeshSkinning* skinning, int32_t first, int32_t count, const D3DSkinBones* bones,
                        D3DSkinVertex* out) {
    for (int32_t i = count - 1; i >= 0; i--) {
        const D3DMeshBoneVertex& p = skinning->boneVertices[first + i];
        SkinBone bone = D3DSkin_BoneOf(bones, skinning->vertices[first + i].bones & 0xFF);
        const float* r = bone.r;
        __m128 c0 = _mm_setr_ps(r[0], r[3], r[6], 0.0f);
        __m128 c1 = _mm_setr_ps(r[1], r[4], r[7], 0.0f);
        __m128 c2 = _mm_setr_ps(r[2], r[5], r[8], 0.0f);
        __m128 t = _mm_setr_ps(bone.t[0], bone.t[1], bone.t[2], 0.0f);
        __m128 pos = _mm_mul_ps(c0, _mm_set1_ps(p.position[0]));
        pos = _mm_add_ps(pos, _mm_mul_ps(c1, _mm_set1_ps(p.position[1])));
        pos = _mm_add_ps(pos, _mm_mul_ps(c2, _mm_set1_ps(p.position[2])));
        pos = _mm_add_ps(pos, t);
        __m128 nrm = _mm_mul_ps(c0, _mm_set1_ps(p.normal[0]));
        nrm = _mm_add_ps(nrm, _mm_mul_ps(c1, _mm_set1_ps(p.normal[1])));
        nrm = _mm_add_ps(nrm, _mm_mul_ps(c2, _mm_set1_ps(p.normal[2])));
        alignas(16) float a[4];
        alignas(16) float b[4];
        _mm_store_ps(a, pos);
        _mm_store_ps(b, nrm);
        std::memcpy(out[i].position, a, sizeof(out[i].position));
        std::memcpy(out[i].normal, b, sizeof(out[i].normal));
        out[i].u = p.u;
        out[i].v = p.v;
    }
}

/*
D3DSkin_GetWeights: influences 0..c-1 weigh their byte / 255, the last
(influence c) takes what they leave; with counter 0 the vertex's own bone
weighs 1 whatever its byte says.
*/
void D3DSkin_GetWeights(const D3DMeshSkinning* skinning, const D3DMeshSkinnedVertex* vertices, int32_t v,
                        float* weights, int32_t* influences) {
    int32_t c = D3DMesh_GetInfluenceCounter(skinning, v);
    float sum = 0.0f;
    for (int32_t k = 0; k < c; k++) {
        weights[k] = float((vertices[v].weights >> (8 * k)) & 0xFF) / 255.0f;
        sum += weights[k];
    }
    weights[c] = 1.0f - sum;
    *influences = c + 1;
}

void D3DSkin_Weighted(const D3DMeshSkinning* skinning, const D3DMeshSkinnedVertex* vertices, int32_t first,
                      int32_t count, const D3DSkinBones* bones, const uint32_t* colours,
                      D3DSkinColouredVertex* out) {
    for (int32_t i = 0; i < count; i++) {
        int32_t index = first + i;
        const D3DMeshSkinnedVertex& v = vertices[index];
        float w[D3DMESH_MAX_INFLUENCES];
        int32_t n = 0;
        D3DSkin_GetWeights(skinning, vertices, index, w, &n);
        float position[3] = {0, 0, 0};
        for (int32_t k = 0; k < n; k++) {
            SkinBone bone = D3DSkin_BoneOf(bones, (v.bones >> (8 * k)) & 0xFF);
            float d[3] = {v.position[0] - bone.rest[0], v.position[1] - bone.rest[1], v.position[2] - bone.rest[2]};
            float p[3];
            D3DSkin_Apply(bone, d, p);
            for (int j = 0; j < 3; j++) {
                position[j] += w[k] * p[j];
            }
        }
        SkinBone primary = D3DSkin_BoneOf(bones, v.bones & 0xFF);
        std::memcpy(out[i].position, position, sizeof(position));
        D3DSkin_Rotate(primary.r, v.normal, out[i].normal);
        out[i].diffuse = colours != nullptr ? colours[index] : 0xFFFFFFFFu;
        out[i].u = v.u;
        out[i].v = v.v;
    }
}

// ---------------------------------------------------------------------------
// Spline bending
// ---------------------------------------------------------------------------

void D3DSkin_Bend(const SplineObjSegment* object, const float* point, const float* normal, float* outPoint,
                  float* outNormal) {
    const Vec3 bent = SplineObjSegment_TransformPoint(object, Vec3{point[0], point[1], point[2]});
    outPoint[0] = bent.x, outPoint[1] = bent.y, outPoint[2] = bent.z;
    if (normal == nullptr || outNormal == nullptr) {
        return;
    }
    if (object->straight) {
        std::memcpy(outNormal, normal, 3 * sizeof(float));
        return;
    }
    int32_t span = 0;
    float fraction = 0.0f;
    SplineObjSegment_SpanAt(object, point[0], &span, &fraction);
    D3DSkin_Rotate(object->frames[span].m, normal, outNormal);
}
