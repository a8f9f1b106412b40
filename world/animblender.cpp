// Animation blenders: the cross-fade of two controllers' poses.
#include "world/animblender.h"

#include <cstring>

#include "core/qtask.h"
#include "world/boneobj.h"
#include "world/magicobj.h"
#include "world/qobj.h"
#include "world/tagitem.h"

uint16_t AnimBlender_Type = QTASK_TYPE_UNDEFINED;

static uint8_t animblender_fullMask[ANIMCONTROLLER_MASK_SIZE];

// The private poses the two controllers are interpolated into while a
// blend runs. A blender's input may itself be a blender in mid-fade (a body's
// final blender over its main and upper-body blenders), whose blend runs
// inside its owner's: each nesting depth has its own pair, so the inner
// blend never overwrites the pose its owner has already taken.
struct AnimBlenderPose {
    BoneRecord bones[ANIMCONTROLLER_MASK_SIZE];
    Vec3 rootOffset;
    int32_t poseChanged;
};
static constexpr int32_t ANIMBLENDER_POSE_DEPTHS = 4;
static AnimBlenderPose animblender_pose[ANIMBLENDER_POSE_DEPTHS][2];
static int32_t animblender_depth;

uint16_t AnimBlender_GetTypeID() { return AnimBlender_Type; }

// Every bone of a scratch pose at rest, as bones no input animates read.
static void AnimBlender_RestPose(AnimBlenderPose& pose) {
    for (BoneRecord& bone : pose.bones) {
        bone = BoneRecord{};
        bone.orientation = {0.0f, 0.0f, 0.0f, 1.0f, 0};
    }
}

// 1 for a nonzero mask byte, 0 for zero, without a compare (the masks are
// built for every settled blender at every pose update).
static inline uint8_t AnimBlender_On(uint8_t m) { return uint8_t((unsigned(m) + 255u) >> 8); }

static bool AnimBlender_HasAnimation(const AnimController* c) {
    return c != nullptr && (c->head.flags & ANIMCONTROLLER_NOANIMATION) == 0;
}

static void AnimBlender_RemoveSourceAnimation(AnimBlender* b) {
    if (b->source != nullptr) {
        AnimController_RemoveAnimation(b->source);
    }
}

/*
AnimBlender_SetBlend: the fade restarts with the new roles. The old
animation's attachments leave the owner's world and the new one's enter it
(when the blender is filed).
*/
void AnimBlender_SetBlend(int32_t length, AnimController* target, AnimBlender* b, AnimController* source) {
    b->step = AnimController_GetBaseStep();
    b->source = source;
    b->target = target;
    b->position = 0;
    b->length = length;
    b->head.flags &= ~ANIMBLENDER_ENDED;
    if (length == 0) {
        b->head.flags |= ANIMBLENDER_ENDED;
        if (b->head.flags & ANIMBLENDER_REMOVESOURCE) {
            AnimBlender_RemoveSourceAnimation(b);
        }
    }
    CubeWorld* world = b->head.owner != nullptr ? b->head.owner->model.world : nullptr;
    if (source != nullptr) {
        DynCubeObjRemoveData remove{world};
        Task_SendEvent(&source->head.task, DynCubeObjRemove_Event, &remove);
    }
    if (b->registered && target != nullptr) {
        DynCubeObjRegisterData add{0, world, 2};
        Task_SendEvent(&target->head.task, DynCubeObjRegister_Event, &add);
    }
}

// Interpolates a controller into the given pose storage with the given mask,
// then gives it back its own.
static void AnimBlender_InterpolateInto(AnimController* c, BoneRecord* bones, Vec3* root, int32_t* changed,
                                        const uint8_t* mask) {
    // Only the four pose fields are lent out: the task header stays put.
    int32_t* const savedChanged = c->head.poseChanged;
    BoneRecord* const savedBones = c->head.bones;
    Vec3* const savedRoot = c->head.rootOffset;
    const uint8_t* const savedMask = c->head.boneMask;
    AnimController_SetPoseTarget(c, changed, bones, root);
    c->head.boneMask = mask;
    Task_SendEvent(&c->head.task, BoneInterpolate_Event, nullptr);
    c->head.poseChanged = savedChanged;
    c->head.bones = savedBones;
    c->head.rootOffset = savedRoot;
    c->head.boneMask = savedMask;
}

