// Bone objects: skeleton, pose update, filing and the bone helpers.
#include "world/boneobj.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"
#include "render/draw3d.h"
#include "render/mesh.h"
#include "render/meshcollision.h"
#include "render/meshrender.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "render/renderobjects.h"
#include "render/rendermode.h"
#include "world/animblender.h"
#include "world/animcontroller.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/magicobj.h"
#include "world/qobj.h"
#include "world/tagitem.h"
#include "world/rigidobj.h"

// Gives a model object a skeleton and keeps it posed, filed in its cube world and drawn.
// BoneObj_SetModel takes the tree and offsets from the model's first mesh and owns the bone
// records; BoneObj_UpdateBones lets child tasks write parent-relative rotations, then turns them
// into object space. The poseChanged flag links the two: setting a model raises it, and the next
// update does the work and clears it. Drawing and the bone queries therefore update first.
// BoneObj_Reset must run before the first BoneObj_SetModel, which compares and frees the pointers
// it finds.
uint16_t BoneDynCubeObj_Type = QTASK_TYPE_UNDEFINED;
uint16_t BoneInterpolate_Event = QTASK_EVENT_UNDEFINED;

namespace {

// The module's two counters: pose updates done and skeletons refused.
int32_t boneobj_updates;
int32_t boneobj_refused;

// AsBone and TaskOf undo each other only while the task record lies at offset 0 of the object.
BoneDynCubeObj* AsBone(QTask* task) { return reinterpret_cast<BoneDynCubeObj*>(task); }
QTask* TaskOf(BoneDynCubeObj* object) { return &object->model.base.obj.task; }

Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// The world position P + M v.
Vec3d ToWorld(const BoneDynCubeObj* object, const Vec3& v) {
    // The rotated offset is a small float vector and is added to the double position last, so
    // detail survives far from the world origin.
    Vec3 w = Matrix_Transform(object->model.orientation, v);
    const Vec3d& p = object->model.base.obj.position;
    return {p.x + w.x, p.y + w.y, p.z + w.z};
}

// The rotation matrix of a unit quaternion (x, y, z, w).
void Matrix_FromQuat(const Quat& q, Matrix33* out) {
    // The quaternion is not normalised here, so one that is not of unit length gives a matrix that
    // also scales. For a quarter turn about z, (0, 0, 0.7071, 0.7071), m[0] and m[4] become 0,
    // m[1] becomes -1 and m[3] becomes 1, which takes the x axis to the y axis.
    float x = q.x, y = q.y, z = q.z, w = q.w;
    float* m = out->m;
    m[0] = 1.0f - 2.0f * (y * y + z * z), m[1] = 2.0f * (x * y - z * w), m[2] = 2.0f * (x * z + y * w);
    m[3] = 2.0f * (x * y + z * w), m[4] = 1.0f - 2.0f * (x * x + z * z), m[5] = 2.0f * (y * z - x * w);
    m[6] = 2.0f * (x * z - y * w), m[7] = 2.0f * (y * z + x * w), m[8] = 1.0f - 2.0f * (x * x + y * y);
}

// p q, the parent on the left.
Quat Quat_Product(const Quat& p, const Quat& q) {
    // The combined rotation applies q first and then p, so a child's relative rotation goes on the
    // right. Swapping the arguments gives a different pose.
    return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
            p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z, 0};
}

/*
BoneObj_SkeletonUsable: the skeleton of a model's first mesh, when a bone
object can pose it: at most 256 bones, a child-count string that describes
exactly the bone count, offsets a float array can be read from, and a skin
whose collision vertices fit the pose buffer and name bones of the
skeleton. Anything else is used without bones, named in one warning.
*/
bool BoneObj_SkeletonUsable(const VirModel* model, Mesh* mesh) {
    int32_t bones = mesh->header.boneCount;
    // The first reason found is the one reported. The order matters: the tree pointer is tested
    // before the tree is read, and the bone count is known to be good before vertices are compared
    // with it.
    const char* why = nullptr;
    if (bones > BONEOBJ_MAX_BONES) {
        why = "more than 256 bones";
    } else if (mesh->slots.skeleton == nullptr || mesh->slots.boneOffsets == nullptr) {
        why = "no bone tree";
    } else if (ModelRes_HierarchyLength(mesh->slots.skeleton, static_cast<size_t>(bones)) != bones) {
        why = "a bone tree whose counts do not close";
    } else if ((reinterpret_cast<uintptr_t>(mesh->slots.boneOffsets) & 3u) != 0) {
        why = "misaligned bone offsets";
    }
    for (int k = 0; why == nullptr && k < MeshCollision_GetSetCount(mesh); k++) {
        const CollisionSet* set = MeshCollision_GetSet(mesh, k);
        if (set == nullptr) continue;
        if (set->vertexCount > BONEOBJ_MAX_POSE_VERTICES) {
            why = "more than 4096 collision vertices";
            break;
        }
        for (int32_t v = 0; v < set->vertexCount; v++) {
            int32_t bone;
            // The bone index is stored as raw integer bits in the vertex's u field. It is copied
            // out bytewise, since a numeric conversion would give another value.
            std::memcpy(&bone, &set->vertices[v].u, sizeof(bone));
            if (bone < 0 || bone >= bones) {
                why = "collision vertices naming missing bones";
                // This leaves the vertex loop alone; the outer loop ends because its condition
                // tests for a reason.
                break;
            }
        }
    }
    if (why == nullptr) {
        return true;
    }
    // Counted per refusal, not per model, so two objects given the same unusable model add two.
    boneobj_refused++;
    PC_Warning("Bone object: model \"%s\" has %s; used without bones\n", model->name, why);
    return false;
}

