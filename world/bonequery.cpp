// Bone object queries: segment traces and line of sight against the
// collision triangles of a skinned model in its current pose.
#include <cmath>
#include <cstring>

#include "render/mesh.h"
#include "render/meshcollision.h"
#include "world/boneobj.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"
#include "world/rigidobj.h"
#include "world/trianglequery.h"
#include "world/worldquery.h"

namespace {

// Light value of every skin hit.
constexpr float BONEQUERY_LIGHT = 1.0f;

// The posed collision vertices of one call, in world axes relative to the
// object's position, and the bone of each.
Vec3 bonequery_pose[BONEOBJ_MAX_POSE_VERTICES];
int32_t bonequery_poseBone[BONEOBJ_MAX_POSE_VERTICES];
int32_t bonequery_builds;


int32_t VertexBone(const CollisionVertex& v) {
    int32_t bone;
    std::memcpy(&bone, &v.u, sizeof(bone));
    return bone;
}

struct BoneFrame {
    BoneDynCubeObj* object;
    const CollisionSet* set;
    Vec3d position;
    bool posed = false;
};

/*
BoneQuery_Prepare: a model whose first mesh has the asked collision set
with triangles, a skeleton the pose can be built from; then the pose is
brought up to date.
*/
bool BoneQuery_Prepare(QTask* task, int setIndex, BoneFrame* frame) {
    BoneDynCubeObj* object = reinterpret_cast<BoneDynCubeObj*>(task);
    Mesh* mesh = VirModel_GetLevelMesh(object->model.model, 0);
    if (mesh == nullptr || object->bones == nullptr) {
        return false;
    }
    const CollisionSet* set = MeshCollision_GetSet(mesh, setIndex);
    if (set == nullptr || set->triangleCount <= 0 || set->vertexCount > BONEOBJ_MAX_POSE_VERTICES) {
        return false;
    }
    BoneObj_UpdateBones(object);
    frame->object = object;
    frame->set = set;
    frame->position = object->model.base.obj.position;
    return true;
}

// w = M (bone rotation v + bone position), once per call.
void BoneQuery_BuildPose(BoneFrame* f) {
    if (f->posed) {
        return;
    }
    f->posed = true;
    bonequery_builds++;
    const BoneDynCubeObj* object = f->object;
    const Matrix33& m = object->model.orientation;
    for (int32_t i = 0; i < f->set->vertexCount; i++) {
        const CollisionVertex& v = f->set->vertices[i];
        int32_t b = VertexBone(v);
        bonequery_poseBone[i] = b;
        if (b < 0 || b >= object->boneCount) {
            bonequery_pose[i] = {0.0f, 0.0f, 0.0f};
            continue;
        }
        const BoneRecord& bone = object->bones[b];
        Vec3 local = Matrix_Transform(bone.rotation, {v.x, v.y, v.z});
        local = {local.x + bone.position.x, local.y + bone.position.y, local.z + bone.position.z};
        bonequery_pose[i] = Matrix_Transform(m, local);
    }
}

Vec3 Relative(const BoneFrame& f, const Vec3d& w) {
    return {float(w.x - f.position.x), float(w.y - f.position.y), float(w.z - f.position.z)};
}

bool BoneQuery_TestTriangle(const CollisionTriangle& tri, const Vec3& start, const Vec3& D, const QueryBox& box,
                            TriangleHit* hit) {
    return SegmentTriangle_Test(bonequery_pose[tri.v[0]], bonequery_pose[tri.v[1]], bonequery_pose[tri.v[2]], start,
                                D, box, 0, hit);
}

void BoneQuery_TraceSegment(BoneFrame& f, const SegmentQuery* q, int i) {
    TraceResult& r = q->results[i];
    if (!BoneObj_SphereTouchesSegment(f.object, q->starts[i], q->ends[i])) {
        return;
    }
    Vec3 start = Relative(f, q->starts[i]);
    Vec3 end = Relative(f, q->ends[i]);
    Vec3 D = Vec3_Sub(end, start);
    float length = std::sqrt(Vec3_Dot(D, D));
    QueryBox box;
    box.Span(start, end, RIGIDOBJ_TOLERANCE);
    TraceBest best;
    if (r.hit) {
        Vec3 d = Vec3_Sub(Relative(f, r.point), start);
        best.have = true;
        best.distance = std::sqrt(double(Vec3_Dot(d, d)));
        best.against = r.backMaterial != nullptr;
    }
    BoneQuery_BuildPose(&f);
    const CollisionSet* set = f.set;
    for (int32_t index = 0; index < set->triangleCount; index++) {
        TriangleHit hit;
        if (!BoneQuery_TestTriangle(set->triangles[index], start, D, box, &hit)) {
            continue;
        }
        double d = double(hit.t) * double(length);
        bool against = hit.q < 0.0f;
        if (best.Prefers(d, against)) {
            best.have = best.taken = true;
            best.distance = d;
            best.against = against;
            best.triangle = index;
            best.hit = hit;
            box.Span(start, hit.point, RIGIDOBJ_TOLERANCE);
        }
    }
    if (!best.taken || (r.hit && !(best.distance < r.distance))) {
        return;
    }
    const TriangleHit& h = best.hit;
    const CollisionTriangle& tri = set->triangles[best.triangle];
    BoneDynCubeObj* object = f.object;
    r.object = &object->model.base.obj.task;
    r.hit = 1;
    r.distance = best.distance;
    r.nearTie = best.nearTie;
    r.point = {f.position.x + h.point.x, f.position.y + h.point.y, f.position.z + h.point.z};
    r.localPoint = h.point;
    Vec3 n = h.normal;
    float len = std::sqrt(Vec3_Dot(n, n));
    if (len != 0.0f) n = {n.x / len, n.y / len, n.z / len};
    r.normal = n;
    const float* m = object->model.orientation.m;
    r.localNormal = {m[0] * n.x + m[3] * n.y + m[6] * n.z, m[1] * n.x + m[4] * n.y + m[7] * n.z,
                     m[2] * n.x + m[5] * n.y + m[8] * n.z};
    r.triangle = best.triangle;
    r.reserved1 = BoneObj_TriangleBone(bonequery_poseBone[tri.v[0]], bonequery_poseBone[tri.v[1]],
                                       bonequery_poseBone[tri.v[2]]);
    uint16_t materialId = tri.surface < set->surfaceCount ? set->surfaces[tri.surface].material : COLLISION_NO_MATERIAL;
    QMaterial* material = TriangleQuery_Material(object->model.world, materialId, 1);
    r.backMaterial = best.against ? material : nullptr;
    r.frontMaterial = best.against ? nullptr : material;
    r.light = BONEQUERY_LIGHT;
}

}  // namespace

