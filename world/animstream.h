// Animation event streams: the fields of the animation header and of the
// timed event records that the controllers read, and the one-time check that
// a stream can be played without reading outside its data.
//
// A stream is a run of records, each a whole number of 32-bit words, sorted
// by time and closed by an end record. Links to a record's successor are
// word indexes into the stream data, as the file holds them (0 = none).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/byteorder.h"
#include "core/mathlib.h"

struct AnimRecord;

// Byte offsets in the animation header (the ANHD data).
constexpr size_t ANIMSTREAM_HEADER_LOOP = 8;
constexpr size_t ANIMSTREAM_HEADER_LENGTH = 12;
constexpr size_t ANIMSTREAM_HEADER_BONES = 16;

// Event kinds.
enum : uint8_t {
    ANIMEVENT_ATTACHMENT = 1,
    ANIMEVENT_ROOT = 3,
    ANIMEVENT_ROTATION = 4,
    ANIMEVENT_TRIGGER = 6,
    ANIMEVENT_END = 255,
};

// The shortest record of each kind that carries, in words.
constexpr uint32_t ANIMEVENT_WORDS_HEADER = 2;
constexpr uint32_t ANIMEVENT_WORDS_ATTACHMENT = 17;
constexpr uint32_t ANIMEVENT_WORDS_ROOT = 6;
constexpr uint32_t ANIMEVENT_WORDS_ROTATION = 18;
constexpr uint32_t ANIMEVENT_WORDS_TRIGGER = 8;

// Field offsets inside records.
constexpr size_t ANIMEVENT_KIND = 0;
constexpr size_t ANIMEVENT_INDEX = 1;
constexpr size_t ANIMEVENT_LENGTH = 2;
constexpr size_t ANIMEVENT_TIME = 4;
constexpr size_t ANIMEVENT_LINK = 8;
constexpr size_t ANIMEVENT_ATTACH_WORD = 12;
constexpr size_t ANIMEVENT_ATTACH_MATRIX = 16;
constexpr size_t ANIMEVENT_ATTACH_COUNTER = 52;
constexpr size_t ANIMEVENT_ATTACH_POSITION = 56;
constexpr size_t ANIMEVENT_ROOT_OFFSET = 12;
constexpr size_t ANIMEVENT_KEY = 12;
constexpr size_t ANIMEVENT_KEY_IN = 32;
constexpr size_t ANIMEVENT_KEY_OUT = 52;
constexpr size_t ANIMEVENT_TRIGGER_BONE = 12;
constexpr size_t ANIMEVENT_TRIGGER_KEY = 16;
constexpr size_t ANIMEVENT_TRIGGER_OFFSET = 20;

// Byte offsets in an attachment entry (80 bytes): the bone it hangs on and
// the word stored into a created model object.
constexpr size_t ANIMATTACH_BONE = 68;
constexpr size_t ANIMATTACH_WORD = 76;

// The stream check's verdict, kept in the animation record.
enum : int32_t { ANIMSTREAM_UNCHECKED = 0, ANIMSTREAM_GOOD = 1, ANIMSTREAM_REFUSED = -1 };

int32_t AnimStream_IsLooping(const AnimRecord* animation);
int32_t AnimStream_GetLength(const AnimRecord* animation);
int32_t AnimStream_GetBoneCount(const AnimRecord* animation);

/*
Checks the stream once (the verdict is kept): every record lies inside the
data and is long enough for its kind, the stream ends with an end record,
kinds are known, bone numbers lie below the animation's bone count (itself
no more than the skeleton's), the root and every bone have a key at or
before time 0, every link names a later record of its own kind and bone at
a later time, and the header's length can be played. A refused animation is
reported once, by name. Returns true when the stream can be played.
*/
bool AnimStream_Check(AnimRecord* animation);
// The same check on bare data (fuzzing and tests); `why` gets the reason.
bool AnimStream_CheckData(const uint8_t* events, uint32_t size, int32_t boneCount, int32_t loop, int32_t length,
                          const char** why);

// Record access; `event` points at a record of a checked stream.
inline uint8_t AnimEvent_Kind(const uint8_t* event) { return event[ANIMEVENT_KIND]; }
inline uint8_t AnimEvent_Index(const uint8_t* event) { return event[ANIMEVENT_INDEX]; }
// The accessors are inline: a pose update reads several of them for every
// animated bone of every controller.
inline int32_t AnimEvent_Time(const uint8_t* event) {
    return static_cast<int32_t>(Byte_ReadU32LE(event + ANIMEVENT_TIME));
}
inline const uint8_t* AnimEvent_Next(const uint8_t* event) {
    return event + static_cast<size_t>(Byte_ReadU16LE(event + ANIMEVENT_LENGTH)) * 4;
}
// The successor a key links to, or NULL.
inline const uint8_t* AnimEvent_Successor(const uint8_t* events, const uint8_t* event) {
    const uint32_t link = Byte_ReadU32LE(event + ANIMEVENT_LINK);
    return link == 0 ? nullptr : events + static_cast<size_t>(link) * 4;
}
inline Vec3 AnimEvent_ReadVec3(const uint8_t* event, size_t offset) {
    return {Byte_ReadF32LE(event + offset), Byte_ReadF32LE(event + offset + 4), Byte_ReadF32LE(event + offset + 8)};
}
inline Quat AnimEvent_ReadQuat(const uint8_t* event, size_t offset) {
    return {Byte_ReadF32LE(event + offset), Byte_ReadF32LE(event + offset + 4), Byte_ReadF32LE(event + offset + 8),
            Byte_ReadF32LE(event + offset + 12),
            Math_ClampFileCounter(static_cast<int32_t>(Byte_ReadU32LE(event + offset + 16)))};
}