void BoneObj_OnRun(QTask* task, void*) { Task_RunChildren(task); }

// Removed from its own world, whichever world is current.
void BoneObj_OnDelete(QTask* task, void*) {
    BoneDynCubeObj* object = AsBone(task);
    // An object may be unfiled, or have no world at all, and then there is nothing to remove it
    // from.
    if (DynCubeObj_IsFiled(&object->model.base) && object->model.world != nullptr) {
        CubeWorld_Remove(object->model.world, &object->model.base);
    }
    // Frees the bone records, colours and bone data, and clears the bone pointers held by
    // controllers and blenders still below the object.
    BoneObj_SetModel(object, nullptr);
}

// Moved in its own world, whichever world is current.
void BoneObj_OnSetPosition(QTask* task, void* data) {
    BoneDynCubeObj* object = AsBone(task);
    const SetPositionRecord* record = static_cast<const SetPositionRecord*>(data);
    if (DynCubeObj_IsFiled(&object->model.base) && object->model.world != nullptr) {
        // Refiled with the outer radius because the cube world places the object by its origin,
        // while its bounding sphere sits around the root bone.
        CubeWorld_Move(&record->position, &object->model.base, object->model.world, BoneObj_GetOuterRadius(object));
    } else {
        object->model.base.obj.position = record->position;
    }
    object->model.orientation = record->orientation;
    // Sent once position and orientation are both stored, so that attached children do not combine
    // a new position with an old orientation.
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
        Task_SendEventToChildren(task, UpdateAttachment_Event, nullptr);
    }
}

void BoneObj_OnGetCameraTarget(QTask* task, void* data) {
    BoneDynCubeObj* object = AsBone(task);
    CameraTargetRecord* record = static_cast<CameraTargetRecord*>(data);
    record->position = object->model.base.obj.position;
    std::memset(record->words, 0, sizeof(record->words));
    record->orientation = object->model.orientation;
    record->radius = object->boundingRadius;
    if (record->name != nullptr) {
        // Copies 12 bytes, the terminator included, so the caller's name buffer must hold at least
        // that many.
        std::memcpy(record->name, "Bone Object", sizeof("Bone Object"));
    }
}

void BoneObj_OnRegister(QTask* task, void* data) {
    BoneDynCubeObj* object = AsBone(task);
    const DynCubeObjRegisterData* record = static_cast<const DynCubeObjRegisterData*>(data);
    // Registering twice is harmless: an object already filed keeps its world and its place, and
    // its children are not told again.
    if (DynCubeObj_IsFiled(&object->model.base) || record == nullptr || record->world == nullptr) {
        return;
    }
    object->model.world = record->world;
    CubeWorld_Insert(&object->model.base, &object->model.base.obj.position, record->world,
                     BoneObj_GetOuterRadius(object));
    // The same record goes on to the children, so that they are offered the same world. The magic
    // container is addressed separately because this send covers the object's own children, not
    // the container's.
    Task_SendEventToChildren(task, DynCubeObjRegister_Event, data);
    if (object->model.magicContainer != nullptr) {
        Task_SendEventToChildren(object->model.magicContainer, DynCubeObjRegister_Event, data);
    }
}

