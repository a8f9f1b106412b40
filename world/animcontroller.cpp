// Animation controllers: binding, moving through the event stream, firing
// triggers, interpolating the pose and forwarding to the attachments.
#include "world/animcontroller.h"

#include <cstring>

#include "core/byteorder.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "render/anim.h"
#include "render/modelres.h"
#include "world/animstream.h"
#include "world/animtrigger.h"
#include "world/boneobj.h"
#include "world/magicobj.h"
#include "world/modelobj.h"
#include "world/qobj.h"
#include "world/tagitem.h"

// Plays a binary stream of timed animation events on a bone object. Each run step moves a
// controller's position and its cursor, the first event not yet passed; events passed on the way
// become the current root and bone keys, place attachments or fire triggers. A later interpolate
// event blends each current key with its successor and writes the result through the pose pointers
// in the head, which belong to the owner unless a blender has lent its own. An animation must be
// set before moving or interpolating has any effect, and the keys and cursor point into its event
// data, so that data must outlive its use here.
uint16_t AnimController_Type = QTASK_TYPE_UNDEFINED;

// Stands in for a null bone mask. It holds zeros until AnimController_Register fills it with ones.
static uint8_t animcontroller_fullMask[ANIMCONTROLLER_MASK_SIZE];
// Position units added per run step at normal speed. SetAnimation copies it into the controller,
// so changing it leaves controllers already playing at their old step.
static int32_t animcontroller_baseStep = ANIMCONTROLLER_DEFAULT_STEP;
// Written by each interpolation just before it is passed on to the attachments, so it holds the
// position of the controller that interpolated last, not of a particular one.
static int32_t animcontroller_currentPosition;

uint16_t AnimController_GetTypeID() { return AnimController_Type; }
int32_t AnimController_GetBaseStep() { return animcontroller_baseStep; }
int32_t AnimController_GetCurrentPosition() { return animcontroller_currentPosition; }
const uint8_t* AnimController_GetFullMask() { return animcontroller_fullMask; }

int32_t AnimController_CountBones(const uint8_t* boneTree) {
    return boneTree != nullptr ? ModelRes_HierarchyLength(boneTree, MODELRES_MAX_BONES) : 0;
}

// Spherical interpolation from `from` at t = 0 to `to` at t = 1.
static Quat AnimController_Slerp(const Quat& from, const Quat& to, float t) {
    Quat out;
    // Quat_Slerp takes the end rotation first and the start second. Swapping them would run every
    // key segment backwards.
    Quat_Slerp(to, from, t, &out);
    return out;
}

static const uint8_t* AnimController_StreamStart(const AnimController* c) { return c->animation->events; }

// Applies a passed event: keys are taken up, attachments placed. Kinds the
// stream check refuses are fatal here (they cannot reach a checked stream).
static void AnimController_PlaceAttachment(AnimController* c, const uint8_t* event);
static void AnimController_Apply(AnimController* c, const uint8_t* event) {
    switch (AnimEvent_Kind(event)) {
        case ANIMEVENT_ATTACHMENT: AnimController_PlaceAttachment(c, event); break;
        // Keys are kept as pointers to their events, not decoded. A later event of the same kind
        // replaces the pointer, so after a walk the last one passed is current.
        case ANIMEVENT_ROOT: c->rootKey = event; break;
        case ANIMEVENT_ROTATION:
            // boneKeys has one slot per bone of the controller, so an event for a bone beyond that
            // count is dropped.
            if (AnimEvent_Index(event) < c->boneCount) {
                c->boneKeys[AnimEvent_Index(event)] = event;
            }
            break;
        // Triggers do nothing here: AnimController_SetPosition fires them by range once the walk
        // is done, which lets a seek take up keys without firing.
        case 0: case 2: case 5: case ANIMEVENT_TRIGGER: case 7: break;
        default: PC_Fatal("Unknown animation event encountered");
    }
}

