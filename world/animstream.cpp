// Animation event streams: field access and the one-time stream check.
#include "world/animstream.h"

#include <cstdint>
#include <vector>

#include "core/byteorder.h"
#include "core/pc_error.h"
#include "render/anim.h"
#include "render/modelres.h"

// Reads the loop, length and bone count fields of an animation's header and decides whether its
// event stream can be walked and interpolated. AnimStream_Check tests the header's bone count
// against the skeleton, then hands the stream to AnimStream_CheckData, which goes over it twice:
// once to prove the record lengths and mark the record starts, once to follow the key links using
// those marks. The verdict is kept in the animation's streamCheck, so later calls return it
// without another walk.
int32_t AnimStream_IsLooping(const AnimRecord* animation) {
    return static_cast<int32_t>(Byte_ReadU32LE(animation->header + ANIMSTREAM_HEADER_LOOP));
}
int32_t AnimStream_GetLength(const AnimRecord* animation) {
    return static_cast<int32_t>(Byte_ReadU32LE(animation->header + ANIMSTREAM_HEADER_LENGTH));
}
int32_t AnimStream_GetBoneCount(const AnimRecord* animation) {
    return static_cast<int32_t>(Byte_ReadU32LE(animation->header + ANIMSTREAM_HEADER_BONES));
}

// The least length, in 4-byte words, that a record of this kind may state. Kinds without a case,
// the end record among them, need only the common header.
static uint32_t AnimStream_MinWords(uint8_t kind) {
    switch (kind) {
        case ANIMEVENT_ATTACHMENT: return ANIMEVENT_WORDS_ATTACHMENT;
        case ANIMEVENT_ROOT: return ANIMEVENT_WORDS_ROOT;
        case ANIMEVENT_ROTATION: return ANIMEVENT_WORDS_ROTATION;
        case ANIMEVENT_TRIGGER: return ANIMEVENT_WORDS_TRIGGER;
        default: return ANIMEVENT_WORDS_HEADER;
    }
}

// A key's owner: the root (-1) or its bone; successors must share it.
static int32_t AnimStream_KeyOwner(const uint8_t* event) {
    // Root keys get one owner whatever their index field holds, and -1 cannot equal the index of a
    // bone that passed the range check.
    return AnimEvent_Kind(event) == ANIMEVENT_ROOT ? -1 : AnimEvent_Index(event);
}