// An attached object asks for its attach point: a bone by index, or the object as a whole.
void BoneObj_OnAttach(QTask* task, void* data) {
    BoneDynCubeObj* object = AsBone(task);
    AttachAnswer* answer = static_cast<AttachAnswer*>(data);
    answer->position = &object->model.base.obj.position;
    answer->orientation = &object->model.orientation;
    // The caller puts the wanted bone index in word1 before sending; a negative index asks for the
    // whole object.
    int32_t bone = answer->word1;
    if (bone >= 0 && bone < object->boneCount && object->bones != nullptr) {
        // These pointers lead into the bone array and last until BoneObj_SetModel frees it. After
        // a change of skeleton an attached object has to ask again.
        answer->pointPosition = &object->bones[bone].position;
        answer->pointOrientation = &object->bones[bone].rotation;
    } else {
        answer->pointPosition = nullptr;
        answer->pointOrientation = nullptr;
    }
}

// GetClosestVertex: the distance word is the record's third.
struct ClosestVertexRecord {
    int32_t word0, word1;
    float distance;
};

void BoneObj_OnGetClosestVertex(QTask* task, void* data) {
    BoneDynCubeObj* object = AsBone(task);
    ClosestVertexRecord* record = static_cast<ClosestVertexRecord*>(data);
    const Mesh* mesh = VirModel_GetLevelMesh(object->model.model, 0);
    // Objects whose trailing word is not 1 leave the record as it was.
    if (record == nullptr || object->model.trailing[2] != 1 || mesh == nullptr) {
        return;
    }
    const RenderCameraState* camera = Render_GetCamera();
    const Vec3d& p = object->model.base.obj.position;
    // The subtraction is done in double and narrowed afterwards. Narrowing the two positions first
    // would lose small distances far from the origin.
    Vec3 relative = {float(p.x - camera->position.x), float(p.y - camera->position.y), float(p.z - camera->position.z)};
    Vec3 inCamera = Matrix_Transform(camera->matrix, relative);
    if (MeshRender_ExcludeObject(&inCamera.x, object->boundingRadius, nullptr) != 0) {
        return;
    }
    // The depth of the sphere's nearest point along the camera's z axis. At depth 50 with radius 8
    // this is 42, which replaces a recorded 60 but not a recorded 30. At depth 5 it is -3, and the
    // clamp below raises that to the near cull distance.
    float d = inCamera.z - mesh->header.sphereRadius;
    if (d <= record->distance) {
        record->distance = std::fmax(d, CameraCube_GetCullNear());
    }
}

void BoneObj_BindHandlers(uint16_t type) {
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, BoneObj_OnRun);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, BoneObj_OnDelete);
    TaskType_SetHandler(type, QTASK_EVENT_ENTER, BoneObj_OnEnter);
    TaskType_SetHandler(type, QTASK_EVENT_SETPOSITION, BoneObj_OnSetPosition);
    TaskType_SetHandler(type, QTASK_EVENT_GETCAMERATARGET, BoneObj_OnGetCameraTarget);
    TaskType_SetHandler(type, QTASK_EVENT_LINEOFSIGHT, BoneObj_LineOfSight);
    TaskType_SetHandler(type, QTASK_EVENT_TRACELINES, BoneObj_TraceLines);
    TaskType_SetHandler(type, DynCubeObjRegister_Event, BoneObj_OnRegister);
    // The attach event may not exist yet when this type is registered; it is then left unbound.
    if (Attach_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, Attach_Event, BoneObj_OnAttach);
    }
}

}  // namespace

void BoneDynCubeObj_Register() {
    BoneDynCubeObj_Type =
        TaskType_Create(0, int32_t(sizeof(BoneDynCubeObj)), "BoneDynCubeObj", ModelObj_GetTypeID());
    // The event belongs to the type, so it is created after it, and BoneDynCubeObj_Unregister
    // deletes it before the type.
    BoneInterpolate_Event = TaskEvent_CreateNoArg(BoneDynCubeObj_Type, "Interpolate");
    BoneObj_BindHandlers(BoneDynCubeObj_Type);
    // Both counters start again with each registration.
    boneobj_updates = 0;
    boneobj_refused = 0;
}

void BoneDynCubeObj_Unregister() {
    TaskEvent_DeleteAndClear(&BoneInterpolate_Event);
    TaskType_DeleteAndClear(&BoneDynCubeObj_Type);
}

void BoneDynCubeObj_RegisterExtension() {
    // The plain registration has to come first, since it creates the type that the extra handler
    // is bound to.
    BoneDynCubeObj_Register();
    if (GetClosestVertex_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(BoneDynCubeObj_Type, GetClosestVertex_Event, BoneObj_OnGetClosestVertex);
    }
}

void BoneDynCubeObj_UnregisterExtension() { BoneDynCubeObj_Unregister(); }

uint16_t BoneDynCubeObj_GetTypeID() { return BoneDynCubeObj_Type; }
uint16_t BoneDynCubeObj_GetInterpolateEvent() { return BoneInterpolate_Event; }
int32_t BoneObj_GetUpdateCount() { return boneobj_updates; }
int32_t BoneObj_GetRefusedCount() { return boneobj_refused; }