/*
AnimController_PlaceAttachment: the n-th attachment (counting only children
that are model objects) takes the event's transform as its relative pose
and asks its ancestors for its attach point again.
*/
static void AnimController_PlaceAttachment(AnimController* c, const uint8_t* event) {
    int n = AnimEvent_Index(event);
    ModelObj* attachment = nullptr;
    for (QTask* child = Task_GetFirstChild(&c->head.task); child != nullptr; child = Task_GetNextSibling(child)) {
        // The type test comes first, so children of other types do not use up the count. With n =
        // 1 and children other, A, B: other is passed over, A lowers n to 0 and B is taken.
        if (TaskType_IsA(child->type, ModelObj_Type) && n-- == 0) {
            attachment = reinterpret_cast<ModelObj*>(child);
            break;
        }
    }
    if (attachment == nullptr) {
        return;
    }
    Matrix33& m = attachment->relativeOrientation;
    for (int r = 0; r < 3; r++) {
        for (int k = 0; k < 3; k++) {
            // The file's rows become the matrix's columns: the float at r = 0, k = 1 is the file's
            // second and lands in m[3].
            m.m[3 * k + r] = Byte_ReadF32LE(event + ANIMEVENT_ATTACH_MATRIX + 4 * (3 * r + k));
        }
    }
    m.counter = Math_ClampFileCounter(static_cast<int32_t>(Byte_ReadU32LE(event + ANIMEVENT_ATTACH_COUNTER)));
    attachment->relativePosition = AnimEvent_ReadVec3(event, ANIMEVENT_ATTACH_POSITION);
    // word1 belongs to the record sent up on the next line, so it has to be set before the event
    // goes out.
    attachment->attach.word1 = static_cast<int32_t>(Byte_ReadU32LE(event + ANIMEVENT_ATTACH_WORD));
    Task_SendEventUp(&attachment->base.obj.task, Attach_Event, &attachment->attach);
}

// The world point of a trigger event; false when its bone is masked off.
static bool AnimController_TriggerPoint(AnimController* c, const uint8_t* event, Vec3d* point) {
    BoneDynCubeObj* owner = c->head.owner;
    int32_t bone = static_cast<int32_t>(Byte_ReadU32LE(event + ANIMEVENT_TRIGGER_BONE));
    // A negative bone stands for the whole object: the point is the owner's position, and neither
    // the event's offset nor the mask is consulted.
    if (bone < 0) {
        *point = owner->model.base.obj.position;
        return true;
    }
    // The range test must stay ahead of the mask lookup, which the bone number from the stream
    // indexes.
    if (bone >= owner->boneCount || c->head.boneMask[bone] == 0) {
        return false;
    }
    Vec3d position;
    Matrix33 frame;
    BoneObj_GetBoneWorldPos(bone, owner, &position);
    BoneObj_GetBoneWorldFrame(bone, owner, &frame);
    // The offset is stored in the bone's own frame, so it is turned by the bone's world
    // orientation before being added to its world position.
    Vec3 offset = Matrix_Transform(frame, AnimEvent_ReadVec3(event, ANIMEVENT_TRIGGER_OFFSET));
    *point = {position.x + offset.x, position.y + offset.y, position.z + offset.z};
    return true;
}

// Fires the trigger events of [from, to); a NULL end runs to the stream's end.
static void AnimController_FireRange(AnimController* c, const uint8_t* from, const uint8_t* to) {
    // A null start fires nothing. The end event stops the loop even when `to` is never met.
    for (const uint8_t* event = from; event != nullptr && event != to && AnimEvent_Kind(event) != ANIMEVENT_END;
         event = AnimEvent_Next(event)) {
        if (AnimEvent_Kind(event) != ANIMEVENT_TRIGGER || c->head.owner == nullptr) {
            continue;
        }
        Vec3d point;
        if (AnimController_TriggerPoint(c, event, &point)) {
            // The key is a signed 16-bit number: 0xFFFF is passed on as -1, not 65535.
            int32_t key = static_cast<int16_t>(Byte_ReadU16LE(event + ANIMEVENT_TRIGGER_KEY));
            AnimTrigger_Fire(key, &c->head.owner->model.base.obj.task, &point);
        }
    }
}

