// The body of the event-stream fuzz entry, shared with the suite that runs it
// over mutated streams: an input is a stream header and event records, which
// go through the stream check and, when they pass, are bound to a controller
// of a bone object and moved and interpolated around and past both ends.
//
// Input: byte 0 the bone count (0 to 4), byte 1 the flags (1 loop, 2 smooth,
// 4 triggers off, 8 no root motion), bytes 2-5 the length (little-endian),
// then the event stream.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/anim.h"
#include "world/animcontroller.h"
#include "world/animstream.h"
#include "world/boneobj.h"

namespace animfuzz {

constexpr size_t HEADER = 6;

// Returns 1 when the stream was played, 0 when the check refused it.
inline int Drive(const uint8_t* data, size_t size, BoneDynCubeObj* owner, AnimController* c,
                 const uint8_t* hierarchy) {
    if (size < HEADER) {
        return 0;
    }
    int32_t bones = data[0] % 5;
    int32_t loop = data[1] & 1;
    int32_t length;
    std::memcpy(&length, data + 2, 4);
    // The records are word-aligned in their data, as in a file's EVNT chunk.
    std::vector<uint32_t> words((size - HEADER + 3) / 4 + 1, 0);
    std::memcpy(words.data(), data + HEADER, size - HEADER);
    const uint8_t* events = reinterpret_cast<const uint8_t*>(words.data());
    uint32_t eventsSize = uint32_t(size - HEADER);
    if (!AnimStream_CheckData(events, eventsSize, bones, loop, length, nullptr)) {
        return 0;
    }
    std::vector<uint8_t> header(96, 0);
    std::memcpy(header.data() + ANIMSTREAM_HEADER_LOOP, &loop, 4);
    std::memcpy(header.data() + ANIMSTREAM_HEADER_LENGTH, &length, 4);
    std::memcpy(header.data() + ANIMSTREAM_HEADER_BONES, &bones, 4);
    std::memcpy(header.data() + 52, "fuzz", 5);
    AnimRecord record{};
    record.header = header.data();
    record.headerSize = uint32_t(header.size());
    record.events = events;
    record.eventsSize = eventsSize;
    record.hierarchy = hierarchy;
    record.name = reinterpret_cast<const char*>(header.data() + 52);
    AnimController_SetSmooth(c, data[1] & 2);
    AnimController_SetTriggersOff(c, data[1] & 4);
    AnimController_SetNoRootMotion(c, data[1] & 8);
    AnimController_SetAnimation(&record, c, length / 3);
    // Positions around and past both ends, held to 32 bits for lengths near the limit.
    auto at = [](int64_t p) { return static_cast<int32_t>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX)); };
    const int64_t l = length;
    const int32_t moves[] = {0, at(l / 2), length, at(l + 40), -1, at(-l), INT32_MIN, INT32_MAX, at(l - 1), 7};
    for (int32_t p : moves) {
        AnimController_SetPosition(c, p);
        owner->poseChanged = 1;
        BoneObj_UpdateBones(owner);
        Task_SendEventNoArg(&c->head.task, QTASK_EVENT_RUN);
    }
    AnimController_SetAnimation(nullptr, c, 0);
    return 1;
}

}  // namespace animfuzz