// Pointers are overwritten without being freed, so this is for a new object or one whose model has
// been cleared. The radius of 1 is the same stand-by value BoneObj_SetModel uses for no model.
void BoneObj_Reset(CubeWorld* world, BoneDynCubeObj* object) {
    ModelObj_Reset(&object->model, world);
    object->poseChanged = 0;
    object->boneCount = 0;
    object->rootOffset = {0.0f, 0.0f, 0.0f};
    object->boneTree = nullptr;
    object->boneOffsets = nullptr;
    object->bones = nullptr;
    object->boundingRadius = 1.0f;
    std::memset(object->words, 0, sizeof(object->words));
    object->controllerCount = 0;
    object->boneData = nullptr;
    object->vertexColours = nullptr;
    object->vertexColourCount = 0;
}

/*
BoneObj_SetModel: a model with the skeleton the object has keeps its bone
records (and the rotations in them); another skeleton gets fresh records
in the rest pose.
*/
/*
BoneObj_RepointPoses: the controllers and blenders under a bone object that
write its pose hold a pointer to its bone array; when a model swap frees and
reallocates the array they are pointed at the new one (NULL without bones),
never left writing into the freed block.
*/
static void BoneObj_RepointPoses(QTask* task, BoneDynCubeObj* owner, const BoneRecord* old, BoneRecord* now) {
    for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
        // Each type id is tested first because the animation modules may not be registered, and an
        // undefined id must not reach the type test.
        bool writer = (AnimController_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(child->type, AnimController_Type)) ||
                      (AnimBlender_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(child->type, AnimBlender_Type));
        if (writer) {
            // Controllers and blenders are both read through this common head, so both structures
            // have to begin with it.
            AnimPoseHead* head = reinterpret_cast<AnimPoseHead*>(child);
            // A bone object nested below this one has controllers with another owner and another
            // array; the two tests leave those alone.
            if (head->owner == owner && head->bones == old) {
                head->bones = now;
            }
        }
        // Writers can sit at any depth, for instance a controller under a blender, so the whole
        // subtree is walked.
        BoneObj_RepointPoses(child, owner, old, now);
    }
}

void BoneObj_SetModel(BoneDynCubeObj* object, VirModel* model) {
    // Setting the current model again changes nothing: pose, colours and bone data stay as they
    // are.
    if (object->model.model == model) {
        return;
    }
    // Kept for comparison after the array may have been freed; it is not read through.
    BoneRecord* const before = object->bones;
    Mesh* mesh = VirModel_GetLevelMesh(model, 0);
    const uint8_t* tree = nullptr;
    // Stays 0 for a model without a mesh, without bones or with a refused skeleton. The object is
    // then drawn and moved as one piece.
    int32_t count = 0;
    if (mesh != nullptr && mesh->header.boneCount >= 1 && BoneObj_SkeletonUsable(model, mesh)) {
        tree = mesh->slots.skeleton;
        count = mesh->header.boneCount;
    }
    // Equal counts are required before the byte comparison, so that both trees are read over the
    // same length. Trees 2 0 1 0 and 2 0 1 0 from two models match; 2 0 1 0 and 1 1 1 0 do not,
    // although both have four bones.
    bool same = tree != nullptr && object->boneTree != nullptr && count == object->boneCount &&
                (tree == object->boneTree || std::memcmp(tree, object->boneTree, size_t(count)) == 0);
    if (model == nullptr || !same) {
        Mem_Free(object->bones);
        object->bones = nullptr;
        // The null tree is also the signal further down that new records must be allocated.
        object->boneTree = nullptr;
    }
    if (model != nullptr) {
        // Offsets come from the new model even when the records are kept, because two models can
        // share a tree and differ in proportions.
        object->boneOffsets = count > 0 ? reinterpret_cast<const Vec3*>(mesh->slots.boneOffsets) : nullptr;
        object->boundingRadius = VirModel_GetRadius(model);
        object->boneCount = count;
        // Raised even when the records are kept, as their positions were worked out from the old
        // offsets.
        object->poseChanged = 1;
        object->rootOffset = count > 0 ? object->boneOffsets[0] : Vec3{0.0f, 0.0f, 0.0f};
        if (count > 0 && object->boneTree == nullptr) {
            object->bones = static_cast<BoneRecord*>(Mem_Alloc(16, sizeof(BoneRecord) * size_t(count)));
            object->boneTree = tree;
            for (int32_t i = 0; i < count; i++) {
                BoneRecord& b = object->bones[i];
                // This also clears the bone callbacks, so after a change to another skeleton they
                // must be set again with BoneObj_SetBoneCallback.
                std::memset(&b, 0, sizeof(b));
                b.orientation = {0.0f, 0.0f, 0.0f, 1.0f, 0};
                Matrix_SetIdentity(&b.rotation);
                // For bones below the root this is still the offset from the parent. It becomes a
                // position in object space at the next update.
                b.position = object->boneOffsets[i];
            }
        }
    } else {
        object->boundingRadius = 1.0f;
        object->boneCount = 0;
        object->poseChanged = 0;
        object->boneOffsets = nullptr;
    }
    ModelObj_SetModel(model, &object->model, 0);
    // The colours (hit marks among them) belong to the old model's vertices.
    BoneObj_FreeVertexColours(object);
    if (model != nullptr) {
        BoneObj_AllocBoneData(object);
    } else {
        BoneObj_FreeBoneData(object);
    }
    // Equal pointers need no work: either the array was kept, or the allocator returned the same
    // address and the pointers held below are already right.
    if (object->bones != before) {
        BoneObj_RepointPoses(&object->model.base.obj.task, object, before, object->bones);
    }
}