/*
AnimController_SetPosition: a position outside [0, length) wraps when the
animation loops (the part of the stream passed on the way is remembered as
a first trigger range) and clamps when it does not; then the stream is
walked from the cursor (forwards) or from its start (backwards), taking up
keys, and the triggers between the old and the new cursor fire.
*/
int AnimController_SetPosition(AnimController* c, int32_t p) {
    if (c->animation == nullptr) {
        return 0;
    }
    int32_t length = AnimStream_GetLength(c->animation);
    bool loop = (c->head.flags & ANIMCONTROLLER_LOOP) != 0;
    const uint8_t* start = AnimController_StreamStart(c);
    const uint8_t* firstFrom = nullptr;
    const uint8_t* firstTo = nullptr;
    bool wrapped = false;
    if (p < 0) {
        // Set on every wrap as well as on a clamp, so the flag says that an end was reached, not
        // that playback stopped. It stays set until AnimController_SetAnimation clears it.
        c->head.flags |= ANIMCONTROLLER_ENDED;
        // The length test keeps the remainder below from dividing by zero, so an animation of
        // length 0 clamps even when it loops.
        if (loop && length > 0) {
            firstFrom = start;
            firstTo = c->cursor;  // NULL: past the end, so the whole stream
            // One past the length is greater than any target, so the move counts as backwards
            // below. With the null cursor, the second trigger range then runs from the new cursor
            // to the stream's end.
            c->position = length + 1;
            c->cursor = nullptr;
            // The remainder takes the sign of p. With length 100, p = -30 gives 70 and p = -250
            // gives 50; p = -100 gives 100, which the next test turns into 0.
            p = length + p % length;
            wrapped = true;
        } else {
            p = 0;
        }
    }
    if (p >= length) {
        c->head.flags |= ANIMCONTROLLER_ENDED;
        if (loop && length > 0) {
            // An exact negative multiple of the length reaches this branch already wrapped. Its
            // first trigger range is kept rather than overwritten.
            if (!wrapped) {
                firstFrom = c->cursor;
                firstTo = nullptr;
                wrapped = true;
            }
            // With length 100, a step from 95 to 110 keeps the range from the old cursor to the
            // end, then restarts at -1 and walks to 10. Starting at -1 rather than 0 lets events
            // at time 0 be taken up and a target of 0 still count as a move.
            c->position = -1;
            c->cursor = start;
            p = p % length;
        } else {
            p = length;
        }
    }
    // Nothing is walked, fired or marked as changed when the position stays the same. A wrap has
    // set the position outside the valid range, so it does not stop here.
    if (p == c->position) {
        return 1;
    }
    const uint8_t* oldCursor = c->cursor;
    bool backwards = p < c->position;
    // Events can only be stepped through forwards, so going back replays the stream from its
    // start. This also brings back the keys that were current at the earlier time.
    const uint8_t* event = backwards || c->cursor == nullptr ? start : c->cursor;
    if (c->head.poseChanged != nullptr) {
        *c->head.poseChanged = 1;
    }
    // Events timed exactly at p count as passed. The walk stops at the first later one, so it
    // relies on the events being in time order.
    while (AnimEvent_Kind(event) != ANIMEVENT_END && AnimEvent_Time(event) <= p) {
        AnimController_Apply(c, event);
        event = AnimEvent_Next(event);
    }
    c->cursor = event;
    c->position = p;
    // The cursor has already moved, so triggers passed while the flag is set are skipped for good,
    // not held back.
    if ((c->head.flags & ANIMCONTROLLER_TRIGGERSOFF) == 0) {
        if (wrapped) {
            AnimController_FireRange(c, firstFrom, firstTo);
        }
        if (backwards) {
            // Moving back, the events between the new cursor and the old one were crossed. They
            // still fire in stream order, not in reverse.
            AnimController_FireRange(c, c->cursor, oldCursor);
        } else {
            AnimController_FireRange(c, oldCursor != nullptr ? oldCursor : start, c->cursor);
        }
    }
    return 1;
}