static void AnimBlender_Blend(AnimBlender* b) {
    float t = static_cast<float>(b->position) / static_cast<float>(b->length);
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    // Deeper nestings than the fixed pairs cover take a pair of their own.
    AnimBlenderPose* deep = nullptr;
    AnimBlenderPose* pair = nullptr;
    if (animblender_depth < ANIMBLENDER_POSE_DEPTHS) {
        pair = animblender_pose[animblender_depth];
    } else {
        deep = new AnimBlenderPose[2];
        AnimBlender_RestPose(deep[0]);
        AnimBlender_RestPose(deep[1]);
        pair = deep;
    }
    animblender_depth++;
    AnimBlenderPose& from = pair[0];
    AnimBlenderPose& to = pair[1];
    AnimBlender_InterpolateInto(b->source, from.bones, &from.rootOffset, &from.poseChanged, b->source->head.boneMask);
    AnimBlender_InterpolateInto(b->target, to.bones, &to.rootOffset, &to.poseChanged, b->target->head.boneMask);
    const uint8_t* sourceMask = b->source->head.boneMask;
    const uint8_t* targetMask = b->target->head.boneMask;
    if (b->head.boneMask[0] != 0 && b->head.rootOffset != nullptr) {
        const Vec3& s = from.rootOffset;
        const Vec3& d = to.rootOffset;
        if (sourceMask[0] == 0) {
            *b->head.rootOffset = d;
        } else if (targetMask[0] == 0) {
            *b->head.rootOffset = s;
        } else {
            *b->head.rootOffset = {s.x + (d.x - s.x) * t, s.y + (d.y - s.y) * t, s.z + (d.z - s.z) * t};
        }
    }
    BoneRecord* const pose = b->head.bones;
    const uint8_t* const ownMask = b->head.boneMask;
    const int32_t count = pose != nullptr ? b->boneCount : 0;
    for (int32_t i = 0; i < count; i++) {
        if (ownMask[i] == 0) {
            continue;
        }
        Quat& out = pose[i].orientation;
        if (targetMask[i] == 0) {
            out = from.bones[i].orientation;
        } else if (sourceMask[i] == 0) {
            out = to.bones[i].orientation;
        } else {
            Quat_Slerp(to.bones[i].orientation, from.bones[i].orientation, t, &out);
        }
    }
    animblender_depth--;
    delete[] deep;
}