/*
BoneObj_UpdateBones: the controllers write each bone's rotation relative to
its parent (and the root offset) during Interpolate; the walk then turns
them into object space in the tree's breadth-first order, so every parent
is done before its children.
*/
int32_t BoneObj_UpdateBones(BoneDynCubeObj* object) {
    // The result is the flag as it stood on entry, so a caller sees non-zero when the pose was due
    // for an update.
    int32_t changed = object->poseChanged;
    if (changed == 0 || object->boneTree == nullptr || object->bones == nullptr) {
        return changed;
    }
    QTask* task = TaskOf(object);
    if (BoneInterpolate_Event < QTASK_MAX_EVENTS) {
        // The flag is still raised during this event, so a handler must not ask for a bone
        // position: that would enter this function again and send the event once more.
        Task_SendEventToChildren(task, BoneInterpolate_Event, nullptr);
    }
    BoneRecord* bones = object->bones;
    const uint8_t* tree = object->boneTree;
    const int32_t count = object->boneCount;
    const Vec3* const offsets = object->boneOffsets;
    // Read after the event, because a controller may just have written a new root offset.
    bones[0].position = object->rootOffset;
    // With counts 2 0 1 0 the walk starts at bone 0 with two children left and places bones 1 and
    // 2. It then passes over bone 1, which has none, and places bone 3 under bone 2. Finally it
    // passes bone 2, reaches bone 3 with nothing left and stops.
    int32_t parent = 0, current = 0;
    int32_t remaining = tree[0];
    for (;;) {
        BoneRecord& bone = bones[current];
        // The callback sees the orientation already in object space and runs before the matrix is
        // built, so a change it makes carries through to the bones below. For the root, the parent
        // argument is the root itself.
        if (bone.callback != nullptr) {
            bone.callback(object, &bones[parent], &bone);
        }
        Matrix_FromQuat(bone.orientation, &bone.rotation);
        bool done = false;
        // Moves on to the next bone that still has children to place. Once the parent has caught
        // up with the last placed bone, no child can remain.
        while (remaining == 0) {
            if (parent == current) {
                done = true;
                break;
            }
            parent++;
            remaining = tree[parent];
        }
        // The count is a second limit, so the walk cannot write past the bone array whatever the
        // tree holds.
        if (done || current + 1 >= count) {
            break;
        }
        current++;
        BoneRecord& child = bones[current];
        const BoneRecord& p = bones[parent];
        // The relative rotation is replaced in place by the one in object space. The next walk
        // needs a fresh relative rotation here, or the parent's turn is applied again.
        child.orientation = Quat_Product(p.orientation, child.orientation);
        // The child's offset is turned by the parent's finished matrix, so bending a bone carries
        // along everything below it.
        child.position = Add(p.position, Matrix_Transform(p.rotation, offsets[current]));
        remaining--;
    }
    // Cleared before the attachments are told. A child that asks for a bone position in response
    // gets the finished pose instead of starting another walk.
    object->poseChanged = 0;
    boneobj_updates++;
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
        Task_SendEventToChildren(task, UpdateAttachment_Event, nullptr);
        if (object->model.magicContainer != nullptr) {
            Task_SendEventToChildren(object->model.magicContainer, UpdateAttachment_Event, nullptr);
        }
    }
    return changed;
}

// Uses the root offset as last written and does not bring the pose up to date.
void BoneObj_GetCentreWorld(const BoneDynCubeObj* object, Vec3d* out) { *out = ToWorld(object, object->rootOffset); }