void AnimController_RemoveAnimation(AnimController* c) {
    // AnimBlender tests this flag on its inputs, so it has to change together with the animation
    // pointer.
    c->head.flags |= ANIMCONTROLLER_NOANIMATION;
    c->animation = nullptr;
    // The current keys point into the removed animation's events: a later
    // animation starts without them rather than reading another's data.
    c->rootKey = nullptr;
    if (c->boneKeys != nullptr && c->boneCount > 0) {
        std::memset(c->boneKeys, 0, static_cast<size_t>(c->boneCount) * sizeof(const uint8_t*));
    }
    // Deletes all the controller's children, not just tasks known to be attachments, so nothing
    // else should be parented here if it must survive a change of animation.
    Task_DeleteChildren(&c->head.task);
}

// The animation's attachments, made under the controller: those on the
// whole object and those whose bone the mask animates.
static void AnimController_CreateAttachments(AnimController* c) {
    const AnimRecord* animation = c->animation;
    if (c->head.owner == nullptr || animation->attachments == nullptr) {
        return;
    }
    // An attachment is filed only while the controller itself is, and only if the caller has not
    // asked for unregistered ones.
    int filed = c->registered != 0 && (c->head.flags & ANIMCONTROLLER_ATTACHUNREGISTERED) == 0;
    for (int32_t i = 0; i < animation->attachmentCount; i++) {
        const uint8_t* entry = animation->attachments + static_cast<size_t>(i) * ANIM_ATTACHMENT_SIZE;
        int32_t bone = static_cast<int32_t>(Byte_ReadU32LE(entry + ANIMATTACH_BONE));
        // -1 means the whole object. Other values are range-checked before they index the mask,
        // which is read now: a mask changed later neither adds nor removes attachments.
        if (bone != -1 && (bone < 0 || bone >= ANIMCONTROLLER_MASK_SIZE || c->head.boneMask[bone] == 0)) {
            continue;
        }
        ModelMagicDef definition;
        ModelObj_ReadMagicDef(entry, &definition);
        QTask* made = ModelObj_CreateMagicObj(&c->head.owner->model, &c->head.task, &c->head.owner->model.base.obj.task,
                                              &definition, 1, filed);
        // The call may yield nothing or a task of another type, and only a model object has the
        // attach record written here.
        if (made != nullptr && TaskType_IsA(made->type, ModelObj_Type)) {
            reinterpret_cast<ModelObj*>(made)->attach.word6 = static_cast<int32_t>(Byte_ReadU32LE(entry + ANIMATTACH_WORD));
        }
    }
}

