// Network frames: building them, their checksum, and the stream scanner that
// finds them in received datagrams.
#include <cstring>

#include "core/byteorder.h"
#include "core/mem.h"
#include "net/network.h"

/*
Network_NewPacket: one block holding the record and the frame, every byte
zeroed first, so that the pad bytes and the unset payloads of ACK and QUIT
leave the process as zeros and never as old heap contents. The checksum
stays zero until the frame is sent.
*/
NetPacket* Network_NewPacket(int payloadLength, int type) {
    if (payloadLength < 0 || payloadLength > NETPACKET_MAX_PAYLOAD) {
        return nullptr;  // a receiver could never assemble it
    }
    size_t frameSize = static_cast<size_t>(payloadLength) + NETPACKET_OVERHEAD;
    void* block = Mem_Alloc(alignof(NetPacket), sizeof(NetPacket) + frameSize);
    if (block == nullptr) {
        return nullptr;
    }
    std::memset(block, 0, sizeof(NetPacket) + frameSize);
    NetPacket* packet = static_cast<NetPacket*>(block);
    packet->size = static_cast<int32_t>(frameSize);
    packet->bytes = reinterpret_cast<uint8_t*>(packet + 1);
    uint8_t* frame = packet->bytes;
    Byte_WriteU32BE(frame, NETPACKET_START_MARKER);
    Byte_WriteU16BE(frame + NETPACKET_OFFSET_LENGTH, static_cast<uint16_t>(payloadLength));
    frame[NETPACKET_OFFSET_TYPE] = static_cast<uint8_t>(type);
    Byte_WriteU32BE(frame + NETPACKET_HEADER_SIZE + payloadLength, NETPACKET_END_MARKER);
    return packet;
}

void Network_FreePacket(NetPacket* packet) {
    if (packet != nullptr) {
        Mem_Free(packet);
    }
}

void Network_SetPacketNumber(NetPacket* packet, uint32_t number) {
    Byte_WriteU32LE(packet->bytes + NETPACKET_OFFSET_NUMBER, number);
}

void Network_SetPacketIndex(NetPacket* packet, uint32_t index) {
    Byte_WriteU32LE(packet->bytes + NETPACKET_OFFSET_INDEX, index);
}

uint16_t Network_Checksum(const uint8_t* bytes, int length) {
    uint32_t sum = 0;
    for (int i = 0; i < length; i++) {
        sum += bytes[i];
    }
    return static_cast<uint16_t>(sum & 0xFFFF);
}

/*
Network_StampChecksum: the sum over the payload length the frame itself
states, so a resent frame carries a fresh checksum over the same payload.
*/
void Network_StampChecksum(NetPacket* packet) {
    int n = Network_FramePayloadLength(packet->bytes);
    if (n > packet->size - NETPACKET_OVERHEAD) {
        n = packet->size - NETPACKET_OVERHEAD;  // a caller overwrote the length: sum what exists
    }
    Byte_WriteU16BE(packet->bytes + NETPACKET_OFFSET_CHECKSUM,
                    Network_Checksum(packet->bytes + NETPACKET_HEADER_SIZE, n));
}

uint32_t Network_FrameNumber(const uint8_t* frame) { return Byte_ReadU32LE(frame + NETPACKET_OFFSET_NUMBER); }
uint32_t Network_FrameIndex(const uint8_t* frame) { return Byte_ReadU32LE(frame + NETPACKET_OFFSET_INDEX); }
uint16_t Network_FrameChecksum(const uint8_t* frame) { return Byte_ReadU16BE(frame + NETPACKET_OFFSET_CHECKSUM); }
int Network_FramePayloadLength(const uint8_t* frame) { return Byte_ReadU16BE(frame + NETPACKET_OFFSET_LENGTH); }
int Network_FrameType(const uint8_t* frame) { return frame[NETPACKET_OFFSET_TYPE]; }

/*
Network_ValidatePacket: the only checks a frame gets before its fields are
read, so the payload length is held against the bytes actually assembled:
every later reader of the payload relies on n <= L - 24.
*/
int Network_ValidatePacket(const uint8_t* frame, int assembled) {
    if (assembled < NETPACKET_OVERHEAD) {
        return 0;
    }
    int n = Network_FramePayloadLength(frame);
    if (n > assembled - NETPACKET_OVERHEAD) {
        return 0;
    }
    return Network_FrameChecksum(frame) == Network_Checksum(frame + NETPACKET_HEADER_SIZE, n) ? 1 : 0;
}

void Network_ScanReset(NetworkScanner* scanner) {
    scanner->datagram = nullptr;
    scanner->length = 0;
    scanner->position = 0;
    scanner->inside = 0;
    scanner->shift = 0;
    scanner->assembled = 0;
    scanner->packetStart = 0;
    scanner->frameLength = 0;
}

void Network_ScanDatagram(NetworkScanner* scanner, const uint8_t* bytes, int length) {
    scanner->datagram = bytes;
    scanner->length = (bytes != nullptr && length > 0) ? length : 0;
    scanner->position = 0;
    // A frame under way continues with this datagram's first byte.
    scanner->packetStart = 0;
}

/*
Network_ScanAppend: adds the frame's bytes of this datagram up to `end` to
the assembly buffer. A frame that would outgrow the buffer (a start marker
with no end marker within 16384 bytes) is dropped here, before a byte is
written past the buffer; the scanner then waits for the next start marker.
*/
static bool Network_ScanAppend(NetworkScanner* scanner, int end) {
    int count = end - scanner->packetStart;
    if (count <= 0) {
        return true;
    }
    if (count > NETWORK_BUFFER_SIZE - scanner->assembled) {
        scanner->inside = 0;
        scanner->assembled = 0;
        scanner->overflows++;
        return false;
    }
    std::memcpy(scanner->assembly + scanner->assembled, scanner->datagram + scanner->packetStart,
                static_cast<size_t>(count));
    scanner->assembled += count;
    return true;
}

int Network_ScanPacket(NetworkScanner* scanner) {
    while (scanner->position < scanner->length) {
        scanner->shift = (scanner->shift << 8) | scanner->datagram[scanner->position];
        scanner->position++;
        if (scanner->shift == NETPACKET_START_MARKER) {
            // A start marker inside a frame discards what was assembled.
            scanner->inside = 1;
            scanner->packetStart = scanner->position;
            Byte_WriteU32BE(scanner->assembly, NETPACKET_START_MARKER);
            scanner->assembled = 4;
        } else if (scanner->shift == NETPACKET_END_MARKER && scanner->inside) {
            bool kept = Network_ScanAppend(scanner, scanner->position);
            int assembled = scanner->assembled;
            scanner->inside = 0;
            scanner->assembled = 0;
            scanner->shift = 0;
            if (kept && Network_ValidatePacket(scanner->assembly, assembled)) {
                scanner->frameLength = assembled;
                return 1;
            }
        }
    }
    if (scanner->inside) {
        // The frame continues in the next datagram.
        Network_ScanAppend(scanner, scanner->length);
    }
    scanner->packetStart = scanner->length;  // nothing of this datagram is appended twice
    return 0;
}