float BoneObj_GetOuterRadius(const BoneDynCubeObj* object) {
    const Vec3& r = object->rootOffset;
    // The radius of a sphere around the object's origin that encloses the bounding sphere around
    // the root. A root offset of (3, 0, 4) has length 5, so a bounding radius of 2 gives 7.
    return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z) + object->boundingRadius;
}

void BoneObj_SetBoneCallback(int32_t bone, BoneDynCubeObj* object, BoneCallback callback) {
    // An index out of range is ignored. The callback is stored in the bone record and does not
    // raise poseChanged, so it first runs at the next update that is due.
    if (bone >= 0 && bone < object->boneCount && object->bones != nullptr) {
        object->bones[bone].callback = callback;
    }
}

void BoneObj_GetBoneWorldPos(int32_t bone, BoneDynCubeObj* object, Vec3d* out) {
    BoneObj_UpdateBones(object);
    // An unknown bone, or an object without bones, yields the object's own position, so out is set
    // on every path.
    if (bone < 0 || bone >= object->boneCount || object->bones == nullptr) {
        *out = object->model.base.obj.position;
        return;
    }
    *out = ToWorld(object, object->bones[bone].position);
}

int32_t BoneObj_FindBone(const BoneDynCubeObj* object, const char* name) {
    int32_t bone = object->boneTree != nullptr ? ModelRes_FindBone(object->boneTree, name) : -1;
    // A missing name is fatal here, whereas the functions that take an index fall back to the
    // object's own pose.
    if (bone < 0 || bone >= object->boneCount) {
        PC_Fatal("Bone '%s' could not be located\n", name);
    }
    return bone;
}

void BoneObj_GetBoneWorldPosByName(const char* name, BoneDynCubeObj* object, Vec3d* out) {
    BoneObj_GetBoneWorldPos(BoneObj_FindBone(object, name), object, out);
}

void BoneObj_GetBoneWorldFrame(int32_t bone, BoneDynCubeObj* object, Matrix33* out) {
    BoneObj_UpdateBones(object);
    const Matrix33& m = object->model.orientation;
    // Without such a bone the answer is the object's own orientation.
    if (bone < 0 || bone >= object->boneCount || object->bones == nullptr) {
        *out = m;
        return;
    }
    const Matrix33& r = object->bones[bone].rotation;
    // The object's orientation goes on the left: the bone matrix leads from bone to object space,
    // and the object's from there to the world.
    Matrix_Multiply(m, r, out);
    out->counter = Math_NextCounter(m.counter, r.counter);
}

void BoneObj_GetBoneWorldFrameByName(const char* name, BoneDynCubeObj* object, Matrix33* out) {
    BoneObj_GetBoneWorldFrame(BoneObj_FindBone(object, name), object, out);
}

void BoneObj_GetMagicVertexLocal(int32_t index, BoneDynCubeObj* object, Vec3* out) {
    VirModelMagicVertex v;
    // A missing model, an index the model does not know or a bone the object lacks gives the zero
    // vector. BoneObj_GetMagicVertexWorld turns that into the object's position.
    if (object->model.model == nullptr || !VirModel_GetMagicVertex(object->model.model, index, &v) || v.bone < 0 ||
        v.bone >= object->boneCount || object->bones == nullptr) {
        *out = {0.0f, 0.0f, 0.0f};
        return;
    }
    if (object->poseChanged != 0) {
        BoneObj_UpdateBones(object);
    }
    const BoneRecord& b = object->bones[v.bone];
    // The vertex is stored relative to its bone, so it is turned and moved by the bone first and
    // scaled per axis afterwards: a posed point (1, 2, 3) with scale 2 on each axis gives (2, 4,
    // 6).
    Vec3 p = Add(Matrix_Transform(b.rotation, {v.x, v.y, v.z}), b.position);
    const Vec3& s = object->model.scale;
    *out = {p.x * s.x, p.y * s.y, p.z * s.z};
}

void BoneObj_GetMagicVertexWorld(int32_t index, BoneDynCubeObj* object, Vec3d* out) {
    Vec3 local;
    BoneObj_GetMagicVertexLocal(index, object, &local);
    *out = ToWorld(object, local);
}