/*
AnimController_SetAnimation: the old animation and its attachments go; a
new one is checked (once), bound, primed with the keys before the start and
moved to the start, which is taken modulo length + 1.
*/
void AnimController_SetAnimation(AnimRecord* animation, AnimController* c, int32_t start) {
    // Runs before the new animation is examined, so a null or refused one leaves the controller
    // with no animation rather than the old one.
    AnimController_RemoveAnimation(c);
    if (animation == nullptr || !AnimStream_Check(animation)) {
        return;
    }
    // Interpolation loops over the stream's bone count while indexing this controller's key slots,
    // so a stream with more bones than the controller must not be bound.
    if (AnimStream_GetBoneCount(animation) > c->boneCount) {
        PC_Warning("Animation '%s' has %d bones, its player %d\n", animation->name, AnimStream_GetBoneCount(animation),
                   c->boneCount);
        return;
    }
    c->animation = animation;
    // Looping is taken from the stream and replaces an earlier AnimController_SetLoop. The step is
    // reset below too, so set loop and speed after the animation.
    c->head.flags = (c->head.flags & ~(ANIMCONTROLLER_LOOP | ANIMCONTROLLER_NOANIMATION)) |
                    (AnimStream_IsLooping(animation) != 0 ? uint32_t{ANIMCONTROLLER_LOOP} : 0u);
    c->position = -1;
    c->step = animcontroller_baseStep;
    c->cursor = animation->events;
    c->rootKey = nullptr;
    // Must come before the priming walk, whose attachment events look for these children to place.
    AnimController_CreateAttachments(c);
    // Held in 64 bits so that adding 1 cannot overflow. With length 100, a start of 100 stays 100
    // and 101 becomes 0.
    int64_t length = AnimStream_GetLength(animation);
    start = static_cast<int32_t>(start % (length + 1));
    const uint8_t* event = animation->events;
    // Takes up earlier keys without firing their triggers. For start 10 it covers events before
    // time 9; those at 9 and 10 are left to AnimController_SetPosition, which does fire triggers.
    while (AnimEvent_Kind(event) != ANIMEVENT_END && static_cast<int64_t>(AnimEvent_Time(event)) < int64_t{start} - 1) {
        uint8_t kind = AnimEvent_Kind(event);
        if (kind == ANIMEVENT_ATTACHMENT || kind == ANIMEVENT_ROOT || kind == ANIMEVENT_ROTATION) {
            AnimController_Apply(c, event);
        }
        event = AnimEvent_Next(event);
    }
    // Two before the start guarantees a forward move, so AnimController_SetPosition does not
    // return early as already there.
    c->position = start - 2;
    c->cursor = event;
    AnimController_SetPosition(c, start);
    // Cleared last, because starting at the very end makes the call above set it.
    c->head.flags &= ~ANIMCONTROLLER_ENDED;
}

int AnimController_SetPositionFraction(AnimController* c, float fraction) {
    if (c->animation == nullptr) {
        return 0;
    }
    if (fraction < 0.0f) {
        fraction = 0.0f;
    }
    // Fractions above 1 are left to AnimController_SetPosition: with length 100, 1.25 gives 125,
    // which becomes 25 when looping and 100 otherwise.
    double p = static_cast<double>(AnimStream_GetLength(c->animation)) * fraction;
    return AnimController_SetPosition(c, p >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(p));
}

void AnimController_SetFrequency(int32_t frequency) {
    if (frequency > 0) {
        // Integer division of 4800 units a second: 60 gives a step of 80, and 70 gives 68 with the
        // rest dropped. Zero and negative frequencies are ignored.
        animcontroller_baseStep = 4800 / frequency;
    }
}

void AnimController_SetSpeed(AnimController* c, float factor) {
    // Scales the base step, not the current one, so repeated calls do not add up: with base 80, a
    // factor of 0.5 gives 40 each time. A negative factor plays backwards.
    c->step = static_cast<int32_t>(static_cast<float>(animcontroller_baseStep) * factor);
}

void AnimController_SetBoneMask(AnimController* c, const uint8_t* mask) {
    // The pointer is kept, not the bytes, so the mask must outlive its use here. It needs
    // ANIMCONTROLLER_MASK_SIZE entries, since attachments may look up any bone below that.
    c->head.boneMask = mask != nullptr ? mask : animcontroller_fullMask;
}

static void AnimController_SetFlag(AnimController* c, uint32_t flag, int on) {
    c->head.flags = on ? (c->head.flags | flag) : (c->head.flags & ~flag);
}
void AnimController_SetLoop(AnimController* c, int on) { AnimController_SetFlag(c, ANIMCONTROLLER_LOOP, on); }
// Stops only the advance made by the run event. Setting a position directly and interpolating
// still work.
void AnimController_SetPlaying(AnimController* c, int on) { AnimController_SetFlag(c, ANIMCONTROLLER_PLAYING, on); }
void AnimController_SetSmooth(AnimController* c, int on) { AnimController_SetFlag(c, ANIMCONTROLLER_SMOOTH, on); }
void AnimController_SetTriggersOff(AnimController* c, int on) {
    AnimController_SetFlag(c, ANIMCONTROLLER_TRIGGERSOFF, on);
}
void AnimController_SetNoRootMotion(AnimController* c, int on) {
    AnimController_SetFlag(c, ANIMCONTROLLER_NOROOTMOTION, on);
}
void AnimController_SetAttachmentsUnregistered(AnimController* c, int on) {
    // Read only while attachments are being made, so it must be set before
    // AnimController_SetAnimation to affect them.
    AnimController_SetFlag(c, ANIMCONTROLLER_ATTACHUNREGISTERED, on);
}