int32_t BoneObj_TriangleBone(int32_t b0, int32_t b1, int32_t b2) { return (b1 == b2 && b1 != b0) ? b1 : b0; }

int32_t BoneObj_GetPoseBuildCount() { return bonequery_builds; }

/*
BoneObj_SphereTouchesSegment: false when the segment's line passes the
bounding sphere, or both ends lie beyond it on one axis.
*/
bool BoneObj_SphereTouchesSegment(const BoneDynCubeObj* object, const Vec3d& start, const Vec3d& end) {
    Vec3d c;
    BoneObj_GetCentreWorld(object, &c);
    double r = object->boundingRadius;
    double s[3] = {start.x - c.x, start.y - c.y, start.z - c.z};
    double e[3] = {end.x - c.x, end.y - c.y, end.z - c.z};
    double D[3] = {e[0] - s[0], e[1] - s[1], e[2] - s[2]};
    double dd = D[0] * D[0] + D[1] * D[1] + D[2] * D[2];
    double ss = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
    double sd = s[0] * D[0] + s[1] * D[1] + s[2] * D[2];
    double lineDistance = dd > 0.0 ? ss - sd * sd / dd : ss;
    if (lineDistance > r * r) {
        return false;
    }
    for (int i = 0; i < 3; i++) {
        if ((s[i] > r && e[i] > r) || (s[i] < -r && e[i] < -r)) {
            return false;
        }
    }
    return true;
}

/*
BoneObj_TraceLines: every segment that may meet the bounding sphere against
every triangle of the selected set, both sides counting; the pose vertices
are built once, for the first such segment. The bone hit goes into the
word after the normals.
*/
void BoneObj_TraceLines(QTask* task, void* data) {
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    BoneFrame f;
    if (q == nullptr || !BoneQuery_Prepare(task, q->variant, &f) || !TriangleQuery_TagAllows(task, q->tag, q->data)) {
        return;
    }
    for (int i = 0; i < q->count; i++) {
        BoneQuery_TraceSegment(f, q, i);
    }
}

/*
BoneObj_LineOfSight: every triangle the segment cuts blocks it; a surface
without material stops the sight, another attenuates it by its
transparency where the segment runs against the face.
*/
void BoneObj_LineOfSight(QTask* task, void* data) {
    SightQuery* q = static_cast<SightQuery*>(data);
    BoneFrame f;
    if (q == nullptr || !BoneQuery_Prepare(task, 0, &f) || !TriangleQuery_TagAllows(task, q->tag, q->data) ||
        !BoneObj_SphereTouchesSegment(f.object, *q->from, *q->to)) {
        return;
    }
    Vec3 start = Relative(f, *q->from);
    Vec3 end = Relative(f, *q->to);
    Vec3 D = Vec3_Sub(end, start);
    QueryBox box;
    box.Span(start, end, RIGIDOBJ_TOLERANCE);
    BoneQuery_BuildPose(&f);
    const CollisionSet* set = f.set;
    CubeWorld* world = q->world != nullptr ? q->world : f.object->model.world;
    for (int32_t index = 0; index < set->triangleCount; index++) {
        const CollisionTriangle& tri = set->triangles[index];
        TriangleHit hit;
        if (!BoneQuery_TestTriangle(tri, start, D, box, &hit)) {
            continue;
        }
        q->blocked = 1;
        uint16_t id = tri.surface < set->surfaceCount ? set->surfaces[tri.surface].material : COLLISION_NO_MATERIAL;
        if (id == COLLISION_NO_MATERIAL) {
            q->visibility = 0.0f;
            return;
        }
        QMaterial* m = TriangleQuery_Material(world, id, 1);
        float transparency = m != nullptr ? m->transparency : 0.0f;
        if (hit.q < 0.0f) {
            q->visibility *= transparency;
        }
        if (transparency == 0.0f) {
            q->visibility = 0.0f;
            return;
        }
    }
}