// Returns true when the whole stream holds to the rules below. On failure `why`, if given,
// receives a constant string; on success it is left untouched.
bool AnimStream_CheckData(const uint8_t* events, uint32_t size, int32_t boneCount, int32_t loop, int32_t length,
                          const char** why) {
    // Stands in for a null `why`, so that each failure can assign `reason` without a test.
    const char* dummy;
    const char*& reason = why != nullptr ? *why : dummy;
    // Positions are kept in 32 bits with room for length + 1; a looping
    // animation divides by its length.
    if (length < 0 || length == INT32_MAX || (loop != 0 && length == 0)) {
        reason = "length out of range";
        return false;
    }
    // Must come before `keyed` is sized: a negative count cast to size_t would ask for a huge
    // array.
    if (boneCount < 0 || boneCount > MODELRES_MAX_BONES) {
        reason = "bone count out of range";
        return false;
    }
    // Record starts, as word indexes: links must name one of them.
    std::vector<uint8_t> starts(size / 4 + 1, 0);
    std::vector<uint8_t> keyed(static_cast<size_t>(boneCount), 0);
    bool rootKeyed = false;
    uint32_t at = 0;
    for (;;) {
        // The header has to lie inside the data before its kind and length are read. The sum is
        // taken in 64 bits so that it cannot wrap near the top of the 32-bit range.
        if (static_cast<uint64_t>(at) + ANIMEVENT_WORDS_HEADER * 4 > size) {
            reason = "no end record";
            return false;
        }
        const uint8_t* event = events + at;
        uint8_t kind = AnimEvent_Kind(event);
        uint32_t words = Byte_ReadU16LE(event + ANIMEVENT_LENGTH);
        // A zero length would leave `at` in place and the walk would not end.
        if (words == 0) {
            reason = "record of length 0";
            return false;
        }
        if (kind > 7 && kind != ANIMEVENT_END) {
            reason = "unknown event kind";
            return false;
        }
        if (words < AnimStream_MinWords(kind) || static_cast<uint64_t>(at) + words * 4ull > size) {
            reason = "record too short or past the end of the data";
            return false;
        }
        // `at` grows by whole words, so the division is exact: a record at byte 40 marks entry 10,
        // the number a link to it would hold.
        starts[at / 4] = 1;
        if (kind == ANIMEVENT_END) {
            break;
        }
        int32_t time = AnimEvent_Time(event);
        if (kind == ANIMEVENT_ROTATION) {
            if (AnimEvent_Index(event) >= boneCount) {
                reason = "rotation key of a bone out of range";
                return false;
            }
            // One key at or before time 0 is enough per bone; later keys leave the mark set.
            keyed[AnimEvent_Index(event)] |= time <= 0;
        } else if (kind == ANIMEVENT_ROOT) {
            rootKeyed |= time <= 0;
        } else if (kind == ANIMEVENT_TRIGGER) {
            // The signed cast lets a stored 0xFFFFFFFF pass as -1, the one value below 0 that is
            // accepted.
            int32_t bone = static_cast<int32_t>(Byte_ReadU32LE(event + ANIMEVENT_TRIGGER_BONE));
            if (bone < -1 || bone >= boneCount) {
                reason = "trigger on a bone out of range";
                return false;
            }
        }
        at += words * 4;
    }
    if (!rootKeyed) {
        reason = "no root key at time 0";
        return false;
    }
    for (int32_t b = 0; b < boneCount; b++) {
        if (!keyed[static_cast<size_t>(b)]) {
            reason = "a bone without a key at time 0";
            return false;
        }
    }
    // Every key's successor: a record start after it, of its kind and owner,
    // at a later time (the interpolation divides by the difference).
    for (const uint8_t* event = events; AnimEvent_Kind(event) != ANIMEVENT_END; event = AnimEvent_Next(event)) {
        // This pass needs no bounds tests of its own, since the first one proved each length up to
        // the end record.
        uint8_t kind = AnimEvent_Kind(event);
        if (kind != ANIMEVENT_ROOT && kind != ANIMEVENT_ROTATION) {
            continue;
        }
        uint32_t link = Byte_ReadU32LE(event + ANIMEVENT_LINK);
        // Zero means that the key has no successor.
        if (link == 0) {
            continue;
        }
        // Links count words from the start of the stream. From a key at byte 40, link 10 is the
        // key itself and is refused, while link 11 or more passes if a record starts there. As
        // links only lead forward, a chain of them cannot form a circle.
        if (link >= starts.size() || !starts[link] || static_cast<uint64_t>(link) * 4 <= static_cast<uint64_t>(event - events)) {
            reason = "link outside the stream or to no later record";
            return false;
        }
        const uint8_t* next = events + static_cast<size_t>(link) * 4;
        if (AnimEvent_Kind(next) != kind || AnimStream_KeyOwner(next) != AnimStream_KeyOwner(event)) {
            reason = "link to a record of another kind or bone";
            return false;
        }
        if (AnimEvent_Time(next) <= AnimEvent_Time(event)) {
            reason = "a key and its successor at one time";
            return false;
        }
    }
    return true;
}

// Call before the stream is used. The first call does the work and prints the warning on refusal;
// later ones answer from streamCheck.
bool AnimStream_Check(AnimRecord* animation) {
    if (animation->streamCheck != ANIMSTREAM_UNCHECKED) {
        return animation->streamCheck == ANIMSTREAM_GOOD;
    }
    const char* why = "";
    int32_t bones = AnimStream_GetBoneCount(animation);
    int32_t skeleton = animation->hierarchy != nullptr ? ModelRes_HierarchyLength(animation->hierarchy, MODELRES_MAX_BONES) : 0;
    bool good = false;
    if (animation->hierarchy == nullptr) {
        why = "no skeleton";
    } else if (bones > skeleton) {
        // A stream may animate fewer bones than the skeleton has, but not more.
        why = "more bones than its skeleton";
    } else {
        good = AnimStream_CheckData(animation->events, animation->eventsSize, bones, AnimStream_IsLooping(animation),
                                    AnimStream_GetLength(animation), &why);
    }
    animation->streamCheck = good ? ANIMSTREAM_GOOD : ANIMSTREAM_REFUSED;
    if (!good) {
        PC_Warning("Animation '%s' refused: %s\n", animation->name, why);
    }
    return good;
}