uint32_t AnimController_GetFlags(const AnimController* c) { return c->head.flags; }
int32_t AnimController_GetPosition(const AnimController* c) { return c->position; }
int32_t AnimController_GetLength(const AnimController* c) {
    return c->animation != nullptr ? AnimStream_GetLength(c->animation) : 0;
}
float AnimController_GetFraction(const AnimController* c) {
    int32_t length = AnimController_GetLength(c);
    return length != 0 ? static_cast<float>(c->position) / static_cast<float>(length) : 0.0f;
}
const char* AnimController_GetAnimationName(const AnimController* c) {
    return c->animation != nullptr ? c->animation->name : nullptr;
}

void AnimController_SetPoseTarget(AnimController* c, int32_t* poseChanged, BoneRecord* bones, Vec3* rootOffset) {
    // Any of the three may be null, and that output is then not written. The pointers stay in use
    // until replaced, so a borrower has to put the old ones back, as AnimBlender does.
    c->head.poseChanged = poseChanged;
    c->head.bones = bones;
    c->head.rootOffset = rootOffset;
}

// The fraction of the way from key k to its successor n at the position.
static float AnimController_KeyFraction(const uint8_t* k, const uint8_t* n, int32_t position) {
    // Keys at 40 and 60 with position 45 give 0.25. The two times must differ; 64-bit differences
    // keep distant times from overflowing.
    return static_cast<float>(static_cast<double>(position - int64_t{AnimEvent_Time(k)}) /
                              static_cast<double>(int64_t{AnimEvent_Time(n)} - AnimEvent_Time(k)));
}