/*
AnimBlender_Settle: no fade runs. Bones that only the source animates keep
the source's pose; the target writes the bones it and the blender share.
*/
static void AnimBlender_Settle(AnimBlender* b) {
    uint8_t mask[ANIMCONTROLLER_MASK_SIZE];
    // Masks are built over the owner's bones only (the rest of the table
    // animates nothing): this runs for every settled blender at every pose
    // update. A blender without an owner knows no count and builds them all.
    const int32_t used = b->boneCount > 0 && b->boneCount < ANIMCONTROLLER_MASK_SIZE ? b->boneCount
                                                                                     : ANIMCONTROLLER_MASK_SIZE;
    std::memset(mask + used, 0, size_t(ANIMCONTROLLER_MASK_SIZE - used));
    Vec3 sourceRoot{}, targetRoot{};
    int32_t changed = 0;
    AnimController* source = b->source;
    AnimController* target = b->target;
    bool sourceRootSet = false;
    // The masks are built from local copies of the inputs' masks: one copy
    // each instead of a checked access through a pointer for every bone.
    uint8_t targetOn[ANIMCONTROLLER_MASK_SIZE];
    uint8_t ownOn[ANIMCONTROLLER_MASK_SIZE];
    const size_t bytes = size_t(used);
    if (AnimBlender_HasAnimation(source) && source->head.boneMask != target->head.boneMask) {
        uint8_t sourceOn[ANIMCONTROLLER_MASK_SIZE];
        std::memcpy(sourceOn, source->head.boneMask, bytes);
        std::memcpy(targetOn, target->head.boneMask, bytes);
        std::memcpy(ownOn, b->head.boneMask, bytes);
        uint8_t any = 0;
        for (int i = 0; i < used; i++) {
            const uint8_t on = AnimBlender_On(sourceOn[i]) & (AnimBlender_On(targetOn[i]) ^ 1u) &
                               AnimBlender_On(ownOn[i]);
            mask[i] = on;
            any |= on;
        }
        if (any != 0) {
            sourceRoot = b->head.rootOffset != nullptr ? *b->head.rootOffset : Vec3{};
            AnimBlender_InterpolateInto(source, b->head.bones, &sourceRoot, &changed, mask);
            sourceRootSet = true;
        }
    }
    // Read again: the source's interpolation ran in between.
    std::memcpy(targetOn, target->head.boneMask, bytes);
    std::memcpy(ownOn, b->head.boneMask, bytes);
    for (int i = 0; i < used; i++) {
        mask[i] = AnimBlender_On(targetOn[i]) & AnimBlender_On(ownOn[i]);
    }
    targetRoot = b->head.rootOffset != nullptr ? *b->head.rootOffset : Vec3{};
    AnimBlender_InterpolateInto(target, b->head.bones, &targetRoot, &changed, mask);
    if (b->head.boneMask[0] != 0 && b->head.rootOffset != nullptr) {
        if (target->head.boneMask[0] != 0) {
            *b->head.rootOffset = targetRoot;
        } else if (sourceRootSet) {
            *b->head.rootOffset = sourceRoot;
        }
    }
}

static void AnimBlender_Interpolate(QTask* task, void*) {
    AnimBlender* b = reinterpret_cast<AnimBlender*>(task);
    if (b->target == nullptr || b->head.bones == nullptr) {
        return;
    }
    if (!AnimBlender_HasAnimation(b->target)) {
        for (int32_t i = 0; i < b->boneCount; i++) {
            if (b->head.boneMask[i] != 0) {
                b->head.bones[i].orientation = {0.0f, 0.0f, 0.0f, 1.0f, 0};
            }
        }
        return;
    }
    if (b->position < b->length && AnimBlender_HasAnimation(b->source)) {
        AnimBlender_Blend(b);
    } else {
        AnimBlender_Settle(b);
    }
}

static void AnimBlender_Run(QTask* task, void*) {
    AnimBlender* b = reinterpret_cast<AnimBlender*>(task);
    if (b->position < b->length) {
        b->position += b->step;
        if (b->head.poseChanged != nullptr) {
            *b->head.poseChanged = 1;
        }
    } else {
        b->head.flags |= ANIMBLENDER_ENDED;
        if (b->head.flags & ANIMBLENDER_REMOVESOURCE) {
            AnimBlender_RemoveSourceAnimation(b);
        }
    }
    Task_SendEventToChildren(task, QTASK_EVENT_RUN, nullptr);
}

static void AnimBlender_Create_(QTask* task, void* data) {
    AnimBlender* b = reinterpret_cast<AnimBlender*>(task);
    const AnimBlenderCreate* record = static_cast<const AnimBlenderCreate*>(data);
    BoneDynCubeObj* owner = record->owner;
    b->head.owner = owner;
    b->head.flags = 0;
    b->head.boneMask = animblender_fullMask;
    b->head.poseChanged = owner != nullptr ? &owner->poseChanged : nullptr;
    b->head.bones = owner != nullptr ? owner->bones : nullptr;
    b->head.rootOffset = owner != nullptr ? &owner->rootOffset : nullptr;
    b->boneCount = owner != nullptr ? AnimController_CountBones(owner->boneTree) : 0;
    b->unused = 0;
    b->registered = 1;
    if (owner != nullptr) {
        owner->controllerCount++;
    }
    AnimBlender_SetBlend(record->length, record->target, b, record->source);
}

