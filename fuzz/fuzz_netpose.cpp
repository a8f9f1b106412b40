// Fuzz entry: the player's network pose record (HumanPlayerNetPose_Read, as
// the sender reads back the bytes it set before filling its own) on any
// bytes. Bytes shorter than the record are refused and leave the record as
// it was; a record read is written again by HumanPlayerNetPose_Write: the
// written bytes are the record's bytes, and a second reading gives the same
// fields. The whole message writer puts the same record after its header.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/byteorder.h"
#include "humans/humanplayernet.h"
#include "fuzz_live.h"

namespace {

bool NetPoseFuzz_Same(const HumanPlayerNetPose& a, const HumanPlayerNetPose& b) {
    return a.clientId == b.clientId && std::memcmp(a.reserved1, b.reserved1, sizeof(a.reserved1)) == 0 &&
           std::memcmp(a.position, b.position, sizeof(a.position)) == 0 &&
           std::memcmp(a.velocity, b.velocity, sizeof(a.velocity)) == 0 && a.reserved19 == b.reserved19 &&
           a.pitch == b.pitch && a.heading == b.heading && a.pitchRate == b.pitchRate &&
           a.headingRate == b.headingRate && a.mainAnimKind == b.mainAnimKind && a.upperBody == b.upperBody &&
           a.isDisplayPlayer == b.isDisplayPlayer && std::memcmp(a.tail, b.tail, sizeof(a.tail)) == 0;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that a read past the bytes is seen.
    std::vector<uint8_t> bytes(data, data + size);
    HumanPlayerNetPose pose;
    std::memset(&pose, 0x5A, sizeof(pose));
    HumanPlayerNetPose untouched;
    std::memcpy(&untouched, &pose, sizeof(pose));
    const bool read = HumanPlayerNetPose_Read(bytes.data(), bytes.size(), &pose);
    if (read != (size >= size_t(HUMANPLAYER_NETPOSE_SIZE))) {
        __builtin_trap();
    }
    if (!read) {
        if (std::memcmp(&pose, &untouched, sizeof(pose)) != 0) {
            __builtin_trap();  // a refused record was changed
        }
        return 0;
    }
    uint8_t written[HUMANPLAYER_NETPOSE_SIZE];
    if (!HumanPlayerNetPose_Write(&pose, written, sizeof(written)) ||
        std::memcmp(written, bytes.data(), sizeof(written)) != 0) {
        __builtin_trap();  // the writer does not give back the bytes read
    }
    HumanPlayerNetPose again{};
    if (!HumanPlayerNetPose_Read(written, sizeof(written), &again) || !NetPoseFuzz_Same(pose, again)) {
        __builtin_trap();
    }
    uint8_t message[HUMANPLAYER_NETPOSE_MESSAGE_SIZE];
    const int32_t netTime = int32_t(Byte_ReadU32LE(bytes.data()));
    HumanPlayerNetPose_WriteMessage(&pose, netTime, message);
    if (Byte_ReadU32LE(message) != HUMANPLAYER_NETPOSE_CODE || int32_t(Byte_ReadU32LE(message + 4)) != netTime ||
        std::memcmp(message + HUMANPLAYER_NETPOSE_OFFSET, written, sizeof(written)) != 0) {
        __builtin_trap();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