/*
AnimController_Interpolate: the root offset and the rotation of every
animated bone at the current position, from the keys passed and their
successors; then the attachments that follow keyframes of their own.
A bone or root without a key yet keeps what it holds.
*/
static void AnimController_Interpolate(QTask* task, void*) {
    AnimController* c = reinterpret_cast<AnimController*>(task);
    if (c->animation == nullptr) {
        return;
    }
    const uint8_t* events = c->animation->events;
    if (c->head.rootOffset != nullptr) {
        // Without root motion the offset is actively set to zero, not left at its last value.
        if (c->head.flags & ANIMCONTROLLER_NOROOTMOTION) {
            *c->head.rootOffset = {0.0f, 0.0f, 0.0f};
        } else if (c->rootKey != nullptr) {
            Vec3 k = AnimEvent_ReadVec3(c->rootKey, ANIMEVENT_ROOT_OFFSET);
            const uint8_t* next = AnimEvent_Successor(events, c->rootKey);
            if (next != nullptr) {
                Vec3 n = AnimEvent_ReadVec3(next, ANIMEVENT_ROOT_OFFSET);
                float t = AnimController_KeyFraction(c->rootKey, next, c->position);
                k = {k.x + t * (n.x - k.x), k.y + t * (n.y - k.y), k.z + t * (n.z - k.z)};
            }
            *c->head.rootOffset = k;
        }
    }
    // The loop reads its fields once: the slerps are calls the compiler
    // cannot see through, after which it would read them all again.
    BoneRecord* const pose = c->head.bones;
    if (pose != nullptr) {
        // No larger than the controller's bone count, as AnimController_SetAnimation checked, so
        // the key slots below are in range.
        const int32_t bones = AnimStream_GetBoneCount(c->animation);
        const uint8_t* const mask = c->head.boneMask;
        const uint8_t* const* const keys = c->boneKeys;
        const int32_t position = c->position;
        const bool smooth = (c->head.flags & ANIMCONTROLLER_SMOOTH) != 0;
        for (int32_t i = 0; i < bones; i++) {
            const uint8_t* k = keys[i];
            // A skipped bone's slot is left untouched. A settled AnimBlender relies on this when
            // source and target write into one pose under separate masks.
            if (mask[i] == 0 || k == nullptr) {
                continue;
            }
            Quat key = AnimEvent_ReadQuat(k, ANIMEVENT_KEY);
            const uint8_t* n = AnimEvent_Successor(events, k);
            Quat& out = pose[i].orientation;
            // The last key has nothing to move towards, so its rotation is held as it is.
            if (n == nullptr) {
                out = key;
                continue;
            }
            float t = AnimController_KeyFraction(k, n, position);
            Quat a = AnimController_Slerp(key, AnimEvent_ReadQuat(n, ANIMEVENT_KEY), t);
            if (smooth) {
                Quat b = AnimController_Slerp(AnimEvent_ReadQuat(k, ANIMEVENT_KEY_OUT),
                                              AnimEvent_ReadQuat(n, ANIMEVENT_KEY_IN), t);
                // The curve through the control rotations is mixed in by 2t(1 - t): 0 at both
                // keys, so they are met exactly, and at most 0.5, at t = 0.5.
                out = AnimController_Slerp(a, b, 2.0f * t * (1.0f - t));
            } else {
                out = a;
            }
        }
    }
    // Set before the children are sent the event, so what runs there can read this controller's
    // position.
    animcontroller_currentPosition = c->position;
    const uint8_t* entry = c->animation->attachments;
    int32_t i = 0;
    for (QTask* child = Task_GetFirstChild(task); child != nullptr && entry != nullptr && i < c->animation->attachmentCount;
         child = Task_GetNextSibling(child), i++) {
        if (Byte_ReadU32LE(entry + static_cast<size_t>(i) * ANIM_ATTACHMENT_SIZE + ANIMATTACH_WORD) != 0) {
            Task_SendEvent(child, BoneInterpolate_Event, nullptr);
        }
    }
}

static void AnimController_Create(QTask* task, void* data) {
    AnimController* c = reinterpret_cast<AnimController*>(task);
    const AnimControllerCreate* record = static_cast<const AnimControllerCreate*>(data);
    BoneDynCubeObj* owner = record != nullptr ? record->owner : nullptr;
    c->head.owner = owner;
    // Playing from the start, but run steps have no effect until an animation is set.
    c->head.flags = ANIMCONTROLLER_PLAYING | ANIMCONTROLLER_NOANIMATION;
    c->head.boneMask = animcontroller_fullMask;
    // Without an owner all three outputs are null and interpolation writes no pose until
    // AnimController_SetPoseTarget supplies storage.
    c->head.poseChanged = owner != nullptr ? &owner->poseChanged : nullptr;
    c->head.bones = owner != nullptr ? owner->bones : nullptr;
    c->head.rootOffset = owner != nullptr ? &owner->rootOffset : nullptr;
    c->position = 0;
    c->step = animcontroller_baseStep;
    c->animation = nullptr;
    c->cursor = nullptr;
    c->boneCount = AnimController_CountBones(record != nullptr ? record->boneTree : nullptr);
    // At least one slot, so a controller without a bone tree does not ask for an empty block.
    size_t keys = static_cast<size_t>(c->boneCount > 0 ? c->boneCount : 1);
    c->boneKeys = static_cast<const uint8_t**>(Mem_Alloc(alignof(const uint8_t*), keys * sizeof(const uint8_t*)));
    std::memset(c->boneKeys, 0, keys * sizeof(const uint8_t*));
    c->rootKey = nullptr;
    c->registered = 1;
    if (owner != nullptr) {
        owner->controllerCount++;
    }
}