int BoneObj_IsCulled(const BoneDynCubeObj* object, int32_t* fullyInside) {
    const Mesh* mesh = VirModel_GetLevelMesh(object->model.model, 0);
    Vec3 centre = object->rootOffset;
    float radius = 1.0f;
    if (mesh != nullptr) {
        // The mesh's sphere centre is taken relative to the root, so the test follows a controller
        // that moves the root away from the object's position.
        centre = Add(centre, {mesh->header.sphereCentre[0], mesh->header.sphereCentre[1], mesh->header.sphereCentre[2]});
        radius = mesh->header.sphereRadius;
    }
    const Vec3& s = object->model.scale;
    // The largest axis decides, so that the sphere still covers a model stretched one way: radius
    // 3 with scale (1, 2, 1) becomes 6.
    radius *= std::fmax(s.x, std::fmax(s.y, s.z));
    const RenderCameraState* camera = Render_GetCamera();
    Vec3d w = ToWorld(object, centre);
    Vec3 relative = {float(w.x - camera->position.x), float(w.y - camera->position.y), float(w.z - camera->position.z)};
    Vec3 inCamera = Matrix_Transform(camera->matrix, relative);
    // A non-zero result means the object can be skipped, as BoneObj_OnGetClosestVertex also reads
    // it.
    return MeshRender_ExcludeObject(&inCamera.x, radius, fullyInside);
}

int32_t BoneObj_Exclude(BoneDynCubeObj* object, int32_t* fullyInside) { return BoneObj_IsCulled(object, fullyInside); }

void BoneObj_AllocBoneData(BoneDynCubeObj* object) {
    const Mesh* mesh = VirModel_GetLevelMesh(object->model.model, 0);
    // An existing array is kept with its contents; BoneObj_FreeBoneData has to come first to get a
    // fresh one.
    if (object->boneData != nullptr || mesh == nullptr) {
        return;
    }
    // This is the mesh's own count, since the object's is 0 for a refused skeleton. A mesh without
    // bones still gets one entry.
    int32_t count = mesh->header.boneCount > 0 ? mesh->header.boneCount : 1;
    object->boneData = static_cast<int32_t*>(Mem_Alloc(4, sizeof(int32_t) * size_t(count)));
    for (int32_t i = 0; i < count; i++) object->boneData[i] = -1;
}

void BoneObj_FreeBoneData(BoneDynCubeObj* object) {
    Mem_Free(object->boneData);
    object->boneData = nullptr;
}

// The object owns the array. The pointer lasts until a call with a different count or a change of
// model, so it should be fetched again rather than kept.
uint32_t* BoneObj_GetVertexColours(BoneDynCubeObj* object, int32_t count) {
    if (object == nullptr || count <= 0) {
        return nullptr;
    }
    // The same count returns the colours as they are, marks included. Another count discards them
    // and fills a new array with the default colour.
    if (object->vertexColours == nullptr || object->vertexColourCount != count) {
        BoneObj_FreeVertexColours(object);
        object->vertexColours = static_cast<uint32_t*>(Mem_Alloc(4, sizeof(uint32_t) * size_t(count)));
        for (int32_t i = 0; i < count; i++) object->vertexColours[i] = BONEOBJ_VERTEX_COLOUR;
        object->vertexColourCount = count;
    }
    return object->vertexColours;
}

void BoneObj_FreeVertexColours(BoneDynCubeObj* object) {
    if (object->vertexColours != nullptr) {
        Mem_Free(object->vertexColours);
    }
    // Pointer and count are cleared together, since BoneObj_GetVertexColours judges by both
    // whether it can reuse the array.
    object->vertexColours = nullptr;
    object->vertexColourCount = 0;
}

void BoneObj_CreateMagicObjs(BoneDynCubeObj* object) {
    QTask* task = TaskOf(object);
    int count = ModelObj_GetMagicDefCount(object->model.model);
    for (int i = 0; i < count; i++) {
        ModelMagicDef definition;
        // A definition that cannot be read is skipped and the rest are still created.
        if (ModelObj_GetMagicDef(object->model.model, i, &definition)) {
            ModelObj_CreateMagicObj(&object->model, task, task, &definition, 1, 1);
        }
    }
}

BoneDynCubeObj* BoneObj_Create(CubeWorld* world, QTask* parent, const char* modelName, const Vec3d* position) {
    BoneDynCubeObj* object = AsBone(Task_Create(BoneDynCubeObj_Type, parent, nullptr));
    // The order matters. The reset clears the pointers that BoneObj_SetModel examines, the model
    // supplies the radius the cube world needs, and the magic objects come last because their
    // definitions are read from that model.
    BoneObj_Reset(world, object);
    VirModel* model = MTP_GetVirModel(modelName != nullptr ? modelName : "");
    if (model == nullptr) {
        PC_Fatal("VirModel \"%s\" not available", modelName != nullptr ? modelName : "");
    }
    BoneObj_SetModel(object, model);
    CubeWorld_Insert(&object->model.base, position, world, BoneObj_GetOuterRadius(object));
    BoneObj_CreateMagicObjs(object);
    return object;
}

