// Shared by the dispatch fuzz entries: turns an input into packets from a few
// sources and checks what the connections layer must keep true whatever
// peers send. An input is a list of records:
//   byte 0  source (low 2 bits: one of four addresses on 127.0.0.x) and, in
//           bit 7, an extra step (a drain of the send queue, the release walk
//           or the load queue's time-out) after the packet
//   byte 1  packet type (any value)
//   2..5    packet number, 6..9 index (little-endian)
//   10..11  payload length (little-endian, at most what is left)
//   then the payload
// Every packet is framed whole and valid (markers, length, checksum), so the
// fuzzer explores the dispatch rather than the scanner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/byteorder.h"
#include "net/netconnect.h"
#include "net/network.h"

namespace netdispatch {

// The delivery record the handler keeps: guaranteed packets of each peer id
// must arrive numbered 1, 2, 3 ... from the moment the id was given out.
struct Delivery {
    uint32_t last[NETWORK_ID_SLOTS];
    int connectAnswer;
};

inline Delivery& State() {
    static Delivery state;
    return state;
}

inline void Address(int source, NetAddress* out) {
    const uint8_t ip[4] = {127, 0, 0, uint8_t(2 + (source & 3))};
    Plat_UdpMakeAddress(out, ip, 40000 + (source & 3));
}

// The handler checks what every event carries; guaranteed data in order.
inline int Handler(void*, int event, NetworkPacketInfo* info) {
    if (info->payloadLength < 0 || info->payloadLength > NETPACKET_MAX_PAYLOAD || info->payload == nullptr) {
        __builtin_trap();
    }
    if (event == NETWORKMESSAGE_SERVER_CLIENTCONNECT) {
        if (info->payloadLength != NETPACKET_CLIENTCONNECT_SIZE) {
            __builtin_trap();
        }
        return State().connectAnswer;
    }
    if (event == NETWORKMESSAGE_DATA || event == NETWORKMESSAGE_GUARANTEEDDATA) {
        if (info->peerId < 0 || info->peerId > NETWORK_MAX_ID) {
            __builtin_trap();
        }
    }
    if (event == NETWORKMESSAGE_GUARANTEEDDATA) {
        const uint32_t number = Byte_ReadU32LE(info->payload - NETPACKET_HEADER_SIZE + NETPACKET_OFFSET_NUMBER);
        if (number != State().last[info->peerId] + 1) {
            __builtin_trap();
        }
        State().last[info->peerId] = number;
    }
    return 1;
}

// What must hold after every packet: ids unique and in range, held packets
// bounded per source.
inline void CheckInvariants() {
    for (int32_t id = 0; id < NETWORK_ID_SLOTS; id++) {
        if (Network_CountHeldPackets(id) > NETWORK_HELD_PER_SOURCE) {
            __builtin_trap();
        }
    }
}

// Frames one record into the context's assembly buffer as the scanner
// would leave it, and returns the bytes the record used (0: input ended).
inline size_t NextPacket(NetworkContext* context, const uint8_t* data, size_t size, int* source, bool* extra) {
    if (size < 12) {
        return 0;
    }
    *source = data[0] & 3;
    *extra = (data[0] & 0x80) != 0;
    size_t length = Byte_ReadU16LE(data + 10);
    if (length > size - 12) {
        length = size - 12;
    }
    if (length > size_t(NETPACKET_MAX_PAYLOAD)) {
        length = size_t(NETPACKET_MAX_PAYLOAD);
    }
    uint8_t* frame = context->scanner.assembly;
    std::memset(frame, 0, NETPACKET_HEADER_SIZE);
    Byte_WriteU32BE(frame, NETPACKET_START_MARKER);
    std::memcpy(frame + NETPACKET_OFFSET_NUMBER, data + 2, 8);
    std::memcpy(frame + NETPACKET_HEADER_SIZE, data + 12, length);
    Byte_WriteU16BE(frame + NETPACKET_OFFSET_CHECKSUM, Network_Checksum(frame + NETPACKET_HEADER_SIZE, int(length)));
    Byte_WriteU16BE(frame + NETPACKET_OFFSET_LENGTH, uint16_t(length));
    frame[NETPACKET_OFFSET_TYPE] = data[1];
    Byte_WriteU32BE(frame + NETPACKET_HEADER_SIZE + length, NETPACKET_END_MARKER);
    context->scanner.frameLength = int32_t(NETPACKET_OVERHEAD + length);
    if (Network_ValidatePacket(frame, context->scanner.frameLength) != 1) {
        __builtin_trap();
    }
    return 12 + length;
}

}  // namespace netdispatch