static void AnimController_Delete(QTask* task, void*) {
    AnimController* c = reinterpret_cast<AnimController*>(task);
    // Clears the key slots and deletes the attachments, so it must run before the slots are freed.
    AnimController_RemoveAnimation(c);
    if (c->head.owner != nullptr) {
        c->head.owner->controllerCount--;
    }
    Mem_Free(c->boneKeys);
    c->boneKeys = nullptr;
}

static void AnimController_Run(QTask* task, void*) {
    AnimController* c = reinterpret_cast<AnimController*>(task);
    if (c->head.flags & ANIMCONTROLLER_PLAYING) {
        // Added in 64 bits and then held to the 32-bit range, so a huge step reaches the wrap or
        // clamp with its sign intact.
        int64_t p = int64_t{c->position} + c->step;
        AnimController_SetPosition(c, p > INT32_MAX ? INT32_MAX : p < INT32_MIN ? INT32_MIN : static_cast<int32_t>(p));
    }
}

static void AnimController_ForwardNoArg(QTask* task, void*) {
    // The event being handled is the one forwarded; both forwarded events
    // without data are UpdateAttachment.
    Task_SendEventToChildren(task, UpdateAttachment_Event, nullptr);
}

static void AnimController_MagicObjEnter(QTask* task, void* data) {
    Task_SendEventToChildren(task, MagicObjEnter_Event, data);
}

static void AnimController_Register_(QTask* task, void* data) {
    // Remembered as well as forwarded: attachments made by a later animation are filed according
    // to it.
    reinterpret_cast<AnimController*>(task)->registered = 1;
    Task_SendEventToChildren(task, DynCubeObjRegister_Event, data);
}

static void AnimController_Remove(QTask* task, void* data) {
    reinterpret_cast<AnimController*>(task)->registered = 0;
    Task_SendEventToChildren(task, DynCubeObjRemove_Event, data);
}

AnimController* AnimController_New(BoneDynCubeObj* owner, QTask* parent, const uint8_t* boneTree) {
    // The owner provides the pose and the parent the place in the task tree, so the two may
    // differ, as when a blender is the parent.
    AnimControllerCreate record{owner, boneTree};
    return reinterpret_cast<AnimController*>(Task_Create(AnimController_Type, parent, &record));
}

void AnimController_Register() {
    // Must be done before controllers exist, since those without a mask of their own point at this
    // table.
    std::memset(animcontroller_fullMask, 1, sizeof(animcontroller_fullMask));
    // Resets the step, so a frequency set before registration is lost.
    animcontroller_baseStep = ANIMCONTROLLER_DEFAULT_STEP;
    AnimController_Type = TaskType_Create(0, sizeof(AnimController), "AnimController", QTask_GetTypeID());
    TaskType_SetHandler(AnimController_Type, QTASK_EVENT_CREATE, AnimController_Create);
    TaskType_SetHandlerNoArg(AnimController_Type, QTASK_EVENT_RUN, AnimController_Run);
    TaskType_SetHandlerNoArg(AnimController_Type, QTASK_EVENT_DELETE, AnimController_Delete);
    TaskType_SetHandlerNoArg(AnimController_Type, BoneInterpolate_Event, AnimController_Interpolate);
    TaskType_SetHandlerNoArg(AnimController_Type, UpdateAttachment_Event, AnimController_ForwardNoArg);
    // The handler is set only when the event id fits the handler table.
    if (MagicObjEnter_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(AnimController_Type, MagicObjEnter_Event, AnimController_MagicObjEnter);
    }
    TaskType_SetHandler(AnimController_Type, DynCubeObjRegister_Event, AnimController_Register_);
    TaskType_SetHandler(AnimController_Type, DynCubeObjRemove_Event, AnimController_Remove);
}

void AnimController_Unregister() { TaskType_DeleteAndClear(&AnimController_Type); }