static void AnimBlender_Delete(QTask* task, void*) {
    AnimBlender* b = reinterpret_cast<AnimBlender*>(task);
    if (b->head.owner != nullptr) {
        b->head.owner->controllerCount--;
    }
}

static void AnimBlender_UpdateAttachment(QTask* task, void*) {
    AnimBlender* b = reinterpret_cast<AnimBlender*>(task);
    if (b->head.flags & ANIMBLENDER_REMOVESOURCE) {
        if (b->target != nullptr) {
            Task_SendEvent(&b->target->head.task, UpdateAttachment_Event, nullptr);
        }
    } else {
        Task_SendEventToChildren(task, UpdateAttachment_Event, nullptr);
    }
}

static void AnimBlender_MagicObjEnter(QTask* task, void* data) {
    AnimBlender* b = reinterpret_cast<AnimBlender*>(task);
    if (b->target != nullptr) {
        Task_SendEvent(&b->target->head.task, MagicObjEnter_Event, data);
    }
}

static void AnimBlender_Register_(QTask* task, void* data) {
    AnimBlender* b = reinterpret_cast<AnimBlender*>(task);
    b->registered = 1;
    if (b->target != nullptr) {
        Task_SendEvent(&b->target->head.task, DynCubeObjRegister_Event, data);
    }
}

static void AnimBlender_Remove(QTask* task, void* data) {
    reinterpret_cast<AnimBlender*>(task)->registered = 0;
    Task_SendEventToChildren(task, DynCubeObjRemove_Event, data);
}

AnimBlender* AnimBlender_Create(BoneDynCubeObj* owner, AnimController* source, AnimController* target) {
    AnimBlenderCreate record{owner, source, target, 0};
    QTask* task = Task_Create(AnimBlender_Type, &owner->model.base.obj.task, &record);
    if (target != nullptr) {
        Task_SetParent(&target->head.task, task);
    }
    if (source != nullptr) {
        Task_SetParent(&source->head.task, task);
    }
    return reinterpret_cast<AnimBlender*>(task);
}

void AnimBlender_SetRemoveSource(AnimBlender* b, int on) {
    b->head.flags = on ? (b->head.flags | ANIMBLENDER_REMOVESOURCE) : (b->head.flags & ~ANIMBLENDER_REMOVESOURCE);
}

void AnimBlender_SetBoneMask(const uint8_t* mask, AnimBlender* b) {
    b->head.boneMask = mask != nullptr ? mask : animblender_fullMask;
}

void AnimBlender_Register() {
    std::memset(animblender_fullMask, 1, sizeof(animblender_fullMask));
    for (AnimBlenderPose(&pair)[2] : animblender_pose) {
        AnimBlender_RestPose(pair[0]);
        AnimBlender_RestPose(pair[1]);
    }
    animblender_depth = 0;
    AnimBlender_Type = TaskType_Create(0, sizeof(AnimBlender), "AnimBlender", QTask_GetTypeID());
    TaskType_SetHandler(AnimBlender_Type, QTASK_EVENT_CREATE, AnimBlender_Create_);
    TaskType_SetHandlerNoArg(AnimBlender_Type, QTASK_EVENT_RUN, AnimBlender_Run);
    TaskType_SetHandlerNoArg(AnimBlender_Type, QTASK_EVENT_DELETE, AnimBlender_Delete);
    TaskType_SetHandlerNoArg(AnimBlender_Type, BoneInterpolate_Event, AnimBlender_Interpolate);
    TaskType_SetHandlerNoArg(AnimBlender_Type, UpdateAttachment_Event, AnimBlender_UpdateAttachment);
    if (MagicObjEnter_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(AnimBlender_Type, MagicObjEnter_Event, AnimBlender_MagicObjEnter);
    }
    TaskType_SetHandler(AnimBlender_Type, DynCubeObjRegister_Event, AnimBlender_Register_);
    TaskType_SetHandler(AnimBlender_Type, DynCubeObjRemove_Event, AnimBlender_Remove);
}

void AnimBlender_Unregister() { TaskType_DeleteAndClear(&AnimBlender_Type); }