void BoneObj_SlerpQuats(int32_t count, const Quat* a, const Quat* b, Quat* out, float t) {
    for (int32_t i = 0; i < count; i++) {
        const Quat& p = a[i];
        const Quat& q = b[i];
        float d = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
        float ka, kb;
        // For nearly equal rotations the sine below approaches 0 and the division would lose its
        // meaning, so plain linear weights are used.
        if (d > 0.99999f) {
            ka = 1.0f - t;
            kb = t;
        } else {
            // Rounding can push the dot product slightly below -1, where acos gives no number; the
            // branch above has already taken the values near 1. With d = 0 and t = 0.5, theta is a
            // quarter turn and both weights come to 0.7071.
            float theta = std::acos(std::fmax(-1.0f, d));
            float s = std::sin(theta);
            ka = std::sin((1.0f - t) * theta) / s;
            kb = std::sin(t * theta) / s;
        }
        // The counter already in out is kept. All four components are computed before the store,
        // so out may be the same array as a or b.
        out[i] = {ka * p.x + kb * q.x, ka * p.y + kb * q.y, ka * p.z + kb * q.z, ka * p.w + kb * q.w, out[i].counter};
    }
}

// Lines from each bone's parent to the bone, both at P + the bone position (no rotation).
void BoneObj_DrawSkeleton(BoneDynCubeObj* object) {
    if (object->boneTree == nullptr || object->bones == nullptr) {
        return;
    }
    BoneObj_UpdateBones(object);
    static const float red[3] = {1.0f, 0.0f, 0.0f}, cyan[3] = {0.0f, 1.0f, 1.0f}, yellow[3] = {1.0f, 1.0f, 0.0f};
    const Vec3d& p = object->model.base.obj.position;
    auto at = [&](int32_t i) {
        const Vec3& b = object->bones[i].position;
        return Vec3d{p.x + b.x, p.y + b.y, p.z + b.z};
    };
    int32_t parent = 0, remaining = object->boneTree[0], line = 0;
    // Follows the same breadth-first counts as BoneObj_UpdateBones. The bound on parent keeps it
    // below i, so a line starts at a bone that comes earlier in the tree.
    for (int32_t i = 1; i < object->boneCount; i++) {
        while (remaining == 0 && parent + 1 < i) {
            parent++;
            remaining = object->boneTree[parent];
        }
        remaining--;
        line++;
        // The line number equals the bone index. With counts 2 0 1 0 the lines are 0 to 1 in red,
        // 0 to 2 in cyan and 2 to 3 in yellow.
        const float* colour = line == 1 ? red : ((line == 2 || line == 5 || line == 8 || line == 11 || line == 16) ? cyan : yellow);
        Vec3d a = at(parent), b = at(i);
        Draw3D_Line(&a, colour, &b, colour, 1.0f, 1.0f);
    }
}

/*
BoneObj_OnEnter: the pose, then the skinned mesh through the render mode's
bone-mesh method, then MagicObjEnter to the magic objects and the children.
*/
void BoneObj_OnEnter(QTask* task, void* data) {
    BoneDynCubeObj* object = AsBone(task);
    if (object->boneTree != nullptr) {
        // The pose must be finished before the draw call, which takes the object itself and so
        // would show the previous pose.
        BoneObj_UpdateBones(object);
    }
    MeshDrawRecord draw{};
    draw.object = task;
    draw.allowDeferred = 1;
    RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), MeshRender_GetDrawBoneMesh(), &draw);
    if (MagicObjEnter_Event >= QTASK_MAX_EVENTS) {
        return;
    }
    // The record lives on this stack frame and points at the object's own pose. A receiver that
    // needs it after the event has to copy it.
    MagicObjEnterMessage record{data, &object->model.base.obj.position, &object->model.orientation, 1};
    if (object->model.magicContainer != nullptr) {
        Task_SendEventToChildren(object->model.magicContainer, MagicObjEnter_Event, &record);
    }
    Task_SendEventToChildren(task, MagicObjEnter_Event, &record);
}

float BoneObj_GetBlink(const BoneDynCubeObj* object) {
    float weight;
    // The float is kept as raw bits in an integer word and copied rather than converted. The
    // zeroed words left by BoneObj_Reset read back as a weight of 0.
    std::memcpy(&weight, &object->words[BONEOBJ_WORD_BLINK], sizeof(weight));
    return weight;
}

void BoneObj_SetBlink(BoneDynCubeObj* object, float weight) {
    std::memcpy(&object->words[BONEOBJ_WORD_BLINK], &weight, sizeof(weight));
}
